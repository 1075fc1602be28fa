/*
 * Checks wildcard matching, folder listings, the program's own folder, basic file operations and
 * file replacement that keeps the old contents when a write fails. Tests that create files run on
 * a fixture that makes a unique temporary folder before each test and removes it afterwards, so
 * they share nothing on disk. The fixture writes and reads through standard streams, which judges
 * the functions under test independently. Its name listing goes through FindFiles, and the write
 * tests use it to notice temporary files left behind. The disk-full test lowers a limit of the
 * whole process and has to restore it before checking results.
 */
#include "platform/os/folders.h"

#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fresh folder under the system's temporary folder, removed with its files afterwards.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp. The six X characters are required by
        // mkdtemp, which overwrites them in place, so the string must be a writable local and
        // holds the real folder name afterwards.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zynos_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Set only once the folder exists. If mkdtemp fails, this stays empty and TearDown has
        // nothing to remove.
        dir_ = pattern;
    }
    void TearDown() override
    {
        // Passing an error code keeps a failed removal from throwing out of TearDown; the result
        // does not affect the test.
        std::error_code ignored;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ignored);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    void Write(const std::string& name, const std::string& bytes) const
    {
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes the file, so the bytes are there for whatever the test calls next.
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    // Gives an empty string for a missing file as well as for an empty one.
    std::string Read(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    void SetWriteTime(const std::string& name, time_t seconds, long nanoseconds) const
    {
        // The first entry is the access time and the second the write time; both get the same
        // value. The call works on folders too, which the listing test relies on.
        timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        ASSERT_EQ(utimensat(AT_FDCWD, Path(name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    // Keeps the order FindFiles delivers, so comparing with a list checks the sorting as well. A
    // failed listing marks the test as failed but still returns, which makes an expected empty
    // list mean "succeeded without matches".
    std::vector<std::string> Names(const std::string& pattern) const
    {
        std::vector<FoundFile> found;
        EXPECT_TRUE(FindFiles((dir_ + "/" + pattern).c_str(), &found));
        std::vector<std::string> names;
        for (const FoundFile& f : found)
            names.push_back(f.name);
        return names;
    }

    std::string dir_;
};

using Folders_FindFiles = TempFolder;
using Folders_Files = TempFolder;
using Folders_AtomicWrite = TempFolder;

}  // namespace

TEST(Folders_WildcardMatch, MatchesTable)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool expected;
    };
    // The pattern has to cover the whole name, so "*.spr" refuses "car.spr2". In "aXXbYYbZZc" the
    // second '*' can run over "YYbZZ" to reach the final 'c'; without that 'c' no split works. A
    // final ".*" may be missing altogether, but "cfgx" still fails because its 'x' is left
    // unmatched.
    const Case cases[] = {
        {"*.spr", "car.spr", true},
        {"*.spr", "CAR.SPR", true},  // case does not matter, either side
        {"*.SPR", "car.spr", true},
        {"*.spr", "car.spr2", false},
        {"*.spr", "spr", false},
        {"*.spr", ".spr", true},  // '*' may match nothing
        {"*", "anything.at.all", true},
        {"*", "", true},
        {"?", "", false},
        {"?", "a", true},
        {"?", "ab", false},
        {"XR?_*.jpg", "xrt_blue.JPG", true},
        {"XR?_*.jpg", "xr_blue.jpg", false},  // '?' needs exactly one character
        {"a*b*c", "aXXbYYbZZc", true},        // backtracking over repeated parts
        {"a*b*c", "aXXbYYbZZ", false},
        {"**a", "bba", true},
        {"*.*", "README", true},  // ".*" at the end allows no extension
        {"*.*", "cfg.txt", true},
        {"cfg.*", "cfg", true},
        {"cfg.*", "cfgx", false},
        {"exact.txt", "EXACT.TXT", true},
        {"exact.txt", "exact.tx", false},
        {"", "", true},
        {"", "a", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.expected)
            << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
    }
}

TEST_F(Folders_FindFiles, ListsMatchesWithSizesAndWriteTimes)
{
    Write("beta.spr", "12345");
    Write("Alpha.SPR", "abc");
    Write("gamma.txt", "x");
    Write("delta.spr.bak", "x");
    ASSERT_EQ(mkdir(Path("Sub.spr").c_str(), 0755), 0);
    SetWriteTime("Alpha.SPR", 981173106, 700000000);  // 2001-02-03 04:05:06.7 UTC
    SetWriteTime("beta.spr", 0, 0);                   // 1970-01-01
    SetWriteTime("Sub.spr", 1700000000, 0);

    // The folder part written with '\' as a Windows-style program names its data paths.
    std::string pattern = dir_ + "\\*.spr";
    std::vector<FoundFile> found;
    std::string error;
    ASSERT_TRUE(FindFiles(pattern.c_str(), &found, &error)) << error;
    // The folder counts as a match; "gamma.txt" and "delta.spr.bak" do not, since neither ends in
    // ".spr".
    ASSERT_EQ(found.size(), 3u);

    struct Expected {
        const char* name;
        bool isFolder;
        std::uint64_t size;
        std::uint64_t writeTime;
    };
    // Write times count 100-nanosecond units from 1601, which is 11644473600 seconds before 1970.
    // For Alpha.SPR: 981173106 + 11644473600 = 12625646706 seconds, times 10000000, plus 7000000
    // for the 0.7 seconds, gives 126256467067000000. The zero time of beta.spr leaves just the
    // offset.
    const Expected expected[] = {
        {"Alpha.SPR", false, 3, 126256467067000000ull},
        {"beta.spr", false, 5, 116444736000000000ull},
        {"Sub.spr", true, 0, (1700000000ull + 11644473600ull) * 10000000ull},
    };
    // Entries are compared by position, so the order matters: sorted without regard to case. Plain
    // byte order would put "Sub.spr" before "beta.spr".
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(found[i].name, expected[i].name) << "entry " << i;
        EXPECT_EQ(found[i].isFolder, expected[i].isFolder) << found[i].name;
        EXPECT_EQ(found[i].size, expected[i].size) << found[i].name;
        EXPECT_EQ(found[i].writeTime, expected[i].writeTime) << found[i].name;
    }
    // A minute has 600000000 units, and the division drops the remaining 6.7 seconds.
    EXPECT_EQ(found[0].writeTime / 600000000u, 210427445u) << "minutes of Alpha.SPR";
}

TEST_F(Folders_FindFiles, NoMatchEmptyPatternAndMissingFolder)
{
    Write("one.txt", "1");
    Write("Two.TXT", "2");
    EXPECT_EQ(Names("*.jpg"), std::vector<std::string>{});
    EXPECT_EQ(Names(""), std::vector<std::string>{}) << "a bare folder lists nothing";
    EXPECT_EQ(Names("*"), (std::vector<std::string>{"one.txt", "Two.TXT"})) << "no . or ..";
    EXPECT_EQ(Names("TWO.txt"), std::vector<std::string>{"Two.TXT"}) << "exact name, any case";

    // The folder part is looked up without regard to case, the name part is matched so.
    ASSERT_EQ(mkdir(Path("skins").c_str(), 0755), 0);
    Write("skins/XRT_Blue.jpg", "j");
    EXPECT_EQ(Names("SKINS\\xrt_*.JPG"), std::vector<std::string>{"XRT_Blue.jpg"});

    // Starts with one entry, so the empty list below shows that a failing call clears its output.
    std::vector<FoundFile> found{FoundFile{}};
    std::string error;
    // A missing folder is an error, unlike an existing folder in which nothing matches.
    EXPECT_FALSE(FindFiles((dir_ + "/missing/*.txt").c_str(), &found, &error));
    EXPECT_TRUE(found.empty());
    EXPECT_NE(error.find("missing"), std::string::npos) << "message: " << error;
}

TEST(Folders_ProgramFolder, IsAnAbsoluteFolder)
{
    const std::string& folder = ProgramFolder();
    // Must stop the test when empty: back() below needs at least one character.
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder[0], '/') << "got " << folder;
    EXPECT_NE(folder.back(), '/') << "got " << folder;
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
}

TEST_F(Folders_Files, MakeDeleteRename)
{
    std::string error;
    const std::string sub = Path("sub");
    EXPECT_TRUE(MakeFolder(sub.c_str(), &error)) << error;
    EXPECT_TRUE(MakeFolder(sub.c_str(), &error)) << "an existing folder is fine: " << error;
    // Only the last part of a path is created; here the parent "no" is missing, so the call fails.
    EXPECT_FALSE(MakeFolder(Path("no/such").c_str(), &error));
    Write("file", "f");
    EXPECT_FALSE(MakeFolder(Path("file").c_str(), &error)) << "a file is not a folder";

    // Backslashes are accepted as separators.
    Write("sub/old", "old");
    Write("sub/new", "new");
    EXPECT_TRUE(RenameFile((dir_ + "\\sub\\new").c_str(), (dir_ + "\\sub\\old").c_str(), &error))
        << error;
    EXPECT_EQ(Read("sub/old"), "new") << "rename replaces the target";
    EXPECT_EQ(Names("sub/*"), std::vector<std::string>{"old"});
    // The rename above moved "sub/new" away, so there is no source left.
    EXPECT_FALSE(RenameFile(Path("sub/new").c_str(), Path("sub/x").c_str(), &error));

    EXPECT_TRUE(DeleteFile((dir_ + "\\sub\\old").c_str(), &error)) << error;
    EXPECT_FALSE(DeleteFile(Path("sub/old").c_str(), &error));
    EXPECT_NE(error.find("sub/old"), std::string::npos) << "message: " << error;
    EXPECT_FALSE(DeleteFile(sub.c_str(), &error)) << "folders are not deleted";
}

TEST_F(Folders_AtomicWrite, ReplacesWholeFileAndKeepsPermissions)
{
    // Longer than the new contents, so that writing over the file without cutting it would leave a
    // visible tail.
    Write("cfg.txt", "old contents that are longer");
    // A mode that new files do not usually get, so finding it afterwards shows that it was taken
    // over from the replaced file.
    ASSERT_EQ(chmod(Path("cfg.txt").c_str(), 0600), 0);
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(Path("cfg.txt").c_str(), "new", 3, &error)) << error;
    EXPECT_EQ(Read("cfg.txt"), "new");
    struct stat st {};
    ASSERT_EQ(stat(Path("cfg.txt").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries and keeps the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << "got " << (st.st_mode & 07777);
    EXPECT_EQ(Names("*"), std::vector<std::string>{"cfg.txt"}) << "no temporary file left";

    // A name that differs only in case replaces the existing file, not a second one beside it.
    ASSERT_TRUE(WriteFileAtomic((dir_ + "\\CFG.TXT").c_str(), "case", 4, &error)) << error;
    EXPECT_EQ(Read("cfg.txt"), "case");
    EXPECT_EQ(Names("*"), std::vector<std::string>{"cfg.txt"});

    ASSERT_TRUE(WriteFileAtomic(Path("fresh.bin").c_str(), "", 0, &error)) << error;
    EXPECT_EQ(Read("fresh.bin"), "");
    EXPECT_FALSE(WriteFileAtomic(Path("no/such/file").c_str(), "x", 1, &error));
    EXPECT_FALSE(WriteFileAtomic((dir_ + "/").c_str(), "x", 1, &error)) << "a folder name";
}

TEST_F(Folders_AtomicWrite, AbandonedHalfWayLeavesOldFile)
{
    Write("profile.bin", "old");
    {
        // The inner block ends the writer's life before the checks that follow it, so they see
        // what its destructor leaves when Commit was never called.
        AtomicFileWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Open(Path("profile.bin").c_str(), &error)) << error;
        std::fputs("half of the new", writer.File());
        // Pushes the half-written data out of the stdio buffer. Without this, the old contents
        // could show merely because nothing had been written yet.
        std::fflush(writer.File());
        EXPECT_EQ(Read("profile.bin"), "old") << "target untouched while writing";
        // The writer's own check fails here: it returns without Commit.
    }
    EXPECT_EQ(Read("profile.bin"), "old");
    EXPECT_EQ(Names("*"), std::vector<std::string>{"profile.bin"}) << "no temporary file left";
}

TEST_F(Folders_AtomicWrite, DiskFullHalfWayLeavesOldFile)
{
    Write("setup.set", "old");
    // A file size limit makes the system refuse the write after 100 bytes (EFBIG), as a full
    // disk would.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process. Ignored, the oversized write returns an
    // error that the writer can report.
    auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, which allows the process to
    // raise the soft one again.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    const std::string big(20000, 'n');
    std::string error;
    // The result is kept and checked later, so nothing can leave the test while the limit is
    // lowered.
    const bool ok = WriteFileAtomic(Path("setup.set").c_str(), big.data(), big.size(), &error);

    // Restored before the expectations, because the limit applies to any file the process writes,
    // a test report included.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);
    EXPECT_FALSE(ok) << "a failed write must not report success";
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Read("setup.set"), "old");
    EXPECT_EQ(Names("*"), std::vector<std::string>{"setup.set"}) << "no temporary file left";

    // The same failure when it only shows at Commit (small writes still in the FILE buffer).
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::signal(SIGXFSZ, SIG_IGN);
    // Starts as true so that a failed Open, which skips Commit, fails the expectation below
    // instead of passing unnoticed.
    bool committed = true;
    {
        AtomicFileWriter writer;
        // A plain condition rather than an assertion: an assertion would return from the test with
        // the limit still lowered.
        if (writer.Open(Path("setup.set").c_str(), &error)) {
            // 50 times 10 bytes make 500: over the limit of 100, yet less than a usual stdio
            // buffer, so the error first appears when Commit writes the buffer out.
            for (int i = 0; i < 50; ++i)
                std::fputs("0123456789", writer.File());
            committed = writer.Commit(&error);
        }
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);
    EXPECT_FALSE(committed) << "buffered data that never reached the disk";
    EXPECT_EQ(Read("setup.set"), "old");
    EXPECT_EQ(Names("*"), std::vector<std::string>{"setup.set"}) << "no temporary file left";
}
