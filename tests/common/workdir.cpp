// Every test program runs in a fresh temporary folder of its own, removed at exit, so that a
// file written relative to the current folder (the debug log deb.log among them) never lands
// in the build or the source folder. Linked into every test program, which also steps cars
// under the race's rules as the program does: the race's car hooks are installed before any
// test runs.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "race/carhooks.h"

namespace {

struct TestWorkFolder {
    std::string path;

    TestWorkFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zyntestXXXXXX";
        if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) {
            std::perror("test work folder");
            std::abort();
        }
        path = pattern;
        RaceInstallCarHooks();
    }
    ~TestWorkFolder()
    {
        std::error_code ignored;
        if (chdir("/") == 0)
            std::filesystem::remove_all(path, ignored);
    }
};

TestWorkFolder workFolder;

}  // namespace
