// Cameras and views of the race screen: the viewed car, the five view modes under the host's
// restrictions, the camera of each mode placed every drawn frame (follow, high, trackside,
// cockpit, custom), the driver's look direction, head tracking, the head's movement under
// acceleration, the offsets outside programs set, the field of view and the trackside zoom.
//
// Positions are 16.16 metres, world z up; angles in radians unless a name says otherwise.
#pragma once

#include <cstdint>

#include "core/fixed.h"
#include "core/motion.h"

struct Car;
struct RaceScreenRec;

// 0 follow camera, 1 high camera, 2 track (TV) cameras, 3 cockpit, 4 custom view.
extern int ViewMode;

// The cfg.txt settings the cameras read; the shell fills them (CameraHooks.settings).
struct CameraSettings {
    int SteerLook = 0;  // 0 head tracking, 1 none, 2 mouse look, 3 mouse look with pitch
    float SteerLookAmount = 1.0f;
    float SteerLookReduce = 0.0f;
    float TiltDpg = 1.5f;                                   // degrees of head tilt per g
    float Lspg = 0.0f, Fspg = 0.0f, Vspg = 0.0f;            // metres of eye shift per g
    float CameraDelay = 1.0f;                               // s, the smoothers' time
    float FvLag = 0.1f;                                     // s, the follow camera's look-ahead
    float FvHeight = 0.5f, FvPitch = 12.0f, FvDist = 6.0f;  // m, degrees, m
    int FvDir = 1;            // the follow camera keeps behind the car's heading
    int DisableAnimView = 1;  // the eye does not follow the driver's steering pose
    int ClocksInternal = 1;   // bit 0: the cockpit's dashboard texture
    float MirrLod = 0.3f;     // the mirror's level-of-detail factor
};
struct CameraHookTable {
    void (*settings)(CameraSettings& out) = nullptr;  // none: the defaults above
};
extern CameraHookTable CameraHooks;
const CameraSettings& CameraSettingsNow();

// The race screen's camera: what the outside programs set, the trackside camera, the in-car
// values rebuilt each frame and the view that the frame draws.
struct RaceCameraState {
    float Offsets[6] = {};  // x, y, z (m), heading, pitch, roll
    int OffsetsOn = 0;
    MotionProfile OffsetSmooth[6] = {};
    float ViewSpan = 2.0f;  // width seen at 1 m: 2 tan(half the field of view)
    int TvEntity = -1;      // the trackside camera entity in use, -1 none
    int TvZone = -1;        // the camera zone in use (index into the world's), -1 none
    float TvZoom = 1.0f;    // 1..3
    float TvYawOffset = 0.0f;
    float TvEntitySpan = 1.0f;
    MotionProfile TvZoomSmooth = {}, TvYawSmooth = {};
    float HeadOffset[3] = {};  // m, car axes: right, forward, up
    float HeadYaw = 0.0f, HeadPitch = 0.0f, HeadRoll = 0.0f;
    float ViewPitchBase = 0.0f;
    int CustomEyeInside = 1;
    int CustomDrawKind = 3;
    float ForwardRef[3] = {0.0f, 1.0f, 0.0f};
    // The frame's view: the eye, the direction from the scene back to the eye, and in the
    // car the whole orientation (rows: the view's right, up and forward axes in the world).
    FxVector Eye = {0, 0, 0};
    FxVector Back = {0, -65536, 0};
    int HasRotation = 0;
    FxMatrix Rotation = {};
    int16_t YawOffset = 0;  // 65536 per turn, the trackside camera's turn
};

void SetViewedCar(RaceScreenRec& screen, Car* car);
void SetViewMode(RaceScreenRec& screen, int mode);
// The viewed car changed (or its view was reset): the cockpit views of its model, the follow
// camera put behind it, the view layout applied.
void ViewedCarChanged(RaceScreenRec& screen);

// The own car's camera byte: the view mode while it is the viewed car, else 255.
void UpdateOwnCarViewByte(RaceScreenRec& screen);

// The host forces the cockpit view (host flag 0x100) and the mode is the follow camera or the
// custom view.
bool ViewModeForbidden(int mode);
// The view a driver starts in: 3, or 4 with "Driver Pos View " set, unless the host forces the
// cockpit view.
int DefaultViewModeValue();
// Switches the race screen to the default view.
void DefaultViewMode();
// The V key: the next view mode (the previous one going backwards), stepping over the modes the
// host forbids on the own car.
void ViewModeNext(RaceScreenRec& screen, int backwards);
// Outside programs and commands: modes above 4 are ignored; on the own car a mode the host
// forbids becomes the cockpit view. Nothing without a race screen.
void SetViewModeChecked(int mode);
// With a race screen, a race record and a car: the car becomes the viewed car.
void ViewCarChecked(Car* car);
// The car of a player id, with a race screen and race record, when graphics exist and no
// dedicated host runs.
void ViewCarById(int playerId);

// Outside programs' camera offsets, in view modes 3 and 4 only: heading within -pi..pi, pitch
// and roll within -pi/2..pi/2; with time (s) the smoothers glide there, else jump.
void GetCameraOffsets(float out[6]);
void SetCameraOffsets(float x, float y, float z, float heading, float pitch, float roll,
                      float time);
void ResetCameraOffsets();
int CameraOffsetsActive();
void ResetCameraSmoothing();
void SetViewSpan(float span);

// Starts the head tracker's data for the race screen; a failure stops the tracker.
void StartTrackIR();

// Once per drawn frame: places the camera of the view mode (s: the frame's seconds).
void SetupFrameCamera(RaceScreenRec& screen, float s);
// The in-car camera (views 3 and 4, and the mirror with mirror 1).
void TrackIRCamera(RaceScreenRec& screen, int lookRequest, int mirror, float s);
// The trackside camera's zoom and turn keys (Ctrl with the arrows) for the frame.
void TvCameraKeys(RaceScreenRec& screen, float s);
// The field-of-view keys for the frame (their hold time in ms ramps the change).
void FieldOfViewKeys(RaceScreenRec& screen, int zoomIn, int zoomOut, int frameRealMs, float s);
// Stores value within minimum..maximum, at least hardMinimum; 1 when a limit was hit. Shows
// "FOV %.0f°" and applies the view layout.
int ChangeFieldOfView(float& field, float value, float minimum, float maximum, float hardMinimum);
// The dashboard texture is drawn this frame: the cockpit with bit 0 of "Clocks Internal ",
// or the custom view drawing the car's body with bit 0 of its clocks mode.
int NeedDashTexture();

// The camera orientation of the in-car view from the car's orientation (columns right,
// forward, up) turned by the head's yaw, pitch and roll: V = B Rz(yaw) Rxy(pitch, roll).
// Rows of the result: the view's right, up and forward axes in world coordinates.
void InCarViewRotation(const float basis[3][3], float yaw, float pitch, float roll, FxMatrix& out);
