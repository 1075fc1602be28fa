// Cockpit views: each car model's viewpoint settings for the in-car view and the custom view,
// kept for the car whose views are current and stored per model in data\views\<car>.cvw.
#pragma once

#include <cstddef>
#include <cstdint>

// The views of the car whose views are current. Angles in radians, offsets in metres.
struct CockpitViewsRecord {
    char carCode[4] = {};  // three letters and a zero; empty while no car's views are current
    int changed = 0;       // set by the View tab's edits, cleared once written
    int customDraw = 1;    // what of the own car the custom view draws: 0 none, 1 wheels, 2 body
    int customClocks = 2;  // 0 off, 1 real, 2 virtual, 3 all (bit 2: the HUD gauges)
    int customDriverWheel = 0;                        // 0 both drawn, 1 wheel only, 2 neither
    int customMirror = 2;                             // 0 off, 1 real, 2 virtual, 3 all
    int customAccelShift = 1;                         // acceleration moves the custom viewpoint
    int customLook = 0;                               // the custom view's own "Steer Look "
    float customFov = 90.0f, customWideFov = 120.0f;  // degrees; the wide one on the wide layout
    float customX = 0.0f, customY = 0.0f, customZ = 0.0f;
    float customPitch = 0.0f, customRotation = 0.0f;
    float customMirrorLateral = 0.0f, customMirrorVertical = 0.0f;
    float cockpitX = 0.0f, cockpitY = 0.0f, cockpitZ = 0.0f;
    float cockpitPitch = 0.0f, cockpitRotation = 0.0f;
    float cockpitMirrorLateral = 0.0f, cockpitMirrorVertical = 0.0f;
};
extern CockpitViewsRecord CockpitViews;

constexpr char COCKPIT_VIEWS_MAGIC[] = "ZYNCVW";
constexpr int COCKPIT_VIEWS_VERSION = 6;
constexpr int COCKPIT_VIEWS_OLDEST = 3;  // versions 1 and 2 are left for the defaults

// 1 when a car's views are current (a car code is set).
int HaveCockpitViewCar();
// Every field but the car code to its default; the changed flag cleared.
void DefaultCockpitViews();
// The defaults, then the current car's file when it exists and is of a version read.
void LoadCockpitViews();
// Writes the current car's file when something changed (the flag is cleared once written).
void SaveCockpitViews();
// Makes the views of the car model with this code current: the old car's are saved first, then
// the new car's are loaded. The same car again does nothing; a code shorter than three letters
// (or one that cannot name a file) keeps the old car.
void SetCockpitViewCar(const char* carCode);

// Reads a whole views file image into out (its car code kept): 1 when the magic, version and
// size were right, else 0 with out at the defaults. The fuzz target's way in.
int ReadCockpitViewsImage(const uint8_t* data, size_t size, CockpitViewsRecord& out);
