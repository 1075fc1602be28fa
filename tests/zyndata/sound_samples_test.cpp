// The generated sample waves of data/sound, heard through their spectrum and envelope: each
// file's length, loop seam, spectral centre, where its energy lies, its strongest partial, and
// how it starts and ends, against what its name says it is. The program's reader reads each.
#include "zyndata/sound_samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "common/fft.h"
#include "sound/wavfile.h"

namespace {

using Cplx = std::complex<double>;

// The figures of one wave (mono: stereo frames averaged).
struct SoundFigures {
    double seconds = 0;
    double centroid = 0;     // Hz, energy-weighted
    double peakHz = 0;       // strongest bin above 50 Hz
    double peakShare = 0;    // energy within 25 Hz of the peak
    double lowShare = 0;     // energy below 300 Hz
    double squealShare = 0;  // energy in 1..3 kHz
    double onsetMs = 0;      // first 5 ms window above 10% of the loudest
    double tailMs = 0;       // last 5 ms window above 1% of the loudest
    double endLevel = 0;     // last 5 ms RMS relative to the loudest
    double swing = 0;        // loops: loudest over quietest tenth (RMS)
    double seamStep = 0;     // loops: the step from the last value to the first over the largest
                             // step inside
};

SoundFigures Measure(const std::vector<int16_t>& values, int channels)
{
    SoundFigures f;
    const size_t n = values.size() / size_t(channels);
    std::vector<double> x(n);
    for (size_t i = 0; i < n; i++) {
        double s = 0;
        for (int c = 0; c < channels; c++)
            s += values[i * size_t(channels) + size_t(c)];
        x[i] = s / channels;
    }
    f.seconds = double(n) / SOUND_RATE;

    size_t size = 1;
    while (size < n)
        size <<= 1;
    std::vector<Cplx> a(size);
    for (size_t i = 0; i < n; i++)
        a[i] = x[i] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n)));
    TestFft(a);
    const double bin = double(SOUND_RATE) / double(size);
    double total = 0, weighted = 0, peak = 0;
    std::vector<double> power(size / 2);
    for (size_t k = 1; k < size / 2; k++) {
        power[k] = std::norm(a[k]);
        const double hz = double(k) * bin;
        total += power[k];
        weighted += power[k] * hz;
        if (hz < 300)
            f.lowShare += power[k];
        if (hz >= 1000 && hz <= 3000)
            f.squealShare += power[k];
        if (hz > 50 && power[k] > peak) {
            peak = power[k];
            f.peakHz = hz;
        }
    }
    for (size_t k = 1; k < size / 2; k++)
        if (std::fabs(double(k) * bin - f.peakHz) <= 25)
            f.peakShare += power[k];
    f.centroid = weighted / total;
    f.lowShare /= total;
    f.squealShare /= total;
    f.peakShare /= total;

    const size_t w = SOUND_RATE / 200;
    std::vector<double> rms;
    for (size_t i = 0; i + w <= n; i += w) {
        double s = 0;
        for (size_t j = i; j < i + w; j++)
            s += x[j] * x[j];
        rms.push_back(std::sqrt(s / double(w)));
    }
    const size_t loud = size_t(std::max_element(rms.begin(), rms.end()) - rms.begin());
    for (size_t i = rms.size(); i-- > 0;)
        if (rms[i] > rms[loud] * 0.1)
            f.onsetMs = double(i) * 5;
    for (size_t i = 0; i < rms.size(); i++)
        if (rms[i] > rms[loud] * 0.01)
            f.tailMs = double(i) * 5;
    f.endLevel = rms.back() / rms[loud];

    double lo = 1e18, hi = 0;
    for (int t = 0; t < 10; t++) {
        double s = 0;
        for (size_t j = n * size_t(t) / 10; j < n * size_t(t + 1) / 10; j++)
            s += x[j] * x[j];
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    f.swing = std::sqrt(hi / lo);
    double largest = 1e-9;
    for (size_t i = 1; i < n; i++)
        largest = std::max(largest, std::fabs(x[i] - x[i - 1]));
    f.seamStep = std::fabs(x[0] - x[n - 1]) / largest;
    return f;
}

// What each sample should be: length, where its energy lies, and for tones the partial.
struct SoundExpect {
    const char* name;
    double minSeconds, maxSeconds;
    double centroidMin, centroidMax;
    double peakHz;  // 0: no single partial expected
    double peakTolerance;
};

const SoundExpect soundExpected[SOUND_SAMPLE_COUNT] = {
    {"ButtonClick", 0.01, 0.06, 1500, 4500, 2600, 60},
    {"Message", 0.2, 0.6, 700, 2500, 880, 10},
    {"SysMessage", 0.15, 0.5, 500, 1200, 660, 10},
    {"InvalidKey", 0.1, 0.3, 150, 900, 180, 5},
    {"Error", 0.3, 0.8, 250, 1200, 300, 5},
    {"WinRace", 1.5, 3.5, 600, 3000, 1046.5, 8},
    {"FinishRace", 0.8, 2.5, 700, 3000, 1046.5, 8},
    {"Road", 0.5, 2.0, 30, 300, 0, 0},
    {"SkidRoadLight", 0.5, 2.0, 1000, 3000, 1500, 40},
    {"SkidRoadHeavyPre", 0.5, 2.0, 1000, 3000, 1100, 40},
    {"SkidRoadHeavyMinor", 0.5, 2.0, 1000, 3000, 1300, 40},
    {"SkidRoadHeavyMajor", 0.5, 2.0, 1000, 3000, 1700, 50},
    {"SkidGrass", 0.5, 2.0, 300, 1100, 0, 0},
    {"SkidDirt", 0.5, 2.0, 300, 1100, 0, 0},
    {"SkidSand", 0.5, 2.0, 400, 1100, 0, 0},
    {"ScrapeHard", 0.5, 2.0, 1800, 4500, 0, 0},
    {"ScrapeSoft", 0.5, 2.0, 300, 1200, 0, 0},
    {"WindExternal", 0.5, 2.0, 300, 1500, 0, 0},
    {"Horn1", 0.3, 2.0, 300, 2500, 420, 4},
    {"Horn2", 0.3, 2.0, 300, 2500, 350, 4},
    {"Horn3", 0.3, 2.0, 400, 3000, 520, 4},
    {"Horn4", 0.3, 2.0, 150, 2000, 220, 4},
    {"Horn5", 0.3, 2.0, 500, 2500, 660, 4},
};

class SoundSamplesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        written = WriteDefaultSounds("data", &error);
        EXPECT_TRUE(written) << error;
    }
    static bool written;
};
bool SoundSamplesTest::written = false;

// Every file read as the sample table reads it: 0..6 kept stereo as one-shots, the rest mixed
// down as loops, at most 1,048,576 values.
TEST_F(SoundSamplesTest, TheProgramReadsEveryFile)
{
    ASSERT_TRUE(written);
    for (int i = 0; i < SOUND_SAMPLE_COUNT; i++) {
        const SoundSampleInfo& info = SoundSampleTable[i];
        EXPECT_STREQ(info.name, soundExpected[i].name);
        const std::string path = std::string("data/sound/") + info.name + ".wav";
        int16_t* samples = nullptr;
        int count = 0, stereo = 0;
        const int one = i <= 6;
        ASSERT_EQ(ReadWavFile(nullptr, path.c_str(), one ? 0 : 1, 1048576, one ? 0 : 1, &samples,
                              &count, &stereo),
                  1)
            << path;
        std::vector<int16_t> made;
        MakeSoundSample(i, &made);
        EXPECT_EQ(stereo, info.channels == 2 ? 1 : 0) << path;
        ASSERT_EQ(size_t(count), made.size()) << path;
        EXPECT_TRUE(std::equal(made.begin(), made.end(), samples)) << path;
        delete[] samples;
    }
    EXPECT_STREQ(SoundSampleTable[0].name, "ButtonClick");
    EXPECT_STREQ(SoundSampleTable[22].name, "Horn5");
}

TEST_F(SoundSamplesTest, EachSoundsLikeItsName)
{
    double squealCentroid = 1e9, skidCentroidMax = 0;
    for (int i = 0; i < SOUND_SAMPLE_COUNT; i++) {
        const SoundSampleInfo& info = SoundSampleTable[i];
        const SoundExpect& e = soundExpected[i];
        std::vector<int16_t> v;
        MakeSoundSample(i, &v);
        const SoundFigures f = Measure(v, info.channels);
        std::printf("%-19s %5.2f s  centre %6.0f Hz  peak %6.1f Hz (%4.2f)  <300 Hz %4.2f  "
                    "1-3 kHz %4.2f  onset %3.0f ms  tail %5.0f ms  end %.4f  swing %4.2f  "
                    "seam %4.2f\n",
                    info.name, f.seconds, f.centroid, f.peakHz, f.peakShare, f.lowShare,
                    f.squealShare, f.onsetMs, f.tailMs, f.endLevel, f.swing, f.seamStep);
        EXPECT_GE(f.seconds, e.minSeconds) << info.name;
        EXPECT_LE(f.seconds, e.maxSeconds) << info.name;
        EXPECT_GE(f.centroid, e.centroidMin) << info.name;
        EXPECT_LE(f.centroid, e.centroidMax) << info.name;
        if (e.peakHz > 0)
            EXPECT_NEAR(f.peakHz, e.peakHz, e.peakTolerance) << info.name;
        if (info.loop) {
            // Seamless: the step over the seam is an ordinary step, and the level holds.
            EXPECT_LE(f.seamStep, 1.05) << info.name;
            EXPECT_LT(f.swing, 2.5) << info.name;
        } else {
            // Struck at once, dying away, silent at the end.
            EXPECT_LE(f.onsetMs, 5) << info.name;
            EXPECT_LT(f.endLevel, 0.01) << info.name;
            EXPECT_LT(f.tailMs, f.seconds * 1000) << info.name;
        }
        if (i >= 8 && i <= 11) {
            // Tyre squeal: a narrow band around 1-3 kHz.
            EXPECT_GT(f.squealShare, 0.7) << info.name;
            EXPECT_GT(f.peakShare, 0.2) << info.name;
            squealCentroid = std::min(squealCentroid, f.centroid);
        }
        if (i >= 12 && i <= 14) {
            // Off-road skids: broadband, no single partial, lower than a squeal.
            EXPECT_LT(f.peakShare, 0.1) << info.name;
            skidCentroidMax = std::max(skidCentroidMax, f.centroid);
        }
        if (i == 7) {
            EXPECT_GT(f.lowShare, 0.8) << "rumble below 300 Hz";
            EXPECT_LT(f.peakShare, 0.5) << "rumble is noise, not a hum";
        }
        if (i == 17 || i == 15 || i == 16)
            EXPECT_LT(f.peakShare, 0.15) << info.name;
        if (i == 0)
            EXPECT_LE(f.tailMs, 30) << "a click is short";
    }
    EXPECT_LT(skidCentroidMax, squealCentroid);
}

}  // namespace
