// The car mixer and stream: where the blocks go in the looping stream, the echo lines, the
// limiter, the nearest cars and what twenty of them sound like together, and a race's stream
// over the manual output following the throttle.
#include "sound/carmixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/gametime.h"
#include "core/messages.h"
#include "physics/car.h"
#include "physics/carclass.h"
#include "physics/engine.h"
#include "platform/audio/audio.h"
#include "race/racerecord.h"
#include "sound/carsound.h"
#include "sound/sound.h"
#include "sound/volume.h"
#include "track/pathfollow.h"
#include "zyndata/engine_file.h"

namespace {

float mxCarSetting = 20;

// Sound on over the manual output, car volume 20 (gain 1), a race record without cars, the
// echo lines set up and a listener at the origin facing +y.
struct MixerTest : testing::Test {
    RaceRecord race;
    std::vector<std::unique_ptr<Car>> cars;

    void SetUp() override
    {
        SoundBackend = AUDIO_MANUAL;
        GameSpeed = 1.0f;
        mxCarSetting = 20;
        VolumeSettings.car = [] { return mxCarSetting; };
        SetCarVolume();
        SoundInit();
        ASSERT_NE(SoundState, 0);
        CurrentRace = &race;
        InitEchoLines();
        Listen({0, 0, 0}, nullptr, 0, 1);
    }
    void TearDown() override
    {
        for (auto& c : cars)
            CarSoundForget(c.get());
        CurrentRace = nullptr;
        ResetListener();
        SoundFinal();
        VolumeSettings = VolumeSettingTable{};
        GameSpeed = 1.0f;
    }
    void Listen(FxVector at, const Car* car, int inCar, int kind)
    {
        SetSoundListener(at, {0, 0, 0}, MatrixIdentity(), car, inCar, kind, 1, 0);
    }
    // A car of the default data in the next slot at (x, y) metres, its engine at rpm and
    // throttle, facing +y (or -y).
    Car& AddCar(int model, float x, float y, float rpm, float throttle, bool facingBack = false)
    {
        cars.push_back(std::make_unique<Car>());
        Car& c = *cars.back();
        DefaultEngine(model, c.Engine);
        EngineSetup(c.Engine, CarClassTable[c.ClassIndex]);
        c.Engine.EngineSpeed = rpm * 0.10471976f;
        c.Engine.Throttle = throttle;
        c.Mass = 1200.0f;
        c.StepCount = 10;
        c.Active = 1;
        c.Pos = {FxFromFloat(x), FxFromFloat(y), 0};
        if (facingBack) {
            c.Orient.m[0][0] = -1.0f;
            c.Orient.m[1][1] = -1.0f;
        }
        race.Slots[cars.size() - 1].Car = &c;
        return c;
    }
    void RemoveCars()
    {
        for (size_t i = 0; i < cars.size(); i++) {
            CarSoundForget(cars[i].get());
            race.Slots[i].Car = nullptr;
        }
        cars.clear();
    }
    // Blocks of the mixer alone, after warm blocks.
    std::vector<int16_t> Mix(int warm, int blocks)
    {
        std::vector<int16_t> out;
        int16_t block[2 * SOUND_BLOCK_FRAMES];
        for (int b = 0; b < warm + blocks; b++) {
            MixCarSounds(block);
            if (b >= warm)
                out.insert(out.end(), block, block + 2 * SOUND_BLOCK_FRAMES);
        }
        return out;
    }
};

double MxRms(const std::vector<int16_t>& x)
{
    double s = 0.0;
    for (int16_t v : x)
        s += double(v) * v;
    return x.empty() ? 0.0 : std::sqrt(s / double(x.size()));
}

int MxPeak(const std::vector<int16_t>& x)
{
    int peak = 0;
    for (int16_t v : x)
        peak = std::max(peak, std::abs(int(v)));
    return peak;
}

}  // namespace

// With a lead of 0.1 s the stream starts, the first block lands at frame 4851 (an interface
// voice queued then shows where), and while the game steps in time with the output every
// target stays 4411..4851 frames ahead of the play position.
TEST_F(MixerTest, StreamBlocksStayALeadAheadOfThePlayPosition)
{
    std::vector<int16_t> click(2000, 1000);
    SampleWave saved = Samples[SND_BUTTON_CLICK];
    Samples[SND_BUTTON_CLICK] = {0, int(click.size()), click.data()};

    StreamSoundBlock(nullptr, 1);
    ASSERT_EQ(CarSoundRunning(), 1);
    EXPECT_EQ(CarStreamWrite, 4851);
    PlayUiSample(SND_BUTTON_CLICK);
    StreamSoundBlock(nullptr, 1);  // the target equals the cursor: one block is written
    EXPECT_EQ(CarStreamWrite, 4851 + 441);
    std::vector<int16_t> out(2 * 6000);
    AudioManualAdvance(6000, out.data());
    int first = -1;
    for (int f = 0; f < 6000 && first < 0; f++)
        if (out[size_t(2 * f)] != 0)
            first = f;
    EXPECT_EQ(first, 4851);

    int lowest = CAR_STREAM_FRAMES, highest = 0;
    for (int step = 0; step < 300; step++) {
        AudioManualAdvance(441, nullptr);
        StreamSoundBlock(nullptr, 1);
        int play = 0, write = 0;
        ASSERT_EQ(AudioGetPosition(CarStreamBuffer, &play, &write), 0);
        const int ahead = (CarStreamWrite - play / 4 + CAR_STREAM_FRAMES) % CAR_STREAM_FRAMES;
        lowest = std::min(lowest, ahead);
        highest = std::max(highest, ahead);
    }
    EXPECT_GE(lowest, 4411);
    EXPECT_LE(highest, 4851);
    Samples[SND_BUTTON_CLICK] = saved;
}

// Steps that run ahead of the output write nothing more until the output catches up; a
// stopped stream starts again with a fresh lead; a game speed of 0.5 makes a new buffer.
TEST_F(MixerTest, StreamWaitsForTheOutputAndRestartsAfterAStop)
{
    StreamSoundBlock(nullptr, 1);
    // At the target already: steps with more to come, or a frame's last step that ran
    // ahead, write nothing; a frame's last step writes one block, and no more until the
    // output moves on.
    StreamSoundBlock(nullptr, 0);
    StreamSoundBlock(nullptr, 2);
    EXPECT_EQ(CarStreamWrite, 4851);
    for (int i = 0; i < 10; i++)
        StreamSoundBlock(nullptr, 1);
    EXPECT_EQ(CarStreamWrite, 4851 + 441);

    CarStreamStop();
    GameSpeed = 0.5f;
    StreamSoundBlock(nullptr, 1);
    EXPECT_EQ(CarSoundRunning(), 1);
    EXPECT_EQ(CarStreamSpeed, 0.5f);
    EXPECT_EQ(CarStreamWrite, 4851);

    GameSpeed = 2.0f;  // outside 0.24..1.01: nothing happens
    const int before = CarStreamWrite;
    AudioManualAdvance(2000, nullptr);
    StreamSoundBlock(nullptr, 1);
    EXPECT_EQ(CarStreamWrite, before);
}

TEST(CarMixer, EchoLineDelaysAreTheRoundTripsOfTheirDistances)
{
    InitEchoLines();
    const int expected[ECHO_LINES] = {486, 885, 1609, 2928, 5327, 9690, 17629, 32073};
    for (int k = 0; k < ECHO_LINES; k++) {
        EXPECT_EQ(EchoLines[k].Length, expected[k]) << "line " << k;
        EXPECT_EQ(EchoLines[k].GainL, 0.2f);
    }
    ResetListener();
}

// x = (sum) / 32767 limited to -1..1, then x (1.5 V - 0.5 V x^2) with V = gain x 32767.
TEST(CarMixer, SoftLimiter)
{
    struct Case {
        float sum, gain;
        int expected, clipped;
    } cases[] = {
        {32767.0f, 1.0f, 32767, 0}, {40000.0f, 1.0f, 32767, 1}, {-40000.0f, 0.5f, -16384, 1},
        {16383.5f, 1.0f, 22527, 0}, {0.0f, 1.0f, 0, 0},         {40000.0f, 0.5f, 16384, 1},
        {1e9f, 1.0f, 32767, 1},
    };
    for (const Case& c : cases) {
        int clipped = 0;
        EXPECT_EQ(SoftLimit(c.sum, c.gain, clipped), c.expected) << c.sum << " at " << c.gain;
        EXPECT_EQ(clipped, c.clipped) << c.sum;
    }
}

// The echo gains from the road: no reflections leave every line silent; a wall on the left
// only reaches the left gain of a listener facing down the road and the right one of a
// listener looking back up it.
TEST(CarMixer, EchoGainsFollowTheWallsAndTheListenersHeading)
{
    InitEchoLines();
    FollowerEcho road;
    road.Left = -5.0f;
    road.Right = 5.0f;
    EchoGainsFromRoad(&road, MatrixIdentity(), 0.5f);
    for (const EchoLine& line : EchoLines) {
        EXPECT_EQ(line.GainL + line.StepL, 0.0f);
        EXPECT_EQ(line.GainR + line.StepR, 0.0f);
    }

    for (auto& row : road.Table)
        row[2] = 200;  // a wall 6 m to the left of every row
    EchoGainsFromRoad(&road, MatrixIdentity(), 0.5f);
    const float target = 200 * 1.5f * 0.008f;
    EXPECT_NEAR(EchoLines[2].StepL * SOUND_BLOCK_FRAMES, target, 1e-4f);
    EXPECT_EQ(EchoLines[2].GainR, 0.0f);
    EXPECT_EQ(EchoLines[0].GainL, 0.0f);

    Matrix3 back = MatrixIdentity();
    back.m[0][0] = back.m[1][1] = -1.0f;
    InitEchoLines();
    EchoGainsFromRoad(&road, back, 0.5f);
    EXPECT_EQ(EchoLines[2].GainL, 0.0f);
    EXPECT_NEAR(EchoLines[2].StepR * SOUND_BLOCK_FRAMES, target - 0.2f, 1e-4f);
    ResetListener();
}

// The reflection table of a road: a row near a barrier hears it at the short distances on
// that side only; the far side arrives at longer distances and fainter.
TEST(CarMixer, EchoTableOfARoadHearsTheNearBarrierFirst)
{
    uint8_t table[ECHO_ROWS][2 * ECHO_DISTANCES];
    EchoTableForLimits(-6.0f, 6.0f, table);
    // Row 0 stands 0.4 m inside the left edge: its left barrier is 2.4 m away (between the
    // first and second distances), its right one 13.6 m away (between the fourth and fifth).
    EXPECT_GT(table[0][0] + table[0][1], 0);
    EXPECT_EQ(table[0][5] + table[0][6] + table[0][7], 0);
    EXPECT_EQ(table[0][ECHO_DISTANCES + 0], 0);
    EXPECT_GT(table[0][ECHO_DISTANCES + 3] + table[0][ECHO_DISTANCES + 4], 0);
    int nearSum = 0, farSum = 0;
    for (int j = 0; j < ECHO_DISTANCES; j++) {
        nearSum += table[0][j];
        farSum += table[0][ECHO_DISTANCES + j];
    }
    EXPECT_GT(nearSum, farSum);
    // The table is symmetric about the road's centre.
    for (int j = 0; j < ECHO_DISTANCES; j++)
        EXPECT_EQ(table[0][j], table[7][ECHO_DISTANCES + j]);
}

// The nearest cars come first and only five are heard: a sixth car farther away changes
// nothing of the output; the listener's own car leads the list wherever it stands.
TEST_F(MixerTest, TheNearestFiveCarsAreMixed)
{
    for (int i = 0; i < 5; i++)
        AddCar(3, 3.0f + 2.0f * float(i), 0.0f, 3000.0f, 0.5f);
    SoundRandomSeed(1);
    std::vector<int16_t> five = Mix(10, 20);
    RemoveCars();
    for (int i = 0; i < 5; i++)
        AddCar(3, 3.0f + 2.0f * float(i), 0.0f, 3000.0f, 0.5f);
    Car& far = AddCar(5, 40.0f, 0.0f, 6000.0f, 1.0f);
    InitEchoLines();
    Listen({0, 0, 0}, nullptr, 0, 1);
    SoundRandomSeed(1);
    std::vector<int16_t> six = Mix(10, 20);
    ASSERT_EQ(SoundCarCount, 6);
    EXPECT_EQ(SoundCars[5], &far);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(SoundCars[i], cars[size_t(i)].get());
    EXPECT_EQ(five, six);

    Listen({0, 0, 0}, &far, 1, 1);
    Mix(0, 1);
    EXPECT_EQ(SoundCars[0], &far);
}

// A car whose tail pipe points at the listener (the listener behind it) is louder than the
// same car facing the listener from the same place.
TEST_F(MixerTest, ACarIsLouderFromBehindItsExhaust)
{
    AddCar(3, 0.0f, 8.0f, 4000.0f, 1.0f);  // facing +y: its exhaust towards the listener
    const double behind = MxRms(Mix(10, 40));
    RemoveCars();
    AddCar(3, 0.0f, 8.0f, 4000.0f, 1.0f, true);
    InitEchoLines();
    Listen({0, 0, 0}, nullptr, 0, 1);
    const double front = MxRms(Mix(10, 40));
    std::printf("8 m away: exhaust towards the listener %.0f, away %.0f\n", behind, front);
    EXPECT_GT(behind, front * 1.1);
}

// Twenty cars at full throttle round the listener: loud, the limiter flags what it clips,
// and nothing passes full scale.
TEST_F(MixerTest, TwentyCarsAtFullThrottleStayWithinFullScale)
{
    for (int i = 0; i < 20; i++) {
        const float a = float(i) * 0.31415927f;
        AddCar(i, 2.0f * std::cos(a), 2.0f * std::sin(a), 7000.0f, 1.0f);
    }
    std::vector<int16_t> out = Mix(10, 100);
    std::printf("20 cars at 2 m: rms %.0f, peak %d, clipping %d\n", MxRms(out), MxPeak(out),
                SoundClipping);
    EXPECT_LE(MxPeak(out), 32767);
    EXPECT_GT(MxRms(out), 2000.0);
    EXPECT_EQ(SoundCarCount, 20);
}

// A race over the manual output: one car viewed from the follow camera, its engine at a
// fixed speed, the throttle in steps. The stream that plays grows louder with the throttle.
TEST_F(MixerTest, RaceStreamLoudnessFollowsTheThrottle)
{
    Car& car = AddCar(3, 0.0f, 6.0f, 4000.0f, 0.0f);
    std::printf("throttle  stream rms\n");
    double last = -1.0;
    for (float throttle : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        car.Engine.Throttle = throttle;
        std::vector<int16_t> out(2 * 441), played;
        for (int step = 0; step < 60; step++) {
            // The follow camera (view mode 0) hears its car as its own.
            SetSoundListener({0, 0, 0}, {0, 0, 0}, MatrixIdentity(), &car, 0, 1, 0, 0);
            StreamSoundBlock(nullptr, 1);
            AudioManualAdvance(441, out.data());
            if (step >= 20)  // past the lead and the change of throttle
                played.insert(played.end(), out.begin(), out.end());
        }
        const double rms = MxRms(played);
        std::printf("%5.2f  %9.1f\n", double(throttle), rms);
        EXPECT_GT(rms, last * 1.05) << "throttle " << throttle;
        last = rms;
    }
    EXPECT_GT(last, 300.0);
}
