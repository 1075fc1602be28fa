// The engine sound editor over a viewed car: its buttons driven through the button table and
// the text-entry dialog, the rounding of the recorded speeds, the layer switches, wave import
// limits, engine and pack loading and saving against a data\engine folder made in the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/cartable.h"
#include "core/messages.h"
#include "core/session.h"
#include "hud/engineeditor.h"
#include "physics/car.h"
#include "physics/engine.h"
#include "physics/services.h"
#include "sound/carsound.h"
#include "sound/wavfile.h"
#include "ui/buttons.h"
#include "ui/clickfixture.h"
#include "ui/dialog.h"
#include "ui/screen.h"
#include "ui/uisettings.h"
#include "zyndata/engine_file.h"

namespace {

namespace fs = std::filesystem;

// The player's per-model engine names, as the profile would hold them.
char editorProfile[CAR_MODEL_COUNT][ENGINE_SOUND_NAME_SIZE];
Car* editorViewed = nullptr;
std::vector<std::string> editorWavMessages;

char* EditorProfileName(const char* code)
{
    const int i = CarIndexByCode(code);
    return i >= 0 ? editorProfile[i] : nullptr;
}
Car* EditorViewedCar()
{
    return editorViewed;
}
void EditorWavMessage(Screen*, const char* message, const char* path)
{
    editorWavMessages.push_back(std::string(message) + " " + path);
}
Screen* EditorOwnerFrame(Screen* self)
{
    EngineEditorDraw(self);
    ScreenRunChild(self);
    return self;
}

int FirstModel(bool turbo)
{
    for (int i = 0; i < CAR_MODEL_COUNT; i++) {
        EngineRecord e;
        DefaultEngine(i, e);
        const bool t = (e.Flags & ENGINE_TURBO) != 0;
        EngineRecordFree(e);
        if (t == turbo)
            return i;
    }
    return -1;
}

// A model's default engine with one slider moved, so files can be told apart.
void WriteEngineWith(const std::string& path, int model, float exhaustVolume)
{
    EngineRecord e;
    DefaultEngine(model, e);
    e.Sound.Params[ESP_EXHAUST_VOLUME] = exhaustVolume;
    ASSERT_TRUE(WriteEngineFile(path.c_str(), e)) << path;
    EngineRecordFree(e);
}

void WriteWave(const char* path, int count)
{
    std::vector<int16_t> samples(size_t(count), 1000);
    ASSERT_EQ(WriteWavFile(nullptr, path, count, 1, samples.data()), 1) << path;
}

class EngineEditor : public ::testing::Test {
protected:
    ScopedWorkDir dir_;  // data\engine of this test alone

    void SetUp() override
    {
        ResetClickState();
        NoDrawFrame = 0;
        DialogsReset();
        ClearMessages();
        std::memset(editorProfile, 0, sizeof editorProfile);
        editorWavMessages.clear();
        PhysicsServices.playerEngineName = EditorProfileName;
        EngineEditorServices.viewedCar = EditorViewedCar;
        WavFileMessage = EditorWavMessage;
        fs::create_directories("data/engine");
        ScreenInit(&owner_, nullptr, EditorOwnerFrame, ScreenDefaultKeys, ScreenDefaultMouse,
                   nullptr, 1);
        SetActiveScreen(&owner_);
    }
    void TearDown() override
    {
        DialogsReset();
        ButtonsReset();
        SetActiveScreen(nullptr);
        PhysicsServices.playerEngineName = nullptr;
        EngineEditorServices.viewedCar = nullptr;
        WavFileMessage = nullptr;
        GraphicsWanted = 0;
        if (editorViewed)
            CarSoundForget(editorViewed);
        editorViewed = nullptr;
    }

    // The viewed car: the model's default engine, its code as the car's short name.
    void View(int model)
    {
        ASSERT_GE(model, 0);
        EngineRecordFree(car_.Engine);
        DefaultEngine(model, car_.Engine);
        std::snprintf(car_.ShortName, sizeof car_.ShortName, "%s", CarModelTable[model].code);
        car_.EngineSoundEdited = 0;
        car_.EngineSoundOff = 0;
        editorViewed = &car_;
    }
    const char* Code() const { return car_.ShortName; }
    std::string EnginePath(const std::string& name) const { return "data/engine/" + name + ".eng"; }

    void Frame()
    {
        ButtonsReset();
        owner_.update(&owner_);
    }
    // This frame's button whose text is the given text (a slider's track carries its format
    // as its text's pointer too).
    int Find(const char* text, int type = -1) const
    {
        for (int i = ButtonCount - 1; i >= 0; i--) {
            const Button& b = Buttons[i];
            const char* t = reinterpret_cast<const char*>(b.type == BT_SLIDER ? b.value3 : b.text);
            if ((type < 0 || b.type == type) && t && !std::strcmp(t, text))
                return i;
        }
        return -1;
    }
    // The button of this frame on the row of a slider, at the row's x.
    int OnRow(const char* sliderFormat, float x) const
    {
        const int s = Find(sliderFormat, BT_SLIDER);
        if (s < 0)
            return -1;
        const float y = (Buttons[s].y1 + Buttons[s].y2) * 0.5f;
        for (int i = ButtonCount - 1; i >= 0; i--) {
            const Button& b = Buttons[i];
            if (b.y1 <= y && y <= b.y2 && b.x1 <= x && x <= b.x2)
                return i;
        }
        return -1;
    }
    void Click(int i)
    {
        ASSERT_GE(i, 0);
        ClickTableButton(&owner_, i);
    }
    static void Type(const char* text)
    {
        for (; *text; text++)
            ActiveScreen->onKey(ActiveScreen, static_cast<unsigned char>(*text));
    }
    static void Enter() { ActiveScreen->onKey(ActiveScreen, 13); }
    static std::string DialogText() { return TheMessageDialog.open ? TheMessageDialog.text : ""; }

    Screen owner_;
    Car car_;
};

// Moving any slider puts the recorded speeds on their grids (turbo 5000 rpm, gear whine
// 500 rpm), writes the copy to the car and marks it changed, which enables save and undo; the
// turbo's rows are there only for a turbocharged engine.
TEST_F(EngineEditor, SlidersRoundRecordedSpeedsAndMarkTheCarChanged)
{
    View(FirstModel(false));
    Frame();
    EXPECT_EQ(Find("Turbo recorded @ %.0f rpm", BT_SLIDER), -1);
    int sliders = 0;
    for (int i = 0; i < ButtonCount; i++)
        sliders += Buttons[i].type == BT_SLIDER;
    EXPECT_EQ(sliders, ENGINE_SOUND_PARAMS - 5);

    View(FirstModel(true));
    Frame();
    sliders = 0;
    for (int i = 0; i < ButtonCount; i++)
        sliders += Buttons[i].type == BT_SLIDER;
    EXPECT_EQ(sliders, ENGINE_SOUND_PARAMS);
    const int save = Find("save", BT_PUSH_VALUE);
    ASSERT_GE(save, 0);
    EXPECT_EQ(Buttons[save].owner, nullptr) << "save without a change";

    struct Case {
        float turbo, whine, turboStored, whineStored;
    };
    const Case cases[] = {
        {72400.0f, 6000.0f, 70000.0f, 6000.0f},
        {72500.0f, 6240.0f, 75000.0f, 6000.0f},
        {149000.0f, 6260.0f, 150000.0f, 6500.0f},
        // The steppers' one-rpm nudges move a whole grid step.
        {149999.0f, 6501.0f, 145000.0f, 7000.0f},
        {145001.0f, 6999.0f, 150000.0f, 6500.0f},
    };
    for (const Case& c : cases) {
        Frame();
        EngineEditorCopy.Params[ESP_TURBO_RPM] = c.turbo;
        EngineEditorCopy.Params[ESP_WHINE_RPM] = c.whine;
        EXPECT_EQ(EngineEditorSliderChanged(&owner_, 0, 0), 1);
        EXPECT_EQ(car_.Engine.Sound.Params[ESP_TURBO_RPM], c.turboStored) << c.turbo;
        EXPECT_EQ(car_.Engine.Sound.Params[ESP_WHINE_RPM], c.whineStored) << c.whine;
    }
    EXPECT_EQ(car_.EngineSoundEdited, 1);

    // A drag along the turbo slider's track lands on the grid too.
    Frame();
    const int track = Find("Turbo recorded @ %.0f rpm", BT_SLIDER);
    ASSERT_GE(track, 0);
    const Button b = Buttons[track];
    const float y = (b.y1 + b.y2) * 0.5f;
    SyntheticMouseEvent(&owner_, b.x2 - 0.02f, y, 1, 0, 1);
    SyntheticMouseEvent(&owner_, b.x1 + 0.11f, y, 0, 0, 1);
    SyntheticMouseEvent(&owner_, b.x1 + 0.11f, y, 0, 1, 0);
    const float dragged = car_.Engine.Sound.Params[ESP_TURBO_RPM];
    EXPECT_NE(dragged, 150000.0f);
    EXPECT_EQ(std::fmod(dragged, 5000.0f), 0.0f) << dragged;

    Frame();
    EXPECT_NE(Buttons[Find("save", BT_PUSH_VALUE)].owner, nullptr) << "save after a change";
}

// Solo on the gear whine row with every layer on leaves only its bit; solo again turns every
// layer back on; "on" toggles its one layer. The car sound reads the result.
TEST_F(EngineEditor, SoloAndOnSwitchTheLayersTheCarSoundPlays)
{
    View(FirstModel(false));
    const char* whine = "Gear whine recorded @ %.0f rpm";
    auto enabled = [&] {
        CarSoundInput in;
        CarSoundInputFromCar(car_, in);
        return in.EnableBits;
    };
    ASSERT_EQ(enabled(), SND_ALL);
    Frame();
    Click(OnRow(whine, -0.22f));
    EXPECT_EQ(enabled(), SND_GEAR_WHINE);
    Frame();
    Click(OnRow(whine, -0.22f));
    EXPECT_EQ(enabled(), SND_ALL);
    Frame();
    Click(OnRow(whine, -0.16f));
    EXPECT_EQ(enabled(), SND_ALL & ~SND_GEAR_WHINE);
    Frame();
    EXPECT_EQ(Buttons[OnRow(whine, -0.16f)].colour, &UiButtonCol) << "shown off";
    Click(OnRow(whine, -0.16f));
    EXPECT_EQ(enabled(), SND_ALL);
    EXPECT_EQ(car_.EngineSoundEdited, 0) << "the switches are not saved with the engine";
}

// Each slot has its import limit: an exhaust pulse of 10000 values is refused with "Wave is
// too long :" and the slot keeps its wave; a starter takes it. Import marks the car changed.
TEST_F(EngineEditor, WaveImportKeepsToTheSlotsLimit)
{
    View(FirstModel(false));
    WriteWave("data/engine/long.wav", 10000);
    WriteWave("data/engine/short.wav", 4096);
    struct Case {
        int slot;
        const char* name;
        int ok;
        size_t values;
    };
    const size_t pulseBefore = car_.Engine.Sound.Waves[0].values.size();
    const Case cases[] = {
        {0, "long", 0, pulseBefore},
        {0, "short", 1, 4096},
        {7, "long", 1, 10000},
        {0, "../long", 0, 4096},
    };
    for (const Case& c : cases) {
        editorWavMessages.clear();
        DialogsReset();
        EXPECT_EQ(ImportEngineWave(&owner_, car_, c.slot, c.name), c.ok) << c.name;
        EXPECT_EQ(car_.Engine.Sound.Waves[c.slot].values.size(), c.values) << c.name;
    }
    DialogsReset();
    editorWavMessages.clear();
    EXPECT_EQ(ImportEngineWave(&owner_, car_, 0, "long"), 0);
    ASSERT_EQ(editorWavMessages.size(), 1u);
    EXPECT_EQ(editorWavMessages[0], "Wave is too long : data\\engine\\long.wav");
    EXPECT_EQ(car_.EngineSoundEdited, 1);

    // Export writes the slot back out; an import of that file gives the same values.
    EXPECT_EQ(ExportEngineWave(&owner_, car_, 7, "out"), 1);
    EXPECT_TRUE(fs::exists("data/engine/out.wav"));
    car_.Engine.Sound.Waves[3].values.clear();
    EXPECT_EQ(ImportEngineWave(&owner_, car_, 3, "out"), 1);
    EXPECT_EQ(car_.Engine.Sound.Waves[3].values.size(), 10000u);
}

// A pack sets the player's entry of every model with a "<code>_<pack>.eng" file and reloads
// the viewed car's; the dialog counts them. The default pack clears the entries.
TEST_F(EngineEditor, PackCountsTheModelsItFound)
{
    View(0);
    for (int i = 0; i < 3; i++)
        WriteEngineWith(EnginePath(std::string(CarModelTable[i].code) + "_loud"), i, 5.5f);
    WriteEngineWith(EnginePath(std::string(CarModelTable[4].code) + "_solo"), 4, 2.0f);
    WriteEngineWith(EnginePath(std::string(CarModelTable[0].code) + "_default"), 0, 0.9f);
    WriteEngineWith(EnginePath(std::string(CarModelTable[1].code) + "_default"), 1, 0.9f);

    struct Case {
        const char* pack;
        int count;
        std::string message;
        const char* entry0;  // the viewed model's entry afterwards
        float exhaust;       // the viewed car's exhaust volume afterwards
    };
    char one[64];
    std::snprintf(one, sizeof one, "New engine sound for %s only", CarModelTable[4].code);
    const std::string loud = std::string(CarModelTable[0].code) + "_loud";
    const Case cases[] = {
        {"loud", 3, "New engine sound for 3 cars", loud.c_str(), 5.5f},
        {"solo", 1, one, loud.c_str(), 5.5f},
        {"quiet", 0, "No files in pack", loud.c_str(), 5.5f},
        {"default", 2, "New engine sound for 2 cars", "", 0.9f},
    };
    for (const Case& c : cases) {
        DialogsReset();
        EXPECT_EQ(LoadEnginePack(&owner_, c.pack, &car_), c.count) << c.pack;
        EXPECT_EQ(DialogText(), c.message) << c.pack;
        EXPECT_STREQ(editorProfile[0], c.entry0) << c.pack;
        EXPECT_EQ(car_.Engine.Sound.Params[ESP_EXHAUST_VOLUME], c.exhaust) << c.pack;
    }
    const std::string solo = std::string(CarModelTable[4].code) + "_solo";
    EXPECT_STREQ(editorProfile[4], solo.c_str()) << "the default pack has no file for it";
}

// Loading the model's default engine by name stores an empty name, shown as "DEFAULT"; a
// named engine is shown by its name and becomes the player's choice. A failed load leaves
// the car's sound as it was.
TEST_F(EngineEditor, LoadStoresTheDefaultEngineAsAnEmptyName)
{
    View(0);
    WriteEngineWith(EnginePath(std::string(Code()) + "_default"), 0, 0.9f);
    WriteEngineWith(EnginePath("Loud"), 0, 5.0f);

    EXPECT_EQ(LoadEngineSound(&owner_, car_, "Loud"), 1);
    EXPECT_STREQ(car_.Engine.Sound.SoundName, "Loud");
    EXPECT_STREQ(editorProfile[0], "Loud");
    Frame();
    EXPECT_GE(Find("Loud", BT_PUSH), 0);

    const std::string byName = std::string(Code()) + "_DEFAULT";
    EXPECT_EQ(LoadEngineSound(&owner_, car_, byName.c_str()), 1);
    EXPECT_STREQ(car_.Engine.Sound.SoundName, "");
    EXPECT_STREQ(editorProfile[0], "");
    EXPECT_EQ(car_.Engine.Sound.Params[ESP_EXHAUST_VOLUME], 0.9f);
    Frame();
    EXPECT_GE(Find("DEFAULT", BT_PUSH), 0);

    car_.Engine.Sound.Params[ESP_EXHAUST_VOLUME] = 4.0f;
    car_.EngineSoundEdited = 1;
    for (const char* bad : {"Missing", "../Loud", "a/b"}) {
        DialogsReset();
        EXPECT_EQ(LoadEngineSound(&owner_, car_, bad), 0) << bad;
        EXPECT_NE(DialogText(), "") << bad;
        EXPECT_EQ(car_.Engine.Sound.Params[ESP_EXHAUST_VOLUME], 4.0f) << bad;
        EXPECT_EQ(car_.EngineSoundEdited, 1) << bad;
    }
}

// A changed slider saved through the "save" prompt, changed again and undone, comes back from
// the saved engine; a fresh car of the model loads it as the player's choice.
TEST_F(EngineEditor, SaveThenUndoAndLoadRoundTrip)
{
    View(0);
    WriteEngineWith(EnginePath(std::string(Code()) + "_default"), 0, 0.9f);

    Frame();
    EngineEditorCopy.Params[ESP_EXHAUST_VOLUME] = 3.5f;
    EngineEditorSliderChanged(&owner_, 0, 0);
    Frame();
    Click(Find("save", BT_PUSH_VALUE));
    Frame();
    ASSERT_TRUE(TextEntryOpen) << "the save prompt";
    EXPECT_STREQ(TheEntryDialog.title, "Enter name of engine to SAVE");
    Type("mine");
    Enter();
    const std::string saved = std::string(Code()) + "_mine";
    EXPECT_TRUE(fs::exists(EnginePath(saved)));
    EXPECT_STREQ(car_.Engine.Sound.SoundName, saved.c_str());
    EXPECT_STREQ(editorProfile[0], saved.c_str());
    EXPECT_EQ(car_.EngineSoundEdited, 0);

    Frame();
    EngineEditorCopy.Params[ESP_EXHAUST_VOLUME] = 1.0f;
    EngineEditorSliderChanged(&owner_, 0, 0);
    EXPECT_EQ(car_.Engine.Sound.Params[ESP_EXHAUST_VOLUME], 1.0f);
    Frame();
    Click(Find("undo", BT_PUSH_VALUE));
    EXPECT_EQ(car_.Engine.Sound.Params[ESP_EXHAUST_VOLUME], 3.5f);
    EXPECT_EQ(car_.EngineSoundEdited, 0);
    Frame();
    EXPECT_EQ(EngineEditorCopy.Params[ESP_EXHAUST_VOLUME], 3.5f) << "the copy follows";

    EngineSoundParams fresh;
    EngineSoundDefaults(fresh);
    char* named = EditorProfileName(Code());
    ASSERT_TRUE(LoadCarEngine(fresh, named, ENGINE_SOUND_NAME_SIZE, Code()));
    EXPECT_EQ(fresh.Params[ESP_EXHAUST_VOLUME], 3.5f);

    // A name that is not a plain file name is refused and nothing is written.
    DialogsReset();
    EXPECT_EQ(SaveEngineSound(&owner_, car_, "../up"), 0);
    EXPECT_FALSE(fs::exists("data/up.eng"));
    EXPECT_NE(DialogText(), "");
}

}  // namespace
