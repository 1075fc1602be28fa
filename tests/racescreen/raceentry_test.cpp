// What entering and leaving the race screen set and free, and how the race start chooses
// places and the viewed car: hot-lap starts, a seek's viewed player, a joining guest's received
// car state, the names setting at entry, the answers to an outside program's replay request.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/detmath.h"
#include "core/fixed.h"
#include "core/gametime.h"
#include "net/bundle.h"
#include "physics/car.h"
#include "physics/cargraphics.h"
#include "physics/carstate.h"
#include "physics/condition.h"
#include "race/carrace.h"
#include "racescreen/replaycontrol.h"
#include "racescreen/sessionscene.h"
#include "render/carpieces.h"
#include "render/frame.h"
#include "render/materials.h"
#include "render/textures.h"
#include "replay/telemetry.h"
#include "track/layout.h"
#include "track/path.h"
#include "track/services.h"
#include "track/worldmesh.h"

namespace {

TEST_F(VenueSession, HotLapCarsStartBeforeTheLineAtTheLastGateOrCheckpoint)
{
    ASSERT_NE(world.TimingPath, nullptr);
    ASSERT_GE(world.CheckpointCount, 1);
    const Path& path = *world.TimingPath;
    // The timing lines: 1 the finish, then the splits; the last split is the start.
    const int k = world.CheckpointCount;
    const int at = k == 1 ? path.FinishNode : path.CheckpointNode[k - 2];
    ASSERT_GE(at, 0);
    const PathNode& node = path.Nodes[at];
    const float shift = (node.SmoothLeft + node.SmoothRight) * 16384.0f;
    const FxVector atCheckpoint = {node.Pos.x + RoundToInt(node.DirY * shift),
                                   node.Pos.y + RoundToInt(-node.DirX * shift), node.Pos.z};
    FxVector grid;
    float gridHeading = 0.0f;
    GetStartPosition(grid, gridHeading, 0, 0);
    // A route of a finish and two checkpoints; the last gate faces heading 1 rad.
    const FxVector gate = {node.Pos.x + (40 << 16), node.Pos.y - (25 << 16), node.Pos.z};

    struct Case {
        const char* what;
        int hotLap;
        int gates;  // 0 no route
        FxVector pos;
        float heading;
    };
    const Case cases[] = {
        {"a race starts on the grid", 0, 3, grid, gridHeading},
        {"hot laps on a route: its last gate", 1, 3, gate, 1.0f},
        {"hot laps without a route: the last checkpoint", 1, 0, atCheckpoint,
         DetAtan2(-node.DirX, node.DirY)},
    };
    AddDriver();
    ASSERT_TRUE(LoadPlayerCar(0));
    Car& car = *state->race->Slots[0].Car;
    for (const Case& c : cases) {
        RouteReset();
        if (c.gates) {
            GateCount = c.gates;
            for (int g = 0; g < c.gates; ++g)
                RouteGates[g].Present = 1;
            RouteGate& last = RouteGates[c.gates - 1];
            last.X = c.pos.x;
            last.Y = c.pos.y;
            last.Z = c.pos.z;
            last.Rot[0] = FxFromFloat(-std::sin(1.0f));
            last.Rot[1] = FxFromFloat(std::cos(1.0f));
        }
        state->race->HotLapMode = c.hotLap;
        PlaceRaceCar(*state->screen, 0, 0, 0);
        EXPECT_NEAR(car.Pos.x, c.pos.x, 65536) << c.what;
        EXPECT_NEAR(car.Pos.y, c.pos.y, 65536) << c.what;
        // The forward axis (column 1) points along the heading: (-sin h, cos h).
        EXPECT_NEAR(car.Orient.m[0][1], -std::sin(c.heading), 0.01f) << c.what;
        EXPECT_NEAR(car.Orient.m[1][1], std::cos(c.heading), 0.01f) << c.what;
    }
    RouteReset();
}

// The green light once reached no car: laps were never timed and every car standing on its
// grid place had a false start against a start position it never got.
TEST_F(VenueSession, GreenLightStartsTheTimingOfEveryCarFromItsGridPlace)
{
    AddDriver(PLAYER_LOCAL_AI);
    AddDriver(PLAYER_LOCAL_AI);
    state->race->LapsCode = 2;
    SessionKind = SESSION_RACE;
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(LoadPlayerCar(i)) << i;
    RaceStart(*state->screen, 0, 0, 0);
    ASSERT_EQ(state->screen->OwnCar, nullptr) << "no own car: the green light still times all";
    for (int i = 0; i < 2; ++i) {
        const Car& car = *state->race->Slots[i].Car;
        EXPECT_EQ(RaceOf(car).StartPos.x, car.Pos.x) << i;
        EXPECT_EQ(RaceOf(car).StartPos.y, car.Pos.y) << i;
        EXPECT_NE(RaceOf(car).NextLine, 2) << i;
    }
    StartLightsGreen(nullptr);
    EXPECT_EQ(world.StartLightState, 4);
    for (int i = 0; i < 2; ++i) {
        const Car& car = *state->race->Slots[i].Car;
        EXPECT_EQ(RaceOf(car).NextLine, 2) << i;
        EXPECT_EQ(RaceOf(car).RaceStartStep, state->race->StartDelay * 100) << i;
        EXPECT_EQ(RaceOf(car).LapStartStep, state->race->StartDelay * 100) << i;
    }
}

TEST_F(VenueSession, ASeekKeepsItsRememberedPlayerInView)
{
    AddDriver(PLAYER_LOCAL_AI);
    AddDriver(PLAYER_LOCAL_HUMAN);
    AddDriver(PLAYER_LOCAL_AI);
    state->race->LapsCode = 2;
    SessionKind = SESSION_RACE;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(LoadPlayerCar(i)) << i;
    struct Case {
        int seeking;
        int playerId;  // remembered by the seek
        int viewed;    // slot
    };
    const Case cases[] = {{0, 3, 1}, {1, 3, 2}, {1, 1, 0}, {1, 9, 1}};
    RaceScreenRec& screen = *state->screen;
    for (const Case& c : cases) {
        ReplaySeeking = c.seeking;
        screen.SeekViewedPlayerId = uint8_t(c.playerId);
        RaceStart(screen, 0, 0, 0);
        EXPECT_EQ(screen.ViewedCar, state->race->Slots[c.viewed].Car)
            << "seeking " << c.seeking << " player " << c.playerId;
        EXPECT_EQ(screen.OwnCar, state->race->Slots[1].Car) << "the own car stays the human's";
    }
    ReplaySeeking = 0;
}

TEST_F(VenueSession, JoiningGuestGetsTheConditionImpactsAndRaceStateItReceived)
{
    AddDriver(PLAYER_REMOTE_HUMAN);
    AddDriver(PLAYER_REMOTE_HUMAN);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(LoadPlayerCar(i)) << i;
    PlayerSlot& slot = state->race->Slots[0];
    Car& car = *slot.Car;
    const Car& untouched = *state->race->Slots[1].Car;

    // Condition: a quarter tank.
    uint8_t condition[CAR_CONDITION_BYTES];
    FillCarCondition(car, condition, 1);
    condition[4] = 64;
    std::memcpy(slot.StoredWear, condition, sizeof condition);
    // Impacts: two entries and a zero entry between them, which is no impact.
    const uint8_t impacts[68] = {58, 1, 0, 0, 0, 200, 0x10, 0x20, 0, 0, 0, 0, 1, 90, 0x30, 0x40};
    std::memcpy(slot.StoredDamage, impacts, sizeof impacts);
    // Race state: finished, 3 laps reported in 245.67 s, best lap 80.12 s.
    const uint8_t raceState[16] = {1, 0, 0, 1, 3, 0, 0, 0, 0x5c, 0x1f, 0, 0, 0xf7, 0x5f, 0, 0};
    std::memcpy(slot.StoredRaceState, raceState, sizeof raceState);
    slot.StoredRaceStateSet = 1;

    ApplyJoinedCarState(slot, 10);
    ApplyJoinedCarState(state->race->Slots[1], 10);

    EXPECT_NEAR(car.Fuel, car.FuelCapacity * 64.0f / 255.0f, 0.01f);
    ASSERT_EQ(car.ImpactCount, 2);
    EXPECT_EQ(car.Impacts[0].Strength + car.Impacts[1].Strength, 290);
    EXPECT_EQ(RaceOf(car).ResultDone, 1);
    EXPECT_EQ(RaceOf(car).LapsDone, 3);
    EXPECT_EQ(RaceOf(car).TotalTime, 24567);
    EXPECT_EQ(RaceOf(car).BestLap, 8028);
    EXPECT_EQ(RaceOf(car).LapStartStep, 24567 + 1000);

    EXPECT_EQ(untouched.ImpactCount, 0) << "nothing received: nothing applied";
    EXPECT_EQ(RaceOf(untouched).LapsDone, 0);
    EXPECT_EQ(RaceOf(untouched).ResultDone, 0);
}

TEST_F(VenueSession, LeavingFreesTheCollisionObjectsAndTheRoute)
{
    AddDriver();
    state->race->LapsCode = 1;
    SessionKind = SESSION_RACE;
    ASSERT_TRUE(LoadPlayerCar(0));
    RaceStart(*state->screen, 0, 0, 0);
    ASSERT_NE(world.CollisionObjects, nullptr);
    AutocrossActive = 1;
    GateCount = 2;
    LeaveRaceScreen(*state->screen);
    EXPECT_EQ(world.CollisionObjects, nullptr);
    EXPECT_EQ(world.CollisionCount, 0);
    EXPECT_EQ(AutocrossActive, 0);
    EXPECT_EQ(GateCount, 0);
    EXPECT_EQ(RaceScreen, nullptr);
}

// The start once set the blanked flag without covering the scene: fifty steps later the frame
// popped the race's own clear mode and the scene drew nothing for the rest of the session.
TEST_F(VenueSession, TheStartCoversTheSceneAndFiftyStepsLaterItDrawsAgain)
{
    AddDriver(PLAYER_LOCAL_AI);
    state->race->LapsCode = 1;
    RaceScreenRec* screen = EnterLiveSession();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(state->race->Slots[0].Car, nullptr);
    EXPECT_EQ(screen->ScreenBlanked, 1);
    EXPECT_EQ(ClearModeTop(), 1) << "the background covers the scene at the start";
    EXPECT_EQ(ClearModeCount(), 2) << "the race's own entry under the cover";

    // 100 ms frames: ten steps each. The frame pops the cover once 50 steps have run.
    GameTimeMs = SessionStartMs;
    int coveredFrames = 0;
    for (int frame = 0; frame < 12; ++frame) {
        GameTimeMs += 100;
        FrameGameMs = FrameRealMs = 100;
        const int stepsBefore = screen->ScreenSteps;
        RaceScreenFrame(screen);
        ASSERT_EQ(RaceScreen, screen);
        if (stepsBefore < 50) {
            ++coveredFrames;
            EXPECT_EQ(ClearModeTop(), 1) << "steps " << stepsBefore;
        } else {
            EXPECT_EQ(screen->ScreenBlanked, 0) << "steps " << stepsBefore;
            EXPECT_EQ(ClearModeTop(), 2) << "the scene draws at step " << stepsBefore;
            EXPECT_EQ(ClearModeCount(), 1) << "steps " << stepsBefore;
        }
    }
    EXPECT_EQ(coveredFrames, 5);
    EXPECT_GE(screen->ScreenSteps, 100);

    RaceScreenReady();
    RaceScreenFrame(screen);
    EXPECT_EQ(RaceScreen, nullptr);
    EXPECT_EQ(ClearModeCount(), 0) << "leaving takes back what the race pushed";
    ResetClearModes();
}

std::vector<int> loadingWhileRead;
int rendersBuilt = 0;

// The cars are marked loading while their definitions are read, and a set-up that is not a
// guest joining builds each loaded car's render object.
TEST_F(VenueSession, SetupMarksTheCarsLoadingAndBuildsTheirRenderObjects)
{
    struct Case {
        int join;
        int built;
    };
    const Case cases[] = {{0, 2}, {1, 0}};
    CarGraphics.definitionRead = [](Car&, CarLooksRead&) {
        loadingWhileRead.push_back(CarsLoading);
    };
    ReplayControlServices.buildCarRender = [](Car&) { ++rendersBuilt; };
    AddDriver();
    AddDriver(PLAYER_LOCAL_AI);
    for (const Case& c : cases) {
        loadingWhileRead.clear();
        rendersBuilt = 0;
        RaceScreenSetup(*state->screen, c.join);
        EXPECT_EQ(loadingWhileRead, (std::vector<int>{1, 1})) << "join " << c.join;
        EXPECT_EQ(CarsLoading, 0) << "join " << c.join;
        EXPECT_EQ(rendersBuilt, c.built) << "join " << c.join;
    }
    CarGraphics = CarGraphicsTable{};
    ReplayControlServices.buildCarRender = nullptr;
}

TEST_F(VenueSession, LeavingFreesTheRacingLineAndClearsTheConnectionsCarsInRace)
{
    AddDriver();
    ASSERT_TRUE(LoadPlayerCar(0));
    SessionState::Hosting(3);
    RaceStart(*state->screen, 0, 0, 0);
    for (int i = 0; i < 3; ++i)
        Conns[i].CarInRace = 1;
    AiPathAllocNodes(state->screen->RacingLine, 40);
    LeaveRaceScreen(*state->screen);
    EXPECT_TRUE(state->screen->RacingLine.Nodes.empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Conns[i].CarInRace, 0) << i;
    EXPECT_EQ(state->race->Slots[0].Car, nullptr) << "the players' cars are released";
}

// A car placed for a new start ends the lap it was writing to its telemetry file: the file is
// finished under its name instead of left open to the next run.
TEST_F(VenueSession, PlacingACarFinishesItsTelemetryFile)
{
    AddDriver();
    ASSERT_TRUE(LoadPlayerCar(0));
    Car& car = *state->race->Slots[0].Car;
    std::filesystem::create_directories("data/raf");
    std::snprintf(RaceOf(car).TelemetryName, sizeof RaceOf(car).TelemetryName, "startlap");
    std::string message;
    ASSERT_TRUE(RafOpen(car, *state->race, RafTrackInfo{}, &message)) << message;
    ASSERT_TRUE(RafRecording(car));
    PlaceRaceCar(*state->screen, 0, 0, 0);
    EXPECT_FALSE(RafRecording(car));
    EXPECT_TRUE(std::filesystem::exists("data/raf/startlap.raf"));
}

// Entering and leaving with no race record and no world: only the screen's own work runs.
class RaceEntry : public ::testing::Test {
protected:
    RaceRecord race;
    void SetUp() override
    {
        RaceRecordInit(race, 0);
        CurrentRace = &race;
        GameMode = GAME_MODE_LIVE;
        answers.clear();
        asked = 0;
    }
    void TearDown() override
    {
        if (RaceScreen) {
            RaceScreenReady();
            RaceScreenFrame(RaceScreen);
        }
        CurrentRace = nullptr;
        RaceSettings = RaceScreenSettings{};
        RaceScreenHooks.settingsChanged = nullptr;
        ZoRudRace = ZoRudRaceTable{};
        DedicatedLevel = 0;
        GameMode = GAME_MODE_NONE;
        ReplayPaused = 0;
        ResetClearModes();
    }
    static std::vector<int> answers;
    static int asked;
    static ZoRudReplayAsk ask;
};
std::vector<int> RaceEntry::answers;
int RaceEntry::asked = 0;
ZoRudReplayAsk RaceEntry::ask;

TEST_F(RaceEntry, NamesPanelAndInterfaceOptionAtEntry)
{
    struct Case {
        int dedicated;
        int showNames;
        int expected;
    };
    const Case cases[] = {{0, 0, 0}, {0, 1, 2}, {0, 2, 2}, {1, 0, 2}};
    static int changed = 0;
    RaceScreenHooks.settingsChanged = [] { ++changed; };
    for (const Case& c : cases) {
        changed = 0;
        DedicatedLevel = c.dedicated;
        RaceSettings.ShowNames = c.showNames;
        RaceSettings.InterfaceFlags = 0x7f;
        EnterRaceScreen(nullptr, RACE_ENTRY_SETUP, 0);
        EXPECT_EQ(RaceSettings.ShowNames, c.expected)
            << "dedicated " << c.dedicated << " names " << c.showNames;
        EXPECT_EQ(RaceSettings.InterfaceFlags, 0x5f);
        EXPECT_EQ(changed, 1);
        RaceScreenReady();
        RaceScreenFrame(RaceScreen);
        ASSERT_EQ(RaceScreen, nullptr);
    }
}

TEST_F(RaceEntry, TheTitleLogoIsReleasedForTheRace)
{
    Material logo;
    TitleLogo = &logo;
    EnterRaceScreen(nullptr, RACE_ENTRY_SETUP, 0);
    ASSERT_NE(RaceScreen, nullptr);
    EXPECT_EQ(TitleLogo, nullptr);
    EXPECT_EQ(RaceScreen->LogoReleased, 1);
    RaceScreenReady();
    RaceScreenFrame(RaceScreen);

    EnterRaceScreen(nullptr, RACE_ENTRY_SETUP, 0);
    EXPECT_EQ(RaceScreen->LogoReleased, 0) << "no logo loaded, none to load again";
}

TEST_F(RaceEntry, OutsideProgramsReplayRequestIsAnswered)
{
    ZoRudRace.replayAsked = [](ZoRudReplayAsk* out) {
        if (asked)
            *out = ask;
        return asked != 0;
    };
    ZoRudRace.answerReplay = [](int result) {
        answers.push_back(result);
        asked = 0;
    };
    struct Case {
        const char* what;
        int asking;
        int gameMode;
        int startMs;
        int paused;
        std::vector<int> atEntry;
        int pausedAfter;
    };
    const Case cases[] = {
        {"nobody asked", 0, GAME_MODE_LIVE, 0, 0, {}, 0},
        {"the file gave a live session", 1, GAME_MODE_LIVE, 0, 0, {ZORUD_REPLAY_LIVE_SESSION}, 0},
        {"a replay, paused as asked", 1, GAME_MODE_REPLAY, 0, 1, {ZORUD_REPLAY_OK}, 1},
        {"a replay, running", 1, GAME_MODE_REPLAY, 0, 0, {ZORUD_REPLAY_OK}, 0},
    };
    for (const Case& c : cases) {
        answers.clear();
        asked = c.asking;
        ask.startMs = c.startMs;
        ask.paused = c.paused;
        GameMode = c.gameMode;
        EnterRaceScreen(nullptr, RACE_ENTRY_SETUP, 0);
        EXPECT_EQ(answers, c.atEntry) << c.what;
        EXPECT_EQ(ReplayPaused, c.pausedAfter) << c.what;
        answers.clear();
        // A request that arrives while the screen runs and is not taken before it leaves.
        asked = 1;
        ask = ZoRudReplayAsk{};
        RaceScreenReady();
        RaceScreenFrame(RaceScreen);
        EXPECT_EQ(answers, std::vector<int>{ZORUD_REPLAY_LEFT}) << c.what;
    }
}

}  // namespace
