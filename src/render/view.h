// The current 3D view: eye and direction in 16.16 metres, the projection into the 3D part of
// the screen, the sphere visibility test every drawing routine runs first, and the float 4x4
// matrix helpers the renderer shares.
//
// World: right-handed, z up. View space: x right, y up, z forward from the eye (a point in
// front of the eye has positive z). Float matrices use the row-vector convention with the
// translation in the fourth row. Angles are 16-bit (65536 = one turn).
#pragma once

#include <cstdint>

#include "core/fixed.h"

struct GfxMatrix;
struct Matrix3;

struct ViewRecord {
    int32_t eye[3];          // 16.16 m, world
    int32_t back[3];         // unit, from the scene back towards the eye
    int32_t sunDir[3];       // unit, towards the sun, world
    int32_t sunDirView[3];   // sunDir in view space (SetViewProjection)
    int32_t upView[3];       // world z in view space (SetViewProjection)
    int32_t sunHalfView[3];  // specular sun vector, written per object by its drawing
    int32_t skyHalfView[3];
    int32_t fovWidth;          // 16.16, width seen at 1 m in front of the eye
    int32_t fovHeight;         // 16.16
    int32_t centreX, centreY;  // projection centre, screen pixels
    int32_t pixelScale;        // pixels per metre at 1 m
    float halfWidth;           // fovWidth / 2
    float sunSin, sunCos;
    float reflectionScale;
    int16_t heading, pitch, roll;
    uint8_t groundColour[4];  // R, G, B
    uint8_t skyColour[4];
    uint8_t sunColour[4];
    int32_t sunColourScaled[3];  // 0..255 times the scheme brightness
    int32_t skyColourScaled[3];
};

extern ViewRecord MainView;
extern ViewRecord* CurrentView;

// 16.16 view transform: rows are the view x, y, z axes in world coordinates; origin is the
// world origin in view space (minus the rotated eye).
struct ViewTransformFx {
    FxMatrix rotation;
    int32_t origin[3];
};
extern ViewTransformFx ViewMatrixFx;
extern float ViewMatrixF[16];
// Inward unit normals through the eye in view space: left, right, bottom, top.
extern int32_t ViewPlanes[4][3];
constexpr int32_t VIEW_NEAR = 16384;        // 0.25 m
constexpr int32_t VIEW_FAR = 8192 * 65536;  // 8192 m, as 16.16 (2^29)
constexpr int CLIP_OUTSIDE = 256;
// 0: perspective; otherwise the orthographic top view of this half-width (16.16 m).
extern int32_t OrthoViewScale;
// Pixel rows of the 3D view (top inclusive, bottom exclusive) and its left and right pixels.
extern int ViewTopRow, ViewBottomRow, ViewLeftPixel, ViewRightPixel;
// The view's screen rectangle: width and height as fractions of the back buffer, centre in
// -1..1; set by the view layouts of the in-race displays.
extern float ViewRectWidth, ViewRectHeight, ViewRectCentreX, ViewRectCentreY;
// Vertex-lighting terms from the view colours: ground per channel and sky minus ground.
extern uint8_t ViewGroundTerms[3];
extern int32_t ViewSkyTerms[3];
// 1 normally (cull mode counter-clockwise); 0 while a mirrored copy is drawn.
extern int MirroredDrawing;

// Clears the record, sets eye, back, fovWidth (16.16 from the float) and the normalised sun
// direction (floats, any length), white sun, full sky and sun scales, and makes it current.
void InitViewRecord(ViewRecord& view, const int32_t eye[3], const int32_t back[3], float fovWidth,
                    const float sunDir[3]);
// The same for MainView.
void InitViewRecord(const int32_t eye[3], const int32_t back[3], float fovWidth,
                    const float sunDir[3]);
// Ground and sky colours of the current view (0x00RRGGBB), then SetViewLightColours with the
// view's sun colour.
void SetViewColours(uint32_t ground, uint32_t sky);
// Sun colour (0x00RRGGBB) and the lighting terms derived from the view colours.
void SetViewLightColours(uint32_t sun);
// back = heading and pitch applied to (0, 1, 0).
void UpdateViewMatrix();
// ViewMatrixFx from eye, back and roll. A back with no horizontal part keeps the old matrix.
void BuildViewMatrix();
// Viewport [x0, x1) x [y0, y1) in pixels, projection centre offsets in -1..1, the view width
// at 1 m, and the zoom that divides the near plane.
void SetViewProjection(int x0, int y0, int x1, int y1, float offsetX, float offsetY, float fovWidth,
                       float zoom);
// The pixel rectangle from the back-buffer size and the view-rectangle fractions.
void SetViewportFromRect(float fovWidth);
void SetProjection(float widthFactor, float nearZ, float farZ, float offsetX, float offsetY);
void SetOrthoProjection(float scale);
// Screen position in -1..1 units of a 16.16 world point; 0 when not on the visible screen.
int ProjectToScreen(const FxVector& point, float* x, float* y);
// Flags of a view-space sphere (16.16): 0 wholly inside, bit 0 crosses the near plane, 4 left,
// 8 right, 0x10 top, 0x20 bottom; CLIP_OUTSIDE when it cannot be seen.
int ClipTest(const FxVector& viewPoint, int32_t radius);
void FlipCullMode();

void ResetWorldTransform();
void SetWorldTransform(const float m[16]);
const float* CurrentWorldTransform();
const float* CurrentWorldInverse();
void ResetViewTransform();
void SetViewTransform(const float matrix[16]);
const float* CurrentViewTransform();
const float* CurrentProjection();

// Float 4x4 helpers (row-vector order, m[row * 4 + column]).
void Matrix4Identity(float m[16]);
void Matrix4Scale(float m[16], float a, float b, float c);
// out = a x b: apply a first, then b. out may be a or b.
void Matrix4Multiply(float out[16], const float a[16], const float b[16]);
// (p, 1) x m without the divide.
void TransformPoint(float out[4], const float p[3], const float m[16]);
void Matrix4Transpose(float m[16]);
void Matrix4ScaleColumns(float m[16], float a, float b, float c);
// False (out untouched) when m is singular. out may be m.
bool Matrix4Invert(float out[16], const float m[16]);
void SetVector4(float v[4], float x, float y, float z, float w);
// out = m v for a row-major 3x3.
void Matrix3TransformVector(const Matrix3& m, const float v[3], float out[3]);

// Fills the eight-step 16.16 sine and cosine tables of the drawing code.
void InitSinCos8();
// The level-of-detail factor of the drawing code.
extern float DrawLodFactor;
// The current view's ground colour as a vertex colour (0xAARRGGBB), what clear mode 3 clears
// to.
uint32_t ViewGroundClearColour();
