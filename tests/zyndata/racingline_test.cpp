// The racing lines of the default data folder: one file per configuration, direction and car
// that the program's reader takes and builds over the loaded path, with the car's setup
// figures, a lap time and fuel; chained curves within what the driver can count; a minimum
// curvature line that keeps its clearance.
#include "zyndata/racingline_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "common/venuefolder.h"
#include "core/cartable.h"
#include "core/messages.h"
#include "core/tracktable.h"
#include "physics/car.h"
#include "physics/carread.h"
#include "physics/tyre.h"
#include "race/speedplan.h"
#include "track/path.h"
#include "track/world.h"
#include "track/worldload.h"
#include "track/worldscope.h"
#include "zyndata/default_cars.h"

namespace {

int VenueByCode(const char* code)
{
    for (int i = 0; i < TRACK_VENUE_COUNT; ++i)
        if (std::string(TrackTable[i].code) == code)
            return i;
    return -1;
}

class RacingLinesTest : public VenueFolderTest {
protected:
    static void SetUpTestSuite()
    {
        VenueFolderTest::SetUpTestSuite();
        std::string error;
        carsWritten = WriteDefaultCars("data", &error);
        EXPECT_TRUE(carsWritten) << error;
    }
    inline static bool carsWritten = false;
};

}  // namespace

TEST_F(RacingLinesTest, EveryConfigurationAndDirectionLoadsAndBuilds)
{
    ASSERT_TRUE(carsWritten);
    const int venue = VenueByCode("TF");
    const int slow = CarIndexByCode("VAA"), fast = CarIndexByCode("VLA");
    ASSERT_GE(venue, 0);
    RacingLineStats stats;
    std::string error;
    ASSERT_TRUE(WriteRacingLines("data", venue, slow, &stats, &error)) << error;
    ASSERT_TRUE(WriteRacingLines("data", venue, fast, &stats, &error)) << error;
    EXPECT_GT(stats.Files, 0);
    BuildResponseCurves();
    const LoadedBodies bodies;  // the winged car's header is planned with its wings
    Car* cars[2] = {CreateCarByName("VAA"), CreateCarByName("VLA")};
    ASSERT_TRUE(cars[0] && cars[1]);
    int checked = 0;
    for (int config = 1; config <= TrackTable[venue].configCount; ++config)
        for (int reversed = 0; reversed <= TrackTable[venue].reversible[config - 1]; ++reversed) {
            SCOPED_TRACE(std::to_string(config) + (reversed ? "R" : ""));
            static World world;
            WorldInit(world);
            ASSERT_TRUE(WorldLoadAll(world, TrackTable[venue].name, TrackTable[venue].code, 0, 0,
                                     config, reversed, 0));
            const Path& path = *world.SelectedPath;
            float lap[2] = {0, 0};
            for (int k = 0; k < 2; ++k) {
                std::string track, file;
                ASSERT_TRUE(AiTrackCode(track, TrackTable[venue].code, config, reversed));
                ASSERT_TRUE(AiPathFileName(file, track.c_str(), cars[k]->ShortName));
                AiPath line;
                ClearMessages();
                ASSERT_TRUE(AiPathLoad(line, file.c_str(), path.NodeCount)) << file;
                EXPECT_EQ(MessageLineCount(), 0);
                EXPECT_TRUE(AiPathMatches(line, cars[k]->Setup));
                EXPECT_GT(line.Header.FuelPerLap, 0.0f);
                EXPECT_EQ(line.Header.TopSpeed, cars[k]->TopSpeed);
                EXPECT_EQ(line.Header.Tank, cars[k]->FuelCapacity);
                ASSERT_FALSE(line.Curves.empty());
                EXPECT_LE(line.Curves.size(), size_t(AI_LINE_MAX_CURVES));
                for (size_t c = 0; c < line.Curves.size(); ++c)
                    EXPECT_EQ(
                        line.Curves[c].StartNode,
                        line.Curves[(c + line.Curves.size() - 1) % line.Curves.size()].EndNode);
                ASSERT_TRUE(AiPathBuild(line, path, AiCarHalfWidth(*cars[k])));
                lap[k] = line.Header.LapTime;
                // The lap time is the planned speeds' time over the line's length.
                float length = 0.0f;
                for (const AiLineNode& n : line.Nodes)
                    length += n.Spacing;
                EXPECT_GT(lap[k], length / cars[k]->TopSpeed);
                EXPECT_LT(lap[k], length / 5.0f);
            }
            EXPECT_LT(lap[1], lap[0]);  // the winged single-seater is faster than the city car
            WorldFree(world);
            ++checked;
        }
    EXPECT_EQ(stats.Files, checked);  // one line per configuration and direction for the car
    delete cars[0];
    delete cars[1];
    ClearMessages();
}

TEST_F(RacingLinesTest, OnlyAFolderNamedDataIsUsed)
{
    RacingLineStats stats;
    std::string error;
    EXPECT_FALSE(WriteRacingLines("elsewhere", 0, 0, &stats, &error));
    EXPECT_NE(error.find("named data"), std::string::npos) << error;
    EXPECT_FALSE(WriteRacingLines("data", TRACK_VENUE_COUNT, 0, &stats, &error));
}

// A rounded square, driven anticlockwise: straights of 120 m with nodes 12 m apart, bends of
// 20 m radius with nodes about 3 m apart, the road 7 m either side.
void RoundedSquare(Path& square)
{
    struct Node {
        double x, y, dx, dy;
    };
    std::vector<Node> nodes;
    const double pi = 3.14159265358979;
    for (int side = 0; side < 4; ++side) {
        const double h = side * pi / 2;  // heading of this side's straight
        const double dx = std::cos(h), dy = std::sin(h);
        // The centre of the bend that ends this side's straight.
        const double cx[4] = {140, 140, 20, 20}, cy[4] = {20, 140, 140, 20};
        const double sx = cx[side] - 120 * dx + 20 * dy, sy = cy[side] - 120 * dy - 20 * dx;
        for (int k = 0; k < 10; ++k)
            nodes.push_back({sx + 12.0 * k * dx, sy + 12.0 * k * dy, dx, dy});
        for (int k = 0; k < 10; ++k) {
            const double a = h + (pi / 2) * k / 10;
            nodes.push_back({cx[side] + 20 * std::sin(a), cy[side] - 20 * std::cos(a), std::cos(a),
                             std::sin(a)});
        }
    }
    LayRingPath(square, int(nodes.size()), 60.0f);
    for (size_t i = 0; i < nodes.size(); ++i) {
        PathNode& n = square.Nodes[i];
        n.Pos = {FxFromFloat(float(nodes[i].x)), FxFromFloat(float(nodes[i].y)), 0};
        n.DirX = float(nodes[i].dx);
        n.DirY = float(nodes[i].dy);
        n.Left = n.SmoothLeft = -7.0f;
        n.Right = n.SmoothRight = 7.0f;
    }
}

// The line takes each bend from the outside to an apex on the inside. Plain second differences
// of the unevenly spaced points counted the change of spacing as bending and put the apex on
// the outside.
TEST(RacingLineShape, UnevenNodeSpacingKeepsTheApexInside)
{
    Path square;
    RoundedSquare(square);
    const std::vector<float> o = MinimumCurvatureOffsets(square, 2.0f);
    for (int side = 0; side < 4; ++side) {
        // Left bends: the inside is to the left (negative); the apex lies mid-bend.
        EXPECT_LT(o[size_t(side * 20 + 15)], -3.0f) << side;
        EXPECT_GT(o[size_t(side * 20 + 9)], o[size_t(side * 20 + 15)] + 2.0f) << side;
    }
}

// The driver builds the nodes between two curve ends from one cubic spread evenly over them:
// curves over every 8th node cut across the bends, where 12 m spacings give way to 3 m ones,
// by over a metre, off the road's usable width. The curves end where the built line stays
// within the tolerance of the offsets, and that line is built.
TEST(RacingLineShape, CurvesFollowTheOffsetsThroughCloseNodes)
{
    Path square;
    RoundedSquare(square);
    const std::vector<float> o = MinimumCurvatureOffsets(square, 2.0f);
    struct Built {
        bool ok;
        float worst;
        size_t curves;
    };
    auto build = [&](float tolerance) {
        AiPath line;
        line.Curves = CurvesFromOffsets(square, o, 1.0f, 8, tolerance);
        const bool ok = AiPathBuild(line, square, 1.0f);  // the offsets are set either way
        float worst = 0.0f;
        for (size_t i = 0; i < o.size(); ++i)
            worst = std::max(worst, std::fabs(line.Nodes[i].Offset - o[i]));
        return Built{ok, worst, line.Curves.size()};
    };
    const Built everyEighth = build(1000.0f);
    EXPECT_EQ(everyEighth.curves, 10u);
    EXPECT_FALSE(everyEighth.ok);
    EXPECT_GT(everyEighth.worst, 1.0f);
    const Built fitted = build(0.05f);
    EXPECT_TRUE(fitted.ok);
    EXPECT_LE(fitted.worst, 0.05f);
}

// A long ring still gets no more curves than the driver's index holds; the line keeps its
// clearance from both limits and bends less than the path.
TEST(RacingLineShape, MinimumCurvatureKeepsClearanceAndFewCurves)
{
    Path big;
    LayRingPath(big, 5000, 2000.0f);
    const std::vector<float> flat(5000, 0.0f);
    EXPECT_LE(CurvesFromOffsets(big, flat, 1.0f).size(), size_t(AI_LINE_MAX_CURVES));

    // A ring path whose limits are 6 m either side: the line keeps 2 m from them and, the
    // path bending evenly, bends evenly too (one offset all round).
    Path ring;
    LayRingPath(ring, 200, 60.0f);
    for (int i = 0; i < 200; ++i) {
        ring.Nodes[i].Left = ring.Nodes[i].SmoothLeft = -6.0f;
        ring.Nodes[i].Right = ring.Nodes[i].SmoothRight = 6.0f;
    }
    const std::vector<float> o = MinimumCurvatureOffsets(ring, 2.0f);
    float lo = 1e9f, hi = -1e9f;
    for (float v : o) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GE(lo, -4.0f - 1e-4f);
    EXPECT_LE(hi, 4.0f + 1e-4f);
    EXPECT_LT(hi - lo, 0.05f);
    const std::vector<PathCurve> curves = CurvesFromOffsets(ring, o, 1.0f);
    ASSERT_EQ(curves.size(), 25u);
    for (const PathCurve& c : curves) {
        EXPECT_EQ(c.ValueB, o[size_t(c.EndNode)]);
        EXPECT_NEAR(c.ValueA, 0.0f, 0.01f);
    }
}
