/*
 * Works out where the race screen's eye stands each frame, which way it looks and how wide it
 * sees. SetupFrameCamera clears the per-frame results, then ViewMode picks a chase, trackside or
 * in-car routine that fills Eye and Back in the screen's camera state; in-car views also fill
 * Rotation. TvCameraKeys and FieldOfViewKeys turn held keys into ViewSpan, and TvCameraKeys must
 * run after SetupFrameCamera because it reads the camera or zone chosen there and sets the
 * YawOffset cleared there. Mode and car changes go through SetViewMode and SetViewedCar, which
 * keep the offsets, layout and own car's view byte in step.
 */
#include "racescreen/cameras.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "core/detmath.h"
#include "core/matrix3.h"
#include "core/messages.h"
#include "core/session.h"
#include "hud/cockpit.h"
#include "hud/hud.h"
#include "hud/views.h"
#include "input/bindings.h"
#include "input/controllers.h"
#include "input/controls.h"
#include "input/headtrack.h"
#include "physics/car.h"
#include "race/carrace.h"
#include "race/progress.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "racescreen/playercontrols.h"
#include "racescreen/racescreen.h"
#include "racescreen/racestart.h"
#include "render/carparts.h"
#include "track/objectgrid.h"
#include "track/services.h"
#include "track/smallentities.h"
#include "track/world.h"
#include "ui/screen.h"

// 0 is the follow camera, 1 the high camera, 2 trackside, 3 the cockpit and 4 the custom in-car
// view. Tests such as mode < 3 rely on the in-car views being the two highest numbers.
int ViewMode = 2;
CameraHookTable CameraHooks;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Host flag: the host forces the cockpit view (no follow camera, no custom view).
constexpr uint32_t kHostForcesCockpit = 0x100;
// The high camera: 10 m behind the car, 60 m above it.
constexpr float kHighDistance = 10.0f;
constexpr float kHighRaise = 60.0f;
// The mirror's eye lies this far ahead of the driver's (m).
constexpr float kMirrorAhead = 0.6f;
// Trackside zoom: 1..3 over one second of the keys; turn pi/2 per second, within +-pi/2.
constexpr float kTvZoomMax = 3.0f;
constexpr float kTvYawMax = kPi / 2.0f;
// 16-bit angle units per radian (65536 / 2pi).
constexpr float kAngleUnits = 10430.378f;

// Metres to 16.16 fixed point, rounded to nearest: 1.5 m gives 98304. The result only fits for
// values within about 32768 m either side of zero.
int32_t RoundFx(float metres)
{
    return int32_t(std::lround(double(metres) * 65536.0));
}

// The car's smoothed camera point (the race's view profiles), 16.16.
FxVector SmoothedCarPoint(const Car& car)
{
    const MotionProfile* p = RaceOf(&car).ViewProfile;
    return {RoundFx(p[0].value), RoundFx(p[1].value), RoundFx(p[2].value)};
}

// The follow and high cameras: from the current eye towards target T (or along the car's
// heading), D metres behind it and h above it, looking at it.
void ChaseCamera(RaceCameraState& cam, const Car& car, const FxVector& target, int useHeading,
                 float distance, float raise)
{
    double dx, dy, dz;
    // Only the direction matters here, since the step below divides by the horizontal length.
    // Column 1 of Orient is the car's forward axis. Without useHeading the direction comes from
    // the eye's last position, so the camera is towed behind the car and swings round gradually in
    // turns.
    if (useHeading) {
        dx = double(car.Orient.m[0][1]) * 65536.0;
        dy = double(car.Orient.m[1][1]) * 65536.0;
        dz = double(car.Orient.m[2][1]) * 65536.0;
    } else {
        dx = double(FxWrapSub(target.x, cam.Eye.x));
        dy = double(FxWrapSub(target.y, cam.Eye.y));
        dz = double(FxWrapSub(target.z, cam.Eye.z));
    }
    const double h = std::sqrt(dx * dx + dy * dy);
    // When the line to the target is nearly vertical, or has no length, it gives no usable
    // horizontal direction and h could be zero in the division below. The eye and Back then keep
    // their last values.
    if (!(h > std::fabs(dz) / 16.0))
        return;
    // Scales the direction to the wanted horizontal distance. With the old eye 20 m away and
    // distance 10, k is 0.5, so the new eye lies 10 m behind the target on the same line. The
    // height comes from raise alone, never from the old eye.
    const double k = double(distance) * 65536.0 / h;
    cam.Eye.x = FxWrapSub(target.x, int32_t(std::lround(dx * k)));
    cam.Eye.y = FxWrapSub(target.y, int32_t(std::lround(dy * k)));
    cam.Eye.z = FxWrapAdd(target.z, RoundFx(raise));
    FxVector back = {FxWrapSub(cam.Eye.x, target.x), FxWrapSub(cam.Eye.y, target.y),
                     FxWrapSub(cam.Eye.z, target.z)};
    // Back is the unit vector from the target to the eye; if it can't be normalised the last good
    // one stays.
    if (FxNormalise(back))
        cam.Back = back;
}

// The trackside camera covering the target (16.16) aimed at it, with its view span; false
// (no camera in use) when none covers it.
bool AimTracksideCamera(RaceCameraState& cam, const FxVector& target)
{
    int entity = FindCameraForPoint(target);
    if (!TrackWorld || entity >= TrackWorld->EntityCount)
        entity = -1;
    // Stored even when it is -1, because TvCameraKeys uses the sign to decide whether TvEntitySpan
    // applies.
    cam.TvEntity = entity;
    if (entity < 0)
        return false;
    CameraAim aim;
    float span = 1.0f;
    SetCameraFromEntity(target, entity, aim, &span);
    cam.Eye = aim.Position;
    cam.Back = aim.Axis;
    cam.TvEntitySpan = span;
    return true;
}

// The trackside view: the camera zone holding the car, else the trackside camera covering
// its camera point, else a chase camera without the raise.
void TrackCamera(RaceCameraState& cam, const Car& car, const CameraSettings& cs)
{
    const FxVector p = SmoothedCarPoint(car);
    World* w = TrackWorld;
    if (w) {
        // The first zone that holds the car ends the search, even if its camera point can't be
        // used; the break then leads on to the trackside cameras. The zone test uses the car's
        // true position, while the aim uses the smoothed point, so the picture doesn't jitter.
        for (int i = 0; i < w->CameraZoneCount && i < MAX_CAMERA_ZONES; ++i) {
            ZoneEntity* zone = w->CameraZones[i];
            if (!zone || !ZoneContains(*zone, car.Pos.x, car.Pos.y))
                continue;
            const double dx = double(FxWrapSub(zone->CameraPoint.x, p.x));
            const double dy = double(FxWrapSub(zone->CameraPoint.y, p.y));
            const double dz = double(FxWrapSub(zone->CameraPoint.z, p.z));
            const double h = std::sqrt(dx * dx + dy * dy);
            const double l = std::sqrt(dx * dx + dy * dy + dz * dz);
            // The camera point must not be almost straight above or below the car, and must be
            // more than 256 units (1/256 m) away, so that the division by l gives a sound unit
            // vector.
            if (h > std::fabs(dz) / 16.0 && l > 256.0) {
                cam.TvZone = i;
                cam.Eye = zone->CameraPoint;
                cam.Back = {int32_t(std::lround(dx * 65536.0 / l)),
                            int32_t(std::lround(dy * 65536.0 / l)),
                            int32_t(std::lround(dz * 65536.0 / l))};
                return;
            }
            break;
        }
        if (AimTracksideCamera(cam, p))
            return;
    }
    cam.TvEntitySpan = 1.0f;
    // The raise follows from the pitch angle and distance: FvPitch 30 and FvDist 6 give 3 m.
    // FvHeight is not added here, unlike in the follow view.
    ChaseCamera(cam, car, p, 0, cs.FvDist, std::sin(cs.FvPitch * kPi / 180.0f) * cs.FvDist);
}

// Without a viewed car: the first start position from 1 m above the ground, seen from the
// trackside camera nearest to it.
void NoCarCamera(RaceScreenRec& screen)
{
    // There is no car to follow or sit in, so every other mode gives way to trackside. The test
    // avoids resetting zoom and offsets on each frame.
    if (ViewMode != 2)
        SetViewMode(screen, 2);
    RaceCameraState& cam = screen.Camera;
    if (!TrackWorld)
        return;
    FxVector pos;
    float heading = 0.0f;
    GetStartPosition(pos, heading, 0, 0);
    // 65536 is 1 m in 16.16, added to the object height found at the start position.
    pos.z = FxWrapAdd(ObjectHeightAt(pos.x, pos.y, pos.z, 1), 65536);
    AimTracksideCamera(cam, pos);
}

// The head tracker's pose, or the look axes of the controls, turn the head (steer-look 0).
void TrackedHead(RaceScreenRec& screen)
{
    RaceCameraState& cam = screen.Camera;
    // While the tracker runs it owns the head: the look axes are ignored even on a frame where
    // HeadTrackViewFrame returns 0, and the yaw, pitch and roll already set by TrackIRCamera
    // stand.
    if (TrackIrState == TRACKIR_RUNNING) {
        if (HeadTrackViewFrame()) {
            const TrackIrData& d = HeadTrack.data;
            // The angles are worked out as shares of a half turn, 16383 being one whole share. A
            // tracker yaw of half that with LookAngle at 0 gives pi/2. The clamp stops tracker and
            // look keys together from passing straight back; pitch is held between about -24 and
            // 90 degrees.
            cam.HeadYaw = std::clamp(d.yaw / 16383.0f + screen.LookAngle / kPi, -1.0f, 1.0f) * kPi;
            cam.HeadPitch = std::clamp(-d.pitch / 16383.0f, -0.133f, 0.5f) * kPi;
            cam.HeadRoll = std::clamp(-d.roll / 16383.0f, -0.5f, 0.5f) * kPi;
            cam.HeadOffset[0] = -d.x / 65536.0f;
            // The axes change places: the tracker's z becomes the car's fore and aft axis, and its
            // y becomes up.
            cam.HeadOffset[1] = -d.z / 65536.0f;
            cam.HeadOffset[2] = d.y / 65536.0f;
        }
        return;
    }
    const int yawAxis = AxisBindings[AXIS_LOOK_HEADING].axis;
    if (yawAxis == AXIS_NONE)
        return;
    const float v = ControlValues.lookHeading;
    const bool pitchOrRoll = AxisBindings[AXIS_LOOK_PITCH].axis != AXIS_NONE ||
                             AxisBindings[AXIS_LOOK_ROLL].axis != AXIS_NONE;
    // With only the heading axis bound, it adds to LookAngle and leaves the pitch and roll set by
    // the caller. Once pitch or roll is bound too, the three axes set the whole pose and LookAngle
    // no longer counts.
    if (!pitchOrRoll) {
        if (std::fabs(v) > 0.001f)
            cam.HeadYaw = std::clamp(screen.LookAngle / kPi - v, -1.0f, 1.0f) * kPi;
        return;
    }
    cam.HeadYaw = -v * kPi;
    cam.HeadPitch = -0.5f * ControlValues.lookPitch * kPi;
    cam.HeadRoll = -0.5f * ControlValues.lookRoll * kPi;
}

// The eye point in car axes (m) before the view's own offsets: the driver's head, posed for
// the steering or not, and the seat.
void DriverEye(Car& car, int animated, float e[3])
{
    e[0] = e[1] = e[2] = 0.0f;
    // A car without a steering pose has its eye placed by the seat alone. Otherwise the resting
    // head offset is the starting value, used as it is when not animated.
    if (CarHasSteeringPose(car)) {
        float head[3] = {car.HeadOffset.x, car.HeadOffset.y, car.HeadOffset.z};
        if (animated)
            CarSteeringPose(car, head);
        e[0] = head[0];
        e[1] = head[1];
        e[2] = head[2];
    }
    // The seat's sideways position is mirrored for right-hand drive; the other two are the same on
    // both sides.
    e[0] += car.RightHandDrive ? -car.SeatPos.x : car.SeatPos.x;
    e[1] += car.SeatPos.y;
    e[2] += car.SeatPos.z;
}

}  // namespace

const CameraSettings& CameraSettingsNow()
{
    // One shared record, refreshed through the hook on every call. References handed out earlier
    // see the new values too, so copy a field if it must stay fixed across another call.
    static CameraSettings settings;
    if (CameraHooks.settings)
        CameraHooks.settings(settings);
    return settings;
}

// --- View modes and the viewed car ---

bool ViewModeForbidden(int mode)
{
    // The host's flag rules out the follow and custom views only; high and trackside stay allowed.
    // Callers apply this just to the player's own car, so other cars can be watched in any mode.
    return (RaceHostFlags & kHostForcesCockpit) && (mode == 0 || mode == 4);
}

int DefaultViewModeValue()
{
    if ((RaceHostFlags & kHostForcesCockpit) || !RaceOptions.DriverPosView)
        return 3;
    return 4;
}

void DefaultViewMode()
{
    if (RaceScreen)
        SetViewMode(*RaceScreen, DefaultViewModeValue());
}

void SetViewMode(RaceScreenRec& screen, int mode)
{
    // Must compare before ViewMode is overwritten. Choosing the same in-car mode again keeps an
    // outside program's offsets; any real change, or any outside view, drops them.
    if (mode != ViewMode || mode < 3)
        ResetCameraOffsets();
    ViewMode = mode;
    RaceCameraState& cam = screen.Camera;
    cam.TvZoom = 1.0f;
    cam.TvYawOffset = 0.0f;
    // TvZoomSmooth follows 1 / TvZoom rather than TvZoom, as it multiplies the span; at zoom 1 the
    // two are equal.
    MotionProfileInit(cam.TvZoomSmooth, 1.0f, 0.0f);
    MotionProfileInit(cam.TvYawSmooth, 0.0f, 0.0f);
    const CameraSettings& cs = CameraSettingsNow();
    ViewLookAhead = mode == 0 ? cs.FvLag : cs.CameraDelay;
    // This and the next call read ViewMode, so both must come after it is set.
    ViewedCarChanged(screen);
    UpdateOwnCarViewByte(screen);
}

void UpdateOwnCarViewByte(RaceScreenRec& screen)
{
    if (!screen.OwnCar)
        return;
    CarRaceState& r = RaceOf(screen.OwnCar);
    // 255 stands for the player watching another car or none. The countdown restarts only when the
    // byte changes, so repeated calls with the same view have no effect.
    const uint8_t view = screen.ViewedCar == screen.OwnCar ? uint8_t(ViewMode) : 255;
    if (r.CameraByte != view) {
        r.CameraByte = view;
        r.ViewChangedCountdown = 250;
    }
}

void ViewModeNext(RaceScreenRec& screen, int backwards)
{
    // Steps round the ring of five modes: forwards 4 leads to 0, backwards 0 leads to 4.
    int mode = backwards ? (ViewMode == 0 ? 4 : ViewMode - 1) : (ViewMode + 1) % 5;
    // Modes 4 and 0 are neighbours in the ring, so a forbidden step has to jump both: forwards
    // from 3 lands on 1, backwards from 1 lands on 3.
    if (screen.OwnCar && screen.ViewedCar == screen.OwnCar && ViewModeForbidden(mode))
        mode = backwards ? 3 : 1;
    SetViewMode(screen, mode);
}

void SetViewModeChecked(int mode)
{
    if (!RaceScreen || mode < 0 || mode > 4)
        return;
    RaceScreenRec& screen = *RaceScreen;
    if (screen.OwnCar && screen.ViewedCar == screen.OwnCar && ViewModeForbidden(mode))
        mode = 3;
    SetViewMode(screen, mode);
}

void SetViewedCar(RaceScreenRec& screen, Car* car)
{
    screen.ViewedCar = car;
    // SetViewMode does the layout and view byte updates itself, so they are called directly only
    // when the mode stays. ViewedCar must already be set, as both paths read it.
    if (car && car == screen.OwnCar && ViewModeForbidden(ViewMode)) {
        SetViewMode(screen, 3);
    } else {
        ViewedCarChanged(screen);
        UpdateOwnCarViewByte(screen);
    }
}

void ViewedCarChanged(RaceScreenRec& screen)
{
    Car* car = screen.ViewedCar;
    if (car && (ViewMode == 3 || ViewMode == 4))
        SetCockpitViewCar(car->VehicleCode);
    if (car && ViewMode == 0) {
        // One metre behind the car, so that the follow camera starts behind it.
        RaceCameraState& cam = screen.Camera;
        // ChaseCamera takes its direction from the eye's last position; left at the previous car,
        // the eye would start on whatever side that car happened to be. The height here hardly
        // matters, as ChaseCamera sets its own.
        cam.Eye = {FxWrapSub(car->Pos.x, RoundFx(car->Orient.m[0][1])),
                   FxWrapSub(car->Pos.y, RoundFx(car->Orient.m[1][1])), car->Pos.z};
    }
    ApplyViewLayout();
}

void ViewCarChecked(Car* car)
{
    if (RaceScreen && CurrentRace && car)
        SetViewedCar(*RaceScreen, car);
}

void ViewCarById(int playerId)
{
    if (!RaceScreen || !CurrentRace || DedicatedLevel || !GraphicsWanted)
        return;
    if (PlayerSlot* slot = FindPlayerById(*CurrentRace, playerId))
        if (slot->Car)
            SetViewedCar(*RaceScreen, slot->Car);
}

// --- Outside programs' offsets ---

void GetCameraOffsets(float out[6])
{
    // Gives the offsets as they were asked for, not the smoothed values still gliding towards
    // them; outside the in-car views all six are 0.
    for (int i = 0; i < 6; ++i)
        out[i] =
            RaceScreen && (ViewMode == 3 || ViewMode == 4) ? RaceScreen->Camera.Offsets[i] : 0.0f;
}

void SetCameraOffsets(float x, float y, float z, float heading, float pitch, float roll, float time)
{
    if (!RaceScreen || (ViewMode != 3 && ViewMode != 4))
        return;
    RaceCameraState& cam = RaceScreen->Camera;
    const float values[6] = {x,
                             y,
                             z,
                             std::clamp(heading, -kPi, kPi),
                             std::clamp(pitch, -kPi / 2.0f, kPi / 2.0f),
                             std::clamp(roll, -kPi / 2.0f, kPi / 2.0f)};
    // From here TrackIRCamera takes the head angles from these offsets and ignores look keys,
    // mouse and tracker, even if all six values are 0. ResetCameraOffsets ends that.
    cam.OffsetsOn = 1;
    for (int i = 0; i < 6; ++i) {
        cam.Offsets[i] = values[i];
        // A time of 0 jumps to the new value at once; any other time glides there from the present
        // one.
        if (time != 0.0f)
            MotionProfileStart(cam.OffsetSmooth[i], values[i], 0.0f, time);
        else
            MotionProfileInit(cam.OffsetSmooth[i], values[i], 0.0f);
    }
}

void ResetCameraOffsets()
{
    if (!RaceScreen)
        return;
    RaceCameraState& cam = RaceScreen->Camera;
    for (float& v : cam.Offsets)
        v = 0.0f;
    cam.OffsetsOn = 0;
    // Must follow the zeroing above, because it copies Offsets into the smoothers.
    ResetCameraSmoothing();
}

int CameraOffsetsActive()
{
    return RaceScreen && RaceScreen->Camera.OffsetsOn ? 1 : 0;
}

void ResetCameraSmoothing()
{
    if (!RaceScreen)
        return;
    RaceCameraState& cam = RaceScreen->Camera;
    // Ends any glide at once by putting each smoother on its target, at rest.
    for (int i = 0; i < 6; ++i)
        MotionProfileInit(cam.OffsetSmooth[i], cam.Offsets[i], 0.0f);
}

void SetViewSpan(float span)
{
    if (RaceScreen)
        RaceScreen->Camera.ViewSpan = span;
}

void StartTrackIR()
{
    if (RaceScreen)
        HeadTrackViewStart();
}

// --- The frame's camera ---

void InCarViewRotation(const float basis[3][3], float yaw, float pitch, float roll, FxMatrix& out)
{
    Matrix3 b, rz, rxy, v;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            b.m[r][c] = basis[r][c];
    // The yaw is applied first, about the car's up axis, then pitch and roll in the turned frame,
    // so looking up still works about the head's own side axis after a turn.
    MatrixRotationZ(rz, yaw);
    MatrixRotationXY(rxy, pitch, roll);
    MatrixMultiply(b, rz, v);
    MatrixMultiply(v, rxy, v);
    // The view's right, up and forward axes are the columns 0, 2 and 1 of V.
    static constexpr int kColumn[3] = {0, 2, 1};
    // Each axis becomes a row of the result, so row 2 is the view's forward direction;
    // TrackIRCamera relies on that when it sets Back.
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 3; ++k)
            out.m[row][k] = RoundFx(v.m[k][kColumn[row]]);
}

void TrackIRCamera(RaceScreenRec& screen, int, int mirror, float s)
{
    if (!screen.ViewedCar)
        return;
    Car& car = *screen.ViewedCar;
    // A mirror call writes the same Eye, Back and Rotation as the main view, so a caller needing
    // both must use one before asking for the other.
    RaceCameraState& cam = screen.Camera;
    const CameraSettings& cs = CameraSettingsNow();
    const CockpitViewsRecord& views = CockpitViews;
    float r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = car.Orient.m[i][j];

    // Cleared each frame because only the tracker and the custom view's offsets fill it; an old
    // lean would otherwise remain.
    cam.HeadOffset[0] = cam.HeadOffset[1] = cam.HeadOffset[2] = 0.0f;
    const bool rear = screen.LookRequest == LOOK_REAR_VIEW || mirror;
    bool shifts = false;
    float aL = 0.0f, aF = 0.0f, aV = 0.0f, look = 1.0f;
    if (rear) {
        // Turned half round about the car's up axis.
        float v[3][3];
        for (int i = 0; i < 3; ++i) {
            // Negating both right and forward, and not just forward, keeps the axes a true
            // rotation; flipping one alone would give a mirrored picture.
            v[i][0] = -r[i][0];
            v[i][1] = -r[i][1];
            v[i][2] = r[i][2];
        }
        InCarViewRotation(v, 0.0f, 0.0f, 0.0f, cam.Rotation);
    } else {
        float b[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                b[i][j] = r[i][j];
        cam.ViewPitchBase = ViewMode == 4 ? views.customPitch : views.cockpitPitch;
        shifts = ViewMode != 4 || views.customAccelShift;
        if (shifts) {
            // The arctangent caps the effect: 1 G gives 0.785, and no force however large passes
            // 1.571, so a crash can't throw the eye out of the car.
            aL = std::atan(car.AccelG.x);
            aF = std::atan(car.AccelG.y);
            aV = std::atan(car.AccelG.z);
            if (cs.TiltDpg > 0.001f) {
                // Tilts the view about the car's right axis. With TiltDpg 1 and 1 G upwards, t is
                // -0.785 degrees and the forward axis dips slightly. Both new columns are built
                // from r, not from b, so that the first result doesn't spoil the second.
                const float t = -(cs.TiltDpg * kPi / 180.0f * aV);
                const float c = std::cos(t), sn = std::sin(t);
                for (int i = 0; i < 3; ++i) {
                    b[i][1] = c * r[i][1] + sn * r[i][2];
                    b[i][2] = c * r[i][2] - sn * r[i][1];
                }
            }
        }
        if (cam.OffsetsOn) {
            // Stepped only in the forward view, so a mirror call in the same frame doesn't advance
            // the glide twice, and it waits while the player looks back.
            for (MotionProfile& p : cam.OffsetSmooth)
                MotionProfileStep(p, s);
            if (ViewMode == 4)
                for (int i = 0; i < 3; ++i)
                    cam.HeadOffset[i] = cam.OffsetSmooth[i].value;
            cam.HeadYaw = cam.OffsetSmooth[3].value;
            cam.HeadPitch = cam.OffsetSmooth[4].value;
            cam.HeadRoll = cam.OffsetSmooth[5].value;
        } else {
            // The starting pose. It stands when the look setting is 1, when the mouse look is off,
            // or when TrackedHead has nothing to add.
            cam.HeadYaw = screen.LookAngle;
            cam.HeadPitch = cam.ViewPitchBase;
            cam.HeadRoll = 0.0f;
            const int steerLook = ViewMode == 4 ? views.customLook : cs.SteerLook;
            if ((steerLook == 2 || steerLook == 3) && screen.MouseLook) {
                const float mx = AxisValue(AXIS_MOUSE_X), my = AxisValue(AXIS_MOUSE_Y);
                const float m = std::clamp(-cs.SteerLookAmount * mx, -1.0f, 1.0f);
                // Mouse and look keys are summed as shares of a half turn and clamped, so together
                // they can't turn past straight back: 0.7 from the mouse and 0.5 from the keys
                // give 1, which is pi.
                cam.HeadYaw = std::clamp(NonLinear(m, cs.SteerLookReduce) + screen.LookAngle / kPi,
                                         -1.0f, 1.0f) *
                              kPi;
                if (steerLook == 3)
                    cam.HeadPitch = NonLinear(std::clamp(-cs.SteerLookAmount * my, -1.0f, 1.0f),
                                              cs.SteerLookReduce) *
                                    kPi * 0.125f;
            } else if (steerLook == 0) {
                TrackedHead(screen);
            }
        }
        InCarViewRotation(b, cam.HeadYaw, cam.HeadPitch, cam.HeadRoll, cam.Rotation);
        // 1 looking ahead, 0.5 to the side, 0 straight back. It fades the acceleration shift below
        // as the head turns.
        look = 1.0f - std::fabs(cam.HeadYaw) / kPi;
    }
    cam.HasRotation = 1;

    UpdatePartAnims(car);
    float e[3];
    // The custom view always uses the resting head, so its eye doesn't move with the steering.
    DriverEye(car, !cs.DisableAnimView && ViewMode != 4, e);
    if (mirror) {
        e[0] = 0.0f;
        e[1] += kMirrorAhead;
    } else if (screen.LookRequest == LOOK_REAR_VIEW) {
        e[0] = 0.0f;
    } else if (ViewMode == 4) {
        e[0] += cam.HeadOffset[0] + views.customX;
        e[1] += cam.HeadOffset[1] + views.customY;
        e[2] += cam.HeadOffset[2] + views.customZ;
        // Inside means at least 0.2 m within the car's sides and ends: with a HalfWidth of 0.9 the
        // eye must be less than 0.7 m off centre. Height is not tested.
        cam.CustomEyeInside = std::fabs(e[0]) < car.HalfWidth - 0.2f && car.MinY + 0.2f < e[1] &&
                                      e[1] < car.MaxY - 0.2f
                                  ? 1
                                  : 0;
        // A customDraw of 0 or 1 is used as it stands; any other value lets the eye's place
        // choose, 4 inside and 3 outside.
        cam.CustomDrawKind = views.customDraw == 0 || views.customDraw == 1
                                 ? views.customDraw
                                 : (cam.CustomEyeInside ? 4 : 3);
    } else {
        e[0] += cam.HeadOffset[0] + views.cockpitX;
        e[1] += cam.HeadOffset[1] + views.cockpitY;
        e[2] += cam.HeadOffset[2] + views.cockpitZ;
    }
    if (shifts && !rear) {
        // The eye moves against the acceleration. Speeding up at 1 G with Fspg 0.04 and the head
        // straight moves it back 0.04 * 0.785, about 3 cm.
        e[0] -= cs.Lspg * look * aL;
        e[1] -= cs.Fspg * look * aF;
        e[2] -= cs.Vspg * look * aV;
    }
    // Turns the offset from car axes to world axes with the car's own orientation, not the tilted
    // one, so TiltDpg changes where the view points but not where the eye sits.
    cam.Eye = {FxWrapAdd(car.Pos.x, RoundFx(r[0][0] * e[0] + r[0][1] * e[1] + r[0][2] * e[2])),
               FxWrapAdd(car.Pos.y, RoundFx(r[1][0] * e[0] + r[1][1] * e[1] + r[1][2] * e[2])),
               FxWrapAdd(car.Pos.z, RoundFx(r[2][0] * e[0] + r[2][1] * e[1] + r[2][2] * e[2]))};
    // The direction back towards the eye is minus the view's forward axis.
    cam.Back = {-cam.Rotation.m[2][0], -cam.Rotation.m[2][1], -cam.Rotation.m[2][2]};
    if (!mirror)
        for (int i = 0; i < 3; ++i)
            cam.ForwardRef[i] = r[i][1];
}

void SetupFrameCamera(RaceScreenRec& screen, float s)
{
    RaceCameraState& cam = screen.Camera;
    // Cleared first so that a choice from an earlier frame can't reach TvCameraKeys; the in-car
    // path sets HasRotation again itself.
    cam.TvEntity = -1;
    cam.TvZone = -1;
    cam.HasRotation = 0;
    cam.YawOffset = 0;
    if (!screen.ViewedCar) {
        NoCarCamera(screen);
        return;
    }
    const Car& car = *screen.ViewedCar;
    const CameraSettings& cs = CameraSettingsNow();
    if (ViewMode == 3 || ViewMode == 4) {
        TrackIRCamera(screen, screen.LookRequest, 0, s);
        return;
    }
    if (ViewMode == 2) {
        TrackCamera(cam, car, cs);
        return;
    }
    FxVector target = SmoothedCarPoint(car);
    // Raises the point looked at; the eye goes up by the same amount, since ChaseCamera measures
    // its raise from the target.
    target.z = FxWrapAdd(target.z, RoundFx(cs.FvHeight));
    if (ViewMode == 1)
        ChaseCamera(cam, car, target, 0, kHighDistance, kHighRaise);
    else
        ChaseCamera(cam, car, target, cs.FvDir, cs.FvDist,
                    std::sin(cs.FvPitch * kPi / 180.0f) * cs.FvDist);
}

void TvCameraKeys(RaceScreenRec& screen, float s)
{
    RaceCameraState& cam = screen.Camera;
    float base = 2.0f;
    if (cam.TvEntity >= 0)
        base = cam.TvEntitySpan;
    else if (cam.TvZone >= 0 && TrackWorld && TrackWorld->CameraZones[cam.TvZone])
        base = 2.0f * std::tan(TrackWorld->CameraZones[cam.TvZone]->CameraFov * kPi / 360.0f);
    const CameraSettings& cs = CameraSettingsNow();
    auto held = [](int code) { return InputHooks.keyHeld && InputHooks.keyHeld(code) ? 1 : 0; };
    if (CtrlState) {
        const int left = held(KEYCODE_LEFT), right = held(KEYCODE_RIGHT);
        const int up = held(KEYCODE_UP), down = held(KEYCODE_DOWN);
        // Opposite keys held together return the turn to the middle; the up and down pair does the
        // same for zoom.
        if (left && right) {
            cam.TvYawOffset = 0.0f;
            MotionProfileStart(cam.TvYawSmooth, 0.0f, 0.0f, cs.CameraDelay);
        } else if (left || right) {
            cam.TvYawOffset =
                std::clamp(cam.TvYawOffset + (left ? s : -s) * kPi / 2.0f, -kTvYawMax, kTvYawMax);
            MotionProfileStart(cam.TvYawSmooth, cam.TvYawOffset, 0.0f, cs.CameraDelay);
        }
        if (up && down) {
            cam.TvZoom = 1.0f;
            MotionProfileStart(cam.TvZoomSmooth, 1.0f, 0.0f, cs.CameraDelay);
        } else if (up || down) {
            cam.TvZoom = std::clamp(cam.TvZoom + (up ? s : -s), 1.0f, kTvZoomMax);
            // The smoother gets the inverse because a closer picture needs a smaller span: zoom 2
            // leads to half the base, zoom 3 to a third.
            MotionProfileStart(cam.TvZoomSmooth, 1.0f / cam.TvZoom, 0.0f, cs.CameraDelay);
        }
    }
    // Stepped whether or not Ctrl is held, so a glide runs to its end after the keys are let go.
    MotionProfileStep(cam.TvZoomSmooth, s);
    MotionProfileStep(cam.TvYawSmooth, s);
    cam.ViewSpan = cam.TvZoomSmooth.value * base;
    // The clamp to a quarter turn matters here: pi/2 becomes 16384, well within 16 bits, while a
    // half turn would be 32768 and overflow.
    cam.YawOffset = int16_t(std::lround(cam.TvYawSmooth.value * kAngleUnits));
}

int ChangeFieldOfView(float& field, float value, float minimum, float maximum, float hardMinimum)
{
    int hit = 0;
    if (value < minimum) {
        value = minimum;
        hit = 1;
    } else if (value > maximum) {
        value = maximum;
        hit = 1;
    }
    // Tested last, so it wins over both other limits: with minimum 0 and hardMinimum 1, a value of
    // 0.4 becomes 1. The return value tells the caller that a limit was met.
    if (value < hardMinimum) {
        value = hardMinimum;
        hit = 1;
    }
    field = value;
    char text[32];
    std::snprintf(text, sizeof text, "FOV %.0f\xb0", double(value));
    ShowTimedMessage(text, MSG_COLOUR_NORMAL);
    ApplyViewLayout();
    return hit;
}

void FieldOfViewKeys(RaceScreenRec& screen, int zoomIn, int zoomOut, int frameRealMs, float s)
{
    float minimum = 0.0f, maximum = 0.0f;
    // A reference to the stored setting of this mode, so the writes below change the setting
    // itself.
    float& field = ClampFieldOfView(ViewMode, &minimum, &maximum);
    if (zoomIn || zoomOut) {
        // The ramp grows with the time held and sets the speed: at its limit of 500 the angle
        // changes by 500 * 0.06, or 30 degrees a second. zoomOut widens the view, zoomIn narrows
        // it.
        screen.FovRamp = std::clamp(screen.FovRamp + (zoomOut - zoomIn) * frameRealMs, -500, 500);
        const float value = field + float(screen.FovRamp) * s * 0.06f;
        if (ChangeFieldOfView(field, value, minimum, maximum, 1.0f))
            screen.FovRamp = 0;
        if (ViewMode == 4)
            CockpitViews.changed = 1;
    } else if (screen.FovRamp != 0) {
        // Released: a whole degree, upwards after an increase.
        field = screen.FovRamp > 0 ? std::ceil(field) : std::floor(field);
        screen.FovRamp = 0;
        ApplyViewLayout();
    }
    // The high and trackside views keep the span they have, so this doesn't overwrite what
    // TvCameraKeys worked out.
    if (ViewMode != 1 && ViewMode != 2)
        screen.Camera.ViewSpan = 2.0f * std::tan(field * kPi / 360.0f);
}

int NeedDashTexture()
{
    if (!RaceScreen)
        return 0;
    const CameraSettings& cs = CameraSettingsNow();
    if (ViewMode == 3)
        return cs.ClocksInternal & 1;
    // Only a customDraw of 2 counts, one of the values for which TrackIRCamera picks the drawing
    // by the eye's place; bit 0 of the clocks setting must be on as well.
    return ViewMode == 4 && CockpitViews.customDraw == 2 && (CockpitViews.customClocks & 1);
}
