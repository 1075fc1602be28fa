// The setup screen's grid files, its connection list and the actions on a connection: what
// they send, what they refuse and what they leave alone.
#include "screens/setupconns.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/messagelists.h"
#include "common/testfiles.h"
#include "core/cartable.h"
#include "core/messages.h"
#include "core/session.h"
#include "physics/car.h"
#include "physics/setup.h"
#include "platform/os/folders.h"
#include "race/packettypes.h"
#include "race/racerecord.h"
#include "screens/racesetup.h"
#include "track/world.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/language.h"
#include "ui/screen.h"

namespace {

using ScPacket = std::vector<uint8_t>;

// What the code under test handed to the hooks, in call order and split by route, so a test can
// check the route as well as the bytes. offeredCleared stays at -1 until ClearSetupOffered is
// called, since 0 is a valid connection index.
struct ScSent {
    std::vector<ScPacket> queued, toHost, direct;
    int bundles = 0;
    int offeredCleared = -1;
};
ScSent scSent;

// ScSetConns fills this many entries whatever the count asked for, so an index just past
// scConnCount still finds plausible data in the array. Only the range check in the Conn hook keeps
// it out.
constexpr int kScMaxConns = 48;
SetupConnInfo scConns[kScMaxConns];
int scConnCount = 1;
int scRaceScreen = 0;

ScPacket ScBytes(const uint8_t* bytes, int length)
{
    return ScPacket(bytes, bytes + length);
}

// Starts from an empty record and an empty hook table, then sets the hooks the tests rely on. The
// lambdas capture nothing and read the file-level variables at each call, so a test may change
// scConns or scRaceScreen after the hooks are in place.
void ScInstallHooks()
{
    scSent = ScSent();
    SetupConnHooks = SetupConnHookTable{};
    SetupConnHooks.ConnCount = [] { return scConnCount; };
    SetupConnHooks.Conn = [](int index, SetupConnInfo& out) {
        // A refused index leaves out untouched and returns false, which is how the callers learn
        // that the connection does not exist.
        if (index < 0 || index >= scConnCount)
            return false;
        out = scConns[index];
        return true;
    };
    SetupConnHooks.ClearSetupOffered = [](int index) { scSent.offeredCleared = index; };
    SetupConnHooks.QueueGamePacket = [](const uint8_t* b, int n) {
        scSent.queued.push_back(ScBytes(b, n));
    };
    SetupConnHooks.SendGameBundle = [](int) { ++scSent.bundles; };
    SetupConnHooks.SendToHost = [](const uint8_t* b, int n) {
        scSent.toHost.push_back(ScBytes(b, n));
    };
    SetupConnHooks.SendDirectPacket = [](int conn, const uint8_t* b, int n) {
        ScPacket p = ScBytes(b, n);
        // The target connection goes in front of the packet's own bytes, so one comparison covers
        // both: a vote sent to connection 0 is recorded as 0, PKT_VOTE and the rest.
        p.insert(p.begin(), uint8_t(conn));
        scSent.direct.push_back(p);
    };
    SetupConnHooks.RaceScreenRuns = [] { return scRaceScreen; };
}

// Resets every entry, including flags a test set earlier, so Admin or SetupOffered must be set
// after this call. Connection 0 comes out as an admin and the others do not.
void ScSetConns(int count, int local)
{
    scConnCount = count;
    LocalConnIndex = local;
    for (int i = 0; i < kScMaxConns; ++i) {
        scConns[i] = SetupConnInfo();
        // Index 3 gets id 9, so a packet that carried the index in place of the id would fail its
        // comparison. The largest id is 47 * 3 = 141, which still fits the byte.
        scConns[i].Ucid = uint8_t(i * 3);  // ids other than the indexes
        std::snprintf(scConns[i].Nickname, 24, "Guest %d", i);
        std::snprintf(scConns[i].UserName, sizeof scConns[i].UserName, "user%d", i);
    }
    scConns[0].Admin = 1;
}

Screen* ScOwnerFrame(Screen* self)
{
    ScreenRunChild(self);
    return self;
}

// The texts of the buttons built since the last reset, with their heights.
struct ScButton {
    std::string text;
    float height;
    bool clickable;
};
// The texts are copied, so the result stays valid after ButtonsReset. A button without text is
// listed with an empty one, which keeps the list as long as the button table.
std::vector<ScButton> ScButtons()
{
    std::vector<ScButton> out;
    for (int i = 0; i < ButtonCount; ++i) {
        const Button& b = Buttons[i];
        const char* text = reinterpret_cast<const char*>(b.text);
        out.push_back({text ? text : "", b.y2 - b.y1, b.callback != nullptr});
    }
    return out;
}

int ScCount(const std::vector<ScButton>& buttons, const char* text)
{
    int n = 0;
    for (const ScButton& b : buttons)
        n += b.text == text;
    return n;
}

// Messages are read by index with the latest at the end. With no message the result is empty, so a
// comparison fails instead of reading a null pointer.
std::string ScLastMessage()
{
    const int n = MessageLineCount();
    const char* text = n > 0 ? MessageLineText(n - 1) : nullptr;
    return text ? text : "";
}

// A file that cannot be opened reads as empty, so a test that needs the contents must check the
// size or compare with known bytes.
std::string ScFileBytes(const char* path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace

// Each test gets its own folders, hooks, world and race record. The program's globals point into
// objects the fixture owns, so TearDown clears them before those objects are destroyed.
class SetupConns : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the folders below, whose paths are relative; TearDown gives it up last.
        dir = std::make_unique<ScopedWorkDir>();
        std::string error;
        ASSERT_TRUE(MakeFolder("data", &error)) << error;
        ASSERT_TRUE(MakeFolder("data/grids", &error)) << error;
        ASSERT_TRUE(MakeFolder("data/setups", &error)) << error;
        ScInstallHooks();
        ScSetConns(1, 0);
        scRaceScreen = 0;
        EmptyMessageLists();
        world = std::make_unique<World>();
        std::snprintf(world->TrackName, sizeof world->TrackName, "Test Venue");
        // Room for more drivers than the grid tests add, so loading a grid of two has no reason to
        // remove anyone.
        world->StartPositionCount = 8;
        TrackWorld = world.get();
        race = std::make_unique<RaceRecord>();
        RaceRecordInit(*race, 0);
        CurrentRace = race.get();
        ScreenInit(&owner, nullptr, ScOwnerFrame, nullptr, nullptr, nullptr, 1);
        HostFlags = 0;
        // Together with IsHost 0 this makes the local program a guest in a multiplayer session, so
        // its requests have to go out as packets.
        MpModeOn = 1;
        IsHost = 0;
        ButtonsReset();
    }
    void TearDown() override
    {
        DialogsReset();
        GraphicsWanted = 0;
        RaceSetupScreenPtr = nullptr;
        // The slots hold plain pointers to the cars RaceWithDriver allocates, so they are freed
        // here, while the race record still exists. Slots without a car hold null, which delete
        // accepts.
        for (PlayerSlot& slot : race->Slots) {
            delete slot.Car;
            slot.Car = nullptr;
        }
        CurrentRace = nullptr;
        TrackWorld = nullptr;
        SetupConnHooks = SetupConnHookTable{};
        LocalConnIndex = 0;
        MpModeOn = 0;
        IsHost = 0;
        ButtonsReset();
        dir.reset();
    }

    // Appends at PlayerCount without checking for a full grid. Player ids start at 1, so the first
    // driver has id 1 in slot 0. The returned reference points into the race record, so it names
    // the slot and not the driver once slots are removed.
    PlayerSlot& AddAi(const char* name, int carIndex, int laps = 0)
    {
        PlayerSlot& slot = race->Slots[race->PlayerCount];
        slot = PlayerSlot{};
        slot.Join.Type = PLAYER_LOCAL_AI;
        slot.Join.PlayerId = uint8_t(race->PlayerCount + 1);
        std::snprintf(slot.Join.Name, sizeof slot.Join.Name, "%s", name);
        std::snprintf(slot.Look.CarName, sizeof slot.Look.CarName, "%s",
                      CarModelTable[carIndex].name);
        std::snprintf(slot.Look.Colour.skin, sizeof slot.Look.Colour.skin, "DEFAULT");
        slot.Look.Setup[12] = 30;
        // Set on every call, so the last driver added decides the race length: adding one without
        // laps puts it back to 0.
        race->LapsCode = uint8_t(laps);
        ++race->PlayerCount;
        return slot;
    }
    // A race screen running over the setup screen, conns connections with the local one at
    // local, and a driver of connection conn (named as it) in a car.
    PlayerSlot& RaceWithDriver(int conns, int local, int conn, int type)
    {
        GraphicsWanted = 1;
        scRaceScreen = 1;
        RaceSetupScreenPtr = &screen;
        ScSetConns(conns, local);
        // Has to match the nickname ScSetConns gave this connection, so that driver and connection
        // agree by name as well as by Conn.
        char name[24];
        std::snprintf(name, sizeof name, "Guest %d", conn);
        PlayerSlot& slot = AddAi(name, 19);
        // Replaces the AI type AddAi has just set.
        slot.Join.Type = uint8_t(type);
        slot.Join.Conn = uint8_t(conn);
        slot.Car = new Car;
        return slot;
    }
    // Name and car in slot order, such as "Alpha/" followed by the car's name, so comparing two
    // lists shows a lost, swapped or changed driver.
    std::vector<std::string> GridNames() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < race->PlayerCount; ++i)
            out.push_back(std::string(race->Slots[i].Join.Name) + "/" +
                          race->Slots[i].Look.CarName);
        return out;
    }

    std::unique_ptr<ScopedWorkDir> dir;
    std::unique_ptr<World> world;
    std::unique_ptr<RaceRecord> race;
    Screen owner;
    RaceSetupScreen screen;
};

// A grid saved under a name comes back whole with its race length; a remove-all start check
// is not needed on a track with room for it.
TEST_F(SetupConns, GridSavedAndLoadedBack)
{
    AddAi("Alpha", 19);
    AddAi("Bravo", 0, 12);
    const std::vector<std::string> before = GridNames();
    // Through the two file dialogs the buttons open.
    GraphicsWanted = 1;
    // Opens the dialog with value 1 to save or 0 to load, then answers it. A failed ASSERT in here
    // leaves only the lambda; the test itself goes on.
    const auto answer = [&](int value, const char* title, int kind, const char* name) {
        GridFileButton(&owner, 1, value);
        ASSERT_EQ(owner.child, &TheEntryDialog) << title;
        EXPECT_STREQ(TheEntryDialog.title, title);
        EXPECT_EQ(TheEntryDialog.kind, kind) << title;
        EXPECT_STREQ(TheEntryDialog.pattern, "data\\grids\\%s.rac");
        // Copied out first because the dialog is reset before the answer is given, as if it had
        // closed.
        const EntryCallback callback = TheEntryDialog.callback;
        DialogsReset();
        owner.child = nullptr;
        callback(&owner, name, 0);
    };
    answer(1, "Enter name of start grid to save", ENTRY_SAVE, "weekend");
    ASSERT_TRUE(std::filesystem::exists("data/grids/weekend.rac"));
    EXPECT_EQ(MessageLineCount(), 0);

    // Grid and race length are both changed after the save, so the old values can come back only
    // from the file.
    RemovePlayerSlot(*race, 1);
    race->LapsCode = 3;
    answer(0, "Select start grid to load", ENTRY_LOAD, "weekend");
    EXPECT_EQ(GridNames(), before);
    EXPECT_EQ(race->LapsCode, 12);
    EXPECT_EQ(race->SelectedSlot, -1);
    EXPECT_STREQ(race->Track, "Test Venue");
    for (const ScPacket& p : scSent.queued)
        EXPECT_NE(p[0], PKT_GRID) << "nothing removed";
}

// A grid file that is missing, not a grid, cut short or named with a path leaves the grid as
// it was and says why.
TEST_F(SetupConns, BadGridFileLeavesTheGrid)
{
    AddAi("Alpha", 19);
    AddAi("Bravo", 0);
    GridSaveChosen("whole");
    const std::string whole = ScFileBytes("data/grids/whole.rac");
    // The short file is the first 300 bytes of this one. If the whole were no longer than that,
    // nothing would be cut off and the case would test a good file.
    ASSERT_GT(whole.size(), 300u);
    {
        // Each stream is a temporary that ends with its statement, so the file is flushed and
        // closed before it is loaded.
        std::ofstream("data/grids/short.rac", std::ios::binary) << whole.substr(0, 300);
        std::ofstream("data/grids/other.rac", std::ios::binary) << "NOTAGRIDFILE";
    }
    RemovePlayerSlot(*race, 1);
    race->LapsCode = 7;
    const std::vector<std::string> before = GridNames();
    // The last name leads back to the good whole.rac, so it must be refused for the path in it and
    // not because the file is missing.
    for (const char* name : {"missing", "other", "short", "../grids/whole"}) {
        EmptyMessageLists();
        GridLoadChosen(name);
        EXPECT_EQ(GridNames(), before) << name;
        EXPECT_EQ(race->LapsCode, 7) << name;
        EXPECT_GT(MessageLineCount(), 0) << name;
    }
    EmptyMessageLists();
    GridSaveChosen("../outside");
    EXPECT_GT(MessageLineCount(), 0);
    EXPECT_FALSE(std::filesystem::exists("data/outside.rac"));
}

// Rows keep 0.05 up to 24 connections and shrink to fit beyond; the kick and ban columns show
// for an admin or when the host lets guests vote, never on the admins' own rows.
TEST_F(SetupConns, ConnectionListRowsAndColumns)
{
    // The rows share a height of 24 * 0.05 = 1.2 once there are more than 24: 1.2 / 30 = 0.04 and
    // 1.2 / 48 = 0.025.
    const std::pair<int, float> heights[] = {{1, 0.05f}, {24, 0.05f}, {30, 0.04f}, {48, 0.025f}};
    for (const auto& [count, height] : heights)
        EXPECT_FLOAT_EQ(ConnectionRowHeight(count), height) << count;

    ScSetConns(30, 2);
    DrawConnectionList(screen, -0.6f, 1.0f);
    std::vector<ScButton> shown = ScButtons();
    EXPECT_EQ(ScCount(shown, "Guest 29"), 1);
    for (const ScButton& b : shown)
        if (b.text == "Guest 5")
            EXPECT_FLOAT_EQ(b.height, 0.04f);

    struct Case {
        bool localAdmin;
        uint32_t flags;
        int kicks;
    };
    // Of 5 connections: the host's (admin) and the local one's rows never offer them.
    const Case cases[] = {{false, 0, 0}, {false, HOST_VOTE, 3}, {true, 0, 3}};
    for (const Case& c : cases) {
        // The button table keeps growing until it is reset, so without this the counts of one case
        // would add to the next.
        ButtonsReset();
        ScSetConns(5, 2);
        scConns[2].Admin = c.localAdmin ? 1 : 0;
        HostFlags = c.flags;
        DrawConnectionList(screen, -0.6f, 1.0f);
        shown = ScButtons();
        EXPECT_EQ(ScCount(shown, "kick"), c.kicks) << c.localAdmin << " " << c.flags;
        EXPECT_EQ(ScCount(shown, "ban"), c.kicks) << c.localAdmin << " " << c.flags;
        EXPECT_EQ(ScCount(shown, "Connections (5)"), 1);
    }
}

// An admin asks first and sends the kick or ban to the host; anyone else votes straight to
// the host; a "no" sends nothing.
TEST_F(SetupConns, KickAndBanByAdminOrVote)
{
    GraphicsWanted = 1;
    RaceSetupScreenPtr = &screen;
    ScSetConns(4, 1);
    scConns[1].Admin = 1;
    KickClicked(&owner, 1, 3);
    ASSERT_EQ(owner.child, &TheMessageDialog);
    EXPECT_STREQ(TheMessageDialog.text, "Kick guest Guest 3^8? (user3^8)");
    EXPECT_TRUE(scSent.toHost.empty()) << "not before the answer";
    TheMessageDialog.callback(&owner, 0, 0);
    DialogsReset();
    owner.child = nullptr;
    BanClicked(&owner, 1, 2);
    ASSERT_EQ(owner.child, &TheEntryDialog);
    // The same callback is answered twice to compare two entries: "3" is sent as 3, and the
    // negative "-5" is sent as 0.
    TheEntryDialog.callback(&owner, "3", 0);
    TheEntryDialog.callback(&owner, "-5", 0);
    // The second byte is the connection's id, 9 for index 3 and 6 for index 2. The third is 0 for
    // the kick and 1 for the ban, and the last is the number entered.
    const std::vector<ScPacket> expectedHost = {
        {PKT_ADMIN_BAN, 9, 0, 0}, {PKT_ADMIN_BAN, 6, 1, 3}, {PKT_ADMIN_BAN, 6, 1, 0}};
    EXPECT_EQ(scSent.toHost, expectedHost);
    DialogsReset();
    owner.child = nullptr;

    // The same two clicks without admin rights now open no dialog and leave as votes at once.
    scConns[1].Admin = 0;
    KickClicked(&owner, 1, 3);
    BanClicked(&owner, 1, 2);
    EXPECT_EQ(owner.child, nullptr);
    // The leading 0 is the target connection added by the hook. After the packet type comes 1 for
    // a kick or 2 for a ban, then the id.
    const std::vector<ScPacket> expectedVotes = {{0, PKT_VOTE, 1, 9, 0}, {0, PKT_VOTE, 2, 6, 0}};
    EXPECT_EQ(scSent.direct, expectedVotes);
}

// Saving a setup another driver offered: a name in use is refused and nothing is written; a
// new name writes the file and the offer is done.
TEST_F(SetupConns, OfferedSetupSavedUnderANewNameOnly)
{
    PlayerSlot& slot = RaceWithDriver(3, 0, 2, PLAYER_REMOTE_HUMAN);
    scConns[2].SetupOffered = 1;
    slot.Car->Setup.rearWing = 7;
    slot.Car->Setup.steerLock = 30;
    {
        // The answer below is just "taken": the prefix is added to the name entered, so the check
        // for a used name has to look at the full file name.
        std::ofstream("data/setups/VMA_taken.set", std::ios::binary) << "mine";
    }
    SaveOfferedSetup(&owner, 1, 2);
    ASSERT_EQ(owner.child, &TheEntryDialog);
    EXPECT_STREQ(TheEntryDialog.title, "Name of SETUP to SAVE");
    const EntryCallback answer = TheEntryDialog.callback;
    DialogsReset();
    owner.child = nullptr;
    EmptyMessageLists();

    answer(&owner, "taken", 0);
    EXPECT_STREQ(TheMessageDialog.text, "Name is already used");
    EXPECT_EQ(ScFileBytes("data/setups/VMA_taken.set"), "mine");
    // The refused name leaves the offer open, so the same callback can be answered again with
    // another name.
    EXPECT_EQ(scSent.offeredCleared, -1);
    DialogsReset();
    owner.child = nullptr;

    answer(&owner, "fresh", 0);
    // Zeroed first, so the 7 checked below must have come from the file.
    CarSetup read = {};
    ASSERT_TRUE(SetupLoad(read, "data/setups/VMA_fresh.set"));
    EXPECT_EQ(read.rearWing, 7);
    EXPECT_EQ(ScLastMessage(), "Saved setup");
    EXPECT_EQ(scSent.offeredCleared, 2);
}

// A connection index outside the table does nothing: no packet, no dialog, no line.
TEST_F(SetupConns, OutOfRangeIndexesAreIgnored)
{
    const PlayerSlot& own = RaceWithDriver(3, 1, 1, PLAYER_LOCAL_HUMAN);
    // The local connection is an admin with a driver of its own, so lacking rights cannot be why
    // nothing happens.
    scConns[1].Admin = 1;
    const ButtonCallback actions[] = {ConnNameClicked, KickClicked,      BanClicked, OfferTakeOver,
                                      RequestTakeOver, SaveOfferedSetup, ViewConnCar};
    for (ButtonCallback action : actions)
        for (intptr_t index : {intptr_t(-1), intptr_t(3), intptr_t(1000)})
            for (intptr_t click : {intptr_t(1), intptr_t(2)}) {
                action(&owner, click, index);
                EXPECT_EQ(owner.child, nullptr) << index;
            }
    EXPECT_TRUE(scSent.queued.empty());
    EXPECT_TRUE(scSent.toHost.empty());
    EXPECT_TRUE(scSent.direct.empty());
    EXPECT_EQ(scSent.bundles, 0);
    EXPECT_EQ(MessageLineCount(), 0);

    // In range, the take-over offer sends the timing state first, then the offer.
    OfferTakeOver(&owner, 1, 2);
    ASSERT_EQ(scSent.queued.size(), 2u);
    EXPECT_EQ(scSent.queued[0].size(), size_t(PKT_TIMING_STATE_BYTES));
    EXPECT_EQ(scSent.queued[0][0], PKT_TIMING_STATE);
    EXPECT_EQ(scSent.queued[0][1], own.Join.PlayerId);
    // The third byte is 6, the id of connection 2, and not its index.
    EXPECT_EQ(scSent.queued[1], (ScPacket{PKT_TAKE_OVER, 2, 6, 0}));
    // Both packets are queued before a single send, so they leave in the same bundle.
    EXPECT_EQ(scSent.bundles, 1);
}
