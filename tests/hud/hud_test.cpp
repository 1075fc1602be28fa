// The HUD pass's timed messages and the timing panel's rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/messages.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/strings.h"
#include "hud/hud.h"
#include "physics/car.h"
#include "race/carrace.h"
#include "race/racerecord.h"
#include "race/results.h"
#include "race/session.h"
#include "render/colour.h"
#include "track/world.h"
#include "ui/messagedraw.h"

namespace {

// Runs the HUD pass and the timing panel builder on a hand-built race with one car and checks the
// records they leave behind (TimedMessage, TimingPanelLast, HudPassLast) rather than pixels. The
// fixture swaps its own race into CurrentRace for the length of a test and then puts the old race
// and session kind back; HudLightsFixture adds a world, settings and hooks. Race steps are
// hundredths of a second. HudLevel, TopRowActive and TimedMessage are globals the destructors
// leave alone, so tests set the ones they depend on.
struct HudRaceFixture {
    RaceRecord race;
    Car car;
    RaceRecord* savedRace = CurrentRace;
    int savedKind = SessionKind;
    HudRaceFixture()
    {
        CurrentRace = &race;
        SessionKind = SESSION_RACE;
        race.LapsCode = 5;
        race.PlayerCount = 1;
        race.Slots[0].Car = &car;
        HudLevel = 1;
        HudPanelMode = 0;
        HudViewedPosition = -1;
        ResetHudState();
    }
    ~HudRaceFixture()
    {
        // Members are destroyed in reverse order, car before race, so without this the race record
        // would end its life holding a dangling pointer.
        race.Slots[0].Car = nullptr;
        CarRaceDetach(&car);
        CurrentRace = savedRace;
        SessionKind = savedKind;
    }
};

// Turns digital text back into ASCII by taking 112 off each character: byte 161 becomes 49, the
// digit 1.
std::string Plain(const char* digital)
{
    std::string s;
    for (const char* p = digital; *p; ++p)
        s += char(uint8_t(*p) - 112);
    return s;
}

}  // namespace

TEST(HudTimedMessage, WithoutTopRowGoesToMessageList)
{
    TopRowActive = 0;
    TimedMessage = {};
    ShowTimedMessage("hello", MSG_COLOUR_NORMAL);
    EXPECT_EQ(TimedMessage.remainingMs, 0) << "no top row: the message list takes it";
    TopRowActive = 1;
    ShowTimedMessage("shown", MSG_COLOUR_NORMAL);
    EXPECT_EQ(TimedMessage.remainingMs, 4000);
    EXPECT_STREQ(TimedMessage.text, "shown");
    EXPECT_EQ(TimedMessage.warning, 0);
    // The timer falls from 4000 to 1000 with no time passing between the calls, so a short message
    // takes over at once instead of queuing.
    ShowShortMessage("shot", MSG_COLOUR_NORMAL);
    EXPECT_EQ(TimedMessage.remainingMs, 1000);
    TopRowActive = 0;
    TimedMessage = {};
}

TEST(HudTimedMessage, NotRecordingQueuesBehindAShowingMessage)
{
    TimedMessage = {};
    ShowTimedWarning("Not recording");
    EXPECT_EQ(TimedMessage.remainingMs, 8000);
    EXPECT_EQ(TimedMessage.warning, 1);
    TimedMessage = {};
    TopRowActive = 1;
    ShowTimedMessage("first", MSG_COLOUR_NORMAL);
    // The first message still has time left, so the warning must not overwrite it and waits in
    // queued.
    ShowTimedWarning("Not recording");
    EXPECT_STREQ(TimedMessage.text, "first");
    EXPECT_STREQ(TimedMessage.queued, "Not recording");
    TopRowActive = 0;
    TimedMessage = {};
}

TEST(HudPass, LevelTwoDrawsNothing)
{
    HudRaceFixture f;
    HudLevel = 2;
    TopRowActive = 0;
    FirstFreeRowY = -1.0f;
    TimingPanelLast = {};
    DrawRaceHud(&f.car, &f.car, 0, nullptr, nullptr);
    EXPECT_EQ(TopRowActive, 0);
    EXPECT_EQ(TimingPanelLast.shown, 0);
    EXPECT_EQ(DrawStatusLine(0xFFFFFFFFu), 1) << "the status row counts as taken";
    HudLevel = 1;
}

TEST(HudTimingPanel, ShowsTheCarsLapTimes)
{
    HudRaceFixture f;
    CarRaceState& r = RaceOf(f.car);
    r.NextLine = 2;
    // The running lap time is StepCount less LapStartStep: 7345 - 1000 = 6345 steps, shown as
    // 1:03.45.
    r.LapStartStep = 1000;
    f.car.StepCount = 7345;  // 63.45 s into the lap
    r.BestLap = 6000;
    r.LastTime = 6100;
    r.LastWasLap = 1;
    f.car.StatusTimer = 3000;
    TimingPanelRecord p;
    BuildTimingPanel(&f.car, p);
    ASSERT_EQ(p.shown, 1);
    ASSERT_EQ(p.rowCount, 3);
    EXPECT_STREQ(p.rows[0].label, "time");
    EXPECT_EQ(Plain(p.rows[0].value), "1:03.45");
    EXPECT_STREQ(p.rows[1].label, "best");
    EXPECT_EQ(Plain(p.rows[1].value), "1:00.00");
    EXPECT_STREQ(p.rows[2].label, "lap");
    EXPECT_EQ(p.rows[2].colour, PackColour(250, 140, 120)) << "slower than the best: pink";
    // BestLap stays at 6000, so 5900 takes the other colour; the panel record is a snapshot and
    // has to be built again.
    r.LastTime = 5900;
    BuildTimingPanel(&f.car, p);
    EXPECT_EQ(p.rows[2].colour, PackColour(160, 255, 160)) << "not slower: green";
    EXPECT_STREQ(p.lapCounter, "1/5");
}

TEST(HudTimingPanel, HlvcLineCases)
{
    HudRaceFixture f;
    // A lap state of 0 leaves its part out, 1 reads OK and 2 reads invalid; with both at 0 the
    // line falls back to the start lap text. Mode 2 adds the [modified] tag, so {2, 2, 0} names
    // this lap but not the next.
    struct Case {
        int mode, thisLap, nextLap;
        const char* line;
    } cases[] = {
        {1, 0, 0, "HLVC : start lap"},
        {1, 1, 2, "HLVC : Lap-OK Next-invalid"},
        {1, 0, 1, "HLVC : Next-OK"},
        {2, 2, 0, "HLVC : Lap-invalid [modified]"},
    };
    for (const Case& c : cases) {
        f.race.HlvcMode = c.mode;
        f.race.HlvcThisLap = c.thisLap;
        f.race.HlvcNextLap = c.nextLap;
        TimingPanelRecord p;
        BuildTimingPanel(&f.car, p);
        EXPECT_STREQ(p.hlvc, c.line);
    }
}

TEST(HudTimingPanel, QualifyingOverShowsZeroInOrange)
{
    HudRaceFixture f;
    SessionKind = SESSION_QUALIFY;
    // One minute is 6000 steps and there is no start delay, so step 6500 lies 500 steps past the
    // end. The time left must stop at zero there instead of going negative.
    f.race.QualMinutes = 1;
    f.race.StartDelay = 0;
    f.race.StepCount = 6500;
    TimingPanelRecord p;
    BuildTimingPanel(&f.car, p);
    ASSERT_GE(p.rowCount, 1);
    EXPECT_STREQ(p.rows[0].label, "qualify");
    EXPECT_EQ(Plain(p.rows[0].value), "0:00.00");
    EXPECT_EQ(p.rows[0].colour, PackColour(255, 150, 20));
}

namespace {

// A world with no start-light objects (all four drawn) and the race before its start.
struct HudLightsFixture : HudRaceFixture {
    std::unique_ptr<World> world = std::make_unique<World>();
    ConfigSettings savedCfg = Cfg;
    HudLightsFixture()
    {
        TrackWorld = world.get();
        world->StartLightState = 2;
        race.CarsOk = 1;
        race.StartDelay = 3;
        // The start comes at StartDelay * 100 = 300 steps, so step 100 is still two seconds before
        // it.
        race.StepCount = 100;
        Cfg.startLights = 1;
        Cfg.showMap = 1;
        Cfg.showFps = 1;
        Cfg.editorOptions = 0;
        HudRace = HudRaceState{};
        HudRace.viewMode = 3;
    }
    ~HudLightsFixture()
    {
        // This body runs before the members are destroyed, so TrackWorld is cleared before the
        // world it points at is freed.
        TrackWorld = nullptr;
        Cfg = savedCfg;
        HudRace = HudRaceState{};
        HudRaceHooks = HudRaceHookTable{};
    }
};

int openTab = 0;

}  // namespace

// Lights and map on the same side: the map waits until the lights go; on opposite sides
// both show.
TEST(HudPass, StartLightsLeftHoldTheMapBackUntilTheyGo)
{
    HudLightsFixture f;
    DrawRaceHud(&f.car, &f.car, 0, nullptr, nullptr);
    EXPECT_EQ(HudPassLast.lightsSide, 1);
    EXPECT_EQ(HudPassLast.lightsLit, 3 * 2) << "two reds in each of three housings";
    EXPECT_EQ(HudPassLast.mapSide, 0);
    f.race.StepCount = 3 * 100 + 200;
    DrawRaceHud(&f.car, &f.car, 0, nullptr, nullptr);
    EXPECT_EQ(HudPassLast.lightsSide, 0);
    EXPECT_EQ(HudPassLast.mapSide, 1);
    f.race.StepCount = 100;
    // Setting 2 moves the lights to the other side, so the map no longer has to wait although the
    // race is back before its start.
    Cfg.startLights = 2;
    DrawRaceHud(&f.car, &f.car, 0, nullptr, nullptr);
    EXPECT_EQ(HudPassLast.lightsSide, 2);
    EXPECT_EQ(HudPassLast.mapSide, 1);
}

TEST(HudPass, GraphicsTabShowsTheFrameRateOnTheRight)
{
    HudLightsFixture f;
    Cfg.showFps = 0;
    HudRace.frameRate = 59.9f;
    openTab = 3;
    // The lambda reads openTab at each call, so closing the tab further down needs a new value but
    // no new hook.
    HudRaceHooks.optionsTab = [] { return openTab; };
    FirstFreeRowY = -1.0f;
    TopRowActive = 0;
    TimedMessage = {};
    DrawRaceHud(&f.car, &f.car, 0, nullptr, nullptr);
    EXPECT_EQ(TopRowActive, 1);
    EXPECT_EQ(Plain(HudPassLast.topRow), "59.9");
    EXPECT_GT(HudPassLast.topRowX, 0.5f) << "right-aligned at the right edge";
    EXPECT_EQ(Cfg.showFps, 0) << "restored after the pass";
    openTab = 0;
    TopRowActive = 0;
    DrawRaceHud(&f.car, &f.car, 0, nullptr, nullptr);
    EXPECT_EQ(TopRowActive, 0) << "closed tab, \"Show FPS \" 0: no top row";
}

// The frame rate at the top left takes the top row: the message list starts below it.
TEST(HudPass, FrameRateTopLeftPushesTheMessageListDown)
{
    HudLightsFixture f;
    HudRace.frameRate = 60.0f;
    TimedMessage = {};
    for (int fps : {1, 2}) {
        Cfg.showFps = fps;
        FirstFreeRowY = -1.0f;
        MessageListTop = -1.0f;
        DrawRaceHud(&f.car, &f.car, 0, nullptr, nullptr);
        // Setting 1 uses up one row of 0.08, from -1.0 to -0.92; setting 2 leaves the list at the
        // top.
        EXPECT_FLOAT_EQ(MessageListTop, fps == 1 ? -0.92f : -1.0f) << fps;
    }
    MessageListTop = -1.0f;
}

TEST(HudPass, ReducedHudKeepsTheTopRowAndStatusLineWithTheEditorBit)
{
    HudLightsFixture f;
    HudLevel = 0;
    // The fixture has showFps at 1, so the top row has something to show on both turns and the bit
    // alone decides.
    for (int bit : {0, 0x8000}) {
        Cfg.editorOptions = bit;
        FirstFreeRowY = -1.0f;
        TopRowActive = 0;
        DrawRaceHud(&f.car, &f.car, 0, nullptr, nullptr);
        EXPECT_EQ(TopRowActive, bit ? 1 : 0) << bit;
        EXPECT_EQ(TimingPanelLast.shown, 0) << "the reduced HUD has no timing panel";
        // Nothing to tell: the row is free (0) when shown, taken (1) while hidden.
        EXPECT_EQ(DrawStatusLine(0xFFFFFFFFu), bit ? 0 : 1) << bit;
    }
    HudLevel = 1;
}

// The results table is wanted for 600 steps after the car's best time went into the table.
TEST(HudPass, ResultsFollowANewBestTimeFor600Steps)
{
    HudLightsFixture f;
    SessionKind = SESSION_QUALIFY;
    ResultsMode = 1;
    std::snprintf(f.race.Slots[0].Join.Name, sizeof f.race.Slots[0].Join.Name, "Tester");
    f.car.StepCount = 5000;
    // Adding the result stamps LastResultStep from the car's own StepCount, 5000, not from the
    // race's, which is still 100 here.
    ResultRecordAdd(f.race, f.race.Slots[0], 6543, 0, 0);
    ASSERT_EQ(f.race.ResultCount, 1);
    EXPECT_EQ(RaceOf(f.car).LastResultStep, 5000);
    // The two values sit on either side of the limit: 5599 - 5000 is under 600 and wants the
    // table, 5600 - 5000 is not and drops it.
    for (int steps : {599, 600}) {
        f.car.StepCount = 5000 + steps;
        DrawRaceHud(&f.car, &f.car, 0, nullptr, nullptr);
        EXPECT_EQ(HudPassLast.resultsWanted, steps < 600 ? 1 : 0) << steps;
    }
    ResultsMode = 1;
}
