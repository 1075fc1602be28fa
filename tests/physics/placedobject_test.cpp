// A placed cone on a written road: the car that hits it pulls it into the physics list; once
// it has lain still for the settling time it leaves the list, and it goes back to where it
// stood only when nothing is near.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "car_helper.h"
#include "core/datafile.h"
#include "physics/racehooks.h"
#include "race/racerecord.h"
#include "track/conedef.h"
#include "track/entity.h"
#include "track/layout.h"
#include "track/modelobject.h"
#include "track/worldload.h"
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

// A race on the grass straight with layout cones (definition 0, allowed in layouts, with a
// physics hull) in the car's way: the world's entity list has room for layout objects and
// keeps the straight's bodies first, and the race's one car is the test's own.
class LayoutRace : public ::testing::Test {
protected:
    InstalledWorld w{TW_GRASS_STRAIGHT};  // road x -5..0, grass 0..5, y 0..100
    WorldDefs defs{{RoundDef(8, 2)}};
    std::vector<WorldEntity*> entities = std::vector<WorldEntity*>(MAX_WORLD_ENTITIES, nullptr);
    RaceRecord race;
    RaceRecord* savedRace = CurrentRace;
    void (*savedRaceCars)(PhysRaceCars&) = CarRaceHooks.raceCars;
    static inline Car* raceCar = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(w.ok);
        defs.defs[0].ObjByte1 = 1;
        World& world = w.track;
        for (int i = 0; i < static_cast<int>(w.world.Entities.size()); ++i)
            entities[i] = w.world.Entities[i];
        world.Entities = entities.data();
        world.EntityCount = static_cast<int32_t>(w.world.Entities.size());
        world.AddedObjectCount = 0;
        world.Config = 0;
        LayoutHooks = LayoutHookTable{};
        // The cones stand where their records say.
        LayoutHooks.CollisionOff = [] { return 1; };
        ControlCount = 0;
        CurrentRace = &race;
        CarRaceHooks.raceCars = [](PhysRaceCars& out) {
            out.RaceStep = CurrentRace ? CurrentRace->StepCount : -1;
            out.Cars[out.Count++] = raceCar;
        };
    }
    void TearDown() override
    {
        World& world = w.track;
        RemoveAddedObjects(world);
        FreeCollisionObjects(world);
        ControlCount = 0;
        LayoutHooks = LayoutHookTable{};
        CarRaceHooks.raceCars = savedRaceCars;
        CurrentRace = savedRace;
        raceCar = nullptr;
        world.Entities = nullptr;
        world.EntityCount = 0;
    }

    // The cone's record at (x, y) m, standing on the road.
    static LayoutObject ConeAt(float x, float y)
    {
        LayoutObject o;
        o.X = int16_t(x * 16.0f);
        o.Y = int16_t(y * 16.0f);
        o.Index = 0;
        o.Heading = 128;
        return o;
    }

    // The last added object: the cone just placed.
    ModelObject* LastAdded()
    {
        World& world = w.track;
        return static_cast<ModelObject*>(world.Entities[world.EntityCount - 1]);
    }

    // Drives the car slowly into the cone until its physics object is listed.
    bool Knock(CarRun& run, ModelObject* cone)
    {
        for (int i = 0; i < 3000; ++i) {
            run.Run(1, run.car.Speed < 4.0f ? 0.5f : 0.0f, 0.0f, 0.0f);
            ++race.StepCount;
            if (Listed(run.list, cone->Physics))
                return true;
        }
        return false;
    }
};

// Freeing the placed objects' physics objects (a rebuild, a layout edit or clear, the race's
// end) while a knocked cone is being stepped: the list in use keeps only the cars, and
// stepping on touches no freed object (the sanitizer build checks the last part).
TEST_F(LayoutRace, FreedCollisionObjectsLeaveTheListWithTheCars)
{
    struct Case {
        const char* name;
        void (*act)(World& world, const LayoutObject& cone);
    } cases[] = {
        {"rebuild", [](World& world, const LayoutObject&) { RebuildCollisionObjects(world); }},
        {"free", [](World& world, const LayoutObject&) { FreeCollisionObjects(world); }},
        {"remove added", [](World& world, const LayoutObject&) { RemoveAddedObjects(world); }},
        {"clear packet",
         [](World&, const LayoutObject&) {
             uint8_t p[12] = {45, LAYOUT_CLEAR};
             ReceiveObjectPacket(p, 1);
         }},
        {"remove packet",
         [](World&, const LayoutObject& cone) {
             uint8_t p[12] = {45, LAYOUT_REMOVE};
             LayoutObjectToBytes(cone, p + 4);
             ReceiveObjectPacket(p, 1);
         }},
        {"add packet with rebuild",
         [](World&, const LayoutObject&) {
             uint8_t p[12] = {45, LAYOUT_ADD};
             LayoutObjectToBytes(ConeAt(-2.5f, 90.0f), p + 4);
             ReceiveObjectPacket(p, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World& world = w.track;
        // The rebuild byte makes an added cone rebuild every collision object.
        defs.defs[0].ObjByte24 = std::strcmp(c.name, "add packet with rebuild") == 0 ? 1 : 0;
        const LayoutObject record = ConeAt(-2.5f, 30.0f);
        ASSERT_EQ(AddObject(record, 0, 1, nullptr, nullptr, 0), 1);
        ModelObject* cone = LastAdded();
        BuildCollisionObjects(world);
        ASSERT_NE(cone->Physics, nullptr);

        CarRun run(-2.5f, 5.0f, 0.0f, 0.05f);
        raceCar = &run.car;
        run.UseAutoGears();
        ASSERT_TRUE(Knock(run, cone));
        const PhysObj* knocked = cone->Physics;

        c.act(world, record);
        for (int i = 0; i < run.list.Count; ++i)
            EXPECT_NE(run.list.Entries[i], knocked) << "entry " << i;
        ASSERT_EQ(run.list.Count, 1);
        EXPECT_EQ(run.list.Entries[0], &run.car);
        run.Run(200, 0.0f, 1.0f, 0.0f);
        race.StepCount += 200;

        RemoveAddedObjects(world);
        FreeCollisionObjects(world);
        raceCar = nullptr;
    }
}

// A knocked cone that rolls away from its place and is stepped again after it settled is
// put back while listed: it leaves the list before its physics object is rebuilt.
TEST_F(LayoutRace, RestoredConeLeavesTheList)
{
    World& world = w.track;
    ASSERT_EQ(AddObject(ConeAt(-2.5f, 30.0f), 0, 1, nullptr, nullptr, 0), 1);
    ModelObject* cone = LastAdded();
    BuildCollisionObjects(world);
    CarRun run(-2.5f, 5.0f, 0.0f, 0.05f);
    raceCar = &run.car;
    run.UseAutoGears();
    ASSERT_TRUE(Knock(run, cone));
    PhysObj* knocked = cone->Physics;
    // Settled but listed again (a body reached it after it settled) and far from its place.
    cone->Settled = 1;
    knocked->Pos.y += FxFromFloat(20.0f);
    knocked->PredPos = knocked->Pos;
    run.car.Pos.y = run.car.PredPos.y = FxFromFloat(90.0f);
    race.StepCount = 100;
    run.Run(1, 0.0f, 1.0f, 0.0f);  // the settle look of step 100 restores the cone
    EXPECT_EQ(cone->Settled, 0);
    for (int i = 0; i < run.list.Count; ++i)
        EXPECT_NE(run.list.Entries[i], knocked) << "entry " << i;
    run.Run(10, 0.0f, 1.0f, 0.0f);
}

// A layout file written by hand: a record count beyond its records is refused before any
// is added; one with unknown definitions, control entries and start objects mixed with cones
// adds only what it may. Its cones are knocked and the layout is cleared and read again
// during the race.
TEST_F(LayoutRace, CraftedLayoutKnockedAndClearedMidRace)
{
    World& world = w.track;
    auto image = [](int count, const std::vector<LayoutObject>& records) {
        std::vector<uint8_t> bytes = {'Z', 'Y', 'N', 'L', 'Y', 'T', 0, LAYOUT_VERSION};
        bytes.push_back(uint8_t(count));
        bytes.push_back(uint8_t(count >> 8));
        bytes.push_back(3);  // laps
        bytes.push_back(1);  // current scale
        for (const LayoutObject& o : records) {
            uint8_t r[LAYOUT_OBJECT_BYTES];
            LayoutObjectToBytes(o, r);
            bytes.insert(bytes.end(), r, r + LAYOUT_OBJECT_BYTES);
        }
        return bytes;
    };
    auto read = [&](const std::vector<uint8_t>& bytes) {
        DataFile f;
        int version = 0;
        SetMemoryImage(f, bytes.data(), bytes.size(), &version);
        std::string error;
        bool ok = ReadLayout(f, version, 0, 1, &error);
        CloseDataFile(f);
        return ok;
    };
    LayoutObject unknownDef = ConeAt(-2.5f, 40.0f);
    unknownDef.Index = 200;
    LayoutObject badControl = ConeAt(-3.0f, 50.0f);
    badControl.Index = LAYOUT_CONTROL_INDEX;
    badControl.Flags = 0xff;
    LayoutObject start = ConeAt(-2.5f, 2.0f);
    start.Flags = 0x80;
    LayoutObject secondStart = start;
    secondStart.X = int16_t(secondStart.X + 16);
    LayoutObject farAway = ConeAt(-2.5f, 30.0f);
    farAway.X = INT16_MIN;
    farAway.Y = INT16_MAX;
    const std::vector<LayoutObject> records = {
        ConeAt(-2.5f, 30.0f), unknownDef, badControl,          start,
        secondStart,          farAway,    ConeAt(-2.0f, 45.0f)};

    EXPECT_FALSE(read(image(0xffff, records)));
    EXPECT_EQ(world.AddedObjectCount, 0);
    ASSERT_TRUE(read(image(int(records.size()), records)));
    // Both cones, the far one and one start; the control entry goes to the control list.
    EXPECT_EQ(world.AddedObjectCount, 4);
    EXPECT_EQ(ControlCount, 1);
    BuildCollisionObjects(world);

    CarRun run(-2.5f, 5.0f, 0.0f, 0.05f);
    raceCar = &run.car;
    run.UseAutoGears();
    ModelObject* first = nullptr;
    for (int i = world.EntityCount - world.AddedObjectCount; i < world.EntityCount; ++i) {
        auto* obj = static_cast<ModelObject*>(world.Entities[i]);
        if (obj->DefIndex == 0 && obj->Y == FxFromFloat(30.0f))
            first = obj;
    }
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(Knock(run, first));

    uint8_t clear[12] = {45, LAYOUT_CLEAR};
    ReceiveObjectPacket(clear, 1);
    EXPECT_EQ(world.AddedObjectCount, 0);
    run.Run(100, 0.3f, 0.0f, 0.0f);
    race.StepCount += 100;
    ASSERT_TRUE(read(image(int(records.size()), records)));
    BuildCollisionObjects(world);
    run.Run(500, 0.3f, 0.0f, 0.0f);
    race.StepCount += 500;
    ReceiveObjectPacket(clear, 1);
    run.Run(10, 0.0f, 1.0f, 0.0f);
}

}  // namespace
