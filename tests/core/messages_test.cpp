// The message list's queue: the ring of the latest lines, read-back by index, clearing, the
// one-integer format and the copy of every line in the log.
#include "core/messages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/log.h"

namespace {

// Every line also goes to the log, so each test points the log at a folder of its own.
class MessageQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SetLogFolder(dir.Path().c_str()));
        ClearMessages();
    }
    void TearDown() override
    {
        ClearMessages();
        SetLogFolder("");
    }
    std::vector<std::string> LoggedTexts() const
    {
        std::ifstream in(dir / "deb.log", std::ios::binary);
        std::vector<std::string> texts;
        std::string line;
        while (std::getline(in, line))
            texts.push_back(line.size() >= LOG_STAMP_LENGTH ? line.substr(LOG_STAMP_LENGTH) : line);
        return texts;
    }
    TempDir dir{"zynmsg"};
};

TEST_F(MessageQueue, ReadsBackOldestFirstAndRefusesIndicesOutOfRange)
{
    EXPECT_EQ(MessageLineCount(), 0);
    EXPECT_EQ(MessageLineText(0), nullptr);
    AddMessage("first", MSG_COLOUR_NORMAL);
    ErrorMessage("second");
    AddMessage(nullptr, MSG_COLOUR_ERROR);
    ASSERT_EQ(MessageLineCount(), 3);
    EXPECT_STREQ(MessageLineText(0), "first");
    EXPECT_STREQ(MessageLineText(1), "second");
    EXPECT_STREQ(MessageLineText(2), "");
    EXPECT_EQ(MessageLineText(-1), nullptr);
    EXPECT_EQ(MessageLineText(3), nullptr);
}

TEST_F(MessageQueue, FullRingDropsTheOldestLines)
{
    // The ring holds 16 lines; adding 40 wraps it more than twice.
    for (int i = 0; i < 40; i++)
        AddMessageInt("line %d", i, MSG_COLOUR_NORMAL);
    ASSERT_EQ(MessageLineCount(), 16);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(std::string(MessageLineText(i)), "line " + std::to_string(24 + i)) << i;
    EXPECT_EQ(MessageLineText(16), nullptr);
}

TEST_F(MessageQueue, ClearEmptiesAndTheRingStartsAgain)
{
    for (int i = 0; i < 20; i++)
        AddMessageInt("%d", i, MSG_COLOUR_NORMAL);
    ClearMessages();
    EXPECT_EQ(MessageLineCount(), 0);
    EXPECT_EQ(MessageLineText(0), nullptr);
    AddMessage("after", MSG_COLOUR_NORMAL);
    ASSERT_EQ(MessageLineCount(), 1);
    EXPECT_STREQ(MessageLineText(0), "after");
}

TEST_F(MessageQueue, IntFormatAndLongLines)
{
    struct Case {
        const char* format;
        int value;
        std::string expected;
    } cases[] = {
        {"Lap %d", 3, "Lap 3"}, {"%03d ms", -7, "-07 ms"},     {"%X", 255, "FF"},
        {nullptr, 42, "42"},    {"no number", 5, "no number"},
    };
    for (const Case& c : cases) {
        ClearMessages();
        AddMessageInt(c.format, c.value, MSG_COLOUR_NORMAL);
        ASSERT_EQ(MessageLineCount(), 1);
        EXPECT_EQ(std::string(MessageLineText(0)), c.expected) << (c.format ? c.format : "null");
    }

    // A line keeps at most 127 characters, however it arrives.
    std::string longText(300, 'x');
    ClearMessages();
    AddMessage(longText.c_str(), MSG_COLOUR_NORMAL);
    ErrorMessage(longText.c_str());
    AddMessageInt((longText + "%d").c_str(), 1, MSG_COLOUR_NORMAL);
    ASSERT_EQ(MessageLineCount(), 3);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(std::string(MessageLineText(i)), longText.substr(0, 127)) << i;
}

TEST_F(MessageQueue, EveryLineReachesTheLog)
{
    AddMessage("to the log", MSG_COLOUR_NORMAL);
    ErrorMessage("an error");
    AddMessageInt("count %d", 9, MSG_COLOUR_NORMAL);
    std::vector<std::string> expected = {"to the log", "an error", "count 9"};
    EXPECT_EQ(LoggedTexts(), expected);
}

}  // namespace
