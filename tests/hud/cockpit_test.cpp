// The cockpit views files: written and read back, the clamps and version branches of reading,
// refused files, and when switching cars saves and loads.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "hud/cockpit.h"

namespace {

namespace fs = std::filesystem;

class CockpitViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories("data/views");
        CockpitViews = CockpitViewsRecord();
        ClearMessages();
    }
    void TearDown() override { CockpitViews = CockpitViewsRecord(); }

    ScopedWorkDir dir_;
};

// The fields of a file after its header, in the order the given version lays them out.
struct StoredViews {
    int bytes[8] = {2, 0, 1, 0, 3, 1, 0, 0};  // draw, 3 unused, clocks, driver, mirror, shift
    int look = 1;
    float fov = 75.0f, wideFov = 110.0f;
    float custom[5] = {0.5f, -1.0f, 0.25f, 0.1f, -0.2f};  // X, Y, Z, pitch, rotation
    float rest[9] = {0.3f, 0.05f, 0.01f, 0.1f, -0.02f, 0.15f, -0.15f, 0.2f, 0.04f};
};

void WriteViewsFile(const char* path, int version, const StoredViews& s)
{
    DataFile f;
    ASSERT_TRUE(CreateDataFile(f, nullptr, path, COCKPIT_VIEWS_MAGIC, version));
    for (int b : s.bytes)
        WriteByte(f, b);
    if (version >= 5) {
        WriteByte(f, s.look);
        WriteByte(f, 0);
        WriteByte(f, 0);
        WriteByte(f, 0);
        WriteFloat(f, s.fov);
        WriteFloat(f, s.wideFov);
    }
    for (float v : s.custom)
        WriteFloat(f, v);
    // Version 6: custom mirror 2, cockpit offsets 3, cockpit angles 2, cockpit mirror 2.
    // Versions 3 to 5: cockpit angles, custom mirror, then (4 and 5) cockpit mirror.
    const int restCount = version >= 6 ? 9 : (version >= 4 ? 6 : 4);
    for (int i = 0; i < restCount; i++)
        WriteFloat(f, s.rest[i]);
    ASSERT_TRUE(CloseDataFile(f));
}

bool HasMessage(const char* start)
{
    for (int i = 0; i < CurrentMessageCount; i++)
        if (std::strncmp(CurrentMessages[i].text, start, std::strlen(start)) == 0)
            return true;
    return false;
}

}  // namespace

TEST_F(CockpitViewsTest, WrittenFileIsEightyFourBytesAndReadsBack)
{
    SetCockpitViewCar("XRT");
    ASSERT_TRUE(HaveCockpitViewCar());
    CockpitViewsRecord& v = CockpitViews;
    v.customDraw = 2;
    v.customClocks = 3;
    v.customDriverWheel = 1;
    v.customMirror = 1;
    v.customAccelShift = 0;
    v.customLook = 2;
    v.customFov = 70.0f;
    v.customWideFov = 100.0f;
    v.customX = -1.5f;
    v.customY = 2.5f;
    v.customZ = 0.5f;
    v.customPitch = 0.2f;
    v.customRotation = -3.0f;
    v.customMirrorLateral = 0.35f;
    v.customMirrorVertical = -0.01f;
    v.cockpitX = 0.04f;
    v.cockpitY = 0.19f;
    v.cockpitZ = -0.03f;
    v.cockpitPitch = 0.3f;
    v.cockpitRotation = -0.1f;
    v.cockpitMirrorLateral = 0.2f;
    v.cockpitMirrorVertical = 0.09f;
    v.changed = 1;
    CockpitViewsRecord written = v;
    written.changed = 0;
    SaveCockpitViews();
    EXPECT_EQ(v.changed, 0);
    ASSERT_TRUE(fs::exists("data/views/XRT.cvw"));
    EXPECT_EQ(fs::file_size("data/views/XRT.cvw"), 84u);

    CockpitViews = CockpitViewsRecord();
    std::memcpy(CockpitViews.carCode, "XRT", 4);
    LoadCockpitViews();
    EXPECT_EQ(std::memcmp(&CockpitViews, &written, sizeof written), 0)
        << "the record read back differs from the one written";
}

TEST_F(CockpitViewsTest, ReadingClampsAndVersionBranches)
{
    struct Case {
        int version;
        bool hasLook;        // versions 5 and 6
        bool cockpitMirror;  // versions 4 to 6
    };
    for (const Case c :
         {Case{3, false, false}, Case{4, false, true}, Case{5, true, true}, Case{6, true, true}}) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        StoredViews s;
        s.bytes[0] = 5;       // custom draw above 2
        s.bytes[4] = 9;       // clocks mode out of range
        s.custom[0] = 10.0f;  // custom X beyond 2
        s.custom[1] = -7.0f;  // custom Y below -3
        s.custom[2] = 0.9f;   // custom Z beyond 0.6
        WriteViewsFile("data/views/ABC.cvw", c.version, s);
        CockpitViews = CockpitViewsRecord();
        SetCockpitViewCar("ABC");
        const CockpitViewsRecord& v = CockpitViews;
        EXPECT_EQ(v.customDraw, 2);
        EXPECT_EQ(v.customClocks, 3);
        EXPECT_EQ(v.customDriverWheel, 1);
        EXPECT_EQ(v.customX, 2.0f);
        EXPECT_EQ(v.customY, -3.0f);
        EXPECT_EQ(v.customZ, 0.6f);
        EXPECT_EQ(v.customPitch, 0.1f);
        EXPECT_EQ(v.customRotation, -0.2f);
        EXPECT_EQ(v.customLook, c.hasLook ? 1 : 0);
        EXPECT_EQ(v.customFov, c.hasLook ? 75.0f : 90.0f);
        if (c.version == 6) {
            EXPECT_EQ(v.customMirrorLateral, 0.3f);
            EXPECT_EQ(v.cockpitX, 0.01f);
            EXPECT_EQ(v.cockpitY, 0.1f);
            EXPECT_EQ(v.cockpitPitch, 0.15f);
            EXPECT_EQ(v.cockpitMirrorVertical, 0.04f);
        } else {
            // Cockpit angles first, the custom mirror after them, unclamped; offsets default.
            EXPECT_EQ(v.cockpitPitch, 0.3f);
            EXPECT_EQ(v.cockpitRotation, 0.05f);
            EXPECT_EQ(v.customMirrorLateral, 0.01f);
            EXPECT_EQ(v.customMirrorVertical, 0.1f);
            EXPECT_EQ(v.cockpitMirrorLateral, c.cockpitMirror ? -0.02f : 0.0f);
            EXPECT_EQ(v.cockpitX, 0.0f);
        }
        EXPECT_EQ(v.changed, 0);
    }
}

TEST_F(CockpitViewsTest, RefusedFilesLeaveTheDefaults)
{
    StoredViews s;
    // Version 2 is closed quietly; version 7 is refused by the data-file reader; a file cut
    // short is damaged.
    WriteViewsFile("data/views/OLD.cvw", 2, s);
    WriteViewsFile("data/views/NEW.cvw", 7, s);
    WriteViewsFile("data/views/CUT.cvw", 6, s);
    fs::resize_file("data/views/CUT.cvw", 60);
    struct Case {
        const char* car;
        const char* message;
    };
    for (const Case c : {Case{"OLD", nullptr}, Case{"NEW", "File was created by a later version"},
                         Case{"CUT", "File is damaged"}}) {
        SCOPED_TRACE(c.car);
        ClearMessages();
        CockpitViews = CockpitViewsRecord();
        SetCockpitViewCar(c.car);
        CockpitViewsRecord defaults;
        std::memcpy(defaults.carCode, c.car, 4);
        EXPECT_EQ(std::memcmp(&CockpitViews, &defaults, sizeof defaults), 0);
        if (c.message)
            EXPECT_TRUE(HasMessage(c.message));
        else
            EXPECT_EQ(CurrentMessageCount, 0);
    }
}

TEST_F(CockpitViewsTest, SwitchingCarsSavesOnlyChangedViews)
{
    SetCockpitViewCar("AAA");
    CockpitViews.customX = 1.0f;  // not marked changed: not written
    SetCockpitViewCar("BBB");
    EXPECT_FALSE(fs::exists("data/views/AAA.cvw"));
    EXPECT_STREQ(CockpitViews.carCode, "BBB");
    EXPECT_EQ(CockpitViews.customX, 0.0f);

    CockpitViews.customY = 1.5f;
    CockpitViews.changed = 1;
    // The same car again neither saves nor reloads: the edit stays in memory only.
    SetCockpitViewCar("BBB");
    EXPECT_FALSE(fs::exists("data/views/BBB.cvw"));
    EXPECT_EQ(CockpitViews.customY, 1.5f);
    EXPECT_EQ(CockpitViews.changed, 1);

    SetCockpitViewCar("AAA");
    EXPECT_TRUE(fs::exists("data/views/BBB.cvw"));
    EXPECT_FALSE(fs::exists("data/views/AAA.cvw"));
    EXPECT_EQ(CockpitViews.customY, 0.0f);
    SetCockpitViewCar("BBB");
    EXPECT_EQ(CockpitViews.customY, 1.5f);

    // A short code or one that cannot name a file keeps the old car (its views were saved).
    for (const char* code : {"XY", "..x", "a/b", "%sx"}) {
        SetCockpitViewCar(code);
        EXPECT_STREQ(CockpitViews.carCode, "BBB") << code;
    }
}

TEST_F(CockpitViewsTest, SavingWithoutACarClearsTheFlagOnly)
{
    CockpitViews.changed = 1;
    SaveCockpitViews();
    EXPECT_EQ(CockpitViews.changed, 0);
    EXPECT_TRUE(fs::is_empty("data/views"));
}

TEST_F(CockpitViewsTest, FailedWriteKeepsTheChangedFlag)
{
    SetCockpitViewCar("RO1");
    CockpitViews.changed = 1;
    fs::remove_all("data/views");
    SaveCockpitViews();
    EXPECT_EQ(CockpitViews.changed, 1) << "the edits would be taken for stored";
    fs::create_directories("data/views");
    SaveCockpitViews();
    EXPECT_EQ(CockpitViews.changed, 0);
    EXPECT_TRUE(fs::exists("data/views/RO1.cvw"));
}

// The View tab sets the in-car mirror's vertical offset from -0.02 m; reading the file must
// not move such a value to 0.
TEST_F(CockpitViewsTest, InCarMirrorBelowZeroSurvivesTheFile)
{
    SetCockpitViewCar("MIR");
    CockpitViews.cockpitMirrorVertical = -0.015f;
    CockpitViews.changed = 1;
    SaveCockpitViews();
    LoadCockpitViews();
    EXPECT_EQ(CockpitViews.cockpitMirrorVertical, -0.015f);
}
