// Map path files: the reader the track screen draws its maps from.
#include "screens/trackmap.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/testfiles.h"
#include "platform/os/folders.h"
#include "zyndata/venue_files.h"

namespace {

// Turns metres into 16.16 fixed point, so 100 becomes 6553600. Values must stay below 32768 to fit
// in 32 bits.
TrackMapNode Node(float x, float y, float z = 0)
{
    TrackMapNode n;
    n.X = int32_t(x * 65536);
    n.Y = int32_t(y * 65536);
    n.Z = int32_t(z * 65536);
    n.DirX = 1;
    // The band reaches 5 to each side of the node.
    n.LeftA = n.LeftB = -5;
    n.RightA = n.RightB = 5;
    return n;
}

// A 100 m square lying wholly in the positive quarter.
std::vector<TrackMapNode> Square()
{
    return {Node(100, 100), Node(200, 100), Node(200, 200), Node(100, 200)};
}

// Writes a map below the current folder, so a ScopedWorkDir must exist first. The start node is
// always 2, and version 0 is the one the reader accepts.
void WriteMap(const std::string& name, const std::vector<TrackMapNode>& nodes, int version = 0)
{
    std::string error;
    // The parent folder is made before data/smx.
    ASSERT_TRUE(MakeFolder("data", &error));
    ASSERT_TRUE(MakeFolder("data/smx", &error));
    ASSERT_TRUE(WriteTrackMapFile(("data/smx/" + name).c_str(), nodes, 2, &error, version))
        << error;
}

}  // namespace

TEST(TrackMap, ReadsNodesStartAndClosedLapLength)
{
    ScopedWorkDir dir;
    // The ring closes from the last node back to the first, in three dimensions.
    std::vector<TrackMapNode> nodes = Square();
    // Raising node 2 by 30 m tilts the two edges that meet there. Each grows from 100 to about
    // 104.4 m, for a lap of about 408.8 m; a flat measure would give 400.
    nodes[2].Z = 30 << 16;
    WriteMap("TA1.pth", nodes);
    TrackMapPath path;
    // The file was written with forward slashes, so this also shows that the reader takes
    // backslashes.
    ASSERT_TRUE(ReadTrackMapPath("data\\smx\\TA1.pth", path));
    EXPECT_EQ(path.NodeCount, 4);
    // The start node WriteMap passes to the writer.
    EXPECT_EQ(path.StartNode, 2);
    float slant = std::sqrt(100.0f * 100.0f + 30.0f * 30.0f);
    EXPECT_NEAR(path.LapLength, 200.0f + 2 * slant, 0.01f);
    EXPECT_EQ(path.Nodes[1].X, 200 << 16);
    EXPECT_FLOAT_EQ(path.Nodes[3].RightB, 5.0f);
}

TEST(TrackMap, LoadsFlaggedConfigurationsBoundsFromOrigin)
{
    ScopedWorkDir dir;
    const TrackVenue& ta = TrackTable[0];
    ASSERT_STREQ(ta.code, "TA");
    // The checks below reach up to configuration 3, so the venue must have that many.
    ASSERT_GE(ta.configCount, 3);
    WriteMap("TA1.pth", Square());
    // Configuration 2: a file of version 1 is not read; configuration 3 has no file.
    WriteMap("TA2.pth", Square(), 1);
    TrackMapPath paths[TRACK_MAX_CONFIGS];
    paths[2].NodeCount = 99;  // left from an earlier venue: emptied
    TrackMapBounds bounds;
    // A leftover bound that the load has to discard: MinX is expected to be 0 afterwards.
    bounds.MinX = 500 << 16;
    LoadTrackMapPaths(paths, 0, bounds);
    // paths is indexed by configuration minus one, so TA1 lands in entry 0.
    EXPECT_EQ(paths[0].NodeCount, 4);
    EXPECT_NEAR(paths[0].LapLength, 400.0f, 0.01f);
    EXPECT_EQ(paths[1].NodeCount, 0);
    EXPECT_TRUE(paths[1].Nodes.empty());
    EXPECT_EQ(paths[2].NodeCount, 0);
    // The nodes lie in 100..200 m, yet the bounds start from the point (0, 0).
    EXPECT_EQ(bounds.MinX, 0);
    EXPECT_EQ(bounds.MinY, 0);
    EXPECT_EQ(bounds.MaxX, 200 << 16);
    EXPECT_EQ(bounds.MaxY, 200 << 16);
}

TEST(TrackMap, RefusesBadFiles)
{
    ScopedWorkDir dir;
    WriteMap("TB1.pth", Square());
    std::vector<uint8_t> good = ReadFileBytes("data/smx/TB1.pth");
    // A 16-byte header and four nodes of 40 bytes each, 176 in all. The edits below rely on this
    // layout.
    ASSERT_EQ(good.size(), 16u + 4 * 40);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // One byte short, so the fourth node is incomplete.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
    std::vector<uint8_t> huge = good;
    // The node count lies in bytes 8 to 11, lowest byte first. These four bytes make it
    // 2147483647, far more nodes than the file holds.
    huge[8] = 0xFF;
    huge[9] = 0xFF;
    huge[10] = 0xFF;
    huge[11] = 0x7F;
    std::vector<uint8_t> negative = good;
    // Sets the sign bit of the count, turning 4 into -2147483644.
    negative[11] = 0x80;
    std::vector<uint8_t> magic = good;
    magic[0] = 'X';
    Case cases[] = {{"truncated node", truncated},
                    {"count beyond the data", huge},
                    {"negative count", negative},
                    {"other magic", magic},
                    {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 8)}};
    for (const Case& c : cases) {
        WriteFileBytes("data/smx/TB1.pth", c.bytes);
        TrackMapPath path;
        // Preset so that the check for 0 proves a refused read resets the path.
        path.NodeCount = 7;
        EXPECT_FALSE(ReadTrackMapPath("data/smx/TB1.pth", path)) << c.what;
        EXPECT_EQ(path.NodeCount, 0) << c.what;
        EXPECT_TRUE(path.Nodes.empty()) << c.what;
        EXPECT_EQ(path.LapLength, 0.0f) << c.what;
    }
    TrackMapPath missing;
    EXPECT_FALSE(ReadTrackMapPath("data/smx/none.pth", missing));
    EXPECT_EQ(missing.NodeCount, 0);
}

TEST(TrackTable, OpenAreaVenueHasNoMapsAndNoReversal)
{
    // Starts at -1 so that the 0 expected below must have been written by the lookup.
    int flag = -1;
    // The odd capitals show that the lookup ignores letter case.
    int td = TrackIndexWithFlag("fennick FLATS", &flag);
    ASSERT_EQ(td, 3);
    EXPECT_STREQ(TrackTable[td].code, "TD");
    EXPECT_EQ(flag, 0);
    for (int c = 0; c < TRACK_MAX_CONFIGS; ++c) {
        EXPECT_EQ(TrackTable[td].hasMap[c], 0);
        EXPECT_EQ(TrackTable[td].reversible[c], 0);
    }
    // One letter short: a name must match in full, otherwise the index is -1.
    EXPECT_EQ(TrackIndexWithFlag("Fennick Flat", &flag), -1);
    EXPECT_EQ(flag, 0);
    const char* codes[] = {"TA", "TB", "TC", "TD", "TE", "TF", "TG"};
    for (int i = 0; i < TRACK_VENUE_COUNT; ++i) {
        const TrackVenue& v = TrackTable[i];
        EXPECT_STREQ(v.code, codes[i]);
        // Finding each name at its own index also rules out two venues sharing a name.
        EXPECT_EQ(TrackIndex(v.name), i);
        // These limits are asserted because the loops below index the per-venue arrays by them.
        ASSERT_GE(v.configCount, 1);
        ASSERT_LE(v.configCount, TRACK_MAX_CONFIGS);
        ASSERT_GE(v.weatherCount, 1);
        ASSERT_LE(v.weatherCount, TRACK_MAX_WEATHER);
        // Runs over all slots, not just the used ones: names must fill the first configCount
        // entries and the rest must be null.
        for (int c = 0; c < TRACK_MAX_CONFIGS; ++c)
            EXPECT_EQ(c < v.configCount, v.configNames[c] != nullptr) << v.code << c;
        for (int w = 0; w < v.weatherCount; ++w) {
            EXPECT_LE(v.weatherTime[w], 7);
            EXPECT_LE(v.weatherSky[w], 2);
        }
    }
}
