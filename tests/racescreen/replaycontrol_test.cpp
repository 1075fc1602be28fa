// Replay control: speed steps and their limits, seeks ahead (covered or not) and back (the
// replay restarts), the end of a replay, and which ended sessions are saved automatically.
#include "racescreen/replaycontrol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/gametime.h"
#include "core/session.h"
#include "net/bundle.h"
#include "physics/car.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "racescreen/cameras.h"
#include "racescreen/racescreen.h"
#include "racescreen/racestart.h"
#include "racescreen/simstep.h"
#include "render/frame.h"
#include "replay/sprrecord.h"
#include "replay/sprsession.h"

namespace {

// Takes the place of the track loader in SetUp and answers 1 whatever it is asked, so a race on
// "Harrowfield" can start without any track data on disk.
int AnyTrackLoads(const char*, int, int, int)
{
    return 1;
}

// The replay files made in the test's folder, the temporary recording left out.
std::vector<std::string> SavedReplays()
{
    std::vector<std::string> names;
    // With an error code given, a missing folder makes the iterator empty instead of throwing. The
    // result is then an empty list, which the callers count as no saved replays.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("data/spr", ec)) {
        const std::string name = e.path().filename().string();
        if (name != "temp_spr.spr")
            names.push_back(name);
    }
    return names;
}

void AddDriver(RaceRecord& race, int type)
{
    PlayerJoin join;
    std::strcpy(join.Name, "Alice");
    join.Type = uint8_t(type);
    join.PlayerId = 1;
    // ASSERT_NE leaves only this helper when the slot is refused; the calling test runs on, marked
    // as failed.
    ASSERT_NE(AddPlayerSlot(race, join), nullptr);
}

class ReplayControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Replay, speed and pause state lives in globals that outlast a test, so each one is put
        // back here. Some tests also call TearDown and SetUp by hand between their cases, so the
        // pair has to work repeatedly on one fixture object.
        BundleReset();
        GameTimeMs = 0;
        FrameGameMs = FrameRealMs = 0;
        GameSpeed = 1.0f;
        MpModeOn = MprPlaybackOn = 0;
        QuitRequested = 0;
        ReplayPaused = ReplayBroken = ReplaySeeking = 0;
        SprCheckMode = 0;
        SprSessionHooks.loadTrack = AnyTrackLoads;
        RaceStepFunction = SimStep;
        SimReplay = {SprWriteControls, SprWriteCheck, SprPlayFrame, nullptr};
        ResetClearModes();
        RaceRecordInit(*race, 0);
        std::strcpy(race->Track, "Harrowfield");
        race->TrackConfig = 1;
        CurrentRace = race.get();
        // The fixture owns the screen through this raw pointer, and the global RaceScreen only
        // borrows it. A test may therefore clear RaceScreen without losing the object.
        screen = new RaceScreenRec();
        screen->Running = 1;
        RaceScreen = screen;
    }
    void TearDown() override
    {
        // Playback and recording are ended first, while the race and the screen still exist. The
        // globals are cleared before what they point to is deleted or released.
        SprPlayerClose();
        SprSessionStopRecording(*race, 0, true, nullptr, nullptr);
        RaceScreen = nullptr;
        delete screen;
        CurrentRace = nullptr;
        RacePlayersRelease(*race);
        SprSessionHooks = SprSessionHookTable{};
        GameMode = GAME_MODE_NONE;
        GameSpeed = 1.0f;
        ReplayPaused = ReplayBroken = ReplaySeeking = 0;
        ResetClearModes();
    }

    // A replay of one car-less player that lasts `steps`, saved as "seek" and playing in the
    // race screen from its first step.
    void PlayReplayOf(int32_t steps)
    {
        // No step is simulated for the recording: the step count is simply set between start and
        // finish, and the saved file takes its length from it. The race record is then initialised
        // again, so that playback starts from a blank one.
        AddDriver(*race, PLAYER_LOCAL_AI);
        std::string message;
        ASSERT_TRUE(SprStartRecording(*race, SprSessionInfo{}, &message)) << message;
        race->StepCount = steps;
        ASSERT_TRUE(SprFinish(*race));
        ASSERT_TRUE(SprSaveAs("seek", true, &message)) << message;
        RaceRecordInit(*race, 0);
        ASSERT_EQ(SprOpenPlayback("seek", *race, false, &message), 0) << message;
        EXPECT_EQ(SprPlayerLength, steps);
        GameMode = GAME_MODE_REPLAY;
        RaceStart(*screen, 1, 0, 0);
        // The start covers the scene for its first steps; the seeks start after that.
        if (screen->ScreenBlanked) {
            // The cover is one pushed clear mode plus the flag, so both are undone together.
            // Popping without clearing the flag would leave the stack and the flag disagreeing.
            PopClearMode();
            screen->ScreenBlanked = 0;
        }
    }

    void Frame(uint32_t ms)
    {
        // The clock and both frame lengths move by the same amount. At speed 1 a step takes 10 ms,
        // so Frame(1000) runs 100 steps and Frame(10) runs one.
        GameTimeMs += ms;
        FrameGameMs = FrameRealMs = int32_t(ms);
        RaceScreenFrame(screen);
    }
    // Frames of 10 ms while the seek runs (a frame runs at most a second of steps).
    void FinishSeek()
    {
        // The limit of 100 frames turns a seek that never ends into a failed check rather than a
        // hang. A seek of 150 steps needs two frames, 100 steps and then 50.
        for (int i = 0; i < 100 && ReplaySeeking; ++i)
            Frame(10);
    }
    // Frames of a second until the replay's end is answered or the screen stops.
    void RunToEnd()
    {
        for (int i = 0; i < 100 && screen->Running && !screen->RestartReplayRequest; ++i)
            Frame(1000);
    }

    ScopedWorkDir dir;
    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    RaceScreenRec* screen = nullptr;
};

TEST_F(ReplayControl, SpeedHalvesAndDoublesWithinItsLimits)
{
    // The last row of cases shows the snap to normal speed: 0.52 doubled is 1.04 and 1.9 halved is
    // 0.95, and both become 1.0. Only the result snaps, not the starting speed, so 0.95 doubled
    // gives 1.9.
    struct Case {
        float from;
        bool faster;
        float to;
    } cases[] = {
        {1.0f, false, 0.5f}, {0.25f, false, 0.125f}, {0.125f, false, 0.125f},
        {1.0f, true, 2.0f},  {16.0f, true, 32.0f},   {32.0f, true, 32.0f},
        {0.52f, true, 1.0f}, {1.9f, false, 1.0f},    {0.95f, true, 1.9f},
    };
    for (const Case& c : cases) {
        GameSpeed = c.from;
        if (c.faster)
            ReplayFaster();
        else
            ReplaySlower();
        EXPECT_FLOAT_EQ(GameSpeed, c.to) << c.from << (c.faster ? " faster" : " slower");
    }
    // Three halvings take 1.0 down to 0.125 and eight doublings take that up to 32, so the surplus
    // calls in both loops press against the limits.
    GameSpeed = 1.0f;
    for (int i = 0; i < 10; ++i)
        ReplaySlower();
    EXPECT_FLOAT_EQ(GameSpeed, REPLAY_SPEED_MIN);
    for (int i = 0; i < 20; ++i)
        ReplayFaster();
    EXPECT_FLOAT_EQ(GameSpeed, REPLAY_SPEED_MAX);
}

TEST_F(ReplayControl, SeekAheadCoversTheSceneOnlyBeyondAHundredSteps)
{
    struct Case {
        int32_t ahead;
        bool covered;
    } cases[] = {{50, false}, {150, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ahead);
        // Each case needs a replay at step 0 and an uncovered scene, so the fixture is torn down
        // and set up again by hand.
        TearDown();
        SetUp();
        PlayReplayOf(1000);
        ASSERT_EQ(race->StepCount, 0);
        const int pushed = ClearModeCount();
        EXPECT_EQ(ReplaySeek(c.ahead, 0), SEEK_STARTED);
        EXPECT_EQ(screen->ScreenBlanked, c.covered ? 1 : 0);
        EXPECT_EQ(ClearModeCount(), pushed + (c.covered ? 1 : 0));
        FinishSeek();
        EXPECT_EQ(race->StepCount, c.ahead);
        EXPECT_EQ(ReplaySeeking, 0);
        EXPECT_EQ(ReplayPaused, 0);
        if (!c.covered)
            continue;
        // 500 ms are 50 steps, from 150 to 200, and the cover still holds; the single step of the
        // next frame lifts it and pops its clear mode.
        Frame(500);
        EXPECT_EQ(screen->ScreenBlanked, 1) << "covered until 50 steps after the seek";
        Frame(10);
        EXPECT_EQ(screen->ScreenBlanked, 0);
        EXPECT_EQ(ClearModeCount(), pushed);
    }
}

// The restart at a replay's end once took the watcher's camera away: the race start chose the
// view again because the request it checked was already cleared.
TEST_F(ReplayControl, ReplayRestartKeepsTheWatchersView)
{
    PlayReplayOf(300);
    // Set after the first start, since a race start may choose a view itself. The value differs
    // from the 2 put back at the end, which neither SetUp nor TearDown does.
    ViewMode = 1;
    RunToEnd();
    ASSERT_EQ(screen->RestartReplayRequest, 1);
    Frame(10);
    EXPECT_EQ(screen->RestartReplayRequest, 0);
    EXPECT_LT(race->StepCount, 300) << "the replay started again";
    EXPECT_EQ(ViewMode, 1);
    EXPECT_EQ(screen->RestartInProgress, 0);
    ViewMode = 2;
}

TEST_F(ReplayControl, SeekBackOneStepRestartsAndRunsForward)
{
    PlayReplayOf(1000);
    Frame(1000);
    ASSERT_EQ(race->StepCount, 100);
    // A replay cannot step backwards, so even one step back starts it over inside this call. The
    // 99 steps then fit into the next single frame.
    EXPECT_EQ(ReplaySeek(99, 1), SEEK_STARTED);
    EXPECT_EQ(race->StepCount, 0) << "the replay started again";
    EXPECT_TRUE(SprPlayer.Open);
    Frame(10);
    EXPECT_EQ(race->StepCount, 99);
    EXPECT_EQ(ReplaySeeking, 0);
    EXPECT_EQ(ReplayPaused, 1) << "the seek asked to pause at its end";
    // Already at the target, so no seek runs, yet the pause argument still applies: 0 lifts the
    // pause left by the seek before.
    EXPECT_EQ(ReplaySeek(99, 0), SEEK_THERE);
    EXPECT_EQ(ReplayPaused, 0);
    EXPECT_EQ(ReplaySeek(5000, 0), SEEK_STARTED) << "clamped to the replay's end";
    EXPECT_EQ(ReplaySeekTarget, 1000);
}

// Filled by the service lambdas, which capture nothing and so can only reach variables that
// outlive the test body.
std::vector<int> seekAnswers;
std::vector<const Car*> rebuilt;

// A seek's end answers the outside program that asked with its code, and every car's render
// object is built again (the cars ran on undrawn); a seek that is refused at once answers
// nothing there (its code is the caller's).
TEST_F(ReplayControl, SeekEndAnswersTheAskerAndRebuildsTheCars)
{
    struct Case {
        const char* what;
        // The start must be a whole multiple of 100, because the test gets there in frames of 100
        // steps.
        int32_t from, to;
        bool breaks;  // the replay turns out broken while the seek runs
        std::vector<int> answers;
    } cases[] = {
        {"ahead", 0, 150, false, {SEEK_STARTED}},
        {"back", 300, 120, false, {SEEK_STARTED}},
        {"broken on the way", 0, 500, true, {SEEK_BROKEN}},
        {"already there", 0, 0, false, {}},
    };
    ReplayControlServices.answerSeek = [](int code) { seekAnswers.push_back(code); };
    ReplayControlServices.buildCarRender = [](Car& car) { rebuilt.push_back(&car); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        PlayReplayOf(1000);
        // The replay's player has no car, so one is put in its slot to give the seek's end
        // something to rebuild.
        Car* car = race->Slots[0].Car = new Car;
        for (int32_t s = 0; s < c.from; s += 100)
            Frame(1000);
        ASSERT_EQ(race->StepCount, c.from);
        // Cleared only once the starting step is reached, so that just the calls made by the seek
        // itself are compared.
        seekAnswers.clear();
        rebuilt.clear();
        const int started = ReplaySeek(c.to, 0);
        EXPECT_EQ(started, c.answers.empty() ? SEEK_THERE : SEEK_STARTED);
        // Set after the seek was accepted, so the caller has already been told it started and the
        // break reaches the asker only through the answer at the end. The car is rebuilt in this
        // case too.
        if (c.breaks)
            ReplayBroken = 1;
        FinishSeek();
        EXPECT_EQ(seekAnswers, c.answers);
        EXPECT_EQ(rebuilt,
                  c.answers.empty() ? std::vector<const Car*>{} : std::vector<const Car*>{car});
    }
    ReplayControlServices = ReplayControlServiceTable{};
}

TEST_F(ReplayControl, BrokenReplayRefusesSeeksAhead)
{
    PlayReplayOf(1000);
    // Runs 20 steps, so that 500 lies ahead.
    Frame(200);
    ReplayBroken = 1;
    EXPECT_EQ(ReplaySeek(500, 0), SEEK_BROKEN);
    RaceScreen = nullptr;
    EXPECT_EQ(ReplaySeek(5, 0), SEEK_NO_RACE);
    RaceScreen = screen;
}

TEST_F(ReplayControl, EndOfReplayLoopsOrLeaves)
{
    PlayReplayOf(300);
    RunToEnd();
    EXPECT_EQ(screen->RestartReplayRequest, 1) << "replays loop";
    // The end is noticed one step past the last, at 301, and the rest of that frame's due steps
    // are not run.
    EXPECT_EQ(race->StepCount, 301);
    Frame(10);
    EXPECT_EQ(screen->RestartReplayRequest, 0);
    EXPECT_LE(race->StepCount, 100) << "the next frame restarted it and ran its due steps";
    screen->StopAtReplayEnd = 1;
    RunToEnd();
    EXPECT_EQ(screen->Running, 0);
    EXPECT_EQ(screen->RestartReplayRequest, 0);
}

TEST_F(ReplayControl, OnlySessionsOfThreeThousandStepsAreSavedAutomatically)
{
    struct Case {
        int32_t steps;
        int setting;
        bool saved;
    } cases[] = {{2999, 2, false}, {3000, 2, true}, {3000, 1, false}};
    AddDriver(*race, PLAYER_LOCAL_HUMAN);
    GameMode = GAME_MODE_LIVE;
    // Every recording starts under setting 2. The case's own value is set just before the stop,
    // which is where saving is decided.
    RaceSettings.SprAutoSave = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        // Removes what an earlier case saved, so the count below belongs to this case alone.
        std::filesystem::remove_all("data/spr");
        race->StepCount = 0;
        screen->ScreenSteps = 0;
        StartReplayRecording(*screen);
        ASSERT_EQ(SprRecording, 1);
        race->StepCount = c.steps;
        screen->ScreenSteps = c.steps;
        RaceSettings.SprAutoSave = c.setting;
        StopReplayRecording(*screen);
        EXPECT_EQ(SprRecording, 0);
        EXPECT_EQ(SavedReplays().size(), c.saved ? 1u : 0u);
    }
    // TearDown leaves this setting alone, so it is put back here for later tests.
    RaceSettings.SprAutoSave = 1;
}

}  // namespace
