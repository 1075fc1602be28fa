// The engine sound editor: a panel over the race that changes the viewed car's engine sound
// live. Sliders over the car's engine sound block, an on and a solo switch per sound layer,
// import and export of the recorded waves as WAV files, and loading and saving of engine files
// ("data\engine\<name>.eng") and of engine packs for every car model.
//
// The HUD draws it each frame while HudPanelMode is 2. The player's choice of engine sound per
// car model lives in the profile, which the editor reaches through PhysPlayerEngineName.
#pragma once

#include <cstdint>

#include "physics/engine.h"

struct Car;
struct Screen;

// The race screen sits beside the HUD and uses it, so the HUD reaches the race screen's viewed
// car through this table, which start-up fills.
struct EngineEditorServiceTable {
    Car* (*viewedCar)() = nullptr;  // null without a race screen
};
extern EngineEditorServiceTable EngineEditorServices;

// The editor's copy of the viewed car's engine sound block: the name, the slider values and
// the three semitone bytes (the recorded waves stay with the car). It is taken from the car
// each frame the editor is drawn and written back to the car after every change.
struct EngineSoundEdit {
    char SoundName[ENGINE_SOUND_NAME_SIZE];
    float Params[ENGINE_SOUND_PARAMS];
    uint8_t Bytes[3];
};
extern EngineSoundEdit EngineEditorCopy;

// The prompts of the editor's buttons; a wave prompt adds the slot (0..7) to its base.
enum EnginePromptAction : int {
    ENGINE_PROMPT_LOAD = 1,
    ENGINE_PROMPT_SAVE = 2,
    ENGINE_PROMPT_PACK = 3,
    ENGINE_PROMPT_IMPORT = 16,
    ENGINE_PROMPT_EXPORT = 32,
};

// Adds the editor's buttons for this frame over the viewed car, owned by screen; nothing
// without a viewed car or while screen has a child (a dialog of the editor is open).
void EngineEditorDraw(Screen* screen);

// The sliders' change function: rounds the turbo's recorded speed to 5000 rpm and the gear
// whine's to 500 rpm, writes the copy to the car it was taken from and marks the car changed.
int EngineEditorSliderChanged(Screen* owner, intptr_t a, intptr_t b);

// Layer switches (layer k is bit k of the car sound's enable word): solo leaves only layer k
// on, or all layers when only k was on; toggle switches layer k.
void EngineEditorSolo(Car& car, int layer);
void EngineEditorToggle(Car& car, int layer);

// The button actions. Each reports its failure over owner and returns 0; 1 when done. Names
// are plain file names (no path); the engine and wave files live in data\engine.
// Reloads the car's engine as the player's entry for its model names it.
int UndoEngineSound(Screen* owner, Car& car);
// Writes the car's engine file; the name becomes the car's sound and the player's entry.
int SaveEngineSound(Screen* owner, Car& car, const char* name);
// Reads the engine file's sound into the car; the model's default engine is stored as "".
int LoadEngineSound(Screen* owner, Car& car, const char* name);
// For every car model whose "<code>_<pack>.eng" exists (the default engines for an empty
// pack or "DEFAULT"), the player's entry takes it; the viewed car is reloaded when its model
// is one of them. Returns the count of models found.
int LoadEnginePack(Screen* owner, const char* pack, Car* viewed);
// A WAV file into wave slot 0..7 of the car (mixed down, at most the slot's limit), or the
// slot's values out to one.
int ImportEngineWave(Screen* owner, Car& car, int slot, const char* name);
int ExportEngineWave(Screen* owner, const Car& car, int slot, const char* name);

// Opens the text-entry dialog of an action over owner; its answer runs the action on the car
// viewed then.
void EngineEditorPrompt(Screen* owner, int action);
