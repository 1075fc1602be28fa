// The garage screen: the chosen car turning on its stand, its built-in and personal setups and
// colours, the car information and setup pages, and the buttons that choose another car,
// return, or in a running session rejoin with the changed car, join or spectate.
//
// The choice of setup and colours lives in the configuration (render/wireshapes.h
// `SetupChoice`, `ColoursChoice`: index, -1 for the named personal file), so that the race
// setup and the race start build the player's car from the same choice.
#pragma once

#include <cstdint>

#include "physics/carfile.h"
#include "physics/setup.h"
#include "ui/filelist.h"
#include "ui/screen.h"

struct Car;
struct LookChoice;

// Personal setup and colour names: at most 15 characters (16 with the terminator).
inline constexpr int GARAGE_NAME_SIZE = 16;

struct GarageScreen : Screen {
    uint16_t heading = 0xC000;      // 65536 = one turn
    uint16_t lightOffset = 0xC38E;  // sun yaw against the heading
    char carName[32] = {};          // the loaded car (display name)
    char carCode[4] = {};
    int turning = 0;         // 0 still, 1 and 2 turning either way
    int pendingAction = 0;   // 0 none, 1 rejoin, 2 join, 3 spectate (waits for a guest)
    int setupChanged = 0;    // the personal setup copy differs from its file
    int coloursChanged = 0;  // the same for the personal colours
    int pitChanged = 0;      // the pit settings changed (sent on rejoin)
    int firstStart = 0;      // no car, join or list-editing buttons; config not saved
    int skipFrame = 0;       // opened outside a session: the first update only clears it
    int driverShown = 0, fuelShown = 0, suspensionView = 0;
    int skinReload = 0, wheelRebuild = 0;  // frame countdowns, the action runs at 1 -> 0
    int carChangePending = 0;
    int setupsFirstRow = 0, coloursFirstRow = 0;
    int skinConvertCount = 0;           // skins still to convert before the skin dialog opens
    float aiFuelPerLap = 0.0f;          // litres per lap on the loaded track; 0 none
    FileList setups, colours;           // personal files of the car, the car code stripped
    CarSetup setup = {};                // the current setup copy (what the car uses)
    CarColourRecord colourRecord = {};  // the current colours copy
};

// The car shown (owned by the garage, null when none) and the open garage (null when none).
extern Car* GarageCar;
extern GarageScreen* GarageScreenPtr;
// The car drawing shows forces; the suspension view's camera distance (0, or 6 m).
extern int GarageForceDisplay;
extern float GarageCameraDistance;

// The garage; firstStart 1 for the first-start sequence (no car, join or setup-page buttons,
// the configuration not saved on close). Returned for the caller to attach.
Screen* GarageNew(Screen* parent, int firstStart);

// The car selection's choice: the display name becomes the driver profile's selected car,
// which the garage loads next, and the configuration is saved.
void GarageCarChosen(const char* name);

// Reads the setup and colour lists again (a setup file was handed over).
void GarageRefreshLists();
// A car description of the local player was executed: closes the garage while a car change
// is pending.
void GarageClose();
// The text command "colour": chooses the personal colours of that name; 1 when the garage is
// open.
int GarageLoadColours(const char* name);
// After a graphics reload: the garage car's drawing data is built again.
void GarageReloadGraphics();

// --- The screen's operations (also the buttons' callbacks) ---
int GarageKey(Screen* owner, intptr_t click, intptr_t value);
int GarageTabClicked(Screen* owner, intptr_t click, intptr_t value);
bool GarageLoadCar(GarageScreen& g, const char* carName);
void GarageDrop();
int GarageToggle(Screen* owner, intptr_t click, intptr_t value);
int GarageViewToggle(Screen* owner, intptr_t click, intptr_t value);
// Frees the car's drawing data (skin, models) so the next draw builds it with the current
// colours, and scans the colour slots again.
void GarageReloadSkin(GarageScreen& g);
// The setup copy into the car: setup applied again, mass model recomputed.
void ApplyGarageSetup(GarageScreen& g);

// --- The setup pages' edit callbacks (carinfo.h) ---
int SetupValueChanged(Screen* owner, intptr_t value, intptr_t unused);
int SetupFlagChanged(Screen* owner, intptr_t value, intptr_t unused);
int PassengerChanged(Screen* owner, intptr_t value, intptr_t unused);
int TyreChanged(Screen* owner, intptr_t value, intptr_t unused);
int DiffChanged(Screen* owner, intptr_t value, intptr_t unused);
int ConfigurationChanged(Screen* owner, intptr_t value, intptr_t unused);
int BodyColourChanged(Screen* owner, intptr_t value, intptr_t unused);
int WheelColourChanged(Screen* owner, intptr_t value, intptr_t unused);
int PitSettingsChanged(Screen* owner, intptr_t value, intptr_t unused);

// --- Setups and colours (garagelists.cpp) ---
void GarageSetupList(GarageScreen& g);
void ApplySetupChoice(GarageScreen& g);
// 1 when the personal colours file could not be read (the choice fell back to scheme 0).
int ApplyColourChoice(GarageScreen& g);
void SavePendingSetup(GarageScreen& g);
void SavePendingColours(GarageScreen& g);
void GarageSetupRows(GarageScreen& g);
void GarageColourRows(GarageScreen& g);
// One step of the skin conversion that runs before the skin dialog opens.
void GarageSkinConvertStep(GarageScreen& g);
// The personal colours of that name become the choice, kept in the profile's car entry.
void SetColourName(const char* name);
// Edit refusals on a built-in setup or colour scheme: the hint how to make a personal copy.
void SetupIsDefault(GarageScreen& g);
void ColoursAreDefault(GarageScreen& g);

int PickBuiltinSetup(Screen* owner, intptr_t click, intptr_t index);
int PickPersonalSetup(Screen* owner, intptr_t click, intptr_t row);
int NewSetupButton(Screen* owner, intptr_t click, intptr_t value);
int RenameSetup(Screen* owner, intptr_t click, intptr_t value);
int DeleteSetup(Screen* owner, intptr_t click, intptr_t value);
int UndoSetup(Screen* owner, intptr_t click, intptr_t value);
int PickBuiltinColours(Screen* owner, intptr_t click, intptr_t index);
int PickPersonalColours(Screen* owner, intptr_t click, intptr_t row);
int SkinFileButton(Screen* owner, intptr_t click, intptr_t value);
int UndoColours(Screen* owner, intptr_t click, intptr_t value);
int DeleteColours(Screen* owner, intptr_t click, intptr_t value);
int RenameColours(Screen* owner, intptr_t click, intptr_t value);
// The answers of the dialogs the buttons above open.
void NewSetupEntered(Screen* owner, const char* name, int unused);
void RenameSetupEntered(Screen* owner, const char* name, int unused);
void DeleteSetupAnswered(Screen* owner, int a, int b);
void RenameColoursEntered(Screen* owner, const char* name, int unused);
void DeleteColoursAnswered(Screen* owner, int a, int b);
// The player's look choice for the race from the garage's choice: a personal setup or colours
// file is read into setupBytes or colours and handed over through choice (a file that cannot
// be read falls back to the built-in first entry, and the result is false).
bool PlayerLookFiles(const char* carCode, LookChoice& choice, uint8_t setupBytes[SETUP_BYTES],
                     CarColourRecord& colours);
void NewColoursFromSkin(Screen* owner, const char* fileName, int unused);
void SkinChosen(Screen* owner, const char* fileName, int unused);
