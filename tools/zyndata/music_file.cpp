#include "zyndata/music_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <vorbis/vorbisenc.h>

#include "platform/os/folders.h"

const MusicPieceDesc MusicPieces[] = {
    // name, title, bpm, root, bars, chord roots, minor, half time, seed
    {"gridrun", "Grid Run", 128.0f, 57, 22, {0, 8, 3, 10}, {1, 0, 0, 0}, 0, 0x5A17u},
    {"nightlap", "Night Lap", 96.0f, 62, 16, {0, 5, 10, 7}, {1, 0, 0, 1}, 1, 0x1C3Bu},
    {"pitlane", "Pit Lane", 140.0f, 52, 24, {0, 9, 5, 7}, {0, 1, 0, 0}, 0, 0x7E21u},
};
const int MusicPieceCount = int(sizeof MusicPieces / sizeof MusicPieces[0]);

namespace {

constexpr double TWO_PI = 6.283185307179586;

// The melody's and the noise's own generator, so that a piece is the same on every run.
struct MusicRng {
    uint32_t x;
    uint32_t Next()
    {
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    }
    float Unit() { return float(Next() & 0xFFFF) / 65535.0f; }  // 0..1
    float Signed() { return Unit() * 2.0f - 1.0f; }             // -1..1
};

double NoteHz(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// A sawtooth with its step smoothed over one sample on each side (polynomial band-limited
// step), so that the high notes do not alias audibly; cheap enough for every voice.
float Saw(double phase, double hz)
{
    const double dt = hz / MUSIC_RATE;
    double v = 2.0 * phase - 1.0;
    if (phase < dt) {
        const double t = phase / dt;
        v -= t + t - t * t - 1.0;
    } else if (phase > 1.0 - dt) {
        const double t = (phase - 1.0) / dt;
        v -= t * t + t + t + 1.0;
    }
    return float(v) * 0.5f;
}

struct Track {
    std::vector<float> left, right;
    void Add(int frame, float l, float r)
    {
        if (frame >= 0 && frame < int(left.size())) {
            left[size_t(frame)] += l;
            right[size_t(frame)] += r;
        }
    }
};

void Kick(Track& t, int at, float gain)
{
    double phase = 0;
    for (int i = 0; i < int(0.35 * MUSIC_RATE); i++) {
        const double s = double(i) / MUSIC_RATE;
        phase += (48.0 + 110.0 * std::exp(-s * 28.0)) / MUSIC_RATE;
        const float v = float(std::sin(TWO_PI * phase) * std::exp(-s * 9.0)) * gain;
        t.Add(at + i, v, v);
    }
}

void Snare(Track& t, int at, float gain, MusicRng& rng)
{
    float low = 0;
    for (int i = 0; i < int(0.25 * MUSIC_RATE); i++) {
        const double s = double(i) / MUSIC_RATE;
        const float n = rng.Signed();
        low += (n - low) * 0.35f;
        const float v = float((n - low) * 0.6 * std::exp(-s * 16.0) +
                              std::sin(TWO_PI * 185.0 * s) * 0.5 * std::exp(-s * 30.0)) *
                        gain;
        t.Add(at + i, v * 0.95f, v);
    }
}

void Hat(Track& t, int at, float gain, float length, MusicRng& rng)
{
    float prev = 0;
    for (int i = 0; i < int(length * MUSIC_RATE); i++) {
        const double s = double(i) / MUSIC_RATE;
        const float n = rng.Signed();
        const float v = (n - prev) * float(std::exp(-s * 4.0 / length)) * gain;
        prev = n;
        t.Add(at + i, v * 0.7f, v);
    }
}

// One note of a filtered sawtooth: attack, decay to a sustain and a short release, through a
// one-pole low-pass whose cut-off falls from bright to cutoff.
void SawNote(Track& t, int at, int frames, double hz, float gain, float cutoff, float pan,
             double attack, double detune)
{
    double p1 = 0, p2 = 0.37;
    float lp = 0;
    const int release = int(0.04 * MUSIC_RATE);
    for (int i = 0; i < frames + release; i++) {
        const double s = double(i) / MUSIC_RATE;
        p1 += hz * (1.0 + detune) / MUSIC_RATE;
        p2 += hz * (1.0 - detune) / MUSIC_RATE;
        p1 -= std::floor(p1);
        p2 -= std::floor(p2);
        const float raw = (Saw(p1, hz) + Saw(p2, hz)) * 0.5f;
        const float fc = cutoff * (1.0f + 2.0f * float(std::exp(-s * 12.0)));
        lp += (raw - lp) * std::min(1.0f, float(TWO_PI * fc / MUSIC_RATE));
        float env = float(std::min(1.0, s / attack) * (0.7 + 0.3 * std::exp(-s * 6.0)));
        if (i >= frames)
            env *= 1.0f - float(i - frames) / float(release);
        const float v = lp * env * gain;
        t.Add(at + i, v * (1.0f - pan), v * (1.0f + pan));
    }
}

// A soft lead: a triangle with a little vibrato and its octave.
void LeadNote(Track& t, int at, int frames, double hz, float gain)
{
    double phase = 0;
    for (int i = 0; i < frames; i++) {
        const double s = double(i) / MUSIC_RATE;
        phase +=
            hz * (1.0 + 0.004 * std::sin(TWO_PI * 5.5 * s) * std::min(1.0, s * 4.0)) / MUSIC_RATE;
        phase -= std::floor(phase);
        const double tri = 4.0 * std::fabs(phase - 0.5) - 1.0;
        const double oct = std::sin(TWO_PI * 2.0 * phase) * 0.25;
        const double env = std::min(1.0, s / 0.01) * std::exp(-s * 2.5) *
                           std::min(1.0, double(frames - i) / (0.02 * MUSIC_RATE));
        const float v = float((tri + oct) * env) * gain;
        t.Add(at + i, v * 0.85f, v * 1.1f);
    }
}

}  // namespace

void RenderMusicPiece(const MusicPieceDesc& piece, std::vector<float>* stereo)
{
    const double beat = 60.0 / piece.bpm;
    const int beatFrames = int(beat * MUSIC_RATE);
    const int barFrames = beatFrames * 4;
    const int total = barFrames * piece.bars + MUSIC_RATE;  // a second for the tails
    Track t;
    t.left.assign(size_t(total), 0.0f);
    t.right.assign(size_t(total), 0.0f);
    MusicRng rng{piece.seed};

    // The melody: a four-bar phrase of eighth notes from the minor or major pentatonic scale,
    // leaning on the chord's tones, played twice with a varied second half.
    const bool minorKey = piece.chordMinor[0] != 0;
    const int scale[5] = {0, minorKey ? 3 : 2, minorKey ? 5 : 4, 7, minorKey ? 10 : 9};
    int phrase[32];
    int degree = 0;
    for (int i = 0; i < 32; i++) {
        const int step = int(rng.Next() % 5) - 2;
        degree = std::clamp(degree + step, -3, 7);
        const bool rest = (i % 8 == 7) || rng.Unit() < 0.18f;
        phrase[i] = rest ? -1000 : degree;
    }

    for (int bar = 0; bar < piece.bars; bar++) {
        const int at = bar * barFrames;
        const int chord = piece.chordRoot[bar % 4];
        const int third = piece.chordMinor[bar % 4] ? 3 : 4;
        const bool intro = bar < 2;
        const bool outro = bar == piece.bars - 1;
        // Pad: the triad, held for the bar, spread left to right.
        const int padRoot = piece.rootNote - 12 + chord;
        const int tones[3] = {padRoot, padRoot + third, padRoot + 7};
        for (int k = 0; k < 3; k++)
            SawNote(t, at, barFrames, NoteHz(tones[k]), 0.12f, 900.0f, -0.4f + 0.4f * k, 0.25,
                    0.004);
        // Drums.
        for (int b = 0; b < 4; b++) {
            const int beatAt = at + b * beatFrames;
            if (!intro) {
                if (!piece.halfTime || b % 2 == 0)
                    Kick(t, beatAt, 0.55f);
                if (piece.halfTime && b == 1)
                    Kick(t, beatAt + beatFrames / 2, 0.4f);
                if (b % 2 == 1)
                    Snare(t, beatAt, 0.32f, rng);
            }
            Hat(t, beatAt, 0.06f, 0.03f, rng);
            Hat(t, beatAt + beatFrames / 2, 0.09f, 0.07f, rng);
        }
        if (intro)
            continue;
        // Bass: eighth notes on the chord's root with octave and fifth jumps.
        static const int bassPattern[8] = {0, 0, 12, 0, 7, 0, 12, 10};
        for (int e = 0; e < 8; e++) {
            const int note = piece.rootNote - 24 + chord + bassPattern[e];
            SawNote(t, at + e * beatFrames / 2, beatFrames / 2 - MUSIC_RATE / 100, NoteHz(note),
                    0.22f, 260.0f, 0.0f, 0.005, 0.0);
        }
        if (outro)
            continue;
        // Melody from bar 4 on, the phrase's notes moved into the chord.
        if (bar >= 4) {
            for (int e = 0; e < 8; e++) {
                int d = phrase[(bar % 4) * 8 + e];
                if (d == -1000)
                    continue;
                if (bar % 8 >= 4 && e >= 4)
                    d += 2;  // the answer of the phrase
                const int octave = d >= 0 ? d / 5 : -((-d + 4) / 5);
                const int within = d - octave * 5;
                const int note = piece.rootNote + 12 + octave * 12 + scale[within];
                LeadNote(t, at + e * beatFrames / 2, beatFrames / 2, NoteHz(note), 0.2f);
            }
        }
    }

    // A short echo on the right side widens the mix; a fade in and out; a soft limiter.
    const int delay = beatFrames * 3 / 4;
    for (int i = delay; i < total; i++)
        t.right[size_t(i)] += t.left[size_t(i - delay)] * 0.18f;
    stereo->assign(size_t(total) * 2, 0.0f);
    const int fade = MUSIC_RATE * 2;
    for (int i = 0; i < total; i++) {
        float g = 1.0f;
        if (i < MUSIC_RATE / 10)
            g = float(i) / (MUSIC_RATE / 10);
        if (i > total - fade)
            g = float(total - i) / fade;
        (*stereo)[size_t(i) * 2] = std::tanh(t.left[size_t(i)] * 1.1f) * 0.9f * g;
        (*stereo)[size_t(i) * 2 + 1] = std::tanh(t.right[size_t(i)] * 1.1f) * 0.9f * g;
    }
}

bool EncodeOggVorbis(const float* samples, int frames, int channels, int rate, float quality,
                     const std::vector<std::string>& comments, std::vector<uint8_t>* out,
                     std::string* error)
{
    out->clear();
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        *error = "vorbis encoder refused the format";
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    for (const std::string& c : comments)
        vorbis_comment_add(&vc, c.c_str());
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x5A796E6F);
    ogg_page og;
    ogg_packet op;
    auto put = [&](const ogg_page& page) {
        out->insert(out->end(), page.header, page.header + page.header_len);
        out->insert(out->end(), page.body, page.body + page.body_len);
    };
    {
        ogg_packet header, headerComment, headerCode;
        vorbis_analysis_headerout(&vd, &vc, &header, &headerComment, &headerCode);
        ogg_stream_packetin(&os, &header);
        ogg_stream_packetin(&os, &headerComment);
        ogg_stream_packetin(&os, &headerCode);
        while (ogg_stream_flush(&os, &og) != 0)
            put(og);
    }
    const int chunk = 4096;
    int done = 0;
    bool eos = false;
    while (!eos) {
        const int n = std::min(chunk, frames - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (int i = 0; i < n; i++)
                for (int c = 0; c < channels; c++)
                    buffer[c][i] = samples[size_t(done + i) * size_t(channels) + size_t(c)];
            vorbis_analysis_wrote(&vd, n);
            done += n;
        } else {
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (!eos && ogg_stream_pageout(&os, &og) != 0) {
                    put(og);
                    if (ogg_page_eos(&og))
                        eos = true;
                }
            }
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return true;
}

bool WriteMusicFiles(const char* folder, std::string* error)
{
    const std::string dir = std::string(folder) + "/ogg";
    if (!MakeFolder(dir.c_str(), error))
        return false;
    std::vector<float> pcm;
    std::vector<uint8_t> ogg;
    for (int i = 0; i < MusicPieceCount; i++) {
        const MusicPieceDesc& p = MusicPieces[i];
        RenderMusicPiece(p, &pcm);
        if (!EncodeOggVorbis(pcm.data(), int(pcm.size() / 2), 2, MUSIC_RATE, 0.1f,
                             {std::string("TITLE=") + p.title}, &ogg, error))
            return false;
        const std::string path = dir + "/" + p.name + ".ogg";
        FILE* f = std::fopen(path.c_str(), "wb");
        const bool written = f && std::fwrite(ogg.data(), 1, ogg.size(), f) == ogg.size();
        if (f && std::fclose(f) != 0) {
            *error = "could not write " + path;
            return false;
        }
        if (!written) {
            *error = "could not write " + path;
            return false;
        }
    }
    return true;
}
