// The car sound model: the engine's firing frequency by its spectrum, loudness against
// throttle, silent cars, horns, distance and doppler, tyre weights and one-shot waves.
#include "sound/carsound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "common/fft.h"
#include "physics/car.h"
#include "physics/carclass.h"
#include "physics/engine.h"
#include "zyndata/engine_file.h"

namespace {

constexpr double CS_RATE = 44100.0;
constexpr double CS_PI = 3.14159265358979323846;

// Magnitude spectrum of a Hann-windowed signal (power-of-two length).
std::vector<double> CsSpectrum(const std::vector<float>& x)
{
    size_t n = x.size();
    std::vector<std::complex<double>> a(n);
    double mean = 0.0;
    for (float v : x)
        mean += v;
    mean /= double(n);
    for (size_t i = 0; i < n; i++) {
        double w = 0.5 - 0.5 * std::cos(2.0 * CS_PI * double(i) / double(n));
        a[i] = (x[i] - mean) * w;
    }
    TestFft(a);
    std::vector<double> mag(n / 2);
    for (size_t i = 0; i < n / 2; i++)
        mag[i] = std::abs(a[i]);
    return mag;
}

// |DFT| of the windowed signal at any frequency.
double CsDftAt(const std::vector<float>& x, double hz)
{
    size_t n = x.size();
    double re = 0.0, im = 0.0, step = 2.0 * CS_PI * hz / CS_RATE;
    for (size_t i = 0; i < n; i++) {
        double w = 0.5 - 0.5 * std::cos(2.0 * CS_PI * double(i) / double(n));
        re += x[i] * w * std::cos(step * double(i));
        im -= x[i] * w * std::sin(step * double(i));
    }
    return std::hypot(re, im);
}

// The strongest line of the spectrum over 20..1500 Hz, refined to a twentieth of a bin by
// the exact DFT around it.
double CsFundamental(const std::vector<float>& x)
{
    std::vector<double> mag = CsSpectrum(x);
    double bin = CS_RATE / double(x.size());
    size_t lo = size_t(20.0 / bin), hi = size_t(1500.0 / bin);
    size_t best = std::max_element(mag.begin() + long(lo), mag.begin() + long(hi)) - mag.begin();
    double f0 = double(best) * bin, bestF = f0, bestMag = -1.0;
    for (double f = f0 - bin; f <= f0 + bin; f += bin / 20.0) {
        double m = CsDftAt(x, f);
        if (m > bestMag) {
            bestMag = m;
            bestF = f;
        }
    }
    return bestF;
}

double CsRms(const std::vector<float>& x)
{
    double s = 0.0;
    for (float v : x)
        s += double(v) * v;
    return x.empty() ? 0.0 : std::sqrt(s / double(x.size()));
}

// Firing orders as the engine set-up gives them.
void CsFiring(EngineRecord& e)
{
    static const uint8_t f4[] = {1, 3, 4, 2}, f8v[] = {1, 8, 5, 4, 7, 2, 3, 6};
    for (int k = 0; k < 12; k++)
        e.FiringOrder[k] = uint8_t(k);
    if (e.Cylinders == 4)
        std::copy(f4, f4 + 4, e.FiringOrder);
    if (e.Cylinders == 8)
        std::copy(f8v, f8v + 8, e.FiringOrder);
}

// One car of the default data (its engine record with sound and waves) and its sound.
struct CsCar {
    EngineRecord engine;
    CarSoundState state;
    CarSoundInput in;
    explicit CsCar(int model)
    {
        DefaultEngine(model, engine);
        CsFiring(engine);
        MixerChannelsInit(state);
        CarSoundInputInit(in);
        in.Cylinders = engine.Cylinders;
        in.TwoBank = engine.Layout != LAYOUT_INLINE;
        std::copy(engine.FiringOrder, engine.FiringOrder + 12, in.FiringOrder);
        in.Turbo = (engine.Flags & ENGINE_TURBO) ? 1 : 0;
        in.RefSpeed = engine.RevLimit;  // what the car reads when no power scan ran
        in.RefTorque = 200.0f;
        in.Mass = 1200.0f;
        in.Forward = {0.0f, 1.0f, 0.0f};
    }
    ~CsCar() { EngineRecordFree(engine); }
    void Run(float rpm, float throttle)
    {
        float w = rpm * float(2.0 * CS_PI / 60.0);
        in.EngineSpeed = w;
        in.Throttle = throttle;
        in.EngineTorque = throttle * in.RefTorque;
        in.EnginePower = in.EngineTorque * w;
    }
    // frames of sound after warm blocks of settling; left and right interleaved.
    std::vector<float> Render(int warm, int blocks, int inCar = 0, int viewKind = 1)
    {
        std::vector<float> out;
        std::vector<float> main(2 * CAR_SOUND_FRAMES), dry(2 * CAR_SOUND_FRAMES);
        for (int b = 0; b < warm + blocks; b++) {
            std::fill(main.begin(), main.end(), 0.0f);
            std::fill(dry.begin(), dry.end(), 0.0f);
            SoundVoiceCount = 0;
            UpdateCarSounds(state, in, engine.Sound, SoundListener, CAR_SOUND_FRAMES, inCar,
                            viewKind, 0, main.data(), dry.data());
            if (b >= warm)
                for (int i = 0; i < 2 * CAR_SOUND_FRAMES; i++)
                    out.push_back(main[size_t(i)] + dry[size_t(i)]);
        }
        return out;
    }
};

// Left and right summed: what a listener in the car hears of both banks.
std::vector<float> CsMono(const std::vector<float>& stereo, size_t n)
{
    std::vector<float> m(n);
    for (size_t i = 0; i < n; i++)
        m[i] = stereo[2 * i] + stereo[2 * i + 1];
    return m;
}

std::vector<float> CsLeft(const std::vector<float>& stereo, size_t n)
{
    std::vector<float> l(n);
    for (size_t i = 0; i < n; i++)
        l[i] = stereo[2 * i];
    return l;
}

// Test samples in every slot of the sample table, restored afterwards.
struct CsSamples {
    SampleWave saved[SAMPLE_COUNT];
    std::vector<int16_t> data[SAMPLE_COUNT];
    CsSamples()
    {
        for (int k = 0; k < SAMPLE_COUNT; k++) {
            saved[k] = Samples[k];
            data[k].resize(4410);
            for (size_t i = 0; i < data[k].size(); i++)  // a tone of its own per slot
                data[k][i] = int16_t(
                    8000.0 * std::sin(2.0 * CS_PI * (200.0 + 50.0 * k) * double(i) / CS_RATE));
            Samples[k] = {0, int(data[k].size()), data[k].data()};
        }
    }
    ~CsSamples()
    {
        for (int k = 0; k < SAMPLE_COUNT; k++)
            Samples[k] = saved[k];
    }
};

void CsWriteWav(const std::string& path, const std::vector<float>& stereo)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    uint32_t bytes = uint32_t(stereo.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    for (float v : stereo) {
        float c = std::max(-32767.0f, std::min(32767.0f, v));
        u16(uint16_t(int16_t(std::lround(c))));
    }
    std::fclose(f);
}

}  // namespace

// A four-cylinder (model 3) and a V8 (model 11) at three engine speeds, heard in the car: the
// strongest line sits at rpm / 60 x cylinders / 2. The cylinders fire alike here (unevenness
// 0): uneven cylinders add lines at multiples of the engine cycle (rpm / 120), and near the
// pipes' resonance those outgrow the firing line of a fast V8. (Outside, the far bank of a V
// engine arrives 16 samples late, which brings out half the firing rate too.)
TEST(CarSoundEngine, FiringFrequencyBySpectrum)
{
    struct Case {
        int model;
        int cylinders;
        float rpm;
    };
    const Case cases[] = {{3, 4, 1500.0f},  {3, 4, 4000.0f},  {3, 4, 7000.0f},
                          {11, 8, 1500.0f}, {11, 8, 4000.0f}, {11, 8, 7000.0f}};
    for (const Case& c : cases) {
        CsCar car(c.model);
        ASSERT_EQ(car.in.Cylinders, c.cylinders);
        car.engine.Sound.Params[ESP_UNEVENNESS] = 0.0f;
        car.Run(c.rpm, 0.8f);
        std::vector<float> s = car.Render(20, 75, 1, 0);  // 33075 frames
        std::vector<float> left = CsMono(s, 32768);
        double expect = c.rpm / 60.0 * c.cylinders / 2.0;
        double found = CsFundamental(left);
        std::printf("model %2d %2d cyl %5.0f rpm: firing %7.2f Hz, found %7.2f Hz, rms %.0f\n",
                    c.model, c.cylinders, double(c.rpm), expect, found, CsRms(left));
        EXPECT_NEAR(found, expect, expect * 0.02) << "model " << c.model << " rpm " << c.rpm;
    }
}

// At fixed engine speed the engine gets louder with the throttle (load); a silent car adds
// nothing at all.
TEST(CarSoundEngine, LoudnessFollowsThrottle)
{
    CsCar car(3);
    double last = -1.0;
    std::printf("throttle  rms (4000 rpm)\n");
    for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        car.Run(4000.0f, t);
        double rms = CsRms(car.Render(20, 40));
        std::printf("%5.2f  %9.1f\n", double(t), rms);
        EXPECT_GT(rms, last * 1.05) << "throttle " << t;
        last = rms;
    }
    EXPECT_GT(last, 100.0);

    CsCar quiet(3);
    quiet.Run(4000.0f, 1.0f);
    quiet.in.Silent = 1;
    quiet.in.Horn = 2;
    std::vector<float> s = quiet.Render(0, 10);
    EXPECT_EQ(CsRms(s), 0.0);
}

// A horn number plays its own channel; a change of horn restarts the new one at its start
// while the old one fades out over one block.
TEST(CarSoundChannels, HornPlaysItsChannel)
{
    CsSamples samples;
    CsCar car(3);  // engine off: only the horn sounds
    car.in.Horn = 2;
    std::vector<float> s = car.Render(0, 3);
    EXPECT_GT(CsRms(s), 100.0);
    for (int h = 1; h <= 5; h++)
        EXPECT_EQ(car.state.Loops[CH_WIND + h].GainL > 0.0f, h == 2) << "horn " << h;
    // 3 x 441 frames played: the position moved on from 0.
    EXPECT_EQ(car.state.Loops[CH_HORN1 + 1].Pos, 3 * CAR_SOUND_FRAMES);

    car.in.Horn = 3;
    car.Render(0, 1);
    EXPECT_EQ(car.state.Loops[CH_HORN1 + 2].Pos, CAR_SOUND_FRAMES);  // restarted at 0
    EXPECT_EQ(car.state.Loops[CH_HORN1 + 1].GainL, 0.0f);            // faded out
    EXPECT_GT(car.state.Loops[CH_HORN1 + 2].GainL, 0.0f);

    car.in.Horn = 0;
    car.Render(0, 1);
    car.in.Horn = 3;  // a new press of the same horn restarts it
    car.Render(0, 1);
    EXPECT_EQ(car.state.Loops[CH_HORN1 + 2].Pos, CAR_SOUND_FRAMES);
}

// Distance: 22 m is ten times quieter than 2.2 m; view kind 2 keeps full gain up to 12 m.
// Doppler: a car closing at 30 m/s plays 330 / 300 = 1.1 times higher.
TEST(CarSoundChannels, DistanceAndDoppler)
{
    CsSamples samples;
    struct Case {
        float distance;
        int viewKind;
        float gain;  // of the horn's left target: 2 x 0.25 x 0.7 x distance factor
    };
    const Case cases[] = {
        {2.2f, 1, 0.35f}, {22.0f, 1, 0.035f}, {12.0f, 2, 0.35f}, {24.0f, 2, 0.175f}};
    for (const Case& c : cases) {
        CsCar car(3);
        car.in.Horn = 1;
        car.in.Position = {0.0f, c.distance, 0.0f};  // straight ahead of the listener
        car.Render(0, 1, 0, c.viewKind);
        EXPECT_NEAR(car.state.Loops[CH_HORN1].GainL, c.gain, c.gain * 1e-4f)
            << c.distance << " m, view " << c.viewKind;
    }

    CsCar car(3);
    car.Run(3000.0f, 0.8f);  // 100 Hz
    car.in.Position = {0.0f, 5.0f, 0.0f};
    car.in.Velocity = {0.0f, -30.0f, 0.0f};
    double found = CsFundamental(CsLeft(car.Render(20, 75), 32768));
    EXPECT_NEAR(found, 110.0, 110.0 * 0.02);
    car.in.Velocity = {0.0f, -1000.0f, 0.0f};  // closing speed limited to 200 m/s
    found = CsFundamental(CsLeft(car.Render(20, 75), 32768));
    EXPECT_NEAR(found, 100.0 * 330.0 / 130.0, 100.0 * 330.0 / 130.0 * 0.02);
}

// Tyre weights: a heavily loaded road tyre at slip ratio 1.0 plays the pre-skid and the minor
// skid at half weight each; a light one below 0.8 only rolls on the road.
TEST(CarSoundChannels, TyreWeights)
{
    CsSamples samples;
    CsCar car(3);
    car.in.WheelCount = 1;
    float F = car.in.Mass * 9.81f;
    car.in.Wheels[0] = {0, 0, 1.0f, 0.1f, 0.0f, F / 4.0f, 0.0f};
    car.Render(0, 1, 0, 0);
    float pre = car.state.Loops[2 * 2].GainL, minor = car.state.Loops[2 * 1].GainL;
    EXPECT_GT(pre, 0.0f);
    EXPECT_NEAR(pre, minor, pre * 1e-4f);
    EXPECT_EQ(car.state.Loops[2 * 0].GainL, 0.0f);
    EXPECT_EQ(car.state.Loops[2 * 7].GainL, 0.0f);  // no rolling: no road

    CsCar light(3);
    light.in.WheelCount = 1;
    light.in.Wheels[0] = {0, 0, 0.5f, 0.1f, 100.0f, F / 8.0f, 0.0f};
    light.Render(0, 1, 0, 0);
    EXPECT_GT(light.state.Loops[2 * 7].GainL, 0.0f);
    for (int k = 0; k < 7; k++)
        EXPECT_EQ(light.state.Loops[2 * k].GainL, 0.0f) << "kind " << k;
}

// A gear-shift count of 2 plays the shift wave twice, then stops; the starter flag clears
// when its wave ends, at once without a wave.
TEST(CarSoundChannels, OneShotWaves)
{
    CsCar car(3);
    car.in.ShiftCount = 2;
    int shiftLength = int(car.engine.Sound.Waves[6].values.size());
    int blocks = 0;
    while (car.in.ShiftCount > 0 && blocks < 100) {
        car.Render(0, 1, 1, 0);
        blocks++;
    }
    int one = (shiftLength + CAR_SOUND_FRAMES - 1) / CAR_SOUND_FRAMES;
    EXPECT_EQ(car.in.ShiftCount, 0u);
    EXPECT_GE(blocks, 2 * one - 1);
    EXPECT_LE(blocks, 2 * one + 1);

    car.in.Starter = 1;
    blocks = 0;
    while (car.in.Starter && blocks < 1000) {
        car.Render(0, 1, 1, 0);
        blocks++;
    }
    EXPECT_EQ(car.in.Starter, 0);
    EXPECT_GE(blocks, int(car.engine.Sound.Waves[7].values.size()) / CAR_SOUND_FRAMES);

    FreeWaveRecord(car.engine.Sound.Waves[7], true);
    car.in.Starter = 1;
    car.Render(0, 1, 1, 0);
    EXPECT_EQ(car.in.Starter, 0);
}

// Two cars at three speeds written to /tmp for listening (outside the car). Each spectrum is
// an engine's: nearly all energy up to 5 kHz lies on the lines of the engine cycle (rpm / 120
// and its multiples), and the firing line is among the three strongest.
TEST(CarSoundEngine, WavDumpHasEngineHarmonics)
{
    for (int model : {3, 11}) {
        CsCar car(model);
        std::vector<float> all;
        for (float rpm : {1000.0f, 3000.0f, 6000.0f}) {
            car.Run(rpm, 0.7f);
            std::vector<float> s = car.Render(10, 100);
            all.insert(all.end(), s.begin(), s.end());
            std::vector<double> mag = CsSpectrum(CsLeft(s, 32768));
            double bin = CS_RATE / 32768.0, cycle = rpm / 120.0;
            double f0 = cycle * car.in.Cylinders;
            double onLines = 0.0, total = 0.0;
            for (size_t k = size_t(20.0 / bin); k < size_t(5000.0 / bin); k++) {
                double e = mag[k] * mag[k];
                double line = std::round(double(k) * bin / cycle) * cycle;
                total += e;
                if (std::fabs(double(k) * bin - line) <= 2.0 * bin)
                    onLines += e;
            }
            size_t k0 = size_t(std::lround(f0 / bin));
            double firing = std::max({mag[k0 - 1], mag[k0], mag[k0 + 1]});
            int stronger = 0;  // lines of the cycle stronger than the firing line
            for (int h = 1; h * cycle < 5000.0; h++) {
                size_t k = size_t(std::lround(h * cycle / bin));
                if (std::fabs(h * cycle - f0) > bin &&
                    std::max({mag[k - 1], mag[k], mag[k + 1]}) > firing)
                    stronger++;
            }
            std::printf("model %2d %5.0f rpm: firing %6.1f Hz, %.4f of the energy on cycle lines, "
                        "%d lines stronger than the firing line\n",
                        model, double(rpm), f0, onLines / total, stronger);
            EXPECT_GT(onLines / total, 0.95) << "model " << model << " rpm " << rpm;
            EXPECT_LE(stronger, 2) << "model " << model << " rpm " << rpm;
        }
        CsWriteWav("/tmp/carsound_model" + std::to_string(model) + ".wav", all);
    }
}

// The twenty default engines sound different: no two share their sound settings, and at
// 4000 rpm (half throttle) their loudness and brightness spread widely.
TEST(CarSoundEngine, TwentyCarsSoundDifferent)
{
    std::vector<std::vector<float>> params;
    double minCentroid = 1e9, maxCentroid = 0.0;
    for (int model = 0; model < 20; model++) {
        CsCar car(model);
        std::vector<float> p(car.engine.Sound.Params,
                             car.engine.Sound.Params + ENGINE_SOUND_PARAMS);
        p.insert(p.end(), car.engine.Sound.Bytes, car.engine.Sound.Bytes + 3);
        for (const std::vector<float>& q : params)
            EXPECT_NE(p, q) << "model " << model;
        params.push_back(p);
        car.Run(4000.0f, 0.5f);
        std::vector<float> left = CsLeft(car.Render(20, 75), 32768);
        std::vector<double> mag = CsSpectrum(left);
        double num = 0.0, den = 0.0;
        for (size_t k = 1; k < mag.size(); k++) {
            num += double(k) * mag[k] * mag[k];
            den += mag[k] * mag[k];
        }
        double centroid = den > 0.0 ? num / den * CS_RATE / 32768.0 : 0.0;
        minCentroid = std::min(minCentroid, centroid);
        maxCentroid = std::max(maxCentroid, centroid);
        std::printf("model %2d: %2d cyl%s%s, rms %7.0f, spectral centroid %6.0f Hz\n", model,
                    car.in.Cylinders, car.in.TwoBank ? " two banks" : "",
                    car.in.Turbo ? " turbo" : "", CsRms(left), centroid);
    }
    EXPECT_GT(maxCentroid, 1.5 * minCentroid);
}

// The state kept per car: made when the car is first heard, cleared when its step count falls
// (the car was placed again); the car's shift count and starter flag are consumed.
TEST(CarSoundChannels, StateKeptPerCar)
{
    Car car;
    DefaultEngine(3, car.Engine);
    EngineSetup(car.Engine, CarClassTable[car.ClassIndex]);
    car.Engine.EngineSpeed = 400.0f;
    car.Engine.Throttle = 1.0f;
    car.Mass = 1200.0f;
    car.StepCount = 50;
    car.ShiftCount = 1;
    car.CarInputs[CAR_INPUT_HORN] = 3;  // horn 2

    CarSoundInput in;
    CarSoundInputFromCar(car, in);
    EXPECT_EQ(in.Cylinders, 4);
    EXPECT_EQ(in.Horn, 2);
    EXPECT_GT(in.EnginePower, 0.0f);

    std::vector<float> main(2 * CAR_SOUND_FRAMES), dry(2 * CAR_SOUND_FRAMES);
    UpdateCarSounds(car, CAR_SOUND_FRAMES, 0, 1, 0, main.data(), dry.data());
    CarSoundState* s = CarSoundFor(car);
    ASSERT_NE(s, nullptr);
    EXPECT_GT(s->Engine.FiringIndex + s->Engine.GainL, 0.0f);
    EXPECT_EQ(s->LastHorn, 2);
    for (int b = 0; b < 10; b++)
        UpdateCarSounds(car, CAR_SOUND_FRAMES, 0, 1, 0, main.data(), dry.data());
    EXPECT_EQ(car.ShiftCount, 0u);
    EXPECT_GT(CsRms(main), 0.0);

    car.StepCount = 0;  // placed again
    s = CarSoundFor(car);
    EXPECT_EQ(s->LastHorn, 0);
    EXPECT_EQ(s->Engine.GainL, 0.0f);
    CarSoundForget(&car);
}

// Cars freed without being forgotten (races come and go) never stop new cars from being
// heard: past 32 kept cars the one heard longest ago gives its entry up.
TEST(CarSoundChannels, NewCarsAreHeardAfterManyRaces)
{
    std::vector<Car> cars(80);
    for (Car& c : cars)
        ASSERT_NE(CarSoundFor(c), nullptr);
    // The last 32 are kept: hearing one again keeps its state.
    CarSoundState* s = CarSoundFor(cars[79]);
    s->LastHorn = 4;
    for (int i = 48; i < 80; i++)
        CarSoundFor(cars[size_t(i)]);
    EXPECT_EQ(CarSoundFor(cars[79])->LastHorn, 4);
    for (Car& c : cars)
        CarSoundForget(&c);
}
