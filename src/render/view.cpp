// The 3D view: the 16.16 view transform the culling and world code use, its float copy for
// the device, the projection and the sphere clip test.
#include "render/view.h"

#include <cmath>
#include <cstring>

#include "core/matrix3.h"
#include "platform/gfx/d3dx.h"
#include "platform/gfx/device.h"
#include "render/batch3d.h"
#include "render/colour.h"
#include "render/device.h"
#include "render/statecache.h"

// Turns a camera record into the fixed-point view matrix, the clip planes and the transforms sent
// to the device. InitViewRecord fills a record and makes it current, UpdateViewMatrix derives its
// back vector from heading and pitch, and BuildViewMatrix makes the rotation from that vector.
// SetViewProjection has to come after these, because it turns the sun and up directions with that
// rotation and builds the float matrix from it. ClipTest and ProjectToScreen then work from the
// stored results, so they answer for the last view set up.
ViewRecord MainView;
ViewRecord* CurrentView = &MainView;
ViewTransformFx ViewMatrixFx = {{{{65536, 0, 0}, {0, 65536, 0}, {0, 0, 65536}}}, {0, 0, 0}};
float ViewMatrixF[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Unit normals in 16.16 view space that point into the view. The planes pass through the eye, so
// they need no distance term.
int32_t ViewPlanes[4][3];
int32_t OrthoViewScale = 0;
int ViewTopRow = 0, ViewBottomRow = 0, ViewLeftPixel = 0, ViewRightPixel = 0;
float ViewRectWidth = 1.0f, ViewRectHeight = 1.0f, ViewRectCentreX = 0.0f, ViewRectCentreY = 0.0f;
uint8_t ViewGroundTerms[3];
int32_t ViewSkyTerms[3];
int MirroredDrawing = 1;
float DrawLodFactor = 1.0f;

namespace {

float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float viewTransform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float worldTransform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float worldInverse[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// The last values given to SetProjection, kept so that SetOrthoProjection can use the same width
// and depth range.
float lastWidthFactor = 2.0f, lastNear = 0.25f, lastFar = 4160.0f;
int viewportWidth = 0, viewportHeight = 0;

// Without a Device nothing is sent, but the callers have already stored their own copy, so the
// Current... functions still answer correctly.
void SendTransform(uint32_t state, const float m[16])
{
    if (!Device)
        return;
    GfxMatrix g;
    std::memcpy(g.m, m, sizeof g.m);
    Device->SetTransform(state, &g);
}

void ApplyRotation(const int32_t v[3], int32_t out[3])
{
    FxVector r;
    FxMatrixApply(ViewMatrixFx.rotation, FxVector{v[0], v[1], v[2]}, r);
    out[0] = r.x;
    out[1] = r.y;
    out[2] = r.z;
}

// The depth part arrives in 64 bits and is limited before it is narrowed, since a plain cast could
// flip its sign and turn the plane round.
void NormalisedPlane(int32_t out[3], int32_t x, int32_t y, int64_t z)
{
    // The side widths come from at most a few hundred metres of view at 1 m.
    if (z > INT32_MAX)
        z = INT32_MAX;
    if (z < INT32_MIN)
        z = INT32_MIN;
    FxVector v{x, y, int32_t(z)};
    FxNormalise(v);
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

}  // namespace

// Resets the whole record first, so nothing from an earlier view survives, and then makes it the
// current one. The given back vector holds until UpdateViewMatrix replaces it with one made from
// heading and pitch.
void InitViewRecord(ViewRecord& view, const int32_t eye[3], const int32_t back[3], float fovWidth,
                    const float sunDir[3])
{
    view = ViewRecord{};
    for (int i = 0; i < 3; i++) {
        view.eye[i] = eye[i];
        view.back[i] = back[i];
    }
    view.fovWidth = FxFromFloat(fovWidth);
    FxVector sun;
    FxNormaliseTo(FxVector{FxFromFloat(sunDir[0]), FxFromFloat(sunDir[1]), FxFromFloat(sunDir[2])},
                  sun);
    view.sunDir[0] = sun.x;
    view.sunDir[1] = sun.y;
    view.sunDir[2] = sun.z;
    for (int i = 0; i < 3; i++) {
        view.sunColour[i] = 255;
        view.sunColourScaled[i] = 255;
        view.skyColourScaled[i] = 255;
    }
    view.reflectionScale = 1.0f;
    // 0xe800 read as a signed 16-bit number, which is -6144.
    view.heading = int16_t(0xe800 - 0x10000);
    view.pitch = 0x0c00;
    view.roll = 0;
    CurrentView = &view;
}

void InitViewRecord(const int32_t eye[3], const int32_t back[3], float fovWidth,
                    const float sunDir[3])
{
    InitViewRecord(MainView, eye, back, fovWidth, sunDir);
}

void SetViewColours(uint32_t ground, uint32_t sky)
{
    ViewRecord& v = *CurrentView;
    for (int i = 0; i < 3; i++) {
        // Colours are packed as 0xRRGGBB: i = 0 shifts by 16 for red, i = 2 by 0 for blue.
        v.groundColour[i] = uint8_t(ground >> (16 - 8 * i));
        v.skyColour[i] = uint8_t(sky >> (16 - 8 * i));
    }
    // Passes the sun colour through unchanged, so that the ground and sky terms are worked out
    // again from the new colours.
    SetViewLightColours(uint32_t(v.sunColour[0]) << 16 | uint32_t(v.sunColour[1]) << 8 |
                        v.sunColour[2]);
}

uint32_t ViewGroundClearColour()
{
    const ViewRecord& v = *CurrentView;
    return ColourPacker(v.groundColour[0], v.groundColour[1], v.groundColour[2]);
}

void SetViewLightColours(uint32_t sun)
{
    ViewRecord& v = *CurrentView;
    for (int i = 0; i < 3; i++) {
        v.sunColour[i] = uint8_t(sun >> (16 - 8 * i));
        v.sunColourScaled[i] = v.sunColour[i];
        v.skyColourScaled[i] = v.skyColour[i];
        // Scaled so that 200 counts as full: ground 100 gives 127, and 220 would give 280 and is
        // held at 255.
        int ground = v.groundColour[i] * 255 / 200;
        ViewGroundTerms[i] = uint8_t(ground >= 255 ? 255 : ground);
        // The sky's difference from the ground, which may be negative: sky 180 over ground 100
        // gives 102, sky 50 over ground 100 gives -63.
        ViewSkyTerms[i] = (v.skyColourScaled[i] - int32_t(v.groundColour[i])) * 255 / 200;
    }
}

void UpdateViewMatrix()
{
    ViewRecord& v = *CurrentView;
    FxMatrix m;
    FxHeadingPitch(m, v.heading, v.pitch);
    FxVector back;
    // The back vector is the unit Y axis turned by heading and pitch.
    FxMatrixApply(m, FxVector{0, 65536, 0}, back);
    v.back[0] = back.x;
    v.back[1] = back.y;
    v.back[2] = back.z;
}

// Builds three perpendicular rows from the back vector: right, up, and forward, which is back
// negated. The back vector must have length 65536 or the rows are not unit length. For back (0, 1,
// 0) they are (-1, 0, 0), (0, 0, 1) and (0, -1, 0).
void BuildViewMatrix()
{
    const ViewRecord& v = *CurrentView;
    int64_t dx = v.back[0], dy = v.back[1], dz = v.back[2];
    // The length of back in the ground plane. It is zero when looking straight up or down, where
    // no right direction follows from it; the previous matrix then stays and the divisions below
    // are avoided.
    int64_t g = IntLength2(v.back[0], v.back[1]);
    if (g == 0)
        return;
    int64_t hx = (dx << 16) / g, hy = (dy << 16) / g;
    int32_t(&r)[3][3] = ViewMatrixFx.rotation.m;
    r[0][0] = int32_t(-hy);
    r[0][1] = int32_t(hx);
    r[0][2] = 0;
    r[1][0] = int32_t((-hx * dz) >> 16);
    r[1][1] = int32_t((-hy * dz) >> 16);
    r[1][2] = int32_t(g);
    r[2][0] = int32_t((-hx * g) >> 16);
    r[2][1] = int32_t((-hy * g) >> 16);
    r[2][2] = int32_t(-dz);
    int64_t ex = v.eye[0], ey = v.eye[1], ez = v.eye[2];
    // The origin is minus the eye measured along each of the three rows above; u is the eye's
    // distance along the level part of back.
    int64_t u = (hx * ex + hy * ey) >> 16;
    ViewMatrixFx.origin[0] = int32_t((hy * ex - hx * ey) >> 16);
    ViewMatrixFx.origin[1] = int32_t((dz * u - g * ez) >> 16);
    ViewMatrixFx.origin[2] = int32_t((g * u + dz * ez) >> 16);
    if (v.roll != 0) {
        FxMatrix rz;
        FxRotationZ(rz, v.roll);
        FxMatrixMultiply(rz, ViewMatrixFx.rotation, ViewMatrixFx.rotation);
    }
}

// Takes a as the width seen at distance 1. The viewport size must be set before the call, because
// the height follows from it: a = 2 at 640 x 480 gives 1.0 across and 1.333 down.
void SetProjection(float a, float nearZ, float farZ, float ox, float oy)
{
    GfxMatrix m;
    D3DXMatrixPerspectiveFovLH(&m, 1.0f, 1.0f, nearZ, farZ);
    float aspect = viewportHeight == 0 ? 1.0f : float(viewportWidth) / float(viewportHeight);
    // D3DX supplies the depth terms, and the two scales are replaced here.
    m.m[0][0] = 2.0f / a;
    m.m[1][1] = 2.0f * aspect / a;
    // These terms are multiplied by depth and then divided by it again, so they shift the picture
    // by the same amount at every distance.
    m.m[2][0] = ox;
    m.m[2][1] = oy;
    std::memcpy(projection, m.m, sizeof projection);
    lastWidthFactor = a;
    lastNear = nearZ;
    lastFar = farZ;
    SendTransform(D3DTS_PROJECTION, projection);
}

void SetOrthoProjection(float s)
{
    float hf = viewportWidth == 0 ? 1.0f : float(viewportHeight) / float(viewportWidth);
    GfxMatrix m;
    D3DXMatrixOrthoLH(&m, lastWidthFactor * s, lastWidthFactor * s * hf, lastNear, lastFar);
    std::memcpy(projection, m.m, sizeof projection);
    SendTransform(D3DTS_PROJECTION, projection);
}

// Sets the viewport, the projection, the clip planes and the view matrix together, so that culling
// and drawing agree. x1 and y1 are exclusive.
void SetViewProjection(int x0, int y0, int x1, int y1, float ox, float oy, float f, float zoom)
{
    ViewRecord& v = *CurrentView;
    ViewTopRow = y0;
    ViewBottomRow = y1;
    ViewLeftPixel = x0;
    ViewRightPixel = x1;
    int w = x1 - x0, h = y1 - y0;
    viewportWidth = w;
    viewportHeight = h;
    SetViewportRect(x0, y0, w, h);

    if (OrthoViewScale != 0) {
        // Called for the width, near and far values it records; the perspective matrix itself is
        // replaced at once by the next call. A scale of 10.0 shows a width of 20.
        SetProjection(2.0f, 0.0f, 1024.0f, ox, oy);
        SetOrthoProjection(float(OrthoViewScale) / 65536.0f);
    } else {
        // The near plane moves closer as zoom grows: zoom 2 puts it at 0.125. Zoom must not be
        // zero.
        SetProjection(f, 0.25f / zoom, 4160.0f, ox, oy);
    }
    v.centreX = x0 + RoundToInt((ox + 1.0f) * 0.5f * float(w));
    v.centreY = y0 + RoundToInt((oy + 1.0f) * 0.5f * float(h));
    if (w == 0) {
        // An empty viewport gets a width of 2.0, which avoids dividing by zero; the planes below
        // have fallbacks for the same reason.
        v.fovWidth = v.fovHeight = 2 * 65536;
    } else {
        v.fovWidth = RoundToInt(f * 65536.0f);
        v.fovHeight = int32_t(int64_t(v.fovWidth) * h / w);
    }
    v.halfWidth = f * 0.5f;
    // Pixels per unit of width at distance 1: 640 pixels with a width of 2.0 give 320.
    v.pixelScale = v.fovWidth == 0 ? 0 : int32_t((int64_t(w) << 16) / v.fovWidth);
    ApplyRotation(v.sunDir, v.sunDirView);
    const int32_t up[3] = {0, 0, 65536};
    ApplyRotation(up, v.upView);

    if (w == 0) {
        NormalisedPlane(ViewPlanes[0], 65536, 0, 65536);
        NormalisedPlane(ViewPlanes[1], -65536, 0, 65536);
    } else {
        // The depth part is how far the view reaches to this side at distance 1. With a width of
        // 2.0 and a central axis it is 1.0, so the normal becomes (0.707, 0, 0.707), a plane at 45
        // degrees.
        NormalisedPlane(ViewPlanes[0], 65536, 0, int64_t(v.fovWidth) * (v.centreX - x0) / w);
        NormalisedPlane(ViewPlanes[1], -65536, 0, int64_t(v.fovWidth) * (x1 - v.centreX) / w);
    }
    if (h == 0) {
        NormalisedPlane(ViewPlanes[2], 0, 65536, 65536);
        NormalisedPlane(ViewPlanes[3], 0, -65536, 65536);
    } else {
        NormalisedPlane(ViewPlanes[2], 0, 65536, int64_t(v.fovHeight) * (y1 - v.centreY) / h);
        NormalisedPlane(ViewPlanes[3], 0, -65536, int64_t(v.fovHeight) * (v.centreY - y0) / h);
    }

    float rot[16], t[16];
    Matrix4Identity(rot);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            rot[i * 4 + j] = float(ViewMatrixFx.rotation.m[j][i]) / 65536.0f;
    Matrix4Identity(t);
    for (int i = 0; i < 3; i++)
        t[12 + i] = -float(v.eye[i]) / 65536.0f;
    if (OrthoViewScale != 0)
        for (int i = 0; i < 3; i++)
            t[12 + i] += 128.0f * float(ViewMatrixFx.rotation.m[2][i]) / 65536.0f;
    // Translation comes first, so the rotation turns points about the eye.
    Matrix4Multiply(ViewMatrixF, t, rot);
    SetViewTransform(ViewMatrixF);
    ResetWorldTransform();
}

void SetViewportFromRect(float fovWidth)
{
    float w = float(DeviceSurfaceWidth), h = float(DeviceSurfaceHeight);
    // The centre runs from -1 to 1 and the width is a fraction of the surface. On 640 pixels a
    // width of 0.5 centred at -0.5 covers 0..320, and centred at 0.5 it covers 320..640, so two
    // halves meet without a gap.
    float fx0 = w / 2 * (ViewRectCentreX + 1) - w * ViewRectWidth / 2;
    float fy0 = h / 2 * (ViewRectCentreY + 1) - h * ViewRectHeight / 2;
    int x0 = RoundToInt(fx0), x1 = RoundToInt(fx0 + w * ViewRectWidth);
    int y0 = RoundToInt(fy0), y1 = RoundToInt(fy0 + h * ViewRectHeight);
    if (x0 <= 0)
        x0 = 0;
    if (y0 <= 0)
        y0 = 0;
    if (x1 > DeviceSurfaceWidth)
        x1 = DeviceSurfaceWidth;
    if (y1 > DeviceSurfaceHeight)
        y1 = DeviceSurfaceHeight;
    // The same value serves as width and as zoom, so a wider view also brings the near plane
    // closer.
    SetViewProjection(x0, y0, x1, y1, 0, 0, fovWidth, fovWidth);
}

// Gives the position as -1..1 over the whole surface, not over the view's rectangle, with y
// growing downwards.
int ProjectToScreen(const FxVector& p, float* x, float* y)
{
    const ViewRecord& view = *CurrentView;
    FxVector d{FxWrapSub(p.x, view.eye[0]), FxWrapSub(p.y, view.eye[1]),
               FxWrapSub(p.z, view.eye[2])};
    FxVector v;
    FxMatrixApply(ViewMatrixFx.rotation, d, v);
    if (v.z < VIEW_NEAR)
        return 0;
    float W = float(DeviceSurfaceWidth), H = float(DeviceSurfaceHeight);
    if (W <= 0 || H <= 0)
        return 0;
    // Dividing by depth times half the width puts the view's left and right edges at -1 and 1.
    float s = 1.0f / (float(v.z) / 65536.0f * view.halfWidth);
    float sx = float(v.x) / 65536.0f * s;
    float sy = -float(v.y) / 65536.0f * s * W / H;
    // Written as a negated range test so that a NaN is refused as well.
    if (!(sx >= -1.0f && sx <= 1.0f))
        return 0;
    float L = float(ViewLeftPixel), R = float(ViewRightPixel);
    // Moves from the view's range to the surface's. For a view over pixels 320..640 of 640 the
    // centre is 0.5 and the half width 0.5, so 1 stays 1 and -1 becomes 0.
    sx = (L + R) / W - 1.0f + sx * (R - L) / W;
    sy = sy * (R - L) / W;
    *x = sx;
    *y = sy;
    // By now x and y have been written even if the answer is 0; the earlier returns leave them
    // untouched.
    return (sy >= -1.0f && sy < 1.0f) ? 1 : 0;
}

// Tests a sphere given in 16.16 view space. The result is CLIP_OUTSIDE or the bits of the planes
// it may still cross, with 0 for a sphere wholly inside.
int ClipTest(const FxVector& p, int32_t r)
{
    if (int64_t(p.z) + r < VIEW_NEAR)
        return CLIP_OUTSIDE;
    int flags = 0x3f;
    if (int64_t(p.z) - r > VIEW_NEAR)
        flags &= ~1;
    // The far limit looks at the centre alone and ignores the radius, so its bit is cleared for
    // everything that passes.
    if (p.z > VIEW_FAR)
        return CLIP_OUTSIDE;
    flags &= ~2;
    // ViewPlanes order: left, right, bottom, top.
    static const int bits[4] = {4, 8, 0x20, 0x10};
    for (int i = 0; i < 4; i++) {
        if (!(flags & bits[i]))
            continue;
        const int32_t* n = ViewPlanes[i];
        // The distance to the plane, positive inside. With normal (0.707, 0, 0.707) a centre at
        // (-2, 0, 1) gives -0.707: radius 0.5 is outside, while radius 1 crosses and keeps its
        // bit.
        int64_t d = (int64_t(n[0]) * p.x + int64_t(n[1]) * p.y + int64_t(n[2]) * p.z) >> 16;
        if (d < -int64_t(r))
            return CLIP_OUTSIDE;
        if (d > r)
            flags &= ~bits[i];
    }
    return flags;
}

// Swaps the face that is culled, for drawing with mirrored winding. A second call undoes the
// first, so calls must come in pairs.
void FlipCullMode()
{
    MirroredDrawing ^= 1;
    SetRenderStateCached(D3DRS_CULLMODE, MirroredDrawing ? D3DCULL_CCW : D3DCULL_CW);
}

// ---- transforms ----

void ResetWorldTransform()
{
    Matrix4Identity(worldTransform);
    Matrix4Identity(worldInverse);
    SendTransform(D3DTS_WORLD, worldTransform);
}

void SetWorldTransform(const float m[16])
{
    std::memcpy(worldTransform, m, sizeof worldTransform);
    // A matrix that cannot be inverted leaves the identity as its inverse, not the inverse of an
    // earlier transform.
    if (!Matrix4Invert(worldInverse, m))
        Matrix4Identity(worldInverse);
    SendTransform(D3DTS_WORLD, worldTransform);
}

const float* CurrentWorldTransform()
{
    return worldTransform;
}

const float* CurrentWorldInverse()
{
    return worldInverse;
}

// Changes only the transform used for drawing. ViewMatrixFx and ViewMatrixF keep the camera, so
// culling is unaffected and the caller can put the old transform back.
void ResetViewTransform()
{
    Matrix4Identity(viewTransform);
    SendTransform(D3DTS_VIEW, viewTransform);
}

void SetViewTransform(const float matrix[16])
{
    std::memcpy(viewTransform, matrix, sizeof viewTransform);
    SendTransform(D3DTS_VIEW, viewTransform);
}

const float* CurrentViewTransform()
{
    return viewTransform;
}

const float* CurrentProjection()
{
    return projection;
}

// ---- float matrices ----

void Matrix4Identity(float m[16])
{
    // The diagonal lies at 0, 5, 10 and 15, the multiples of five.
    for (int i = 0; i < 16; i++)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void Matrix4Scale(float m[16], float a, float b, float c)
{
    Matrix4Identity(m);
    m[0] = a;
    m[5] = b;
    m[10] = c;
}

void Matrix4Multiply(float out[16], const float a[16], const float b[16])
{
    // The product is collected in r, so out may be the same array as a or b. With row vectors a
    // takes effect first, then b.
    float r[16];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] +
                           a[i * 4 + 3] * b[12 + j];
    std::memcpy(out, r, sizeof r);
}

// Treats p as having a fourth component of 1 and does not divide by the resulting out[3]; a caller
// with a projection has to do that.
void TransformPoint(float out[4], const float p[3], const float m[16])
{
    float r[4];
    for (int j = 0; j < 4; j++)
        r[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
    std::memcpy(out, r, sizeof r);
}

void Matrix4Transpose(float m[16])
{
    for (int i = 0; i < 4; i++)
        for (int j = i + 1; j < 4; j++) {
            float t = m[i * 4 + j];
            m[i * 4 + j] = m[j * 4 + i];
            m[j * 4 + i] = t;
        }
}

// Scales the results along the output axes, after the matrix has acted. The fourth column is left
// alone.
void Matrix4ScaleColumns(float m[16], float a, float b, float c)
{
    for (int i = 0; i < 4; i++) {
        m[i * 4] *= a;
        m[i * 4 + 1] *= b;
        m[i * 4 + 2] *= c;
    }
}

bool Matrix4Invert(float out[16], const float m[16])
{
    GfxMatrix g, inv;
    std::memcpy(g.m, m, sizeof g.m);
    // D3DX returns null for a matrix without an inverse, and out then keeps its old contents.
    if (!D3DXMatrixInverse(&inv, nullptr, &g))
        return false;
    std::memcpy(out, inv.m, sizeof inv.m);
    return true;
}

void SetVector4(float v[4], float x, float y, float z, float w)
{
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
}

void Matrix3TransformVector(const Matrix3& m, const float v[3], float out[3])
{
    float r[3];
    // Here each row is multiplied with the vector, the opposite convention to the 4 x 4 functions
    // above. The temporary lets v and out be the same array.
    for (int i = 0; i < 3; i++)
        r[i] = m.m[i][0] * v[0] + m.m[i][1] * v[1] + m.m[i][2] * v[2];
    std::memcpy(out, r, sizeof r);
}
