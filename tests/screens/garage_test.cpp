// The garage over the written default cars: built-in and personal setups chosen, made,
// renamed and deleted with their refusals, a changed personal setup saved before anything else
// is picked, a damaged file refused, the stand's heading snap, and a setup made in the garage
// reaching the car that races.
#include "screens/garage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "common/messagelists.h"
#include "common/testfiles.h"
#include "core/cartable.h"
#include "core/datafile.h"
#include "core/profile.h"
#include "core/session.h"
#include "core/settings.h"
#include "model/objectmodel.h"
#include "physics/car.h"
#include "physics/carfile.h"
#include "physics/cargraphics.h"
#include "physics/carmass.h"
#include "physics/carread.h"
#include "physics/carstate.h"
#include "physics/condition.h"
#include "physics/engine.h"
#include "physics/physworld.h"
#include "physics/tyre.h"
#include "platform/os/folders.h"
#include "race/joinrecord.h"
#include "render/carpieces.h"
#include "render/wireshapes.h"
#include "screens/menusettings.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/screen.h"
#include "zyndata/default_cars.h"
#include "zyndata/democar.h"
#include "zyndata/vob_bodies.h"

namespace {

constexpr int kGtCar = 19;  // the demo touring car

bool GtHasMessage(const char* text)
{
    for (int i = 0; i < CurrentMessageCount; ++i)
        if (std::strstr(CurrentMessages[i].text, text))
            return true;
    return false;
}

std::string GtSetupFile(const char* name)
{
    return std::string("data/setups/") + CarModelTable[kGtCar].code + "_" + name + ".set";
}

// Full throttle from rest on the ground plane with the automatic gearbox for 10 s; the
// highest speed reached (m/s). Run to the end both gearings meet near 57 m/s, where the
// power runs out (the automatic gearbox takes a lower gear with the longer final drive);
// within 10 s the longer one is about 3 m/s slower.
float GtTopSpeed10s(Car& car)
{
    SetCarFuel(car, 30);
    CarUpdateMass(car);
    EngineSetOn(car.Engine);
    ApplySetupAids(car, PLAYER_AUTO_GEARS | PLAYER_AUTO_CLUTCH);
    static PhysList list;
    PhysListClearAll(list);
    PhysListSetCurrent(&list);
    PhysListPush(list, &car);
    DemoGearbox box;
    float top = 0.0f;
    for (int step = 0; step < 1000; step++) {
        DemoSetInputs(car, 1.0f, 0.0f, 0.0f);
        DemoGearboxStep(car, box);
        PhysWorldStep(list, 1);
        if (car.Speed > top)
            top = car.Speed;
    }
    PhysListClearCurrent();
    return top;
}

// The player's car as the race start builds it: the look from the garage's choice, then the
// definition read with the look's setup.
std::unique_ptr<Car> GtRaceCar()
{
    const char* code = CarModelTable[kGtCar].code;
    char path[64];
    std::snprintf(path, sizeof path, "data/veh/%s.veh", code);
    CarDefinition def;
    std::string error;
    EXPECT_TRUE(LoadCarDefinitionFile(def, path, &error)) << error;
    LookChoice choice;
    uint8_t setupBytes[SETUP_BYTES] = {};
    CarColourRecord colours = {};
    PlayerLookFiles(code, choice, setupBytes, colours);
    CarLook look;
    PlayerCarLook(look, CarModelTable[kGtCar].name, &def, choice);
    CarSetup setup;
    SetupFromBytes(setup, look.Setup);
    std::unique_ptr<Car> car(new Car);
    DataFile f;
    int version = 0;
    const bool ok =
        OpenDataFile(f, nullptr, path, CAR_FILE_MAGIC, &version, CAR_FILE_VERSION, false) &&
        ReadCarDefinition(*car, f, version, 0, -1, -1, &setup, 0, nullptr, 0, "", false);
    CloseDataFile(f);
    EXPECT_TRUE(ok);
    return ok ? std::move(car) : nullptr;
}

}  // namespace

class Garage : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new ScopedWorkDir();
        std::string error;
        written = MakeFolder("data", &error) && WriteDefaultCars("data", &error) &&
                  MakeFolder("data/setups", &error) && MakeFolder("data/colours", &error);
        EXPECT_TRUE(written) << error;
        BuildResponseCurves();
        for (int i = 0; i < VEHICLE_OBJECT_COUNT; i++) {
            BuildVehicleObject(VehicleBodies[i], bodies[i]);
            SetVehicleObject(i, &bodies[i]);
        }
    }
    static void TearDownTestSuite()
    {
        for (int i = 0; i < VEHICLE_OBJECT_COUNT; i++)
            SetVehicleObject(i, nullptr);
        delete dir;
        dir = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(written);
        saved = CarGraphics;
        CarGraphics = CarGraphicsTable{};
        CarGraphics.carFreed = [](Car& car) { FreeCarDraw(car); };
        savedMenu = MenuSettings;
        MenuSettings = MenuSettingsTable{};
        MenuSettings.SelectedCar = Cfg.selectedCar;
        MenuSettings.SelectedCarSize = int(sizeof Cfg.selectedCar);
        GraphicsWanted = 0;
        Cfg.setupIndex = 0;
        Cfg.setupName[0] = 0;
        Cfg.coloursIndex = 0;
        Cfg.coloursName[0] = 0;
        Cfg.editorOptions = 0x02;
        std::snprintf(Cfg.selectedCar, sizeof Cfg.selectedCar, "%s", CarModelTable[kGtCar].name);
        SetupChoice = {&Cfg.setupIndex, Cfg.setupName, int(sizeof Cfg.setupName)};
        ColoursChoice = {&Cfg.coloursIndex, Cfg.coloursName, int(sizeof Cfg.coloursName)};
        EmptyMessageLists();
        std::string error;
        std::vector<FoundFile> old;
        FindFiles("data/setups/*", &old, &error);
        for (const FoundFile& f : old)
            DeleteFile((std::string("data/setups/") + f.name).c_str());
        ASSERT_NE(GarageNew(&parent, 0), nullptr);
        g = GarageScreenPtr;
        ASSERT_NE(g, nullptr);
        ASSERT_NE(GarageCar, nullptr);
    }
    void TearDown() override
    {
        if (g && g->open)
            ScreenClose(g);
        if (GarageScreenPtr)
            g->update(g);
        DialogsReset();
        SetActiveScreen(nullptr);
        CtrlState = ShiftState = 0;
        MenuSettings = savedMenu;
        CarGraphics = saved;
        SetupChoice = CarFileChoice{};
        ColoursChoice = CarFileChoice{};
    }

    int PersonalRow(const char* name) const
    {
        for (int i = 0; i < g->setups.count; ++i)
            if (std::strcmp(g->setups.entries[i].name, name) == 0)
                return i;
        return -1;
    }

    inline static ScopedWorkDir* dir = nullptr;
    inline static bool written = false;
    inline static ObjectModel bodies[VEHICLE_OBJECT_COUNT];
    CarGraphicsTable saved;
    MenuSettingsTable savedMenu;
    Screen parent;
    GarageScreen* g = nullptr;
};

// Built-in choices are clamped to the car's list (3 setups and choice 7 give 2), and picking
// one puts its setup into the car; a personal setup picked from the list is the car's.
TEST_F(Garage, ChoosingBuiltinAndPersonalSetups)
{
    const NamedSetup first = GarageCar->Setups[0];
    GarageCar->Setups.assign(3, first);
    GarageCar->Setups[2].setup.brakeTorque = first.setup.brakeTorque + 100.0f;
    Cfg.setupIndex = 7;
    ApplySetupChoice(*g);
    EXPECT_EQ(Cfg.setupIndex, 2);
    EXPECT_EQ(GarageCar->SetupIndex, 2);
    EXPECT_FLOAT_EQ(GarageCar->Setup.brakeTorque, first.setup.brakeTorque + 100.0f);

    PickBuiltinSetup(g, 1, 0);
    EXPECT_EQ(Cfg.setupIndex, 0);
    EXPECT_FLOAT_EQ(GarageCar->Setup.brakeTorque, first.setup.brakeTorque);

    CarSetup mine = first.setup;
    mine.brakeTorque = first.setup.brakeTorque + 250.0f;
    ASSERT_TRUE(SetupSave(mine, GtSetupFile("Mine").c_str()));
    GarageSetupList(*g);
    const int row = PersonalRow("Mine");
    ASSERT_GE(row, 0);
    PickPersonalSetup(g, 1, row);
    EXPECT_EQ(Cfg.setupIndex, -1);
    EXPECT_STREQ(Cfg.setupName, "Mine");
    EXPECT_EQ(GarageCar->SetupIndex, -1);
    EXPECT_FLOAT_EQ(GarageCar->Setup.brakeTorque, mine.brakeTorque);
}

// New, rename and delete, each with its refusals; deleting the chosen setup falls back to
// built-in setup 0.
TEST_F(Garage, NewRenameAndDeleteWithTheirErrors)
{
    struct Refusal {
        const char* name;
        const char* message;
    };
    const Refusal refusals[] = {
        {"", "Can't create unnamed setup"},
        {"Sixteen_chars_ab", "Name is too long"},
    };
    for (const Refusal& r : refusals) {
        EmptyMessageLists();
        NewSetupEntered(g, r.name, 0);
        EXPECT_TRUE(GtHasMessage(r.message)) << "\"" << r.name << "\" wants " << r.message;
        EXPECT_EQ(Cfg.setupIndex, 0) << r.name;
    }

    NewSetupEntered(g, "Mine", 0);
    EXPECT_TRUE(FileExists(GtSetupFile("Mine").c_str()));
    EXPECT_EQ(Cfg.setupIndex, -1);
    EXPECT_STREQ(Cfg.setupName, "Mine");
    EXPECT_GE(PersonalRow("Mine"), 0);

    EmptyMessageLists();
    NewSetupEntered(g, "Mine", 0);
    EXPECT_TRUE(GtHasMessage("Name is already used"));

    RenameSetupEntered(g, "Other", 0);
    EXPECT_FALSE(FileExists(GtSetupFile("Mine").c_str()));
    EXPECT_TRUE(FileExists(GtSetupFile("Other").c_str()));
    EXPECT_STREQ(Cfg.setupName, "Other");
    EXPECT_GE(PersonalRow("Other"), 0);

    DeleteSetupAnswered(g, 0, 0);
    EXPECT_FALSE(FileExists(GtSetupFile("Other").c_str()));
    EXPECT_EQ(Cfg.setupIndex, 0);
    EXPECT_EQ(PersonalRow("Other"), -1);
    EXPECT_EQ(GarageCar->SetupIndex, 0);

    // The chosen file gone from under the garage: the delete says so and keeps the choice.
    NewSetupEntered(g, "Gone", 0);
    ASSERT_TRUE(DeleteFile(GtSetupFile("Gone").c_str()));
    EmptyMessageLists();
    DeleteSetupAnswered(g, 0, 0);
    EXPECT_TRUE(GtHasMessage("The setup could not be deleted"));
    EXPECT_EQ(Cfg.setupIndex, -1);
}

// A change to a personal setup is written before another setup, another car or the way out is
// taken ("Saved setup"); on a built-in setup the change is refused and undone.
TEST_F(Garage, ChangedPersonalSetupIsSavedBeforeAnotherIsPicked)
{
    const float base = GarageCar->Setup.brakeTorque;
    GarageCar->Setup.brakeTorque = base + 300.0f;
    SetupValueChanged(g, 0, 0);
    EXPECT_EQ(g->setupChanged, 0);
    EXPECT_FLOAT_EQ(GarageCar->Setup.brakeTorque, base);
    EXPECT_TRUE(GtHasMessage("To create a personal setup, press 'New setup' button"));

    NewSetupEntered(g, "Mine", 0);
    struct Step {
        const char* what;
        void (*leave)(GarageScreen* g);
    };
    const Step steps[] = {
        {"built-in pick", [](GarageScreen* s) { PickBuiltinSetup(s, 1, 0); }},
        {"other car", [](GarageScreen*) { GarageCarChosen(CarModelTable[0].name); }},
        {"back", [](GarageScreen* s) { GarageKey(s, 1, 0); }},
    };
    float torque = base;
    for (const Step& s : steps) {
        Cfg.setupIndex = -1;
        std::snprintf(Cfg.setupName, sizeof Cfg.setupName, "Mine");
        ApplySetupChoice(*g);
        torque += 50.0f;
        GarageCar->Setup.brakeTorque = torque;
        SetupValueChanged(g, 0, 0);
        EXPECT_EQ(g->setupChanged, 1) << s.what;
        EmptyMessageLists();
        s.leave(g);
        EXPECT_TRUE(GtHasMessage("Saved setup")) << s.what;
        EXPECT_EQ(g->setupChanged, 0) << s.what;
        CarSetup back = {};
        ASSERT_TRUE(SetupLoad(back, GtSetupFile("Mine").c_str())) << s.what;
        EXPECT_FLOAT_EQ(back.brakeTorque, torque) << s.what;
    }
}

// A personal setup file that cannot be read is refused with a message; the car keeps its
// built-in first setup. A name of 16 characters made outside the program cannot be picked.
TEST_F(Garage, DamagedFileAndOverlongNameAreRefused)
{
    const CarSetup standard = GarageCar->Setup;
    {
        std::ofstream bad(GtSetupFile("Bad"), std::ios::binary);
        // A right header (version 251) and a body cut short.
        bad.write("KDSETT\x00\xFBshort", 13);
    }
    Cfg.setupIndex = -1;
    std::snprintf(Cfg.setupName, sizeof Cfg.setupName, "Bad");
    ApplySetupChoice(*g);
    EXPECT_TRUE(GtHasMessage("Bad"));
    EXPECT_EQ(Cfg.setupIndex, 0);
    EXPECT_EQ(GarageCar->SetupIndex, 0);
    EXPECT_FALSE(SetupDiffers(GarageCar->Setup, standard));

    ASSERT_TRUE(SetupSave(GarageCar->Setup, GtSetupFile("Sixteen_chars_ab").c_str()));
    GarageSetupList(*g);
    const int row = PersonalRow("Sixteen_chars_ab");
    ASSERT_GE(row, 0);
    EmptyMessageLists();
    PickPersonalSetup(g, 1, row);
    EXPECT_TRUE(GtHasMessage("Name is too long"));
    EXPECT_EQ(Cfg.setupIndex, 0);
}

// Ctrl+Shift with "Stop", "<" and ">" stops the car at 0, 8192 and 0xE000.
TEST_F(Garage, CtrlShiftArrowsSnapTheHeading)
{
    GarageKey(g, 1, 3);
    EXPECT_EQ(g->turning, 1);
    const struct {
        int value;
        uint16_t heading;
    } cases[] = {{4, 0xE000}, {3, 8192}, {2, 0}};
    CtrlState = ShiftState = 1;
    for (const auto& c : cases) {
        g->turning = 2;
        GarageKey(g, 1, c.value);
        EXPECT_EQ(g->turning, 0) << c.value;
        EXPECT_EQ(g->heading, c.heading) << c.value;
    }
}

// A personal setup with a longer final drive, made through the garage's own buttons, is the
// setup the car races with: the same 10 s at full throttle end at a lower speed.
TEST_F(Garage, LongerFinalDriveMadeInTheGarageChangesTheRacingCarsTopSpeed)
{
    std::unique_ptr<Car> standard = GtRaceCar();
    ASSERT_NE(standard, nullptr);
    const uint16_t standardWord = standard->Setup.finalDrive;

    NewSetupEntered(g, "Long", 0);
    ASSERT_EQ(Cfg.setupIndex, -1);
    // Ratio 0.5 + 7 w / 65535: 0.6 of the standard ratio.
    const float ratio = (0.5f + 7.0f * float(standardWord) / 65535.0f) * 0.6f;
    GarageCar->Setup.finalDrive = uint16_t((ratio - 0.5f) * 65535.0f / 7.0f);
    SetupValueChanged(g, 0, 0);
    GarageKey(g, 1, 0);  // back: the change is written
    EXPECT_TRUE(GtHasMessage("Saved setup"));

    std::unique_ptr<Car> changed = GtRaceCar();
    ASSERT_NE(changed, nullptr);
    EXPECT_NE(changed->Setup.finalDrive, standardWord);
    EXPECT_EQ(changed->Setup.finalDrive, GarageCar->Setup.finalDrive);

    const float vStandard = GtTopSpeed10s(*standard);
    const float vChanged = GtTopSpeed10s(*changed);
    std::printf("top speed after 10 s: standard %.2f m/s, long final drive %.2f m/s\n", vStandard,
                vChanged);
    EXPECT_GT(vStandard - vChanged, 1.5f) << "standard " << vStandard << " long " << vChanged;
}
