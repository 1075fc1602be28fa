// A placed cone on a written road: the car that hits it pulls it into the physics list; once
// it has lain still for the settling time it leaves the list, and it goes back to where it
// stood only when nothing is near.
#include <gtest/gtest.h>

#include "car_helper.h"
#include "race/racerecord.h"
#include "track/conedef.h"
#include "track/modelobject.h"
#include "track/worldmesh.h"
#include "trackworld_helper.h"

namespace {

bool Listed(const PhysList& list, const PhysObj* obj)
{
    for (int i = 0; i < list.Count; ++i)
        if (list.Entries[i] == obj)
            return true;
    return false;
}

TEST(PlacedObjects, HitConeJoinsTheListSettlesAndGoesBackOnlyWhenNothingIsNear)
{
    InstalledWorld w(TW_GRASS_STRAIGHT);  // road x -5..0, grass 0..5, y 0..100
    ASSERT_TRUE(w.ok);
    WorldDefs defs({RoundDef(8, 2)});
    ModelObject* cone = ModelObjectNew(FxFromFloat(-2.5f), FxFromFloat(30.0f), 0);
    cone->DefIndex = 0;
    cone->ConfigMask = 1;  // configuration 0, which the installed world selects
    cone->ComputeBounds();
    WorldEntity* entities[1] = {cone};
    World& world = w.track;
    world.Entities = entities;
    world.EntityCount = 1;
    world.Config = 0;
    BuildCollisionObjects(world);
    ASSERT_EQ(world.CollisionCount, 1);
    ASSERT_NE(cone->Physics, nullptr);
    const FxVector stood = cone->Physics->Pos;

    RaceRecord race;
    RaceRecord* savedRace = CurrentRace;
    CurrentRace = &race;
    CarRun run(-2.5f, 5.0f, 0.0f, 0.05f);
    run.UseAutoGears();
    auto step = [&](float throttle, float brake) {
        run.Run(1, throttle, brake, 0.0f);
        ++race.StepCount;
    };

    // Slowly into the cone, braking as soon as it is hit: the car stops where the cone stood.
    bool joined = false;
    for (int i = 0; i < 3000 && !joined; ++i) {
        step(run.car.Speed < 4.0f ? 0.5f : 0.0f, 0.0f);
        joined = Listed(run.list, cone->Physics);
    }
    EXPECT_TRUE(joined);
    EXPECT_EQ(cone->Disturbed, 1);

    // Still for the settling time, the cone leaves the list but stays where it lies while the
    // car stands near its place.
    for (int i = 0; i < 1500; ++i)
        step(0.0f, 1.0f);
    EXPECT_EQ(cone->Settled, 1);
    EXPECT_FALSE(Listed(run.list, cone->Physics));
    EXPECT_NE(cone->Physics->Pos.y, stood.y);

    // With the car taken far away, the next look puts the cone back where it stood.
    run.car.Pos.y = run.car.PredPos.y = FxFromFloat(85.0f);
    for (int i = 0; i < 200; ++i)
        step(0.0f, 1.0f);
    EXPECT_EQ(cone->Settled, 0);
    EXPECT_EQ(cone->Disturbed, 0);
    ASSERT_NE(cone->Physics, nullptr);
    EXPECT_EQ(cone->Physics->Pos.x, stood.x);
    EXPECT_EQ(cone->Physics->Pos.y, stood.y);

    CurrentRace = savedRace;
    FreeCollisionObjects(world);
    world.Entities = nullptr;
    world.EntityCount = 0;
    delete cone;
}

}  // namespace
