// The player's controls into the own car's control words.
#include "racescreen/playercontrols.h"

#include <algorithm>
#include <cmath>

#include "core/gametime.h"
#include "input/bindings.h"
#include "input/controllers.h"
#include "input/controls.h"
#include "input/headtrack.h"
#include "physics/car.h"
#include "physics/carsetup.h"
#include "physics/carstep.h"
#include "physics/wheel.h"
#include "race/carreset.h"
#include "racescreen/cameras.h"
#include "racescreen/racescreen.h"
#include "ui/screen.h"

// Turns keyboard, mouse, wheel and pedal input into the 16-bit control words that the own car's
// physics reads. ReadPlayerControls is the entry point: it refreshes the shared settings first,
// because the helpers for steering, pedals, gears, look direction and horn read them, then stores
// their results in CarInputs. Smoothed steering, pedal positions, countdowns and last button
// states live in the screen's Player record between calls, so results depend on earlier calls.
// Steering and pedal helpers also take the word already stored, to approach a new value over the
// steps that remain.
PlayerControlHookTable PlayerControlHooks;

namespace {

constexpr float PI = 3.14159265f;
constexpr float STEP = 0.01f;  // s
// The most the keyboard's output steering angle moves in one step, rad.
constexpr float KB_STEER_SLEW = 0.016f;

enum { PEDAL_THROTTLE = 0, PEDAL_BRAKE = 1, PEDAL_CLUTCH = 2, PEDAL_HANDBRAKE = 3 };

// Rebuilt on each ReadPlayerControls call that finds an own car; until the first one it holds the
// defaults.
PlayerControlSettings settings;

// A child screen (a dialog, the chat line) over the race takes the keys.
bool ChildOpen()
{
    return RaceScreen && RaceScreen->ParentScreen && RaceScreen->ParentScreen->child;
}

bool Pressed(int function, bool keysLive)
{
    return IsControlPressed(function, keysLive ? 1 : 0) != 0;
}

// round(v x 32767) + 32768 within 1..65535.
int SteerWord(float v)
{
    // -1 gives 1, 0 gives 32768 and 1 gives 65535. The clamp keeps larger inputs from wrapping
    // when the word is cut to 16 bits.
    const long n = std::lround(v * 32767.0f) + 32768;
    return int(std::clamp(n, 1L, 65535L));
}

// Moves previous an equal share of the way to value on each call, as remaining counts down to 1.
// From 0 to 1000 with remaining 4, 3, 2, 1 the results are 250, 500, 750 and 1000. The integer
// division drops fractions, but the last call returns value itself.
float Spread(int previous, int value, int remaining)
{
    return remaining > 1 ? float(((remaining - 1) * previous + value) / remaining) : float(value);
}

// Only the share k of the steering fades with speed; the rest stays. With k 0.5 the factor is 1 at
// standstill and 0.5 / 2 + 0.5 = 0.75 at halfSpeed. A halfSpeed of zero or less counts as 1, which
// avoids dividing by zero.
float SpeedFactor(float k, float speed, float halfSpeed)
{
    return k != 0.0f ? k / (speed / (halfSpeed > 0.0f ? halfSpeed : 1.0f) + 1.0f) + (1.0f - k)
                     : 1.0f;
}

// The car's slip angle c (rad) at its rear axle and whether it counts: the forward speed and
// the rear's velocity must both be at least 1 m/s.
bool SlipAngle(const Car& car, float& forwardSpeed, float& c)
{
    const Vec3 fwd = {car.Orient.m[0][1], car.Orient.m[1][1], car.Orient.m[2][1]};
    forwardSpeed = car.Vel.x * fwd.x + car.Vel.y * fwd.y + car.Vel.z * fwd.z;
    // The rear reference point: the mean of the rear wheels' positions along the body.
    float rearY = 0.0f;
    int rear = 0;
    // Slots from 2 up are the rear wheels. A car without any leaves rearY at 0, the body's origin.
    for (int i = 0; car.Wheels && i < car.WheelCount; i++)
        if (car.Wheels[i].Slot >= 2) {
            rearY += car.Wheels[i].CurBasePos.y;
            rear++;
        }
    rearY = rear ? rearY / float(rear) : 0.0f;
    const float arm = rearY - car.CentreOfMass.y;
    const float yaw = CarYawRate(car);
    // The yaw rate adds sideways speed at a point arm metres ahead of the centre of mass.
    Vec3 v = {car.Vel.x + yaw * arm * fwd.y, car.Vel.y - yaw * arm * fwd.x, 0.0f};
    const float len2 = v.x * v.x + v.y * v.y;
    c = 0.0f;
    // Below these speeds the direction of travel says little, and len could be zero in the
    // division that follows. Reversing fails here too, as forwardSpeed is then negative.
    if (len2 < 1.0f || forwardSpeed < 1.0f)
        return false;
    const float len = std::sqrt(len2);
    v.x /= len;
    v.y /= len;
    // The cross product of the travel direction and the heading is the sine of the angle between
    // them. If rounding takes it to 1 or beyond, c stays 0 and the function still returns true.
    const float s = v.x * fwd.y - v.y * fwd.x;
    if (s > -1.0f && s < 1.0f)
        c = std::asin(s);
    return true;
}

// Steers towards a target angle at a limited rate. KbSteer keeps only the part the keys built up;
// the assistance's offset is added afresh on each call, so it can change without disturbing that
// part. lock is in radians and must not be zero, since the result is divided by it.
int KeyboardSteer(RaceScreenRec& screen, const Car& car, float lock, bool assisted)
{
    PlayerControlState& p = screen.Player;
    const bool live = !ChildOpen();
    const bool left = live && Pressed(CONTROL_STEER_LEFT, true);
    const bool right = live && Pressed(CONTROL_STEER_RIGHT, true);

    float targetL = lock, targetR = -lock, offset = 0.0f;
    if (assisted) {
        float f = 0.0f, c = 0.0f;
        if (SlipAngle(car, f, c)) {
            float peak = 0.0f;
            for (int i = 0; car.Wheels && i < car.WheelCount; i++)
                if (car.Wheels[i].InContact)
                    peak = std::max(peak, car.Wheels[i].SlipThreshold);
            // The largest slip threshold among the wheels on the ground sets how far the keys may
            // steer. With c 0.1 and limit 0.15, targetL is 0.25, targetR is -0.15 and offset is
            // 0.05. With no wheel in contact the limit is 0.
            const float limit = settings.KbLimitMul * std::atan(peak);
            targetL = std::max(limit, c + limit);
            targetR = std::min(-limit, c - limit);
            offset = c * 0.5f;
            if (f < 9.0f) {  // the assistance fades in from 1 to 9 m/s
                // At 5 m/s l is 0.5, so each target lies halfway between full lock and its
                // assisted value. At 1 m/s l is 0 and the targets equal full lock, which joins
                // smoothly with the unassisted case below that speed.
                const float l = (f - 1.0f) * 0.125f;
                offset *= l;
                targetR = l * (lock + targetR) - lock;
                targetL = lock + l * (targetL - lock);
            }
        }
    }
    float rate = settings.KbSteerRate, target = 0.0f;
    // Both keys together hold the present angle. One key aims at its target less the offset, so
    // that the sum formed below ends on the target. With no key KbSteer returns to 0 and the
    // wheels settle at the offset.
    if (left && right) {
        target = p.KbSteer;
    } else if (left) {
        target = targetL - offset;
    } else if (right) {
        target = targetR - offset;
    } else {
        rate = settings.KbReturnRate;
    }
    // The fast and slow keys multiply the rate, so both may act at once, and they affect the
    // return to centre as well.
    if (live && Pressed(CONTROL_STEER_FAST, true))
        rate *= settings.KbFastMul;
    if (live && Pressed(CONTROL_STEER_SLOW, true))
        rate *= settings.KbSlowMul;
    rate *= SpeedFactor(settings.SpeedReductionKb, car.Speed, settings.HalfReduceSpeedKb);
    const float move = rate * STEP;
    // The min and max stop the move exactly on the target, so the angle does not swing around it.
    p.KbSteer = p.KbSteer < target ? std::min(target, p.KbSteer + move)
                                   : std::max(target, p.KbSteer - move);

    // The limit is taken around the car's current steering target, so a jump in the offset reaches
    // the wheels gradually. KbSteer is left unlimited and the output catches up over later steps.
    const float wanted = offset + p.KbSteer;
    const float angle =
        std::clamp(wanted, car.SteerTarget - KB_STEER_SLEW, car.SteerTarget + KB_STEER_SLEW);
    // A positive angle steers left, a higher word right.
    return SteerWord(std::clamp(-angle / lock, -1.0f, 1.0f));
}

}  // namespace

// The reference is to the shared settings, so a caller that keeps it sees them change with later
// ReadPlayerControls calls.
const PlayerControlSettings& PlayerSettings()
{
    return settings;
}

// Blends a straight line with a cube, which softens the middle and leaves -1, 0 and 1 where they
// are. With k 1 an input of 0.5 gives 0.125, with k 0.5 it gives 0.3125.
float NonLinear(float x, float k)
{
    return k * x * x * x + (1.0f - k) * x;
}

int SteerAxis(RaceScreenRec& screen, int remaining, int previous)
{
    if (screen.ScreenBlanked || !screen.OwnCar)
        return 32768;
    const Car& car = *screen.OwnCar;
    // The minimum of one degree keeps the keyboard steering from dividing by zero.
    const float lock = std::max(1.0f, float(car.Setup.steerLock)) * PI / 180.0f;
    // Keyboard steering returns its word directly, without Spread, because it already moves in
    // small steps.
    if (settings.ControlType == 0 && settings.SteerKb != 0)
        return KeyboardSteer(screen, car, lock, settings.SteerKb == 2);

    float x = 0.0f;
    if (settings.ControlType != 0) {
        x = ControlValues.steer;
    } else {
        if (ChildOpen())
            return 32768;
        x = std::clamp(AxisValue(AXIS_MOUSE_X), -1.0f, 1.0f);
    }
    float& v = screen.Player.SmoothSteer;
    // SteerSmooth is the share of the old value kept: 0 follows the input at once, 0.5 closes half
    // the gap per call. The smoothed value is stored before the speed reduction and curves, so
    // these do not feed back into it.
    v = x * (1.0f - settings.SteerSmooth) + settings.SteerSmooth * v;
    float out = v * SpeedFactor(settings.SpeedReductionWm, car.Speed, settings.HalfReduceSpeedWm);
    if (settings.ControlType == 0) {
        out = NonLinear(out, settings.MouseNonLinear);
    } else if (settings.TurnCompensation != 0.0f) {
        const float a = 360.0f / PI * car.SteerWheelAngle;  // the car's wheel, lock to lock
        const float w = WheelTurn;
        // If the player's wheel turns less than the car's, the curve softens the centre in
        // proportion to the shortfall. Otherwise the input is scaled to match the car's range:
        // with w 900 and a 540, r is 0.6, so 0.3 becomes 0.5 and anything past 0.6 is full lock.
        if (w < a) {
            out = NonLinear(out, (1.0f - w / a) * settings.TurnCompensation);
        } else {
            const float r = a / w;
            out = std::clamp(out, -r, r) / r;
        }
    }
    return int(Spread(previous, SteerWord(out), remaining));
}

int PedalAxis(RaceScreenRec& screen, int pedal, int remaining, int previous)
{
    if (screen.ScreenBlanked || !screen.OwnCar)
        return 0;
    struct Rule {
        int function;
        float gain;
        bool instantOn;  // clutch and handbrake: a press is full at once
    };
    // Indexed by pedal, so the rows must keep the order of the PEDAL_ constants.
    static const Rule rules[4] = {{CONTROL_THROTTLE, 1.1111111f, false},
                                  {CONTROL_BRAKE, 1.1111111f, false},
                                  {CONTROL_CLUTCH, 1.6666666f, true},
                                  {CONTROL_HANDBRAKE, 1.1111111f, true}};
    const Rule& r = rules[pedal];
    const bool controllers = settings.ControlType != 0;
    // Throttle and brake share one mode, while clutch and handbrake each have their own switch,
    // where zero means the axis is used.
    const bool analogue = controllers && (pedal == PEDAL_THROTTLE || pedal == PEDAL_BRAKE
                                              ? PedalAxesMode != PEDALS_BUTTONS
                                          : pedal == PEDAL_CLUTCH ? !ClutchMode
                                                                  : !HandbrakeMode);
    float& value = screen.Player.Pedals[pedal];
    if (analogue) {
        const float axis = pedal == PEDAL_THROTTLE ? ControlValues.throttle
                           : pedal == PEDAL_BRAKE  ? ControlValues.brake
                           : pedal == PEDAL_CLUTCH ? ControlValues.clutch
                                                   : ControlValues.handbrake;
        // The first 5% of travel is a dead zone. A gain of 1.11 reaches full at about 0.95 of the
        // axis, the clutch's 1.67 at about 0.65.
        value = std::clamp((axis - 0.05f) * r.gain, 0.0f, 1.0f);
        return int(Spread(previous, int(std::lround(value * 65535.0f)), remaining));
    }
    // ThrBrkRate is per second: a rate of 5 moves the pedal 0.05 per call, full after 20 calls.
    // Release uses this ramp for all four pedals.
    const float rate = settings.ThrBrkRate * STEP;
    if (Pressed(r.function, !ChildOpen()))
        value = r.instantOn ? 1.0f : std::min(1.0f, value + rate);
    else
        value = std::max(0.0f, value - rate);
    const int word = int(std::lround(value * 65535.0f));
    // Only the pedals that jump to full need spreading; throttle and brake are already ramped.
    return r.instantOn ? int(Spread(previous, word, remaining)) : word;
}

// The horn and flash keys are live without a child screen; on a car with indicators Shift is
// theirs too (Shift with a key works the indicators), so the horn waits for it to be let go.
int HornPressed(const RaceScreenRec& screen)
{
    if (settings.ControlType == 0 && ChildOpen())
        return 0;
    const bool indicators = screen.OwnCar && CarHasIndicators(*screen.OwnCar);
    const bool shift = PlayerControlHooks.shiftHeld && PlayerControlHooks.shiftHeld();
    return Pressed(CONTROL_HORN, !ChildOpen() && !(indicators && shift)) ? 1 : 0;
}

int FlashPressed(const RaceScreenRec&)
{
    if (settings.ControlType == 0 && ChildOpen())
        return 0;
    return Pressed(CONTROL_FLASH, !ChildOpen()) ? 1 : 0;
}

// Returns 255 when the gate is not in use, 0 for reverse, 1 when no gate is held and k + 1 for
// forward gear k. Reverse is tested first and wins over a gear held with it.
int ShifterGear(const RaceScreenRec& screen)
{
    const Car* car = screen.OwnCar;
    if (settings.ControlType == 0 || settings.GearShiftMode != 2 || !car || car->AutoGears)
        return 255;
    const bool live = !ChildOpen();
    if (Pressed(CONTROL_REVERSE, live))
        return 0;
    for (int k = 1; k <= 7; k++)
        if (Pressed(CONTROL_GEAR_1 + k - 1, live))
            return std::min(k + 1, car->GearCount - 1);
    // The limit in the loop above keeps a gate the car lacks on its top gear: with GearCount 6,
    // gate 6 gives min(7, 5) = 5.
    return 1;
}

// Reduces the look angle to a code for the car's driver: 0 ahead, 4 or 5 for positive angles, 6 or
// 7 for negative ones. It is 0 while another car is viewed.
int HeadDirection(const RaceScreenRec& screen)
{
    if (!screen.OwnCar || screen.ViewedCar != screen.OwnCar)
        return 0;
    float h = 0.0f;
    switch (RaceSettings.SteerLook) {
    case 0:
        if (TrackIrState == TRACKIR_RUNNING) {
            // The tracker's 16383 is half a turn. Once its data is stale the look keys' target
            // takes over, so the head does not stay at an old reading.
            h = HeadTrack.stale < TRACKIR_STALE_FRAMES
                    ? HeadTrack.data.yaw * PI / 16383.0f + screen.LookAngle
                    : screen.LookTarget;
        } else if (AxisBindings[AXIS_LOOK_HEADING].axis == AXIS_NONE) {
            h = screen.LookTarget;
        } else if (AxisBindings[AXIS_LOOK_PITCH].axis == AXIS_NONE &&
                   AxisBindings[AXIS_LOOK_ROLL].axis == AXIS_NONE) {
            h = screen.LookAngle - ControlValues.lookHeading * PI;
        } else {
            h = -(ControlValues.lookHeading * PI);
        }
        break;
    case 1: h = screen.LookAngle; break;
    case 2:
    case 3:
        if (screen.MouseLook) {
            const float m =
                std::clamp(-RaceSettings.SteerLookAmount * AxisValue(AXIS_MOUSE_X), -1.0f, 1.0f);
            h = NonLinear(m, settings.SteerLookReduce) * PI + screen.LookAngle;
        }
        break;
    default: break;
    }
    // The limits are 22.5 and 67.5 degrees. An angle of 1.0 rad gives 4, 1.3 rad gives 5 and -1.3
    // rad gives 7.
    const float a = PI / 8.0f, b = 3.0f * PI / 8.0f;
    if (std::fabs(h) <= a)
        return 0;
    if (h > 0.0f)
        return h <= b ? 4 : 5;
    return h >= -b ? 6 : 7;
}

void ReadPlayerControls(RaceScreenRec& screen, int remaining)
{
    Car* car = screen.OwnCar;
    if (!car)
        return;
    // Starting from the defaults means a field the hook leaves alone does not keep its value from
    // the previous call.
    settings = PlayerControlSettings{};
    if (PlayerControlHooks.settings)
        PlayerControlHooks.settings(settings);
    PlayerControlState& p = screen.Player;
    uint16_t* in = car->CarInputs;

    in[CAR_INPUT_STEER] = uint16_t(SteerAxis(screen, remaining, in[CAR_INPUT_STEER]));
    in[CAR_INPUT_THROTTLE] =
        uint16_t(PedalAxis(screen, PEDAL_THROTTLE, remaining, in[CAR_INPUT_THROTTLE]));
    in[CAR_INPUT_BRAKE] = uint16_t(PedalAxis(screen, PEDAL_BRAKE, remaining, in[CAR_INPUT_BRAKE]));
    in[CAR_INPUT_CLUTCH] =
        uint16_t(PedalAxis(screen, PEDAL_CLUTCH, remaining, in[CAR_INPUT_CLUTCH]));
    in[CAR_INPUT_HANDBRAKE] =
        uint16_t(PedalAxis(screen, PEDAL_HANDBRAKE, remaining, in[CAR_INPUT_HANDBRAKE]));

    // Shifts stay on for the debounce time so that a tap of one frame is seen by the car.
    const int shiftFunctions[2] = {CONTROL_SHIFT_UP, CONTROL_SHIFT_DOWN};
    for (int k = 0; k < 2; k++) {
        int& countdown = p.ShiftCountdown[k];
        if (screen.ScreenBlanked) {
            countdown = 0;
            in[CAR_INPUT_SHIFT_UP + k] = 0;
            continue;
        }
        const int pressed = Pressed(shiftFunctions[k], !ChildOpen()) ? 1 : 0;
        // A press loads the countdown only when it is at 0. While the key is held the max keeps it
        // at 1 or more, so it does not reload and the shift stays on as one press. With Debounce
        // 200 and 10 ms per call, a short tap stays on for about 20 calls.
        if (pressed && countdown == 0)
            countdown = settings.Debounce;
        countdown = std::max(pressed, countdown - FrameGameMs);
        in[CAR_INPUT_SHIFT_UP + k] = countdown > 0 ? 1 : 0;
    }

    // Buttons that act once per press.
    const int edgeFunctions[4] = {CONTROL_RESET, CONTROL_PIT_SPEED, CONTROL_TC_DISABLE,
                                  CONTROL_IGNITION};
    int edge[4];
    for (int k = 0; k < 4; k++) {
        const uint8_t now = Pressed(edgeFunctions[k], !ChildOpen()) ? 1 : 0;
        // WasPressed is updated on each call, so a held button gives 1 once and must be let go
        // before it acts again.
        edge[k] = now && !p.WasPressed[k];
        p.WasPressed[k] = now;
    }
    if (edge[0])
        SendCarPosition(car, 1);
    in[CAR_INPUT_PIT_LIMITER] = uint16_t(edge[1]);
    in[CAR_INPUT_TC] = uint16_t(edge[2]);
    in[CAR_INPUT_IGNITION] = uint16_t(edge[3]);

    in[CAR_INPUT_HEADLIGHTS] = p.HazardRequest;
    in[CAR_INPUT_INDICATOR] = p.LightRequest;
    in[CAR_INPUT_HGATE] = uint16_t(ShifterGear(screen));
    in[CAR_INPUT_LOOK] = uint16_t(HeadDirection(screen));

    // The horn word is the type plus one, because 0 means silent.
    const int horn = HornPressed(screen) ? p.HornType + 1 : 0;
    const int flash = FlashPressed(screen);
    in[CAR_INPUT_HORN] = uint16_t(horn);
    in[CAR_INPUT_FLASH] = uint16_t(flash);
    if (PlayerControlHooks.liveMultiplayer && PlayerControlHooks.liveMultiplayer() &&
        PlayerControlHooks.queuePacket) {
        // A packet goes out only when the state changes, not on each call the key is held.
        if (horn != p.LastHorn) {
            const uint8_t packet[4] = {30, uint8_t(horn), 0, 0};
            PlayerControlHooks.queuePacket(packet, 4);
            screen.UrgentControls[0] = 1;
        }
        if (flash != p.LastFlash) {
            const uint8_t packet[4] = {31, uint8_t(flash), 0, 0};
            PlayerControlHooks.queuePacket(packet, 4);
            screen.UrgentControls[1] = 1;
        }
    }
    // Updated outside multiplayer too, so a horn already held when a live session begins is not
    // announced until it changes.
    p.LastHorn = horn;
    p.LastFlash = flash;
    // Requests are cleared once copied, so each one reaches the car in a single call.
    p.HazardRequest = 0;
    p.LightRequest = 0;
}
