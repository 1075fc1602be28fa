// The command interpreter through the services the program's start-up gives it: the settings
// it changes, the programs it starts (without a shell), the message log it may and may not
// name, and the setup it chooses.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/programstart.h"
#include "core/cartable.h"
#include "core/log.h"
#include "core/messages.h"
#include "platform/os/files.h"
#include "racescreen/racescreen.h"
#include "ui/commands.h"

namespace {

bool WiringLineShown(const char* text)
{
    for (int i = 0; i < MessageLineCount(); i++)
        if (std::string(MessageLineText(i)) == text)
            return true;
    return false;
}

TEST_F(ProgramStart, CommandsReachTheProgramThroughItsServices)
{
    ASSERT_TRUE(Start("/host=Test /dedicated=invisible"));
    ClearMessages();

    RunCommand("/ff 120");
    EXPECT_EQ(Cfg.ffStrength, 120.0f);
    EXPECT_EQ(RaceSettings.FfStrength, 120.0f);

    // The words are the program and its arguments: ";" is part of a file name here.
    RunCommand("/wait touch made;by_wait");
    EXPECT_TRUE(IsRegularFile("made;by_wait"));
    EXPECT_FALSE(PathExists("made"));

    // The log may not take the name of one of the program's own files, which it would delete.
    const std::string logBefore = LogPath();
    std::FILE* f = std::fopen("cfg.txt", "ab");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    RunCommand("/log cfg.txt");
    EXPECT_TRUE(WiringLineShown("Parameter is not valid"));
    EXPECT_TRUE(IsRegularFile("cfg.txt"));
    RunCommand("/log mine.log");
    EXPECT_EQ(MessageLogOn, 1);
    EXPECT_NE(std::string(LogPath()).find("mine.log"), std::string::npos);
    RunCommand("/log");
    EXPECT_EQ(MessageLogOn, 0);
    SetLogPath(logBefore.c_str());

    // A setup of the selected car becomes the named choice for the next join.
    const int car = CarIndexByName(Cfg.selectedCar);
    ASSERT_GE(car, 0);
    WriteFileBytes(std::string("data/setups/") + CarModelTable[car].code + "_wired.set", {1});
    RunCommand("/setup wired");
    EXPECT_EQ(Cfg.setupIndex, -1);
    EXPECT_STREQ(Cfg.setupName, "wired");

    // The steering settings file holds the cfg.txt values of key and mouse steering.
    Cfg.kbSteerRate = 0.75f;
    Cfg.halfReduceSpeedKb = 80;
    RunCommand("/savekb wired");
    EXPECT_TRUE(IsRegularFile("data/misc/wired.kbs"));
    Cfg.kbSteerRate = 0.1f;
    Cfg.halfReduceSpeedKb = 20;
    RunCommand("/loadkb wired");
    EXPECT_EQ(Cfg.kbSteerRate, 0.75f);
    EXPECT_EQ(Cfg.halfReduceSpeedKb, 80.0f);
}

}  // namespace
