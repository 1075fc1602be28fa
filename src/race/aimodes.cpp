// The AI driving modes: waiting at the lights, the start delay, racing (passing, line offset,
// speed control, steering, gears and the stuck test), the pit stop in the box, reversing out
// and stopping.
#include <cmath>

#include "core/detmath.h"
#include "core/random.h"
#include "core/session.h"
#include "physics/car.h"
#include "physics/drivetrain.h"
#include "physics/engine.h"
#include "physics/tyre.h"
#include "race/aidriver.h"
#include "race/carhooks.h"
#include "race/carrace.h"
#include "race/carreset.h"
#include "race/pitlane.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "race/speedplan.h"
#include "track/modelobject.h"
#include "track/path.h"
#include "track/pathfollow.h"
#include "track/world.h"

namespace {

constexpr float kG = 9.81f;
// Slip window half width without rear wheel states (rad).
constexpr float kSlipWindow = 0.15f;
// The yaw term looks at least this far ahead (s): a shorter horizon lets the car weave at speed.
constexpr float kYawHorizon = 0.5f;
// Above this speed (m/s) the lateral term's gain falls as 1/speed. At a fixed gain the
// lateral error closes at a rate that grows with speed while the yaw response does not keep
// up: on long straights at 45-55 m/s the car weaved with a growing swing and left the road.
// Scaled, the term asks for a fixed lateral speed per metre of error above it.
constexpr float kLateralGainSpeed = 25.0f;

float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

float MoveTowards(float v, float target, float step)
{
    return v < target ? (v + step < target ? v + step : target)
                      : (v - step > target ? v - step : target);
}

// Metres a step the line offset moves towards a chosen passing side. The full 8 cm a step is
// a sideways speed of 8 m/s: at racing speed a swerve that unsettles the car and leaves the
// car beside no time. Above 15 m/s the sideways speed is at most 120/v m/s (4 m/s at 30 m/s,
// 2 m/s at 60 m/s), an angle to the line that shrinks with speed.
float PassRate(float v)
{
    return v > 15.0f ? 1.2f / v : 0.08f;
}

float Metres(int32_t a, int32_t b)
{
    return float(FxWrapSub(a, b)) / 65536.0f;
}

// Metres the point lies past the path node's cross line, along its direction.
float PastNode(const PathNode& n, const FxVector& p)
{
    return Metres(p.x, n.Pos.x) * n.DirX + Metres(p.y, n.Pos.y) * n.DirY;
}

float PastRecord(const AiLineNode& r, const FxVector& p)
{
    return Metres(p.x, r.Point.x) * r.Dir[0] + Metres(p.y, r.Point.y) * r.Dir[1];
}

// Lateral offset of the point from the record's point, right of its direction positive.
float LateralOf(const AiLineNode& r, const FxVector& p)
{
    return r.Dir[1] * Metres(p.x, r.Point.x) - r.Dir[0] * Metres(p.y, r.Point.y);
}

bool EngineRunning(const Car& car)
{
    return car.Engine.Ignition != 0;
}

// Extents of the car along its forward axis (front positive, rear negative), m: its body's
// contact points or its tyres, whichever reach further.
float FrontExtent(const Car& car)
{
    const float tyre = car.FrontAxleY + car.AxleDefs[1].TyreRadius;
    return car.MaxY > tyre ? car.MaxY : tyre;
}
float RearExtent(const Car& car)
{
    const float tyre = car.RearAxleY - car.AxleDefs[0].TyreRadius;
    return car.MinY < tyre ? car.MinY : tyre;
}

void ForwardAxis(const Car& car, float& x, float& y)
{
    x = car.Orient.m[0][1];
    y = car.Orient.m[1][1];
}

// The node after j (0..n-1) on a ring of n: the walks along the line below run for every pair
// of cars each step, and a division per node was most of their cost.
int NextNode(int j, int n)
{
    return j + 1 < n ? j + 1 : 0;
}

// Nodes from node a forward to node b (both 0..n-1) on a ring of n, 0..n-1.
int NodesAhead(int a, int b, int n)
{
    const int c = b - a;
    return c < 0 ? c + n : c;
}

int FitsCommon(const AiDriver& ai, int start, float o, float v, float time, bool road)
{
    const Path* p = WorldPath();
    const int n = int(ai.Line.Nodes.size());
    if (!p || n <= 0 || p->NodeCount != n || start < 0 || start >= n)
        return 1;
    const bool closed = (p->Flags & PATH_CLOSED) != 0;
    const float half = AiCarHalfWidth(*ai.Car) + 0.9f;
    const float speed = v > 0.1f ? v : 0.1f;
    float t = 0.0f;
    int j = start;
    for (int guard = 0; guard < n; ++guard) {
        if (!closed && j + 1 >= n)
            break;
        const int next = NextNode(j, n);
        const PathNode& node = p->Nodes[next];
        const float lat = road ? o + ai.Line.Nodes[size_t(next)].Offset : o;
        if (lat - half < node.SmoothLeft || lat + half > node.SmoothRight)
            return 1;
        t += ai.Line.Nodes[size_t(j)].Spacing / speed;
        j = next;
        if (t > time)
            break;
    }
    return road ? 3 : 2;
}

// The player slot of the car, MAX_PLAYERS when it has none.
int OwnSlot(const Car& car)
{
    const PlayerSlot* slot = CarFindPlayer(&car);
    return slot ? int(slot - CurrentRace->Slots) : MAX_PLAYERS;
}

// The first pair of bounds holds cars beside this car's front half, the second cars beside
// any part of it; both relative to the racing line, m. FollowCap: the speed (m/s) that keeps
// a gap to the nearest car ahead in this car's way.
struct SideBounds {
    float Left1 = -256.0f, Right1 = 256.0f;
    float Left2 = -256.0f, Right2 = 256.0f;
    float FollowCap = 200.0f;
    // FollowDecel at this car's node, worked out for the first car in its way (m/s^2; below
    // 0 until then).
    float Decel = -1.0f;
    // The slowest of the moving cars that narrow the first pair and lie ahead of this car
    // along the path (m/s), 200 when none; YieldBeside: such a car exists.
    float BesideSpeed = 200.0f;
    bool YieldBeside = false;
    // The slowest moving car alongside whose body this car's comes within kTouchMargin of
    // sideways while this car lies behind it along the path (m/s), 200 when none.
    float TouchSpeed = 200.0f;
    // The slowest moving car alongside (narrowing the second pair) that lies ahead of this
    // car along the path (m/s), 200 when none.
    float AlongsideSpeed = 200.0f;
};

// Sideways clearance (m) between two bodies alongside below which the car behind lifts: the
// offsets keep the cars' centres (half widths) x 1.4 apart, but at speed a car's body runs up
// to a metre inside its offset, and two such cars rubbed sides for seconds.
constexpr float kTouchMargin = 0.3f;

// The path node the car itself is in, fallback when its follower has none. The driver's own
// node is that of its look-ahead point, a node beyond the car at speed.
int NodeOfCar(const Path& p, const Car& car, int fallback)
{
    const int node = FollowerNode(car.Follower);
    return node >= 0 && node < p.NodeCount ? node : fallback;
}

// Metres the other car lies ahead of this one along the path (negative behind), from each
// car's own follower node: both cars of a pair work it out from the same two nodes and the
// same node to node distances, so they always agree which is ahead. Projected on one car's
// node alone, on a bend each of two cars alongside could lie ahead of the other.
float AheadAlongPath(const Path& p, const Car& car, int fallback, const Car& other, int on)
{
    const int n = p.NodeCount;
    const int node = NodeOfCar(p, car, fallback);
    int c = NodesAhead(node, on, n);
    if (c > n / 2)
        c -= n;
    float d = PastNode(p.Nodes[on], other.Pos) - PastNode(p.Nodes[node], car.Pos);
    for (int k = 0; k < c; ++k) {
        const int j = (node + k) % n;
        d += FxDistance(p.Nodes[j].Pos, p.Nodes[(j + 1) % n].Pos);
    }
    for (int k = 0; k < -c; ++k) {
        const int j = (on + k) % n;
        d -= FxDistance(p.Nodes[j].Pos, p.Nodes[(j + 1) % n].Pos);
    }
    return d;
}

// Nodes ahead within which a car in the way is followed.
constexpr int kFollowNodes = 40;

// Metres along the path from this car, in node `node`, to the other, in node `on` (positive
// ahead), from node to node, when the other lies 0..kFollowNodes nodes ahead; else a negative
// value. Both count from the node the car is in: counted from the driver's look-ahead node, a
// car just ahead in the car's own node lay "behind" it and went unseen.
float PathGap(const AiDriver& ai, const Path& p, int node, const Car& other, int on)
{
    const int n = p.NodeCount;
    if (NodesAhead(node, on, n) > kFollowNodes)
        return -1.0f;
    float along = 0.0f;
    for (int j = node; j != on; j = NextNode(j, n))
        along += ai.Line.Nodes[size_t(j)].Spacing;
    return along + PastNode(p.Nodes[on], other.Pos) - PastNode(p.Nodes[node], ai.Car->Pos);
}

// The line node `metres` on from node `from`, by the nodes' spacings, at most maxNodes on.
int LineNodeAhead(const AiDriver& ai, int from, float metres, int maxNodes)
{
    const int n = int(ai.Line.Nodes.size());
    int j = from;
    for (int k = 0; k < maxNodes && metres > 0.0f; ++k) {
        metres -= ai.Line.Nodes[size_t(j)].Spacing;
        j = NextNode(j, n);
    }
    return j;
}

// The node where this car, closing at dv m/s over `along` metres, meets the other car, now in
// node `on` and moving on at vo m/s: the other's node advanced by how far it drives meanwhile
// (at most 3 s and kFollowNodes nodes ahead).
int MeetingNode(const AiDriver& ai, int on, float along, float dv, float vo)
{
    float t = along / (dv > 1.0f ? dv : 1.0f);
    t = t < 3.0f ? t : 3.0f;
    return LineNodeAhead(ai, on, vo * t, kFollowNodes);
}

// The speed plan's braking at the car's node and present speed (m/s^2): the brakes' share of
// the grip that the line's bend leaves. A line without a plan gives fallback.
float PlanBrakeDecel(const AiDriver& ai, int node, float fallback)
{
    if (!ai.Line.LineCar || !(ai.Line.MaxDecel > 0.0f) || node < 0 ||
        size_t(node) >= ai.Line.Nodes.size())
        return fallback;
    return AiBrakeDecel(ai.Line, ai.Line.Nodes[size_t(node)], AiSkillFactor(ai),
                        ai.Car->Speed * ai.Car->Speed);
}

// The deceleration (m/s^2) a car closing on another can count on at its node: the plan's
// braking and the air's drag, between 2 and 8 (8 without a plan). In a fast bend most of the
// grip holds the car on the line: closing at 20 m/s on a slower car there, a car that counted
// on 8 m/s^2 came too late and ran into it.
float FollowDecel(const AiDriver& ai, int node)
{
    const float plan = PlanBrakeDecel(ai, node, -1.0f);
    if (plan < 0.0f)
        return 8.0f;
    const Car& car = *ai.Car;
    const float me = AiEffectiveMass(car);
    const float v2 = car.Speed * car.Speed;
    const float d = plan + (me > 0.0f ? car.TotalDrag * v2 / me : 0.0f);
    return Clamp(d, 2.0f, 8.0f);
}

// Keeping a gap to a car ahead in this car's way: the speed that closes to a gap growing with
// speed (about 0.1 s) and no more, whatever the line's plan. A car being passed (a side
// chosen) is followed closer, only while this car has not yet moved out of its way. node: the
// driver's look-ahead node; at: the node the car is in.
void FollowCarAhead(const AiDriver& ai, const Path& p, int node, int at, const Car& other, int on,
                    const AiCarEntry& e, SideBounds& b)
{
    const Car& car = *ai.Car;
    const float along = PathGap(ai, p, at, other, on);
    if (along <= 0.0f)
        return;
    const float gap = along - FrontExtent(car) + RearExtent(other);
    // Beside rather than ahead: the side bounds keep the cars apart.
    if (gap < -0.5f)
        return;
    const float ownLat = FollowerLateral(ai.Follower, node, car.Pos);
    const float otherLat = FollowerLateral(ai.Follower, on, other.Pos);
    const float reach = AiCarSideReach(car) + AiCarSideReach(other);
    const float w = reach + 0.4f;
    const float v = car.Speed;
    // In the way where the car is, where it is heading, or where its line takes it by the time
    // it reaches the other. A car that gave up its side of a car ahead drifts back to the
    // line, clear of that car until it is a few metres behind it and too fast to brake; on a
    // line that sweeps across the road, a car clear of it now can lie right in its way there,
    // and the car came upon it too fast to do more than brush past.
    const int meet = MeetingNode(ai, on, along, v - other.Speed, other.Speed);
    const float aimLat = ai.Line.Nodes[size_t(on)].Offset + ai.WantedOffset;
    const float meetLat = ai.Line.Nodes[size_t(meet)].Offset + ai.WantedOffset;
    if (std::fabs(otherLat - ownLat) >= w && std::fabs(otherLat - aimLat) >= w &&
        std::fabs(otherLat - meetLat) >= w)
        return;
    // The closing speed it can still brake away within the room left at the deceleration it
    // has there (at most 8 m/s^2), so that the passing check (which acts once braking would
    // be needed) comes first. Passing, the car keeps closing until half a metre while it
    // moves out.
    const float keep = e.SideSet ? 0.5f : 1.5f + 0.1f * v;
    const float room = gap - keep;
    if (room > 0.0f && b.Decel < 0.0f)
        b.Decel = FollowDecel(ai, node);
    // Closing a little faster while it moves out, never while the bodies still overlap
    // sideways: running out of room there, the car ran into the other's tail.
    const bool clear = std::fabs(otherLat - ownLat) >= reach;
    // A car ahead that brakes takes away the share of the braking it matches: closing on
    // a car that slowed at 8 m/s^2 behind its own car ahead, a car that counted on it
    // holding its speed ran into it.
    float closeDecel = b.Decel;
    if (room > 0.0f) {
        float ox, oy;
        ForwardAxis(other, ox, oy);
        const float otherBrake = -(other.Accel.x * ox + other.Accel.y * oy);
        if (otherBrake > 0.0f)
            closeDecel = closeDecel - otherBrake > 0.5f ? closeDecel - otherBrake : 0.5f;
    }
    const float cap = room > 0.0f ? other.Speed + std::sqrt(2.0f * closeDecel * room) +
                                        (e.SideSet && clear ? 2.0f : 0.0f)
                                  : other.Speed + room;
    b.FollowCap = b.FollowCap < cap ? b.FollowCap : cap;
}

// Cars alongside narrow the bounds; every other car's passing check runs when due.
void CheckOtherCars(AiDriver& ai, int node, SideBounds& b)
{
    RaceRecord* race = CurrentRace;
    const Path* p = WorldPath();
    if (!race || !p)
        return;
    Car& car = *ai.Car;
    const int n = p->NodeCount;
    const float lineOff = ai.Line.Nodes[size_t(node)].Offset;
    const float ownLat = FollowerLateral(ai.Follower, node, car.Pos) - lineOff;
    float fx, fy;
    ForwardAxis(car, fx, fy);
    const float ownSide = AiCarSideReach(car);
    const int ownSlot = OwnSlot(car);
    // Cars alongside lie within a node of the car's own node as well as of the driver's
    // look-ahead node: a car beside its rear half lay two nodes back from the look-ahead
    // node, went unseen, and the car turned into it.
    const int at = NodeOfCar(*p, car, node);
    const auto near = [n](int a, int b) {
        const int c = NodesAhead(b, a, n);
        return c <= 1 || c == n - 1;
    };
    for (int i = 0; i < MAX_PLAYERS; ++i) {
        const Car* other = race->Slots[i].Car;
        if (!other || other == &car)
            continue;
        const int on = FollowerNode(other->Follower);
        if (on >= 0 && on < n && (near(on, node) || near(on, at))) {
            const float rx = Metres(other->Pos.x, car.Pos.x), ry = Metres(other->Pos.y, car.Pos.y);
            const float d = rx * fx + ry * fy;
            if (d < FrontExtent(car) - RearExtent(*other)) {
                const float w = (ownSide + AiCarSideReach(*other)) * 1.4f;
                const float lat = FollowerLateral(ai.Follower, node, other->Pos) - lineOff;
                const bool left = lat <= ownLat;
                const float along = AheadAlongPath(*p, car, node, *other, on);
                const bool behind = along > 0.0f || (along == 0.0f && ownSlot < i);
                // A car at rest beside is not waited for: two cars stopped side by side
                // off the road would each wait for the other for ever.
                if (-d < FrontExtent(*other) && other->Speed >= 1.0f) {
                    // Of two cars side by side only the one behind along the path yields (at
                    // a tie the lower slot): when both dropped back, each slowed below the
                    // other and neither ever got out.
                    if (behind) {
                        b.YieldBeside = true;
                        b.BesideSpeed = b.BesideSpeed < other->Speed ? b.BesideSpeed : other->Speed;
                    }
                    if (left)
                        b.Left1 = b.Left1 > lat + w ? b.Left1 : lat + w;
                    else
                        b.Right1 = b.Right1 < lat - w ? b.Right1 : lat - w;
                }
                if (FrontExtent(*other) - RearExtent(car) > -d) {
                    if (behind && other->Speed >= 1.0f) {
                        if (other->Speed < b.AlongsideSpeed)
                            b.AlongsideSpeed = other->Speed;
                        const float clear = ownSide + AiCarSideReach(*other) + kTouchMargin;
                        if (std::fabs(lat - ownLat) < clear && other->Speed < b.TouchSpeed)
                            b.TouchSpeed = other->Speed;
                    }
                    if (left)
                        b.Left2 = b.Left2 > lat + w ? b.Left2 : lat + w;
                    else
                        b.Right2 = b.Right2 < lat - w ? b.Right2 : lat - w;
                }
            }
        }
        AiCarEntry& e = ai.CarTable[i];
        if (on >= 0 && on < n)
            FollowCarAhead(ai, *p, node, at, *other, on, e, b);
        if (--e.Countdown > 0)
            continue;
        ai.ToCar[0] = Metres(other->Pos.x, car.Pos.x);
        ai.ToCar[1] = Metres(other->Pos.y, car.Pos.y);
        ai.ToCar[2] = Metres(other->Pos.z, car.Pos.z);
        ai.ToCar[3] = std::sqrt(ai.ToCar[0] * ai.ToCar[0] + ai.ToCar[1] * ai.ToCar[1] +
                                ai.ToCar[2] * ai.ToCar[2]);
        if (ai.ToCar[3] >= 100.0f) {
            e.SideSet = 0;
            e.Countdown = 100;
        } else {
            AiCheckCarAhead(ai, i, *other);
        }
    }
}

}  // namespace

void AiChooseOffset(AiDriver& ai, int node, bool offPitLine)
{
    const Path* p = WorldPath();
    ai.Blocked = 0;
    ai.ReturnToLine = 0;
    ai.SpeedCap = 200.0f;
    SideBounds b;
    if (offPitLine && p && (p->Flags & PATH_CLOSED))
        CheckOtherCars(ai, node, b);
    bool sideChosen = false;
    if (ai.Mode == AI_MODE_RACE && !ai.Blocked) {
        float best = 0.0f;
        int sign = 0;
        for (const AiCarEntry& e : ai.CarTable) {
            if (!e.SideSet)
                continue;
            const int s = e.Offset < 0.0f ? -1 : 1;
            if (sign != 0 && s != sign)
                ai.Blocked = 1;
            sign = s;
            if (std::fabs(e.Offset) > std::fabs(best))
                best = e.Offset;
            sideChosen = true;
        }
        if (ai.Blocked)
            sideChosen = false;
        else if (sideChosen)
            ai.WantedOffset = best;
    }
    const float v = ai.Car->Speed;
    if (ai.Mode != AI_MODE_DRIVE_ON && ai.LineOffset != 0.0f &&
        AiOffsetFitsRoad(ai, node, ai.LineOffset, v, 2.0f) == 1) {
        ai.ReturnToLine = 1;
        bool any = false;
        for (AiCarEntry& e : ai.CarTable) {
            any = any || e.SideSet;
            e.SideSet = 0;
        }
        if (any)
            ai.Blocked = 1;
        sideChosen = false;
    }
    if (!ai.Blocked)
        ai.SpeedCap = 200.0f;
    if (b.FollowCap < ai.SpeedCap)
        ai.SpeedCap = b.FollowCap > 0.0f ? b.FollowCap : 0.0f;
    float rate = sideChosen ? PassRate(v) : 0.01f;
    if (!ai.ReturnToLine) {
        if (ai.Mode == AI_MODE_RACE && !sideChosen) {
            ai.WantedOffset = 0.0f;
            if (b.Left2 > 0.0f) {
                ai.WantedOffset = b.Left2;
                rate = 0.08f;
            } else if (b.Right2 < 0.0f) {
                ai.WantedOffset = b.Right2;
                rate = 0.08f;
            }
        }
    } else {
        rate = 0.08f;
        if (b.Left1 > 0.0f || b.Right1 < 0.0f) {
            // A car beside on the way back: keep outside it; when it lies ahead, drop in
            // behind it, 3 m/s slower than the slowest such car. Braking to rest there, in
            // the middle of a moving field, only had the cars behind run into this one.
            ai.WantedOffset = b.Left1 > 0.0f ? b.Left1 : b.Right1;
            if (b.YieldBeside) {
                ai.Blocked = 1;
                ai.SpeedCap = b.BesideSpeed - 3.0f > 0.0f ? b.BesideSpeed - 3.0f : 0.0f;
            }
        } else {
            ai.WantedOffset = 0.0f;
        }
    }
    // Never turn into a car beside: a wanted offset past the bound of a car alongside stops
    // at the bound (between two cars, midway), and the offset moves towards such a car no
    // further than that.
    if (b.Left2 > b.Right2) {
        ai.WantedOffset = 0.5f * (b.Left2 + b.Right2);
    } else {
        ai.WantedOffset = Clamp(ai.WantedOffset, b.Left2, b.Right2);
    }
    if (ai.WantedOffset != ai.LineOffset && (ai.LineOffset < b.Left2 || ai.LineOffset > b.Right2))
        rate = 0.08f;
    ai.LineOffset = MoveTowards(ai.LineOffset, ai.WantedOffset, rate);
    // Of two cars alongside, the one behind along the path that cannot keep its gap lifts and
    // drops in behind, 3 m/s slower than the other: squeezed between two cars, pushed off the
    // road by the gap, or its body within kTouchMargin of the other's. Holding the offsets
    // alone, two cars side by side rubbed for seconds, each running a metre inside its
    // offset. The car ahead never lifts for it: both lifting, each slowed below the other.
    bool squeezed = false;
    if (b.AlongsideSpeed < 200.0f) {
        squeezed =
            b.Left2 > b.Right2 || ((ai.WantedOffset == b.Left2 || ai.WantedOffset == b.Right2) &&
                                   AiOffsetFitsRoad(ai, node, ai.WantedOffset, v, 1.0f) == 1);
    }
    float lift = b.TouchSpeed;
    if (squeezed && b.AlongsideSpeed < lift)
        lift = b.AlongsideSpeed;
    if (lift < 200.0f) {
        ai.Blocked = 1;
        const float cap = lift - 3.0f > 0.0f ? lift - 3.0f : 0.0f;
        ai.SpeedCap = ai.SpeedCap < cap ? ai.SpeedCap : cap;
    }
}

namespace {

// Whether the driven axle's wheels in contact all slip beyond their limit (none in contact:
// no). Above 5 m/s the limit is the sliding threshold widened by up to 2 as the slip turns
// longitudinal (the lateral share k of the tread deflection: 2 / (k^2 + 1)); below it the
// longitudinal threshold times scale.
// Above 5 m/s on loose ground only the slip along the wheel counts, against the limit of pure
// wheelspin: the loose slip curves rise to their end value and stay there, so a tyre sliding
// sideways on the dirt keeps its grip, and closing the throttle then only adds the engine's
// braking to the driven tyres' sideways load and swings the tail further out; a wheel that
// spins still digs in and is held back.
bool AxleSlips(const Car& car, int axle, bool fast, float scale)
{
    int touching = 0;
    for (int i = 0; i < car.WheelCount && car.Wheels; ++i) {
        const WheelState& w = car.Wheels[i];
        if (w.AxleIndex != axle || !w.InContact)
            continue;
        float slip = w.CombinedSlip, limit;
        if (fast) {
            const float lat = std::fabs(w.LatDefl), lon = std::fabs(w.LongDefl);
            const float d = std::sqrt(lat * lat + lon * lon);
            if (SurfaceKindTable[SurfaceKindIndex(w.SurfaceKind)].Loose) {
                slip *= d > 1e-6f ? lon / d : 1.0f;
                limit = w.SlipThreshold * 2.0f;
            } else {
                const float k = d > 1e-6f ? lat / d : 0.0f;
                limit = w.SlipThreshold * 2.0f / (k * k + 1.0f);
            }
        } else {
            limit = w.SlipThresholdLong * scale;
        }
        if (slip <= limit)
            return false;
        ++touching;
    }
    return touching > 0;
}

// Traction guard: true when a driven axle spins or slides beyond its tyres' limits, so the
// throttle closes. headingError: sine of the angle between motion and the target direction.
bool TractionGuard(const Car& car, float headingError)
{
    const EngineRecord& eng = car.Engine;
    const bool fast = car.Speed > 5.0f;
    if (!fast && eng.EngineSpeed > eng.MaxTorqueSpeed)
        return false;
    float scale = 1.0f;
    if (!fast && eng.EngineSpeed >= 0.5f * eng.MaxTorqueSpeed) {
        // Pointing away from the line, less wheelspin is allowed: it would swing the tail.
        const float e = std::fabs(headingError);
        scale = e < 0.75f ? 1.0f - e : 0.25f;
    }
    for (int axle = 0; axle < 2; ++axle)
        if ((car.DriveLayout >> axle) & 1)
            if (AxleSlips(car, axle, fast, scale))
                return true;
    return false;
}

// Gear and throttle share of the longitudinal control.
void SpeedControl(AiDriver& ai, const AiLineNode& rec, float target, float dt)
{
    Car& car = *ai.Car;
    const Path* p = WorldPath();
    const float v = car.Speed;
    const float me = AiEffectiveMass(car);
    const float T = ai.LookAhead;
    const float skill = AiSkillFactor(ai);
    const float rear =
        car.Wheelbase > 0.0f ? (car.FrontAxleY - car.SprungCentre.y) / car.Wheelbase : 0.5f;
    const float e = (target - v) + AiAccelLimit(ai.Line, false, rec, v * v, rear) * T +
                    rec.Slope * T * kG + (me > 0.0f ? car.TotalDrag * T * v * v / me : 0.0f);
    const EngineRecord& eng = car.Engine;
    const bool open = p && !(p->Flags & PATH_CLOSED);
    if (e <= 0.0f || ai.Mode == AI_MODE_DRIVE_ON) {
        float decel;
        if (ai.Mode == AI_MODE_DRIVE_ON && !open && v >= 0.1f && e >= 0.0f) {
            // Pulling over: ease to the nearer road edge and stop at 3 m/s^2.
            const int node = FollowerNode(ai.Follower);
            if (!ai.PullOverStarted && node >= 0 && p) {
                ai.PullOverStarted = 1;
                ai.PullOverSide = ai.LineOffset > 0.0f ? 1 : 0;
                const int j = LineNodeAhead(ai, node, v / 3.0f * v / 2.0f, p->NodeCount);
                const PathNode& at = p->Nodes[j];
                const float half = AiCarHalfWidth(car) + 0.5f;
                const float edge = ai.PullOverSide ? at.SmoothRight - half : at.SmoothLeft + half;
                ai.WantedOffset = edge - ai.Line.Nodes[size_t(j)].Offset;
            }
            ai.LineOffset += (ai.WantedOffset - ai.LineOffset) * dt / (v / 3.0f);
            decel = 3.0f;
        } else {
            float ee = e;
            if (ai.Mode == AI_MODE_DRIVE_ON) {
                ai.PullOverStarted = 0;
                ee = -v;
            }
            const float vr = rec.Speed < v ? rec.Speed : v;
            decel = AiBrakeDecel(ai.Line, rec, skill, vr * vr);
            if (T > 0.0f && decel > -ee / T)
                decel = -ee / T;
        }
        ai.ThrottleTarget = 0.0f;
        ai.BrakeTarget =
            ai.Line.MaxDecel > 0.0f ? Clamp(decel / ai.Line.MaxDecel, 0.0f, 1.0f) : 1.0f;
        return;
    }
    ai.BrakeTarget = 0.0f;
    const float w = eng.EngineSpeed;
    if (v >= 5.0f || w >= eng.MaxTorqueSpeed) {
        const float torque = EngineTorque(eng, w), friction = EngineFriction(eng, w);
        // Power over road speed gives the wheel force only with the clutch closed; while it
        // slips (pulling away, or a car at rest in gravel) the engine turns faster than the
        // wheels and that quotient would promise many times the force the gears deliver, so
        // the throttle would stay near idle. The wheels' speed the engine speed stands for
        // through the gears takes the road speed's place when larger.
        const float r = car.AxleDefs[0].TyreRadius;
        float vw = v > 1.0f ? v : 1.0f;
        if (eng.TotalRatio > 0.0f && r > 0.0f && w * r / eng.TotalRatio > vw)
            vw = w * r / eng.TotalRatio;
        const float F = (friction + (eng.BoostNow + 1.0f) * torque) * car.DriveEfficiency * w / vw;
        const float A = me > 0.0f ? F / me : 0.0f;
        float a = AiTractionAccel(ai.Line, rec, skill, v * v, rear, 1.0f - rear, A);
        ai.ThrottleTarget = 0.0f;
        if (a > 0.0f) {
            if (F >= 1.0f) {
                if (T > 0.0f && a > e / T)
                    a = e / T;
                const float idle = torque > 1.0f ? std::fabs(friction / torque) : 0.0f;
                ai.ThrottleTarget = Clamp((1.0f - idle) * a / A + idle, 0.0f, 1.0f);
            } else {
                ai.ThrottleTarget = 1.0f;
            }
        }
        const float hx = v > 0.1f ? car.Vel.x / v : car.Orient.m[0][1];
        const float hy = v > 0.1f ? car.Vel.y / v : car.Orient.m[1][1];
        if (ai.ThrottleTarget > 0.0f && TractionGuard(car, hx * rec.Dir[1] - hy * rec.Dir[0]))
            ai.ThrottleTarget = 0.0f;
    } else {
        ai.ThrottleTarget = 1.0f;
    }
}

void Steer(AiDriver& ai, const AiLineNode& rec, float lateralError)
{
    Car& car = *ai.Car;
    const float vx = car.Vel.x, vy = car.Vel.y;
    const float v2 = vx * vx + vy * vy;
    if (v2 < 0.01f) {
        ai.SteerTarget = 0.0f;
        return;
    }
    const float v = std::sqrt(v2);
    const float hx = vx / v, hy = vy / v;
    const float tx = ai.TargetDir[0], ty = ai.TargetDir[1];
    const float heading = hx * ty - hy * tx;
    const float gain = v > kLateralGainSpeed ? 0.1f * kLateralGainSpeed / v : 0.1f;
    const float lateral = (hx * tx + hy * ty) * lateralError * gain;
    const float yaw = -car.AngVel.z * (ai.LookAhead > kYawHorizon ? ai.LookAhead : kYawHorizon);
    const float grip =
        AiMaxCornerSpeed(ai.Line, rec, 1.0f, v2, ai.Line.RearLift, ai.Line.FrontLift);
    const float use = grip > 0.0f ? v2 * std::fabs(rec.Curvature) / grip : 0.0f;
    // The tyres' useful slip: the largest sliding threshold of each axle (a slip ratio).
    float rearSlip = 0.0f, frontSlip = 0.0f;
    for (int i = 0; i < car.WheelCount && car.Wheels; ++i) {
        const WheelState& w = car.Wheels[i];
        float& m = w.AxleIndex == 0 ? rearSlip : frontSlip;
        m = w.SlipThreshold > m ? w.SlipThreshold : m;
    }
    const float window = rearSlip > 0.0f ? DetAtan(rearSlip) : kSlipWindow;
    // The target direction turned by the grip in use times the front tyres' useful slip: a
    // car cornering at the limit points its nose that much inside the line.
    float c = 1.0f, sn = 0.0f;
    DetSinCos(Clamp(use, -1.0f, 1.0f) * frontSlip * (rec.Curvature < 0.0f ? -1.0f : 1.0f), sn, c);
    const float turnedX = tx * c - ty * sn, turnedY = tx * sn + ty * c;
    const float bodyX = turnedX * car.Orient.m[0][0] + turnedY * car.Orient.m[1][0];
    float s = -bodyX * std::fabs(use) + heading + lateral + yaw;
    // Slip window: keep the front tyres' slip angle (wheel angle less the angle of the front
    // axle's motion from the nose, left positive) within their useful range.
    const float fx = car.Orient.m[0][1], fy = car.Orient.m[1][1];
    const float rx = fx * car.FrontAxleY, ry = fy * car.FrontAxleY;
    const float ax = vx - car.AngVel.z * ry, ay = vy + car.AngVel.z * rx;
    const float front = DetAtan2(fx * ay - fy * ax, fx * ax + fy * ay);
    const float lo = front - window, hi = front + window;
    if ((s > hi + 0.5f * window || s < lo - 0.5f * window) && v > 5.0f)
        ai.ThrottleTarget = 0.0f;
    s = Clamp(s, lo, hi);
    ai.SteerTarget = Clamp(-s / AiSteerLock(car), -1.0f, 1.0f);
}

}  // namespace

int AiOffsetFitsLine(const AiDriver& ai, int start, float o, float v, float time)
{
    return FitsCommon(ai, start, o, v, time, false);
}

int AiOffsetFitsRoad(const AiDriver& ai, int start, float o, float v, float time)
{
    return FitsCommon(ai, start, o, v, time, true);
}

void AiCheckCarAhead(AiDriver& ai, int index, const Car& other)
{
    AiCarEntry& e = ai.CarTable[index];
    const Path* p = WorldPath();
    const Car& car = *ai.Car;
    const int node = FollowerNode(ai.Follower);
    const int on = FollowerNode(other.Follower);
    if (!p || node < 0 || on < 0 || ai.Line.Nodes.size() != size_t(p->NodeCount)) {
        e.SideSet = 0;
        e.Countdown = 100;
        return;
    }
    const int n = p->NodeCount;
    int c = NodesAhead(node, on, n);
    if (c > n / 2)
        c -= n;
    float towards = car.Vel.x * ai.ToCar[0] + car.Vel.y * ai.ToCar[1] + car.Vel.z * ai.ToCar[2];
    if (car.Speed < 1.0f) {
        // Nearly at rest (waiting behind it): the nose tells where the car is going.
        float fx, fy;
        ForwardAxis(car, fx, fy);
        towards = fx * ai.ToCar[0] + fy * ai.ToCar[1];
    }
    if (c < 0 || c >= 20 || towards <= 0.0f) {
        e.SideSet = 0;
        e.Countdown = 100;
        return;
    }
    // On the same node the node count says nothing of which car is ahead: the one behind along
    // the path (at a tie the lower slot) is the one to yield. Two cars at rest nose to nose,
    // each taking the other for the car ahead, each waited for the other for ever.
    if (c == 0) {
        const float along = PastNode(p->Nodes[on], other.Pos) - PastNode(p->Nodes[node], car.Pos);
        if (along < 0.0f || (along == 0.0f && index < OwnSlot(car))) {
            e.SideSet = 0;
            e.Countdown = 10;
            return;
        }
    }
    const float vo = other.Speed;
    const float gap = ai.ToCar[3] - 10.0f;
    // A car ahead far below this car's planned speed (stopped, spun, rejoining) is passed even
    // when this car has slowed down behind it as much: waiting behind it could last for ever.
    const float planned = ai.Line.Nodes[size_t(node)].Speed;
    const bool crawling = vo < 0.5f * planned && vo < 10.0f;
    // Held up behind a slower car, this car drives at that car's speed, and its own speed
    // says nothing of its pace there: compared as they are, the two would stay nose to tail
    // for ever. Its pace is the lower of its planned speeds at both cars' nodes, never above
    // the line's top speed (m/s). Not while the other car still gathers speed (more than
    // 2 m/s^2, as the whole field does after the start) or this car is slower than 15 m/s:
    // there every car would pull out of the queue at once.
    float fwdX, fwdY;
    ForwardAxis(other, fwdX, fwdY);
    const float otherAccel = other.Accel.x * fwdX + other.Accel.y * fwdY;
    float pace =
        ai.Line.Nodes[size_t(on)].Speed < planned ? ai.Line.Nodes[size_t(on)].Speed : planned;
    const float top = ai.Line.Header.TopSpeed;
    if (top > 0.0f && pace > top)
        pace = top;
    if (otherAccel > 2.0f || car.Speed < 15.0f)
        pace = 0.0f;
    const float v = car.Speed > pace ? car.Speed : pace;
    if (vo + 0.001f >= v && !crawling) {
        e.SideSet = 0;
        if (gap < 0.0f)
            ai.SpeedCap = ai.SpeedCap < vo - 3.0f ? ai.SpeedCap : vo - 3.0f;
        e.Countdown = 0;
        return;
    }
    const float ownLat = FollowerLateral(ai.Follower, node, car.Pos);
    const float otherLat = FollowerLateral(ai.Follower, node, other.Pos);
    const float w = (AiCarSideReach(car) + AiCarSideReach(other)) * 1.4f;
    const float dv = v - vo > 1.0f ? v - vo : 1.0f;
    // The cars overlap sideways where they are or where this car's line takes it by the time
    // it reaches the other; the passing offset is taken from the line there. A line sweeping
    // across the road brought a car clear of the other now right onto it.
    const int meet = MeetingNode(ai, on, ai.ToCar[3], dv, vo);
    const float lineOff = ai.Line.Nodes[size_t(meet)].Offset;
    const float meetLat = lineOff + ai.LineOffset;
    if (w < std::fabs(otherLat - ownLat) && w < std::fabs(otherLat - meetLat)) {
        e.Countdown = 10;
        return;
    }
    const float me = AiEffectiveMass(car);
    // The brakes count for 0.6 g, or what the line's bend leaves them at this speed where that
    // is less: closing on a slower car in a fast bend, where most of the grip holds the car on
    // its line, a car that counted on 0.6 g looked again only once it could no longer slow
    // down, and ran into it.
    const float plan = PlanBrakeDecel(ai, node, 0.6f * kG);
    const float brake = plan < 0.6f * kG ? plan : 0.6f * kG;
    const float k = car.Speed * car.Speed * (me > 0.0f ? car.TotalDrag / me : 0.0f) + brake;
    // Still far enough to brake in time: look again in 10 steps. The other car's own
    // acceleration shortens or lengthens the closing.
    if (gap >= 0.0f && gap / dv > dv / (k + otherAccel > 0.1f ? k + otherAccel : 0.1f)) {
        e.Countdown = 10;
        return;
    }
    float reach = ai.ToCar[3] / dv;
    reach = reach < 12.0f ? reach : 12.0f;
    const float horizon = reach > 2.0f ? reach : 2.0f;
    // The side away from the other car where they meet first.
    const float first = otherLat <= meetLat ? 1.0f : -1.0f;
    for (float side : {first, -first}) {
        const float lat = otherLat + side * w;
        // The room check takes the offset along the line for 2 s: a side it would refuse at
        // once is no side (chosen and dropped in turns, the car would only weave behind). Nor
        // is a side that leaves the road before the car reaches the other: closing slowly,
        // a car moved out, found the line swinging it off the road once alongside, and was
        // squeezed onto the grass.
        if (AiOffsetFitsLine(ai, node, lat, car.Speed, horizon) == 2 &&
            AiOffsetFitsRoad(ai, node, lat - lineOff, car.Speed, horizon) == 3) {
            e.SideSet = 1;
            e.Offset = lat - lineOff;
            e.Countdown = 0;
            return;
        }
    }
    e.SideSet = 0;
    e.Countdown = 0;
    // Behind a car crawling off the road, with this car off the road itself or the car ahead
    // clear of the line, no side fits either way, and waiting would last as long as the other
    // car's struggle in the gravel. The way back to the line and the gap kept to a car in its
    // way take it past.
    if (crawling && (AiOffsetFitsRoad(ai, node, ai.LineOffset, car.Speed, 2.0f) == 1 ||
                     std::fabs(otherLat - lineOff) > w))
        return;
    ai.Blocked = 1;
    ai.SpeedCap = ai.SpeedCap < vo - 3.0f ? ai.SpeedCap : vo - 3.0f;
}

void AiWaitMode(AiDriver& ai)
{
    Car& car = *ai.Car;
    car.CarInputs[CAR_INPUT_HANDBRAKE] = 0xFFFF;
    const int lights = TrackWorld ? TrackWorld->StartLightState : 0;
    const float w = lights >= 3   ? car.Engine.MaxPowerSpeed
                    : lights >= 1 ? car.Engine.MaxTorqueSpeed
                                  : 0.0f;
    const float torque = w > 0.0f ? EngineTorque(car.Engine, w) : 0.0f;
    ai.ThrottleTarget = torque > 1.0f ? std::fabs(EngineFriction(car.Engine, w) / torque) : 0.0f;
    if (ai.WaitSteps) {
        if (--ai.WaitSteps == 0)
            AiSetMode(ai, AI_MODE_RACE);
    } else if (RaceHasLaps() && lights == 4) {
        const int r = NextRandom(&FrameRandom);
        ai.WaitSteps = (((r >> 8) & 255) + 100) / 10;
    }
}

void AiStartDelayMode(AiDriver& ai)
{
    if (ai.WaitSteps > 0)
        --ai.WaitSteps;
    if (ai.WaitSteps > 0)
        return;
    AiSetMode(ai, AI_MODE_RACE);
    AiLeaveFromPits(ai);
}

namespace {

// Another car stands in the way of reversing: its centre lies behind the tail within its own
// length and 1 m more, overlapping sideways with 0.3 m to spare. A driver looks before
// reversing; backing into it only pins both cars.
bool CarBehindInTheWay(const AiDriver& ai)
{
    const RaceRecord* race = CurrentRace;
    const Car& car = *ai.Car;
    if (!race)
        return false;
    float fx, fy;
    ForwardAxis(car, fx, fy);
    for (int i = 0; i < race->PlayerCount && i < MAX_PLAYERS; ++i) {
        const Car* o = race->Slots[i].Car;
        if (!o || o == &car)
            continue;
        const float dx = Metres(o->Pos.x, car.Pos.x), dy = Metres(o->Pos.y, car.Pos.y);
        const float along = dx * fx + dy * fy;
        const float side = dx * fy - dy * fx;
        const float length = std::fmax(FrontExtent(*o), -RearExtent(*o));
        if (along < 0.0f && along > RearExtent(car) - length - 1.0f &&
            std::fabs(side) < car.HalfWidth + o->HalfWidth + 0.3f)
            return true;
    }
    return false;
}

// Steps of the going-nowhere watch: longer in the pit lane, where a car may wait its turn.
int32_t NowhereSteps(const AiDriver& ai)
{
    return ai.OnPitLine || ai.Car->PitState != 0 ? AI_PIT_NOWHERE_STEPS : AI_NOWHERE_STEPS;
}

}  // namespace

bool AiAskForReset(AiDriver& ai)
{
    // The player's own rule for resets: always offline, online when the host allows car
    // resets. A request the spot check refuses (cars coming, a car too near) is made again
    // at a later sample.
    if (MpModeOn && !(RaceHostFlags & HOST_FLAG_CAR_RESET)) {
        AiSetMode(ai, AI_MODE_STOPPED);
        return true;
    }
    return SendAiCarPosition(ai.Car);
}

void AiToRecover(AiDriver& ai)
{
    AiSetMode(ai, AI_MODE_RECOVER);
    ai.SteerTarget = ai.ThrottleTarget = ai.WantedOffset = 0.0f;
    if (ai.Car->Gear != GEAR_REVERSE)
        AiShiftDown(ai);
}

void AiToRace(AiDriver& ai)
{
    AiSetMode(ai, AI_MODE_RACE);
    ai.SteerTarget = ai.ThrottleTarget = ai.WantedOffset = 0.0f;
    if (ai.Car->Gear < 2)
        AiShiftUp(ai);
}

void AiRecoverMode(AiDriver& ai)
{
    Car& car = *ai.Car;
    if (!ai.Follower || ai.Follower->Lost) {
        AiToRace(ai);
        return;
    }
    if (car.Gear != GEAR_REVERSE) {
        AiShiftDown(ai);
        return;
    }
    if ((AiStepCounter(ai) & (AI_SAMPLE_STEPS - 1)) == 0) {
        // Going nowhere: a reset if the way is clear for one, else reverse on.
        if (AiGoingNowhere(ai, car.Pos, AiStepCounter(ai), false, NowhereSteps(ai)) &&
            AiAskForReset(ai)) {
            if (ai.Mode == AI_MODE_RECOVER)
                AiToRace(ai);
            return;
        }
        if (AiStuckCheck(ai, car.Pos)) {
            // Stuck even in reverse: the next stuck sample asks for a reset rather than
            // reversing into the same wall, gravel or car again.
            if (ai.RecoverFails < 255)
                ++ai.RecoverFails;
            AiToRace(ai);
            return;
        }
        float fx, fy;
        ForwardAxis(car, fx, fy);
        const float dot = fx * ai.TargetDir[0] + fy * ai.TargetDir[1];
        const float len = std::sqrt((fx * fx + fy * fy) * (ai.TargetDir[0] * ai.TargetDir[0] +
                                                           ai.TargetDir[1] * ai.TargetDir[1]));
        if (dot > 0.01f && len > 0.0f && dot / len > 0.5f)
            ai.ModeStage = 1;
    }
    if (ai.ModeStage == 0 && !CarBehindInTheWay(ai)) {
        ai.BrakeTarget = 0.0f;
        ai.ThrottleTarget = 0.5f;
    } else {
        ai.BrakeTarget = 1.0f;
        ai.ThrottleTarget = 0.0f;
    }
    const float vx = car.Vel.x, vy = car.Vel.y;
    const float v = std::sqrt(vx * vx + vy * vy);
    if (v < 0.5f) {
        ai.SteerTarget = 0.0f;
        if (ai.ModeStage == 1)
            AiToRace(ai);
        return;
    }
    // Reversing, the nose swings towards the line direction.
    const float cross = (vx / v) * ai.TargetDir[1] - (vy / v) * ai.TargetDir[0];
    ai.SteerTarget = Clamp(cross / -AiSteerLock(car), -1.0f, 1.0f);
}

void AiStopMode(AiDriver& ai, bool hold)
{
    Car& car = *ai.Car;
    const float v = car.Speed;
    if (car.GearboxKind == 2) {
        if (v < 2.0f) {
            if (car.Gear == 2)
                AiShiftUp(ai);
            else if (car.Gear > 2)
                AiShiftDown(ai);
        }
    } else if (v < 5.0f) {
        if (car.Gear == GEAR_REVERSE)
            AiShiftUp(ai);
        else if (car.Gear > GEAR_NEUTRAL)
            AiShiftDown(ai);
    }
    ai.ThrottleTarget = 0.0f;
    if (hold && v < 0.1f) {
        ai.BrakeTarget = 0.0f;
        car.CarInputs[CAR_INPUT_HANDBRAKE] = 0xFFFF;
        if (EngineRunning(car))
            car.CarInputs[CAR_INPUT_IGNITION] = 1;
        return;
    }
    ai.BrakeTarget = !ai.Line.Nodes.empty() && ai.Line.MaxDecel > 0.0f
                         ? Clamp(5.0f / ai.Line.MaxDecel, 0.0f, 1.0f)
                         : 1.0f;
}

void AiRaceMode(AiDriver& ai, float dt, bool viewed)
{
    (void)viewed;
    Car& car = *ai.Car;
    Path* p = WorldPath();
    const int n = p ? p->NodeCount : 0;
    if (!p || n < 2 || ai.Line.Nodes.size() != size_t(n)) {
        AiSetMode(ai, AI_MODE_STOPPED);
        return;
    }
    const bool closed = (p->Flags & PATH_CLOSED) != 0;
    ai.Line.LineCar = &car;
    if (RaceOf(car).ResetStep != ai.SeenResetStep)
        AiAfterReset(ai);
    if ((AiStepCounter(ai) & (AI_SAMPLE_STEPS - 1)) == 0) {
        // Cars that may stand (held in the box, pulling over after the session) are not
        // watched; one stranded in the pit lane is, over a longer time, or it would keep the
        // race from ending.
        // Once the work of a stop is done, the hold lasts only until the car moves: a car
        // that cannot drive off (one that slid into a box off its line, against the wall)
        // is watched as any other, or it stood there for the rest of the race.
        const bool held = PitWorkUnderWay(car);
        const bool mayStand = held || ai.Mode != AI_MODE_RACE || !EngineRunning(car);
        const bool nowhere =
            AiGoingNowhere(ai, car.Pos, AiStepCounter(ai), mayStand, NowhereSteps(ai));
        const bool stuck = !held && AiStuckCheck(ai, car.Pos);
        if (!stuck && car.Speed > 5.0f)
            ai.RecoverFails = 0;
        if (stuck || nowhere) {
            const int carNode = FollowerNode(car.Follower);
            if (carNode >= 0 && carNode < n)
                ai.Follower->Node = carNode;
            // A car beached with no wheel on the ground (on a wall or kerb object) cannot
            // drive or reverse off it either; nor can one whose reversing ended stuck, or
            // that has crawled less than 2 m for 15 s (deep gravel, pinned in traffic).
            int touching = 0;
            for (int i = 0; i < car.WheelCount && car.Wheels; ++i)
                touching += car.Wheels[i].InContact ? 1 : 0;
            if (CarOnSideOrRoof(car) || car.GearboxKind == 2 ||
                (touching == 0 && car.WheelCount > 0 && car.Wheels)) {
                AiAskForReset(ai);
                return;
            }
            // Not put back (cars coming, a car at the spot): reverse out again meanwhile.
            if ((ai.RecoverFails > 0 || nowhere) && AiAskForReset(ai))
                return;
            if (EngineRunning(car))
                AiToRecover(ai);
            return;
        }
    }
    if (car.GearShown <= GEAR_NEUTRAL) {
        if (car.GearboxKind == 2)
            AiShiftDown(ai);
        else
            AiShiftUp(ai);
        return;
    }
    if (car.Gear < 2)
        return;

    int node = FollowerNode(ai.Follower);
    if (node < 0 || node >= n) {
        AiSetMode(ai, AI_MODE_STOPPED);
        return;
    }
    AiChooseOffset(ai, node, !ai.OnPitLine);
    car.CarInputs[CAR_INPUT_HANDBRAKE] = 0;
    ai.ThrottleTarget = 0.0f;

    // The look-ahead point and the node it lies in.
    const FxVector P = {FxWrapAdd(car.Pos.x, FxFromFloat(car.Vel.x * ai.LookAhead)),
                        FxWrapAdd(car.Pos.y, FxFromFloat(car.Vel.y * ai.LookAhead)),
                        FxWrapAdd(car.Pos.z, FxFromFloat(car.Vel.z * ai.LookAhead))};
    int next = node + 1;
    if (next >= n) {
        if (!closed) {
            AiSetMode(ai, AI_MODE_STOPPED);
            return;
        }
        next = 0;
    }
    if (PastNode(p->Nodes[next], P) > 0.0f) {
        node = next;
        ai.Follower->Node = node;
        if (ai.PitPlan != AI_PIT_NONE && ai.HasPitLine && node == ai.PitEntryNode && !ai.OnPitLine)
            AiEnterPitLine(ai);
        const size_t curves = ai.Line.Curves.size();
        if (curves > 1) {
            const size_t after = (size_t(ai.CurveIndex) + 1) % curves;
            const PathCurve& c = ai.Line.Curves[after];
            const int span = ((c.EndNode - c.StartNode) % n + n) % n;
            const int at = ((node - c.StartNode) % n + n) % n;
            if (at < span && after < size_t(AI_LINE_MAX_CURVES)) {
                ai.CurveIndex = uint8_t(after);
                ai.Line.LineCar = &car;
                AiPathPlanSpeeds(ai.Line, false, AiPlanGrip(ai) * AiSkillFactor(ai), -1, closed,
                                 nullptr);
            }
        }
        next = node + 1;
        if (next >= n) {
            if (!closed) {
                AiSetMode(ai, AI_MODE_STOPPED);
                return;
            }
            next = 0;
        }
        if (PastNode(p->Nodes[next], P) > 0.0f)
            return;
    } else if (PastNode(p->Nodes[node], P) < 0.0f) {
        if (node == 0 && !closed) {
            AiSetMode(ai, AI_MODE_STOPPED);
            return;
        }
        node = node == 0 ? n - 1 : node - 1;
        ai.Follower->Node = node;
        next = (node + 1) % n;
    }

    // The target record at the look-ahead point.
    AiLineNode rec;
    {
        const float a = PastNode(p->Nodes[node], P), b = PastNode(p->Nodes[next], P);
        float f = std::fabs(a - b) < 0.001f ? 0.0f : a / (a - b);
        f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
        AiNodeLerp(rec, ai.Line.Nodes[size_t(node)], ai.Line.Nodes[size_t(next)], f, true);
    }
    bool pit = false;
    if (ai.OnPitLine && !ai.PitLine.Nodes.empty()) {
        const int pn = int(ai.PitLine.Nodes.size());
        if (ai.PitLineNode + 1 < pn &&
            PastRecord(ai.PitLine.Nodes[size_t(ai.PitLineNode + 1)], P) > 0.0f)
            ++ai.PitLineNode;
        if (ai.PitLineNode + 1 >= pn) {
            AiLeavePitLine(ai);
        } else {
            const AiLineNode& a = ai.PitLine.Nodes[size_t(ai.PitLineNode)];
            const AiLineNode& b = ai.PitLine.Nodes[size_t(ai.PitLineNode + 1)];
            const float pa = PastRecord(a, P), pb = PastRecord(b, P);
            float f = std::fabs(pa - pb) < 0.001f ? 0.0f : pa / (pa - pb);
            f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
            AiNodeLerp(rec, a, b, f, false);
            pit = true;
        }
    } else if (ai.OnPitLine) {
        ai.OnPitLine = 0;
    }

    // Target speed.
    float t = rec.Speed < ai.SpeedCap ? rec.Speed : ai.SpeedCap;
    if ((ai.Mode == AI_MODE_RACE || ai.Mode == AI_MODE_TO_PITS) && !EngineRunning(car))
        AiSetMode(ai, AI_MODE_DRIVE_ON);
    bool slow = car.PitState != 0;
    if (ai.Mode == AI_MODE_TO_PITS) {
        if (ai.OnPitLine || SessionKind != SESSION_QUALIFY)
            slow = true;
        if (ai.WaitSteps > 0 && --ai.WaitSteps == 0)
            AiSetMode(ai, AI_MODE_DRIVE_ON);
    }
    if (ai.Mode == AI_MODE_DRIVE_ON && car.Speed < 0.1f)
        AiSetMode(ai, AI_MODE_STOPPED);
    if (ai.Mode == AI_MODE_DRIVE_ON || ai.Mode == AI_MODE_STOPPED)
        slow = true;
    if (ai.PitSpeed < t) {
        if (car.PitState)
            t = ai.PitSpeed;
        else if (slow)
            t = t * 0.667f > ai.PitSpeed ? t * 0.667f : ai.PitSpeed;
    }
    if (ai.Mode == AI_MODE_STOPPED) {
        ai.ThrottleTarget = ai.BrakeTarget = ai.SteerTarget = 0.0f;
        return;
    }

    SpeedControl(ai, rec, t, dt);

    float error;
    if (!pit) {
        ai.TargetDir[0] = rec.Dir[0];
        ai.TargetDir[1] = rec.Dir[1];
        ai.TargetDir[2] = 0.0f;
        error = LateralOf(rec, P) - ai.LineOffset;
    } else {
        PitLineSteer(ai, rec, LateralOf(rec, P), error);
        PitBoxManoeuvre(ai, P, error);
    }
    Steer(ai, rec, error);

    float w = car.Engine.EngineSpeed;
    const float wheel = CarWheelEngineSpeed(car);
    w = w > wheel ? w : wheel;
    if (slow)
        w *= 1.5f;
    const int shift = CarShiftDecision(car, w);
    if (shift == 1)
        AiShiftDown(ai);
    else if (shift == 2)
        AiShiftUp(ai);
}
