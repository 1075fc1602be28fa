/*
 * Shows the viewed car's engine sound as rows of sliders and switches, and loads, saves, undoes,
 * imports and exports that sound. Each draw refreshes one global copy from the car; a slider moves
 * a value in the copy, and its callback snaps the recorded speeds, writes the copy back and marks
 * the car's sound as edited. File buttons open a text dialog whose answer comes back with the same
 * action code and is passed on to the matching action. These actions work on the car itself, so
 * those that replace or rename its sound also refresh the copy, or the next slider move would
 * bring old values back.
 */
#include "hud/engineeditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "core/cartable.h"
#include "core/datafile.h"
#include "core/strings.h"
#include "physics/car.h"
#include "physics/services.h"
#include "sound/carsound.h"
#include "sound/wavfile.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/language.h"
#include "ui/rows.h"
#include "ui/screen.h"
#include "ui/uisettings.h"

// While viewedCar is not set the editor draws nothing and its clicks have no effect.
EngineEditorServiceTable EngineEditorServices;
EngineSoundEdit EngineEditorCopy = {};

namespace {

// Null when the service is not set or no car is viewed, so callers test the result. The clicks and
// answers ask again instead of keeping a pointer, since the viewed car can change between a draw
// and a click.
Car* ViewedCar()
{
    return EngineEditorServices.viewedCar ? EngineEditorServices.viewedCar() : nullptr;
}

// The car the copy was last taken from: a change is written back only to that car.
const Car* editCar = nullptr;

// Label column -0.95..-0.65, slider -0.65..-0.25, rows 0.05 high; the layer switches sit to
// the right of the slider they follow.
constexpr int EDITOR_LAYOUT = 12;
constexpr float TOP_ROW_Y = -0.95f;

// The patterns build the paths and are also handed to the text dialogs; each holds exactly one %s,
// for the name without its extension.
constexpr const char* ENGINE_PATTERN = "data\\engine\\%s.eng";
constexpr const char* WAVE_PATTERN = "data\\engine\\%s.wav";

// A recorded speed is stored on its grid: the waves are recorded at round engine speeds.
constexpr float TURBO_RPM_STEP = 5000.0f;
constexpr float WHINE_RPM_STEP = 500.0f;

constexpr UiColour WARNING_COLOUR = {255, 70, 40, 0};
// The font's bullet in code page 0 marks the solo switch.
constexpr char SOLO_MARK[] = "\x95";
constexpr char INVALID_NAME[] = "Not a plain file name :";

struct SliderDef {
    const char* format;
    // The limits of the two recorded speeds stand again in EngineEditorSliderChanged, where the
    // snapped value is clamped; change both places together.
    float minimum, maximum;
    // Index into EngineEditorCopy.Params, so the rows may be reordered freely without touching the
    // stored data.
    int8_t param;   // EngineSoundParam
    int8_t layer;   // the layer whose switches follow the slider; -1 none
    uint8_t turbo;  // shown only for a turbocharged engine
};

// In display order.
constexpr SliderDef SLIDERS[] = {
    {"Exhaust pulse tone %.2f", 1.0f, 3.0f, ESP_PULSE_TONE, 0, 0},
    {"Off power tone %.2f", 0.1f, 1.0f, ESP_OFF_POWER_TONE, -1, 0},
    {"Off power volume %.2f", 0.1f, 1.0f, ESP_OFF_POWER_VOLUME, -1, 0},
    {"Idle volume boost %.2f", 0.0f, 1.0f, ESP_IDLE_BOOST, -1, 0},
    {"Unevenness %.2f", 0.0f, 0.05f, ESP_UNEVENNESS, -1, 0},
    {"Exhaust pipe tone %.0f", 20.0f, 50.0f, ESP_PIPE_TONE, -1, 0},
    {"Tone variation %.2f", 0.0f, 1.0f, ESP_TONE_VARIATION, -1, 0},
    {"Header MIX %.2f", 0.0f, 1.0f, ESP_HEADER_MIX, -1, 0},
    {"Collector MIX %.2f", 0.0f, 1.0f, ESP_COLLECTOR_MIX, -1, 0},
    {"Tail MIX %.2f", 0.0f, 1.0f, ESP_TAIL_MIX, -1, 0},
    {"Silencers %.2f", 0.15f, 0.5f, ESP_SILENCERS, -1, 0},
    {"Exhaust volume %.1f", 0.5f, 6.0f, ESP_EXHAUST_VOLUME, -1, 0},
    {"Cockpit muffling %.2f", 0.8f, 0.95f, ESP_COCKPIT_MUFFLING, -1, 0},
    {"Turbo recorded @ %.0f rpm", 50000.0f, 150000.0f, ESP_TURBO_RPM, 1, 1},
    {"Turbo muffler %.2f", 0.5f, 0.9f, ESP_TURBO_MUFFLER, -1, 1},
    {"Turbo volume %.1f", 0.1f, 2.0f, ESP_TURBO_VOLUME, -1, 1},
    {"Dump valve muffler %.2f", 0.5f, 0.9f, ESP_DUMP_MUFFLER, 5, 1},
    {"Dump valve volume %.1f", 0.1f, 2.0f, ESP_DUMP_VOLUME, -1, 1},
    {"Gear whine recorded @ %.0f rpm", 500.0f, 10000.0f, ESP_WHINE_RPM, 3, 0},
    {"Gear whine muffler %.2f", 0.5f, 0.9f, ESP_WHINE_MUFFLER, -1, 0},
    {"Gear whine volume %.1f", 0.1f, 2.0f, ESP_WHINE_VOLUME, -1, 0},
    {"Air intake muffler %.2f", 0.5f, 0.9f, ESP_INTAKE_MUFFLER, 4, 0},
    {"Air intake volume %.1f", 0.1f, 2.0f, ESP_INTAKE_VOLUME, -1, 0},
    {"Gear shift muffler %.2f", 0.5f, 0.9f, ESP_SHIFT_MUFFLER, 6, 0},
    {"Gear shift volume %.1f", 0.1f, 2.0f, ESP_SHIFT_VOLUME, -1, 0},
    {"Starter muffler %.2f", 0.5f, 0.9f, ESP_STARTER_MUFFLER, 7, 0},
    {"Starter volume %.1f", 0.1f, 2.0f, ESP_STARTER_VOLUME, -1, 0},
    {"Wind volume %.1f", 0.5f, 1.0f, ESP_WIND_VOLUME, 8, 0},
    {"Skid volume %.1f", 0.5f, 1.0f, ESP_SKID_VOLUME, 9, 0},
};
// Compares the counts alone: a new parameter without a row stops the build, but that each row
// names a different parameter has to be checked by hand.
static_assert(sizeof SLIDERS / sizeof SLIDERS[0] == ENGINE_SOUND_PARAMS);

// Layers 0..7 have a recorded wave slot of the same number (slot 2 is stored, never played).
constexpr int WAVE_LAYERS = 8;

struct WavePrompt {
    const char* title;
    // At two bytes a value, 4096 values are the 8 KB of the title and about 0.09 s of sound; 32768
    // are 64 KB and about 0.74 s.
    int maxValues;  // 16-bit values at 44100 Hz
    int looping;
};

// Used both for the dialog's title and for the limit of the import itself, so the size the user
// reads and the size enforced come from one place. Slots 1 to 5 take the default case and loop;
// the pulse, the gear shift and the starter do not.
WavePrompt WavePromptOf(int slot)
{
    switch (slot) {
    case 0: return {"Exhaust pulse (max 8 KB)", 4096, 0};
    case 6: return {"Gear shift (max 16 kb)", 8192, 0};
    case 7: return {"Starter motor (max 64 KB)", 32768, 0};
    default: return {"Looping wave (max 64 KB)", 32768, 1};
    }
}

// Takes the name, the parameters and the bytes but not the waves, which stay in the car alone. The
// sizes are those of the car's fields, so the arrays of both structs must keep the same length.
// Setting editCar is what later lets a slider write back to this car.
void CopyFromCar(const Car& car)
{
    const EngineSoundParams& s = car.Engine.Sound;
    std::memcpy(EngineEditorCopy.SoundName, s.SoundName, sizeof s.SoundName);
    // The name is copied as raw bytes, so the last one is forced to zero to keep it a terminated
    // string.
    EngineEditorCopy.SoundName[ENGINE_SOUND_NAME_SIZE - 1] = 0;
    std::memcpy(EngineEditorCopy.Params, s.Params, sizeof s.Params);
    std::memcpy(EngineEditorCopy.Bytes, s.Bytes, sizeof s.Bytes);
    editCar = &car;
}

// Writes back the whole block, not just the value that moved. The copy must therefore come from
// this same car, which the caller checks against editCar; otherwise one car would receive
// another's name and parameters.
void CopyToCar(Car& car)
{
    EngineSoundParams& s = car.Engine.Sound;
    std::memcpy(s.SoundName, EngineEditorCopy.SoundName, sizeof s.SoundName);
    std::memcpy(s.Params, EngineEditorCopy.Params, sizeof s.Params);
    std::memcpy(s.Bytes, EngineEditorCopy.Bytes, sizeof s.Bytes);
}

// A new sound block starts its channels afresh: their positions belong to the old waves.
void RestartChannels(const Car& car)
{
    // A car without a sound state has no channels to restart.
    if (CarSoundState* state = CarSoundFor(car))
        MixerChannelsInit(*state);
}

// The car takes a sound block that was read whole; the edits since the last save are gone.
void TakeSound(Car& car, EngineSoundParams& sound)
{
    // The block is moved out of the caller's variable, which must not be read afterwards. The car
    // needs its new sound before the channels restart and before the copy is taken from it.
    car.Engine.Sound = std::move(sound);
    car.EngineSoundEdited = 0;
    RestartChannels(car);
    if (editCar == &car)
        CopyFromCar(car);
}

// Halves go away from zero: 52500 on a step of 5000 is 10.5 steps and becomes 55000. The step must
// not be zero.
float RoundTo(float value, float step)
{
    return float(std::lround(value / step)) * step;
}

// The recorded speeds move on a grid: a drag lands on its nearest point, and a stepper's
// one-rpm nudge that would round straight back moves a whole grid step its way.
float SnapToGrid(float value, float before, float step, float minimum, float maximum)
{
    // With 60000 before and a step of 5000, a drag to 63000 is 12.6 steps and lands on 65000. A
    // nudge to 60001 rounds back to 60000, equals the old value and lies within 1 of it, so it
    // goes on to 65000; a nudge to 59999 goes to 55000. An untouched value on the grid stays put
    // because it equals the old one.
    float r = RoundTo(value, step);
    if (r == before && value != before && std::fabs(value - before) <= 1.0f)
        r += value > before ? step : -step;
    // Comes last because the extra step can leave the range: a nudge up from 150000 gives 155000
    // and is brought back.
    return std::clamp(r, minimum, maximum);
}

// A name the user typed for a file of data\engine: plain, and short enough for the profile.
bool NameOk(Screen* owner, const char* name, int maxLength)
{
    // The limit does not count the terminator. A null name is refused like a malformed one.
    if (name && IsPlainFileName(name) && std::strlen(name) <= size_t(maxLength))
        return true;
    // A name that is too long gets this same message, and a null one is shown as empty text.
    ShowDialogTwoLines(owner, INVALID_NAME, name ? name : "");
    return false;
}

// Ample for the patterns above: the folder, a name of 31 characters, the extension and the
// terminator come to 48 bytes.
constexpr size_t PATH_SIZE = 96;

void EnginePath(char* out, size_t size, const char* pattern, const char* name)
{
    std::snprintf(out, size, pattern, name);
}

// The file of data\engine that a typed name stands for; false (with the refusal shown) for a
// name that is not plain or does not fit the profile's field.
bool TypedNamePath(Screen* owner, const char* pattern, const char* name, char (&path)[PATH_SIZE])
{
    // One less than the field leaves room for the terminator. On refusal the path is left unset,
    // so callers return without using it.
    if (!NameOk(owner, name, ENGINE_SOUND_NAME_SIZE - 1))
        return false;
    EnginePath(path, sizeof path, pattern, name);
    return true;
}

void DefaultEngineName(char* out, size_t size, const char* code)
{
    std::snprintf(out, size, "%s_DEFAULT", code);
}

// ---- Buttons ----

int PromptClick(Screen* owner, intptr_t, intptr_t action)
{
    // The action travels through the button and the dialog to PromptAnswer unchanged; for a wave
    // it also carries the slot.
    EngineEditorPrompt(owner, int(action));
    return 1;
}

int UndoClick(Screen* owner, intptr_t, intptr_t)
{
    if (Car* car = ViewedCar())
        UndoEngineSound(owner, *car);
    return 1;
}

int SoloClick(Screen*, intptr_t, intptr_t layer)
{
    if (Car* car = ViewedCar())
        EngineEditorSolo(*car, int(layer));
    return 1;
}

int ToggleClick(Screen*, intptr_t, intptr_t layer)
{
    if (Car* car = ViewedCar())
        EngineEditorToggle(*car, int(layer));
    return 1;
}

void TopRow(Screen* screen, const Car& car)
{
    const float y1 = TOP_ROW_Y, y2 = TOP_ROW_Y + 0.05f;
    // An empty name stands for the model's default engine, which is how LoadEngineSound and
    // LoadEnginePack store it.
    const char* name = EngineEditorCopy.SoundName[0] ? EngineEditorCopy.SoundName : "DEFAULT";
    AddButtonLatin(nullptr, -0.95f, y1, -0.65f, y2, 0, PtrWord(name), 0, 0, BT_PUSH,
                   &UiTextUnselected, nullptr);
    AddButton(screen, -0.65f, y1, -0.56f, y2, ENGINE_PROMPT_LOAD, PtrWord(Msg(M_3a_sml_load)), 0, 0,
              BT_PUSH_VALUE, &UiBigText, PromptClick);
    // Saving and undoing mean something only once the sound was changed.
    const bool changed = car.EngineSoundEdited != 0;
    Screen* changedOwner = changed ? screen : nullptr;
    const UiColour* changedColour = changed ? &UiBigText : &UiTextUnavailable;
    AddButton(changedOwner, -0.56f, y1, -0.47f, y2, ENGINE_PROMPT_SAVE, PtrWord(Msg(M_3a_sml_save)),
              0, 0, BT_PUSH_VALUE, changedColour, PromptClick);
    AddButton(changedOwner, -0.47f, y1, -0.38f, y2, 0, PtrWord(Msg(M_3a_sml_undo)), 0, 0,
              BT_PUSH_VALUE, changedColour, UndoClick);
    AddButton(screen, -0.38f, y1, -0.25f, y2, ENGINE_PROMPT_PACK, PtrWord("PACK"), 0, 0,
              BT_PUSH_VALUE, &UiBigText, PromptClick);
    if (SoundClipping)
        AddButtonLatin(nullptr, -0.24f, y1, -0.05f, y2, 0, PtrWord("CLIPPING"), 0, 0, BT_LABEL,
                       &WARNING_COLOUR, nullptr);
}

void LayerSwitches(Screen* screen, const Car& car, int layer, float y1)
{
    const float y2 = y1 + 0.05f;
    // EngineSoundOff holds a set bit for each muted layer, so it is inverted first. The shift
    // binds tighter than the &, so this tests the layer's own bit: with EngineSoundOff at 2, layer
    // 1 reads as off.
    const bool on = ((SND_ALL & ~car.EngineSoundOff) >> layer & 1u) != 0;
    AddButtonLatin(screen, -0.24f, y1, -0.2f, y2, layer, PtrWord(SOLO_MARK), 0, 0, BT_PUSH_VALUE,
                   &UiBigText, SoloClick);
    AddButton(screen, -0.2f, y1, -0.13f, y2, layer, PtrWord("on"), 0, 0, BT_COLOURED,
              on ? &UiButtonGreen : &UiButtonCol, ToggleClick);
    // Wind and skid, layers 8 and 9, have no recorded wave and so get no load and save buttons.
    if (layer >= WAVE_LAYERS)
        return;
    // The slot is added to the base code, so slot 3 sends ENGINE_PROMPT_IMPORT + 3; PromptAnswer
    // subtracts the base again.
    AddButtonLatin(screen, -0.13f, y1, -0.09f, y2, ENGINE_PROMPT_IMPORT + layer, PtrWord("L"), 0, 0,
                   BT_PUSH_VALUE, &UiBigText, PromptClick);
    AddButtonLatin(screen, -0.09f, y1, -0.05f, y2, ENGINE_PROMPT_EXPORT + layer, PtrWord("S"), 0, 0,
                   BT_PUSH_VALUE, &UiBigText, PromptClick);
}

// ---- Prompts ----

void PromptAnswer(Screen* owner, const char* text, int action)
{
    // This is the car viewed now, which need not be the one viewed when the dialog opened; the
    // answer applies to the present one.
    Car* car = ViewedCar();
    if (!car || !text)
        return;
    // The order of the tests matters. The single codes are matched exactly first, and the two wave
    // ranges have no upper bound here, so export, the higher range, must be tested before import
    // or its codes would be taken for imports.
    if (action == ENGINE_PROMPT_PACK) {
        LoadEnginePack(owner, text, car);
    } else if (action == ENGINE_PROMPT_LOAD) {
        LoadEngineSound(owner, *car, text);
    } else if (action == ENGINE_PROMPT_SAVE) {
        SaveEngineSound(owner, *car, text);
    } else if (action >= ENGINE_PROMPT_EXPORT) {
        ExportEngineWave(owner, *car, action - ENGINE_PROMPT_EXPORT, text);
    } else if (action >= ENGINE_PROMPT_IMPORT) {
        ImportEngineWave(owner, *car, action - ENGINE_PROMPT_IMPORT, text);
    }
}

}  // namespace

// ---- Drawing and switches ----

void EngineEditorDraw(Screen* screen)
{
    Car* car = ViewedCar();
    // A dialog of the editor lies over it; the editor's buttons would take its clicks.
    if (!car || (screen && screen->child))
        return;
    // Taken afresh at each draw, so changes made to the car elsewhere show up and the sliders
    // start from its present values.
    CopyFromCar(*car);
    // The row layout is global state shared with other screens; a return added between here and
    // the end of the function would have to restore it.
    const RowLayout* saved = CurrentRowLayout;
    CurrentRowLayout = &RowLayouts[EDITOR_LAYOUT];
    TopRow(screen, *car);
    const bool turbo = (car->Engine.Flags & ENGINE_TURBO) != 0;
    const float rowHeight = CurrentRowLayout->rowHeight;
    float y = TOP_ROW_Y + rowHeight;
    for (const SliderDef& s : SLIDERS) {
        // A skipped row does not advance y, so without a turbo the five turbo rows leave no gap.
        if (s.turbo && !turbo)
            continue;
        SliderRow(screen, s.format, y, &EngineEditorCopy.Params[s.param], s.minimum, s.maximum,
                  EngineEditorSliderChanged);
        if (s.layer >= 0)
            LayerSwitches(screen, *car, s.layer, y);
        y += rowHeight;
    }
    CurrentRowLayout = saved;
}

// Called after a slider has changed the copy. Returns 1 when the car took the change, and 0 when
// the viewed car is not the one the copy came from; the copy is then simply replaced at the next
// draw.
int EngineEditorSliderChanged(Screen*, intptr_t, intptr_t)
{
    float* p = EngineEditorCopy.Params;
    Car* car = ViewedCar();
    // The car still holds the values from before the move, since it is written further down, and
    // that is what SnapToGrid compares with.
    const float* before = car && car == editCar ? car->Engine.Sound.Params : nullptr;
    p[ESP_TURBO_RPM] = SnapToGrid(p[ESP_TURBO_RPM], before ? before[ESP_TURBO_RPM] : 0.0f,
                                  TURBO_RPM_STEP, 50000.0f, 150000.0f);
    p[ESP_WHINE_RPM] = SnapToGrid(p[ESP_WHINE_RPM], before ? before[ESP_WHINE_RPM] : 0.0f,
                                  WHINE_RPM_STEP, 500.0f, 10000.0f);
    if (!before)
        return 0;
    // The waves are untouched by this, so the channels play on without a restart.
    CopyToCar(*car);
    car->EngineSoundEdited = 1;
    return 1;
}

// A second click on the same layer brings all layers back. For layer 3 the first click mutes
// everything but bit 8; the next finds exactly that bit on and clears EngineSoundOff. The mutes do
// not mark the sound as edited.
void EngineEditorSolo(Car& car, int layer)
{
    // Shifting a 32-bit value by a negative count or by 32 and more is undefined, hence the range
    // check.
    if (layer < 0 || layer > 31)
        return;
    const uint32_t bit = 1u << layer;
    const uint32_t on = SND_ALL & ~car.EngineSoundOff;
    car.EngineSoundOff = on == bit ? 0u : SND_ALL & ~bit;
}

void EngineEditorToggle(Car& car, int layer)
{
    if (layer >= 0 && layer <= 31)
        car.EngineSoundOff ^= 1u << layer;
}

// ---- Actions ----

int UndoEngineSound(Screen* owner, Car& car)
{
    // Read into a local block, so a failure leaves the car's present sound and its edited mark as
    // they were.
    EngineSoundParams sound;
    EngineSoundDefaults(sound);
    // A named engine that no longer reads is forgotten and the default taken, as a car's load
    // does.
    char* named = PhysPlayerEngineName(car.ShortName);
    if (!LoadCarEngine(sound, named, named ? ENGINE_SOUND_NAME_SIZE : 0, car.ShortName)) {
        char path[PATH_SIZE];
        EnginePath(path, sizeof path, "data\\engine\\%s_default.eng", car.ShortName);
        // The default file is named here because it is the last one tried.
        ShowDialogTwoLines(owner, MessageByCode(53), path);
        return 0;
    }
    TakeSound(car, sound);
    return 1;
}

int SaveEngineSound(Screen* owner, Car& car, const char* name)
{
    char path[PATH_SIZE];
    if (!TypedNamePath(owner, ENGINE_PATTERN, name, path))
        return 0;
    std::string error;
    // The file is written before any name is changed: if that fails, the profile, the car's sound
    // name and the edited mark keep their state.
    if (!WriteEngine(car.Engine, path, &error)) {
        ShowDialogMessage(owner, error.c_str());
        return 0;
    }
    // The car may have no profile entry; the save still counts, but the choice is then not
    // recorded there.
    if (char* entry = PhysPlayerEngineName(car.ShortName))
        CopyTextField(entry, name, ENGINE_SOUND_NAME_SIZE);
    CopyTextField(car.Engine.Sound.SoundName, name, ENGINE_SOUND_NAME_SIZE);
    car.EngineSoundEdited = 0;
    // The copy holds the name too, and a slider writes it back with the rest, so the old name
    // would return without this.
    if (editCar == &car)
        CopyFromCar(car);
    return 1;
}

int LoadEngineSound(Screen* owner, Car& car, const char* name)
{
    char path[PATH_SIZE];
    if (!TypedNamePath(owner, ENGINE_PATTERN, name, path))
        return 0;
    // Read whole before the car takes it: a file that fails halfway leaves the car's sound as
    // it was.
    EngineSoundParams sound;
    EngineSoundDefaults(sound);
    // The file holds a whole engine, but just its sound is wanted. The rest goes into this scratch
    // record, which leaves the car's own engine data alone.
    EngineRecord scratch;
    std::string error;
    const bool ok = EngineRead(scratch, path, &sound, &error);
    // Freed before the result is looked at, so the failing path releases it as well.
    EngineRecordFree(scratch);
    if (!ok) {
        ShowDialogMessage(owner, error.c_str());
        return 0;
    }
    char defaultName[ENGINE_SOUND_NAME_SIZE];
    DefaultEngineName(defaultName, sizeof defaultName, car.ShortName);
    // The default engine is stored as an empty name whatever the case typed: for a model code abc,
    // both abc_default and ABC_DEFAULT become "".
    const char* stored = EqualNoCase(name, defaultName) ? "" : name;
    CopyTextField(sound.SoundName, stored, ENGINE_SOUND_NAME_SIZE);
    if (char* entry = PhysPlayerEngineName(car.ShortName))
        CopyTextField(entry, stored, ENGINE_SOUND_NAME_SIZE);
    TakeSound(car, sound);
    return 1;
}

// Chooses an engine by name for each model that has a file in the pack. The files are only looked
// for here, not read, except that of the viewed car. A null or empty pack means the default one.
// Returns the number of models found.
int LoadEnginePack(Screen* owner, const char* pack, Car* viewed)
{
    const bool isDefault = !pack || !pack[0] || EqualNoCase(pack, "DEFAULT");
    // "<code>_<pack>" fills the profile's 31 characters with a 27-character pack name.
    if (!isDefault && !NameOk(owner, pack, ENGINE_SOUND_NAME_SIZE - 5))
        return 0;
    int count = 0;
    const char* onlyCode = "";
    bool reloadViewed = false;
    for (const CarModelRow& model : CarModelTable) {
        char name[ENGINE_SOUND_NAME_SIZE];
        if (isDefault)
            DefaultEngineName(name, sizeof name, model.code);
        else
            std::snprintf(name, sizeof name, "%s_%s", model.code, pack);
        char path[PATH_SIZE];
        EnginePath(path, sizeof path, ENGINE_PATTERN, name);
        // A model without a file in the pack keeps the engine it had.
        if (!FileExists(path))
            continue;
        if (char* entry = PhysPlayerEngineName(model.code))
            CopyTextField(entry, isDefault ? "" : name, ENGINE_SOUND_NAME_SIZE);
        ++count;
        onlyCode = model.code;
        if (viewed && EqualNoCase(viewed->ShortName, model.code))
            reloadViewed = true;
    }
    // Undo reads the engine named in the profile, so it must run after the loop has stored the new
    // name; unsaved edits of the viewed car are lost.
    if (reloadViewed)
        UndoEngineSound(owner, *viewed);
    if (count == 0)
        ShowDialogTwoLines(owner, "No files in pack", pack ? pack : "");
    else if (count == 1)
        ShowDialogPrintf(owner, "New engine sound for %s only", onlyCode);
    else
        ShowDialogPrintf(owner, "New engine sound for %d cars", count);
    return count;
}

int ImportEngineWave(Screen* owner, Car& car, int slot, const char* name)
{
    char path[PATH_SIZE];
    // The slot is tested first, so a bad one returns without a dialog and never indexes the waves.
    if (slot < 0 || slot >= ENGINE_WAVES || !TypedNamePath(owner, WAVE_PATTERN, name, path))
        return 0;
    const WavePrompt prompt = WavePromptOf(slot);
    if (!LoadWavSamples(car.Engine.Sound.Waves[slot], owner, path, prompt.maxValues,
                        prompt.looping))
        return 0;
    // The editor's copy needs no refresh, as it holds no waves.
    car.EngineSoundEdited = 1;
    RestartChannels(car);
    return 1;
}

// Writes the wave the car holds now, including one imported but not yet saved with the engine. The
// edited mark stays, since the engine file itself is not written.
int ExportEngineWave(Screen* owner, const Car& car, int slot, const char* name)
{
    char path[PATH_SIZE];
    if (slot < 0 || slot >= ENGINE_WAVES || !TypedNamePath(owner, WAVE_PATTERN, name, path))
        return 0;
    return SaveWavSamples(car.Engine.Sound.Waves[slot], owner, path);
}

void EngineEditorPrompt(Screen* owner, int action)
{
    Car* car = ViewedCar();
    if (!car || !owner)
        return;
    // Names of this model's engines begin with its code.
    char codeName[8];
    // Room for a code of six characters, the underscore and the terminator; a longer one would be
    // cut.
    std::snprintf(codeName, sizeof codeName, "%s_", car->ShortName);
    if (action == ENGINE_PROMPT_LOAD) {
        TextEntryDialog(owner, PromptAnswer, "Enter name of engine to LOAD", ENGINE_SOUND_NAME_SIZE,
                        action, codeName, 0, ENTRY_LOAD, ENGINE_PATTERN);
    } else if (action == ENGINE_PROMPT_SAVE) {
        // Without a name of its own the model's code is kept as a prefix.
        const bool named = car->Engine.Sound.SoundName[0] != 0;
        char initial[ENGINE_SOUND_NAME_SIZE];
        CopyTextField(initial, named ? car->Engine.Sound.SoundName : codeName, sizeof initial);
        TextEntryDialog(owner, PromptAnswer, "Enter name of engine to SAVE", ENGINE_SOUND_NAME_SIZE,
                        action, initial, named ? 0 : int(std::strlen(codeName)), ENTRY_SAVE,
                        ENGINE_PATTERN);
    } else if (action == ENGINE_PROMPT_PACK) {
        // The 28 is a pack name of 27 characters and its terminator, the same limit LoadEnginePack
        // checks. A pack stands for many files, so no file pattern is given.
        TextEntryDialog(owner, PromptAnswer, "Enter name of PACK to LOAD", 28, action, "", 0,
                        ENTRY_TEXT, nullptr);
    } else if (action >= ENGINE_PROMPT_EXPORT && action < ENGINE_PROMPT_EXPORT + WAVE_LAYERS) {
        TextEntryDialog(owner, PromptAnswer, "Enter name of wave to save", ENGINE_SOUND_NAME_SIZE,
                        action, "", 0, ENTRY_SAVE, WAVE_PATTERN);
    } else if (action >= ENGINE_PROMPT_IMPORT && action < ENGINE_PROMPT_IMPORT + WAVE_LAYERS) {
        const WavePrompt prompt = WavePromptOf(action - ENGINE_PROMPT_IMPORT);
        TextEntryDialog(owner, PromptAnswer, prompt.title, ENGINE_SOUND_NAME_SIZE, action, "", 0,
                        ENTRY_LOAD, WAVE_PATTERN);
    }
}
