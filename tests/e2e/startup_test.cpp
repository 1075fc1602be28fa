// The whole program, run from the build: start-up steps in the log, a frame loop that a quit
// request ends with the settings written, and failed starts that report failure.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <string>

#include "e2e/run_helper.h"

namespace {

// The step names start-up and shutdown log, in order.
const char* const kHeadlessSteps[] = {
    "read config",
    "get command line",
    "load bans",
    "load font",
    "create english file",
    "initialisations",
    "tables",
    "load objects",
    "start intro",
    "end of initialisation",
    "shutting down",
    "free objects",
    "free languages",
    "free controllers",
    "clear light map",
    "close sound",
    "free humans",
    "free font",
    "free helmet",
    "free host list",
    "kill graphics",
    "save controls",
    "save views",
    "save config",
    "free mouse",
    "EXIT",
};

TEST(ProgramStart, DataFolderNotWritable_FailsWithTheInstallMessage)
{
    RunFolder folder = MakeRunFolder(false);
    // A file where the data folder should be: nothing can be written into it.
    FILE* f = std::fopen((folder.path + "/data").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ProgramRun run = StartRun(folder, {});
    int status = WaitRun(run, kWaitMs);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1) << "timed out";
    EXPECT_EQ(ReadText(run.err),
              "Could not write to data folder : Is ZYN correctly installed on a hard drive?\n");
}

TEST(ProgramStart, MissingDefaultSkin_FailsNamingThePath)
{
    RunFolder folder = MakeRunFolder();
    std::remove((folder.path + "/data/skins/VAA_DEFAULT.jpg").c_str());
    // A run in the build folder may have left the converted skin, which would stand in for it.
    std::remove((folder.path + "/data/skins_dds/VAA_DEFAULT.dds").c_str());
    ProgramRun run = StartRun(folder, {});
    EXPECT_EQ(WaitRun(run, kWaitMs), 1);
    EXPECT_EQ(ReadText(run.err), "Could not open file : data\\skins\\VAA_DEFAULT.jpg\n");
}

TEST(ProgramStart, DedicatedInvisibleHost_RunsAndQuitsOnRequest)
{
    RunFolder folder = MakeRunFolder();
    ProgramRun run = StartRun(folder, {"/host=Test", "/dedicated=invisible"});
    std::string log = folder.path + "/deb.log";
    ASSERT_TRUE(WaitForText(log, "end of initialisation", kWaitMs))
        << ReadText(log) << ReadText(run.err);
    Signal(run, SIGTERM);  // a quit request, as closing the window is
    EXPECT_EQ(WaitRun(run, kWaitMs), 0) << ReadText(run.err) << ReadText(log);
    std::string text = ReadText(log);
    ExpectInOrder(text, kHeadlessSteps);
    EXPECT_EQ(text.find("preinit d3d"), std::string::npos) << "no graphics in an invisible host";
    EXPECT_NE(ReadText(folder.path + "/cfg.txt").find("Version "), std::string::npos);
    for (const char* sub : {"spr", "mpr", "misc", "setups", "language", "grids"}) {
        FILE* probe = std::fopen((folder.path + "/data/" + sub + "/probe").c_str(), "w");
        EXPECT_NE(probe, nullptr) << sub;
        if (probe)
            std::fclose(probe);
    }
}

TEST(ProgramStart, DedicatedHostWithoutGraphics_UsesTheTerminalPage)
{
    RunFolder folder = MakeRunFolder();
    ProgramRun run = StartRun(folder, {"/host=Test", "/dedicated=nogfx"});
    std::string log = folder.path + "/deb.log";
    ASSERT_TRUE(WaitForText(log, "end of initialisation", kWaitMs))
        << ReadText(log) << ReadText(run.err);
    Signal(run, SIGINT);
    EXPECT_EQ(WaitRun(run, kWaitMs), 0) << ReadText(run.err);
    EXPECT_NE(ReadText(run.out).find("Zynorace dedicated host"), std::string::npos)
        << ReadText(run.out);
    EXPECT_NE(ReadText(log).find("EXIT"), std::string::npos);
}

TEST(ProgramStart, OffscreenWindow_StartsDrawsAndQuitsCleanly)
{
    RunFolder folder = MakeRunFolder();
    ProgramRun run = StartRun(folder, {});
    std::string log = folder.path + "/deb.log";
    ASSERT_TRUE(WaitForText(log, "end of initialisation", kWaitMs))
        << ReadText(log) << ReadText(run.err);
    Signal(run, SIGINT);
    EXPECT_EQ(WaitRun(run, kWaitMs), 0) << ReadText(run.err);
    // "max texture size" comes from the capability report of the device just created.
    const char* const steps[] = {"preinit d3d",
                                 "load font",
                                 "max texture size",
                                 "human system",
                                 "helmet",
                                 "controllers",
                                 "load objects",
                                 "default light map",
                                 "end of initialisation",
                                 "kill graphics",
                                 "save calibrations",
                                 "save config",
                                 "EXIT"};
    ExpectInOrder(ReadText(log), steps);
    EXPECT_NE(ReadText(folder.path + "/cfg.txt").find("Version "), std::string::npos);
}

TEST(ProgramStart, BadCommandLine_FailsWithItsMessage)
{
    RunFolder folder = MakeRunFolder();
    ProgramRun run = StartRun(folder, {"/maxguests=4"});
    EXPECT_EQ(WaitRun(run, kWaitMs), 1);
    EXPECT_NE(ReadText(run.err).find("Info parameter before start parameter"), std::string::npos)
        << ReadText(run.err);
}

}  // namespace
