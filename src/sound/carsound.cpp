// Car sound model: the engine synthesis, the sample and wave channels and the per-car block.
#include "sound/carsound.h"

#include <cmath>
#include <cstring>

#include "physics/car.h"
#include "physics/carclass.h"
#include "physics/engine.h"

// Turns the state of one car into sound and adds it to two interleaved stereo float blocks, main
// and dry. The Car overload of UpdateCarSounds finds the car's kept channel state, copies the car
// into a CarSoundInput and runs the layers in turn: synthesised engine, wind, horns, tyres and
// scrapes, then recorded waves. The three mixers share MixerActive, which counts voices and drops
// quiet sounds, and they ramp from the gains of the previous block to the new targets. That state
// therefore has to survive between blocks, while the shift count and starter flag go back to the
// car.
CarSoundListener SoundListener = {
    {0, 0, 0}, {0.0f, 0.0f, 0.0f}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, nullptr, 0, 1, 3, 0};
// Divides the silence limit in MixerActive: at 1 sounds below 0.02 are dropped, at 0.5 those below
// 0.04.
float SoundLoadGain = 1.0f;
// Raised by MixerActive; whoever mixes a block has to zero it first.
int32_t SoundVoiceCount = 0;
const float* SoundSkidBoost = nullptr;
const float* SoundWindBoost = nullptr;

namespace {

constexpr float PI2 = 6.2831853f;
constexpr float LEVEL_MIN = 0.02f;

// One sequence shared by all cars, so the draws a car gets depend on the order of mixing.
uint16_t soundRandom = 1;

// Sound kind of each of the 17 surface kinds.
const uint8_t SurfaceSoundKind[17] = {3, 3, 5, 4, 6, 5, 3, 3, 5, 3, 3, 5, 3, 5, 3, 3, 3};
// Sample of each sound kind (0 heavy major .. 7 road).
const uint8_t KindSample[8] = {SND_SKID_ROAD_HEAVY_MAJOR,
                               SND_SKID_ROAD_HEAVY_MINOR,
                               SND_SKID_ROAD_HEAVY_PRE,
                               SND_SKID_ROAD_LIGHT,
                               SND_SKID_GRASS,
                               SND_SKID_DIRT,
                               SND_SKID_SAND,
                               SND_ROAD};
constexpr int KIND_ROAD = 7;

float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The common rule of the mixers: the voice counter, silence below the load limit. False when
// nothing is to be computed.
bool MixerActive(float level, int voices, float& targetL, float& targetR, float gainL, float gainR)
{
    // Counted against the plain limit, not the raised one. A level of 0.03 at load gain 0.5 is
    // silenced but still counted, so dropping sounds does not itself lower the count and bring
    // them straight back.
    if (level > LEVEL_MIN)
        SoundVoiceCount += voices;
    // Clears the caller's targets, so a layer is switched off simply by passing level 0.
    if (level < LEVEL_MIN / SoundLoadGain) {
        targetL = 0.0f;
        targetR = 0.0f;
    }
    // A channel whose targets are zero but whose gains are not is mixed once more, to ramp down
    // without a click; after that it costs nothing.
    return !(targetL == 0.0f && targetR == 0.0f && gainL == 0.0f && gainR == 0.0f);
}

float Semitones(int8_t s)
{
    // The semitone ratio is squared because the result scales a force term, and a resonance
    // follows the square root of that: 12 semitones give 4, which doubles the frequency.
    float f = std::pow(1.0594631f, float(s));
    return f * f;
}

// One pipe's pulse advanced by a sample.
void PulseAdvance(EnginePipe& p, const float* wave, int count)
{
    // Amplitude 0 marks a pipe with no pulse running; PulseOut was already zeroed when the last
    // one ended.
    if (p.Amp == 0.0f)
        return;
    int j = int(p.PulsePos);
    float frac = p.PulsePos - float(j);
    p.PulsePos += p.PulseStep;
    p.Amp -= p.AmpStep;
    // Ends the pulse when it has faded or reached the end of the wave. The test on j keeps wave[j
    // + 1] inside the table, and an empty wave ends at once.
    if (p.Amp >= 0.0f && p.PulsePos < float(count - 1) && j + 1 < count) {
        p.PulseOut = (wave[j] + (wave[j + 1] - wave[j]) * frac) * p.Amp;
    } else {
        p.PulseOut = 0.0f;
        p.Amp = 0.0f;
    }
}

// K is the spring constant, D the damping, c1 to c3 the inverse masses of pipe, collector and
// tail, and dt the time of one sample.
struct PipeModel {
    float K, D, c1, c2, c3, dt;
};

// The bank's gas columns advanced by a sample; returns the tail and the collector-and-header
// parts of the bank output.
void BankStep(EngineBank& b, int pipes, const PipeModel& m, float header, float collector,
              float tail, float& tailPart, float& restPart)
{
    // A chain of masses on springs: the pulse pulls on its pipe, the pipes on the collector, the
    // collector on the tail. CollForce enters holding the collector's damping from the previous
    // sample.
    float sum = 0.0f;
    for (int k = 0; k < pipes; k++) {
        EnginePipe& p = b.Pipes[k];
        p.Force = m.D * p.Vel - m.K * (p.Disp - p.PulseOut);
        float t = m.K * (b.CollDisp - p.Disp);
        // The collector takes the opposite of the force on the pipe, so the pair stays in balance.
        b.CollForce -= t;
        float a = (p.Force + t) * m.c1;
        p.Vel += a * m.dt;
        // Moves by the velocity just updated; stepping with the old one would feed energy into the
        // springs and let the oscillation grow.
        p.Disp += p.Vel * m.dt;
        sum += p.Disp;
    }
    float t2 = m.K * (b.TailDisp - b.CollDisp);
    b.CollVel += (t2 + b.CollForce) * m.c2 * m.dt;
    b.CollDisp += b.CollVel * m.dt;
    // Overwrites the forces gathered in this sample, so that the next one starts from the damping
    // alone.
    b.CollForce = b.CollVel * m.D;
    b.TailVel += (b.TailForce - t2) * m.c3 * m.dt;
    b.TailDisp += b.TailVel * m.dt;
    b.TailForce = b.TailVel * m.D;
    tailPart = tail * b.TailDisp;
    restPart = collector * b.CollDisp + header * sum;
}

// Swaps y into delay line n and returns the value 16 samples old.
float DelaySwap(EngineSynthState& s, int n, float y)
{
    int& i = s.DelayIndex[n];
    // The index stands at the oldest entry, which has to be read before the new value takes its
    // place.
    float old = s.Delay[n][i];
    s.Delay[n][i] = y;
    i = (i + 1) % ENGINE_DELAY;
    return old;
}

float Param(const EngineSoundParams& snd, int n)
{
    return snd.Params[n];
}

}  // namespace

uint16_t SoundRandom()
{
    // Runs through all 65536 values before repeating; from 1 it goes to 6, then 31.
    soundRandom = uint16_t(soundRandom * 5u + 1u);
    return soundRandom;
}

void SoundRandomSeed(uint16_t x)
{
    soundRandom = x;
}

void MixerChannelsInit(CarSoundState& s)
{
    // Zero gains make each channel fade in from silence over its first block.
    std::memset(&s, 0, sizeof s);
    // Two neighbouring channels share a sample, one for either side of the car: channels 14 and 15
    // play kind 7.
    for (int k = 0; k < 16; k++)
        s.Loops[k].Wave = &Samples[KindSample[k / 2]];
    s.Loops[16].Wave = s.Loops[17].Wave = &Samples[SND_SCRAPE_SOFT];
    s.Loops[18].Wave = s.Loops[19].Wave = &Samples[SND_SCRAPE_HARD];
    s.Loops[CH_WIND].Wave = &Samples[SND_WIND_EXTERNAL];
    for (int h = 0; h < 5; h++)
        s.Loops[CH_HORN1 + h].Wave = &Samples[SND_HORN1 + h];
}

void CarSoundInputInit(CarSoundInput& in)
{
    std::memset(&in, 0, sizeof in);
    // Gear 1 is the one in which the gear whine is silent.
    in.Gear = 1;
    // Full condition makes the chance of a weak pulse zero.
    in.Condition[0] = in.Condition[1] = in.Condition[2] = 1.0f;
    in.EnableBits = SND_ALL;
}

void EngineSoundSynth(EngineSynthState& s, float* block, int frames, int inCar, int panSide,
                      float firingRate, float level, float targetL, float targetR,
                      const CarSoundInput& car, const EngineSoundParams& snd, float weakChance,
                      float speedRatio, float load, float pitch)
{
    if (!MixerActive(level, 3, targetL, targetR, s.GainL, s.GainR)) {
        // Lets the first pulse fire on the first frame once the engine is heard again.
        s.NextFire = 0.0f;
        return;
    }
    int cylinders = car.Cylinders < 1 ? 1 : (car.Cylinders > 12 ? 12 : car.Cylinders);
    int banks = car.TwoBank && cylinders >= 2 ? 2 : 1;
    // Five cylinders in two banks give two pipes a bank; the fifth then takes its turn in the
    // firing order without a pulse.
    int pipes = cylinders / banks;
    if (pipes > ENGINE_BANK_PIPES)
        pipes = ENGINE_BANK_PIPES;
    // A single bank is added twice below, direct and delayed, so it gets half the scale.
    float scale = banks == 2 ? 32768.0f : 16384.0f;
    // Frames between two firings, 441 at 100 a second. The caller keeps the rate at 1 or more.
    float T = 44100.0f / firingRate;
    // A pulse fades over two thirds of the cylinder's own cycle: with four cylinders and T = 441
    // over about 1177 of 1764 frames, so it has ended before the next.
    float Td = float(cylinders) * T * 0.667f;
    float r = speedRatio, l = load, f = pitch;
    float offTone = Param(snd, ESP_OFF_POWER_TONE);
    // Runs from the root of the off-power tone at no load to 1 at full load; the clamp keeps the
    // root's argument from going negative.
    float G = std::sqrt(Clamp(offTone + (1.0f - offTone) * l, 0.0f, 1e9f));
    float PT = G * Param(snd, ESP_PULSE_TONE);
    float idle = Param(snd, ESP_IDLE_BOOST);
    float offVol = Param(snd, ESP_OFF_POWER_VOLUME);
    // Both brackets blend towards 1, the first with engine speed and the second with load, so the
    // two settings matter most at idle and off the throttle.
    float A = r * (idle + (1.0f - idle) * r) * (offVol + (1.0f - offVol) * l) * f * 0.0006f;
    float Z = (1.0f + (G * r - 1.0f) * Param(snd, ESP_TONE_VARIATION)) * f;
    float pipeTone = Param(snd, ESP_PIPE_TONE);
    PipeModel m;
    m.K = Z * pipeTone * 100000.0f;
    // Negative, so that with positive settings the force acts against the velocity.
    m.D = -100.0f * Param(snd, ESP_SILENCERS) * pipeTone * Z;
    m.c1 = Semitones(int8_t(snd.Bytes[0])) * 0.5f;
    // More pipes make for a heavier collector.
    m.c2 = Semitones(int8_t(snd.Bytes[1])) / float(pipes + 1);
    m.c3 = Semitones(int8_t(snd.Bytes[2]));
    m.dt = 1.0f / 44100.0f;
    float pan = panSide ? -0.25f : 0.25f;
    float header = Param(snd, ESP_HEADER_MIX), collector = Param(snd, ESP_COLLECTOR_MIX);
    float tail = Param(snd, ESP_TAIL_MIX), uneven = Param(snd, ESP_UNEVENNESS);
    const WaveRecord& pulse = snd.Waves[0];
    const float* wave = pulse.values.data();
    int count = int(pulse.values.size());
    // The chance as a share of the generator's 65536 values: 0.25 gives 16384.
    int weakBelow = int(std::lround(weakChance * 65536.0f));

    float gl = s.GainL * scale, gr = s.GainR * scale;
    // Dividing by the block length makes the gain arrive at its target on the last frame.
    float dl = (targetL - s.GainL) * scale / float(frames);
    float dr = (targetR - s.GainR) * scale / float(frames);
    for (int i = 0; i < frames; i++) {
        // NextFire keeps its fraction, so rounding does not add up: a period of 147.5 fires at
        // frames 0, 148 and 295.
        if (i == int(std::lround(s.NextFire))) {
            int c = int(car.FiringOrder[s.FiringIndex % 12]) - 1;
            // Engines without a listed order keep 0, 1, 2 ...: an entry that names no
            // cylinder fires the cylinders in turn.
            if (c < 0 || c >= cylinders)
                c = s.FiringIndex % cylinders;
            s.NextFire += T;
            {
                int bank = banks == 2 ? c % 2 : 0;
                int pipe = banks == 2 ? c / 2 : c;
                if (pipe < pipes) {
                    EnginePipe& p = s.Banks[bank].Pipes[pipe];
                    // Pipes further along the bank get a slower and quieter pulse: with unevenness
                    // 0.1 pipe 2 is divided by 1.2. This sets the cylinders apart by ear.
                    float W = PT / (1.0f + float(pipe) * uneven);
                    p.PulseStep = W * r * f;
                    p.Amp = W * A;
                    if (int(SoundRandom()) < weakBelow)
                        p.Amp *= 0.5f;
                    p.AmpStep = p.Amp / Td;
                    p.PulsePos = 0.0f;
                }
            }
            s.FiringIndex = (s.FiringIndex + 1) % cylinders;
        }
        gl += dl;
        gr += dr;
        float ty[2], ry[2];
        for (int b = 0; b < banks; b++) {
            EngineBank& bank = s.Banks[b];
            for (int k = 0; k < pipes; k++)
                PulseAdvance(bank.Pipes[k], wave, count);
            BankStep(bank, pipes, m, header, collector, tail, ty[b], ry[b]);
        }
        float* out = block + 2 * i;
        if (!inCar) {
            if (banks == 2) {
                float y0 = ty[0] + ry[0];
                out[0] += y0 * gl;
                out[1] += y0 * gr;
                // The second bank reaches the listener 16 samples later.
                float old = DelaySwap(s, 0, ty[1] + ry[1]);
                out[0] += old * gl;
                out[1] += old * gr;
            } else {
                float y = ty[0] + ry[0];
                float old = DelaySwap(s, 0, y);
                out[0] += (y + old) * gl;
                out[1] += (y + old) * gr;
            }
        } else if (banks == 2) {
            // Seen from the seat the banks lie left and right; either one reaches the far ear
            // through its own delay line.
            float y0 = ty[0] + ry[0], y1 = ty[1] + ry[1];
            out[0] += y0 * gl;
            out[1] += DelaySwap(s, 0, y0) * gr;
            out[0] += DelaySwap(s, 1, y1) * gl;
            out[1] += y1 * gr;
        } else {
            // A single bank is spread by its parts: at pan 0.25 the left takes 1.25 of the tail
            // and 0.75 of the rest, the right the reverse, and each crosses over delayed.
            float yl = ty[0] * (1.0f + pan) + ry[0] * (1.0f - pan);
            float yr = ry[0] * (1.0f + pan) + ty[0] * (1.0f - pan);
            out[0] += (yl + DelaySwap(s, 1, yr)) * gl;
            out[1] += (yr + DelaySwap(s, 0, yl)) * gr;
        }
    }
    // Stores the exact target, not the ramped sum, so rounding errors do not pile up over the
    // blocks.
    s.GainL = targetL;
    s.GainR = targetR;
    // Makes the time relative to the next block: a firing due at 500 comes at frame 59 of the
    // following 441.
    s.NextFire -= float(frames);
}

void SampleMixLoop(float* block, int frames, LoopChannel& ch, int pingPong, float level,
                   float targetL, float targetR)
{
    const SampleWave* w = ch.Wave;
    if (!w || w->count <= 0 || !w->samples)
        return;
    if (!MixerActive(level, 1, targetL, targetR, ch.GainL, ch.GainR))
        return;
    // Limits the gain of a single sample on either side, however high the settings go.
    targetL = targetL > 1.8f ? 1.8f : targetL;
    targetR = targetR > 1.8f ? 1.8f : targetR;
    int step = w->stereo ? 2 : 1;
    // Pos and count run over values, not frames: a stereo sample of 10 values has its last frame
    // at 8.
    int last = w->count - step;  // index of the last frame's first value
    if (ch.Pos < 0 || ch.Pos > last)
        ch.Pos = 0;
    float gl = ch.GainL, gr = ch.GainR;
    float dl = (targetL - gl) / float(frames), dr = (targetR - gr) / float(frames);
    for (int i = 0; i < frames; i++) {
        gl += dl;
        gr += dr;
        float vl = w->samples[ch.Pos];
        float vr = w->stereo ? float(w->samples[ch.Pos + 1]) : vl;
        block[2 * i] += vl * gl;
        block[2 * i + 1] += vr * gr;
        // In ping-pong play the last frame sounds twice and the first once: 0 1 2 3 3 2 1 0 1. A
        // sample whose ends do not match thus loops without a jump. One frame is used per output
        // frame, so the pitch is fixed.
        if (ch.Reverse) {
            ch.Pos -= step;
            if (ch.Pos <= 0) {
                ch.Pos = 0;
                ch.Reverse = 0;
            }
        } else if (ch.Pos + step > last) {
            if (pingPong)
                ch.Reverse = 1;
            else
                ch.Pos = 0;
        } else {
            ch.Pos += step;
        }
    }
    ch.GainL = targetL;
    ch.GainR = targetR;
}

int WavetableMix(float* block, int frames, WaveChannel& ch, float lowPass, int length,
                 const float* values, float step, float level, float targetL, float targetR,
                 int oneShot)
{
    // The wrap at the end of the loop subtracts the length only once, so a step longer than the
    // wave must not get there.
    if (length <= 0 || !values || step > float(length))
        return 1;
    // A silent wave reports itself finished, so a one-shot that cannot be heard does not stay
    // pending.
    if (!MixerActive(level, 1, targetL, targetR, ch.GainL, ch.GainR))
        return 1;
    float gl = ch.GainL, gr = ch.GainR;
    float dl = (targetL - gl) / float(frames), dr = (targetR - gr) / float(frames);
    float a = lowPass;
    int result = 0;
    for (int f = 0; f < frames; f++) {
        // Rounds down for positions from zero up: 2.7 gives 2 and 3.0 gives 3.
        int i = int(std::lround(ch.Pos - 0.499999f));
        if (i < 0 || i >= length) {
            ch.Pos = 0.0f;
            i = 0;
        }
        // A one-shot stops before it would blend its last value into its first, and is rewound for
        // the next play.
        if (oneShot && i == length - 1) {
            ch.Pos = 0.0f;
            result = 1;
            break;
        }
        // A loop blends its last value into its first, which closes the seam.
        int next = i == length - 1 ? 0 : i + 1;
        float v = (values[i] + (values[next] - values[i]) * (ch.Pos - float(i))) * (1.0f - a) +
                  a * ch.LowPass;
        ch.LowPass = v;
        gl += dl;
        gr += dr;
        block[2 * f] += v * gl;
        block[2 * f + 1] += v * gr;
        ch.Pos += step;
        // Subtracting instead of zeroing keeps the fraction, and with it the pitch.
        if (ch.Pos >= float(length))
            ch.Pos -= float(length);
    }
    ch.GainL = targetL;
    ch.GainR = targetR;
    return result;
}

namespace {

Vec3 Sub(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The skid and road weights of a wheel on a road surface (sound kind 3) at slip ratio slip
// and rolling level J: up to two kinds with their weights.
int RoadTyreKinds(float slip, float J, int heavy, int kinds[2], float weights[2])
{
    auto blend = [&](int a, float wa, int b, float wb) {
        kinds[0] = a;
        weights[0] = wa;
        kinds[1] = b;
        weights[1] = wb;
        return 2;
    };
    auto one = [&](int a, float wa) {
        kinds[0] = a;
        weights[0] = wa;
        return 1;
    };
    // The slip ranges overlap in linear cross-fades, so the sound changes without steps. At slip
    // 0.5 a heavily loaded wheel gets kind 2 at 0.5 and the road at 0.5 * J.
    if (heavy) {
        if (slip < 0.3f)
            return one(KIND_ROAD, J);
        if (slip < 0.7f) {
            float t = (slip - 0.3f) * 2.5f;
            return blend(2, t, KIND_ROAD, (1.0f - t) * J);
        }
        if (slip < 0.8f)
            return one(2, 1.0f);
        if (slip < 1.2f) {
            float t = (slip - 0.8f) * 2.5f;
            return blend(2, 1.0f - t, 1, t);
        }
        if (slip < 1.4f)
            return one(1, 1.0f);
        if (slip < 1.6f) {
            float t = (slip - 1.4f) * 5.0f;
            return blend(1, 1.0f - t, 0, t);
        }
        return one(0, 1.0f);
    }
    // A lightly loaded wheel stays on the rolling sound until slip 0.8 and has a single skid
    // sound, half faded in at 1.0.
    if (slip < 0.8f)
        return one(KIND_ROAD, J);
    if (slip < 1.2f) {
        float t = (slip - 0.8f) * 2.5f;
        return blend(3, t, KIND_ROAD, (1.0f - t) * J);
    }
    return one(3, 1.0f);
}

struct SideMix {
    // g carries distance but no direction; L and R already contain both.
    float C, g, L, R;  // weight, base gain and the two outside factors
    float level;       // the skid level
    int inCar;
};

// A pair of side channels (ch, ch + 1) from the sums of the two sides: in the car each side
// on its own channel, panned by its pan sum; outside both on the first.
void MixSidePair(float* block, int frames, LoopChannel* ch, const float sum[2], const float pan[2],
                 float scale, const SideMix& m)
{
    if (m.inCar) {
        for (int side = 0; side < 2; side++) {
            float h = sum[side] * scale;
            // A pan sum of 0 gives 0.7 on both ears, 0.5 gives 0.55 left and 0.85 right.
            float ps = pan[side];
            SampleMixLoop(block, frames, ch[side], 0, m.level * h,
                          m.C * m.g * ((1.0f - ps) * 0.3f + 0.4f) * h,
                          m.C * m.g * ((1.0f + ps) * 0.3f + 0.4f) * h);
        }
        return;
    }
    float h = (sum[0] + sum[1]) * scale;
    SampleMixLoop(block, frames, ch[0], 0, m.level * h, m.C * m.L * h, m.C * m.R * h);
    SampleMixLoop(block, frames, ch[1], 0, 0.0f, 0.0f, 0.0f);  // fades out
}

void MixTyres(CarSoundState& s, const CarSoundInput& car, float* block, int frames, int muted,
              const SideMix& m)
{
    // The car's weight is the yardstick for the loads below. At zero mass nothing is summed and
    // the scale is 0, which avoids a division by zero.
    float F = car.Mass * 9.81f;
    float sums[8][2] = {};
    float pan[2] = {0.0f, 0.0f};
    if (!muted && F > 0.0f) {
        int n = car.WheelCount < 0 ? 0 : (car.WheelCount > 5 ? 5 : car.WheelCount);
        for (int i = 0; i < n; i++) {
            const CarSoundWheel& w = car.Wheels[i];
            int side = w.Side ? 1 : 0;
            // An unknown surface counts as surface 0, which sounds like road.
            int surface = w.SurfaceKind < 0 || w.SurfaceKind > 16 ? 0 : w.SurfaceKind;
            int kind = SurfaceSoundKind[surface];
            float q = w.Load;
            if (kind == 3) {
                if (q > 0.001f) {
                    // A wheel carrying a quarter of the weight counts as heavy and gives F / 16,
                    // which the scale 6 / F below turns into 0.375.
                    float G = std::fmin(F / 4.0f, q / 4.0f);
                    int kinds[2];
                    float weights[2];
                    int count = RoadTyreKinds(w.Slip, std::fabs(w.Rolling) * 0.004f, q >= F / 4.0f,
                                              kinds, weights);
                    for (int k = 0; k < count; k++)
                        sums[kinds[k]][side] += weights[k] * G;
                }
            } else {
                // Off the road only sliding is heard, from half the reference slip on. Slip 0.3
                // against a reference of 0.2 at load 2000 gives 400, and no wheel counts for more
                // than a quarter of the weight.
                sums[kind][side] += Clamp((w.Slip - w.RefSlip * 0.5f) * q, 0.0f, F / 4.0f);
            }
            pan[side] += w.Lateral;
        }
    }
    // Run for muted cars too, with empty sums, so that their channels fade out.
    for (int k = 0; k < 8; k++)
        MixSidePair(block, frames, &s.Loops[2 * k], sums[k], pan, F > 0.0f ? 6.0f / F : 0.0f, m);

    float hard[2] = {0.0f, 0.0f}, soft[2] = {0.0f, 0.0f}, scrapePan[2] = {0.0f, 0.0f};
    if (!muted && F > 0.0f) {
        int n = car.ContactCount < 0 ? 0
                                     : (car.ContactCount > CAR_SOUND_CONTACTS ? CAR_SOUND_CONTACTS
                                                                              : car.ContactCount);
        for (int i = 0; i < n; i++) {
            const CarSoundContact& c = car.Contacts[i];
            // Contacts near the centre line count to the first side.
            int side = c.Lateral > 0.1f ? 1 : 0;
            // Limited to F, so one contact gives at most 2 after the scale below.
            float v = Clamp(c.Speed, 0.0f, F);
            (c.Hard ? hard : soft)[side] += v;
            scrapePan[side] += c.Lateral;
        }
    }
    float scale = F > 0.0f ? 2.0f / F : 0.0f;
    MixSidePair(block, frames, &s.Loops[CH_SCRAPE_HARD], hard, scrapePan, scale, m);
    MixSidePair(block, frames, &s.Loops[CH_SCRAPE_SOFT], soft, scrapePan, scale, m);
}

float Boost(const float* setting)
{
    return setting ? *setting : 0.0f;
}

const float* WaveValues(const EngineSoundParams& snd, int n, int& length)
{
    // An empty wave gives length 0, which callers rely on to skip it.
    length = int(snd.Waves[n].values.size());
    return snd.Waves[n].values.data();
}

// A looping recorded wave on channel ch from engine wave n.
void MixWave(CarSoundState& s, const EngineSoundParams& snd, float* block, int frames, int ch,
             int wave, int muffler, float step, float level, float H, float L, float R)
{
    int length = 0;
    const float* v = WaveValues(snd, wave, length);
    // Wave channels are numbered on after the loop channels, hence the offset into their own
    // array.
    WavetableMix(block, frames, s.Waves[ch - CH_LOOPS], Param(snd, muffler), length, v, step, level,
                 H * L, H * R, 0);
}

// A one-shot recorded wave; true when its play finished (or it cannot play).
bool MixOneShot(CarSoundState& s, const EngineSoundParams& snd, float* block, int frames, int ch,
                int wave, int muffler, float step, float level, float H, float L, float R)
{
    int length = 0;
    const float* v = WaveValues(snd, wave, length);
    if (length == 0)
        return true;
    return WavetableMix(block, frames, s.Waves[ch - CH_LOOPS], Param(snd, muffler), length, v, step,
                        level, H * L, H * R, 1) == 1;
}

}  // namespace

// The listener's view decides the distance gain, panning and pitch shift first, because all layers
// below are built on them. Layers add to main, which the caller may echo and filter, or to dry.
// The call uses up ShiftCount and Starter in the input.
void UpdateCarSounds(CarSoundState& s, CarSoundInput& car, const EngineSoundParams& snd,
                     const CarSoundListener& listener, int frames, int inCar, int viewKind,
                     int muted, float* main, float* dry)
{
    if (car.Silent || frames <= 0)
        return;
    // Muting zeroes the gain but leaves the layers running, so that they ramp down over one block.
    float sg = muted ? 0.0f : 1.0f;
    float p = 0.0f, f = 1.0f, exhaust = 1.0f, intake = 1.0f;
    // Inside the car, or with view kind 3, the car sounds centred, at full gain and without a
    // pitch shift.
    if (!inCar && viewKind != 3) {
        Vec3 lp = {float(listener.Position.x) / 65536.0f, float(listener.Position.y) / 65536.0f,
                   float(listener.Position.z) / 65536.0f};
        Vec3 v = Sub(car.Position, lp);
        float d = std::sqrt(Dot(v, v));
        // Closer than this the direction is meaningless and the division would blow up.
        if (d >= 0.1f) {
            Vec3 u = {v.x / d, v.y / d, v.z / d};
            const Matrix3& o = listener.Orient;
            Vec3 right = {o.m[0][0], o.m[1][0], o.m[2][0]};
            p = Dot(v, right) / d;
            // A car pointing away from the listener has its exhaust at up to 1.333 and its intake
            // down to 0.667; one pointing at the listener the reverse.
            float w = Dot(car.Forward, u) * 0.333f;
            exhaust = 1.0f + w;
            intake = 1.0f - w;
            float c = Clamp(Dot(u, Sub(car.Velocity, listener.Velocity)), -200.0f, 200.0f);
            // Doppler shift with sound at 330 m/s: parting at 33 m/s gives 330 / 363 = 0.91. The
            // clamp to 200 keeps the divisor at 130 or more.
            f = 330.0f / (330.0f + c);
            if (!muted) {
                // Full gain up to the reference distance, then falling as 1 / d: at 22 m the gain
                // is 0.1 near the cars but 0.55 from the trackside.
                float ref = viewKind == 2 ? 12.0f : 2.2f;
                if (d > ref)
                    sg = ref / d;
            }
        }
    }
    float g = sg * 0.25f;
    // Panning leaves 0.4 on the far side: dead ahead gives 0.7 on both, fully right gives 0.4 and
    // 1.0.
    float L = ((1.0f - p) * 0.3f + 0.4f) * g;
    float R = ((1.0f + p) * 0.3f + 0.4f) * g;
    uint32_t bits = car.EnableBits;

    // Engine.
    float w = car.EngineSpeed;
    // Firings a second, from radians a second. Four cylinders at 628.3 rad/s make 400, halved to
    // 200 for a four-stroke, which fires on every second turn.
    float rate = float(car.Cylinders) * w * f * (1.0f / PI2);
    if (!car.TwoStroke)
        rate *= 0.5f;
    float level = (bits & SND_ENGINE) ? sg * exhaust : 0.0f;
    float load = 0.0f, ratio = 0.0f, gain = 0.0f;
    if (rate >= 1.0f) {
        float refPower = car.RefTorque * w;
        // Engine braking gives negative power, which counts as no load.
        load = refPower > 0.0f ? std::fmax(0.0f, car.EnginePower / refPower) : 0.0f;
        ratio = car.RefSpeed > 0.0f ? std::fmax(0.0f, w / car.RefSpeed) : 0.0f;
        gain = exhaust * Param(snd, ESP_EXHAUST_VOLUME);
    } else {
        // Below one firing a second the engine fades out; the rate of 1 only keeps the synthesis
        // from dividing by zero.
        level = 0.0f;
        rate = 1.0f;
    }
    // Zero with all conditions at 1; a first condition of 0 makes half the pulses weak. The last
    // is capped at 1, so it can only add weak pulses.
    float weak = 1.0f - (car.Condition[0] + 1.0f) * 0.5f * car.Condition[1] *
                            std::fmin(1.0f, car.Condition[2]);
    EngineSoundSynth(s.Engine, main, frames, inCar, car.PanSide, rate, level, gain * L, gain * R,
                     car, snd, weak, ratio, load, f);

    // Wind.
    float* outer = viewKind != 0 ? dry : main;
    // At speed 50 the bracket is 1.0 + 0.4 = 1.4: the square takes over as the car gets faster.
    float W = (car.Speed * car.Speed * 0.0004f + car.Speed * 0.008f) * Param(snd, ESP_WIND_VOLUME);
    if (viewKind != 2)
        W *= Boost(SoundWindBoost) + 1.0f;
    float windLevel = (bits & SND_WIND) ? W * sg * (inCar ? 2.0f : 1.0f) : 0.0f;
    SampleMixLoop(outer, frames, s.Loops[CH_WIND], 1, windLevel, W * L, W * R);

    // Horn: a new press restarts its channel; the others fade out.
    int horn = car.Horn >= 1 && car.Horn <= 5 ? car.Horn : 0;
    // Compared with the previous block, so a held horn loops on instead of starting again each
    // time.
    if (horn > 0 && horn != s.LastHorn) {
        s.Loops[CH_WIND + horn].Pos = 0;
        s.Loops[CH_WIND + horn].Reverse = 0;
    }
    s.LastHorn = horn;
    for (int h = 1; h <= 5; h++) {
        float on = h == horn ? 2.0f : 0.0f;
        SampleMixLoop(main, frames, s.Loops[CH_WIND + h], 0, sg, on * L, on * R);
    }

    // From here on all targets are zero, so the tyres and waves fade out; engine, wind and horn
    // above have already been mixed.
    if (car.Coarse) {
        L = R = g = 0.0f;
        muted = 1;
    }

    // Tyres and scrapes.
    SideMix m;
    m.C = Param(snd, ESP_SKID_VOLUME) * 2.0f;
    if (viewKind != 2)
        m.C *= Boost(SoundSkidBoost) + 1.0f;
    m.level = (bits & SND_SKID) ? m.C * sg * 0.5f : 0.0f;
    m.g = g;
    m.L = L;
    m.R = R;
    m.inCar = inCar;
    MixTyres(s, car, outer, frames, muted, m);

    // Recorded waves.
    float* rec = inCar ? dry : main;
    float half = inCar ? 1.0f : 0.5f;
    {
        float H = 0.0f, I = 0.0f, step = 0.0f;
        if (car.Gear != 1 && car.RefTorque > 0.0f) {
            H = std::fabs(car.GearRatio);
            // Keeps the factor below 2 for tall ratios: 1 gives 1 and 3 gives 1.5.
            H = 2.0f * H / (H + 1.0f);
            float vol = Param(snd, ESP_WHINE_VOLUME);
            // Gear 0 whines at full volume at least, even if the setting is lower.
            if (car.Gear == 0 && vol < 1.0f)
                vol = 1.0f;
            I = std::sqrt(H * std::fabs(car.EngineTorque) / car.RefTorque) * vol * half;
            float recorded = Param(snd, ESP_WHINE_RPM) * PI2 / 60.0f;
            // A step of 1 plays the wave at its recorded speed; twice the recorded speed gives 2,
            // an octave up.
            step = recorded > 0.0f ? H * std::fabs(car.ShaftSpeed) * f / recorded : 0.0f;
        }
        float lv = (bits & SND_GEAR_WHINE) ? I * sg : 0.0f;
        MixWave(s, snd, rec, frames, CH_GEAR_WHINE, 3, ESP_WHINE_MUFFLER, step, lv, I, L, R);
    }
    {
        float H = ratio * load * Param(snd, ESP_INTAKE_VOLUME) * intake * 0.333f;
        float lv = (bits & SND_INTAKE) ? intake * H * sg : 0.0f;
        MixWave(s, snd, rec, frames, CH_INTAKE, 4, ESP_INTAKE_MUFFLER, (ratio * load + 0.5f) * f,
                lv, H, L, R);
    }
    if (car.Turbo) {
        float H = 0.0f, k = 0.0f;
        if (car.Throttle < 0.5f && car.MaxPressure > 0.0f) {
            float l = (1.0f - 2.0f * car.Throttle) * car.TurboPressure / car.MaxPressure;
            // The valve opens only with the throttle under half and enough pressure left. At l =
            // 0.75 k is 0.5 and the pitch 1.0; at l = 1 they are 1 and 1.5.
            if (l > 0.5f) {
                k = 2.0f * l - 1.0f;
                H = k * Param(snd, ESP_DUMP_VOLUME);
            }
        }
        float lv = (bits & SND_DUMP_VALVE) ? H * g : 0.0f;
        MixWave(s, snd, rec, frames, CH_DUMP_VALVE, 5, ESP_DUMP_MUFFLER, (k + 0.5f) * f, lv, H, L,
                R);
        // The volume setting applies unchanged at 150000 turns a minute and scales with the
        // turbo's speed.
        float T = Param(snd, ESP_TURBO_VOLUME) * car.TurboSpeed / (150000.0f * PI2 / 60.0f);
        float recorded = Param(snd, ESP_TURBO_RPM) * PI2 / 60.0f;
        float step = recorded > 0.0f ? f * car.TurboSpeed / recorded : 0.0f;
        MixWave(s, snd, rec, frames, CH_TURBO, 1, ESP_TURBO_MUFFLER, step,
                (bits & SND_TURBO) ? T * sg : 0.0f, T, L, R);
    }
    if (car.ShiftCount > 0) {
        float H = Param(snd, ESP_SHIFT_VOLUME) * half;
        float lv = (bits & SND_GEAR_SHIFT) ? H * sg : 0.0f;
        if (snd.Waves[6].values.empty())
            car.ShiftCount = 0;
        else if (MixOneShot(s, snd, rec, frames, CH_GEAR_SHIFT, 6, ESP_SHIFT_MUFFLER, f, lv, H, L,
                            R))
            car.ShiftCount--;
    }
    if (car.Starter) {
        float H = Param(snd, ESP_STARTER_VOLUME) * half;
        float lv = (bits & SND_STARTER) ? H * sg : 0.0f;
        if (MixOneShot(s, snd, rec, frames, CH_STARTER, 7, ESP_STARTER_MUFFLER, f, lv, H, L, R))
            car.Starter = 0;
    }
}

// --- Cars ---

namespace {

constexpr int KEPT_CARS = 32;
struct KeptCar {
    const Car* car;
    int32_t lastStep;
    uint32_t lastHeard;  // keptClock when the car was last heard
    CarSoundState state;
};
// Keyed by the car's address; a null key marks a free entry, which is how the static table starts
// out.
KeptCar keptCars[KEPT_CARS];
uint32_t keptClock = 0;

}  // namespace

CarSoundState* CarSoundFor(const Car& car)
{
    ++keptClock;
    // A car freed without being forgotten is never heard again: when the table is full its
    // entry, the one heard longest ago, goes to the new car.
    KeptCar* free = nullptr;
    for (KeptCar& k : keptCars) {
        if (k.car == &car) {
            // A step count that runs backwards means the old gains and phases no longer belong to
            // what the car is doing.
            if (car.StepCount < k.lastStep)  // placed again
                MixerChannelsInit(k.state);
            k.lastStep = car.StepCount;
            k.lastHeard = keptClock;
            return &k.state;
        }
        // One pass both looks for the car and picks its substitute: a free entry first, else the
        // one with the smallest lastHeard. The first entry is taken unasked, so the result is not
        // null.
        if (!free || (free->car && (!k.car || k.lastHeard < free->lastHeard)))
            free = &k;
    }
    free->car = &car;
    free->lastStep = car.StepCount;
    free->lastHeard = keptClock;
    // Wipes what the previous owner left, which would otherwise be heard as its tail.
    MixerChannelsInit(free->state);
    return &free->state;
}

void CarSoundForget(const Car* car)
{
    // Must be called before a car's memory is reused, or a new car at the same address would
    // inherit the old sound state.
    for (KeptCar& k : keptCars)
        if (k.car == car)
            k.car = nullptr;
}

void CarSoundInputFromCar(const Car& car, CarSoundInput& in)
{
    // Fields not set below keep these defaults, such as the conditions at 1.
    CarSoundInputInit(in);
    const EngineRecord& e = car.Engine;
    in.Position = {float(car.Pos.x) / 65536.0f, float(car.Pos.y) / 65536.0f,
                   float(car.Pos.z) / 65536.0f};
    in.Velocity = car.Vel;
    in.Forward = {car.Orient.m[0][1], car.Orient.m[1][1], car.Orient.m[2][1]};
    in.EngineSpeed = e.EngineSpeed;
    // Full torque at this speed, scaled by the throttle.
    in.EngineTorque = EngineTorque(e, e.EngineSpeed) * e.Throttle;
    in.EnginePower = in.EngineTorque * e.EngineSpeed;
    // Without a power peak the rev limit stands in, so that the speed ratio still has a divisor.
    in.RefSpeed = e.MaxPowerSpeed > 0.0f ? e.MaxPowerSpeed : e.RevLimit;
    in.RefTorque = e.MaxTorque;
    in.Throttle = e.Throttle;
    in.Turbo = (e.Flags & ENGINE_TURBO) ? 1 : 0;
    in.TurboPressure = e.BoostNow;
    in.MaxPressure = e.MaxBoost;
    in.TurboSpeed = e.TurboSpeed;
    in.Cylinders = e.Cylinders;
    in.TwoBank = e.Layout != LAYOUT_INLINE;
    if (car.ClassIndex >= 0 && car.ClassIndex < CAR_CLASS_COUNT)
        in.TwoStroke = CarClassTable[car.ClassIndex].twoStroke;
    std::memcpy(in.FiringOrder, e.FiringOrder, sizeof in.FiringOrder);
    in.Gear = car.Gear;
    // A gear beyond the table gets ratio 0 and so makes no whine.
    in.GearRatio = car.Gear < GEAR_RATIO_SLOTS ? car.GearRatios[car.Gear] : 0.0f;
    in.ShaftSpeed = car.DrivelineSpeed;
    in.Speed = car.Speed;
    in.Mass = car.Mass;
    int horn = car.CarInputs[CAR_INPUT_HORN];
    // Input values 2 to 6 select horns 1 to 5; others mean no horn.
    in.Horn = horn >= 2 && horn <= 6 ? horn - 1 : 0;
    in.ShiftCount = car.ShiftCount;
    in.Starter = car.StarterSound;
    in.EnableBits = SND_ALL & ~car.EngineSoundOff;
    in.Coarse = car.SingleStep;
    in.PanSide = car.RightHandDrive ? 1 : 0;
    int n = car.Wheels ? car.WheelCount : 0;
    in.WheelCount = n < 0 ? 0 : (n > CAR_SOUND_WHEELS ? CAR_SOUND_WHEELS : n);
    for (int i = 0; i < in.WheelCount; i++) {
        const WheelState& w = car.Wheels[i];
        CarSoundWheel& o = in.Wheels[i];
        o.Side = w.Slot & 1;
        o.SurfaceKind = w.SurfaceKind;
        o.Slip = w.CombinedSlip;
        o.RefSlip = w.SlipThreshold;
        o.Rolling = car.Speed / 0.3f;  // the tyre's turning speed, rad/s, of a 0.3 m tyre
        // A wheel in the air has load 0 and so adds neither skid nor road sound.
        o.Load = w.InContact ? w.TyreLoad : 0.0f;
        o.Lateral = w.LateralPos;
    }
}

void UpdateCarSounds(Car& car, int frames, int inCar, int viewKind, int muted, float* main,
                     float* dry)
{
    CarSoundState* s = CarSoundFor(car);
    if (!s)
        return;
    CarSoundInput in;
    CarSoundInputFromCar(car, in);
    UpdateCarSounds(*s, in, car.Engine.Sound, SoundListener, frames, inCar, viewKind, muted, main,
                    dry);
    // The layers count down in the copy; without writing it back the same shift and starter would
    // play again in the next block.
    car.ShiftCount = in.ShiftCount;
    car.StarterSound = uint8_t(in.Starter);
}
