/*
 * Checks the car model table, the lookups that search it, and the vehicle object table with the
 * model pointers stored in it. Rows are compared with a copy kept here, and then names and codes
 * taken from the tables are fed back through the lookups, which must lead to the row they came
 * from. The object pointers outlive a single test, so the test that fills them runs in a fixture
 * that clears them afterwards.
 */
#include "core/cartable.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

namespace {

TEST(CarTable, RowsKeepTheirCodesKindsAndRallycrossFlags)
{
    // The row order is stored in profiles and allowed-car masks: it must never move.
    struct Row {
        const char* code;
        int gearbox;
        int aiRallycross;
    };
    // Sized by CAR_MODEL_COUNT on purpose: a model added without an entry here leaves a
    // zero-filled row whose null code fails the comparison, and a removed one makes the list too
    // long to compile.
    const Row rows[CAR_MODEL_COUNT] = {
        {"VAA", 1, 1}, {"VBA", 1, 1}, {"VBB", 1, 1}, {"VCA", 1, 1}, {"VDA", 1, 1},
        {"VEA", 1, 1}, {"VEB", 1, 0}, {"VFA", 2, 0}, {"VGA", 1, 1}, {"VHA", 1, 0},
        {"VIA", 1, 0}, {"VJA", 4, 0}, {"VAB", 4, 0}, {"VGB", 1, 0}, {"VKA", 4, 0},
        {"VDB", 4, 0}, {"VBC", 4, 0}, {"VIB", 1, 0}, {"VLA", 5, 0}, {"VMA", 3, 0},
    };
    for (int i = 0; i < CAR_MODEL_COUNT; ++i) {
        const CarModelRow& row = CarModelTable[i];
        EXPECT_STREQ(row.code, rows[i].code) << "row " << i;
        EXPECT_EQ(row.gearboxKind, rows[i].gearbox) << "row " << i;
        EXPECT_EQ(row.aiRallycross, rows[i].aiRallycross) << "row " << i;
    }
}

TEST(CarTable, NamesAreUniqueUpperCaseAndShort)
{
    std::set<std::string> names;
    for (int i = 0; i < CAR_MODEL_COUNT; ++i) {
        const std::string name = CarModelTable[i].name;
        EXPECT_FALSE(name.empty()) << "row " << i;
        EXPECT_LE(name.size(), static_cast<size_t>(CAR_NAME_MAX)) << name;
        // Testing for lower case, not for upper case, lets digits, spaces and punctuation pass.
        // The cast is needed because islower is undefined for negative char values.
        for (char c : name)
            EXPECT_FALSE(std::islower(static_cast<unsigned char>(c))) << name;
        EXPECT_TRUE(names.insert(name).second) << "duplicate " << name;
    }
}

TEST(CarTable, CarIndexByCode)
{
    struct Case {
        const char* code;
        int want;
    };
    // The expected numbers are row indices: VLA is row 18 and VMA the last, 19. Letter case is
    // ignored but the length must match, so VL and VLAX both give -1, as does a null pointer.
    const Case cases[] = {
        {"VLA", 18}, {"vla", 18},  {"vAa", 0}, {"VMA", 19},   {"VZZ", -1},
        {"VL", -1},  {"VLAX", -1}, {"", -1},   {nullptr, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CarIndexByCode(c.code), c.want) << "code [" << (c.code ? c.code : "null") << "]";
}

TEST(CarTable, LookUpsByName)
{
    for (int i = 0; i < CAR_MODEL_COUNT; ++i) {
        std::string lower = CarModelTable[i].name;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(CarIndexByName(lower.c_str()), i) << lower;
        EXPECT_STREQ(CarCodeByName(lower.c_str()), CarModelTable[i].code) << lower;
        EXPECT_EQ(CarGearboxKind(lower.c_str()), CarModelTable[i].gearboxKind) << lower;
        EXPECT_EQ(CarAiRallycross(lower.c_str()), CarModelTable[i].aiRallycross) << lower;
    }
    // VAA is a valid code but no name, so the name lookups must not fall back to codes. The
    // gearbox answer 0 lies outside the kinds 1 to 5 that have a label.
    for (const char* unknown : {"NO SUCH CAR", "", "VAA"}) {
        EXPECT_EQ(CarIndexByName(unknown), -1) << unknown;
        EXPECT_EQ(CarCodeByName(unknown), nullptr) << unknown;
        EXPECT_EQ(CarGearboxKind(unknown), 0) << unknown;
        EXPECT_EQ(CarAiRallycross(unknown), 0) << unknown;
    }
    EXPECT_EQ(CarIndexByName(nullptr), -1);
    EXPECT_EQ(CarGearboxKind(nullptr), 0);
}

TEST(CarTable, GearboxKindLabel)
{
    EXPECT_STREQ(GearboxKindLabel(1), "H-pattern gearbox");
    EXPECT_STREQ(GearboxKindLabel(2), "motorbike gearbox");
    EXPECT_STREQ(GearboxKindLabel(3), "sequential gearbox");
    EXPECT_STREQ(GearboxKindLabel(4), "sequential gearbox with ignition cut");
    EXPECT_STREQ(GearboxKindLabel(5), "paddle shift gearbox");
    // Kinds on either side of 1 to 5 give an empty string, not null, so the result can be printed
    // unchecked.
    EXPECT_STREQ(GearboxKindLabel(0), "");
    EXPECT_STREQ(GearboxKindLabel(6), "");
}

TEST(VehicleObjects, CodesAreUniqueAndEveryOneIsUsed)
{
    std::set<std::string> codes;
    for (const VehicleObject& entry : VehicleObjectTable) {
        ASSERT_EQ(std::strlen(entry.code), 2u) << entry.code;
        EXPECT_TRUE(codes.insert(entry.code).second) << "duplicate " << entry.code;
    }
    std::set<int> used;
    for (const CarModelRow& row : CarModelTable) {
        ASSERT_LT(row.vehicleObject, VEHICLE_OBJECT_COUNT) << row.code;
        used.insert(row.vehicleObject);
    }
    // Cars may share an object, and the set counts a shared index once.
    EXPECT_EQ(used.size(), static_cast<size_t>(VEHICLE_OBJECT_COUNT));
}

class VehicleObjectTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The test stores addresses of a local array, which dangle once it returns. TearDown also
        // runs after a failed ASSERT, so the slots are emptied in that case too.
        for (int i = 0; i < VEHICLE_OBJECT_COUNT; ++i)
            SetVehicleObject(i, nullptr);
    }
};

TEST_F(VehicleObjectTest, VehicleObjectByCode)
{
    // The table stores the pointer only, so any distinct addresses serve as models here.
    char models[VEHICLE_OBJECT_COUNT];
    const char* firstCode = VehicleObjectTable[0].code;
    // A known code without a model gives null, just like an unknown code.
    EXPECT_EQ(VehicleObjectByCode(firstCode), nullptr) << "not loaded yet";
    for (int i = 0; i < VEHICLE_OBJECT_COUNT; ++i)
        ASSERT_TRUE(SetVehicleObject(i, reinterpret_cast<ObjectModel*>(&models[i])));
    for (int i = 0; i < VEHICLE_OBJECT_COUNT; ++i) {
        const std::string code = VehicleObjectTable[i].code;
        EXPECT_EQ(VehicleObjectByCode(code.c_str()), reinterpret_cast<ObjectModel*>(&models[i]))
            << code;
        std::string lower = code;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Unlike car codes, object codes are case-sensitive.
        EXPECT_EQ(VehicleObjectByCode(lower.c_str()), nullptr) << lower;
    }
    EXPECT_EQ(VehicleObjectByCode("ZZ"), nullptr);
    EXPECT_EQ(VehicleObjectByCode(""), nullptr);
    EXPECT_EQ(VehicleObjectByCode(nullptr), nullptr);
    // Valid indices run from 0 to VEHICLE_OBJECT_COUNT - 1; the values just outside are refused.
    EXPECT_FALSE(SetVehicleObject(-1, nullptr));
    EXPECT_FALSE(SetVehicleObject(VEHICLE_OBJECT_COUNT, nullptr));
}

}  // namespace
