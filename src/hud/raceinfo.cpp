// The race information in the centre rows and the timing panel at the top right.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/session.h"
#include "core/settings.h"
#include "core/strings.h"
#include "hud/gauges.h"
#include "hud/hud.h"
#include "physics/car.h"
#include "race/carhooks.h"
#include "race/carrace.h"
#include "race/lesson.h"
#include "race/pitlane.h"
#include "race/progress.h"
#include "race/racerecord.h"
#include "race/results.h"
#include "race/session.h"
#include "render/colour.h"
#include "track/layout.h"
#include "track/path.h"
#include "track/pathfollow.h"
#include "track/services.h"
#include "track/world.h"
#include "ui/language.h"
#include "ui/screen.h"
#include "ui/text.h"

// Holds the layout of the latest TimingPanel call. BuildTimingPanel clears it before filling it,
// so a hidden panel leaves shown at 0 and no rows from earlier.
TimingPanelRecord TimingPanelLast = {};
// RaceInfoText clears this at the start of each pass; Centre and DrawInfoSmall then copy their
// texts in as they draw.
RaceInfoRecord RaceInfoLast = {};

namespace {

// Steps are hundredths of a second: 60 * 60 * 100 = 360000. Lap and split times at or above this
// are left out by the checks below.
constexpr int kNoTime = 360000;  // one hour of steps: no time
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Besides tab 0, the only options tab under which BuildTimingPanel still shows the panel.
constexpr int kTabDisplay = 5;

uint32_t SplitColour()
{
    return PackColour(Cfg.splitText.r, Cfg.splitText.g, Cfg.splitText.b);
}

// Path nodes from a to b along a ring of count nodes.
int NodesAhead(int from, int to, int count)
{
    // The remainder of a negative number is negative in C++, so count is added and the remainder
    // taken again. From node 95 to node 5 of 100: -90, then 10. An empty ring gives 0, which also
    // avoids dividing by zero.
    return count > 0 ? ((to - from) % count + count) % count : 0;
}

bool LocalCar(const Car& car)
{
    return !car.IsRemote;
}

// The centre message, kept in RaceInfoLast as drawn.
void Centre(const char* text, uint32_t colour, int codePage = -1)
{
    // One byte is kept for the terminator. A longer text is cut only in the record; the drawing
    // call below still gets the whole text.
    const size_t n = strnlen(text, sizeof RaceInfoLast.centre - 1);
    std::memcpy(RaceInfoLast.centre, text, n);
    RaceInfoLast.centre[n] = 0;
    RaceInfoLast.centreColour = colour;
    // A negative page stands for the current language's page. Only an explicit 0 selects the Latin
    // drawing call.
    RaceInfoLast.centreCodePage = codePage < 0 ? LangCodePage : codePage;
    if (codePage == 0)
        DrawCentreMessageLatin(text, colour);
    else
        DrawCentreMessage(text, colour);
}

// Indexed by PenaltyState. Entry 0 is null and must not reach Centre, which measures the text;
// RaceInfoText checks for 1..6 first.
const char* const kPenaltyTexts[7] = {
    nullptr,           "DRIVE-THROUGH PENALTY",  "DRIVE-THROUGH PENALTY", "STOP-GO PENALTY",
    "STOP-GO PENALTY", "30 SECOND TIME PENALTY", "45 SECOND TIME PENALTY"};
// Indexed by PenaltyReason, with the same null entry at 0, so the caller checks for 1..6.
const char* const kReasonTexts[7] = {nullptr,
                                     "GIVEN BY ADMINISTRATOR",
                                     "WRONG WAY",
                                     "FALSE START",
                                     "SPEEDING IN THE PIT LANE",
                                     "PIT STOP TOO SHORT",
                                     "PIT STOP TOO LATE"};

// Pit work items 1..17 as the small line shows them.
void PitWorkText(char* out, int size, int item)
{
    static const char* const kWheels[6] = {"FRONT", "LEFT FRONT", "RIGHT FRONT",
                                           "REAR",  "LEFT REAR",  "RIGHT REAR"};
    // Items 2..13 come in pairs per wheel name: the halved offset picks the name, an even offset
    // means damage and an odd one a tyre change. Item 7 has offset 5, so name 2 and odd: "RIGHT
    // FRONT TYRE CHANGE".
    if (item >= 2 && item <= 13) {
        const char* wheel = kWheels[(item - 2) / 2];
        if ((item - 2) % 2 == 0)
            std::snprintf(out, size_t(size), "DAMAGE TO %s", wheel);
        else
            std::snprintf(out, size_t(size), "%s TYRE CHANGE", wheel);
    } else if (item == 14 || item == 15) {
        std::snprintf(out, size_t(size), "%s DAMAGE", item == 14 ? "MINOR" : "MAJOR");
    } else if (item == 16) {
        std::snprintf(out, size_t(size), "SETUP CHANGES");
    } else if (item == 17) {
        std::snprintf(out, size_t(size), "REFUELLING");
    } else {
        // Item 1 and any number outside the known range end up here.
        std::snprintf(out, size_t(size), "STOP");
    }
}

// The flag texts; true when one was drawn.
bool FlagTexts(Car& car)
{
    if (RaceHostFlags & RACE_FLAG_CRUISE)
        return false;
    const RaceRecord* race = CurrentRace;
    const Path* path = TrackWorld ? TrackWorld->TimingPath : nullptr;
    // Other cars are searched only while this car is on the path and faster than its own
    // PathSpeedRef, so a slow or stationary car does not start a yellow flag for itself.
    if (race && path && car.Follower && car.Follower->Node >= 0 &&
        car.Speed > RaceOf(car).PathSpeedRef) {
        for (int i = 0; i < race->PlayerCount && i < MAX_PLAYERS; ++i) {
            const Car* other = race->Slots[i].Car;
            if (!other || other == &car || !other->Follower || other->Follower->Node < 0)
                continue;
            const PitCarState* pit = PitStateOf(other);
            // Bit 2 on another car is what raises the yellow flag for the cars behind it; bit 1 on
            // the viewed car, tested further down, raises the blue one.
            if (!pit || !(pit->RaceFlags & 2))
                continue;
            const int ahead =
                NodesAhead(car.Follower->Node, other->Follower->Node, path->NodeCount);
            // Because the distance wraps, a car behind counts as almost a full lap ahead: 10 nodes
            // behind on a ring of 400 gives 390 and is ignored. A car on the same node gives 0 and
            // is ignored too.
            if (ahead >= 1 && ahead <= 30)
                YellowFlagTimer = 100;
        }
    }
    // The timer, not the search result, decides the text, so the flag stays up for a while after
    // the cause is gone. Yellow is tested first and hides a blue flag.
    if (YellowFlagTimer) {
        Centre("YELLOW FLAG", TimingColourA);
        return true;
    }
    const PitCarState* own = PitStateOf(&car);
    if (own && (own->RaceFlags & 1)) {
        BlueFlagTimer = 100;
        Centre("BLUE FLAG", TimingColourB);
        return true;
    }
    if (BlueFlagTimer) {
        Centre("BLUE FLAG", TimingColourB);
        return true;
    }
    return false;
}

bool PitStopTexts(Car& car)
{
    // A remote car shows only the bare text, chosen by its PitState; the work item and the elapsed
    // time are used for local cars alone.
    const CarRaceState& r = RaceOf(car);
    if (!LocalCar(car)) {
        if (car.PitState == PIT_WORKING || car.PitState == PIT_SERVING ||
            car.PitState == PIT_DONE) {
            Centre("PIT STOP", kWhite);
            return true;
        }
        return false;
    }
    // PitHold is the current work item: it stays set through the finished phase until the
    // car leaves its box, which is when the finished texts show.
    if (!car.PitHold)
        return false;
    const PitCarState* pit = PitStateOf(&car);
    // Whole seconds, rounded down: 850 steps into the stop show 8. Without a pit state, or before
    // the start step is passed, it is 0.
    const int seconds =
        pit && car.StepCount > pit->StopStartStep ? (car.StepCount - pit->StopStartStep) / 100 : 0;
    char line[64];
    if (car.PitState == PIT_DONE) {
        // A drive-through being served or lesson state 1 reads "no work" and takes precedence. A
        // stop-go being served reads "penalty" while the whole seconds stopped are fewer than
        // PIT_STOP_GO_STEPS requires.
        const char* kind = "finished";
        if (r.PenaltyState == PENALTY_DT_SERVE || LessonState == 1)
            kind = "no work";
        else if (r.PenaltyState == PENALTY_SG_SERVE && seconds * 100 < PIT_STOP_GO_STEPS)
            kind = "penalty";
        std::snprintf(line, sizeof line, "PIT STOP [%s] : %d", kind, seconds);
        Centre(line, kWhite);
        return true;
    }
    char work[32];
    PitWorkText(work, sizeof work, car.PitHold);
    DrawInfoSmall(work, kWhite);
    std::snprintf(line, sizeof line, "PIT STOP : %d", seconds);
    Centre(line, kWhite);
    return true;
}

// The session title at the start: "%s : %s" of the configuration and the session kind.
bool SessionTitle()
{
    const RaceRecord* race = CurrentRace;
    const World* world = TrackWorld;
    if (!race || !world || LessonState > 1)
        return false;
    // A step is 10 ms, so the title stays for 300 steps on a layout with a start and for 500 on
    // one without.
    const int limitMs = LayoutHasStart() ? 3000 : 5000;
    if (race->StepCount * 10 >= limitMs)
        return false;
    char title[64] = {};
    // Config counts from 1. A value of 0 becomes -1, fails the range check and leaves the title
    // empty.
    const int config = world->Config - 1;
    if (config >= 0 && config < world->ConfigCount && world->Configs)
        std::snprintf(title, sizeof title, "%s", world->Configs[config].Name);
    // strncat's limit counts the characters to append without the terminator, hence the extra 1
    // taken off.
    if (world->Reversed)
        std::strncat(title, " [reversed]", sizeof title - std::strlen(title) - 1);
    char kind[32];
    // The tests run from most to least specific: hot lapping hides the session kind, and
    // qualifying hides the laps code. A code of 0 is practice, above 190 it stands for hours, and
    // the rest is converted to laps.
    const bool hotLap = race->HotLapMode != 0;
    if (hotLap)
        std::snprintf(kind, sizeof kind, "hot lapping");
    else if (SessionKind == SESSION_QUALIFY)
        race->QualMinutes == 1
            ? std::snprintf(kind, sizeof kind, "1 min qualifying")
            : std::snprintf(kind, sizeof kind, "%d mins qualifying", race->QualMinutes);
    else if (race->LapsCode == 0)
        std::snprintf(kind, sizeof kind, "practice");
    else if (race->LapsCode == 1)
        std::snprintf(kind, sizeof kind, "1 lap");
    else if (race->LapsCode > 190)
        HoursFromCode(race->LapsCode) == 1
            ? std::snprintf(kind, sizeof kind, "1 hour")
            : std::snprintf(kind, sizeof kind, "%d hours", HoursFromCode(race->LapsCode));
    else
        std::snprintf(kind, sizeof kind, "%d laps", LapCountFromCode(race->LapsCode));
    char line[128];
    // snprintf returns the length the full text would need. The skill name is appended only if
    // that fitted, since otherwise line + n would point past the buffer.
    const int n = std::snprintf(line, sizeof line, "%s : %s", title, kind);
    if (!hotLap && !MprPlaybackOn && !LayoutHasStart() && race->SkillLevel < SKILL_LEVELS &&
        n > 0 && n < int(sizeof line))
        std::snprintf(line + n, sizeof line - size_t(n), " (%s)", SkillNames[race->SkillLevel]);
    Centre(line, kWhite);
    char wind[48] = {};
    if (race->WindLevel) {
        const float ms = world->WindBaseStrength;
        // Metres per second to km/h or mph: a wind of 5 shows as 18 km/h or 11 mph.
        const float v = SpeedUnitKmh() ? ms * 3.6f : ms * 2.237f;
        std::snprintf(wind, sizeof wind, "wind speed %.0f %s", double(v),
                      SpeedUnitKmh() ? "km/h" : "mph");
    }
    char small[96];
    // The pit rule and the wind share the one small line, so they are joined into a single text
    // when both apply.
    if (RaceRuleActive()) {
        if (wind[0])
            std::snprintf(small, sizeof small, "%s ^3%s^8 - %s", "Pit stop required :", "yes",
                          wind);
        else
            std::snprintf(small, sizeof small, "%s ^3%s^8", "Pit stop required :", "yes");
        DrawInfoSmall(small, kWhite);
    } else if (wind[0]) {
        DrawInfoSmall(wind, kWhite);
    }
    // True even when there was no small line, so the pit lane guidance and the start countdown
    // wait until the title's time is over.
    return true;
}

// In the pit lane: an arrow toward the lane's direction when the car points more than 45
// degrees away from it, and the lane's speed limit.
bool PitLaneGuidance(const Car& car)
{
    if (car.PitState != PIT_IN_LANE || car.Stopped || HudRace.externalCamera ||
        (RaceHostFlags & RACE_FLAG_CRUISE) || !car.Follower)
        return false;
    const Path* path = car.Follower->FollowPath;
    // The node is checked against the path the car is following before it is used as an index, as
    // it can be negative.
    const int node = car.Follower->Node;
    if (!path || !path->Nodes || node < 0 || node >= path->NodeCount)
        return false;
    // Both directions flattened onto the ground: the car's forward axis is its orientation's
    // second column.
    const PathNode& n = path->Nodes[node];
    float fx = car.Orient.m[0][1], fy = car.Orient.m[1][1];
    float nx = n.DirX, ny = n.DirY;
    // Dropping the height leaves vectors shorter than 1, so both are scaled back to unit length
    // before their products are read as cosine and sine.
    const float fl = std::sqrt(fx * fx + fy * fy), nl = std::sqrt(nx * nx + ny * ny);
    bool drawn = false;
    // A car pointing straight up or down has almost no direction on the ground. The arrow is
    // skipped then, which avoids dividing by nearly zero.
    if (fl > 1e-6f && nl > 1e-6f) {
        fx /= fl, fy /= fl, nx /= nl, ny /= nl;
        const float cosine = fx * nx + fy * ny;
        // The cross product of the two unit vectors, which is the sine of the angle from the car
        // to the lane; its sign tells the side.
        const float turn = fx * ny - fy * nx;
        // Both tests together accept angles between 45 and 135 degrees to either side. At 90
        // degrees the cosine is 0 and the sine 1, so the arrow shows; at 180 the sine is 0 and it
        // does not.
        if (cosine < 0.7071f && (turn > 0.7071f || turn < -0.7071f)) {
            const char arrow[2] = {char(turn > 0.0f ? 0x9B : 0x8B), 0};
            // Page 0 makes Centre use the Latin drawing call, whatever page the current language
            // has.
            Centre(arrow, kWhite, 0);
            drawn = true;
        }
    }
    const int kmh = PitLimiterSetting();
    if (kmh > 0) {
        const bool metric = SpeedUnitKmh() != 0;
        char limit[32];
        // The setting is in km/h and is rounded to the nearest mph: 80 gives 49.7 and shows as 50
        // mph.
        std::snprintf(limit, sizeof limit, "%d %s",
                      metric ? kmh : int(std::lround(kmh * 0.6213889)), metric ? "km/h" : "mph");
        DrawInfoSmall(limit, kWhite);
        drawn = true;
    }
    return drawn;
}

void AddRow(TimingPanelRecord& out, const char* label, int hundredths, uint32_t colour)
{
    // Rows appear in the order they are added, and once the panel is full further ones are dropped
    // silently.
    if (out.rowCount >= TIMING_ROWS_MAX)
        return;
    TimingRow& row = out.rows[out.rowCount++];
    std::snprintf(row.label, sizeof row.label, "%s", label);
    FormatLapTime(row.value, sizeof row.value, "", 0, hundredths, 2);
    row.colour = colour;
}

}  // namespace

void DrawInfoSmall(const char* text, uint32_t colour)
{
    // While text is being typed the line is neither drawn nor recorded.
    if (TextEntryOpen)
        return;
    const size_t n = strnlen(text, sizeof RaceInfoLast.small - 1);
    std::memcpy(RaceInfoLast.small, text, n);
    RaceInfoLast.small[n] = 0;
    DrawCentreSmall(text, colour);
}

// The centre holds one message, so this is a ladder of priorities: the first case that applies
// draws and returns. Moving a case changes which text wins when several apply.
void RaceInfoText(Car* viewed)
{
    RaceInfoLast = RaceInfoRecord{};
    if (DrawStatusLine(SplitColour()))
        return;
    // Must come before the dereference below. The text is left out when DedicatedLevel is set, but
    // the return is needed either way.
    if (!viewed) {
        if (!DedicatedLevel)
            Centre("no cars in race", kWhite);
        return;
    }
    Car& car = *viewed;
    CarRaceState& r = RaceOf(car);
    const int warn = HudRace.wrongWayWarning;
    if (warn) {
        static const char* const kActions[4] = {nullptr, "KICK", "BAN", "SPECTATE"};
        char line[64];
        // The range check keeps the index inside kActions. Any other non-zero warning is shown
        // without an action.
        if (warn >= 1 && warn <= 3)
            std::snprintf(line, sizeof line, "%s : %s - %s", "WARNING", "WRONG WAY",
                          kActions[warn]);
        else
            std::snprintf(line, sizeof line, "%s : %s", "WARNING", "WRONG WAY");
        Centre(line, PackColour(255, 0, 0));
        return;
    }
    if (HudRace.viewedRetired) {
        Centre("RETIRED", kWhite);
        return;
    }
    if (HintText[0]) {
        Centre(HintText, kWhite);
        return;
    }
    // FlagTexts runs first and also reloads the flag timers, so a flag hides the pit stop texts,
    // and the cases above this line keep the timers from being reloaded.
    if (FlagTexts(car) || PitStopTexts(car))
        return;
    if (r.StatusText[0]) {
        Centre(r.StatusText, kWhite, 0);
        return;
    }
    // 200 steps are two seconds, so a brief turn the wrong way shows nothing.
    if (r.WrongWaySteps > 200 && !(RaceHostFlags & RACE_FLAG_CRUISE)) {
        Centre("WRONG WAY", kWhite);
        return;
    }
    if (r.PenaltyState) {
        if (r.PenaltyState <= 6)
            Centre(kPenaltyTexts[r.PenaltyState], kWhite);
        if (r.PenaltyReason >= 1 && r.PenaltyReason <= 6)
            DrawInfoSmall(kReasonTexts[r.PenaltyReason], kWhite);
        // Returns for any non-zero state, even one with no text in the table, so the lower cases
        // never show during a penalty.
        return;
    }
    // Needs the status timer running, bit 0x8000 of InterfaceFlags set and a real time: zero,
    // negative and no-time values are passed over.
    if (car.StatusTimer > 0 && (InterfaceFlags & 0x8000) && r.LastTime > 0 &&
        r.LastTime < kNoTime) {
        char line[48];
        FormatLapTime(line, sizeof line, r.LastWasLap ? "lap time" : "split time", 1, r.LastTime,
                      0);
        Centre(line, kWhite);
        return;
    }
    if (SessionTitle() || PitLaneGuidance(car))
        return;
    const RaceRecord* race = CurrentRace;
    if (race && LayoutHasStart() && LessonState <= 1 && TrackWorld) {
        char line[32];
        // Below stage 4 the count comes from the lights: stage 0 shows 4 and stage 3 shows 1.
        // Practice, with laps code 0, skips this part.
        const int stage = TrackWorld->StartLightState;
        if (stage < 4 && race->LapsCode != 0) {
            std::snprintf(line, sizeof line, "Ready : %d", 4 - stage);
            Centre(line, kWhite);
        } else if (car.StepCount < r.RaceStartStep) {
            // Adding 1 after the division keeps the count from reaching 0 before the start: 250
            // steps left show 3, 99 show 1. "GO" then stays for 200 steps, two seconds.
            std::snprintf(line, sizeof line, "Ready : %d",
                          (r.RaceStartStep - car.StepCount) / 100 + 1);
            Centre(line, kWhite);
        } else if (car.StepCount < r.RaceStartStep + 200) {
            Centre("GO", PackColour(0, 240, 0));
        }
    }
}

// Only decides the contents and draws nothing; TimingPanel measures and places the record
// afterwards. An early return leaves shown at 0.
void BuildTimingPanel(const Car* viewed, TimingPanelRecord& out)
{
    out = TimingPanelRecord{};
    const RaceRecord* race = CurrentRace;
    const int tab = HudOptionsTab();
    if (!viewed || !race || HudPanelMode != 0 || !(HudLevel == 1 || LessonState > 1) ||
        !(tab == 0 || tab == kTabDisplay))
        return;
    out.shown = 1;
    const Car& car = *viewed;
    const CarRaceState& r = RaceOf(car);
    if (race->HlvcMode) {
        char* p = out.hlvc;
        const size_t size = sizeof out.hlvc;
        std::snprintf(p, size, "HLVC :");
        auto add = [&](const char* text) { std::strncat(p, text, size - std::strlen(p) - 1); };
        // With both states 0 no lap has a verdict yet. Otherwise each non-zero state gets its own
        // entry, so one or both may appear.
        if (race->HlvcThisLap == 0 && race->HlvcNextLap == 0) {
            add(" start lap");
        } else {
            const int states[2] = {race->HlvcThisLap, race->HlvcNextLap};
            const char* names[2] = {" Lap-", " Next-"};
            for (int k = 0; k < 2; ++k) {
                if (!states[k])
                    continue;
                add(names[k]);
                add(states[k] == HLVC_VALID ? "OK" : "invalid");
            }
        }
        // The best valid hot lap so far: its time and lap number.
        const BestHotLap& best = race->BestLap;
        // Timings is used as a count, and the last filled entry is taken as the lap's time: with 3
        // timings that is Times[2]. The check keeps the index within 0..3.
        if (best.Timings >= 1 && best.Timings <= 4) {
            char time[24], event[40];
            FormatLapTime(time, sizeof time, "", 0, int(best.Times[best.Timings - 1]), 0);
            std::snprintf(event, sizeof event, " [%s %s %d]", time, "lap", best.Lap);
            add(event);
        }
        if (race->HlvcMode == 2)
            add(" [modified]");
    }
    uint32_t colour = kWhite;
    const int32_t steps = race->StepCount;
    const bool qualifying = SessionKind == SESSION_QUALIFY;
    const bool hours = race->LapsCode > 190;
    if (qualifying) {
        const int32_t delay = race->StartDelay * 100;
        if (steps > delay) {
            // Time left in steps, with the start delay added to the session. For 10 minutes, a
            // delay of 5 seconds and 30500 steps: 60500 - 30500 = 30000, five minutes. Once it
            // runs out the row stays at zero in the changed colour.
            int32_t left = (race->QualMinutes * 60 + race->StartDelay) * 100 - steps;
            if (left <= 0) {
                left = 0;
                colour = PackColour(255, 150, 20);
            }
            AddRow(out, "qualify", left, colour);
        }
    } else if (hours) {
        if (r.NextLine != 1) {
            const int32_t total = car.StepCount - r.RaceStartStep;
            // An hour is 360000 steps, so the colour changes once the car's own time since its
            // start reaches the full race length.
            if (total >= HoursFromCode(race->LapsCode) * 360000)
                colour = PackColour(255, 150, 20);
            AddRow(out, "total", total, colour);
        }
    } else if (race->ResultCount > 0 && !LayoutHasStart()) {
        colour = PackColour(255, 150, 20);
    }
    const bool lapsMatter = r.LapsDone != 0 || RaceHasLaps() || race->HlvcMode != 0;
    const bool bestValid = r.BestLap >= 0 && r.BestLap < kNoTime;
    const bool lastShown = car.StatusTimer > 0;
    // An equal time is not slower, so a lap that has just become the best gets the green colour
    // and not the red one.
    const bool lastSlower = lastShown && bestValid && r.LastTime > r.BestLap;
    if (car.TimingPhase != 0 && lapsMatter && r.NextLine != 1 && LessonState <= 1) {
        const char* lastLabel = r.LastWasLap ? "lap" : "split";
        uint32_t lastColour = colour;
        if (lastShown && bestValid)
            lastColour = lastSlower ? PackColour(250, 140, 120) : PackColour(160, 255, 160);
        const int32_t running = car.StepCount - r.LapStartStep;
        // Qualifying and timed races already have a row of their own, so they get either the
        // running or the best time: the best while Ctrl and Shift are held or just after a slower
        // time. Other sessions show both.
        if (!qualifying && !hours) {
            AddRow(out, "time", running, colour);
            if (bestValid)
                AddRow(out, "best", r.BestLap, colour);
        } else if (bestValid && ((CtrlState && ShiftState) || lastSlower)) {
            AddRow(out, "best", r.BestLap, colour);
        } else {
            AddRow(out, "time", running, colour);
        }
        if (race->HlvcMode && r.NextLine != 3 && r.LastTime > 0) {
            const int checkpoints = TrackWorld ? TrackWorld->CheckpointCount : 0;
            // NextLine 2 gives a row for each checkpoint; otherwise the number passed follows from
            // the line, so 5 gives 3. The cap of 4 limits the reads from SplitTimes, and a
            // negative result runs no loop.
            int n = r.NextLine == 2 ? checkpoints : r.NextLine - 2;
            if (n > 4)
                n = 4;
            for (int j = 0; j < n; ++j) {
                // Split times are stored as running totals, so each later row shows the
                // difference: totals of 3000 and 7000 give rows of 3000 and 4000.
                const int32_t t = j == 0 ? r.SplitTimes[0] : r.SplitTimes[j] - r.SplitTimes[j - 1];
                AddRow(out, j == 0 ? "" : "+", t, colour);
            }
        }
        if (r.LastTime > 0 && r.LastTime < kNoTime)
            AddRow(out, lastLabel, r.LastTime, lastColour);
    }
    if (r.PenaltyTime != 0)
        AddRow(out, "penalty", r.PenaltyTime, PackColour(255, 40, 40));
    // Taken after all the changes above, so the lap counter takes on the colour of a finished
    // session too.
    out.rowColour = colour;
    const bool oneLapLesson = LessonState > 1 && race->LapsCode == 1;
    // Shows the lap being driven, one more than those done: on the first of five it reads "1/5".
    // With no lap count, or in qualifying, the number stands alone.
    if (r.NextLine != 1 && !oneLapLesson) {
        const int laps = RaceLapCount();
        if (laps > 0 && !qualifying)
            std::snprintf(out.lapCounter, sizeof out.lapCounter, "%d/%d", r.LapsDone + 1, laps);
        else
            std::snprintf(out.lapCounter, sizeof out.lapCounter, "%d", r.LapsDone + 1);
    }
    // A finished car's status text takes the place of its position and brings its own code page. A
    // negative HudViewedPosition leaves the field empty, and TimingPanel then skips it.
    if (r.Finished && r.StatusText[0]) {
        std::snprintf(out.position, sizeof out.position, "%s", r.StatusText);
        out.positionCodePage = r.StatusCodePage;
    } else if (HudViewedPosition >= 0) {
        std::snprintf(out.position, sizeof out.position, "%s", PositionText(HudViewedPosition + 1));
        out.positionCodePage = 0;
    }
}

// Returns the height at which the panel's space ends, so that other displays can be placed below
// it.
float TimingPanel(Car* viewed, float hudBottom)
{
    TimingPanelRecord& p = TimingPanelLast;
    BuildTimingPanel(viewed, p);
    // Starts 0.06 lower when showFps is 2 and hudBottom is 1: -0.92 in place of -0.98.
    const float top =
        (Cfg.showFps == 2 && hudBottom == 1.0f) ? 0.08f - hudBottom : 0.02f - hudBottom;
    // A hidden panel reserves the same minimum height as a short one, so what is placed by the
    // result does not jump.
    if (!p.shown)
        return top + 0.15f;
    const float w = 0.0225f, h = 0.04f;
    float y = top;
    if (p.hlvc[0]) {
        DrawTextShadowed(p.hlvc, 0.98f - TextWidth(p.hlvc, w, LangCodePage), y, w, h, TimingColourA,
                         LangCodePage);
        y += 0.05f;
    }
    // The values are drawn first, right-aligned at 0.98, to find the left edge of the widest one.
    // The labels need that edge and so take a second pass.
    float left = 0.98f;
    float rowY = y;
    for (int i = 0; i < p.rowCount; ++i, rowY += 0.05f) {
        const float x = 0.98f - TextWidth(p.rows[i].value, w, 10);
        DrawTextShadowed(p.rows[i].value, x, rowY, w, h, p.rows[i].colour, 10);
        if (x < left)
            left = x;
    }
    // Back to the first row, so that each label lands on the line of its value.
    rowY = y;
    for (int i = 0; i < p.rowCount; ++i, rowY += 0.05f) {
        const float x = left - 0.02f - TextWidth(p.rows[i].label, w, LangCodePage);
        DrawTextShadowed(p.rows[i].label, x, rowY, w, h, p.rows[i].colour, LangCodePage);
    }
    const float bw = 0.0675f, bh = 0.12f;
    // The large texts are placed from right to left: past the widest label first, then the lap
    // counter, then the position. A missing counter takes no space.
    float counterLeft = left - 0.02f;
    if (p.rowCount > 0) {
        float widest = 0.0f;
        for (int i = 0; i < p.rowCount; ++i) {
            const float lw = TextWidth(p.rows[i].label, w, LangCodePage);
            widest = lw > widest ? lw : widest;
        }
        counterLeft -= widest;
    }
    if (p.lapCounter[0]) {
        const float cw = TextWidth(p.lapCounter, bw, LangCodePage);
        DrawTextShadowed(p.lapCounter, counterLeft - 0.02f - cw, top, bw, bh, p.rowColour,
                         LangCodePage);
        counterLeft -= 0.02f + cw;
    }
    if (p.position[0]) {
        const float pw = TextWidth(p.position, bw, p.positionCodePage);
        DrawTextShadowed(p.position, counterLeft - 0.02f - pw, top, bw, bh, TimingColourA,
                         p.positionCodePage);
    }
    // After the label loop rowY is the first free line. Without an HLVC line, three rows just fill
    // the minimum of 0.15, and a fourth pushes the result to 0.20 below the top.
    return rowY > top + 0.15f ? rowY : top + 0.15f;
}
