// The flood limit of chat lines and commands, the word splitter and the keyword tables.
#include "ui/chat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "core/session.h"
#include "platform/os/clock.h"

namespace {

int FloodSamples = 0;

// Each test starts its clock a long way after the last one's, since the limit keeps the time
// of the last accepted line from test to test.
class FloodLimit : public ::testing::Test {
protected:
    void SetUp() override
    {
        static uint32_t start = 1000000;
        start += 1000000;
        clock_.nowMs = start;
        IsHost = 0;
        FloodSamples = 0;
        MessageHooks = MessageHookTable{};
        MessageHooks.playUiSample = [](int sample) {
            if (sample == 3)
                ++FloodSamples;
        };
    }
    void TearDown() override
    {
        MessageHooks = MessageHookTable{};
        IsHost = 0;
    }
    void Advance(uint32_t ms) { clock_.nowMs += ms; }

    ManualClock clock_;
    ManualClockScope scope_{&clock_};
};

TEST_F(FloodLimit, ChatLineAfter500MsIsRefusedAfter501Accepted)
{
    ASSERT_EQ(ChatRateOk(), 1);
    Advance(500);
    EXPECT_EQ(ChatRateOk(), 0);
    EXPECT_EQ(FloodSamples, 1) << "a refused line plays the invalid-key sample";
    Advance(1);
    EXPECT_EQ(ChatRateOk(), 1);
}

TEST_F(FloodLimit, RefusedAttemptDoesNotRestartTheWait)
{
    ASSERT_EQ(ChatRateOk(), 1);
    Advance(300);
    EXPECT_EQ(ChatRateOk(), 0);
    Advance(201);  // 501 after the accepted line, 201 after the refused one
    EXPECT_EQ(ChatRateOk(), 1);
}

TEST_F(FloodLimit, CommandsAreLimitedOnGuestsAndNeverOnTheHost)
{
    ASSERT_EQ(CommandRateOk(), 1);
    EXPECT_EQ(CommandRateOk(), 0);
    IsHost = 1;
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(CommandRateOk(), 1) << "attempt " << i;
    // The chat and command limits are apart.
    IsHost = 0;
    Advance(501);
    EXPECT_EQ(CommandRateOk(), 1);
    EXPECT_EQ(ChatRateOk(), 1);
}

TEST_F(FloodLimit, ChatLineAllowedLimitsChatActionAndChatCommandsOnly)
{
    struct Case {
        const char* line;
        int exempt;
        bool limited;
    };
    const Case cases[] = {
        {"hello", 0, true},      {"hello", 1, false},     {"/me waves", 0, true},
        {"/ME waves", 0, true},  {"/me waves", 1, false}, {"/w bob hi", 0, true},
        {"/W bob hi", 1, true},  {"/m 1 hi", 0, true},    {"/find bob", 0, true},
        {"/ws bob hi", 0, true}, {"/i x", 0, true},       {"/view driver", 0, false},
        {"/laps=5", 0, false},   {"/whatever", 0, false},
    };
    for (const Case& c : cases) {
        Advance(1000);
        ASSERT_EQ(ChatLineAllowed(c.line, c.exempt), 1) << c.line;
        // The same line again at once: refused only when it counts for the limit.
        EXPECT_EQ(ChatLineAllowed(c.line, c.exempt), c.limited ? 0 : 1) << c.line;
    }
}

TEST(CopyWordSplit, WordsStopAtBlankEqualsOrLength)
{
    struct Case {
        const char* line;
        int length;
        const char* word;
        const char* rest;
    };
    const Case cases[] = {
        {"/laps=5", 16, "laps", "5"},
        {"/w   bob hi", 16, "w", "bob hi"},
        {"/view", 16, "view", ""},
        {"/", 16, "", ""},
        // A word cut by the length loses the first character that did not fit.
        {"/abcdefg xy", 4, "abc", "efg xy"},
        {"/abc", 4, "abc", ""},
    };
    for (const Case& c : cases) {
        char word[20];
        std::memset(word, '#', sizeof word);
        const char* rest = CopyWord(c.length, word, c.line);
        EXPECT_STREQ(word, c.word) << c.line;
        EXPECT_STREQ(rest, c.rest) << c.line;
        EXPECT_EQ(word[c.length], '#') << "wrote past the length for " << c.line;
    }
}

TEST(CopyWordSplit, KeywordTablesIgnoreCase)
{
    const char* chat[] = {"m", "FIND", "w", "Ws", "i", "me", "", "ww"};
    const int chatKinds[] = {1, 2, 3, 4, 5, 0, 0, 0};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(ChatCommandKind(chat[i]), chatKinds[i]) << chat[i];
    const char* host[] = {"qual", "LAPS", "Hours", "wind", "lap", ""};
    const int hostKinds[] = {1, 2, 3, 4, 0, 0};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(HostOptionKind(host[i]), hostKinds[i]) << host[i];
}

}  // namespace
