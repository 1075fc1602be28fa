/*
 * Works out which world entities can be seen from each stretch of a closed path, per plane and per
 * driving direction, and bakes the answer into the path as starting lists plus per-node toggles.
 * An entity is reduced to a flat box in metres and tested by distance and view direction from the
 * nodes at both ends of a segment; land surfaces and very large boxes skip that test.
 * BuildVenueVisibility stores the results for a follower to replay, while VenueEntityInRange
 * answers the same question for one entity straight from the geometry. Both need entity boxes,
 * config masks and path nodes to be filled in beforehand.
 */
#include "zyndata/venue_visibility.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "track/entity.h"
#include "track/path.h"
#include "zyndata/venue_geometry.h"

namespace {

struct Box {
    double x0, y0, x1, y1;  // metres
};

// Positions and bounds are 16.16 fixed point, so 65536 is one metre. Only a box with all four
// bounds at zero falls back to the position.
Box EntityBox(const WorldEntity& e)
{
    if (e.MinX == 0 && e.MaxX == 0 && e.MinY == 0 && e.MaxY == 0) {
        // Nothing computed a box (a camera, a point-like object): its position.
        const double x = e.X / 65536.0, y = e.Y / 65536.0;
        return {x, y, x, y};
    }
    return {e.MinX / 65536.0, e.MinY / 65536.0, e.MaxX / 65536.0, e.MaxY / 65536.0};
}

// One long side is enough, so a long thin wall counts. The land surface search is linear, which is
// why BuildVenueVisibility keeps the result per entity.
bool Always(const VenueWorld& w, int entity, const Box& b)
{
    if (std::find(w.LandSurfaces.begin(), w.LandSurfaces.end(), entity) != w.LandSurfaces.end())
        return true;
    return b.x1 - b.x0 >= VENUE_VIS_ALWAYS_SIZE || b.y1 - b.y0 >= VENUE_VIS_ALWAYS_SIZE;
}

// In range of a viewpoint at (px, py) looking along (dx, dy) (unit).
bool InRangeOf(const Box& b, double px, double py, double dx, double dy, const VenueVisRange& r)
{
    // Gap from the viewpoint to the box on each axis, zero when inside its span. For a box from x
    // 10 to 20, px = 4 gives 6, px = 25 gives 5 and px = 15 gives 0.
    const double ox = std::max({b.x0 - px, 0.0, px - b.x1});
    const double oy = std::max({b.y0 - py, 0.0, py - b.y1});
    const double d2 = ox * ox + oy * oy;
    // Close boxes count whichever way the view points, so this must come before the direction
    // test.
    if (d2 <= r.Back * r.Back)
        return true;
    if (d2 > r.Forward * r.Forward)
        return false;
    // The box's farthest reach along the view direction.
    const double ahead =
        std::max(b.x0 * dx, b.x1 * dx) + std::max(b.y0 * dy, b.y1 * dy) - (px * dx + py * dy);
    return ahead >= -VENUE_VIS_AHEAD_SLACK;
}

// Reversing flips only the view direction; the node's position stays the same. A near-zero
// direction is left unscaled to avoid dividing by zero.
bool NodeSees(const PathNode& n, const Box& b, bool reversed, int plane)
{
    const double s = reversed ? -1.0 : 1.0;
    double dx = n.DirX, dy = n.DirY;
    const double l = std::sqrt(dx * dx + dy * dy);
    if (l > 1e-6) {
        dx /= l;
        dy /= l;
    }
    return InRangeOf(b, n.Pos.x / 65536.0, n.Pos.y / 65536.0, s * dx, s * dy,
                     VENUE_VIS_RANGES[plane]);
}

// Gives null unless the config exists and its route is a closed ring of at least two nodes.
// Callers rely on this before they index Configs or wrap node numbers.
const Path* RingOf(const VenueWorld& w, int config)
{
    if (config < 0 || config >= static_cast<int>(w.Configs.size()))
        return nullptr;
    const Path* p = w.Configs[static_cast<size_t>(config)].Route.get();
    if (!p || !(p->Flags & PATH_CLOSED) || p->NodeCount < 2 || !p->Nodes)
        return nullptr;
    return p;
}

// Does not check config itself, so call it only after RingOf has accepted the index.
bool InConfig(const VenueWorld& w, int config, const WorldEntity& e)
{
    return (e.ConfigMask & w.Configs[static_cast<size_t>(config)].Mask) != 0;
}

// The old entries are released first, so building again replaces the lists. No array is allocated
// for an empty set.
void SetList(IdList& list, const std::vector<IdEntry>& entries)
{
    IdListFree(list);
    if (entries.empty())
        return;
    list.Entries = new IdEntry[entries.size()];
    std::copy(entries.begin(), entries.end(), list.Entries);
    list.Count = static_cast<int32_t>(entries.size());
}

}  // namespace

bool VenueEntityAlwaysVisible(const VenueWorld& w, int entity)
{
    if (entity < 0 || entity >= static_cast<int>(w.Entities.size()))
        return false;
    return Always(w, entity, EntityBox(*w.Entities[static_cast<size_t>(entity)]));
}

bool VenueEntityInRange(const VenueWorld& w, int config, int entity, int segment, bool reversed,
                        int plane)
{
    const Path* p = RingOf(w, config);
    if (!p || entity < 0 || entity >= static_cast<int>(w.Entities.size()) || plane < 0 ||
        plane >= VENUE_VIS_PLANES)
        return false;
    const WorldEntity& e = *w.Entities[static_cast<size_t>(entity)];
    if (!InConfig(w, config, e))
        return false;
    const Box b = EntityBox(e);
    if (Always(w, entity, b))
        return true;
    const int n = p->NodeCount;
    // Any segment number is wrapped onto the ring, negative ones too: with 8 nodes, -1 becomes 7,
    // whose far end is node 0.
    const int i = ((segment % n) + n) % n;
    return NodeSees(p->Nodes[i], b, reversed, plane) ||
           NodeSees(p->Nodes[(i + 1) % n], b, reversed, plane);
}

void BuildVenueVisibility(VenueWorld& w)
{
    // Entities from index 16384 on get no list entries; the indices that remain fit the int16_t
    // ids stored below.
    const int count = std::min(static_cast<int>(w.Entities.size()), 16384);
    std::vector<Box> boxes(static_cast<size_t>(count));
    std::vector<uint8_t> always(static_cast<size_t>(count));
    for (int e = 0; e < count; ++e) {
        boxes[static_cast<size_t>(e)] = EntityBox(*w.Entities[static_cast<size_t>(e)]);
        always[static_cast<size_t>(e)] = Always(w, e, boxes[static_cast<size_t>(e)]) ? 1 : 0;
    }
    for (size_t c = 0; c < w.Configs.size(); ++c) {
        const int config = static_cast<int>(c);
        const Path* ring = RingOf(w, config);
        if (!ring)
            continue;
        Path& p = *w.Configs[c].Route;
        const int n = p.NodeCount;
        std::vector<int> members;
        for (int e = 0; e < count; ++e)
            if (InConfig(w, config, *w.Entities[static_cast<size_t>(e)]))
                members.push_back(e);
        const size_t m = members.size();
        // seen[node][member]: bit k the node sees it in plane k going forward, bit k + 3 going
        // the other way.
        std::vector<uint8_t> seen(static_cast<size_t>(n) * m);
        for (int i = 0; i < n; ++i)
            for (size_t j = 0; j < m; ++j) {
                // j counts within this config's members, while boxes and always are indexed by
                // entity number.
                const size_t e = static_cast<size_t>(members[j]);
                uint8_t bits = 0;
                for (int k = 0; k < VENUE_VIS_PLANES; ++k) {
                    if (always[e] || NodeSees(p.Nodes[i], boxes[e], false, k))
                        bits |= static_cast<uint8_t>(1 << k);
                    if (always[e] || NodeSees(p.Nodes[i], boxes[e], true, k))
                        bits |= static_cast<uint8_t>(1 << (k + 3));
                }
                seen[static_cast<size_t>(i) * m + j] = bits;
            }
        // The plane byte of member j on segment i (from node i to node i + 1).
        auto state = [&](int i, size_t j, int k) {
            // A segment shows what either of its end nodes sees, hence the OR. The wrap lets the
            // toggle loop ask for segment -1, which is n - 1.
            const size_t a = static_cast<size_t>(((i % n) + n) % n),
                         b = (a + 1) % static_cast<size_t>(n);
            const uint8_t s = seen[a * m + j] | seen[b * m + j];
            return static_cast<uint8_t>(((s >> k) & 1 ? VENUE_VIS_FORWARD : 0) |
                                        ((s >> (k + 3)) & 1 ? VENUE_VIS_REVERSED : 0));
        };
        // Initial lists: the state on the last segment, the one that leads into node 0; a
        // follower writes them and then applies the toggles of node 0 onwards.
        for (int k = 0; k < VENUE_VIS_PLANES; ++k) {
            std::vector<IdEntry> init;
            for (size_t j = 0; j < m; ++j) {
                const uint8_t bits = state(n - 1, j, k);
                if (bits)
                    init.push_back({static_cast<int16_t>(members[j]), bits, 0});
            }
            SetList(p.VisLists[k], init);
        }
        // Node i's toggles change the state of segment i - 1 into that of segment i; round the
        // ring they cancel out, so a follower that laps comes back to the same planes.
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < VENUE_VIS_PLANES; ++k) {
                std::vector<IdEntry> toggles;
                for (size_t j = 0; j < m; ++j) {
                    // XOR keeps just the directions that change: forward only before and both
                    // after leaves the reversed bit. Always visible entities never differ, so they
                    // appear in the initial lists but in no toggles.
                    const uint8_t bits = state(i - 1, j, k) ^ state(i, j, k);
                    if (bits)
                        toggles.push_back({static_cast<int16_t>(members[j]), bits, 0});
                }
                SetList(p.Nodes[i].Toggles[k], toggles);
            }
    }
}
