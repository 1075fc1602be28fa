// The generated music tracks judged by ear's proxies: length, level, spectrum, beat and
// stereo width of each rendered piece.
#include <algorithm>
#include <cmath>
#include <vector>

#include "zyndata/music_file.h"

namespace {

// Band energies through one-pole filters: below 160 Hz (kick and bass), 250..2500 Hz (pad and
// melody) and above 5 kHz (hats and snare).
struct MusicBands {
    double low = 0, mid = 0, high = 0, total = 0;
};

MusicBands MusicBandEnergy(const std::vector<float>& mono)
{
    auto coef = [](double hz) { return 1.0 - std::exp(-2.0 * 3.14159265358979 * hz / 44100.0); };
    const double a160 = coef(160), a250 = coef(250), a2500 = coef(2500), a5000 = coef(5000);
    double l160 = 0, l250 = 0, l2500 = 0, l5000 = 0;
    MusicBands b;
    for (float x : mono) {
        l160 += (x - l160) * a160;
        l250 += (x - l250) * a250;
        l2500 += (x - l2500) * a2500;
        l5000 += (x - l5000) * a5000;
        b.low += l160 * l160;
        b.mid += (l2500 - l250) * (l2500 - l250);
        b.high += (x - l5000) * (x - l5000);
        b.total += double(x) * x;
    }
    return b;
}

// Autocorrelation of the onset envelope (rises of the 10 ms energy) at a lag in 10 ms frames,
// relative to lag 0.
double MusicOnsetCorrelation(const std::vector<double>& onset, int lag)
{
    double zero = 0, at = 0;
    for (size_t i = 0; i + size_t(lag) < onset.size(); i++) {
        zero += onset[i] * onset[i];
        at += onset[i] * onset[i + size_t(lag)];
    }
    return zero > 0 ? at / zero : 0;
}

}  // namespace

TEST(GeneratedMusic, PiecesSoundLikeMusic)
{
    for (int p = 0; p < MusicPieceCount; p++) {
        const MusicPieceDesc& piece = MusicPieces[p];
        SCOPED_TRACE(piece.name);
        std::vector<float> pcm;
        RenderMusicPiece(piece, &pcm);
        const int frames = int(pcm.size() / 2);
        const double seconds = frames / 44100.0;
        EXPECT_GE(seconds, 30.0);
        EXPECT_LE(seconds, 60.0);

        std::vector<float> mono(static_cast<size_t>(frames)), side(static_cast<size_t>(frames));
        double peak = 0, sideEnergy = 0, monoEnergy = 0;
        for (int i = 0; i < frames; i++) {
            const float l = pcm[size_t(i) * 2], r = pcm[size_t(i) * 2 + 1];
            peak = std::max({peak, double(std::fabs(l)), double(std::fabs(r))});
            mono[size_t(i)] = 0.5f * (l + r);
            side[size_t(i)] = 0.5f * (l - r);
            monoEnergy += double(mono[size_t(i)]) * mono[size_t(i)];
            sideEnergy += double(side[size_t(i)]) * side[size_t(i)];
        }
        // Loud but not clipped; stereo, but mostly centred.
        EXPECT_LT(peak, 0.95);
        EXPECT_GT(peak, 0.4);
        EXPECT_GT(sideEnergy / monoEnergy, 0.005);
        EXPECT_LT(sideEnergy / monoEnergy, 0.5);

        // Every second from the first to the last but two holds sound (no gaps).
        for (int s = 0; s + 3 < int(seconds); s++) {
            double e = 0;
            for (int i = s * 44100; i < (s + 1) * 44100; i++)
                e += double(mono[size_t(i)]) * mono[size_t(i)];
            EXPECT_GT(std::sqrt(e / 44100), 0.025) << "second " << s;
        }

        // Bass, middle and top all carry a share of the energy.
        const MusicBands b = MusicBandEnergy(mono);
        EXPECT_GT(b.low / b.total, 0.15);
        EXPECT_GT(b.mid / b.total, 0.05);
        EXPECT_GT(b.high / b.total, 0.001);
        EXPECT_LT(b.high / b.total, 0.2);

        // The beat: the onset envelope repeats at one beat far more than at a third of one.
        std::vector<double> onset;
        double previous = 0;
        for (int i = 0; i + 441 <= frames; i += 441) {
            double e = 0;
            for (int k = i; k < i + 441; k++)
                e += double(mono[size_t(k)]) * mono[size_t(k)];
            onset.push_back(std::max(0.0, e - previous));
            previous = e;
        }
        // The beat: the onset envelope repeats every bar (the drum pattern) far more than at a
        // third of a beat.
        const double beatFrames = 6000.0 / piece.bpm;  // 10 ms frames per beat
        const int bar = int(std::lround(4 * beatFrames));
        double atBar = 0;
        for (int lag = bar - 1; lag <= bar + 1; lag++)
            atBar = std::max(atBar, MusicOnsetCorrelation(onset, lag));
        const double offBeat = MusicOnsetCorrelation(onset, int(std::lround(beatFrames / 3)));
        EXPECT_GT(atBar, 0.4);
        EXPECT_GT(atBar, 5.0 * offBeat);
    }
}
