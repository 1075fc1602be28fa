// The headless race tool: eight scripted cars finish their laps, and two runs agree on every
// race checksum and on the results.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct ToolRun {
    int code = -1;
    std::string out;
};

ToolRun RunZynrace(const std::string& args)
{
    std::string cmd = ZYN_BINARY_DIR;
    cmd += "/tools/zynrace ";
    cmd += args;
    cmd += " 2>&1";
    ToolRun run;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        run.out += buffer;
    const int status = pclose(pipe);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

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
    const ToolRun first = RunZynrace(args);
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
    const ToolRun second = RunZynrace(args);
    ASSERT_EQ(second.code, 0) << second.out;
    EXPECT_EQ(WithoutTimings(first.out), WithoutTimings(second.out));
}

TEST(Zynrace, BadArgumentsGiveUsageAndCode2)
{
    const char* bad[] = {"--cars 0", "--cars 33",       "--laps x", "--frame",
                         "--what 1", "--venue Nowhere", "--car ZZZ"};
    for (const char* args : bad) {
        const ToolRun run = RunZynrace(args);
        EXPECT_EQ(run.code, 2) << args << ": " << run.out;
    }
}

}  // namespace
