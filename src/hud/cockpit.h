// Cockpit views: each car model's viewpoint settings for the in-car view and the custom view.
#pragma once

// The views of the car whose views are current. Angles in radians, offsets in metres.
struct CockpitViewsRecord {
    char carCode[4] = {};
    int changed = 0;
    int customDraw = 1;    // what of the own car the custom view draws: 0 none, 1 wheels, 2 body
    int customClocks = 2;  // 0 off, 1 real, 2 virtual, 3 all (bit 2: the HUD gauges)
    int customDriverWheel = 0;
    int customMirror = 2;                             // 0 off, 1 real, 2 virtual, 3 all
    int customAccelShift = 1;                         // acceleration moves the custom viewpoint
    int customLook = 0;                               // the custom view's own "Steer Look "
    float customFov = 90.0f, customWideFov = 120.0f;  // degrees
    float customX = 0.0f, customY = 0.0f, customZ = 0.0f;
    float customPitch = 0.0f, customRotation = 0.0f;
    float customMirrorLateral = 0.0f, customMirrorVertical = 0.0f;
    float cockpitX = 0.0f, cockpitY = 0.0f, cockpitZ = 0.0f;
    float cockpitPitch = 0.0f, cockpitRotation = 0.0f;
    float cockpitMirrorLateral = 0.0f, cockpitMirrorVertical = 0.0f;
};
extern CockpitViewsRecord CockpitViews;

// Makes the views of the car model with this code current (the old car's are saved first).
void SetCockpitViewCar(const char* carCode);
// Writes the cockpit views of the current car when they changed.
void SaveCockpitViews();
// 1 when a car's views are current (a car code is set).
int HaveCockpitViewCar();
