// The HUD pass's timed messages and the timing panel's rows.
#include <gtest/gtest.h>

#include <cstring>

#include "core/messages.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/strings.h"
#include "hud/hud.h"
#include "physics/car.h"
#include "race/carrace.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "render/colour.h"

namespace {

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
        race.Slots[0].Car = nullptr;
        CarRaceDetach(&car);
        CurrentRace = savedRace;
        SessionKind = savedKind;
    }
};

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
    r.LastTime = 5900;
    BuildTimingPanel(&f.car, p);
    EXPECT_EQ(p.rows[2].colour, PackColour(160, 255, 160)) << "not slower: green";
    EXPECT_STREQ(p.lapCounter, "1/5");
}

TEST(HudTimingPanel, HlvcLineCases)
{
    HudRaceFixture f;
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
