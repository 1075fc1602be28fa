// The venues' scenery switching: a follower that goes round each ring with the generated
// initial lists and node toggles holds, on every segment and in every plane, exactly the
// entities in range of that segment; the same driven the other way after the route reversal
// the loader applies; and an entity added at run time stays visible all the way round.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "track/entity.h"
#include "track/idlist.h"
#include "track/path.h"
#include "track/pathfollow.h"
#include "zyndata/venue.h"
#include "zyndata/venue_geometry.h"
#include "zyndata/venue_visibility.h"

namespace {

struct VisFollower {
    std::unique_ptr<PathFollower, void (*)(PathFollower*)> f{new PathFollower, DeletePathFollower};
};

// As the follower's search with toggles places a follower on node s: the initial lists
// written, then the toggles of nodes 0 to s.
void PlaceOnNode(PathFollower& f, Path& p, int s)
{
    std::memset(f.Planes, 0, sizeof f.Planes);
    f.FollowPath = &p;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < p.VisLists[k].Count; ++i)
            f.Planes[k][p.VisLists[k].Entries[i].Id] = p.VisLists[k].Entries[i].Bits;
    for (int i = 0; i <= s; ++i)
        FollowerApplyToggles(&f, i);
    f.Node = s;
}

// Walks a lap and a little from node s, comparing each segment's planes with the ranges: the
// plane byte has all four of the view's bits (0-3) set for an entity in range and none for
// any other. travelled maps a segment of p to the segment of the built ring it lies on.
// Returns the smallest share of the configuration drawn in plane 1 on any segment.
double WalkAndCompare(const VenueWorld& w, int config, Path& p, int s, bool reversed, int addedId,
                      const std::string& name)
{
    VisFollower vf;
    PathFollower& f = *vf.f;
    PlaceOnNode(f, p, s);
    const int n = p.NodeCount;
    const int count = static_cast<int>(w.Entities.size());
    int members = 0;
    for (int e = 0; e < count; ++e)
        members += (w.Entities[size_t(e)]->ConfigMask & w.Configs[size_t(config)].Mask) ? 1 : 0;
    double least = 1.0;
    int mismatches = 0;
    for (int step = 0; step <= n + 2 && mismatches < 5; ++step) {
        const int seg = (s + step) % n;
        if (step > 0)
            FollowerApplyToggles(&f, seg);
        // The reversed ring's segment j runs between its nodes j and j + 1, the built ring's
        // nodes n - 1 - j and n - 2 - j: the built segment n - 2 - j.
        const int built = reversed ? ((n - 2 - seg) % n + n) % n : seg;
        int drawn = 0;
        for (int e = 0; e < count && mismatches < 5; ++e)
            for (int k = 0; k < 3; ++k) {
                const uint8_t byte = f.Planes[k][e];
                const bool want = VenueEntityInRange(w, config, e, built, reversed, k);
                const uint8_t view = byte & 0x0F;
                if (view != (want ? 0x0F : 0x00)) {
                    ADD_FAILURE() << name << (reversed ? " reversed" : "") << " from node " << s
                                  << " segment " << seg << " entity " << e << " plane " << k
                                  << ": byte " << int(byte) << ", in range " << want;
                    ++mismatches;
                }
                if (k == 1 && want)
                    ++drawn;
            }
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(f.Planes[k][addedId], 255) << name << " segment " << seg;
        if (members > 0)
            least = std::min(least, double(drawn) / members);
    }
    return least;
}

// The ring as the loader holds it for a reversed route: a copy (the built one stays what the
// ranges are measured on) with nodes and toggles turned round and every entry's bits reversed.
std::unique_ptr<Path> ReversedCopy(const Path& p)
{
    auto r = std::make_unique<Path>();
    r->Flags = p.Flags;
    r->NodeCount = p.NodeCount;
    r->Nodes = new PathNode[size_t(p.NodeCount)];
    for (int i = 0; i < p.NodeCount; ++i)
        PathNodeCopy(r->Nodes[i], p.Nodes[i]);
    for (int k = 0; k < 3; ++k)
        IdListCopy(r->VisLists[k], p.VisLists[k]);
    PathReverse(r->Nodes, r->NodeCount);
    for (IdList& list : r->VisLists)
        ReverseEntryBits(list);
    return r;
}

}  // namespace

TEST(VenueVisibility, FollowerHoldsExactlyTheEntitiesInRangeForwardAndReversed)
{
    std::vector<VenueDesc> venues;
    std::string error;
    ASSERT_TRUE(ReadDefaultVenues(venues, &error)) << error;
    std::printf("%-5s %7s %8s %9s %9s %12s\n", "ring", "nodes", "members", "initial", "toggles",
                "least drawn");
    int rings = 0, reversedRings = 0;
    double leastOfAll = 1.0;
    for (const VenueDesc& v : venues) {
        VenueWorld w;
        ASSERT_TRUE(BuildVenueWorld(v, w, &error)) << v.Code << ": " << error;
        const int count = static_cast<int>(w.Entities.size());
        ASSERT_LT(count, FOLLOWER_PLANE_BYTES);
        for (size_t c = 0; c < w.Configs.size(); ++c) {
            Path* p = w.Configs[c].Route.get();
            const std::string name = v.Code + std::to_string(c + 1);
            if (!p || !(p->Flags & PATH_CLOSED)) {
                EXPECT_TRUE(v.Configs[c].Route.empty()) << name;
                continue;
            }
            ++rings;
            const int n = p->NodeCount;
            // The land and anything as large are on everywhere; every list names entities of
            // the world and of the configuration only.
            for (int e : w.LandSurfaces)
                for (int seg : {0, n / 3, n - 1})
                    for (int k = 0; k < 3; ++k)
                        EXPECT_TRUE(VenueEntityInRange(w, int(c), e, seg, false, k)) << name;
            long toggles = 0;
            for (int i = 0; i < n; ++i)
                for (const IdList& list : p->Nodes[i].Toggles) {
                    toggles += list.Count;
                    for (int j = 0; j < list.Count; ++j) {
                        ASSERT_GE(list.Entries[j].Id, 0);
                        ASSERT_LT(list.Entries[j].Id, count);
                        EXPECT_NE(list.Entries[j].Bits, 0);
                        EXPECT_TRUE(w.Entities[size_t(list.Entries[j].Id)]->ConfigMask &
                                    w.Configs[c].Mask);
                    }
                }
            for (const IdList& list : p->VisLists)
                ASSERT_GT(list.Count, 0) << name << ": an empty list takes no run-time entries";
            // A layout object added at run time: appended to the initial lists with 255.
            const int added = count;
            for (IdList& list : p->VisLists)
                AddListId(list, added);
            int members = 0;
            for (int e = 0; e < count; ++e)
                members += (w.Entities[size_t(e)]->ConfigMask & w.Configs[c].Mask) ? 1 : 0;
            double least = 1.0;
            for (int s : {0, n / 2, n - 1})
                least = std::min(least, WalkAndCompare(w, int(c), *p, s, false, added, name));
            leastOfAll = std::min(leastOfAll, least);
            std::printf("%-5s %7d %8d %9d %9ld %11.0f%%\n", name.c_str(), n, members,
                        p->VisLists[1].Count, toggles, least * 100.0);
            // Nearby road is always drawn, whatever the ranges: every surface of the
            // configuration within 100 m of a node is on in all planes on the segments either
            // side of it.
            for (int i = 0; i < n; i += 7)
                for (int e : w.Configs[c].Surfaces) {
                    const WorldEntity& s = *w.Entities[size_t(e)];
                    const double x = p->Nodes[i].Pos.x / 65536.0, y = p->Nodes[i].Pos.y / 65536.0;
                    const double dx = std::max({s.MinX / 65536.0 - x, 0.0, x - s.MaxX / 65536.0});
                    const double dy = std::max({s.MinY / 65536.0 - y, 0.0, y - s.MaxY / 65536.0});
                    if (dx * dx + dy * dy > 100.0 * 100.0)
                        continue;
                    for (int k = 0; k < 3; ++k)
                        for (bool back : {false, true}) {
                            EXPECT_TRUE(VenueEntityInRange(w, int(c), e, i, back, k))
                                << name << " node " << i << " surface " << e;
                            EXPECT_TRUE(VenueEntityInRange(w, int(c), e, i - 1, back, k))
                                << name << " node " << i << " surface " << e;
                        }
                }
            if (!v.Configs[c].Reversible)
                continue;
            // The loader's reversal of a reversible route: nodes and their toggles turned
            // round, every entry's bits reversed.
            ++reversedRings;
            std::unique_ptr<Path> r = ReversedCopy(*p);
            for (int s : {0, n / 2})
                WalkAndCompare(w, int(c), *r, s, true, added, name);
        }
    }
    EXPECT_GT(rings, 15);
    EXPECT_GT(reversedRings, 3);
    // The ranges leave something out somewhere: on some ring's segment less than half of the
    // configuration is drawn.
    EXPECT_LT(leastOfAll, 0.5);
}

// A toggle list entry flips only the bits its byte holds: bits 0-3 for travel along the
// path, 4-7 for the other way, so that reversing an entry's bits hands the view's bit 0 the
// reversed state.
TEST(VenueVisibility, ForwardAndReversedBitsSwapUnderReversal)
{
    IdList list;
    list.Entries = new IdEntry[2];
    list.Count = 2;
    list.Entries[0] = {5, VENUE_VIS_FORWARD, 0};
    list.Entries[1] = {6, VENUE_VIS_FORWARD | VENUE_VIS_REVERSED, 0};
    ReverseEntryBits(list);
    EXPECT_EQ(list.Entries[0].Bits, VENUE_VIS_REVERSED);
    EXPECT_EQ(list.Entries[1].Bits, 0xFF);
}
