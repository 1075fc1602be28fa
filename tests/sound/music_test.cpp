// The music stream: Ogg files played through the looping music buffer on the manual clock.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "core/messages.h"
#include "platform/audio/audio.h"
#include "platform/os/folders.h"
#include "sound/music.h"
#include "sound/musicoutput.h"
#include "sound/sound.h"
#include "sound/volume.h"
#include "zyndata/music_file.h"

namespace {

constexpr double MUSIC_TEST_PI = 3.14159265358979;

}  // namespace

// The music buffer, the window and the sound state as the sound layer sets them up.
class MusicStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenMusicOutput(&window));
        MakeFolder("ogg");
        SetMusicFolder("ogg");
        SetMusicGain(20);
    }
    void TearDown() override
    {
        CloseMusicOutput();
        SetMusicGain(10);
    }

    // Plays frames of output in steps of 1024, running the frame loop's update and, when
    // tick is set, the jukebox's refill after each; the mixed output is appended to out.
    void Play(int frames, std::vector<int16_t>* out, bool tick, std::vector<int>* refillsAt)
    {
        std::vector<int16_t> block(2048);
        for (int done = 0; done < frames; done += 1024) {
            AudioManualAdvance(1024, block.data());
            out->insert(out->end(), block.begin(), block.end());
            if (SoundState && MusicPlaying)
                MusicUpdate();
            if (tick && MusicWindowWanted()) {
                if (refillsAt)
                    refillsAt->push_back(MusicStatus().readPos);
                MusicWindowRefill();
            }
        }
    }

    std::vector<uint8_t> window;
};

namespace {

// Interleaved stereo test signal: two tones left, a tone and a slow sweep right.
std::vector<float> MusicTestSignal(int frames)
{
    std::vector<float> s(size_t(frames) * 2);
    for (int i = 0; i < frames; i++) {
        const double t = double(i) / 44100.0;
        s[size_t(i) * 2] = float(0.45 * std::sin(2 * MUSIC_TEST_PI * 440 * t) +
                                 0.2 * std::sin(2 * MUSIC_TEST_PI * 1234 * t));
        s[size_t(i) * 2 + 1] = float(0.4 * std::sin(2 * MUSIC_TEST_PI * (300 + 100 * t) * t));
    }
    return s;
}

// Deterministic noise: a dense stream that encodes to many bytes a second.
std::vector<float> MusicTestNoise(int frames)
{
    std::vector<float> s(size_t(frames) * 2);
    uint32_t x = 12345;
    for (float& v : s) {
        x = x * 1664525u + 1013904223u;
        v = float(int(x >> 16) - 32768) / 65536.0f;
    }
    return s;
}

void WriteMusicTestFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

std::vector<uint8_t> EncodeMusicTest(const std::vector<float>& pcm, float quality)
{
    std::vector<uint8_t> ogg;
    std::string error;
    EXPECT_TRUE(EncodeOggVorbis(pcm.data(), int(pcm.size() / 2), 2, 44100, quality,
                                {"TITLE=Test tone"}, &ogg, &error))
        << error;
    return ogg;
}

// The reference decode of a file through libvorbisfile, as floats.
std::vector<float> DecodeMusicReference(const std::string& path)
{
    std::vector<float> out;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0)
        return out;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        const long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n <= 0)
            break;
        for (long i = 0; i < n; i++) {
            out.push_back(pcm[0][i]);
            out.push_back(pcm[1][i]);
        }
    }
    ov_clear(&vf);
    return out;
}

int16_t MusicTestSample(float gain, float v)
{
    return int16_t(std::clamp(std::lround(gain * 32767.0f * v), -32767L, 32767L));
}

bool MusicMessageShown(const std::string& text)
{
    for (int i = 0; i < MessageLineCount(); i++)
        if (text == MessageLineText(i))
            return true;
    return false;
}

// The decoded music starts one buffer length (65536 frames) after the song starts: the
// decoder writes behind the play cursor.
constexpr int MUSIC_LATENCY = MUSIC_BUFFER_FRAMES;

}  // namespace

TEST(MusicGain, SettingsMapToTheirGains)
{
    EXPECT_EQ(VolumeGain(20), 1.0f);
    EXPECT_NEAR(VolumeGain(0), 0.06109855f, 2e-6f);
    EXPECT_NEAR(VolumeGain(10), 0.2471847f, 1e-6f);
    EXPECT_EQ(VolumeGain(25), 1.0f);  // clamped to 0..20
}

TEST(MusicPath, SongsArePlainNamesInTheMusicFolder)
{
    SetMusicFolder("data\\ogg");
    char path[64];
    EXPECT_TRUE(MusicSongPath("gridrun", path, sizeof path));
    EXPECT_STREQ(path, "data\\ogg\\gridrun.ogg");
    for (const char* bad : {"", "../cfg", "a/b", "a\\b", "c:x", ".."})
        EXPECT_FALSE(MusicSongPath(bad, path, sizeof path)) << bad;
    EXPECT_FALSE(MusicSongPath(std::string(80, 'x').c_str(), path, sizeof path));
    EXPECT_STREQ(path, "");
}

// Each gain setting writes round(gain x 32767 x v) of the decoded values, and the decoded
// values are the encoded signal within the codec's error.
TEST_F(MusicStreamTest, TrackDecodesToTheEncodedSamples)
{
    const int frames = 3 * 44100;
    const std::vector<float> signal = MusicTestSignal(frames);
    WriteMusicTestFile("ogg/tone.ogg", EncodeMusicTest(signal, 0.6f));
    const std::vector<float> reference = DecodeMusicReference("ogg/tone.ogg");
    ASSERT_EQ(reference.size(), signal.size());

    for (float setting : {20.0f, 10.0f, 0.0f}) {
        SCOPED_TRACE(setting);
        SetMusicGain(setting);
        MusicPlayFile("tone");
        ASSERT_TRUE(MusicPlaying);
        EXPECT_EQ(SoundState, 2);
        EXPECT_EQ(MusicExternal, 1);
        EXPECT_TRUE(MusicMessageShown("OGG: TITLE=Test tone"));
        std::vector<int16_t> out;
        Play(MUSIC_LATENCY + frames + 4096, &out, true, nullptr);
        const float gain = VolumeGain(setting);
        int wrong = 0;
        double error = 0, power = 0;
        for (int i = 0; i < frames * 2; i++) {
            const int16_t got = out[size_t(MUSIC_LATENCY) * 2 + size_t(i)];
            wrong += got != MusicTestSample(gain, reference[size_t(i)]);
            const double want = 32767.0 * gain * signal[size_t(i)];
            error += (got - want) * (got - want);
            power += want * want;
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(10 * std::log10(power / error), 25.0) << "signal to error in dB";
        // The song has ended: the stream says so, and stopping returns the state to 1.
        EXPECT_FALSE(MusicStatus().streamOk);
        MusicStop(1);
        EXPECT_EQ(SoundState, 1);
        EXPECT_FALSE(MusicPlaying);
    }
}

// A file that fits the window is read whole and never refilled; a 1 MB file is refilled each
// time the read pointer passes 122880 bytes and still decodes without a gap.
TEST_F(MusicStreamTest, WindowIsRefilledOnlyForLongFiles)
{
    struct Case {
        const char* name;
        long minBytes, maxBytes;
        bool refilled;
    };
    const Case cases[] = {{"small", 30000, 48000, false}, {"large", 1000000, 1300000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Noise at the highest quality runs to about 60 KB a second.
        std::vector<uint8_t> ogg;
        const int frames = c.refilled ? 17 * 44100 : 44100 * 3 / 5;
        ogg = EncodeMusicTest(MusicTestNoise(frames), 1.0f);
        ASSERT_GE(long(ogg.size()), c.minBytes);
        ASSERT_LE(long(ogg.size()), c.maxBytes);
        const std::string path = std::string("ogg/") + c.name + ".ogg";
        WriteMusicTestFile(path, ogg);
        const std::vector<float> reference = DecodeMusicReference(path);
        const int decoded = int(reference.size() / 2);

        MusicPlayFile(c.name);
        ASSERT_TRUE(MusicStatus().streamOk);
        EXPECT_EQ(MusicStatus().read, std::min<long>(long(ogg.size()), MUSIC_WINDOW_BYTES));
        std::vector<int16_t> out;
        std::vector<int> refillsAt;
        Play(MUSIC_LATENCY + decoded + 8192, &out, true, &refillsAt);
        if (!c.refilled) {
            EXPECT_TRUE(refillsAt.empty());
        } else {
            // Each refill reads what the window freed: about 1 MB / 120 KB of them.
            EXPECT_GE(refillsAt.size(), size_t(ogg.size() / MUSIC_WINDOW_BYTES));
            for (int at : refillsAt) {
                EXPECT_GT(at, 122880);
                EXPECT_LE(at, MUSIC_WINDOW_BYTES);
            }
        }
        EXPECT_EQ(MusicStatus().read, long(ogg.size()));
        int wrong = 0;
        for (int i = 0; i < decoded * 2; i++)
            wrong += out[size_t(MUSIC_LATENCY) * 2 + size_t(i)] !=
                     MusicTestSample(1.0f, reference[size_t(i)]);
        EXPECT_EQ(wrong, 0);
        MusicStop(1);
    }
}

// Files that are not Ogg Vorbis give the decoder's message, then "Error initialising :" with
// the path, and leave the buffer stopped so that the next song can start it.
TEST_F(MusicStreamTest, BadFilesAreReportedAndStopTheBuffer)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    std::string text;
    while (text.size() < 6000)
        text += "These are the notes of a track, not music.\n";
    const std::vector<uint8_t> good = EncodeMusicTest(MusicTestSignal(44100), 0.3f);
    // Only the first page (the identification header) of a real stream.
    const std::string firstPage(good.begin(), good.begin() + 58);
    const Case cases[] = {
        {"notes", text, "OGG: Input does not appear to be an Ogg bitstream"},
        {"short", "just text", "OGG: Run out of data"},
        {"headonly", firstPage, "OGG: End of file before finding all Vorbis headers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("ogg/") + c.name + ".ogg";
        WriteMusicTestFile(path, std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        ClearMessages();
        MusicPlayFile(c.name);
        ASSERT_EQ(MessageLineCount(), 2);
        EXPECT_STREQ(MessageLineText(0), c.message);
        EXPECT_EQ(std::string(MessageLineText(1)),
                  std::string("Error initialising : ogg\\") + c.name + ".ogg");
        EXPECT_FALSE(MusicStatus().open);
        EXPECT_FALSE(MusicPlaying);
        EXPECT_FALSE(AudioIsPlaying(MusicBuffer));
        EXPECT_EQ(SoundState, 1);
    }
    // A missing song and a name that leaves the folder are not loaded.
    for (const char* name : {"missing", "../ogg/notes"}) {
        ClearMessages();
        MusicPlayFile(name);
        ASSERT_EQ(MessageLineCount(), 1);
        EXPECT_EQ(std::string(MessageLineText(0)), std::string("Could not load file : ") + name);
    }
    // With sound off nothing happens at all.
    SoundState = 0;
    ClearMessages();
    MusicPlayFile("notes");
    EXPECT_EQ(MessageLineCount(), 0);
}
