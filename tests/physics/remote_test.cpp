/*
 * Checks the wire form of a car's state and what a remote car does with it. The first tests work
 * on plain records: packing to fixed byte offsets, the rounding and clamping of packed values, and
 * the refusal of bad values or wrong senders. The later ones build a demo car, turn it into a
 * remote one and hand it a record with the step it belongs to. The age of that record then decides
 * whether the car is placed, run forward or timed out. The last test sets the shared view state
 * and option, which it puts back afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "physics/remote.h"

namespace {

// A record that passes the value checks, so a test can spoil one field and know that field caused
// the refusal. The two axes are full scale (32767) and perpendicular. Most fields differ from
// zero, so a value packed at the wrong offset shows up.
CarStateRecord SampleRecord()
{
    CarStateRecord r = {};
    r.tick = 0x1234;
    r.playerId = 7;
    r.steer = 0x8001;
    r.throttle = 200;
    r.brake = 3;
    r.gearBits = 0x93;
    r.lookBits = 0x85;
    r.controlBits = 0xB6;
    r.pos[0] = 100 * 65536;
    // Negative and not a whole number of metres, so both the sign and the low bytes must survive
    // the trip.
    r.pos[1] = -250 * 65536 - 5;
    r.pos[2] = 3 * 65536;
    r.axisX[0] = 32767;
    r.axisY[1] = 32767;
    r.speed = 27.5f;
    r.velDir = PackDirection({0.0f, 1.0f, 0.0f});
    r.angMom = 120.0f;
    r.angMomDir = PackDirection({0.0f, 0.0f, -1.0f});
    r.engineSpeed = PackEngineSpeed(600.0f);
    r.turboSpeed = PackTurboSpeed(7000.0f);
    r.wheelSpeed[0] = PackWheelSpeed(-90.0f);
    r.wheelSpeed[3] = PackWheelSpeed(91.0f);
    r.suspension[2] = 128;
    return r;
}

// Puts the bytes together lowest first, whatever the byte order of the machine. Each byte is
// widened to unsigned before its shift, because a byte of 128 or more shifted by 24 would not fit
// a signed int.
uint32_t Le32(const uint8_t* b, int at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
// The result is 0 to 65535: bytes 0x34, 0x12 give 0x1234. Signed fields need the caller's cast to
// int16_t, as the axes and wheel speeds have below.
int Le16(const uint8_t* b, int at)
{
    return b[at] | b[at + 1] << 8;
}

TEST(CarStateRecord_Wire, EveryFieldAtItsOffsetAndBack)
{
    const CarStateRecord r = SampleRecord();
    uint8_t bytes[CAR_STATE_BYTES + 2];
    bytes[CAR_STATE_BYTES] = bytes[CAR_STATE_BYTES + 1] = 0xAB;  // sentinels
    CarStatePack(r, bytes);
    EXPECT_EQ(bytes[CAR_STATE_BYTES], 0xAB);
    EXPECT_EQ(bytes[CAR_STATE_BYTES + 1], 0xAB);
    float speed;
    // The float is rebuilt from its bits and compared as tenths; 27.5 x 10 is exactly 275.
    uint32_t speedBits = Le32(bytes, 36);
    std::memcpy(&speed, &speedBits, 4);
    struct Field {
        const char* name;
        int64_t got, want;
    } fields[] = {
        {"tick", Le16(bytes, 0), 0x1234},
        {"player", bytes[2], 7},
        {"byte 3", bytes[3], 0},
        {"steer", Le16(bytes, 4), 0x8001},
        {"throttle", bytes[6], 200},
        {"brake", bytes[7], 3},
        {"gear bits", bytes[8], 0x93},
        {"look bits", bytes[9], 0x85},
        {"control bits", bytes[10], 0xB6},
        {"byte 11", bytes[11], 0},
        {"x", int32_t(Le32(bytes, 12)), 100 * 65536},
        {"y", int32_t(Le32(bytes, 16)), -250 * 65536 - 5},
        {"z", int32_t(Le32(bytes, 20)), 3 * 65536},
        {"X.x", int16_t(Le16(bytes, 24)), 32767},
        {"Y.y", int16_t(Le16(bytes, 32)), 32767},
        {"speed", int64_t(speed * 10), 275},
        {"velocity direction", Le32(bytes, 40), r.velDir},
        {"angular momentum direction", Le32(bytes, 48), r.angMomDir},
        {"engine speed", Le16(bytes, 52), r.engineSpeed},
        {"turbo speed", Le16(bytes, 54), r.turboSpeed},
        {"wheel 0", int16_t(Le16(bytes, 56)), r.wheelSpeed[0]},
        {"wheel 3", int16_t(Le16(bytes, 62)), r.wheelSpeed[3]},
        {"suspension 2", bytes[66], 128},
    };
    for (const Field& f : fields)
        EXPECT_EQ(f.got, f.want) << f.name;

    // Unpacking and packing again compares the whole record at once, including bytes 44 to 47,
    // which the table above does not list.
    CarStateRecord back;
    CarStateUnpack(back, bytes);
    uint8_t again[CAR_STATE_BYTES];
    CarStatePack(back, again);
    EXPECT_EQ(std::memcmp(bytes, again, CAR_STATE_BYTES), 0);
    EXPECT_EQ(back.pos[1], r.pos[1]);
    EXPECT_EQ(back.wheelSpeed[0], r.wheelSpeed[0]);
}

TEST(CarStateRecord_Encoding, DirectionsAndSpeeds)
{
    int v[3];
    UnpackDirection(PackDirection({0.6f, -0.8f, 0.0f}), v);
    EXPECT_EQ(v[0], 307);  // round(0.6 x 511)
    // -0.8 x 511 is -408.8, so this also shows rounding to the nearest on the negative side;
    // cutting off would give -408.
    EXPECT_EQ(v[1], -409);
    EXPECT_EQ(v[2], 0);
    UnpackDirection(PackDirection({-1.0f, 1.0f, -1.0f}), v);
    EXPECT_EQ(v[0], -511);
    EXPECT_EQ(v[1], 511);
    EXPECT_EQ(v[2], -511);
    // A NaN component becomes 0 and one beyond 1 is held at full scale, so even a bad vector packs
    // to something defined.
    UnpackDirection(PackDirection({std::nanf(""), 0.0f, 2.0f}), v);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[2], 511);

    EXPECT_NEAR(UnpackEngineSpeed(PackEngineSpeed(733.0f)), 733.0f, 0.05f);
    // Values out of range stop at the ends of the 16 bits instead of wrapping round to a
    // believable speed.
    EXPECT_EQ(PackEngineSpeed(-5.0f), 0);
    EXPECT_EQ(PackEngineSpeed(1e9f), 65535);
    EXPECT_NEAR(UnpackTurboSpeed(PackTurboSpeed(12000.0f)), 12000.0f, 0.2f);
    EXPECT_NEAR(UnpackWheelSpeed(PackWheelSpeed(-150.0f)), -150.0f, 0.1f);
    // The range is symmetric, so the lowest value is -32767 and not -32768. A huge finite speed is
    // clamped, while an infinite one becomes 0.
    EXPECT_EQ(PackWheelSpeed(-1e9f), -32767);
    EXPECT_EQ(PackWheelSpeed(std::numeric_limits<float>::infinity()), 0);
}

TEST(CarStateRecord_Encoding, SuspensionWithoutTravelIsZeroNotADivision)
{
    // Compression is sent as a share of the travel: 0.05 / 0.1 x 255 = 127.5, which rounds to 128.
    // More than full travel stays at 255.
    EXPECT_EQ(PackSuspension(0.05f, 0.1f), 128);
    EXPECT_EQ(PackSuspension(0.2f, 0.1f), 255);
    EXPECT_EQ(PackSuspension(0.05f, 0.0f), 0);
    EXPECT_EQ(PackSuspension(0.05f, -1.0f), 0);
    // The receiver multiplies by its own travel, so 255 gives the full 0.1 and a wheel without
    // travel gives 0 for any byte.
    EXPECT_FLOAT_EQ(UnpackSuspension(255, 0.1f), 0.1f);
    EXPECT_FLOAT_EQ(UnpackSuspension(200, 0.0f), 0.0f);
}

TEST(CarStateRecord_Checks, NanAndAbsurdValuesAreRefused)
{
    // Each case changes one thing in a fresh sample. The unchanged sample must pass, or the
    // refusals would prove nothing.
    struct Case {
        const char* what;
        void (*spoil)(CarStateRecord&);
        bool ok;
    } cases[] = {
        {"sample", [](CarStateRecord&) {}, true},
        {"NaN speed", [](CarStateRecord& r) { r.speed = std::nanf(""); }, false},
        {"infinite speed",
         [](CarStateRecord& r) { r.speed = std::numeric_limits<float>::infinity(); }, false},
        {"speed 250 m/s", [](CarStateRecord& r) { r.speed = 250.0f; }, false},
        {"negative speed", [](CarStateRecord& r) { r.speed = -1.0f; }, false},
        {"NaN angular momentum", [](CarStateRecord& r) { r.angMom = std::nanf(""); }, false},
        {"far away", [](CarStateRecord& r) { r.pos[2] = 0x7FFFFFFF; }, false},
        {"zero axis", [](CarStateRecord& r) { r.axisY[1] = 0; }, false},
        {"parallel axes",
         [](CarStateRecord& r) {
             // Y now equals X: both are unit length, so only a check of the angle between them can
             // refuse this.
             r.axisY[0] = 32767;
             r.axisY[1] = 0;
         },
         false},
        {"tilted but sound",
         [](CarStateRecord& r) {
             // 23170 / 32767 is about 0.707, so the axis still has length 1 (0.5 + 0.5) and stays
             // perpendicular to X.
             r.axisY[1] = 23170;
             r.axisY[2] = 23170;
         },
         true},
    };
    for (const Case& c : cases) {
        CarStateRecord r = SampleRecord();
        c.spoil(r);
        std::string why;
        EXPECT_EQ(CarStateValuesValid(r, &why), c.ok) << c.what << ": " << why;
    }
}

TEST(CarStateRecord_Checks, OnlyTheOwningConnectionIsHeard)
{
    CarStateRecord r = SampleRecord();
    std::string why;
    EXPECT_TRUE(CarStateAcceptable(r, 3, 3, &why)) << why;
    EXPECT_FALSE(CarStateAcceptable(r, 2, 3, &why));
    EXPECT_EQ(why, "sender does not own the player");
    // A player without an owner (-1) is heard from nobody.
    EXPECT_FALSE(CarStateAcceptable(r, 3, -1, &why));
    // Coming from the right connection does not excuse bad values.
    r.speed = std::nanf("");
    EXPECT_FALSE(CarStateAcceptable(r, 3, 3, &why));
}

}  // namespace

#include "physics/car.h"
#include "physics/carstate.h"
#include "zyndata/democar.h"

namespace {

// The demo car as another machine's car, with the record its owner would send of it
// driving at 20 m/s along +y.
struct RemoteCar {
    Car car;
    CarStateRecord record = {};
    RemoteCar()
    {
        // Expectations that return early cannot be used in a constructor, so a failed build is
        // reported and the test goes on.
        EXPECT_TRUE(BuildDemoCar(car));
        MakeCarRemote(car);
        // Step 1000 is the present for these tests. The last request lies 2000 steps back, far
        // enough that records are not ignored because of it.
        car.StepCount = 1000;
        car.LastPosSendStep = -1000;
        Car sender;
        // The sender stands somewhere else than the receiving car, so taking over the record
        // visibly moves the car.
        EXPECT_TRUE(BuildDemoCar(sender, 5.0f, 40.0f));
        sender.Vel = {0.0f, 20.0f, 0.0f};
        sender.Gear = 4;
        CarStateFromCar(sender, 0, 3, record);
    }
};

TEST(RemoteCar_Apply, RecordOfNowPlacesTheCarWhereTheSenderIs)
{
    RemoteCar rc;
    EXPECT_EQ(CarApplyNetState(rc.car, rc.record, 1000), CAR_STATE_APPLIED);
    EXPECT_EQ(rc.car.Pos.x, rc.record.pos[0]);
    EXPECT_EQ(rc.car.Pos.y, rc.record.pos[1]);
    EXPECT_FLOAT_EQ(rc.car.RemoteAge, 0.0f);
    EXPECT_EQ(rc.car.RemoteTimeout, 0);
    EXPECT_EQ(rc.car.Gear, 4);
    // The velocity is rebuilt from a speed and a packed direction, so it is compared with a
    // tolerance.
    EXPECT_NEAR(rc.car.Vel.y, 20.0f, 0.05f);
    EXPECT_EQ(rc.car.RemotePlaced, 1u);
    EXPECT_EQ(rc.car.LastStateStep, 1000);
}

TEST(RemoteCar_Apply, RecordTenStepsOldRerunsTenCarSteps)
{
    RemoteCar rc;
    // The record belongs to step 990 and the car is at 1000: ten steps of 0.01 s make an age of
    // 0.1 s.
    ASSERT_EQ(CarApplyNetState(rc.car, rc.record, 990), CAR_STATE_APPLIED);
    EXPECT_TRUE(rc.car.Active);
    // The global counter of the re-run must be back at 0, or later normal steps would look like
    // part of it.
    EXPECT_EQ(ExtrapolationStep, 0);
    EXPECT_FLOAT_EQ(rc.car.RemoteAge, 0.1f);
    // Ten steps of 0.01 s at about 20 m/s.
    const float moved = float(rc.car.Pos.y - rc.record.pos[1]) / 65536.0f;
    EXPECT_NEAR(moved, 2.0f, 0.1f) << "got " << moved << " m, expected about 2 m";
    EXPECT_EQ(rc.car.StepCount, 1000);  // the re-run does not count as steps of the session
}

TEST(RemoteCar_Apply, TimedOutRecordIsTakenButNotRunOn)
{
    RemoteCar rc;
    // 1000 - 850 = 150 steps, or 1.5 s. The position stays that of the record; running on at 20
    // m/s would have put the car 30 m further.
    ASSERT_EQ(CarApplyNetState(rc.car, rc.record, 850), CAR_STATE_APPLIED);
    EXPECT_EQ(rc.car.RemoteTimeout, 1);
    EXPECT_FALSE(rc.car.Active);
    EXPECT_FLOAT_EQ(rc.car.RemoteAge, 1.5f);
    EXPECT_EQ(rc.car.Pos.y, rc.record.pos[1]);
}

TEST(RemoteCar_Apply, CloseRecordAtRestChangesNoMotion)
{
    RemoteCar rc;
    rc.car.Speed = 0.0f;
    const FxVector before = rc.car.Pos;
    CarStateRecord r = rc.record;
    // 2000 / 65536 is about 0.03 m. With both cars practically at rest, so small a difference
    // leaves the car where it is.
    r.pos[0] = before.x + 2000;  // 3 cm
    r.pos[1] = before.y;
    r.pos[2] = before.z;
    r.speed = 0.05f;
    ASSERT_EQ(CarApplyNetState(rc.car, r, 1000), CAR_STATE_APPLIED);
    EXPECT_EQ(rc.car.Pos.x, before.x);
}

// Refusal must come before anything is written: position and gear stay, and the step of the last
// record does not advance.
TEST(RemoteCar_Apply, BadRecordsAreRefusedWhole)
{
    struct Case {
        const char* what;
        void (*spoil)(CarStateRecord&);
    } cases[] = {
        {"NaN speed", [](CarStateRecord& r) { r.speed = std::nanf(""); }},
        {"NaN angular momentum", [](CarStateRecord& r) { r.angMom = std::nanf(""); }},
        {"spinning at 1000 rad/s",
         [](CarStateRecord& r) {
             // A finite number, so a check for NaN alone would let it through.
             r.angMom = 2.0e6f;
             r.angMomDir = PackDirection({0.0f, 0.0f, 1.0f});
         }},
        {"300 m/s", [](CarStateRecord& r) { r.speed = 300.0f; }},
        {"no orientation", [](CarStateRecord& r) { r.axisX[0] = r.axisX[1] = r.axisX[2] = 0; }},
    };
    for (const Case& c : cases) {
        RemoteCar rc;
        const FxVector before = rc.car.Pos;
        const uint8_t gear = rc.car.Gear;
        CarStateRecord r = rc.record;
        c.spoil(r);
        EXPECT_EQ(CarApplyNetState(rc.car, r, 1000), CAR_STATE_REFUSED) << c.what;
        EXPECT_EQ(rc.car.Pos.y, before.y) << c.what;
        EXPECT_EQ(rc.car.Gear, gear) << c.what;
        EXPECT_NE(rc.car.LastStateStep, 1000) << c.what;
    }
}

TEST(RemoteCar_Apply, GearBeyondTheCarsGearsIsClampedAndZeroTravelReadsZero)
{
    RemoteCar rc;
    CarStateRecord r = rc.record;
    // The low four bits carry the gear; the upper four are kept as sent.
    r.gearBits = (r.gearBits & 0xF0) | 15;
    r.suspension[0] = 200;
    rc.car.Wheels[0].MaxCompression = 0.0f;
    ASSERT_EQ(CarApplyNetState(rc.car, r, 1000), CAR_STATE_APPLIED);
    EXPECT_EQ(rc.car.Gear, rc.car.GearCount - 1);
    EXPECT_EQ(rc.car.Wheels[0].Compression, 0.0f);
}

TEST(RemoteCar_Apply, IgnoredRightAfterTheCarsResetRequest)
{
    RemoteCar rc;
    // Only 50 steps have passed since the request, so the record is ignored, which is a different
    // result from a refusal.
    rc.car.LastPosSendStep = 950;
    const FxVector before = rc.car.Pos;
    EXPECT_EQ(CarApplyNetState(rc.car, rc.record, 1000), CAR_STATE_IGNORED);
    EXPECT_EQ(rc.car.Pos.y, before.y);
}

TEST(RemoteCar_DeadReckon, HundredAndFiftyOneStepsWithoutARecordTimeOut)
{
    RemoteCar rc;
    ASSERT_EQ(CarApplyNetState(rc.car, rc.record, 1000), CAR_STATE_APPLIED);
    const int32_t y0 = rc.car.Pos.y;
    for (int i = 0; i < 151; i++) {
        // The caller advances the step counter; each call then adds 0.01 s to the age, giving 1.51
        // s after 151 calls.
        rc.car.StepCount++;
        CarDeadReckon(rc.car);
    }
    EXPECT_EQ(rc.car.RemoteTimeout, 1);
    EXPECT_FLOAT_EQ(rc.car.RemoteAge, 1.51f);
    EXPECT_FALSE(rc.car.Active);
    // Until then it moved on at its speed: 150 steps of 0.2 m.
    EXPECT_NEAR(float(rc.car.Pos.y - y0) / 65536.0f, 30.0f, 0.5f);
}

}  // namespace

#include "physics/settings.h"

namespace {

TEST(RemoteCar_Decide, FullSimulationOnlyNearLocalCarsOrWhenSeen)
{
    // The option is global, so its old value is kept for the end of the test.
    const int saved = MpSpeedupOpt;
    MpSpeedupOpt = 1;
    // A car that does not take the single step (near the camera, or the viewed car) is
    // always simulated fully; the others only near a local car or once drawn.
    struct Case {
        const char* what;
        // Placed this many metres behind along y. A negative value leaves the list of local cars
        // empty, and the position is then not used.
        float localY;  // m from the remote car along y, <0: no local car
        bool seen;
        bool viewedFar;   // the viewed car is 200 m away
        bool nearCamera;  // the car is among the cars nearest the camera
        bool active, single;
    } cases[] = {
        {"alone, not near the camera", -1.0f, false, false, false, false, true},
        {"local car 5 m behind", 5.0f, false, false, false, true, true},
        {"local car 50 m away at rest", 50.0f, false, false, false, false, true},
        {"drawn since the last record", -1.0f, true, false, false, true, true},
        {"near the camera", -1.0f, false, false, true, true, false},
        {"far from the viewed car", -1.0f, false, true, true, false, true},
    };
    for (const Case& c : cases) {
        RemoteCar rc;
        Car local, viewed;
        BuildDemoCar(local, 0.0f, 0.0f);
        BuildDemoCar(viewed, 0.0f, 0.0f);
        // The car already stands where the record says and the record has no speed, so only the
        // distances set below decide the outcome.
        rc.car.Pos = {rc.record.pos[0], rc.record.pos[1], rc.record.pos[2]};
        CarStateRecord r = rc.record;
        r.speed = 0.0f;
        local.Pos = rc.car.Pos;
        local.Pos.y -= FxFromFloat(c.localY);
        viewed.Pos = rc.car.Pos;
        viewed.Pos.x += FxFromFloat(c.viewedFar ? 200.0f : 10.0f);
        const Car* locals[1] = {&local};
        const Car* near[1] = {&rc.car};
        // Starts each case from an empty view, so nothing carries over from the one before.
        RemoteView = RemoteViewState{};
        RemoteView.localCars = locals;
        RemoteView.localCount = c.localY >= 0.0f ? 1 : 0;
        RemoteView.viewedCar = &viewed;
        RemoteView.nearCamera = near;
        RemoteView.nearCount = c.nearCamera ? 1 : 0;
        rc.car.DrawnSinceState = c.seen ? 1 : 0;
        ASSERT_EQ(CarApplyNetState(rc.car, r, 1000), CAR_STATE_APPLIED) << c.what;
        EXPECT_EQ(rc.car.Active != 0, c.active) << c.what;
        EXPECT_EQ(rc.car.SingleStep != 0, c.single) << c.what;
        // Applying a record uses up the drawn mark; the car must be drawn again to count as seen
        // for the next one.
        EXPECT_EQ(rc.car.DrawnSinceState, 0) << c.what;
    }
    // The view still points at cars and arrays of the last case, which no longer exist.
    RemoteView = RemoteViewState{};
    MpSpeedupOpt = saved;
}

}  // namespace
