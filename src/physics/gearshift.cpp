/*
 * Turns the shift controls into one pending gear, kept in the car as GearRequest, and works on it
 * step after step until Gear matches. GearButtons is the entry: it takes a gate position or a
 * fresh button press, lets the automatic gearbox overwrite the request once ShiftTimer has run
 * out, then hands the request to ChangeGear. ChangeGear may need several steps, because an
 * H-pattern box can first drop to neutral and other kinds wait for the clutch torque to fall.
 */
#include "physics/gearshift.h"

#include <cmath>

#include "physics/car.h"
#include "physics/drivetrain.h"
#include "physics/engine.h"
#include "physics/wheel.h"

namespace {

constexpr int kHPattern = 1;
constexpr int kMotorbike = 2;
constexpr int kIgnitionCut = 4;
constexpr int kPaddle = 5;

int TopGear(const Car& car)
{
    // GearCount includes reverse and neutral, so 7 gives top gear 6, which is fifth. The cap keeps
    // a gear usable as an index into GearRatios.
    const int top = car.GearCount - 1;
    return top < GEAR_RATIO_SLOTS - 1 ? top : GEAR_RATIO_SLOTS - 1;
}

int RequestedGear(const Car& car)
{
    return car.GearRequest == 255 ? car.Gear : car.GearRequest;
}

// Mean spin of the driven wheels (rad/s); 0 without any.
float DrivenWheelSpeed(const Car& car)
{
    float sum = 0.0f;
    int n = 0;
    for (int i = 0; i < car.WheelCount; ++i) {
        if (car.Wheels[i].Driven) {
            sum += car.Wheels[i].AngVel;
            ++n;
        }
    }
    return n ? sum / float(n) : 0.0f;
}

// From neutral: the driver holds the clutch, the engine has stopped, or the engine already
// turns within 2% of the speed the new gear will give it.
bool CanLeaveNeutral(const Car& car, int gear)
{
    const EngineRecord& e = car.Engine;
    if (e.ClutchPedal > 0.9f || e.EngineSpeed < 1.0f)
        return true;
    // Standing wheels give a target of 0 and no tolerance, so a running engine then needs the
    // clutch.
    const float target = DrivenWheelSpeed(car) * car.GearRatios[gear] * car.FinalDrive;
    return std::fabs(e.EngineSpeed - target) <= 0.02f * std::fabs(target);
}

bool ShiftControlsHeld(const Car& car)
{
    return car.CarInputs[CAR_INPUT_SHIFT_UP] || car.CarInputs[CAR_INPUT_SHIFT_DOWN] ||
           car.CarInputs[CAR_INPUT_HGATE] != 255;
}

void Engage(Car& car, int gear)
{
    car.Gear = car.GearShown = uint8_t(gear);
    car.GearRequest = 255;
}

}  // namespace

int ButtonGear(const Car& car, int gear, int dir)
{
    const bool bike = car.GearboxKind == kMotorbike;
    if (dir < 0) {
        if (bike) {
            if (gear == GEAR_REVERSE)
                return GEAR_NEUTRAL;
            // Neutral lies between first and second on a motorbike, so a press down from neutral
            // gives first, and first is the lowest.
            if (gear <= 2)
                return 2;
        }
        return gear > GEAR_REVERSE ? gear - 1 : GEAR_REVERSE;
    }
    int up = gear + 1;
    if (bike) {
        if (gear <= GEAR_NEUTRAL)
            up = GEAR_NEUTRAL;
        else if (gear == 2)
            up = car.Speed >= 2.0f ? 3 : GEAR_NEUTRAL;
    }
    const int top = TopGear(car);
    return up > top ? (gear > top ? top : gear) : up;
}

void GearButtons(Car* car)
{
    if (!car || car->StopCheckCount < 100)
        return;
    const int hgate = car->CarInputs[CAR_INPUT_HGATE];
    const bool upHeld = car->CarInputs[CAR_INPUT_SHIFT_UP] != 0;
    const bool downHeld = car->CarInputs[CAR_INPUT_SHIFT_DOWN] != 0;
    // A press counts only on the step where the button goes down, so ShiftButtons must still hold
    // the previous step's state here.
    const bool up = upHeld && !(car->ShiftButtons & 1);
    const bool down = downHeld && !(car->ShiftButtons & 2);
    car->ShiftButtons = uint8_t((upHeld ? 1 : 0) | (downHeld ? 2 : 0));
    if (hgate != 255) {
        // A gate position the gearbox does not have (replays and controls are outside input)
        // asks for nothing.
        if (hgate <= TopGear(*car))
            car->GearRequest = uint8_t(hgate);
    } else if (up != down) {
        // Counts from the pending gear: a second press up while third to fourth is still waiting
        // asks for fifth.
        car->GearRequest = uint8_t(ButtonGear(*car, RequestedGear(*car), up ? 1 : -1));
        car->ShiftTimer = up ? SHIFT_WAIT_UP : SHIFT_WAIT_DOWN;
    }
    if (car->AutoGears) {
        // A button press restarts this wait too, which keeps the automatic gearbox from overruling
        // the driver at once.
        if (car->ShiftTimer > 0)
            --car->ShiftTimer;
        if (car->ShiftTimer == 0)
            AutoShiftStep(car);
    }
    if (RequestedGear(*car) != car->Gear)
        ChangeGear(car);
    else
        car->GearRequest = 255;
}

void AutoShiftStep(Car* car)
{
    const float road = CarWheelEngineSpeed(*car);
    const float w = car->Engine.EngineSpeed > road ? car->Engine.EngineSpeed : road;
    const int answer = CarShiftDecision(*car, w);
    // Below reverse the subtraction would store 255, which reads as no request.
    if (answer == SHIFT_DOWN && car->Gear > GEAR_REVERSE) {
        car->GearRequest = uint8_t(car->Gear - 1);
        car->ShiftTimer = SHIFT_WAIT_DOWN;
    } else if (answer == SHIFT_UP && car->Gear < TopGear(*car)) {
        car->GearRequest = uint8_t(car->Gear + 1);
        car->ShiftTimer = SHIFT_WAIT_UP;
    }
}

void ChangeGear(Car* car)
{
    const int gear = car->Gear;
    const int want = RequestedGear(*car);
    if (want == gear || want > TopGear(*car)) {
        car->GearRequest = 255;
        return;
    }
    EngineRecord& e = car->Engine;
    const int kind = car->GearboxKind;
    // Comes before the clutch tests below, so the automatic clutch can satisfy them in this same
    // step.
    if (car->AutoClutch && (kind == kHPattern || kind == kPaddle || gear == GEAR_NEUTRAL)) {
        car->ClutchHoldTimer = car->ClutchHoldTime;
        e.ClutchPedal = 1.0f;
    }
    if (gear == GEAR_NEUTRAL) {
        if (CanLeaveNeutral(*car, want))
            Engage(*car, want);
        return;
    }
    const bool upShift = want > gear;
    const bool downToForward = want < gear && want > GEAR_NEUTRAL;
    if (kind == kHPattern) {
        if (ShiftControlsHeld(*car)) {
            if (e.ClutchPedal > 0.9f)
                Engage(*car, want);
            return;
        }
        // The cut or blip is set once, on leaving the old gear; the request survives, and the next
        // step continues from neutral.
        if (upShift && car->ShiftCut)
            car->RevMatchCut = 1;
        if (downToForward && car->ShiftBlip)
            car->BlipTimer = car->BlipTime;
        car->Gear = car->GearShown = GEAR_NEUTRAL;
        return;
    }
    if (upShift) {
        if (car->ShiftCut)
            car->ThrottleCutTimer = car->UpShiftTime;
        else if (kind == kIgnitionCut)
            car->IgnitionCutTimer = car->UpShiftTime;
    } else if (downToForward && car->ShiftBlip) {
        car->BlipTimer = car->BlipTime;
    }
    // With a maximum of 400 the gear waits for a torque below 120 in either direction, and the
    // timers above are reloaded on each step of that wait.
    if (std::fabs(e.ClutchTorque) < 0.3f * e.ClutchMaxTorque)
        Engage(*car, want);
}
