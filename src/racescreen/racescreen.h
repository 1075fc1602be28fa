// The race screen: the record that runs a loaded session (live driving, replays, the intro's
// background replay, the layout editor on top of it). It is not a screen of its own: it hangs
// off the root screen that entered it, which calls RaceScreenFrame once per frame.
//
// The race logic below (race/) sees it only through race/racescreen.h; this folder puts the
// session together with the network tick, the replays and the displays.
#pragma once

struct Material;

#include <cstdint>

#include "physics/physworld.h"
#include "race/racingline.h"
#include "racescreen/cameras.h"
#include "racescreen/playercontrols.h"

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

// The steering force of a wheel: the smoothed force (-1..1), the quantised value last sent to
// the device and the frames a differing value has waited.
struct SteerForceState {
    float Smoothed = 0.0f;
    int LastSent = 0;
    int WaitFrames = 0;
};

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
    uint8_t RestartInProgress = 0;  // a replay restart runs: the race start keeps the view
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

    // Leaving and quitting: GameTimeMs of the last leave request of a multiplayer guest.
    uint32_t LeaveRequestMs = 0;
    // Outside-program packets: the step counter at the last packet of each.
    int32_t LastZuzUzaStep = 0;
    int32_t LastRorEvuzeStep = 0;
    // Two countdowns (steps) of the race information panel.
    int32_t InfoCountdown[2] = {};
    // The single-player replay saved at an offline restart; deleted when the screen leaves.
    char TempReplayName[64] = {};  // a saved replay name is shorter than 64
    int CursorShown = 1;           // the state last asked of the window
    SteerForceState SteerForce;
    PlayerControlState Player;   // the own car's control filters
    uint8_t AiDrivesOwnCar = 0;  // an AI driver works the own car's controls, not the player
    AiPath RacingLine;  // the racing line shown for the viewed car; freed when the screen goes
    char RacingLineCar[5] = {};
    Material* DashInset = nullptr;  // the dashboard texture to show as an inset this frame
    int MirrorDrawn = 0;  // the mirror mode drawn into the mirror texture this frame  // the car
                          // model the racing line was built for
    RaceCameraState Camera;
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

// At most this many 0.01 s steps run in one frame: one second. A longer stall (a suspended
// process, a debugger, a slow disk) would otherwise run thousands of steps in one frame and
// stall again. Offline and in a multiplayer replay the time beyond the cap is dropped by
// moving SessionStartMs forward, so game time jumps as a paused program's would; in a live
// multiplayer session no tick may be skipped, so the rest run in the following frames.
inline constexpr int RACE_FRAME_STEP_CAP = 100;

// The settings the race screen reads ("Control Type ", "FF Strength " ... of cfg.txt). The
// shell copies them from its configuration before it enters the race screen.
struct RaceScreenSettings {
    int ControlType = 0;  // 1 a wheel: the steering force is sent
    float FfStrength = 50.0f;
    int FfStepNum = 256;  // quantisation steps of the force, 64..256
    int InstantLook = 0;
    int SteerLook = 0;  // 1: the view looks where the steering points
    float SteerLookAmount = 1.0f;
    float ButtonLook = 45.0f;        // degrees of a side look
    float CockpitLookOffset = 0.0f;  // radians, the view's fixed look offset
    float DynamicLod = 0.5f;
    int ShowMouse = 0;
    int ShowNames = 1;       // 0..2
    int InterfaceFlags = 0;  // the interface options; entry clears bit 0x20
    int SprAutoSave = 1;
    int MprAutoSave = 0;
    int ZuzUzaMode = 0;
    int ZuzUzaDelay = 1;  // steps
    int RorEvuzeMode = 0;
    int RorEvuzeDelay = 1;  // steps
};
extern RaceScreenSettings RaceSettings;

// What the shell tells the race screen about the window each frame, and what it does for it.
struct RaceWindowState {
    int Active = 1;  // the window has the focus
    int Width = 0, Height = 0;
    int MouseX = 0, MouseY = 0;  // pixels
    int ShiftHeld = 0;
    int CursorInMenus = 0;  // interface option: the cursor shows over menus
};
extern RaceWindowState RaceWindow;

// Filled at start-up by the shell; empty entries do nothing.
struct RaceScreenHookTable {
    void (*showCursor)(int shown) = nullptr;
    // 1 while the shell has a replay to load: the session gives way to it.
    int (*replayLoadPending)() = nullptr;
    // Scripted drivers of test harnesses and the headless race: run in the AI's place of
    // every step, after the AI drivers, until the AI drives the cars itself.
    void (*driversStep)(RaceScreenRec& screen) = nullptr;
    // Entry changed RaceSettings.ShowNames or InterfaceFlags: the shell keeps them.
    void (*settingsChanged)() = nullptr;
    // The session ended by its vote: the setup screen refreshes, and in multiplayer the shell
    // rewrites its status file.
    void (*sessionEnded)(int multiplayer) = nullptr;
};
extern RaceScreenHookTable RaceScreenHooks;

// An outside (ZoRud) program's request to load a replay, as the race screen answers it.
struct ZoRudReplayAsk {
    int32_t startMs = 0;  // from the replay's first step; 0 none
    int paused = 0;
};
enum ZoRudReplayAnswer {
    ZORUD_REPLAY_OK = 0,
    ZORUD_REPLAY_LIVE_SESSION = 9,  // the file gave a live session, not a replay
    ZORUD_REPLAY_LEFT = 10,         // the race screen was left before the replay ran
};
// Filled by the outside-program interface; empty entries do nothing.
struct ZoRudRaceTable {
    // True with the request while a program waits for its replay.
    bool (*replayAsked)(ZoRudReplayAsk* ask) = nullptr;
    // Answers the waiting program and forgets its request.
    void (*answerReplay)(int result) = nullptr;
};
extern ZoRudRaceTable ZoRudRace;
// Entry's answer to a program's replay request: a live session, a seek to the asked start
// time (answered when the seek ends), or paused as asked.
void AnswerZoRudReplayRequest(RaceScreenRec& screen);
// A joining guest's received condition, impacts and race state applied to the slot's car.
struct PlayerSlot;
void ApplyJoinedCarState(PlayerSlot& slot, int startDelay);

// The level-of-detail factor of the scene, 0.1..1, recomputed each drawn frame.
extern float DynamicLodFactor;

// kind: RaceEntryKind. join: a guest enters a running multiplayer session, or a multiplayer
// replay is entered. GameMode (and for replays SessionKind) is set by the caller.
void EnterRaceScreen(Screen* parent, int kind, int join);
// Loads the cars and starts the session.
void RaceScreenSetup(RaceScreenRec& screen, int join);
// One frame; frees the screen (RaceScreen becomes null) when it is no longer running.
void RaceScreenFrame(RaceScreenRec* screen);
void LeaveRaceScreen(RaceScreenRec& screen);
// Fills HudRace from the screen, and draws the dashboard inset and the HUD pass over the
// scene (or, with no scene, the frame rate, race information and status line).
void FillHudRace(const RaceScreenRec& screen);
void DrawRaceDisplays(RaceScreenRec& screen);
// The replay bar is drawn: a replay or a watching screen (not the intro replay, no lesson)
// whose mouse was near the bar within its countdown, or while the bar is dragged or a seek
// runs.
int ReplayBarWanted(const RaceScreenRec& screen);
void RaceScreenDestroy(RaceScreenRec& screen);
// Ends the session: the next frame leaves the race screen.
void RaceScreenReady();
void HaltSimulation(RaceScreenRec& screen);
void CycleViewedCar(RaceScreenRec& screen, int backwards);
void UpdateMouseCursor(RaceScreenRec& screen, int isReplay);
void FindNearestCarsToCar(const Car* car);
void FindNearestCarsToCamera();

// The step the frame's loops run: SimStep, or a recorder in tests.
extern int (*RaceStepFunction)(RaceScreenRec& screen, int position, int remaining);
// The frame's step loops.
void RaceScreenOfflineSteps(RaceScreenRec& screen);
void RaceScreenMultiplayerSteps(RaceScreenRec& screen);
// The position argument of SimStep: 0 when two or more steps remain, else 2 for the frame's
// only step and 1 for the last of several.
int StepPosition(int remaining, bool firstOfFrame);

// One frame of the steering force from the raw force f (-1..1) at speed (m/s); 1 when the
// quantised value changed enough to be sent, with the value (-stepNum..stepNum) in *sent.
int SteerForceFrame(SteerForceState& state, float force, float speed, int stepNum, int* sent);
// The dynamic level-of-detail factor for n cars drawn (setting 0 or an outside camera: 1).
float DynamicLodFor(int carsDrawn, float setting, bool externalCamera);
// Replay control: recordings finished (and saved when due), and a saved replay started.
void StopReplayRecording(RaceScreenRec& screen);
void ReplayUnpause();
// A replay watched in a training lesson restarts the lesson.
void LessonRestart();
// Replay speed steps while watching, and the notice that a player's laps are not recorded.
void ReplaySlower();
void ReplayFaster();
void ShowNotRecording();
