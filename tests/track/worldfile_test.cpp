/*
 * Builds small test worlds, writes them to temporary files and checks that what is read back
 * behaves like what went in. The tests start from BuildTestWorld, then use ProbeTestWorld,
 * WriteTestWorldFile and ReadTestWorldFile, or probe the entities directly. Worlds are compared by
 * entity count and probe results, not by file contents. The checkpoint test sets the global
 * CheckpointProbeMask and puts it back to zero at its end.
 */
#include "zyndata/world_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "common/testfiles.h"
#include "core/fixed.h"
#include "track/entity.h"
#include "track/surface.h"

namespace {

TEST(WorldWriter, TestWorldsProbeWithoutHolesExceptTheGap)
{
    const struct {
        TestWorldKind kind;
        bool whole;
    } cases[] = {{TW_FLAT_SQUARE, true},
                 {TW_WALL_STRAIGHT, true},
                 {TW_BANKED_RING, true},
                 {TW_GAP_RING, false}};
    for (const auto& c : cases) {
        TestWorld w;
        std::string error;
        ASSERT_TRUE(BuildTestWorld(w, c.kind, &error)) << error;
        // For the gap ring c.whole is false, so both the probe and the write must fail; the other
        // kinds must pass both.
        EXPECT_EQ(ProbeTestWorld(w, &error), c.whole) << c.kind << ": " << error;
        TempDir dir("world");
        std::string path = dir / "w.wld";
        EXPECT_EQ(WriteTestWorldFile(path.c_str(), w, &error), c.whole) << c.kind;
    }
}

TEST(WorldWriter, WrittenWorldReadsBackAndProbesTheSame)
{
    for (TestWorldKind kind : {TW_FLAT_SQUARE, TW_WALL_STRAIGHT, TW_BANKED_RING}) {
        TestWorld w;
        ASSERT_TRUE(BuildTestWorld(w, kind));
        TempDir dir("world");
        std::string path = dir / "w.wld";
        std::string error;
        ASSERT_TRUE(WriteTestWorldFile(path.c_str(), w, &error)) << error;
        TestWorld back;
        ASSERT_TRUE(ReadTestWorldFile(path.c_str(), back, &error)) << error;
        ASSERT_EQ(back.Entities.size(), w.Entities.size());
        // Both worlds must be probed at the same spots, so the positions come from the built
        // world.
        back.ProbeX = w.ProbeX;
        back.ProbeY = w.ProbeY;
        EXPECT_TRUE(ProbeTestWorld(back, &error)) << error;
        for (size_t k = 0; k < w.ProbeX.size(); k += 7) {
            FxVector P = {FxFromFloat(w.ProbeX[k]), FxFromFloat(w.ProbeY[k]), FxFromFloat(-2.0f)};
            FxVector D = {0, 0, FxFromFloat(-4.0f)};
            // One probe is passed to each entity of its world in turn, so a and b hold what the
            // whole list leaves, not one entity's answer. The loop shares its index between both
            // lists, which is why their sizes are asserted equal first.
            ContactProbe a{}, b{};
            for (size_t i = 0; i < w.Entities.size(); ++i) {
                w.Entities[i]->ProbeSurface(P, D, a, nullptr, nullptr, nullptr);
                back.Entities[i]->ProbeSurface(P, D, b, nullptr, nullptr, nullptr);
            }
            EXPECT_EQ(a.HitPos.z, b.HitPos.z) << k;
            EXPECT_EQ(a.HitDepth, b.HitDepth) << k;
        }
    }
}

TEST(WorldWriter, TruncatedFileFailsAndLeavesNoWorld)
{
    TestWorld w;
    ASSERT_TRUE(BuildTestWorld(w, TW_BANKED_RING));
    TempDir dir("world");
    std::string path = dir / "w.wld";
    ASSERT_TRUE(WriteTestWorldFile(path.c_str(), w));
    std::vector<char> bytes;
    {
        FILE* in = std::fopen(path.c_str(), "rb");
        // An int keeps EOF apart from a data byte of 0xFF, which could otherwise end the copy
        // early.
        int ch;
        while ((ch = std::fgetc(in)) != EOF)
            bytes.push_back(static_cast<char>(ch));
        std::fclose(in);
    }
    for (size_t len : {bytes.size() - 1, bytes.size() / 2, size_t(13)}) {
        std::string cut = dir / "cut.wld";
        FILE* out = std::fopen(cut.c_str(), "wb");
        std::fwrite(bytes.data(), 1, len, out);
        std::fclose(out);
        TestWorld back;
        std::string error;
        EXPECT_FALSE(ReadTestWorldFile(cut.c_str(), back, &error)) << len;
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(back.Entities.empty()) << len;
    }
}

TEST(WorldWriter, RingReportsItsCheckpointsOnlyUnderTheMask)
{
    TestWorld w;
    ASSERT_TRUE(BuildTestWorld(w, TW_BANKED_RING));
    const struct {
        float angle;  // of the probe on the ring's centre circle, in eighths of a turn
        int32_t want;
    } cases[] = {{0.5f, 1}, {3.5f, 2}, {6.5f, 3}, {1.5f, 0}};
    for (int32_t mask : {0, 2}) {
        CheckpointProbeMask = mask;
        for (const auto& c : cases) {
            // For angle 0.5 this is about 0.393 radians, or 22.5 degrees, and the probe stands
            // near (27.7, 11.5).
            float a = 6.2831853f * c.angle / 8.0f;
            FxVector P = {FxFromFloat(30.0f * std::cos(a)), FxFromFloat(30.0f * std::sin(a)),
                          FxFromFloat(-2.0f)};
            FxVector D = {0, 0, FxFromFloat(-4.0f)};
            GroundProbe g{};
            for (WorldEntity* e : w.Entities)
                e->ProbeSurface(P, D, g.Contact, nullptr, nullptr, nullptr);
            // A hit is required in the zero cases too, so that a checkpoint of 0 cannot come from
            // missing the ring.
            EXPECT_NE(g.Contact.HitDepth, 0) << c.angle;
            EXPECT_EQ(g.HitCheckpoint, mask ? c.want : 0) << c.angle << " mask " << mask;
        }
    }
    CheckpointProbeMask = 0;
}

}  // namespace
