// AI steering at speed: a car alone on a configuration with long fast straights keeps to the
// road, which the headless race tool shows as a best lap near the line's pace. A car that
// weaves off the road there loses 8 to 20 s a lap (measured: Harrowfield 2 VBA 96.6 s
// against 78.6 s, Milbrook 1 VAA 126.3 s against 118.1 s).
// On loose ground the same holds for a car sliding through a long bend.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "common/zynracerun.h"

namespace {

// The best lap (s) of "Driver 1" in the result table, -1 when there is none.
double FirstDriverBestLap(const std::string& out)
{
    const size_t at = out.find("Driver 1 ");
    if (at == std::string::npos)
        return -1.0;
    const size_t end = out.find('\n', at);
    std::istringstream line(out.substr(at, end == std::string::npos ? end : end - at));
    std::string word, car, laps, total, best;
    line >> word >> word >> car >> laps >> total >> best;
    int minutes = 0;
    double seconds = 0.0;
    if (std::sscanf(best.c_str(), "%d:%lf", &minutes, &seconds) != 2)
        return -1.0;
    return minutes * 60.0 + seconds;
}

struct SoloCase {
    const char* venue;
    int config;
    const char* car;
    const char* more;  // further arguments
    double slowest;    // s: well under the lap of a car that leaves the road
};

TEST(AiSteer, ASoloCarKeepsToTheRoadOnFastStraightsAndOnTheDirt)
{
    const SoloCase cases[] = {
        {"Harrowfield", 2, "VBA", "", 85.0},
        {"Harrowfield", 2, "VDA", "", 78.0},
        {"Milbrook", 1, "VBA", "", 112.0},
        {"Milbrook", 1, "VAA", "", 122.0},
        // The long left-hander on the dirt: with the throttle closed whenever the rear tyres
        // slid, the car lost its tail there every lap (78 s against 58 s).
        {"Oxley Bridge", 2, "VLA", "--reversed --skill 4", 64.0},
    };
    for (const SoloCase& c : cases) {
        char args[160];
        std::snprintf(args, sizeof args,
                      "--venue '%s' --config %d --ai --cars 1 --mix %s --laps 2 --seconds 600 %s",
                      c.venue, c.config, c.car, c.more);
        const ZynraceRun run = RunZynrace(args);
        ASSERT_EQ(run.code, 0) << args << "\n" << run.out;
        const double best = FirstDriverBestLap(run.out);
        EXPECT_GT(best, 0.0) << args << "\n" << run.out;
        EXPECT_LT(best, c.slowest) << args << ": best lap " << best << " s\n" << run.out;
    }
}

}  // namespace
