/*
 * Drives the AI cars of a race one fixed step at a time. AiDriversStep walks the player slots and
 * hands each ready driver to AiDriverUpdate, which places the car on the timing path, reloads or
 * re-plans its racing line if needed, and lets the function of the current mode choose throttle,
 * brake and steering targets. AiControls then moves the car's control words towards those targets,
 * so it has to come after the mode. The AiDriver record carries all state between steps, and a car
 * that cannot be placed or has no line ends up in the stopped mode.
 */
#include "race/aidriver.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/detmath.h"
#include "core/messages.h"
#include "core/random.h"
#include "core/strings.h"
#include "physics/car.h"
#include "physics/drivetrain.h"
#include "physics/wheel.h"
#include "platform/os/folders.h"
#include "race/carrace.h"
#include "race/packetqueue.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "race/speedplan.h"
#include "track/path.h"
#include "track/pathfollow.h"
#include "track/services.h"
#include "track/world.h"

namespace {

constexpr float kPi = 3.14159265f;

// Re-plans the racing line's speeds for the car as it is now (wear and damage slow it).
void ReplanLine(AiDriver& ai)
{
    const Path* p = WorldPath();
    if (!p || ai.Line.Nodes.empty())
        return;
    ai.Line.LineCar = ai.Car;
    AiPathPrepare(ai.Line);
    // The two factors multiply: a grip of 0.8 at skill 3 (0.9) plans the speeds with 0.72.
    AiPathPlanSpeeds(ai.Line, false, AiPlanGrip(ai) * AiSkillFactor(ai), -1, PathClosed(*p),
                     nullptr);
}

// Whether node lies in the curve's span of the ring.
bool CurveHolds(const PathCurve& c, int node, int n)
{
    // Adding n before the second remainder keeps spans that cross node 0 positive. With n = 100
    // and a curve from 95 to 5 the span is 10; node 2 lies at 7 and is inside, node 5 lies at 10
    // and is outside, so the end node is excluded.
    const int span = ((c.EndNode - c.StartNode) % n + n) % n;
    const int at = ((node - c.StartNode) % n + n) % n;
    return at < span;
}

}  // namespace

float AiSkillFactor(const AiDriver& ai)
{
    return AI_SKILL_FACTORS[ai.Skill > 4 ? 4 : ai.Skill];
}

float AiSteerLock(const Car& car)
{
    const float lock = float(car.Setup.steerLock) * kPi / 180.0f;
    // The floor keeps the result above zero, because AiLoadPathInfo divides the wheelbase by its
    // sine.
    return lock > 0.01f ? lock : 0.01f;
}

Path* WorldPath()
{
    return TrackWorld ? TrackWorld->SelectedPath : nullptr;
}

int32_t AiStepCounter(const AiDriver& ai)
{
    return CurrentRace ? CurrentRace->StepCount : (ai.Car ? ai.Car->StepCount : 0);
}

AiDriver* CreateAiDriver(Car* car, int skill)
{
    AiDriver* ai = new (std::nothrow) AiDriver;
    if (!ai)
        return nullptr;
    // A driver is never returned without its follower: if that cannot be made, the record is freed
    // again and the caller gets null.
    ai->Follower = NewPathFollower();
    if (!ai->Follower) {
        delete ai;
        return nullptr;
    }
    ai->Car = car;
    ai->Skill = uint8_t(skill < 0 ? 0 : skill > 4 ? 4 : skill);
    return ai;
}

void DestroyAiDriver(AiDriver* ai)
{
    if (!ai)
        return;
    AiPathFree(ai->Line);
    AiPathFree(ai->PitLine);
    DeletePathFollower(ai->Follower);
    delete ai;
}

void AiSetMode(AiDriver& ai, int mode)
{
    ai.Mode = mode;
    // The stage and pull-over state belong to one run of a mode, so they are cleared even when the
    // same mode is set again.
    ai.ModeStage = 0;
    ai.PullOverStarted = 0;
    ai.PullOverSide = 0;
}

void AiDriverStop(AiDriver& ai)
{
    AiPathFree(ai.Line);
    AiPathFree(ai.PitLine);
    ai.HasPitLine = 0;
    ai.OnPitLine = 0;
    AiSetMode(ai, AI_MODE_STOPPED);
}

void AiStuckReset(AiDriver& ai)
{
    // Places the samples 8192 apart, just over the stuck distance of 8191. The first check after a
    // reset compares with x = 8192, 16384 and 24576, and no position is within 8191 of both the
    // first and the last, so it cannot report a stuck car.
    for (int i = 0; i < 4; ++i)
        ai.RecentPos[i] = {i * 8192, 0};
}

int AiStartDelayKind()
{
    const bool allWait = RaceHasLaps() || (CurrentRace && CurrentRace->HlvcMode);
    return allWait ? 0 : 1;
}

void AiDriverReset(AiDriver& ai, int kind)
{
    AiSetMode(ai, kind == 0 ? AI_MODE_WAIT : AI_MODE_DELAY);
    if (ai.Follower)
        FollowerReset(ai.Follower);
    ai.CurveIndex = 0;
    ai.PitStage = 0;
    ai.PitLap = 0;
    ai.ThrottleTarget = ai.SteerTarget = ai.BrakeTarget = 0.0f;
    ai.TargetDir[0] = ai.TargetDir[1] = ai.TargetDir[2] = 0.0f;
    ai.LookAhead = 0.1f;
    ai.OnPitLine = 0;
    ai.PitPlan = AI_PIT_NONE;
    ai.PitLineNode = 0;
    ai.ShiftGear = ai.WaitRevs = ai.ShiftHold = 0;
    // Counted in steps of 0.01 s: a draw of 4000 gives 4000 / 20 + 100 = 300 steps, or 3 s.
    if (kind == 0)
        ai.WaitSteps = 0;
    else if (kind == 1)
        ai.WaitSteps = NextRandom(&FrameRandom) / 20 + 100;
    else
        ai.WaitSteps = 100;
    AiStuckReset(ai);
    ai.WatchStep = -1;
    ai.RecoverFails = 0;
    // Takes the car's latest reset as already seen, so that only a later one counts as new.
    ai.SeenResetStep = ai.Car ? RaceOf(ai.Car).ResetStep : -1;
    ai.WantedOffset = ai.LineOffset = 0.0f;
    for (AiCarEntry& e : ai.CarTable)
        e = AiCarEntry{};
    ai.SteerRate = 0.0f;
    if (Car* car = ai.Car) {
        car->CarInputs[CAR_INPUT_SHIFT_UP] = 0;
        car->CarInputs[CAR_INPUT_SHIFT_DOWN] = 0;
        // The driver shifts with the buttons: no H-gate position is held.
        car->CarInputs[CAR_INPUT_HGATE] = 255;
        // Heavier cars turn the wheel more slowly: 1500 kg gives about 2.51 per second, 6000 kg
        // half of that. A mass of 1 or less is replaced, which also avoids dividing by zero.
        const float mass = car->DryMass > 1.0f ? car->DryMass : 1500.0f;
        ai.SteerRate = std::sqrt(1500.0f / mass) * 0.8f * kPi;
    }
}

bool AiLoadPathInfo(AiDriver& ai)
{
    // Both old lines go first, so every failure below leaves the driver without a line rather than
    // with one for another track.
    AiPathFree(ai.Line);
    AiPathFree(ai.PitLine);
    ai.HasPitLine = 0;
    ai.OnPitLine = 0;
    const Path* p = WorldPath();
    Car* car = ai.Car;
    if (!p || p->NodeCount <= 0 || !car)
        return false;
    // AiDriverUpdate compares these with the loaded world to notice that the line must be loaded
    // again.
    ai.LineConfig = TrackWorld->Config;
    ai.LineReversed = TrackWorld->Reversed;
    std::string track, file;
    // Only four bytes are copied; the fifth stays zero and ends the string even when the short
    // name fills all four.
    char code[5] = {};
    std::memcpy(code, car->ShortName, 4);
    if (!AiTrackCode(track, TrackWorld->VenueCode, TrackWorld->Config, TrackWorld->Reversed) ||
        !AiPathFileName(file, track.c_str(), code)) {
        AddMessage("Could not load AI path info : (no file name)", MSG_COLOUR_ERROR);
        return false;
    }
    if (!AiPathLoad(ai.Line, file.c_str(), p->NodeCount)) {
        AddMessage(("Could not load AI path info : " + file).c_str(), MSG_COLOUR_ERROR);
        return false;
    }
    if (!AiPathBuild(ai.Line, *p, AiCarHalfWidth(*car))) {
        AiPathFree(ai.Line);
        ErrorMessage("AI path info must be regenerated");
        // The file may be the user's own: set it aside, never delete it.
        const std::string bad = file + ".bad";
        std::string error;
        if (RenameFile(file.c_str(), bad.c_str(), &error))
            AddMessage(("AI path info moved to " + bad).c_str(), MSG_COLOUR_ERROR);
        else
            AddMessage(error.c_str(), MSG_COLOUR_ERROR);
        return false;
    }
    const float skill = AiSkillFactor(ai);
    ai.Line.LineCar = car;
    AiPathPrepare(ai.Line);
    // This first plan uses the skill alone; ReplanLine later includes the grip left by wear and
    // damage.
    AiPathPlanSpeeds(ai.Line, true, skill, -1, PathClosed(*p), nullptr);
    AiLoadPitLine(ai);

    const float lock = AiSteerLock(*car);
    // Radius from wheelbase and lock: 2.5 m at 30 degrees gives 2.5 / 0.5 = 5 m.
    ai.MinTurnRadius = car->Wheelbase / DetSin(lock);
    ai.RearAxleDist = std::fabs(car->RearAxleY);
    // Aims 1 km/h below the limit and converts to m/s: a limit of 60 gives 59 * 0.2777778, about
    // 16.4 m/s.
    ai.PitSpeed = float(PitSpeedLimit() - 1) * 0.2777778f;
    return true;
}

bool AiStuckCheck(AiDriver& ai, const FxVector& pos)
{
    ai.RecentPos[0] = ai.RecentPos[1];
    ai.RecentPos[1] = ai.RecentPos[2];
    ai.RecentPos[2] = ai.RecentPos[3];
    ai.RecentPos[3] = {pos.x, pos.y};
    for (int i = 0; i < 3; ++i) {
        const int64_t d =
            IntLength2(FxWrapSub(ai.RecentPos[i].x, pos.x), FxWrapSub(ai.RecentPos[i].y, pos.y));
        if (d > AI_STUCK_DISTANCE)
            return false;
    }
    // Starting the samples afresh means one standstill is not reported again at the very next
    // check.
    AiStuckReset(ai);
    return true;
}

bool AiGoingNowhere(AiDriver& ai, const FxVector& pos, int32_t step, bool exempt, int32_t limit)
{
    const int64_t d = IntLength2(FxWrapSub(ai.WatchPos.x, pos.x), FxWrapSub(ai.WatchPos.y, pos.y));
    // Progress along the route: the follower's ring node ahead of the watch's (less than half
    // the ring on), or the pit line node on; a car not located counts by distance alone.
    const Path* p = WorldPath();
    const int n = p ? p->NodeCount : 0;
    const int node = ai.Follower ? ai.Follower->Node : -1;
    bool onward = node < 0 || ai.WatchNode < 0 || n <= 0;
    if (!onward) {
        // Counts nodes forwards round the ring. With n = 200, going from 190 to 5 gives 15, which
        // is progress; going back from 5 to 190 gives 185, which is not, being at least half the
        // ring.
        const int ahead = ((node - ai.WatchNode) % n + n) % n;
        onward = (ahead > 0 && ahead < n / 2) || ai.PitLineNode > ai.WatchPitNode;
    }
    // The watch moves on only when the car is both far enough away and onward. A step below the
    // stored one means the counter began again; without that test the difference would stay
    // negative and the limit would be reached far too late.
    if (exempt || ai.WatchStep < 0 || step < ai.WatchStep || (d > AI_NOWHERE_DISTANCE && onward)) {
        ai.WatchPos = {pos.x, pos.y};
        ai.WatchStep = step;
        ai.WatchNode = node;
        ai.WatchPitNode = ai.PitLineNode;
        return false;
    }
    return step - ai.WatchStep >= limit;
}

void AiShiftUp(AiDriver& ai)
{
    Car& car = *ai.Car;
    const bool shifting = car.GearRequest != 255 && car.GearRequest != car.Gear;
    // The gear buttons act on a press: after a held request the button must be seen up for a
    // step, or a second change the same way (reverse, neutral, first) is never made.
    if (ai.ShiftHold || shifting || (car.ShiftButtons & 1))
        return;
    car.CarInputs[CAR_INPUT_SHIFT_UP] = 1;
    // The button is held for up to 100 steps (1 s), and further shift calls are ignored meanwhile.
    // AiDriverUpdate counts this down and releases the button at zero.
    ai.ShiftHold = 100;
    // Waiting for the revs applies only to shifts out of a forward gear, not from reverse or
    // neutral.
    ai.WaitRevs = car.Gear > GEAR_NEUTRAL ? 1 : 0;
    ai.ShiftGear = uint8_t(car.Gear + 1);
}

void AiShiftDown(AiDriver& ai)
{
    if (ai.ShiftHold || (ai.Car->ShiftButtons & 2))
        return;
    ai.Car->CarInputs[CAR_INPUT_SHIFT_DOWN] = 1;
    ai.ShiftHold = 20;
}

void AiControls(AiDriver& ai, float dt)
{
    Car& car = *ai.Car;
    // Overrides the throttle the mode has just chosen while an up-shift is held. Gearbox kind 1
    // keeps it closed until the engine speed has dropped to what the wheels ask for; kinds 2 and 3
    // until the expected gear is in.
    if (ai.ShiftHold > 0 && car.CarInputs[CAR_INPUT_SHIFT_UP]) {
        if (car.GearboxKind == 1 && ai.WaitRevs) {
            if (CarWheelEngineSpeed(car) >= car.Engine.EngineSpeed)
                ai.WaitRevs = 0;
            else
                ai.ThrottleTarget = 0.0f;
        } else if ((car.GearboxKind == 2 || car.GearboxKind == 3) && car.Gear != ai.ShiftGear) {
            ai.ThrottleTarget = 0.0f;
        }
    }
    // Pedals move in whole words, 6554 a 0.01 s step (0.01f is a little below 0.01: round
    // up so that 0.8 still takes 8 steps to close).
    const long move = long(std::ceil(dt * AI_PEDAL_RATE * 65535.0f - 0.01f));
    auto pedal = [move](uint16_t& word, float target) {
        const long t = std::lround((target < 0.0f   ? 0.0f
                                    : target > 1.0f ? 1.0f
                                                    : target) *
                                   65535.0f);
        const long v = word;
        // Stops exactly at the target instead of overshooting: from 60000 towards 65535 a move of
        // 6554 would give 66554, so the word becomes 65535 and cannot wrap.
        word = uint16_t(v < t ? (v + move < t ? v + move : t) : (v - move > t ? v - move : t));
    };
    // One pedal at a time: the other must be released first.
    if (car.CarInputs[CAR_INPUT_BRAKE] == 0)
        pedal(car.CarInputs[CAR_INPUT_THROTTLE], ai.ThrottleTarget);
    // Tested after the throttle has moved, so the brake can start in the step that closes the
    // throttle: a throttle of 6000 with target 0 drops to 0, and the brake moves at once.
    if (car.CarInputs[CAR_INPUT_THROTTLE] == 0)
        pedal(car.CarInputs[CAR_INPUT_BRAKE], ai.BrakeTarget);

    const float turn = dt * ai.SteerRate;
    const float target = ai.SteerTarget < -1.0f  ? -1.0f
                         : ai.SteerTarget > 1.0f ? 1.0f
                                                 : ai.SteerTarget;
    float s = (float(car.CarInputs[CAR_INPUT_STEER]) - 32768.0f) / 32767.0f;
    s = s < target ? (s + turn < target ? s + turn : target)
                   : (s - turn > target ? s - turn : target);
    // The centre is 32768 and full lock is 32767 either side, so the targets -1 and 1 map to 1 and
    // 65535.
    long word = std::lround(s * 32767.0f) + 32768;
    word = word < 0 ? 0 : word > 65535 ? 65535 : word;
    car.CarInputs[CAR_INPUT_STEER] = uint16_t(word);
}

void AiDriverUpdate(AiDriver& ai, float dt, bool viewed)
{
    Car& car = *ai.Car;
    if (car.StartRequest)
        return;
    // Runs only while the follower has no node, as after AiDriverReset; from then on the driver
    // keeps its line and place.
    if (ai.Mode != AI_MODE_STOPPED && FollowerNode(ai.Follower) < 0) {
        const Path* p = WorldPath();
        if (!p || p->NodeCount <= 0) {
            if (ai.Follower)
                ai.Follower->Lost = 1;
            AiDriverStop(ai);
            return;
        }
        bool fresh = false;
        if (TrackWorld->Config != ai.LineConfig || TrackWorld->Reversed != ai.LineReversed ||
            ai.Line.Nodes.size() != size_t(p->NodeCount)) {
            if (!AiLoadPathInfo(ai)) {
                AiDriverStop(ai);
                return;
            }
            fresh = true;
        }
        // Must come before the node is read: the node indexes the line below, so a car that is not
        // found has to leave here.
        if (FollowerIsLost(ai.Follower, car.Pos)) {
            AiDriverStop(ai);
            return;
        }
        const int node = FollowerNode(ai.Follower);
        bool found = false;
        for (size_t c = 0; c < ai.Line.Curves.size() && c < size_t(AI_LINE_MAX_CURVES); ++c)
            if (CurveHolds(ai.Line.Curves[c], node, p->NodeCount)) {
                ai.CurveIndex = uint8_t(c);
                found = true;
            }
        // A line loaded just now already has its speeds, so only a kept line is re-planned, and
        // only when the car stands in one of its curves.
        if (found && !fresh)
            ReplanLine(ai);
        const AiLineNode& r = ai.Line.Nodes[size_t(node)];
        const float ex = float(FxWrapSub(car.Pos.x, r.Point.x)) / 65536.0f;
        const float ey = float(FxWrapSub(car.Pos.y, r.Point.y)) / 65536.0f;
        // Starts the offsets at the car's own place, so it is not steered abruptly at the line.
        // With direction (0, 1) and the car 2 m along +x the result is 1 * 2 - 0 = 2 m right.
        ai.WantedOffset = ai.LineOffset = r.Dir[1] * ex - r.Dir[0] * ey;
    }
    // Runs before the mode, so a finished request is released first and the mode may ask for the
    // next shift.
    if (ai.ShiftHold && --ai.ShiftHold == 0) {
        car.CarInputs[CAR_INPUT_SHIFT_UP] = 0;
        car.CarInputs[CAR_INPUT_SHIFT_DOWN] = 0;
        ai.WaitRevs = 0;
    }
    switch (ai.Mode) {
    case AI_MODE_WAIT: AiWaitMode(ai); break;
    case AI_MODE_DELAY: AiStartDelayMode(ai); break;
    case AI_MODE_RACE:
    case AI_MODE_TO_PITS:
    case AI_MODE_DRIVE_ON: AiRaceMode(ai, dt, viewed); break;
    case AI_MODE_RECOVER: AiRecoverMode(ai); break;
    case AI_MODE_STOPPED: AiStopMode(ai, true); break;
    default: break;
    }
    // Also runs in the stopped mode, so the pedals and steering still move at their limited rates
    // there.
    AiControls(ai, dt);
}

void AiDriversStep(Car* viewed)
{
    RaceRecord* race = CurrentRace;
    if (!race)
        return;
    for (int i = 0; i < MAX_PLAYERS; ++i) {
        PlayerSlot& slot = race->Slots[i];
        if (!slot.Ai || !slot.Car || slot.Car->StopCheckCount < 100)
            continue;
        // The driver drives the slot's car, whichever car the slot holds now.
        slot.Ai->Car = slot.Car;
        AiDriverUpdate(*slot.Ai, AI_STEP, slot.Car == viewed);
    }
}
