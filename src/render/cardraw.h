// Car drawing: one car per call with its level of detail, its lighting from the sun or the
// track's light map, the body, the moving parts and the driver, the lamp groups, the wheels
// and, in a later pass, its transparent parts, label and brake discs; the garage preview; the
// nearby-object lists, the shadow probe and the shadow casters of the car shadows.
//
// The physics collision pass fills the nearby-object lists through the car graphics table
// (physics/cargraphics.h) that InstallCarGraphics (render/carpieces.h) fills; the race scene
// calls CarDraw for every car of the race record once per view pass and CarDrawAlpha far to
// near.
//
// Units: positions 16.16 metres unless a name says metres; float matrices are row vectors
// (rows 0-2 the body axes, row 3 the position in metres, last column 0, 0, 0, 1).
#pragma once

#include <cstdint>

#include "core/fixed.h"
#include "render/rendermodel.h"

struct Car;
struct ObjectHead;
struct Pose;
struct TextureRecord;
class WorldEntity;

// Draw kinds of CarDraw.
enum : int {
    CAR_DRAW_NOTHING = 0,
    CAR_DRAW_LIGHT_WHEELS = 1,  // the viewed car while a deferred task is pending; force display
    CAR_DRAW_COCKPIT = 2,       // the viewed car in the cockpit view
    CAR_DRAW_FULL = 3,          // every other car, external views, mirrors, previews
    CAR_DRAW_CUSTOM = 4,        // the viewed car in the custom view
};

inline constexpr int CAR_DRAW_LIST_SIZE = 64;

// Set: every car, the viewed one included, is drawn with its external model (a race key).
extern int DrawCarsAsExternal;
inline constexpr int CAR_WHEEL_LIST_SIZE = 16;
inline constexpr int CAR_NEAR_LIST_SIZE = 16;
inline constexpr int CAR_LAMP_GROUPS = 8;

// Per-car lighting: what the car's models take as shader constants.
class CarLighting : public ModelLighting {
public:
    void ApplyModelConstants() override;

    float ambient[4] = {0, 0, 0, 1};              // ground terms / 256
    float light[4] = {0, 0, 0, 1};                // direct light colour
    float direction[3] = {0, 0, 1};               // unit vector towards the light
    float mapU = 0.5f, mapV = 0.5f;               // the car's place on the light map
    float texelAcross = 1.0f, texelAlong = 1.0f;  // metres per light-map texel
    float roadDir[2] = {0.0f, 1.0f};
    float reserved = 0.0f;
    TextureRecord* lightMap = nullptr;
    float shine = 0.0f;  // "Car Shine "
};

// A label over the car (render/insets), drawn once by CarDrawAlpha and emptied. Its text is
// drawn in cells this wide and lines this high, metres.
inline constexpr float CAR_LABEL_CELL = 0.3f;
inline constexpr float CAR_LABEL_LINE = 0.45f;
struct CarLabel {
    char text[96] = {};        // with in-text codes; empty: no label
    uint32_t colour = 0;       // 0xAARRGGBB
    float pos[3] = {0, 0, 0};  // view space, m: the top of the line where the pen starts
    uint8_t sideMode = 0;      // 1: drawn mirrored, the pen running to the left
    int32_t codePage = 0;
};

// The car's shadow state, rebuilt by every CarDraw that runs the probe.
struct CarShadowState {
    int nearCount = 0, groundCount = 0, sunCount = 0;
    WorldEntity* nearList[CAR_NEAR_LIST_SIZE] = {};
    WorldEntity* groundReceivers[CAR_NEAR_LIST_SIZE] = {};
    WorldEntity* sunReceivers[CAR_NEAR_LIST_SIZE] = {};
    int32_t groundOn = 0, sunOn = 0;
    uint8_t casterParts[2] = {0, 0};  // body shadow model, wheel meshes
    float groundHeight = 0.0f;        // m
    float groundPos[3] = {0, 0, 0};   // m
    float groundLightness = 1.0f;
    float sunLightPos[3] = {0, 0, 0};  // m
};

// What CarDraw keeps in the car (in its CarDrawData) between the passes of a frame.
struct CarDrawState {
    FxTransform carTransform{};   // orientation (16.16) and position
    FxTransform viewTransform{};  // the car in view space
    uint8_t detailWeight = 0;     // 4, 2 or 1; the race screen sums and clears them
    int32_t seen = 0;             // counted as near in multiplayer
    float worldMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CarLighting lighting;
    int32_t pendingAlpha = -1;  // level of detail of the "ALP" model still to draw
    int32_t shown = 1;          // 0: a remote car that is not to be shown
    CarLabel label;
    CarShadowState shadow;
};

// One entry of the car draw lists.
struct CarDrawEntry {
    uint8_t section = 0;
    uint8_t flag = 0;  // car list: blended; wheel list: flip the cull mode around it
    RenderModel* model = nullptr;
    float matrix[16] = {};
};

// The world-lighting switch (on by default): a screen that draws a car without a track world
// turns it off for the call. The force display (a race-screen key) draws every car as kind 1
// and its forces after it.
extern int CarWorldLighting;
extern int ForceDisplay;
// Level-of-detail and zoom scales of the distance tests; the race screen sets both.
extern float CarLodScale, CarZoomScale;
// The race screen's steering-wheel marker, written 0 when a steering wheel is drawn or the car
// is not shown.
extern int SteeringWheelMarker;

// Float 4x4 (row vectors) of a 16.16 transform: every element / 65536, translation in row 3.
void FxToWorldMatrix(float out[16], const FxTransform& t);
void CarMatrices(Car& car, FxTransform& viewTransform);

// The two draw lists, shared by every car and emptied when flushed. An add beyond the list's
// size or with a null model is ignored.
void CarDrawListAddPart(Car& car, ObjectHead& part);
void CarDrawListAddMatrix(ObjectHead& part, const float matrix[16]);
void CarDrawListAddHelmet(Car& car, const FxTransform& bodyTransform, int lod);
void CarDrawListAdd(const float matrix[16], RenderModel* model, int value, int flip);
void FlushCarDrawList(Car& car);
void FlushWheelDrawList(Car& car);
int CarDrawListCount();
int CarWheelListCount();

// The eight lamp-group flags: brake, full beam or flash, full beam, indicators 1 and 2, two
// unused, reverse.
void CarLightFlags(const Car& car, uint8_t out[CAR_LAMP_GROUPS]);

// Draws the car. outDistance (may be null) receives the distance from the eye (16.16 m); mask
// holds one byte per world entity by its visibility index and bit selects the current view
// (null accepts every entity).
void CarDraw(Car& car, int kind, int32_t* outDistance, const uint8_t* mask, int bit);
// The transparent pass; blend non-zero turns blending on for the call.
void CarDrawAlpha(Car& car, int blend);
// The whole car, solid and see-through parts, outside any world and without the world's
// lighting (the previews of the menus); both are given back afterwards.
void CarDrawAlone(Car& car);
// The garage preview: heading and light yaw 16-bit angles, target in metres, distance 16.16.
void CarDrawPreview(Car& car, int heading, int lightYaw, float tx, float ty, float tz,
                    int32_t distance, const float rect[4]);
// The driver options' figure alone in its own viewport (rect: width and height as fractions
// of the back buffer, centre in -1..1), framed to its bones, lit by a studio light and turned
// by heading (16-bit angle; 0 faces the viewer); its helmet wears helmetTexture (null: the
// default helmet). The depth under the viewport is cleared first, so it may lie over a scene.
void DriverDrawPreview(const Pose& pose, TextureRecord* helmetTexture, int heading,
                       const float rect[4]);
// An orthographic view of the car over the whole window, without world lighting: rows are the
// view's x (right), y (up) and z (forward) axes in world coordinates, eye in metres, halfWidth
// the half-width of the view in metres. The projection and view are restored afterwards; the
// viewport is left to the caller.
void CarDrawOrtho(Car& car, const FxMatrix& rows, const float eye[3], float halfWidth);

// Nearby objects and shadows.
void CarNearClear(Car* car);
void CarNearAdd(Car* car, WorldEntity* body);
void CarSunNearAdd(Car* car, WorldEntity* body);
void CarNearCollect(Car& car, int32_t x, int32_t y, const uint8_t* mask, int bit);

// The two shadows the car's last draw asked for: along the sun, and straight below it.
struct CarShadowRequest {
    int sun = 0;
    int ground = 0;
};
CarShadowRequest CarShadowRequests(const Car& car);
// Fills shadow caster index (0..31) for the car: ground 0 its sun shadow, 1 its ground
// shadow; tag 1 fits the tile to every vertex of its parts.
void SetCarShadowCaster(Car* car, int index, int ground, int tag);
