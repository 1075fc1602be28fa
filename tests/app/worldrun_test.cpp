// The program loads a written world in one go without graphics, and frees it at shutdown.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/worldrun.h"
#include "common/testfiles.h"
#include "core/session.h"
#include "core/tracktable.h"
#include "track/material.h"
#include "track/world.h"
#include "zyndata/world_file.h"
#include "zyndata/world_stream.h"

TEST(WorldRun, LoadsAWrittenWorldHeadless)
{
    ScopedWorkDir dir;
    std::filesystem::create_directories(dir.Path() + "/data/wld");
    TestWorld ring;
    ASSERT_TRUE(BuildTestWorld(ring, TW_BANKED_RING));
    MaterialTable table;
    for (const WorldMaterial& m : ring.Materials)
        table.Materials.push_back(m);
    table.Count = TEST_WORLD_MATERIALS;
    WorldContent content;
    // Two configurations are written so that configuration 2, asked for below, exists.
    content.Configs.resize(2);
    content.Materials = &table;
    content.Schemes.resize(1);
    content.Entities = ring.Entities;
    std::string error;
    // The loader is given a name from the track table, and the file is named after the same entry
    // so that it can be found.
    const std::string second = TrackTable[1].name;
    std::string path = dir.Path() + "/data/wld/" + second + ".wld";
    ASSERT_TRUE(WriteWorldStream(path.c_str(), content, &error)) << error;

    int savedGraphics = GraphicsWanted;
    GraphicsWanted = 0;
    // This name is in the table too, but no file was written for it in the fresh folder, so the
    // load fails with its own message.
    EXPECT_EQ(LoadWorldNow(TrackTable[2].name, 1, 0, 0), 0);
    EXPECT_STREQ(ProgramWorld.LoadError, "Track not found");
    ASSERT_EQ(LoadWorldNow(second.c_str(), 2, 0, 0), 1);
    EXPECT_STREQ(ProgramWorld.LoadError, "");
    EXPECT_EQ(TrackWorld, &ProgramWorld);
    EXPECT_EQ(ProgramWorld.Config, 2);
    EXPECT_EQ(ProgramWorld.EntityCount, static_cast<int>(ring.Entities.size()));
    EXPECT_EQ(ProgramWorld.LoaderState, 0);

    // A damaged file loads nothing and says why.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    // Half the file is gone. The world loaded before does not survive the failed load either:
    // TrackWorld becomes null rather than still pointing at the old content.
    EXPECT_EQ(LoadWorldNow(second.c_str(), 1, 0, 0), 0);
    EXPECT_EQ(TrackWorld, nullptr);
    EXPECT_STRNE(ProgramWorld.LoadError, "");
    // Freeing must also work after a failed load, when TrackWorld is already null.
    FreeProgramWorld();
    EXPECT_EQ(TrackWorld, nullptr);
    GraphicsWanted = savedGraphics;
}
