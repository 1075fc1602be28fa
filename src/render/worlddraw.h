// The loaded world as the renderer draws it: the track's drawing tables filled from render at
// start-up, curve surfaces built as lit meshes, the world's lighting handed to the view, the
// merged world models marked and drawn, the blended entities drawn from the alpha tree, and
// one view of the venue drawn whole (sky, then the world).
//
// Positions are 16.16 metres, world z up.
#pragma once

#include <cstdint>

#include "core/fixed.h"

struct MeshInstance;
struct SurfaceMeshInput;

// Fills the track's render tables (materials, mesh entities and instances, world services,
// the world meshes' light maps and preload, the merge into shared "World%d" models) and the
// shadow code's model table. Called once at start-up with graphics, before a world is
// loaded; without it the track draws nothing.
void InstallWorldDrawServices();

// 1 when the track's pictures load block-compressed through the DDS cache (data\dds): the
// option is on and the device makes compressed textures.
int WorldUsesDds();

// A world point in the current view's space (x right, y up, z forward; 16.16), saturated.
FxVector WorldToView(const FxVector& point);
// The clip flags of a world sphere (16.16) in the current view (ClipTest); CLIP_OUTSIDE
// without a view.
int WorldClipTest(const FxVector& centre, int32_t radius);

// One level of a curve surface as a lit mesh: per strip, a quad strip between its two curves
// along the rows, its vertices lit from the current view. A strip naming a curve outside the
// surface or with no material is left out; rows beyond one batch go into further groups.
MeshInstance* BuildSurfaceLitMesh(const SurfaceMeshInput& input);

// A venue view: the eye, the direction from the scene back towards it (any length with a
// horizontal part) and the width seen at 1 m in front of the eye.
// plane: the visibility bytes of the world's entities for this view (one per entity; the
// entity is drawn when bit planeBit is set), or null to draw every entity of the configuration.
// rotation (with hasRotation): the whole orientation, rows the view's right, up and forward
// axes in world coordinates (an in-car view that rolls and pitches with the car); otherwise
// the view is level, turned by yawOffset (65536 per turn) about the vertical.
// viewport: the pixel rectangle x0, y0, x1, y1 of the current target, all 0 for the whole.
struct VenueCamera {
    FxVector eye = {0, 0, 0};
    FxVector back = {0, -65536, 0};
    float fovWidth = 2.0f;
    const uint8_t* plane = nullptr;
    int planeBit = 0;
    int hasRotation = 0;
    FxMatrix rotation = {};
    int32_t yawOffset = 0;  // 16-bit angle units, positive to the left, about world z
    int viewport[4] = {0, 0, 0, 0};
    float offsetX = 0.0f;  // projection centre in the viewport, -1 (left edge) .. 1 (right)
};
// The view of the world's camera entity aimed at target (16.16 m); the entity's zoom, the width
// it sees at 1 m, is kept within 0.05..6.
void VenueCameraFromEntity(const FxVector& target, int entity, VenueCamera& camera);
// Draws the loaded world's view into the whole back buffer and ends the frame: the sky, then
// every entity of the configuration. 0 when no world is loaded or the frame could not start.
int DrawVenueFrame(const VenueCamera& camera);
// The two halves of DrawVenueFrame, for a caller that renders the frame's shadow textures
// between them: the view set up and the sky drawn (0, drawing nothing, as DrawVenueFrame);
// then the world drawn and the frame ended.
int BeginVenueView(const VenueCamera& camera);
// BeginVenueView for one of the frame's side-by-side screens: the first begins the frame, each
// later one clears and draws the sky in its own viewport of the frame already begun.
int BeginVenueScreen(const VenueCamera& camera, int first);
// Clears the target outside the pixel columns x0 .. x1 - 1 to black (a view confined to part of
// the width), leaving the viewport at those columns.
void ClearOutsideColumns(int x0, int x1);
void FinishVenueView(const VenueCamera& camera);
// The view record, view matrix and projection of a venue camera, lit by the world's scheme;
// nothing is drawn. 0 without a world or a device.
int SetVenueView(const VenueCamera& camera);
// The world of the view in the scheme's haze (the frame stays open).
void DrawVenueWorld(const VenueCamera& camera);
// The fog colour of the selected light scheme (0xAARRGGBB), grey without one.
uint32_t VenueFogColour();
// The camera at start position index of the loaded world: 1.5 m above it, looking along its
// heading and a little down. False without a world.
bool StartPositionCamera(int index, VenueCamera& camera);
