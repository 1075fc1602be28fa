// The keyboard and mouse steering settings file: round trip, the clamps on loading, and
// refusals that change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "common/messagelists.h"
#include "common/testfiles.h"
#include "core/datafile.h"
#include "input/steering.h"

namespace {

// The order is that of KbSettingValues and of the floats in the file, so one index means the same
// setting in all three.
constexpr float kKbDefaults[KB_SETTING_COUNT] = {6.0f, 0.4f, 0.2f, 2.0f, 0.5f, 0.8f, 1.0f, 50.0f};

// Eight values of their own, in a work folder with data\misc.
class KbSettingsFile : public ::testing::Test {
protected:
    // The settings paths are relative, so the work folder has to be in place before SetUp creates
    // data/misc.
    ScopedWorkDir dir;
    float values[KB_SETTING_COUNT];

    void SetUp() override
    {
        std::filesystem::create_directories("data/misc");
        std::memcpy(values, kKbDefaults, sizeof values);
        // Loading and saving go through these global pointers, so a test sees what was loaded in
        // its own array.
        for (int i = 0; i < KB_SETTING_COUNT; i++)
            KbSettingValues[i] = &values[i];
        // Messages left by an earlier test would otherwise be taken for this one's by LastMessage.
        EmptyMessageLists();
    }
    void TearDown() override
    {
        // The array dies with the fixture, so the globals must not go on pointing at it. The loop
        // variable is a reference to the pointer; a plain copy would leave the table unchanged.
        for (float*& v : KbSettingValues)
            v = nullptr;
    }

    // A .kbs file built with the data-file writer: the given version and floats.
    static void WriteKbs(const char* name, int version, const float* floats, int count)
    {
        // Writing the file by hand allows versions, lengths and values that SaveKbSettings would
        // not produce from the defaults.
        DataFile f;
        const std::string path = std::string("data\\misc\\") + name + ".kbs";
        ASSERT_TRUE(CreateDataFile(f, nullptr, path.c_str(), KB_SETTINGS_MAGIC, version));
        for (int i = 0; i < count; i++)
            WriteFloat(f, floats[i]);
        // The file must be closed before a test loads it.
        ASSERT_TRUE(CloseDataFile(f));
    }

    std::string LastMessage() const
    {
        // With no message the index would be -1; the empty string instead makes a search for a
        // message text fail.
        return CurrentMessageCount ? CurrentMessages[CurrentMessageCount - 1].text : "";
    }
};

TEST_F(KbSettingsFile, RoundTripKeepsEveryValue)
{
    // Each value differs from its default and lies inside the bounds applied on loading, so
    // neither a skipped value nor a clamp can go unnoticed.
    const float saved[KB_SETTING_COUNT] = {9.5f, 0.75f, 0.05f, 2.5f, 0.25f, 1.1f, 0.3f, 120.0f};
    std::memcpy(values, saved, sizeof values);
    ASSERT_EQ(SaveKbSettings("mine"), 1);
    // An 8-byte header and eight 4-byte floats make 40 bytes.
    EXPECT_EQ(FileSize("data/misc/mine.kbs"), 8 + 4 * KB_SETTING_COUNT);

    // Back to the defaults, so that equality below can come from the load alone.
    std::memcpy(values, kKbDefaults, sizeof values);
    ASSERT_EQ(LoadKbSettings("mine"), 1);
    for (int i = 0; i < KB_SETTING_COUNT; i++)
        EXPECT_EQ(values[i], saved[i]) << "value " << i;
}

TEST_F(KbSettingsFile, LoadBoundsFourValuesAndTakesTheOthersAsStored)
{
    struct Case {
        float stored[KB_SETTING_COUNT];
        float loaded[KB_SETTING_COUNT];
    };
    // The bounds are 2 to 10, 1 to 3, 0.4 to 1.2 and 10 to 200. A stored 0.5 for the first value
    // loads as 2 and a stored 50 as 10, while 5.0 for the third stays 5.0.
    const Case cases[] = {
        // Below the bounds of values 1, 4, 6, 8; 2, 3, 5, 7 outside cfg.txt's 0..1.
        {{0.5f, -1.0f, 5.0f, 0.0f, 7.0f, 0.1f, -3.0f, 1.0f},
         {2.0f, -1.0f, 5.0f, 1.0f, 7.0f, 0.4f, -3.0f, 10.0f}},
        // Above them.
        {{50.0f, 2.0f, 1.5f, 9.0f, 1.5f, 1.5f, 4.0f, 999.0f},
         {10.0f, 2.0f, 1.5f, 3.0f, 1.5f, 1.2f, 4.0f, 200.0f}},
    };
    for (const Case& c : cases) {
        WriteKbs("bounds", 0, c.stored, KB_SETTING_COUNT);
        ASSERT_EQ(LoadKbSettings("bounds"), 1);
        for (int i = 0; i < KB_SETTING_COUNT; i++)
            EXPECT_FLOAT_EQ(values[i], c.loaded[i]) << "value " << i << " stored " << c.stored[i];
    }
}

TEST_F(KbSettingsFile, BadFileIsRefusedWithItsMessageAndChangesNothing)
{
    const float good[KB_SETTING_COUNT] = {3, 0.1f, 0.1f, 1.5f, 0.1f, 1, 0.5f, 60};
    // The NaN and the infinity sit in values 3 and 7, which have no bounds on loading, so a clamp
    // cannot hide them.
    float notANumber[KB_SETTING_COUNT];
    std::memcpy(notANumber, good, sizeof good);
    notANumber[2] = std::numeric_limits<float>::quiet_NaN();
    float infinite[KB_SETTING_COUNT];
    std::memcpy(infinite, good, sizeof good);
    infinite[6] = std::numeric_limits<float>::infinity();

    WriteKbs("short", 0, good, KB_SETTING_COUNT - 1);
    WriteKbs("later", 1, good, KB_SETTING_COUNT);
    WriteKbs("nan", 0, notANumber, KB_SETTING_COUNT);
    WriteKbs("inf", 0, infinite, KB_SETTING_COUNT);
    {
        DataFile f;
        // Version and length are right here, which leaves the magic as the one reason for refusal.
        ASSERT_TRUE(CreateDataFile(f, nullptr, "data\\misc\\foreign.kbs", "ZYNPLY", 0));
        for (float v : good)
            WriteFloat(f, v);
        ASSERT_TRUE(CloseDataFile(f));
    }
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"short", "File is too short :"},
        {"later", "File was created by a later version :"},
        {"foreign", "File failed header check :"},
        {"missing", "Could not open file :"},
        {"nan", "File is corrupted :"},
        {"inf", "File is corrupted :"},
    };
    for (const Case& c : cases) {
        EmptyMessageLists();
        EXPECT_EQ(LoadKbSettings(c.name), 0) << c.name;
        EXPECT_NE(LastMessage().find(c.message), std::string::npos)
            << c.name << ": got \"" << LastMessage() << "\"";
        EXPECT_NE(LastMessage().find(c.name), std::string::npos) << "the path names the file";
        // The NaN follows two good values and the infinity six, all unlike the defaults. Finding
        // the defaults intact shows that nothing is stored before the whole file has passed.
        for (int i = 0; i < KB_SETTING_COUNT; i++)
            EXPECT_EQ(values[i], kKbDefaults[i]) << c.name << " value " << i;
    }
}

TEST_F(KbSettingsFile, NameThatIsNoPlainFileNameIsRefused)
{
    // The folder exists so that a save to sub/victim would succeed if the name were let through;
    // the checks at the end look for just such files.
    std::filesystem::create_directories("data/misc/sub");
    const float good[KB_SETTING_COUNT] = {3, 0.1f, 0.1f, 1.5f, 0.1f, 1, 0.5f, 60};
    WriteKbs("victim", 0, good, KB_SETTING_COUNT);
    for (const char* name : {"", "..", "../victim", "sub/victim", "sub\\victim", "a:b", "x*"}) {
        EmptyMessageLists();
        EXPECT_EQ(SaveKbSettings(name), 0) << name;
        EXPECT_EQ(LoadKbSettings(name), 0) << name;
        EXPECT_GT(CurrentMessageCount, 0) << name << ": refused without a message";
        for (int i = 0; i < KB_SETTING_COUNT; i++)
            EXPECT_EQ(values[i], kKbDefaults[i]) << name << " value " << i;
    }
    EXPECT_FALSE(std::filesystem::exists("data/victim.kbs"));
    EXPECT_FALSE(std::filesystem::exists("data/misc/sub/victim.kbs"));
}

TEST_F(KbSettingsFile, SaveThatCannotCreateTheFileSaysSo)
{
    // Without its folder the file cannot be created, although the name itself is acceptable.
    std::filesystem::remove_all("data/misc");
    EXPECT_EQ(SaveKbSettings("mine"), 0);
    EXPECT_NE(LastMessage().find("Could not create file :"), std::string::npos) << LastMessage();
}

}  // namespace
