// The AI's pit stops: the decisions taken at the last split and at the lap line, the wear
// score and the fuel plan, the pit line steering and the manoeuvre into and out of the box.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "core/detmath.h"
#include "core/messages.h"
#include "core/random.h"
#include "core/strings.h"
#include "physics/car.h"
#include "physics/physobj.h"
#include "physics/wheel.h"
#include "race/aidriver.h"
#include "race/carrace.h"
#include "race/packetqueue.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "race/speedplan.h"
#include "track/curves.h"
#include "track/material.h"
#include "track/modelobject.h"
#include "track/objectgrid.h"
#include "track/path.h"
#include "track/pathfollow.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldload.h"

namespace {

// A car that starts farther than this from the pit line (m) does not leave along it.
constexpr float kPitStartReach = 8.0f;
// Kind bit of the second node chain's pit lane nodes.
constexpr uint8_t kPitNodeKind = 8;
constexpr float kPi = 3.14159265f;
// Braking of 0.7071 g, m/s^2.
constexpr float kPitBrake = 6.936651f;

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
        // The arms bend up to a third of their length and the toe up to pi/8 from the
        // setup's toe: each term reaches about 1 where that part gives way. Without them a
        // car with a front wheel knocked 10 degrees out planned full speed and left the road
        // at every corner.
        const WheelDef& d = CarWheelDef(car, w);
        if (d.ArmLength1 > 0.0f)
            sum += std::fabs(w.Arm1Bend) / (0.333f * d.ArmLength1);
        if (d.ArmLength2 > 0.0f)
            sum += std::fabs(w.Arm2Bend) / (0.333f * d.ArmLength2);
        const AxleSetup& block = car.Setup.axles[w.AxleIndex == 0 ? 0 : 1];
        const float setToe = (float(block.toe) - 9.0f) * kPi / 1800.0f;
        const float toe = std::fabs(w.ToeBend - setToe) - kPi / 200.0f;
        if (toe > 0.0f)
            sum += toe / (kPi / 8.0f);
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

namespace {

float TyreGrip(const Car& car)
{
    float worst = 0.0f;
    for (int i = 0; i < car.WheelCount && car.Wheels; ++i) {
        float sum = 0.0f;
        for (const TreadSegment& s : car.Wheels[i].TreadSegments)
            sum += s.Dirt;
        const float mean = sum / float(TREAD_SEGMENTS);
        worst = mean > worst ? mean : worst;
    }
    return 1.0f - worst;
}

}  // namespace

float AiPlanGrip(const AiDriver& ai)
{
    float factor = 1.0f;
    AiWearScore(ai, &factor);
    return factor * TyreGrip(*ai.Car);
}

void AiPitDecision(AiDriver& ai, int checkpoint)
{
    const World* w = TrackWorld;
    const Path* p = WorldPath();
    Car& car = *ai.Car;
    // Timing lines: 1 the lap line, 2.. the splits; the last split is the line numbered as
    // the count of lines.
    if (ai.Mode != AI_MODE_RACE || !ai.HasPitLine || ai.PitPlan != AI_PIT_NONE || !w || !p ||
        checkpoint < 1 || checkpoint != CheckpointCount(*w))
        return;
    ai.PitBox = 0;
    if (RaceOf(car).PenaltyState == 1 || RaceOf(car).PenaltyState == 2) {
        ai.PitPlan = AI_PIT_DRIVE_THROUGH;
        return;
    }
    const int laps = RaceLapCount();
    if (laps > 0 && RaceOf(car).LapsDone >= laps - 1)
        return;
    if (w->PitObjectCount <= 0)
        return;
    if (RaceOf(car).PenaltyState == 3 || RaceOf(car).PenaltyState == 4) {
        ai.PitPlan = AI_PIT_STOP_GO;
        return;
    }
    auto service = [&ai, &car] {
        ai.PitPlan = AI_PIT_SERVICE;
        ai.PitLap = uint16_t(RaceOf(car).LapsDone + 1);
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
    const int split = TimingLineNode(*p, checkpoint);
    if (lapNode < 0 || split < 0 || n <= 0)
        return;
    const float need = float(((lapNode - split) % n + n) % n) * 1.1f / float(n) + 1.0f;
    if (perLap > 0.0f && need > car.Fuel / perLap) {
        service();
        return;
    }
    if (laps > 0 && RaceRuleActive() && !RaceOf(car).PitStopDone && CurrentRace) {
        int h = RaceOf(car).LapsDone;
        const RaceRecord& race = *CurrentRace;
        if (race.PositionCount > 0 && race.PositionOrder[0] < MAX_PLAYERS) {
            const Car* leader = race.Slots[race.PositionOrder[0]].Car;
            if (leader && RaceOf(leader).LapsDone > h)
                h = RaceOf(leader).LapsDone;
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
            ends = int(RaceOf(car).LapsDone) - int(ai.PitLap) >= (closed ? 3 : 1);
        else
            ends = RaceOf(car).Finished != 0;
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
        // Turn 90 degrees towards the line: L right of it steers left. The left of the
        // direction (x, y) is (-y, x) (lateral offsets count right positive).
        const float side = L > 0.0f ? 1.0f : -1.0f;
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

namespace {

// A box (or a way back to the pit line) less than this far to the side (m) is driven at
// straight: no S-bend is needed.
constexpr float kStraightIn = 0.3f;
// Passing a manoeuvre's point: within this distance of it along its direction (m).
constexpr float kPassReach = 1.5f;

float Metres(int32_t a, int32_t b)
{
    return float(FxWrapSub(a, b)) / 65536.0f;
}

// The pit line's direction at the car's pit line node (unit, 2D).
void PitLineDir(const AiDriver& ai, float& ux, float& uy)
{
    ux = ai.TargetDir[0];
    uy = ai.TargetDir[1];
    if (!ai.PitLine.Nodes.empty()) {
        const size_t i = size_t(ai.PitLineNode) < ai.PitLine.Nodes.size()
                             ? size_t(ai.PitLineNode)
                             : ai.PitLine.Nodes.size() - 1;
        ux = ai.PitLine.Nodes[i].Dir[0];
        uy = ai.PitLine.Nodes[i].Dir[1];
    }
    const float len = std::sqrt(ux * ux + uy * uy);
    if (len > 1e-6f) {
        ux /= len;
        uy /= len;
    } else {
        ux = 0.0f;
        uy = 1.0f;
    }
}

// Steers along the line through PitTarget in PitTargetDir: the target direction and the
// lateral error of P from that line (m, right positive); the return is how far P lies past
// the target along it (m).
float SteerAtTarget(AiDriver& ai, const FxVector& P, float& error)
{
    const float tx = ai.PitTargetDir[0], ty = ai.PitTargetDir[1];
    const float dx = Metres(P.x, ai.PitTarget.x), dy = Metres(P.y, ai.PitTarget.y);
    ai.TargetDir[0] = tx;
    ai.TargetDir[1] = ty;
    ai.TargetDir[2] = 0.0f;
    error = ty * dx - tx * dy;
    return dx * tx + dy * ty;
}

// An S-bend of two arcs of radius R that moves a car heading along (ux, uy) sideways by h
// (m, right positive): its half-way point lies sqrt(R |h| - h^2 / 4) ahead and h / 2 across,
// where the car heads turned towards the side by asin(that / R). False when R is too small.
bool SBendMidpoint(float R, float h, float ux, float uy, float& along, float& tx, float& ty)
{
    const float q = R * std::fabs(h) - h * h * 0.25f;
    if (q < 0.0f || R <= 0.0f)
        return false;
    along = std::sqrt(q);
    const float sn = Clamp(along / R, 0.0f, 1.0f);
    const float cs = std::sqrt(1.0f - sn * sn);
    // Turned towards the right (h > 0) is clockwise seen from above.
    const float side = h > 0.0f ? -1.0f : 1.0f;
    tx = ux * cs - uy * sn * side;
    ty = ux * sn * side + uy * cs;
    return true;
}

}  // namespace

// Steers at the pit box and runs the stop; true while the box manoeuvre owns the targets.
// The car turns in on an S-bend whose arcs suit the pit speed (0.7071 g), drives at the box
// along the line, brakes to a stop beside it, and leaves on a second S-bend back to the line.
bool PitBoxManoeuvre(AiDriver& ai, const FxVector& P, float& error)
{
    const World* w = TrackWorld;
    Car& car = *ai.Car;
    if ((ai.PitPlan != AI_PIT_STOP_GO && ai.PitPlan != AI_PIT_SERVICE) || ai.PitStage == 0)
        return false;
    if (ai.PitStage == 7) {
        if (SteerAtTarget(ai, P, error) > -kPassReach) {
            ai.PitPlan = AI_PIT_DRIVE_THROUGH;
            ai.PitStage = 0;
        }
        return false;
    }
    if (!car.PitState || !w || w->PitObjectCount <= 0)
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
    const float R = ai.PitSpeed * ai.PitSpeed * 0.14416178f;
    float ux, uy;
    PitLineDir(ai, ux, uy);
    if (ai.PitStage == 1 && D < 2.0f * R) {
        const float ahead = dx * ux + dy * uy;
        const float h = dx * uy - dy * ux;  // the box's side offset from P, right positive
        float along = 0.0f, tx = ux, ty = uy;
        if (ahead < 0.0f) {
            ai.PitPlan = AI_PIT_DRIVE_THROUGH;  // passed it
            ai.PitStage = 0;
            return false;
        }
        if (std::fabs(h) < kStraightIn) {
            ai.PitTarget = {box->X, box->Y, 0};
            ai.PitTargetDir[0] = ux;
            ai.PitTargetDir[1] = uy;
            ai.PitStage = 3;
        } else if (!SBendMidpoint(R, h, ux, uy, along, tx, ty)) {
            ai.PitPlan = AI_PIT_DRIVE_THROUGH;  // too far to the side to turn in
            ai.PitStage = 0;
            return false;
        } else if (ahead <= 2.0f * along) {
            ai.PitTarget = {FxWrapAdd(P.x, FxFromFloat(dx * 0.5f)),
                            FxWrapAdd(P.y, FxFromFloat(dy * 0.5f)), 0};
            ai.PitTargetDir[0] = tx;
            ai.PitTargetDir[1] = ty;
            ai.PitStage = 2;
        }
    }
    if (ai.PitStage == 2 && SteerAtTarget(ai, P, error) > -kPassReach) {
        ai.PitTarget = {box->X, box->Y, 0};
        ai.PitTargetDir[0] = ux;
        ai.PitTargetDir[1] = uy;
        ai.PitStage = 3;
    }
    if (ai.PitStage == 3 && SteerAtTarget(ai, P, error) > -kPassReach)
        ai.PitStage = 4;
    const float slowing = (v + 3.0f) * 0.1442f * (v - 3.0f) / 2.0f;
    if (D < slowing || D < 0.0f || ai.PitStage == 4) {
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
    if (ai.PitStage == 6) {
        // Leave along the pit line as a drive-through, at speeds for the serviced car: first
        // on an S-bend from the box back to the line when the box stands beside it.
        AiPlanPitLine(ai);
        ai.BrakeTarget = 0.0f;
        ai.PitStage = 0;
        if (!ai.PitLine.Nodes.empty() && size_t(ai.PitLineNode) < ai.PitLine.Nodes.size()) {
            const AiLineNode& at = ai.PitLine.Nodes[size_t(ai.PitLineNode)];
            float ux, uy;
            PitLineDir(ai, ux, uy);
            const float cx = Metres(car.Pos.x, at.Point.x), cy = Metres(car.Pos.y, at.Point.y);
            const float h = -(cx * uy - cy * ux);  // back to the line, right positive
            const float R = ai.PitSpeed * ai.PitSpeed * 0.14416178f;
            float along, tx, ty;
            if (std::fabs(h) >= kStraightIn && SBendMidpoint(R, h, ux, uy, along, tx, ty)) {
                const float ox = along * ux + 0.5f * h * uy, oy = along * uy - 0.5f * h * ux;
                ai.PitTarget = {FxWrapAdd(car.Pos.x, FxFromFloat(ox)),
                                FxWrapAdd(car.Pos.y, FxFromFloat(oy)), 0};
                ai.PitTargetDir[0] = tx;
                ai.PitTargetDir[1] = ty;
                ai.PitStage = 7;
                return;
            }
        }
        ai.PitPlan = AI_PIT_DRIVE_THROUGH;
    }
}

namespace {

// A pit node farther than this outside the ring's limits (m) is not joined to the ring.
constexpr float kPitReach = 60.0f;
// Joins start at this many ring nodes; the first failing try falls back to one less.
constexpr int kFirstJoin = 6;

// The ring node whose segment holds the point: the path follower's own search (inside the
// limits widened by 2 m), else the segment holding it nearest to the road within kPitReach
// (a pit lane usually lies beyond the road's limits). -1 when none.
int LocateOnRing(const Path& p, const FxVector& pos)
{
    if (PathFollower* f = NewPathFollower()) {
        const int node = FollowerFind(f, pos, 0);
        DeletePathFollower(f);
        if (node >= 0)
            return node;
    }
    const int n = p.NodeCount;
    int best = -1;
    float bestOut = kPitReach;
    for (int i = 0; i < n; ++i) {
        const PathNode& a = p.Nodes[i];
        const PathNode& b = p.Nodes[(i + 1) % n];
        const float dx = float(FxWrapSub(pos.x, a.Pos.x)) / 65536.0f;
        const float dy = float(FxWrapSub(pos.y, a.Pos.y)) / 65536.0f;
        if (dx * a.DirX + dy * a.DirY < 0.0f)
            continue;
        const float ex = float(FxWrapSub(pos.x, b.Pos.x)) / 65536.0f;
        const float ey = float(FxWrapSub(pos.y, b.Pos.y)) / 65536.0f;
        if (ex * b.DirX + ey * b.DirY >= 0.0f)
            continue;
        const float lateral = dx * a.DirY - dy * a.DirX;
        const float out = lateral < a.Left    ? a.Left - lateral
                          : lateral > a.Right ? lateral - a.Right
                                              : 0.0f;
        if (out < bestOut) {
            bestOut = out;
            best = i;
        }
    }
    return best;
}

float PointDistance(const FxVector& a, const FxVector& b)
{
    const float dx = float(FxWrapSub(a.x, b.x)) / 65536.0f;
    const float dy = float(FxWrapSub(a.y, b.y)) / 65536.0f;
    return std::sqrt(dx * dx + dy * dy);
}

int32_t Fx16(float metres)
{
    return RoundToInt(metres * 65536.0f);
}

// The entry join: from the racing line's node m before b to the first pit node.
void EntryCurve(PathCurve& c, const Path& p, const AiPath& line, const PathNode* pit, int pitCount,
                int b, int m)
{
    const int n = p.NodeCount;
    const int s = ((b - m) % n + n) % n;
    const AiLineNode& from = line.Nodes[size_t(s)];
    const float lead = pitCount > 1 ? PointDistance(pit[0].Pos, pit[1].Pos) : from.Spacing;
    CurveSegment(c, p, s, b, from.Point, pit[0].Pos, from.Dir[0], from.Dir[1], pit[0].DirX,
                 pit[0].DirY, Fx16(from.Spacing), Fx16(lead));
}

// The exit join: from the last pit node (at ring node e) to the racing line's node e + 1 + m.
void ExitCurve(PathCurve& c, const Path& p, const AiPath& line, const PathNode* pit, int pitCount,
               int e, int m)
{
    const int n = p.NodeCount;
    const int to = (e + 1 + m) % n;
    const AiLineNode& end = line.Nodes[size_t(to)];
    const PathNode& last = pit[pitCount - 1];
    const float tail = pitCount > 1 ? PointDistance(pit[pitCount - 2].Pos, last.Pos) : end.Spacing;
    CurveSegment(c, p, e, to, last.Pos, end.Point, last.DirX, last.DirY, end.Dir[0], end.Dir[1],
                 Fx16(tail), Fx16(end.Spacing));
}

}  // namespace

int AiPitJoinSearch(int ringNodes, const std::function<int(int m, int& touchedKerb)>& check)
{
    int remembered = kFirstJoin - 1;
    bool cleanSeen = false;
    // The join may take at most half the ring: a longer one would run round to the other end.
    for (int m = kFirstJoin; m <= ringNodes / 2; ++m) {
        int kerb = 0;
        if (check(m, kerb) != 0)
            break;
        if (!kerb) {
            cleanSeen = true;
            remembered = m;
        } else if (!cleanSeen) {
            remembered = m;
        }
    }
    return remembered;
}

bool AiPreparePath(AiDriver& ai)
{
    AiPathFree(ai.PitLine);
    const Path* p = WorldPath();
    Car* car = ai.Car;
    if (!p || !car || p->NodeCount < 2 * kFirstJoin + 2 || !p->SecondNodes ||
        ai.Line.Nodes.size() != size_t(p->NodeCount))
        return false;
    int first = -1;
    for (int i = 0; i < p->SecondNodeCount && first < 0; ++i)
        if (p->SecondNodes[i].Kind & kPitNodeKind)
            first = i;
    if (first < 0)
        return false;
    const PathNode* pit = p->SecondNodes + first;
    const int pitCount = p->SecondNodeCount - first;
    const int n = p->NodeCount;
    const float half = AiCarHalfWidth(*car);
    const AiLineNode* records = ai.Line.Nodes.data();

    const int b = LocateOnRing(*p, pit[0].Pos);
    if (b < 0)
        return false;
    PathCurve entry;
    const int mEntry = AiPitJoinSearch(n, [&](int m, int& kerb) {
        EntryCurve(entry, *p, ai.Line, pit, pitCount, b, m);
        return CurveCheck(entry, *p, records, kerb, half, records[entry.StartNode].OuterKind);
    });
    EntryCurve(entry, *p, ai.Line, pit, pitCount, b, mEntry);

    const int e = LocateOnRing(*p, pit[pitCount - 1].Pos);
    if (e < 0)
        return false;
    PathCurve exit;
    const int mExit = AiPitJoinSearch(n, [&](int m, int& kerb) {
        ExitCurve(exit, *p, ai.Line, pit, pitCount, e, m);
        return CurveCheck(exit, *p, records, kerb, half, records[exit.EndNode].OuterKind);
    });
    ExitCurve(exit, *p, ai.Line, pit, pitCount, e, mExit);

    const int entrySpan = RingDistance(entry, *p);  // mEntry
    const int exitSpan = RingDistance(exit, *p);    // mExit + 1
    const int total = entrySpan + pitCount + exitSpan;
    AiPathAllocNodes(ai.PitLine, total);
    std::vector<AiLineNode>& out = ai.PitLine.Nodes;
    out[0] = records[entry.StartNode];
    CurveWalk(entry, *p, &out[0]);
    for (int i = 0; i < pitCount; ++i)
        out[size_t(entrySpan + i)].Point = pit[i].Pos;
    const size_t lastPit = size_t(entrySpan + pitCount - 1);
    CurveWalk(exit, *p, &out[lastPit]);
    out[size_t(total - 1)] = records[exit.EndNode];

    // Cross-road vectors (right edge to left, as the geometry wants them) and the ground under
    // each node; a node over nothing keeps the previous node's.
    for (int i = 0; i < total; ++i) {
        AiLineNode& r = out[size_t(i)];
        const AiLineNode& prev = out[size_t(i > 0 ? i - 1 : 0)];
        const AiLineNode& next = out[size_t(i + 1 < total ? i + 1 : i)];
        float dx = float(FxWrapSub(next.Point.x, prev.Point.x)) / 65536.0f;
        float dy = float(FxWrapSub(next.Point.y, prev.Point.y)) / 65536.0f;
        const float len = std::sqrt(dx * dx + dy * dy);
        if (len > 0.0f) {
            dx /= len;
            dy /= len;
        }
        if (i == 0) {
            r.Normal[0] = -dy;
            r.Normal[1] = dx;
            r.Normal[2] = 0.0f;
            continue;
        }
        ContactProbe hit{};
        const FxVector q = {r.Point.x, r.Point.y, -20 * 65536};
        if (TestObjectsAt(q, FxVector{0, 0, -80 * 65536}, hit) && hit.HitSurface) {
            const int kind = hit.HitSurface->Kind;
            r.LeftKind = r.RightKind = uint8_t(kind < 0 || kind > 11 ? 0 : kind);
            r.Point.z = FxWrapAdd(hit.HitPos.z, 2048);
            const Vec3& fn = hit.HitNormal;
            r.Normal[0] = -fn.z * dy;
            r.Normal[1] = fn.z * dx;
            r.Normal[2] = fn.x * dy - fn.y * dx;
        } else {
            r.LeftKind = prev.LeftKind;
            r.RightKind = prev.RightKind;
            r.Point.z = prev.Point.z;
            r.Normal[0] = -dy;
            r.Normal[1] = dx;
            r.Normal[2] = 0.0f;
        }
    }
    AiPathNodeGeometry(ai.PitLine, false, half, 0, total - 1);
    ai.PitEntryNode = entry.StartNode;
    ai.PitExitNode = exit.EndNode;
    return true;
}

void AiLoadPitLine(AiDriver& ai)
{
    const Path* p = WorldPath();
    ai.HasPitLine = 0;
    if (!p || p->SecondNodeCount <= 0)
        return;
    if (!AiPreparePath(ai)) {
        AiPathFree(ai.PitLine);
        return;
    }
    ai.HasPitLine = 1;
    ai.PitLine.LineCar = ai.Car;
    AiPathPrepare(ai.PitLine);
    AiPathPlanSpeeds(ai.PitLine, true, AiSkillFactor(ai) * 0.8f, ai.PitExitNode, false,
                     ai.Line.Nodes.data());
}

void AiPlanPitLine(AiDriver& ai)
{
    if (!ai.HasPitLine || ai.PitLine.Nodes.empty())
        return;
    ai.PitLine.LineCar = ai.Car;
    AiPathPlanSpeeds(ai.PitLine, false, AiPlanGrip(ai) * AiSkillFactor(ai) * 0.8f, ai.PitExitNode,
                     false, ai.Line.Nodes.data());
}

void AiEnterPitLine(AiDriver& ai)
{
    ai.OnPitLine = 1;
    ai.PitLineNode = 0;
    AiPlanPitLine(ai);
    if (ai.PitPlan != AI_PIT_STOP_GO && ai.PitPlan != AI_PIT_SERVICE)
        return;
    ai.PitStage = 1;
    // The box by race position, or by slot index for a car not yet in the order.
    int index = -1;
    if (const RaceRecord* race = CurrentRace) {
        for (int i = 0; i < race->PositionCount && i < MAX_PLAYERS && index < 0; ++i) {
            const int s = race->PositionOrder[i];
            if (s < MAX_PLAYERS && race->Slots[s].Car == ai.Car)
                index = i;
        }
        for (int s = 0; s < MAX_PLAYERS && index < 0; ++s)
            if (race->Slots[s].Car == ai.Car)
                index = s;
    }
    const int boxes = TrackWorld ? TrackWorld->PitObjectCount : 0;
    ai.PitBox = uint8_t(boxes > 0 && index >= 0 ? index % boxes : 0);
}

void AiLeaveFromPits(AiDriver& ai)
{
    if (!ai.HasPitLine || ai.PitLine.Nodes.empty())
        return;
    int nearest = -1;
    float best = 0.0f;
    for (size_t i = 0; i < ai.PitLine.Nodes.size(); ++i) {
        const FxVector& q = ai.PitLine.Nodes[i].Point;
        const float dx = float(FxWrapSub(ai.Car->Pos.x, q.x)) / 65536.0f;
        const float dy = float(FxWrapSub(ai.Car->Pos.y, q.y)) / 65536.0f;
        const float d = dx * dx + dy * dy;
        if (nearest < 0 || d < best) {
            best = d;
            nearest = int(i);
        }
    }
    // A car started away from the pit lane (on the grid) leaves on the racing line instead of
    // cutting across the run-off to the pit line.
    if (best > kPitStartReach * kPitStartReach)
        return;
    ai.OnPitLine = 1;
    ai.PitLineNode = nearest;
}

void AiAfterReset(AiDriver& ai)
{
    ai.SeenResetStep = RaceOf(ai.Car).ResetStep;
    // The watches start again at the spot the car was put on. A car put back beside where it
    // had stood still for a while counted as going nowhere at its next sample and asked for
    // another reset; while that was refused it reversed and pulled away by turns, its first
    // gear never in before the next sample, and never got away.
    ai.WatchStep = -1;
    ai.RecoverFails = 0;
    AiStuckReset(ai);
    if (!ai.OnPitLine)
        return;
    // A car put back on the track beside the pit lane drove at its old pit line node across
    // the kerb and wall for the rest of the race.
    AiLeavePitLine(ai);
    ai.PitStage = 0;
    AiLeaveFromPits(ai);
}

void AiLeavePitLine(AiDriver& ai)
{
    ai.OnPitLine = 0;
    ai.PitLineNode = 0;
    if (ai.PitPlan != AI_PIT_PARK)
        ai.PitPlan = AI_PIT_NONE;
    ai.WantedOffset = ai.LineOffset = 0.0f;
}
