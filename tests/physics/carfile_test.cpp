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
        const char* code = CarModelTable[i].code;
        EXPECT_STREQ(back.shortName, code);
        EXPECT_EQ(back.carFlags, def.carFlags) << code;
        EXPECT_EQ(back.classIndex, def.classIndex) << code;
        EXPECT_EQ(back.gearboxKind, CarModelTable[i].gearboxKind) << code;
        EXPECT_EQ(back.driveLayout, def.driveLayout) << code;
        EXPECT_EQ(back.engine.Displacement, def.engine.Displacement) << code;
        EXPECT_EQ(back.engine.RevLimit, def.engine.RevLimit) << code;
        EXPECT_EQ(back.engine.InertiaFactor, 1.0f) << code;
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
        EXPECT_EQ(back.rimModel.points.size(), 3u) << code;
        EXPECT_EQ(back.items.Items.size(), 3u) << code;
        EXPECT_EQ(back.aero[3][1], def.aero[3][1]) << code;
        EXPECT_EQ(back.aero[0][0], def.aero[0][0]) << code;
        EXPECT_STREQ(back.vehicleCode, VehicleObjectTable[CarModelTable[i].vehicleObject].code);
    }
}

TEST(CarFile_Read, BadDefinitionsAreRefused)
{
    TempDir dir;
    struct Case {
        const char* what;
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
        CarDefinition def;
        DefaultCarDefinition(1, def);
        c.spoil(def);
        const std::string path = dir.Path() + "/bad.veh";
        ASSERT_TRUE(WriteCarDefinitionFile(path.c_str(), def));
        CarDefinition back;
        std::string error;
        EXPECT_FALSE(LoadCarDefinitionFile(back, path.c_str(), &error)) << c.what;
        EXPECT_NE(error.find(path), std::string::npos) << c.what << ": " << error;
    }
}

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
    for (int c; (c = std::fgetc(f)) != EOF;)
        bytes.push_back(uint8_t(c));
    std::fclose(f);
    for (size_t cut : {size_t(9), size_t(100), bytes.size() / 2, bytes.size() - 1}) {
        DataFile image;
        int version = 0;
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

TEST(CarFile_Read, ReloadStopsAfterTheDefinitionBytes)
{
    TempDir dir;
    CarDefinition def;
    DefaultCarDefinition(11, def);
    def.defBytes[DEF_REAR_WING_BASE] = 7;
    const std::string path = dir.Path() + "/car.veh";
    ASSERT_TRUE(WriteCarDefinitionFile(path.c_str(), def));
    DataFile f;
    int version = 0;
    ASSERT_TRUE(
        OpenDataFile(f, nullptr, path.c_str(), CAR_FILE_MAGIC, &version, CAR_FILE_VERSION, false));
    CarDefinition back;
    std::string error;
    ASSERT_TRUE(ReadCarDefinitionRecord(back, f, version, true, &error)) << error;
    EXPECT_EQ(back.defBytes[DEF_REAR_WING_BASE], 7);
    EXPECT_STREQ(back.shortName, "VJA");
    EXPECT_TRUE(back.wheelPos.empty());
    EXPECT_TRUE(back.rimModel.points.empty());
    // What is left starts with the gear count.
    EXPECT_EQ(ReadInt(f), def.gearCount);
    CloseDataFile(f);
}

}  // namespace
