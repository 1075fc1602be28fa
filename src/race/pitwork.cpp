#include "race/pitwork.h"

#include <cmath>

#include "physics/car.h"
#include "physics/carplace.h"
#include "physics/carsetup.h"
#include "physics/carstate.h"
#include "physics/wheel.h"
#include "race/pitlane.h"
#include "race/racerecord.h"

namespace {

constexpr float kPiF = 3.14159265f;

// Bend limits as fractions of 0.02 x the wheel radius (m): the spring strut tolerates
// little, the two arms a third.
constexpr float kSuspBendShare = 0.03f;
constexpr float kArmBendShare = 0.333f;
constexpr float kToeTolerance = kPiF / 8.0f * 0.02f;  // rad

const AxleSetup& AxleOf(const CarSetup& s, const WheelState& w)
{
    return s.axles[w.AxleIndex == 0 ? 0 : 1];
}

bool TwoWheeled(const Car& car)
{
    return car.ClassIndex == 4 || car.ClassIndex == 10;
}

int WearLimit(const PlayerSlot& player)
{
    return player.Join.PitOptions[2];
}

bool RepairsAsked(const PlayerSlot& player)
{
    return (player.Join.PitOptions[3] & 1) != 0;
}

}  // namespace

int PitWheelCode(const Car& car, int wheel)
{
    if (wheel < 0 || wheel >= car.WheelCount || wheel >= 4 || !car.Wheels)
        return -1;
    const WheelState& w = car.Wheels[wheel];
    const bool front = w.AxleIndex != 0;
    if (TwoWheeled(car))
        return front ? 2 : 8;
    const bool right = (w.Slot & 1) != 0;
    if (front)
        return right ? 6 : 4;
    return right ? 12 : 10;
}

bool PitWheelNeedsRepair(const Car& car, int wheel)
{
    if (wheel < 0 || wheel >= car.WheelCount || !car.Wheels)
        return false;
    const WheelState& w = car.Wheels[wheel];
    const float scale = 0.02f * w.WheelRadius;
    if (w.SuspState && w.SuspBend > kSuspBendShare * scale)
        return true;
    if (w.Arm2State && w.Arm2Bend > kArmBendShare * scale)
        return true;
    if (w.Arm1State && w.Arm1Bend > kArmBendShare * scale)
        return true;
    if (w.SteerState) {
        const float toe = (float(AxleOf(car.Setup, w).toe) - 9.0f) * (0.005f * kPiF) / 9.0f;
        if (std::fabs(w.ToeBend - toe) > kToeTolerance)
            return true;
    }
    return false;
}

bool PitTyreChangeList(const Car& car, const CarSetup& pending, const CarSetup& current,
                       uint8_t tyres[4])
{
    for (int i = 0; i < 4; ++i)
        tyres[i] = PIT_TYRE_KEEP;
    for (int i = 0; i < car.WheelCount && i < 4 && car.Wheels; ++i) {
        const WheelState& w = car.Wheels[i];
        const int type = SetupTyreType(AxleOf(pending, w));
        if (type != SetupTyreType(AxleOf(current, w)))
            tyres[i] = uint8_t(type);
    }
    CarSetup rest = pending;
    for (int k = 0; k < 2; ++k)
        rest.axles[k].tyreType = current.axles[k].tyreType;
    return !SetupDiffers(rest, current);
}

void PitRequestSetup(const Car* car, const CarSetup& setup)
{
    PitCarState* s = PitStateOf(car);
    if (!s)
        return;
    s->RequestedSetup = setup;
    s->SetupRequested = 1;
}

const CarSetup& PitPendingSetup(const Car& car)
{
    const PitCarState* s = PitStateOf(&car);
    return s && s->SetupRequested ? s->RequestedSetup : car.Setup;
}

PitStopPlan PlanPitWork(const Car& car, const PlayerSlot& player)
{
    PitStopPlan plan;
    const CarSetup& pending = PitPendingSetup(car);
    bool repairs = RepairsAsked(player);
    if (SetupDiffers(pending, car.Setup)) {
        plan.SetupChanged = true;
        plan.Setup = pending;
        PitTyreChangeList(car, pending, car.Setup, plan.Tyres);
        repairs = true;
    }
    for (int i = 0; i < car.WheelCount && i < 4 && car.Wheels; ++i) {
        const int h = PitWheelCode(car, i);
        if (h < 0)
            continue;
        const WheelState& w = car.Wheels[i];
        if (repairs && PitWheelNeedsRepair(car, i))
            plan.WorkFlags |= 1u << h;
        if (plan.Tyres[i] == PIT_TYRE_KEEP && WheelIsWorn(w, WearLimit(player)))
            plan.Tyres[i] = uint8_t(SetupTyreType(AxleOf(pending, w)));
        if (plan.Tyres[i] != PIT_TYRE_KEEP)
            plan.WorkFlags |= 1u << (h + 1);
    }
    if (repairs) {
        if (car.ImpactCount > 8)
            plan.WorkFlags |= PIT_WORK_MAJOR_BODY;
        if (car.ImpactCount > 2)
            plan.WorkFlags |= PIT_WORK_MINOR_BODY;
    }
    return plan;
}

void ApplyPitStop(Car& car, const PlayerSlot& player, bool setupUnchanged)
{
    if (!setupUnchanged)
        return;
    if (RepairsAsked(player))
        RepairCar(car, WearLimit(player), false);
    else
        ChangeWornTyres(car, WearLimit(player));
}

void ApplyPitSetup(Car& car, const PlayerSlot& player, const uint8_t setup[SETUP_BYTES])
{
    CarSetup s;
    SetupFromBytes(s, setup);
    SetupValidateIndices(s);
    for (int k = 0; k < 2; ++k) {
        if (s.axles[k].tyreType != car.Setup.axles[k].tyreType) {
            car.Setup.axles[k].tyreType = s.axles[k].tyreType;
            PunctureAxle(car, k);
        }
    }
    car.Setup = s;
    RepairCar(car, WearLimit(player), false);
    ApplyCarSetup(car, true);
    ApplySetupAids(car, player.Join.Flags);
    if (PitCarState* state = PitStateOf(&car))
        state->SetupRequested = 0;
}
