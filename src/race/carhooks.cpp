/*
 * Applies the race rules to cars: start checks, split and lap timing, hot-lap validity and
 * finishing. RaceInstallCarHooks puts these functions into the table the physics calls through. A
 * line crossing enters at CarLapCheck, is judged by CarLapCross and leaves as a queued packet for
 * the player's slot. The state lives in RaceOf(car), where NextLine names the line that counts
 * next, and in CurrentRace, which may be null. Times are differences of StepCount in 10 ms steps,
 * so CarRaceInit has to set the start steps before a grid start is timed.
 */
#include "race/carhooks.h"

#include <cstring>

#include "core/byteorder.h"
#include "core/fixed.h"
#include "physics/car.h"
#include "physics/physobj.h"
#include "physics/racehooks.h"
#include "race/aidriver.h"
#include "race/autocross.h"
#include "race/carrace.h"
#include "race/lesson.h"
#include "race/packetqueue.h"
#include "race/pitlane.h"
#include "race/progress.h"
#include "race/racerecord.h"
#include "race/results.h"
#include "race/session.h"
#include "track/layout.h"
#include "track/world.h"
#include "track/worldload.h"

// Set to 1 by a start penalty in CarMovedOff; the autocross false start leaves it alone.
int SessionFalseStart = 0;
CarTelemetryHookTable CarTelemetryHooks;

namespace {

int Checkpoints()
{
    return TrackWorld ? CheckpointCount(*TrackWorld) : 0;
}

int SplitIndex(int line)
{
    const int i = line - 2;
    return i < 0 ? 0 : i > 3 ? 3 : i;
}

void SetStatus(Car* car, const char* text)
{
    CarRaceState& r = RaceOf(car);
    r.StatusCodePage = 0;
    std::strncpy(r.StatusText, text, sizeof r.StatusText - 1);
    // strncpy writes no terminator when the text fills the buffer, so the last byte is set by
    // hand.
    r.StatusText[sizeof r.StatusText - 1] = 0;
}

void QueueFour(uint8_t type, uint8_t id, uint8_t b2, uint8_t b3)
{
    const uint8_t p[4] = {type, id, b2, b3};
    RaceQueuePacket(p, 4);
}

// The most laps of another car that has not finished, for a race of hours.
int OthersMaxLaps(const Car* car)
{
    int most = 0;
    for (int i = 0; CurrentRace && i < CurrentRace->PlayerCount && i < MAX_PLAYERS; ++i) {
        const Car* other = CurrentRace->Slots[i].Car;
        if (other && other != car && !RaceOf(other).Finished && RaceOf(other).LapsDone > most)
            most = RaceOf(other).LapsDone;
    }
    return most;
}

uint8_t SlotPlayerId(const PlayerSlot* player)
{
    return player->Join.PlayerId;
}

int SlotLocalHuman(const PlayerSlot* player)
{
    return player->Join.Type == PLAYER_LOCAL_HUMAN ? 1 : 0;
}

// Path progress, then the hot-lap rule for a car off the road.
void PathStep(Car* car, float dt, int smooth)
{
    FollowPath(car, dt, smooth);
    if (CurrentRace && CurrentRace->HotLapMode && !CarMostlyOnRoad(car))
        InvalidateHotLap(CurrentRace, HLVC_GROUND);
}

void HotLapWallContact()
{
    if (CurrentRace && CurrentRace->HlvcMode)
        InvalidateHotLap(CurrentRace, HLVC_WALL);
}

void HotLapObjectMoved()
{
    if (CurrentRace && CurrentRace->HlvcMode)
        InvalidateHotLap(CurrentRace, HLVC_OBJECT);
}

// An autocross car's lap timing starts at its own start step.
void AutocrossTimingStart(Car* car)
{
    CarRaceState& r = RaceOf(car);
    // Equality lets this act on the one step where the car's count reaches its start step, not on
    // later ones.
    if (car->StepCount == r.RaceStartStep) {
        r.LapStartStep = car->StepCount;
        r.NextLine = 2;
    }
}

void LessonCarsTouched(PhysObj* hit, Car* colliding)
{
    // LessonCar is tested first, so that outside a lesson a null pointer cannot match a null car.
    if (LessonCar && (hit == static_cast<PhysObj*>(LessonCar) || colliding == LessonCar))
        LessonCarCollision();
}

void CarPlacedAfresh(Car* car)
{
    RaceOf(car).WrongWayCounter = 0;
}

void SlotCars(PhysRaceCars& out)
{
    if (!CurrentRace)
        return;
    out.RaceStep = CurrentRace->StepCount;
    static_assert(PHYS_MAX_CARS >= MAX_PLAYERS, "every slot's car fits the list");
    // Slots are copied as they are, so the position in the list follows the slot number and a slot
    // without a car gives a null entry.
    for (int s = 0; s < CurrentRace->PlayerCount && s < MAX_PLAYERS; ++s)
        out.Cars[out.Count++] = CurrentRace->Slots[s].Car;
}

}  // namespace

void RaceInstallCarHooks()
{
    CarRaceHooks.carMade = CarRaceAttach;
    CarRaceHooks.carGone = CarRaceDetach;
    CarRaceHooks.placed = CarPlacedAfresh;
    CarRaceHooks.findPlayer = CarFindPlayer;
    CarRaceHooks.playerId = SlotPlayerId;
    CarRaceHooks.localHuman = SlotLocalHuman;
    CarRaceHooks.movedOff = CarMovedOff;
    CarRaceHooks.pitLane = UpdatePitLane;
    CarRaceHooks.toggleRequests = CarToggleRequests;
    CarRaceHooks.changeScore = CarChangeScore;
    CarRaceHooks.sendPendingState = SendPendingCarState;
    CarRaceHooks.periodicChecks = CarPeriodicRaceChecks;
    CarRaceHooks.followPath = FollowPath;
    CarRaceHooks.pathStep = PathStep;
    CarRaceHooks.autocrossStepped = AutocrossTimingStart;
    CarRaceHooks.wallContact = HotLapWallContact;
    CarRaceHooks.objectMoved = HotLapObjectMoved;
    CarRaceHooks.carsTouched = LessonCarsTouched;
    CarRaceHooks.raceCars = SlotCars;
    RaceInstallLayoutHooks();
}

// Returns a pointer into CurrentRace's own slots, or null without a race or when no slot holds the
// car; callers take null as "no player to report for".
PlayerSlot* CarFindPlayer(const Car* car)
{
    if (!CurrentRace || !car)
        return nullptr;
    for (int s = 0; s < CurrentRace->PlayerCount && s < MAX_PLAYERS; ++s) {
        if (CurrentRace->Slots[s].Car == car)
            return &CurrentRace->Slots[s];
    }
    return nullptr;
}

void CarMovedOff(Car* car)
{
    CarRaceState& r = RaceOf(car);
    PlayerSlot* slot = car->IsRemote || !TrackWorld ? nullptr : CarFindPlayer(car);
    if (!slot)
        return;
    const bool green = TrackWorld->StartLightState == 4;
    if (AutocrossActive) {
        // Both the green light and the car's own start step are needed: with a start step of 500,
        // moving at step 480 is a false start even on green. StartReported limits it to one
        // report.
        if (!(green && car->StepCount >= r.RaceStartStep) && !r.StartReported)
            CarSendFalseStart(car, slot);
    } else if (!green && RaceHasLaps() && !r.StartReported) {
        CarSendStartPenalty(car, slot);
        SessionFalseStart = 1;
    }
}

void CarSendFalseStart(Car* car, PlayerSlot* slot)
{
    QueueFour(PKT_TIME_PENALTY, slot->Join.PlayerId, 30, PENALTY_REASON_FALSE_START);
    RaceOf(car).StartReported = 1;
}

// Short races (a laps code up to 3) and tracks without pit zones get seconds added, since a pit
// lane penalty could not sensibly be served. A lit start light gives the milder code of each pair:
// 10 laps with a pit lane gives a drive-through when lit, a stop-go when not.
void CarSendStartPenalty(Car* car, PlayerSlot* slot)
{
    const bool redLit = TrackWorld && TrackWorld->StartLightState != 0;
    const bool noPitLane = !TrackWorld || TrackWorld->PitZoneCount == 0;
    const bool shortRace = RaceHasLaps() && CurrentRace->LapsCode <= 3;
    uint8_t code;
    if (shortRace || noPitLane)
        code = redLit ? PENALTY_30_S : PENALTY_45_S;
    else
        code = redLit ? PENALTY_DRIVE_THROUGH : PENALTY_STOP_GO;
    RaceOf(car).StartPenaltyKind = code;
    QueueFour(PKT_PENALTY, slot->Join.PlayerId, code, PENALTY_REASON_FALSE_START);
    RaceOf(car).StartReported = 1;
}

void CarRaceInit(Car* car)
{
    CarRaceState& r = RaceOf(car);
    // The start checks measure how far the car has rolled from its grid place.
    r.StartPos = car->Pos;
    if (!CurrentRace || CurrentRace->HotLapMode)
        return;
    // A step is 0.01 s, so a StartDelay of 3 puts the start at step 300. The car then takes over
    // the race's step count, so both run on one clock.
    r.LapStartStep = r.RaceStartStep = CurrentRace->StartDelay * 100;
    car->StepCount = CurrentRace->StepCount;
    car->LapDistanceHold = 1;
    r.NextLine = 2;
}

void CarLapCheck(Car* car, int line)
{
    // A remote car only has its lap count raised here; no times are taken and no packets queued.
    if (car->IsRemote) {
        if (line == 1 && RaceOf(car).NextLine == Checkpoints() + 1)
            ++RaceOf(car).LapsDone;
        return;
    }
    // The timer is armed only for a counted split or lap, not when a crossing is ignored or merely
    // starts the timing.
    if (CarLapCross(car, line))
        CarArmTimer(car);
}

int CarLapCross(Car* car, int line)
{
    CarRaceState& r = RaceOf(car);
    // In a race with laps outside autocross, a finished car is still timed; otherwise its
    // crossings are ignored.
    if (r.Finished && (AutocrossActive || !RaceHasLaps()))
        return 0;
    PlayerSlot* slot = CarFindPlayer(car);
    if (!slot)
        return 0;
    RaceRecord& race = *CurrentRace;
    const bool timed = r.LapsDone != 0 || RaceHasLaps() || race.HlvcMode != 0;
    // A first lap with neither race laps nor hot-lap checking has no valid time, so NO_TIME is
    // reported in its place.
    auto timeRule = [timed](int32_t t) { return !timed && t < NO_TIME ? NO_TIME : t; };
    const int checkpoints = Checkpoints();

    if (line != 1) {
        // Splits count only in order: a missed one leaves NextLine where it is, and the finish
        // then completes no lap.
        if (line != r.NextLine)
            return 0;
        r.SinceStart = car->StepCount - r.RaceStartStep;
        r.LastTime = timeRule(car->StepCount - r.LapStartStep);
        if (slot->Ai)
            AiPitDecision(*slot->Ai, r.NextLine);
        uint8_t p[8] = {PKT_SPLIT, slot->Join.PlayerId, uint8_t(r.NextLine + 1), 0};
        PutLe32(p + 4, uint32_t(r.LastTime));
        RaceQueuePacket(p, 8);
        RaceSendBundle(0);
        r.LastWasLap = 0;
        // The last split before the finish settles whether the next hot lap may count, by whether
        // the car is on the road there.
        if (r.NextLine == checkpoints)
            SetNextLapHlvc(race, CarMostlyOnRoad(car));
        r.SplitTimes[SplitIndex(r.NextLine)] = r.LastTime;
        ++r.NextLine;
        return 1;
    }

    if (car->LapDistanceHold) {
        car->LapDistanceHold = 0;
        car->LapDistance = 0.0f;
        car->FuelAtLine = car->Fuel;
    }
    if (r.NextLine != checkpoints + 1) {
        // The start of timing, outside races with laps.
        if (RaceHasLaps() || r.NextLine != 1)
            return 0;
        // Measured against the old start step, so it has to come before RaceStartStep is
        // overwritten below.
        r.SinceStart = car->StepCount - r.RaceStartStep;
        StartNextLapHlvc(race);
        r.NextLine = 2;
        r.LapStartStep = r.RaceStartStep = car->StepCount;
        if (CarTelemetryHooks.lineCrossed)
            CarTelemetryHooks.lineCrossed(car, 0);
        if (SessionKind == SESSION_QUALIFY && QualifyingTimeUp(race))
            CarSetStatusQualOver(car);
        return 0;
    }

    // Only a lap that used fuel is added, so a car that took on more than it burned does not spoil
    // the totals.
    if (car->FuelAtLine != 0.0f && car->FuelAtLine - car->Fuel > 0.0f) {
        ++car->FuelLapCount;
        car->FuelUsedLaps += car->FuelAtLine - car->Fuel;
    }
    car->FuelAtLine = car->Fuel;
    r.SinceStart = car->StepCount - r.RaceStartStep;
    const int32_t t = car->StepCount - r.LapStartStep;
    // LastTime still holds the last split here, so this is the final sector: a split at 4200 and a
    // lap of 6000 give 1800. It must precede the next assignment.
    r.LapDelta = t - r.LastTime;
    r.LastTime = timeRule(t);
    // Copied before StartNextLapHlvc prepares the state for the new lap.
    r.HotLapAtLine = race.HlvcThisLap;
    const int index = SplitIndex(r.NextLine);
    r.SplitTimes[index] = r.LastTime;
    if (CarTelemetryHooks.lineCrossed)
        CarTelemetryHooks.lineCrossed(car, 1);
    if (SessionKind == SESSION_QUALIFY && QualifyingTimeUp(race))
        CarSetStatusQualOver(car);
    r.LastWasLap = 1;
    r.LastLapDistance = car->LapDistance;
    car->LapDistance = 0.0f;

    BestHotLap& best = race.BestLap;
    // Laps are compared in the slot of the finish, and an equal time does not replace the best.
    // LapsDone is not yet raised, hence the + 1 for the lap number.
    if (race.HlvcMode && race.HlvcThisLap == HLVC_VALID &&
        (best.Timings == 0 || uint32_t(r.LastTime) < best.Times[index])) {
        best.Timings = index + 1;
        best.Lap = r.LapsDone + 1;
        for (int i = 0; i < 4; ++i)
            best.Times[i] = uint32_t(r.SplitTimes[i]);
    }
    StartNextLapHlvc(race);
    if (TrackWorld)
        TrackWorld->KnowledgeChanged = 1;

    r.NextLine = 2;
    r.LapStartStep = car->StepCount;
    // The total stands still once the result is done, though later laps are still counted.
    if (!r.ResultDone)
        r.TotalTime = car->StepCount - r.RaceStartStep;
    // Raised before the finish tests and the packet, which both need the lap just completed.
    ++r.LapsDone;
    if (RaceHasLaps()) {
        if (AutocrossActive) {
            // Autocross finishes on the exact lap count; other races also end for a car at its
            // next lap once any result exists.
            if (r.LapsDone == RaceLapsCode(race.LapsCode))
                CarSetStatusFinished(car);
        } else if (!r.ResultDone &&
                   (LapsCheck(r.LapsDone, uint32_t(r.TotalTime), OthersMaxLaps(car)) ||
                    race.ResultCount > 0)) {
            CarSetStatusFinished(car);
        }
    }
    if (slot->Ai)
        AiPitState(*slot->Ai, slot->Join.GridIndex);
    uint8_t p[12] = {PKT_LAP, slot->Join.PlayerId};
    PutLe16(p + 2, r.LapsDone);
    PutLe32(p + 4, uint32_t(r.LastTime));
    PutLe32(p + 8, uint32_t(r.TotalTime));
    RaceQueuePacket(p, 12);
    RaceSendBundle(0);
    return 1;
}

// Starts the status timer only for a real time, above zero and below NO_TIME, but returns LastTime
// in either case.
int32_t CarArmTimer(Car* car)
{
    CarRaceState& r = RaceOf(car);
    if (r.LastTime > 0 && r.LastTime < NO_TIME)
        car->StatusTimer = 6000;
    return r.LastTime;
}

void CarSetStatusDisq(Car* car)
{
    SetStatus(car, "DISQUALIFIED");
}

void CarSetStatusFinished(Car* car)
{
    RaceOf(car).Finished = 1;
    // An earlier text such as DISQUALIFIED is kept, while Finished is set regardless.
    if (!RaceOf(car).StatusText[0])
        SetStatus(car, "FINISHED");
}

void CarSetStatusQualOver(Car* car)
{
    CarRaceState& r = RaceOf(car);
    r.Finished = 1;
    r.QualifyingTimed = 0;
    if (!r.StatusText[0])
        SetStatus(car, "QUALIFYING OVER");
}

void CarAdvanceState(Car* car)
{
    CarRaceState& r = RaceOf(car);
    // Moves 1 to 2 and 3 to 4; other states stay, so repeated calls advance only once.
    if (r.PenaltyState == 1 || r.PenaltyState == 3)
        ++r.PenaltyState;
}

void CarSetPosition(Car* car, const FxVector& pos)
{
    car->Pos = pos;
    // The predicted position moves along, so no gap to the old place remains.
    car->PredPos = pos;
}

void CarCatchUp(Car* car, uint32_t frameMs, bool windowInactive)
{
    // Time spent inactive is not added, so it is not made up later.
    if (windowInactive)
        return;
    car->CatchUpMs += frameMs;
    // Caps the backlog at 100 ms, or ten steps: a 250 ms frame from zero sets the done mark to 150
    // and drops the rest.
    if (car->CatchUpMs - car->CatchUpDoneMs > 100u)
        car->CatchUpDoneMs = car->CatchUpMs - 100u;
    const float gravity = TrackWorld ? TrackWorld->Gravity : -9.81f;
    while (car->CatchUpDoneMs < car->CatchUpMs) {
        car->PhysObjPrepare(0.01f);
        PhysObjCollide(*car, 0.01f, 0);
        car->PhysObjStep(0.01f, gravity);
        car->CatchUpDoneMs += 10;
        // Lap times are read from this count, so it must rise once for each 0.01 s step.
        ++car->StepCount;
    }
}
