// The written venues through the staged world loader: every configuration of every venue,
// forward and (where allowed) reversed, loads headless, with its path and without lap timing
// errors; prints per venue what loaded and how long it took.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/testfiles.h"
#include "core/messages.h"
#include "core/tracktable.h"
#include "track/modelobject.h"
#include "track/path.h"
#include "track/pathlight.h"
#include "track/services.h"
#include "track/smallentities.h"
#include "track/world.h"
#include "track/worldload.h"
#include "track/worldmesh.h"
#include "zyndata/venue.h"
#include "zyndata/venue_files.h"
#include "zyndata/venue_geometry.h"
#include "zyndata/venue_light.h"

namespace {

// Looks for the text as a case-sensitive substring of each stored message line. The lines outlive
// a single load, so a hit tells about one configuration only if ClearMessages ran just before that
// load, as the test below does.
bool MessagesMention(const char* text)
{
    for (int i = 0; i < MessageLineCount(); ++i)
        if (std::strstr(MessageLineText(i), text))
            return true;
    return false;
}

// The loaded path's light maps give every place of the built route the light baked for it,
// forward and reversed: at each node, on the left limit, the middle and the right limit.
void ExpectLightAtNodes(const Path& built, const Path& loaded, const std::string& name)
{
    // The loops below index the loaded maps with the built route's counts, so counts and sizes
    // must match first. A failed ASSERT here leaves only this helper; the calling test carries on
    // with its next check.
    ASSERT_EQ(loaded.LightMapCount, built.LightMapCount) << name;
    for (int s = 0; s < built.LightMapCount; ++s) {
        const PathLightMap& want = built.LightMaps[s];
        const PathLightMap& got = loaded.LightMaps[s];
        ASSERT_EQ(got.W, want.W) << name;
        ASSERT_EQ(got.H, want.H) << name;
        // W - 1 is the divisor when a column is turned into a sideways offset, so a map one column
        // wide cannot be sampled.
        ASSERT_GT(want.W, 1) << name;
        // The hint carries over from one lookup to the next and starts again at -1 for each
        // scheme. Mismatches are counted so that a wrong map gives one failure line per scheme,
        // not one per cell.
        int hint = -1, wrong = 0;
        for (int j = 0; j < built.NodeCount; ++j) {
            const PathNode& n = built.Nodes[j];
            for (int c : {0, want.W / 2, want.W - 1}) {
                // Column 0 gives Left and column W - 1 gives Right, with the rest spread evenly:
                // for W = 9 the columns tried are 0, 4 and 8, and 4 falls exactly halfway.
                const double side = n.Left + (n.Right - n.Left) * c / (want.W - 1);
                // The offset runs along (DirY, -DirX), at right angles to the node's direction:
                // for direction (0, 1) a positive side moves the point towards +x.
                const FxVector point = {n.Pos.x + FxFromFloat(float(side * n.DirY)),
                                        n.Pos.y - FxFromFloat(float(side * n.DirX)), n.Pos.z};
                PathLightPosition at;
                ASSERT_TRUE(PathLightPlace(loaded, point, &hint, &at)) << name;
                // Rows wrap because the route is a ring: with H = 400, an Along of 0.9999 rounds
                // to row 400, which is row 0 again. Columns do not wrap, since the first and last
                // are opposite limits of the road.
                const int row = int(std::lround(double(at.Along) * got.H)) % got.H;
                const int column = int(std::lround(double(at.Across) * (got.W - 1)));
                // Node j owns the row j * VENUE_LIGHT_ROWS_PER_NODE of the built map, so only rows
                // lying at a node are compared, not those between nodes.
                const size_t wantCell =
                    size_t(j) * VENUE_LIGHT_ROWS_PER_NODE * size_t(want.W) + size_t(c);
                if (got.Colours[size_t(row) * size_t(got.W) + size_t(column)] !=
                    want.Colours[wantCell])
                    ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << name << " scheme " << s;
    }
}

}  // namespace

// Each venue is built in memory as the reference, then loaded from the written data into a fresh
// World for each configuration and direction, and the two are compared. Counts come from the
// build, so a changed venue description needs no new numbers here.
TEST(VenueLoad, EveryConfigurationLoadsForwardAndReversed)
{
    ScopedWorkDir dir;
    std::string error;
    // The path is relative, so the scoped working directory above has to be in place before this
    // line.
    std::filesystem::create_directories("data");
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(WriteDefaultVenues("data", &error)) << error;
    double writeMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("all venues built, checked and written in %.0f ms\n", writeMs);

    std::vector<VenueDesc> venues;
    ASSERT_TRUE(ReadDefaultVenues(venues, &error)) << error;
    std::printf("%-5s %-16s %-16s %9s %9s %6s %5s %5s %5s %5s %5s %8s\n", "track", "venue",
                "configuration", "centre m", "loaded m", "starts", "slots", "pits", "boxes",
                "trees", "flags", "load ms");
    int lapsChecked = 0;
    for (const VenueDesc& v : venues) {
        // Built once per venue and shared by all its loads; the route and counts read through b
        // below belong to it, so it must outlive the inner loops.
        VenueWorld built;
        ASSERT_TRUE(BuildVenueWorld(v, built, &error)) << error;
        for (size_t c = 0; c < v.Configs.size(); ++c) {
            // A reversible configuration runs with 0 and 1, any other with 0 only.
            for (int reversed = 0; reversed <= (v.Configs[c].Reversible ? 1 : 0); ++reversed) {
                // Code "TE" with c = 1, reversed, gives "TE2R": the label counts configurations
                // from one, as the loader does.
                std::string name = v.Code + std::to_string(c + 1) + (reversed ? "R" : "");
                const VenueConfigBuild& b = built.Configs[c];
                World world;
                WorldInit(world);
                ClearMessages();
                auto start = std::chrono::steady_clock::now();
                ASSERT_EQ(WorldLoadStart(world, v.Name.c_str(), v.Code.c_str(), 0, 0, int(c) + 1,
                                         reversed, 0),
                          1)
                    << name;
                int steps = 0;
                // The loader works in stages and is called until it returns nonzero; the step
                // limit keeps a load that never finishes from hanging the test.
                while (!WorldLoadStep(world) && ++steps < 100000) {
                }
                double ms = std::chrono::duration<double, std::milli>(
                                std::chrono::steady_clock::now() - start)
                                .count();
                EXPECT_FALSE(world.LoadFailed) << name;
                EXPECT_EQ(world.ConfigCount, int(v.Configs.size())) << name;
                EXPECT_EQ(world.Config, int(c) + 1) << name;
                EXPECT_EQ(world.Reversed, reversed) << name;
                EXPECT_EQ(world.LightSchemeCount, int(v.Lights.size())) << name;
                // The loaded world holds the entities of all the venue's configurations, not just
                // the selected one; ConfigMask tells them apart further down.
                EXPECT_EQ(world.EntityCount, int(built.Entities.size())) << name;
                EXPECT_FALSE(MessagesMention("Lap timing error")) << name;
                EXPECT_FALSE(MessagesMention("path node not found")) << name;
                float loaded = 0.0f;
                const Path* p = world.SelectedPath;
                // A configuration without a route still has a selected path, one with no nodes.
                ASSERT_NE(p, nullptr) << name;
                EXPECT_EQ(p->NodeCount, b.Route ? b.Route->NodeCount : 0) << name;
                // The lap length is the finish node's distance once the path set-up has found
                // the finish.
                if (b.Route && p->FinishNode >= 0) {
                    loaded = p->Nodes[p->FinishNode].Distance;
                    // Half a percent of the centre line is allowed: 15 m on a 3000 m lap.
                    EXPECT_NEAR(loaded, b.CentreLength, b.CentreLength * 0.005f) << name;
                    ++lapsChecked;
                }
                // Start objects, pit zones and the rallycross test of the loaded world.
                const VenueConfig& vc = v.Configs[c];
                EXPECT_EQ(world.StartPositionCount, VENUE_START_POSITIONS) << name;
                EXPECT_EQ(world.SlotCount, b.Slots) << name;
                EXPECT_EQ(world.PitZoneCount, b.PitZones) << name;
                EXPECT_EQ(WorldIsRallycross(world), vc.Stretches.empty() ? 0 : 1) << name;
                if (b.Route) {
                    // The finish and every checkpoint were found on the path, reversed too.
                    EXPECT_EQ(CheckpointCount(world), vc.Checkpoints + 1) << name;
                    EXPECT_GE(p->FinishNode, 0) << name;
                    for (int k = 0; k < vc.Checkpoints; ++k)
                        EXPECT_GE(p->CheckpointNode[k], 0) << name << " checkpoint " << k + 1;
                }
                if (b.Route)
                    ExpectLightAtNodes(*b.Route, *p, name);
                if (vc.PitSide != 0) {
                    EXPECT_EQ(PitSpeedLimit(), vc.PitSpeed) << name;
                    // Every car slot is in the pit lane; no node of the racing ring is.
                    for (int i = 0; i < world.SlotCount; ++i)
                        EXPECT_NE(FindPitZone(world.Slots[i]->X, world.Slots[i]->Y), nullptr)
                            << name << " slot " << i + 1;
                    for (int i = 0; i < p->NodeCount; ++i)
                        EXPECT_EQ(FindPitZone(p->Nodes[i].Pos.x, p->Nodes[i].Pos.y), nullptr)
                            << name << " node " << i;
                    // Pit boxes are listed whatever configuration placed them (configurations
                    // sharing a pit straight share boxes), so the loaded configuration's list is
                    // full and every listed box stands on its own pit lane, where a driver can
                    // stop at it.
                    EXPECT_EQ(b.PitBoxes, b.Slots) << name;
                    EXPECT_EQ(world.PitObjectCount, MAX_PIT_OBJECTS) << name;
                    for (int k = 0; k < world.PitObjectCount; ++k) {
                        // X and Y are 16.16 fixed point, so dividing by 65536 gives the float the
                        // lookup takes: 98304 becomes 1.5. The ground is looked up in the built
                        // venue, whose configuration index starts at zero.
                        const ModelObject* box = world.PitObjects[k];
                        const WorldMaterial* m = VenueGroundAt(built, int(c), float(box->X) / 65536,
                                                               float(box->Y) / 65536, box->Height);
                        // This compares addresses, not contents: the lookup has to return the very
                        // VM_PIT element of the built material list.
                        EXPECT_EQ(m, built.Materials.Materials.data() + VM_PIT)
                            << name << " pit box " << k;
                    }
                } else {
                    EXPECT_EQ(world.PitObjectCount, 0) << name;
                }
                int trees = 0, flags = 0;
                for (int i = 0; i < world.EntityCount; ++i) {
                    WorldEntity* e = world.Entities[i];
                    // Entity slots may be null, and entities of other configurations are present
                    // too, so both are passed over before counting.
                    if (e && (e->ConfigMask & WorldConfigBit(world))) {
                        trees += e->TypeId() == ENT_TREE;
                        flags += e->TypeId() == ENT_FLAG;
                    }
                }
                EXPECT_EQ(trees, b.Trees) << name;
                EXPECT_EQ(flags, b.Flags) << name;
                // FinishFlags counts half of the flags placed: a value of 3 means 6 in the world.
                // Without a route there is no finish and so no flags.
                EXPECT_EQ(flags, b.Route ? 2 * v.FinishFlags : 0) << name;
                // Trees must appear exactly when there is a route and a positive spacing; either
                // one missing means none.
                EXPECT_EQ(trees > 0, b.Route && v.TreeSpacing > 0) << name;
                std::printf("%-5s %-16s %-16s %9.0f %9.0f %6d %5d %5d %5d %5d %5d %8.1f\n",
                            name.c_str(), v.Name.c_str(), vc.Name.c_str(), b.CentreLength, loaded,
                            world.StartPositionCount, world.SlotCount, world.PitZoneCount,
                            world.PitObjectCount, trees, flags, ms);
                // Comes after the last read of the world, since p and the entity pointers refer to
                // what it holds.
                WorldFree(world);
            }
        }
    }
    // Only reported, not failed: the length comparison is skipped for configurations without a
    // route.
    if (lapsChecked == 0)
        std::printf("the path set-up found no finish node: lap lengths not compared\n");
}
