/*
 * Exercises the world services by building small worlds in a WorldScope and checking what the
 * query functions then return. Most of the layout tests follow one path: entities are created,
 * given to the scope, turned into lists by ReadStartObjects, and then looked up by index or by
 * point. Lists reflect the entities as they were at that call, so a test that adds more entities
 * calls ReadStartObjects again before querying. Rendering and race events are observed through
 * global hook tables, which outlive a single test, so the tests that install hooks put them back
 * at the end. The same holds for globals such as GraphicsWanted and AutocrossActive.
 */
#include "track/services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/fixedunits.h"
#include "common/testfiles.h"
#include "core/messages.h"
#include "core/random.h"
#include "core/session.h"
#include "model/objectmodel.h"
#include "track/instance.h"
#include "track/layout.h"
#include "track/meshentity.h"
#include "track/modelobject.h"
#include "track/objectdef.h"
#include "track/pathfollow.h"
#include "track/smallentities.h"
#include "track/worldscope.h"

namespace {

// 30 degrees in radians; three times this is the quarter turn used by the lighting and fixed
// camera tests.
constexpr float kThirty = 0.5235988f;

// Takes metres and returns 16.16 fixed point, so 1.0 becomes 65536.
FxVector At(float x, float y, float z = 0.0f)
{
    return {FxFromFloat(x), FxFromFloat(y), FxFromFloat(z)};
}

// The position number counts from 1 while GetStartPosition counts from 0: marker 2 answers index
// 1. Heading is in radians.
ModelObject* StartMark(float x, float y, int number, float heading, int32_t extraFlags = 0)
{
    ModelObject* obj = ModelObjectNew(FxFromFloat(x), FxFromFloat(y), 0);
    obj->ModelFlags |= MODEL_FLAG_START_MARK | extraFlags;
    obj->PositionNumber = static_cast<uint8_t>(number);
    obj->Heading = heading;
    return obj;
}

// The pit speed is stored in a byte, so it has to stay within 0 to 255. With 0 the zone is not
// listed as a pit zone. At the default heading the length runs along x and the width along y.
ZoneEntity* Zone(float x, float y, int pitSpeed, float halfLength, float halfWidth)
{
    auto* z = static_cast<ZoneEntity*>(NewZoneEntity(FxFromFloat(x), FxFromFloat(y), 0));
    z->PitSpeed = static_cast<uint8_t>(pitSpeed);
    z->HalfLength = halfLength;
    z->HalfWidth = halfWidth;
    return z;
}

// Object definitions the placed objects of a test refer to; restored afterwards.
struct DefScope {
    std::vector<ObjectDef> defs;
    // These initialisers run before the constructor body, so they capture the old globals before
    // the body replaces them.
    ObjectDef* savedDefs = WorldObjectDefs;
    int32_t savedCount = WorldObjectDefCount;
    explicit DefScope(int n) : defs(n)
    {
        for (ObjectDef& d : defs)
            d.ObjKind = 2;  // no model
        // The global points into the vector's storage, so defs must not be resized while the scope
        // is alive.
        WorldObjectDefs = defs.data();
        WorldObjectDefCount = n;
    }
    ~DefScope()
    {
        // Model may point at an object the test declared after this scope, which is already
        // destroyed by now. The pointer is therefore overwritten without being followed, before
        // the definitions themselves go.
        for (ObjectDef& d : defs)
            d.Model = nullptr;
        WorldObjectDefs = savedDefs;
        WorldObjectDefCount = savedCount;
    }
};

}  // namespace

TEST(StartPositions, NoGridNorStartPositionsPlacesEveryCarAtTheOrigin)
{
    WorldScope scope;
    LayStraightPath(scope.path, 4, 10.0f);
    ReadStartObjects();
    // With nothing placed the count is still 1, not 0: the origin serves as the one start
    // position.
    EXPECT_EQ(StartPositionCount(), 1);
    for (int index : {0, 1, 31, 40}) {
        // Non-zero starting values show that the call really writes zeros instead of leaving its
        // outputs alone.
        FxVector p = {1, 2, 3};
        float h = 9.0f;
        GetStartPosition(p, h, index, 0);
        EXPECT_EQ(p.x, 0);
        EXPECT_EQ(p.y, 0);
        EXPECT_EQ(p.z, 0);
        EXPECT_EQ(h, 0.0f);
    }
}

TEST(StartPositions, MarkersAndGridAreListedForTheConfiguration)
{
    WorldScope scope;
    LayStraightPath(scope.path, 4, 10.0f);
    scope.Add(StartMark(5, 6, 2, 0.5f));
    scope.Add(StartMark(7, 8, 2, 0.7f));  // a second marker for position 2 is ignored
    ModelObject* other = StartMark(1, 1, 1, 0.0f);
    other->ConfigMask = 1 << 3;  // another configuration only
    scope.Add(other);
    ReadStartObjects();
    // One marker remains from three: the duplicate is ignored and the other belongs to
    // configuration bit 3. The count is the number of markers, not the highest position, so index
    // 1 is filled while index 0 is a gap that gives the origin.
    EXPECT_EQ(scope.world->StartPositionCount, 1);
    EXPECT_EQ(StartPositionCount(), 1);
    FxVector p;
    float h;
    GetStartPosition(p, h, 1, 0);
    EXPECT_EQ(p.x, FxFromFloat(5));
    EXPECT_EQ(h, 0.5f);
    GetStartPosition(p, h, 0, 0);
    EXPECT_EQ(p.x, 0);
    // Without a grid the start rotation is the identity.
    EXPECT_NEAR(scope.world->StartRotation.m[0][0], 1.0f, 1e-6);

    // A start grid of the configuration takes over: 2 x 16 positions.
    auto* grid = static_cast<StartGridEntity*>(NewStartGrid(0, FxFromFloat(100), 0));
    grid->Heading = kThirty;
    scope.Add(grid);
    ReadStartObjects();
    EXPECT_EQ(scope.world->StartGrid, grid);
    EXPECT_EQ(StartPositionCount(), 32);
    GetStartPosition(p, h, 0, 0);
    EXPECT_EQ(h, kThirty);
    // The rotation now follows the grid's heading: sin 30 degrees is 0.5.
    EXPECT_NEAR(scope.world->StartRotation.m[1][0], std::sin(kThirty), 1e-5);
    // 17 rows by 2 columns give 34 positions, so index 33 is the last valid one and 34 falls back
    // to the origin with heading 0. ReadStartObjects is not run again, so the lookup reads the row
    // count from the grid itself.
    grid->Rows = 17;
    GetStartPosition(p, h, 33, 0);  // below rows x columns
    EXPECT_NE(p.y, 0);
    GetStartPosition(p, h, 34, 0);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(h, 0.0f);
}

TEST(StartPositions, SlotsTurnThirtyDegreesTowardThePath)
{
    WorldScope scope;
    LayStraightPath(scope.path, 6, 10.0f, -5.0f, 5.0f, PATH_TIMING);
    // The slot headings are worked out against the path, which runs along +y with heading 0, so
    // the expected results are plus or minus 30 degrees.
    scope.world->TimingPath = &scope.path;
    // Positive headings turn anticlockwise, from +y toward -x. A slot at x = 3 therefore gets +30
    // degrees to face the path and one at x = -3 gets -30. A slot exactly on the path is treated
    // like one on the left, and the own-heading flag keeps the stored 2.0.
    scope.Add(StartMark(3.0f, 15.0f, 1, 2.0f, MODEL_FLAG_SLOT));   // right of the path
    scope.Add(StartMark(-3.0f, 15.0f, 2, 2.0f, MODEL_FLAG_SLOT));  // left
    scope.Add(StartMark(0.0f, 25.0f, 3, 2.0f, MODEL_FLAG_SLOT));   // on it
    scope.Add(StartMark(3.0f, 35.0f, 4, 2.0f, MODEL_FLAG_SLOT | MODEL_FLAG_OWN_HEADING));
    ReadStartObjects();
    ASSERT_EQ(scope.world->SlotCount, 4);
    struct Case {
        int index;
        float heading;
    } cases[] = {{0, kThirty}, {1, -kThirty}, {2, -kThirty}, {3, 2.0f}};
    for (const Case& c : cases) {
        // A follower comes from NewPathFollower and has to go back through DeletePathFollower,
        // hence the custom deleter. A new one for each case keeps the previous slot's node from
        // carrying over.
        std::unique_ptr<PathFollower, void (*)(PathFollower*)> f(NewPathFollower(),
                                                                 DeletePathFollower);
        FxVector p;
        float h;
        int placed = 0;
        GetSlotPosition(p, h, c.index, f.get(), 0, &placed);
        EXPECT_NEAR(h, c.heading, 1e-6) << c.index;
        EXPECT_EQ(placed, 1);
        // Placing a car in a slot also puts its follower on a path node; a negative node would
        // mean it was not placed.
        EXPECT_GE(FollowerNode(f.get()), 0);
        // Without a follower the slot keeps its own heading.
        GetSlotPosition(p, h, c.index, nullptr, 0);
        EXPECT_EQ(h, 2.0f);
    }
}

TEST(PitZones, SpeedLimitOrderAndQuickRejection)
{
    WorldScope scope;
    // 255 is the answer when no pit zone exists, both before and after the lists are read.
    EXPECT_EQ(PitSpeedLimit(), 255);
    LayStraightPath(scope.path, 4, 10.0f);
    ReadStartObjects();
    EXPECT_EQ(PitSpeedLimit(), 255);

    ZoneEntity* narrow = Zone(0, 0, 60, 20.0f, 3.0f);
    ZoneEntity* wide = Zone(100, 0, 80, 2.0f, 10.0f);
    ZoneEntity* noPit = Zone(50, 0, 0, 2.0f, 50.0f);
    scope.Add(narrow);
    scope.Add(wide);
    scope.Add(noPit);
    ReadStartObjects();
    ASSERT_EQ(scope.world->PitZoneCount, 2);
    EXPECT_EQ(scope.world->PitZones[0], wide);  // widest first
    // The limit is the narrow zone's 60, even though the wide zone with 80 heads the list. The
    // zone with speed 0 takes no part.
    EXPECT_EQ(PitSpeedLimit(), 60);
    EXPECT_EQ(FindPitZone(FxFromFloat(19.9f), 0), narrow);
    // This is the centre of the zone with pit speed 0; being inside that rectangle does not count.
    EXPECT_EQ(FindPitZone(FxFromFloat(50.0f), 0), nullptr);
    // Midway between the centres of the two listed zones, x = 0 and x = 100.
    EXPECT_EQ(M(scope.world->PitCentreX), 50.0f);

    // The circle test comes first: a point the rectangle holds is refused just outside it.
    scope.world->PitRadiusSq = 60.0f * 60.0f;
    EXPECT_EQ(FindPitZone(FxFromFloat(-9.9f), 0), narrow);
    EXPECT_EQ(FindPitZone(FxFromFloat(-10.01f), 0), nullptr);
}

TEST(PitZones, PitObjectsRunFarthestAheadOfTheGridFirst)
{
    WorldScope scope;
    DefScope defs(2);
    defs.defs[1].ObjByte3 = 1;
    LayStraightPath(scope.path, 4, 10.0f);
    // Half width 100 lies along y, so all the objects below, from y = -20 to 50, are inside the
    // pit zone.
    scope.Add(Zone(0, 0, 80, 10.0f, 100.0f));
    auto* grid = static_cast<StartGridEntity*>(NewStartGrid(0, 0, 0));
    scope.Add(grid);
    float ys[] = {-20.0f, 30.0f, 5.0f, 30.0f, 50.0f};
    std::vector<ModelObject*> objs;
    for (float y : ys) {
        ModelObject* o = ModelObjectNew(0, FxFromFloat(y), 0);
        o->DefIndex = 1;
        objs.push_back(o);
        scope.Add(o);
    }
    // At y = 40 this object would sort between 50 and 30, so it would visibly disturb the expected
    // order if it were listed.
    ModelObject* plain = ModelObjectNew(0, FxFromFloat(40), 0);
    plain->DefIndex = 0;  // not a pit object
    scope.Add(plain);
    ReadStartObjects();
    ASSERT_EQ(scope.world->PitObjectCount, 5);
    // Equal keys: the later object goes before the earlier one.
    ModelObject* expected[] = {objs[4], objs[3], objs[1], objs[2], objs[0]};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(scope.world->PitObjects[i], expected[i]) << i;
}

TEST(CameraZones, LaneIndexAcrossTheNode)
{
    WorldScope scope;
    LayStraightPath(scope.path, 6, 10.0f);
    struct Case {
        float x;
        int lane;
    } cases[] = {{-4.0f, 0}, {4.9f, 7}, {0.1f, 4}, {-0.1f, 3}, {6.5f, 7}, {-6.5f, 0}};
    std::vector<ZoneEntity*> zones;
    for (const Case& c : cases) {
        ZoneEntity* z = Zone(0, 0, 0, 5.0f, 5.0f);
        // ZONE_PLACED is set beforehand, so the test sees it kept when placing works and cleared
        // when it fails.
        z->ZoneFlags = ZONE_CAMERA | ZONE_PLACED;
        z->CameraPoint = At(c.x, 15.0f);
        zones.push_back(z);
        scope.Add(z);
    }
    ZoneEntity* off = Zone(0, 0, 0, 5.0f, 5.0f);
    off->ZoneFlags = ZONE_CAMERA | ZONE_PLACED;
    off->CameraPoint = At(30.0f, 15.0f);
    scope.Add(off);
    SetList(scope.path.VisLists[0], {{2, 0x05}});
    ReadStartObjects();
    EXPECT_EQ(scope.world->CameraZoneCount, 6);
    for (size_t i = 0; i < zones.size(); ++i) {
        EXPECT_EQ(zones[i]->LaneIndex, cases[i].lane) << cases[i].x;
        EXPECT_TRUE(zones[i]->ZoneFlags & ZONE_PLACED);
        // The packed entry with id 2 is spread into a table indexed by id, so byte 2 of the zone
        // holds its bits.
        EXPECT_EQ(zones[i]->Visibility[2], 0x05);
    }
    // A zone that cannot be placed is no camera zone.
    EXPECT_FALSE(off->ZoneFlags & ZONE_PLACED);
    // All the zones overlap at the origin; the first one added wins.
    EXPECT_EQ(FindCameraZone(0, 0), zones[0]);
}

TEST(Cameras, TriangleMustLieBelowThePoint)
{
    WorldScope scope;
    World& w = *scope.world;
    w.CameraPoints[0] = {0, 0};
    w.CameraPoints[1] = {100 * 65536, 0};
    w.CameraPoints[2] = {0, 100 * 65536};
    w.CameraPoints[3] = {100 * 65536, 100 * 65536};
    w.CameraPointCount = 4;
    // Anticlockwise corners: inside lies on the non-positive side of every edge.
    w.CameraTriangles[0] = {0, 1, 2, 7, 2.0f};
    w.CameraTriangles[1] = {0, 1, 2, 8, 1.0f};
    w.CameraTriangles[2] = {1, 3, 2, 9, 0.0f};
    // Its height of -5 lies below all the test points, so a lookup that failed to reject corner
    // 200 could return camera 10 where -1 is expected.
    w.CameraTriangles[3] = {0, 1, 200, 10, -5.0f};  // a corner out of range is skipped
    w.CameraTriangleCount = 4;
    struct Case {
        float x, y, z;
        int camera;
    } cases[] = {{10, 10, 2.0f, 8},     // exactly at triangle 0's height: not a candidate
                 {10, 10, 2.01f, 7},    // the highest below wins
                 {10, 10, 1.0f, -1},    // none below
                 {90, 90, 0.5f, 9},     // the other half of the square
                 {150, 10, 9.0f, -1}};  // outside every triangle
    for (const Case& c : cases)
        EXPECT_EQ(FindCameraForPoint(At(c.x, c.y, c.z)), c.camera)
            << c.x << ", " << c.y << ", " << c.z;
}

TEST(Cameras, AimAndZoomFromACameraEntity)
{
    WorldScope scope;
    auto* cam = static_cast<CameraEntity*>(NewCameraEntity(0, 0, 0));
    cam->Height = 10.0f;
    cam->Zoom = 2.0f;
    scope.Add(cam);
    CameraAim view;
    float zoom = 0.0f;
    SetCameraFromEntity(At(30, 40, 10), 0, view, &zoom);
    // The camera's Height is added to its ground position, so it looks from z = 10, level with the
    // target.
    EXPECT_EQ(view.Position.z, FxFromFloat(10));
    // The axis points from the target back to the camera. The offset is (30, 40) at distance 50,
    // which gives (-0.6, -0.8).
    EXPECT_NEAR(M(view.Axis.x), -0.6f, 1e-4);
    EXPECT_NEAR(M(view.Axis.y), -0.8f, 1e-4);
    // The zoom shrinks with distance: 2.0 * 15 / 50 = 0.6.
    EXPECT_NEAR(zoom, 2.0f * 15.0f / 50.0f, 1e-5);
    // Straight below: the view is left as it was.
    CameraAim before = view;
    SetCameraFromEntity(At(0.1f, 0, 0), 0, view, &zoom);
    EXPECT_EQ(view.Axis.x, before.Axis.x);
    // The zoom is still written when the axis is kept: it goes from 0.6 to the camera's own 2.0,
    // without distance scaling.
    EXPECT_EQ(zoom, 2.0f);
    // The near/far zoom rule.
    cam->CameraFlags = 4;
    cam->NearZoom = 1.0f;
    cam->NearDistance = 10.0f;
    cam->FarDistance = 110.0f;
    SetCameraFromEntity(At(60, 0, 10), 0, view, &zoom);
    EXPECT_NEAR(zoom, 1.5f, 1e-5);
    // Not a camera: nothing happens.
    zoom = -1.0f;
    // The world holds one entity, so index 5 names nothing and the -1 written above must survive.
    SetCameraFromEntity(At(60, 0, 10), 5, view, &zoom);
    EXPECT_EQ(zoom, -1.0f);
}

TEST(StartLights, DefinitionsMaterialsAndGreen)
{
    WorldScope scope;
    DefScope defs(2);
    ObjectModel model;
    // The first two names differ only in case and belong to the same lamp, so one lamp must drive
    // several materials.
    const char* names[] = {"L_RED1", "l_red1", "l_green", "glass", "l_red3"};
    for (const char* n : names) {
        ModelPart m{};
        std::strncpy(m.name, n, 10);
        model.parts.push_back(m);
    }
    defs.defs[0].Model = &model;
    // Static storage lets the hook below reach the table without a capture. The hook returns
    // pointers into it, so the lamp code changes these rows directly.
    static uint8_t colours[5][4] = {
        {200, 10, 10, 1}, {40, 10, 10, 1}, {10, 200, 10, 1}, {1, 1, 1, 1}, {90, 0, 0, 1}};
    WorldRender.MaterialColour = [](ModelPart& m) -> uint8_t* {
        static const char* order[] = {"L_RED1", "l_red1", "l_green", "glass", "l_red3"};
        for (int i = 0; i < 5; ++i)
            if (std::strcmp(m.name, order[i]) == 0)
                return colours[i];
        return nullptr;
    };
    auto lightObject = [](int def) {
        ModelObject* o = ModelObjectNew(0, 0, 0);
        o->ModelFlags |= MODEL_FLAG_START_LIGHT;
        o->DefIndex = static_cast<int16_t>(def);
        return o;
    };
    // These objects are classified by direct calls and are not added to the scope, so the test has
    // to free them itself.
    std::unique_ptr<ModelObject> a(lightObject(0)), b(lightObject(0)), c(lightObject(1));
    ClassifyModelObject(a.get());
    ClassifyModelObject(b.get());
    World& w = *scope.world;
    EXPECT_EQ(w.StartLightDef, 0);
    EXPECT_EQ(w.StartLightObjectCount, 2);
    // The bright first red lamp is dimmed before it becomes the off colour.
    EXPECT_EQ(colours[0][0], 50);
    EXPECT_EQ(w.StartLights[0].OffColour[0], 50);
    EXPECT_EQ(w.StartLights[0].Targets[0], colours[0]);
    EXPECT_EQ(w.StartLights[0].Targets[1], colours[1]);
    // Green is lamp 3, after the red lamps 0 to 2, and its 200 is dimmed to 50 in the same way.
    // Red lamp 3, at index 2, starts at 90 and is left as it is.
    EXPECT_EQ(w.StartLights[3].OffColour[1], 50);
    EXPECT_EQ(w.StartLights[2].OffColour[0], 90);

    SetStartLight(0, 1);
    EXPECT_EQ(colours[0][0], w.StartLights[0].OnColour[0]);
    EXPECT_EQ(colours[1][0], w.StartLights[0].OnColour[0]);

    static Car* greenCar = nullptr;
    static int greenCalls = 0;
    WorldServiceHooks.RaceStartsGreen = [](Car* car) {
        greenCar = car;
        ++greenCalls;
    };
    w.StartLightState = 2;
    w.StartCountdownMs = 500;
    // The test does nothing but compare this pointer, so any distinct address will do; the hook
    // must not read a car through it.
    Car* car = reinterpret_cast<Car*>(&greenCalls);
    // Going green does several things in one call: the state moves to 4, the countdown is cleared,
    // the hook runs once with the given car, red goes dark and green lights up.
    StartLightsGreen(car);
    EXPECT_EQ(w.StartLightState, 4);
    EXPECT_EQ(w.StartCountdownMs, 0);
    EXPECT_EQ(greenCalls, 1);
    EXPECT_EQ(greenCar, car);
    EXPECT_EQ(colours[0][0], 50);  // red off again
    EXPECT_EQ(colours[2][1], w.StartLights[3].OnColour[1]);
    WorldServiceHooks.RaceStartsGreen = nullptr;

    // A second definition disables the start lights; nothing more is listed.
    ClassifyModelObject(c.get());
    EXPECT_EQ(w.StartLightDef, -2);
    // This object has the definition that was accepted first, yet it is refused too: once
    // disabled, the start lights stay disabled and the count remains 2.
    ClassifyModelObject(a.get());
    EXPECT_EQ(w.StartLightObjectCount, 2);
    WorldRender.MaterialColour = nullptr;
}

TEST(VisLists, IdsAreAddedAndRemovedInEveryConfiguration)
{
    WorldScope scope;
    auto configs = std::make_unique<ConfigRecord[]>(2);
    scope.world->Configs = configs.get();
    scope.world->ConfigCount = 2;
    SetList(configs[0].Route.VisLists[0], {{1, 0x10}});
    LayStraightPath(configs[1].Route, 2, 10.0f);
    SetList(configs[1].Route.Nodes[1].Toggles[2], {{9, 0x01}, {4, 0x02}});
    AddIdToVisLists(9, 0);
    EXPECT_EQ(configs[0].Route.VisLists[0].Count, 2);
    // A newly added id is given all eight bits.
    EXPECT_EQ(configs[0].Route.VisLists[0].Entries[1].Bits, 255);
    EXPECT_EQ(configs[0].Route.VisLists[1].Count, 0);  // empty lists stay empty
    RemoveIdFromVisLists(9, 0);
    EXPECT_EQ(configs[0].Route.VisLists[0].Count, 1);
    EXPECT_EQ(configs[1].Route.Nodes[1].Toggles[2].Count, 1);
    // Id 9 was in this toggle list before the add, so removal does more than undo AddIdToVisLists.
    // The remaining entry moves down to index 0.
    EXPECT_EQ(configs[1].Route.Nodes[1].Toggles[2].Entries[0].Id, 4);
    // The array belongs to this test and is destroyed before the scope, so the world must let go
    // of it first.
    scope.world->Configs = nullptr;
}

namespace {

// Draw counts its calls, so the choice DrawWorld makes can be checked as numbers without any
// graphics.
struct CountingEntity : public WorldEntity {
    int draws = 0;
    void Draw() override { ++draws; }
    void Read(DataFile&, int) override {}
    void GetPosition(FxVector& p, uint32_t& h) override
    {
        p = {X, Y, 0};
        h = 0;
    }
    void SetPosition(const FxVector&, uint32_t) override {}
    int TypeId() override { return ENT_ZONE + 100; }
    void ComputeBounds() override {}
};

}  // namespace

TEST(DrawWorld, DrawsTheConfigurationsEntitiesThatThePlaneShows)
{
    WorldScope scope;
    CountingEntity* e[3];
    for (auto*& p : e) {
        p = new CountingEntity;
        scope.Add(p);
    }
    e[2]->ConfigMask = 1 << 5;
    // One byte per entity index, with one bit per plane: 0x04 is bit 2, which the first DrawWorld
    // call selects.
    uint8_t plane[MAX_WORLD_ENTITIES] = {};
    plane[0] = 0x04;
    plane[2] = 0x04;
    DrawWorld(plane, 2);
    DrawWorld(plane, 1);
    DrawWorld(nullptr, 0);
    // Entity 0 is drawn for plane 2 and again when no plane is given, while plane 1 shows nothing.
    // Entity 1 is drawn without a plane only. Entity 2 has its bit set, but its configuration mask
    // keeps it out.
    EXPECT_EQ(e[0]->draws, 2);
    EXPECT_EQ(e[1]->draws, 1);
    EXPECT_EQ(e[2]->draws, 0);
    // Without a configuration every entity is drawn: the file's masks always hold bit 0.
    scope.world->Config = 0;
    e[2]->ConfigMask = (1 << 5) | 0x00010001;
    DrawWorld(nullptr, 0);
    EXPECT_EQ(e[2]->draws, 1);
}

TEST(DrawWorld, FullAlphaTreeIsReportedOnce)
{
    WorldScope scope;
    static int full;
    WorldRender.DrawAlphaObjects = [] { return full; };
    full = 1;
    // The message list is shared, so it has to be emptied before lines are counted. It is not
    // emptied again below, which is why the last count is 2.
    ClearMessages();
    DrawWorld(nullptr, 0);
    DrawWorld(nullptr, 0);
    EXPECT_EQ(MessageLineCount(), 1);
    // Once it fits again, the next overflow is shown anew.
    full = 0;
    DrawWorld(nullptr, 0);
    full = 1;
    DrawWorld(nullptr, 0);
    EXPECT_EQ(MessageLineCount(), 2);
    WorldRender.DrawAlphaObjects = nullptr;
}

TEST(GridGeometry, CellsCoverTheGroundAndAreAtLeastTenMetres)
{
    WorldScope scope;
    scope.world->Config = 0;  // no configuration: the ground bounds alone
    ReadStartObjects();
    EXPECT_EQ(scope.world->CellW, 10 * 65536);
    EXPECT_EQ(scope.world->CellH, 10 * 65536);
    EXPECT_EQ(scope.world->SelectedPath, nullptr);
    // With 10 m cells the upper x edge lies sixteen cell widths from zero.
    EXPECT_EQ(scope.world->GridX1, 160 * 65536);
}

namespace {

// One light scheme for the world of the scope.
struct SchemeScope {
    ::LightScheme scheme;
    // The world keeps the address of the member scheme, so this object must stay alive for as long
    // as the world's lighting is used.
    explicit SchemeScope(World& w, const char* name)
    {
        std::strncpy(scheme.Name, name, sizeof scheme.Name);
        w.LightSchemes = &scheme;
        w.LightSchemeCount = 1;
        w.LightScheme = 0;
    }
};

}  // namespace

TEST(LightScheme, SunAmbientDirectionAndGround)
{
    WorldScope scope;
    SchemeScope s(*scope.world, "Day");
    ::LightScheme& l = s.scheme;
    const uint8_t sun[4] = {200, 100, 0, 0}, ambient[4] = {100, 50, 10, 0};
    std::memcpy(l.SunColour, sun, 4);
    std::memcpy(l.AmbientColour, ambient, 4);
    // Colours are multiplied by their level: the sun's 200 and 100 become 100 and 50, and ambient
    // stays as given at level 1. The inverse scale is 1 / 0.5 = 2.
    l.SunLevel = 0.5f;
    l.AmbientLevel = 1.0f;
    l.SunHeading = kThirty * 3.0f;  // 90 degrees
    l.SunElevation = 0.0f;
    l.LightScale = 0.5f;
    WorldLighting out;
    ComputeLighting(out);
    EXPECT_EQ(out.Sun[0], 100);
    EXPECT_EQ(out.Sun[1], 50);
    EXPECT_EQ(out.Ambient[2], 10);
    EXPECT_EQ(out.InverseScale, 2.0f);
    // (-cos e sin h, cos e cos h, sin e): the sun stands due -x on the horizon.
    EXPECT_EQ(out.Direction.x, -65536);
    // A small tolerance is needed because the cosine of a float quarter turn is not exactly zero.
    EXPECT_NEAR(out.Direction.y, 0, 2);
    EXPECT_EQ(out.Direction.z, 0);

    // The hook receives a reference, so it copies the lighting to let the test inspect it after
    // the call.
    static WorldLighting handed;
    WorldRender.SetLighting = [](const WorldLighting& l2) { handed = l2; };
    ApplyLightScheme(0);
    EXPECT_EQ(handed.Sun[0], 100);
    WorldRender.SetLighting = nullptr;

    // No scheme selected: the zero lighting.
    scope.world->LightScheme = 3;
    // out still holds the sun value 100 from before, so reading 0 proves it was overwritten. Index
    // 3 is past the single scheme.
    ComputeLighting(out);
    EXPECT_EQ(out.Sun[0], 0);
}

TEST(LightScheme, EnvironmentTextureMustExistAndBeAPlainName)
{
    ScopedWorkDir dir;
    std::filesystem::create_directories("data/pic");
    // One byte is enough, since the lookup tests for the file and not for a usable picture. The
    // returned name is the scheme's name plus _E, without folder or extension.
    WriteWholeFile("data/pic/Dusk_E.raw", "x");
    WorldScope scope;
    SchemeScope s(*scope.world, "Dusk");
    char out[32];
    EXPECT_EQ(EnvTextureName(out, sizeof out), 1);
    EXPECT_STREQ(out, "Dusk_E");

    ClearMessages();
    std::strncpy(s.scheme.Name, "Dawn", sizeof s.scheme.Name);
    EXPECT_EQ(EnvTextureName(out, sizeof out), 0);
    ASSERT_EQ(MessageLineCount(), 1);
    EXPECT_NE(std::string(MessageLineText(0)).find("Can't open :Dawn_E"), std::string::npos);

    // A scheme name that would lead out of the picture folder is never looked up.
    std::filesystem::create_directories("data/x");
    WriteWholeFile("data/x_E.raw", "x");
    std::strncpy(s.scheme.Name, "..\\..\\x", sizeof s.scheme.Name);
    EXPECT_EQ(EnvTextureName(out, sizeof out), 0);
    std::memset(s.scheme.Name, 0, sizeof s.scheme.Name);
    EXPECT_EQ(EnvTextureName(out, sizeof out), 0);
    EXPECT_STREQ(out, "");
}

TEST(PersonModels, BuiltOnlyWithGraphicsAndNeverStepTheRaceGenerator)
{
    WorldScope scope;
    FigureModels models;
    models.HasStandingBody = 1;
    models.StandingVariants.resize(3);
    models.StandingVariants[0].Flags = 1;
    models.StandingVariants[2].Flags = 1 | (1u << 9);
    models.CrowdBodies.resize(1);
    models.CrowdBodies[0].Flags = 2;
    auto* line = static_cast<CrowdLine*>(NewCrowdLine(0, 0, 0));
    line->LineLength = 8.1f;
    auto* person = static_cast<PersonFigure*>(NewPersonFigure(0, 0, 0));
    scope.Add(line);
    scope.Add(person);
    scope.world->CrowdFill = 1.0f;
    DriverFigures = &models;
    // Building figures must leave this value alone. The models are built only when graphics are
    // wanted, so drawing from the race generator here would make the race depend on that setting.
    RaceRandom = 777;

    int saved = GraphicsWanted;
    GraphicsWanted = 0;
    BuildPersonModels();
    EXPECT_EQ(line->FigureCount, 0);
    EXPECT_EQ(person->Pose, nullptr);

    GraphicsWanted = 1;
    BuildPersonModels();
    EXPECT_EQ(line->FigureCount, 10);
    EXPECT_NE(person->Pose, nullptr);
    // Entries 0 and 2 take standing variant 2, the one with bit 9 set, and entry 1 takes variant
    // 0. After freeing, -1 stands for no variant.
    EXPECT_EQ(CheckpointFigureVariants[0], 2);
    EXPECT_EQ(CheckpointFigureVariants[1], 0);
    EXPECT_EQ(CheckpointFigureVariants[2], 2);
    EXPECT_EQ(RaceRandom, 777);

    FreePersonModels();
    EXPECT_EQ(line->FigureCount, 0);
    EXPECT_EQ(person->Pose, nullptr);
    EXPECT_EQ(CheckpointFigureVariants[0], -1);
    GraphicsWanted = saved;
    // The models are local to this test, so the global must not keep pointing at them.
    DriverFigures = nullptr;
}

TEST(StartPositions, LayoutRouteDecidesUnlessIgnored)
{
    WorldScope scope;
    LayStraightPath(scope.path, 4, 10.0f);
    scope.Add(StartMark(5, 6, 1, 0.5f));
    scope.Add(StartMark(7, 8, 2, 0.25f, MODEL_FLAG_SLOT));
    ReadStartObjects();
    static int joining = 0;
    // The three sources have distinct x values, so x alone tells which was used: 100 is the route,
    // 5 the start marker and 7 the slot.
    WorldServiceHooks.RouteStart = [](int, FxVector& pos, float& heading) {
        pos = {FxFromFloat(100), 0, 0};
        heading = 1.0f;
        return 1;
    };
    // The hook reads a static variable, so its answer can change between calls without installing
    // it again.
    WorldServiceHooks.PlacingJoiningCar = [] { return joining; };
    int savedRoute = AutocrossActive;
    AutocrossActive = 1;
    FxVector p, world;
    float h;
    GetStartPosition(p, h, 0, 0, &world);
    EXPECT_EQ(p.x, FxFromFloat(100));
    EXPECT_EQ(h, 1.0f);
    EXPECT_EQ(world.x, FxFromFloat(5));  // the world's own start position 0
    // Later cars of a route start in the slots.
    GetStartPosition(p, h, 1, 0, &world);
    EXPECT_EQ(p.x, FxFromFloat(7));
    EXPECT_EQ(world.x, FxFromFloat(7));
    // A joining car is placed at the route's start.
    joining = 1;
    GetStartPosition(p, h, 1, 0);
    EXPECT_EQ(p.x, FxFromFloat(100));
    // The route ignored: the world's start positions.
    GetStartPosition(p, h, 0, 1);
    EXPECT_EQ(p.x, FxFromFloat(5));
    AutocrossActive = savedRoute;
    WorldServiceHooks.RouteStart = nullptr;
    WorldServiceHooks.PlacingJoiningCar = nullptr;
}

TEST(Cameras, FixedOrientationLooksAlongHeadingAndPitch)
{
    WorldScope scope;
    auto* cam = static_cast<CameraEntity*>(NewCameraEntity(FxFromFloat(3), FxFromFloat(4), 0));
    cam->CameraFlags = 1;
    cam->Height = 6.0f;
    cam->Heading = kThirty * 3.0f;  // a quarter turn: forward +y turns to -x
    cam->Zoom = 1.5f;
    scope.Add(cam);
    CameraAim view;
    float zoom = 0.0f;
    // With flag 1 the target at (100, 100) has no influence: the direction comes from the camera's
    // own angles and the zoom is the plain 1.5, not scaled by distance.
    SetCameraFromEntity(At(100, 100, 0), 0, view, &zoom);
    EXPECT_EQ(zoom, 1.5f);
    EXPECT_EQ(view.Position.x, FxFromFloat(3));
    EXPECT_EQ(view.Position.z, FxFromFloat(6));
    // The axis is the turned forward axis, negated.
    EXPECT_NEAR(M(view.Axis.x), 1.0f, 1e-3);
    EXPECT_NEAR(M(view.Axis.y), 0.0f, 1e-3);
}

namespace {

int freedInstances = 0;
// Counts without touching the instance, which matters because the test passes an address that is
// not a real object.
void CountFreed(MeshInstance*)
{
    ++freedInstances;
}

}  // namespace

// Every drawing instance the entities hold is freed; entities without one are left alone.
TEST(EntityMeshes, FreeEntityMeshesFreesEveryInstance)
{
    WorldScope scope;
    MeshInstance* const fake = reinterpret_cast<MeshInstance*>(0x1000);
    ModelObject* withLevel = ModelObjectNew(0, 0, 0);
    withLevel->LodInstance = fake;
    ObjectInstance* spinning = ObjectInstanceNew(0, 0);
    spinning->InstModel = fake;
    // The entities go straight into the slots, and the index expression raises EntityCount at the
    // same time so that the two stay in step.
    scope.slots[scope.world->EntityCount++] = withLevel;
    scope.slots[scope.world->EntityCount++] = spinning;
    scope.slots[scope.world->EntityCount++] = ModelObjectNew(0, 0, 0);  // holds none

    const MeshRenderTable saved = MeshRender;
    // Must be installed before FreeEntityMeshes runs, or the real function would be handed the
    // invented address.
    MeshRender.FreeInstance = CountFreed;
    freedInstances = 0;
    FreeEntityMeshes();
    // Both holders share one address, yet two calls are expected: the free runs per holder. The
    // pointers are cleared afterwards, so the entities keep no freed instance.
    EXPECT_EQ(freedInstances, 2);
    EXPECT_EQ(withLevel->LodInstance, nullptr);
    EXPECT_EQ(spinning->InstModel, nullptr);
    MeshRender = saved;
}
