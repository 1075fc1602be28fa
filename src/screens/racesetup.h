// The race setup screen: the single-player setup (and, in multiplayer, every machine's lobby)
// where the grid is built, the race length, qualifying, wind and AI skill are set and the
// session is started. Everything that changes the shared session goes as a game packet and
// takes effect when it is executed, offline as in multiplayer.
#pragma once

#include <cstdint>

#include "physics/carfile.h"
#include "physics/setup.h"
#include "ui/screen.h"

struct Car;
struct Path;
struct MouseState;

inline constexpr int SETUP_NAME_SIZE = 32;
inline constexpr uint16_t PREVIEW_LIGHT_OFFSET = 0xC38E;
inline constexpr int32_t GRID_SELECT_MS = 4000;  // another driver's car shows this long
inline constexpr int AI_NAME_LIST = 20;
inline constexpr int LAPS_CODE_MAX = 238;

// What Enter does this frame.
enum SetupEnterAction { ENTER_NONE = 0, ENTER_JOIN = 1, ENTER_READY = 2, ENTER_CANCEL = 3 };

struct RaceSetupScreen : Screen {
    // The car whose model the preview shows; emptied to force a reload.
    char PreviewCarName[SETUP_NAME_SIZE] = {};
    // Texts built each frame for the buttons.
    char ClockLocal[8] = {};
    char ClockUtc[8] = {};
    char QualifyText[32] = {};
    char LapsText[32] = {};
    char WindText[32] = {};
    char TrackText[32] = {};
    char ConfigText[32] = {};
    char ReversedText[20] = {};
    char LightText[32] = {};
    // The shown driver's added-mass value passed to the car loader.
    int32_t PreviewMass = 0;
    // The preview car's setup and colours; the preview car's setup is this copy.
    CarSetup PreviewSetup = {};
    CarColourRecord PreviewColours = {};
    // A setup another connection offered, with its car, kept for saving it.
    CarSetup OfferedSetup = {};
    char OfferedCarName[SETUP_NAME_SIZE] = {};
    uint8_t LeaveDone = 0;        // leaving multiplayer was asked: close once it is off
    uint8_t OpenedInMp = 0;       // multiplayer at creation: the grid is not saved
    uint8_t PreviewDirty = 0;     // the preview car must be chosen again
    uint8_t EnterAction = 0;      // SetupEnterAction, rebuilt every frame
    uint8_t DialogOpen = 0;       // a question or text dialog is the child
    uint8_t OfferingUcid = 0;     // the connection that offered OfferedSetup
    uint8_t KickTarget = 0;       // the connection named in an open kick or ban question
    uint16_t PreviewHeading = 0;  // 65536 = one turn
    uint16_t LightOffset = PREVIEW_LIGHT_OFFSET;
    uint8_t AiPathInUse = 0;  // the AI path check runs (keys and clicks wait)
};

// The open race setup screen; null when closed.
extern RaceSetupScreen* RaceSetupScreenPtr;

// --- Session settings the screen edits ---
// The track choice is TrackMapName, TrackConfig and TrackReversed (core/tracktable.h) and
// the weather the configuration's "Lighting " value.
extern int RaceLaps;         // lap code: 0 practice, 1..100 laps, 101..190, 191..238 hours
extern int QualifyMinutes;   // 0..60
extern int Wind;             // 0..2
extern int HotLapping;       // the hot-lapping setup
extern int RacePlayerLimit;  // the most players in the race
extern uint32_t HostFlags;   // the session's host rules
inline constexpr uint32_t HOST_VOTE = 0x01;
inline constexpr uint32_t HOST_SELECT = 0x02;
inline constexpr uint32_t HOST_MIDRACE = 0x20;
inline constexpr uint32_t HOST_MUSTPIT = 0x40;
inline constexpr uint32_t HOST_CANRESET = 0x80;

// --- The screen ---
Screen* RaceSetupNew(Screen* parent);
Screen* RaceSetupUpdate(Screen* self);
void RaceSetupKey(Screen* self, int code);
int RaceSetupMouse(Screen* self, const MouseState& mouse);
// The race record's qualifying minutes, laps and wind changed (their packets ran).
void RaceSetupSettingsChanged();
// The session's track packet ran: the selection becomes it and the world follows.
void RaceSetupTrackChosen(const char* venue, int config, int reversed, int weather);
// Height of one grid row for a grid of that many players (rows shrink past 24).
float GridRowHeight(int players);
// The allowed-car mask (20 bits) and the host rule word of the session.
void SetHostCarsAndFlags(uint32_t cars, uint32_t flags);
// 1 when the profile's selected car may race here; otherwise the selection is cleared.
int CarAllowed();
// 1 while a local driver waits for its car look to come back through the stream.
int LocalDriverPending();
// The session's start packet was executed.
void RaceSetupStart();
// The local player's "enter pits" was executed: the garage opens over the setup.
void RaceSetupGarage();
// 1 when the screen exists and has no child.
int RaceSetupIsOpen();
// 1 when the screen exists, has no child and no world load is pending.
int RaceSetupFree();
void RaceSetupReady();
void RaceSetupCancelReady();
void RaceSetupJoin();
// The AI name list's current index (0..19).
extern int AiNameIndex;
// Moves AiNameIndex to the first name from it on that neither the local nickname nor any player
// has; 0 when all 20 are in use.
int NextAiName();
// Why AI cannot race on path now, or null.
const char* AiWindCheck(const Path* path, int checkSession);
// After any grid load: the local humans' cars and pit settings become the profile's.
void AdoptLoadedGrid();
// The host's track is ready: the layout goes to the guests, or the track-loaded packet.
void HostTrackReady();
// The offline host rules: vote, select, midrace, and the pit and reset rules of "MP Flags ".
void ApplyOfflineHostFlags();
// Removes a grid row's player (a game packet).
void RemoveGridDriver(int row);

// --- The preview car and grid skins (racepreview.cpp) ---
// The preview car (null when none); it lives outside any track world.
extern Car* PreviewCar;
void ResetPreview();
void ChoosePreviewCar(RaceSetupScreen& screen);
// Rebuilds the preview car from its file; false when it could not be loaded.
bool LoadPreviewCar(RaceSetupScreen& screen, const char* carName, int32_t mass,
                    const CarSetup* setup, const CarColourRecord* colours, int skinPresent,
                    int partAnim, const struct PlayerJoin* join, const char* skinName,
                    uint32_t skinValue);
// Advances the preview car outside any world by the frame's game time.
void StepPreviewCar();
void DrawPreview(RaceSetupScreen& screen, float leftX, float rightX);
void LoadNextGridSkin();
void LoadGridSkin(const char* carCode, const char* skinName);
// After a display change: the preview car's graphics rebuilt, the grid's skins loaded again.
void MarkCarGraphicsReload();

// --- Connection list, connection actions and grid files (setupconns.cpp) ---
// Button callbacks (ButtonCallback) get the owner, the click flags (0x01 left, 0x02 right) and
// the value; their result is not used.
void DrawConnectionList(RaceSetupScreen& screen, float top, float bottom);
int ConnNameClicked(Screen* owner, intptr_t click, intptr_t value);
int KickClicked(Screen* owner, intptr_t click, intptr_t value);
int BanClicked(Screen* owner, intptr_t click, intptr_t value);
int HostOptionsClicked(Screen* owner, intptr_t click, intptr_t value);
int OfferTakeOver(Screen* owner, intptr_t click, intptr_t value);
int TakeOverRefused(Screen* owner, intptr_t click, intptr_t value);
int RequestTakeOver(Screen* owner, intptr_t click, intptr_t value);
int SendSetupTo(Screen* owner, intptr_t click, intptr_t value);
int SaveOfferedSetup(Screen* owner, intptr_t click, intptr_t value);
int ViewConnCar(Screen* owner, intptr_t click, intptr_t value);
// value 0 load, 1 save: opens the file dialog.
int GridFileButton(Screen* owner, intptr_t click, intptr_t value);
void GridLoadChosen(const char* name);
void GridSaveChosen(const char* name);
