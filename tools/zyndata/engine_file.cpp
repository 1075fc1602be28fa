#include "zyndata/engine_file.h"

#include <cmath>
#include <cstdint>

#include "core/detmath.h"
#include "physics/engine.h"

namespace {

struct EngineParams {
    float displacement;  // cc
    uint8_t cylinders;
    uint8_t layout;
    bool turbo;
    float maxBoost;   // bar
    float revLimit;   // rad/s
    float peakSpeed;  // peak-speed factor
    float torqueFactor;
};

// One engine per car model, from small road engines through racing engines.
const EngineParams EngineTable[20] = {
    {1400.0f, 4, LAYOUT_INLINE, false, 0.0f, 680.0f, 0.55f, 0.95f},
    {1600.0f, 4, LAYOUT_INLINE, false, 0.0f, 700.0f, 0.55f, 1.0f},
    {1800.0f, 4, LAYOUT_INLINE, true, 0.8f, 680.0f, 0.5f, 0.95f},
    {2000.0f, 4, LAYOUT_INLINE, false, 0.0f, 733.0f, 0.55f, 1.0f},
    {1600.0f, 4, LAYOUT_FLAT, true, 1.2f, 700.0f, 0.5f, 0.9f},
    {2000.0f, 4, LAYOUT_INLINE, true, 1.0f, 720.0f, 0.5f, 1.0f},
    {2500.0f, 6, LAYOUT_V, false, 0.0f, 760.0f, 0.6f, 1.0f},
    {600.0f, 4, LAYOUT_INLINE, false, 0.0f, 1400.0f, 0.75f, 1.0f},
    {3000.0f, 6, LAYOUT_INLINE, true, 1.0f, 740.0f, 0.55f, 1.0f},
    {3600.0f, 6, LAYOUT_FLAT, false, 0.0f, 800.0f, 0.65f, 1.0f},
    {2000.0f, 4, LAYOUT_INLINE, false, 0.0f, 900.0f, 0.75f, 1.05f},
    {3000.0f, 8, LAYOUT_V, false, 0.0f, 1000.0f, 0.75f, 1.0f},
    {2400.0f, 8, LAYOUT_V, false, 0.0f, 1900.0f, 0.85f, 1.0f},
    {4000.0f, 8, LAYOUT_V, false, 0.0f, 720.0f, 0.55f, 1.0f},
    {2200.0f, 4, LAYOUT_INLINE, true, 2.0f, 750.0f, 0.6f, 1.0f},
    {5500.0f, 12, LAYOUT_V, false, 0.0f, 800.0f, 0.6f, 1.0f},
    {1000.0f, 4, LAYOUT_INLINE, false, 0.0f, 1300.0f, 0.75f, 1.0f},
    {5000.0f, 8, LAYOUT_V, true, 1.5f, 780.0f, 0.55f, 1.0f},
    {2400.0f, 8, LAYOUT_V, false, 0.0f, 1900.0f, 0.9f, 1.05f},
    {125.0f, 1, LAYOUT_INLINE, false, 0.0f, 1500.0f, 0.8f, 1.0f},
};

constexpr double RATE = 44100.0;
constexpr double TWO_PI = 6.283185307179586;

// A fixed generator, so the data folder is the same on every build.
struct Noise {
    uint32_t x = 12345;
    double Next()  // -1..1
    {
        x = x * 1664525u + 1013904223u;
        return double(int32_t(x)) / 2147483648.0;
    }
};

float Sample(double v)
{
    if (v > 32767.0)
        v = 32767.0;
    if (v < -32768.0)
        v = -32768.0;
    return float(std::nearbyint(v));
}

void Tone(WaveRecord& w, int n, double hz, double amp)
{
    w.values.resize(size_t(n));
    for (int i = 0; i < n; i++)
        w.values[size_t(i)] = Sample(amp * DetSinD(TWO_PI * hz * i / RATE));
}

// Noise shaped by an envelope that falls as (1 - t)^power over the wave.
void Burst(WaveRecord& w, int n, double amp, int power, uint32_t seed, double smooth)
{
    Noise g;
    g.x = seed;
    w.values.resize(size_t(n));
    double low = 0.0;
    for (int i = 0; i < n; i++) {
        double env = 1.0;
        double t = 1.0 - double(i) / n;
        for (int k = 0; k < power; k++)
            env *= t;
        low += (g.Next() - low) * smooth;  // one-pole low pass
        w.values[size_t(i)] = Sample(amp * env * low);
    }
}

// How each car's engine sounds: the exhaust model's settings and the tones of its waves.
struct EngineVoice {
    float pipeTone;   // 20..50: stiffness of the pipes (higher: shorter, brighter pipes)
    float toneVar;    // 0..1: how far the pipe tone follows load and speed
    float silencers;  // 0.15..0.5: damping of the pipes
    float uneven;     // 0..0.05: how unlike the cylinders fire
    float pulseTone;  // 1..3: speed of the firing pulse
    float offTone;    // 0.1..1: pulse tone left off power
    float offVolume;  // 0.1..1: loudness left off power
    float idleBoost;  // 0..1
    float exhaust;    // 0.5..6: exhaust volume
    float header, collector, tail;  // 0..1: the three outputs of the pipe model
    float pulseHz;                  // ring of the exhaust pulse
    int pulseLength;                // samples of the exhaust pulse
    int whineHz;  // gear whine (a multiple of 100 Hz: the loop holds whole cycles)
    float whineVolume;
    int turboHz;  // turbo whistle (turbo cars, a multiple of 100 Hz)
    float turboVolume;
};

// clang-format off
const EngineVoice Voices[20] = {
    // small road engines: quiet, well silenced
    {36, 0.5f, 0.35f, 0.02f, 1.8f, 0.2f, 0.15f, 0.1f, 1.0f, 0.05f, 0.1f, 1.0f, 90, 420, 1100, 0.6f, 0, 0},
    {38, 0.5f, 0.30f, 0.02f, 2.0f, 0.15f, 0.12f, 0.05f, 1.2f, 0.05f, 0.1f, 1.0f, 95, 400, 1000, 0.7f, 0, 0},
    {40, 0.5f, 0.30f, 0.015f, 2.0f, 0.15f, 0.12f, 0.05f, 1.1f, 0.04f, 0.1f, 1.0f, 100, 400, 1200, 0.7f, 2400, 0.8f},
    {42, 0.5f, 0.25f, 0.02f, 2.2f, 0.12f, 0.1f, 0.0f, 1.3f, 0.05f, 0.1f, 1.0f, 100, 380, 1100, 0.8f, 0, 0},
    // flat-four with turbo: the boxer's uneven rumble
    {34, 0.6f, 0.25f, 0.05f, 1.8f, 0.15f, 0.15f, 0.1f, 1.4f, 0.08f, 0.15f, 1.0f, 80, 460, 1200, 0.8f, 2000, 1.0f},
    {42, 0.5f, 0.28f, 0.02f, 2.1f, 0.12f, 0.1f, 0.0f, 1.2f, 0.05f, 0.1f, 1.0f, 100, 400, 1300, 0.8f, 2600, 1.0f},
    // V6
    {38, 0.5f, 0.30f, 0.03f, 2.0f, 0.15f, 0.12f, 0.05f, 1.3f, 0.04f, 0.12f, 1.0f, 90, 420, 1100, 0.8f, 0, 0},
    // small motorcycle engine: high, open and even
    {50, 0.4f, 0.20f, 0.005f, 2.8f, 0.1f, 0.1f, 0.0f, 1.5f, 0.1f, 0.08f, 0.8f, 160, 250, 1800, 1.0f, 0, 0},
    // straight six with turbo: smooth
    {44, 0.5f, 0.25f, 0.01f, 2.2f, 0.12f, 0.1f, 0.0f, 1.3f, 0.03f, 0.1f, 1.0f, 100, 380, 1400, 0.8f, 2200, 1.1f},
    // flat six
    {40, 0.6f, 0.22f, 0.03f, 2.0f, 0.15f, 0.12f, 0.05f, 1.5f, 0.06f, 0.12f, 1.0f, 85, 440, 1500, 1.0f, 0, 0},
    // racing four: straight-cut gears
    {48, 0.4f, 0.18f, 0.01f, 2.6f, 0.1f, 0.12f, 0.0f, 1.6f, 0.08f, 0.1f, 0.9f, 130, 320, 2000, 1.6f, 0, 0},
    // racing V8s
    {46, 0.4f, 0.20f, 0.01f, 2.4f, 0.1f, 0.12f, 0.0f, 1.7f, 0.05f, 0.12f, 1.0f, 120, 340, 2100, 1.6f, 0, 0},
    {50, 0.3f, 0.15f, 0.0f, 3.0f, 0.1f, 0.1f, 0.0f, 1.8f, 0.1f, 0.1f, 0.8f, 180, 240, 2800, 1.8f, 0, 0},
    // big low-revving V8: loose, deep and uneven
    {30, 0.6f, 0.30f, 0.05f, 1.6f, 0.2f, 0.2f, 0.2f, 1.8f, 0.02f, 0.15f, 1.0f, 70, 500, 900, 0.7f, 0, 0},
    // four with a big turbo
    {44, 0.5f, 0.22f, 0.02f, 2.3f, 0.12f, 0.1f, 0.0f, 1.4f, 0.05f, 0.1f, 1.0f, 110, 380, 1600, 1.2f, 2800, 1.5f},
    // V12
    {42, 0.4f, 0.20f, 0.005f, 2.4f, 0.12f, 0.1f, 0.0f, 1.6f, 0.04f, 0.1f, 1.0f, 110, 360, 1500, 1.0f, 0, 0},
    // 1000 cc motorcycle engine
    {50, 0.4f, 0.18f, 0.005f, 2.7f, 0.1f, 0.1f, 0.0f, 1.6f, 0.1f, 0.08f, 0.8f, 150, 260, 2200, 1.2f, 0, 0},
    // big V8 with turbos
    {34, 0.5f, 0.30f, 0.04f, 1.8f, 0.15f, 0.15f, 0.1f, 1.6f, 0.03f, 0.15f, 1.0f, 75, 480, 1200, 1.0f, 1800, 1.3f},
    // racing V8, the highest-revving
    {50, 0.35f, 0.15f, 0.002f, 2.9f, 0.1f, 0.1f, 0.0f, 1.8f, 0.1f, 0.1f, 0.8f, 170, 240, 2600, 1.8f, 0, 0},
    // 125 cc single: a buzzing kart
    {50, 0.3f, 0.15f, 0.0f, 3.0f, 0.1f, 0.15f, 0.3f, 1.2f, 0.15f, 0.1f, 0.7f, 220, 200, 2400, 0.8f, 0, 0},
};
// clang-format on

void SetVoice(EngineSoundParams& s, const EngineVoice& v)
{
    float* p = s.Params;
    p[0] = v.pipeTone;
    p[1] = v.toneVar;
    p[2] = v.silencers;
    p[3] = v.uneven;
    p[4] = v.pulseTone;
    p[5] = v.offTone;
    p[6] = v.offVolume;
    p[7] = v.idleBoost;
    p[9] = v.turboVolume > 0.0f ? v.turboVolume : p[9];
    p[14] = v.whineVolume;
    p[22] = v.exhaust;
    p[26] = v.header;
    p[27] = v.collector;
    p[28] = v.tail;
}

void BuildWaves(EngineSoundParams& s, bool turbo, const EngineVoice& v, uint32_t seed)
{
    for (WaveRecord& w : s.Waves) {
        FreeWaveRecord(w, true);
        w.kind = 3;
    }
    // Exhaust pulse: one decaying thump ringing at the car's own pitch, with its octave.
    WaveRecord& pulse = s.Waves[0];
    int n = v.pulseLength;
    pulse.values.resize(size_t(n));
    for (int i = 0; i < n; i++) {
        double t = 1.0 - double(i) / n;
        double ring = DetSinD(TWO_PI * v.pulseHz * i / RATE) +
                      0.3 * DetSinD(TWO_PI * 2.0 * v.pulseHz * i / RATE);
        pulse.values[size_t(i)] = Sample(17000.0 * t * t * t * ring);
    }
    if (turbo) {
        Tone(s.Waves[1], 441, v.turboHz, 5000.0);              // turbo whistle, one 10 ms loop
        Burst(s.Waves[5], 8820, 9000.0, 2, seed + 777u, 0.6);  // dump valve hiss, 0.2 s
    }
    Tone(s.Waves[3], 441, v.whineHz, 4000.0);                // gear whine loop
    Burst(s.Waves[4], 4410, 3000.0, 0, seed + 4242u, 0.15);  // intake roar loop, 0.1 s
    Burst(s.Waves[6], 1323, 12000.0, 4, seed + 99u, 0.5);    // gear shift click, 30 ms
    // Starter: a motor buzz with brush noise, 0.5 s; bigger engines turn slower.
    WaveRecord& starter = s.Waves[7];
    Noise g;
    g.x = seed;
    double buzz = 14.0 + v.pulseHz / 10.0;
    starter.values.resize(22050);
    for (int i = 0; i < 22050; i++) {
        double b = DetSinD(TWO_PI * buzz * i / RATE);
        double sq = b > 0.0 ? 1.0 : -1.0;
        starter.values[size_t(i)] = Sample(7000.0 * sq + 1500.0 * g.Next());
    }
}

}  // namespace

void DefaultEngine(int carIndex, EngineRecord& e)
{
    int k = carIndex >= 0 && carIndex < 20 ? carIndex : 0;
    const EngineParams& p = EngineTable[k];
    EngineRecordInit(e);
    CarPhysDefaults(e);
    e.Flags = ENGINE_HAS_INNER | ENGINE_HAS_WIDTH_REV | (p.turbo ? ENGINE_TURBO : 0u);
    e.Displacement = p.displacement;
    e.Cylinders = p.cylinders;
    e.Layout = p.layout;
    e.MaxBoost = p.turbo ? p.maxBoost : 0.0f;
    e.TurboLag = p.turbo ? 0.5f : 0.0f;
    e.RevLimit = p.revLimit;
    e.PeakSpeedFactor = p.peakSpeed;
    e.TorqueFactor = p.torqueFactor;
    EngineSoundDefaults(e.Sound);
    SetVoice(e.Sound, Voices[k]);
    BuildWaves(e.Sound, p.turbo, Voices[k], 12345u + uint32_t(k));
}

bool WriteEngineFile(const char* path, EngineRecord& engine)
{
    return WriteEngine(engine, path, nullptr);
}

bool WriteDefaultEngine(const char* path, int carIndex)
{
    EngineRecord e;
    DefaultEngine(carIndex, e);
    bool ok = WriteEngineFile(path, e);
    EngineRecordFree(e);
    return ok;
}
