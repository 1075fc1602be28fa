// The headless race tool: eight scripted cars finish their laps, and two runs agree on every
// race checksum and on the results; AI drivers of two kinds race a lap the same way twice,
// without stopping or staying in contact, the faster kind faster.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/zynracerun.h"

namespace {

// The lines of the output without the CPU figures, which differ from run to run.
std::string WithoutTimings(const std::string& text)
{
    std::string kept;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.find("of CPU") == std::string::npos)
            kept += line + "\n";
        at = end + 1;
    }
    return kept;
}

TEST(Zynrace, EightCarsFinishThreeLapsAndTwoRunsAgree)
{
    const std::string args =
        "--venue \"Saltmarsh Ring\" --cars 8 --laps 3 --seconds 900 --checksums";
    const ZynraceRun first = RunZynrace(args);
    ASSERT_EQ(first.code, 0) << first.out;
    size_t checks = 0;
    for (size_t at = first.out.find("check "); at != std::string::npos;
         at = first.out.find("check ", at + 1))
        ++checks;
    EXPECT_GT(checks, 50u) << "a checksum every 256 steps";
    for (int pos = 1; pos <= 8; ++pos) {
        char driver[16];
        std::snprintf(driver, sizeof driver, "Driver %d ", pos);
        const size_t line = first.out.find(driver);
        ASSERT_NE(line, std::string::npos) << first.out;
        EXPECT_NE(first.out.find("     3 ", line), std::string::npos) << first.out;
    }
    const ZynraceRun second = RunZynrace(args);
    ASSERT_EQ(second.code, 0) << second.out;
    EXPECT_EQ(WithoutTimings(first.out), WithoutTimings(second.out));
}

// The best lap (s) on a result line of the AI table, -1 when it has none.
double BestLapOf(const std::string& line)
{
    int minutes = 0;
    double seconds = 0.0;
    const size_t colon = line.rfind(':');
    if (colon == std::string::npos || colon < 2)
        return -1.0;
    const size_t start = line.rfind(' ', colon);
    if (std::sscanf(line.c_str() + start + 1, "%d:%lf", &minutes, &seconds) != 2)
        return -1.0;
    return minutes * 60 + seconds;
}

TEST(Zynrace, AiDriversOfTwoKindsRaceALapTheSameWayTwice)
{
    const std::string args = "--ai --venue \"Saltmarsh Ring\" --cars 4 --mix VAA,VLA --laps 1 "
                             "--seconds 400 --checksums --seed 7";
    const ZynraceRun first = RunZynrace(args);
    ASSERT_EQ(first.code, 0) << first.out;
    double slowest[2] = {0.0, 0.0}, fastest[2] = {1e9, 1e9};
    int lines = 0;
    // The result lines stand before the contact line, which names drivers too.
    const std::string table = first.out.substr(0, first.out.find("longest contact"));
    size_t at = 0;
    while ((at = table.find("Driver ", at)) != std::string::npos) {
        const size_t end = table.find('\n', at);
        const std::string line = table.substr(at, end - at);
        at = end;
        char car[8] = {};
        int laps = 0, skill = 0, mode = 0;
        char stuck[8] = {};
        char total[16] = {}, best[16] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "Driver %*d %7s %d %15s %15s %d %d %7s", car, &laps,
                              total, best, &skill, &mode, stuck),
                  7)
            << line;
        ++lines;
        EXPECT_GE(laps, 1) << line;
        EXPECT_NE(mode, 7) << line;
        EXPECT_STREQ(stuck, "no") << line;
        const double lap = BestLapOf(line);
        ASSERT_GT(lap, 0.0) << line;
        const int kind = std::string(car) == "VLA" ? 1 : 0;
        slowest[kind] = lap > slowest[kind] ? lap : slowest[kind];
        fastest[kind] = lap < fastest[kind] ? lap : fastest[kind];
    }
    EXPECT_EQ(lines, 4) << first.out;
    // The winged single-seater laps faster than the city car, whoever drives.
    EXPECT_LT(slowest[1], fastest[0]) << first.out;
    double contact = -1.0;
    const size_t c = first.out.find("longest contact ");
    ASSERT_NE(c, std::string::npos) << first.out;
    std::sscanf(first.out.c_str() + c, "longest contact %lf", &contact);
    EXPECT_GE(contact, 0.0);
    EXPECT_LE(contact, 2.0) << first.out;
    const ZynraceRun second = RunZynrace(args);
    ASSERT_EQ(second.code, 0) << second.out;
    EXPECT_EQ(WithoutTimings(first.out), WithoutTimings(second.out));
}

// The grid's places take their cars and skills in order from the front (the time limit ends
// the race at once: only the table matters).
TEST(Zynrace, AGivenGridPutsEachCarAndSkillInItsPlace)
{
    const ZynraceRun run =
        RunZynrace("--ai --venue \"Saltmarsh Ring\" --laps 1 --seconds 1 --grid VLA:3,VAA:4,VLA:0");
    EXPECT_EQ(run.code, 1) << run.out;
    const char* places[] = {"Driver 1    VLA ", "Driver 2    VAA ", "Driver 3    VLA "};
    const int skills[] = {3, 4, 0};
    for (int i = 0; i < 3; ++i) {
        const size_t at = run.out.find(places[i]);
        ASSERT_NE(at, std::string::npos) << places[i] << run.out;
        int skill = -1;
        EXPECT_EQ(std::sscanf(run.out.c_str() + at, "Driver %*d %*s %*d %*s %*s %d", &skill), 1);
        EXPECT_EQ(skill, skills[i]) << run.out;
    }
    EXPECT_EQ(run.out.find("Driver 4"), std::string::npos) << run.out;
}

TEST(Zynrace, TermOrIntEndsTheRaceWithTheResultsSoFar)
{
    // SIGTERM a second into a 50-lap race ends it as the time limit does: the results so far,
    // the reason and code 1, not a death by the signal (143).
    const ZynraceRun run = RunZynrace("--ai --venue \"Kestle Park\" --cars 4 --laps 50", 1);
    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_NE(run.out.find("Driver 4"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("interrupted before every car finished"), std::string::npos) << run.out;
}

TEST(Zynrace, BadArgumentsGiveUsageAndCode2)
{
    const char* bad[] = {
        "--cars 0", "--cars 33", "--laps x", "--frame", "--what 1", "--venue Nowhere", "--car ZZZ",
        "--ai --mix VAA,ZZZ", "--skill 5", "--skill some", "--seed -1",
        // Milbrook has three configurations; the third of Oxley Bridge is
        // not driven reversed.
        "--venue Milbrook --config 4", "--venue \"Oxley Bridge\" --config 3 --reversed",
        // A grid names each place's car and skill 0..4, for AI races only,
        // and its length is the car count.
        "--ai --grid VLA:5", "--ai --grid VLA", "--ai --grid ZZZ:1", "--ai --grid VLA:4,,VAA:3",
        "--ai --grid VLA:44", "--grid VLA:4", "--ai --cars 3 --grid VLA:4,VAA:3",
        "--ai --car VLA --grid VLA:4"};
    for (const char* args : bad) {
        const ZynraceRun run = RunZynrace(args);
        EXPECT_EQ(run.code, 2) << args << ": " << run.out;
    }
}

// Six AI cars race a lap: once no running car can change a result the race announces it, the
// winner first with its finish message, then the others by their final positions, each once.
TEST(Zynrace, ASixCarAiRaceAnnouncesItsWinnerAndThePlaces)
{
    const ZynraceRun run =
        RunZynrace("--ai --venue \"Saltmarsh Ring\" --cars 6 --laps 1 --seconds 600 --seed 3");
    ASSERT_EQ(run.code, 0) << run.out;
    const char* const places[] = {"won the race", "finished 2nd", "finished 3rd",
                                  "finished 4th", "finished 5th", "finished 6th"};
    // The result table's lines start "  1  Driver N ": each place's driver has its message.
    for (int pos = 1; pos <= 6; ++pos) {
        char head[8];
        std::snprintf(head, sizeof head, "\n%3d  ", pos);
        const size_t line = run.out.find(head);
        ASSERT_NE(line, std::string::npos) << pos << ": " << run.out;
        const std::string driver =
            run.out.substr(line + 6, run.out.find("  ", line + 6) - line - 6);
        const std::string message = "message: " + driver + "^8 " + places[pos - 1] + "\n";
        const size_t at = run.out.find(message);
        EXPECT_NE(at, std::string::npos) << message << run.out;
        EXPECT_EQ(run.out.find(message, at + 1), std::string::npos) << "once: " << message;
    }
}

}  // namespace
