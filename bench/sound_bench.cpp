// Car sound costs and delay.
//
// BM_CarMixerBlock/N: one 441-frame block (0.01 s) of the car mixer with N cars of the default
// data at full throttle round the listener (2 to 40 m), every layer of the five nearest heard,
// the echo lines on; "core_percent" is the block's time in percent of the 10 ms it plays for.
//
// BM_CarStreamLatency: the delay from the step in which a car's horn is pressed to the first
// frame of the stream that plays it, over the manual output stepped in time with the game
// (the lead of "Sound Delay " 0.1 s and the block granularity; the device's own buffer, 1024
// frames or 23 ms with SDL, comes on top).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "core/gametime.h"
#include "physics/car.h"
#include "physics/carclass.h"
#include "physics/engine.h"
#include "platform/audio/audio.h"
#include "race/racerecord.h"
#include "sound/carmixer.h"
#include "sound/carsound.h"
#include "sound/sound.h"
#include "zyndata/engine_file.h"

namespace {

// A race record with n cars and tone loops in every sample slot.
struct SoundScene {
    RaceRecord race;
    std::vector<std::unique_ptr<Car>> cars;
    std::vector<int16_t> tones[SAMPLE_COUNT];

    explicit SoundScene(int n)
    {
        for (int k = 0; k < SAMPLE_COUNT; k++) {
            tones[k].resize(8820);
            for (size_t i = 0; i < tones[k].size(); i++)
                tones[k][i] = int16_t(6000.0 * std::sin(0.05 * double(k + 3) * double(i)));
            Samples[k] = {0, int(tones[k].size()), tones[k].data()};
        }
        for (int i = 0; i < n; i++) {
            cars.push_back(std::make_unique<Car>());
            Car& c = *cars.back();
            DefaultEngine(i % 20, c.Engine);
            EngineSetup(c.Engine, CarClassTable[c.ClassIndex]);
            c.Engine.EngineSpeed = 650.0f;
            c.Engine.Throttle = 1.0f;
            c.Mass = 1200.0f;
            c.Speed = 40.0f;
            c.StepCount = 10;
            c.Active = 1;
            const float a = float(i) * 2.4f, d = 2.0f + 2.0f * float(i);
            c.Pos = {FxFromFloat(d * std::cos(a)), FxFromFloat(d * std::sin(a)), 0};
            race.Slots[i].Car = &c;
        }
        CurrentRace = &race;
        InitEchoLines();
        SetSoundListener({0, 0, 0}, {0, 0, 0}, MatrixIdentity(), nullptr, 0, 1, 1, 0);
    }
    ~SoundScene()
    {
        for (auto& c : cars) {
            CarSoundForget(c.get());
            EngineRecordFree(c->Engine);
        }
        for (SampleWave& s : Samples)
            s = {};
        CurrentRace = nullptr;
        ResetListener();
    }
};

void BM_CarMixerBlock(benchmark::State& state)
{
    SoundScene scene(int(state.range(0)));
    int16_t block[2 * SOUND_BLOCK_FRAMES];
    for (int i = 0; i < 20; i++)
        MixCarSounds(block);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        MixCarSounds(block);
        benchmark::DoNotOptimize(block);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["core_percent"] = seconds / (double(state.iterations()) * 0.01) * 100.0;
}
BENCHMARK(BM_CarMixerBlock)->Arg(1)->Arg(8)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_CarStreamLatency(benchmark::State& state)
{
    SoundBackend = AUDIO_MANUAL;
    GameSpeed = 1.0f;
    SoundInit();
    double frames = 0.0;
    int runs = 0;
    for (auto _ : state) {
        SoundScene scene(1);
        Car& car = *scene.cars[0];
        car.Engine.Throttle = 0.0f;
        car.Engine.EngineSpeed = 0.0f;
        car.Speed = 0.0f;
        std::vector<int16_t> out(2 * SOUND_BLOCK_FRAMES);
        int pressedAt = -1, heardAt = -1;
        for (int step = 0; step < 100 && heardAt < 0; step++) {
            if (step == 30) {
                car.CarInputs[CAR_INPUT_HORN] = 2;
                pressedAt = step * SOUND_BLOCK_FRAMES;
            }
            StreamSoundBlock(nullptr, 1);
            AudioManualAdvance(SOUND_BLOCK_FRAMES, out.data());
            for (int f = 0; f < SOUND_BLOCK_FRAMES && pressedAt >= 0 && heardAt < 0; f++)
                if (out[size_t(2 * f)] != 0)
                    heardAt = step * SOUND_BLOCK_FRAMES + f;
        }
        if (heardAt >= 0) {
            frames += double(heardAt - pressedAt);
            runs++;
        }
        CarStreamStop();
    }
    SoundFinal();
    state.counters["latency_ms"] = runs ? frames / runs / 44.1 : -1.0;
}
BENCHMARK(BM_CarStreamLatency)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
