#include "zyndata/textures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/detmath.h"
#include "platform/gfx/format.h"
#include "platform/image/dds.h"
#include "platform/image/dxt.h"
#include "platform/image/mips.h"
#include "platform/os/folders.h"
#include "zyndata/venue.h"

// Every picture here must come out byte for byte the same on every machine that builds the
// data folder: plain float arithmetic, integer hashes and our own sine and cosine only.

uint32_t PictureHash(uint32_t seed, uint32_t x, uint32_t y)
{
    uint32_t h = seed * 0x9E3779B1u ^ x * 0x85EBCA77u ^ y * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

float PictureUnit(uint32_t h)
{
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

namespace {

constexpr double PI = 3.14159265358979323846;

constexpr auto Hash = PictureHash;
constexpr auto Unit = PictureUnit;

// White noise of one pixel, 0..1.
float PixelNoise(uint32_t seed, int x, int y)
{
    return Unit(Hash(seed, static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
}

float Smooth(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

float SmoothStep(float a, float b, float x)
{
    if (b == a)
        return x < a ? 0.0f : 1.0f;
    return Smooth(std::clamp((x - a) / (b - a), 0.0f, 1.0f));
}

float Mix(float a, float b, float t)
{
    return a + (b - a) * t;
}

uint8_t Byte(float v)
{
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

struct Rgb {
    float r, g, b;
};

Rgb MixRgb(const Rgb& a, const Rgb& b, float t)
{
    return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t)};
}

Rgb Scale(const Rgb& a, float k)
{
    return {a.r * k, a.g * k, a.b * k};
}

void Put(TexImage& im, int x, int y, const Rgb& c)
{
    uint8_t* p =
        &im.rgba[(static_cast<size_t>(y) * static_cast<size_t>(im.width) + static_cast<size_t>(x)) *
                 4];
    p[0] = Byte(c.r);
    p[1] = Byte(c.g);
    p[2] = Byte(c.b);
    p[3] = 255;
}

void Begin(TexImage& im, int w, int h)
{
    im.width = w;
    im.height = h;
    im.rgba.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 255);
}

// Texture coordinates of a pixel's centre.
float U(const TexImage& im, int x)
{
    return (static_cast<float>(x) + 0.5f) / static_cast<float>(im.width);
}
float V(const TexImage& im, int y)
{
    return (static_cast<float>(y) + 0.5f) / static_cast<float>(im.height);
}

// Makes a w x h picture, each pixel the colour colour(x, y, u, v) gives.
template <class Colour>
void Paint(TexImage& im, int w, int h, Colour colour)
{
    Begin(im, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            Put(im, x, y, colour(x, y, U(im, x), V(im, y)));
}

// Asphalt grain shared by the road and the pit lane: stones of a few pixels, a few bright
// ones, and a slow change of tone.
float AsphaltGrain(uint32_t seed, const TexImage& im, int x, int y)
{
    float u = U(im, x), v = V(im, y);
    float stones = TileNoise(seed, u, v, im.width / 2, im.height / 2);
    float fine = PixelNoise(seed + 1, x, y);
    float tone = TileFbm(seed + 2, u, v, 4 * im.width / im.height, 4, 4, 0.5f);
    float k = 0.82f + 0.22f * stones + 0.14f * fine + 0.18f * (tone - 0.5f);
    if (PixelNoise(seed + 3, x, y) > 0.985f)
        k += 0.35f;  // a pale chip of stone
    return k;
}

// The road, u across from edge to edge, v along: one texture spans the road's width (about
// three times the length it covers along the road, hence its shape).
void MakeAsphalt(TexImage& im)
{
    const Rgb base = {92, 92, 96};
    Paint(im, 512, 128, [&](int x, int y, float u, float v) {
        float k = AsphaltGrain(101, im, x, y);
        // Repaired patches: a little darker and smoother, with soft edges; faint, so that
        // the texture's repeats along the road do not show.
        float patch = TileFbm(110, u, v, 6, 2, 3, 0.5f);
        float p = SmoothStep(0.70f, 0.76f, patch);
        k = Mix(k, 0.86f + 0.04f * PixelNoise(111, x, y), p * 0.6f);
        // Rubber laid down where the cars run: a dark band down the middle, wider and
        // fainter at its edges, patchy along the lap.
        float across = std::fabs(u - 0.5f);
        float band = 1.0f - SmoothStep(0.10f, 0.26f, across);
        float streak = 0.6f + 0.4f * TileFbm(120, u, v, 24, 3, 3, 0.5f);
        k *= 1.0f - 0.30f * band * streak;
        Rgb c = Scale(base, k);
        // Painted edge lines, worn in places.
        float line = 1.0f - SmoothStep(0.012f, 0.018f, std::min(u, 1.0f - u));
        float wear = 0.75f + 0.25f * TileNoise(130, u, v, 16, 8);
        c = MixRgb(c, Scale(Rgb{226, 226, 220}, 0.9f + 0.1f * k), line * wear);
        return c;
    });
}

void MakePitLane(TexImage& im)
{
    const Rgb base = {104, 104, 106};
    Paint(im, 256, 256, [&](int x, int y, float u, float v) {
        float k = AsphaltGrain(201, im, x, y);
        float oil = SmoothStep(0.66f, 0.74f, TileFbm(210, u, v, 4, 4, 4, 0.55f));
        k *= 1.0f - 0.28f * oil;
        return Scale(base, k);
    });
}

// Two red and two white stripes along v, u across the kerb.
void MakeKerb(TexImage& im)
{
    const Rgb red = {196, 34, 30}, white = {232, 232, 226};
    Paint(im, 64, 256, [&](int x, int y, float u, float v) {
        // Position within one stripe pair, and a soft edge a pixel or two wide.
        float t = v * 2.0f;
        t -= std::floor(t);
        float e = 1.5f / static_cast<float>(im.height) * 2.0f;
        float w = t < 0.5f ? 0.5f - 0.5f * SmoothStep(0.0f, e, std::min(t, 0.5f - t))
                           : 0.5f + 0.5f * SmoothStep(0.0f, e, std::min(t - 0.5f, 1.0f - t));
        Rgb c = MixRgb(red, white, std::clamp(w, 0.0f, 1.0f));
        float grain = 0.9f + 0.1f * PixelNoise(301, x, y) +
                      0.08f * (TileFbm(302, u, v, 1, 4, 3, 0.5f) - 0.5f);
        // Tyre marks darken the kerb's road side and its middle.
        float marks = TileFbm(303, u, v, 1, 8, 3, 0.5f);
        grain *= 1.0f - 0.18f * SmoothStep(0.55f, 0.8f, marks);
        return Scale(c, grain);
    });
}

// Grass spread over twice its height across (the material halves the across scale): two
// mowing bands across, blades finer along v to look square on the ground.
void MakeGrass(TexImage& im)
{
    const Rgb light = {88, 138, 56}, dark = {62, 108, 42}, dry = {128, 136, 70};
    Paint(im, 256, 256, [&](int x, int y, float u, float v) {
        float a = std::fabs(u - 0.5f);  // 0 in one band's middle, 0.5 in the other's
        float band = SmoothStep(0.22f, 0.28f, a);
        Rgb c = MixRgb(dark, light, band);
        float patches = TileFbm(401, u, v, 4, 2, 4, 0.5f);
        c = MixRgb(c, dry, 0.35f * SmoothStep(0.55f, 0.8f, patches));
        float blades =
            0.82f + 0.22f * TileNoise(402, u, v, 128, 64) + 0.16f * PixelNoise(403, x, y);
        return Scale(c, blades);
    });
}

void MakeGravel(TexImage& im)
{
    const Rgb sand = {168, 156, 132}, stone = {196, 188, 170}, shade = {120, 110, 96};
    Paint(im, 256, 256, [&](int x, int y, float u, float v) {
        float pebbles = TileNoise(501, u, v, 64, 64);
        float small = TileNoise(502, u, v, 128, 128);
        Rgb c = MixRgb(shade, stone, SmoothStep(0.3f, 0.7f, 0.6f * pebbles + 0.4f * small));
        c = MixRgb(c, sand, 0.3f * TileFbm(503, u, v, 4, 4, 3, 0.5f));
        return Scale(c, 0.9f + 0.2f * PixelNoise(504, x, y));
    });
}

void MakeDirt(TexImage& im)
{
    const Rgb soil = {122, 92, 62}, damp = {86, 64, 44}, pale = {150, 124, 92};
    Paint(im, 256, 256, [&](int x, int y, float u, float v) {
        float f = TileFbm(601, u, v, 4, 4, 5, 0.55f);
        Rgb c = f < 0.5f ? MixRgb(damp, soil, SmoothStep(0.3f, 0.5f, f))
                         : MixRgb(soil, pale, SmoothStep(0.5f, 0.75f, f));
        float clods = TileNoise(602, u, v, 96, 96);
        return Scale(c, 0.85f + 0.15f * clods + 0.12f * PixelNoise(603, x, y));
    });
}

// A wall's face, u from top to foot (or foot to top: the design is the same both ways), v
// along: concrete panels two to a texture, a painted band in the middle, dirt at both edges.
void MakeWall(TexImage& im)
{
    const Rgb concrete = {172, 170, 164}, paint = {226, 228, 232}, blue = {40, 70, 150};
    Paint(im, 128, 256, [&](int x, int y, float u, float v) {
        float stain = TileFbm(701, u, v, 1, 4, 4, 0.5f);
        Rgb c = Scale(concrete, 0.88f + 0.2f * (stain - 0.5f) + 0.08f * PixelNoise(702, x, y));
        float mid = std::fabs(u - 0.5f);
        float painted = 1.0f - SmoothStep(0.17f, 0.19f, mid);
        float stripe = 1.0f - SmoothStep(0.05f, 0.07f, mid);
        Rgb band = MixRgb(paint, blue, stripe);
        float flake = SmoothStep(0.7f, 0.75f, TileNoise(703, u, v, 8, 32));
        c = MixRgb(c, Scale(band, 0.94f + 0.06f * PixelNoise(704, x, y)), painted * (1 - flake));
        // Panel joints every half texture along.
        float j = v * 2.0f;
        j -= std::floor(j);
        float joint = std::min(j, 1.0f - j) * static_cast<float>(im.height) / 2.0f;
        if (joint < 1.5f)
            c = Scale(c, 0.62f + 0.2f * joint);
        // Grime at the top and the foot.
        float edge = std::min(u, 1.0f - u);
        c = Scale(c, 0.78f + 0.22f * SmoothStep(0.0f, 0.12f, edge));
        return c;
    });
}

// The sky's colours for one scheme.
struct SkyLook {
    Rgb zenith, horizon, cloudLit, cloudShade, glow;
    float cover;      // share of the sky under cloud, 0..1
    float stars;      // 0 none, 1 a clear night
    float glowPower;  // how much of the sky the sun's glow reaches
};

SkyLook LookFor(const VenueLight& light)
{
    // time 0..7: Dawn, Sunrise, Morning, Day, Afternoon, Sunset, Dusk, Night.
    static const Rgb zenith[8] = {{42, 52, 96},   {72, 100, 160}, {72, 124, 204}, {56, 112, 208},
                                  {64, 116, 200}, {62, 82, 150},  {30, 36, 82},   {6, 9, 22}};
    static const Rgb horizon[8] = {{206, 148, 128}, {244, 176, 124}, {184, 204, 228},
                                   {178, 204, 232}, {196, 206, 222}, {250, 156, 96},
                                   {176, 104, 104}, {26, 32, 54}};
    static const Rgb glow[8] = {{255, 170, 120}, {255, 200, 140}, {255, 244, 220}, {255, 250, 236},
                                {255, 240, 210}, {255, 160, 90},  {230, 120, 100}, {60, 60, 80}};
    int t = std::clamp(light.Time, 0, 7);
    int s = std::clamp(light.Sky, 0, 2);
    SkyLook k;
    k.zenith = zenith[t];
    k.horizon = horizon[t];
    k.glow = glow[t];
    Rgb sun = {static_cast<float>(light.Sun[0]), static_cast<float>(light.Sun[1]),
               static_cast<float>(light.Sun[2])};
    float night = t == 7 ? 1.0f : (t == 0 || t == 6) ? 0.5f : 0.0f;
    k.cloudLit = MixRgb(Rgb{244, 244, 246}, sun, 0.35f);
    k.cloudLit = Scale(k.cloudLit, 1.0f - 0.75f * night);
    k.cloudShade = Scale(MixRgb(k.horizon, Rgb{150, 152, 160}, 0.6f), 1.0f - 0.6f * night);
    k.cover = s == 0 ? 0.18f : s == 1 ? 0.5f : 0.97f;
    k.stars = t == 7 && s < 2 ? 1.0f - 0.7f * static_cast<float>(s) : 0.0f;
    k.glowPower = light.SunElevation < 15 ? 1.0f : 0.6f;
    if (s == 2) {
        // Overcast: a grey lid, lighter towards the horizon, from the scheme's fog grey.
        Rgb fog = {static_cast<float>(light.Fog[0]), static_cast<float>(light.Fog[1]),
                   static_cast<float>(light.Fog[2])};
        k.zenith = MixRgb(k.zenith, Scale(fog, 0.82f), 0.85f);
        k.horizon = MixRgb(k.horizon, fog, 0.85f);
        k.cloudLit = MixRgb(k.cloudLit, fog, 0.5f);
        k.cloudShade = Scale(fog, 0.68f);
        k.glowPower *= 0.3f;
    }
    return k;
}

}  // namespace

const char* GroundTextureName(int texture)
{
    static const char* const names[TEX_GROUND_COUNT] = {
        "asphalt.dds", "kerb.dds", "grass.dds", "gravel.dds", "wall.dds", "pitlane.dds", "dirt.dds",
    };
    return texture >= 0 && texture < TEX_GROUND_COUNT ? names[texture] : "";
}

float TileNoise(uint32_t seed, float u, float v, int cellsX, int cellsY)
{
    cellsX = std::max(1, cellsX);
    cellsY = std::max(1, cellsY);
    float fx = u * static_cast<float>(cellsX), fy = v * static_cast<float>(cellsY);
    float flx = std::floor(fx), fly = std::floor(fy);
    float tx = Smooth(fx - flx), ty = Smooth(fy - fly);
    auto wrap = [](int i, int n) { return static_cast<uint32_t>(((i % n) + n) % n); };
    int ix = static_cast<int>(flx), iy = static_cast<int>(fly);
    uint32_t x0 = wrap(ix, cellsX), x1 = wrap(ix + 1, cellsX);
    uint32_t y0 = wrap(iy, cellsY), y1 = wrap(iy + 1, cellsY);
    float a = Unit(Hash(seed, x0, y0)), b = Unit(Hash(seed, x1, y0));
    float c = Unit(Hash(seed, x0, y1)), d = Unit(Hash(seed, x1, y1));
    return Mix(Mix(a, b, tx), Mix(c, d, tx), ty);
}

float TileFbm(uint32_t seed, float u, float v, int cellsX, int cellsY, int octaves, float gain)
{
    float sum = 0, weight = 1, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += weight *
               TileNoise(seed + static_cast<uint32_t>(o) * 7919u, u, v, cellsX << o, cellsY << o);
        total += weight;
        weight *= gain;
    }
    return total > 0 ? sum / total : 0.0f;
}

void MakeGroundTexture(int texture, TexImage* out)
{
    switch (texture) {
    case TEX_ASPHALT: MakeAsphalt(*out); break;
    case TEX_KERB: MakeKerb(*out); break;
    case TEX_GRASS: MakeGrass(*out); break;
    case TEX_GRAVEL: MakeGravel(*out); break;
    case TEX_WALL: MakeWall(*out); break;
    case TEX_PIT: MakePitLane(*out); break;
    case TEX_DIRT: MakeDirt(*out); break;
    default: *out = TexImage{}; break;
    }
}

void MakeSkyPicture(const VenueLight& light, uint32_t seed, int side, TexImage* out)
{
    TexImage& im = *out;
    Begin(im, side, side);
    const SkyLook k = LookFor(light);
    // The sun's direction: to the left of the middle (where the dome turns the scheme's
    // heading), at its elevation.
    double elev = std::clamp(static_cast<double>(light.SunElevation), 0.0, 90.0) * PI / 180.0;
    const float sunX = static_cast<float>(-DetCosD(elev)), sunZ = static_cast<float>(DetSinD(elev));
    const float cloudHeight = 1.0f;  // the cloud layer's height, in the noise's units
    double sums[3] = {0, 0, 0};
    size_t discPixels = 0;
    std::vector<uint8_t> inDisc(static_cast<size_t>(side) * static_cast<size_t>(side), 0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            float dx = U(im, x) - 0.5f, dy = V(im, y) - 0.5f;
            float r = std::sqrt(dx * dx + dy * dy);
            // Past the horizon the band's colour runs on a little, so that the filtered
            // levels keep the horizon's colour at the circle.
            const float margin = 0.5f + 4.0f / static_cast<float>(side);
            if (r > margin)
                continue;
            float rr = std::min(r, 0.5f);
            double zen = static_cast<double>(rr) / 0.5 * (PI / 2);  // angle from the zenith
            float sinZ = static_cast<float>(DetSinD(zen)), cosZ = static_cast<float>(DetCosD(zen));
            float nx = r > 0 ? dx / r : 0.0f, ny = r > 0 ? dy / r : 0.0f;
            float height = cosZ;  // 1 overhead, 0 at the horizon
            // Gradient: the horizon colour climbs a little way up the sky.
            float h = 1.0f - height;
            Rgb c = MixRgb(k.zenith, k.horizon, h * h * h * 0.85f + h * 0.15f);
            // The sun's glow.
            float cosG = sinZ * nx * sunX + cosZ * sunZ;
            float g = std::max(0.0f, cosG);
            float g2 = g * g, g4 = g2 * g2, g8 = g4 * g4, g32 = g8 * g8 * g8 * g8;
            float glow = k.glowPower * (0.35f * g4 * (0.4f + 0.6f * h) + 0.5f * g32);
            c = MixRgb(c, k.glow, std::min(1.0f, glow));
            // Clouds on a flat layer overhead, thinning into the haze at the horizon.
            // The layer is flattened near the horizon (the tangent capped), where a true
            // perspective would squeeze the clouds into rings finer than the pixels.
            float reach = sinZ / std::max(cosZ, 0.3f) * cloudHeight;
            float px = 0.5f + nx * reach * 0.1f, py = 0.5f + ny * reach * 0.1f;
            float d = TileFbm(seed, px, py, 8, 8, 5, 0.55f);
            float edge = 1.0f - k.cover;
            float cloud =
                SmoothStep(edge - 0.08f, edge + 0.18f, d) * std::min(1.0f, 0.2f + k.cover);
            cloud *= 1.0f - SmoothStep(0.6f, 1.0f, h) * 0.8f;
            if (k.cover > 0.9f)
                cloud = std::max(cloud, 0.88f);
            float lit = SmoothStep(0.2f, 0.9f, TileFbm(seed + 17, px, py, 12, 12, 3, 0.5f));
            Rgb cc = MixRgb(k.cloudShade, k.cloudLit, 0.35f + 0.5f * lit + 0.3f * g4);
            c = MixRgb(c, cc, std::clamp(cloud, 0.0f, 1.0f));
            // Stars where the night is clear.
            if (k.stars > 0 && PixelNoise(seed + 31, x, y) > 0.997f) {
                float s =
                    k.stars * (1.0f - cloud) * (1.0f - h) * 200.0f * PixelNoise(seed + 32, x, y);
                c = {c.r + s, c.g + s, c.b + s};
            }
            Put(im, x, y, c);
            const uint8_t* p = &im.rgba[(static_cast<size_t>(y) * static_cast<size_t>(side) +
                                         static_cast<size_t>(x)) *
                                        4];
            for (int i = 0; i < 3; ++i)
                sums[i] += p[i];
            ++discPixels;
            inDisc[static_cast<size_t>(y) * static_cast<size_t>(side) + static_cast<size_t>(x)] = 1;
        }
    // The corners: the colour that makes the whole picture's average the ambient colour.
    size_t all = static_cast<size_t>(side) * static_cast<size_t>(side);
    size_t corner = all - discPixels;
    Rgb fill = {0, 0, 0};
    if (corner > 0) {
        float* f[3] = {&fill.r, &fill.g, &fill.b};
        for (int i = 0; i < 3; ++i) {
            double want = static_cast<double>(light.Ambient[i]) * static_cast<double>(all);
            *f[i] = static_cast<float>((want - sums[i]) / static_cast<double>(corner));
        }
    }
    for (size_t i = 0; i < all; ++i)
        if (!inDisc[i])
            Put(im, static_cast<int>(i % static_cast<size_t>(side)),
                static_cast<int>(i / static_cast<size_t>(side)), fill);
}

bool EncodeDdsMipChain(const TexImage& image, std::vector<uint8_t>* out, std::string* error)
{
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() !=
            static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
        if (error)
            *error = "picture has no pixels or the wrong size";
        return false;
    }
    DdsImage dds;
    dds.format = D3DFMT_DXT1;
    dds.width = image.width;
    dds.height = image.height;
    std::vector<uint8_t> level = image.rgba, next;
    int w = image.width, h = image.height;
    for (;;) {
        std::vector<uint8_t> blocks(DxtBytes(false, w, h));
        EncodeDxt(false, level.data(), w, h, blocks.data());
        dds.levels.push_back(std::move(blocks));
        if (w == 1 && h == 1)
            break;
        HalveRgba(level.data(), w, h, &next);
        level.swap(next);
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    std::string why;
    if (!WriteDds(dds, out, &why)) {
        if (error)
            *error = "could not build the DDS file: " + why;
        return false;
    }
    return true;
}

bool WriteGroundTextures(const char* folder, std::string* error)
{
    std::string dir = std::string(folder) + "/pic";
    if (!MakeFolder(dir.c_str(), error))
        return false;
    TexImage im;
    std::vector<uint8_t> file;
    for (int t = 0; t < TEX_GROUND_COUNT; ++t) {
        MakeGroundTexture(t, &im);
        std::string path = dir + "/" + GroundTextureName(t);
        if (!EncodeDdsMipChain(im, &file, error) ||
            !WriteFileAtomic(path.c_str(), file.data(), file.size(), error))
            return false;
    }
    return true;
}

bool WriteSkyPictures(const char* folder, const std::vector<VenueDesc>& venues, std::string* error)
{
    std::string dir = std::string(folder) + "/pic";
    if (!MakeFolder(dir.c_str(), error))
        return false;
    constexpr int SKY_SIDE = 512;
    TexImage im;
    std::vector<uint8_t> rgb;
    for (const VenueDesc& v : venues)
        for (size_t i = 0; i < v.Lights.size(); ++i) {
            uint32_t seed = Hash(static_cast<uint32_t>(v.Code.empty() ? 0 : v.Code[0]),
                                 static_cast<uint32_t>(v.Code.size() > 1 ? v.Code[1] : 0),
                                 static_cast<uint32_t>(i));
            MakeSkyPicture(v.Lights[i], seed, SKY_SIDE, &im);
            rgb.resize(static_cast<size_t>(SKY_SIDE) * SKY_SIDE * 3);
            for (size_t p = 0, n = static_cast<size_t>(SKY_SIDE) * SKY_SIDE; p < n; ++p)
                for (int c = 0; c < 3; ++c)
                    rgb[p * 3 + static_cast<size_t>(c)] = im.rgba[p * 4 + static_cast<size_t>(c)];
            // The scheme name the world file gives the light scheme.
            std::string path = dir + "/" + v.Code + "_SKY" + std::to_string(i + 1) + ".raw";
            if (!WriteFileAtomic(path.c_str(), rgb.data(), rgb.size(), error))
                return false;
            // The environment picture that shiny surfaces reflect: the same dome at half the
            // side (each texel the mean of four), under the scheme name with "_E".
            constexpr int ENV_SIDE = SKY_SIDE / 2;
            std::vector<uint8_t> env(static_cast<size_t>(ENV_SIDE) * ENV_SIDE * 3);
            for (int y = 0; y < ENV_SIDE; ++y)
                for (int x = 0; x < ENV_SIDE; ++x)
                    for (int c = 0; c < 3; ++c) {
                        int sum = 0;
                        for (int dy = 0; dy < 2; ++dy)
                            for (int dx = 0; dx < 2; ++dx)
                                sum += rgb[(static_cast<size_t>(y * 2 + dy) * SKY_SIDE +
                                            static_cast<size_t>(x * 2 + dx)) *
                                               3 +
                                           static_cast<size_t>(c)];
                        env[(static_cast<size_t>(y) * ENV_SIDE + static_cast<size_t>(x)) * 3 +
                            static_cast<size_t>(c)] = static_cast<uint8_t>((sum + 2) / 4);
                    }
            std::string envPath = dir + "/" + v.Code + "_SKY" + std::to_string(i + 1) + "_E.raw";
            if (!WriteFileAtomic(envPath.c_str(), env.data(), env.size(), error))
                return false;
        }
    return true;
}
