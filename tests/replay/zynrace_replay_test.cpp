// The headless race tool records a race of path-driven or AI cars to a replay and plays it back:
// every consistency record matches and every car ends with the same timing and place.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/zynracerun.h"

namespace {

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& start)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.compare(0, start.size(), start) == 0)
            lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// Path-driven cars shift on the automatic gearbox, AI drivers through the gear buttons: the
// playback must give each car the gearbox of its recording. A full grid of AI cars is cut at
// 75 s (the leaders have crossed the line, the field is still in traffic): the race ends on
// its time limit, and the replay of those steps must match.
TEST(ZynraceReplay, RecordedRacePlaysBackWithEveryConsistencyRecordAndTheSameResults)
{
    struct Case {
        const char* race;
        const char* file;
        size_t cars;
        int code;  // 1: stopped by the time limit before every car finished
    };
    const Case cases[] = {
        {"--cars 8 --seconds 900", "race.spr", 8, 0},
        {"--ai --cars 6 --seconds 900", "airace.spr", 6, 0},
        {"--ai --cars 20 --seconds 75", "ai20.spr", 20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.race);
        const std::string file = c.file;
        std::remove(c.file);  // --record never replaces a file
        const ZynraceRun live = RunZynrace(std::string("--venue \"Saltmarsh Ring\" ") + c.race +
                                           " --laps 1 --checksums --record " + file);
        ASSERT_EQ(live.code, c.code) << live.out;
        ASSERT_NE(live.out.find("kept as"), std::string::npos) << live.out;
        const std::vector<std::string> checks = LinesStartingWith(live.out, "check ");
        const std::vector<std::string> results = LinesStartingWith(live.out, "result ");
        ASSERT_GT(checks.size(), 20u) << live.out;
        ASSERT_EQ(results.size(), c.cars) << live.out;

        const ZynraceRun play = RunZynrace("--play " + file + " --frame 10 --checksums");
        ASSERT_EQ(play.code, 0) << play.out;
        const std::string matched = "played to its end at step ";
        ASSERT_NE(play.out.find(matched), std::string::npos) << play.out;
        EXPECT_NE(
            play.out.find(": " + std::to_string(checks.size()) + " consistency records matched"),
            std::string::npos)
            << "one match per recorded value\n"
            << play.out;
        EXPECT_EQ(LinesStartingWith(play.out, "check "), checks);
        EXPECT_EQ(LinesStartingWith(play.out, "result "), results);
    }
}

TEST(ZynraceReplay, ReplayThatCannotBeReadIsRefused)
{
    const char* const files[][2] = {{"broken.spr", "ZYNSPR not a replay"},
                                    {"other.spr", "ZYNRAF a telemetry file"}};
    for (const auto& file : files) {
        FILE* f = std::fopen(file[0], "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(file[1], f);
        std::fclose(f);
    }
    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        // " n" is read as version 8302.
        {"--play broken.spr", "File was created by a later version : broken.spr (code 2)"},
        {"--play other.spr", "File failed header check : other.spr (code 2)"},
        {"--play missing.spr", "missing.spr"},
    };
    for (const Case& c : cases) {
        const ZynraceRun run = RunZynrace(c.args);
        EXPECT_EQ(run.code, 1) << c.args << ": " << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.args << ": " << run.out;
    }
}

}  // namespace
