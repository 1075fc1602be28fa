#include "race/carreset.h"
#include "race/carrace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/byteorder.h"
#include "core/detmath.h"
#include "core/fixed.h"
#include "core/messages.h"
#include "core/session.h"
#include "physics/car.h"
#include "physics/carplace.h"
#include "physics/carsetup.h"
#include "physics/engine.h"
#include "physics/physworld.h"
#include "physics/wheel.h"
#include "race/carhooks.h"
#include "race/packetqueue.h"
#include "race/pitlane.h"
#include "race/progress.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "track/layout.h"
#include "track/objectgrid.h"
#include "track/path.h"
#include "track/pathfollow.h"
#include "track/world.h"
#include "track/worldload.h"

int SessionStartFlag = 1;

namespace {

constexpr float kQuarterPi = 0.78539816f;
// Steps between two reset requests of a car.
constexpr int32_t kResetRequestGap = 200;
// Steps after its reset in which a car's reset spot is kept clear for others (our choice: the
// time a car needs to get going again).
constexpr int32_t kRecentResetSteps = 500;
// Nodes along the road an AI's reset spot may move on when a car stands near its own spot or
// cars are coming: at most a quarter of the ring. In a field still racing past, the spot check
// refuses every spot within 4 s of a car coming and 30 nodes ahead of a fast one, and 12
// nodes found no gap in 15 s of asking (a car stranded for good); farther on it finds one.
constexpr int kAiSpotNodes = 48;
// A car within this distance (16.16 m, squared) of where a reset put it this many steps ago
// is put back further on.
constexpr int32_t kAiAgainSteps = 3000;
constexpr int64_t kAiAgainReachSq = int64_t(20 * 65536) * (20 * 65536);
// Steps before a refused AI reset request is asked again: less than the AI's 128-step stuck
// sample.
constexpr int32_t kAiRetryGap = 100;
// Steps of refused requests after which an AI car takes a spot that only a fast car coming up
// within 30 nodes objects to: on a short circuit full of cars one always is, and a car on its
// roof waited there for minutes. A request more than kAiWaitBreak steps after the last refused
// one starts the wait again.
constexpr int32_t kAiYellowWait = 1000;
constexpr int32_t kAiWaitBreak = 500;
// Steps a delayed packet waits after the last change of its value.
constexpr uint8_t kSendDelay = 100;
// The world's height band in 16.16 metres: -20 m to 80 m.
constexpr int32_t kLowestZ = -20 * 65536, kHighestZ = 80 * 65536;
// 16.16 distances from the start position: 0.5 m rolls into a false start, 6 m is a jump.
constexpr int64_t kFalseStartSq = int64_t(0x8000) * 0x8000;
constexpr int64_t kJumpStartSq = int64_t(6 * 65536) * (6 * 65536);

const Path* RacePath()
{
    const World* w = TrackWorld;
    const Path* path = w ? w->SelectedPath : nullptr;
    return path && path->NodeCount >= 2 ? path : nullptr;
}

int NextIndex(const Path& path, int node)
{
    return node + 1 < path.NodeCount ? node + 1 : 0;
}

float Metres(int32_t fx)
{
    return float(fx) / 65536.0f;
}

// The point lateral metres right of the node on its cross line; z is kept.
FxVector OnCrossLine(const PathNode& node, float lateral, int32_t z)
{
    FxVector p = node.Pos;
    p.x = FxWrapAdd(p.x, FxFromFloat(lateral * node.DirY));
    p.y = FxWrapAdd(p.y, FxFromFloat(-lateral * node.DirX));
    p.z = z;
    return p;
}

bool OutsideOuter(const PathNode& node, float offset, float h)
{
    return !(offset >= node.Left + h && offset <= node.Right - h);
}

float ClampSmooth(const PathNode& node, float offset, float h)
{
    const float lo = node.SmoothLeft + h, hi = node.SmoothRight - h;
    return offset < lo ? lo : offset > hi ? hi : offset;
}

int64_t DistSq2(const FxVector& a, const FxVector& b)
{
    const int64_t dx = FxWrapSub(a.x, b.x), dy = FxWrapSub(a.y, b.y);
    // Each square is at most 2^62; their sum saturates rather than overflow.
    const int64_t x2 = dx * dx, y2 = dy * dy;
    return x2 > INT64_MAX - y2 ? INT64_MAX : x2 + y2;
}

}  // namespace

const char* CarEventReasonText(int reason)
{
    switch (reason) {
    case CAR_EVENT_WRONG_WAY: return "WRONG WAY";
    case CAR_EVENT_RESET_REFUSED: return "CAR RESET NOT ALLOWED";
    case CAR_EVENT_RESTRICTED: return "RESTRICTED AREA";
    case CAR_EVENT_JUMP_START: return "FALSE START";
    default: return "UNKNOWN";
    }
}

int CarOnSpecialSurface(const Car* car)
{
    for (int i = 0; car->Wheels && i < car->WheelCount; ++i) {
        const int kind = car->Wheels[i].SurfaceKind;
        if (kind == 4 || kind == 8)
            return 1;
    }
    return 0;
}

int CarMostlyOnRoad(const Car* car)
{
    int off = 0;
    for (int i = 0; car->Wheels && i < car->WheelCount; ++i) {
        const int kind = car->Wheels[i].SurfaceKind;
        if (kind == 3 || kind == 4)
            ++off;
    }
    return off < 3;
}

float PathOffsetAngle(const PathNode& node, float d)
{
    const float a = DetAtan2(-node.DirX, node.DirY);
    const float l = node.SmoothLeft, r = node.SmoothRight;
    const float ol = node.Left, orr = node.Right;
    if (d < l)
        return ol < l ? a - ((d - l) / (ol - l) + 1.0f) * kQuarterPi : a - kQuarterPi;
    if (d < 0.0f)
        return a - d / l * kQuarterPi;
    if (d < r)
        return a + d / r * kQuarterPi;
    return orr > r ? a + ((d - r) / (orr - r) + 1.0f) * kQuarterPi : a + kQuarterPi;
}

void ResetCarOnPath(Car* car, int node)
{
    const Path* path = RacePath();
    if (!path || node < 0 || node >= path->NodeCount)
        return;
    const PathNode& n = path->Nodes[node];
    const float h = car->HalfWidth;
    const float dx = Metres(FxWrapSub(car->Pos.x, n.Pos.x));
    const float dy = Metres(FxWrapSub(car->Pos.y, n.Pos.y));
    float offset = dx * n.DirY - dy * n.DirX;
    const bool move = CarOnSpecialSurface(car) || OutsideOuter(n, offset, h);
    if (move) {
        offset = ClampSmooth(n, offset, h);
        CarSetPosition(car, OnCrossLine(n, offset, car->Pos.z));
    }
    PlaceCar(*car, PathOffsetAngle(n, offset), true, move);
    EngineSetOn(car->Engine);
}

namespace {

// The spot of a reset record: path node, lateral offset (m) and position (16.16).
void PutCarPosSpot(uint8_t record[CAR_RESET_BYTES], int node, float offset, const FxVector& pos)
{
    PutLe32(record + 4, uint32_t(node));
    PutLeF32(record + 8, offset);
    PutLe32(record + 12, uint32_t(pos.x));
    PutLe32(record + 16, uint32_t(pos.y));
    PutLe32(record + 20, uint32_t(pos.z));
}

}  // namespace

void FillCarPosRecord(uint8_t record[CAR_RESET_BYTES], const Car* car, const PlayerSlot* player)
{
    record[1] = player ? player->Join.PlayerId : 0;
    record[2] = uint8_t(CarOnSpecialSurface(car));
    record[3] = 0;
    const int node = car->Follower ? FollowerNode(car->Follower) : -1;
    PutCarPosSpot(record, node, RaceOf(car).LateralOffset, car->Pos);
}

int CarPathSpotCheck(uint8_t record[CAR_RESET_BYTES], const PlayerSlot* player, bool noYellow)
{
    const Path* path = RacePath();
    const int32_t node = GetLeI32(record + 4);
    if (!path || node < 0 || node >= path->NodeCount)
        return SPOT_OUTSIDE_PATH;
    const Car* self = player ? player->Car : nullptr;
    PathNode spot;
    PathNodeLerp(spot, path->Nodes[node], path->Nodes[NextIndex(*path, node)], 0.5f, false);
    float offset = GetLeF32(record + 8);
    const float h = self ? self->HalfWidth : 0.0f;
    FxVector at = {GetLeI32(record + 12), GetLeI32(record + 16), GetLeI32(record + 20)};
    // A record from a peer may carry any bits; a value that is no number is the road's centre.
    if (!std::isfinite(offset))
        offset = 0.0f;
    // A car that fell out of the world's height band was stopped there; the stream refuses to
    // place a car at such a height, so its spot goes back onto the road like one off it.
    const bool outOfBand = at.z < kLowestZ || at.z > kHighestZ;
    if (record[2] || outOfBand || OutsideOuter(spot, offset, h)) {
        offset = ClampSmooth(spot, offset, h);
        PutLeF32(record + 8, offset);
        record[3] = 1;
        // The road's height at the node: the placement settles the car from there onto the
        // ground under it.
        at = OnCrossLine(spot, offset, spot.Pos.z);
        PutLe32(record + 12, uint32_t(at.x));
        PutLe32(record + 16, uint32_t(at.y));
        PutLe32(record + 20, uint32_t(at.z));
    }
    const RaceRecord* race = CurrentRace;
    if (!race)
        return SPOT_FREE;
    const float ownRadius = self ? self->Radius : 0.0f;
    const int spotNode = node;
    const bool timing = TrackWorld && TrackWorld->TimingPath;
    for (int i = 0; i < race->PlayerCount && i < MAX_PLAYERS; ++i) {
        const Car* other = race->Slots[i].Car;
        if (!other || other == self)
            continue;
        const float dx = Metres(FxWrapSub(at.x, other->Pos.x));
        const float dy = Metres(FxWrapSub(at.y, other->Pos.y));
        const float d = std::sqrt(dx * dx + dy * dy);
        const float towards = d > 0.1f ? (other->Vel.x * dx + other->Vel.y * dy) / d : 0.0f;
        const float reach = ownRadius + other->Radius;
        if (d < reach + (towards > 0.0f ? 4.0f * towards : 0.0f))
            return SPOT_NEAR_CAR;
        if (RaceOf(other).ResetStep >= 0 &&
            other->StepCount - RaceOf(other).ResetStep < kRecentResetSteps) {
            const float rd = std::sqrt(float(DistSq2(at, RaceOf(other).ResetPos))) / 65536.0f;
            if (rd < reach + 1.0f)
                return SPOT_NEAR_RESET;
        }
        if (timing && !noYellow && CarAboveSpeedReference(other)) {
            const int on = other->Follower ? FollowerNode(other->Follower) : -1;
            if (on >= 0) {
                const int before =
                    ((spotNode - on) % path->NodeCount + path->NodeCount) % path->NodeCount;
                if (before >= 1 && before <= 30)
                    return SPOT_YELLOW;
            }
        }
    }
    return SPOT_FREE;
}

void ShowCarWarning(int result)
{
    const char* why = result == SPOT_NEAR_CAR     ? "could hit another car"
                      : result == SPOT_NEAR_RESET ? "could hit a recently reset car"
                      : result == SPOT_YELLOW     ? "would cause a yellow flag"
                                                  : "too dangerous";
    char line[96];
    std::snprintf(line, sizeof line, "Can't reset - %s", why);
    AddMessage(line, MSG_COLOUR_NORMAL);
}

void SendCarPosition(Car* car, int fromKey)
{
    if (!CarIsAtRest(*car))
        return;
    if (car->LastPosSendStep != 0 && car->StepCount - car->LastPosSendStep < kResetRequestGap)
        return;
    PlayerSlot* slot = CarFindPlayer(car);
    if (!slot || !car->Follower || FollowerNode(car->Follower) < 0)
        return;
    if (fromKey && MpModeOn && IsHost && !(RaceHostFlags & HOST_FLAG_CAR_RESET)) {
        AddMessage("Car reset is not allowed on this host", MSG_COLOUR_NORMAL);
        return;
    }
    uint8_t record[CAR_RESET_BYTES] = {PKT_CAR_RESET};
    FillCarPosRecord(record, car, slot);
    car->LastPosSendStep = car->StepCount;
    if (MpModeOn && !IsHost) {
        if (RacePackets.SendToConn)
            RacePackets.SendToConn(0, record, CAR_RESET_BYTES);
        return;
    }
    const int result = CarPathSpotCheck(record, slot);
    if (result == SPOT_FREE) {
        RaceQueuePacket(record, CAR_RESET_BYTES);
        RaceSendBundle(0);
    } else if (fromKey) {
        ShowCarWarning(result);
    }
}

namespace {

// A node on which a timing line (the finish or a split) stands.
bool IsTimingNode(const Path& path, int node)
{
    const int lines = TrackWorld ? CheckpointCount(*TrackWorld) : 1;
    for (int line = 1; line <= lines && line <= 4; ++line)
        if (TimingLineNode(path, line) == node)
            return true;
    return false;
}

}  // namespace

bool SendAiCarPosition(Car* car)
{
    CarRaceState& r = RaceOf(car);
    if (MpModeOn && !IsHost) {
        const int32_t sent = car->LastPosSendStep;
        SendCarPosition(car, 0);
        return car->LastPosSendStep != sent;
    }
    // At rest across the ground: a car caught under the road bounces up and down faster than
    // the rest speed and would never be put back.
    const float across = std::sqrt(car->Vel.x * car->Vel.x + car->Vel.y * car->Vel.y);
    if (car->PitHold || across >= 2.0f)
        return false;
    if (car->LastPosSendStep != 0 && car->StepCount - car->LastPosSendStep < kResetRequestGap)
        return false;
    PlayerSlot* slot = CarFindPlayer(car);
    const Path* path = RacePath();
    const int node = car->Follower ? FollowerNode(car->Follower) : -1;
    if (!slot || !path || node < 0 || node >= path->NodeCount)
        return false;
    uint8_t own[CAR_RESET_BYTES] = {PKT_CAR_RESET};
    FillCarPosRecord(own, car, slot);
    const float lateral = std::isfinite(r.LateralOffset) ? r.LateralOffset : 0.0f;
    const int reach = std::min(kAiSpotNodes, path->NodeCount / 4);
    if (r.ResetRefusedStep < 0 || car->StepCount - r.ResetRefusedStep > kAiWaitBreak)
        r.ResetWaitFrom = car->StepCount;
    const bool waitedLong = car->StepCount - r.ResetWaitFrom >= kAiYellowWait;
    const int n = path->NodeCount;
    const bool closed = (path->Flags & PATH_CLOSED) != 0;
    // The spot is on the road at the car's own offset, clamped inside the smoothed limits, at
    // the road's height (a car beached on an object or caught under the road is placed on
    // it, not where it is); true when one at this node was free and the request is queued.
    auto trySpot = [&](int at) {
        PathNode spot;
        PathNodeLerp(spot, path->Nodes[at], path->Nodes[NextIndex(*path, at)], 0.5f, false);
        const float offset = ClampSmooth(spot, lateral, car->HalfWidth);
        const FxVector p = OnCrossLine(spot, offset, spot.Pos.z);
        // The placement settles the car on the highest surface found there, and at height 0
        // when it finds none: a spot whose road lies well off 0 but has no surface under it
        // would put the car under or over the road.
        if (ObjectHeightAt(p.x, p.y, p.z, 1) == 0 && std::abs(spot.Pos.z) > 32768)
            return false;
        uint8_t record[CAR_RESET_BYTES];
        std::memcpy(record, own, sizeof record);
        PutCarPosSpot(record, at, offset, p);
        record[3] = 1;
        if (CarPathSpotCheck(record, slot, waitedLong) != SPOT_FREE)
            return false;
        r.ResetRefusedStep = -1;
        car->LastPosSendStep = car->StepCount;
        RaceQueuePacket(record, CAR_RESET_BYTES);
        RaceSendBundle(0);
        return true;
    };
    // A car put back here a short while ago that got no further: that stretch does not hold
    // it (a dip beside a crest, say), and the spot moves on past it, over a timing line too.
    const bool again = r.ResetStep >= 0 && car->StepCount - r.ResetStep < kAiAgainSteps &&
                       DistSq2(car->Pos, r.ResetPos) < kAiAgainReachSq;
    // First at its own node, then on along the road, but never past a timing line (the car
    // would miss it, and the race would not count its lap) nor an open route's end; then
    // back along the road from its node, short of the timing line behind it.
    for (int k = again ? 1 : 0; k <= reach; ++k) {
        if (!closed && node + k >= n)
            break;
        const int at = (node + k) % n;
        if (k > 0 && !again && IsTimingNode(*path, at))
            break;
        if (trySpot(at))
            return true;
    }
    for (int k = 1; k <= reach && !again; ++k) {
        if (!closed && node - k < 0)
            break;
        const int at = ((node - k) % n + n) % n;
        if (IsTimingNode(*path, NextIndex(*path, at)))
            break;
        if (trySpot(at))
            return true;
    }
    // Refused: asked again after kAiRetryGap steps (the driver's next stuck sample; a car
    // waiting out of the world, which asks every step, searches no more often), a request
    // sent only after the whole gap.
    car->LastPosSendStep = car->StepCount - (kResetRequestGap - kAiRetryGap);
    r.ResetRefusedStep = car->StepCount;
    return false;
}

void SendPendingCarState(Car* car)
{
    if (car->IsRemote || car->StartRequest != 1)
        return;
    if (MpModeOn && !(RaceHostFlags & HOST_FLAG_CAR_RESET)) {
        SendCarEvent(car, CAR_EVENT_RESET_REFUSED);
        car->StartRequest = 2;
        return;
    }
    // An AI driver's car that fell out of the world takes the AI's request, whose spot moves
    // on past cars coming: the plain one waited for a clear road behind its own spot for ever.
    const PlayerSlot* slot = CarFindPlayer(car);
    if (slot && slot->Ai) {
        SendAiCarPosition(car);
        return;
    }
    SendCarPosition(car, 0);
}

void CarDelaySend(Car* car, int which)
{
    if (which >= 0 && which < 3)
        RaceOf(car).DelayedSend[which] = kSendDelay;
}

void CarSendDelayedPackets(Car* car)
{
    CarRaceState& r = RaceOf(car);
    PlayerSlot* slot = CarFindPlayer(car);
    const uint8_t id = slot ? slot->Join.PlayerId : 0;
    for (int which = 0; which < 3; ++which) {
        if (r.DelayedSend[which] == 0 || --r.DelayedSend[which] != 0 || !slot)
            continue;
        if (which == 0) {
            uint8_t p[16] = {69, id, 0, 0, car->AdjustBalance};
            PutLeF32(p + 8, car->AdjustAntiRoll[0]);
            PutLeF32(p + 12, car->AdjustAntiRoll[1]);
            RaceQueueAndRecordPacket(p, 16);
        } else if (which == 1) {
            const uint8_t p[8] = {PKT_PIT_SETTINGS,
                                  id,
                                  0,
                                  0,
                                  slot->Join.PitOptions[0],
                                  slot->Join.PitOptions[1],
                                  slot->Join.PitOptions[2],
                                  slot->Join.PitOptions[3]};
            RaceQueueAndRecordPacket(p, 8);
        } else {
            const uint8_t p[4] = {81, id, r.CameraByte, 0};
            RaceQueueAndRecordPacket(p, 4);
        }
    }
    if (!slot || car->IsRemote || !TrackWorld)
        return;
    const int64_t movedSq = DistSq2(car->Pos, r.StartPos);
    if (AutocrossActive) {
        const bool started = TrackWorld->StartLightState == 4 && car->StepCount >= r.RaceStartStep;
        if (movedSq >= kFalseStartSq && !r.StartReported && !started)
            CarSendFalseStart(car, slot);
        return;
    }
    if (TrackWorld->StartLightState == 4 || !RaceHasLaps() || r.StartReported >= 2)
        return;
    if (movedSq >= kJumpStartSq && !SessionStartFlag) {
        SendCarEvent(car, CAR_EVENT_JUMP_START);
        r.StartReported = 2;
        SessionFalseStart = 1;
    } else if (movedSq >= kFalseStartSq && r.StartReported == 0) {
        CarSendStartPenalty(car, slot);
        SessionFalseStart = 1;
    }
}

int ApplyCarReset(const uint8_t p[CAR_RESET_BYTES])
{
    RaceRecord* race = CurrentRace;
    if (!race || (MpModeOn && !(RaceHostFlags & HOST_FLAG_CAR_RESET)))
        return 0;
    PlayerSlot* slot = FindPlayerById(*race, p[1]);
    Car* car = slot ? slot->Car : nullptr;
    if (!car)
        return 0;
    const FxVector at = {GetLeI32(p + 12), GetLeI32(p + 16), GetLeI32(p + 20)};
    // Outside the world's height band a car is stopped for a reset, never placed there (and
    // the placement's height sums stay far from the 16.16 range's ends).
    if (at.z < kLowestZ || at.z > kHighestZ)
        return 0;
    CarSetPosition(car, at);
    // Without a path the car keeps its heading (its forward axis is body y).
    float heading = DetAtan2(-car->Orient.m[0][1], car->Orient.m[1][1]);
    const Path* path = RacePath();
    const int32_t node = GetLeI32(p + 4);
    if (path && car->Follower) {
        const int have = FollowerNode(car->Follower);
        if (have < 0 || node < 0 || node >= path->NodeCount || std::abs(have - node) > 1)
            FollowerFind(car->Follower, at, 1);
        const int n = FollowerNode(car->Follower);
        if (n >= 0 && n < path->NodeCount) {
            PathNode blend;
            PathNodeLerp(blend, path->Nodes[n], path->Nodes[NextIndex(*path, n)], 0.5f, false);
            const float offset = GetLeF32(p + 8);
            heading = PathOffsetAngle(blend, std::isfinite(offset) ? offset : 0.0f);
        }
    }
    RepairCar(*car, 0, true);
    PlaceCar(*car, heading, true, p[3] != 0);
    EngineSetOn(car->Engine);
    if (CurrentPhysList)
        PhysListAdd(*CurrentPhysList, car);
    car->StopStep = car->StepCount;
    RaceOf(car).ResetPos = car->Pos;
    RaceOf(car).ResetStep = car->StepCount;
    return 1;
}
