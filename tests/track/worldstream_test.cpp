// The whole-world writer: the header bytes the loader checks, and the split lighting file.
#include <gtest/gtest.h>

#include "common/testfiles.h"
#include "track/material.h"
#include "zyndata/world_file.h"
#include "zyndata/world_stream.h"

// Writes whole worlds through WriteWorldStream into a temporary directory and reads the raw bytes
// back, without going through the loader. One test pins fixed header offsets and whether a
// lighting file appears; the other feeds contents that must be refused and checks that no data is
// left at the path.
TEST(WorldStream, HeaderBytesAndSplitLighting)
{
    TestWorld tw;
    ASSERT_TRUE(BuildTestWorld(tw, TW_BANKED_RING));
    MaterialTable table;
    for (const WorldMaterial& m : tw.Materials)
        table.Materials.push_back(m);
    table.Count = TEST_WORLD_MATERIALS;
    TempDir dir("stream");
    // The unsplit pass goes first because both passes share the directory: a lighting file left by
    // the split pass could be taken for its own.
    for (bool split : {false, true}) {
        WorldContent c;
        c.Configs.resize(3);
        c.Configs[1].Name = "Second";
        c.LongNames = split;
        c.SplitLighting = split;
        c.Materials = &table;
        c.Schemes.resize(2);
        c.Entities = tw.Entities;
        std::string error;
        std::string path = dir / "w.wld", light = dir / "w.lgh";
        ASSERT_TRUE(WriteWorldStream(path.c_str(), c, &error, light.c_str())) << error;
        std::vector<uint8_t> bytes = ReadFileBytes(path);
        // Stops the test here if the file is too short, since offsets up to 60 are read below.
        ASSERT_GT(bytes.size(), 60u);
        EXPECT_EQ(bytes[56], 3);
        EXPECT_EQ(bytes[57], split ? 1 : 0);
        EXPECT_EQ(bytes[58], split ? 1 : 0);
        EXPECT_EQ(bytes[59], 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[60])), "");
        EXPECT_EQ(split, !ReadFileBytes(light).empty());
    }
}

TEST(WorldStream, RefusesCountsTheLoaderRefuses)
{
    TempDir dir("stream");
    std::string path = dir / "w.wld";
    WorldContent none;
    EXPECT_FALSE(WriteWorldStream(path.c_str(), none));
    WorldContent many;
    many.Configs.resize(16);
    EXPECT_FALSE(WriteWorldStream(path.c_str(), many));
    WorldContent cameras;
    cameras.Configs.resize(1);
    cameras.CameraPoints.resize(257);
    EXPECT_FALSE(WriteWorldStream(path.c_str(), cameras));
    // Split lighting needs a second path, and none is passed here.
    WorldContent split;
    split.Configs.resize(1);
    split.SplitLighting = true;
    EXPECT_FALSE(WriteWorldStream(path.c_str(), split));
    EXPECT_TRUE(ReadFileBytes(path).empty());
}
