// The text-command interpreter: what each local command changes, where unknown commands and
// chat go, the refusal of local-only commands from outside, and script files.
#include "ui/commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/cartable.h"
#include "core/messages.h"
#include "core/session.h"
#include "platform/os/clock.h"
#include "race/ainames.h"
#include "race/racerecord.h"

namespace {

// What the fake services were asked, one text per call.
std::vector<std::string> ServiceCalls;
// Handed back by the fake selectedCar. The fake selectCar does not change it, so a test that wants
// another car, or -1 for no known car, sets it by hand.
int FakeSelectedCar = 0;
// One bit per car index: 0xFFFFF sets bits 0 to 19, while the value 1 used in the car test leaves
// car 0 alone and refuses car 2.
uint32_t FakeAllowedCars = 0xFFFFF;
// What the fake hostCommand answers: 0 passes the line on as chat, 1 means it was carried out, 2
// means the reply buffer holds a text to show.
int FakeHostResult = 0;

// Calls are appended in order, so comparing the whole vector checks the order of the calls and the
// absence of extra ones as well as their arguments.
void Called(const std::string& text)
{
    ServiceCalls.push_back(text);
}

// %g drops trailing zeros and keeps six digits, so 75.0f reads "75" and 0.05f reads "0.05"
// although its widened double is slightly off.
std::string Number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Every entry of the service table records its call.
void InstallFakeServices()
{
    // The table is global and is rebuilt from its defaults, so calling this again in the middle of
    // a test brings back an entry the test had set to null.
    CommandServiceTable& c = CommandServices;
    c = CommandServiceTable{};
    c.quit = [](int code) { Called("quit " + Number(code)); };
    // Each argument gets its own brackets, which makes the splitting visible: "/exec prog  -a b"
    // must give "exec [prog] [-a] [b]", with no empty argument for the double blank.
    c.spawn = [](const char* const* argv, int count, int wait) {
        std::string text = wait ? "wait" : "exec";
        for (int i = 0; i < count; i++)
            text += std::string(" [") + argv[i] + "]";
        Called(text);
        return 1;
    };
    c.startMessageLog = [](const char* name) {
        Called(std::string("log ") + name);
        return 0;
    };
    // The three modifier flags are run together before the key code, so "key 100 88" is ctrl with
    // X and "key 000 65" is a plain A.
    c.injectKey = [](int ctrl, int shift, int alt, int key) {
        Called("key " + Number(ctrl) + Number(shift) + Number(alt) + " " + Number(key));
    };
    c.loadReplay = [](int kind, const char* name) {
        Called("replay " + Number(kind) + " " + name);
        return 1;
    };
    c.setFfStrength = [](float v) { Called("ff " + Number(v)); };
    c.setShowMouse = [](int on) { Called("showmouse " + Number(on)); };
    c.setInterfaceShown = [](int shown) { Called("shown " + Number(shown)); };
    c.saveCockpitViews = [] { Called("save views"); };
    c.loadCockpitViews = [] { Called("load views"); };
    c.applyViewLayout = [] { Called("apply layout"); };
    c.setViewMode = [](int mode) { Called("view " + Number(mode)); };
    c.setFieldOfView = [](float v) { Called("fov " + Number(v)); };
    // The cases expect these numbers for which: 0 for head_tilt, 1 for lateral_shift, 3 for
    // vertical_shift and 4 for wheel_turn.
    c.setViewValue = [](int which, float v) { Called("value " + Number(which) + " " + Number(v)); };
    // Knows one name and answers -1 for the rest, which makes "/press Nowhere" a refusal. It
    // answers -1 for "a" too, so the 65 of "/press a" has to come from the interpreter itself.
    c.keyNameCode = [](const char* name) { return std::strcmp(name, "F1") == 0 ? 112 : -1; };
    c.assignAxis = [](int f, int axis) { Called("axis " + Number(f) + " " + Number(axis)); };
    c.setAxisInvert = [](int f, int inv) { Called("invert " + Number(f) + " " + Number(inv)); };
    c.assignButton = [](int f, int b) { Called("button " + Number(f) + " " + Number(b)); };
    c.assignKey = [](int f, int key) { Called("bindkey " + Number(f) + " " + Number(key)); };
    c.setShifter = [](int kind) { Called("shifter " + Number(kind)); };
    c.setAutoClutch = [](int on) { Called("autoclutch " + Number(on)); };
    // Reads and writes through one entry: a null value returns what is held, any other is stored
    // first. The held pair is static and is not reset between tests, so a test must set a value
    // before it relies on reading it.
    c.steerReduction = [](int which, const float* value) {
        static float held[2] = {0.5f, 50.0f};
        if (value)
            held[which] = *value;
        return held[which];
    };
    c.sendCarFlags = [] { Called("car flags"); };
    // The two car queries are answered without being recorded, so a command that looks at the car
    // and then refuses still leaves ServiceCalls empty.
    c.selectedCar = [] { return FakeSelectedCar; };
    c.allowedCars = [] { return FakeAllowedCars; };
    c.selectCar = [](int index) { Called("select car " + Number(index)); };
    c.chooseSetup = [](const char* name) { Called(std::string("setup ") + name); };
    c.chooseColours = [](const char* name) { Called(std::string("colours ") + name); };
    c.spectateSelf = [] { Called("spectate"); };
    c.tryJoinRace = [] { Called("join"); };
    c.requestAddAi = [](const char* name) { Called(std::string("add ai ") + name); };
    // The reply is filled in for result 2 alone. With the other results the buffer stays
    // untouched, and a text on the message list cannot have come from here.
    c.hostCommand = [](const char* line, char* reply, int size) {
        Called(std::string("host ") + line);
        if (FakeHostResult == 2)
            std::snprintf(reply, size_t(size), "%s", "Unknown command");
        return FakeHostResult;
    };
    // The text starts after the four header bytes and is read as a C string, so this fake depends
    // on the zero that BuildChatPacket puts at the end. " local" is added just when the flag is
    // set.
    c.sendChatPacket = [](const uint8_t* packet, int size, int local) {
        Called("chat " + std::string(reinterpret_cast<const char*>(packet + 4)) + " size " +
               Number(size) + (local ? " local" : ""));
    };
}

// The interpreter works on global state, so the fixture puts those globals into one known
// condition before each test: no race, no multiplayer, not the host, an empty message list and a
// full set of fake services. Tests that change globals not listed in SetUp, such as FkeyMessages,
// MaxPlayers or AiNames, have to save and restore them themselves.
class Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static, so it outlives the fixture object that gtest makes for each test: the first test
        // runs at 6000000 ms, the second at 7000000.
        static uint32_t start = 5000000;
        start += 1000000;  // far from the last accepted chat line of any earlier test
        clock_.nowMs = start;
        ClearMessages();
        MessageHooks = MessageHookTable{};
        // One connection, this machine's, so that chat lines show.
        MessageHooks.connectionCount = [] { return 1; };
        MessageHooks.connectionNickname = [](int) { return "Me"; };
        MessageFilter = 0;
        // Needed after a test that runs "/hidetext yes", which leaves this at 0.
        MessageDisplay = 1;
        IsHost = 0;
        MpModeOn = 0;
        MprPlaybackOn = 0;
        DedicatedLevel = 0;
        CurrentRace = nullptr;
        ScriptDepth = 0;
        FakeSelectedCar = 0;
        FakeAllowedCars = 0xFFFFF;
        FakeHostResult = 0;
        ServiceCalls.clear();
        InstallFakeServices();
        // These paths are relative to the working directory. dir_ is a member and so is already
        // constructed when SetUp runs.
        std::filesystem::create_directories("data/script");
        std::filesystem::create_directories("data/setups");
        std::filesystem::create_directories("data/colours");
    }
    void TearDown() override
    {
        // Takes the fakes out of the global table, so that tests outside this fixture do not call
        // them.
        CommandServices = CommandServiceTable{};
        ClearMessages();
    }

    // The current message lines, oldest first.
    static std::vector<std::string> Lines()
    {
        // Builds a copy on each call, so a result kept by a test does not change when the list is
        // cleared later.
        std::vector<std::string> out;
        for (int i = 0; i < MessageLineCount(); i++)
            out.push_back(MessageLineText(i));
        return out;
    }
    static bool Shown(const std::string& text)
    {
        for (const std::string& l : Lines())
            if (l == text)
                return true;
        return false;
    }
    // For lines that carry more than the text a test knows, such as a chat line.
    static bool ShownPart(const std::string& text)
    {
        for (const std::string& l : Lines())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    // Each comparison adds 0 or 1, which lets a test tell a message printed twice from one printed
    // once.
    static int CountShown(const std::string& text)
    {
        int n = 0;
        for (const std::string& l : Lines())
            n += l == text;
        return n;
    }
    // Binary mode keeps the bytes as given, so "\r\n" and control characters reach the script
    // reader unchanged. The ASSERT leaves just this helper when the file cannot be opened; the
    // calling test goes on.
    static void WriteScript(const char* name, const std::string& text)
    {
        FILE* f = std::fopen((std::string("data/script/") + name + ".zyn").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }

    ScopedWorkDir dir_;
    // Declared before clockScope_, which takes its address: members are destroyed in reverse
    // order, so the scope ends while the clock still exists.
    ManualClock clock_;
    ManualClockScope clockScope_{&clock_};
};

// Numbers out of range are pulled to the nearest limit instead of being refused: "/ff 300" gives
// 200, "/axis 70" gives 63, "/button -9" gives -1 and "/wheel_turn 10" gives 90. Command words and
// arguments match in either case, and key letters become upper-case codes, so q is 81.
TEST_F(Commands, EachLocalCommandChangesWhatItNames)
{
    // calls lists the expected service calls in order; an empty list means the command must reach
    // no service at all.
    struct Case {
        const char* line;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"/view driver", {"view 3"}},
        {"/VIEW CUSTOM", {"view 4"}},
        {"/view fol", {"view 0"}},
        {"/view save", {"save views"}},
        {"/view reload", {"load views", "apply layout"}},
        {"/fov 75", {"fov 75"}},
        {"/ff 300", {"ff 200"}},
        {"/FF -4", {"ff 0"}},
        {"/head_tilt 5", {"value 0 2"}},
        {"/lateral_shift 0.05", {"value 1 0.05"}},
        {"/vertical_shift -1", {"value 3 0"}},
        {"/wheel_turn 10", {"value 4 90"}},
        {"/wheel_turn 540", {"value 4 540"}},
        {"/axis 70 steer", {"axis 0 63"}},
        {"/axis -5 throttle", {"axis 2 -1"}},
        {"/AXIS 4 SHIFTY", {"axis 10 4"}},
        {"/invert -2 brake", {"invert 3 0"}},
        {"/invert 7 clutch", {"invert 7 1"}},
        {"/button 400 horn", {"button 13 383"}},
        {"/button -9 alt_f12", {"button 52 -1"}},
        {"/key q horn", {"bindkey 13 81"}},
        {"/key Z gear_7", {"bindkey 28 90"}},
        {"/press a", {"key 000 65"}},
        {"/press F1", {"key 000 112"}},
        {"/ctrl x", {"key 100 88"}},
        {"/shift x", {"key 010 88"}},
        {"/alt x", {"key 001 88"}},
        {"/hidetext no", {"shown 1"}},
        {"/showmouse YES", {"showmouse 1"}},
        {"/shifter sequential", {"shifter 1", "car flags"}},
        {"/autoclutch 3", {"autoclutch 1", "car flags"}},
        {"/exit", {"quit 0"}},
        {"/entry", {"quit 1"}},
        {"/exec prog  -a b", {"exec [prog] [-a] [b]"}},
        {"/wait prog", {"wait [prog]"}},
        {"/log mylog.txt", {"log mylog.txt"}},
        {"/spr race1", {"replay 1 race1"}},
        {"/mpr race2", {"replay 2 race2"}},
        {"/out anything at all", {}},
    };
    for (const Case& c : cases) {
        // Both records are emptied for each case, so a comparison sees one command's effects.
        // Other state carries over from case to case.
        ServiceCalls.clear();
        ClearMessages();
        RunCommand(c.line);
        EXPECT_EQ(ServiceCalls, c.calls) << c.line;
        // A typed command is kept as a hidden line for the chat line's recall, and no error.
        EXPECT_EQ(Lines(), std::vector<std::string>{c.line}) << c.line;
    }
}

// Each case checks three things: the exact error text, its colour, and that no service was called
// before the refusal. The function-key cases 0 and 13 lie just outside the valid 1 to 12, and keys
// with a fixed use are refused with that use as the error.
TEST_F(Commands, RefusalsSayWhyAndChangeNothing)
{
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"/view bogus", "Parameter is not valid"},
        {"/ff", "This command needs a parameter"},
        {"/axis 3 warp", "Unknown axis function"},
        {"/axis 3", "This command needs 2 parameters"},
        {"/button 3 fly", "Unknown button function"},
        {"/key T horn", "T - talk"},
        {"/key , horn", ", - less force"},
        {"/key 1 horn", "1 - watch replay"},
        {"/key n horn", "N - names"},
        {"/key q ctrl_f1", "Unknown key function"},
        {"/key qq horn", "Parameter is not valid"},
        {"/press Nowhere", "Parameter is not valid"},
        {"/hidetext maybe", "Parameter is not valid"},
        {"/showmouse 1", "Parameter is not valid"},
        {"/shifter manual", "Parameter is not valid"},
        {"/ctrlf 13 text", "Parameter is not valid"},
        {"/ctrlf 0 text", "Parameter is not valid"},
        {"/altf 3", "This command needs 2 parameters"},
        {"/car XYZ", "Unknown car parameter"},
        {"/exec", "This command needs a parameter"},
        {"/log ../outside.txt", "Parameter is not valid"},
        {"/log abcdefghijklmnopqrstuvwxyz012345", "Parameter is too long"},
        {"/run ../elsewhere", "Parameter is not valid"},
        {"/run abcdefghijklmnopqrstuvwxyz012345", "Name is too long"},
        {"/loadkb dir/file", "Parameter is not valid"},
        {"/spr ../../etc", "Parameter is not valid"},
        {"/mp 8.8.8.8 63392", "Parameter is not valid"},
        {"/mp 192.168.1.2", "Not enough parameters"},
        {"/mp 192.168.1.2 123456", "Parameter is not valid"},
        {"/ready", "Command is for game setup screen"},
        {"/sp", "Command is for entry screen only"},
        {"/o hello", "ZoRud is not open"},
    };
    for (const Case& c : cases) {
        ServiceCalls.clear();
        ClearMessages();
        RunCommand(c.line);
        // gtest evaluates the streamed message only when the check fails, so front() is not called
        // on an empty vector.
        EXPECT_TRUE(ServiceCalls.empty()) << c.line << ": " << ServiceCalls.front();
        ASSERT_EQ(Lines().size(), 2u) << c.line;
        EXPECT_EQ(Lines()[1], c.error) << c.line;
        EXPECT_EQ(CurrentMessages[1].colour, MSG_COLOUR_ERROR) << c.line;
    }
}

TEST_F(Commands, AnEmptyServiceSaysItIsNotAvailable)
{
    // Both commands below have valid arguments, so the refusal can come from nothing but the null
    // entry, which is reported instead of called.
    CommandServices.setFieldOfView = nullptr;
    CommandServices.assignAxis = nullptr;
    RunCommand("/fov 60");
    RunCommand("/axis 2 steer");
    EXPECT_TRUE(Shown("The field of view is not available"));
    EXPECT_TRUE(Shown("Axis bindings is not available"));
}

TEST_F(Commands, HideTextAlsoHidesTheEarlierMessages)
{
    RunCommand("/hidetext yes");
    EXPECT_EQ(ServiceCalls, std::vector<std::string>{"shown 0"});
    // SetUp left this at 1, so the 0 is the command's own doing, apart from the setInterfaceShown
    // call.
    EXPECT_EQ(MessageDisplay, 0);
}

TEST_F(Commands, FunctionKeyTextsAreSetAndCut)
{
    // The function-key texts are global and SetUp does not reset them, so the test keeps a copy.
    char saved[FKEY_COUNT][FKEY_BYTES];
    std::memcpy(saved, FkeyMessages, sizeof saved);
    RunCommand("/ctrlf 3 /view driver");
    RunCommand("/ALTF 12 see you");
    // The key number counts from 1, ctrl texts start at row 8 and alt texts at row 20: "/ctrlf 3"
    // lands in row 10 and "/ALTF 12" in row 31.
    EXPECT_STREQ(FkeyMessages[8 + 2], "/view driver");
    EXPECT_STREQ(FkeyMessages[20 + 11], "see you");
    const std::string longText(80, 'x');
    RunCommand(("/ctrlf 1 " + longText).c_str());
    // 80 characters are cut to 63, which leaves room for the ending zero.
    EXPECT_EQ(std::string(FkeyMessages[8]), longText.substr(0, 63));
    // The checks above are EXPECTs, which do not leave the test, so the texts are put back even
    // when one of them fails.
    std::memcpy(FkeyMessages, saved, sizeof saved);
}

TEST_F(Commands, SteeringReductionIsClampedAndAlwaysPrinted)
{
    RunCommand("/speedreduce 3");
    RunCommand("/speedreduce");
    RunCommand("/reducehalf 5");
    // One line comes from setting 3, which is clamped to 1, and the other from the call without a
    // parameter, which reads the held value and prints it. In the same way 5 is raised to 10 for
    // reducehalf.
    EXPECT_EQ(CountShown("speedreduce=1.00"), 2);
    EXPECT_TRUE(Shown("reducehalf=10.00"));
}

TEST_F(Commands, ProgramLinesOf80CharactersAreTooLong)
{
    // The limit counts what follows "/exec ": 79 characters pass and 80 are refused.
    const std::string ok = "/exec " + std::string(79, 'p');
    const std::string tooLong = "/exec " + std::string(80, 'p');
    RunCommand(ok.c_str());
    EXPECT_EQ(ServiceCalls.size(), 1u);
    RunCommand(tooLong.c_str());
    // Still 1, so the longer line was not passed to spawn.
    EXPECT_EQ(ServiceCalls.size(), 1u);
    EXPECT_TRUE(Shown("Parameter is too long"));
}

TEST_F(Commands, CarSetupAndColourChoices)
{
    // FakeSelectedCar stays 0 after "/car", because the fake merely records. Car 2 is therefore a
    // real change and car 0 counts as already selected.
    const int other = 2;
    const std::string code = CarModelTable[other].code;
    const std::string own = CarModelTable[0].code;
    RunCommand(("/car " + code).c_str());
    RunCommand(("/car " + own).c_str());  // already selected: nothing
    EXPECT_EQ(ServiceCalls, std::vector<std::string>{"select car 2"});

    ServiceCalls.clear();
    // Leaves bit 0 alone, so car 2 is refused by name and selectCar is not called.
    FakeAllowedCars = 1u;
    RunCommand(("/car " + code).c_str());
    EXPECT_TRUE(ServiceCalls.empty());
    EXPECT_TRUE(Shown(std::string("This host does not allow you to drive the ") +
                      CarModelTable[other].name));

    RunCommand("/setup fast");
    RunCommand("/colour red");
    EXPECT_TRUE(Shown("Setup was not found"));
    EXPECT_TRUE(Shown("Colour was not found"));
    // The file looked for is the selected car's code, an underscore and the given name. Its
    // presence is what turns the same command from "not found" into a service call; one byte of
    // content is enough.
    WriteFileBytes("data/setups/" + own + "_fast.set", {1});
    WriteFileBytes("data/colours/" + own + "_red.col", {1});
    RunCommand("/setup fast");
    RunCommand("/colour red");
    EXPECT_EQ(ServiceCalls, (std::vector<std::string>{"setup fast", "colours red"}));
    // No such file exists either, yet the error is about the length, so the length is checked
    // before the file is looked for.
    RunCommand("/setup a_name_of_16_chars");
    EXPECT_TRUE(Shown("Name is too long"));
    // Without a valid car there is no code to build the file name from, so the command fails
    // although the file of car 0 is still there.
    FakeSelectedCar = -1;
    ClearMessages();
    RunCommand("/setup fast");
    EXPECT_TRUE(Shown("Unknown car parameter"));
}

TEST_F(Commands, ChatGoesOutAndToTheMessageList)
{
    RunCommand("hello there");
    ASSERT_EQ(ServiceCalls.size(), 1u);
    // 11 characters + 5, rounded up to a multiple of 4.
    EXPECT_EQ(ServiceCalls[0], "chat hello there size 16");
    // One line, not two: chat is shown as chat and is not also kept as a hidden typed line, unlike
    // a command.
    ASSERT_EQ(MessageLineCount(), 1);
    EXPECT_NE(std::string(MessageLineText(0)).find("hello there"), std::string::npos);
    EXPECT_EQ(CurrentMessages[0].colour, MSG_COLOUR_CHAT);
}

TEST_F(Commands, ChatPacketLayout)
{
    // Four bytes longer than the largest packet and filled with 0xEE, so that a write past the end
    // shows.
    uint8_t packet[CHAT_PACKET_MAX + 4];
    std::memset(packet, 0xEE, sizeof packet);
    EXPECT_EQ(BuildChatPacket(packet, "abc"), 8);
    // Byte 0 is 1, byte 1 is the packet size and the text starts at byte 4. For "abc" that is 3 +
    // 5 = 8, already a multiple of 4.
    const uint8_t expected[8] = {1, 8, 0, 0, 'a', 'b', 'c', 0};
    EXPECT_EQ(std::memcmp(packet, expected, 8), 0);
    // Longer than a packet can hold: the size stops at CHAT_PACKET_MAX and the text is cut so that
    // its last byte is still a zero.
    const std::string longText(200, 'z');
    EXPECT_EQ(BuildChatPacket(packet, longText.c_str()), CHAT_PACKET_MAX);
    EXPECT_EQ(packet[1], CHAT_PACKET_MAX);
    EXPECT_EQ(packet[CHAT_PACKET_MAX - 1], 0) << "the text ends inside the packet";
    EXPECT_EQ(packet[CHAT_PACKET_MAX], 0xEE) << "wrote past the packet";
}

TEST_F(Commands, UnknownCommandsSaySoGoToTheHostCommandsOrToTheHost)
{
    // Without host commands the line is unknown.
    CommandServices.hostCommand = nullptr;
    // The line gets its error from the interpreter here, since no host service is there to ask.
    RunCommand("/bogus 1");
    EXPECT_TRUE(Shown("Unknown command"));
    InstallFakeServices();

    // The host commands: not one of theirs (sent as chat), done, or a reply to show.
    ServiceCalls.clear();
    RunCommand("/bogus 2");
    // With result 0 the host service is asked first and the line then goes out as chat: 8
    // characters + 5 = 13, rounded up to 16.
    EXPECT_EQ(ServiceCalls, (std::vector<std::string>{"host /bogus 2", "chat /bogus 2 size 16"}));
    ServiceCalls.clear();
    FakeHostResult = 1;
    RunCommand("/laps=5");
    // Result 1 ends the matter, so no chat packet follows.
    EXPECT_EQ(ServiceCalls, std::vector<std::string>{"host /laps=5"});
    // "Unknown command" is already on the list from the first part of the test; without clearing
    // it the check below would pass on that old line.
    ClearMessages();
    FakeHostResult = 2;
    RunCommand("/kick nobody");
    EXPECT_TRUE(Shown("Unknown command"));

    // A multiplayer guest sends it to the host as chat text.
    ServiceCalls.clear();
    MpModeOn = 1;
    RunCommand("/kick nobody");
    // The host service is installed but is not asked on a guest. The size is 12 + 5 = 17, rounded
    // up to 20.
    EXPECT_EQ(ServiceCalls, std::vector<std::string>{"chat /kick nobody size 20"});
    // "spec" with a name of no player goes on the same way.
}

TEST_F(Commands, OutsideLinesMayNotStartProgramsOrTouchFiles)
{
    struct Case {
        const char* word;
        const char* argument;
        bool localOnly;
    };
    // The argument can decide as well as the word: "view" is local-only with "save" but not with
    // "driver". Upper case makes no difference.
    const Case table[] = {
        {"run", "x", true},        {"log", "x", true},     {"exec", "x", true},
        {"wait", "x", true},       {"loadkb", "x", true},  {"savekb", "x", true},
        {"player", "x", true},     {"VIEW", "SAVE", true}, {"EXEC", "x", true},
        {"view", "driver", false}, {"echo", "x", false},   {"say", "x", false},
        {"ff", "10", false},       {"car", "XRT", false},
    };
    for (const Case& c : table)
        EXPECT_EQ(CommandIsLocalOnly(c.word, c.argument), c.localOnly) << c.word;

    // Beyond the direct commands, the list covers a command wrapped in "/say" and one stored in a
    // function-key text, which would otherwise run later as if typed here.
    const char* refused[] = {"/exec prog",      "/wait prog", "/log x.txt",
                             "/savekb k",       "/run s",     "//s",
                             "/say /exec prog", "/view save", "/ctrlf 1 /exec prog"};
    for (const char* line : refused) {
        ClearMessages();
        RunOutsideCommand(line);
        EXPECT_TRUE(ServiceCalls.empty()) << line;
        // The typed line comes first and the refusal last. A wrapped command may add lines between
        // them, so this asks for at least two and the next check looks at the last.
        ASSERT_GE(Lines().size(), 2u) << line;
        EXPECT_NE(Lines().back().find("local user only"), std::string::npos) << line;
    }
    // Being outside does not block a line as such: a command that is not local-only reaches its
    // service.
    RunOutsideCommand("/view driver");
    EXPECT_EQ(ServiceCalls, std::vector<std::string>{"view 3"});
    // The same lines still run for the local user afterwards.
    ServiceCalls.clear();
    RunCommand("/exec prog");
    EXPECT_EQ(ServiceCalls, std::vector<std::string>{"exec [prog]"});
}

TEST_F(Commands, AKeyPressedFromOutsideRunsItsFunctionKeyTextAsOutside)
{
    // The key handler runs a function-key text at once, inside the press.
    CommandServices.injectKey = [](int, int, int, int) { RunCommand("/exec prog"); };
    // The nested RunCommand is an ordinary local call by itself, so the refusal proves that the
    // outside state lasts through the service call made by "/ctrl".
    RunOutsideCommand("/ctrl x");
    EXPECT_TRUE(ServiceCalls.empty());
    EXPECT_NE(Lines().back().find("local user only"), std::string::npos);
    // The same press from the local user runs the program, so the outside state ended with the
    // outer call.
    RunCommand("/ctrl x");
    EXPECT_EQ(ServiceCalls, std::vector<std::string>{"exec [prog]"});
}

TEST_F(Commands, RaceCommandsFollowTheRaceRecord)
{
    auto race = std::make_unique<RaceRecord>();
    // MaxPlayers and AiNames are globals that SetUp leaves alone; both are put back at the end of
    // the test.
    const int savedMax = MaxPlayers;
    AiNameRecord names[AI_NAME_COUNT];
    std::memcpy(names, AiNames, sizeof names);
    DefaultAiNames();
    // With one driver in the race this leaves exactly one free place, so joins pass now and fail
    // once PlayerCount becomes 2.
    MaxPlayers = 2;
    FakeHostResult = 1;  // the host commands take what reaches them
    CurrentRace = race.get();
    // "AI 1" drives already: the next free name is taken.
    race->PlayerCount = 1;
    std::snprintf(race->Slots[0].Join.Name, 24, "%s", AiNames[0].Name);
    race->Slots[0].Join.Type = PLAYER_LOCAL_AI;

    struct Case {
        const char* line;
        std::vector<std::string> calls;
        const char* error;  // null: none
    };
    // These strings must stay alive through the loop, because some cases keep a pointer from
    // c_str() and not a copy.
    const std::string second = std::string("add ai ") + AiNames[1].Name;
    const std::string third = std::string("/ai ") + AiNames[2].Name;
    const std::string first = std::string("/AI ") + AiNames[0].Name;
    const Case cases[] = {
        {"/ai", {second}, nullptr},
        {third.c_str(), {"add ai " + std::string(AiNames[2].Name)}, nullptr},
        {first.c_str(), {}, "Driver already in race"},
        {"/ai nobody", {}, "Unknown AI driver"},
        {"/join", {"join"}, nullptr},
        {"/spec", {}, "Driver is not in race"},
        // A name that matches no player goes on to the host commands.
        {"/spec nobody", {"host /spec nobody"}, nullptr},
        {"/leave", {}, "Command is for multiplayer guests"},
    };
    for (const Case& c : cases) {
        ServiceCalls.clear();
        ClearMessages();
        RunCommand(c.line);
        EXPECT_EQ(ServiceCalls, c.calls) << c.line;
        if (c.error)
            EXPECT_TRUE(Shown(c.error)) << c.line;
        else
            EXPECT_EQ(Lines().size(), 1u) << c.line << ": " << Lines().back();
    }

    ClearMessages();
    // The count now equals MaxPlayers, so both the AI driver and the local player are refused,
    // which gives the same message twice.
    race->PlayerCount = 2;
    RunCommand("/ai");
    RunCommand("/join");
    EXPECT_EQ(CountShown("Race is full"), 2);
    // The race is still full, so this also shows that the full race does not hide the
    // dedicated-host refusal.
    DedicatedLevel = 1;
    RunCommand("/ai");
    EXPECT_TRUE(Shown("Command is not for dedicated host"));
    EXPECT_TRUE(ServiceCalls.empty());

    // The record is freed when the test ends, so the global pointer must be cleared before that;
    // TearDown does not do it.
    CurrentRace = nullptr;
    MaxPlayers = savedMax;
    std::memcpy(AiNames, names, sizeof names);
}

TEST_F(Commands, SayNestsAtMost16Deep)
{
    std::string line;
    // Exactly the allowed number of "/say" words, so the innermost "/echo" still runs.
    for (int i = 0; i < SCRIPT_DEPTH_MAX; i++)
        line += "/say ";
    RunCommand((line + "/echo sixteen").c_str());
    EXPECT_TRUE(Shown("sixteen"));
    // A line from outside of any length must not run the interpreter into the stack's end.
    std::string deep;
    // Half a million characters of nesting. It must end in an ordinary error at the depth limit,
    // long before the inner "/echo" is reached.
    for (int i = 0; i < 100000; i++)
        deep += "/say ";
    ClearMessages();
    RunOutsideCommand((deep + "/echo too deep").c_str());
    EXPECT_FALSE(Shown("too deep"));
    EXPECT_TRUE(Shown("Parameter is not valid"));
}

TEST_F(Commands, NumberAndLetterArguments)
{
    int number = -1;
    char field[8];
    std::memset(field, '#', sizeof field);
    // The field size of 6 includes the ending zero, so five letters are kept and byte 6 keeps its
    // filler.
    EXPECT_EQ(ParseNumberArg("12   abcdefghij", &number, field, 6), 0);
    EXPECT_EQ(number, 12);
    EXPECT_STREQ(field, "abcde");
    EXPECT_EQ(field[6], '#');
    // 0 means both parts were read, and 41 that the second one is missing.
    EXPECT_EQ(ParseNumberArg("12", &number, field, 6), 41);
    // A number too large for an int stops at 2147483647 instead of wrapping, and one without
    // digits reads as 0; neither counts as an error.
    EXPECT_EQ(ParseNumberArg("99999999999999 x", &number, field, 6), 0);
    EXPECT_EQ(number, 2147483647);
    EXPECT_EQ(ParseNumberArg("x y", &number, field, 6), 0);
    EXPECT_EQ(number, 0);
    char letter = 0;
    EXPECT_EQ(ParseLetterArg("q horn", &letter, field, 6), 0);
    EXPECT_EQ(letter, 'Q');
    // 47 is the answer when the first part is more than a single letter.
    EXPECT_EQ(ParseLetterArg("qq horn", &letter, field, 6), 47);
    EXPECT_EQ(ParseLetterArg("q", &letter, field, 6), 41);
}

TEST_F(Commands, LocalAddresses)
{
    const char* local[] = {"127.0.0.1", "10.1.2.3", "172.16.0.1", "172.31.255.255", "192.168.0.10"};
    const char* other[] = {"8.8.8.8", "172.32.0.1", "172.15.0.1", "192.169.0.1", "127.0.0.2",
                           "10.1.2",  "10.1.2.3x",  "10.-1.2.3",  "10.1.2.300",  ""};
    for (const char* a : local)
        EXPECT_TRUE(IsLocalAddress(a)) << a;
    for (const char* a : other)
        EXPECT_FALSE(IsLocalAddress(a)) << a;
}

// ---- scripts ----

TEST_F(Commands, ScriptThatRunsItselfStopsAtDepth16AndOuterLevelsGoOn)
{
    // The script calls itself before its echo, so all levels open first and the echoes come as
    // they close.
    WriteScript("self", "run self\necho after\n");
    RunCommand("/run self");
    EXPECT_EQ(CountShown("Too many scripts"), 1);
    // The refused run is an error of one line, not of the script: each of the 16 open levels goes
    // on to its second line.
    EXPECT_EQ(CountShown("after"), SCRIPT_DEPTH_MAX);
    // Each level gives its count back, so a later script starts from zero again.
    EXPECT_EQ(ScriptDepth, 0);
}

TEST_F(Commands, ScriptLineOf95CharactersRunsAnd96StopsTheScript)
{
    // "/echo " and 89 characters: 95 with the slash.
    const std::string text95 = std::string(89, 'a');
    // One character more makes 96 with the slash. The script line is written without one, but the
    // added slash counts toward the limit.
    const std::string text96 = std::string(90, 'b');
    WriteScript("long", "echo " + text95 + "\necho " + text96 + "\necho not reached\n");
    RunScript("long");
    EXPECT_TRUE(Shown(text95));
    EXPECT_FALSE(Shown(text96));
    // Unlike a command that fails, a line that is too long ends the whole script, so the third
    // line does not run.
    EXPECT_TRUE(Shown("long : line 2 is too long"));
    EXPECT_FALSE(Shown("not reached"));
}

TEST_F(Commands, ScriptLinesCommentsAndErrors)
{
    // Covers the forms a line may take: with or without a slash, blanks around it, "\r\n" or "\n"
    // endings, a "//" comment, a lone slash, an empty line, a control character that is dropped,
    // and a last line without a line end.
    WriteScript("lines", "echo without slash\r\n"
                         "  \t/echo with slash  \r\n"
                         "//echo a comment\n"
                         "/\n"
                         "\n"
                         "view nowhere\n"
                         "ECHO go\x01on\n"
                         "axis 1 warp");
    RunCommand("/run lines");
    const std::vector<std::string> expected = {
        "/run lines", "without slash",
        "with slash", "lines : line 6 - Parameter is not valid",
        "goon",       "lines : line 8 - Unknown axis function",
    };
    EXPECT_EQ(Lines(), expected);
}

TEST_F(Commands, ScriptFilesThatAreMissingEmptyOrTooLong)
{
    RunCommand("/run missing");
    EXPECT_TRUE(Shown("Could not load file : ^Ldata\\script\\missing.zyn"));
    WriteScript("empty", "");
    RunScript("empty");
    EXPECT_TRUE(Shown("Script is empty"));
    // One byte over the limit, while the "full" script below is exactly at it: its "echo end"
    // takes the last 8 bytes and must still run.
    WriteScript("big", std::string(SCRIPT_BYTES_MAX + 1, '\n'));
    RunScript("big");
    EXPECT_TRUE(Shown("Script is too long"));
    WriteScript("full", std::string(SCRIPT_BYTES_MAX - 8, '\n') + "echo end");
    RunScript("full");
    EXPECT_TRUE(Shown("end"));
    // From a script the missing file is named in the script's error.
    WriteScript("outer", "run missing\n");
    // Here the error comes in the outer script's line form and with another wording than for a
    // typed "/run".
    RunScript("outer");
    EXPECT_TRUE(Shown("outer : line 1 - Can't open : data\\script\\missing.zyn"));
}

TEST_F(Commands, ScriptsSendChatThroughSayUnderTheFloodLimit)
{
    WriteScript("talk", "say hello all\n/me waves\n");
    // A guest's second line at the same moment is refused; the host is never limited.
    RunScript("talk");
    // The clock does not move during the test, so "/me waves" falls within the wait that "hello
    // all" started. The size is 9 + 5 = 14, rounded up to 16.
    EXPECT_EQ(ServiceCalls, std::vector<std::string>{"chat hello all size 16"});
    ServiceCalls.clear();
    // The same script at the same moment now sends both lines, although a chat line was accepted
    // just before.
    IsHost = 1;
    RunScript("talk");
    EXPECT_EQ(ServiceCalls,
              (std::vector<std::string>{"chat hello all size 16", "chat /me waves size 16"}));
    EXPECT_TRUE(ShownPart("waves"));
}

}  // namespace
