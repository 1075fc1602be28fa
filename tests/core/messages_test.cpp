// The message list: the current and previous lists, expiry on the manual clock, filters, chat
// lines with their name prefix and action lines, the relay and log copy, recall with the
// cursor keys, the wrappers, and the read-back by index.
#include "core/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/messagelists.h"
#include "common/testfiles.h"
#include "core/log.h"
#include "platform/os/clock.h"

namespace {

// What the layers above would answer, and what the list asked of them.
struct MsgFakeUpper {
    // The position is the connection index and the size is the connection count, so Bob is
    // connection 1 and index 2 is the first unknown one.
    std::vector<std::string> nicknames = {"Host", "Bob"};
    int seeking = 0;
    int hidden = 0;
    // The two pages differ from each other and from 0, so a test can tell which hook a line's code
    // page came from.
    int langPage = 5;
    int keyboardPage = 7;
    int open = 1;
    char prefix = '!';
    // Null stands for no translation; AddMessageLabel then uses its built-in "label : text" form.
    const char* labelFormat = nullptr;
    // One call of sendZoRudMsgOut. The text is copied, so it can be compared after the call has
    // returned.
    struct Relay {
        int connId, playerId, userType, textStart;
        std::string text;
    };
    std::vector<Relay> relays;
    std::vector<int> samples;
};
// The hooks are lambdas without captures, so they reach the running test's fake through this
// pointer. It has to be set for as long as they are installed.
MsgFakeUpper* msgFake = nullptr;

// The fake must outlive the hooks. Call this again after each ResetMessageList, which sets the
// pointer back to null.
void InstallMsgFakes(MsgFakeUpper& fake)
{
    msgFake = &fake;
    MessageHooks.connectionCount = [] { return int(msgFake->nicknames.size()); };
    // The index is not checked here, so the list has to compare it with connectionCount before
    // asking for a name. The pointer lasts only until nicknames is changed.
    MessageHooks.connectionNickname = [](int c) { return msgFake->nicknames[size_t(c)].c_str(); };
    // Connection ids start at 10 and player ids at 20, so a swapped argument shows up: connection
    // 1 must be relayed as 11 and 21.
    MessageHooks.connectionId = [](int c) { return 10 + c; };
    MessageHooks.connectionPlayerId = [](int c) { return 20 + c; };
    MessageHooks.replaySeeking = [] { return msgFake->seeking; };
    MessageHooks.interfaceHidden = [] { return msgFake->hidden; };
    MessageHooks.languageCodePage = [] { return msgFake->langPage; };
    MessageHooks.keyboardCodePage = [] { return msgFake->keyboardPage; };
    MessageHooks.labelFormat = [] { return msgFake->labelFormat; };
    MessageHooks.zoRudOpen = [] { return msgFake->open; };
    MessageHooks.isZoRudPrefix = [](int c) { return c == msgFake->prefix ? 1 : 0; };
    MessageHooks.sendZoRudMsgOut = [](int id, int player, int type, int start, const char* t) {
        msgFake->relays.push_back({id, player, type, start, t});
    };
    MessageHooks.playUiSample = [](int s) { msgFake->samples.push_back(s); };
}

// Both lists empty, counters, settings and hooks back to the start.
void ResetMessageList()
{
    // The lists are emptied while msgFake is still set, so a hook called on the way would still
    // find its fake.
    EmptyMessageLists();
    msgFake = nullptr;
}

std::string Current(int i)
{
    // The index is not checked. A slot emptied by a removal reads as "", which the tests use to
    // see that nothing is left behind.
    return CurrentMessages[i].text;
}

// Each test points the log at a folder of its own and starts with an empty list.
class MessageList : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SetLogFolder(dir.Path().c_str()));
        ResetMessageList();
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the list is reset while a
        // derived fixture's fake still exists.
        ResetMessageList();
        SetLogFolder("");
    }
    std::vector<std::string> LoggedTexts() const
    {
        // The log is read anew on each call, and a missing file gives no texts. A line shorter
        // than the stamp is returned whole, so it still counts and shows up in a comparison.
        std::ifstream in(dir / "deb.log", std::ios::binary);
        std::vector<std::string> texts;
        std::string line;
        while (std::getline(in, line))
            texts.push_back(line.size() >= LOG_STAMP_LENGTH ? line.substr(LOG_STAMP_LENGTH) : line);
        return texts;
    }
    TempDir dir{"zynmsg"};
};

// A list whose hooks answer as the fake says.
class MessageListHooked : public MessageList {
protected:
    void SetUp() override
    {
        // The base set-up has to come first: its reset would clear the pointer that
        // InstallMsgFakes sets.
        MessageList::SetUp();
        InstallMsgFakes(fake);
    }
    MsgFakeUpper fake;
};

TEST_F(MessageList, ReadsBackOldestFirstAndRefusesIndicesOutOfRange)
{
    EXPECT_EQ(MessageLineCount(), 0);
    EXPECT_EQ(MessageLineText(0), nullptr);
    AddMessage("first", MSG_COLOUR_NORMAL);
    ErrorMessage("second");
    // A null text is not refused; it is stored as an empty line and counted.
    AddMessage(nullptr, MSG_COLOUR_ERROR);
    ASSERT_EQ(MessageLineCount(), 3);
    EXPECT_STREQ(MessageLineText(0), "first");
    EXPECT_STREQ(MessageLineText(1), "second");
    EXPECT_STREQ(MessageLineText(2), "");
    // Both ends are tried: -1, and 3, the first index past the three lines in use.
    EXPECT_EQ(MessageLineText(-1), nullptr);
    EXPECT_EQ(MessageLineText(3), nullptr);
    // An empty line holds its place: the next line comes after it.
    AddMessage("fourth", MSG_COLOUR_NORMAL);
    ASSERT_EQ(MessageLineCount(), 4);
    EXPECT_STREQ(MessageLineText(3), "fourth");
    EXPECT_EQ(CurrentMessages[1].colour, MSG_COLOUR_ERROR);
}

TEST_F(MessageList, FullListPushesTheOldestLinesIntoThePreviousList)
{
    // 20 lines fit; the 21st pushes line 0 out and becomes the last of the 20.
    for (int i = 0; i < 21; i++)
        AddMessageInt("line %d", i, MSG_COLOUR_NORMAL);
    ASSERT_EQ(MessageLineCount(), 20);
    EXPECT_EQ(Current(0), "line 1");
    EXPECT_EQ(Current(19), "line 20");
    EXPECT_EQ(std::string(PreviousMessages[19].text), "line 0");
    // The previous list fills from its end: the line removed last sits in slot 19 and slots below
    // stay empty until more lines arrive.
    EXPECT_EQ(PreviousMessages[18].text[0], 0);

    // 40 lines later the previous list holds the 20 removed last, oldest first.
    for (int i = 21; i < 60; i++)
        AddMessageInt("line %d", i, MSG_COLOUR_NORMAL);
    // Of the 60 lines added, 40 to 59 are current, 20 to 39 are in the previous list, and 0 to 19
    // have dropped out of both.
    ASSERT_EQ(MessageLineCount(), 20);
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(Current(i), "line " + std::to_string(40 + i)) << i;
        EXPECT_EQ(std::string(PreviousMessages[i].text), "line " + std::to_string(20 + i)) << i;
    }
    EXPECT_EQ(MessageLineText(20), nullptr);
}

TEST_F(MessageList, ClearMovesEveryLineToThePreviousList)
{
    for (int i = 0; i < 5; i++)
        AddMessageInt("%d", i, MSG_COLOUR_NORMAL);
    // Zeroed after the adds, so the 1 checked below can come only from ClearMessages.
    MessagesChanged = 0;
    ClearMessages();
    EXPECT_EQ(MessageLineCount(), 0);
    EXPECT_EQ(MessageLineText(0), nullptr);
    EXPECT_EQ(MessagesChanged, 1);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(std::string(PreviousMessages[15 + i].text), std::to_string(i)) << i;
    AddMessage("after", MSG_COLOUR_NORMAL);
    ASSERT_EQ(MessageLineCount(), 1);
    EXPECT_STREQ(MessageLineText(0), "after");
}

TEST_F(MessageList, RemoveTakesOneLineAndIgnoresLinesNotInUse)
{
    for (const char* t : {"a", "b", "c"})
        AddMessage(t, MSG_COLOUR_NORMAL);
    // With three lines in use these are one below the range, the first unused line, the last slot,
    // one past the slots and a far index.
    const int bad[] = {-1, 3, 19, 20, 1000};
    for (int i : bad) {
        RemoveMessage(i);
        EXPECT_EQ(MessageLineCount(), 3) << i;
    }
    // Taking out the middle line closes the gap: "c" moves from 2 to 1, its old slot is emptied,
    // and "b" enters the previous list at slot 19.
    RemoveMessage(1);
    ASSERT_EQ(MessageLineCount(), 2);
    EXPECT_EQ(Current(0), "a");
    EXPECT_EQ(Current(1), "c");
    EXPECT_EQ(Current(2), "");
    EXPECT_EQ(std::string(PreviousMessages[19].text), "b");
}

TEST_F(MessageList, LinesExpireOnlyWhenOlderThanSixSeconds)
{
    // Added at start; the clock then moves on by age. The wrap of the u32 clock changes
    // nothing: ages are unsigned differences.
    const struct {
        uint32_t start, age;
        bool kept;
    } cases[] = {
        {1000, 0, true},
        {1000, 5999, true},
        {1000, 6000, true},
        {1000, 6001, false},
        {1000, 100000, false},
        {0xFFFFF000u, 6000, true},
        {0xFFFFF000u, 6001, false},
    };
    ManualClock clock;
    // Declared after the clock, so it is destroyed first and never outlives the clock it points
    // to.
    ManualClockScope scope(&clock);
    for (const auto& c : cases) {
        ResetMessageList();
        clock.nowMs = c.start;
        AddMessage("line", MSG_COLOUR_NORMAL);
        // For the wrap cases, 0xFFFFF000 is 4096 short of 2^32, so adding 6000 gives 1904. The
        // unsigned difference from the start is 6000 again, and the line stays; at 1905 the age is
        // 6001 and it goes.
        clock.nowMs = c.start + c.age;
        ExpireMessages();
        EXPECT_EQ(MessageLineCount(), c.kept ? 1 : 0) << c.start << " + " << c.age;
        // An expired line is moved and not lost: it must turn up in the newest slot of the
        // previous list, which the reset left empty.
        EXPECT_EQ(PreviousMessages[19].text[0] != 0, !c.kept) << c.start << " + " << c.age;
    }

    // Only the old ones go, in order, and the rest move up.
    ResetMessageList();
    clock.nowMs = 0;
    AddMessage("old 1", MSG_COLOUR_NORMAL);
    AddMessage("old 2", MSG_COLOUR_NORMAL);
    clock.nowMs = 3000;
    AddMessage("new", MSG_COLOUR_NORMAL);
    // The two old lines are now 6001 ms old and the new one 3001, so just the first two pass the
    // limit.
    clock.nowMs = 6001;
    ExpireMessages();
    ASSERT_EQ(MessageLineCount(), 1);
    EXPECT_EQ(Current(0), "new");
    EXPECT_EQ(std::string(PreviousMessages[18].text), "old 1");
    EXPECT_EQ(std::string(PreviousMessages[19].text), "old 2");
}

TEST_F(MessageListHooked, FiltersDropChatOrEverythingWithRelayAndLog)
{
    MessageLogOn = 1;
    const struct {
        // Filter 1 drops lines that come from a connection, here 0 and 1, and keeps system and
        // Latin ones. Filter 2 drops system and hidden lines as well.
        int filter, index;
        bool added;
    } cases[] = {
        {0, MSG_SYSTEM, true},  {0, 1, true},           {1, MSG_SYSTEM, true},
        {1, MSG_LATIN, true},   {1, 1, false},          {1, 0, false},
        {2, MSG_SYSTEM, false}, {2, MSG_HIDDEN, false}, {2, 1, false},
    };
    for (const auto& c : cases) {
        ClearMessages();
        fake.relays.clear();
        // The log file keeps growing from case to case, so each case measures its own growth
        // against this count.
        const size_t logged = LoggedTexts().size();
        MessageFilter = c.filter;
        AddMessageTo("hello", MSG_COLOUR_NORMAL, c.index);
        const std::string what =
            "filter " + std::to_string(c.filter) + " index " + std::to_string(c.index);
        EXPECT_EQ(MessageLineCount(), c.added ? 1 : 0) << what;
        EXPECT_EQ(LoggedTexts().size(), logged + (c.added ? 1 : 0)) << what;
        // Only the dropped lines are checked for relays here; which of the kept lines are relayed
        // is the subject of RelayAndHiddenLinesByKind.
        if (!c.added) {
            EXPECT_TRUE(fake.relays.empty()) << what;
        }
    }
}

TEST_F(MessageListHooked, LinesAreRefusedForUnknownConnectionsSeeksAndHiddenInterface)
{
    const struct {
        const char* what;
        // The fake has two connections, so index 1 is the last good one. The seek and hidden cases
        // use indices that the connection check alone would not explain, so the flag must be what
        // stops them.
        int index, seeking, hidden;
        bool added;
    } cases[] = {
        {"last connection", 1, 0, 0, true},      {"one past the table", 2, 0, 0, false},
        {"far past the table", 99, 0, 0, false}, {"during a replay seek", -1, 1, 0, false},
        {"interface hidden", -1, 0, 1, false},   {"chat while hidden", 0, 0, 1, false},
    };
    for (const auto& c : cases) {
        ClearMessages();
        fake.seeking = c.seeking;
        fake.hidden = c.hidden;
        AddMessageTo("text", MSG_COLOUR_NORMAL, c.index);
        EXPECT_EQ(MessageLineCount(), c.added ? 1 : 0) << c.what;
    }
    // Without the connection table no chat line has a sender.
    MessageHooks = MessageHookTable{};
    ClearMessages();
    AddMessageTo("text", MSG_COLOUR_NORMAL, 0);
    EXPECT_EQ(MessageLineCount(), 0);
}

TEST_F(MessageListHooked, ChatLinesGetTheNamePrefixAndActionLinesTheNickname)
{
    const struct {
        const char* nick;
        const char* text;
        const char* stored;  // null: nothing added
        // Length of what stands before the typed text: nine fixed characters, "^7", blank, "^7: "
        // and "^8", plus the name as written. Bob gives 9 + 3 = 12, and "Ed^" gives 11 because its
        // ^ is dropped. Action lines have 0.
        int prefixLength;
        int colour;
    } cases[] = {
        {"Bob", "hi", "^7Bob ^7: ^8hi", 12, MSG_COLOUR_CHAT},
        // ^9 would turn the rest of the name to the line's colour: it is written as ^7.
        {"A^9b^1c", "x", "^7A^7b^1c ^7: ^8x", 16, MSG_COLOUR_CHAT},
        // A lone ^ at the end would take the blank after it as a code: it is dropped.
        {"Ed^", "x", "^7Ed ^7: ^8x", 11, MSG_COLOUR_CHAT},
        // An escaped ^ stays escaped, and the 9 after it is a plain 9.
        {"a^^9", "x", "^7a^^9 ^7: ^8x", 13, MSG_COLOUR_CHAT},
        {"Bob", "/ME waves", "Bob ^8waves", 0, MSG_COLOUR_ACTION},
        {"Bob", "/me waves", "Bob ^8waves", 0, MSG_COLOUR_ACTION},
        {"Bob", "/mE", nullptr, 0, 0},
        {"Bob", "/other", nullptr, 0, 0},
        {"Bob", "/", nullptr, 0, 0},
        {"Bob", "/MEwaves", nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        // The reset puts MessageSequence back to 0, so the refused cases can show that they used
        // no number. It also takes the hooks away, hence the new install.
        ResetMessageList();
        InstallMsgFakes(fake);
        fake.nicknames = {"Host", c.nick};
        AddChatMessage(nullptr, 0, 1);  // no record: nothing
        // The text starts at byte 4, after the header, and the zero fill supplies its terminator.
        std::vector<uint8_t> record(4 + std::strlen(c.text) + 1, 0);
        record[0] = 1;
        std::memcpy(record.data() + 4, c.text, std::strlen(c.text));
        AddChatMessage(record.data(), int(record.size()), 1);
        // Of the commands tried, only /me in either case, followed by a blank and text, gives a
        // line. A bare /mE, a lone slash, /MEwaves and /other add nothing.
        if (!c.stored) {
            EXPECT_EQ(MessageLineCount(), 0) << c.text;
            EXPECT_EQ(MessageSequence, 0) << c.text;
            continue;
        }
        ASSERT_EQ(MessageLineCount(), 1) << c.text;
        const MessageLine& l = CurrentMessages[0];
        EXPECT_STREQ(l.text, c.stored) << c.nick << " " << c.text;
        EXPECT_EQ(l.prefixLength, c.prefixLength) << c.nick << " " << c.text;
        EXPECT_EQ(l.colour, c.colour) << c.text;
        EXPECT_EQ(l.codePage, 0) << c.text;
        EXPECT_EQ(l.flags, 0) << c.text;
    }
}

TEST_F(MessageListHooked, RefusedChatLineDoesNotPushAnOlderLineOut)
{
    // The list is filled to the brim, so one more accepted line would have to push "0" out.
    for (int i = 0; i < MESSAGE_LINES; i++)
        AddMessageInt("%d", i, MSG_COLOUR_NORMAL);
    AddMessageTo("/other", MSG_COLOUR_CHAT, 1);
    EXPECT_EQ(Current(0), "0");
    // An empty slot 19 shows that the refusal came before any room was made.
    EXPECT_EQ(PreviousMessages[19].text[0], 0);
}

TEST_F(MessageListHooked, RelayAndHiddenLinesByKind)
{
    const struct {
        const char* what;
        int index;
        const char* text;
        int open;
        bool relayed;
        // A system line is relayed with zeros. A chat line carries connection 10 + 1, player 20 +
        // 1, and 12 as the start of its text behind "^7Bob ^7: ^8". The user type is 1, or 2 when
        // the text begins with the fake's prefix '!'. An action line starts at 0.
        int connId, playerId, userType, textStart;
        bool hidden;
    } cases[] = {
        {"system line", MSG_SYSTEM, "sys", 1, true, 0, 0, 0, 0, false},
        {"latin line", MSG_LATIN, "sys", 1, true, 0, 0, 0, 0, false},
        {"hidden line", MSG_HIDDEN, "sys", 1, false, 0, 0, 0, 0, true},
        {"chat line", 1, "hello", 1, true, 11, 21, 1, 12, false},
        {"chat to a program", 1, "!cmd", 1, true, 11, 21, 2, 12, true},
        {"action line", 1, "/me jumps", 1, true, 11, 21, 1, 0, false},
        {"ZoRud closed", MSG_SYSTEM, "sys", 0, false, 0, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        ClearMessages();
        fake.relays.clear();
        fake.open = c.open;
        AddMessageTo(c.text, MSG_COLOUR_NORMAL, c.index);
        // Hidden lines count as lines too: they are stored and flagged, and only ShownMessageLines
        // leaves them out.
        ASSERT_EQ(MessageLineCount(), 1) << c.what;
        const MessageLine& l = CurrentMessages[0];
        EXPECT_EQ((l.flags & MSGLINE_HIDDEN) != 0, c.hidden) << c.what;
        const MessageLine* shown[2 * MESSAGE_LINES];
        EXPECT_EQ(ShownMessageLines(shown), c.hidden ? 0 : 1) << c.what;
        // Asserted and not just expected, since relays[0] is read below. Hidden and relayed are
        // separate: the MSG_HIDDEN line is not sent, while the chat line to a program is sent and
        // still hidden.
        ASSERT_EQ(fake.relays.size(), c.relayed ? 1u : 0u) << c.what;
        if (!c.relayed)
            continue;
        const auto& r = fake.relays[0];
        EXPECT_EQ(r.connId, c.connId) << c.what;
        EXPECT_EQ(r.playerId, c.playerId) << c.what;
        EXPECT_EQ(r.userType, c.userType) << c.what;
        EXPECT_EQ(r.textStart, c.textStart) << c.what;
        EXPECT_EQ(r.text, l.text) << c.what;
    }

    // Debug lines are never relayed, and are added only while the network debug is on.
    ClearMessages();
    fake.relays.clear();
    // NetworkDebug is still off here, so the line must vanish; the same call is repeated after
    // switching it on.
    AddDebugMessage("quiet", MSG_COLOUR_NORMAL);
    EXPECT_EQ(MessageLineCount(), 0);
    NetworkDebug = 1;
    AddDebugMessage("dbg", MSG_COLOUR_NORMAL);
    AddDebugMessageInt("n %d", 4, MSG_COLOUR_NORMAL);
    AddDebugMessagePair("a", "b", MSG_COLOUR_NORMAL);
    ASSERT_EQ(MessageLineCount(), 3);
    EXPECT_EQ(Current(1), "n 4");
    EXPECT_EQ(Current(2), "a b");
    // Covers all three debug wrappers at once, since relays was cleared before the first of them.
    EXPECT_TRUE(fake.relays.empty());
}

TEST_F(MessageListHooked, CodePagesByIndex)
{
    const struct {
        // Among these only MSG_SYSTEM takes the page of the language hook. Connection 0 and the
        // other negative indices get 0.
        int index, codePage;
    } cases[] = {{MSG_SYSTEM, 5}, {MSG_HIDDEN, 0}, {MSG_LATIN, 0}, {-7, 0}, {0, 0}};
    for (const auto& c : cases) {
        ClearMessages();
        AddMessageTo("x", MSG_COLOUR_NORMAL, c.index);
        ASSERT_EQ(MessageLineCount(), 1) << c.index;
        EXPECT_EQ(CurrentMessages[0].codePage, c.codePage) << c.index;
    }
}

TEST_F(MessageListHooked, LongTextsAreStoredCutTo127)
{
    const std::string longText(200, 'x');
    AddMessage(longText.c_str(), MSG_COLOUR_NORMAL);
    ErrorMessage(longText.c_str());
    // The number lands behind 200 x, beyond the cut, so this line must read like the two before
    // it.
    AddMessageInt((longText + "%d").c_str(), 1, MSG_COLOUR_NORMAL);
    AddMessagePair(longText.c_str(), "b", MSG_COLOUR_NORMAL);
    AddMessageTo(longText.c_str(), MSG_COLOUR_CHAT, 1);
    ASSERT_EQ(MessageLineCount(), 5);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(Current(i), longText.substr(0, 127)) << i;
    // The name prefix counts towards the limit: 12 characters of prefix leave 115 for the text.
    EXPECT_EQ(Current(4), "^7Bob ^7: ^8" + longText.substr(0, 127 - 12));
    // Index 127 must hold the terminator, the place right after the longest stored text.
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(CurrentMessages[i].text[127], 0) << i;
}

TEST_F(MessageList, LogCopyOnlyWhileTheMessageLogIsOn)
{
    // The reset leaves MessageLogOn off, so this line reaches the list but not the file.
    AddMessage("not logged", MSG_COLOUR_NORMAL);
    EXPECT_TRUE(LoggedTexts().empty());
    MessageLogOn = 1;
    AddMessage("to the log", MSG_COLOUR_NORMAL);
    ErrorMessage("an error");
    AddMessageInt("count %d", 9, MSG_COLOUR_NORMAL);
    // Keeping a line from the relay does not keep it out of the log.
    AddMessageNoRelay("hidden too", MSG_COLOUR_NORMAL);
    std::vector<std::string> expected = {"to the log", "an error", "count 9", "hidden too"};
    EXPECT_EQ(LoggedTexts(), expected);
}

TEST_F(MessageList, SequencesCountOnAndKeepTheLowByte)
{
    for (int i = 0; i < 300; i++)
        AddMessage("x", MSG_COLOUR_NORMAL);
    // The counter itself does not wrap at 256; only the copy in each line is cut to a byte. The
    // newest line, number 299, stores 43, the oldest current one, 280, stores 24, and the oldest
    // previous one, 260, stores 4.
    EXPECT_EQ(MessageSequence, 300);
    EXPECT_EQ(CurrentMessages[19].sequence, 299 & 0xFF);
    EXPECT_EQ(CurrentMessages[0].sequence, 280 & 0xFF);
    EXPECT_EQ(PreviousMessages[0].sequence, 260 & 0xFF);
}

TEST_F(MessageList, DisplayFlagsToggleBetweenTwentyAndFortyLines)
{
    for (int i = 0; i < 40; i++)
        AddMessageInt("%d", i, MSG_COLOUR_NORMAL);
    // Room for both lists, since with the history on up to 40 lines are returned.
    const MessageLine* shown[2 * MESSAGE_LINES];
    const struct {
        int count;
        const char* first;
    } steps[] = {{20, "20"}, {40, "0"}, {20, "20"}};
    for (const auto& s : steps) {
        // Asserted, because the count is used as an index into shown just below.
        ASSERT_EQ(ShownMessageLines(shown), s.count) << MessageDisplay;
        EXPECT_STREQ(shown[0]->text, s.first) << MessageDisplay;
        EXPECT_STREQ(shown[s.count - 1]->text, "39") << MessageDisplay;
        ToggleMessageHistory();
    }
    MessageDisplay = -1;
    EXPECT_EQ(ShownMessageLines(shown), 0);
    ToggleMessageHistory();
    EXPECT_EQ(ShownMessageLines(shown), 0) << "no lines stay no lines";
}

TEST_F(MessageListHooked, RecallWalksBackToTheOldestLineAndForwardToTheEnd)
{
    char out[16];
    int page = -1;
    // The '#' fill shows afterwards which bytes a call wrote, or that it wrote none.
    std::memset(out, '#', sizeof out);
    // As an argument -1 means that no line has been recalled yet; as a result it means the same,
    // so an empty list leaves the caller where it was.
    EXPECT_EQ(RecallOlderMessage(out, -1, sizeof out, &page), -1) << "empty list";
    EXPECT_EQ(out[0], '#') << "nothing copied";
    EXPECT_EQ(page, -1);
    EXPECT_EQ(RecallNewerMessage(out, -1, sizeof out, &page), -1);
    EXPECT_EQ(out[0], '#');

    // Three lines pushed into the previous list by a clear, two current ones; the chat line
    // comes back without its name prefix and in its own code page.
    AddMessage("p0", MSG_COLOUR_NORMAL);
    AddMessageTo("p1", MSG_COLOUR_CHAT, 1);
    AddMessageLatin("p2", MSG_COLOUR_NORMAL);
    ClearMessages();
    AddMessage("c0", MSG_COLOUR_NORMAL);
    AddMessage("c1", MSG_COLOUR_NORMAL);
    // These five are the first lines after the reset, so a line's place in this array is also its
    // sequence number.
    const char* order[] = {"p0", "p1", "p2", "c0", "c1"};
    // System lines come back with the language page 5; the chat line and the Latin line come back
    // with 0.
    const int pages[] = {5, 0, 0, 5, 5};

    int seq = -1;
    for (int k = 4; k >= 0; k--) {
        std::memset(out, '#', sizeof out);
        // The returned sequence goes into the next call: -1 gives the newest line, 4, and each
        // further call steps back by one, crossing from the current list into the previous one
        // after 3.
        seq = RecallOlderMessage(out, seq, sizeof out, &page);
        EXPECT_EQ(seq, k) << order[k];
        EXPECT_STREQ(out, order[k]);
        EXPECT_EQ(page, pages[k]) << order[k];
        for (size_t i = std::strlen(out); i < sizeof out; i++)
            EXPECT_EQ(out[i], 0) << "zero-filled to the size";
    }
    // At the oldest line the walk stays: same sequence, nothing copied.
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(RecallOlderMessage(out, seq, sizeof out, &page), seq);
    EXPECT_EQ(out[0], '#');

    for (int k = 1; k <= 4; k++) {
        seq = RecallNewerMessage(out, seq, sizeof out, &page);
        EXPECT_EQ(seq, k);
        EXPECT_STREQ(out, order[k]);
    }
    // Past the newest: zeros and the keyboard's code page.
    std::memset(out, '#', sizeof out);
    // The result -1 puts the walk back at its start, so the next step to an older line would begin
    // at the newest again.
    EXPECT_EQ(RecallNewerMessage(out, seq, sizeof out, &page), -1);
    for (char ch : out)
        EXPECT_EQ(ch, 0);
    EXPECT_EQ(page, 7);

    // An unknown sequence recalls the newest line.
    EXPECT_EQ(RecallOlderMessage(out, 200, sizeof out, &page), 4);
    EXPECT_STREQ(out, "c1");
}

TEST_F(MessageList, RecallCutsToTheBufferAndWritesNoFurther)
{
    AddMessage("abcdefghij", MSG_COLOUR_NORMAL);
    const struct {
        // The size includes the terminator: 1 leaves room for no text, 4 for three characters, and
        // 11 just fits the ten letters. At 12 there is a byte to spare.
        int size;
        const char* text;
    } cases[] = {{1, ""}, {4, "abc"}, {11, "abcdefghij"}, {12, "abcdefghij"}};
    for (const auto& c : cases) {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        int page = 0;
        EXPECT_EQ(RecallOlderMessage(buffer, -1, c.size, &page), 0) << c.size;
        EXPECT_STREQ(buffer, c.text) << c.size;
        // Bytes from size on must keep their '#', even though the function zero-fills the part it
        // was given.
        for (int i = c.size; i < int(sizeof buffer); i++)
            EXPECT_EQ(buffer[i], '#') << "sentinel " << i << " for size " << c.size;
    }
}

TEST_F(MessageListHooked, WrapperTextsAndSamples)
{
    const struct {
        // Lambdas without captures turn into plain function pointers, so one table can hold calls
        // with different arguments.
        void (*add)();
        const char* text;
        int colour;
    } cases[] = {
        {[] { AddMessagePair("a", "b", MSG_COLOUR_NOTICE); }, "a b", MSG_COLOUR_NOTICE},
        {[] { AddMessageLabel("Speed:", "5", MSG_COLOUR_NORMAL); }, "Speed: 5", MSG_COLOUR_NORMAL},
        {[] { AddMessageLabel(":", "5", MSG_COLOUR_NORMAL); }, ": 5", MSG_COLOUR_NORMAL},
        {[] { AddMessageLabel("Speed", "5", MSG_COLOUR_NORMAL); }, "Speed : 5", MSG_COLOUR_NORMAL},
        {[] { AddMessageLabel("S", "5", MSG_COLOUR_NORMAL); }, "S : 5", MSG_COLOUR_NORMAL},
        {[] { AddMessageName("Hello", "Bob", MSG_COLOUR_NORMAL); }, "Hello ^LBob",
         MSG_COLOUR_NORMAL},
        {[] { AddMessageInt("Lap %d", 3, MSG_COLOUR_NORMAL); }, "Lap 3", MSG_COLOUR_NORMAL},
        {[] { AddMessageInt(nullptr, 42, MSG_COLOUR_NORMAL); }, "42", MSG_COLOUR_NORMAL},
        {[] { AddMessageInt("%X", 255, MSG_COLOUR_NORMAL); }, "FF", MSG_COLOUR_NORMAL},
        {[] { AddMessageFloat("%.2f m", 1.5f, MSG_COLOUR_NORMAL); }, "1.50 m", MSG_COLOUR_NORMAL},
        {[] { MessageF("%s=%d", "x", 7); }, "x=7", MSG_COLOUR_NORMAL},
        {[] { InfoMessage("info"); }, "info", MSG_COLOUR_NORMAL},
        {[] { ErrorMessage("error"); }, "error", MSG_COLOUR_ERROR},
    };
    for (const auto& c : cases) {
        ClearMessages();
        c.add();
        ASSERT_EQ(MessageLineCount(), 1) << c.text;
        // AddMessageLabel looks at the label's end: "Speed:" and ":" already have their colon and
        // get just a blank, while "Speed" and "S" get " : " put in. AddMessageInt with a null
        // format writes the bare number.
        EXPECT_EQ(Current(0), c.text);
        EXPECT_EQ(CurrentMessages[0].colour, c.colour) << c.text;
    }
    // The samples are not cleared between cases, so this is the sum of all thirteen calls in table
    // order. A new case that plays a sound changes this list.
    EXPECT_EQ(fake.samples, (std::vector<int>{2, 4}));
}

TEST_F(MessageListHooked, TranslatedLabelFormatIsUsedOnlyWithTwoTexts)
{
    const struct {
        // A format is taken only if it has exactly two %s and no other conversion; %% is allowed,
        // as it uses no argument. Otherwise printf would read arguments that are missing or of
        // another type, so the built-in form is used.
        const char* format;
        const char* text;
    } cases[] = {
        {"%s = %s", "Speed = 5"},  {"%s%% : %s", "Speed% : 5"}, {nullptr, "Speed : 5"},
        {"%s %d %s", "Speed : 5"}, {"%s", "Speed : 5"},         {"%s %s %s", "Speed : 5"},
        {"%n%s", "Speed : 5"},
    };
    for (const auto& c : cases) {
        ClearMessages();
        fake.labelFormat = c.format;
        AddMessageLabel("Speed", "5", MSG_COLOUR_NORMAL);
        ASSERT_EQ(MessageLineCount(), 1);
        EXPECT_EQ(Current(0), c.text) << (c.format ? c.format : "none");
    }
}

TEST_F(MessageListHooked, ChatRecordTextEndsAtTheRecordsEnd)
{
    // No terminator inside the record: the text stops at its last byte.
    const uint8_t record[] = {1, 8, 0, 0, 'a', 'b', 'c', 'd'};
    // The size passed in is what bounds the text: 8 bytes less the 4 of the header leave "abcd".
    AddChatMessage(record, sizeof record, 1);
    ASSERT_EQ(MessageLineCount(), 1);
    EXPECT_STREQ(CurrentMessages[0].text, "^7Bob ^7: ^8abcd");
    EXPECT_EQ(CurrentMessages[0].colour, MSG_COLOUR_CHAT);
    AddChatMessage(record, 4, 1);  // header only
    // A chat record needs a real sender, so connection -1 is refused here, although AddMessageTo
    // accepts negative indices for system lines.
    AddChatMessage(record, sizeof record, -1);
    EXPECT_EQ(MessageLineCount(), 1);
}

}  // namespace
