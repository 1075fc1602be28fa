#include "race/pitlane.h"
#include "race/carrace.h"

#include <cstdio>
#include <cstdlib>

#include "core/byteorder.h"
#include "core/messages.h"
#include "core/session.h"
#include "physics/car.h"
#include "physics/carclass.h"
#include "physics/carcontact.h"
#include "physics/condition.h"
#include "physics/engine.h"
#include "physics/services.h"
#include "physics/wheel.h"
#include "race/carreset.h"
#include "race/carrules.h"
#include "race/packetqueue.h"
#include "race/packettypes.h"
#include "race/pitwork.h"
#include "race/progress.h"
#include "race/racerecord.h"
#include "race/replaycontrol.h"
#include "race/results.h"
#include "race/session.h"
#include "track/modelobject.h"
#include "track/pathfollow.h"
#include "track/services.h"
#include "track/smallentities.h"
#include "track/world.h"

namespace {

constexpr float kKmh = 0.2777778f;            // m/s per km/h
constexpr float kSpeedingMargin = 5.555556f;  // m/s (20 km/h) between a drive-through and a stop-go
constexpr int kMaxPitStates = 64;

PitCarState States[kMaxPitStates];

void Queue4(int type, int b1, int b2, int b3)
{
    const uint8_t p[4] = {uint8_t(type), uint8_t(b1), uint8_t(b2), uint8_t(b3)};
    RaceQueuePacket(p, 4);
}

bool ShowsMessages(const PlayerSlot* player)
{
    return player && player->Join.Type == PLAYER_LOCAL_HUMAN;
}

int RaceLapCount()
{
    return CurrentRace ? RaceLapsCode(CurrentRace->LapsCode) : 0;
}

bool RaceHasLaps()
{
    return CurrentRace && CurrentRace->LapsCode >= 1 && CurrentRace->LapsCode <= 190;
}

void QueueCondition(const Car* car, const PlayerSlot* player)
{
    uint8_t p[CAR_CONDITION_BYTES];
    FillCarCondition(*car, p, player->Join.PlayerId);
    RaceQueuePacket(p, CAR_CONDITION_BYTES);
}

ZoneEntity* ZoneOf(const Car* car)
{
    return FindPitZone(car->Pos.x, car->Pos.y);
}

// Within 2.5 m of one of the world's pit boxes (squared distance in m^2 below 6.25).
bool AtPitBox(const Car* car)
{
    const World* w = TrackWorld;
    if (!w)
        return false;
    for (int i = 0; i < w->PitObjectCount && i < MAX_PIT_OBJECTS; ++i) {
        const ModelObject* box = w->PitObjects[i];
        if (!box)
            continue;
        const float dx = float(int64_t(car->Pos.x) - box->X) / 65536.0f;
        const float dy = float(int64_t(car->Pos.y) - box->Y) / 65536.0f;
        if (dx * dx + dy * dy < 6.25f)
            return true;
    }
    return false;
}

void EnterLane(Car* car, PitCarState& s, const PlayerSlot* player)
{
    const int code = PitEntryCode(RaceOf(car).PenaltyState);
    s.MessageCode = uint8_t(code);
    s.MessageCountdown = PIT_MESSAGE_STEPS;
    car->PitState = code == 1 ? PIT_IN_LANE : PIT_SERVING;
    static const char* const why[] = {"", "", "no purpose", "drive-through penalty",
                                      "stop-go penalty"};
    if (code >= 2 && ShowsMessages(player)) {
        char text[96];
        std::snprintf(text, sizeof text, "ENTERED the pit lane for %s", why[code]);
        AddMessage(text, MSG_COLOUR_NORMAL);
    }
}

void CheckSpeed(Car* car, const ZoneEntity& zone, const PlayerSlot* player)
{
    CarRaceState& r = RaceOf(car);
    const int laps = RaceLapCount();
    const int lastThree = RaceHasLaps() && int(r.LapsReported) >= laps - 3;
    const int kind = PitSpeedingKind(car->Speed, zone.PitSpeed, lastThree);
    if (!kind)
        return;
    InvalidateHotLap(CurrentRace, HLVC_SPEEDING);
    if (PitSpeedingSeverity(kind) <= PitSpeedingSeverity(r.StartPenaltyKind))
        return;
    const int penalty = PitSpeedingPenalty(kind, r.PenaltyState);
    if (penalty < 0)
        return;
    r.StartPenaltyKind = uint8_t(penalty);
    Queue4(PKT_PENALTY, player->Join.PlayerId, penalty, PENREASON_SPEEDING);
}

void StartStop(Car* car, PitCarState& s, PlayerSlot* player)
{
    car->PitHold = 1;
    s.StopStartStep = car->StepCount;
    if (RaceOf(car).PenaltyState == PENALTY_DT_SERVE ||
        RaceOf(car).PenaltyState == PENALTY_SG_SERVE || car->PitState == PIT_SERVING) {
        car->PitState = PIT_DONE;
        return;
    }
    const PitStopPlan plan = PlanPitWork(*car, *player);
    s.WorkFlags = 2 | plan.WorkFlags;
    s.RefuelTarget = CarFuelFill(*car, player->Join.PitOptions[1]);
    if (s.RefuelTarget > car->Fuel)
        s.WorkFlags |= PIT_WORK_REFUEL;
    if (GameMode == GAME_MODE_LIVE) {
        s.Reported = 1;
        // Only a live session reports the stop: playback takes these from the replay.
        const uint8_t stop[4] = {PKT_PIT_STOP, player->Join.PlayerId,
                                 uint8_t(plan.SetupChanged ? 0 : 1), 0};
        RaceQueueAndRecordPacket(stop, 4);
        uint8_t request[12] = {PKT_PIT_START, player->Join.PlayerId, 0, 0};
        PutLe32(request + 4, s.WorkFlags);
        for (int i = 0; i < 4; ++i)
            request[8 + i] = plan.Tyres[i];
        RaceQueueAndRecordPacket(request, 12);
        if (plan.SetupChanged) {
            uint8_t setup[PIT_SETUP_PACKET_BYTES] = {PKT_PIT_SETUP, player->Join.PlayerId, 0, 0};
            SetupToBytes(plan.Setup, setup + 4);
            RaceQueueAndRecordPacket(setup, PIT_SETUP_PACKET_BYTES);
        }
        RaceSendBundle(0);
    }
    car->PitState = PIT_WORKING;
    s.NextStageStep = car->StepCount + PitStageSteps(1);
}

void RunWork(Car* car, PitCarState& s, PlayerSlot* player, float dt)
{
    if (car->PitHold == PIT_STAGE_REFUEL) {
        const CarClass* cls = CarClassByIndex(car->ClassIndex);
        car->Fuel += dt * (cls ? cls->refuelRate : 0.0f);
        if (car->Fuel < s.RefuelTarget)
            return;
        car->Fuel = s.RefuelTarget;
        if (ShowsMessages(player)) {
            char text[64];
            std::snprintf(text, sizeof text, "Finished refuelling : %.1f litres",
                          double(s.RefuelTarget));
            AddMessage(text, MSG_COLOUR_NORMAL);
        }
        car->PitState = PIT_DONE;
        if (MpModeOn && !s.Reported && PhysLagOk())
            QueueCondition(car, player);
        return;
    }
    if (car->StepCount < s.NextStageStep)
        return;
    car->PitHold = uint8_t(PitNextStage(s.WorkFlags, car->PitHold));
    if (car->PitHold == PIT_STAGE_REFUEL) {
        s.RefuelTarget = CarFuelFill(*car, player->Join.PitOptions[1]);
        if (s.RefuelTarget <= car->Fuel) {
            if (ShowsMessages(player))
                AddMessage("Finished pit stop", MSG_COLOUR_NORMAL);
            car->PitState = PIT_DONE;
        }
        return;
    }
    s.NextStageStep = car->StepCount + PitStageSteps(car->PitHold);
}

void Release(Car* car, PitCarState& s, const PlayerSlot* player)
{
    car->PitHold = 0;
    s.StopDuration = car->StepCount - s.StopStartStep;
    s.StopStartStep = car->StepCount;
    car->LastInputStep = car->StepCount;
    uint8_t done[8] = {76, player->Join.PlayerId, 0, 0};
    PutLe32(done + 4, uint32_t(s.StopDuration));
    RaceQueuePacket(done, 8);
    if (RaceOf(car).PenaltyState == PENALTY_SG_SERVE) {
        if (s.StopDuration >= PIT_STOP_GO_STEPS)
            Queue4(PKT_PENALTY, player->Join.PlayerId, PENALTY_NONE, 0);
        else
            Queue4(PKT_PENALTY, player->Join.PlayerId, PENALTY_SG_ISSUED, PENREASON_STOP_SHORT);
    }
}

bool CarInRace(const Car* car)
{
    for (int i = 0; CurrentRace && i < CurrentRace->PlayerCount && i < MAX_PLAYERS; ++i)
        if (CurrentRace->Slots[i].Car == car)
            return true;
    return false;
}

}  // namespace

PitCarState* PitStateOf(const Car* car)
{
    if (!car)
        return nullptr;
    PitCarState* free = nullptr;
    for (PitCarState& s : States) {
        if (s.Owner == car)
            return &s;
        if (!s.Owner && !free)
            free = &s;
    }
    // A full table takes back the record of a car that no player of the race drives any more
    // (a car freed without ForgetPitState), so a long-running host never runs out.
    for (int i = 0; !free && i < kMaxPitStates; ++i)
        if (!CarInRace(States[i].Owner))
            free = &States[i];
    if (!free)
        return nullptr;
    *free = PitCarState{};
    free->Owner = car;
    return free;
}

void ForgetPitState(const Car* car)
{
    for (PitCarState& s : States)
        if (s.Owner == car)
            s = PitCarState{};
}

void ClearPitStates()
{
    for (PitCarState& s : States)
        s = PitCarState{};
}

int PitSpeedingKind(float speed, int zoneByte, int lastThreeLaps)
{
    const float limit = float(zoneByte + 1) * kKmh;
    if (!(speed > limit))
        return 0;
    const bool within = speed <= limit + kSpeedingMargin;
    if (lastThreeLaps)
        return within ? 5 : 6;
    return within ? 1 : 3;
}

int PitSpeedingSeverity(int kind)
{
    switch (kind) {
    case 1:
    case 5: return 1;
    case 3:
    case 6: return 2;
    default: return 0;
    }
}

int PitSpeedingPenalty(int kind, int current)
{
    switch (kind) {
    case 1:
        if (current == PENALTY_NONE || current == PENALTY_DT_SERVE)
            return PENALTY_DT_ISSUED;
        return current == PENALTY_SG_SERVE ? PENALTY_SG_ISSUED : -1;
    case 3: return current == PENALTY_SG_ISSUED ? -1 : PENALTY_SG_ISSUED;
    case 5:
        if (current == PENALTY_NONE)
            return PENALTY_30_SECONDS;
        if (current == PENALTY_DT_SERVE)
            return PENALTY_DT_ISSUED;
        return current == PENALTY_SG_SERVE ? PENALTY_SG_ISSUED : -1;
    case 6:
        if (current == PENALTY_SG_ISSUED || current == PENALTY_45_SECONDS)
            return -1;
        if (current == PENALTY_30_SECONDS || current == PENALTY_NONE)
            return PENALTY_45_SECONDS;
        return PENALTY_SG_ISSUED;
    default: return -1;
    }
}

int PitStageSteps(int stage)
{
    if (stage == 1)
        return 100;
    if (stage >= 2 && stage <= 13)
        return stage % 2 == 0 ? 600 : 300;
    if (stage == 14)
        return 600;
    if (stage == 15)
        return 1200;
    if (stage == 16)
        return 300;
    return 0;
}

int PitNextStage(uint32_t workFlags, int stage)
{
    for (int n = stage + 1; n < PIT_STAGE_REFUEL; ++n)
        if (workFlags & (1u << n))
            return n;
    return PIT_STAGE_REFUEL;
}

int PitEntryCode(int penalty)
{
    switch (penalty) {
    case PENALTY_DT_ISSUED:
    case PENALTY_SG_ISSUED: return 2;
    case PENALTY_DT_SERVE: return 3;
    case PENALTY_SG_SERVE: return 4;
    default: return 1;
    }
}

bool PitWorkUnderWay(const Car& car)
{
    return car.PitHold && car.PitState != PIT_DONE;
}

void UpdatePitLane(Car* car, PlayerSlot* player, float dt, int /*stopChanged*/)
{
    PitCarState* s = PitStateOf(car);
    if (!car || !player || !s)
        return;
    if (!car->Stopped && (RaceOf(car).PlayerMarker[0] != 255 || RaceOf(car).PlayerMarker[1] != 255))
        Queue4(71, 0, 0, 0);
    if (const ZoneEntity* zone = ZoneOf(car)) {
        if (car->PitState == PIT_OUTSIDE)
            EnterLane(car, *s, player);
        CheckSpeed(car, *zone, player);
        if (car->Stopped && !car->PitHold && car->PitState != PIT_WORKING &&
            car->PitState != PIT_DONE && car->StepCount > PIT_BOX_MIN_STEPS && AtPitBox(car))
            StartStop(car, *s, player);
    } else if (car->PitState != PIT_OUTSIDE) {
        car->PitState = PIT_OUTSIDE;
        s->MessageCode = 0;
        s->MessageCountdown = PIT_MESSAGE_STEPS;
        if (RaceOf(car).PenaltyState == PENALTY_DT_SERVE) {
            RaceOf(car).StartPenaltyKind = 0;
            Queue4(PKT_PENALTY, player->Join.PlayerId, PENALTY_NONE, 0);
        }
    }
    if (car->PitHold && RaceOf(car).PenaltyState != PENALTY_DT_SERVE &&
        RaceOf(car).PenaltyState != PENALTY_SG_SERVE && car->PitState != PIT_SERVING &&
        car->PitState != PIT_DONE)
        RunWork(car, *s, player, dt);
    // Once the work is done the hold lasts until the car moves off; a car lying on its side
    // or roof in its box (another car ran into it) can never move off, and held it could not
    // be put back on its wheels either: it is let go at once.
    if (car->PitState == PIT_DONE && car->PitHold && (!car->Stopped || CarOnSideOrRoof(*car)))
        Release(car, *s, player);
    if (!car->PitHold && car->Stopped)
        EngineIdleGuard(car);
    if (s->MessageCountdown > 0 && --s->MessageCountdown == 0)
        Queue4(77, player->Join.PlayerId, s->MessageCode, 0);
}

void BlueFlagStep(Car* car, PlayerSlot* player, int behindId)
{
    PitCarState* s = PitStateOf(car);
    if (!s || !player)
        return;
    if (behindId) {
        if (s->BlueCounter < 7)
            ++s->BlueCounter;
        if (s->BlueCounter == 5 || (s->BlueCounter == 7 && behindId != s->LastBlueId)) {
            s->LastBlueId = uint8_t(behindId);
            Queue4(70, player->Join.PlayerId, 129, behindId);
            RaceSendBundle(0);
        }
        return;
    }
    if (s->BlueCounter > 0 && --s->BlueCounter == 2) {
        Queue4(70, player->Join.PlayerId, 1, 0);
        RaceSendBundle(0);
    }
}

void YellowFlagStep(Car* car, PlayerSlot* player, int raise)
{
    PitCarState* s = PitStateOf(car);
    if (!s || !player)
        return;
    if (raise) {
        if (s->YellowCounter < 4 && ++s->YellowCounter == 3) {
            Queue4(70, player->Join.PlayerId, 130, 0);
            RaceSendBundle(0);
        }
        return;
    }
    if (s->YellowCounter > 0 && --s->YellowCounter == 1) {
        Queue4(70, player->Join.PlayerId, 2, 0);
        RaceSendBundle(0);
    }
}

namespace {

// The player behind this car that is about to lap it: by position order in a race with laps
// (players listed before this one with more laps reported), else any car on a timed lap
// while this one has none; at most 8 (12) path nodes behind. Its player id, 0 none.
int FindCarBehind(const Car* car, const PlayerSlot* player)
{
    const RaceRecord* race = CurrentRace;
    const World* w = TrackWorld;
    if (!race || !w || !w->SelectedPath || w->SelectedPath->NodeCount <= 0)
        return 0;
    const int nodes = w->SelectedPath->NodeCount;
    const int node = FollowerNode(car->Follower);
    if (node < 0)
        return 0;
    const bool laps = RaceHasLaps();
    int best = laps ? 8 : 12, found = 0;
    auto consider = [&](const PlayerSlot& other) {
        const Car* oc = other.Car;
        if (!oc || oc == car)
            return;
        const int on = FollowerNode(oc->Follower);
        if (on < 0)
            return;
        const int d = ((node - on) % nodes + nodes) % nodes;
        if (d > 0 && d <= best && CarInsideRoadLimits(oc) && CarAboveSpeedReference(oc)) {
            best = d;
            found = other.Join.PlayerId;
        }
    };
    if (laps) {
        for (int i = 0; i < race->PositionCount && i < MAX_PLAYERS; ++i) {
            const int slot = race->PositionOrder[i];
            if (slot < 0 || slot >= race->PlayerCount)
                continue;
            const PlayerSlot& other = race->Slots[slot];
            if (&other == player)
                break;
            if (other.Car && RaceOf(other.Car).LapsReported > RaceOf(car).LapsReported &&
                !RaceOf(other.Car).ResultDone)
                consider(other);
        }
    } else if (RaceOf(car).LapsReported == 0) {
        for (int i = 0; i < race->PlayerCount && i < MAX_PLAYERS; ++i) {
            const PlayerSlot& other = race->Slots[i];
            if (other.Car && RaceOf(other.Car).LapsReported > 0)
                consider(other);
        }
    }
    return found;
}

}  // namespace

void CarPeriodicRaceChecks(Car* car, PlayerSlot* player)
{
    if (!car || !player)
        return;
    const float z = float(car->Pos.z) / 65536.0f;
    if (z < -20.0f || z > 80.0f || car->Speed > 200.0f) {
        CarStopMotion(*car);
        return;
    }
    const World* w = TrackWorld;
    if (w && w->SelectedPath && w->SelectedPath->NodeCount > 0) {
        const int phase = car->StepCount & 31;
        if (phase == 0) {
            const bool eligible = !ZoneOf(car) && CarAboveSpeedReference(car) &&
                                  CarInsideRoadLimits(car) && PhysLagOk();
            BlueFlagStep(car, player, eligible ? FindCarBehind(car, player) : 0);
        } else if (phase == 16 && PhysLagOk() && !ZoneOf(car)) {
            const int32_t start = CurrentRace ? (CurrentRace->StartDelay + 12) * 100 : 1200;
            if (car->StepCount >= start)
                YellowFlagStep(car, player, CarYellowFlagRaise(car));
        }
    }
    PitCarState* s = PitStateOf(car);
    if (!s)
        return;
    // A wheel punctured during the step's dynamics is reported at once.
    const bool punctured = s->PuncturesBefore != 255 && s->PuncturesBefore != car->PuncturedWheels;
    s->PuncturesBefore = 255;
    if (MpModeOn && !s->Reported && CurrentRace && CurrentRace->PlayerCount > 0) {
        const int slot = int(player - CurrentRace->Slots);
        const int period = car->PitHold ? 256 : 1024;
        const int due = slot * (period - 1) / CurrentRace->PlayerCount;
        if ((punctured || car->StepCount % period == due) && PhysLagOk())
            QueueCondition(car, player);
    }
}

void CarChangeScore(Car* car)
{
    if (!car)
        return;
    const int steer = car->CarInputs[CAR_INPUT_STEER] - int(GetLe16(car->SentState + 4));
    const int throttle = (car->CarInputs[CAR_INPUT_THROTTLE] >> 8) - car->SentState[6];
    const int brake = (car->CarInputs[CAR_INPUT_BRAKE] >> 8) - car->SentState[7];
    // At most about 9200 a step, and the sum is cleared whenever the interval (at most 32768)
    // runs out, so neither can overflow.
    car->ChangeScore += std::abs(steer) / 8 + 2 * std::abs(throttle) + 2 * std::abs(brake);
    car->ResendInterval -= car->ChangeScore;
    if (car->ResendInterval <= 0)
        car->ResendInterval = car->ChangeScore = 0;
    if (PitCarState* s = PitStateOf(car)) {
        int n = 0;
        for (int i = 0; i < car->WheelCount; ++i)
            n += car->Wheels[i].Punctured ? 1 : 0;
        s->PuncturesBefore = uint8_t(n);
    }
}

void CarToggleRequests(Car* car)
{
    if (!car)
        return;
    if (!ReplayPlaying)
        CarSendDelayedPackets(car);
    uint16_t* in = car->CarInputs;
    if (in[CAR_INPUT_IGNITION]) {
        in[CAR_INPUT_IGNITION] = 0;
        car->LastInputStep = car->StepCount;
        if (car->Engine.Ignition) {
            EngineStop(car->Engine);
        } else if (car->ClassIndex == 10) {
            AddMessage("This car does not have a starter motor", MSG_COLOUR_ERROR);
        } else {
            EngineStarterStep(car->Engine);
        }
    }
    if (in[CAR_INPUT_PIT_LIMITER]) {
        in[CAR_INPUT_PIT_LIMITER] = 0;
        car->LastInputStep = car->StepCount;
        if (car->PitLimiterKmh) {
            car->PitLimiterKmh = 0;
        } else if (!(car->CarFlags & CARF_PIT_LIMITER)) {
            AddMessage("This car does not have a pit lane speed limiter", MSG_COLOUR_ERROR);
        } else if (!PitLimiterSetting()) {
            AddMessage("There is no speed limit zone on this track", MSG_COLOUR_ERROR);
        } else {
            car->PitLimiterKmh = PitLimiterSetting();
            if (car->ClassIndex == 10)
                car->BlinkCounter = 0;
        }
    }
    if (in[CAR_INPUT_TC]) {
        in[CAR_INPUT_TC] = 0;
        car->LastInputStep = car->StepCount;
        if (car->TcOff) {
            car->TcOff = 0;
        } else if (!(car->AssistFlags & ASSIST_TC)) {
            AddMessage("This car does not have traction control", MSG_COLOUR_ERROR);
        } else {
            car->TcOff = 1;
            for (uint8_t& b : car->WheelBrakeAdd)
                b = 0;
        }
    }
    if (in[CAR_INPUT_HEADLIGHTS]) {
        in[CAR_INPUT_HEADLIGHTS] = 0;
        car->LastInputStep = car->StepCount;
        car->Headlights = car->Headlights ? 0 : 1;
    }
    if (in[CAR_INPUT_INDICATOR]) {
        const int mode = in[CAR_INPUT_INDICATOR] - 1;
        in[CAR_INPUT_INDICATOR] = 0;
        car->LastInputStep = car->StepCount;
        if (!car->IndicatorMode)
            car->BlinkCounter = 0;
        car->IndicatorMode = uint8_t(mode);
    }
}

uint8_t PitLimiterSetting()
{
    // The byte is the lane's limit in km/h - 1, 255 when the track has no pit zones; the car
    // state record and the remote cars take the same byte, so every machine limits alike.
    const int limit = PitSpeedLimit();
    return limit > 0 && limit < 255 ? uint8_t(limit) : 0;
}
