// Path progress of a car: the follower's node moves on as the car crosses the cross lines
// between nodes, timing lines fire the lap hooks, and driving against the path counts as
// wrong way.
#include <numbers>

#include "core/fixed.h"
#include "physics/car.h"
#include "physics/condition.h"
#include "race/autocross.h"
#include "race/carhooks.h"
#include "race/carrace.h"
#include "race/carreset.h"
#include "race/packetqueue.h"
#include "race/pathlearn.h"
#include "race/pitlane.h"
#include "race/progress.h"
#include "race/racerecord.h"
#include "race/results.h"
#include "race/session.h"
#include "track/layout.h"
#include "track/path.h"
#include "track/pathfollow.h"
#include "track/world.h"
#include "track/worldload.h"

int AutoKickArmed = 0;
int HostWrongWayRule = 0;
float ViewLookAhead = 0.1f;

namespace {

// Metres the car lies past the node's cross line, along the node's direction.
float PastLine(const Car& car, const PathNode& node)
{
    const float dx = float(FxWrapSub(car.Pos.x, node.Pos.x)) / 65536.0f;
    const float dy = float(FxWrapSub(car.Pos.y, node.Pos.y)) / 65536.0f;
    const float dz = float(FxWrapSub(car.Pos.z, node.Pos.z)) / 65536.0f;
    return dx * node.DirX + dy * node.DirY + dz * node.DirZ;
}

// Metres past the line at which an open path's end puts a local car back on the path.
constexpr float kPathEndReach = 20.0f;
// Metres outside the road limits at which a local car is stopped and marked for reset.
constexpr float kOffPathReach = 20.0f;

float VelocityAlong(const Car& car, const PathNode& node)
{
    return car.Vel.x * node.DirX + car.Vel.y * node.DirY + car.Vel.z * node.DirZ;
}

// Fires the timing lines (1 the finish, 2.. the splits) whose node this is.
void CheckTimingLines(Car* car, const Path& path, int node)
{
    const int lines = CheckpointCount(*TrackWorld);
    for (int line = 1; line <= lines && line <= 4; ++line) {
        if (TimingLineNode(path, line) == node)
            CarLapCheck(car, line);
    }
}

// The car between cur's and next's lines: distance along the path, speed reference, lateral
// offset and zone at the blend of the two nodes; 20 m outside the limits a local car stops
// and waits for its reset.
void TakeBlend(Car* car, const Path& path, int cur, int next, float dCur, float dNext)
{
    const PathNode& a = path.Nodes[cur];
    const PathNode& b = path.Nodes[next];
    float f = dCur - dNext > 0.001f ? dCur / (dCur - dNext) : 0.0f;
    f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
    RaceOf(car).PathDistance =
        cur == path.FinishNode ? b.Distance * f : a.Distance + (b.Distance - a.Distance) * f;
    // Nothing here reads the blend's light rows: the blend leaves them out (128 roundings).
    PathNode blend;
    const float bend = PathNodeInterpolate(blend, a, b, f, false);
    RaceOf(car).PathSpeedRef = 0.5f * (bend < car->TopSpeed ? bend : car->TopSpeed);
    const float dx = float(FxWrapSub(car->Pos.x, blend.Pos.x)) / 65536.0f;
    const float dy = float(FxWrapSub(car->Pos.y, blend.Pos.y)) / 65536.0f;
    const float offset = dx * blend.DirY - dy * blend.DirX;
    RaceOf(car).LateralOffset = offset;
    RaceOf(car).PathLeft = blend.SmoothLeft;
    RaceOf(car).PathRight = blend.SmoothRight;
    RaceOf(car).PathDirX = blend.DirX;
    RaceOf(car).PathDirY = blend.DirY;
    RaceOf(car).OnPathBlend = 1;
    const float width = blend.Right - blend.Left;
    int zone = width > 0.0f ? int((offset - blend.Left) * 8.0f / width) : 0;
    RaceOf(car).LateralZone = uint8_t(zone < 0 ? 0 : zone > 7 ? 7 : zone);
    if ((offset < blend.Left - kOffPathReach || offset > blend.Right + kOffPathReach) &&
        !car->IsRemote) {
        CarStopMotion(*car);
        RaceOf(car).WrongWayCounter = 0;
    }
}

// Moving backwards along the node: facing backwards too (on a timed path outside autocross)
// counts a wrong-way step; else, slower than 1 m/s, the count starts again.
void WrongWayStepCount(Car* car, const PathNode& node, bool timing)
{
    if (!(VelocityAlong(*car, node) < 0.0f))
        return;
    const float facing = car->Orient.m[0][1] * node.DirX + car->Orient.m[1][1] * node.DirY +
                         car->Orient.m[2][1] * node.DirZ;
    if (facing < 0.0f && timing && !AutocrossActive)
        ++RaceOf(car).WrongWaySteps;
    else if (car->Speed < 1.0f)
        RaceOf(car).WrongWaySteps = 0;
}

}  // namespace

int CarInsideRoadLimits(const Car* car)
{
    const CarRaceState& r = RaceOf(car);
    return r.OnPathBlend && r.LateralOffset > r.PathLeft && r.LateralOffset < r.PathRight;
}

int CarAboveSpeedReference(const Car* car)
{
    return RaceOf(car).OnPathBlend && car->Speed > RaceOf(car).PathSpeedRef;
}

int CarYellowFlagRaise(const Car* car)
{
    const CarRaceState& r = RaceOf(car);
    if (!r.OnPathBlend)
        return 0;
    if (!CarInsideRoadLimits(car)) {
        if (car->Stopped)
            return 0;
        // Where the car will be in 3 s across the path: off the road it counts only while it
        // is coming back.
        const float rx = r.PathDirY, ry = -r.PathDirX;
        const float vel = car->Vel.x * rx + car->Vel.y * ry;
        const float acc = car->Accel.x * rx + car->Accel.y * ry;
        const float p = r.LateralOffset + 3.0f * (vel + 1.5f * acc);
        const bool back = r.LateralOffset <= r.PathLeft ? p > r.PathLeft : p < r.PathRight;
        if (!back)
            return 0;
    }
    const float forward = car->Orient.m[0][1] * r.PathDirX + car->Orient.m[1][1] * r.PathDirY;
    const float along = car->Vel.x * r.PathDirX + car->Vel.y * r.PathDirY;
    return forward < 0.5f || along < r.PathSpeedRef;
}

void CarClearPathCounters(Car* car)
{
    RaceOf(car).WrongWaySteps = 0;
}

void StepViewProfiles(Car* car, float dt, int smooth)
{
    // The look input 4..7: a quarter or a third of a turn's half to the left or the right.
    constexpr float pi = std::numbers::pi_v<float>;
    static constexpr float kHeadTargets[4] = {pi / 6.0f, pi / 3.0f, -pi / 6.0f, -pi / 3.0f};
    const int look = car->CarInputs[CAR_INPUT_LOOK];
    const float head = look >= 4 && look <= 7 ? kHeadTargets[look - 4] : 0.0f;
    const float pos[3] = {float(car->Pos.x) / 65536.0f, float(car->Pos.y) / 65536.0f,
                          float(car->Pos.z) / 65536.0f + car->BodyHeight};
    const float vel[3] = {car->Vel.x, car->Vel.y, car->Vel.z};
    MotionProfile* p = RaceOf(car).ViewProfile;
    if (!smooth) {
        for (int i = 0; i < 3; ++i)
            MotionProfileInit(p[i], pos[i], vel[i]);
        MotionProfileInit(p[3], head, 0.0f);
        return;
    }
    const float ahead = ViewLookAhead > 0.0f ? ViewLookAhead : 0.01f;
    for (int i = 0; i < 3; ++i) {
        MotionProfileStart(p[i], pos[i] + vel[i] * ahead, vel[i], ahead);
        MotionProfileStep(p[i], dt);
    }
    MotionProfileStart(p[3], head, 0.0f, 0.15f);
    MotionProfileStep(p[3], dt);
}

void FollowPath(Car* car, float dt, int smooth)
{
    StepViewProfiles(car, dt, smooth);
    // Until its first state record a remote car's follower has not been placed.
    if (car->IsRemote && !car->RemotePlaced)
        return;
    if (CurrentRace && ControlCount > 0 && !car->IsRemote)
        LayoutMarkerCheck(car);
    if (!TrackWorld || !car->Follower || FollowerIsLost(car->Follower, car->Pos))
        return;
    PathFollower* follower = car->Follower;
    Path* path = follower->FollowPath;
    if (!path || path->NodeCount < 2)
        return;
    const bool closed = (path->Flags & PATH_CLOSED) != 0;
    const bool timing = TrackWorld->TimingPath != nullptr;
    int cur = FollowerNode(follower);
    int next = FollowerNextNode(follower);
    if (cur < 0 || next < 0)
        return;
    float dNext = PastLine(*car, path->Nodes[next]);
    float dCur = PastLine(*car, path->Nodes[cur]);

    const bool forward = VelocityAlong(*car, path->Nodes[next]) > 0.0f;
    if (forward) {
        CarClearPathCounters(car);
        if (dNext > 0.0f) {
            if (RaceOf(car).WrongWayCounter > 0)
                --RaceOf(car).WrongWayCounter;
            const bool atEnd = !closed && next >= path->NodeCount - 1;
            if (atEnd && !car->IsRemote && dNext > kPathEndReach)
                ResetCarOnPath(car, cur);
            if (!atEnd) {
                follower->Node = next;
                FollowerApplyToggles(follower, next);
                cur = next;
                next = FollowerNextNode(follower);
                dNext = PastLine(*car, path->Nodes[next]);
                dCur = PastLine(*car, path->Nodes[cur]);
                // Only the advance onto a line's node crosses it.
                if (timing && !AutocrossActive)
                    CheckTimingLines(car, *path, cur);
            }
        }
        if (smooth && RaceOf(car).LearnsPath && dNext <= 0.0f && !RaceOf(car).Finished)
            LearnPathNode(car, *path, cur);
    } else {
        WrongWayStepCount(car, path->Nodes[cur], timing);
    }
    if (!forward && dCur < 0.0f) {
        // Behind the current node's line going back: one wrong-way pass.
        if (AutoKickArmed)
            CarWrongWayStep(car);
        else if (CurrentRace && CurrentRace->HotLapMode && ++RaceOf(car).WrongWayCounter == 5)
            InvalidateHotLap(CurrentRace, HLVC_WRONG_WAY);
        const bool atStart = !closed && cur == 0;
        if (atStart && !car->IsRemote && dCur < -kPathEndReach)
            ResetCarOnPath(car, cur);
        if (!atStart) {
            FollowerApplyToggles(follower, cur);
            follower->Node = cur == 0 ? path->NodeCount - 1 : cur - 1;
            cur = follower->Node;
            next = FollowerNextNode(follower);
            dNext = PastLine(*car, path->Nodes[next]);
            dCur = PastLine(*car, path->Nodes[cur]);
        }
    }
    if (LayoutRouteCheckpoints() > 0 && !car->IsRemote)
        AutocrossStep(car);
    if (!(dNext <= 0.0f && dCur >= 0.0f)) {
        RaceOf(car).WrongWayCounter = 0;
        return;
    }
    TakeBlend(car, *path, cur, next, dCur, dNext);
}

void SendCarEvent(Car* car, int value)
{
    PlayerSlot* slot = CarFindPlayer(car);
    if (!slot)
        return;
    const uint8_t p[4] = {17, 9, slot->Join.PlayerId, uint8_t(value)};
    RaceQueuePacket(p, 4);
    RaceSendBundle(0);
}

void CarWrongWayStep(Car* car)
{
    CarRaceState& r = RaceOf(car);
    if (RaceHostFlags & RACE_FLAG_CRUISE)
        return;
    PlayerSlot* slot = CarFindPlayer(car);
    if (!slot)
        return;
    const int throttle = car->CarInputs[CAR_INPUT_THROTTLE];
    const int add = car->Gear == GEAR_NEUTRAL ? 1 : throttle > 16384 ? 6 : throttle > 2048 ? 3 : 1;
    const int before = r.WrongWayCounter;
    r.WrongWayCounter = before + add;
    const auto crossed = [before, after = r.WrongWayCounter](int level) {
        return before < level && after >= level;
    };
    const bool ai = !PlayerIsHuman(slot->Join.Type);
    if (crossed(60)) {
        CarWrongWayAct(car);
        return;
    }
    int code = -1;
    if (crossed(45))
        code = ai ? 3 : HostWrongWayRule;
    else if (crossed(15))
        code = 0;
    if (code < 0 || !RacePackets.SendToConn)
        return;
    const uint8_t p[4] = {PKT_CAR_WARNING, slot->Join.PlayerId, uint8_t(code), 2};
    RacePackets.SendToConn(slot->Join.Conn, p, 4);
}

void CarWrongWayAct(Car* car)
{
    PlayerSlot* slot = CarFindPlayer(car);
    if (!slot)
        return;
    const int rule = PlayerIsHuman(slot->Join.Type) ? HostWrongWayRule : 3;
    const uint8_t p[4] = {PKT_CAR_WARNING, slot->Join.PlayerId, uint8_t(rule), 2};
    if (RacePackets.Broadcast)
        RacePackets.Broadcast(p, 4);
    if (rule == 3)
        SendCarEvent(car, 0);
    else if ((rule == 1 || rule == 2) && RacePackets.ConnRule)
        RacePackets.ConnRule(slot->Join.Conn, rule);
}
