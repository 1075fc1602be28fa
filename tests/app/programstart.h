// Runs the program's own start-up in this process, in a folder holding a copy of the build's
// default data folder, and shuts it down again; between the two the test looks at what
// start-up left behind.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/startup.h"
#include "common/testfiles.h"
#include "physics/racehooks.h"

class ProgramStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        const fs::path data = fs::path(ZYN_BINARY_DIR) / "data";
        ASSERT_TRUE(fs::is_directory(data)) << data << " is missing: build the data folder first";
        fs::copy(data, folder / "data", fs::copy_options::recursive);
        ASSERT_TRUE(getcwd(previous, sizeof previous));
        ASSERT_EQ(chdir(folder.Path().c_str()), 0);
        // A socket folder of its own, so a running copy or another test is never found.
        setenv("ZYN_INSTANCE_DIR", folder.Path().c_str(), 1);
        // Every test program installs the race's car hooks before its tests run; start-up
        // must fill them itself.
        CarRaceHooks = CarRaceHookTable{};
    }
    void TearDown() override
    {
        if (started)
            FinishProgram();
        unsetenv("ZYN_INSTANCE_DIR");
        if (previous[0]) {
            EXPECT_EQ(chdir(previous), 0);
        }
    }
    // Runs start-up with the command line; true when the frame loop could now run.
    bool Start(const char* commandLine)
    {
        const int result = StartUp(commandLine);
        started = result < 0;
        return started;
    }

    TempDir folder{"zynstart"};
    char previous[4096] = {};
    bool started = false;
};
