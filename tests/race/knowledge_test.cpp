// Path knowledge files: names, bit-exact round trip, a file for another node count, short and
// foreign files, and a write that cannot happen.
#include "race/knowledge.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "common/testfiles.h"
#include "core/messages.h"
#include "track/path.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldload.h"

namespace {

// Gives the path n nodes filled with a known pattern. The old nodes are released first, so the
// same Path can be passed again, and the caller releases the last ones with PathFree.
void MakePath(Path& path, int n)
{
    PathFree(path);
    path.Nodes = new PathNode[size_t(n)];
    path.NodeCount = n;
    for (int i = 0; i < n; ++i)
        for (int s = 0; s < 3; ++s) {
            // The values differ from the defaults at most nodes, and many have no exact binary
            // form. Node 10, lane 2 gets 3.7 - 2.2 = 1.5 as offset and 3 / 7 as level.
            path.Nodes[i].Lanes[s].Offset = float(i) * 0.37f - float(s) * 1.1f;
            path.Nodes[i].Lanes[s].Level = float(i % 7) / 7.0f;
        }
}

// Looks through all message lines for one that equals the text as a whole, so the order of
// messages does not matter.
bool MessageShown(const char* text)
{
    for (int i = 0; i < MessageLineCount(); ++i)
        if (std::strcmp(MessageLineText(i), text) == 0)
            return true;
    return false;
}

// Default knowledge is an offset of -1, 0 and 1 for the three lanes and a level of 0. An ASSERT
// only leaves this helper, so the first wrong value is reported once and the test goes on.
void ExpectDefaults(const Path& path, const char* what)
{
    for (int i = 0; i < path.NodeCount; ++i)
        for (int s = 0; s < 3; ++s) {
            ASSERT_EQ(path.Nodes[i].Lanes[s].Offset, float(s - 1)) << what << " node " << i;
            ASSERT_EQ(path.Nodes[i].Lanes[s].Level, 0.0f) << what << " node " << i;
        }
}

// The work directory is a member, so it is in place before SetUp runs and the relative paths are
// created inside it.
class KnowledgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdir makes one level at a time and fails if the folder exists, so the order matters and
        // the directory must start out empty.
        ASSERT_EQ(mkdir("data", 0755), 0);
        ASSERT_EQ(mkdir("data/knw", 0755), 0);
        ClearMessages();
    }
    ScopedWorkDir dir;
};

TEST(KnowledgeName, ForwardAndReversedFilesDifferAndBadCodesAreRefused)
{
    std::string path;
    ASSERT_TRUE(PathKnowledgeName("TA", 1, 0, path));
    EXPECT_EQ(path, "data/knw/TA1.trs");
    ASSERT_TRUE(PathKnowledgeName("TA", 1, 1, path));
    EXPECT_EQ(path, "data/knw/TA1R.trs");
    // Refused are an empty code, one that is too short or too long, and those with characters that
    // could change the folder.
    for (const char* bad : {"", "T", "../", "A/B", "ABCD"})
        EXPECT_FALSE(PathKnowledgeName(bad, 1, 0, path)) << bad;
}

TEST_F(KnowledgeTest, RoundTripIsBitExact)
{
    Path path;
    MakePath(path, 300);
    // The smallest denormal would be lost if small values were flushed to zero, and -0.0f compares
    // equal to 0.0f, so only a comparison of bits notices either change.
    path.Nodes[5].Lanes[1].Offset = std::numeric_limits<float>::denorm_min();
    path.Nodes[6].Lanes[2].Level = -0.0f;
    ASSERT_TRUE(WritePathKnowledge(path, "data/knw/TA1.trs"));
    // A header of 12 bytes, then 3 lanes of 2 floats per node: 3 * 2 * 4 = 24. For 300 nodes that
    // makes 7212 bytes.
    EXPECT_EQ(ReadFileBytes("data/knw/TA1.trs").size(), 12u + 24u * 300u);
    Path back;
    MakePath(back, 300);
    // MakePath gave this path the same pattern as the saved one, so it is overwritten; otherwise a
    // read that did nothing would pass.
    SetDefaultKnowledge(back);
    EXPECT_EQ(ReadPathKnowledge(back, "data/knw/TA1.trs"), KNOWLEDGE_LOADED);
    for (int i = 0; i < 300; ++i)
        for (int s = 0; s < 3; ++s) {
            uint32_t a, b;
            std::memcpy(&a, &path.Nodes[i].Lanes[s].Offset, 4);
            std::memcpy(&b, &back.Nodes[i].Lanes[s].Offset, 4);
            ASSERT_EQ(a, b) << "offset node " << i << " sample " << s;
            std::memcpy(&a, &path.Nodes[i].Lanes[s].Level, 4);
            std::memcpy(&b, &back.Nodes[i].Lanes[s].Level, 4);
            ASSERT_EQ(a, b) << "level node " << i << " sample " << s;
        }
}

TEST_F(KnowledgeTest, AnotherNodeCountOrAShortFileGivesTheMessageAndDefaults)
{
    Path path;
    MakePath(path, 300);
    ASSERT_TRUE(WritePathKnowledge(path, "data/knw/TA1.trs"));
    Path longer;
    MakePath(longer, 301);
    EXPECT_EQ(ReadPathKnowledge(longer, "data/knw/TA1.trs"), KNOWLEDGE_CHANGED);
    EXPECT_TRUE(MessageShown("Path info changed"));
    ExpectDefaults(longer, "301 nodes");
    // The path now holds the defaults for 301 nodes, and saving it replaces the older file
    // completely.
    ASSERT_TRUE(WritePathKnowledge(longer, "data/knw/TA1.trs"));
    EXPECT_EQ(ReadFileBytes("data/knw/TA1.trs").size(), 12u + 24u * 301u);

    // A file whose count says 301 but that holds 300 nodes.
    std::vector<uint8_t> bytes = ReadFileBytes("data/knw/TA1.trs");
    // Cuts off exactly one node of 24 bytes and leaves the count in the header alone.
    bytes.resize(bytes.size() - 24);
    WriteFileBytes("data/knw/TA1.trs", bytes);
    ClearMessages();
    // Fills the nodes with the pattern again. They still held defaults from the first read, which
    // would have hidden a read that left them untouched.
    MakePath(longer, 301);
    EXPECT_EQ(ReadPathKnowledge(longer, "data/knw/TA1.trs"), KNOWLEDGE_CHANGED);
    EXPECT_TRUE(MessageShown("Path info changed"));
    ExpectDefaults(longer, "short file");
}

TEST_F(KnowledgeTest, MissingForeignOrNewerFilesGiveDefaultsSilently)
{
    Path path;
    MakePath(path, 10);
    EXPECT_EQ(ReadPathKnowledge(path, "data/knw/XX1.trs"), KNOWLEDGE_NO_FILE);
    ExpectDefaults(path, "missing");
    ASSERT_TRUE(WritePathKnowledge(path, "data/knw/TA1.trs"));
    std::vector<uint8_t> bytes = ReadFileBytes("data/knw/TA1.trs");
    bytes[7] = 247;  // newer
    WriteFileBytes("data/knw/TA2.trs", bytes);
    // Back to the value before the change above, so that the first byte alone makes the next file
    // foreign.
    bytes[7] = 246;
    bytes[0] = 'X';  // foreign
    WriteFileBytes("data/knw/TA3.trs", bytes);
    for (const char* file : {"data/knw/TA2.trs", "data/knw/TA3.trs"}) {
        MakePath(path, 10);
        EXPECT_EQ(ReadPathKnowledge(path, file), KNOWLEDGE_NO_FILE) << file;
        ExpectDefaults(path, file);
    }
    // Covers all three reads: unlike a changed node count, these cases must not show a message.
    EXPECT_EQ(MessageLineCount(), 0);
}

TEST_F(KnowledgeTest, AWriteThatCannotHappenShowsThePath)
{
    Path path;
    MakePath(path, 4);
    // Writing does not create missing folders, and the message shown is the path itself.
    EXPECT_FALSE(WritePathKnowledge(path, "data/nofolder/TA1.trs"));
    EXPECT_TRUE(MessageShown("data/nofolder/TA1.trs"));
}

}  // namespace

// The world loader reaches the race's reader only through the table the race fills: empty, the
// path is left alone; filled, the loaded world's venue, configuration and direction pick the
// file, and without a world the path gets the defaults.
TEST_F(KnowledgeTest, TheWorldLoaderReadsTheFileOfItsConfigurationThroughTheRaceTable)
{
    Path saved;
    MakePath(saved, 40);
    ASSERT_TRUE(WritePathKnowledge(saved, "data/knw/TA2R.trs"));

    auto world = std::make_unique<World>();
    std::strcpy(world->VenueCode, "TA");
    world->Config = 2;
    world->Reversed = 1;
    // The current world and the hook table are shared by the whole process, so both are saved here
    // and put back at the end.
    World* const before = TrackWorld;
    TrackWorld = world.get();
    const WorldRaceHookTable keep = WorldRaceHooks;

    Path path;
    MakePath(path, 40);
    // The pattern equals the saved file, so the path is set to defaults first; if the call leaves
    // it alone, it still holds them.
    SetDefaultKnowledge(path);
    WorldRaceHooks.ReadPathKnowledge = nullptr;
    ReadPathKnowledge(path);
    ExpectDefaults(path, "empty table");

    RaceInstallTrackHooks();
    ReadPathKnowledge(path);
    // By the pattern this offset is about 14.43 - 2.2 = 12.23, far from the default of 1, so it
    // can only come from the file.
    EXPECT_EQ(path.Nodes[39].Lanes[2].Offset, saved.Nodes[39].Lanes[2].Offset);
    EXPECT_EQ(path.Nodes[12].Lanes[0].Level, saved.Nodes[12].Lanes[0].Level);

    // The path still holds the loaded values, so finding defaults afterwards shows that a missing
    // file overwrites them.
    world->Reversed = 0;  // TA2.trs does not exist
    ReadPathKnowledge(path);
    ExpectDefaults(path, "no file");

    MakePath(path, 40);
    TrackWorld = nullptr;
    ReadPathKnowledge(path);
    ExpectDefaults(path, "no world");

    // Restored before the local world is destroyed at the end of the test, so the global never
    // points at it afterwards.
    TrackWorld = before;
    WorldRaceHooks = keep;
    PathFree(path);
    PathFree(saved);
}
