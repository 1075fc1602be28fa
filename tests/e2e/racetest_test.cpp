// The program's race test entry: "/race=laps" enters the race screen on the chosen track with
// the default car at once; the AI drives it through the laps ("/raceai=1"), or a quit request
// leaves the race screen, and the program ends cleanly. Leaving writes the track's path knowledge
// only after a lap was completed.
#include <gtest/gtest.h>
#include <signal.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "e2e/run_helper.h"

namespace {

// The path knowledge file of Saltmarsh Ring's first configuration, removed before the run.
std::string FreshKnowledgeFile(const RunFolder& folder)
{
    const std::string file = folder.path + "/data/knw/TG1.trs";
    std::filesystem::remove(file);
    return file;
}

// Runs "/race=2" on Saltmarsh Ring until the start lights count, then asks it to quit; the
// run's log once it has ended cleanly (a failure is a fatal one).
void RaceUntilStartLights(const RunFolder& folder, std::string* text)
{
    ProgramRun run = StartRun(folder, {"/race=2", "/track=TG1"});
    const std::string log = folder.path + "/deb.log";
    ASSERT_TRUE(WaitForText(log, "Race test : start lights", kWaitMs))
        << ReadText(log) << ReadText(run.err);
    Signal(run, SIGTERM);
    ASSERT_EQ(WaitRun(run, kWaitMs), 0) << ReadText(run.err) << ReadText(log);
    *text = ReadText(log);
}

TEST(RaceTestEntry, EntersTheRaceScreenAndLeavesItOnAQuitRequest)
{
    RunFolder folder = MakeRunFolder();
    const std::string knowledge = FreshKnowledgeFile(folder);
    std::string text;
    ASSERT_NO_FATAL_FAILURE(RaceUntilStartLights(folder, &text));
    const char* const steps[] = {"Race test : Saltmarsh Ring, 2 laps",
                                 "Enter race screen",
                                 "Start : 1 car loaded",
                                 "Race test : start lights",
                                 "Exit : clean up",
                                 "Exit : delete",
                                 "Race test : left the race screen",
                                 "EXIT"};
    ASSERT_NO_FATAL_FAILURE(ExpectInOrder(text, steps));
    EXPECT_FALSE(std::filesystem::exists(knowledge)) << "no lap was completed";
}

// The AI drives the player's car through its control words: the start lights count, a lap is
// timed into the race record, the end vote leaves the race screen and the program quits. Game
// time runs eight times faster than real time so that a lap takes seconds.
TEST(RaceTestEntry, DrivesALapIntoTheRaceRecordThenLeavesAndQuits)
{
    RunFolder folder = MakeRunFolder();
    const std::string knowledge = FreshKnowledgeFile(folder);
    ProgramRun run = StartRun(folder, {"/race=1", "/track=TG1", "/racespeed=8", "/raceai=1"});
    const std::string log = folder.path + "/deb.log";
    // A bound for a loaded machine and a checked build, not a timing.
    EXPECT_EQ(WaitRun(run, 4 * kWaitMs), 0) << ReadText(run.err) << ReadText(log);
    const std::string text = ReadText(log);
    const char* const steps[] = {"Race test : Saltmarsh Ring, 1 lap",
                                 "Enter race screen",
                                 "Start : 1 car loaded",
                                 "Race test : the AI drives the car",
                                 "Race test : start lights 0",
                                 "Race test : start lights 4",
                                 "Race test : lap 1 in ",
                                 "Race test : laps done",
                                 "Race test : result 1 ",
                                 "Race test : end vote",
                                 "Exit : clean up",
                                 "Exit : delete",
                                 "Race test : left the race screen",
                                 "EXIT"};
    ASSERT_NO_FATAL_FAILURE(ExpectInOrder(text, steps));
    // A whole lap of the circuit, timed from the start.
    const size_t lap = text.find("Race test : lap 1 in ");
    const double seconds = std::atof(text.c_str() + lap + std::strlen("Race test : lap 1 in "));
    EXPECT_GT(seconds, 20.0) << text;
    EXPECT_LT(seconds, 600.0) << text;
    // The lap marked the path knowledge as changed: leaving the race screen wrote it.
    EXPECT_TRUE(std::filesystem::exists(knowledge)) << text;
}

// The car sound reaches the sound output: with SDL's disk output the race's stream is written
// to a file; before the start the car idles, and once the AI drives away its engine is loud.
TEST(RaceTestEntry, TheRaceIsHeardThroughTheSoundOutput)
{
    RunFolder folder = MakeRunFolder();
    const std::string raw = folder.path + "/sound.raw";
    ProgramRun run = StartRun(folder, {"/race=2", "/track=TG1", "/raceai=1"},
                              {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw});
    const std::string log = folder.path + "/deb.log";
    ASSERT_TRUE(WaitForText(log, "Race test : start lights 4", kWaitMs))
        << ReadText(log) << ReadText(run.err);
    // Three seconds of driving, counted in the file's frames (16-bit stereo at 44100 Hz).
    const auto bytesNow = [&] {
        std::error_code ec;
        const auto n = std::filesystem::file_size(raw, ec);
        return ec ? 0u : size_t(n);
    };
    const size_t atGreen = bytesNow();
    for (int i = 0; i < 600 && bytesNow() < atGreen + 3 * 44100 * 4; i++)
        usleep(50000);
    Signal(run, SIGTERM);
    EXPECT_EQ(WaitRun(run, kWaitMs), 0) << ReadText(run.err) << ReadText(log);

    const std::string bytes = ReadText(raw);
    ASSERT_GE(bytes.size(), atGreen + 3 * 44100 * 4);
    // RMS of the last second written.
    const size_t frames = 44100, from = bytes.size() / 4 - frames;
    double sum = 0.0;
    for (size_t i = 2 * from; i < 2 * (from + frames); i++) {
        int16_t v;
        std::memcpy(&v, bytes.data() + 2 * i, 2);
        sum += double(v) * v;
    }
    const double rms = std::sqrt(sum / double(2 * frames));
    EXPECT_GT(rms, 1000.0) << "the car driving away";
}

// A key pressed in the race reaches the race keys: the own car's script (data\script\VAA.zyn,
// run when the car loads) presses Shift+C, which asks for the controllers to be restarted.
TEST(RaceTestEntry, KeysPressedInTheRaceReachTheRaceKeys)
{
    RunFolder folder = MakeRunFolder();
    std::filesystem::create_directories(folder.path + "/data/script");
    {
        std::FILE* f = std::fopen((folder.path + "/data/script/VAA.zyn").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("shift c\n", f);
        std::fclose(f);
    }
    std::string text;
    ASSERT_NO_FATAL_FAILURE(RaceUntilStartLights(folder, &text));
    const char* const steps[] = {"Enter race screen", "Reinitialised Controllers",
                                 "Race test : left the race screen"};
    ASSERT_NO_FATAL_FAILURE(ExpectInOrder(text, steps));
}

TEST(RaceTestEntry, BadLapCountIsACommandLineError)
{
    RunFolder folder = MakeRunFolder();
    ProgramRun run = StartRun(folder, {"/race=0"});
    EXPECT_NE(WaitRun(run, kWaitMs), 0);
}

// A configuration without a route would never count a lap: both entries refuse it at once
// instead of running for ever.
TEST(RaceTestEntry, ConfigurationWithoutARouteIsRefused)
{
    for (const char* entry : {"/race=1", "/hotlap=1"}) {
        SCOPED_TRACE(entry);
        RunFolder folder = MakeRunFolder();
        ProgramRun run = StartRun(folder, {entry, "/track=TD1"});
        EXPECT_NE(WaitRun(run, kWaitMs), 0);
    }
}

}  // namespace
