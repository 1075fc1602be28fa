// The race's record of a car: made and freed with the car, reset for a session, the race part
// of the consistency check and the race-state record a joining guest receives.
#include "race/carrace.h"

#include <gtest/gtest.h>

#include <cstring>

#include "physics/car.h"
#include "physics/carplace.h"
#include "physics/racehooks.h"

namespace {

// Checks the race record that hangs on a car as its Race pointer, through its whole life: creation
// with the car or on first use, reset, checksum, and loading from 16 received bytes. RaceOf is the
// way in for all of it, and its const form only reads. The fresh values seen here, such as BestLap
// -1 and NextLine 1, are the ones that ResetCarRace must bring back.
TEST(CarRace, EveryCarHasAFreshRecordOfItsOwn)
{
    Car a, b;
    ASSERT_NE(a.Race, nullptr) << "the race's hooks make the record with the car";
    ASSERT_NE(a.Race, b.Race);
    EXPECT_EQ(RaceOf(a).BestLap, -1);
    EXPECT_EQ(RaceOf(a).NextLine, 1);
    EXPECT_EQ(RaceOf(a).Notice[0], 68);
    EXPECT_EQ(RaceOf(a).PlayerMarker[0], 255);
    EXPECT_EQ(RaceOf(a).ResetStep, -1);
    RaceOf(a).LapsDone = 4;
    EXPECT_EQ(RaceOf(b).LapsDone, 0);
}

// A car made while the race's hooks were empty (as in a program of physics alone) gets its
// record on first use and frees it with itself (the sanitizer build would report the leak).
TEST(CarRace, ACarMadeWithoutTheHooksGetsItsRecordOnFirstUse)
{
    const CarRaceHookTable saved = CarRaceHooks;
    CarRaceHooks = CarRaceHookTable{};
    {
        // The inner block destroys the car while the hook table is still empty, so freeing the
        // record cannot depend on a hook.
        Car car;
        EXPECT_EQ(car.Race, nullptr);
        // A const car selects the reading form of RaceOf, which must not allocate; the write
        // through the plain car below is what makes the record.
        const Car& view = car;
        EXPECT_EQ(RaceOf(view).BestLap, -1) << "read as a fresh record, nothing made";
        EXPECT_EQ(car.Race, nullptr);
        RaceOf(car).LapsDone = 2;
        ASSERT_NE(car.Race, nullptr);
        EXPECT_EQ(RaceOf(view).LapsDone, 2);
    }
    CarRaceHooks = saved;
}

TEST(CarRace, ResetStartsTheTimingAfreshAndKeepsTextAndPath)
{
    Car car;
    // This reference is used again after the reset, so ResetCarRace has to clear the record in
    // place and not replace it.
    CarRaceState& r = RaceOf(car);
    r.BestLap = 9000;
    r.LapsDone = r.LapsReported = 3;
    r.NextLine = 3;
    r.PenaltyState = 2;
    r.PlayerMarker[0] = 5;
    r.SplitTimes[2] = 4100;
    r.WrongWayCounter = 20;
    r.CameraByte = 1;
    std::strcpy(r.StatusText, "FINISHED");
    std::strcpy(r.TelemetryName, "lap");
    r.ResetStep = 700;
    ResetCarRace(car);
    EXPECT_EQ(r.BestLap, -1);
    EXPECT_EQ(r.LapsDone, 0);
    EXPECT_EQ(r.LapsReported, 0);
    EXPECT_EQ(r.NextLine, 1);
    EXPECT_EQ(r.PenaltyState, 0);
    EXPECT_EQ(r.PlayerMarker[0], 255);
    EXPECT_EQ(r.SplitTimes[2], 0);
    EXPECT_EQ(r.WrongWayCounter, 0);
    EXPECT_EQ(r.CameraByte, 3);
    EXPECT_STREQ(r.StatusText, "FINISHED");
    EXPECT_STREQ(r.TelemetryName, "lap");
    EXPECT_EQ(r.ResetStep, 700);
    ClearCarStatus(car);
    EXPECT_STREQ(r.StatusText, "");
}

TEST(CarRace, PlacingACarStartsItsWrongWayCountAgain)
{
    Car car;
    RaceOf(car).WrongWayCounter = 44;
    PlaceCar(car, 0.0f, false, false);
    EXPECT_EQ(RaceOf(car).WrongWayCounter, 0);
}

TEST(CarRaceChecksum, EqualRecordsAgreeAndEachFieldShows)
{
    Car a, b;
    // Each call starts from the same seed and the checksum updates it by reference, so two results
    // differ only if the records do.
    auto crc = [](const Car& car) {
        uint32_t c = 0xFFFFFFFF;
        CarRaceChecksum(car, c);
        return c;
    };
    const uint32_t fresh = crc(a);
    EXPECT_EQ(crc(b), fresh);
    struct Case {
        const char* field;
        void (*change)(CarRaceState&);
    };
    const Case cases[] = {
        {"BestLap", [](CarRaceState& r) { r.BestLap = 6000; }},
        {"TimeReported", [](CarRaceState& r) { r.TimeReported = 1; }},
        {"LapsReported", [](CarRaceState& r) { r.LapsReported = 3; }},
        {"PitStops", [](CarRaceState& r) { r.PitStops = 1; }},
        {"PenaltyState", [](CarRaceState& r) { r.PenaltyState = 1; }},
        {"PenaltyReason", [](CarRaceState& r) { r.PenaltyReason = 2; }},
        {"PlayerMarker", [](CarRaceState& r) { r.PlayerMarker[1] = 0; }},
        {"ResultDone", [](CarRaceState& r) { r.ResultDone = 1; }},
    };
    for (const Case& c : cases) {
        // Without this reset an earlier case's change would stay in the record and hide a field
        // that the checksum leaves out.
        ResetCarRace(b);
        c.change(RaceOf(b));
        EXPECT_NE(crc(b), fresh) << c.field;
    }
    ResetCarRace(b);
    RaceOf(b).LapsDone = 7;  // not part of the check
    EXPECT_EQ(crc(b), fresh);
}

TEST(ApplyCarRaceState, SetsTheRaceFieldsFromSixteenBytes)
{
    Car car;
    // Multi-byte values have their low byte first: 0x0A, 0x01 is 266 laps, 0x10, 0x27 is 10000 and
    // 0xA0, 0x86, 0x01 is 100000.
    const uint8_t record[16] = {1,    3,    4, 2, 0x0A, 0x01, 7,    255,
                                0x10, 0x27, 0, 0, 0xA0, 0x86, 0x01, 0};
    EXPECT_FALSE(ApplyCarRaceState(car, record, 15, 12));
    EXPECT_FALSE(ApplyCarRaceState(car, nullptr, 16, 12));
    // Both refusals, one byte short and no record, must leave the car unchanged; a partial load
    // would show here as 266.
    EXPECT_EQ(RaceOf(car).LapsReported, 0);
    ASSERT_TRUE(ApplyCarRaceState(car, record, 16, 12));
    const CarRaceState& r = RaceOf(car);
    EXPECT_EQ(r.ResultDone, 1);
    EXPECT_EQ(r.PenaltyState, 3);
    EXPECT_EQ(r.PenaltyReason, 4);
    EXPECT_EQ(r.PitStops, 2);
    EXPECT_EQ(r.LapsReported, 266);
    EXPECT_EQ(r.PlayerMarker[0], 7);
    EXPECT_EQ(r.PlayerMarker[1], 255);
    EXPECT_EQ(r.BestLap, 10000);
    EXPECT_EQ(r.TimeReported, 100000);
    // The last argument counts units of 100 steps, so 12 adds 1200 to the reported time and the
    // running lap starts at step 101200.
    EXPECT_EQ(r.LapStartStep, 100000 + 1200);
}

}  // namespace
