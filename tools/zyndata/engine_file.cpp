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

void BuildWaves(EngineSoundParams& s, bool turbo)
{
    for (WaveRecord& w : s.Waves) {
        FreeWaveRecord(w, true);
        w.kind = 3;
    }
    // Exhaust pulse: one decaying thump, about 9 ms.
    WaveRecord& pulse = s.Waves[0];
    pulse.values.resize(400);
    for (int i = 0; i < 400; i++) {
        double t = 1.0 - i / 400.0;
        pulse.values[size_t(i)] = Sample(22000.0 * t * t * t * DetSinD(TWO_PI * 95.0 * i / RATE));
    }
    if (turbo) {
        Tone(s.Waves[1], 441, 2100.0, 5000.0);          // turbo whine, one 10 ms loop
        Burst(s.Waves[5], 8820, 9000.0, 2, 777u, 0.6);  // dump valve hiss, 0.2 s
    }
    Tone(s.Waves[3], 441, 1000.0, 4000.0);            // gear whine loop
    Burst(s.Waves[4], 4410, 3000.0, 0, 4242u, 0.15);  // intake roar loop, 0.1 s
    Burst(s.Waves[6], 1323, 12000.0, 4, 99u, 0.5);    // gear shift click, 30 ms
    // Starter: a 22 Hz motor buzz with brush noise, 0.5 s loop.
    WaveRecord& starter = s.Waves[7];
    Noise g;
    starter.values.resize(22050);
    for (int i = 0; i < 22050; i++) {
        double b = DetSinD(TWO_PI * 22.0 * i / RATE);
        double sq = b > 0.0 ? 1.0 : -1.0;
        starter.values[size_t(i)] = Sample(7000.0 * sq + 1500.0 * g.Next());
    }
}

}  // namespace

void DefaultEngine(int carIndex, EngineRecord& e)
{
    const EngineParams& p = EngineTable[carIndex >= 0 && carIndex < 20 ? carIndex : 0];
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
    BuildWaves(e.Sound, p.turbo);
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
