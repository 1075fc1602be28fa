// cardrive refuses arguments it cannot use with a usage line instead of overflowing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/testfiles.h"

namespace {

// Runs cardrive with the arguments; the exit code and what it printed.
int RunCardrive(const std::string& args, std::string* text)
{
    const std::string program = std::string(ZYN_BINARY_DIR) + "/tools/cardrive";
    std::string cmd = program + " " + args + " 2>&1";
    FILE* out = popen(cmd.c_str(), "r");
    if (!out)
        return -1;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, out))
        *text += buffer;
    int status = pclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Writing a test world keeps a file that is already there unless told to replace it.
TEST(CardriveWriteWorld, ExistingFileIsReplacedOnlyWithForce)
{
    TempDir dir("cardrive");
    const std::string path = dir / "world.wld";
    const std::vector<uint8_t> kept = {'k', 'e', 'e', 'p'};
    WriteFileBytes(path, kept);

    std::string text;
    EXPECT_EQ(RunCardrive("--write-world flat " + path, &text), 1);
    EXPECT_NE(text.find("exists"), std::string::npos) << text;
    EXPECT_EQ(ReadFileBytes(path), kept);

    text.clear();
    EXPECT_EQ(RunCardrive("--write-world --force flat " + path, &text), 0) << text;
    const std::vector<uint8_t> written = ReadFileBytes(path);
    ASSERT_GE(written.size(), 8u);
    EXPECT_EQ(std::string(written.begin(), written.begin() + 6), "KDWORL");

    // A new file needs no force; a bad kind or a missing name is a usage error.
    text.clear();
    EXPECT_EQ(RunCardrive("--write-world ring " + (dir / "new.wld"), &text), 0) << text;
    for (const char* args :
         {"--write-world --force flat", "--write-world --force", "--write-world"}) {
        text.clear();
        EXPECT_EQ(RunCardrive(args, &text), 2) << args;
    }
    text.clear();
    EXPECT_EQ(RunCardrive("--write-world nosuch " + path, &text), 2) << text;
    EXPECT_EQ(ReadFileBytes(path), written);
}

TEST(CardriveArguments, BadArgumentsGiveUsageAndCode2)
{
    const std::string program = std::string(ZYN_BINARY_DIR) + "/tools/cardrive";
    const char* bad[] = {"4x", "0", "-5", "abc", "\"\"", "99999999999", "86401", "1 2"};
    for (const char* args : bad) {
        std::string cmd = program + " " + args + " 2>&1";
        FILE* out = popen(cmd.c_str(), "r");
        ASSERT_NE(out, nullptr);
        std::string text;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, out))
            text += buffer;
        int status = pclose(out);
        ASSERT_TRUE(WIFEXITED(status)) << args;
        EXPECT_EQ(WEXITSTATUS(status), 2) << args;
        EXPECT_NE(text.find("usage: cardrive"), std::string::npos) << args << ": " << text;
    }
}

}  // namespace
