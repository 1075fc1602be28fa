/*
 * Checks that car definitions survive being written to a file and read back, and that the reader
 * refuses bad ones. The tests start from a built-in default car, change at most a few fields, save
 * it with WriteCarDefinitionFile and load it again. The writer stores absurd values without
 * complaint, so the checks under test are those on the reading side. The last two tests call
 * ReadCarDefinitionRecord directly, to feed it cut-off data and to use its short reload mode.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "common/testfiles.h"
#include "core/cartable.h"
#include "core/datafile.h"
#include "physics/carfile.h"
#include "zyndata/car_file.h"
#include "zyndata/default_cars.h"

namespace {

// Takes each default car through one write and one read, overwriting the same file. Floats are
// compared with exact equality, because a value that is stored and loaded unchanged must keep its
// bits.
TEST(CarFile_RoundTrip, EveryDefaultCarReadsBackAsWritten)
{
    TempDir dir;
    for (int i = 0; i < CAR_MODEL_COUNT; i++) {
        CarDefinition def;
        ASSERT_TRUE(DefaultCarDefinition(i, def));
        const std::string path = dir.Path() + "/car.veh";
        std::string error;
        ASSERT_TRUE(WriteCarDefinitionFile(path.c_str(), def, &error)) << error;
        CarDefinition back;
        ASSERT_TRUE(LoadCarDefinitionFile(back, path.c_str(), &error))
            << CarModelTable[i].code << ": " << error;
        // The code is streamed into the later checks, so a failure tells which car of the loop it
        // belongs to.
        const char* code = CarModelTable[i].code;
        EXPECT_STREQ(back.shortName, code);
        EXPECT_EQ(back.carFlags, def.carFlags) << code;
        EXPECT_EQ(back.classIndex, def.classIndex) << code;
        // Compared with the model table instead of def, so this also checks that
        // DefaultCarDefinition took the kind over from the table.
        EXPECT_EQ(back.gearboxKind, CarModelTable[i].gearboxKind) << code;
        EXPECT_EQ(back.driveLayout, def.driveLayout) << code;
        EXPECT_EQ(back.engine.Displacement, def.engine.Displacement) << code;
        EXPECT_EQ(back.engine.RevLimit, def.engine.RevLimit) << code;
        // Expected as a fixed 1 for each default car, not as whatever def holds.
        EXPECT_EQ(back.engine.InertiaFactor, 1.0f) << code;
        // Has to stop the test on a mismatch, since the next lines index the first setup. The
        // wheel count further down guards wheelPos[3] in the same way.
        ASSERT_EQ(back.setups.size(), 1u) << code;
        EXPECT_EQ(back.setups[0].setup.finalDrive, def.setups[0].setup.finalDrive) << code;
        EXPECT_EQ(back.setups[0].setup.axles[1].spring, def.setups[0].setup.axles[1].spring)
            << code;
        EXPECT_EQ(back.enginePos.y, def.enginePos.y) << code;
        EXPECT_EQ(back.fuelCapacity, def.fuelCapacity) << code;
        EXPECT_EQ(back.extraMass, def.extraMass) << code;
        EXPECT_EQ(back.partPoints.size(), def.partPoints.size()) << code;
        EXPECT_EQ(back.partLinks.size(), def.partLinks.size()) << code;
        ASSERT_EQ(back.wheelPos.size(), 4u) << code;
        EXPECT_EQ(back.wheelPos[3].x, def.wheelPos[3].x) << code;
        EXPECT_EQ(back.axleDefs[1].TyreWidth, def.axleDefs[1].TyreWidth) << code;
        EXPECT_EQ(back.axleDefs[0].TrackWidth, def.axleDefs[0].TrackWidth) << code;
        EXPECT_EQ(back.gearCount, def.gearCount) << code;
        EXPECT_EQ(back.rimModel.points.size(), def.rimModel.points.size()) << code;
        EXPECT_EQ(back.rimModel.triangles.size(), def.rimModel.triangles.size()) << code;
        // Equal sizes alone would also pass for two empty rim models, so the rim must have at
        // least two triangles.
        EXPECT_GT(back.rimModel.triangles.size(), 1u) << code;
        EXPECT_EQ(back.items.Items.size(), 3u) << code;
        EXPECT_EQ(back.aero[3][1], def.aero[3][1]) << code;
        EXPECT_EQ(back.aero[0][0], def.aero[0][0]) << code;
        // The file holds the body's code as text; the expected one is found through the model's
        // index into VehicleObjectTable.
        EXPECT_STREQ(back.vehicleCode, VehicleObjectTable[CarModelTable[i].vehicleObject].code);
    }
}

// Breaks one field per case in an otherwise good definition, covering enumerations, counts, block
// sizes, non-finite numbers and links to points that do not exist. Class indices are tried on both
// sides of the table's 0 to 11.
TEST(CarFile_Read, BadDefinitionsAreRefused)
{
    TempDir dir;
    struct Case {
        const char* what;
        // Edits the definition in place before it is written.
        std::function<void(CarDefinition&)> spoil;
    } cases[] = {
        {"gearbox kind 6", [](CarDefinition& d) { d.gearboxKind = 6; }},
        {"gearbox kind 0", [](CarDefinition& d) { d.gearboxKind = 0; }},
        {"class 12", [](CarDefinition& d) { d.classIndex = 12; }},
        {"class -1", [](CarDefinition& d) { d.classIndex = -1; }},
        {"no setup", [](CarDefinition& d) { d.setups.clear(); }},
        {"dashboard of 145 bytes", [](CarDefinition& d) { d.dashBlock.assign(145, 1); }},
        {"six wheels", [](CarDefinition& d) { d.wheelPos.resize(6, d.wheelPos[0]); }},
        {"NaN seat", [](CarDefinition& d) { d.seatPos.x = std::nanf(""); }},
        {"infinite aero", [](CarDefinition& d) { d.aero[2][1] = INFINITY; }},
        {"NaN wheel", [](CarDefinition& d) { d.wheelPos[1].z = std::nanf(""); }},
        {"NaN tyre", [](CarDefinition& d) { d.axleDefs[0].TyreWidth = std::nanf(""); }},
        {"unknown vehicle object", [](CarDefinition& d) { std::strcpy(d.vehicleCode, "ZZ"); }},
        {"ten gear positions", [](CarDefinition& d) { d.gearCount = 10; }},
        {"seventeen named values", [](CarDefinition& d) { d.namedValues.resize(17); }},
        {"part link to a missing point", [](CarDefinition& d) { d.partLinks[0].Second = 40; }},
        {"negative extra mass", [](CarDefinition& d) { d.extraMass = -5.0f; }},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so that one case's damage cannot cause the refusal expected
        // from the next.
        CarDefinition def;
        DefaultCarDefinition(1, def);
        c.spoil(def);
        const std::string path = dir.Path() + "/bad.veh";
        // Writing must succeed even for a spoiled definition; otherwise the load would fail for
        // lack of a file and prove nothing about the reader's checks.
        ASSERT_TRUE(WriteCarDefinitionFile(path.c_str(), def));
        CarDefinition back;
        std::string error;
        EXPECT_FALSE(LoadCarDefinitionFile(back, path.c_str(), &error)) << c.what;
        // The message has to contain the file's path, so that a user with many cars can tell which
        // one was refused.
        EXPECT_NE(error.find(path), std::string::npos) << c.what << ": " << error;
    }
}

// Finite but absurd physical values: each refused with a message naming the value, while
// the plausible extremes next to them still load.
TEST(CarFile_Read, PhysicalValuesOutsideTheirRangesAreRefusedByName)
{
    TempDir dir;
    struct Case {
        // The cases without a name mark the accepted side of a limit: 100000 kg of extra mass
        // loads where 1e8 does not, and two wheels load where one or none is refused.
        const char* what;
        std::function<void(CarDefinition&)> spoil;
        const char* named;  // null: the definition loads
    } cases[] = {
        {"displacement 1e30 cc", [](CarDefinition& d) { d.engine.Displacement = 1e30f; },
         "displacement"},
        {"no displacement", [](CarDefinition& d) { d.engine.Displacement = 0.0f; }, "displacement"},
        {"NaN displacement", [](CarDefinition& d) { d.engine.Displacement = std::nanf(""); },
         "displacement"},
        {"no cylinders", [](CarDefinition& d) { d.engine.Cylinders = 0; }, "cylinders"},
        {"torque factor 1e9", [](CarDefinition& d) { d.engine.TorqueFactor = 1e9f; },
         "torque factor"},
        {"negative torque limit", [](CarDefinition& d) { d.engine.TorqueLimit = -1.0f; },
         "torque limit"},
        {"rev limit 1e7 rad/s", [](CarDefinition& d) { d.engine.RevLimit = 1e7f; }, "rev limit"},
        {"infinite rev limit", [](CarDefinition& d) { d.engine.RevLimit = INFINITY; }, "rev limit"},
        {"boost 100 bar", [](CarDefinition& d) { d.engine.MaxBoost = 100.0f; }, "boost"},
        {"extra mass 1e8 kg", [](CarDefinition& d) { d.extraMass = 1e8f; }, "extra mass"},
        {"extra mass 100000 kg", [](CarDefinition& d) { d.extraMass = 100000.0f; }, nullptr},
        {"engine 1 km away", [](CarDefinition& d) { d.enginePos.y = 1000.0f; }, "engine position"},
        {"aero drag 1e20", [](CarDefinition& d) { d.aero[3][1] = 1e20f; }, "aerodynamic factor"},
        {"wing lift -5000", [](CarDefinition& d) { d.aero[0][0] = -5000.0f; },
         "aerodynamic factor"},
        {"tyre width 0", [](CarDefinition& d) { d.axleDefs[0].TyreWidth = 0.0f; }, "tyre width"},
        {"rim radius 40 m", [](CarDefinition& d) { d.axleDefs[1].RimRadius = 40.0f; },
         "rim radius"},
        {"negative aspect ratio", [](CarDefinition& d) { d.axleDefs[1].AspectRatio = -0.5f; },
         "tyre aspect ratio"},
        {"track width 1e6 m", [](CarDefinition& d) { d.axleDefs[0].TrackWidth = 1e6f; },
         "track width"},
        {"wheel 1 km below", [](CarDefinition& d) { d.wheelPos[2].z = -1000.0f; },
         "wheel position"},
        {"no wheels", [](CarDefinition& d) { d.wheelPos.clear(); }, "wheel count"},
        {"one wheel", [](CarDefinition& d) { d.wheelPos.resize(1); }, "wheel count"},
        {"two wheels", [](CarDefinition& d) { d.wheelPos.resize(2); }, nullptr},
        {"part point 10 km out", [](CarDefinition& d) { d.partPoints[0].Pos.x = 10000 * 65536; },
         "part point"},
    };
    for (const Case& c : cases) {
        CarDefinition def;
        DefaultCarDefinition(1, def);
        c.spoil(def);
        const std::string path = dir.Path() + "/odd.veh";
        // The write is asserted for NaN and infinity as well, so these reach the reader as they
        // are.
        ASSERT_TRUE(WriteCarDefinitionFile(path.c_str(), def)) << c.what;
        CarDefinition back;
        std::string error;
        // Kept in a variable because the expected result depends on the case; the error text is
        // shown if a plausible extreme is refused.
        const bool loaded = LoadCarDefinitionFile(back, path.c_str(), &error);
        if (!c.named) {
            EXPECT_TRUE(loaded) << c.what << ": " << error;
            // A definition that loads has no message to search, so the checks for a refusal are
            // skipped.
            continue;
        }
        EXPECT_FALSE(loaded) << c.what;
        // Looks for the value's name inside the message. A refusal for another reason therefore
        // fails the test, and rewording a name in the reader means changing it here.
        EXPECT_NE(error.find(c.named), std::string::npos) << c.what << ": " << error;
    }
}

// Saves one good file, takes its bytes into memory and damages them in two ways: by cutting off
// the end and by changing the version.
TEST(CarFile_Read, TruncatedFilesAndOtherVersionsAreRefused)
{
    TempDir dir;
    CarDefinition def;
    DefaultCarDefinition(4, def);
    const std::string path = dir.Path() + "/car.veh";
    ASSERT_TRUE(WriteCarDefinitionFile(path.c_str(), def));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> bytes;
    // The result of fgetc stays an int until it has been compared with EOF; narrowed first, a data
    // byte of 0xFF could be taken for the end of the file.
    for (int c; (c = std::fgetc(f)) != EOF;)
        bytes.push_back(uint8_t(c));
    std::fclose(f);
    // The cuts run from the first few bytes to just one byte short, so the reader must notice
    // missing data right up to the end of the record. The casts give the list a single element
    // type.
    for (size_t cut : {size_t(9), size_t(100), bytes.size() / 2, bytes.size() - 1}) {
        DataFile image;
        int version = 0;
        // Serves the shortened bytes as if they were an opened file and fills in the version, so
        // no truncated file has to be written to disk.
        SetMemoryImage(image, bytes.data(), cut, &version);
        CarDefinition back;
        std::string error;
        EXPECT_FALSE(ReadCarDefinitionRecord(back, image, version, false, &error))
            << "cut at " << cut;
    }
    // A version before the first is not this format.
    bytes[7] = 251;
    const std::string old = dir.Path() + "/old.veh";
    f = std::fopen(old.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    CarDefinition back;
    std::string error;
    EXPECT_FALSE(LoadCarDefinitionFile(back, old.c_str(), &error));
}

// With its fourth argument true, ReadCarDefinitionRecord reads only the front of the record,
// through the definition bytes, and leaves the file positioned right behind them. The wheels and
// the rim model come later in the record and must stay empty.
TEST(CarFile_Read, ReloadStopsAfterTheDefinitionBytes)
{
    TempDir dir;
    CarDefinition def;
    DefaultCarDefinition(11, def);
    // A value set by hand, so that finding 7 after the reload shows the bytes came from the file.
    def.defBytes[DEF_REAR_WING_BASE] = 7;
    const std::string path = dir.Path() + "/car.veh";
    ASSERT_TRUE(WriteCarDefinitionFile(path.c_str(), def));
    DataFile f;
    int version = 0;
    // The file is opened by hand because the test needs the reader afterwards, to see where the
    // record reader stopped.
    ASSERT_TRUE(
        OpenDataFile(f, nullptr, path.c_str(), CAR_FILE_MAGIC, &version, CAR_FILE_VERSION, false));
    CarDefinition back;
    std::string error;
    ASSERT_TRUE(ReadCarDefinitionRecord(back, f, version, true, &error)) << error;
    EXPECT_EQ(back.defBytes[DEF_REAR_WING_BASE], 7);
    // The short name comes before the definition bytes in the record, so a reload fills it too.
    EXPECT_STREQ(back.shortName, "VJA");
    EXPECT_TRUE(back.wheelPos.empty());
    EXPECT_TRUE(back.rimModel.points.empty());
    // What is left starts with the gear count.
    EXPECT_EQ(ReadInt(f), def.gearCount);
    CloseDataFile(f);
}

}  // namespace
