// Smooth view motion and the layout editor's camera controls. Seven motion profiles carry the
// current view (CurrentView) from where it stands to where the editor put it, instead of
// letting it jump; the arrow keys and the mouse move the view; and the mouse pointer picks a
// point on a horizontal plane.
//
// Units: the view's eye in 16.16 metres and back as a 16.16 unit vector from the scene towards
// the eye; the profiles hold back in units of 1.0 = 65536, the eye in metres and the roll in
// radians. Angles of the view are 16-bit (65536 = one turn).
#pragma once

#include <cstdint>

#include "core/fixed.h"
#include "core/motion.h"

// back x, y, z, eye x, y, z, roll.
enum : int {
    VIEW_MOTION_BACK = 0,
    VIEW_MOTION_EYE = 3,
    VIEW_MOTION_ROLL = 6,
    VIEW_MOTION_PROFILES = 7,
};
extern MotionProfile ViewMotion[VIEW_MOTION_PROFILES];

// What the camera controls read of the settings; the program copies them from cfg.txt at
// start-up and when a race begins.
struct EditorViewSettings {
    float softTime = 0.3f;      // "Editor Soft ": seconds of one glide
    float viewWidth = 1.1547f;  // 2 tan(FOV / 2) of the editor's view ("Editor FOV ")
    int interfaceFlags = 0;     // "Screen Flags ": bit 0x10 turns the mouse look round
};
extern EditorViewSettings EditorViewConfig;

// The layout editor's side of its view, which the editor writes and the controls read.
enum : int {
    EDITOR_VIEW_GROUND = 1,  // a ground-level view that never looks above the horizon
    EDITOR_VIEW_TOP = 2,
};
// The editor's drag state: the left button pans the view while it is none or the view's own;
// any other value is a drag of the editor's that holds the view.
enum : int {
    EDITOR_DRAG_NONE = 0,
    EDITOR_DRAG_VIEW = 1,
};
struct EditorViewState {
    int viewMode = EDITOR_VIEW_GROUND;
    int32_t pickHeight = 0;  // 16.16 m: the plane the pointer picks on
    int dragState = EDITOR_DRAG_NONE;
};
extern EditorViewState EditorView;

// Filled at start-up by the program: whether the replay is paused (then the view stands still
// and the eye is the view's own). Empty: never paused.
struct EditorViewHookTable {
    int (*replayPaused)() = nullptr;
};
extern EditorViewHookTable EditorViewHooks;

// Rebuilds back from the view's heading and pitch and sets every profile at rest on the view.
void ResetViewMotion();
// The caller has written the wanted eye, heading, pitch and roll into the view: the profiles
// start towards them over EditorViewConfig.softTime, and the view goes back to where the
// profiles stand (StoreViewFromFloat); the steps that follow carry it to the wanted place.
void StartViewMotion();
// Advances every profile by dt seconds. The simulation step calls it with 0.01 while the
// layout editor is open and the replay is not paused.
void StepViewMotion(float dt);
// Writes the profiles' values into the view: back (normalised), eye and roll. The editor calls
// it each frame before it builds the view matrix.
void StoreViewFromFloat();
// The eye and back the controls work from: the view's own in the top view and while the
// replay is paused, else where the profiles are heading. back may be null.
void GetEyePosition(FxVector& eye, FxVector* back);
// The eye profiles' rates, m/s.
void GetEyeMotionRate(float out[3]);

// The arrow keys held in one frame and the real time the frame took.
struct FreeCameraKeys {
    int up = 0, down = 0, left = 0, right = 0;
    int ctrl = 0;
    int frameMs = 0;  // real milliseconds since the previous frame
};
// Moves the view's eye for one frame at speed (16.16 m/s) along the horizontal look direction
// and to its right; in the top view faster the higher the eye is, and with Ctrl the eye climbs
// (up: x4 a second) or sinks (down: /4 a second) instead.
void MoveFreeCamera(int32_t speed, const FreeCameraKeys& keys);

// The mouse in one frame, as the window reports it.
struct EditorMouse {
    int dx = 0, dy = 0;       // pixels since the previous frame
    int left = 0, right = 0;  // buttons held
    int wheel = 0;            // 0 none, 1 a step away from the user, 2 towards
    int ctrl = 0;             // Ctrl held
    int x = 0, y = 0;         // the pointer, back-buffer pixels
    int bufferHeight = 0;     // back-buffer height, pixels
};
// The right button alone turns the view (heading and pitch; nothing with Ctrl); in the top
// view both buttons dragged up or down, and the wheel, zoom along the view axis; the left
// button drags the ground under the pointer. No button and no wheel ends the drag. Writes the
// view; the caller glides to it (StartViewMotion) or builds its matrix.
void EditorMouseView(const EditorMouse& mouse);

// Right, up and look (minus back) of the view as float unit vectors.
struct ViewBasis {
    float right[3], up[3], look[3];
};
void GetViewBasis(ViewBasis& out);

// The point of the horizontal plane at the pick height under the pointer (x, y in back-buffer
// pixels of a buffer bufferHeight high): 0 when the pointer is left or right of the view or
// its ray does not point down by more than 0.02.
int PickGroundPoint(FxVector& out, int x, int y, int bufferHeight);
// The same on the plane at height (16.16 m): the pick height is set for the call and is 0
// afterwards.
int PickGroundPointAt(FxVector& out, int32_t height, int x, int y, int bufferHeight);
