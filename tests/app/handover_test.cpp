// The hand-over of a file named on the command line: the checks of the file, the copy into
// the data folder and the answers without a running copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/cmdline.h"
#include "app/handover.h"
#include "common/testfiles.h"

namespace {

// Runs HandOverFile on real files in a temporary working folder and checks its result, its
// standard error text and the copy under data. A result of 1 lets the start go on, 0 ends it with
// the existing file kept, and -1 reports a refused file or a failed copy. The fixture changes the
// process's current folder and the ReplayLoad globals, so both are put back after each test. The
// tests after the fixture check the file kind read from an argument and the message format in
// memory.
class HandOverFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);  // boxes go to standard error only
        std::string pattern = ::testing::TempDir() + "zynhandXXXXXX";
        // mkdtemp replaces the six X characters inside pattern itself, so the folder's name is
        // known only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        char cwd[4096];
        // Stored before chdir, because TearDown needs the way back.
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        saved_ = cwd;
        ASSERT_EQ(chdir(folder_.c_str()), 0);
        // "data" comes first since mkdir makes no parent folders.
        for (const char* d : {"data", "data/spr", "data/mpr", "data/setups", "data/layout"})
            ASSERT_EQ(mkdir(d, 0755), 0);
        ReplayLoadName[0] = 0;
        ReplayLoadKind = 0;
    }
    void TearDown() override
    {
        // The process leaves the folder before it is deleted, so later tests do not start in a
        // directory that no longer exists.
        ASSERT_EQ(chdir(saved_.c_str()), 0);
        std::filesystem::remove_all(folder_);
        ReplayLoadName[0] = 0;
        ReplayLoadKind = 0;
    }
    // Returns void because ASSERT_NE needs it. The length comes from bytes.size(), so NUL bytes in
    // the headers are written too.
    static void Write(const std::string& path, const std::string& bytes)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    static std::string Read(const std::string& path)
    {
        std::string out;
        FILE* f = std::fopen(path.c_str(), "rb");
        // A missing file reads as an empty string, the same as an empty file.
        if (!f)
            return out;
        // An int keeps EOF apart from the byte 0xFF.
        int c;
        while ((c = std::fgetc(f)) != EOF)
            out += char(c);
        std::fclose(f);
        return out;
    }
    // Runs HandOverFile without a running copy: its result and what it wrote to stderr.
    static int Run(const std::string& argument, std::string* err)
    {
        // The capture surrounds one call, so err holds the text of that call alone.
        testing::internal::CaptureStderr();
        int r = HandOverFile(0, argument.c_str());
        *err = testing::internal::GetCapturedStderr();
        return r;
    }
    std::string folder_, saved_;
};

TEST_F(HandOverFileTest, CommandLinesAndOtherFiles_GoOn)
{
    std::string err;
    for (const char* line : {"", "/host=Test", "readme.txt", "lap.spx"}) {
        EXPECT_EQ(Run(line, &err), 1) << line;
        EXPECT_EQ(err, "") << line;
    }
}

TEST_F(HandOverFileTest, BadFiles_AreRefusedWithTheirMessages)
{
    // Six bytes, shorter than the eight-byte headers used by the other files. Those pass an
    // explicit length of 8, since a plain literal would end at its NUL.
    Write("short.spr", "ZYNSPR");
    Write("other.mpr", std::string("ZYNSPR\x00\x01", 8) + " wrong magic for a multiplayer replay");
    // This file exists with a good header, so only its 70-character name can be refused. The
    // 300-character one is never created, so its message shows that the length is checked before
    // the file is opened.
    std::string longName(70, 'n');
    Write(longName + ".spr", std::string("ZYNSPR\x00\x07", 8));
    struct Case {
        std::string argument;
        const char* message;
    } cases[] = {
        {"missing.spr", "Could not open SPR file\n"},
        {"short.spr", "SPR file is too short\n"},
        {"other.mpr", "MPR file of unknown format\n"},
        {longName + ".spr", "SPR file name is too long\n"},
        {std::string(300, 'p') + ".lyt", "LYT file name is too long\n"},
        // A fifo would block the start for ever and a device never ends: not read at all.
        {"pipe.spr", "zynorace: pipe.spr: not a regular file\nCould not open SPR file\n"},
        {"folder.set", "zynorace: folder.set: not a regular file\nCould not open SET file\n"},
    };
    ASSERT_EQ(mkfifo("pipe.spr", 0600), 0);
    ASSERT_EQ(mkdir("folder.set", 0755), 0);
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(Run(c.argument, &err), -1) << c.argument;
        EXPECT_EQ(err, c.message) << c.argument;
    }
}

// Far larger than any replay: refused before it is read, not held whole in memory.
TEST_F(HandOverFileTest, HugeFile_IsRefusedUnread)
{
    FILE* f = std::fopen("huge.spr", "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite("ZYNSPR\x00\x07", 1, 8, f);
    // One byte over the limit, behind a good header, so size alone decides. If the eight header
    // bytes are still buffered, fclose writes them at offset 0 and the length stays.
    ASSERT_EQ(ftruncate(fileno(f), off_t(HANDOVER_FILE_MAX_BYTES) + 1), 0);  // sparse
    std::fclose(f);
    std::string err;
    EXPECT_EQ(Run("huge.spr", &err), -1);
    EXPECT_EQ(err, "zynorace: huge.spr: file is too large\nCould not open SPR file\n");
    EXPECT_FALSE(PathExists("data/spr/huge.spr"));
}

TEST_F(HandOverFileTest, Replay_IsCopiedAndNamedForThisCopy)
{
    const std::string replay = std::string("ZYNSPR\x00\x07", 8) + "steps";
    Write("my lap.spr", replay);
    std::string err;
    // The quotes are part of the argument and must be stripped; the stored name also loses its
    // extension.
    EXPECT_EQ(Run("\"my lap.spr\"", &err), 1) << err;
    EXPECT_EQ(Read("data/spr/my lap.spr"), replay);
    EXPECT_STREQ(ReplayLoadName, "my lap");
    EXPECT_EQ(ReplayLoadKind, HANDOVER_SPR);
}

TEST_F(HandOverFileTest, DifferentFileOfTheSameName_IsKeptWithoutADisplay)
{
    // Same name, different content: 6 + 2 + 3 = 11 bytes here and 12 in the new file.
    Write("data/layout/ring.lyt", std::string("ZYNLYT\x00\x01old", 11));
    Write("ring.lyt", std::string("ZYNLYT\x00\x01new!", 12));
    std::string err;
    EXPECT_EQ(Run("ring.lyt", &err), 0);
    EXPECT_EQ(
        err, "A different file with the same name already exists : Overwrite the existing file?\n");
    EXPECT_EQ(Read("data/layout/ring.lyt"), std::string("ZYNLYT\x00\x01old", 11));
}

TEST_F(HandOverFileTest, MissingTargetFolder_FailsTheCopy)
{
    // rmdir needs an empty folder, so this precedes any copy.
    ASSERT_EQ(rmdir("data/mpr"), 0);
    Write("race.mpr", std::string("ZYNMPR\x00\x03", 8));
    std::string err;
    EXPECT_EQ(Run("race.mpr", &err), -1);
    EXPECT_EQ(err, "Error copying file\n");
}

}  // namespace

TEST(HandOverKindOf, ExtensionsOptionsAndAbsolutePaths)
{
    ScopedWorkDir dir;
    // An absolute path starts with '/' just like an option, so the two are told apart by whether
    // the file exists.
    std::string replay = dir.Path() + "/race.spr";
    WriteWholeFile(replay, "ZYNSPR..");
    // The rows also pin that quotes, letter case, a trailing space and digits in the extension are
    // ignored: "x.s1p2r" counts as "spr".
    struct Case {
        std::string argument;
        int kind;
    } cases[] = {
        {replay, HANDOVER_SPR},
        {"\"" + replay + "\"", HANDOVER_SPR},
        {dir.Path() + "/missing.spr", HANDOVER_NONE},  // an option line that ends in "spr"
        {"/host=x.spr", HANDOVER_NONE},
        {"/host=x", HANDOVER_NONE},
        {"race.SPR", HANDOVER_SPR},
        {"\"C:\\races\\lap.mpr\"", HANDOVER_MPR},
        {"fast.set ", HANDOVER_SET},
        {"x.s1p2r", HANDOVER_SPR},
        {"track_1.lyt", HANDOVER_LYT},
        {"notes.txt", HANDOVER_NONE},
        {"pr", HANDOVER_NONE},
        {"", HANDOVER_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HandOverKindOf(c.argument.c_str()), c.kind) << c.argument;
}

TEST(HandOverMessage, RoundTripAndRefusals)
{
    HandOverMessage m{};
    m.kind = HANDOVER_MPR;
    std::strcpy(m.name, "club_final");
    // Four spare bytes filled with 0xEE reveal a write past the message. "club_final" has 10
    // characters and is stored without a terminator, so buf[n] must stay 0xEE.
    uint8_t buf[HANDOVER_MESSAGE_MAX + 4];
    std::memset(buf, 0xEE, sizeof buf);
    size_t n = EncodeHandOver(m, buf);
    ASSERT_EQ(n, size_t(HANDOVER_HEADER_SIZE + 10));
    EXPECT_EQ(buf[n], 0xEE) << "wrote past the message";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "ZYHO");
    HandOverMessage back{};
    ASSERT_TRUE(DecodeHandOver(buf, n, &back));
    EXPECT_EQ(back.kind, HANDOVER_MPR);
    EXPECT_STREQ(back.name, "club_final");

    // Changes one byte of a fresh copy and keeps the length n, so each refusal has a single cause.
    // Byte 6 is the name length: 11 is one more than the 10 characters present.
    auto mutated = [&](size_t at, uint8_t v) {
        uint8_t copy[sizeof buf];
        std::memcpy(copy, buf, sizeof buf);
        copy[at] = v;
        HandOverMessage out{};
        return DecodeHandOver(copy, n, &out);
    };
    EXPECT_FALSE(mutated(0, 'X')) << "magic";
    EXPECT_FALSE(mutated(4, 2)) << "format version";
    EXPECT_FALSE(mutated(5, HANDOVER_SET)) << "only replays are handed to a running copy";
    EXPECT_FALSE(mutated(6, 11)) << "length beyond the message";
    EXPECT_FALSE(mutated(6, 0)) << "empty name";
    EXPECT_FALSE(mutated(HANDOVER_HEADER_SIZE + 3, '/')) << "separator";
    EXPECT_FALSE(mutated(HANDOVER_HEADER_SIZE + 3, 0)) << "NUL inside the name";
    EXPECT_FALSE(DecodeHandOver(buf, n - 1, &back)) << "short message";
    EXPECT_FALSE(DecodeHandOver(buf, 3, &back));

    // The kind is still a valid MPR here, so the name causes each refusal; below, a good name with
    // a layout kind tests the reverse.
    const char* badNames[] = {"", "../x", "a\\b", ".."};
    for (const char* name : badNames) {
        std::strcpy(m.name, name);
        EXPECT_EQ(EncodeHandOver(m, buf), 0u) << name;
    }
    std::strcpy(m.name, "ok");
    m.kind = HANDOVER_LYT;
    EXPECT_EQ(EncodeHandOver(m, buf), 0u);

    EXPECT_STREQ(HandOverReplyText(HANDOVER_REPLY_BUSY), "ZYN is not in the entry screen");
    EXPECT_STREQ(HandOverReplyText(HANDOVER_REPLY_BUSY_LOADING), "ZYN is not in the entry screen");
    EXPECT_STREQ(HandOverReplyText(HANDOVER_REPLY_BAD_MESSAGE), "Atom error");
    EXPECT_STREQ(HandOverReplyText(99), "Could not process message");
}
