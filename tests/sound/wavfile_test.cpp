// WAV files: the reader's conversions (22050 Hz doubling, mix down), its refusals with their
// messages, the writer's header and a byte-for-byte round trip, and the engine waves' load and
// save.
#include "sound/wavfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/messagelists.h"
#include "common/testfiles.h"
#include "physics/engine.h"
#include "ui/dialog.h"

namespace {

// The last message shown and how many there were, so that a test can tell a single report from a
// repeated one.
struct WavShown {
    std::string message;
    std::string path;
    int count = 0;
};
// Global because the message hook is a plain function with no place for a test's own state.
WavShown wavShown;

void RecordWavMessage(Screen*, const char* message, const char* path)
{
    wavShown.message = message;
    wavShown.path = path;
    wavShown.count++;
}

// Overwrites four bytes in place, lowest first. The vector must already reach at + 4, since
// nothing here makes it grow.
void SetLe32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The two-byte form, with the same order and the same precondition as SetLe32.
void SetLe16(std::vector<uint8_t>& b, size_t at, int v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// A 44100 Hz file image of the values, then with the rate changed when asked.
std::vector<uint8_t> WavImage(const std::vector<int16_t>& values, int channels, int rate = 44100)
{
    std::vector<uint8_t> image;
    EncodeWavFile(&image, int(values.size()) / channels, channels, values.data());
    // Only the header changes, not the values. Offset 24 is the sample rate and 28 the bytes per
    // second, which must follow it: 22050 Hz mono gives 44100.
    SetLe32(image, 24, uint32_t(rate));
    SetLe32(image, 28, uint32_t(rate * 2 * channels));
    return image;
}

// What a read gives: the values and stereo flag, or the failure.
struct WavRead {
    int ok = 0;
    std::vector<int16_t> values;
    int stereo = 0;
};

// Reads a file through ReadWavFile and copies the result, so that tests need not free anything.
// Every failed read is also checked here for a null pointer, a zero count and a cleared stereo
// flag.
WavRead ReadWavFrom(const char* path, int mixDown, int looping, int maxValues = 1 << 20)
{
    WavRead r;
    // The pointer and the count start at values no failed read may leave behind, which shows that
    // the reader really resets them.
    int16_t* samples = reinterpret_cast<int16_t*>(1);
    int count = -1;
    // The limit comes before the looping flag here, unlike in this helper's own parameters.
    r.ok = ReadWavFile(nullptr, path, mixDown, maxValues, looping, &samples, &count, &r.stereo);
    if (samples && count > 0)
        r.values.assign(samples, samples + count);
    if (!r.ok) {
        EXPECT_EQ(samples, nullptr);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(r.stereo, 0);
    }
    // The caller owns the array the reader allocates; after a refusal the pointer is null and this
    // does nothing.
    delete[] samples;
    return r;
}

// Sends the reader's and writer's messages to wavShown for the length of a test, starting from an
// empty record.
class WavFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wavShown = WavShown{};
        WavFileMessage = RecordWavMessage;
    }
    void TearDown() override { WavFileMessage = nullptr; }
};

TEST_F(WavFileTest, HeaderHoldsTheFieldsOfA44100HzFile)
{
    uint8_t h[44];
    // 1000 stereo frames of 4 bytes make 4000 bytes of data. The RIFF size adds the 36 header
    // bytes that follow it, 4036 in all, and the rate in bytes is 44100 * 4 = 176400.
    BuildWavHeader(h, 1000, 2);
    EXPECT_EQ(std::memcmp(h, "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(h + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(std::memcmp(h + 36, "data", 4), 0);
    // Built up byte by byte, so the check does not depend on the machine's byte order.
    auto le32 = [&](int at) {
        return uint32_t(h[at] | h[at + 1] << 8 | h[at + 2] << 16 | h[at + 3] << 24);
    };
    auto le16 = [&](int at) { return h[at] | h[at + 1] << 8; };
    EXPECT_EQ(le32(4), 4000u + 36);
    EXPECT_EQ(le32(16), 16u);
    EXPECT_EQ(le16(20), 1);
    EXPECT_EQ(le16(22), 2);
    EXPECT_EQ(le32(24), 44100u);
    EXPECT_EQ(le32(28), 176400u);
    EXPECT_EQ(le16(32), 4);
    EXPECT_EQ(le16(34), 16);
    EXPECT_EQ(le32(40), 4000u);
}

TEST_F(WavFileTest, RoundTripIsByteForByte)
{
    for (int channels : {1, 2}) {
        std::vector<int16_t> values;
        // The steps wrap round the whole 16-bit range, negative values included: -32768, then
        // -24849, and so on.
        for (int i = 0; i < 2000; i++)
            values.push_back(int16_t((i * 7919) % 65536 - 32768));
        const int frames = int(values.size()) / channels;
        ASSERT_EQ(WriteWavFile(nullptr, "a.wav", frames, channels, values.data()), 1);
        WavRead r = ReadWavFrom("a.wav", 0, 0);
        ASSERT_EQ(r.ok, 1);
        EXPECT_EQ(r.stereo, channels == 2 ? 1 : 0);
        ASSERT_EQ(r.values.size(), size_t(frames * channels));
        EXPECT_TRUE(std::equal(r.values.begin(), r.values.end(), values.begin()));
        ASSERT_EQ(WriteWavFile(nullptr, "b.wav", frames, channels, r.values.data()), 1);
        std::vector<uint8_t> a = ReadFileBytes("a.wav"), b = ReadFileBytes("b.wav");
        // Both passes give 4044 bytes: 2000 mono frames of 2 bytes or 1000 stereo frames of 4,
        // after the 44-byte header.
        EXPECT_EQ(a.size(), size_t(44 + frames * channels * 2));
        EXPECT_EQ(a, b) << channels << " channels";
    }
    EXPECT_EQ(wavShown.count, 0);
}

// Doubling puts the mean of two neighbours between them. A one-shot has nothing after its last
// value, so 1000 values give 1999; a loop runs on into its first value and gives 2000.
TEST_F(WavFileTest, HalfRateMonoIsDoubled)
{
    std::vector<int16_t> values(1000);
    for (int i = 0; i < 1000; i++)
        values[size_t(i)] = int16_t(i * 30 - 15000);
    WriteFileBytes("half.wav", WavImage(values, 1, 22050));

    WavRead once = ReadWavFrom("half.wav", 1, 0);
    ASSERT_EQ(once.ok, 1);
    ASSERT_EQ(once.values.size(), 1999u);
    EXPECT_EQ(once.values[0], values[0]);
    // -15000 and -14970 give -14985.
    EXPECT_EQ(once.values[1], (values[0] + values[1]) >> 1);
    EXPECT_EQ(once.values[1998], values[999]);

    WavRead loop = ReadWavFrom("half.wav", 1, 1);
    ASSERT_EQ(loop.ok, 1);
    ASSERT_EQ(loop.values.size(), 2000u);
    EXPECT_EQ(loop.values[1998], values[999]);
    // The extra value joins the end to the start: 14970 and -15000 give -15.
    EXPECT_EQ(loop.values[1999], (values[999] + values[0]) >> 1);
    EXPECT_TRUE(std::equal(once.values.begin(), once.values.end(), loop.values.begin()));
}

TEST_F(WavFileTest, HalfRateStereoDoublesWholeFrames)
{
    // Frames (L, R): (0, 100), (10, 200), (20, 300).
    std::vector<int16_t> values = {0, 100, 10, 200, 20, 300};
    WriteFileBytes("st.wav", WavImage(values, 2, 22050));
    WavRead once = ReadWavFrom("st.wav", 0, 0);
    ASSERT_EQ(once.ok, 1);
    EXPECT_EQ(once.stereo, 1);
    // Means are taken within a channel: left 0 and 10 give 5, right 100 and 200 give 150. Mixing
    // up neighbouring values would give other numbers.
    EXPECT_EQ(once.values, (std::vector<int16_t>{0, 100, 5, 150, 10, 200, 15, 250, 20, 300}));
    WavRead loop = ReadWavFrom("st.wav", 0, 1);
    ASSERT_EQ(loop.ok, 1);
    // The loop adds one whole frame, the mean of (20, 300) and (0, 100), which is (10, 200).
    EXPECT_EQ(loop.values,
              (std::vector<int16_t>{0, 100, 5, 150, 10, 200, 15, 250, 20, 300, 10, 200}));
}

TEST_F(WavFileTest, StereoMixDownShiftsTheSum)
{
    std::vector<int16_t> values = {100, -101, 32767, 32767, -32768, -32768, 3, 4};
    WriteFileBytes("mix.wav", WavImage(values, 2));
    WavRead mixed = ReadWavFrom("mix.wav", 1, 1);
    ASSERT_EQ(mixed.ok, 1);
    EXPECT_EQ(mixed.stereo, 0);
    // The shift rounds down: 100 - 101 gives -1, where a division would give 0, and 3 + 4 gives 3.
    // The two extremes show that the sum is taken in more than 16 bits.
    EXPECT_EQ(mixed.values, (std::vector<int16_t>{-1, 32767, -32768, 3}));
    WavRead kept = ReadWavFrom("mix.wav", 0, 0);
    ASSERT_EQ(kept.ok, 1);
    EXPECT_EQ(kept.stereo, 1);
    EXPECT_EQ(kept.values, values);
}

TEST_F(WavFileTest, ChunksBeforeDataAreSkipped)
{
    std::vector<int16_t> values = {1, -2, 3, -4, 5};
    std::vector<uint8_t> plain = WavImage(values, 1);
    // A "LIST" chunk of odd size (with its pad byte) and an even one between format and data.
    for (int size : {7, 12}) {
        // The first 36 bytes are the RIFF header and the format chunk, so the new chunk goes in
        // just before the data chunk.
        std::vector<uint8_t> b(plain.begin(), plain.begin() + 36);
        const char* id = "LIST";
        b.insert(b.end(), id, id + 4);
        for (int i = 0; i < 4; i++)
            b.push_back(uint8_t(size >> (8 * i)));
        // A chunk of 7 bytes takes up 8 in the file while its size field still says 7. A reader
        // that missed the pad would look for the next id one byte early.
        for (int i = 0; i < size + (size & 1); i++)
            b.push_back(uint8_t('a' + i));
        b.insert(b.end(), plain.begin() + 36, plain.end());
        // The RIFF size must be the file's length less 8, or the reader refuses the file as
        // corrupted.
        SetLe32(b, 4, uint32_t(b.size() - 8));
        WriteFileBytes("list.wav", b);
        WavRead r = ReadWavFrom("list.wav", 1, 0);
        ASSERT_EQ(r.ok, 1) << size << ": " << wavShown.message;
        EXPECT_EQ(r.values, values);
    }
}

TEST_F(WavFileTest, LongerFormatChunkIsSkipped)
{
    std::vector<int16_t> values = {7, 8, 9};
    std::vector<uint8_t> plain = WavImage(values, 1);
    std::vector<uint8_t> b(plain.begin(), plain.begin() + 36);
    b.push_back(0);
    b.push_back(0);
    b.insert(b.end(), plain.begin() + 36, plain.end());
    // The two added bytes make the format chunk 18 long, which moves the data chunk from 36 to 38;
    // the reader has to go by this size.
    SetLe32(b, 16, 18);
    SetLe32(b, 4, uint32_t(b.size() - 8));
    WriteFileBytes("ext.wav", b);
    WavRead r = ReadWavFrom("ext.wav", 1, 0);
    ASSERT_EQ(r.ok, 1) << wavShown.message;
    EXPECT_EQ(r.values, values);
}

// Each refusal: a change to a good file and the message it gives.
struct WavRefusal {
    const char* name;
    // Changes a good image in place: 50 mono values, 144 bytes with the header.
    void (*spoil)(std::vector<uint8_t>&);
    const char* message;
};

// An entry spoils one thing and leaves the rest good, so its message shows which check caught it.
// The right RIFF size is 136, so 135 and 137 are both refused. The "too long" entry claims over 4
// MB in a file of 144 bytes, and its message shows that the limit is tested before the file's end.
const WavRefusal wavRefusals[] = {
    {"too short", [](std::vector<uint8_t>& b) { b.resize(43); }, "File is too short :"},
    {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, "File is too short :"},
    {"RIFF id", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, "File failed header check :"},
    {"WAVE id", [](std::vector<uint8_t>& b) { b[9] = 'X'; }, "File failed header check :"},
    {"fmt id", [](std::vector<uint8_t>& b) { b[12] = 'X'; }, "File failed header check :"},
    {"RIFF size one short", [](std::vector<uint8_t>& b) { SetLe32(b, 4, uint32_t(b.size() - 9)); },
     "File is corrupted :"},
    {"RIFF size one long", [](std::vector<uint8_t>& b) { SetLe32(b, 4, uint32_t(b.size() - 7)); },
     "File is corrupted :"},
    {"format tag", [](std::vector<uint8_t>& b) { SetLe16(b, 20, 3); },
     "Wave does not appear to be PCM :"},
    {"format chunk short", [](std::vector<uint8_t>& b) { SetLe32(b, 16, 14); },
     "Wave does not appear to be PCM :"},
    {"three channels", [](std::vector<uint8_t>& b) { SetLe16(b, 22, 3); },
     "Wave is neither mono nor stereo :"},
    {"no channels", [](std::vector<uint8_t>& b) { SetLe16(b, 22, 0); },
     "Wave is neither mono nor stereo :"},
    {"48000 Hz", [](std::vector<uint8_t>& b) { SetLe32(b, 24, 48000); },
     "Sample rate is not supported :"},
    {"8-bit", [](std::vector<uint8_t>& b) { SetLe16(b, 34, 8); }, "Wave is not 16-bit :"},
    {"block align", [](std::vector<uint8_t>& b) { SetLe16(b, 32, 4); }, "File is corrupted :"},
    {"format chunk past the end", [](std::vector<uint8_t>& b) { SetLe32(b, 16, 16 + 4096); },
     "Error reading file :"},
    {"no data chunk", [](std::vector<uint8_t>& b) { std::memcpy(&b[36], "junk", 4); },
     "Error reading file :"},
    {"data past the end", [](std::vector<uint8_t>& b) { SetLe32(b, 40, uint32_t(b.size())); },
     "Error reading file :"},
    {"too long", [](std::vector<uint8_t>& b) { SetLe32(b, 40, 4 * 1048576 + 2); },
     "Wave is too long :"},
};

TEST_F(WavFileTest, RefusalsShowTheirMessageWithThePath)
{
    std::vector<int16_t> values(50, 1234);
    for (const WavRefusal& c : wavRefusals) {
        std::vector<uint8_t> b = WavImage(values, 1);
        c.spoil(b);
        WriteFileBytes("bad.wav", b);
        // Cleared for each case, so that a count of 1 means this read spoke exactly once.
        wavShown = WavShown{};
        WavRead r = ReadWavFrom("bad.wav", 1, 1);
        EXPECT_EQ(r.ok, 0) << c.name;
        EXPECT_EQ(wavShown.count, 1) << c.name;
        EXPECT_EQ(wavShown.message, c.message) << c.name;
        EXPECT_EQ(wavShown.path, "bad.wav") << c.name;
    }
    wavShown = WavShown{};
    EXPECT_EQ(ReadWavFrom("missing.wav", 1, 1).ok, 0);
    EXPECT_EQ(wavShown.message, "Could not open file :");
    // A folder has a name that exists but no contents to read, and must be refused like a missing
    // file.
    std::filesystem::create_directory("folder.wav");
    EXPECT_EQ(ReadWavFrom("folder.wav", 1, 1).ok, 0);
    EXPECT_EQ(wavShown.message, "Could not open file :");
}

TEST_F(WavFileTest, EmptyDataAndTheLimit)
{
    // No values: a failure without a message.
    WriteFileBytes("none.wav", WavImage({}, 1));
    EXPECT_EQ(ReadWavFrom("none.wav", 1, 0).ok, 0);
    EXPECT_EQ(wavShown.count, 0);
    // The limit counts the values after doubling: 10 at 22050 Hz give 19 as a one-shot.
    WriteFileBytes("ten.wav", WavImage(std::vector<int16_t>(10, 5), 1, 22050));
    EXPECT_EQ(ReadWavFrom("ten.wav", 1, 0, 19).ok, 1);
    // As a loop the same 10 values become 20, one over the limit.
    EXPECT_EQ(ReadWavFrom("ten.wav", 1, 1, 19).ok, 0);
    EXPECT_EQ(wavShown.message, "Wave is too long :");
}

// With no owner window the hook puts its text in the message list, joining message and path with a
// space.
TEST_F(WavFileTest, WithoutAnOwnerTheStartUpHookShowsInTheMessageList)
{
    EmptyMessageLists();
    WavFileMessage = ShowDialogMessagePair;
    EXPECT_EQ(ReadWavFrom("nowhere.wav", 1, 1).ok, 0);
    // Must be fatal, since the next line uses the count less one as an index.
    ASSERT_GE(CurrentMessageCount, 1);
    EXPECT_STREQ(CurrentMessages[CurrentMessageCount - 1].text,
                 "Could not open file : nowhere.wav");
    EmptyMessageLists();
}

TEST_F(WavFileTest, WriteRefusesWhatItCannotCreate)
{
    int16_t v[2] = {1, 2};
    EXPECT_EQ(WriteWavFile(nullptr, "no/such/folder/x.wav", 1, 2, v), 0);
    EXPECT_EQ(wavShown.message, "Could not create file :");
    // Three channels or a negative frame count are refused before the file is created, which the
    // check on x.wav at the end relies on.
    EXPECT_EQ(WriteWavFile(nullptr, "x.wav", 1, 3, v), 0);
    EXPECT_EQ(WriteWavFile(nullptr, "x.wav", -1, 1, v), 0);
    EXPECT_FALSE(std::filesystem::exists("x.wav"));
}

TEST_F(WavFileTest, EngineWavesLoadMixedAndSaveRounded)
{
    WaveRecord w;
    // Saving rounds to the nearest value and then clamps: 0.4 gives 0, -0.6 gives -1 and 1.5 gives
    // 2, while 32767.9 and -40000 stop at the ends of the 16-bit range.
    w.values = {0.4f, -0.6f, 32767.9f, -40000.0f, 1.5f};
    ASSERT_EQ(SaveWavSamples(w, nullptr, "eng.wav"), 1);
    WavRead r = ReadWavFrom("eng.wav", 0, 0);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.stereo, 0);
    EXPECT_EQ(r.values, (std::vector<int16_t>{0, -1, 32767, -32768, 2}));

    WriteFileBytes("st.wav", WavImage({100, -101, 50, 70}, 2));
    ASSERT_EQ(LoadWavSamples(w, nullptr, "st.wav", 100, 0), 1);
    // The load replaces the five old values with one per stereo frame: 100 and -101 give -1, 50
    // and 70 give 60.
    EXPECT_EQ(w.values, (std::vector<float>{-1.0f, 60.0f}));
    // A failed load keeps the wave as it was; an empty wave writes nothing.
    EXPECT_EQ(LoadWavSamples(w, nullptr, "missing.wav", 100, 0), 0);
    EXPECT_EQ(w.values.size(), 2u);
    WaveRecord empty;
    EXPECT_EQ(SaveWavSamples(empty, nullptr, "empty.wav"), 0);
    EXPECT_FALSE(std::filesystem::exists("empty.wav"));
}

}  // namespace
