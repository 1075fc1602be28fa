#include "platform/audio/audio.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Each test opens its own output and leaves none open, with no failure planned.
struct AudioTest : testing::Test {
    void TearDown() override
    {
        AudioInjectFailure(AUDIO_CALL_COUNT, 0);
        AudioClose();
    }
};

// A buffer of frames frames whose left and right values come from the two functions.
template <class L, class R>
AudioBuffer* FilledAudioBuffer(int frames, int rate, L left, R right)
{
    AudioBuffer* b = AudioCreateBuffer(frames * 4, rate);
    if (!b)
        return nullptr;
    void* p = nullptr;
    int n = 0;
    if (AudioLock(b, 0, frames * 4, &p, &n, nullptr, nullptr) != 0)
        return nullptr;
    int16_t* v = static_cast<int16_t*>(p);
    for (int i = 0; i < frames; i++) {
        v[2 * i] = int16_t(left(i));
        v[2 * i + 1] = int16_t(right(i));
    }
    AudioUnlock(b, p, n, nullptr, 0);
    return b;
}

AudioBuffer* ConstantAudioBuffer(int frames, int left, int right)
{
    return FilledAudioBuffer(
        frames, AUDIO_OUTPUT_RATE, [left](int) { return left; }, [right](int) { return right; });
}

}  // namespace

TEST_F(AudioTest, ManualMixesTwoBuffersAndClips)
{
    struct Case {
        int a, b, expected;
    } cases[] = {
        {1000, -3000, -2000}, {20000, 20000, 32767}, {-20000, -20000, -32768},
        {32767, 1, 32767},    {-32768, -1, -32768},  {12345, 0, 12345},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(AudioOpen(AUDIO_MANUAL));
        AudioBuffer* one = ConstantAudioBuffer(64, c.a, c.b);
        AudioBuffer* two = ConstantAudioBuffer(64, c.b, c.a);
        ASSERT_TRUE(one && two);
        ASSERT_EQ(AudioPlay(one, true), 0);
        ASSERT_EQ(AudioPlay(two, false), 0);
        // Sentinels after the 16 frames asked for must stay.
        std::vector<int16_t> out(16 * 2 + 2, 0x5A5A);
        AudioManualAdvance(16, out.data());
        for (int i = 0; i < 32; i++)
            ASSERT_EQ(out[size_t(i)], c.expected) << c.a << " + " << c.b << " at value " << i;
        EXPECT_EQ(out[32], 0x5A5A);
        EXPECT_EQ(out[33], 0x5A5A);
        AudioClose();
    }
}

TEST_F(AudioTest, OneShotStopsAtItsEndAndLoopWraps)
{
    ASSERT_TRUE(AudioOpen(AUDIO_MANUAL));
    AudioBuffer* once = ConstantAudioBuffer(10, 100, 100);
    AudioBuffer* loop = ConstantAudioBuffer(10, 1, 1);
    AudioPlay(once, false);
    AudioPlay(loop, true);
    std::vector<int16_t> out(25 * 2);
    AudioManualAdvance(25, out.data());
    EXPECT_EQ(out[2 * 9], 101);
    EXPECT_EQ(out[2 * 10], 1) << "the one-shot buffer plays its 10 frames only";
    EXPECT_FALSE(AudioIsPlaying(once));
    EXPECT_TRUE(AudioIsPlaying(loop));
    int play = -1, write = -1;
    ASSERT_EQ(AudioGetPosition(loop, &play, &write), 0);
    EXPECT_EQ(play, 5 * 4) << "25 frames of a 10-frame loop";
    EXPECT_EQ(write, play) << "the manual clock plays nothing between advances";
}

// A buffer of a lower rate is stepped through at its rate, each output value on the line
// between the two frames around the cursor; a looping buffer's last frame leads to its first.
TEST_F(AudioTest, OtherRatesAreInterpolated)
{
    struct Case {
        int rate;
        std::vector<int> expected;  // left values of the first output frames
    } cases[] = {
        {44100, {0, 1000, 2000, 3000, 0, 1000}},
        {22050, {0, 500, 1000, 1500, 2000, 2500, 3000, 1500, 0}},
        {11025, {0, 250, 500, 750, 1000, 1250}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(AudioOpen(AUDIO_MANUAL));
        AudioBuffer* b = FilledAudioBuffer(
            4, c.rate, [](int i) { return i * 1000; }, [](int i) { return -i * 1000; });
        ASSERT_TRUE(b);
        AudioPlay(b, true);
        const int n = int(c.expected.size());
        std::vector<int16_t> out(size_t(n) * 2);
        AudioManualAdvance(n, out.data());
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(out[size_t(2 * i)], c.expected[size_t(i)]) << c.rate << " Hz frame " << i;
            EXPECT_EQ(out[size_t(2 * i + 1)], -c.expected[size_t(i)]) << c.rate << " Hz " << i;
        }
        AudioClose();
    }
}

// A 1 kHz tone stored at 11025 Hz comes out at 1 kHz: 44100 frames hold 2000 sign changes, and
// the straight-line steps keep its level.
TEST_F(AudioTest, ResampledToneKeepsItsPitchAndLevel)
{
    ASSERT_TRUE(AudioOpen(AUDIO_MANUAL));
    const double pi = 3.14159265358979323846;
    auto tone = [pi](int i) {
        return std::lround(10000 * std::sin(2 * pi * 1000 * (i + 0.5) / 11025));
    };
    AudioBuffer* b = FilledAudioBuffer(11025, 11025, tone, tone);
    ASSERT_TRUE(b);
    AudioPlay(b, true);
    std::vector<int16_t> out(44100 * 2);
    AudioManualAdvance(44100, out.data());
    int changes = 0;
    double power = 0;
    for (int i = 1; i < 44100; i++) {
        changes += (out[size_t(2 * i)] < 0) != (out[size_t(2 * i - 2)] < 0);
        power += double(out[size_t(2 * i)]) * out[size_t(2 * i)];
    }
    EXPECT_NEAR(changes, 2000, 4);
    const double rms = std::sqrt(power / 44099);
    EXPECT_NEAR(rms, 10000 / std::sqrt(2.0), 400) << "level lost in the interpolation";
}

TEST_F(AudioTest, InjectedFailuresHitTheNamedCallOnce)
{
    ASSERT_TRUE(AudioOpen(AUDIO_MANUAL));
    AudioBuffer* b = ConstantAudioBuffer(8, 0, 0);
    ASSERT_TRUE(b);
    void* p = nullptr;
    int n = 0;
    AudioInjectFailure(AUDIO_CALL_LOCK, -7, 1);
    EXPECT_EQ(AudioLock(b, 0, 32, &p, &n, nullptr, nullptr), 0) << "one call passes first";
    EXPECT_EQ(AudioLock(b, 0, 32, &p, &n, nullptr, nullptr), -7);
    EXPECT_EQ(AudioLock(b, 0, 32, &p, &n, nullptr, nullptr), 0) << "the failure comes once";
    AudioInjectFailure(AUDIO_CALL_CREATE, -9);
    EXPECT_EQ(AudioCreateBuffer(32, AUDIO_OUTPUT_RATE), nullptr);
    EXPECT_EQ(AudioCreateError(), -9);
    EXPECT_NE(AudioCreateBuffer(32, AUDIO_OUTPUT_RATE), nullptr);
    EXPECT_EQ(AudioCreateError(), 0);
    AudioInjectFailure(AUDIO_CALL_OPEN, -2);
    AudioClose();
    std::string error;
    EXPECT_FALSE(AudioOpen(AUDIO_MANUAL, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(AudioIsOpen());
}

TEST_F(AudioTest, LockWrapsPastTheEndAndRefusesOutside)
{
    ASSERT_TRUE(AudioOpen(AUDIO_MANUAL));
    AudioBuffer* b = ConstantAudioBuffer(8, 0, 0);
    void *p1 = nullptr, *p2 = nullptr;
    int n1 = 0, n2 = 0;
    ASSERT_EQ(AudioLock(b, 24, 16, &p1, &n1, &p2, &n2), 0);
    EXPECT_EQ(n1, 8);
    EXPECT_EQ(n2, 8);
    EXPECT_NE(p2, nullptr);
    EXPECT_EQ(AudioLock(b, 32, 4, &p1, &n1, &p2, &n2), AUDIO_ERR_ARGS);
    EXPECT_EQ(AudioLock(b, 0, 36, &p1, &n1, &p2, &n2), AUDIO_ERR_ARGS);
    EXPECT_EQ(AudioLock(b, 24, 16, &p1, &n1, nullptr, nullptr), AUDIO_ERR_ARGS);
}

// The SDL output on the dummy driver plays a looping buffer by itself: its play cursor moves,
// and the write cursor keeps a callback's worth of frames ahead of it.
TEST_F(AudioTest, SdlDummyDevicePlaysABuffer)
{
    if (const char* driver = std::getenv("SDL_AUDIODRIVER"); !driver || !*driver)
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    ASSERT_TRUE(AudioOpen(AUDIO_SDL, &error)) << error;
    AudioBuffer* b = ConstantAudioBuffer(44100, 1000, -1000);
    ASSERT_TRUE(b);
    ASSERT_EQ(AudioPlay(b, true), 0);
    ASSERT_EQ(AudioAcquire(), 0);
    int play = 0, write = 0;
    // Waits for the device's thread (at most 5 s): no figure of its speed is checked.
    for (int i = 0; i < 500 && play == 0; i++) {
        SDL_Delay(10);
        ASSERT_EQ(AudioGetPosition(b, &play, &write), 0);
    }
    EXPECT_GT(play, 0) << "the play cursor never moved";
    EXPECT_EQ(play % 4, 0);
    const int ahead = ((write - play) / 4 + 44100) % 44100;
    EXPECT_GT(ahead, 0) << "play " << play << " write " << write;
    EXPECT_LT(ahead, 44100 / 4) << "play " << play << " write " << write;
    AudioClose();
    EXPECT_FALSE(AudioIsOpen());
}
