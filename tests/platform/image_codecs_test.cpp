// Image codecs: JPEG against djpeg, DDS round trips and hostile headers, BMP through a
// standard reader, pixel formats and mip halving.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <squish.h>
#include <unistd.h>

#include "platform/gfx/format.h"
#include "platform/image/bmp.h"
#include "platform/image/dds.h"
#include "platform/image/dxt.h"
#include "platform/image/jpeg.h"
#include "platform/image/mips.h"

namespace {

// Red follows x, green follows y and blue the difference, so a flipped, transposed or
// channel-swapped picture shows as an error. Needs w and h of at least 2, because both w - 1 and h
// - 1 are divisors.
std::vector<uint8_t> Gradient(int w, int h, bool alpha)
{
    std::vector<uint8_t> v(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* p = &v[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = uint8_t(x * 255 / (w - 1));
            p[1] = uint8_t(y * 255 / (h - 1));
            p[2] = uint8_t(128 + (x - y) / 2);
            // Alpha runs along the diagonal, from 0 at the top left to 255 at the bottom right.
            p[3] = alpha ? uint8_t((x + y) * 255 / (w + h - 2)) : 255;
        }
    return v;
}

// Largest difference of any single byte. It compares only the common length, so callers check the
// dimensions separately; channels = 3 leaves alpha out.
int MaxError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int channels = 4)
{
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) {
        if (int(i % 4) >= channels)
            continue;
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    return worst;
}

std::string TempPath(const char* name)
{
    // The process id keeps test runs that go on at the same time from overwriting each other's
    // files.
    return std::string(::testing::TempDir()) + "zyn_" + std::to_string(getpid()) + "_" + name;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts because buffered bytes may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

// Reads a binary PPM (P6) or PGM (P5) into RGBA.
bool ReadPnm(const std::string& path, int* w, int* h, std::vector<uint8_t>* rgba)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char magic[3] = {};
    int maxval = 0;
    // A maxval of 255 means one byte per sample, the only form read here. %2s leaves room for the
    // terminator in magic.
    bool ok = std::fscanf(f, "%2s %d %d %d", magic, w, h, &maxval) == 4 && maxval == 255;
    // Exactly one whitespace byte separates the header from the pixels. Skipping whitespace in
    // general could swallow pixels with values such as 10 or 32.
    std::fgetc(f);
    int comps = std::strcmp(magic, "P6") == 0 ? 3 : std::strcmp(magic, "P5") == 0 ? 1 : 0;
    ok = ok && comps > 0;
    // Stays empty after a bad header, when w and h may not have been set.
    std::vector<uint8_t> raw(ok ? size_t(*w) * size_t(*h) * size_t(comps) : 0);
    ok = ok && std::fread(raw.data(), 1, raw.size(), f) == raw.size();
    // Closed before the result is examined, so both ways out release the file.
    std::fclose(f);
    if (!ok)
        return false;
    rgba->resize(size_t(*w) * size_t(*h) * 4);
    for (size_t i = 0; i < size_t(*w) * size_t(*h); i++) {
        // A PGM has one sample per pixel, which is repeated into red, green and blue.
        for (int c = 0; c < 3; c++)
            (*rgba)[i * 4 + size_t(c)] = raw[i * size_t(comps) + size_t(comps == 3 ? c : 0)];
        (*rgba)[i * 4 + 3] = 255;
    }
    return true;
}

TEST(ImageJpeg, DecodesTheSamePixelsAsDjpeg)
{
    const int w = 37, h = 21;  // odd sizes exercise partial blocks and chroma edges
    std::vector<uint8_t> src = Gradient(w, h, false);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(EncodeJpeg(src.data(), w, h, 85, &jpeg));
    std::string jpgPath = TempPath("a.jpg"), ppmPath = TempPath("a.ppm");
    ASSERT_TRUE(WriteFile(jpgPath, jpeg));
    for (bool grey : {false, true}) {
        // Needs djpeg on the PATH. The grey pass writes a PGM, which ReadPnm expands to equal
        // channels, the form DecodeJpeg must also give.
        std::string cmd = std::string("djpeg ") + (grey ? "-grayscale -pnm" : "-ppm") +
                          " -outfile '" + ppmPath + "' '" + jpgPath + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        int rw = 0, rh = 0;
        std::vector<uint8_t> reference;
        ASSERT_TRUE(ReadPnm(ppmPath, &rw, &rh, &reference));
        RgbaImage ours;
        std::string message;
        ASSERT_TRUE(DecodeJpeg(jpeg.data(), jpeg.size(), grey, &ours, &message)) << message;
        ASSERT_EQ(ours.width, rw);
        ASSERT_EQ(ours.height, rh);
        // No tolerance: a different inverse transform, chroma upsampling or colour conversion
        // would already show as a difference of 1.
        EXPECT_EQ(MaxError(ours.rgba, reference), 0) << (grey ? "grey" : "colour");
    }
    std::remove(jpgPath.c_str());
    std::remove(ppmPath.c_str());
}

TEST(ImageJpeg, RefusesBrokenData)
{
    std::vector<uint8_t> src = Gradient(16, 16, false), jpeg;
    ASSERT_TRUE(EncodeJpeg(src.data(), 16, 16, 90, &jpeg));
    RgbaImage out;
    std::string message;
    // Two bytes hold only the start-of-image marker.
    EXPECT_FALSE(DecodeJpeg(jpeg.data(), 2, false, &out, &message));
    // Forty bytes end inside the headers, before any picture data.
    EXPECT_FALSE(DecodeJpeg(jpeg.data(), 40, false, &out, &message));
    EXPECT_FALSE(message.empty());
    std::vector<uint8_t> junk(200, 0x5A);
    // A proper start-of-image marker, so the refusal has to come from what follows it.
    junk[0] = 0xFF;
    junk[1] = 0xD8;
    EXPECT_FALSE(DecodeJpeg(junk.data(), junk.size(), false, &out, &message));
    // A header claiming a picture far larger than any texture is refused before decoding.
    std::vector<uint8_t> big = jpeg;
    // After the two marker bytes come the length (2 bytes) and the precision (1), so height starts
    // at i + 5 and width at i + 7, high byte first. The bound i + 8 keeps the last write inside
    // the data.
    for (size_t i = 0; i + 8 < big.size(); i++)
        if (big[i] == 0xFF && big[i + 1] == 0xC0) {  // start of frame: height, width follow
            big[i + 5] = 0x70;  // 28672, above our limit and below the library's own
            big[i + 6] = 0x00;
            big[i + 7] = 0x70;
            big[i + 8] = 0x00;
            break;
        }
    EXPECT_FALSE(DecodeJpeg(big.data(), big.size(), false, &out, &message));
    // Shows that the size check refused it, rather than a later error about the scan data.
    EXPECT_NE(message.find("size"), std::string::npos) << message;
}

// The library only warns about data that ends early or is damaged, and fills the missing
// rows with grey: such a picture is a failure, not a grey texture.
TEST(ImageJpeg, TruncatedOrDamagedScanIsAFailure)
{
    const int w = 64, h = 64;
    std::vector<uint8_t> src = Gradient(w, h, false), jpeg;
    ASSERT_TRUE(EncodeJpeg(src.data(), w, h, 90, &jpeg));
    RgbaImage out;
    std::string message;
    // The whole file must decode first; otherwise the refusals below would prove nothing.
    ASSERT_TRUE(DecodeJpeg(jpeg.data(), jpeg.size(), false, &out, &message)) << message;

    // The first cut removes only the two-byte end-of-image marker. Even with all the coded data
    // present, the file counts as incomplete.
    for (size_t cut : {jpeg.size() - 2, jpeg.size() * 2 / 3, jpeg.size() / 2}) {
        // Emptied so that a message left from the previous cut cannot satisfy the check.
        message.clear();
        EXPECT_FALSE(DecodeJpeg(jpeg.data(), cut, false, &out, &message)) << "cut at " << cut;
        EXPECT_FALSE(message.empty());
    }
    // A marker in the middle of the entropy-coded data.
    std::vector<uint8_t> marked = jpeg;
    // 0xFF 0xD2 is the restart marker RST2, placed two thirds of the way through, well past the
    // headers.
    marked[marked.size() * 2 / 3] = 0xFF;
    marked[marked.size() * 2 / 3 + 1] = 0xD2;
    EXPECT_FALSE(DecodeJpeg(marked.data(), marked.size(), false, &out, &message));
}

// Small pictures are encoded block by block (no thread start per mip level); the bytes must be
// those of the library's whole-image call, edge blocks of odd sizes included.
TEST(ImageDxt, BlockByBlockEqualsTheImageCall)
{
    // Covers pictures smaller than one 4 x 4 block, exact multiples and ragged edges. 13 x 7 takes
    // 4 x 2 = 8 blocks: 64 bytes as DXT1 and 128 as DXT3.
    const int sizes[][2] = {{2, 2}, {3, 5}, {4, 4}, {8, 2}, {13, 7}, {64, 64}, {65, 64}};
    for (bool dxt3 : {false, true})
        for (const auto& s : sizes) {
            // DXT1 gets an opaque source, so its one-bit transparency plays no part.
            std::vector<uint8_t> src = Gradient(s[0], s[1], dxt3);
            // library takes its size from ours, so ours has to be declared first.
            std::vector<uint8_t> ours(DxtBytes(dxt3, s[0], s[1])), library(ours.size());
            EncodeDxt(dxt3, src.data(), s[0], s[1], ours.data());
            // The fit method must be the one EncodeDxt uses; another would choose other end points
            // and give different bytes.
            squish::CompressImage(src.data(), s[0], s[1], library.data(),
                                  (dxt3 ? squish::kDxt3 : squish::kDxt1) |
                                      squish::kColourClusterFit);
            EXPECT_EQ(ours, library) << s[0] << " x " << s[1] << (dxt3 ? " DXT3" : " DXT1");
        }
}

TEST(ImageDds, DxtRoundTripStaysWithinTheCodecError)
{
    const int w = 64, h = 32;
    // DXT3 stores alpha in 4 bits, in steps of 17, so rounding to nearest is off by at most 8. The
    // colour bound is wider, as each block shares two end points.
    struct {
        uint32_t format;
        bool alpha;
        int colourError, alphaError;
    } cases[] = {{D3DFMT_DXT1, false, 12, 0}, {D3DFMT_DXT3, true, 12, 8}};
    for (auto& c : cases) {
        std::vector<uint8_t> src = Gradient(w, h, c.alpha);
        DdsImage image;
        image.format = c.format;
        image.width = w;
        image.height = h;
        std::vector<uint8_t> level = src, next;
        int lw = w, lh = h;
        // Builds the whole chain: 64 x 32, 32 x 16, 16 x 8, 8 x 4, 4 x 2, 2 x 1, 1 x 1.
        for (int l = 0; l < FullMipCount(w, h); l++) {
            std::vector<uint8_t> packed(FormatLevelBytes(c.format, lw, lh));
            ASSERT_TRUE(ConvertFromRgba(c.format, level.data(), lw, lh, packed.data(),
                                        FormatPitch(c.format, lw)));
            image.levels.push_back(packed);
            // Halves the uncompressed level, not the packed one, so codec errors do not add up
            // from level to level. The result goes to a second buffer, because level is still
            // being read.
            HalveRgba(level.data(), lw, lh, &next);
            level.swap(next);
            // The shorter side stops at 1 while the longer one goes on: 2 x 1 is followed by 1 x
            // 1.
            lw = std::max(1, lw / 2);
            lh = std::max(1, lh / 2);
        }
        std::vector<uint8_t> file;
        std::string message;
        ASSERT_TRUE(WriteDds(image, &file, &message)) << message;
        DdsImage back;
        ASSERT_TRUE(ReadDds(file.data(), file.size(), &back, &message)) << message;
        ASSERT_EQ(back.format, c.format);
        ASSERT_EQ(back.levels.size(), image.levels.size());
        // The file itself must lose nothing. Only packing the pixels may, and that is measured
        // below on level 0.
        for (size_t l = 0; l < image.levels.size(); l++)
            EXPECT_EQ(back.levels[l], image.levels[l]) << "level " << l;
        std::vector<uint8_t> decoded(size_t(w) * h * 4);
        ASSERT_TRUE(ConvertToRgba(c.format, back.levels[0].data(), FormatPitch(c.format, w), w, h,
                                  decoded.data()));
        // Alpha is left out here because it has a bound of its own.
        EXPECT_LE(MaxError(decoded, src, 3), c.colourError) << FormatName(c.format);
        if (c.alpha) {
            int worst = 0;
            for (size_t i = 3; i < src.size(); i += 4)
                worst = std::max(worst, std::abs(int(decoded[i]) - int(src[i])));
            EXPECT_LE(worst, c.alphaError);
        }
    }
}

TEST(ImageDds, UncompressedFormatsRoundTrip)
{
    // One format for each layout: 4, 2 and 1 bytes a pixel, with alpha, with unused bits and with
    // neither.
    for (uint32_t f : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5,
                       D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_L8}) {
        DdsImage image;
        image.format = f;
        image.width = 4;
        image.height = 2;
        image.levels.push_back(std::vector<uint8_t>(FormatLevelBytes(f, 4, 2)));
        // The bytes run 1, 38, 75 and so on, wrapping at 256. They also fill the unused bits of
        // the X formats, which must come back as written.
        for (size_t i = 0; i < image.levels[0].size(); i++)
            image.levels[0][i] = uint8_t(i * 37 + 1);
        std::vector<uint8_t> file;
        std::string message;
        ASSERT_TRUE(WriteDds(image, &file, &message)) << FormatName(f);
        DdsImage back;
        ASSERT_TRUE(ReadDds(file.data(), file.size(), &back, &message)) << FormatName(f) << message;
        EXPECT_EQ(back.format, f);
        EXPECT_EQ(back.levels, image.levels) << FormatName(f);
    }
}

TEST(ImageDds, RefusesHostileHeaders)
{
    DdsImage image;
    image.format = D3DFMT_DXT1;
    image.width = 8;
    image.height = 8;
    // 8 x 8 is four DXT1 blocks of 8 bytes; 4 x 4, 2 x 2 and 1 x 1 take one block each. With the
    // 128 bytes of magic and header the file has 184 bytes.
    image.levels = {std::vector<uint8_t>(32), std::vector<uint8_t>(8), std::vector<uint8_t>(8),
                    std::vector<uint8_t>(8)};
    std::vector<uint8_t> good;
    std::string message;
    ASSERT_TRUE(WriteDds(image, &good, &message));
    DdsImage out;
    // The unedited file must be readable, so each refusal below is due to its one edit.
    ASSERT_TRUE(ReadDds(good.data(), good.size(), &out, &message));
    // Writes a 32-bit header field, low byte first as DDS stores it.
    auto put = [](std::vector<uint8_t>& v, size_t at, uint32_t x) {
        for (int i = 0; i < 4; i++)
            v[at + size_t(i)] = uint8_t(x >> (8 * i));
    };
    // Offsets count from the start of the file, magic included: 4 header size, 12 height, 16
    // width, 28 level count, 84 fourcc, 112 second caps word. 127 bytes is one short of a full
    // header, and 9 levels is more than the 4 that an 8 x 8 picture can have.
    struct {
        const char* name;
        // A plain function pointer, which a lambda converts to only without captures; that is why
        // put is passed in as an argument.
        void (*edit)(std::vector<uint8_t>&, decltype(put)&);
    } cases[] = {
        {"truncated by one byte", [](std::vector<uint8_t>& v, decltype(put)&) { v.pop_back(); }},
        {"header only", [](std::vector<uint8_t>& v, decltype(put)&) { v.resize(127); }},
        {"bad magic", [](std::vector<uint8_t>& v, decltype(put)&) { v[0] = 'X'; }},
        {"header size", [](std::vector<uint8_t>& v, decltype(put)& p) { p(v, 4, 100); }},
        {"huge width", [](std::vector<uint8_t>& v, decltype(put)& p) { p(v, 16, 0x7FFFFFFF); }},
        {"zero height", [](std::vector<uint8_t>& v, decltype(put)& p) { p(v, 12, 0); }},
        {"wider than the data", [](std::vector<uint8_t>& v, decltype(put)& p) { p(v, 16, 4096); }},
        {"too many levels", [](std::vector<uint8_t>& v, decltype(put)& p) { p(v, 28, 9); }},
        {"unknown fourcc", [](std::vector<uint8_t>& v, decltype(put)& p) { p(v, 84, 0x35545844); }},
        {"cube map", [](std::vector<uint8_t>& v, decltype(put)& p) { p(v, 112, 0x200); }},
    };
    for (auto& c : cases) {
        // Each edit starts from an intact copy, so the faults do not pile up.
        std::vector<uint8_t> bad = good;
        c.edit(bad, put);
        message.clear();
        EXPECT_FALSE(ReadDds(bad.data(), bad.size(), &out, &message)) << c.name;
        EXPECT_FALSE(message.empty()) << c.name;
    }
}

TEST(ImageBmp, OpensInAStandardReader)
{
    // cjpeg reads BMP; its output decoded again by djpeg must show our picture upright.
    const int w = 30, h = 20;  // 90-byte rows need padding to 92
    std::vector<uint8_t> src(size_t(w) * h * 4);
    // The halves differ in red from top to bottom and in green from left to right, so a picture
    // upside down, mirrored or with red and blue exchanged is noticed.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* p = &src[(size_t(y) * w + size_t(x)) * 4];
            p[0] = y < h / 2 ? 250 : 10;  // red on top
            p[1] = x < w / 2 ? 200 : 40;  // green on the left
            p[2] = 90;
            p[3] = 255;
        }
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(EncodeBmp(src.data(), w, h, &bmp));
    // 14 bytes of file header and 40 of info header, then 20 rows of 92: 54 + 1840 = 1894.
    EXPECT_EQ(bmp.size(), 54u + 92u * h);
    std::string bmpPath = TempPath("b.bmp"), jpgPath = TempPath("b.jpg"),
                ppmPath = TempPath("b.ppm");
    ASSERT_TRUE(WriteFile(bmpPath, bmp));
    // The && makes a failure of either tool show in the exit status.
    std::string cmd = "cjpeg -quality 100 -outfile '" + jpgPath + "' '" + bmpPath +
                      "' && djpeg -ppm -outfile '" + ppmPath + "' '" + jpgPath + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    int rw = 0, rh = 0;
    std::vector<uint8_t> back;
    ASSERT_TRUE(ReadPnm(ppmPath, &rw, &rh, &back));
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    auto at = [&](int x, int y, int c) {
        return int(back[(size_t(y) * w + size_t(x)) * 4 + size_t(c)]);
    };
    // The samples lie well inside the four quarters, away from the edges where JPEG blurs. The
    // tolerance of 8 covers the rest of its loss.
    EXPECT_NEAR(at(3, 3, 0), 250, 8);
    EXPECT_NEAR(at(3, h - 3, 0), 10, 8);
    EXPECT_NEAR(at(3, 3, 1), 200, 8);
    EXPECT_NEAR(at(w - 3, 3, 1), 40, 8);
    for (const std::string& p : {bmpPath, jpgPath, ppmPath})
        std::remove(p.c_str());
}

TEST(ImageFormats, PackAndUnpackEveryFormat)
{
    // Half a step of the narrowest channel, rounded down: 5 bits give 255 / 31 = 8.2, so 4, and 4
    // bits give 17, so 8. Eight-bit channels must be exact.
    struct {
        uint32_t format;
        int tolerance;
        bool alpha;
    } cases[] = {{D3DFMT_A8R8G8B8, 0, true}, {D3DFMT_X8R8G8B8, 0, false},
                 {D3DFMT_R5G6B5, 4, false},  {D3DFMT_X1R5G5B5, 4, false},
                 {D3DFMT_A1R5G5B5, 4, true}, {D3DFMT_A4R4G4B4, 8, true}};
    const uint8_t colours[][4] = {{0, 0, 0, 0},
                                  {255, 255, 255, 255},
                                  {255, 0, 0, 255},
                                  {12, 200, 99, 200},
                                  {128, 64, 32, 16}};
    for (auto& c : cases)
        for (auto& col : colours) {
            // Four bytes hold the widest format; the 16-bit ones use the first two, and the pitch
            // does not matter with a single row.
            uint8_t packed[4] = {}, back[4] = {};
            ASSERT_TRUE(ConvertFromRgba(c.format, col, 1, 1, packed, 4));
            ASSERT_TRUE(ConvertToRgba(c.format, packed, 4, 1, 1, back));
            for (int ch = 0; ch < 3; ch++)
                EXPECT_NEAR(back[ch], col[ch], c.tolerance) << FormatName(c.format);
            // One bit of alpha holds only on or off, split at 128: 200 comes back as 255 and 16 as
            // 0. The X formats store none and read as 255.
            if (c.format == D3DFMT_A1R5G5B5)
                EXPECT_EQ(back[3], col[3] >= 128 ? 255 : 0);
            else
                EXPECT_NEAR(back[3], c.alpha ? col[3] : 255, c.tolerance) << FormatName(c.format);
        }
    // Full scale maps to full scale and the D3D bit layouts hold.
    uint8_t white[4] = {255, 255, 255, 255}, p[4];
    ConvertFromRgba(D3DFMT_R5G6B5, white, 1, 1, p, 2);
    // The 16-bit pixel is stored low byte first, so p[1] is the high half.
    EXPECT_EQ(p[0] | p[1] << 8, 0xFFFF);
    uint8_t red[4] = {255, 0, 0, 255};
    ConvertFromRgba(D3DFMT_A4R4G4B4, red, 1, 1, p, 2);
    // Alpha fills the top four bits and red the next four; green and blue are 0.
    EXPECT_EQ(p[0] | p[1] << 8, 0xFF00);
    uint8_t grey[4] = {100, 100, 100, 255};
    // With equal channels the result does not depend on how red, green and blue are weighted, as
    // long as the weights add up to one.
    ConvertFromRgba(D3DFMT_L8, grey, 1, 1, p, 1);
    EXPECT_EQ(p[0], 100);
}

TEST(ImageMips, HalvingRoundsAndHandlesThinImages)
{
    // A 2 x 2 picture with pixels 0, 1, 1 and 255 in every channel; half of the divisor is added
    // before dividing, so (257 + 2) / 4 = 64.
    const uint8_t block[16] = {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 255, 255, 255, 255};
    std::vector<uint8_t> out;
    HalveRgba(block, 2, 2, &out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], (0 + 1 + 1 + 255 + 2) / 4);
    const uint8_t column[8] = {10, 20, 30, 40, 11, 21, 31, 41};  // 1 x 2
    // With a width of 1 there is no neighbour to the side, so only the two rows are averaged.
    // Plain truncation would give 10 instead of 11.
    HalveRgba(column, 1, 2, &out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], 11);  // (10 + 11 + 1) / 2
    std::vector<uint8_t> big = Gradient(16, 8, true), small;
    ResizeRgba(big.data(), 16, 8, 4, 2, &small);
    EXPECT_EQ(small.size(), size_t(4 * 2 * 4));
    // Rounds up to the next power, while a value that already is one stays the same.
    EXPECT_EQ(NextPowerOfTwo(100), 128);
    EXPECT_EQ(NextPowerOfTwo(64), 64);
}

}  // namespace
