// The headless race tool records a race of path-driven or AI cars to a replay and plays it back:
// every consistency record matches and every car ends with the same timing and place.
#include <gtest/gtest.h>

#include <cstdint>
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

std::vector<uint8_t> ReadBytes(const char* path)
{
    std::vector<uint8_t> b;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return b;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        b.push_back(uint8_t(c));
    std::fclose(f);
    return b;
}

// The zero bytes of a replay's header and player records that are not zero: fixed texts past
// their terminator, reserved words, the lap summary's spare bytes, the colours' spare bytes.
std::vector<std::string> NonZeroPadding(const std::vector<uint8_t>& b)
{
    std::vector<std::string> faults;
    auto zero = [&](size_t from, size_t to, const std::string& what) {
        for (size_t i = from; i < to && i < b.size(); ++i)
            if (b[i]) {
                faults.push_back(what + " byte " + std::to_string(i));
                return;
            }
    };
    auto text = [&](size_t at, size_t n, const std::string& what) {
        size_t end = at;
        while (end < at + n && end < b.size() && b[end])
            ++end;
        zero(end, at + n, what);
    };
    if (b.size() < 1168)
        return {"short file"};
    text(24, 4, "track code");
    text(32, 32, "track name");
    text(64, 32, "driver name");
    text(96, 32, "car name");
    text(160, 32, "nickname");
    zero(196, 200, "reserved word");
    for (size_t i = 0; i < 48; ++i)
        text(200 + 20 * i, 20, "skin entry " + std::to_string(i));
    zero(1160, 1164, "word before the seed");
    if (b[15]) {
        zero(30, 32, "handicap spare");
        for (size_t i = 0; i < 4; ++i)
            zero(134 + 2 + 4 * i + 3, 134 + 2 + 4 * i + 4, "lap time spare");
    } else {
        zero(28, 32, "handicap of a race");
        zero(134, 135, "lap summary flag");
        zero(134 + 5, 134 + 6, "best lap spare");
        zero(134 + 6, 152, "lap summary spare");
    }
    const size_t players = b[131];
    for (size_t p = 0; p < players; ++p) {
        const size_t r = 1168 + 12 * players + 260 * p;
        const std::string who = "player " + std::to_string(p) + " ";
        if (r + 260 > b.size())
            return {"player records cut"};
        text(r, 24, who + "name");
        text(r + 24, 8, who + "plate");
        text(r + 40, 16, who + "helmet");
        text(r + 60, 32, who + "car name");
        text(r + 212, 16, who + "skin");
        for (size_t c = 0; c < 8; ++c)
            zero(r + 228 + 4 * c + 3, r + 228 + 4 * c + 4, who + "colour spare");
    }
    return faults;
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

        // The replay's zero fields are zero (texts past their terminator, reserved bytes).
        EXPECT_EQ(NonZeroPadding(ReadBytes(c.file)), std::vector<std::string>{});

        // The playback runs with the race's packet hooks installed, as the program runs it:
        // the rules send their packets again there, so the replay must not hold them too.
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

// Bad arguments are named; a replay file is never replaced; SIGTERM ends a playback.
TEST(ZynraceReplay, ArgumentsAndFilesAreRefusedByName)
{
    FILE* f = std::fopen("taken.spr", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("keep", f);
    std::fclose(f);
    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {"--frame 0", "zynrace: --frame 0: "},
        {"--bogus", "zynrace: --bogus: "},
        {"--cars", "zynrace: --cars: "},
        {"--record taken.spr", "zynrace: --record taken.spr: the file exists"},
        {"--play a.spr --record b.spr", "--record and --play do not go together"},
    };
    for (const Case& c : cases) {
        const ZynraceRun run = RunZynrace(c.args);
        EXPECT_EQ(run.code, 2) << c.args << ": " << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.args << ": " << run.out;
        EXPECT_NE(run.out.find("usage: zynrace"), std::string::npos) << c.args;
    }
    EXPECT_EQ(ReadBytes("taken.spr"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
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
