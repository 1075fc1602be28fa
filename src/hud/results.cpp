// The results table and the live position list. Both are interface buttons of this frame, so
// every text they show must outlive the call: the texts live in this file's tables.
#include "hud/results.h"

#include <cstdio>
#include <cstring>

#include "core/session.h"
#include "core/settings.h"
#include "core/strings.h"
#include "hud/hud.h"
#include "net/connrecord.h"
#include "physics/car.h"
#include "race/carrace.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "track/layout.h"
#include "ui/buttons.h"
#include "ui/language.h"
#include "ui/screen.h"
#include "ui/uisettings.h"

namespace {

// The fixed text colours the tables use beside the interface colours.
const UiColour kResultWhite{255, 255, 255, 0};
const UiColour kResultLightGrey{200, 200, 200, 0};
const UiColour kResultLightGreen{160, 255, 160, 0};
const UiColour kResultLightYellow{255, 255, 160, 0};
const UiColour kResultLightBlue{160, 160, 255, 0};

// Labels keep their own colour over the 3D view (a value3 of 1).
constexpr ButtonWord kKeepColour = 1;
// A results row never shows more than 12 entries when the layout defines its own start.
constexpr int kLayoutStartRows = 12;
// The gap to a car is shown for this many steps after either car passed a timing line.
constexpr int32_t kGapShowSteps = 1200;
// The position list's Display options tab.
constexpr int kDisplayTab = 5;

// Room for 32 characters and the closing zero.
constexpr int kNameSize = 33;
char resultNames[MAX_PLAYERS][kNameSize];
char resultCars[MAX_PLAYERS][4];
char positionNames[MAX_PLAYERS][kNameSize];

// A text of a fixed-size field, cut at its size (the field need not end in a zero).
void CopyField(char* out, const char* field, size_t fieldSize)
{
    // Stops at the field's end, at 32 characters or at a zero, whichever comes first. The output
    // must hold the smaller of fieldSize + 1 and kNameSize bytes, which is why a 3-byte car code
    // fits a 4-byte buffer.
    size_t n = 0;
    while (n < fieldSize && n + 1 < kNameSize && field[n])
        ++n;
    std::memcpy(out, field, n);
    out[n] = 0;
}

bool UserNamesWanted()
{
    // Both tables ask this each time they are built, so names switch to user names only while Ctrl
    // and Shift are held in multiplayer.
    return MpModeOn && CtrlState && ShiftState;
}

void Label(Screen* owner, float x1, float y1, float x2, float y2, const char* text,
           const UiColour* colour, ButtonCallback callback = nullptr, ButtonWord value = 0)
{
    AddButtonLatin(owner, x1, y1, x2, y2, value, PtrWord(text), 0, kKeepColour, BT_LABEL, colour,
                   callback);
}

void Number(float x1, float y1, float x2, float y2, const char* format, int value,
            const UiColour* colour)
{
    AddButton(nullptr, x1, y1, x2, y2, value, PtrWord(format), 0, kKeepColour, BT_INT_LABEL, colour,
              nullptr);
}

void Time(float x1, float y1, float x2, float y2, const char* prefix, int hundredths,
          const UiColour* colour)
{
    AddButton(nullptr, x1, y1, x2, y2, hundredths, PtrWord(prefix), 0, kKeepColour, BT_LAP_LABEL,
              colour, nullptr);
}

// The first matching flag wins, so an entry with both a 30 penalty and a drive-through
// disqualification shows "[30]". Null means no tag, and the caller then adds no label.
const char* PenaltyTag(uint8_t flags)
{
    if (flags & RESULT_PLUS_30)
        return "[30]";
    if (flags & RESULT_PLUS_45)
        return "[45]";
    if (flags & RESULT_DQ_DRIVE_THROUGH)
        return "[DT]";
    if (flags & RESULT_DQ_STOP_GO)
        return "[SG]";
    if (flags & RESULT_DQ_PIT_STOP)
        return "[PIT]";
    return nullptr;
}

const PlayerSlot* SlotOfCar(const RaceRecord& race, const Car* car)
{
    // A null car ends the loop before the first slot is read, so callers may pass one and get null
    // back.
    for (int i = 0; car && i < race.PlayerCount && i < MAX_PLAYERS; ++i)
        if (race.Slots[i].Car == car)
            return &race.Slots[i];
    return nullptr;
}

// The connection's status code (1 leaving, 2 lagging, 3 voted in the race; 0 nothing to show)
// and its one-letter tag.
const char* ConnStatusTag(const ConnRecord& c)
{
    // Half a second of reported lag marks a lagging connection.
    constexpr int kLaggingTicks = 50;
    // Leaving hides lag, and lag hides a vote, since only one letter fits. A Lag of 50 already
    // counts as lagging; 49 does not.
    if (c.Leaving)
        return "L";
    if (c.Lag >= kLaggingTicks)
        return "G";
    if (c.InRaceVote)
        return "V";
    return nullptr;
}

// The last timing line a car passed: laps done and the next line it expects, and the step
// it passed it at; false before it passed any line of the race.
bool LastPassage(const Car& car, int& laps, int& line, int32_t& step)
{
    const CarRaceState& r = RaceOf(car);
    // NextLine alone cannot tell, since it may be low again on a later lap; only with no lap done
    // does a value up to 2 mean nothing was passed.
    if (r.LapsDone == 0 && r.NextLine <= 2)
        return false;
    laps = r.LapsDone;
    line = r.NextLine;
    // Converts to an absolute step, so passages of different cars can be compared with each other
    // and with the race's StepCount.
    step = r.RaceStartStep + r.SinceStart;
    return true;
}

}  // namespace

// Finds the best lap, lays out the columns leftwards from R, then writes a heading row and one row
// per entry, moving y down by h each time. The heading sits one row below topY. Nothing is drawn
// without a race or results.
void ResultsTable(const Car* viewed, float topY)
{
    const RaceRecord* race = CurrentRace;
    if (!race || race->ResultCount == 0)
        return;
    const int count = race->ResultCount > MAX_PLAYERS ? MAX_PLAYERS : race->ResultCount;
    const bool qualifying = SessionKind == SESSION_QUALIFY;
    const bool layoutStart = LayoutHasStart() != 0;

    // The smallest best lap is highlighted, and entries that tie with it are highlighted too. In
    // qualifying the first entry's lap is used without a search.
    uint32_t fastest = race->Results[0].BestLap;
    if (!qualifying && count > 1)
        for (int i = 1; i < count; ++i)
            if (race->Results[i].BestLap < fastest)
                fastest = race->Results[i].BestLap;

    // Beyond 24 entries everything shrinks so the rows keep the height of 24: 32 entries give s =
    // 0.75 and h = 0.03, and 32 * 0.03 = 0.96 = 24 * 0.04. A layout with its own start shows at
    // most 12 rows, so it needs no shrinking.
    const float s = count > 24 && !layoutStart ? 24.0f / float(count) : 1.0f;
    const float h = 0.04f * s;
    // Moves the whole table right by the width of the columns this mode does without. In
    // qualifying at full size R is 1.2, which puts best1 at 0.9 and total1 at 1.0; with a layout
    // start in a race R is 1.1, which puts pit1 at 1.0.
    const float R = 1.0f + (qualifying ? 0.2f * s : 0.0f) + (layoutStart ? 0.1f * s : 0.0f);
    const float place1 = R - 0.6f * s, driver1 = R - 0.55f * s, car1 = R - 0.35f * s;
    const float best1 = R - 0.3f * s, total1 = R - 0.2f * s, pit1 = R - 0.1f * s;
    const float pty1 = R - 0.05f * s;

    const ResultEntry& leader = race->Results[0];
    float y = topY + h;
    Label(nullptr, driver1, y, car1, y + h, Msg(M_3a_capsdrvr), &kResultWhite);
    Label(nullptr, car1, y, best1, y + h, Msg(M_3g_caps_car), &kResultWhite);
    Label(nullptr, best1, y, qualifying ? R : total1, y + h, Msg(M_3a_capsbstl), &kResultWhite);
    if (!qualifying) {
        // Without the pit and penalty columns the total column widens to the table's edge; the
        // rows below use the same rule and must stay in step with this heading.
        const float x2 = layoutStart ? R : pit1;
        // A leader with more than one lap turns the heading into the lap count.
        if (leader.LapsDone > 1)
            Number(total1, y, x2, y + h, Msg(M_3g_capsxlps), leader.LapsDone, &kResultWhite);
        else
            Label(nullptr, total1, y, x2, y + h, Msg(M_3a_capstotl), &kResultWhite);
    }
    if (!layoutStart) {
        Label(nullptr, pit1, y, pty1, y + h, Msg(M_3g_pitstops), &kResultWhite);
        Label(nullptr, pty1, y, R, y + h, Msg(M_3g_spenalty), &kResultWhite);
    }

    const PlayerSlot* viewedSlot = race ? SlotOfCar(*race, viewed) : nullptr;
    const bool userNames = UserNamesWanted();
    // When set, cars on the leader's lap show their own total time instead of the gap to the
    // leader.
    const bool absolute = layoutStart || (InterfaceFlags & 0x2000) != 0;
    // The scroll offset picks the window, but i stays the index in the full results, so places and
    // text buffers still match their entries. With 20 results and an offset of 12, rows 12 to 19
    // are drawn and numbered 13 to 20.
    const int first = layoutStart ? race->ResultsScroll : 0;
    const int last =
        layoutStart ? (first + kLayoutStartRows < count ? first + kLayoutStartRows : count) : count;
    for (int i = first; i < last; ++i) {
        const ResultEntry& e = race->Results[i];
        y += h;
        const bool disqualified = (e.ResultFlags & RESULT_ANY_DQ) != 0;
        // Disqualification is tested first, so such an entry gets no place number even if it is
        // confirmed. In a race without a layout start, an unconfirmed entry shows "?" in place of
        // its number.
        if (disqualified)
            Label(nullptr, place1, y, driver1, y + h, "\x95", &kResultLightGrey);
        else if ((e.ResultFlags & RESULT_CONFIRMED) || qualifying || layoutStart)
            Number(place1, y, driver1, y + h, "%d", i + 1, &kResultLightGrey);
        else
            Label(nullptr, place1, y, driver1, y + h, "?", &kResultLightGrey);

        char* name = resultNames[i];
        if (userNames)
            CopyField(name, e.UserName, sizeof e.UserName);
        else
            CopyField(name, e.NameAndPlate, sizeof e.NameAndPlate);
        // The viewed car is recognised by player name, so the comparison needs NameAndPlate even
        // when the row displays the user name. This buffer may be local because it is only
        // compared and never handed to a button.
        char entryName[kNameSize];
        CopyField(entryName, e.NameAndPlate, sizeof e.NameAndPlate);
        const bool isViewed = viewedSlot && EqualNoCase(entryName, viewedSlot->Join.Name);
        Label(nullptr, driver1, y, car1, y + h, name, isViewed ? &UiTitleGrey : &UiTextUnselected);

        CopyField(resultCars[i], e.CarCode, 3);
        Label(nullptr, car1, y, best1, y + h, resultCars[i], &kResultLightGrey);
        Time(best1, y, qualifying ? R : total1, y + h, nullptr, int(e.BestLap),
             e.BestLap == fastest ? &UiTitleGrey : &UiTextUnselected);

        if (!qualifying) {
            const float x2 = layoutStart ? R : pit1;
            const UiColour* colour = i == 0 ? &UiTitleGrey : &UiTextUnselected;
            // Both counts become int before subtracting, so an entry with more laps than the
            // leader gives a negative number and falls through to the time branches. A leader on
            // 10 laps and an entry on 8 give 2, which takes the plural label.
            const int down = int(leader.LapsDone) - int(e.LapsDone);
            // The order matters: disqualification replaces any lap or time gap, and laps down
            // replace times, which only compare fairly over equal laps. On equal laps, totals of
            // 360000 and 360350 hundredths show as a gap of 350.
            if (disqualified)
                Label(nullptr, total1, y, x2, y + h, Msg(M_3a_dsqulcap), colour);
            else if (down == 1)
                Label(nullptr, total1, y, x2, y + h, Msg(M_3g_plus1lap), colour);
            else if (down > 1)
                Number(total1, y, x2, y + h, Msg(M_3g_plusxlps), down, colour);
            else if (i == 0 || absolute)
                Time(total1, y, x2, y + h, nullptr, int(e.TotalTime), colour);
            else
                Time(total1, y, x2, y + h, "+", int(e.TotalTime - leader.TotalTime), colour);
        }
        if (!layoutStart) {
            Number(pit1, y, pty1, y + h, "%d", e.PitStops, &kResultLightGrey);
            if (const char* tag = PenaltyTag(e.ResultFlags))
                Label(nullptr, pty1, y, R, y + h, tag, &kResultLightGrey);
        }
    }
}

// Builds the list upwards from its bottom edge, last place first, and also sets HudRightEdge, from
// which the replay bar takes its right end. Without a race it returns before touching that edge.
void PositionList(Screen* raceScreen, const Car* viewed, int gaugeKind, float rightX)
{
    const RaceRecord* race = CurrentRace;
    if (!race)
        return;
    const int count = race->PositionCount > MAX_PLAYERS ? MAX_PLAYERS : race->PositionCount;
    float bottom = HudRace.letterboxed ? 0.75f : 1.0f;
    // Leaves room for the gauges below. With a ScreenRatio of 1.5, kind 2 lifts the bottom from
    // 1.0 to 0.775 and other non-zero kinds lift it to 0.52.
    if (gaugeKind != 0)
        bottom -= ScreenRatio * (gaugeKind == 2 ? 0.15f : 0.32f);
    // Caps the bottom at 0.85 while the display tab is open; a list that already ends higher stays
    // put.
    if (HudOptionsTab() == kDisplayTab && bottom > 0.85f)
        bottom = 0.85f;

    // Same shrinking as in the results table: more than 24 cars share the height of 24 rows.
    const float s = count > 24 ? 24.0f / float(count) : 1.0f;
    const float h = 0.04f * s;
    const float name1 = rightX - 0.15f * s, gap1 = rightX - 0.225f * s;
    const float tag1 = rightX - 0.175f * s;
    // Uses the unscaled width, so the edge does not move as the number of cars changes. With
    // rightX at 1.0 it is 0.775.
    HudRightEdge = rightX - 0.225f;

    int viewedLaps = 0, viewedLine = 0;
    int32_t viewedStep = 0;
    const bool viewedPassed = viewed && LastPassage(*viewed, viewedLaps, viewedLine, viewedStep);
    const bool userNames = UserNamesWanted();
    // With the mouse captured the names are added without an owner.
    Screen* owner = HudRace.mouseCaptured ? nullptr : raceScreen;
    float y = bottom;
    for (int i = count - 1; i >= 0; --i) {
        const int slotIndex = race->PositionOrder[i];
        // Entries that name no usable slot, car or connection are skipped before y moves, so they
        // leave no empty row.
        if (slotIndex >= race->PlayerCount || slotIndex >= MAX_PLAYERS)
            continue;
        const PlayerSlot& slot = race->Slots[slotIndex];
        if (!slot.Car || slot.Join.Conn >= ConnRecordCount || slot.Join.Conn >= MAX_CONNS)
            continue;
        const ConnRecord& conn = Conns[slot.Join.Conn];
        y -= h;
        // Indexed by slot and not by position, so each car keeps its own buffer when the order
        // changes.
        char* name = positionNames[slotIndex];
        if (userNames)
            CopyField(name, conn.UserName, sizeof conn.UserName);
        else
            CopyField(name, slot.Join.Name, sizeof slot.Join.Name);
        const bool isViewed = slot.Car == viewed;
        // The slot index travels as the button's value and comes back as the last argument of
        // SelectPositionCar.
        Label(owner, name1, y, rightX, y + h, name, isViewed ? &kResultWhite : &kResultLightGrey,
              SelectPositionCar, slotIndex);

        const char* tag = ConnStatusTag(conn);
        // The viewed car has no gap to itself, so it always gets a mark: its status letter or,
        // without one, a fixed glyph.
        if (isViewed) {
            Label(nullptr, tag1, y, name1, y + h, tag ? tag : "\x9B", &kResultWhite);
            continue;
        }
        int laps = 0, line = 0;
        int32_t step = 0;
        const int32_t now = race->StepCount;
        // Steps are comparable only when both cars last passed the same line on the same lap. The
        // gap stays until both passages are at least 1200 steps old, and while shown it takes the
        // place of the status tag.
        if (viewedPassed && LastPassage(*slot.Car, laps, line, step) && laps == viewedLaps &&
            line == viewedLine &&
            (now - step < kGapShowSteps || now - viewedStep < kGapShowSteps)) {
            // Positive means this car passed the line after the viewed one. If the viewed car
            // passed at step 5000 and this one at 5120, the gap is 120, drawn in light blue; a car
            // that was ahead or level is drawn in light yellow. The sign is dropped because the
            // colour carries it.
            const int32_t gap = step - viewedStep;
            Time(gap1, y, name1, y + h, nullptr, gap > 0 ? gap : -gap,
                 gap > 0 ? &kResultLightBlue : &kResultLightYellow);
        } else if (tag) {
            Label(nullptr, tag1, y, name1, y + h, tag, &kResultLightGreen);
        }
    }
}

// Checks race, slot and car again, because the value was stored when the list was built and the
// race may have changed by the time of the click. Returns 1 only when the view hook was called.
int SelectPositionCar(Screen*, intptr_t, intptr_t slot)
{
    const RaceRecord* race = CurrentRace;
    if (!race || slot < 0 || slot >= race->PlayerCount || slot >= MAX_PLAYERS)
        return 0;
    Car* car = race->Slots[slot].Car;
    if (!car || !HudRaceHooks.setViewedCar)
        return 0;
    HudRaceHooks.setViewedCar(car);
    return 1;
}
