// The physics world step gives the same bits at every optimisation level and on every run:
// this file is built twice, into the optimised physics test program and, with the physics
// and the deterministic maths, into a second program at -O0 (cmake/tests_physics.cmake).
// Both must reproduce the one frozen hash; it changes only on purpose, with the reason in
// the commit message.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "box_helper.h"
#include "core/checksum.h"
#include "physics/physworld.h"

namespace {

constexpr int kBoxes = 20;
constexpr int kSteps = 1000;
constexpr uint32_t kGoldenHash = 0x3d91e5ae;

void PutU32(uint8_t*& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        *out++ = static_cast<uint8_t>(v >> (8 * i));
}

void PutFloat(uint8_t*& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PutU32(out, bits);
}

// Twenty boxes of different sizes and densities thrown with spin onto the ground plane,
// stepped 1000 times; the CRC of every box's position, orientation, velocity and angular
// momentum, in list order, written little-endian.
uint32_t RunTumblingBoxes()
{
    PhysList list;
    PhysListClearAll(list);
    PhysListSetCurrent(&list);
    PhysObj boxes[kBoxes];
    for (int i = 0; i < kBoxes; ++i) {
        PhysObj& box = boxes[i];
        Matrix3 turn;
        float ax = 0.3f + 0.1f * (i % 4), ay = -0.5f + 0.2f * (i % 3), az = 0.4f;
        float len = Vec3Length(Vec3{ax, ay, az});
        MatrixAxisAngle(turn, Vec3{ax / len, ay / len, az / len}, 0.37f * i);
        MakeBox(box, 0.2f + 0.05f * (i % 5), 0.3f + 0.1f * (i % 3), 0.15f + 0.04f * (i % 7),
                0.5f + 0.25f * (i % 4), {2.5f * (i % 5), 2.5f * (i / 5), 1.0f + 0.6f * i}, turn);
        box.Vel = {0.3f * (i % 3) - 0.3f, 0.2f * (i % 4) - 0.3f, 0.5f * (i % 2)};
        box.AngMom = Vec3Scale(Vec3{0.7f - 0.1f * (i % 5), 0.2f * (i % 3) - 0.2f, 0.3f}, box.Mass);
        PhysListAdd(list, &box);
    }
    for (int step = 0; step < kSteps; ++step)
        PhysWorldStep(list, step % 3 == 2);

    uint8_t bytes[kBoxes * 18 * 4];
    uint8_t* out = bytes;
    for (int i = 0; i < list.Count; ++i) {
        const PhysObj& box = *list.Entries[i];
        PutU32(out, static_cast<uint32_t>(box.Pos.x));
        PutU32(out, static_cast<uint32_t>(box.Pos.y));
        PutU32(out, static_cast<uint32_t>(box.Pos.z));
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                PutFloat(out, box.Orient.m[r][c]);
        }
        PutFloat(out, box.Vel.x);
        PutFloat(out, box.Vel.y);
        PutFloat(out, box.Vel.z);
        PutFloat(out, box.AngMom.x);
        PutFloat(out, box.AngMom.y);
        PutFloat(out, box.AngMom.z);
    }
    PhysListClearCurrent();
    EXPECT_EQ(list.Count, kBoxes) << "every box stays in the list";
    return CrcBytes(0, bytes, static_cast<int>(out - bytes));
}

TEST(PhysWorldDeterminism, TwentyTumblingBoxesGiveTheGoldenHashOnEveryRun)
{
    uint32_t first = RunTumblingBoxes();
    uint32_t second = RunTumblingBoxes();
    EXPECT_EQ(first, second) << "two runs in one process differ";
    EXPECT_EQ(first, kGoldenHash) << std::hex << "got 0x" << first << ", frozen 0x" << kGoldenHash;
}

}  // namespace
