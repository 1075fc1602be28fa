// The race screen's frame: the offline step pacing and its cap, the blank-scene pop, the
// quit of a multiplayer guest, the steering force and the level-of-detail factor.
#include <gtest/gtest.h>

#include <vector>

#include "core/gametime.h"
#include "core/session.h"
#include "hud/replaybar.h"
#include "net/bundle.h"
#include "net/connrecord.h"
#include "net/sessionutil.h"
#include "race/lesson.h"
#include "race/racerecord.h"
#include "race/racescreen.h"
#include "race/session.h"
#include "racescreen/cameras.h"
#include "racescreen/racescreen.h"
#include "racescreen/replaycontrol.h"
#include "racescreen/scenedraw.h"
#include "racescreen/simstep.h"
#include "render/frame.h"
#include "ui/screen.h"

namespace {

struct StepCall {
    int position;
    int remaining;
};
std::vector<StepCall> stepCalls;

int RecordStep(RaceScreenRec&, int position, int remaining)
{
    stepCalls.push_back({position, remaining});
    return 0;
}

// A race screen without a world or cars, its steps recorded instead of run.
class RaceFrame : public ::testing::Test {
protected:
    RaceScreenRec* screen = nullptr;

    void SetUp() override
    {
        BundleReset();
        GameTimeMs = 0;
        FrameGameMs = FrameRealMs = 0;
        GameMode = GAME_MODE_LIVE;
        MpModeOn = IsHost = 0;
        MprPlaybackOn = 0;
        GuestConnecting = 0;
        QuitRequested = 0;
        ReplayPaused = 0;
        CurrentRace = nullptr;
        stepCalls.clear();
        RaceStepFunction = RecordStep;
        screen = new RaceScreenRec();
        screen->Running = 1;
        RaceScreen = screen;
    }
    void TearDown() override
    {
        RaceStepFunction = SimStep;
        // A frame that left has freed the record itself.
        if (RaceScreen == screen)
            delete screen;
        RaceScreen = nullptr;
        ConnRecordCount = 1;
        MpModeOn = 0;
        QuitRequested = 0;
        GuestConnecting = 0;
        GameMode = GAME_MODE_NONE;
        ResetClearModes();
    }

    void Advance(uint32_t ms)
    {
        GameTimeMs += ms;
        FrameGameMs = FrameRealMs = int32_t(ms);
    }
    // Game time not yet turned into steps (ms).
    int32_t Carry() const { return int32_t(GameTimeMs - SessionStartMs - 10 * ExecutedTick); }
};

TEST_F(RaceFrame, OfflinePacingRunsTheDueStepsAndCarriesTheRest)
{
    Advance(35);  // from a tick boundary
    RaceScreenOfflineSteps(*screen);
    ASSERT_EQ(stepCalls.size(), 3u);
    const int positions[] = {0, 0, 1};
    const int remaining[] = {3, 2, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(stepCalls[size_t(i)].position, positions[i]) << "step " << i;
        EXPECT_EQ(stepCalls[size_t(i)].remaining, remaining[i]) << "step " << i;
    }
    EXPECT_EQ(Carry(), 5);

    stepCalls.clear();
    Advance(8);  // 13 ms due: one step, the frame's only one
    RaceScreenOfflineSteps(*screen);
    ASSERT_EQ(stepCalls.size(), 1u);
    EXPECT_EQ(stepCalls[0].position, 2);
    EXPECT_EQ(Carry(), 3);

    stepCalls.clear();
    Advance(6);  // 9 ms: nothing due yet
    RaceScreenOfflineSteps(*screen);
    EXPECT_TRUE(stepCalls.empty());
    EXPECT_EQ(Carry(), 9);
}

TEST_F(RaceFrame, AStallRunsAtMostTheCapAndTheTimeJumps)
{
    Advance(20);
    RaceScreenOfflineSteps(*screen);
    ASSERT_EQ(stepCalls.size(), 2u);

    stepCalls.clear();
    Advance(10000 + 4);  // ten seconds suspended
    RaceScreenOfflineSteps(*screen);
    EXPECT_EQ(stepCalls.size(), size_t(RACE_FRAME_STEP_CAP));
    EXPECT_EQ(ExecutedTick, 2u + RACE_FRAME_STEP_CAP);
    // The dropped time is gone: the carry is what it would have been, and the next frame
    // runs only its own steps.
    EXPECT_EQ(Carry(), 4);
    stepCalls.clear();
    Advance(16);
    RaceScreenOfflineSteps(*screen);
    EXPECT_EQ(stepCalls.size(), 2u);
    EXPECT_EQ(Carry(), 0);
}

TEST_F(RaceFrame, AStepThatStopsTheSessionEndsTheFrameLoop)
{
    RaceStepFunction = [](RaceScreenRec& s, int position, int remaining) {
        RecordStep(s, position, remaining);
        return stepCalls.size() == 2 ? 1 : 0;
    };
    Advance(50);
    RaceScreenOfflineSteps(*screen);
    EXPECT_EQ(stepCalls.size(), 2u);
    // The ticks not run stay due for the next frame.
    EXPECT_EQ(ExecutedTick, 2u);
}

TEST_F(RaceFrame, BlankSceneIsPoppedAfterFiftyStepsOrTwoHundredInMultiplayer)
{
    struct Case {
        int mp;
        int steps;
        int stillBlank;
    };
    const Case cases[] = {{0, 49, 1}, {0, 50, 0}, {1, 199, 1}, {1, 200, 0}};
    for (const Case& c : cases) {
        ResetClearModes();
        PushClearMode(1);
        const int pushed = ClearModeCount();
        MpModeOn = c.mp;
        screen->ScreenBlanked = 1;
        screen->ScreenSteps = c.steps;
        RaceScreenFrame(screen);
        EXPECT_EQ(screen->ScreenBlanked, c.stillBlank) << "mp " << c.mp << " steps " << c.steps;
        EXPECT_EQ(ClearModeCount(), pushed - (c.stillBlank ? 0 : 1))
            << "mp " << c.mp << " steps " << c.steps;
    }
}

// The follow camera once counted as an outside view: twenty cars behind the driver's own car
// were all drawn in full detail.
TEST_F(RaceFrame, LevelOfDetailFallsForEveryViewButTheHighAndTrackCamerasAndTheEditor)
{
    Screen parent;
    Screen menu;
    screen->ParentScreen = &parent;
    RaceSettings.DynamicLod = 1.0f;
    // Two connections: the vote step ends a session without players and connections.
    ConnRecordCount = 2;
    struct Case {
        int mode;
        int editor;  // the layout editor open (as a child screen)
        bool reduced;
    };
    const Case cases[] = {{0, 0, true}, {1, 0, false}, {2, 0, false},
                          {3, 0, true}, {4, 0, true},  {3, 1, false}};
    const float reduced = DynamicLodFor(20, 1.0f, false);
    ASSERT_LT(reduced, 1.0f);
    for (const Case& c : cases) {
        ViewMode = c.mode;
        parent.child = c.editor ? &menu : nullptr;
        screen->EditorOpen = uint8_t(c.editor);
        CarsDrawnLastFrame = 20;
        Advance(10);
        RaceScreenFrame(screen);
        EXPECT_FLOAT_EQ(DynamicLodFactor, c.reduced ? reduced : 1.0f)
            << "mode " << c.mode << " editor " << c.editor;
    }
    ViewMode = 2;
    RaceSettings = RaceScreenSettings{};
    DynamicLodFactor = 1.0f;
}

TEST_F(RaceFrame, QuitOfAGuestWaitsWhileAnotherGuestConnects)
{
    MpModeOn = 1;
    IsHost = 0;
    // A guest's session holds the host's connection and its own: with fewer the vote step
    // ends the empty session and the screen leaves.
    ConnRecordCount = 2;
    GuestConnecting = 1;
    QuitRequested = 1;
    Advance(500);
    RaceScreenFrame(screen);
    EXPECT_EQ(QuitRequested, 1) << "deferred, not lost";
    EXPECT_EQ(screen->LeaveRequestMs, 0u);

    GuestConnecting = 0;
    Advance(500);
    RaceScreenFrame(screen);
    EXPECT_EQ(QuitRequested, 2);
    EXPECT_EQ(screen->LeaveRequestMs, 1000u);

    // Unanswered, the request is repeated once more than 4 s have passed.
    Advance(4000);
    RaceScreenFrame(screen);
    EXPECT_EQ(screen->LeaveRequestMs, 1000u);
    Advance(1);
    RaceScreenFrame(screen);
    EXPECT_EQ(screen->LeaveRequestMs, 5001u);
}

TEST_F(RaceFrame, OfflineQuitEndsTheRaceAndTheNextFrameLeaves)
{
    RaceScreenReady();
    EXPECT_EQ(GameMode, GAME_MODE_NONE);
    EXPECT_EQ(SessionKind, SESSION_NONE);
    RaceScreenFrame(screen);  // leaves and frees the record
    screen = nullptr;
    EXPECT_EQ(RaceScreen, nullptr);
    EXPECT_EQ(RaceScreenViewsCar(), 0);
    EXPECT_EQ(RaceScreenHasFocus(), 0);
}

TEST(SteerForce, SmoothingWeightFollowsTheSpeed)
{
    struct Case {
        float speed;
        float weight;
    };
    const Case cases[] = {{0.0f, 0.2f},    {0.99f, 0.2f}, {1.0f, 0.2f}, {4.0f, 0.8f},
                          {4.99f, 0.998f}, {5.0f, 1.0f},  {30.0f, 1.0f}};
    for (const Case& c : cases) {
        SteerForceState state;
        SteerForceFrame(state, 1.0f, c.speed, 256, nullptr);
        EXPECT_NEAR(state.Smoothed, c.weight, 1e-5f) << "speed " << c.speed;
    }
}

TEST(SteerForce, SmallChangesWaitLargeOnesGoAtOnce)
{
    struct Case {
        int change;  // quantised steps
        int frames;  // frames until it is sent
    };
    const Case cases[] = {{2, 16}, {3, 8},  {5, 8},  {6, 4},  {11, 4},
                          {12, 2}, {23, 2}, {24, 1}, {30, 1}, {-2, 16}};
    for (const Case& c : cases) {
        SteerForceState state;
        const float f = float(c.change) / 256.0f;
        int sentAt = 0, sent = 0;
        for (int frame = 1; frame <= 20 && !sentAt; ++frame)
            if (SteerForceFrame(state, f, 10.0f, 256, &sent))
                sentAt = frame;
        EXPECT_EQ(sentAt, c.frames) << "change " << c.change;
        EXPECT_EQ(sent, c.change) << "change " << c.change;
        EXPECT_EQ(state.LastSent, c.change);
        EXPECT_EQ(SteerForceFrame(state, f, 10.0f, 256, &sent), 0) << "nothing new to send";
    }
}

TEST(SteerForce, ForceIsClampedToFullScale)
{
    SteerForceState state;
    int sent = 0;
    ASSERT_EQ(SteerForceFrame(state, 7.0f, 10.0f, 128, &sent), 1);
    EXPECT_EQ(sent, 128);
}

TEST(DynamicLod, FactorByCarsDrawn)
{
    struct Case {
        int cars;
        float setting;
        bool external;
        float factor;
    };
    const Case cases[] = {
        {4, 1.0f, false, 1.0f},
        {0, 1.0f, false, 1.0f},
        {20, 0.0f, false, 1.0f},
        {20, 1.0f, true, 1.0f},
        {90, 1.0f, false, 0.1f},
        {200, 1.0f, false, 0.1f},
        {20, 0.5f, false, (1.0f - 16 * 0.5f * 0.008064516f) * (1.0f - 16 * 0.5f * 0.008064516f)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DynamicLodFor(c.cars, c.setting, c.external), c.factor, 1e-5f)
            << c.cars << " cars, setting " << c.setting;
}

}  // namespace

// The replay bar comes up while the mouse was lately near it, while it is dragged and while a
// seek runs; never over live driving, the intro replay or a lesson.
TEST_F(RaceFrame, ReplayBarIsWantedOnlyWhileTheMouseOrASeekNeedsIt)
{
    struct Case {
        const char* what;
        int watch, intro, lesson, barMs, dragging, seeking;
        int wanted;
    } cases[] = {
        {"watching, mouse still", 1, 0, 0, 0, 0, 0, 0},
        {"mouse near the bar", 1, 0, 0, 700, 0, 0, 1},
        {"dragged", 1, 0, 0, 0, 1, 0, 1},
        {"seeking", 1, 0, 0, 0, 0, 1, 1},
        {"live driving", 0, 0, 0, 700, 0, 0, 0},
        {"intro replay", 1, 1, 0, 700, 0, 0, 0},
        {"lesson", 1, 0, 2, 700, 0, 0, 0},
    };
    for (const Case& c : cases) {
        screen->WatchOnly = uint8_t(c.watch);
        screen->IsIntroReplay = c.intro;
        LessonState = c.lesson;
        screen->CursorBarMs = c.barMs;
        ReplayBarDragging = c.dragging;
        ReplaySeeking = c.seeking;
        EXPECT_EQ(ReplayBarWanted(*screen), c.wanted) << c.what;
    }
    LessonState = 0;
    ReplayBarDragging = 0;
    ReplaySeeking = 0;
}
