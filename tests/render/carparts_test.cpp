/*
 * Checks what is drawn inside a car: steering wheel, interior parts, driver and helmet, by kind of
 * draw, distance and seat. The first tests call the rule functions directly. The fixture then
 * builds a car whose parts and driver are probes, calls DrawCarParts and reads from the probes
 * what was drawn and where. SetUp makes the driver's four probes first, a test adds its parts, and
 * Attach links the parts to their probes before the first draw. Humans, PartsView and ForceDisplay
 * are global, so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "physics/car.h"
#include "render/cardraw.h"
#include "render/carparts.h"
#include "render/carpieces.h"
#include "render/humans.h"
#include "render/submesh.h"

namespace {

// A drawable that counts its draws and keeps what it was drawn with.
struct PartsProbe : SubMeshObject {
    int draws = 0, boneDraws = 0;
    // Holds the origin at the moment of the draw. DrawCarParts may shift a part and put it back,
    // so looking at local.origin afterwards would miss the shift.
    FxVector drawnAt = {0, 0, 0};
    FxTransform firstBone{};
    void Draw(int, const FxTransform&, void*) override
    {
        ++draws;
        drawnAt = local.origin;
    }
    void DrawBones(const FxTransform&, const FxTransform* bones, int count) override
    {
        ++boneDraws;
        // With no bones there is nothing to read at index 0, and firstBone keeps its earlier
        // value.
        if (count > 0)
            firstBone = bones[0];
    }
};

// Key k puts each point at x = k x 1000, so a posed x tells straight away which keys were blended:
// 500 is half way between keys 0 and 1. With keys = 0 the channel has no frames at all.
AnimChannel KeyedChannel(int keys, int points)
{
    AnimChannel c;
    c.frames.resize(size_t(keys));
    for (int k = 0; k < keys; ++k) {
        c.frames[size_t(k)].keys.assign(size_t(points), IdentityKey());
        for (FxTransform& t : c.frames[size_t(k)].keys)
            t.origin = {k * 1000, 0, 0};
    }
    c.frameCount = uint16_t(keys);
    return c;
}

// Full positive lock is the first key and full negative lock the last. Steer 0.25 with lock 0.5 is
// a quarter of the way from +0.5 to -0.5; over the two steps between three keys that is key
// position 0.5, so x is 500.
TEST(CarParts_Steering, KeysAcrossTheLock)
{
    const float lock = 0.5f;
    struct Case {
        int keys;
        float steer;
        int32_t x;  // origin x of the posed bones: key number x 1000, blended
    };
    const Case cases[] = {
        {3, 0.5f, 0},    {3, 0.0f, 1000}, {3, -0.5f, 2000},
        {3, 0.25f, 500}, {3, 2.0f, 0},    {3, -2.0f, 2000},  // past the lock: the end keys hold
        {1, 0.4f, 0},    {1, -0.4f, 0},  // one key: posed from it whatever the steering
        {0, 0.3f, -7},                   // none: the pose stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keys << " keys, steer " << c.steer);
        Pose pose;
        pose.boneCount = 4;
        pose.bones.assign(4, IdentityKey());
        // No key gives -7, so finding it afterwards proves that the pose was not touched.
        for (FxTransform& b : pose.bones)
            b.origin.x = -7;
        SteeringPoseBones(pose, KeyedChannel(c.keys, 4), c.steer, lock);
        for (const FxTransform& b : pose.bones)
            EXPECT_EQ(b.origin.x, c.x);
    }
}

// internalShow counts in the cockpit draw and hideDriver in the custom one: there 1 removes the
// driver and 2 the steering wheel too. The full draw ignores both, as its row with 2 and 2 shows,
// but drops the wheel when the car is not near. The light-wheels draw shows neither wheel nor
// driver unless ForceDisplay is set.
TEST(CarParts_Settings, WhatEachDrawKindShows)
{
    struct Case {
        int kind, internalShow, hideDriver, force, near;
        bool wheel, driver, helmet;
    };
    const Case cases[] = {
        // Cockpit view: "Internal Show " 0 wheel and driver, no helmet; 1 wheel only; 2 neither.
        {CAR_DRAW_COCKPIT, 0, 0, 0, 1, true, true, false},
        {CAR_DRAW_COCKPIT, 1, 0, 0, 1, true, false, true},
        {CAR_DRAW_COCKPIT, 2, 0, 0, 1, false, false, true},
        {CAR_DRAW_FULL, 2, 2, 0, 1, true, true, true},
        {CAR_DRAW_FULL, 0, 0, 0, 0, false, true, true},
        {CAR_DRAW_CUSTOM, 0, 0, 0, 1, true, true, true},
        {CAR_DRAW_CUSTOM, 0, 1, 0, 1, true, false, true},
        {CAR_DRAW_CUSTOM, 0, 2, 0, 1, false, false, true},
        {CAR_DRAW_LIGHT_WHEELS, 0, 0, 0, 1, false, false, true},
        {CAR_DRAW_LIGHT_WHEELS, 0, 0, 1, 1, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " show " << c.internalShow
                                        << " hide " << c.hideDriver << " force " << c.force);
        PartsView.internalShow = c.internalShow;
        PartsView.hideDriver = c.hideDriver;
        ForceDisplay = c.force;
        EXPECT_EQ(CarPartShown(CAR_PART_STEERING_WHEEL, c.kind, c.near), c.wheel);
        EXPECT_EQ(CarDriverShown(c.kind), c.driver);
        EXPECT_EQ(CarHelmetShown(c.kind, HUMAN_HELMET), c.helmet);
        // An entry without the helmet flag does not count as a helmet, whatever the kind of draw.
        EXPECT_FALSE(CarHelmetShown(c.kind, 0));
    }
    // Both settings are global; left as the last row set them, they would change what later tests
    // see drawn.
    PartsView = CarPartsView{};
    ForceDisplay = 0;
}

TEST(CarParts_Settings, SmallPartsAndDriverLevels)
{
    struct Size {
        int32_t radius, lodDist;
        // The limit itself is too small, one unit more is enough. At 16 m, 0x3001 / 16 is 768.06
        // against a limit of 768, so the comparison must keep the fraction; a division cut to
        // whole units would refuse this part.
        bool drawn;
    };
    // radius / distance must exceed 0x300 / 65536 (about 1.2 %).
    const Size sizes[] = {{0x300, 65536, false},
                          {0x301, 65536, true},
                          {0x3000, 16 << 16, false},
                          {0x3001, 16 << 16, true}};
    for (const Size& s : sizes)
        EXPECT_EQ(CarPartBigEnough(s.radius, s.lodDist), s.drawn) << s.radius << " " << s.lodDist;

    ObjectModel m;
    m.lodCount = 3;
    m.lodFar[0] = 5 << 16, m.lodFar[1] = 10 << 16, m.lodFar[2] = 20 << 16;
    // A distance equal to a level's limit still belongs to that level, as 5 m does to level 0. 25
    // m lies past the last limit and gives 3, the level count.
    const int32_t levels[][2] = {
        {1 << 16, 0}, {5 << 16, 0}, {6 << 16, 1}, {15 << 16, 2}, {25 << 16, 3}};
    for (const auto& l : levels)
        EXPECT_EQ(DriverLevel(m, l[0]), l[1]) << l[0];
    const bool moves[] = {true, true, false, false};
    for (int level = 0; level < 4; ++level)
        EXPECT_EQ(HeadMovesAtLevel(level), moves[level]) << level;
}

// A last argument of 1 adds _F before the extension, and the second name is cut to its first eight
// characters.
TEST(CarParts_Path, AnimationFileNames)
{
    EXPECT_EQ(PartAnimPath("steer", "driver", 0), "data\\move\\steer_driver.ban");
    EXPECT_EQ(PartAnimPath("steer", "driver", 1), "data\\move\\steer_driver_F.ban");
    EXPECT_EQ(PartAnimPath("pass", "abcdefghij", 0), "data\\move\\pass_abcdefgh.ban");
}

// A car with a part model of probes and a driver whose drawables are probes.
struct CarPartsFixture : testing::Test {
    Car car;
    ObjectModel body;
    // Entries 0 to 3 are the driver's levels and the parts follow from 4. The probes are held by
    // pointer so that the addresses given out stay valid while the vector grows.
    std::vector<std::unique_ptr<PartsProbe>> probes;
    ObjectModel driverModel;

    // Adds the sub-object and its probe together, which keeps part i matched with probe 4 + i. The
    // part has no drawable until Attach runs.
    PartsProbe* AddPart(int kind, int32_t radius)
    {
        ObjectModel sub;
        sub.kind = uint8_t(kind);
        body.subObjects.push_back(sub);
        probes.push_back(std::make_unique<PartsProbe>());
        probes.back()->radius = radius;
        return probes.back().get();
    }

    void SetUp() override
    {
        car.Setup.steerLock = 20;
        car.HasDriver = 1;
        CarDrawData& d = CarDrawDataOf(car);
        d.draw.viewTransform = IdentityKey();
        // Ten metres along z puts the car inside the view; with the sign turned round the driver
        // is skipped.
        d.draw.viewTransform.origin = {0, 0, 10 << 16};
        // The driver: one body of 31 points, one part-table entry drawn by probes.
        Humans = HumanModel{};
        Humans.loaded = 1;
        BodyDefinition def;
        for (int i = 0; i < 31; ++i) {
            BodyPoint p;
            p.half[0] = p.half[1] = p.half[2] = 0.05f;
            p.pos = {0, 0, i << 14};
            def.points.push_back(p);
        }
        def.pointCount = 31;
        Humans.bodies.push_back(std::move(def));
        Humans.bodyCount = 1;
        Humans.skeletons.push_back(std::make_unique<BodySkeleton>());
        // The skeleton is expanded from the body stored in Humans, so the body has to be moved in
        // first.
        SkeletonExpand(*Humans.skeletons[0], Humans.bodies[0]);
        driverModel.lodCount = 4;
        for (int i = 0; i < 4; ++i)
            driverModel.lodFar[i] = (5 << 16) << i;  // 5, 10, 20, 40 m
        HumanPartEntry e;
        e.flags = HUMAN_SELECTABLE | HUMAN_HELMET;
        e.model = &driverModel;
        for (int i = 0; i < 4; ++i) {
            probes.push_back(std::make_unique<PartsProbe>());
            e.lods[i] = probes.back().get();
        }
        // The entry is copied into the list, so its four level pointers must be filled before
        // this.
        Humans.entries.push_back(e);
        Humans.entryCount = 1;
        d.partAnimIndex = 0;
    }
    // The car's drawing data goes first because its poses point at entries of Humans, which the
    // next assignment destroys.
    void TearDown() override
    {
        FreeCarDraw(car);
        Humans = HumanModel{};
        PartsView = CarPartsView{};
    }
    // Call this after the last AddPart: a part added later would be left without a drawable.
    void Attach()
    {
        for (size_t i = 0; i < body.subObjects.size(); ++i)
            body.subObjects[i].builtObject = probes[4 + i].get();
        CarDrawDataOf(car).body = &body;
    }
    PartsProbe& DriverLod(int level) { return *probes[size_t(level)]; }
};

TEST_F(CarPartsFixture, PartsByTypeKindAndSize)
{
    PartsProbe* wheel = AddPart(CAR_PART_STEERING_WHEEL, 1 << 16);
    PartsProbe* inside = AddPart(CAR_PART_INTERIOR, 1 << 16);
    // At the 1 m used below, radius 0x300 is exactly the size limit, so this part is left out.
    PartsProbe* tiny = AddPart(CAR_PART_INTERIOR, 0x300);
    PartsProbe* mirror = AddPart(CAR_PART_FOLLOWS_VIEW, 1 << 16);
    PartsProbe* other = AddPart(6, 1 << 16);
    mirror->local.origin = {0, 1 << 16, 1 << 16};
    Attach();
    PartsView.seatShift[CAR_DRAW_COCKPIT] = 0.2f;
    PartsView.seatLower[CAR_DRAW_COCKPIT] = 0.1f;
    // The seat is half a metre to the negative side, which gives the 0.2 m shift of the
    // view-following part its minus sign.
    const FxVector seat = {-(1 << 15), 0, 0};
    DrawCarParts(car, CAR_DRAW_COCKPIT, 0, 1 << 16, 1, seat);
    EXPECT_EQ(wheel->draws, 1);
    // The steering wheel stays at the seat's x after the draw, unlike the view-following part,
    // which is put back.
    EXPECT_EQ(wheel->local.origin.x, seat.x);
    EXPECT_EQ(inside->draws, 1);
    EXPECT_EQ(tiny->draws, 0);
    EXPECT_EQ(other->draws, 0);
    ASSERT_EQ(mirror->draws, 1);
    // Moved with the seat while drawn (the shift takes the seat's side), then put back.
    EXPECT_EQ(mirror->drawnAt.x, FxFromFloat(-0.2f));
    EXPECT_EQ(mirror->drawnAt.y, (1 << 16) - FxFromFloat(0.01f));
    EXPECT_EQ(mirror->drawnAt.z, (1 << 16) - FxFromFloat(0.1f));
    EXPECT_EQ(mirror->local.origin.x, 0);
    EXPECT_EQ(mirror->local.origin.z, 1 << 16);
    // The external view draws the following part in place; kind 1 draws nothing here.
    DrawCarParts(car, CAR_DRAW_FULL, 0, 1 << 16, 1, seat);
    EXPECT_EQ(mirror->draws, 2);
    EXPECT_EQ(mirror->drawnAt.x, 0);
    DrawCarParts(car, CAR_DRAW_LIGHT_WHEELS, 0, 1 << 16, 1, seat);
    // The probes count across all three calls: one draw from the cockpit, one from the external
    // view and none from the last.
    EXPECT_EQ(inside->draws, 2);
}

// A car driven from the other side (mirrored) moves the interior parts that go with the
// driver (side code 3) across while drawn; the others stay where the model has them.
TEST_F(CarPartsFixture, InteriorPartsThatMoveWithTheDriverCrossToAMirroredSeat)
{
    PartsProbe* dash = AddPart(CAR_PART_INTERIOR, 1 << 16);
    PartsProbe* seat = AddPart(CAR_PART_INTERIOR, 1 << 16);
    body.subObjects[0].side = 3;
    body.subObjects[1].side = 1;
    const int32_t left = -FxFromFloat(0.35f);
    dash->local.origin = {left, 1 << 16, 1 << 15};
    seat->local.origin = {left, 0, 0};
    Attach();
    // The same parts are drawn for both seats, so a shift left over from one draw would show in
    // the next. The part with side code 3 goes from -0.35 m to +0.35 m; the one with code 1 stays
    // at -0.35 m.
    for (int mirrored = 0; mirrored < 2; mirrored++) {
        SCOPED_TRACE(mirrored);
        car.MirroredDriving = uint8_t(mirrored);
        DrawCarParts(car, CAR_DRAW_COCKPIT, 0, 1 << 16, 1, FxVector{mirrored ? -left : left, 0, 0});
        EXPECT_EQ(dash->drawnAt.x, mirrored ? -left : left);
        EXPECT_EQ(dash->drawnAt.y, 1 << 16);
        EXPECT_EQ(seat->drawnAt.x, left);
        EXPECT_EQ(dash->local.origin.x, left);
    }
    EXPECT_EQ(dash->draws, 2);
}

TEST_F(CarPartsFixture, HeadMovesOnlyAtTheNearLevels)
{
    PartsView.headYaw = 0.6f;
    const FxVector seat = {0, 0, 0};
    // lodDist per driver level: 1, 8, 15 and 30 m; level 4 (60 m) draws no driver.
    const int32_t dist[] = {1 << 16, 8 << 16, 15 << 16, 30 << 16};
    for (int level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        DrawCarParts(car, CAR_DRAW_FULL, 0, dist[level], 1, seat);
        PartsProbe& lod = DriverLod(level);
        ASSERT_EQ(lod.boneDraws, 1);
        // Head movement turns the head bone; without it the bone stays the key's identity.
        EXPECT_EQ(lod.firstBone.m.m[0][0] != 65536, level < 2);
    }
    // The counts are cleared so that the two draws below have to leave them at zero.
    for (int level = 0; level < 4; ++level)
        DriverLod(level).boneDraws = 0;
    DrawCarParts(car, CAR_DRAW_FULL, 0, 60 << 16, 1, seat);
    DrawCarParts(car, CAR_DRAW_FULL, 0, 1 << 16, 0, seat);  // not near: posed, not drawn
    for (int level = 0; level < 4; ++level)
        EXPECT_EQ(DriverLod(level).boneDraws, 0);
}

TEST_F(CarPartsFixture, DriverOutsideTheViewIsSkipped)
{
    CarDrawDataOf(car).draw.viewTransform.origin = {0, 0, -(10 << 16)};
    DrawCarParts(car, CAR_DRAW_FULL, 0, 1 << 16, 1, FxVector{0, 0, 0});
    EXPECT_EQ(DriverLod(0).boneDraws, 0);
    CarDrawDataOf(car).draw.viewTransform.origin = {0, 0, 10 << 16};
    // The same call with the car back in front of the viewer does draw, so the skip above came
    // from the position alone.
    DrawCarParts(car, CAR_DRAW_FULL, 0, 1 << 16, 1, FxVector{0, 0, 0});
    EXPECT_EQ(DriverLod(0).boneDraws, 1);
}

TEST_F(CarPartsFixture, PartAnimsFollowTheDriverModel)
{
    UpdatePartAnims(car);
    CarDrawData& d = CarDrawDataOf(car);
    EXPECT_TRUE(d.steerLoaded);
    EXPECT_EQ(d.steerPose.entry, &Humans.entries[0]);
    EXPECT_EQ(d.steerPose.bones.size(), 31u);
    // No pose file: the body's own pose, one key.
    EXPECT_EQ(d.steerAnim.frameCount, 1);
    float head[3];
    ASSERT_TRUE(CarSteeringPose(car, head));
    EXPECT_FLOAT_EQ(head[2], -0.02f);
    // A front passenger in a car with a passenger seat and the driver off the centre.
    car.CarFlags |= CARF_PASSENGER_SEAT;
    car.SeatPos = {-0.4f, 0.0f, 0.1f};
    car.Setup.passengers = 1;
    UpdatePartAnims(car);
    EXPECT_TRUE(d.extraUsed[0]);
    // The passenger sits opposite the driver: a driver at x = -0.4 puts the passenger at +0.4.
    EXPECT_FLOAT_EQ(d.extraOffset[0][0], 0.4f);
    // The model built again: the poses of its old entries are made again.
    ++HumanModelGeneration;
    EXPECT_FALSE(PoseCurrent(d.steerPose));
    UpdatePartAnims(car);
    EXPECT_TRUE(PoseCurrent(d.steerPose));
    EXPECT_TRUE(PoseCurrent(d.extraPoses[0]));
    car.Setup.passengers = 0;
    UpdatePartAnims(car);
    EXPECT_FALSE(d.extraUsed[0]);
    // With no human model loaded the update must also drop the steering pose, as its entry would
    // belong to a model no longer in use.
    Humans.loaded = 0;
    UpdatePartAnims(car);
    EXPECT_FALSE(d.steerLoaded);
    EXPECT_TRUE(d.steerPose.bones.empty());
}

}  // namespace
