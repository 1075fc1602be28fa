// The race screen: the record that runs a loaded session (live driving, replays, the intro's
// background replay, the layout editor on top of it). It is not a screen of its own: it hangs
// off the root screen that entered it, which calls RaceScreenFrame once per frame.
//
// The race logic below (race/) sees it only through race/racescreen.h; this folder puts the
// session together with the network tick, the replays and the displays.
#pragma once

#include <cstdint>

#include "physics/physworld.h"

struct Car;
struct Screen;

enum RaceEntryKind { RACE_ENTRY_SETUP = 0, RACE_ENTRY_INTRO = 1, RACE_ENTRY_REPLAY = 2 };

enum LookRequestValue {
    LOOK_NONE = 0,
    LOOK_BACK = 1,
    LOOK_LEFT = 2,
    LOOK_RIGHT = 3,
    LOOK_REAR_VIEW = 4
};

enum SkinStateValue { SKIN_IDLE = 0, SKIN_WAITING = 1, SKIN_REFRESHED = 2, SKIN_HANDED_OVER = 3 };

struct RaceScreenRec {
    Screen* ParentScreen = nullptr;
    int Running = 0;  // cleared by whoever ends the session; the next frame leaves
    int LogoReleased = 0;
    const char* SavedBackground = nullptr;  // the parent's background, restored at exit
    PhysList Physics;                       // current physics list while the screen exists
    Car* OwnCar = nullptr;                  // the car the local player drives, or null
    Car* ViewedCar = nullptr;
    int IsIntroReplay = 0;
    int IsEntryReplay = 0;
    int KeysLive = 0;  // no child screen open and Shift not held; recomputed each frame
    int StopAtReplayEnd = 0;

    // Mouse cursor: tracking and mouse-look flags, last position (pixels), movement and
    // replay-bar countdowns (ms).
    int CursorTracking = 0;
    int MouseLook = 0;
    int CursorLastX = 0, CursorLastY = 0;
    int CursorMoveMs = 0;
    int CursorBarMs = 0;

    int DriveTimeMs = 0;  // uninterrupted live control of the own car, capped at 2000
    int FovRamp = 0;      // -500..500 ms the field-of-view keys have been held

    // Look direction (radians): target, angle and angular velocity of the look spring, and
    // the look request of the previous step.
    float LookTarget = 0.0f;
    float LookAngle = 0.0f;
    float LookVelocity = 0.0f;
    int PrevLookRequest = 0;

    uint8_t WatchOnly = 0;  // replay playback or spectating: no local driving
    uint8_t RestartReplayRequest = 0;
    uint8_t KeepControlsUnderChild = 0;
    uint8_t EditorOpen = 0;
    uint8_t SeekPauseAtEnd = 0;
    uint8_t SeekViewedPlayerId = 0;
    int ScreenSteps = 0;  // steps run since this race screen was created
    int LapDataNameRequest = 0;
    int LookRequest = 0;  // LookRequestValue, this frame
    uint8_t UrgentControls[2] = {};
    uint8_t ScreenBlanked = 0;  // the background covers the scene until enough steps ran
    uint32_t NextSkinCheckMs = 0;
    int SkinState = 0;  // SkinStateValue
    // The single-player replay saved by a restart for playback; deleted when the screen is
    // left. Only a name the autosave made as temporary is ever kept here.
    char TempReplayName[32] = {};
};

// The one race screen; null while none exists.
extern RaceScreenRec* RaceScreen;

// Real times of the last 16 frames (ms) and the frame rate derived from them (0 while their
// sum is 0).
extern int32_t RaceFrameTimes[16];
extern float RaceFrameRate;

// The cars nearest to the viewed car or the camera, in ascending squared distance (m^2),
// rebuilt before each step; the remote-car update reads them.
struct NearCar {
    Car* car;
    float distanceSq;
};
extern NearCar NearestCars[4];
extern int NearestCarCount;

// The views and the viewed car.
void SetViewMode(RaceScreenRec& screen, int mode);
void SetViewedCar(RaceScreenRec& screen, Car* car);
// The next (or previous) car of the race order after the viewed one; null when none.
void CycleViewedCar(RaceScreenRec& screen, int backwards);
// Replay control: recordings finished (and saved when due), and a saved replay started.
void StopReplayRecording(RaceScreenRec& screen);
void RaceStartFromReplay(RaceScreenRec& screen, const char* name);
void ReplayUnpause();
// A replay watched in a training lesson restarts the lesson.
void LessonRestart();
// Replay speed steps while watching, and the notice that a player's laps are not recorded.
void ReplaySlower();
void ReplayFaster();
void ShowNotRecording();
