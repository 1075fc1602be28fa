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
    const VehicleBodies bodies;  // the winged car's header is planned with its wings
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

// A long ring still gets no more curves than the driver's index holds; the line keeps its
// clearance from both limits and bends less than the path.
TEST(RacingLineShape, MinimumCurvatureKeepsClearanceAndFewCurves)
{
    Path big;
    LayRingPath(big, 5000, 2000.0f);
    const std::vector<float> flat(5000, 0.0f);
    EXPECT_LE(CurvesFromOffsets(big, flat).size(), size_t(AI_LINE_MAX_CURVES));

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
    const std::vector<PathCurve> curves = CurvesFromOffsets(ring, o);
    ASSERT_EQ(curves.size(), 25u);
    for (const PathCurve& c : curves) {
        EXPECT_EQ(c.ValueB, o[size_t(c.EndNode)]);
        EXPECT_NEAR(c.ValueA, 0.0f, 0.01f);
    }
}
