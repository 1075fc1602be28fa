// AI names and function-key messages: defaults, short and long counts, versions, cut texts,
// look-up, and the written files read back.
#include "race/ainames.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "zyndata/ainames_file.h"

namespace {

// Each test needs a working directory with no data folder yet, since mkdir has to return 0. The
// member dir is constructed before SetUp runs, so it is in place when the relative paths are used.
class AiNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir("data", 0755), 0);
        ASSERT_EQ(mkdir("data/misc", 0755), 0);
        // The filler is neither zero nor a default name, so a record the reader leaves untouched
        // fails the comparisons.
        std::memset(AiNames, 0x55, sizeof AiNames);
        std::memset(FkeyMessages, 0, sizeof FkeyMessages);
    }
    ScopedWorkDir dir;
};

TEST_F(AiNamesTest, MissingFileGivesAi1ToAi20AsNamesAndPlates)
{
    ReadAiNames();
    for (int i = 0; i < AI_NAME_COUNT; ++i) {
        const std::string want = "AI " + std::to_string(i + 1);
        EXPECT_STREQ(AiNames[i].Name, want.c_str());
        // The plate's length is capped at 8, so a plate filling the whole field without a
        // terminator is not read past its end.
        EXPECT_EQ(std::string(AiNames[i].Plate, strnlen(AiNames[i].Plate, 8)), want);
        EXPECT_EQ(AiNames[i].Woman, 0);
    }
}

TEST_F(AiNamesTest, CountsVersionsAndCutNames)
{
    std::vector<AiNameFixture> five;
    for (int i = 0; i < 5; ++i)
        five.push_back({"Driver " + std::to_string(i), "PL" + std::to_string(i), i & 1});
    five[2].name = std::string(24, 'x');  // no room for the terminator

    struct Case {
        const char* what;
        int version, count;
        size_t records;
        // With an accepted version this is the smaller of count and records: count 200 with five
        // records gives 5, so index 5 is expected to hold "AI 6".
        int fromFile;  // records taken from the file; the rest "AI n"
    };
    const Case cases[] = {
        {"version 247, count 5", 247, 5, 5, 5},
        {"version 246 reads the same", 246, 5, 5, 5},
        {"version 245 is ignored", 245, 5, 5, 0},
        {"version 248 is newer: ignored", 248, 5, 5, 0},
        {"count 200 with five records: short file", 247, 200, 5, 5},
        {"count 5 with three records: short file", 247, 5, 3, 3},
    };
    for (const Case& c : cases) {
        std::vector<AiNameFixture> recs(five.begin(), five.begin() + long(c.records));
        ASSERT_TRUE(WriteAiNamesFile("data/misc/drv.nam", c.version, c.count, recs)) << c.what;
        // Refilled for each case, or names read in the previous case could pass for this one's.
        std::memset(AiNames, 0x55, sizeof AiNames);
        ReadAiNames();
        for (int i = 0; i < AI_NAME_COUNT; ++i) {
            if (i < c.fromFile) {
                // Record 2 was given 24 characters; the last gives way to the terminator, leaving
                // 23.
                const std::string want = i == 2 ? std::string(23, 'x') : five[size_t(i)].name;
                EXPECT_STREQ(AiNames[i].Name, want.c_str()) << c.what << " record " << i;
                EXPECT_EQ(AiNames[i].Woman, i & 1) << c.what << " record " << i;
            } else {
                EXPECT_STREQ(AiNames[i].Name, ("AI " + std::to_string(i + 1)).c_str())
                    << c.what << " record " << i;
            }
            // The string comparison stops at the first zero, so this separately shows that the
            // filler in the last byte is gone, after a short default name too.
            EXPECT_EQ(AiNames[i].Name[23], 0) << c.what << " record " << i;
        }
    }
}

TEST_F(AiNamesTest, WrittenNamesReadBackAndFindAiName)
{
    DefaultAiNames();
    std::strcpy(AiNames[4].Name, "Rita");
    AiNames[4].Woman = 1;
    AiNames[4].Spare[1] = 9;
    ASSERT_TRUE(WriteAiNames());
    EXPECT_EQ(ReadFileBytes("data/misc/drv.nam").size(), 732u);
    // Wipes the edited record from memory, so "Rita" can only come back from the file.
    DefaultAiNames();
    ReadAiNames();
    EXPECT_STREQ(AiNames[4].Name, "Rita");
    EXPECT_EQ(AiNames[4].Woman, 1);
    EXPECT_EQ(AiNames[4].Spare[1], 9);
    // The look-up ignores case and returns a zero-based index, so "ai 3" is 2. An unknown name
    // gives 0, which is also the index of the first record.
    EXPECT_EQ(FindAiName("ai 3"), 2);
    EXPECT_EQ(FindAiName("RITA"), 4);
    EXPECT_EQ(FindAiName("Nobody"), 0);
}

TEST_F(AiNamesTest, FkeyVersions)
{
    std::vector<std::string> texts;
    for (int i = 0; i < 32; ++i)
        texts.push_back("msg " + std::to_string(i));
    struct Case {
        const char* what;
        int version;
        size_t slots;   // written
        int fromFile;   // slots taken from the file
        bool defaults;  // slots fromFile..23 hold the defaults
    };
    const Case cases[] = {
        {"version 250", 250, 32, 32, false},
        {"version 249", 249, 20, 20, true},
        {"version 248", 248, 16, 16, true},
        {"version 247 is ignored", 247, 32, 0, true},
        {"version 250 cut short after 10 slots", 250, 10, 10, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> slots(texts.begin(), texts.begin() + long(c.slots));
        ASSERT_TRUE(WriteFkeysFile("data/misc/fkeys.msg", c.version, slots)) << c.what;
        std::memset(FkeyMessages, 0, sizeof FkeyMessages);
        ReadFkeys();
        for (int i = 0; i < FKEY_COUNT; ++i) {
            const std::string got = FkeyMessages[i];
            // Starting from the actual text lets slots without a rule pass unchecked. Version 249
            // checks 0 to 19 against the file, 23 against its default and 24 up as empty, but not
            // 20 to 22. The slot 2 default is reached only when nothing comes from the file.
            std::string want = got;
            if (i < c.fromFile)
                want = texts[size_t(i)];
            else if (c.defaults && i == 23)
                want = "/exit";
            else if (c.defaults && i == 2)
                want = "good pass";
            else if (i >= 24)
                want = "";
            EXPECT_EQ(got, want) << c.what << " slot " << i;
        }
    }
}

TEST_F(AiNamesTest, FkeysWriteAndReadBackCutTo63)
{
    ReadFkeys();  // no file: defaults
    EXPECT_STREQ(FkeyMessages[16], "/press up");
    std::memset(FkeyMessages[30], 'z', FKEY_BYTES);  // 64 characters, no terminator
    ASSERT_TRUE(WriteFkeys());
    // 32 slots of 64 bytes make 2048, and 8 more bytes complete the file.
    EXPECT_EQ(ReadFileBytes("data/misc/fkeys.msg").size(), 2056u);
    // Cleared so that the 63 characters below come from reading, not from the text set above.
    std::memset(FkeyMessages, 0, sizeof FkeyMessages);
    ReadFkeys();
    EXPECT_EQ(std::string(FkeyMessages[30]), std::string(63, 'z'));
    EXPECT_STREQ(FkeyMessages[14], "/w pb");
}

}  // namespace
