/*
 * Pins the car class table by value. Six chosen rows are looked up through CarClassByIndex and
 * compared with exact equality, then the whole of CarClassTable is swept for rules that hold in
 * each row and for flag totals, and last come the index bounds. Changing a pinned row or a flag
 * total means changing the number here too.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "physics/carclass.h"

TEST(CarClass_Table, RowsAndIdleSpeeds)
{
    struct Case {
        int index;
        const char* name;
        int drive;
        int kart, frontBrakes, minGears, maxGears, minCyl, maxCyl;
        float minCc, maxCc, torque, idle;
    };
    const Case cases[] = {
        {0, "bike", 1, 0, 1, 3, 8, 1, 6, 100, 2000, 0.143f, 104.71f},
        {1, "touring car", 4, 0, 1, 3, 8, 1, 12, 1000, 12000, 0.143f, 104.71f},
        {4, "formula", 1, 0, 1, 3, 8, 1, 12, 1000, 3000, 0.19f, 209.42f},
        {6, "hire kart", 1, 1, 0, 3, 3, 1, 1, 50, 250, 0.1f, 104.71f},
        {10, "F1", 1, 0, 1, 3, 9, 8, 8, 2000, 2400, 0.19f, 418.84f},
        {11, "fsae", 1, 0, 1, 3, 8, 1, 4, 400, 1000, 0.143f, 104.71f},
    };
    for (const Case& c : cases) {
        const CarClass* row = CarClassByIndex(c.index);
        // The following lines read through the pointer, so a null row has to end the test here.
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->name, c.name);
        EXPECT_EQ(row->driveOverride, c.drive) << c.name;
        EXPECT_EQ(row->kart, c.kart) << c.name;
        EXPECT_EQ(row->frontBrakes, c.frontBrakes) << c.name;
        EXPECT_EQ(row->minGearPositions, c.minGears) << c.name;
        EXPECT_EQ(row->maxGearPositions, c.maxGears) << c.name;
        EXPECT_EQ(row->minCylinders, c.minCyl) << c.name;
        EXPECT_EQ(row->maxCylinders, c.maxCyl) << c.name;
        EXPECT_EQ(row->minDisplacement, c.minCc) << c.name;
        EXPECT_EQ(row->maxDisplacement, c.maxCc) << c.name;
        EXPECT_EQ(row->torquePerCc, c.torque) << c.name;
        EXPECT_EQ(row->idleSpeed, c.idle) << c.name;
    }
    // Idle speeds are the 1000 rpm constant times 1, 1.5, 2 and 4 in single precision.
    const float k = 104.71f;
    // This product is about 157.07. The literals 209.42 and 418.84 above match the other two
    // exactly, since doubling a float changes only its exponent.
    EXPECT_EQ(CarClassTable[5].idleSpeed, k * 1.5f);
    EXPECT_EQ(CarClassTable[4].idleSpeed, k * 2.0f);
    EXPECT_EQ(CarClassTable[10].idleSpeed, k * 4.0f);
    int twoStroke = 0, spare = 0;
    for (const CarClass& c : CarClassTable) {
        twoStroke += c.twoStroke;
        spare += c.spareFlag;
        EXPECT_TRUE(c.driveOverride == 1 || c.driveOverride == 4) << c.name;
        EXPECT_LE(c.minDisplacement, c.maxDisplacement) << c.name;
    }
    EXPECT_EQ(twoStroke, 3);
    EXPECT_EQ(spare, 6);
    // Index 11 gave a row above, so -1 and 12 are the nearest indices outside the table.
    EXPECT_EQ(CarClassByIndex(-1), nullptr);
    EXPECT_EQ(CarClassByIndex(12), nullptr);
}
