// Path progress of a car: the follower's node moves on as the car crosses the cross lines
// between nodes, timing lines fire the lap hooks, and driving against the path counts as
// wrong way.
#include "core/fixed.h"
#include "physics/car.h"
#include "race/carhooks.h"
#include "race/packetqueue.h"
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

namespace {

// Metres the car lies past the node's cross line, along the node's direction.
float PastLine(const Car& car, const PathNode& node)
{
    const float dx = float(FxWrapSub(car.Pos.x, node.Pos.x)) / 65536.0f;
    const float dy = float(FxWrapSub(car.Pos.y, node.Pos.y)) / 65536.0f;
    const float dz = float(FxWrapSub(car.Pos.z, node.Pos.z)) / 65536.0f;
    return dx * node.DirX + dy * node.DirY + dz * node.DirZ;
}

float VelocityAlong(const Car& car, const PathNode& node)
{
    return car.Vel.x * node.DirX + car.Vel.y * node.DirY + car.Vel.z * node.DirZ;
}

// Fires the timing lines (1 the finish, 2.. the splits) whose node this is.
void CheckTimingLines(Car* car, const Path& path, int node)
{
    const int lines = CheckpointCount(*TrackWorld);
    for (int line = 1; line <= lines && line <= 4; ++line) {
        const int at = line == 1 ? path.FinishNode : path.CheckpointNode[line - 2];
        if (at == node)
            CarLapCheck(car, line);
    }
}

}  // namespace

void FollowPath(Car* car, float, int)
{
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

    if (VelocityAlong(*car, path->Nodes[next]) > 0.0f) {
        if (dNext > 0.0f) {
            if (car->WrongWayCounter > 0)
                --car->WrongWayCounter;
            const bool atEnd = !closed && next >= path->NodeCount - 1;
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
    } else if (dCur < 0.0f) {
        // Behind the current node's line going back: one wrong-way pass.
        if (AutoKickArmed)
            CarWrongWayStep(car);
        else if (CurrentRace && CurrentRace->HotLapMode && ++car->WrongWayCounter == 5)
            InvalidateHotLap(CurrentRace, HLVC_WRONG_WAY);
        const bool atStart = !closed && cur == 0;
        if (!atStart) {
            FollowerApplyToggles(follower, cur);
            follower->Node = cur == 0 ? path->NodeCount - 1 : cur - 1;
            cur = follower->Node;
            next = FollowerNextNode(follower);
            dNext = PastLine(*car, path->Nodes[next]);
            dCur = PastLine(*car, path->Nodes[cur]);
        }
    }
    if (!(dNext <= 0.0f && dCur >= 0.0f))
        car->WrongWayCounter = 0;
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
    if (RaceHostFlags & RACE_FLAG_CRUISE)
        return;
    PlayerSlot* slot = CarFindPlayer(car);
    if (!slot)
        return;
    const int throttle = car->CarInputs[CAR_INPUT_THROTTLE];
    const int add = car->Gear == GEAR_NEUTRAL ? 1 : throttle > 16384 ? 6 : throttle > 2048 ? 3 : 1;
    const int before = car->WrongWayCounter;
    car->WrongWayCounter = before + add;
    const auto crossed = [before, after = car->WrongWayCounter](int level) {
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
