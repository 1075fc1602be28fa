/*
 * Turns editor input into camera movement. Key and mouse handlers write a wanted eye, heading and
 * pitch into the current view; StartViewMotion takes that as the target of seven shared motion
 * profiles and puts the view back where the profiles stand. StepViewMotion then advances the
 * profiles and StoreViewFromFloat copies them into the view. Handlers work from GetEyePosition,
 * which normally returns the targets, so input during a glide adds to the wanted place and not to
 * a halfway one.
 */
#include "render/viewmotion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render/view.h"

MotionProfile ViewMotion[VIEW_MOTION_PROFILES] = {};
EditorViewSettings EditorViewConfig;
EditorViewState EditorView;
EditorViewHookTable EditorViewHooks;

namespace {

constexpr float kFxOne = 65536.0f;
// 16-bit angle units to radians and back.
constexpr float kAngleToRadians = 0.00009587728f;
// The two factors multiply to almost exactly 1, so a roll survives the trip through radians: 32767
// comes back as about 32767.001 and rounds to itself.
constexpr float kRadiansToAngle = 10430.0f;
// Mouse look: angle units per pixel; pitch stays short of straight up or down (85 degrees).
constexpr int kHeadingPerPixel = 36;
constexpr int kPitchPerPixel = 18;
constexpr int kPitchLimit = 15474;
constexpr int kInvertMouseFlag = 0x10;  // "Screen Flags "
// A top view looking nearly level (|back.z| at most 1/128) has no useful view axis to zoom
// along.
constexpr int32_t kZoomMinBackZ = 512;
// The two wheel factors nearly cancel (61680 * 1.0625 = 65535), so a step closer and a step back
// return the eye to almost the same distance.
constexpr float kWheelCloser = 61680.0f / 65536.0f;
constexpr float kWheelFarther = 1.0625f;
// Bounds how far away a pick can land: from 10 m above the plane, a ray falling by 0.02 per unit
// reaches it about 500 m off.
constexpr float kPickMinDown = -0.02f;

bool ViewStandsStill()
{
    return EditorView.viewMode == EDITOR_VIEW_TOP ||
           (EditorViewHooks.replayPaused && EditorViewHooks.replayPaused());
}

// A 16.16 value from a double, rounded and held inside the 32-bit range.
int32_t FxFromDouble(double v)
{
    // Only NaN differs from itself; it becomes 0 because converting it to an integer is undefined.
    if (!(v == v))
        return 0;
    v = std::clamp(std::round(v), double(INT32_MIN), double(INT32_MAX));
    return int32_t(v);
}

void ViewValues(float out[VIEW_MOTION_PROFILES])
{
    const ViewRecord& v = *CurrentView;
    for (int i = 0; i < 3; i++) {
        out[VIEW_MOTION_BACK + i] = float(v.back[i]) / kFxOne;
        out[VIEW_MOTION_EYE + i] = float(v.eye[i]) / kFxOne;
    }
    out[VIEW_MOTION_ROLL] = float(v.roll) * kAngleToRadians;
}

}  // namespace

void ResetViewMotion()
{
    UpdateViewMatrix();
    float values[VIEW_MOTION_PROFILES];
    ViewValues(values);
    for (int i = 0; i < VIEW_MOTION_PROFILES; i++)
        MotionProfileInit(ViewMotion[i], values[i], 0.0f);
}

void StartViewMotion()
{
    // Back must be rebuilt from the new heading and pitch before the values are read as targets.
    UpdateViewMatrix();
    float values[VIEW_MOTION_PROFILES];
    ViewValues(values);
    for (int i = 0; i < VIEW_MOTION_PROFILES; i++)
        MotionProfileStart(ViewMotion[i], values[i], 0.0f, EditorViewConfig.softTime);
    // Has to come last, since it overwrites the wanted eye, back and roll. Heading and pitch are
    // not restored, so they already hold the wanted angles during the glide.
    StoreViewFromFloat();
}

void StepViewMotion(float dt)
{
    // Steps of 0.01 s summed in floats fall just short of the motion time (thirty make
    // 0.29999998 s, not 0.3), which would leave the view one step short of its place: a
    // remainder under a hundredth of the step counts as arrived.
    const float slack = dt * 0.01f;
    for (MotionProfile& p : ViewMotion) {
        // With dt 0.01 and 0.01000002 s left, the remainder after the step is below the 0.0001
        // slack, so the step is lengthened to 0.0101. Profiles already finished get the plain dt.
        const bool arriving = p.elapsed < p.duration && p.duration - p.elapsed - dt < slack;
        MotionProfileStep(p, arriving ? dt + slack : dt);
    }
}

void StoreViewFromFloat()
{
    ViewRecord& v = *CurrentView;
    FxVector back = {RoundToInt(ViewMotion[VIEW_MOTION_BACK].value * kFxOne),
                     RoundToInt(ViewMotion[VIEW_MOTION_BACK + 1].value * kFxOne),
                     RoundToInt(ViewMotion[VIEW_MOTION_BACK + 2].value * kFxOne)};
    // The components glide separately, so back shortens on the way: halfway from (1, 0, 0) to (0,
    // 1, 0) its length is about 0.71.
    FxNormalise(back);
    v.back[0] = back.x;
    v.back[1] = back.y;
    v.back[2] = back.z;
    for (int i = 0; i < 3; i++)
        v.eye[i] = FxFromFloat(ViewMotion[VIEW_MOTION_EYE + i].value);
    v.roll = int16_t(RoundToInt(ViewMotion[VIEW_MOTION_ROLL].value * kRadiansToAngle));
}

void GetEyePosition(FxVector& eye, FxVector* back)
{
    const ViewRecord& v = *CurrentView;
    if (ViewStandsStill()) {
        eye = {v.eye[0], v.eye[1], v.eye[2]};
        if (back)
            *back = {v.back[0], v.back[1], v.back[2]};
        return;
    }
    eye = {FxFromFloat(ViewMotion[VIEW_MOTION_EYE].target),
           FxFromFloat(ViewMotion[VIEW_MOTION_EYE + 1].target),
           FxFromFloat(ViewMotion[VIEW_MOTION_EYE + 2].target)};
    if (back)
        *back = {RoundToInt(ViewMotion[VIEW_MOTION_BACK].target * kFxOne),
                 RoundToInt(ViewMotion[VIEW_MOTION_BACK + 1].target * kFxOne),
                 RoundToInt(ViewMotion[VIEW_MOTION_BACK + 2].target * kFxOne)};
}

void GetEyeMotionRate(float out[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = ViewMotion[VIEW_MOTION_EYE + i].rate;
}

void MoveFreeCamera(int32_t speed, const FreeCameraKeys& keys)
{
    ViewRecord& v = *CurrentView;
    const double dt = double(keys.frameMs) * 0.001;
    FxVector e, b;
    GetEyePosition(e, &b);
    if (keys.ctrl) {
        if (EditorView.viewMode != EDITOR_VIEW_TOP)
            return;
        if (keys.up)
            v.eye[2] = FxFromDouble(double(e.z) * std::pow(4.0, dt));
        else if (keys.down)
            v.eye[2] = FxFromDouble(double(e.z) * std::pow(0.25, dt));
        return;
    }
    const int mx = (keys.right ? 1 : 0) - (keys.left ? 1 : 0);
    const int my = (keys.up ? 1 : 0) - (keys.down ? 1 : 0);
    if (mx == 0 && my == 0)
        return;
    double s = double(speed);  // 16.16 m/s
    if (EditorView.viewMode == EDITOR_VIEW_TOP)
        s *= std::max(1.0, std::fabs(2.0 * double(e.z) / double(kFxOne)));
    // Dropping z and normalising keeps the ground speed the same however steeply the view looks
    // down.
    FxVector f = {-b.x, -b.y, 0};
    FxNormalise(f);
    FxVector r = {f.y, -f.x, 0};
    FxNormalise(r);
    // Distances for this frame in 16.16 m, held in 64 bits so that the products with the unit
    // vectors do not overflow before the shift.
    const int64_t kf = FxFromDouble(s * my * dt);
    const int64_t kr = FxFromDouble(s * mx * dt);
    v.eye[0] = FxWrapAdd(e.x, int32_t((f.x * kf >> 16) + (r.x * kr >> 16)));
    v.eye[1] = FxWrapAdd(e.y, int32_t((f.y * kf >> 16) + (r.y * kr >> 16)));
    v.eye[2] = e.z;
}

void EditorMouseView(const EditorMouse& m)
{
    ViewRecord& v = *CurrentView;
    const bool top = EditorView.viewMode == EDITOR_VIEW_TOP;
    if (m.right && !m.left) {
        if (m.ctrl)
            return;
        int dx = m.dx, dy = m.dy;
        if (EditorViewConfig.interfaceFlags & kInvertMouseFlag) {
            dx = -dx;
            dy = -dy;
        }
        // Heading wraps round the full turn, while pitch is clamped below. A drag of 100 pixels
        // turns 3600 units, just under 20 degrees.
        v.heading = int16_t(uint16_t(v.heading + dx * kHeadingPerPixel));
        const int pitch = int16_t(uint16_t(v.pitch - dy * kPitchPerPixel));
        const int lowest = EditorView.viewMode == EDITOR_VIEW_GROUND ? 0 : -kPitchLimit;
        v.pitch = int16_t(std::clamp(pitch, lowest, kPitchLimit));
        return;
    }
    if (!m.left && !m.wheel) {
        EditorView.dragState = EDITOR_DRAG_NONE;
        return;
    }
    if (top && (m.right || m.wheel)) {
        if (std::abs(v.back[2]) <= kZoomMinBackZ)
            return;
        double factor;
        if (m.wheel == 1)
            factor = kWheelCloser;
        else if (m.wheel != 0)
            factor = kWheelFarther;
        else if (m.bufferHeight > 0)
            factor = double(m.bufferHeight + 3 * m.dy) / double(m.bufferHeight);
        else
            return;
        // The eye's distance from the ground along the view axis, m, scaled by the factor.
        const double d = double(v.eye[2]) / double(v.back[2]);
        // Moving along back by this much scales the eye's height by the factor and keeps the point
        // at height 0 on the view axis fixed. With the eye at 100 m, back.z 0.5 and factor 1.1, d
        // is 200 and the change 20 m, which raises the eye to 110 m.
        const double change = d * factor - d;
        for (int i = 0; i < 3; i++)
            v.eye[i] = FxWrapAdd(v.eye[i], FxFromDouble(double(v.back[i]) * change));
        return;
    }
    if (!m.left)
        return;  // a wheel step outside the top view
    if (EditorView.dragState != EDITOR_DRAG_NONE && EditorView.dragState != EDITOR_DRAG_VIEW)
        return;
    FxVector before, now;
    if (!PickGroundPoint(before, m.x - m.dx, m.y - m.dy, m.bufferHeight)) {
        EditorView.dragState = EDITOR_DRAG_NONE;
        return;
    }
    if (!PickGroundPoint(now, m.x, m.y, m.bufferHeight))
        return;
    FxVector e;
    GetEyePosition(e, nullptr);
    // The eye moves opposite to the pointer's ground movement, which keeps the grabbed point under
    // the pointer: if the pick went from x = 10 m to 12 m, the eye goes 2 m towards negative x.
    v.eye[0] = FxWrapSub(e.x, FxWrapSub(now.x, before.x));
    v.eye[1] = FxWrapSub(e.y, FxWrapSub(now.y, before.y));
}

void GetViewBasis(ViewBasis& out)
{
    const ViewRecord& v = *CurrentView;
    for (int i = 0; i < 3; i++)
        out.look[i] = -float(v.back[i]) / kFxOne;
    // Look crossed with world up, so right stays horizontal and the view's roll plays no part.
    // Looking along (0, 1, 0) gives right (1, 0, 0) and up (0, 0, 1).
    out.right[0] = out.look[1];
    out.right[1] = -out.look[0];
    out.right[2] = 0.0f;
    // Straight up or down the view has no right of its own; it is left zero.
    const float len = std::sqrt(out.right[0] * out.right[0] + out.right[1] * out.right[1]);
    if (len > 0.0f) {
        out.right[0] /= len;
        out.right[1] /= len;
    }
    const float* r = out.right;
    const float* l = out.look;
    out.up[0] = r[1] * l[2] - r[2] * l[1];
    out.up[1] = r[2] * l[0] - r[0] * l[2];
    out.up[2] = r[0] * l[1] - r[1] * l[0];
}

int PickGroundPoint(FxVector& out, int x, int y, int bufferHeight)
{
    const int left = ViewLeftPixel, right = ViewRightPixel;
    if (x < left || x > right || right <= left)
        return 0;
    FxVector e;
    GetEyePosition(e, nullptr);
    // Metres per pixel on a plane 1 m ahead, used for both axes. At the default width 1.1547 the
    // view's edge lies 0.577 m off centre, 30 degrees to the side.
    const float k = EditorViewConfig.viewWidth / float(right - left);
    float ray[3] = {(float(x) - float(left + right) / 2.0f) * k,
                    (float(bufferHeight) / 2.0f - float(y)) * k, 1.0f};
    const float len = std::sqrt(ray[0] * ray[0] + ray[1] * ray[1] + 1.0f);
    for (float& c : ray)
        c /= len;
    ViewBasis basis;
    GetViewBasis(basis);
    float world[3];
    for (int i = 0; i < 3; i++)
        world[i] = ray[0] * basis.right[i] + ray[1] * basis.up[i] + ray[2] * basis.look[i];
    const float down = world[2];
    // Written as a negated test so that a NaN ray is refused too.
    if (!(down < kPickMinDown))
        return 0;
    const double drop = double(e.z) - double(EditorView.pickHeight);  // 16.16
    // Down is negative, so subtracting moves along the ray: 10 m above the plane with ray (0.6, 0,
    // -0.8), the quotient is -7.5 and the point lies 7.5 m towards positive x.
    out.x = FxWrapSub(e.x, FxFromDouble(double(world[0]) * drop / double(down)));
    out.y = FxWrapSub(e.y, FxFromDouble(double(world[1]) * drop / double(down)));
    out.z = EditorView.pickHeight;
    return 1;
}

int PickGroundPointAt(FxVector& out, int32_t height, int x, int y, int bufferHeight)
{
    // PickGroundPoint reads its plane from this shared field, which is cleared after a miss as
    // well, so later view drags pick at height 0.
    EditorView.pickHeight = height;
    const int ok = PickGroundPoint(out, x, y, bufferHeight);
    EditorView.pickHeight = 0;
    return ok;
}
