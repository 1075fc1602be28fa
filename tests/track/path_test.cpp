/*
 * Checks path handling from several sides: reversing a route, writing and reading it, smoothing
 * its limits, offsetting and blending nodes, and finding a place on its light maps. The reversal
 * and file tests share one hand-filled five-node path and mostly compare whole written images, so
 * a difference in any stored field shows without naming the field. The light map tests use a ring
 * of nodes on a circle, where the expected place of a point can be worked out by hand. The last
 * test joins both halves: it records the light at points on the track, reverses the route through
 * the world and looks the same points up again.
 */
#include "track/path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/testfiles.h"
#include "core/datafile.h"
#include "track/pathlight.h"
#include "track/trackbytes.h"
#include "track/world.h"
#include "track/worldload.h"

namespace {

// Replaces the whole content of a list. The old entries are freed first, so a second call on the
// same list does not leak, and the list owns the new array. Ids are cut to 16 bits and bits to 8.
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
        // Positions are 16.16 fixed point, but only x and y are shifted here. Node 4 lies at x =
        // 40 m, y = 4 m, while its z is 400 raw units, about 6 mm.
        n.Pos = {i * 10 << 16, i << 16, i * 100};
        n.DirX = 0.6f;
        n.DirY = 0.8f;
        n.DirZ = 0.01f * i;
        n.Left = -5.0f - i;
        n.Right = 4.0f + i;
        // The smoothed limits change by 0.2 m per node, and the closing step from node 4 (-4.8)
        // back to node 0 (-4.0) is 0.8 m. Keep each step under 1 m, or the reader will alter the
        // limits and the round trip test will fail.
        n.SmoothLeft = -4.0f - 0.2f * i;
        n.SmoothRight = 3.0f + 0.2f * i;
        // The value wraps at 256, yet neighbouring bytes still differ by 7 and the same byte
        // differs by 1 from node to node, so a byte moved to the wrong place or node is noticed.
        for (int b = 0; b < PATH_LIGHT_BYTES; ++b)
            n.Light[b] = static_cast<uint8_t>(b * 7 + i);
        n.Spare = i * 3;
        // Both masks are lopsided on purpose of the reversal checks: 0x01 and 0x30 read
        // differently when their bit order is mirrored, which a mask such as 0x81 would not.
        SetToggle(n.Toggles[0], {{i, 0x01}, {i + 1, 0x30}});
        SetToggle(n.Toggles[2], {{7, 0xF0}});
    }
    SetToggle(path.VisLists[1], {{2, 0x05}});
}

// Gives the complete file image of a path, header included, by writing a real file in a temporary
// directory and reading it back. Two paths can then be compared byte for byte, and the result can
// be fed to the reader as a memory image.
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
    // Held as int because fgetc returns EOF outside the byte range; in a char, a data byte of 0xFF
    // could be taken for the end of the file.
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
    // Without this check a reversal that did nothing would also pass the comparison below.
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
    // The sides swap and change sign when the direction turns. Old node 4 had Left -9 and Right 8,
    // so the new Left is -8 and the new Right is 9; the smoothed pair follows the same rule.
    EXPECT_FLOAT_EQ(first.Left, -8.0f);
    EXPECT_FLOAT_EQ(first.Right, 9.0f);
    EXPECT_FLOAT_EQ(first.SmoothLeft, -3.8f);
    EXPECT_FLOAT_EQ(first.SmoothRight, 4.8f);
    // Row 0 is the old row 7 with its halves swapped.
    EXPECT_EQ(first.Light[0], static_cast<uint8_t>((7 * 16 + 8) * 7 + 4));
    // With 16 bytes to a row, byte 8 comes from old byte 112: 112 * 7 + 4 = 788, which wraps to
    // 20. Byte 0 above comes from old byte 120: 844, which wraps to 76.
    EXPECT_EQ(first.Light[8], static_cast<uint8_t>((7 * 16) * 7 + 4));
    // The bit order of each mask is mirrored: 0x01 becomes 0x80, 0x30 becomes 0x0C and 0xF0
    // becomes 0x0F.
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
    // The reader has to consume exactly what the writer produced; bytes left over would put
    // whatever follows a path in a larger file out of step.
    EXPECT_EQ(DataFileRemaining(f), 0u);
    // Writing the path again compares every stored field at once. A field that neither side
    // handles would go unnoticed here.
    EXPECT_EQ(WriteToBytes(read), bytes);
}

TEST(Path, ReadRefusesDamagedFiles)
{
    Path path;
    MakePath(path);
    std::vector<uint8_t> good = WriteToBytes(path);
    // Every truncation fails cleanly and leaves the path empty.
    for (size_t len = 8; len < good.size(); len += 7) {
        // The lengths tried are 8, 15, 22 and so on, so the cuts fall at varied offsets within the
        // fields instead of only on their boundaries.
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
    // Each image breaks one rule. The sizes are picked to defeat a check on the product alone:
    // 0x10000 * 0x10000 is 2^32, which is 0 in 32 bits, and -2 * -2 is a harmless looking 4. So
    // each side has to be checked before multiplying.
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
        // The error pointer is left out here, so the reader must also be able to refuse a file
        // without anywhere to report the reason.
        EXPECT_FALSE(PathRead(read, f, version)) << c.name;
        EXPECT_EQ(read.LightMapCount, 0) << c.name;
    }
}

// The narrower node stays and the wider one is pulled in to just under a step away: from -2 with a
// step of 1, -7 becomes -2.999. A gap of 0.5 is within the step and is left alone.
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

// One narrow node per side has to pull in its neighbours in both directions. Going from 1 m to 30
// m in steps of at most 1 m takes 29 steps, so the change must travel far beyond the direct
// neighbours. The index wraps, so the pair of node 199 and node 0 is checked too.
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
        // The margin is passed before the lateral offset, the reverse of the order in the table.
        // With a limit of 6 and a margin of 0.5 the result stops at 4.5, not 5.5, so more than the
        // margin itself is held back. An offset of 2 is inside and passes unchanged.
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
    // At a quarter of the way x is 2.5 m, which is 10 << 14 in 16.16, z is 0.5 m, Left is -4 -
    // 0.25 * 4 = -5 and the light byte is 10 + 0.25 * 12 = 13. Spare is not blended but set to -1.
    float step = PathNodeInterpolate(out, a, b, 0.25f, true);
    EXPECT_EQ(out.Pos.x, 10 << 14);
    EXPECT_EQ(out.Pos.z, 1 << 15);
    EXPECT_FLOAT_EQ(out.Left, -5.0f);
    EXPECT_EQ(out.Light[3], 13);
    EXPECT_EQ(out.Spare, -1);
    EXPECT_FLOAT_EQ(step, 50.0f);
}

// Places on the path's light maps: a ring of twelve nodes round a circle, the place of points
// at the nodes, between them, across the road and over the ring's end, the search from a hint,
// and a reversed route that still finds the same light at the same place on the track.

constexpr int LIT_RING_NODES = 12;
// Twelve nodes on this radius stand 30 degrees and about 25.9 m apart. The middle of a chord lies
// about 1.7 m inside the circle, so test points must be taken along the chords, not along the arc.
constexpr double LIT_RING_RADIUS = 50.0;
constexpr float LIT_HALF_ROAD = 5.0f;

// Node i at angle 2 pi i / n, travelling anticlockwise, so that the right of the direction
// of travel points outwards.
void MakeLitRing(Path& p, int n)
{
    p.Flags = PATH_CLOSED | PATH_REVERSIBLE;
    p.NodeCount = n;
    p.Nodes = new PathNode[size_t(n)];
    for (int i = 0; i < n; i++) {
        const double a = 2.0 * M_PI * i / n;
        PathNode& node = p.Nodes[i];
        node.Pos = {FxFromFloat(float(LIT_RING_RADIUS * std::cos(a))),
                    FxFromFloat(float(LIT_RING_RADIUS * std::sin(a))), 0};
        // For node 0 at (50, 0) this gives the direction (0, 1), whose right is (DirY, -DirX) =
        // (1, 0), straight away from the centre.
        node.DirX = float(-std::sin(a));
        node.DirY = float(std::cos(a));
        node.Left = -LIT_HALF_ROAD;
        node.Right = LIT_HALF_ROAD;
    }
}

// The point on the chord from node i to node i + 1 at t, moved across by side metres along
// the blended right of the two nodes.
FxVector LitRingPoint(const Path& p, int i, double t, double side)
{
    const PathNode& a = p.Nodes[i % p.NodeCount];
    const PathNode& b = p.Nodes[(i + 1) % p.NodeCount];
    // The conversion to double comes before the subtraction, so the difference of two fixed point
    // values cannot overflow 32 bits.
    const double x = (a.Pos.x + (double(b.Pos.x) - a.Pos.x) * t) / 65536.0;
    const double y = (a.Pos.y + (double(b.Pos.y) - a.Pos.y) * t) / 65536.0;
    double rx = a.DirY + (b.DirY - a.DirY) * t, ry = -(a.DirX + (b.DirX - a.DirX) * t);
    // A blend of two unit vectors is shorter than one: halfway between nodes 30 degrees apart its
    // length is 0.966, so an offset of 5 m would come out as 4.83 m without this division.
    const double l = std::hypot(rx, ry);
    rx /= l;
    ry /= l;
    return {FxFromFloat(float(x + side * rx)), FxFromFloat(float(y + side * ry)), 0};
}

TEST(PathLightPlace, AlongTheRingAndAcrossTheRoad)
{
    Path p;
    MakeLitRing(p, LIT_RING_NODES);
    struct Case {
        int node;
        double t, side;
        float along, across;
    };
    // Kept as a float so that the divisions in the table are not integer ones; 3 / n is 0.25 here,
    // where 3 / 12 would be 0. Along is (node + t) / n, and Across runs from 0 at the left limit
    // to 1 at the right, so 1 m right of the centre is 6 / 10 = 0.6.
    const float n = LIT_RING_NODES;
    const Case cases[] = {
        {0, 0.0, 0.0, 0.0f, 0.5f},
        {3, 0.0, 0.0, 3 / n, 0.5f},
        {3, 0.25, 0.0, 3.25f / n, 0.5f},
        {7, 0.5, LIT_HALF_ROAD, 7.5f / n, 1.0f},
        {7, 0.5, -LIT_HALF_ROAD, 7.5f / n, 0.0f},
        {7, 0.5, -2.5, 7.5f / n, 0.25f},
        // Beyond the limits the place stays on the edge.
        {5, 0.75, 9.0, 5.75f / n, 1.0f},
        {5, 0.75, -9.0, 5.75f / n, 0.0f},
        // Between the last node and node 0: the end of the ring, not its start.
        {LIT_RING_NODES - 1, 0.5, 1.0, (n - 0.5f) / n, 0.6f},
        {LIT_RING_NODES - 1, 0.9, 0.0, (n - 0.1f) / n, 0.5f},
    };
    for (const Case& c : cases) {
        PathLightPosition got;
        ASSERT_TRUE(PathLightPlace(p, LitRingPoint(p, c.node, c.t, c.side), nullptr, &got));
        EXPECT_NEAR(got.Along, c.along, 1e-3) << "node " << c.node << " t " << c.t;
        EXPECT_NEAR(got.Across, c.across, 1e-3) << "node " << c.node << " side " << c.side;
        // A hint anywhere on the ring walks to the same place.
        for (int hint : {0, 4, LIT_RING_NODES - 1}) {
            PathLightPosition hinted;
            // The search gets its own copy, so the failure messages below still name the starting
            // hint if the call changes it.
            int h = hint;
            ASSERT_TRUE(PathLightPlace(p, LitRingPoint(p, c.node, c.t, c.side), &h, &hinted));
            EXPECT_FLOAT_EQ(hinted.Along, got.Along) << "hint " << hint;
            EXPECT_FLOAT_EQ(hinted.Across, got.Across) << "hint " << hint;
        }
    }
    Path empty;
    PathLightPosition none;
    EXPECT_FALSE(PathLightPlace(empty, {0, 0, 0}, nullptr, &none));
}

// The colour cell nearest a place: row along x rows, column across x (width - 1).
uint32_t NearestLightCell(const PathLightMap& map, const PathLightPosition& at)
{
    // Along is cyclic, so rounding up to H must wrap to row 0: with 48 rows, 0.995 gives 47.76,
    // then 48, then 0. Across is not cyclic; its end value 1 falls on the last column, hence W -
    // 1.
    const int row = int(std::lround(double(at.Along) * map.H)) % map.H;
    const int column = int(std::lround(double(at.Across) * (map.W - 1)));
    return map.Colours[size_t(row) * size_t(map.W) + size_t(column)];
}

TEST(PathLightPlace, ReversedRouteFindsTheSameLight)
{
    constexpr int rowsPerNode = 4, width = 8;
    World w;
    WorldInit(w);
    w.ConfigCount = 1;
    w.Configs = new ConfigRecord[1];
    w.Config = 1;
    ConfigRecord& config = w.Configs[0];
    // A reversed ring puts node j's first row where row -j - 1 was; the rotation by one row
    // less than a node's rows brings it back.
    config.LightBlockW = width;
    // Worked through: forward, node i starts at row 4i of 48. Reversed node j is old node 11 - j,
    // at old row 44 - 4j. Flipping the rows puts it at 47 - (44 - 4j) = 4j + 3, three rows past
    // its proper row 4j.
    config.LightBlockH = rowsPerNode - 1;
    Path& p = config.Route;
    MakeLitRing(p, LIT_RING_NODES);
    p.LightMapCount = 1;
    p.LightMaps = new PathLightMap[1];
    PathLightMap& map = p.LightMaps[0];
    map.W = width;
    map.H = LIT_RING_NODES * rowsPerNode;
    const size_t cells = size_t(map.W) * size_t(map.H);
    map.Colours = new uint32_t[cells];
    map.Cells = new uint8_t[cells * 8]();
    // The factor is odd, so multiplying modulo 2^32 never gives two indices the same value.
    for (size_t i = 0; i < cells; i++)
        map.Colours[i] = uint32_t(i) * 2654435761u;  // every cell its own colour
    // The light at every cell's place on the track, forward.
    struct Sample {
        FxVector point;
        uint32_t colour;
    };
    std::vector<Sample> samples;
    for (int node = 0; node < LIT_RING_NODES; node++)
        for (int k = 0; k < rowsPerNode; k++)
            for (int c = 0; c < width; c++) {
                const double side = -LIT_HALF_ROAD + 2.0 * LIT_HALF_ROAD * c / (width - 1);
                const FxVector point = LitRingPoint(p, node, double(k) / rowsPerNode, side);
                PathLightPosition at;
                ASSERT_TRUE(PathLightPlace(p, point, nullptr, &at));
                // The forward lookup is proved against the known cell before it is recorded;
                // otherwise an error made equally in both directions would go unseen.
                ASSERT_EQ(NearestLightCell(map, at),
                          map.Colours[size_t(node * rowsPerNode + k) * width + size_t(c)])
                    << "node " << node << " row " << k << " column " << c;
                samples.push_back({point, NearestLightCell(map, at)});
            }
    // p and map refer into w and are used again below, so the test relies on the route and its
    // light map being reversed in place.
    WorldReverseRoute(w);
    ASSERT_EQ(w.Reversed, 1);
    for (const Sample& s : samples) {
        PathLightPosition at;
        ASSERT_TRUE(PathLightPlace(p, s.point, nullptr, &at));
        EXPECT_EQ(NearestLightCell(map, at), s.colour)
            << "at " << s.point.x / 65536.0 << ", " << s.point.y / 65536.0;
    }
    WorldFree(w);
}

}  // namespace
