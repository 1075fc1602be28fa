// Starting programs without a shell: the words of a line are the program and its arguments as
// they stand, whatever characters they hold.
#include "platform/os/spawn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/testfiles.h"
#include "platform/os/files.h"

namespace {

TEST(SpawnProgram, LinesSplitAtBlanksAndTabsOnly)
{
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"prog", {"prog"}},
        {"  prog  a\tb  ", {"prog", "a", "b"}},
        {"prog \"a b\" c;d $(x)", {"prog", "\"a", "b\"", "c;d", "$(x)"}},
        {"", {}},
        {" \t ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitArguments(c.line), c.words) << "[" << c.line << "]";
    EXPECT_TRUE(SplitArguments(nullptr).empty());
}

TEST(SpawnProgram, ShellSyntaxIsNeverInterpreted)
{
    ScopedWorkDir dir;
    // Through a shell this would make two files, "a" and "b".
    ASSERT_TRUE(SpawnProgram({"touch", "a;touch b", "$(touch c)"}, true));
    EXPECT_TRUE(IsRegularFile("a;touch b"));
    EXPECT_TRUE(IsRegularFile("$(touch c)"));
    EXPECT_FALSE(PathExists("a"));
    EXPECT_FALSE(PathExists("b"));
    EXPECT_FALSE(PathExists("c"));
}

TEST(SpawnProgram, FailuresSayWhy)
{
    std::string error;
    EXPECT_FALSE(SpawnProgram({}, false, &error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(SpawnProgram({"no-such-program-zyn-test"}, true, &error));
    EXPECT_NE(error.find("no-such-program-zyn-test"), std::string::npos);
    // A program not waited for starts and is collected later.
    EXPECT_TRUE(SpawnProgram({"true"}, false));
    EXPECT_TRUE(SpawnProgram({"true"}, true));
}

}  // namespace
