// Drawing the race scene: the scenery's wind for the frame, the car shadow casters, and the
// world seen from the viewed car's camera.
#pragma once

#include <cstdint>

#include "core/fixed.h"

struct Car;
struct RaceScreenRec;
struct VenueCamera;

extern int ShowRacingLine;      // the racing line is drawn (a race key toggles it)
extern int CarsDrawnLastFrame;  // cars the last drawn frame showed

// The settings the scene drawing reads ("No Trees ", "No Flags ", "Shadow Mode ", "Main LOD ",
// "Internal Show ", "Car Shine ", "MP Speedup Opt ", "MP Draw Dist " of cfg.txt); the shell
// copies them before it enters the race screen.
struct SceneDrawSettings {
    int NoTrees = 1;     // 2: no trees in any view (1: none in the mirror)
    int NoFlags = 1;     // 2: no flags in any view
    int ShadowMode = 2;  // 0 none, 1 car shadows, 2 detailed shadows in the main view
    float MainLod = 0.8f;
    int InternalShow = 1;  // 0 driver and steering wheel in the cockpit, 1 wheel only, 2 neither
    float CarShine = 1.0f;
    int MpSpeedup = 1;
    float MpDrawDist = 160.0f;  // metres
    int MirrorInternal = 1;     // mirror in the cockpit: 0 off, 1 real, 2 virtual, 3 both
};
extern SceneDrawSettings SceneSettings;

// The cars' level-of-detail and zoom scales of a view that sees fovWidth metres across at 1 m
// (2 is the normal view): the zoom factor is half that width, and only a narrower view (a
// zoomed trackside camera) brings it below 1; the level-of-detail scale is the zoom factor
// over "Main LOD ".
struct CarViewScales {
    float lod = 1.0f;
    float zoom = 1.0f;
};
CarViewScales CarViewScalesFor(float mainLod, float fovWidth);
// What the car drawing reads of the settings and of the view, set before the cars of a view
// are drawn: the parts view (the cockpit settings, head movement), the car drawing settings
// and the two scales.
void SetCarDrawView(const VenueCamera& camera, int viewMode);

void DrawRaceScene(RaceScreenRec& screen, int isReplay);
// The car sound's listener for this frame: the viewed car's camera, with or without graphics.
void SetRaceListener(const RaceScreenRec& screen, const VenueCamera& camera);

// One car that asked for a shadow, as the caster choice sees it.
struct ShadowCandidate {
    Car* car = nullptr;
    float distanceSq = 0.0f;  // m^2 from the camera
    uint8_t sun = 0;          // the first request: the shadow along the sun
    uint8_t ground = 0;       // the second request: the shadow straight below
};
// One caster to fill, in caster index order.
struct ShadowEntry {
    Car* car = nullptr;
    uint8_t ground = 0;  // 0 the car's sun shadow, 1 its ground shadow
    uint8_t tag = 0;     // 1: the detailed fit
};
// Picks at most 32 casters from the candidates (reordered in place, nearest first; those
// with no request are left out): the 32 nearest cars, cut where the 32nd shadow falls (a
// car whose sun shadow is the 32nd loses its ground shadow), then every listed car's sun
// shadow followed by every listed car's ground shadow. detailed: the sun shadows of the four
// nearest listed cars get the detailed fit. Returns the entry count; carShadows receives the
// number of sun shadows.
int ChooseShadowCasters(ShadowCandidate* candidates, int count, int detailed, ShadowEntry* out,
                        int& carShadows);

// The drawing kind of the viewed car in a pass: from outside while the layout editor is open,
// nothing in the mirror, the cockpit in view 3, the custom view's kind in view 4, else from
// outside.
int ViewedCarDrawKind(const RaceScreenRec& screen, int mirror);
// The mirror mode of the frame (bit 0 the mirror of the car's model, bit 1 the inset): the
// cockpit's "Mirror Internal " or the custom view's; none in the rear view, with the editor
// open or without a viewed car; a held look key keeps only bit 0.
int MirrorModeNow(const RaceScreenRec& screen);
