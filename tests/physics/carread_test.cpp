/*
 * Writes the default cars into a scratch folder and loads them back, either by code with
 * CreateCarByName or by opening one definition file and passing it to ReadCarDefinition. Each test
 * first makes a CarFolder, because the relative paths and the registered vehicle bodies must be in
 * place before a car is read. Tests that need an unusual car take a default definition, change a
 * few fields and write it over that car's file. Where the calls to the car graphics matter,
 * RecordingGraphics swaps in hooks that note them per car in looksSeen.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "common/testfiles.h"
#include "core/cartable.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "model/objectmodel.h"
#include "physics/car.h"
#include "physics/carfile.h"
#include "physics/cargraphics.h"
#include "physics/carread.h"
#include "physics/carsetup.h"
#include "physics/engine.h"
#include "physics/services.h"
#include "platform/os/folders.h"
#include "zyndata/car_file.h"
#include "zyndata/default_cars.h"
#include "zyndata/democar.h"
#include "zyndata/engine_file.h"

namespace {

// A stand-in for the renderer that records what the car reader hands the car graphics: the
// body attached to each car and the rim model of its definition.
struct LooksSeen {
    const ObjectModel* body = nullptr;
    size_t rimPoints = 0;
    int definitions = 0;
    int reloads = 0;
    int attaches = 0;
};
// Keyed by the car's address, so an entry means something only while that car lives. The hooks
// capture nothing and share this map with the tests.
std::map<const Car*, LooksSeen> looksSeen;

// Takes over the global CarGraphics table for one test: the constructor keeps the old table in
// saved and the destructor puts it back. Declare it before the cars it watches, so that they are
// destroyed first and carFreed still reaches the recorder.
struct RecordingGraphics {
    CarGraphicsTable saved = CarGraphics;
    RecordingGraphics()
    {
        looksSeen.clear();
        // Start from an empty table, so that only the three hooks set below are the recorder's and
        // none of the earlier table's hooks stay in force.
        CarGraphics = CarGraphicsTable{};
        CarGraphics.definitionRead = [](Car& car, CarLooksRead& looks) {
            LooksSeen& seen = looksSeen[&car];
            // A reload is counted apart and returns early, which leaves rimPoints as the full
            // definition set it.
            if (looks.reload) {
                seen.reloads++;
                return;
            }
            seen.definitions++;
            seen.rimPoints = looks.def->rimModel.points.size();
        };
        CarGraphics.bodyAttached = [](Car& car, const ObjectModel* body, bool) {
            looksSeen[&car].body = body;
            looksSeen[&car].attaches++;
        };
        // Erasing the entry lets a test see that the hook ran, and keeps a later car allocated at
        // the same address from inheriting old counts.
        CarGraphics.carFreed = [](Car& car) { looksSeen.erase(&car); };
    }
    ~RecordingGraphics()
    {
        CarGraphics = saved;
        looksSeen.clear();
    }
};

// A data folder of the default cars in a fresh folder, made the current one, with the
// vehicle objects loaded as start-up loads them.
struct CarFolder : ScopedWorkDir {
    // The registry is given pointers into this array, so the destructor sets the slots to null in
    // its body, before the members themselves are destroyed.
    ObjectModel bodies[VEHICLE_OBJECT_COUNT];
    CarFolder()
    {
        std::string error;
        EXPECT_TRUE(MakeFolder("data", &error)) << error;
        EXPECT_TRUE(WriteDefaultCars("data", &error)) << error;
        for (int i = 0; i < VEHICLE_OBJECT_COUNT; i++) {
            // Each model is initialised before it is loaded, and registered under its index in
            // VehicleObjectTable, so slot and code stay matched.
            ObjectModelInit(&bodies[i]);
            std::string vob = std::string("data\\veh\\") + VehicleObjectTable[i].code + ".vob";
            EXPECT_EQ(ObjectModelLoad(&bodies[i], vob.c_str(), 1, VehicleObjectTable[i].code), 1);
            SetVehicleObject(i, &bodies[i]);
        }
    }
    ~CarFolder()
    {
        for (int i = 0; i < VEHICLE_OBJECT_COUNT; i++)
            SetVehicleObject(i, nullptr);
    }
};

// Walks the whole model table, so a new default car is covered as soon as it is listed there. The
// checks are loose bounds, except for those that hold for each car, such as four wheels and 24
// points.
TEST(CreateCarByName_Defaults, EveryCodeLoadsWithItsBodyAndWheels)
{
    CarFolder folder;
    RecordingGraphics graphics;
    for (int i = 0; i < CAR_MODEL_COUNT; i++) {
        const char* code = CarModelTable[i].code;
        std::unique_ptr<Car> car(CreateCarByName(code));
        ASSERT_NE(car, nullptr) << code;
        EXPECT_STREQ(car->ShortName, code);
        EXPECT_EQ(car->WheelCount, 4) << code;
        EXPECT_EQ(car->PointCount, 24) << code << ": the hull of its body";
        EXPECT_EQ(car->GearboxKind, CarModelTable[i].gearboxKind) << code;
        EXPECT_GT(car->Mass, 100.0f) << code;
        EXPECT_TRUE(std::isfinite(car->Mass)) << code;
        EXPECT_GT(car->Engine.MaxPower, 10000.0f) << code;
        EXPECT_TRUE(car->Aero[3].Flags & AERO_PRESENT) << code;
        // The car graphics heard of the definition once and of the body the hull came from.
        ASSERT_EQ(looksSeen.count(car.get()), 1u) << code;
        // The count check above has to come first: indexing the map with an unknown car would
        // insert an empty record instead of reporting that the hooks were not called.
        EXPECT_EQ(looksSeen[car.get()].definitions, 1) << code;
        EXPECT_GT(looksSeen[car.get()].rimPoints, 0u) << code;
        EXPECT_EQ(looksSeen[car.get()].body, VehicleObjectByCode(car->VehicleCode)) << code;
        // Kept only as a map key; after the reset it no longer points at a car and must not be
        // dereferenced.
        const Car* gone = car.get();
        car.reset();
        EXPECT_EQ(looksSeen.count(gone), 0u) << code << ": freed with the car";
    }
    // Any case of the code finds the car; anything else is refused before it is a path.
    std::unique_ptr<Car> lower(CreateCarByName("vla"));
    ASSERT_NE(lower, nullptr);
    EXPECT_STREQ(lower->ShortName, "VLA");
    // The last two contain codes that do load on their own, so matching only part of the name
    // would fail here.
    for (const char* bad : {"", "XYZ", "..\\..\\cfg", "VLA/../VAA", "data\\veh\\VAA"})
        EXPECT_EQ(CreateCarByName(bad), nullptr) << bad;
}

// Two routes to the same car must agree: one through the written file, the other built in memory
// by BuildDemoCar. A field lost or altered by the writer or the reader shows up as a difference.
TEST(CreateCarByName_Demo, LoadedTouringCarHasTheMassAndWheelsOfTheCodeBuiltCar)
{
    CarFolder folder;
    std::unique_ptr<Car> loaded(CreateCarByName("VMA"));
    ASSERT_NE(loaded, nullptr);
    Car built;
    ASSERT_TRUE(BuildDemoCar(built));
    // The demo is placed with half a tank; compare the dry masses and the mass model.
    EXPECT_FLOAT_EQ(loaded->DryMass, built.DryMass);
    EXPECT_FLOAT_EQ(loaded->EmptyMass, built.EmptyMass);
    EXPECT_FLOAT_EQ(loaded->DryCentre.y, built.DryCentre.y);
    EXPECT_FLOAT_EQ(loaded->DryCentre.z, built.DryCentre.z);
    EXPECT_FLOAT_EQ(loaded->BaseInertia.m[2][2], built.BaseInertia.m[2][2]);
    // Has to stop the test on a mismatch, since the loop below indexes both wheel arrays with the
    // built car's count.
    ASSERT_EQ(loaded->WheelCount, built.WheelCount);
    for (int i = 0; i < built.WheelCount; i++) {
        const WheelState& a = loaded->Wheels[i];
        const WheelState& b = built.Wheels[i];
        EXPECT_FLOAT_EQ(a.BasePos.x, b.BasePos.x) << "wheel " << i;
        EXPECT_FLOAT_EQ(a.BasePos.y, b.BasePos.y) << "wheel " << i;
        EXPECT_FLOAT_EQ(a.WheelRadius, b.WheelRadius) << "wheel " << i;
        EXPECT_FLOAT_EQ(a.SpringRate, b.SpringRate) << "wheel " << i;
        EXPECT_FLOAT_EQ(a.UnsprungMass, b.UnsprungMass) << "wheel " << i;
        EXPECT_FLOAT_EQ(a.WheelInertia, b.WheelInertia) << "wheel " << i;
    }
    for (int a = 0; a < 2; a++) {
        EXPECT_FLOAT_EQ(loaded->AxleDefs[a].TyreRadius, built.AxleDefs[a].TyreRadius);
        EXPECT_FLOAT_EQ(loaded->AxleDefs[a].TrackWidth, built.AxleDefs[a].TrackWidth);
    }
    EXPECT_FLOAT_EQ(loaded->Engine.MaxPower, built.Engine.MaxPower);
    EXPECT_FLOAT_EQ(loaded->FinalDrive, built.FinalDrive);
}

// The player's engine sound for the model (the profile's entry, through the physics
// services) is the car's; a name that does not read is forgotten and the default taken.
char carReadEngineName[ENGINE_SOUND_NAME_SIZE];
// Returns the writable buffer itself, not a copy, so that the loader can blank a name that fails
// to read and the test can see it. Other codes get null.
char* CarReadEngineName(const char* code)
{
    return std::strcmp(code, "VMA") == 0 ? carReadEngineName : nullptr;
}

TEST(CreateCarByName_EngineSound, ThePlayersEngineForTheModelIsLoaded)
{
    CarFolder folder;
    EngineRecord loud;
    DefaultEngine(CarIndexByCode("VMA"), loud);
    loud.Sound.Params[0] = 23.0f;  // no default engine's
    ASSERT_TRUE(WriteEngineFile("data/engine/VMA_loud.eng", loud));
    // The record is released once it is on disk; the cars below get their sound from the file.
    EngineRecordFree(loud);
    PhysicsServices.playerEngineName = CarReadEngineName;
    struct Case {
        const char* named;
        const char* soundName;
        const char* namedAfter;
        bool loud;
    };
    // VMA_loud was written above, so its name stays and Params[0] reads 23. Missing has no file,
    // so both the sound name and the player's entry end up empty and Params[0] is not 23.
    const Case cases[] = {{"VMA_loud", "VMA_loud", "VMA_loud", true}, {"Missing", "", "", false}};
    for (const Case& c : cases) {
        std::snprintf(carReadEngineName, sizeof carReadEngineName, "%s", c.named);
        std::unique_ptr<Car> car(CreateCarByName("VMA"));
        ASSERT_NE(car, nullptr);
        EXPECT_STREQ(car->Engine.Sound.SoundName, c.soundName) << c.named;
        EXPECT_STREQ(carReadEngineName, c.namedAfter) << c.named;
        // Exact comparison works here because 23 has an exact float value.
        EXPECT_EQ(car->Engine.Sound.Params[0] == 23.0f, c.loud) << c.named;
    }
    // PhysicsServices outlives the test, so the hook is taken out for the tests that run next.
    PhysicsServices.playerEngineName = nullptr;
}

TEST(ReadCarDefinition_Choices, SetupAndColourIndicesBeyondTheListsTakeTheFirst)
{
    CarFolder folder;
    CarDefinition def;
    DefaultCarDefinition(1, def);
    NamedSetup second = def.setups[0];
    second.setup.steerLock = 20;
    // With these two copies the list ends at index 2, which makes 3 the first index past the end.
    def.setups.push_back(second);
    def.setups.push_back(second);
    ASSERT_TRUE(WriteCarDefinitionFile("data/veh/VBA.veh", def));
    struct Case {
        int setupIndex;
        int wantIndex;
        bool message;
    } cases[] = {{1, 1, false}, {99, 0, true}, {-1, -1, false}, {3, 0, true}};
    for (const Case& c : cases) {
        // Without this the message left by the 99 case would still be found in the -1 case, which
        // expects none.
        ClearMessages();
        Car car;
        DataFile f;
        int version = 0;
        ASSERT_TRUE(OpenDataFile(f, nullptr, "data/veh/VBA.veh", CAR_FILE_MAGIC, &version,
                                 CAR_FILE_VERSION, false));
        CarSetup custom = def.setups[0].setup;
        // 33 differs from the 20 of the added setups, so finding it in the car shows that the
        // custom setup was used.
        custom.steerLock = 33;
        ASSERT_TRUE(ReadCarDefinition(car, f, version, 0, -1, c.setupIndex, &custom, 0, nullptr, 0,
                                      "ZYN 1", false));
        CloseDataFile(f);
        EXPECT_EQ(car.SetupIndex, c.wantIndex) << c.setupIndex;
        bool said = false;
        for (int i = 0; i < MessageLineCount(); i++)
            said |= std::strstr(MessageLineText(i), "Using default settings") != nullptr;
        EXPECT_EQ(said, c.message) << c.setupIndex;
        if (c.setupIndex == -1) {
            EXPECT_EQ(car.Setup.steerLock, 33);
        }
    }
}

// Right-hand drive asked by the caller reaches the mass model, unless the driver sits within
// the centre-line margin or the definition forbids it (flag 0x2).
TEST(ReadCarDefinition_RightHand, MirrorsTheDrivingPositionWhenTheCarAllowsIt)
{
    // The file is rewritten for each case. The seat positions 0.37 and 0.15 lie on either side of
    // the centre-line margin, and the extra flag is ORed in so the definition's other flags stay.
    CarFolder folder;
    struct Case {
        const char* what;
        float seatX;
        uint32_t extraFlags;
        int readFlags;
        int mirrored;
    } cases[] = {
        {"asked", 0.37f, 0, CARREAD_RIGHT_HAND, 1},
        {"not asked", 0.37f, 0, 0, 0},
        {"driver near the centre line", 0.15f, 0, CARREAD_RIGHT_HAND, 0},
        {"forbidden by the definition", 0.37f, 0x2, CARREAD_RIGHT_HAND, 0},
    };
    for (const Case& c : cases) {
        CarDefinition def;
        DefaultCarDefinition(1, def);
        def.seatPos.x = c.seatX;
        def.carFlags |= c.extraFlags;
        ASSERT_TRUE(WriteCarDefinitionFile("data/veh/VBA.veh", def));
        Car car;
        DataFile f;
        int version = 0;
        ASSERT_TRUE(OpenDataFile(f, nullptr, "data/veh/VBA.veh", CAR_FILE_MAGIC, &version,
                                 CAR_FILE_VERSION, false));
        ASSERT_TRUE(ReadCarDefinition(car, f, version, c.readFlags, -1, 0, nullptr, 0, nullptr, 0,
                                      "", false));
        CloseDataFile(f);
        EXPECT_EQ(car.MirroredDriving, c.mirrored) << c.what;
    }
}

// Edits fields on both sides of the point where a reload stops. Class index and engine position
// belong to the header and must change; the wheel position and tyre width come later in the file
// and must keep their first values.
TEST(ReadCarDefinition_Reload, StopsAfterTheHeaderAndKeepsWheelsAxlesAndModel)
{
    CarFolder folder;
    RecordingGraphics graphics;
    std::unique_ptr<Car> car(CreateCarByName("VDA"));
    ASSERT_NE(car, nullptr);
    CarDefinition def;
    DefaultCarDefinition(4, def);
    def.classIndex = 5;
    def.enginePos.y = 0.25f;
    def.wheelPos[0].y = -3.0f;
    def.axleDefs[0].TyreWidth = 0.4f;
    ASSERT_TRUE(WriteCarDefinitionFile("data/veh/VDA.veh", def));
    // Taken before the reload, as the value to compare with; the file now says -3.
    const float wheelY = car->Wheels[0].BasePos.y;
    DataFile f;
    int version = 0;
    ASSERT_TRUE(OpenDataFile(f, nullptr, "data/veh/VDA.veh", CAR_FILE_MAGIC, &version,
                             CAR_FILE_VERSION, false));
    ASSERT_TRUE(ReadCarDefinition(*car, f, version, 0, -1, 0, nullptr, 0, nullptr, 0, "", true));
    CloseDataFile(f);
    EXPECT_EQ(car->ClassIndex, 5);
    EXPECT_FLOAT_EQ(car->EnginePos.y, 0.25f);
    EXPECT_FLOAT_EQ(car->Wheels[0].BasePos.y, wheelY);
    EXPECT_NE(car->AxleDefs[0].TyreWidth, 0.4f);
    // Only the header went to the car graphics: no second definition, no new body.
    EXPECT_EQ(looksSeen[car.get()].definitions, 1);
    EXPECT_EQ(looksSeen[car.get()].reloads, 1);
    EXPECT_EQ(looksSeen[car.get()].attaches, 1);
}

// The writer accepts kind 6, so the refusal comes from reading, and CreateCarByName turns it into
// null. Removing a definition file gives the same result for VEA.
TEST(ReadCarDefinition_Refusal, GearboxKindSixFailsAndTheCarIsNotMade)
{
    CarFolder folder;
    CarDefinition def;
    DefaultCarDefinition(0, def);
    def.gearboxKind = 6;
    ASSERT_TRUE(WriteCarDefinitionFile("data/veh/VAA.veh", def));
    EXPECT_EQ(CreateCarByName("VAA"), nullptr);
    std::filesystem::remove("data/veh/VEA.veh");
    EXPECT_EQ(CreateCarByName("VEA"), nullptr);
}

TEST(ReadCarDefinition_Parts, LinkWithBothIndicesNegativeIsDropped)
{
    CarFolder folder;
    CarDefinition def;
    DefaultCarDefinition(3, def);
    // Negative indices on both ends leave the link with no part of the car to hold. The strength
    // is not zero, so the link cannot be dropped for being weak.
    CarPartLink anchors = {};
    anchors.First = -1;
    anchors.Second = -1;
    anchors.Strength = 5.0f;
    def.partLinks.push_back(anchors);
    ASSERT_TRUE(WriteCarDefinitionFile("data/veh/VCA.veh", def));
    std::unique_ptr<Car> car(CreateCarByName("VCA"));
    ASSERT_NE(car, nullptr);
    // Exactly one fewer means the default links all survived; the loop then shows that the one
    // dropped was the added link.
    EXPECT_EQ(car->PartLinks.size(), def.partLinks.size() - 1);
    for (const CarPartLink& l : car->PartLinks)
        EXPECT_FALSE(l.First < 0 && l.Second < 0);
}

}  // namespace
