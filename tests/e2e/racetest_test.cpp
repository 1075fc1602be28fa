// The program's race test entry: "/race=laps" enters the race screen on the chosen track with
// the default car at once, and a quit request leaves the race screen and ends the program
// cleanly.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "e2e/run_helper.h"

namespace {

TEST(RaceTestEntry, EntersTheRaceScreenAndLeavesItOnAQuitRequest)
{
    RunFolder folder = MakeRunFolder();
    ProgramRun run = StartRun(folder, {"/race=2", "/track=TG1"});
    const std::string log = folder.path + "/deb.log";
    ASSERT_TRUE(WaitForText(log, "Race test : start lights", kWaitMs))
        << ReadText(log) << ReadText(run.err);
    Signal(run, SIGTERM);
    EXPECT_EQ(WaitRun(run, kWaitMs), 0) << ReadText(run.err) << ReadText(log);
    const std::string text = ReadText(log);
    const char* const steps[] = {"Race test : Saltmarsh Ring, 2 laps",
                                 "Enter race screen",
                                 "Start : 1 car loaded",
                                 "Race test : start lights",
                                 "Exit : clean up",
                                 "Exit : delete",
                                 "Race test : left the race screen",
                                 "EXIT"};
    size_t at = 0;
    for (const char* step : steps) {
        const size_t found = text.find(step, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step << "\n" << text;
        at = found;
    }
}

TEST(RaceTestEntry, BadLapCountIsACommandLineError)
{
    RunFolder folder = MakeRunFolder();
    ProgramRun run = StartRun(folder, {"/race=0"});
    EXPECT_NE(WaitRun(run, kWaitMs), 0);
}

}  // namespace
