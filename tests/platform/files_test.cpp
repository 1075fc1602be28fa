// What a path names, bounded whole-file reads, changing folder and the platform's own
// case-insensitive compare.
#include "platform/os/files.h"

#include "platform/os/ascii.h"
#include "platform/os/folders.h"

#include "common/testfiles.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

TEST(Files_PathKind, FilesFoldersOthersAndMissing)
{
    // Entries are created with capitals and looked up in lower case, so the table also proves that
    // the lookup ignores case for files and folders alike.
    TempDir dir("zynfiles");
    WriteWholeFile(dir / "Cfg.TXT", "abc");
    ASSERT_EQ(mkdir((dir / "Data").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    struct Case {
        std::string path;
        PathKind kind;
    } cases[] = {
        {dir / "Cfg.TXT", PATH_FILE},
        {dir / "cfg.txt", PATH_FILE},  // through the case-insensitive lookup
        {dir.Path() + "\\cfg.txt", PATH_FILE},
        {dir / "data", PATH_FOLDER},
        {dir / "pipe", PATH_OTHER},
        {dir / "missing", PATH_MISSING},
        {"", PATH_MISSING},
    };
    // The four queries are held to one expected kind, so they cannot disagree: the pipe, for
    // instance, must exist while being neither a regular file nor a folder.
    for (const Case& c : cases) {
        EXPECT_EQ(PathKindOf(c.path.c_str()), c.kind) << c.path;
        EXPECT_EQ(PathExists(c.path.c_str()), c.kind != PATH_MISSING) << c.path;
        EXPECT_EQ(IsRegularFile(c.path.c_str()), c.kind == PATH_FILE) << c.path;
        EXPECT_EQ(IsFolder(c.path.c_str()), c.kind == PATH_FOLDER) << c.path;
    }
    // Null is checked apart from the table because a std::string cannot be built from a null
    // pointer.
    EXPECT_EQ(PathKindOf(nullptr), PATH_MISSING);

    // Starts at a value no case expects, so the 3 below (the length of "abc") must have been
    // written by the call.
    std::uint64_t size = 99;
    EXPECT_TRUE(FileSize((dir / "cfg.txt").c_str(), &size));
    EXPECT_EQ(size, 3u);
    EXPECT_FALSE(FileSize((dir / "data").c_str(), &size)) << "a folder has no file size";
    EXPECT_FALSE(FileSize((dir / "missing").c_str(), &size));
}

TEST(Files_ReadFileBounded, ReadsWholeFilesAndRefusesTheRest)
{
    TempDir dir("zynfiles");
    std::string bytes(5000, 'x');
    // A zero byte in the middle catches a reader that treats the contents as a C string: it would
    // deliver 17 bytes instead of 5000.
    bytes[17] = '\0';
    WriteWholeFile(dir / "a.spr", bytes);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);

    std::string data;
    std::string error;
    // The limit is inclusive: 5000 bytes pass with a limit of 5000, and the first refused case
    // below fails with 4999.
    ASSERT_TRUE(ReadFileBounded((dir / "a.spr").c_str(), 5000, &data, &error)) << error;
    EXPECT_EQ(data, bytes);

    struct Case {
        std::string path;
        std::uint64_t max;
        const char* reason;
    } refused[] = {
        {dir / "a.spr", 4999, "too large"},
        {dir / "pipe", 1 << 20, "not a regular file"},  // would block or never end
        {dir / "folder", 1 << 20, "not a regular file"},
        {"/dev/zero", 1 << 20, "not a regular file"},
        {dir / "missing", 1 << 20, "No such file"},
    };
    for (const Case& c : refused) {
        // Old contents are put in before each call, so an empty result shows that a refused read
        // clears its output. The error is cleared too, so the reason found must come from this
        // call.
        data = "old";
        error.clear();
        EXPECT_FALSE(ReadFileBounded(c.path.c_str(), c.max, &data, &error)) << c.path;
        EXPECT_TRUE(data.empty()) << c.path;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
    }
}

TEST(Files_ChangeFolder, ChangesAndReportsFailure)
{
    TempDir dir("zynfiles");
    ASSERT_EQ(mkdir((dir / "Sub").c_str(), 0755), 0);
    char saved[4096];
    // The current folder belongs to the whole process, so it is remembered here and put back at
    // the end, before the temporary folder goes away.
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);

    std::string error;
    ASSERT_TRUE(ChangeFolder((dir / "sub").c_str(), &error)) << error;
    // A relative name lands in whatever folder is current. Finding the file through its absolute
    // path proves that the process really moved.
    WriteWholeFile("here.txt", "1");
    EXPECT_TRUE(PathExists((dir / "Sub/here.txt").c_str()));

    EXPECT_FALSE(ChangeFolder((dir / "none").c_str(), &error));
    EXPECT_NE(error.find("none"), std::string::npos) << error;
    EXPECT_FALSE(ChangeFolder("", &error));
    ASSERT_EQ(chdir(saved), 0);
}

TEST(Files_AsciiCompare, FoldsAsciiLettersOnly)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"English", "ENGLISH", 0},
        {"offscreen", "OffScreen", 0},
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"b", "A", 1},
        {"\xC9t\xE9", "\xE9T\xE9", -1},  // bytes of 128 and more compare as they are
        {"\xC9", "\xC9", 0},
        {"[", "{", -1},  // '[' (0x5B) is no letter: not folded to '{'
        {"", "", 0},
    };
    for (const Case& c : cases) {
        int got = AsciiCompareNoCase(c.a, c.b);
        // Reduces the result to its sign, since the table fixes only the order and not the size of
        // the difference: 32 becomes 1 - 0 = 1, and -7 becomes 0 - 1 = -1.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " / " << c.b;
        EXPECT_EQ(AsciiEqualNoCase(c.a, c.b), c.sign == 0);
    }
}

}  // namespace
