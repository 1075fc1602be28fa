/*
 * Runs the sound layer over the manual audio output, which the tests move on with
 * AudioManualAdvance, and checks gains, the car stream, interface sounds, sample loading and
 * failure messages. The layer's state is in globals, so the fixture sets them up before a test and
 * shuts sound down after it. A test puts its waves in Samples before SoundInit, which makes the
 * interface buffers from them. PlayUiSample then has two paths: with the car stream running it
 * queues a voice for VoicesMix to add into a block, otherwise it plays the sample's own buffer.
 */
#include "sound/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/gametime.h"
#include "core/messages.h"
#include "platform/audio/audio.h"
#include "sound/carsound.h"
#include "sound/volume.h"
#include "sound/wavfile.h"

namespace {

// The volume hooks read these, and being at namespace scope they need no lambda capture. A test
// that changes one calls SetSoundVolume or SetCarVolume again to bring the gain up to date.
float beepsSetting = 10, carSetting = 15;

// Sound over the manual output, the settings as the test sets them, an empty message list.
struct SoundTest : testing::Test {
    void SetUp() override
    {
        SoundBackend = AUDIO_MANUAL;
        GameSpeed = 1.0f;
        MessageFilter = 0;
        ClearMessages();
        // SoundMessageTexts reads the list up to this count, so a count left over from an earlier
        // test would bring old lines into the comparison.
        CurrentMessageCount = 0;
        beepsSetting = 10;
        carSetting = 15;
        // The hooks go in before the two Set calls below, which work the gains out from the
        // settings.
        VolumeSettings.beeps = [] { return beepsSetting; };
        VolumeSettings.car = [] { return carSetting; };
        SetSoundVolume();
        SetCarVolume();
    }
    void TearDown() override
    {
        // Disarms a failure the test may have left waiting, so that it cannot strike a call made
        // by SoundFinal or by the next test.
        AudioInjectFailure(AUDIO_CALL_COUNT, 0);
        SoundFinal();
        // A fresh table drops the hooks into this file's variables.
        VolumeSettings = VolumeSettingTable{};
        GameSpeed = 1.0f;
    }
};

// Sample n becomes frames frames of value(i) (stereo: left value(i), right -value(i)).
template <class F>
void SetTestSample(int n, int frames, bool stereo, F value)
{
    SampleWave& s = Samples[n];
    // The table entry owns its array, so the old one is freed before the new one is stored;
    // delete[] on null does nothing.
    delete[] s.samples;
    s.stereo = stereo ? 1 : 0;
    // The count is in values, not frames: 500 stereo frames give 1000.
    s.count = stereo ? frames * 2 : frames;
    s.samples = new int16_t[size_t(s.count)];
    for (int i = 0; i < frames; i++) {
        if (stereo) {
            s.samples[2 * i] = int16_t(value(i));
            s.samples[2 * i + 1] = int16_t(-value(i));
        } else {
            s.samples[i] = int16_t(value(i));
        }
    }
}

// Copies the current messages' texts in list order, so that a whole list can be compared or found
// empty.
std::vector<std::string> SoundMessageTexts()
{
    std::vector<std::string> texts;
    for (int i = 0; i < CurrentMessageCount; i++)
        texts.push_back(CurrentMessages[i].text);
    return texts;
}

// Starts the car stream as the car mixer does.
void RunCarStream()
{
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_NE(CarStreamBuffer, nullptr);
    ASSERT_EQ(ClearAndPlayBuffer(CarStreamBuffer, CAR_STREAM_FRAMES, 1, 1), 1);
    // Set only after the buffer plays. From here PlayUiSample queues voices instead of playing
    // buffers.
    CarStreamRunning = 1;
}

}  // namespace

// 1.15^(v - 20): exactly 1 at 20, 0.06109855 (1.15^-20) at 0.
TEST_F(SoundTest, VolumeSettingsGiveTheirGains)
{
    struct Case {
        float setting, gain;
    } cases[] = {{20, 1.0f}, {0, 0.06109855f}, {10, 0.24717771f}, {15, 0.49716267f}};
    for (const Case& c : cases) {
        beepsSetting = c.setting;
        carSetting = c.setting;
        SetSoundVolume();
        SetCarVolume();
        // The table's gains are approximate (0.49716267 at 15, where 1.15^-5 is about 0.497177),
        // so they get the wider tolerance; the check against pow below is the tight one.
        EXPECT_NEAR(InterfaceGain, c.gain, 3e-5f) << "BEEPS " << c.setting;
        EXPECT_NEAR(CarGain, c.gain, 3e-5f) << "CAR_V " << c.setting;
        EXPECT_NEAR(InterfaceGain, std::pow(1.15, double(c.setting) - 20.0), 1e-6);
    }
    beepsSetting = 20;
    SetSoundVolume();
    EXPECT_EQ(InterfaceGain, 1.0f) << "the samples play unchanged at 20";
    beepsSetting = 35;
    SetSoundVolume();
    EXPECT_EQ(InterfaceGain, 1.0f) << "a setting past 20 counts as 20";
}

TEST_F(SoundTest, CarStreamRateFollowsGameSpeed)
{
    struct Case {
        float speed;
        int rate;
    } cases[] = {{0.25f, 11025}, {0.5f, 22050}, {1.0f, 44100}, {0.2f, 0},
                 {2.0f, 0},      {0.3f, 22050}, {0.75f, 44100}};
    for (const Case& c : cases) {
        EXPECT_EQ(CarStreamRate(c.speed), c.rate) << "game speed " << c.speed;
        // Set before SoundInit, which picks the stream's rate from it and keeps the speed in
        // CarStreamSpeed.
        GameSpeed = c.speed;
        SoundInit();
        ASSERT_EQ(SoundState, 1);
        EXPECT_EQ(CarStreamSpeed, c.speed);
        EXPECT_EQ(CarStreamBuffer != nullptr, c.rate != 0) << "game speed " << c.speed;
        if (CarStreamBuffer) {
            // 4410 output frames play a tenth of a second of the stream at its own rate.
            RunCarStream();
            AudioManualAdvance(4410, nullptr);
            int play = 0;
            ASSERT_EQ(AudioGetPosition(CarStreamBuffer, &play, nullptr), 0);
            // The position is in bytes, 4 to a 16-bit stereo frame. At 11025 a tenth of a second
            // is 1102.5 frames, and both sides come to 1102.
            EXPECT_EQ(play / 4, c.rate / 10) << "game speed " << c.speed;
        }
        EXPECT_TRUE(SoundMessageTexts().empty()) << "no stream is no failure";
        SoundShutdown();
        EXPECT_EQ(CarStreamBuffer, nullptr);
        EXPECT_EQ(CarStreamRunning, 0);
    }
}

TEST_F(SoundTest, NineInterfaceSoundsInOneBlockPlayEight)
{
    SetTestSample(SND_BUTTON_CLICK, 1000, false, [](int) { return 1000; });
    SoundInit();
    RunCarStream();
    for (int i = 0; i < 9; i++)
        PlayUiSample(SND_BUTTON_CLICK);
    EXPECT_EQ(UiVoiceCount, 8);
    // QueueSampleVoice returns the slot it filled, counted from 0. With all eight taken it returns
    // 8, which is no valid slot.
    EXPECT_EQ(QueueSampleVoice(SND_BUTTON_CLICK), 8) << "a full queue adds nothing";
    EXPECT_EQ(UiVoiceCount, 8);
    std::vector<float> block(SOUND_BLOCK_FRAMES * 2, 0.0f);
    VoicesMix(block.data());
    // At the default setting of 10 the gain is about 0.247, so one voice gives about 164.9 and
    // eight about 1319.
    const float one = 1000 * InterfaceGain * 0.667f;
    EXPECT_NEAR(block[0], 8 * one, 0.01f);
    EXPECT_NEAR(block[1], 8 * one, 0.01f) << "a mono voice sounds on both sides";
    CarStreamStop();
    EXPECT_EQ(UiVoiceCount, 0) << "stopping the stream drops the voices";
    EXPECT_EQ(CarStreamRunning, 0);
}

// A voice plays its sample across blocks from where it stopped and leaves the queue at its
// end; the last voice takes the slot of one that ends.
TEST_F(SoundTest, VoicesMixAcrossBlocksAndEnd)
{
    // Both lengths are chosen against the 441-frame block: 500 frames end 59 into the second
    // block, and 1000 end 118 into the third.
    SetTestSample(SND_WIN_RACE, 500, true, [](int i) { return i; });
    SetTestSample(SND_FINISH_RACE, 1000, false, [](int) { return 100; });
    SoundInit();
    RunCarStream();
    EXPECT_EQ(QueueSampleVoice(SND_WIN_RACE), 0);
    EXPECT_EQ(QueueSampleVoice(SND_FINISH_RACE), 1);
    const float g = InterfaceGain * 0.667f;
    std::vector<float> block(SOUND_BLOCK_FRAMES * 2, 0.0f);
    VoicesMix(block.data());
    // Frame 3 holds 3 and -3 from the stereo voice plus 100 from the mono one: 103 on the left and
    // 97 on the right, before the gain.
    EXPECT_NEAR(block[2 * 3], (3 + 100) * g, 1e-3f);
    EXPECT_NEAR(block[2 * 3 + 1], (-3 + 100) * g, 1e-3f) << "the stereo right value";
    EXPECT_EQ(UiVoiceCount, 2);
    // Zeroed before the next mix, so that nothing from the last block can count towards the sums.
    std::fill(block.begin(), block.end(), 0.0f);
    VoicesMix(block.data());
    // The stereo voice has 59 frames left, then the mono one alone.
    EXPECT_NEAR(block[0], (441 + 100) * g, 1e-3f);
    EXPECT_NEAR(block[2 * 58], (499 + 100) * g, 1e-3f);
    EXPECT_NEAR(block[2 * 59], 100 * g, 1e-3f);
    ASSERT_EQ(UiVoiceCount, 1);
    // The stereo voice in slot 0 has ended, so the mono voice has moved there from slot 1 and kept
    // its place: two blocks of 441 make 882.
    EXPECT_EQ(UiVoices[0].wave, &Samples[SND_FINISH_RACE]);
    EXPECT_EQ(UiVoices[0].position, 882);
    std::fill(block.begin(), block.end(), 0.0f);
    VoicesMix(block.data());
    // 1000 - 882 leaves 118 frames, so 117 is the last one that sounds and 118 is silent.
    EXPECT_NEAR(block[2 * 117], 100 * g, 1e-3f);
    EXPECT_EQ(block[2 * 118], 0.0f);
    EXPECT_EQ(UiVoiceCount, 0);
}

TEST_F(SoundTest, InterfaceSoundPlaysItsBufferWithoutTheStream)
{
    // At 20 the gain is exactly 1, so the output can be compared with the sample's own values.
    beepsSetting = 20;
    SetSoundVolume();
    SetTestSample(SND_ERROR, 100, true, [](int i) { return 100 + i; });
    SoundInit();
    ASSERT_EQ(SoundState, 1);
    PlayUiSample(SND_ERROR);
    EXPECT_EQ(UiVoiceCount, 0);
    // Filled with ones, so that the zeros checked below must have been written by the output. The
    // 120 frames after the lead hold the 100-frame sound and 20 of silence.
    std::vector<int16_t> out((2205 + 120) * 2, 1);
    AudioManualAdvance(2205 + 120, out.data());
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2 * 2204], 0) << "50 ms of silence lead the sound";
    EXPECT_EQ(out[2 * 2205], 100);
    EXPECT_EQ(out[2 * 2205 + 1], -100);
    EXPECT_EQ(out[2 * (2205 + 99)], 199);
    EXPECT_EQ(out[2 * (2205 + 100)], 0) << "played once";
    // The gain is baked into the buffer: a lower volume needs the buffers made again.
    beepsSetting = 0;
    SetSoundVolume();
    SampleBuffersRelease();
    SampleBuffersCreate();
    PlayUiSample(SND_ERROR);
    AudioManualAdvance(2205 + 120, out.data());
    // 199 * 0.06109855 is about 12.16, which rounds to 12.
    EXPECT_EQ(out[2 * (2205 + 99)], int16_t(std::lround(199 * 0.06109855f)));
}

TEST_F(SoundTest, InterfaceSoundsThatAreNotPlayed)
{
    SetTestSample(SND_SYS_MESSAGE, 10, false, [](int) { return 1; });
    // Filled so that the refusal of sample 5 below cannot be put down to an empty wave.
    SetTestSample(SND_WIN_RACE, 10, false, [](int) { return 1; });
    PlayUiSample(SND_SYS_MESSAGE);  // sound off: nothing at all
    SoundInit();
    RunCarStream();
    PlayUiSample(-1);
    PlayUiSample(5);  // not an interface sound
    // A filter of 2 keeps the system message's sound from being queued; back at 0 the same call is
    // stopped by the replay hook alone.
    MessageFilter = 2;
    PlayUiSample(SND_SYS_MESSAGE);
    EXPECT_EQ(UiVoiceCount, 0);
    MessageFilter = 0;
    MessageHooks.replaySeeking = [] { return 1; };
    PlayUiSample(SND_SYS_MESSAGE);
    // TearDown does not reset the message hooks, so the test must clear this one itself.
    MessageHooks.replaySeeking = nullptr;
    EXPECT_EQ(UiVoiceCount, 0);
    PlayUiSample(SND_SYS_MESSAGE);
    EXPECT_EQ(UiVoiceCount, 1);
    EXPECT_EQ(QueueSampleVoice(SND_WIN_RACE), 1) << "the race record queues sample 5";
    EXPECT_EQ(UiVoiceCount, 2);
    // An empty sample (its file failed) takes a voice for one block and ends silent; the two
    // 10-frame samples end in the same block.
    PlayUiSample(SND_MESSAGE);
    EXPECT_EQ(UiVoiceCount, 3);
    std::vector<float> block(SOUND_BLOCK_FRAMES * 2, 0.0f);
    VoicesMix(block.data());
    EXPECT_EQ(UiVoiceCount, 0);
    // Two samples of value 1 give 2 * 0.247 * 0.667, about 0.33; the empty voice adds nothing.
    EXPECT_NEAR(block[0], 2 * InterfaceGain * 0.667f, 1e-5f);
    EXPECT_EQ(block[2 * 10], 0.0f);
}

// The samples' files are read by the WAV reader; every one that fails stays empty and the rest
// of the table loads.
TEST_F(SoundTest, SamplesThatFailStayEmpty)
{
    // Filled first, to show that a failed load also clears what the entry held before.
    SetTestSample(SND_ROAD, 10, false, [](int) { return 7; });
    SamplesLoad();
    for (int i = 0; i < SAMPLE_COUNT; i++) {
        EXPECT_EQ(Samples[i].count, 0) << SampleNames[i];
        EXPECT_EQ(Samples[i].samples, nullptr) << SampleNames[i];
    }
    EXPECT_STREQ(SampleNames[SND_ROAD], "Road");
    EXPECT_STREQ(SampleNames[SAMPLE_COUNT - 1], "Horn5");
    // Sound still starts, with no interface buffers to play.
    SoundInit();
    EXPECT_EQ(SoundState, 1);
    PlayUiSample(SND_BUTTON_CLICK);
    EXPECT_TRUE(SoundMessageTexts().empty());
}

// A folder whose Road.wav is missing: sample 7 stays empty, the other 22 load (the one-shots
// keep their two channels, the loops are mixed down to one).
TEST_F(SoundTest, AMissingRoadWaveLeavesOnlyItsSampleEmpty)
{
    namespace fs = std::filesystem;
    const fs::path saved = fs::current_path();
    // The process id in the name keeps test runs at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("zynsamples" + std::to_string(getpid()));
    fs::create_directories(folder / "data" / "sound");
    const std::vector<int16_t> frames(200, 1000);  // 100 stereo or 200 mono frames
    for (int i = 0; i < SAMPLE_COUNT; i++) {
        if (i == SND_ROAD)
            continue;
        const std::string path = (folder / "data" / "sound" / SampleNames[i]).string() + ".wav";
        ASSERT_EQ(WriteWavFile(nullptr, path.c_str(), 100, 2, frames.data()), 1) << path;
    }
    // SamplesLoad looks for its files relative to the working directory, so the test enters the
    // folder for the load alone and is back before the folder is removed.
    fs::current_path(folder);
    SamplesLoad();
    fs::current_path(saved);
    fs::remove_all(folder);
    for (int i = 0; i < SAMPLE_COUNT; i++) {
        if (i == SND_ROAD) {
            EXPECT_EQ(Samples[i].count, 0);
            EXPECT_EQ(Samples[i].samples, nullptr);
            continue;
        }
        // Entries before SND_ROAD are the one-shots. The same 100-frame file gives them 200 values
        // in two channels, and gives a loop 100 in one.
        const bool oneShot = i < SND_ROAD;
        EXPECT_EQ(Samples[i].stereo, oneShot ? 1 : 0) << SampleNames[i];
        EXPECT_EQ(Samples[i].count, oneShot ? 200 : 100) << SampleNames[i];
    }
}

TEST_F(SoundTest, FailingCallsShowTheirLineAndTurnSoundOff)
{
    struct Case {
        // The field after is how many calls of that kind succeed first: 0, 1 and 2 fail the first,
        // second and third buffer creation. Only the third, for a sample's buffer, leaves sound
        // on.
        int call, after, code;
        const char* line;
        int stateAfter;
    } cases[] = {
        {AUDIO_CALL_ACQUIRE, 0, -1, "No sound (SetCooperativeLevel:I -1)", 0},
        {AUDIO_CALL_CREATE, 0, -3, "No sound (CreateSoundBuffer:M -3)", 0},
        {AUDIO_CALL_CREATE, 1, -3, "No sound (CreateSoundBuffer:C -3)", 0},
        {AUDIO_CALL_CREATE, 2, -3, "Sound error (CreateSoundBuffer:S -3)", 1},
        {AUDIO_CALL_LOCK, 0, -4, "No sound (Lock:S -4)", 0},
        {AUDIO_CALL_UNLOCK, 0, -5, "No sound (Unlock:S -5)", 0},
    };
    // At least one sample needs data, or no sample buffer would be created, locked and unlocked.
    SetTestSample(SND_BUTTON_CLICK, 10, false, [](int) { return 1; });
    for (const Case& c : cases) {
        ClearMessages();
        CurrentMessageCount = 0;
        // The code comes before the count here, the other way round from the fields of Case.
        AudioInjectFailure(c.call, c.code, c.after);
        SoundInit();
        EXPECT_EQ(SoundState, c.stateAfter) << c.line;
        const std::vector<std::string> lines = SoundMessageTexts();
        ASSERT_EQ(lines.size(), 1u) << c.line;
        EXPECT_EQ(lines[0], c.line);
        EXPECT_EQ(CurrentMessages[0].colour, MSG_COLOUR_ERROR);
        // A failure that turns sound off must also undo what was already made, so no buffer and no
        // open output may remain.
        if (c.stateAfter == 0) {
            EXPECT_EQ(MusicBuffer, nullptr);
            EXPECT_EQ(CarStreamBuffer, nullptr);
            EXPECT_FALSE(AudioIsOpen());
        }
        SoundShutdown();
        AudioInjectFailure(AUDIO_CALL_COUNT, 0);
    }
}

TEST_F(SoundTest, FailingStreamCallsTurnSoundOff)
{
    // Sound starts cleanly first, so the failure armed below meets the Play call.
    SoundInit();
    ASSERT_EQ(SoundState, 1);
    AudioInjectFailure(AUDIO_CALL_PLAY, -6);
    EXPECT_EQ(ClearAndPlayBuffer(CarStreamBuffer, CAR_STREAM_FRAMES, 1, 1), 0);
    EXPECT_EQ(SoundState, 0);
    ASSERT_EQ(SoundMessageTexts().size(), 1u);
    EXPECT_EQ(SoundMessageTexts()[0], "No sound (Play:Z -6)");
    // Only the first failure speaks: sound is already off.
    SoundFail("Lock:P", -1);
    EXPECT_EQ(SoundMessageTexts().size(), 1u);
}

TEST_F(SoundTest, NoDeviceRunsSilentAndSaysSoOnce)
{
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2; i++) {
        // Armed again on each pass, so that both starts find no device.
        AudioInjectFailure(AUDIO_CALL_OPEN, -1);
        SoundInit();
        EXPECT_EQ(SoundState, 0);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("without sound"), std::string::npos) << said;
    // The first and last match are at the same place only if the text appears once.
    EXPECT_EQ(said.find("without sound"), said.rfind("without sound")) << said;
    EXPECT_TRUE(SoundMessageTexts().empty()) << "no device is no error";
    PlayUiSample(SND_BUTTON_CLICK);
}

// SoundStartup and SoundFinal bracket the music window as well as the output, while SoundRestart
// in between leaves sound on with a car stream buffer ready but not running.
TEST_F(SoundTest, StartupRestartAndFinal)
{
    SoundStartup();
    ASSERT_NE(MusicWindow, nullptr);
    EXPECT_EQ(SoundState, 1);
    ASSERT_NE(MusicBuffer, nullptr);
    ASSERT_EQ(ClearAndPlayBuffer(MusicBuffer, MUSIC_BUFFER_FRAMES, 1, 1), 1);
    EXPECT_TRUE(AudioIsPlaying(MusicBuffer));
    RunCarStream();
    SoundRestart();
    EXPECT_EQ(SoundState, 1);
    EXPECT_EQ(CarStreamRunning, 0) << "a restart stops the stream";
    EXPECT_NE(CarStreamBuffer, nullptr);
    SoundFinal();
    EXPECT_EQ(SoundState, 0);
    EXPECT_EQ(MusicWindow, nullptr);
    EXPECT_EQ(MusicBuffer, nullptr);
    EXPECT_FALSE(AudioIsOpen());
}
