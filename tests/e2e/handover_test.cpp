// The file hand-over between two copies of the program: a replay opened beside a running copy
// is copied into the data folder and handed to it; a bad file is refused; the second copy
// leaves the running copy's log alone.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <string>

#include "e2e/run_helper.h"

namespace {

void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

const std::string kReplay = std::string("ZYNSPR\x00\x07", 8) + "replay body";

TEST(HandOver, ReplayBesideRunningCopy_IsCopiedAndTaken)
{
    RunFolder folder = MakeRunFolder();
    // Past the first start, the running copy reaches the entry screen, which takes replays.
    WriteFile(folder.path + "/cfg.txt", "Welcome Z 0\n");
    ProgramRun first = StartRun(folder, {});
    std::string log = folder.path + "/deb.log";
    ASSERT_TRUE(WaitForText(log, "entry screen", kWaitMs)) << ReadText(first.err);
    std::string logBefore = ReadText(log);

    WriteFile(folder.path + "/lap.spr", kReplay);
    ProgramRun second = StartRun(folder, {"lap.spr"});
    EXPECT_EQ(WaitRun(second, kWaitMs), 0) << ReadText(second.err);
    EXPECT_EQ(ReadText(second.err), "");
    EXPECT_EQ(ReadText(folder.path + "/data/spr/lap.spr"), kReplay);
    // The second copy neither deleted nor wrote the running copy's log.
    EXPECT_EQ(ReadText(log).substr(0, logBefore.size()), logBefore);

    // A setup is copied and the running copy told to read its lists again.
    WriteFile(folder.path + "/fast.set", std::string("KDSETT\x00\x01", 8) + "setup");
    ProgramRun third = StartRun(folder, {"fast.set"});
    EXPECT_EQ(WaitRun(third, kWaitMs), 0) << ReadText(third.err);
    EXPECT_EQ(ReadText(third.err), "Copied file : data/setups/fast.set\n");

    Signal(first, SIGTERM);
    EXPECT_EQ(WaitRun(first, kWaitMs), 0) << ReadText(first.err);
}

TEST(HandOver, UnknownFormat_IsRefused)
{
    RunFolder folder = MakeRunFolder();
    WriteFile(folder.path + "/bad.spr", "NOTSPR..data");
    ProgramRun run = StartRun(folder, {"bad.spr"});
    EXPECT_EQ(WaitRun(run, kWaitMs), 1);
    EXPECT_EQ(ReadText(run.err), "SPR file of unknown format\n");
    EXPECT_EQ(ReadText(folder.path + "/data/spr/bad.spr"), "");
}

TEST(HandOver, ReplayWithoutRunningCopy_StartsThisCopy)
{
    RunFolder folder = MakeRunFolder();
    WriteFile(folder.path + "/lap.spr", kReplay);
    ProgramRun run = StartRun(folder, {"lap.spr"});
    ASSERT_TRUE(WaitForText(folder.path + "/deb.log", "end of initialisation", kWaitMs))
        << ReadText(run.err);
    EXPECT_EQ(ReadText(folder.path + "/data/spr/lap.spr"), kReplay);
    Signal(run, SIGTERM);
    EXPECT_EQ(WaitRun(run, kWaitMs), 0);
}

TEST(HandOver, SetupFile_IsCopiedOnceAndNotTwice)
{
    RunFolder folder = MakeRunFolder();
    const std::string setup = std::string("KDSETT\x00\x01", 8) + "setup";
    WriteFile(folder.path + "/fast.set", setup);
    ProgramRun run = StartRun(folder, {"fast.set"});
    EXPECT_EQ(WaitRun(run, kWaitMs), 0);
    EXPECT_EQ(ReadText(folder.path + "/data/setups/fast.set"), setup);
    EXPECT_EQ(ReadText(run.err), "Copied file : data/setups/fast.set\n");

    ProgramRun again = StartRun(folder, {"fast.set"});
    EXPECT_EQ(WaitRun(again, kWaitMs), 0);
    EXPECT_EQ(ReadText(again.err), "No need to save : The same file already exists\n");
}

TEST(HandOver, KillStart_ClosesTheRunningCopy)
{
    RunFolder folder = MakeRunFolder();
    // Past the first start, the running copy reaches the entry screen, which takes replays.
    WriteFile(folder.path + "/cfg.txt", "Welcome Z 0\n");
    ProgramRun first = StartRun(folder, {});
    std::string log = folder.path + "/deb.log";
    ASSERT_TRUE(WaitForText(log, "entry screen", kWaitMs)) << ReadText(first.err);
    ProgramRun killer = StartRun(folder, {"/kill=now"});
    EXPECT_EQ(WaitRun(killer, kWaitMs), 0) << ReadText(killer.err);
    EXPECT_EQ(WaitRun(first, kWaitMs), 0) << ReadText(first.err);
    std::string text = ReadText(log);
    EXPECT_NE(text.find("end of initialisation"), std::string::npos) << "the log was kept";
    EXPECT_NE(text.find("EXIT"), std::string::npos);
    EXPECT_EQ(text.find("closed the running copy"), std::string::npos)
        << "the kill start logs nowhere";
}

}  // namespace
