#include "zyndata/interface_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/detmath.h"
#include "platform/os/folders.h"
#include "zyndata/data_folder.h"
#include "zyndata/textures.h"

// Every picture must come out byte for byte the same on every machine: plain float
// arithmetic, std::sqrt (exact), integer hashes and our own trigonometry only.

namespace {

constexpr float kPi = 3.14159265f;

constexpr auto PicHash = PictureHash;
constexpr auto PicUnit = PictureUnit;

// A stream of numbers 0..1 from a seed.
struct PicRandom {
    uint32_t seed, n = 0;
    float Next() { return PicUnit(PicHash(seed, n++, 0x51u)); }
    float Range(float a, float b) { return a + (b - a) * Next(); }
};

float Clamp01(float x)
{
    return std::clamp(x, 0.0f, 1.0f);
}

float Step(float a, float b, float x)
{
    if (b == a)
        return x < a ? 0.0f : 1.0f;
    const float t = Clamp01((x - a) / (b - a));
    return t * t * (3.0f - 2.0f * t);
}

float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

struct Rgb {
    float r = 0, g = 0, b = 0;
};

Rgb Mix(Rgb a, Rgb b, float t)
{
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t)};
}

Rgb Scale(Rgb a, float k)
{
    return {a.r * k, a.g * k, a.b * k};
}

constexpr Rgb kWhite{1, 1, 1};

// A working picture in floats: straight (not premultiplied) colour and alpha 0..1.
struct Canvas {
    int w = 0, h = 0;
    std::vector<float> p;
    Canvas(int width, int height, Rgb ground, float alpha) : w(width), h(height)
    {
        p.resize(size_t(w) * size_t(h) * 4);
        for (size_t i = 0; i < p.size(); i += 4) {
            p[i] = ground.r;
            p[i + 1] = ground.g;
            p[i + 2] = ground.b;
            p[i + 3] = alpha;
        }
    }
    float* At(int x, int y) { return &p[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
    // Lays colour c with opacity a over the pixel.
    void Over(int x, int y, Rgb c, float a)
    {
        if (x < 0 || y < 0 || x >= w || y >= h || a <= 0.0f)
            return;
        float* d = At(x, y);
        const float outA = a + d[3] * (1.0f - a);
        if (outA <= 0.0f)
            return;
        const float keep = d[3] * (1.0f - a);
        d[0] = (c.r * a + d[0] * keep) / outA;
        d[1] = (c.g * a + d[1] * keep) / outA;
        d[2] = (c.b * a + d[2] * keep) / outA;
        d[3] = outA;
    }
    void ToImage(PicImage* out) const
    {
        out->width = w;
        out->height = h;
        out->rgba.resize(p.size());
        for (size_t i = 0; i < p.size(); i++)
            out->rgba[i] = uint8_t(Clamp01(p[i]) * 255.0f + 0.5f);
    }
};

// Fills a shape given by its signed distance in pixels (negative inside), anti-aliased over
// `soft` pixels, within the box x0..x1, y0..y1.
template <class Sdf>
void PaintSdf(Canvas& c, float x0, float y0, float x1, float y1, Sdf sdf, Rgb colour,
              float opacity = 1.0f, float soft = 1.0f)
{
    const int ix0 = std::max(0, int(x0) - 2), iy0 = std::max(0, int(y0) - 2);
    const int ix1 = std::min(c.w - 1, int(x1) + 2), iy1 = std::min(c.h - 1, int(y1) + 2);
    for (int y = iy0; y <= iy1; y++)
        for (int x = ix0; x <= ix1; x++) {
            const float d = sdf(float(x) + 0.5f, float(y) + 0.5f);
            const float cover = Clamp01(0.5f - d / soft);
            if (cover > 0.0f)
                c.Over(x, y, colour, cover * opacity);
        }
}

float Length(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

// Distance from p to the segment a-b.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    const float t = len2 > 0.0f ? Clamp01(((px - ax) * dx + (py - ay) * dy) / len2) : 0.0f;
    return Length(px - ax - t * dx, py - ay - t * dy);
}

// Signed distance to a polygon (negative inside, even-odd rule).
float PolygonDistance(float px, float py, const float* xy, int n)
{
    float d = 1e30f;
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const float ax = xy[2 * j], ay = xy[2 * j + 1], bx = xy[2 * i], by = xy[2 * i + 1];
        d = std::min(d, SegmentDistance(px, py, ax, ay, bx, by));
        if ((by > py) != (ay > py) && px < (ax - bx) * (py - by) / (ay - by) + bx)
            inside = !inside;
    }
    return inside ? -d : d;
}

// A rounded box of half sizes hx, hy and corner radius r about (cx, cy).
float RoundBoxDistance(float px, float py, float cx, float cy, float hx, float hy, float r)
{
    const float qx = std::fabs(px - cx) - hx + r, qy = std::fabs(py - cy) - hy + r;
    const float outside = Length(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - r;
}

// Colour bytes.
Rgb Hex(uint32_t rgb)
{
    return {float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
            float(rgb & 0xFF) / 255.0f};
}

// --- Leaves -------------------------------------------------------------------------------

// A cluster of leaves for a tree's sprite: on/off alpha (the texture is drawn alpha-tested).
void MakeLeaves(int variant, PicImage* out)
{
    constexpr int kSide = 128;
    struct Look {
        uint32_t dark, light;
        float length, width;  // of a leaf, pixels
        int count;
    };
    const Look looks[4] = {
        // Light colours: the tree's own leaf colour tints the picture.
        {0x8CB468, 0xF0FFD0, 11.0f, 5.0f, 150},  // broad leaves, fresh green
        {0x78A058, 0xD8F0B8, 12.0f, 5.5f, 150},  // darker summer green
        {0xB8A858, 0xFFF0B0, 10.0f, 5.0f, 150},  // turning yellow
        {0x689078, 0xC8E8D0, 13.0f, 1.6f, 420},  // needles, blue-green
    };
    const Look& look = looks[variant & 3];
    Canvas c(kSide, kSide, Hex(look.dark), 0.0f);
    PicRandom rnd{uint32_t(0x1EAF00 + variant)};
    for (int i = 0; i < look.count; i++) {
        // Spread over a round crown, denser towards the middle.
        const float a = rnd.Range(0.0f, 2.0f * kPi);
        const float r = 52.0f * std::sqrt(rnd.Next());
        const float cx = 64.0f + r * DetCos(a), cy = 64.0f + r * DetSin(a) * 0.92f;
        const float turn = rnd.Range(0.0f, 2.0f * kPi);
        const float ux = DetCos(turn), uy = DetSin(turn);
        const float len = look.length * rnd.Range(0.75f, 1.2f),
                    wid = look.width * rnd.Range(0.8f, 1.2f);
        // Lighter towards the top left, where the sun is; some leaves catch more light.
        const float lit = Clamp01(0.55f - (cx + cy - 128.0f) / 200.0f + rnd.Range(-0.25f, 0.25f));
        const Rgb colour = Mix(Hex(look.dark), Hex(look.light), lit);
        auto leaf = [&](float px, float py) {
            const float lx = (px - cx) * ux + (py - cy) * uy;
            const float ly = -(px - cx) * uy + (py - cy) * ux;
            const float t = lx / len;
            if (t <= -1.0f || t >= 1.0f)
                return 2.0f;
            const float half = wid * (1.0f - t * t);
            return std::fabs(ly) - half;
        };
        PaintSdf(c, cx - len - 1, cy - len - 1, cx + len + 1, cy + len + 1, leaf, colour);
    }
    // Alpha-tested: each pixel is in or out.
    for (size_t i = 3; i < c.p.size(); i += 4)
        c.p[i] = c.p[i] >= 0.5f ? 1.0f : 0.0f;
    c.ToImage(out);
}

// --- Scene pieces -------------------------------------------------------------------------

// The racing line: a white band down the middle of u with soft edges, the same along v.
void MakeRacingLine(PicImage* out)
{
    constexpr int kSide = 64;
    Canvas c(kSide, kSide, kWhite, 0.0f);
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            const float u = std::fabs((float(x) + 0.5f) / kSide - 0.5f) * 2.0f;
            c.At(x, y)[3] = 1.0f - Step(0.35f, 0.95f, u);
        }
    c.ToImage(out);
}

// A brake disc seen face on: the hat with five bolts, the friction ring with turning marks,
// and for the drilled disc three staggered rings of holes.
void MakeDisc(int drilled, PicImage* out)
{
    constexpr int kSide = 256;
    constexpr float kMid = 128.0f;
    Canvas c(kSide, kSide, Hex(0x6A6A6E), 0.0f);
    const float outer = 124.0f, ringInner = 62.0f, bore = 18.0f;
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            const float px = float(x) + 0.5f - kMid, py = float(y) + 0.5f - kMid;
            const float r = Length(px, py);
            if (r > outer + 1.0f || r < bore - 1.0f)
                continue;
            // Turning marks: fine rings of a little noise, lit from the top left.
            const float grain = PicUnit(PicHash(7, uint32_t(r * 3.0f), 0)) * 0.08f;
            const float sheen = 0.08f * (-px - py) / (outer * 1.4f);
            Rgb colour;
            if (r >= ringInner) {
                colour = Scale(Hex(0x9A9AA0), 0.92f + grain + sheen);
                // Darker edges of the ring, a worn band in the middle.
                colour = Scale(colour, 1.0f - 0.15f * Step(outer - 6.0f, outer, r) -
                                           0.12f * (1.0f - Step(ringInner, ringInner + 5.0f, r)));
            } else {
                colour = Scale(Hex(0x4A4C52), 0.95f + sheen * 1.5f);  // the hat, darker steel
            }
            const float cover = Clamp01(outer + 0.5f - r) * Clamp01(r - bore + 0.5f);
            c.Over(x, y, colour, cover);
        }
    // Five bolts on the hat.
    for (int i = 0; i < 5; i++) {
        const float a = 2.0f * kPi * float(i) / 5.0f - kPi / 2.0f;
        const float bx = kMid + 38.0f * DetCos(a), by = kMid + 38.0f * DetSin(a);
        PaintSdf(
            c, bx - 8, by - 8, bx + 8, by + 8,
            [&](float px, float py) { return Length(px - bx, py - by) - 6.5f; }, Hex(0x26262A));
        PaintSdf(
            c, bx - 8, by - 8, bx + 8, by + 8,
            [&](float px, float py) { return Length(px - bx + 1.2f, py - by + 1.2f) - 3.0f; },
            Hex(0xB0B0B6));
    }
    if (drilled) {
        for (int ring = 0; ring < 3; ring++) {
            const float rr = 76.0f + 18.0f * float(ring);
            for (int i = 0; i < 18; i++) {
                const float a = 2.0f * kPi * (float(i) + 0.33f * float(ring)) / 18.0f;
                const float hx = kMid + rr * DetCos(a), hy = kMid + rr * DetSin(a);
                PaintSdf(
                    c, hx - 6, hy - 6, hx + 6, hy + 6,
                    [&](float px, float py) { return Length(px - hx, py - hy) - 4.2f; },
                    Hex(0x1C1C1E));
            }
        }
    }
    c.ToImage(out);
}

// The tyre's tread: dark rubber with four grooves along v and worn shoulders.
void MakeTyre(PicImage* out)
{
    constexpr int kSide = 256;
    Canvas c(kSide, kSide, kWhite, 1.0f);
    const float grooves[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            const float u = (float(x) + 0.5f) / kSide, v = (float(y) + 0.5f) / kSide;
            float shade = 0.17f + 0.03f * TileFbm(0x7123, u, v, 8, 8, 3, 0.5f);
            shade += 0.025f * (PicUnit(PicHash(0x7E, uint32_t(x), uint32_t(y))) - 0.5f);
            for (float g : grooves) {
                const float d = std::fabs(u - g) * kSide;
                shade -= 0.09f * (1.0f - Step(2.5f, 4.0f, d));
                shade += 0.03f * (Step(3.5f, 4.0f, d) * (1.0f - Step(4.0f, 5.5f, d)));
            }
            // Shoulders: a little lighter and worn.
            const float edge = std::min(u, 1.0f - u);
            shade += 0.04f * (1.0f - Step(0.02f, 0.08f, edge));
            // Sipes: short slanted cuts across the middle ribs.
            const float cut = std::fmod(v * 32.0f + u * 6.0f, 1.0f);
            if (u > 0.42f && u < 0.58f && cut < 0.06f)
                shade -= 0.05f;
            float* p = c.At(x, y);
            p[0] = p[1] = p[2] = shade;
            p[2] = shade * 1.04f;
        }
    c.ToImage(out);
}

// A five-pointed star about (cx, cy) of outer radius r, point up.
std::vector<float> StarPoints(float cx, float cy, float r, float turn = 0.0f)
{
    std::vector<float> pts;
    for (int i = 0; i < 10; i++) {
        const float a = -kPi / 2.0f + turn + kPi * float(i) / 5.0f;
        const float rr = (i & 1) ? r * 0.42f : r;
        pts.push_back(cx + rr * DetCos(a));
        pts.push_back(cy + rr * DetSin(a));
    }
    return pts;
}

// The badge: a dark blue disc with a silver rim, a white slanted Z and a red stripe.
void MakeBadge(PicImage* out)
{
    constexpr int kSide = 256;
    constexpr float kMid = 128.0f;
    Canvas c(kSide, kSide, Hex(0x1C2E5A), 0.0f);
    PaintSdf(
        c, 0, 0, kSide, kSide,
        [&](float x, float y) { return Length(x - kMid, y - kMid) - 122.0f; }, Hex(0xC8CCD4));
    PaintSdf(
        c, 0, 0, kSide, kSide,
        [&](float x, float y) { return Length(x - kMid, y - kMid) - 108.0f; }, Hex(0x1C2E5A));
    // A lighter sheen on the upper half of the disc.
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            const float d = Length(float(x) + 0.5f - kMid, float(y) + 0.5f - kMid);
            if (d < 106.0f)
                c.Over(x, y, Hex(0x5A78B8), 0.35f * (1.0f - Step(0.0f, 110.0f, float(y))));
        }
    PaintSdf(
        c, 0, 0, kSide, kSide,
        [&](float x, float y) { return std::fabs((y - kMid) + (x - kMid) * 0.18f - 30.0f) - 7.0f; },
        Hex(0xD0202A), 1.0f);
    const float z[] = {70,  66,  192, 66,  186, 92,  112, 164, 192, 164,
                       186, 192, 62,  192, 68,  166, 142, 94,  76,  94};
    PaintSdf(
        c, 50, 50, 206, 206, [&](float x, float y) { return PolygonDistance(x, y, z, 10); },
        kWhite);
    // Keep the stripe and the Z inside the disc.
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            const float d = Length(float(x) + 0.5f - kMid, float(y) + 0.5f - kMid);
            c.At(x, y)[3] *= Clamp01(122.5f - d);
        }
    c.ToImage(out);
}

// A soft puff of dust or smoke: white (the surface's colour tints it), denser in the middle.
void MakeDust(PicImage* out)
{
    constexpr int kSide = 64;
    Canvas c(kSide, kSide, kWhite, 0.0f);
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            const float u = (float(x) + 0.5f) / kSide, v = (float(y) + 0.5f) / kSide;
            const float r = Length(u - 0.5f, v - 0.5f) * 2.0f;
            const float cloud = TileFbm(0xD057, u, v, 4, 4, 4, 0.55f);
            const float a =
                (1.0f - Step(0.2f, 1.0f, r + (cloud - 0.5f) * 0.5f)) * (0.55f + 0.45f * cloud);
            float* p = c.At(x, y);
            p[0] = p[1] = p[2] = 0.85f + 0.15f * cloud;
            p[3] = Clamp01(a);
        }
    c.ToImage(out);
}

// The needle centre: a white round-cornered square (a superellipse), soft at the rim. Small
// it reads as a round hub; the text lists also stretch it over their rectangles, which keep
// their shape with slightly rounded corners.
void MakeNeedleCentre(PicImage* out)
{
    constexpr int kSide = 64;
    Canvas c(kSide, kSide, kWhite, 0.0f);
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            const float u = std::fabs((float(x) + 0.5f) / kSide - 0.5f) * 2.0f;
            const float v = std::fabs((float(y) + 0.5f) / kSide - 0.5f) * 2.0f;
            const float u2 = u * u, v2 = v * v;
            const float r = std::sqrt(std::sqrt(u2 * u2 + v2 * v2));  // the 4-norm
            c.At(x, y)[3] = 1.0f - Step(0.86f, 0.99f, r);
        }
    c.ToImage(out);
}

// A light's glow: a white core fading into a wide halo.
void MakeLightGlow(PicImage* out)
{
    constexpr int kSide = 64;
    Canvas c(kSide, kSide, kWhite, 0.0f);
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            const float r =
                Length((float(x) + 0.5f) / kSide - 0.5f, (float(y) + 0.5f) / kSide - 0.5f) * 2.0f;
            const float halo = (1.0f - Step(0.0f, 1.0f, r));
            const float core = 1.0f - Step(0.12f, 0.3f, r);
            c.At(x, y)[3] = Clamp01(core + 0.6f * halo * halo);
        }
    c.ToImage(out);
}

// A start lamp: a round lens with fine concentric rings, a darker rim and a highlight; white,
// the lamp's colour tints it.
void MakeStartLamp(PicImage* out)
{
    constexpr int kSide = 64;
    constexpr float kMid = 32.0f;
    Canvas c(kSide, kSide, Hex(0xD8D8D8), 0.0f);
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            const float px = float(x) + 0.5f - kMid, py = float(y) + 0.5f - kMid;
            const float r = Length(px, py);
            if (r > 31.0f)
                continue;
            float shade = 1.0f - 0.25f * Step(4.0f, 27.0f, r);
            shade -= 0.06f * (std::fmod(r, 4.0f) < 1.0f ? 1.0f : 0.0f) * Step(6.0f, 10.0f, r);
            shade *= 1.0f - 0.55f * Step(27.0f, 29.5f, r);  // the rim
            c.Over(x, y, {shade, shade, shade}, Clamp01(30.5f - r));
        }
    PaintSdf(
        c, 10, 10, 30, 30, [&](float x, float y) { return Length(x - 22.0f, y - 20.0f) - 5.0f; },
        kWhite, 0.7f, 5.0f);
    c.ToImage(out);
}

// --- National flags -----------------------------------------------------------------------

// A flag's colour at (u, v), both 0..1 across and down the flag.
using FlagFn = Rgb (*)(float u, float v);

Rgb Bands3(float t, uint32_t a, uint32_t b, uint32_t c)
{
    return Hex(t < 1.0f / 3.0f ? a : t < 2.0f / 3.0f ? b : c);
}

bool InStar(float u, float v, float cu, float cv, float r, float aspect)
{
    const std::vector<float> pts = StarPoints(cu * aspect, cv, r);
    return PolygonDistance(u * aspect, v, pts.data(), 10) < 0.0f;
}

// A Nordic cross: the upright at u0 (its width w across), the bar at the middle.
bool NordicCross(float u, float v, float u0, float w)
{
    return std::fabs(u - u0) < w * 0.5f * 32.0f / 48.0f || std::fabs(v - 0.5f) < w * 0.5f;
}

Rgb UnionFlag(float u, float v)
{
    const float x = (u - 0.5f) * 2.0f, y = (v - 0.5f) * 2.0f;  // -1..1
    const float aspect = 48.0f / 32.0f;
    const float dx = x * aspect;
    // Diagonals: white, with red offset to one side.
    const float d1 = std::fabs(dx - y * aspect) / std::sqrt(1.0f + aspect * aspect);
    const float d2 = std::fabs(dx + y * aspect) / std::sqrt(1.0f + aspect * aspect);
    Rgb c = Hex(0x012169);
    if (d1 < 0.2f || d2 < 0.2f)
        c = kWhite;
    if ((d1 < 0.07f && (dx * y > 0 ? dx > 0 : dx < 0)) ||
        (d2 < 0.07f && (dx * y < 0 ? dx < 0 : dx > 0)))
        c = Hex(0xC8102E);
    if (std::fabs(x) < 0.22f || std::fabs(y) < 0.33f)
        c = kWhite;
    if (std::fabs(x) < 0.13f || std::fabs(y) < 0.2f)
        c = Hex(0xC8102E);
    return c;
}

Rgb FlagGermany(float, float v)
{
    return Bands3(v, 0x000000, 0xDD0000, 0xFFCE00);
}
Rgb FlagFrance(float u, float)
{
    return Bands3(u, 0x0055A4, 0xFFFFFF, 0xEF4135);
}
Rgb FlagItaly(float u, float)
{
    return Bands3(u, 0x009246, 0xFFFFFF, 0xCE2B37);
}
Rgb FlagUk(float u, float v)
{
    return UnionFlag(u, v);
}
Rgb FlagSpain(float, float v)
{
    return Hex(v < 0.25f || v >= 0.75f ? 0xAA151B : 0xF1BF00);
}
Rgb FlagNetherlands(float, float v)
{
    return Bands3(v, 0xAE1C28, 0xFFFFFF, 0x21468B);
}
Rgb FlagBelgium(float u, float)
{
    return Bands3(u, 0x000000, 0xFDDA24, 0xEF3340);
}
Rgb FlagAustria(float, float v)
{
    return Bands3(v, 0xED2939, 0xFFFFFF, 0xED2939);
}
Rgb FlagSweden(float u, float v)
{
    return Hex(NordicCross(u, v, 0.375f, 0.2f) ? 0xFECC02 : 0x006AA7);
}
Rgb FlagNorway(float u, float v)
{
    if (NordicCross(u, v, 0.34f, 0.12f))
        return Hex(0x00205B);
    return NordicCross(u, v, 0.34f, 0.25f) ? kWhite : Hex(0xBA0C2F);
}
Rgb FlagDenmark(float u, float v)
{
    return NordicCross(u, v, 0.36f, 0.14f) ? kWhite : Hex(0xC8102E);
}
Rgb FlagFinland(float u, float v)
{
    return NordicCross(u, v, 0.36f, 0.26f) ? Hex(0x002F6C) : kWhite;
}
Rgb FlagPoland(float, float v)
{
    return v < 0.5f ? kWhite : Hex(0xDC143C);
}
Rgb FlagIreland(float u, float)
{
    return Bands3(u, 0x169B62, 0xFFFFFF, 0xFF883E);
}
Rgb FlagSwitzerland(float u, float v)
{
    const float x = std::fabs(u - 0.5f) * 1.5f, y = std::fabs(v - 0.5f);
    const bool cross = (x < 0.09f && y < 0.3f) || (y < 0.09f && x < 0.3f);
    return cross ? kWhite : Hex(0xDA291C);
}
Rgb FlagJapan(float u, float v)
{
    return Length((u - 0.5f) * 1.5f, v - 0.5f) < 0.3f ? Hex(0xBC002D) : kWhite;
}
Rgb FlagUsa(float u, float v)
{
    if (u < 0.4f && v < 7.0f / 13.0f) {
        // Rows of stars in the canton, drawn as white dots.
        const float su = u / 0.4f * 6.0f, sv = v / (7.0f / 13.0f) * 5.0f;
        const float fu = su - std::floor(su) - 0.5f, fv = sv - std::floor(sv) - 0.5f;
        return Length(fu * 1.2f, fv) < 0.22f ? kWhite : Hex(0x3C3B6E);
    }
    return (int(v * 13.0f) & 1) ? kWhite : Hex(0xB22234);
}
Rgb FlagCanada(float u, float v)
{
    if (u < 0.25f || u >= 0.75f)
        return Hex(0xD80621);
    // The leaf, simplified to a star over a short stem.
    if (InStar(u, v, 0.5f, 0.47f, 0.3f, 1.5f) ||
        (std::fabs(u - 0.5f) < 0.02f && v > 0.55f && v < 0.8f))
        return Hex(0xD80621);
    return kWhite;
}
Rgb FlagBrazil(float u, float v)
{
    const float x = std::fabs(u - 0.5f), y = std::fabs(v - 0.5f);
    if (Length((u - 0.5f) * 1.5f, v - 0.5f) < 0.22f)
        return Hex(0x002776);
    return x / 0.43f + y / 0.4f < 1.0f ? Hex(0xFEDF00) : Hex(0x009C3B);
}
Rgb FlagAustralia(float u, float v)
{
    if (u < 0.5f && v < 0.5f)
        return UnionFlag(u * 2.0f, v * 2.0f);
    const float stars[5][3] = {{0.25f, 0.75f, 0.12f},
                               {0.75f, 0.25f, 0.07f},
                               {0.62f, 0.48f, 0.07f},
                               {0.88f, 0.42f, 0.07f},
                               {0.75f, 0.8f, 0.07f}};
    for (const auto& s : stars)
        if (InStar(u, v, s[0], s[1], s[2], 1.5f))
            return kWhite;
    return Hex(0x012169);
}
Rgb FlagPortugal(float u, float v)
{
    if (Length((u - 0.4f) * 1.5f, v - 0.5f) < 0.2f)
        return Length((u - 0.4f) * 1.5f, v - 0.5f) < 0.13f ? Hex(0xDA291C) : Hex(0xFFE900);
    return u < 0.4f ? Hex(0x046A38) : Hex(0xDA291C);
}
Rgb FlagHungary(float, float v)
{
    return Bands3(v, 0xCD2A3E, 0xFFFFFF, 0x436F4D);
}
Rgb FlagCzechia(float u, float v)
{
    if (u < 0.5f * (1.0f - std::fabs(v - 0.5f) * 2.0f))
        return Hex(0x11457E);
    return v < 0.5f ? kWhite : Hex(0xD7141A);
}
Rgb FlagGreece(float u, float v)
{
    if (u < 0.37f && v < 5.0f / 9.0f) {
        const float cu = std::fabs(u - 0.185f), cv = std::fabs(v - 5.0f / 18.0f);
        return cu < 0.04f || cv < 1.0f / 18.0f ? kWhite : Hex(0x0D5EAF);
    }
    return (int(v * 9.0f) & 1) ? kWhite : Hex(0x0D5EAF);
}
Rgb FlagTurkey(float u, float v)
{
    const float x = u * 1.5f, y = v;
    const bool outer = Length(x - 0.6f, y - 0.5f) < 0.25f;
    const bool inner = Length(x - 0.66f, y - 0.5f) < 0.2f;
    if ((outer && !inner) || InStar(u, v, 0.6f, 0.5f, 0.1f, 1.5f))
        return kWhite;
    return Hex(0xE30A17);
}

struct FlagEntry {
    const char* country;
    FlagFn fn;
};
const FlagEntry kFlags[] = {
    {"Germany", FlagGermany},   {"France", FlagFrance},       {"Italy", FlagItaly},
    {"United Kingdom", FlagUk}, {"Spain", FlagSpain},         {"Netherlands", FlagNetherlands},
    {"Belgium", FlagBelgium},   {"Austria", FlagAustria},     {"Sweden", FlagSweden},
    {"Norway", FlagNorway},     {"Denmark", FlagDenmark},     {"Finland", FlagFinland},
    {"Poland", FlagPoland},     {"Ireland", FlagIreland},     {"Switzerland", FlagSwitzerland},
    {"Japan", FlagJapan},       {"United States", FlagUsa},   {"Canada", FlagCanada},
    {"Brazil", FlagBrazil},     {"Australia", FlagAustralia}, {"Portugal", FlagPortugal},
    {"Hungary", FlagHungary},   {"Czechia", FlagCzechia},     {"Greece", FlagGreece},
    {"Turkey", FlagTurkey},
};
constexpr int kFlagCount = int(sizeof kFlags / sizeof kFlags[0]);

// The flags sheet: 256 x 256, cell n at column n mod 5, row n div 5, 48 x 32 texels. The
// interface draws cell (c, r) from texel 48c - 1 to 48c + 46 across and 32r - 1 to 32r + 30
// down, so each flag fills exactly that window; the rest of the sheet is clear.
void MakeFlagSheet(PicImage* out)
{
    constexpr int kSide = 256, kSub = 4;
    Canvas c(kSide, kSide, Hex(0x808080), 0.0f);
    for (int n = 0; n < kFlagCount; n++) {
        const int x0 = 48 * (n % 5) - 1, y0 = 32 * (n / 5) - 1;
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 48; x++) {
                if (x0 + x < 0 || y0 + y < 0)
                    continue;
                Rgb sum;
                for (int sy = 0; sy < kSub; sy++)
                    for (int sx = 0; sx < kSub; sx++) {
                        const float u = (float(x) + (float(sx) + 0.5f) / kSub) / 48.0f;
                        const float v = (float(y) + (float(sy) + 0.5f) / kSub) / 32.0f;
                        const Rgb s = kFlags[n].fn(u, v);
                        sum.r += s.r;
                        sum.g += s.g;
                        sum.b += s.b;
                    }
                float* p = c.At(x0 + x, y0 + y);
                p[0] = sum.r / (kSub * kSub);
                p[1] = sum.g / (kSub * kSub);
                p[2] = sum.b / (kSub * kSub);
                p[3] = 1.0f;
            }
    }
    c.ToImage(out);
}

// --- Interface boxes ----------------------------------------------------------------------

// A nine-patch box picture: a white rounded square filling the texture, its corners at the
// texture's corners, a soft anti-aliased edge and a thin grey rim inside it, flat white in
// the middle (0.49..0.51 is what a box without corners shows). The box colour tints it.
void MakeBox(int side, float radius, float rim, PicImage* out)
{
    Canvas c(side, side, kWhite, 0.0f);
    const float half = float(side) * 0.5f;
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float d = RoundBoxDistance(px, py, half, half, half - 0.5f, half - 0.5f, radius);
            const float alpha = Clamp01(0.5f - d / 1.2f);
            // The rim darkens the last pixels inside the edge; a faint light along the top
            // and shade along the bottom give the box a little relief.
            const float inRim = 1.0f - Step(0.0f, rim, -d);
            float shade = 1.0f - 0.28f * inRim;
            shade += 0.0f * py;
            const float t = py / float(side);
            if (t < 0.5f)
                shade = std::min(1.0f, shade + 0.05f * inRim * (1.0f - t * 2.0f));
            float* p = c.At(x, y);
            p[0] = p[1] = p[2] = shade;
            p[3] = alpha;
        }
    c.ToImage(out);
}

// --- Title logo ---------------------------------------------------------------------------

// Letters of the word mark as strokes in a unit box (x right, y down).
struct Stroke {
    int count;
    float pts[16];
};
struct LetterStrokes {
    char letter;
    int strokes;
    Stroke s[2];
};
const LetterStrokes kLogoLetters[] = {
    {'Z', 1, {{4, {0, 0, 1, 0, 0, 1, 1, 1}}}},
    {'Y', 2, {{2, {0, 0, 0.5f, 0.5f}}, {3, {1, 0, 0.5f, 0.5f, 0.5f, 1}}}},
    {'N', 1, {{4, {0, 1, 0, 0, 1, 1, 1, 0}}}},
    {'R',
     2,
     {{6, {0, 1, 0, 0, 0.72f, 0, 1, 0.25f, 0.72f, 0.5f, 0, 0.5f}}, {2, {0.45f, 0.5f, 1, 1}}}},
    {'A', 2, {{3, {0, 1, 0.5f, 0, 1, 1}}, {2, {0.24f, 0.64f, 0.76f, 0.64f}}}},
    {'E', 2, {{4, {1, 0, 0, 0, 0, 1, 1, 1}}, {2, {0, 0.5f, 0.8f, 0.5f}}}},
};

// The distance from (px, py) to a letter placed in the box x0, y0, w, h, slanted by `lean`.
float LetterDistance(char letter, float px, float py, float x0, float y0, float w, float h,
                     float lean)
{
    float d = 1e30f;
    auto place = [&](float u, float v, float* x, float* y) {
        *x = x0 + u * w + (1.0f - v) * lean * h;
        *y = y0 + v * h;
    };
    if (letter == 'O' || letter == 'C') {
        // A rounded ring; C leaves its right side open.
        for (int i = 0; i < 24; i++) {
            const float a0 = 2.0f * kPi * float(i) / 24.0f, a1 = 2.0f * kPi * float(i + 1) / 24.0f;
            if (letter == 'C' && (a0 < kPi * 0.25f - 0.01f || a1 > kPi * 1.75f + 0.01f))
                continue;
            float ax, ay, bx, by;
            place(0.5f + 0.5f * DetCos(a0), 0.5f + 0.5f * DetSin(a0), &ax, &ay);
            place(0.5f + 0.5f * DetCos(a1), 0.5f + 0.5f * DetSin(a1), &bx, &by);
            d = std::min(d, SegmentDistance(px, py, ax, ay, bx, by));
        }
        return d;
    }
    for (const LetterStrokes& l : kLogoLetters) {
        if (l.letter != letter)
            continue;
        for (int s = 0; s < l.strokes; s++)
            for (int i = 0; i + 1 < l.s[s].count; i++) {
                float ax, ay, bx, by;
                place(l.s[s].pts[2 * i], l.s[s].pts[2 * i + 1], &ax, &ay);
                place(l.s[s].pts[2 * i + 2], l.s[s].pts[2 * i + 3], &bx, &by);
                d = std::min(d, SegmentDistance(px, py, ax, ay, bx, by));
            }
    }
    return d;
}

// The title logo: a chequered wheel emblem over the word mark "ZYNORACE", white letters with a
// dark outline and a red swoosh, on a clear ground (full 8-bit alpha).
void MakeTitleLogo(PicImage* out)
{
    constexpr int kSide = 512;
    Canvas c(kSide, kSide, Hex(0x101418), 0.0f);
    // The emblem: a ring of chequers around a red disc.
    const float ex = 256.0f, ey = 170.0f;
    for (int y = 40; y < 300; y++)
        for (int x = 120; x < 392; x++) {
            const float px = float(x) + 0.5f - ex, py = float(y) + 0.5f - ey;
            const float r = Length(px, py);
            if (r > 124.0f)
                continue;
            const float edge = Clamp01(120.5f - r);
            if (r > 78.0f) {
                const float a = DetAtan2(py, px) + kPi;
                const int cell = int(a / (2.0f * kPi) * 24.0f) + (r > 100.0f ? 1 : 0);
                c.Over(x, y, (cell & 1) ? Hex(0x14161A) : Hex(0xF2F2F2), edge);
            } else {
                const float sheen = 0.25f * Clamp01((-py - px * 0.3f) / 90.0f);
                c.Over(x, y, Mix(Hex(0xB5121B), Hex(0xFF5A4A), sheen),
                       Clamp01(76.5f - r) + (r > 76.0f ? 1.0f : 0.0f));
            }
        }
    // A thin dark ring between the chequers and the disc, and around the emblem.
    PaintSdf(
        c, 130, 44, 382, 296,
        [&](float x, float y) { return std::fabs(Length(x - ex, y - ey) - 78.0f) - 2.5f; },
        Hex(0x101418));
    PaintSdf(
        c, 130, 44, 382, 296,
        [&](float x, float y) { return std::fabs(Length(x - ex, y - ey) - 121.0f) - 3.0f; },
        Hex(0x101418));
    // A white Z in the disc.
    PaintSdf(
        c, 190, 110, 322, 230,
        [&](float x, float y) {
            return LetterDistance('Z', x, y, 216.0f, 134.0f, 76.0f, 72.0f, 0.15f) - 9.0f;
        },
        kWhite);

    // The word mark.
    const char* word = "ZYNORACE";
    const float h = 62.0f, w = 40.0f, gap = 14.0f, lean = 0.22f, thick = 7.5f;
    const float total = 8.0f * w + 7.0f * gap;
    const float x0 = 256.0f - total / 2.0f - lean * h / 2.0f, y0 = 334.0f;
    auto wordDistance = [&](float px, float py) {
        float d = 1e30f;
        for (int i = 0; i < 8; i++)
            d = std::min(
                d, LetterDistance(word[i], px, py, x0 + float(i) * (w + gap), y0, w, h, lean));
        return d;
    };
    // Shadow, outline, then the letters.
    PaintSdf(
        c, x0 - 20, y0 - 20, x0 + total + 40, y0 + h + 30,
        [&](float x, float y) { return wordDistance(x - 4.0f, y - 5.0f) - thick - 6.0f; },
        Hex(0x000000), 0.45f, 8.0f);
    PaintSdf(
        c, x0 - 20, y0 - 20, x0 + total + 40, y0 + h + 30,
        [&](float x, float y) { return wordDistance(x, y) - thick - 4.0f; }, Hex(0x101418));
    PaintSdf(
        c, x0 - 20, y0 - 20, x0 + total + 40, y0 + h + 30,
        [&](float x, float y) { return wordDistance(x, y) - thick; }, Hex(0xF4F4F4));
    // The red swoosh under the word, thinning to the right.
    PaintSdf(
        c, 40, 400, 480, 460,
        [&](float x, float y) {
            const float t = Clamp01((x - 60.0f) / 390.0f);
            const float centre = 418.0f + 14.0f * (t - 0.5f) * (t - 0.5f) * 4.0f - 6.0f * t;
            const float halfWidth = 7.0f * (1.0f - t) + 1.0f;
            const float along = std::max(60.0f - x, x - 450.0f);
            return std::max(std::fabs(y - centre) - halfWidth, along);
        },
        Hex(0xD0202A));
    c.ToImage(out);
}

// --- Menu backgrounds ---------------------------------------------------------------------

struct BackgroundLook {
    const char* name;
    uint32_t skyTop, skyLow, glow, ground;
    float bend;  // the road's turn towards the horizon, -1..1
    int lights;  // glows along the horizon
    uint32_t seed;
    int road = 1;  // 0: a plain floor (the garage's, where the car pages lie on it)
};
// The screens of option rows write their labels in dark text straight onto the picture, so
// their skies are of a middle light (a grey day or dusk), where dark labels and the light text
// of selected values both read; the entry screen and the credits draw their own
// light text and keep a night sky.
const BackgroundLook kBackgrounds[] = {
    {"entry", 0x0B1630, 0x2A4A7A, 0xFFB060, 0x0C0F14, 0.8f, 5, 11},
    {"setup", 0x5E7888, 0x9CB0B8, 0xE0F4FF, 0x1A2024, -0.6f, 4, 12},
    {"garage", 0x6C6C70, 0xA4A29C, 0xFFE8C0, 0x8A8A8C, 0.0f, 6, 13, 0},
    {"track", 0x66806A, 0xA2B49C, 0xFFE8B8, 0x182018, -0.9f, 3, 14},
    {"options", 0x6E6A90, 0xA8A2BC, 0xECE0FF, 0x1C1A24, 0.5f, 4, 15},
    {"credits", 0x220C0C, 0x6A2420, 0xFFA070, 0x120A0A, -0.3f, 5, 16},
    {"replay", 0x806C4C, 0xB4A88C, 0xFFE8C8, 0x221C14, 0.7f, 4, 17},
    {"training", 0x5E806C, 0x9CB4A4, 0xE8FFD8, 0x16201A, -0.5f, 3, 18},
    {"lesson", 0x5C7888, 0x9CB0B8, 0xE0F4FF, 0x161C20, 0.3f, 3, 19},
};

void MakeBackground(const BackgroundLook& look, PicImage* out)
{
    constexpr int kW = 1024, kH = 512;
    Canvas c(kW, kH, kWhite, 1.0f);
    const float horizon = 0.56f * kH;
    const Rgb skyTop = Hex(look.skyTop), skyLow = Hex(look.skyLow), glow = Hex(look.glow),
              ground = Hex(look.ground);
    PicRandom rnd{look.seed};
    float lightX[8], lightS[8];
    for (int i = 0; i < look.lights && i < 8; i++) {
        lightX[i] = rnd.Range(0.05f, 0.95f) * kW;
        lightS[i] = rnd.Range(0.5f, 1.0f);
    }
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
            Rgb col;
            if (fy < horizon) {
                const float t = fy / horizon;
                col = Mix(skyTop, skyLow, t * t);
                // Clouds: faint streaks lying along the horizon.
                const float cloud = TileFbm(look.seed, fx / kW, fy / kH * 0.35f, 3, 6, 4, 0.5f);
                col = Mix(col, Scale(skyLow, 1.3f), 0.25f * Step(0.5f, 0.8f, cloud) * t);
            } else {
                // Below the horizon: the ground, and a road running into the distance.
                const float d = (fy - horizon) / (kH - horizon);  // 0 far .. 1 near
                const float far = 1.0f - d;
                const float centre = kW * (0.5f + 0.32f * look.bend * far * far);
                const float half = kW * (0.02f + 0.55f * d);
                const float across = (fx - centre) / half;  // -1..1 on the road
                col = Mix(Scale(ground, look.road ? 1.6f : 1.1f), ground, Clamp01(d * 1.4f));
                const float depth = 1.0f / std::max(d, 0.02f);  // along the road, arbitrary units
                if (look.road && std::fabs(across) < 1.0f) {
                    const float grain = PicUnit(PicHash(look.seed, uint32_t(x), uint32_t(y)));
                    col = Mix(Hex(0x2A2C30), Hex(0x3A3C42), grain * 0.5f + 0.25f);
                    col = Scale(col, 0.7f + 0.3f * d);
                    // The rubbered line a little off the middle, and a dashed centre line.
                    col = Scale(col,
                                1.0f - 0.2f * (1.0f - Step(0.05f, 0.3f, std::fabs(across + 0.2f))));
                    if (std::fabs(across) < 0.015f && std::fmod(depth * 1.5f, 1.0f) < 0.5f)
                        col = Mix(col, Hex(0xC8C8C0), 0.5f);
                }
                // Kerbs at both edges: red and white blocks.
                const float edge = std::fabs(across);
                if (look.road && edge >= 1.0f && edge < 1.09f) {
                    const bool red = std::fmod(depth * 2.0f, 1.0f) < 0.5f;
                    col = Scale(red ? Hex(0xB8262A) : Hex(0xE0E0E0), 0.45f + 0.55f * d);
                }
            }
            // The glow of the low sun or floodlights on the horizon.
            const float dy = (fy - horizon) / kH;
            float light = 0.0f;
            for (int i = 0; i < look.lights && i < 8; i++) {
                const float dx = (fx - lightX[i]) / kW;
                const float r2 = dx * dx * 4.0f + dy * dy * 30.0f;
                light += lightS[i] * 0.02f / (0.02f + r2 * 8.0f);
            }
            const float band = 1.0f / (1.0f + dy * dy * 900.0f);
            col = Mix(col, glow, Clamp01(0.3f * band + 0.45f * light));
            // Speed streaks across the upper half.
            const float streak = std::fmod((fx * 0.9f - fy * 2.2f) / 37.0f + 100.0f, 1.0f);
            if (fy < horizon && streak < 0.015f)
                col = Mix(col, kWhite, 0.04f * (1.0f - fy / horizon));
            // Vignette and a little grain.
            const float vx = (fx / kW - 0.5f) * 2.0f, vy = (fy / kH - 0.5f) * 2.0f;
            col = Scale(col, 1.0f - 0.35f * Clamp01((vx * vx + vy * vy - 0.4f) / 1.6f));
            const float n =
                (PicUnit(PicHash(look.seed + 99, uint32_t(x), uint32_t(y))) - 0.5f) * 0.02f;
            float* p = c.At(x, y);
            p[0] = col.r + n;
            p[1] = col.g + n;
            p[2] = col.b + n;
        }
    c.ToImage(out);
}

// --- Car pictures ---------------------------------------------------------------------------
//
// The car models' own textures. Their parts carry the colour (lamps red, amber or white, trim
// grey or black, glass blue-grey), which multiplies into the lit texture, so these pictures are
// light and neutral: they give the surface its grain, lens prisms, reflections and the rim's
// shape.

// Lamp lenses: rows of small prisms, each brighter at its middle, over a reflector's rings.
void MakeLampLens(PicImage* out)
{
    constexpr int kSide = 128;
    Canvas c(kSide, kSide, kWhite, 1.0f);
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            const float u = (float(x) + 0.5f) / kSide, v = (float(y) + 0.5f) / kSide;
            // Prisms 8 pixels across, every other row offset by half a prism.
            const float px = std::fmod(u * 16.0f + ((y / 8) % 2 ? 0.5f : 0.0f), 1.0f) - 0.5f;
            const float py = std::fmod(v * 16.0f, 1.0f) - 0.5f;
            float shade = 1.0f - 0.5f * (px * px + py * py);
            // The reflector behind: faint rings about each quarter's middle.
            const float qx = std::fmod(u * 4.0f, 1.0f) - 0.5f,
                        qy = std::fmod(v * 4.0f, 1.0f) - 0.5f;
            const float ring = std::fmod(Length(qx, qy) * 10.0f, 1.0f);
            shade -= 0.06f * Step(0.7f, 1.0f, ring);
            float* p = c.At(x, y);
            p[0] = p[1] = p[2] = std::clamp(shade, 0.7f, 1.0f);
        }
    c.ToImage(out);
}

// Trim: light grey with a fine rubbery grain (the parts make it grey or black).
void MakeTrim(PicImage* out)
{
    constexpr int kSide = 128;
    Canvas c(kSide, kSide, kWhite, 1.0f);
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            const float u = (float(x) + 0.5f) / kSide, v = (float(y) + 0.5f) / kSide;
            float shade = 0.84f + 0.08f * TileFbm(0x7217, u, v, 8, 8, 3, 0.5f);
            shade += 0.05f * (PicUnit(PicHash(0x7218, uint32_t(x), uint32_t(y))) - 0.5f);
            float* p = c.At(x, y);
            p[0] = p[1] = p[2] = shade;
        }
    c.ToImage(out);
}

// Tinted glass: pale blue-grey, lighter towards the top, a diagonal band of reflected sky;
// partly clear (more clear in the middle of the band).
void MakeGlass(PicImage* out)
{
    constexpr int kSide = 128;
    Canvas c(kSide, kSide, kWhite, 1.0f);
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            const float u = (float(x) + 0.5f) / kSide, v = (float(y) + 0.5f) / kSide;
            Rgb col = Mix(Hex(0xE8F0F8), Hex(0xA8B8C8), v);
            const float band = std::fabs(std::fmod(u + 0.6f * v, 0.5f) - 0.25f);
            const float shine = 1.0f - Step(0.02f, 0.07f, band);
            col = Mix(col, kWhite, 0.6f * shine);
            float* p = c.At(x, y);
            p[0] = col.r;
            p[1] = col.g;
            p[2] = col.b;
            p[3] = 0.62f + 0.2f * shine;
        }
    c.ToImage(out);
}

// Seat and steering-wheel cloth: a light woven grain.
void MakeInterior(PicImage* out)
{
    constexpr int kSide = 128;
    Canvas c(kSide, kSide, kWhite, 1.0f);
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            const float u = (float(x) + 0.5f) / kSide, v = (float(y) + 0.5f) / kSide;
            const bool warp = ((x / 2) + (y / 2)) % 2 == 0;
            float shade = (warp ? 0.86f : 0.78f) + 0.08f * TileFbm(0x1E7, u, v, 4, 4, 3, 0.5f);
            float* p = c.At(x, y);
            p[0] = p[1] = p[2] = shade;
        }
    c.ToImage(out);
}

// The spoked alloy rim face on, centred: one of five spokes along +u (the rim model's first
// spoke lies that way), a dark hub with bolts, a bright polished lip, the barrel in shade.
// The rim model spans half a metre each way of the middle, so a rim of 0.2 m radius reaches
// 0.2 of the picture's side out from the middle.
void MakeRim(PicImage* out)
{
    constexpr int kSide = 256;
    constexpr int kSpokes = 5;
    Canvas c(kSide, kSide, kWhite, 1.0f);
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            const float du = (float(x) + 0.5f) / kSide - 0.5f;
            const float dv = (float(y) + 0.5f) / kSide - 0.5f;
            const float r = Length(du, dv);
            const float a = std::atan2(dv, du);
            // Angle from the nearest spoke's middle line, as a distance along the arc.
            const float sector = 2.0f * kPi / kSpokes;
            const float off = std::fabs(a - sector * std::round(a / sector)) * r;
            Rgb col = Hex(0x5A5E64);  // between the spokes: the brake's shadow
            const float spoke = 1.0f - Step(0.018f + 0.05f * r, 0.024f + 0.05f * r, off);
            // Brushed silver, streaks running outwards.
            const float streak = PicUnit(PicHash(0x3117, uint32_t((a + kPi) * 180.0f), 0));
            const Rgb silver = Scale(Hex(0xD8DCE0), 0.9f + 0.1f * streak);
            col = Mix(col, silver, spoke);
            // Hub and its five bolts.
            if (r < 0.065f) {
                col = Scale(Hex(0xB8BCC0), 0.85f + 0.15f * (1.0f - r / 0.065f));
                const float bolt = std::fabs(a - sector * std::round(a / sector) - sector / 2);
                if (std::fabs(r - 0.04f) < 0.008f && bolt * r < 0.008f)
                    col = Hex(0x303236);
            }
            // Lip and barrel.
            if (r > 0.17f)
                col = Mix(Hex(0xF0F2F4), Hex(0x8A8E94), Step(0.2f, 0.23f, r));
            float* p = c.At(x, y);
            p[0] = col.r;
            p[1] = col.g;
            p[2] = col.b;
        }
    c.ToImage(out);
}

// --- Writing ------------------------------------------------------------------------------

bool WriteRaw(const std::string& dir, const std::string& name, const PicImage& image, bool alpha,
              std::string* error)
{
    const size_t n = size_t(image.width) * size_t(image.height);
    std::vector<uint8_t> rgb(n * 3);
    for (size_t i = 0; i < n; i++)
        for (int k = 0; k < 3; k++)
            rgb[i * 3 + size_t(k)] = image.rgba[i * 4 + size_t(k)];
    // The colour file is the name without its five-letter alpha suffix.
    const std::string base = alpha ? name.substr(0, name.size() - 5) : name;
    std::string path = dir + "/" + base + ".raw";
    if (!WriteFileAtomic(path.c_str(), rgb.data(), rgb.size(), error))
        return false;
    if (!alpha)
        return true;
    std::vector<uint8_t> a(n);
    for (size_t i = 0; i < n; i++)
        a[i] = image.rgba[i * 4 + 3];
    path = dir + "/" + name + ".raw";
    return WriteFileAtomic(path.c_str(), a.data(), a.size(), error);
}

}  // namespace

const std::vector<std::string>& SharedPictureNames()
{
    static const std::vector<std::string> names = {
        "LEAF0ATEST",     "LEAF1ATEST",     "LEAF2ATEST", "LEAF3ATEST",    "RACELINEALPHA",
        "DISCSOLIDALP24", "DISCDRILLALP24", "TYRE",       "LOGOALPHA",     "DUSTALPHA",
        "NDLCTRALPHA",    "LIGHTALPHA",     "STARTALPHA", "ZYNFLAGSALPHA", "BUTTALPHA",
        "SMLBALPHA",      "BrevantoALP24",
    };
    return names;
}

bool MakeSharedPicture(const char* name, PicImage* out)
{
    const std::string n = name ? name : "";
    if (n.size() == 10 && n.compare(0, 4, "LEAF") == 0 && n[4] >= '0' && n[4] <= '3' &&
        n.compare(5, 5, "ATEST") == 0)
        MakeLeaves(n[4] - '0', out);
    else if (n == "RACELINEALPHA")
        MakeRacingLine(out);
    else if (n == "DISCSOLIDALP24" || n == "DISCDRILLALP24")
        MakeDisc(n == "DISCDRILLALP24", out);
    else if (n == "TYRE")
        MakeTyre(out);
    else if (n == "LOGOALPHA")
        MakeBadge(out);
    else if (n == "DUSTALPHA")
        MakeDust(out);
    else if (n == "NDLCTRALPHA")
        MakeNeedleCentre(out);
    else if (n == "LIGHTALPHA")
        MakeLightGlow(out);
    else if (n == "STARTALPHA")
        MakeStartLamp(out);
    else if (n == "ZYNFLAGSALPHA")
        MakeFlagSheet(out);
    else if (n == "BUTTALPHA")
        MakeBox(64, 26.0f, 3.0f, out);
    else if (n == "SMLBALPHA")
        MakeBox(32, 12.0f, 2.0f, out);
    else if (n == "BrevantoALP24")
        MakeTitleLogo(out);
    else
        return false;
    return true;
}

const std::vector<std::string>& CarPictureNames()
{
    static const std::vector<std::string> names = {"s_lamps", "trim", "glassALPHA", "interior",
                                                   "WHEEL"};
    return names;
}

bool MakeCarPicture(const char* name, PicImage* out)
{
    const std::string n = name ? name : "";
    if (n == "s_lamps")
        MakeLampLens(out);
    else if (n == "trim")
        MakeTrim(out);
    else if (n == "glassALPHA")
        MakeGlass(out);
    else if (n == "interior")
        MakeInterior(out);
    else if (n == "WHEEL")
        MakeRim(out);
    else
        return false;
    return true;
}

const std::vector<std::string>& BackgroundPictureNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const BackgroundLook& b : kBackgrounds)
            v.push_back(b.name);
        return v;
    }();
    return names;
}

bool MakeBackgroundPicture(const char* name, PicImage* out)
{
    for (const BackgroundLook& b : kBackgrounds)
        if (name && std::strcmp(name, b.name) == 0) {
            MakeBackground(b, out);
            return true;
        }
    return false;
}

const std::vector<std::string>& FlagSheetCountries()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const FlagEntry& f : kFlags)
            v.push_back(f.country);
        return v;
    }();
    return names;
}

bool WriteInterfacePictures(const char* folder, std::string* error)
{
    const std::string dir = std::string(folder) + "/pic";
    if (!MakeFolder(dir.c_str(), error))
        return false;
    PicImage image;
    for (const std::string& name : SharedPictureNames()) {
        if (!MakeSharedPicture(name.c_str(), &image))
            return false;
        const bool alpha = name != "TYRE";
        if (!WriteRaw(dir, name, image, alpha, error))
            return false;
    }
    for (const std::string& name : CarPictureNames()) {
        if (!MakeCarPicture(name.c_str(), &image))
            return false;
        const bool alpha = name == "glassALPHA";
        if (!WriteRaw(dir, name, image, alpha, error))
            return false;
    }
    for (const std::string& name : BackgroundPictureNames()) {
        if (!MakeBackgroundPicture(name.c_str(), &image))
            return false;
        const std::string path = dir + "/bkg_" + name + ".jpg";
        if (!WriteJpegFile(path.c_str(), image.rgba.data(), image.width, image.height, 90, error))
            return false;
    }
    return true;
}
