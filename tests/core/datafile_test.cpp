/*
 * Exercises the DataFile reader and writer on files in a temporary folder, on memory images and on
 * enciphered buffers, together with the whole-file helpers and the pair list. The format is an
 * eight-byte header, six magic characters and a version with its high byte first, followed by
 * values stored low byte first. A read past the end yields bytes of FF and sets a flag, so callers
 * may read a run of values and ask DataFileOk afterwards. When writing, CloseDataFile decides
 * whether the new file replaces the old one, so its result must be checked.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/checksum.h"
#include "core/datafile.h"

namespace fs = std::filesystem;

namespace {

// Builds the eight header bytes. Six characters are copied whatever the string's length, so magic
// must have at least six; version 251 becomes 00 FB.
std::vector<uint8_t> Header(const char* magic, int version)
{
    std::vector<uint8_t> b(magic, magic + 6);
    b.push_back(uint8_t(version >> 8));
    b.push_back(uint8_t(version));
    return b;
}

// Lowers the file-size limit so writes past it fail with EFBIG (SIGXFSZ ignored meanwhile).
struct FileSizeLimit {
    rlimit old{};
    void (*oldHandler)(int);
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The signal is ignored before the limit drops, because the default action of SIGXFSZ ends
        // the process instead of letting the write fail.
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit lim = old;
        // Only the soft limit changes. The hard limit stays where it was, so the destructor can
        // raise the soft one again without privileges.
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
};

}  // namespace

TEST(DataFile_Header, Messages)
{
    TempDir t("zyndf");
    WriteFileBytes(t / "good", Header("ZYNPLY", 7));
    WriteFileBytes(t / "later", Header("ZYNPLY", 8));
    WriteFileBytes(t / "other", Header("KDSETT", 7));
    // The magic matches but the file ends there: the missing version bytes read as 0xFFFF.
    WriteFileBytes(t / "magiconly", {'Z', 'Y', 'N', 'P', 'L', 'Y'});
    WriteFileBytes(t / "empty", {});
    struct Case {
        const char* file;
        const char* want;
        // Checked on failures too: a wrong magic still reports the version, and a missing file
        // leaves the -1 set before the call.
        int wantVersion;
    } cases[] = {
        {"good", nullptr, 7},
        {"later", "File was created by a later version :", 8},
        {"other", "File failed header check :", 7},
        {"magiconly", "File was created by a later version :", 0xFFFF},
        {"empty", "File failed header check :", 0xFFFF},
        {"missing", "Could not open file :", -1},
    };
    for (const Case& c : cases) {
        DataFile f;
        int version = -1;
        const char* got = CheckDataFileHeader(f, (t / c.file).c_str(), "ZYNPLY", &version, 7);
        EXPECT_STREQ(got, c.want) << c.file;
        EXPECT_EQ(version, c.wantVersion) << c.file;
        // On success the stream stands just behind the eight-byte header, ready for the first
        // value.
        if (!got)
            EXPECT_EQ(std::ftell(f.file), 8L);
        else
            EXPECT_EQ(f.file, nullptr) << c.file << ": the file is closed on failure";
        // Runs after failures as well, so closing a DataFile whose file is already null must work.
        CloseDataFile(f);
    }
}

TEST(DataFile_Open, ExactHeaderGivesEmptyImageAndShortFileIsReported)
{
    TempDir t("zyndf");
    WriteFileBytes(t / "eight", Header("KDSETT", 3));
    DataFile f;
    int version = 0;
    ASSERT_TRUE(OpenDataFile(f, nullptr, (t / "eight").c_str(), "KDSETT", &version, 5, false));
    EXPECT_EQ(f.mode, DF_LOADED);
    EXPECT_EQ(version, 3);
    EXPECT_EQ(DataFileRemaining(f), 0u);
    // Having nothing left is no error; the flag is set only by the read that goes past the end.
    EXPECT_TRUE(DataFileOk(f));
    EXPECT_EQ(ReadInt(f), -1);
    EXPECT_FALSE(DataFileOk(f)) << "a read past the end must be reported";
    CloseDataFile(f);

    // A reader that accepts every version meets a file that ends inside the header: it opens,
    // with an empty image and the overrun already flagged.
    WriteFileBytes(t / "six", {'K', 'D', 'S', 'E', 'T', 'T'});
    // The limit has to be 0xFFFF, because the two missing version bytes read as FF FF and a lower
    // limit would refuse the file as a later version.
    ASSERT_TRUE(OpenDataFile(f, nullptr, (t / "six").c_str(), "KDSETT", &version, 0xFFFF, false));
    EXPECT_EQ(DataFileRemaining(f), 0u);
    EXPECT_FALSE(DataFileOk(f));
    CloseDataFile(f);
}

// The bounded open takes only a regular file within its size bound, read whole: a fifo in the
// file's place is refused at once instead of blocking, a folder or an oversized file with a
// message of its own; the header checks are those of the plain open.
TEST(DataFile_OpenBounded, RegularFilesWithinTheBoundOnly)
{
    TempDir t("zyndf");
    std::vector<uint8_t> body = Header("KDWORL", 251);
    for (uint8_t b : {1, 0, 0, 0})
        body.push_back(b);
    WriteFileBytes(t / "atbound", body);
    std::vector<uint8_t> over = body;
    over.push_back(0);
    WriteFileBytes(t / "over", over);
    WriteFileBytes(t / "later", Header("KDWORL", 252));
    WriteFileBytes(t / "other", Header("KDLGHT", 251));
    ASSERT_EQ(mkfifo((t / "pipe").c_str(), 0600), 0);
    fs::create_directory(t / "folder");
    struct Case {
        const char* file;
        const char* want;
    } cases[] = {
        {"atbound", nullptr},
        {"over", "File is too large :"},
        {"later", "File was created by a later version :"},
        {"other", "File failed header check :"},
        {"pipe", "Not a regular file :"},
        {"folder", "Not a regular file :"},
        {"missing", "Could not open file :"},
    };
    // The bound is inclusive: eight header bytes and one int make 12, which passes, while the 13
    // bytes of "over" do not. The "later" and "other" files have 8 bytes, so they get as far as
    // the header checks.
    const uint64_t bound = body.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DataFile f;
        int version = 0;
        bool ok =
            OpenDataFileBounded(f, nullptr, (t / c.file).c_str(), "KDWORL", &version, 251, bound);
        EXPECT_EQ(ok, c.want == nullptr);
        // On success error is null, and EXPECT_STREQ accepts two null pointers as equal.
        EXPECT_STREQ(f.error, c.want);
        if (ok) {
            EXPECT_EQ(f.mode, DF_LOADED);
            // The bounded open has already closed the file; the values below come from the image
            // in memory.
            EXPECT_EQ(f.file, nullptr);
            EXPECT_EQ(version, 251);
            EXPECT_EQ(ReadInt(f), 1);
            EXPECT_EQ(DataFileRemaining(f), 0u);
            EXPECT_TRUE(DataFileOk(f));
        } else {
            EXPECT_EQ(DataFileRemaining(f), 0u);
        }
        CloseDataFile(f);
    }
}

TEST(DataFile_Read, ValuesInEveryMode)
{
    TempDir t("zyndf");
    std::vector<uint8_t> bytes = Header("KDTEST", 2);
    const uint8_t body[] = {0xFE, 0xFF,              // word -2
                            0x78, 0x56, 0x34, 0x12,  // int 0x12345678
                            0x00, 0x00, 0xC0, 0x3F,  // float 1.5
                            0x00, 0x00, 0xC0, 0x7F,  // NaN
                            0x00, 0x00, 0x20, 0x41,  // 10.0
                            0xAB, 0x11, 0x22, 0x33};
    bytes.insert(bytes.end(), body, body + sizeof body);
    WriteFileBytes(t / "f", bytes);

    // Runs the same reads in each mode, in the order of the fields in body. It finishes past the
    // end with the flag set, so each call needs a freshly opened DataFile.
    auto check = [](DataFile& f, const char* what) {
        EXPECT_EQ(ReadWord(f), -2) << what;
        EXPECT_EQ(ReadInt(f), 0x12345678) << what;
        EXPECT_EQ(ReadFloat(f), 1.5f) << what;
        EXPECT_EQ(ReadFloatClamped(f, -3.0f, 3.0f), -3.0f) << what << ": NaN gives the minimum";
        EXPECT_EQ(ReadFloatClamped(f, -3.0f, 3.0f), 3.0f) << what;
        EXPECT_EQ(ReadByte(f), 0xAB) << what;
        uint8_t three[3];
        ReadBytes(f, three, 3);
        EXPECT_EQ(three[2], 0x33) << what;
        EXPECT_TRUE(DataFileOk(f)) << what;
        EXPECT_EQ(ReadByte(f), -1) << what << ": past the end";
        // A stored word of FF FF would also read as -1, so the value alone cannot reveal an
        // overrun; only DataFileOk can.
        EXPECT_EQ(ReadWord(f), -1) << what;
        EXPECT_EQ(ReadInt(f), -1) << what;
        EXPECT_FALSE(DataFileOk(f)) << what;
    };

    for (bool stream : {true, false}) {
        DataFile f;
        int version = 0;
        ASSERT_TRUE(OpenDataFile(f, nullptr, (t / "f").c_str(), "KDTEST", &version, 2, stream));
        EXPECT_EQ(f.mode, stream ? DF_FILE : DF_LOADED);
        check(f, stream ? "mode 0" : "mode 3");
        CloseDataFile(f);
    }

    DataFile f;
    int version = 0;
    // No magic and no highest version are passed here, so with a memory image it is up to the
    // caller to judge the version it gets back.
    SetMemoryImage(f, bytes.data(), bytes.size(), &version);
    EXPECT_EQ(version, 2);
    check(f, "mode 1");
}

TEST(DataFile_MemoryImage, VersionWithoutMagicAndBoundedReads)
{
    // Bytes 6 and 7 are 00 FB: version 251, whatever the magic says.
    std::vector<uint8_t> image = {'x', 'x', 'x', 'x', 'x', 'x', 0x00, 0xFB, 0x01, 0x02};
    DataFile f;
    int version = 0;
    SetMemoryImage(f, image.data(), image.size(), &version);
    EXPECT_EQ(version, 251);
    uint8_t block[8];
    // Cleared first so that the FF found in block[2] must have been written by ReadBlock, which
    // fills the part it cannot supply.
    std::memset(block, 0, sizeof block);
    ReadBlock(f, block, 8);  // only two bytes are there
    EXPECT_EQ(block[0], 0x01);
    EXPECT_EQ(block[1], 0x02);
    EXPECT_EQ(block[2], 0xFF);
    EXPECT_FALSE(DataFileOk(f));

    // An image shorter than its header reads nothing and says so.
    SetMemoryImage(f, image.data(), 5, &version);
    // Five bytes do not reach the version at offsets 6 and 7, so it reads as FF FF.
    EXPECT_EQ(version, 0xFFFF);
    EXPECT_EQ(ReadByte(f), -1);
    EXPECT_FALSE(DataFileOk(f));
}

TEST(DataFile_CipherStream, DeciphersBlocksAndStopsAtTheEnd)
{
    const uint32_t key[4] = {0x01020304u, 0x05060708u, 0x090A0B0Cu, 0x0D0E0F10u};
    // Two blocks of plain data: ints 1..4.
    uint8_t plain[16];
    for (int i = 0; i < 4; i++) {
        uint32_t v = uint32_t(i + 1);
        for (int b = 0; b < 4; b++)
            plain[i * 4 + b] = uint8_t(v >> (8 * b));
    }
    // The 17th byte cannot be deciphered alone, so the stream ends after 16 bytes, the four ints.
    uint8_t cipher[17];  // one trailing byte that is no whole block
    TeaEncipher(plain, cipher, key);
    TeaEncipher(plain + 8, cipher + 8, key);
    cipher[16] = 0x55;

    DataFile f;
    OpenCipherStream(f, cipher, sizeof cipher, key);
    EXPECT_EQ(ReadInt(f), 1);
    uint8_t rest[12];
    // Reads bytes 4 to 15, starting in the middle of the first block and crossing into the second.
    // rest[0] is the low byte of the int 2 and rest[8] that of the int 4.
    ReadBlock(f, rest, 12);
    EXPECT_EQ(rest[0], 2);
    EXPECT_EQ(rest[8], 4);
    EXPECT_TRUE(DataFileOk(f));
    EXPECT_EQ(ReadInt(f), -1);
    EXPECT_FALSE(DataFileOk(f));
}

TEST(DataFile_Write, FieldsAndRoundTrip)
{
    TempDir t("zyndf");
    std::string path = t / "w";
    DataFile f;
    // The two version bytes differ, so the expected header 01 02 shows that the high byte comes
    // first.
    ASSERT_TRUE(CreateDataFile(f, nullptr, path.c_str(), "KDTEST", 0x0102));
    // The last argument is the field width, terminator included: "ab" is padded to 61 62 00 00,
    // "abcdef" is cut to 61 62 63 00, and a width of 1 leaves just the zero.
    WriteString(f, "ab", 4);
    WriteString(f, "abcdef", 4);
    WriteString(f, "x", 1);
    WriteWord(f, -2);
    WriteInt(f, 0x12345678);
    WriteFloat(f, 1.5f);
    // The count is in bytes but whole words are written: 7 gives one word of four bytes, and the
    // remaining three are dropped.
    WriteZeros(f, 7);  // one zero word
    // Only the low byte is kept, so 0x1FF is stored as FF.
    WriteByte(f, 0x1FF);
    ASSERT_TRUE(CloseDataFile(f));

    const std::vector<uint8_t> want = {'K',  'D',  'T',  'E',  'S',  'T',  0x01, 0x02,
                                       0x61, 0x62, 0x00, 0x00, 0x61, 0x62, 0x63, 0x00,
                                       0x00, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0x00,
                                       0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0x00, 0xFF};
    EXPECT_EQ(ReadFileBytes(path), want);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST(DataFile_Write, BadMagicCreatesNothingAndFailedWriteKeepsOldFile)
{
    TempDir t("zyndf");
    std::string path = t / "keep";
    WriteFileBytes(path, {1, 2, 3});
    DataFile f;
    // The magic must have six characters. With five the create fails before the file at path is
    // touched.
    EXPECT_FALSE(CreateDataFile(f, nullptr, path.c_str(), "SHORT", 1));
    EXPECT_EQ(f.file, nullptr);
    EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{1, 2, 3}));

    // A writer that fails half-way (the system refuses to let the file grow) must not
    // replace the old file when closed.
    ASSERT_TRUE(CreateDataFile(f, nullptr, path.c_str(), "KDTEST", 1));
    WriteInt(f, 42);
    {
        // The limit covers the close as well, since buffered data may reach the disk only then. It
        // ends with this block, before the folder is examined.
        FileSizeLimit limit(1024);
        std::vector<uint8_t> big(1 << 16, 7);
        WriteBlock(f, big.data(), int(big.size()));
        EXPECT_FALSE(CloseDataFile(f));
    }
    EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{1, 2, 3}));
    // One entry in the folder means that only "keep" is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(t.Path()), fs::directory_iterator()), 1)
        << "the temporary file is removed";

    // The folder does not exist: the create fails and reports it.
    EXPECT_FALSE(CreateDataFile(f, nullptr, (t / "no/such/file").c_str(), "KDTEST", 1));
    EXPECT_EQ(f.file, nullptr);
}

TEST(DataFile_Helpers, WholeFiles)
{
    TempDir t("zyndf");
    WriteFileBytes(t / "a", {1, 2, 3});
    EXPECT_EQ(FileExists((t / "a").c_str()), 1);
    EXPECT_EQ(FileExists((t / "none").c_str()), 0);
    EXPECT_EQ(FileSize((t / "a").c_str()), 3);
    // A missing file has size 0, the same as an empty one; FileExists tells them apart.
    EXPECT_EQ(FileSize((t / "none").c_str()), 0);

    EXPECT_EQ(CopyFile((t / "a").c_str(), (t / "b").c_str()), 1);
    // The result has three values: 1 for equal contents, 2 for different ones and 0 when a file
    // cannot be read. Testing it as a plain truth value would take different files for equal.
    EXPECT_EQ(CompareFiles((t / "a").c_str(), (t / "b").c_str()), 1);
    WriteFileBytes(t / "c", {1, 2, 3, 4});
    EXPECT_EQ(CompareFiles((t / "a").c_str(), (t / "c").c_str()), 2);
    EXPECT_EQ(CompareFiles((t / "a").c_str(), (t / "none").c_str()), 0);
    EXPECT_EQ(CopyFile((t / "none").c_str(), (t / "d").c_str()), 0);

    // The check has a side effect: a file that did not exist is left behind, empty.
    EXPECT_EQ(FileWritable((t / "new").c_str()), 1);
    EXPECT_TRUE(fs::exists(t / "new"));
    EXPECT_EQ(fs::file_size(t / "new"), 0u);
}

TEST(DataFile_Paths, BackslashesAndCaseInsensitiveLookup)
{
    TempDir t("zyndf");
    fs::create_directories(t / "Data/Veh");
    WriteFileBytes(t / "Data/Veh/XRG.veh", {9});
    // On disk the path is Data/Veh/XRG.veh, so both folder names and the file name have to be
    // matched without regard to case after the backslashes are converted.
    std::string mixed = t.Path() + "\\data\\VEH\\xrg.VEH";
    EXPECT_EQ(FileExists(mixed.c_str()), 1);
    EXPECT_EQ(FileSize(mixed.c_str()), 1);
}

TEST(PairList_Read, CountsAreCheckedAgainstTheData)
{
    std::vector<uint8_t> image = Header("KDPAIR", 1);
    auto put32 = [&](uint32_t v) {
        for (int b = 0; b < 4; b++)
            image.push_back(uint8_t(v >> (8 * b)));
    };
    // The count is followed by that many pairs of floats, here 2 * 8 = 16 bytes.
    put32(2);
    put32(0x3F800000u);  // 1.0
    put32(0x40000000u);  // 2.0
    put32(0x40400000u);  // 3.0
    put32(0x40800000u);  // 4.0

    DataFile f;
    int version;
    PairList list;
    SetMemoryImage(f, image.data(), image.size(), &version);
    ASSERT_TRUE(PairListRead(list, f));
    ASSERT_EQ(list.count, 2);
    // The second member of the second pair is the fourth float, 4.0.
    EXPECT_EQ(list.items[1].b, 4.0f);
    PairListFree(list);
    EXPECT_EQ(list.count, 0);

    // A count far beyond the data (or negative) is refused before anything is allocated.
    for (uint32_t bad : {3u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        std::vector<uint8_t> img(image);
        // The count sits right behind the header, at bytes 8 to 11. A count of 3 needs 24 bytes
        // where 16 remain, 0xFFFFFFFF is -1 as an int, and 0x7FFFFFFF pairs of 8 bytes would
        // overflow a 32-bit product.
        img[8] = uint8_t(bad);
        img[9] = uint8_t(bad >> 8);
        img[10] = uint8_t(bad >> 16);
        img[11] = uint8_t(bad >> 24);
        SetMemoryImage(f, img.data(), img.size(), &version);
        EXPECT_FALSE(PairListRead(list, f)) << bad;
        EXPECT_EQ(list.count, 0) << bad;
    }
}

TEST(DataFile_Helpers, FileTimeMinutesOfFirstMatch)
{
    TempDir t("zyndf");
    WriteFileBytes(t / "a.spr", {1});
    // 2020-01-01 00:00:00 UTC is 11644473600 + 1577836800 seconds after 1601.
    timespec times[2] = {{1577836800, 0}, {1577836800, 0}};
    // Access and modification time get the same value, so the result does not depend on which one
    // is read.
    ASSERT_EQ(utimensat(AT_FDCWD, (t / "a.spr").c_str(), times, 0), 0);
    // The sum is 13222310400 seconds, too large for 32 bits, hence the ull constants; divided by
    // 60 it is 220371840, which fits.
    const uint32_t want = uint32_t((11644473600ull + 1577836800ull) / 60);
    // The pattern finds a.spr although its letter case differs. Without a match the result is 0.
    EXPECT_EQ(FileTimeMinutes((t.Path() + "/*.SPR").c_str()), want);
    EXPECT_EQ(FileTimeMinutes((t.Path() + "/*.rpl").c_str()), 0u);
}
