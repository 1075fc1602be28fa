#include "race/autocross.h"

#include <cstdlib>

#include "core/fixed.h"
#include "core/messages.h"
#include "core/session.h"
#include "physics/car.h"
#include "race/carhooks.h"
#include "race/carrace.h"
#include "race/lesson.h"
#include "race/packetqueue.h"
#include "race/progress.h"
#include "race/racerecord.h"
#include "track/layout.h"
#include "track/services.h"
#include "track/worldload.h"

namespace {

// 16.16 dot product of a 16.16 offset with a 16.16 unit pair, exact in 64 bits.
int32_t FxDot2(int32_t dx, int32_t dy, int32_t ux, int32_t uy)
{
    return int32_t((int64_t(dx) * ux + int64_t(dy) * uy) >> 16);
}

// The car's centre lies inside the circle of radius metres about the point: the square test
// first, so the squares stay within 64 bits.
bool InsideCircle(const Car& car, const FxVector& at, int radius)
{
    const int64_t r = int64_t(radius) << 16;
    const int64_t dx = FxWrapSub(car.Pos.x, at.x);
    const int64_t dy = FxWrapSub(car.Pos.y, at.y);
    if (std::llabs(dx) >= r || std::llabs(dy) >= r)
        return false;
    return dx * dx + dy * dy < r * r;
}

int RouteStartFor(int, FxVector& pos, float& heading)
{
    if (!AutocrossActive)
        return 0;
    pos = RouteStartPos;
    heading = RouteStartHeading;
    return 1;
}

}  // namespace

void LayoutMarkerCheck(Car* car)
{
    CarRaceState& r = RaceOf(car);
    for (int i = 0; i < ControlCount && i < LAYOUT_MAX_CONTROL; ++i) {
        if (i == r.LastControlObject)
            continue;
        const ControlEntry& e = ControlList[i];
        if (!InsideCircle(*car, e.Pos, (e.Record.Flags >> 2) & 15))
            continue;
        r.LastControlObject = uint8_t(i);
        if (e.Record.Flags & LAYOUT_FLAG_MARK) {
            AddMessage("Restricted area", MSG_COLOUR_ERROR);
            LayoutPenalty(car, LAYOUT_RESTRICTED);
        } else if (e.Record.Heading > r.NextControlObject) {
            AddMessage("Wrong route", MSG_COLOUR_ERROR);
            LayoutPenalty(car, LAYOUT_WRONG_ROUTE);
        } else if (e.Record.Heading == r.NextControlObject) {
            ++r.NextControlObject;
        }
    }
}

void AutocrossStep(Car* car)
{
    const int checkpoints = LayoutRouteCheckpoints();
    if (checkpoints <= 0)
        return;
    CarRaceState& r = RaceOf(car);
    const int index = r.NextLine == 1 || r.NextLine == checkpoints + 1 ? 0 : r.NextLine - 1;
    if (index == 0 && StopFinish) {
        if (car->Stopped)
            CarLapCheck(car, 1);
        return;
    }
    // A line the route has not (a count from another layout): nothing to cross.
    if (index < 0 || index >= checkpoints || index > 3 || !RouteGates[index].Present)
        return;
    const RouteGate& g = RouteGates[index];
    const int32_t dx = FxWrapSub(car->Pos.x, g.X);
    const int32_t dy = FxWrapSub(car->Pos.y, g.Y);
    const int32_t past = FxDot2(dx, dy, g.Rot[0], g.Rot[1]);
    if (past <= 0) {
        r.RouteArmed = 1;
        return;
    }
    if (!r.RouteArmed)
        return;
    r.RouteArmed = 0;
    const int32_t across = FxDot2(dx, dy, g.Rot[2], g.Rot[3]);
    if (past > g.HalfWidth || std::abs(across) > g.HalfWidth)
        return;
    if (index == 0) {
        // Only a completed lap is judged: a car whose timing starts at this line (a hot lap
        // from the last gate) has had no lap in which to pass the route points.
        const bool lapDone = r.NextLine == checkpoints + 1;
        if (lapDone && r.NextControlObject != ControlObjectCount()) {
            AddMessage("Wrong route", MSG_COLOUR_ERROR);
            LayoutPenalty(car, LAYOUT_WRONG_ROUTE);
        }
        r.NextControlObject = 0;
        r.LastControlObject = 255;
    }
    CarLapCheck(car, index + 1);
    r.GateSpeed = car->Speed;
}

void LayoutPenalty(Car* car, int kind)
{
    if (LayoutHooks.RefusalSample)
        LayoutHooks.RefusalSample();
    if (LessonState != 0) {
        LessonWrongRoute();
        return;
    }
    PlayerSlot* slot = CarFindPlayer(car);
    if (!slot)
        return;
    const uint8_t p[4] = {PKT_TIME_PENALTY, slot->Join.PlayerId, LAYOUT_PENALTY_SECONDS,
                          PENALTY_REASON_LAYOUT};
    RaceQueuePacket(p, 4);
    if (MpModeOn)
        SendCarEvent(car, kind);
}

int LayoutRouteCheckpoints()
{
    // Gates without a start object time nothing: the cars then start on the world's grid and
    // its own lines time them.
    return AutocrossActive && GateCount > 0 ? GateCount : -1;
}

void RaceInstallLayoutHooks()
{
    WorldRaceHooks.LayoutRouteCheckpoints = LayoutRouteCheckpoints;
    WorldServiceHooks.RouteStart = RouteStartFor;
}
