// cardrive refuses arguments it cannot use with a usage line instead of overflowing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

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
