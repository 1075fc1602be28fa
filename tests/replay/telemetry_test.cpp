// Telemetry files and the car information file: a 60 s lap, the header's names and counts,
// a three-wheeled car's empty fourth wheel, the replay-check sampling and the refusals.
#include "race/carrace.h"
#include "replay/telemetry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/byteorder.h"
#include "core/session.h"
#include "physics/car.h"
#include "race/racerecord.h"

namespace {

// An empty range counts as zero. The range isn't checked against the buffer, so callers first
// assert the file size that covers it.
bool AllZero(const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

// Each test gets a fresh fixture: one player slot holding one four-wheeled car whose values are
// chosen so that each can be recognised at its offset in the written file. Tests change the car or
// track, run the open, step and close calls, then read the file back as raw bytes.
class TelemetryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MpModeOn = 0;
        RaceRecordInit(race, 1);
        PlayerJoin j;
        // The colour prefix is there to be stripped: the header must hold plain "Tess". Of the
        // flags below, only the low byte 0x34 reaches the header.
        std::strcpy(j.Name, "^2Tess");
        j.Flags = 0x1234;
        PlayerSlot* s = AddPlayerSlot(race, j);
        ASSERT_NE(s, nullptr);
        std::strcpy(s->Look.CarName, "BRENTA GTI");
        car = new Car();
        // RafOpen looks for the slot that holds the car and refuses when there is none, so this
        // link must exist before any recording.
        s->Car = car;
        std::strcpy(RaceOf(car).TelemetryName, "tess_lap");
        std::memcpy(car->ShortName, "VBA", 4);
        car->Mass = 1000.0f;
        car->CentreOfMass = {0.0f, 0.25f, 0.5f};
        // Positions are in 1/65536 m, so this is 10 m and 20 m. The centre of mass, 0.25 m along
        // y, adds 16384 to the second value in the files.
        car->Pos = {10 * 65536, 20 * 65536, 0};
        car->GearCount = 7;
        // Index 0 is reverse and index 2 is first gear, so seven entries give five forward gears
        // with ratios 3 to 7. Each ratio is its index plus one, which shows up an entry read from
        // the wrong place.
        for (int g = 0; g < 7; ++g)
            car->GearRatios[g] = float(g + 1);
        SetWheels(4);
        track.TrackCode[0] = 'T';
        track.TrackCode[1] = 'A';
        track.TrackCode[2] = '1';
        track.TrackName = "Harrowfield";
        track.ConfigName = "National";
        track.LightSchemeName = "Evening";
        track.Checkpoints = 3;
        track.ProgramVersion = "0.7A";
    }
    void TearDown() override
    {
        // Closes a lap that a failed assertion left open, while the car still exists. With nothing
        // open, RafClose just returns false.
        RafClose(*car, nullptr);
        RacePlayersRelease(race);
    }

    // Rear-left, rear-right, front-left(, front-right): wheel slot = right + 2 x axle.
    void SetWheels(int n)
    {
        ASSERT_TRUE(CarAllocWheels(*car, n));
        for (int i = 0; i < n; ++i) {
            WheelState& w = car->Wheels[i];
            w.Slot = i;
            w.AxleIndex = i / 2;
            w.BasePos = {i % 2 ? 0.8f : -0.8f, i / 2 ? 1.3f : -1.2f, 0.0f};
            // Each wheel has a different mass, so the sprung mass in the header (1000 - 20 - 21 -
            // 22 - 23 = 914) is right only if every wheel is subtracted once.
            w.UnsprungMass = 20.0f + float(i);
            w.TyreLoad = 2452.5f;  // a quarter of the car's weight
            w.AirMass = 0.01f;
            // Heat is kelvin times air mass times 1005. The writers have to divide it back to
            // 333.15 K and take off 273.15 to store 60.
            w.AirHeat = (60.0f + 273.15f) * 0.01f * 1005.0f;  // 60 degrees C
        }
    }

    std::vector<uint8_t> File(const char* name) const
    {
        return ReadFileBytes(dir / (std::string("data/raf/") + name));
    }

    // Declared first, so it is set up before the other members and destroyed after them.
    ScopedWorkDir dir;
    RaceRecord race;
    Car* car = nullptr;
    RafTrackInfo track;
};

TEST_F(TelemetryTest, SixtySecondLapHasSixThousandRecords)
{
    std::string message;
    ASSERT_TRUE(RafOpen(*car, race, track, &message)) << message;
    EXPECT_EQ(message, "Output : Started lap");
    // A step lasts 10 ms, so 6000 steps make the 60 s lap. The speed rises by 0.01 a step, which
    // ties each record to its step: the last one must read 59.99.
    for (int step = 0; step < 6000; ++step) {
        car->Speed = float(step) / 100.0f;
        RafWriteStep(*car);
    }
    // These are set after the last step and still appear in the file, so the header has to take
    // them no earlier than the close.
    RaceOf(car).LapsDone = 2;
    RaceOf(car).SplitTimes[0] = 2012;
    RaceOf(car).SplitTimes[3] = 6000;
    ASSERT_TRUE(RafClose(*car, &message));
    EXPECT_EQ(message, "Output : Finished");
    EXPECT_FALSE(RafRecording(*car));

    const std::vector<uint8_t> b = File("tess_lap.raf");
    ASSERT_EQ(b.size(), size_t(RAF_HEADER_BYTES) + 6000u * RAF_RECORD_BYTES);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "ZYNRAF");
    // The version is stored high byte first, unlike the little-endian fields after it.
    EXPECT_EQ(b[6] * 256 + b[7], RAF_VERSION);
    EXPECT_EQ(b[9], 10);
    // The header is 512 bytes plus four wheel blocks of 128, and a record is 64 bytes plus four
    // wheel blocks of 32.
    EXPECT_EQ(GetLe16(&b[12]), 1024);
    EXPECT_EQ(GetLe16(&b[14]), 192);
    EXPECT_EQ(GetLe32(&b[20]), 6000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[32])), "Tess");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[64])), "BRENTA GTI");
    EXPECT_EQ(b[168], 0x34);
    EXPECT_EQ(b[169], 4);
    EXPECT_EQ(b[170], 2);
    EXPECT_EQ(b[171], 3);
    // Split times are kept in hundredths of a second and stored in milliseconds: 2012 becomes
    // 20120. Split 3 lies three 4-byte fields further on, at 184.
    EXPECT_EQ(GetLe32(&b[172]), 20120u);
    EXPECT_EQ(GetLe32(&b[184]), 60000u);
    EXPECT_FLOAT_EQ(GetLeF32(&b[188]), 1000.0f);
    EXPECT_FLOAT_EQ(GetLeF32(&b[192]), 1000.0f - 20 - 21 - 22 - 23);
    EXPECT_EQ(b[208], 5);
    EXPECT_FLOAT_EQ(GetLeF32(&b[212]), 3.0f);  // first gear
    EXPECT_FLOAT_EQ(GetLeF32(&b[228]), 7.0f);
    EXPECT_FLOAT_EQ(GetLeF32(&b[232]), 0.0f);  // beyond the car's gears
    // Wheel positions are relative to the centre of mass.
    EXPECT_FLOAT_EQ(GetLeF32(&b[512 + 4]), -1.2f - 0.25f);
    const uint8_t* last = &b[RAF_HEADER_BYTES + 5999u * RAF_RECORD_BYTES];
    EXPECT_FLOAT_EQ(GetLeF32(last + 24), 59.99f);
    // The centre of mass in world co-ordinates, 1/65536 m.
    EXPECT_EQ(GetLeI32(last + 36), 20 * 65536 + 16384);
    EXPECT_EQ(last[64 + 28], 60);  // tyre temperature, degrees C
    EXPECT_EQ(last[64 + 29], 64);  // a quarter of the weight
}

// The field has 16 bytes, the last always zero, leaving 15 characters. "_REV" takes four, so a
// reversed name keeps at most 11: "Long Straight1" becomes "Long Straig_REV". Without the mark,
// all 15 can be used.
TEST_F(TelemetryTest, ConfigurationNameIsCutBeforeTheReversedMark)
{
    struct Case {
        const char* config;
        bool reversed;
        const char* stored;
    } cases[] = {{"Long Straight1", true, "Long Straig_REV"},
                 {"Long Straight1", false, "Long Straight1"},
                 {"Club", true, "Club_REV"},
                 {"Fifteen chars 1", false, "Fifteen chars 1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        track.ConfigName = c.config;
        track.Reversed = c.reversed;
        ASSERT_TRUE(RafOpen(*car, race, track, nullptr));
        ASSERT_TRUE(RafClose(*car, nullptr));
        const std::vector<uint8_t> b = File("tess_lap.raf");
        // No step was written, so the file is just a header. Reopening under the same name
        // replaces the previous case's file.
        ASSERT_EQ(b.size(), size_t(RAF_HEADER_BYTES));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[128])), c.stored);
        EXPECT_EQ(b[143], 0);
    }
}

TEST_F(TelemetryTest, ThreeWheeledCarHasAZeroFourthWheel)
{
    SetWheels(3);
    ASSERT_TRUE(RafOpen(*car, race, track, nullptr));
    for (int i = 0; i < 3; ++i)
        RafWriteStep(*car);
    ASSERT_TRUE(RafClose(*car, nullptr));
    const std::vector<uint8_t> b = File("tess_lap.raf");
    ASSERT_EQ(b.size(), size_t(RAF_HEADER_BYTES) + 3u * RAF_RECORD_BYTES);
    EXPECT_EQ(b[169], 3);
    // Wheel 2 is checked as filled, so that the zero test on wheel 3 can't pass merely because no
    // wheel was written.
    EXPECT_FALSE(AllZero(&b[512 + 2 * 128], 128));
    EXPECT_TRUE(AllZero(&b[512 + 3 * 128], 128));
    for (int r = 0; r < 3; ++r) {
        const uint8_t* rec = &b[RAF_HEADER_BYTES + size_t(r) * RAF_RECORD_BYTES];
        EXPECT_FALSE(AllZero(rec + 64 + 2 * 32, 32));
        EXPECT_TRUE(AllZero(rec + 64 + 3 * 32, 32));
    }

    // The wheel order differs from the telemetry file: front left, front right, then rear left at
    // block 2, where telemetry starts with the rear axle.
    uint8_t info[CARINFO_BYTES];
    CarInfoBytes(*car, info);
    // Front left is the only front wheel; the front right block stays zero.
    EXPECT_FLOAT_EQ(GetLeF32(info + 368 + 20), 1.3f - 0.25f);
    EXPECT_TRUE(AllZero(info + 368 + 128, 128));
    EXPECT_FLOAT_EQ(GetLeF32(info + 368 + 2 * 128 + 20), -1.2f - 0.25f);
}

TEST_F(TelemetryTest, ReplayCheckSamplesEveryTenthStep)
{
    track.CheckMode = true;
    ASSERT_TRUE(RafOpen(*car, race, track, nullptr));
    for (int i = 0; i < 95; ++i)
        RafWriteStep(*car);
    // The first step is sampled, then every tenth: steps 0, 10, up to 90 give 10 records from 95
    // steps. The interval byte becomes 100 ms accordingly.
    EXPECT_EQ(RafRecordCount(*car), 10);
    ASSERT_TRUE(RafClose(*car, nullptr));
    const std::vector<uint8_t> b = File("tess_lap.raf");
    EXPECT_EQ(b[9], 100);
    EXPECT_EQ(GetLe32(&b[20]), 10u);
}

TEST_F(TelemetryTest, Refusals)
{
    std::string message;
    race.Slots[0].Car = nullptr;
    EXPECT_FALSE(RafOpen(*car, race, track, &message));
    EXPECT_EQ(message, "Output : Could not find car's driver");
    // The driver is put back so that the next refusal can come only from the file name, which
    // tries to leave the telemetry folder.
    race.Slots[0].Car = car;
    std::strcpy(RaceOf(car).TelemetryName, "../escape");
    EXPECT_FALSE(RafOpen(*car, race, track, &message));
    EXPECT_EQ(message, "Output : Could not open file");
    RaceOf(car).TelemetryName[0] = 0;
    EXPECT_FALSE(RafOpen(*car, race, track, &message));
    // The three failed opens must leave nothing behind to close.
    EXPECT_FALSE(RafClose(*car, &message));
    RafWriteStep(*car);  // nothing open: nothing happens
    EXPECT_EQ(RafRecordCount(*car), 0);
}

// A car removed mid-lap leaves its lap open; a car that later takes its memory must not
// commit that half lap: the stale lap is thrown away, at the next step or at the next open.
TEST_F(TelemetryTest, LapOfACarRemovedMidLapIsNeverKept)
{
    std::string message;
    ASSERT_TRUE(RafOpen(*car, race, track, &message)) << message;
    RaceOf(car).TelemetryState = 2;
    for (int i = 0; i < 50; ++i)
        RafWriteStep(*car);
    // Removed from the race: its slot no longer holds it.
    race.Slots[0].Car = nullptr;
    // The result is the number of laps dropped. The car's slot was emptied first, which is what
    // makes its open lap stale.
    EXPECT_EQ(RafDropStale(race), 1);
    EXPECT_FALSE(RafRecording(*car));
    race.Slots[0].Car = car;
    EXPECT_FALSE(RafClose(*car, nullptr));
    // Steps alone don't create the file under its final name; that takes a successful close.
    EXPECT_TRUE(File("tess_lap.raf").empty()) << "the half lap never reached its file";

    // The same memory as a new car whose lap data is asked for at the start of timing.
    ASSERT_TRUE(RafOpen(*car, race, track, &message)) << message;
    for (int i = 0; i < 50; ++i)
        RafWriteStep(*car);
    // Opening again without a close discards the 50 records so far, so only the 7 steps that
    // follow are counted.
    ASSERT_TRUE(RafOpen(*car, race, track, &message)) << message;
    for (int i = 0; i < 7; ++i)
        RafWriteStep(*car);
    ASSERT_TRUE(RafClose(*car, nullptr));
    const std::vector<uint8_t> b = File("tess_lap.raf");
    ASSERT_EQ(b.size(), size_t(RAF_HEADER_BYTES + 7 * RAF_RECORD_BYTES));
    EXPECT_EQ(GetLe32(&b[20]), 7u) << "only the lap opened last";
    // The state value alone doesn't count as a stale lap; a recording must be open.
    RaceOf(car).TelemetryState = 2;
    EXPECT_EQ(RafDropStale(race), 0) << "nothing open";
}

TEST_F(TelemetryTest, CarInformationFileIs880Bytes)
{
    car->AssistFlags = ASSIST_TC;
    // In rad/s: 628.3185 / 2π is 100 turns a second, or 6000 rpm, the unit the file stores.
    car->Engine.MaxPowerSpeed = 628.3185f;  // 6000 rpm
    car->DriveLayout = 2;
    std::string message;
    ASSERT_TRUE(WriteCarInfo(*car, &message));
    EXPECT_EQ(message, "Car info output to RAF folder");
    // The file is named after the car's short name, and no telemetry needs to be open to write it.
    const std::vector<uint8_t> b = File("VBA_info.bin");
    ASSERT_EQ(b.size(), size_t(CARINFO_BYTES));
    EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "ZYN_CI");
    EXPECT_EQ(b[6] * 256 + b[7], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[8])), "VBA");
    EXPECT_EQ(b[12], 1 | 2);
    EXPECT_FLOAT_EQ(GetLeF32(&b[16]), 1.0f);  // identity orientation
    EXPECT_EQ(GetLeI32(&b[56]), 20 * 65536 + 16384);
    EXPECT_NEAR(GetLeF32(&b[244]), 6000.0f, 0.5f);
    EXPECT_FLOAT_EQ(GetLeF32(&b[260]), 1000.0f);
    EXPECT_EQ(b[272], 5);
    EXPECT_EQ(b[273], 2);
    EXPECT_EQ(GetLe32(&b[276]), 0u);
    // Reverse is followed directly by first gear; the entry at index 1, with ratio 2, is left out.
    EXPECT_FLOAT_EQ(GetLeF32(&b[288]), 1.0f);  // reverse
    EXPECT_FLOAT_EQ(GetLeF32(&b[292]), 3.0f);  // first gear
    EXPECT_NEAR(GetLeF32(&b[368 + 8]), 60.0f, 0.01f);
    // The short name becomes part of the file name, so one with a slash is refused.
    std::memcpy(car->ShortName, "a/b", 4);
    EXPECT_FALSE(WriteCarInfo(*car, &message));
    EXPECT_EQ(message, "Output : Could not open file");
}

}  // namespace
