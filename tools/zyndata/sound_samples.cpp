#include "zyndata/sound_samples.h"

#include <cmath>
#include <cstdio>

#include "platform/os/folders.h"
#include "sound/wavfile.h"

const SoundSampleInfo SoundSampleTable[SOUND_SAMPLE_COUNT] = {
    {"ButtonClick", 2, 0},
    {"Message", 2, 0},
    {"SysMessage", 2, 0},
    {"InvalidKey", 2, 0},
    {"Error", 2, 0},
    {"WinRace", 2, 0},
    {"FinishRace", 2, 0},
    {"Road", 1, 1},
    {"SkidRoadLight", 1, 1},
    {"SkidRoadHeavyPre", 1, 1},
    {"SkidRoadHeavyMinor", 1, 1},
    {"SkidRoadHeavyMajor", 1, 1},
    {"SkidGrass", 1, 1},
    {"SkidDirt", 1, 1},
    {"SkidSand", 1, 1},
    {"ScrapeHard", 1, 1},
    {"ScrapeSoft", 1, 1},
    {"WindExternal", 1, 1},
    {"Horn1", 1, 1},
    {"Horn2", 1, 1},
    {"Horn3", 1, 1},
    {"Horn4", 1, 1},
    {"Horn5", 1, 1},
};

namespace {

constexpr double TAU = 6.283185307179586;
constexpr double RATE = SOUND_RATE;
constexpr int LOOP_FRAMES = SOUND_RATE;      // tyre, road, scrape and wind loops: 1 s
constexpr int HORN_FRAMES = SOUND_RATE / 2;  // horns: 0.5 s (even frequencies repeat in it)

// The generator's own random numbers (xorshift), seeded per sample.
struct SoundRng {
    uint32_t s;
    double Next()  // -1..1
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return double(s) / 2147483648.0 - 1.0;
    }
};

// Second-order filter sections (lowpass, highpass, bandpass with 0 dB peak).
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double Run(double x)
    {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

enum FilterKind { LOWPASS, HIGHPASS, BANDPASS };

Biquad MakeFilter(FilterKind kind, double hz, double q)
{
    const double w = TAU * hz / RATE, c = std::cos(w), alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    Biquad f;
    if (kind == LOWPASS) {
        f.b0 = (1 - c) / 2, f.b1 = 1 - c, f.b2 = (1 - c) / 2;
    } else if (kind == HIGHPASS) {
        f.b0 = (1 + c) / 2, f.b1 = -(1 + c), f.b2 = (1 + c) / 2;
    } else {
        f.b0 = alpha, f.b1 = 0, f.b2 = -alpha;
    }
    f.a1 = -2 * c, f.a2 = 1 - alpha;
    f.b0 /= a0, f.b1 /= a0, f.b2 /= a0, f.a1 /= a0, f.a2 /= a0;
    return f;
}

struct FilterSpec {
    FilterKind kind;
    double hz, q;
};

// The signal filtered as if it repeated for ever: one pass settles the filters, the second is
// kept, so a loop's end runs on into its start.
std::vector<double> FilterLoop(const std::vector<double>& in,
                               std::initializer_list<FilterSpec> chain)
{
    std::vector<Biquad> fs;
    for (const FilterSpec& s : chain)
        fs.push_back(MakeFilter(s.kind, s.hz, s.q));
    std::vector<double> out(in.size());
    for (int pass = 0; pass < 2; pass++)
        for (size_t i = 0; i < in.size(); i++) {
            double v = in[i];
            for (Biquad& f : fs)
                v = f.Run(v);
            out[i] = v;
        }
    return out;
}

std::vector<double> WhiteNoise(int n, SoundRng& rng)
{
    std::vector<double> v(static_cast<size_t>(n));
    for (double& x : v)
        x = rng.Next();
    return v;
}

// Sparse grains: impulses of random height at random places (repeating with the loop).
std::vector<double> Grains(int n, int count, SoundRng& rng)
{
    std::vector<double> v(size_t(n), 0.0);
    for (int i = 0; i < count; i++) {
        const int at = int((rng.Next() + 1) * 0.5 * (n - 1));
        v[size_t(at)] += rng.Next() * 4;
    }
    return v;
}

// A slow random wobble that repeats every n frames: a sum of sines of whole cycles k..kMax per
// loop, peak about depth. Phase() gives the integral of 1 + wobble in cycles of a tone of hz.
struct Wobble {
    std::vector<double> amp, phase;
    std::vector<int> cycles;
    int n = 1;
    Wobble(int frames, int kMin, int kMax, double depth, SoundRng& rng) : n(frames)
    {
        for (int k = kMin; k <= kMax; k++) {
            cycles.push_back(k);
            amp.push_back(depth * (0.5 + 0.5 * std::fabs(rng.Next())) /
                          std::sqrt(double(kMax - kMin + 1)));
            phase.push_back(TAU * rng.Next());
        }
    }
    double At(int i) const
    {
        double v = 0;
        for (size_t j = 0; j < cycles.size(); j++)
            v += amp[j] * std::sin(TAU * cycles[j] * i / n + phase[j]);
        return v;
    }
    // Cycles of a tone of hz (whole cycles per loop) with its frequency moved by the wobble.
    double Cycles(int i, double hz) const
    {
        double c = hz * i / RATE;
        for (size_t j = 0; j < cycles.size(); j++)
            c += hz * amp[j] * n / (TAU * cycles[j] * RATE) *
                 (std::cos(phase[j]) - std::cos(TAU * cycles[j] * i / n + phase[j]));
        return c;
    }
};

void AddScaled(std::vector<double>& to, const std::vector<double>& from, double g)
{
    for (size_t i = 0; i < to.size(); i++)
        to[i] += from[i] * g;
}

// A tyre squeal: a jittering narrow tone with a touch of its octave and of noise around it.
std::vector<double> Squeal(std::initializer_list<double> tones, double jitter, double am,
                           double noise, double q, uint32_t seed)
{
    SoundRng rng{seed};
    std::vector<double> v(size_t(LOOP_FRAMES), 0.0);
    double level = 1.0;
    for (double hz : tones) {
        Wobble pitch(LOOP_FRAMES, 3, 24, jitter, rng);
        Wobble loud(LOOP_FRAMES, 4, 30, am, rng);
        for (int i = 0; i < LOOP_FRAMES; i++) {
            const double c = pitch.Cycles(i, hz);
            v[size_t(i)] +=
                level * (1 + loud.At(i)) * (std::sin(TAU * c) + 0.15 * std::sin(2 * TAU * c));
        }
        level *= 0.6;
    }
    const double centre = *tones.begin();
    AddScaled(v, FilterLoop(WhiteNoise(LOOP_FRAMES, rng), {{BANDPASS, centre, q}}), noise * 4);
    return v;
}

// Broadband skid and scrape noise: filtered noise, gritty grains through their own band, and a
// rubbing swell.
std::vector<double> Rub(std::initializer_list<FilterSpec> noiseBand, double grainHz, int grainCount,
                        double grainLevel, int swellMin, int swellMax, double swell, uint32_t seed)
{
    SoundRng rng{seed};
    std::vector<double> v = FilterLoop(WhiteNoise(LOOP_FRAMES, rng), noiseBand);
    if (grainCount > 0)
        AddScaled(v, FilterLoop(Grains(LOOP_FRAMES, grainCount, rng), {{BANDPASS, grainHz, 1.5}}),
                  grainLevel);
    Wobble w(LOOP_FRAMES, swellMin, swellMax, swell, rng);
    for (int i = 0; i < LOOP_FRAMES; i++)
        v[size_t(i)] *= 1 + w.At(i);
    return v;
}

// A horn: tones of even frequency (whole cycles in the 0.5 s loop), each a driven diaphragm's
// buzz (a sine pushed into soft clipping) with its level.
std::vector<double> Horn(std::initializer_list<double> tones, double drive, int harmonics)
{
    std::vector<double> v(size_t(HORN_FRAMES), 0.0);
    double level = 1.0;
    for (double hz : tones) {
        for (int i = 0; i < HORN_FRAMES; i++) {
            const double t = i / RATE;
            double s = std::tanh(drive * std::sin(TAU * hz * t)) / std::tanh(drive);
            for (int h = 2; h <= harmonics; h++)
                s += std::sin(TAU * hz * h * t) * 0.5 / (h * h);
            v[size_t(i)] += level * s;
        }
        level *= 0.8;
    }
    return v;
}

// One-shot pieces: a note at start (s) with partials (ratio, level), attack and decay times.
struct Partial {
    double ratio, level;
};

void AddNote(std::vector<double>& v, double start, double hz, double level, double attack,
             double decay, double hold, std::initializer_list<Partial> partials)
{
    const int from = int(start * RATE);
    for (int i = from; i < int(v.size()); i++) {
        const double t = (i - from) / RATE;
        double env = t < attack ? t / attack : 1.0;
        if (t > attack + hold)
            env = std::exp(-(t - attack - hold) / decay);
        if (env < 1e-5 && t > attack + hold)
            break;
        double s = 0;
        for (const Partial& p : partials)
            s += p.level * std::sin(TAU * hz * p.ratio * t);
        v[size_t(i)] += level * env * s;
    }
}

std::vector<double> OneShot(double seconds)
{
    return std::vector<double>(size_t(seconds * RATE), 0.0);
}

const std::initializer_list<Partial> BELL = {{1, 1}, {2, 0.3}, {3, 0.1}};
const std::initializer_list<Partial> BUZZ = {{1, 1}, {2, 0.35}, {3, 0.3}, {4, 0.15}, {5, 0.12}};
const std::initializer_list<Partial> BRASS = {{1, 1},    {2, 0.55}, {3, 0.4},
                                              {4, 0.25}, {5, 0.15}, {6, 0.08}};
const std::initializer_list<Partial> CHIME = {{1, 1}, {2.0, 0.35}, {2.76, 0.2}, {5.4, 0.05}};

// Sample i as floats (any scale) with the pan of each frame for the stereo ones (0 centre).
std::vector<double> Synthesise(int i, std::vector<double>* pan)
{
    std::vector<double> v;
    switch (i) {
    case 0: {  // ButtonClick: a short bright tick
        v = OneShot(0.03);
        AddNote(v, 0, 2600, 1.0, 0.0002, 0.003, 0, {{1, 1}, {2, 0.3}});
        break;
    }
    case 1:  // Message: a rising two-note chime
        v = OneShot(0.45);
        AddNote(v, 0, 880, 1.0, 0.003, 0.09, 0, BELL);
        AddNote(v, 0.09, 1318.5, 0.5, 0.003, 0.08, 0, BELL);
        break;
    case 2:  // SysMessage: one soft chime
        v = OneShot(0.35);
        AddNote(v, 0, 660, 1.0, 0.006, 0.06, 0, {{1, 1}, {2, 0.2}});
        break;
    case 3:  // InvalidKey: a short low buzz
        v = OneShot(0.2);
        AddNote(v, 0, 180, 1.0, 0.003, 0.025, 0.06, BUZZ);
        break;
    case 4:  // Error: a falling pair of buzzes
        v = OneShot(0.6);
        AddNote(v, 0, 400, 0.8, 0.004, 0.03, 0.12, BUZZ);
        AddNote(v, 0.2, 300, 1.0, 0.004, 0.05, 0.16, BUZZ);
        break;
    case 5: {  // WinRace: a brass fanfare, an arpeggio up to a held chord
        v = OneShot(2.8);
        pan->assign(v.size(), 0.0);
        const double notes[3] = {523.25, 659.25, 783.99};
        for (int n = 0; n < 3; n++)
            AddNote(v, 0.15 * n, notes[n], 0.8, 0.015, 0.05, 0.1, BRASS);
        AddNote(v, 0.45, 1046.5, 0.9, 0.02, 0.35, 0.5, BRASS);
        AddNote(v, 0.45, 783.99, 0.5, 0.02, 0.35, 0.5, BRASS);
        AddNote(v, 0.45, 523.25, 0.5, 0.02, 0.35, 0.5, BRASS);
        for (size_t k = 0; k < v.size(); k++)  // the arpeggio moves across, the chord is wide
            (*pan)[k] = k < size_t(0.45 * RATE) ? -0.3 + 0.3 * double(k) / (0.225 * RATE) : 0;
        break;
    }
    case 6:  // FinishRace: three bell strikes, the last higher and longer
        v = OneShot(2.0);
        AddNote(v, 0, 783.99, 0.6, 0.002, 0.2, 0, CHIME);
        AddNote(v, 0.22, 783.99, 0.6, 0.002, 0.2, 0, CHIME);
        AddNote(v, 0.44, 1046.5, 1.0, 0.002, 0.3, 0, CHIME);
        break;
    case 7: {  // Road: low rumble with a slow swell
        SoundRng rng{7};
        v = FilterLoop(WhiteNoise(LOOP_FRAMES, rng), {{LOWPASS, 140, 0.7}, {LOWPASS, 140, 0.7}});
        AddScaled(v, FilterLoop(WhiteNoise(LOOP_FRAMES, rng), {{BANDPASS, 70, 2}}), 0.5);
        Wobble w(LOOP_FRAMES, 6, 14, 0.15, rng);
        for (int k = 0; k < LOOP_FRAMES; k++)
            v[size_t(k)] *= 1 + w.At(k);
        break;
    }
    case 8: v = Squeal({1500}, 0.015, 0.25, 0.15, 8, 8); break;
    case 9: v = Squeal({1100}, 0.02, 0.3, 0.25, 4, 9); break;
    case 10: v = Squeal({1300, 1390}, 0.025, 0.3, 0.3, 4, 10); break;
    case 11: v = Squeal({1700, 1240}, 0.03, 0.35, 0.35, 3, 11); break;
    case 12:  // SkidGrass: a soft swish
        v = Rub({{HIGHPASS, 150, 0.7}, {BANDPASS, 600, 0.7}, {LOWPASS, 1200, 0.7}}, 900, 200, 0.3,
                2, 6, 0.5, 12);
        break;
    case 13:  // SkidDirt: low and gritty
        v = Rub({{HIGHPASS, 100, 0.7}, {BANDPASS, 450, 0.8}, {LOWPASS, 1000, 0.7}}, 1000, 300, 1.0,
                3, 9, 0.4, 13);
        break;
    case 14:  // SkidSand: a grainy hiss
        v = Rub({{HIGHPASS, 150, 0.7}, {BANDPASS, 700, 0.6}, {LOWPASS, 1500, 0.7}}, 1000, 2000, 0.5,
                3, 9, 0.3, 14);
        break;
    case 15: {  // ScrapeHard: metal grinding, ringing modes over gritty noise
        v = Rub({{BANDPASS, 3000, 1}}, 2500, 600, 0.6, 20, 80, 0.5, 15);
        SoundRng rng{115};
        for (double hz : {1370.0, 2710.0, 3930.0, 5200.0})
            AddScaled(v, FilterLoop(WhiteNoise(LOOP_FRAMES, rng), {{BANDPASS, hz, 25}}), 1.2);
        break;
    }
    case 16:  // ScrapeSoft: a body panel rubbing
        v = Rub({{BANDPASS, 500, 1}, {LOWPASS, 1500, 0.7}}, 1100, 400, 0.5, 5, 30, 0.6, 16);
        break;
    case 17:  // WindExternal: broadband hiss in slow gusts
        v = Rub({{HIGHPASS, 120, 0.7}, {LOWPASS, 2500, 0.7}, {LOWPASS, 2500, 0.7}}, 0, 0, 0, 1, 4,
                0.35, 17);
        break;
    case 18:  // Horn1: the usual single-tone horn
        v = Horn({420}, 2.5, 4);
        break;
    case 19:  // Horn2: a two-tone horn
        v = Horn({350, 440}, 2.0, 3);
        break;
    case 20:  // Horn3: a high bright horn
        v = Horn({520}, 4.0, 6);
        break;
    case 21:  // Horn4: a deep two-trumpet air horn
        v = Horn({220, 278}, 3.0, 10);
        break;
    default:  // Horn5: a thin little beep
        v = Horn({660}, 1.0, 3);
        break;
    }
    return v;
}

}  // namespace

void MakeSoundSample(int i, std::vector<int16_t>* values)
{
    values->clear();
    if (i < 0 || i >= SOUND_SAMPLE_COUNT)
        return;
    std::vector<double> pan;
    std::vector<double> v = Synthesise(i, &pan);
    const SoundSampleInfo& info = SoundSampleTable[i];
    // One-shots fade out over their last 5 ms so that they end in silence.
    if (!info.loop) {
        const size_t fade = size_t(0.005 * RATE);
        for (size_t k = 0; k < fade && k < v.size(); k++)
            v[v.size() - 1 - k] *= double(k) / double(fade);
    }
    double peak = 1e-9;
    for (double x : v)
        peak = std::fmax(peak, std::fabs(x));
    // Interface sounds near half scale, the car's loops a little lower (the mixer adds many).
    const double scale = (info.loop ? 14000.0 : 16000.0) / peak;
    values->resize(v.size() * size_t(info.channels));
    for (size_t k = 0; k < v.size(); k++) {
        const double p = pan.empty() ? 0.0 : pan[k];
        for (int c = 0; c < info.channels; c++) {
            const double g =
                info.channels == 1 ? 1.0 : (c == 0 ? 1 - p : 1 + p) / (1 + std::fabs(p));
            (*values)[k * size_t(info.channels) + size_t(c)] =
                int16_t(std::lround(v[k] * g * scale));
        }
    }
}

bool WriteDefaultSounds(const char* folder, std::string* error)
{
    const std::string dir = std::string(folder) + "/sound";
    if (!MakeFolder(folder, error) || !MakeFolder(dir.c_str(), error))
        return false;
    std::vector<int16_t> values;
    std::vector<uint8_t> image;
    for (int i = 0; i < SOUND_SAMPLE_COUNT; i++) {
        const SoundSampleInfo& info = SoundSampleTable[i];
        MakeSoundSample(i, &values);
        EncodeWavFile(&image, int(values.size()) / info.channels, info.channels, values.data());
        const std::string path = dir + "/" + info.name + ".wav";
        if (!WriteFileAtomic(path.c_str(), image.data(), image.size(), error))
            return false;
    }
    return true;
}
