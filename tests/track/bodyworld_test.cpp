/*
 * Checks that installing a body world makes it the current TrackWorld with its ground filed into
 * map cells, and that removing it clears both again. The first test runs that cycle over three
 * generated test worlds; the second passes lists that must be refused. Both save the global
 * TrackWorld and put it back at the end, since installing and removing overwrite it.
 */
#include "track/bodyworld.h"

#include <gtest/gtest.h>

#include <string>

#include "track/cellgrid.h"
#include "track/entity.h"
#include "track/world.h"
#include "zyndata/world_file.h"

namespace {

TEST(BodyWorld, InstallCoversEveryBodyAndRemoveUnloads)
{
    World* saved = TrackWorld;
    for (TestWorldKind kind : {TW_FLAT_SQUARE, TW_BANKED_RING, TW_GRASS_STRAIGHT}) {
        TestWorld tw;
        std::string error;
        ASSERT_TRUE(BuildTestWorld(tw, kind, &error)) << error;
        World world;
        ASSERT_TRUE(
            InstallBodyWorld(world, tw.Entities.data(), static_cast<int>(tw.Entities.size())));
        EXPECT_EQ(TrackWorld, &world);
        // Every drivable point finds at least one body through the cell lists.
        for (size_t k = 0; k < tw.ProbeX.size(); ++k) {
            // The search circle is 1 << 16, a 1 m radius in 16.16 fixed point, the same scale as
            // the converted probe coordinates.
            WorldEntity* out[MAX_GATHERED_BODIES];
            int n = GatherGroundBodies(world, FxFromFloat(tw.ProbeX[k]), FxFromFloat(tw.ProbeY[k]),
                                       1 << 16, out, MAX_GATHERED_BODIES);
            EXPECT_GT(n, 0) << "kind " << kind << " point " << k;
        }
        RemoveBodyWorld(world);
        EXPECT_EQ(TrackWorld, nullptr);
        EXPECT_EQ(world.MapSquareBlock, nullptr);
    }
    TrackWorld = saved;
}

TEST(BodyWorld, RefusesAListWithoutGroundBodies)
{
    World* saved = TrackWorld;
    // Starting from null lets the last check show that a refused install leaves TrackWorld alone.
    TrackWorld = nullptr;
    TestWorld tw;
    ASSERT_TRUE(BuildTestWorld(tw, TW_FLAT_SQUARE));
    World world;
    // The two cross sections alone (the surface comes last) are no ground.
    EXPECT_FALSE(InstallBodyWorld(world, tw.Entities.data(), 2));
    EXPECT_FALSE(InstallBodyWorld(world, nullptr, 3));
    EXPECT_FALSE(InstallBodyWorld(world, tw.Entities.data(), 0));
    EXPECT_EQ(TrackWorld, nullptr);
    TrackWorld = saved;
}

}  // namespace
