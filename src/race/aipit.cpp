// The AI's pit stops: the decisions taken at the last split and at the lap line, the wear
// score and the fuel plan, the pit line steering and the manoeuvre into and out of the box.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/detmath.h"
#include "core/messages.h"
#include "core/random.h"
#include "core/strings.h"
#include "physics/car.h"
#include "physics/wheel.h"
#include "race/aidriver.h"
#include "race/packetqueue.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "track/modelobject.h"
#include "track/path.h"
#include "track/services.h"
#include "track/world.h"

namespace {

constexpr float kPi = 3.14159265f;
// Braking of 0.7071 g, m/s^2.
constexpr float kPitBrake = 6.936651f;

Path* WorldPath()
{
    return TrackWorld ? TrackWorld->SelectedPath : nullptr;
}

bool PathClosed(const Path& p)
{
    return (p.Flags & PATH_CLOSED) != 0;
}

float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

}  // namespace

bool AiWearScore(const AiDriver& ai, float* factor)
{
    const Car& car = *ai.Car;
    float sum = 0.0f;
    bool needed = false;
    for (int i = 0; i < car.WheelCount && car.Wheels; ++i) {
        const WheelState& w = car.Wheels[i];
        if (w.WheelRadius > 0.0f) {
            const float b = std::fabs(w.SuspBend) / (0.03f * w.WheelRadius);
            sum += b * b * b;
        }
        if (w.Punctured) {
            sum += 2.0f;
            needed = true;
        } else if (WheelIsWorn(w, 70)) {
            needed = true;
        }
    }
    if (factor)
        *factor = 1.0f - (sum * 0.25f < 0.5f ? sum * 0.25f : 0.5f);
    return needed || sum >= 1.0f;
}

void AiPitDecision(AiDriver& ai, int checkpoint)
{
    const World* w = TrackWorld;
    const Path* p = WorldPath();
    Car& car = *ai.Car;
    if (ai.Mode != AI_MODE_RACE || !ai.HasPitLine || ai.PitPlan != AI_PIT_NONE || !w || !p ||
        checkpoint < 1 || checkpoint != w->CheckpointCount)
        return;
    ai.PitBox = 0;
    if (car.PenaltyState == 1 || car.PenaltyState == 2) {
        ai.PitPlan = AI_PIT_DRIVE_THROUGH;
        return;
    }
    const int laps = RaceLapCount();
    if (laps > 0 && car.LapsDone >= laps - 1)
        return;
    if (w->PitObjectCount <= 0)
        return;
    if (car.PenaltyState == 3 || car.PenaltyState == 4) {
        ai.PitPlan = AI_PIT_STOP_GO;
        return;
    }
    auto service = [&ai, &car] {
        ai.PitPlan = AI_PIT_SERVICE;
        ai.PitLap = uint16_t(car.LapsDone + 1);
    };
    if (AiWearScore(ai, nullptr)) {
        service();
        return;
    }
    float perLap = ai.Line.Header.FuelPerLap;
    if (car.FuelLapCount > 0 && car.FuelUsedLaps / float(car.FuelLapCount) > perLap)
        perLap = car.FuelUsedLaps / float(car.FuelLapCount);
    const int n = p->NodeCount;
    const int lapNode = p->FinishNode;
    const int split = checkpoint <= 3 ? p->CheckpointNode[checkpoint - 1] : -1;
    if (lapNode < 0 || split < 0 || n <= 0)
        return;
    const float need = float(((lapNode - split) % n + n) % n) * 1.1f / float(n) + 1.0f;
    if (perLap > 0.0f && need > car.Fuel / perLap) {
        service();
        return;
    }
    if (laps > 0 && RaceRuleActive() && !car.PitStopDone && CurrentRace) {
        int h = car.LapsDone;
        const RaceRecord& race = *CurrentRace;
        if (race.PositionCount > 0 && race.PositionOrder[0] < MAX_PLAYERS) {
            const Car* leader = race.Slots[race.PositionOrder[0]].Car;
            if (leader && leader->LapsDone > h)
                h = leader->LapsDone;
        }
        if (laps - h <= 3)
            service();
    }
}

void AiPitState(AiDriver& ai, int gridIndex)
{
    const Car& car = *ai.Car;
    const Path* p = WorldPath();
    const bool closed = p && PathClosed(*p);
    if (ai.Mode == AI_MODE_RACE) {
        bool ends;
        if (SessionKind == SESSION_QUALIFY)
            ends = int(car.LapsDone) - int(ai.PitLap) >= (closed ? 3 : 1);
        else
            ends = car.Finished != 0;
        if (!ends)
            return;
        if (!closed) {
            AiSetMode(ai, AI_MODE_DRIVE_ON);
            return;
        }
        AiSetMode(ai, AI_MODE_TO_PITS);
        if (ai.HasPitLine && StartPositionCount() > 0 && gridIndex >= 0 &&
            gridIndex < StartPositionCount()) {
            FxVector pos;
            float heading = 0.0f;
            GetStartPosition(pos, heading, gridIndex, 0);
            ai.PitTarget = {pos.x, pos.y, 0};
            float s, c;
            DetSinCos(heading + kPi, s, c);
            ai.PitTargetDir[0] = -s;
            ai.PitTargetDir[1] = c;
            ai.PitPlan = AI_PIT_PARK;
        }
    } else if (ai.Mode == AI_MODE_TO_PITS) {
        ai.WaitSteps = NextRandom(&FrameRandom) / 40 + 100;
    }
}

bool AiLapFuelReport(AiDriver& ai, int slot, bool qualifying)
{
    if (ai.Line.Nodes.empty() && !AiLoadPathInfo(ai))
        return false;
    int stints = 1;
    const int total = FuelLoadPercent(ai.Line, qualifying, &stints);
    const char* name = "AI";
    if (CurrentRace && slot >= 0 && slot < MAX_PLAYERS) {
        PlayerSlot& s = CurrentRace->Slots[slot];
        name = s.Look.CarName;
        const uint8_t want[4] = {uint8_t(total), uint8_t(total), 30, 1};
        if (std::memcmp(s.Join.PitOptions, want, 4) != 0) {
            const uint8_t packet[8] = {56, s.Join.PlayerId, 0, 0, want[0], want[1], 30, 1};
            RaceQueuePacket(packet, 8);
        }
    }
    const float tank = ai.Line.Header.Tank;
    const float lapShare = tank > 0.0f ? ai.Line.Header.FuelPerLap * 100.0f / tank : 0.0f;
    char text[128];
    std::snprintf(text, sizeof text, "%s : lap fuel %.1f%% - total %d%% (%d stint%s)", name,
                  double(lapShare), total, stints, PluralS(stints));
    AddMessage(text, MSG_COLOUR_NORMAL);
    return true;
}

// Pit line steering: square to the line when far from it, along it when near.
void PitLineSteer(AiDriver& ai, const AiLineNode& rec, float L, float& error)
{
    const Car& car = *ai.Car;
    const float v = car.Speed;
    const float m = ai.MinTurnRadius > 0.2f ? ai.MinTurnRadius : 0.2f;
    const float slow = (3.0f - v) > 0.0f ? 3.0f - v : 0.0f;
    if (std::fabs(L) >= m) {
        // Turn 90 degrees towards the line: L right of it steers left.
        const float side = L > 0.0f ? -1.0f : 1.0f;
        ai.TargetDir[0] = -rec.Dir[1] * side;
        ai.TargetDir[1] = rec.Dir[0] * side;
        error = 0.0f;
        if (v > 1.0f)
            ai.ThrottleTarget *= slow;
        return;
    }
    ai.TargetDir[0] = rec.Dir[0];
    ai.TargetDir[1] = rec.Dir[1];
    error = L;
    if (v > 1.0f && std::fabs(L) > 0.1f) {
        const float k = (std::fabs(L) - 0.1f) / (m - 0.1f);
        ai.ThrottleTarget += (ai.ThrottleTarget * slow - ai.ThrottleTarget) * Clamp(k, 0.0f, 1.0f);
    }
}

// Steers at the pit box and runs the stop; true while the box manoeuvre owns the targets.
bool PitBoxManoeuvre(AiDriver& ai, const FxVector& P, float& error)
{
    const World* w = TrackWorld;
    Car& car = *ai.Car;
    if ((ai.PitPlan != AI_PIT_STOP_GO && ai.PitPlan != AI_PIT_SERVICE) || !car.PitState || !w ||
        w->PitObjectCount <= 0 || ai.PitStage == 0)
        return false;
    const ModelObject* box =
        w->PitObjects[ai.PitBox %
                      (w->PitObjectCount < MAX_PIT_OBJECTS ? w->PitObjectCount : MAX_PIT_OBJECTS)];
    if (!box) {
        ai.PitPlan = AI_PIT_DRIVE_THROUGH;
        return false;
    }
    if (ai.PitStage >= 4) {
        AiPitBoxStep(ai);
        return ai.PitStage >= 4 && ai.PitStage <= 5;
    }
    const float dx = float(int64_t(box->X) - P.x) / 65536.0f;
    const float dy = float(int64_t(box->Y) - P.y) / 65536.0f;
    const float dist = std::sqrt(dx * dx + dy * dy);
    const float D = dist - 1.5f;
    const float v = car.Speed;
    // Steer straight at the box once near it; stop once within 1.5 m.
    if (D < 2.0f * ai.PitSpeed * ai.PitSpeed * 0.14416178f && dist > 0.01f) {
        ai.TargetDir[0] = dx / dist;
        ai.TargetDir[1] = dy / dist;
        error = 0.0f;
        ai.PitStage = 3;
    }
    const float slowing = (v + 3.0f) * 0.1442f * (v - 3.0f) / 2.0f;
    if (D < slowing || D < 0.0f) {
        if (v > 3.0f) {
            ai.ThrottleTarget = 0.0f;
            ai.BrakeTarget =
                ai.Line.MaxDecel > 0.0f ? Clamp(kPitBrake / ai.Line.MaxDecel, 0, 1) : 1;
        } else if (v > 1.0f) {
            ai.BrakeTarget = 0.0f;
            ai.ThrottleTarget *= 3.0f - v;
        }
    }
    if (D < 0.0f)
        ai.PitStage = 4;
    return false;
}

void AiPitBoxStep(AiDriver& ai)
{
    Car& car = *ai.Car;
    const float brake = ai.Line.MaxDecel > 0.0f ? Clamp(kPitBrake / ai.Line.MaxDecel, 0, 1) : 1;
    if (ai.PitStage == 4 || ai.PitStage == 5) {
        ai.ThrottleTarget = 0.0f;
        ai.BrakeTarget = brake;
    }
    if (ai.PitStage == 4) {
        if (car.Stopped)
            ai.PitStage = car.PitHold ? 5 : 6;
        return;
    }
    if (ai.PitStage == 5) {
        const bool done = ai.PitPlan == AI_PIT_STOP_GO
                              ? car.StepCount - car.StopStep > AI_STOP_GO_STEPS
                              : (!car.PitHold || car.PitState == 4);
        if (done)
            ai.PitStage = 6;
        return;
    }
    if (ai.PitStage >= 6) {
        // Leave along the pit line as a drive-through.
        ai.BrakeTarget = 0.0f;
        ai.PitPlan = AI_PIT_DRIVE_THROUGH;
        ai.PitStage = 0;
    }
}
