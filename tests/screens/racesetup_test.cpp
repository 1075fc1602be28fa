// The race setup screen offline over a written venue and car: the local driver joins and AI
// drivers are added through the game stream (a slot shows only after its tick has run), the
// race settings step within their bounds, GO marks the local connection ready and the start
// packet enters the race screen, the grid is saved at close and read back at the next open,
// and the idle rebase keeps the tick counters small without stopping the stream.
#include "screens/racesetup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/startup.h"
#include "app/worldrun.h"
#include "common/venuefolder.h"
#include "core/cartable.h"
#include "core/gametime.h"
#include "core/messages.h"
#include "core/session.h"
#include "core/tracktable.h"
#include "net/bundle.h"
#include "net/connrecord.h"
#include "net/hostsetup.h"
#include "net/packets.h"
#include "net/session.h"
#include "net/setupsession.h"
#include "net/synccheck.h"
#include "physics/carfile.h"
#include "platform/window/window.h"
#include "race/aidriver.h"
#include "race/ainames.h"
#include "race/packetqueue.h"
#include "race/racerecord.h"
#include "race/racingline.h"
#include "race/session.h"
#include "racescreen/racescreen.h"
#include "racescreen/raceservices.h"
#include "screens/menusettings.h"
#include "screens/setupservices.h"
#include "screens/trackscreen.h"
#include "track/world.h"
#include "ui/buttons.h"
#include "ui/clickfixture.h"
#include "zyndata/car_file.h"
#include "zyndata/default_cars.h"
#include "zyndata/racingline_file.h"

namespace {

char setupCar[32];
int setupSkill = 2;
int setupMpFlags = 0;
int setupLighting = 0;
uint8_t setupPit[4] = {50, 50, 30, 1};

// The race screen as the setup sees it: entered, run and left.
int fakeRaceScreen = 0;
int raceEntries = 0;
Screen* raceParent = nullptr;

Screen* SetupOwnerFrame(Screen* self)
{
    ScreenRunChild(self);
    return self;
}

}  // namespace

class RaceSetupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        VenueFolder::Open();
        CarDefinition def;
        ASSERT_TRUE(DefaultCarDefinition(0, def));
        std::filesystem::create_directories("data/veh");
        std::filesystem::create_directories("data/grids");
        const std::string path = std::string("data/veh/") + CarModelTable[0].code + ".veh";
        std::string error;
        ASSERT_TRUE(WriteCarDefinitionFile(path.c_str(), def, &error)) << error;
    }
    static void TearDownTestSuite() { VenueFolder::Close(); }

    void SetUp() override
    {
        ASSERT_TRUE(VenueFolder::written);
        ResetClickState();
        GraphicsWanted = 0;
        NoDrawFrame = 0;
        ClearMessages();
        std::filesystem::remove("data/grids/cfg.rac");
        MpModeOn = 0;
        IsHost = 0;
        GameMode = GAME_MODE_NONE;
        SessionKind = SESSION_NONE;
        GameTimeMs = 20000;
        FrameGameMs = 0;
        std::snprintf(LocalPlayer.name, sizeof LocalPlayer.name, "Me");
        DefaultAiNames();
        RaceLaps = QualifyMinutes = Wind = HotLapping = 0;
        AiNameIndex = 0;
        std::snprintf(setupCar, sizeof setupCar, "%s", CarModelTable[0].name);
        MenuSettings.SelectedCar = setupCar;
        MenuSettings.SelectedCarSize = int(sizeof setupCar);
        MenuSettings.SkillLevel = &setupSkill;
        MenuSettings.MpFlags = &setupMpFlags;
        MenuSettings.Lighting = &setupLighting;
        for (int i = 0; i < 4; ++i)
            MenuSettings.PitBytes[i] = &setupPit[i];
        NetInstallRaceHooks();
        InstallSetupHooks();
        fakeRaceScreen = 0;
        raceEntries = 0;
        raceParent = nullptr;
        SetupServices.raceScreenExists = [] { return fakeRaceScreen; };
        SetupServices.enterRaceScreen = [](Screen* parent, int) {
            fakeRaceScreen = 1;
            raceParent = parent;
            ++raceEntries;
        };
        SetupServices.raceScreenFrame = [] {};
        std::snprintf(TrackMapName, sizeof TrackMapName, "%s", TrackTable[0].name);
        TrackConfig = 1;
        TrackReversed = 0;
        ASSERT_EQ(LoadWorldNow(TrackMapName, 1, 0, 0), 1);
        WriteAiLine();
        ScreenInit(&owner_, nullptr, SetupOwnerFrame, nullptr, nullptr, nullptr, 1);
        SetActiveScreen(&owner_);
    }
    void TearDown() override
    {
        CloseSetup();
        SetActiveScreen(nullptr);
        FreeProgramWorld();
        TrackWorld = nullptr;
        MenuSettings = MenuSettingsTable();
        SetupServices = SetupServiceTable();
        TrackScreenHooks = TrackScreenHookTable();
        RacePackets = RacePacketHooks();
        ResetMpSession(1, 0);
        GameMode = GAME_MODE_NONE;
        SessionKind = SESSION_NONE;
    }

    // The AI's line for the car on this configuration: the wings and final drive its setup
    // takes, and the figures its fuel is planned from.
    static void WriteAiLine()
    {
        std::string file, code, error;
        ASSERT_TRUE(AiPathCarName(file, code, CarModelTable[0].name));
        ASSERT_NE(WorldPath(), nullptr);
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        AiLineHeader header;
        header.RearWing = 6;
        header.FrontWing = 4;
        header.FinalDrive = 30000;
        header.FuelPerLap = 2.0f;
        header.TopSpeed = 50.0f;
        header.LapTime = 80.0f;
        header.Tank = 40.0f;
        ASSERT_TRUE(WriteRacingLineFile(file.c_str(), header, WorldPath()->NodeCount, {}, &error))
            << error;
    }

    RaceSetupScreen& Open()
    {
        ScreenSetChild(&owner_, RaceSetupNew(&owner_));
        EXPECT_NE(RaceSetupScreenPtr, nullptr);
        return *RaceSetupScreenPtr;
    }
    void CloseSetup()
    {
        if (!RaceSetupScreenPtr)
            return;
        ScreenClose(RaceSetupScreenPtr);
        Frames(1);
    }
    // Frames of 10 ms of game time each: one tick per frame.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            ButtonsReset();
            GameTimeMs += 10;
            FrameGameMs = 10;
            owner_.update(&owner_);
        }
    }
    // This frame's button with that text whose left edge lies in x1..x2 and top at y (any y
    // when y is below -2).
    static const Button* Find(const char* text, float x1 = -2, float x2 = 2, float y = -3)
    {
        for (int i = ButtonCount - 1; i >= 0; i--) {
            const Button& b = Buttons[i];
            if (b.text && !std::strcmp(reinterpret_cast<const char*>(b.text), text) && b.x1 >= x1 &&
                b.x1 <= x2 && (y < -2 || std::abs(b.y1 - y) < 1e-4f))
                return &b;
        }
        return nullptr;
    }
    // Builds the page and clicks the button (click 1 left, 2 right); false when it is missing
    // or has no callback.
    bool Click(const char* text, int click = 1, float x1 = -2, float x2 = 2, float y = -3)
    {
        ButtonsReset();
        FrameGameMs = 0;
        owner_.update(&owner_);
        const Button* b = Find(text, x1, x2, y);
        if (!b || !b->callback)
            return false;
        b->callback(b->owner, click, b->value);
        return true;
    }
    int Players() const { return CurrentRace ? CurrentRace->PlayerCount : -1; }

    Screen owner_;
};

TEST_F(RaceSetupTest, LocalDriverAndAiDriversJoinThroughTheStream)
{
    Open();
    EXPECT_EQ(Players(), 0) << "the join request waits for its tick";
    Frames(3);
    ASSERT_EQ(Players(), 1);
    EXPECT_EQ(CurrentRace->Slots[0].Join.Type, PLAYER_LOCAL_HUMAN);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(Click("add AI driver")) << i;
        EXPECT_EQ(Players(), 1 + i) << "the slot appears only after the tick runs";
        Frames(2);
        ASSERT_EQ(Players(), 2 + i);
        EXPECT_EQ(CurrentRace->Slots[1 + i].Join.Type, PLAYER_LOCAL_AI);
        EXPECT_STREQ(CurrentRace->Slots[1 + i].Join.Name, AiNames[i].Name);
    }
    // Every local driver's look comes back through the stream, one at a time.
    Frames(20);
    EXPECT_EQ(LocalDriverPending(), 0);
    for (int i = 0; i < Players(); ++i)
        EXPECT_STREQ(CurrentRace->Slots[i].Look.CarName, CarModelTable[0].name) << i;
}

TEST_F(RaceSetupTest, AllAiNamesInUseAddsNoDriver)
{
    for (AiNameRecord& ai : AiNames)
        std::snprintf(ai.Name, sizeof ai.Name, "Me");
    Open();
    Frames(3);
    ASSERT_EQ(Players(), 1);
    EXPECT_EQ(NextAiName(), 0);
    ASSERT_TRUE(Click("add AI driver"));
    Frames(3);
    EXPECT_EQ(Players(), 1);
}

TEST_F(RaceSetupTest, SettingsStepWithinTheirBounds)
{
    Open();
    Frames(3);
    constexpr float kSet = 0.3f, kLaps = 0.6f, kWind = 0.65f, kQual = 0.7f;
    struct Case {
        const char* what;
        int* setting;
        float row;
        const char* arrow;
        int click;
        int start;
        int want;  // -1: nothing is asked for
    } const cases[] = {
        {"laps", &RaceLaps, kLaps, ">", 2, 230, 238},
        {"laps", &RaceLaps, kLaps, ">", 1, 238, -1},
        {"laps", &RaceLaps, kLaps, "<", 2, 5, 0},
        {"laps", &RaceLaps, kLaps, "<", 1, 0, -1},
        {"qualifying", &QualifyMinutes, kQual, ">", 2, 55, 60},
        {"qualifying", &QualifyMinutes, kQual, ">", 1, 60, -1},
        {"wind", &Wind, kWind, ">", 1, 2, -1},
        {"wind", &Wind, kWind, "<", 1, 0, -1},
        {"wind", &Wind, kWind, ">", 1, 1, 2},
    };
    for (const Case& c : cases) {
        RaceLaps = 3;  // the qualifying row shows only for a race with laps
        *c.setting = c.start;
        // The record holds another value: only a packet that ran can change it.
        constexpr int kMarker = 77;
        uint8_t* field = c.setting == &RaceLaps         ? &CurrentRace->LapsCode
                         : c.setting == &QualifyMinutes ? &CurrentRace->QualMinutes
                                                        : &CurrentRace->WindLevel;
        *field = uint8_t(c.setting == &Wind ? 1 : kMarker);
        const int marker = *field;
        ASSERT_TRUE(Click(c.arrow, c.click, kSet, 0.7f, c.row)) << c.what << " " << c.start;
        Frames(2);
        EXPECT_EQ(*field, c.want < 0 ? marker : c.want) << c.what << " from " << c.start;
        if (c.want >= 0) {
            EXPECT_EQ(*c.setting, c.want) << c.what << ": the setting follows the record";
        }
    }
}

TEST_F(RaceSetupTest, GridRowsShrinkPastTwentyFour)
{
    const struct {
        int players;
        float height;
    } cases[] = {{1, 0.05f}, {24, 0.05f}, {30, 0.04f}, {32, 0.0375f}};
    for (const auto& c : cases)
        EXPECT_NEAR(GridRowHeight(c.players), c.height, 1e-6f) << c.players;
}

TEST_F(RaceSetupTest, GoMarksReadyAndTheStartEntersTheRaceScreen)
{
    RaceSetupScreen& s = Open();
    Frames(3);
    ASSERT_TRUE(Click("add AI driver"));
    Frames(20);
    ASSERT_EQ(Players(), 2);
    ASSERT_EQ(LocalDriverPending(), 0);
    ASSERT_TRUE(Click("GO"));
    EXPECT_EQ(raceEntries, 0) << "the ready mark waits for its tick";
    Frames(2);
    EXPECT_EQ(raceEntries, 1);
    EXPECT_EQ(raceParent, &s);
    EXPECT_EQ(GameMode, GAME_MODE_LIVE);
    EXPECT_EQ(SessionKind, SESSION_RACE);
    EXPECT_EQ(LocalConnReady(), 0) << "the ready marks are cleared at the start";
    EXPECT_EQ(CurrentRace->Slots[1].Join.PitOptions[2], 30) << "the AI's fuel plan";
    EXPECT_EQ(CurrentRace->Slots[1].Join.PitOptions[3], 1);
    // The race screen runs from the setup's update; when it has gone the page shows again.
    Frames(2);
    EXPECT_EQ(Find("GO"), nullptr);
    fakeRaceScreen = 0;
    GameMode = GAME_MODE_NONE;
    SessionKind = SESSION_NONE;
    Frames(2);
    EXPECT_NE(Find("GO"), nullptr);
    EXPECT_EQ(Players(), 2);
}

TEST_F(RaceSetupTest, GridIsSavedAtCloseAndReadAtTheNextOpen)
{
    Open();
    Frames(3);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Click("add AI driver"));
        Frames(2);
    }
    Frames(20);
    ASSERT_EQ(Players(), 3);
    RaceSetupKey(RaceSetupScreenPtr, KEY_ESCAPE);
    Frames(1);
    EXPECT_EQ(RaceSetupScreenPtr, nullptr);
    EXPECT_EQ(CurrentRace, nullptr);
    EXPECT_TRUE(std::filesystem::exists("data/grids/cfg.rac"));

    std::snprintf(LocalPlayer.name, sizeof LocalPlayer.name, "Renamed");
    Open();
    ASSERT_EQ(Players(), 3) << "the saved grid, before any tick";
    EXPECT_EQ(CurrentRace->Slots[0].Join.Type, PLAYER_LOCAL_HUMAN);
    EXPECT_STREQ(CurrentRace->Slots[0].Join.Name, "Renamed") << "the driver as named today";
    EXPECT_STREQ(CurrentRace->Slots[1].Join.Name, AiNames[0].Name);
    EXPECT_STREQ(CurrentRace->Slots[2].Join.Name, AiNames[1].Name);
    Frames(3);
    EXPECT_EQ(Players(), 3) << "no second join of the local driver";
}

// A damaged saved grid leaves the default grid (the local driver) and says why; a missing one
// is the first start's case and says nothing.
TEST_F(RaceSetupTest, DamagedSavedGridGivesTheDefaultGridAndAMessage)
{
    std::filesystem::create_directories("data/grids");
    for (bool damaged : {false, true}) {
        std::filesystem::remove("data/grids/cfg.rac");
        if (damaged) {
            std::FILE* f = std::fopen("data/grids/cfg.rac", "wb");
            ASSERT_NE(f, nullptr);
            std::fputs("ZYNGSC not a grid at all", f);
            std::fclose(f);
        }
        ClearMessages();
        Open();
        Frames(3);
        EXPECT_EQ(Players(), 1) << "damaged " << damaged;
        bool said = false;
        for (int i = 0; i < MessageLineCount(); ++i)
            said = said || std::strstr(MessageLineText(i), "Race load") != nullptr ||
                   std::strstr(MessageLineText(i), "cfg") != nullptr;
        EXPECT_EQ(said, damaged);
        RaceSetupKey(RaceSetupScreenPtr, KEY_ESCAPE);
        Frames(1);
        std::filesystem::remove("data/grids/cfg.rac");
    }
}

// Regression: a quit that reaches the setup at either stage (the race screen's own quit
// handling moves it on to 2) closes it, so that the program can end.
TEST_F(RaceSetupTest, QuitClosesTheSetupAtEitherStage)
{
    for (int stage : {1, 2}) {
        Open();
        Frames(2);
        QuitRequested = stage;
        Frames(2);
        EXPECT_EQ(RaceSetupScreenPtr, nullptr) << "quit stage " << stage;
        QuitRequested = 0;
    }
}

// Regression: a grid change asks for the start too; removing the last driver must not start
// a session without drivers.
TEST_F(RaceSetupTest, RemovingTheLastDriverStartsNothing)
{
    Open();
    Frames(3);
    ASSERT_EQ(Players(), 1);
    ASSERT_TRUE(Click("-"));
    Frames(2);
    EXPECT_EQ(Players(), 0);
    EXPECT_EQ(raceEntries, 0);
    EXPECT_EQ(GameMode, GAME_MODE_NONE);
    EXPECT_EQ(SessionKind, SESSION_NONE);
}

// An AI driver whose setup is not the one its line was made with cannot be set ready.
TEST_F(RaceSetupTest, AiWithAnotherSetupThanItsLineIsRefused)
{
    Open();
    Frames(3);
    ASSERT_TRUE(Click("add AI driver"));
    Frames(20);
    ASSERT_EQ(Players(), 2);
    CurrentRace->Slots[1].Look.Setup[8] += 1;  // the rear wing
    ClearMessages();
    ASSERT_TRUE(Click("GO"));
    Frames(3);
    EXPECT_EQ(raceEntries, 0);
    EXPECT_EQ(LocalConnReady(), 0);
    bool said = false;
    for (int i = 0; i < MessageLineCount(); ++i)
        said =
            said || std::strstr(MessageLineText(i), "AI driver settings do not match") != nullptr;
    EXPECT_TRUE(said);
}

// The track screen's choice goes to the host as a packet; when it runs the world follows.
TEST_F(RaceSetupTest, TrackPacketLoadsTheChosenVenue)
{
    TrackScreenHooks.LoadSelectedTrack = StartWorldLoad;
    Open();
    Frames(3);
    uint8_t packet[36];
    BuildTrackPacket(TrackTable[2].name, 2, 0, 1, packet);
    SendToHost(packet, 36);
    EXPECT_STREQ(TrackWorld->TrackName, TrackTable[0].name) << "nothing before its tick";
    Frames(2);
    for (int i = 0; i < 1000 && WorldLoading(); ++i)
        Frames(1);
    ASSERT_NE(TrackWorld, nullptr);
    EXPECT_EQ(WorldLoading(), 0);
    EXPECT_STREQ(TrackWorld->TrackName, TrackTable[2].name);
    EXPECT_EQ(TrackWorld->Config, 2);
    EXPECT_EQ(TrackWorld->LightScheme, 1);
    EXPECT_STREQ(TrackMapName, TrackTable[2].name);
    EXPECT_STREQ(CurrentRace->Track, TrackTable[2].name);
}

// The garage opens over the setup once the driver's "enter pits" has run, not at the click.
TEST_F(RaceSetupTest, GarageOpensWhenThePitPacketRuns)
{
    RaceSetupScreen& s = Open();
    Frames(3);
    ASSERT_TRUE(Click("Garage"));
    EXPECT_EQ(s.child, nullptr);
    Frames(2);
    EXPECT_NE(s.child, nullptr);
    EXPECT_EQ(Players(), 1) << "the same plate keeps the driver on the grid";
    ScreenClose(s.child);
    Frames(2);
    EXPECT_EQ(s.child, nullptr);
}

// Offline and idle for over a minute, the counters go down by whole hundreds of ticks.
TEST(OfflineIdleRebase, CountersDropByWholeHundreds)
{
    struct Case {
        uint32_t gameMs, startMs, executed, sync;
        int mp;
        uint32_t wantDrop;  // ticks
    } const cases[] = {
        {75000, 234, 7476, 7010, 0, 7000}, {60999, 234, 6076, 6010, 0, 0},  // not idle long enough
        {75000, 234, 7476, 7010, 1, 0},                                     // multiplayer
        {75000, 234, 7476, 99, 0, 0},    // a mark below one hundred
        {75000, 234, 7476, 0, 0, 7400},  // no check has run: its marks stay 0
    };
    for (const Case& c : cases) {
        ResetMpSession(1, 0);
        SessionKind = SESSION_NONE;
        MpModeOn = c.mp;
        GameTimeMs = c.gameMs;
        SessionStartMs = c.startMs;
        CurrentTick = (c.gameMs - c.startMs) / 10;
        ExecutedTick = Bundle.BundleSeq = Conns[0].Store.Count = c.executed;
        LastBundleTick = c.executed - 20;
        SyncHost.NextCheckTick = c.sync;
        SyncHost.LastSentTick = c.sync ? c.sync + 10 : 0;
        SyncHost.NoCheckBefore = c.sync ? c.sync + 20 : 0;
        const uint32_t d = OfflineIdleRebase();
        const uint32_t wantMs = c.wantDrop ? c.startMs / 100 * 100 + 10 * c.wantDrop : 0;
        EXPECT_EQ(d, wantMs) << c.gameMs << " " << c.sync;
        EXPECT_EQ(GameTimeMs, c.gameMs - wantMs);
        EXPECT_EQ(ExecutedTick, c.executed - c.wantDrop);
        EXPECT_EQ(Bundle.BundleSeq, c.executed - c.wantDrop);
        EXPECT_EQ(Conns[0].Store.Count, c.executed - c.wantDrop);
        EXPECT_EQ(SyncHost.NextCheckTick, c.sync ? c.sync - c.wantDrop : 0);
        EXPECT_EQ(SessionStartMs, c.wantDrop ? c.startMs % 100 : c.startMs);
        // The current tick still follows game time.
        EXPECT_EQ(CurrentTick, (GameTimeMs - SessionStartMs) / 10);
    }
    MpModeOn = 0;
    ResetMpSession(1, 0);
}

// Regression: after a rebase the next packet still runs at its tick (a current tick set back to
// 0 held every bundle back until it had counted up to the bundle sequence again).
TEST_F(RaceSetupTest, StreamRunsOnAfterAnIdleRebase)
{
    Open();
    Frames(3);
    GameTimeMs += 70000;
    Frames(1);
    const uint32_t before = GameTimeMs;
    Frames(1);  // the rebase
    ASSERT_LT(GameTimeMs, before) << "rebased";
    RaceLaps = 10;
    ASSERT_TRUE(Click(">", 1, 0.3f, 0.7f, 0.6f));
    Frames(2);
    EXPECT_EQ(CurrentRace->LapsCode, 11);
}

// The program's own race screen: GO enters it from the setup's update, and once the session
// is over the setup page is back with its grid.
class RaceSetupRaceTest : public RaceSetupTest {
protected:
    static void SetUpTestSuite()
    {
        RaceSetupTest::SetUpTestSuite();
        std::string error;
        carsWritten = WriteDefaultCars("data", &error);
        EXPECT_TRUE(carsWritten) << error;
    }
    void SetUp() override
    {
        RaceSetupTest::SetUp();
        ASSERT_TRUE(carsWritten);
        RaceScreenInstallHooks();
        InstallSetupHooks();
    }
    void TearDown() override
    {
        if (RaceScreen)
            RaceScreenReady();
        Frames(2);
        RaceSetupTest::TearDown();
    }
    inline static bool carsWritten = false;
};

TEST_F(RaceSetupRaceTest, TheRaceRunsFromTheSetupAndTheSetupComesBack)
{
    RaceSetupScreen& s = Open();
    Frames(3);
    ASSERT_TRUE(Click("add AI driver"));
    Frames(20);
    ASSERT_EQ(Players(), 2);
    Frames(1);
    RaceSetupKey(&s, KEY_RETURN);  // Enter is GO
    Frames(2);
    ASSERT_NE(RaceScreen, nullptr);
    EXPECT_EQ(GameMode, GAME_MODE_LIVE);
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(CurrentRace->Slots[i].Car, nullptr) << "car " << i << " loaded";
    Frames(50);
    EXPECT_NE(RaceScreen, nullptr);
    EXPECT_EQ(RaceSetupScreenPtr, &s);
    RaceScreenReady();
    Frames(3);
    EXPECT_EQ(RaceScreen, nullptr);
    EXPECT_EQ(GameMode, GAME_MODE_NONE);
    EXPECT_NE(Find("GO"), nullptr) << "the setup page is back";
    EXPECT_EQ(Players(), 2);
}
