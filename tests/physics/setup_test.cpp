/*
 * Takes a CarSetup record through its wire bytes, its range checks and the setup file, and checks
 * what comes out. Apart from the old-layout test, the tests start from SampleSetup, change what
 * they need and compare by SetupDiffers, by raw bytes or field by field. The file tests work in a
 * temporary directory and build old, too new and damaged files themselves, since the version in
 * the header decides between a body layout and a refusal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/datafile.h"
#include "physics/setup.h"
#include "zyndata/setup_file.h"

namespace fs = std::filesystem;

namespace {

// A record with every field inside its range and distinct values, so a swapped field shows.
CarSetup SampleSetup()
{
    CarSetup s{};
    // Fills the whole record first, so a field not set below still holds a defined value.
    DefaultSetup(5, s);
    s.flags = SETUP_CURRENT | SETUP_TC;
    s.setting1 = 7;
    s.ballastPos = 63;
    s.setting3 = 4;
    s.brakeTorque = 1234.5f;
    s.rearWing = 12;
    s.frontWing = 8;
    s.addedMass = 35;
    s.intakeRestriction = 11;
    s.steerLock = 27;
    s.parallelSteer = 40;
    s.brakeBalance = 66;
    s.engineBrakeReduction = 3;
    s.centreDiffType = 1;
    s.centreViscous = 9;
    s.frontSplit = 44;
    // Runs from 40000 down to 16000 in steps of 4000, so no two gears are equal and a shifted
    // index shows.
    for (int g = 0; g < 7; g++)
        s.gears[g] = uint16_t(40000 - 4000 * g);
    s.finalDrive = 12345;
    s.passengers = 0x45;
    s.optionIndex = 2;
    s.tcSlip = 55;
    s.tcMinSpeed = 9;
    // The offset by a keeps the two axles apart: swapping them, or left with right, changes the
    // values. Entry 0 is the rear axle and entry 1 the front, as the wire test's offsets show.
    for (int a = 0; a < 2; a++) {
        AxleSetup& x = s.axles[a];
        x.rideHeight = -0.03f + a * 0.01f;
        x.spring = 60000.0f + a;
        x.bump = 3000.0f + a;
        x.rebound = 4000.0f + a;
        x.antiRoll = 20000.0f + a;
        // A save writes this value as 0, so anything else here would not come back from a file.
        x.sixth = 0.0f;
        x.toe = uint8_t(8 + a);
        x.caster = uint8_t(50 + a);
        x.tyreType = uint8_t(2 + a);
        x.camberLeft = uint8_t(40 + a);
        x.camberRight = uint8_t(42 + a);
        x.diffPreload = uint8_t(6 + a);
        x.diffType = uint8_t(3 - a);
        x.viscous = uint8_t(5 + a);
        x.powerLock = uint8_t(30 + a);
        x.coastLock = uint8_t(20 + a);
        x.pressureLeft = uint16_t(180 + a);
        x.pressureRight = uint16_t(190 + a);
    }
    return s;
}

}  // namespace

TEST(Setup_WireForm, BytesRoundTripAndLayout)
{
    CarSetup s = SampleSetup();
    uint8_t b[SETUP_BYTES];
    SetupToBytes(s, b);
    EXPECT_EQ(b[0], s.flags);
    EXPECT_EQ(b[12], 27) << "steering lock at offset 12";
    // Words go low byte first: 40000 is 0x9C40, so byte 20 is 0x40 and byte 21 is 0x9C. Seven gear
    // words fill bytes 20 to 33, which puts the final drive at 34.
    EXPECT_EQ(b[20] | b[21] << 8, 40000) << "first gear word at 20";
    EXPECT_EQ(b[34] | b[35] << 8, 12345) << "final drive at 34";
    // The axle blocks are 40 bytes each, the rear one from byte 40 and the front one from byte 80.
    // The 2 expected here is the sample's tyre type for entry 0, and the 191 below is 190 + 1 for
    // entry 1.
    EXPECT_EQ(b[40 + 26], 2) << "rear tyre type at 66";
    EXPECT_EQ(b[80 + 38] | b[80 + 39] << 8, 191) << "front right pressure at 118";
    CarSetup back;
    SetupFromBytes(back, b);
    EXPECT_FALSE(SetupDiffers(s, back));
}

TEST(Setup_Validate, ClampsEveryFieldIntoRange)
{
    struct Case {
        const char* name;
        void (*set)(CarSetup&);
        bool (*check)(const CarSetup&);
    };
    // Numbers outside a range mostly go to its nearest limit, but an option index above 16 falls
    // back to 0. NaN and infinity become 0 as well; NaN needs its own case because every ordered
    // comparison with it is false, so a simple limit check can let it through. Only the seventh
    // gear may hold 0xFFFF; the first six and the final drive stop one below it.
    const Case cases[] = {
        {"steer lock 5 -> 9", [](CarSetup& s) { s.steerLock = 5; },
         [](const CarSetup& s) { return s.steerLock == 9; }},
        {"steer lock 60 -> 45", [](CarSetup& s) { s.steerLock = 60; },
         [](const CarSetup& s) { return s.steerLock == 45; }},
        {"NaN spring -> 0",
         [](CarSetup& s) { s.axles[1].spring = std::numeric_limits<float>::quiet_NaN(); },
         [](const CarSetup& s) { return s.axles[1].spring == 0.0f; }},
        {"negative brake -> 0", [](CarSetup& s) { s.brakeTorque = -5.0f; },
         [](const CarSetup& s) { return s.brakeTorque == 0.0f; }},
        {"infinite ride height -> 0",
         [](CarSetup& s) { s.axles[0].rideHeight = std::numeric_limits<float>::infinity(); },
         [](const CarSetup& s) { return s.axles[0].rideHeight == 0.0f; }},
        {"negative ride height kept", [](CarSetup& s) { s.axles[0].rideHeight = -0.1f; },
         [](const CarSetup& s) { return s.axles[0].rideHeight == -0.1f; }},
        {"tyre type 200 -> 7", [](CarSetup& s) { s.axles[0].tyreType = 200; },
         [](const CarSetup& s) { return s.axles[0].tyreType == 7; }},
        {"viscous 0 -> 1", [](CarSetup& s) { s.axles[0].viscous = 0; },
         [](const CarSetup& s) { return s.axles[0].viscous == 1; }},
        {"centre viscous 0 -> 1", [](CarSetup& s) { s.centreViscous = 0; },
         [](const CarSetup& s) { return s.centreViscous == 1; }},
        {"option 17 -> 0", [](CarSetup& s) { s.optionIndex = 17; },
         [](const CarSetup& s) { return s.optionIndex == 0; }},
        {"option 16 kept", [](CarSetup& s) { s.optionIndex = 16; },
         [](const CarSetup& s) { return s.optionIndex == 16; }},
        {"gear 0xFFFF -> 0xFFFE in first six", [](CarSetup& s) { s.gears[5] = 0xFFFF; },
         [](const CarSetup& s) { return s.gears[5] == 0xFFFE; }},
        {"seventh gear 0xFFFF kept", [](CarSetup& s) { s.gears[6] = 0xFFFF; },
         [](const CarSetup& s) { return s.gears[6] == 0xFFFF; }},
        {"final 0xFFFF -> 0xFFFE", [](CarSetup& s) { s.finalDrive = 0xFFFF; },
         [](const CarSetup& s) { return s.finalDrive == 0xFFFE; }},
        {"reserved bytes cleared",
         [](CarSetup& s) {
             s.reserved18 = 3;
             s.axles[1].reserved27 = 4;
             s.axles[0].reserved30 = 5;
         },
         [](const CarSetup& s) {
             return s.reserved18 == 0 && s.axles[1].reserved27 == 0 && s.axles[0].reserved30 == 0;
         }},
        {"locks 90 -> 80 and 1 -> 10",
         [](CarSetup& s) {
             // One value lies above the range of 10 to 80 and one below it, so this case covers
             // both ends.
             s.axles[0].powerLock = 90;
             s.axles[0].coastLock = 1;
         },
         [](const CarSetup& s) {
             return s.axles[0].powerLock == 80 && s.axles[0].coastLock == 10;
         }},
        {"symmetric copies camber and pressure", [](CarSetup& s) { s.flags |= SETUP_SYMMETRIC; },
         [](const CarSetup& s) {
             // The sample's sides differ, for example 180 and 190 for the rear pressures, so they
             // can be equal only if validation copied one to the other.
             return s.axles[0].camberRight == s.axles[0].camberLeft &&
                    s.axles[1].camberRight == s.axles[1].camberLeft &&
                    s.axles[0].pressureRight == s.axles[0].pressureLeft &&
                    s.axles[1].pressureRight == s.axles[1].pressureLeft;
         }},
    };
    for (const Case& c : cases) {
        // A fresh sample for each case keeps one case's change from reaching the next.
        CarSetup s = SampleSetup();
        c.set(s);
        SetupValidate(s);
        EXPECT_TRUE(c.check(s)) << c.name;
    }
}

// A setup locked by the host is not clamped, but its tyre types still index tables.
TEST(Setup_Validate, IndicesAreSafeWithoutFullValidation)
{
    CarSetup s = SampleSetup();
    s.axles[0].tyreType = 255;
    // The first value past the highest type, 7, while 255 above is the largest a byte can hold.
    s.axles[1].tyreType = 8;
    s.optionIndex = 99;
    s.steerLock = 200;  // left alone: only the indices are checked
    // Has to come before SetupValidateIndices, which puts 7 into the field itself; here the
    // function must limit a raw 255 on its own.
    EXPECT_EQ(SetupTyreType(s.axles[0]), 7);
    SetupValidateIndices(s);
    EXPECT_EQ(s.axles[0].tyreType, 7);
    EXPECT_EQ(s.axles[1].tyreType, 7);
    EXPECT_EQ(s.optionIndex, 0);
    EXPECT_EQ(s.steerLock, 200);
}

TEST(Setup_Misc, CountTyreType67)
{
    // The count is per axle: types 6 and 3 give 1, then 6 and 7 give 2.
    CarSetup s = SampleSetup();
    s.axles[0].tyreType = 6;
    s.axles[1].tyreType = 3;
    EXPECT_EQ(SetupCountTyreType67(s), 1);
    s.axles[1].tyreType = 7;
    EXPECT_EQ(SetupCountTyreType67(s), 2);
}

TEST(Setup_File, SaveLoadRoundTripIsByteExact)
{
    TempDir dir;
    std::string a = dir / "a.set", b = dir / "b.set";
    CarSetup s = SampleSetup();
    s.axles[0].sixth = 7.0f;  // the sixth axle value is written as 0
    ASSERT_TRUE(WriteSetupFile(a.c_str(), s));
    CarSetup back{};
    std::string error;
    ASSERT_TRUE(SetupLoad(back, a.c_str(), &error)) << error;
    // Brings the saved record to what the load should return, because the comparison below is byte
    // for byte.
    s.axles[0].sixth = 0.0f;
    uint8_t x[SETUP_BYTES], y[SETUP_BYTES];
    SetupToBytes(s, x);
    SetupToBytes(back, y);
    EXPECT_EQ(0, std::memcmp(x, y, SETUP_BYTES));

    ASSERT_TRUE(WriteSetupFile(b.c_str(), back));
    EXPECT_EQ(ReadFileBytes(a), ReadFileBytes(b)) << "second save differs from the first";
    std::vector<uint8_t> raw = ReadFileBytes(a);
    ASSERT_GE(raw.size(), 8u);
    EXPECT_EQ(std::string(raw.begin(), raw.begin() + 6), "KDSETT");
    // The header's version is stored high byte first, unlike the words of the wire form: 251 is
    // 0x00, 0xFB.
    EXPECT_EQ(raw[6] << 8 | raw[7], 251);
    // 8 bytes of header, 44 of common fields and two axles of 40 bytes make 132. A field added to
    // the body changes this sum.
    EXPECT_EQ(raw.size(), 8u + 4 + 4 + 4 + 12 + 4 + 12 + 4 + 2 * (24 + 12 + 4))
        << "body size of inner version 2";
}

TEST(Setup_File, RefusedVersionsAndDamage)
{
    TempDir dir;
    CarSetup keep = SampleSetup();

    std::string old = dir / "old.set";
    DataFile f;
    // 247 is one below the oldest version that still loads, 248. The body is written in today's
    // layout, so only the header version is out of line.
    ASSERT_TRUE(CreateDataFile(f, nullptr, old.c_str(), "KDSETT", 247));
    SetupWriteBody(keep, f);
    ASSERT_TRUE(CloseDataFile(f));
    // Starts equal to keep, so a failed load that wrote into the record would show in the
    // SetupDiffers checks below.
    CarSetup s = keep;
    std::string error;
    EXPECT_FALSE(SetupLoad(s, old.c_str(), &error));
    EXPECT_EQ(error, "Could not load file : ^L" + old);

    std::string later = dir / "later.set";
    // One above 251, the version that saves carry now; this must give its own message, not the one
    // for old files.
    ASSERT_TRUE(CreateDataFile(f, nullptr, later.c_str(), "KDSETT", 252));
    SetupWriteBody(keep, f);
    ASSERT_TRUE(CloseDataFile(f));
    EXPECT_FALSE(SetupLoad(s, later.c_str(), &error));
    EXPECT_EQ(error, "File was created by a later version : " + later);

    // Inner version 3 fails the read; the caller's record is untouched.
    std::string inner = dir / "inner.set";
    ASSERT_TRUE(CreateDataFile(f, nullptr, inner.c_str(), "KDSETT", 251));
    // The first byte of the body is the inner version, and current saves write 2. The header's 251
    // is accepted, so the refusal has to come from reading the body.
    WriteByte(f, 3);
    WriteZeros(f, 64);
    ASSERT_TRUE(CloseDataFile(f));
    EXPECT_FALSE(SetupLoad(s, inner.c_str(), &error));
    EXPECT_FALSE(SetupDiffers(s, keep));

    // A truncated file is not taken for a whole one.
    std::string cut = dir / "cut.set";
    ASSERT_TRUE(WriteSetupFile(cut.c_str(), keep));
    std::vector<uint8_t> raw = ReadFileBytes(cut);
    // Only the tail is lost: the header stays whole, so signature and version still match and the
    // damage must be noticed by other means.
    raw.resize(raw.size() - 3);
    FILE* out = std::fopen(cut.c_str(), "wb");
    std::fwrite(raw.data(), 1, raw.size(), out);
    // The file must be closed before the load, or buffered bytes might not have reached it yet.
    std::fclose(out);
    EXPECT_FALSE(SetupLoad(s, cut.c_str(), &error));
    EXPECT_EQ(error, "File is corrupted : " + cut);
    EXPECT_FALSE(SetupDiffers(s, keep));

    EXPECT_FALSE(SetupLoad(s, (dir / "missing.set").c_str(), &error));
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(error.rfind("Could not open file :", 0), 0u) << error;
}

// Files of versions 248 and 249 use the oldest layout: floats in radians, 16-bit fractions,
// one pressure per axle in pascals, the tyre type as an int.
TEST(Setup_File, OldLayoutIsConverted)
{
    TempDir dir;
    std::string path = dir / "v248.set";
    const float pi = 3.14159265f;
    DataFile f;
    ASSERT_TRUE(CreateDataFile(f, nullptr, path.c_str(), "KDSETT", 248));
    WriteFloat(f, 900.0f);               // brake torque
    WriteFloat(f, 0.0f);                 // skipped
    // 655 is just under 65536 / 100, so 60 * 655 = 39300 stands for 59.97 %. The expected 60
    // therefore needs rounding; cutting off the fraction would give 59. The wing values work the
    // same way.
    WriteWord(f, 60 * 655);              // brake balance 60
    WriteWord(f, 0);                     // skipped
    WriteWord(f, 10 * 655);              // rear wing 10
    WriteWord(f, 5 * 655);               // front wing 5
    WriteFloat(f, 30.0f * pi / 180.0f);  // steering lock 30 degrees
    WriteFloat(f, 0.25f);                // parallel steer 25 %
    WriteFloat(f, 7.4f);                 // centre viscous 7
    WriteWord(f, 32768);                 // front split round(50.0)
    WriteWord(f, 20000);                 // final drive
    // The old layout holds six gears, not seven: 30000 down to 25000.
    for (int g = 0; g < 6; g++)
        WriteWord(f, 30000 - 1000 * g);
    WriteByte(f, 0);
    WriteByte(f, 0);
    WriteByte(f, 30);
    WriteByte(f, 10);
    for (int a = 0; a < 2; a++) {
        WriteFloat(f, 0.1f);
        // These five follow the 0.1 above, so the last of them, 5000, is the axle's sixth value.
        // Loading the old layout keeps it, although a current save writes 0.
        for (int i = 1; i < 6; i++)
            WriteFloat(f, 1000.0f * i);
        WriteFloat(f, 0.0f);          // toe 0 rad -> 9
        // -pi / 120 rad is -1.5 degrees. There is one camber per axle, and the load gives it to
        // both sides.
        WriteFloat(f, -pi / 120.0f);  // camber -> 30
        WriteFloat(f, 12.0f);         // viscous
        WriteInt(f, 4 + a);           // tyre type
        WriteFloat(f, 210000.0f);     // pressure in Pa -> 210 kPa
    }
    ASSERT_TRUE(CloseDataFile(f));

    CarSetup s{};
    std::string error;
    ASSERT_TRUE(SetupLoad(s, path.c_str(), &error)) << error;
    EXPECT_EQ(s.flags, SETUP_CURRENT);
    EXPECT_EQ(s.ballastPos, 50);
    EXPECT_FLOAT_EQ(s.brakeTorque, 900.0f);
    EXPECT_EQ(s.brakeBalance, 60);
    EXPECT_EQ(s.rearWing, 10);
    EXPECT_EQ(s.frontWing, 5);
    EXPECT_EQ(s.steerLock, 30);
    EXPECT_EQ(s.parallelSteer, 25);
    EXPECT_EQ(s.centreDiffType, 1);
    EXPECT_EQ(s.centreViscous, 7);
    EXPECT_EQ(s.frontSplit, 50);
    EXPECT_EQ(s.finalDrive, 20000);
    EXPECT_EQ(s.gears[5], 25000);
    EXPECT_EQ(s.tcSlip, 30);
    for (int a = 0; a < 2; a++) {
        const AxleSetup& x = s.axles[a];
        EXPECT_EQ(x.toe, 9);
        EXPECT_EQ(x.caster, 0);
        EXPECT_EQ(x.camberLeft, 30);
        EXPECT_EQ(x.camberRight, 30);
        // The axle entries written above hold no differential type and no locks, so the load has
        // to supply these values.
        EXPECT_EQ(x.diffType, 2);
        EXPECT_EQ(x.viscous, 12);
        EXPECT_EQ(x.powerLock, 25);
        EXPECT_EQ(x.coastLock, 25);
        // Derived from the two locks: 50 >> 3 drops the fraction of 6.25.
        EXPECT_EQ(x.diffPreload, 6) << "(25 + 25) >> 3";
        EXPECT_EQ(x.tyreType, 4 + a);
        EXPECT_EQ(x.pressureLeft, 210);
        EXPECT_EQ(x.pressureRight, 210);
        EXPECT_FLOAT_EQ(x.sixth, 5000.0f);
    }
}

TEST(Setup_File, NamedEntryAndPath)
{
    CarSetup s = SampleSetup();
    TempDir dir;
    std::string path = dir / "named.bin";
    DataFile f;
    ASSERT_TRUE(CreateDataFile(f, nullptr, path.c_str(), "ZYNTST", 251));
    // The field is 16 bytes wide with its terminator, so 15 characters of the name survive. The
    // setup body starts right behind it, and a different width would shift everything read after
    // the name.
    WriteString(f, "race setup with a long name", 16);
    SetupWriteBody(s, f);
    ASSERT_TRUE(CloseDataFile(f));
    int version = 0;
    // The version found in the header goes on to SetupReadNamed, because the layout of a setup
    // body depends on it.
    ASSERT_TRUE(OpenDataFile(f, nullptr, path.c_str(), "ZYNTST", &version, 251, false));
    NamedSetup entry{};
    EXPECT_TRUE(SetupReadNamed(entry, f, version));
    CloseDataFile(f);
    EXPECT_STREQ(entry.name, "race setup with");
    EXPECT_FALSE(SetupDiffers(entry.setup, s));

    std::string p;
    EXPECT_TRUE(SetupFilePath("VAA", "race", p));
    EXPECT_EQ(p, "data\\setups\\VAA_race.set");
    // An empty name, a step up to the parent directory, either kind of path separator and a
    // control character must all be refused, so that a name cannot lead out of the setups
    // directory.
    for (const char* bad : {"", "..", "a/b", "a\\b", "x\x01"})
        EXPECT_FALSE(SetupFilePath("VAA", bad, p)) << "name '" << bad << "'";
}
