#include "track/path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/testfiles.h"
#include "core/datafile.h"
#include "track/trackbytes.h"

namespace {

void SetToggle(IdList& list, std::initializer_list<std::pair<int, int>> entries)
{
    IdListFree(list);
    list.Count = static_cast<int32_t>(entries.size());
    list.Entries = new IdEntry[list.Count];
    int i = 0;
    for (auto [id, bits] : entries)
        list.Entries[i++] = {static_cast<int16_t>(id), static_cast<uint8_t>(bits), 0};
}

// A ring of five nodes with distinct fields, light bytes and toggles.
void MakePath(Path& path)
{
    PathInit(path);
    path.Flags = PATH_CLOSED | PATH_TIMING | PATH_REVERSIBLE | PATH_LIGHT;
    path.NodeCount = 5;
    path.Nodes = new PathNode[5];
    for (int i = 0; i < 5; ++i) {
        PathNode& n = path.Nodes[i];
        n.Kind = static_cast<uint8_t>(i);
        n.Pos = {i * 10 << 16, i << 16, i * 100};
        n.DirX = 0.6f;
        n.DirY = 0.8f;
        n.DirZ = 0.01f * i;
        n.Left = -5.0f - i;
        n.Right = 4.0f + i;
        n.SmoothLeft = -4.0f - 0.2f * i;
        n.SmoothRight = 3.0f + 0.2f * i;
        for (int b = 0; b < PATH_LIGHT_BYTES; ++b)
            n.Light[b] = static_cast<uint8_t>(b * 7 + i);
        n.Spare = i * 3;
        SetToggle(n.Toggles[0], {{i, 0x01}, {i + 1, 0x30}});
        SetToggle(n.Toggles[2], {{7, 0xF0}});
    }
    SetToggle(path.VisLists[1], {{2, 0x05}});
}

std::vector<uint8_t> WriteToBytes(const Path& path)
{
    TempDir dir("path");
    std::string file = dir / "p.bin";
    DataFile f;
    EXPECT_TRUE(CreateDataFile(f, nullptr, file.c_str(), "KDWORL", 251));
    PathWrite(path, f);
    EXPECT_TRUE(CloseDataFile(f));
    FILE* in = std::fopen(file.c_str(), "rb");
    std::vector<uint8_t> bytes;
    int c;
    while ((c = std::fgetc(in)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(in);
    return bytes;
}

TEST(Path, ReverseTwiceIsByteIdentical)
{
    Path path;
    MakePath(path);
    std::vector<uint8_t> before = WriteToBytes(path);
    PathReverse(path.Nodes, path.NodeCount);
    std::vector<uint8_t> once = WriteToBytes(path);
    EXPECT_NE(before, once);
    PathReverse(path.Nodes, path.NodeCount);
    EXPECT_EQ(before, WriteToBytes(path));
}

TEST(Path, ReverseTurnsEachNodeRound)
{
    Path path;
    MakePath(path);
    PathReverse(path.Nodes, path.NodeCount);
    const PathNode& first = path.Nodes[0];  // was node 4
    EXPECT_EQ(first.Kind, 4);
    EXPECT_FLOAT_EQ(first.DirX, -0.6f);
    EXPECT_FLOAT_EQ(first.DirY, -0.8f);
    EXPECT_FLOAT_EQ(first.Left, -8.0f);
    EXPECT_FLOAT_EQ(first.Right, 9.0f);
    EXPECT_FLOAT_EQ(first.SmoothLeft, -3.8f);
    EXPECT_FLOAT_EQ(first.SmoothRight, 4.8f);
    // Row 0 is the old row 7 with its halves swapped.
    EXPECT_EQ(first.Light[0], static_cast<uint8_t>((7 * 16 + 8) * 7 + 4));
    EXPECT_EQ(first.Light[8], static_cast<uint8_t>((7 * 16) * 7 + 4));
    EXPECT_EQ(first.Toggles[0].Entries[0].Bits, 0x80);
    EXPECT_EQ(first.Toggles[0].Entries[1].Bits, 0x0C);
    EXPECT_EQ(first.Toggles[2].Entries[0].Bits, 0x0F);
    EXPECT_EQ(first.Spare, 12);
}

TEST(Path, WriteThenReadRoundTrips)
{
    Path path;
    MakePath(path);
    // Limits already within 1 m of each other so the reader's smoothing leaves them.
    std::vector<uint8_t> bytes = WriteToBytes(path);
    DataFile f;
    int version = 0;
    SetMemoryImage(f, bytes.data(), bytes.size(), &version);
    Path read;
    const char* error = nullptr;
    ASSERT_TRUE(PathRead(read, f, version, &error)) << error;
    EXPECT_EQ(DataFileRemaining(f), 0u);
    EXPECT_EQ(WriteToBytes(read), bytes);
}

TEST(Path, ReadRefusesDamagedFiles)
{
    Path path;
    MakePath(path);
    std::vector<uint8_t> good = WriteToBytes(path);
    // Every truncation fails cleanly and leaves the path empty.
    for (size_t len = 8; len < good.size(); len += 7) {
        DataFile f;
        int version = 0;
        SetMemoryImage(f, good.data(), len, &version);
        Path read;
        const char* error = nullptr;
        EXPECT_FALSE(PathRead(read, f, version, &error)) << "length " << len;
        EXPECT_NE(error, nullptr);
        EXPECT_EQ(read.NodeCount, 0);
        EXPECT_EQ(read.Nodes, nullptr);
    }
    struct Case {
        const char* name;
        Bytes bytes;
    };
    Case cases[] = {
        {"node count 65535 without bytes",
         Bytes().Header("KDWORL", 251).I32(0).I32(0).U16(0xFFFF).U16(0)},
        {"light maps negative",
         Bytes().Header("KDWORL", 251).I32(0).I32(0).U16(0).U16(0).I32(0).I32(0).I32(0).I32(-1)},
        {"light map too big", Bytes()
                                  .Header("KDWORL", 251)
                                  .I32(0)
                                  .I32(0)
                                  .U16(0)
                                  .U16(0)
                                  .I32(0)
                                  .I32(0)
                                  .I32(0)
                                  .I32(1)
                                  .I32(0x10000)
                                  .I32(0x10000)},
        {"light map negative side", Bytes()
                                        .Header("KDWORL", 251)
                                        .I32(0)
                                        .I32(0)
                                        .U16(0)
                                        .U16(0)
                                        .I32(0)
                                        .I32(0)
                                        .I32(0)
                                        .I32(1)
                                        .I32(-2)
                                        .I32(-2)},
        {"vis id out of range", Bytes()
                                    .Header("KDWORL", 251)
                                    .I32(0)
                                    .I32(0)
                                    .U16(0)
                                    .U16(0)
                                    .I32(1)
                                    .U16(20000)
                                    .U16(0)
                                    .I32(0)
                                    .I32(0)
                                    .I32(0)},
    };
    for (auto& c : cases) {
        DataFile f;
        int version = OpenBytes(f, c.bytes);
        Path read;
        EXPECT_FALSE(PathRead(read, f, version)) << c.name;
        EXPECT_EQ(read.LightMapCount, 0) << c.name;
    }
}

TEST(Path, SmoothLimitsPullsWiderNeighbourWithinStep)
{
    const struct {
        float left0, left1, right0, right1;
        float wantLeft1, wantRight1;
    } cases[] = {
        {-2.0f, -7.0f, 2.0f, 7.0f, -2.999f, 2.999f},
        {-2.0f, -2.5f, 2.0f, 2.5f, -2.5f, 2.5f},
    };
    for (const auto& c : cases) {
        PathNode nodes[2];
        nodes[0].SmoothLeft = c.left0;
        nodes[1].SmoothLeft = c.left1;
        nodes[0].SmoothRight = c.right0;
        nodes[1].SmoothRight = c.right1;
        PathSmoothLimits(nodes, 2, 1.0f);
        EXPECT_NEAR(nodes[1].SmoothLeft, c.wantLeft1, 1e-5);
        EXPECT_NEAR(nodes[1].SmoothRight, c.wantRight1, 1e-5);
        EXPECT_FLOAT_EQ(nodes[0].SmoothLeft, c.left0);
    }
}

TEST(Path, SmoothLimitsOnLongRingKeepsEveryStepWithinOneMetre)
{
    std::vector<PathNode> nodes(200);
    for (int i = 0; i < 200; ++i) {
        nodes[i].SmoothLeft = (i == 50) ? -1.0f : -30.0f;
        nodes[i].SmoothRight = (i == 120) ? 1.0f : 30.0f;
    }
    PathSmoothLimits(nodes.data(), 200, 1.0f);
    for (int i = 0; i < 200; ++i) {
        const PathNode& a = nodes[i];
        const PathNode& b = nodes[(i + 1) % 200];
        EXPECT_LE(std::fabs(a.SmoothLeft - b.SmoothLeft), 1.0f) << i;
        EXPECT_LE(std::fabs(a.SmoothRight - b.SmoothRight), 1.0f) << i;
    }
}

TEST(Path, OffsetKeepsLateralWithinSmoothedLimits)
{
    PathNode n;
    n.Pos = {0, 0, 3 << 16};
    n.DirX = 0.0f;
    n.DirY = 1.0f;  // right is +x
    n.SmoothLeft = -6.0f;
    n.SmoothRight = 6.0f;
    const struct {
        float lateral, margin, wantX;
    } cases[] = {{20.0f, 0.5f, 4.5f}, {-20.0f, 0.5f, -4.5f}, {2.0f, 0.5f, 2.0f}};
    for (const auto& c : cases) {
        FxVector p = PathNodeOffset(n, c.margin, c.lateral);
        EXPECT_EQ(p.x, FxFromFloat(c.wantX)) << c.lateral;
        EXPECT_EQ(p.y, 0);
        EXPECT_EQ(p.z, 3 << 16);
    }
}

TEST(Path, InterpolateBlendsAndMeasuresStep)
{
    PathNode a, b, out;
    a.Pos = {0, 0, 0};
    b.Pos = {10 << 16, 0, 2 << 16};
    a.DirX = b.DirX = 1.0f;
    a.Left = -4.0f;
    b.Left = -8.0f;
    a.Light[3] = 10;
    b.Light[3] = 22;
    float step = PathNodeInterpolate(out, a, b, 0.25f, true);
    EXPECT_EQ(out.Pos.x, 10 << 14);
    EXPECT_EQ(out.Pos.z, 1 << 15);
    EXPECT_FLOAT_EQ(out.Left, -5.0f);
    EXPECT_EQ(out.Light[3], 13);
    EXPECT_EQ(out.Spare, -1);
    EXPECT_FLOAT_EQ(step, 50.0f);
}

}  // namespace
