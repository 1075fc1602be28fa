// The surface probe's quick rejections against the exact test they stand in front of: the
// probe as it was before any rejection by bounds (ReferenceProbe, kept here unchanged) and
// the probe of the module must give the same bits for every probe of a fixed random set over
// surfaces with banking, walls, kerbs, turns, crests and strips that are not solid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/fixed.h"
#include "track/curves.h"
#include "track/material.h"
#include "track/section.h"
#include "track/surface.h"
#include "track/surfacefx.h"
#include "zyndata/world_file.h"

namespace {

using namespace surfacefx;

int ReferenceProbe(CurveSurface& s, const FxVector& P, const FxVector& D, ContactProbe& record,
                   int32_t* bumpKey, int32_t* bumpBlend, int32_t* bumpValue)
{
    if (s.CurveCount == 0 || s.StripCount == 0 || s.SurfaceLength <= 0)
        return 0;
    if (SideDist(P.x, P.y, s.EdgeEnd, s.AxisB.x, s.AxisB.y) > 655 ||
        SideDist(P.x, P.y, s.EdgeStart, -s.AxisA.x, -s.AxisA.y) > 655)
        return 0;
    const FxVector& S = s.EdgeStart;
    const float k = 1.0f / 65536.0f;
    float Rx = static_cast<float>(static_cast<int64_t>(P.x) - S.x) * k;
    float Ry = static_cast<float>(static_cast<int64_t>(P.y) - S.y) * k;
    float DEx = static_cast<float>(static_cast<int64_t>(s.EdgeEnd.x) - S.x) * k;
    float DEy = static_cast<float>(static_cast<int64_t>(s.EdgeEnd.y) - S.y) * k;
    float dWx = static_cast<float>(static_cast<int64_t>(s.WidthB.x) - s.WidthA.x) * k;
    float dWy = static_cast<float>(static_cast<int64_t>(s.WidthB.y) - s.WidthA.y) * k;
    float WAx = s.WidthA.x * k, WAy = s.WidthA.y * k;
    auto cross = [](float ax, float ay, float bx, float by) { return ax * by - ay * bx; };
    float qa = cross(DEx, DEy, dWx, dWy);
    float qb = cross(DEx, DEy, WAx, WAy) - cross(Rx, Ry, dWx, dWy);
    float qc = -cross(Rx, Ry, WAx, WAy);
    float tf;
    if (std::fabs(qa) >= 0.001f) {
        float disc = qb * qb - 4.0f * qa * qc;
        if (!(disc >= 0.001f))
            return 0;
        tf = -(qb + std::sqrt(disc)) / (2.0f * qa);
    } else if (std::fabs(qb) >= 0.001f) {
        tf = -qc / qb;
    } else {
        return 0;
    }
    if (!(tf > -2.0f && tf < 2.0f))
        return 0;
    int32_t t = RoundToInt(tf * 65536.0f);

    // Where P lies across the surface (16.16 of the width), and one metre in those units:
    // neither needs the curves, so a probe beside the surface is turned away before any
    // curve is evaluated.
    float den, num;
    if (std::fabs(WAy) < std::fabs(WAx)) {
        num = Rx - tf * DEx;
        den = tf * dWx + WAx;
    } else {
        num = Ry - tf * DEy;
        den = tf * dWy + WAy;
    }
    if (std::fabs(den) < 0.001f)
        return 0;
    float sPf = num / den * 65536.0f;
    if (!(sPf > -2.0e9f && sPf < 2.0e9f))
        return 0;
    int32_t sP = RoundToInt(sPf);

    FxVector dE = {Wrap(static_cast<int64_t>(s.EdgeEnd.x) - S.x),
                   Wrap(static_cast<int64_t>(s.EdgeEnd.y) - S.y), 0};
    FxVector dW = {Wrap(static_cast<int64_t>(s.WidthB.x) - s.WidthA.x),
                   Wrap(static_cast<int64_t>(s.WidthB.y) - s.WidthA.y), 0};
    int32_t Wx = Wrap(s.WidthA.x + static_cast<int64_t>(Mul(t, dW.x)));
    int32_t Wy = Wrap(s.WidthA.y + static_cast<int64_t>(Mul(t, dW.y)));
    int64_t c = (static_cast<int64_t>(Wx) * dE.y) / s.SurfaceLength -
                (static_cast<int64_t>(Wy) * dE.x) / s.SurfaceLength;
    if (c < 256)
        return 0;
    int64_t oneMetre = (int64_t(1) << 32) / c;

    // s.Curves in use: those named by solid strips. Their lateral values first; the heights only
    // when P lies within a metre of them.
    int32_t sc[MAX_SURFACE_CURVES * 4 + 4];
    int32_t zc[MAX_SURFACE_CURVES * 4 + 4];
    // s.Strips name curves by a byte: room for every byte value and every curve.
    static_assert(MAX_SURFACE_CURVES * 4 + 4 >= 256);
    bool used[MAX_SURFACE_CURVES * 4 + 4];
    for (int i = 0; i < s.CurveCount; ++i)
        used[i] = false;
    bool any = false;
    for (int i = 0; i < s.StripCount; ++i)
        if (s.Strips[i].StripSolid) {
            used[s.Strips[i].StripCurveA] = used[s.Strips[i].StripCurveB] = true;
            any = true;
        }
    if (!any)
        return 0;
    int32_t smin = INT32_MAX, smax = INT32_MIN;
    for (int i = 0; i < s.CurveCount; ++i) {
        if (!used[i])
            continue;
        sc[i] = CurveValue(s.Curves[i].LateralCurve, t);
        smin = std::min(smin, sc[i]);
        smax = std::max(smax, sc[i]);
    }
    if (sP < smin - oneMetre || sP > smax + oneMetre)
        return 0;
    for (int i = 0; i < s.CurveCount; ++i) {
        if (used[i])
            zc[i] = CurveValue(s.Curves[i].HeightCurve, t);
    }
    int64_t w = IntLength2(Wx, Wy);
    if (w <= 255)
        return 0;
    int32_t ux = Div16(Wx, w), uy = Div16(Wy, w);

    int64_t zP = P.z;
    if (bumpValue)
        zP -= *bumpValue;
    int64_t Dh = static_cast<int64_t>(Mul(D.x, ux)) + Mul(D.y, uy);
    int best = -1;
    int32_t bestF = 0, bestPr = 0, bestLen = 1;
    for (int i = 0; i < s.StripCount; ++i) {
        const SurfaceStrip& st = s.Strips[i];
        if (!st.StripSolid)
            continue;
        int a = st.StripCurveA, b = st.StripCurveB;
        int64_t ds = static_cast<int64_t>(sc[b]) - sc[a];
        int64_t dzRaw = static_cast<int64_t>(zc[b]) - zc[a];
        int64_t dz = (dzRaw * 65536) / w;
        int64_t m = std::max(std::llabs(ds), std::llabs(dz));
        if (m == 0)
            continue;
        int64_t nx = (ds * 65536) / m, nz = (-dz * 65536) / m;
        int64_t acrossP = Mul(static_cast<int64_t>(sP) - sc[a], w);
        int64_t h = Mul(zP - zc[a], nx) + Mul(acrossP, nz);
        if (h >= 0)
            continue;
        int64_t q = Mul(Dh, nz) + Mul(D.z, nx);
        if (!(q < -256 && q < h))
            continue;
        int64_t f = (h * 65536) / q;
        if (f <= record.HitDepth)
            continue;
        int64_t svx = Mul(ds, w), svy = dzRaw;
        int64_t L = std::max(std::llabs(svx), std::llabs(svy));
        if (L <= 255)
            continue;
        int64_t xr = acrossP - Mul(f, Dh);
        int64_t xz = (zP - zc[a]) - Mul(f, D.z);
        // Products of 16.16 metre values over the strip's own span: kept in range by L.
        int64_t pr = (xr * svx + xz * svy) / L;
        int64_t len = (svx * svx + svy * svy) / L;
        if (len <= 255 || pr < -128 || pr > len + 128)
            continue;
        record.HitDepth = static_cast<int32_t>(f);
        best = i;
        bestF = static_cast<int32_t>(f);
        bestPr = static_cast<int32_t>(pr);
        bestLen = static_cast<int32_t>(len);
    }
    if (best < 0)
        return 0;

    const SurfaceStrip& st = s.Strips[best];
    int a = st.StripCurveA, b = st.StripCurveB;
    int32_t kk = Div16(bestPr, bestLen);
    Cubic si, zi;
    for (int j = 0; j < 4; ++j) {
        int32_t la = s.Curves[a].LateralCurve[j], lb = s.Curves[b].LateralCurve[j];
        int32_t ha = s.Curves[a].HeightCurve[j], hb = s.Curves[b].HeightCurve[j];
        si.c[j] = Wrap(la + static_cast<int64_t>(Mul(kk, static_cast<int64_t>(lb) - la)));
        zi.c[j] = Wrap(ha + static_cast<int64_t>(Mul(kk, static_cast<int64_t>(hb) - ha)));
    }
    int32_t sVal = CubicEval(si, t);
    int32_t sDer = CubicSlope(si, t);
    int32_t zDer = CubicSlope(zi, t);
    int64_t sPlus = sVal + static_cast<int64_t>(Mul(t, sDer));
    float Tx = (dE.x + static_cast<float>(Mul(s.WidthA.x, sDer)) + Mul(dW.x, sPlus)) * k;
    float Ty = (dE.y + static_cast<float>(Mul(s.WidthA.y, sDer)) + Mul(dW.y, sPlus)) * k;
    float Tz = zDer * k;
    float dsF = static_cast<float>(static_cast<int64_t>(sc[b]) - sc[a]) * k;
    float Cx = dsF * ux * k, Cy = dsF * uy * k;
    float Cz = static_cast<float>(static_cast<int64_t>(zc[b]) - zc[a]) / static_cast<float>(w);
    float Nx = Cy * Tz - Cz * Ty, Ny = Cz * Tx - Cx * Tz, Nz = Cx * Ty - Cy * Tx;
    float nl = std::sqrt(Nx * Nx + Ny * Ny + Nz * Nz);
    if (nl > 0.0f) {
        Nx /= nl;
        Ny /= nl;
        Nz /= nl;
    } else {
        Nx = Ny = 0.0f;
        Nz = 1.0f;
    }
    record.HitNormal = {Nx, Ny, Nz};
    record.HitPos = {Wrap(P.x - static_cast<int64_t>(Mul(bestF, D.x))),
                     Wrap(P.y - static_cast<int64_t>(Mul(bestF, D.y))),
                     Wrap(P.z - static_cast<int64_t>(Mul(bestF, D.z)))};
    record.HitSurface = s.StripMaterials ? s.StripMaterials[best] : nullptr;
    record.HitObject = nullptr;
    record.HitDepth = bestF;
    if (s.Checkpoint != 0 && (s.CheckpointMask & CheckpointProbeMask) != 0)
        reinterpret_cast<GroundProbe&>(record).HitCheckpoint = s.Checkpoint;

    if (bumpKey && bumpBlend && bumpValue) {
        uint32_t word = s.StripBumpWords ? s.StripBumpWords[best] : 0;
        int32_t amount = SurfaceBump(s, word, t, P);
        if (static_cast<uint32_t>(*bumpKey) == word) {
            if (*bumpBlend == 0)
                *bumpValue = amount;
            else
                *bumpValue =
                    Wrap(amount + static_cast<int64_t>(
                                      Mul(static_cast<int64_t>(*bumpValue) - amount, *bumpBlend)));
        } else {
            *bumpBlend = 0x10000;
            *bumpKey = static_cast<int32_t>(word);
        }
    }
    return 1;
}

using Pt = SectionPt;

// One surface between two sections that may differ in place, heading and profile (same
// point count); every neighbouring pair of points makes a strip, solid unless listed.
struct Piece {
    std::vector<WorldEntity*> entities;
    WorldMaterial materials[4];
    uint32_t bumpWords[4] = {0, 0x00110401u, 0x00120302u, 0x00100500u};
    CurveSurface* surface = nullptr;

    Piece(float bx, float by, float headingB, const std::vector<Pt>& a, const std::vector<Pt>& b,
          const std::vector<int>& loose)
    {
        entities.push_back(NewTestSection(0, 0, 0.0f, a));
        entities.push_back(NewTestSection(bx, by, headingB, b));
        std::vector<std::pair<int, int>> strips;
        std::vector<int> mats;
        for (int i = 0; i + 1 < static_cast<int>(a.size()); ++i) {
            strips.push_back({i, i + 1});
            mats.push_back(i % 4);
        }
        surface = NewTestSurface(0, 1, static_cast<int>(a.size()), strips, 0, mats);
        for (int i : loose)
            surface->Strips[i].StripSolid = 0;
        entities.push_back(surface);
        const char* error = nullptr;
        EXPECT_TRUE(LinkSurfaces(entities.data(), 3, materials, bumpWords, 4, &error)) << error;
        for (WorldEntity* e : entities)
            e->ComputeBounds();
    }
    ~Piece()
    {
        for (WorldEntity* e : entities) {
            e->FreeModel();
            delete e;
        }
    }
};

struct Outcome {
    int hit;
    ContactProbe record;
    int32_t bump[3];
};

bool SameBits(const Outcome& a, const Outcome& b)
{
    const ContactProbe &x = a.record, &y = b.record;
    return a.hit == b.hit && std::memcmp(a.bump, b.bump, sizeof a.bump) == 0 &&
           std::memcmp(&x.HitPos, &y.HitPos, sizeof x.HitPos) == 0 &&
           std::memcmp(&x.HitNormal, &y.HitNormal, sizeof x.HitNormal) == 0 &&
           x.HitSurface == y.HitSurface && x.HitObject == y.HitObject && x.HitDepth == y.HitDepth;
}

// Cross sections of a road piece (lateral m, height m): flat with kerbs and verges, banked,
// and a road against a wall.
const std::vector<Pt> kRoad = {{-9, 1.5f},   {-7, 0.1f}, {-6, 0.08f}, {-5.7f, 0.0f},
                               {5.7f, 0.0f}, {6, 0.08f}, {7, 0.1f},   {9, 2.0f}};
const std::vector<Pt> kBanked = {{-9, -0.5f},  {-7, -0.2f}, {-6, 0.1f}, {-5.7f, 0.15f},
                                 {5.7f, 1.4f}, {6, 1.5f},   {7, 1.6f},  {9, 3.5f}};
const std::vector<Pt> kWall = {{-4, 0}, {4, 0}, {4, 3}, {4.5f, 3}};

TEST(SurfaceProbe, QuickRejectionsGiveTheExactProbesBits)
{
    BuildBumpTables();
    const std::vector<Pt>& road = kRoad;
    const std::vector<Pt>& banked = kBanked;
    const std::vector<Pt> crest = {{-6, 2.0f}, {-5, 2.0f}, {5, 2.3f}, {6, 4.0f}};
    const std::vector<Pt> dip = {{-6, -1.0f}, {-5, -1.2f}, {5, -1.0f}, {6, 1.0f}};
    const std::vector<Pt>& wall = kWall;
    const std::vector<Pt> narrow = {{-0.3f, 0}, {0.3f, 0.01f}};
    // Long probes through a ditch cross both its sides, and a gutter beside a kerb: the
    // deeper crossing of several strips must win as in the exact test.
    const std::vector<Pt> ditch = {{-4, 1.5f}, {-1, 0.2f}, {0, -1.0f}, {1, 0.2f}, {4, 1.5f}};
    const std::vector<Pt> gutter = {{-5, 0}, {-0.5f, 0}, {0, -0.6f}, {0.2f, 0.4f}, {3, 0.5f}};
    struct Case {
        const char* name;
        float bx, by, heading;
        const std::vector<Pt>*a, *b;
        std::vector<int> loose;
    } cases[] = {
        {"straight", 0, 30, 0.0f, &road, &road, {}},
        {"turn into banking", -12, 28, 0.6f, &road, &banked, {}},
        {"tight turn", 9, 16, -0.7f, &banked, &road, {1, 6}},
        {"crest to dip", 0, 12, 0.1f, &crest, &dip, {}},
        {"wall", 1, 20, -0.2f, &wall, &wall, {2}},
        {"narrow", 0.2f, 3, 0.05f, &narrow, &narrow, {}},
        {"ditch", 0.5f, 16, 0.1f, &ditch, &ditch, {}},
        {"gutter", -2, 18, -0.3f, &gutter, &ditch, {}},
    };
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const Case& c : cases) {
        Piece piece(c.bx, c.by, c.heading, *c.a, *c.b, c.loose);
        CurveSurface& s = *piece.surface;
        float x0 = s.MinX / 65536.0f - 1, x1 = s.MaxX / 65536.0f + 1;
        float y0 = s.MinY / 65536.0f - 1, y1 = s.MaxY / 65536.0f + 1;
        float z0 = s.MinZ / 65536.0f - 1.5f, z1 = s.MaxZ / 65536.0f + 1.5f;
        int hits = 0, misses = 0, reached = 0;
        for (int i = 0; i < 60000; ++i) {
            FxVector P = {FxFromFloat(x0 + (x1 - x0) * unit(rng)),
                          FxFromFloat(y0 + (y1 - y0) * unit(rng)),
                          FxFromFloat(z0 + (z1 - z0) * unit(rng))};
            // Mostly downward probes as wheels and body points make, some at any angle, some
            // several metres long.
            float len = i % 7 == 0 ? 6.0f * unit(rng) : 0.05f + 1.5f * unit(rng);
            float dx = unit(rng) - 0.5f, dy = unit(rng) - 0.5f, dz = -unit(rng) * 2.0f;
            if (i % 3 == 0)
                dz = unit(rng) * 2.0f - 1.0f;
            float dl = std::sqrt(dx * dx + dy * dy + dz * dz) + 1e-6f;
            FxVector D = {FxFromFloat(dx / dl * len), FxFromFloat(dy / dl * len),
                          FxFromFloat(dz / dl * len)};
            Outcome want{}, got{};
            want.record.HitDepth = i % 5 == 0 ? static_cast<int32_t>(unit(rng) * 65536) : 0;
            bool bump = i % 2 == 0;
            if (bump) {
                want.bump[0] = static_cast<int32_t>(piece.bumpWords[i % 4]);
                want.bump[1] = (i % 3) * 0x8000;
                want.bump[2] = static_cast<int32_t>((unit(rng) - 0.5f) * 0x2000);
            }
            got = want;
            want.hit =
                ReferenceProbe(s, P, D, want.record, bump ? &want.bump[0] : nullptr,
                               bump ? &want.bump[1] : nullptr, bump ? &want.bump[2] : nullptr);
            got.hit = s.ProbeSurface(P, D, got.record, bump ? &got.bump[0] : nullptr,
                                     bump ? &got.bump[1] : nullptr, bump ? &got.bump[2] : nullptr);
            if (!SameBits(want, got)) {
                ADD_FAILURE() << c.name << " probe " << i << " at (" << P.x << ", " << P.y << ", "
                              << P.z << ") along (" << D.x << ", " << D.y << ", " << D.z
                              << "): hit " << got.hit << " depth " << got.record.HitDepth
                              << ", expected hit " << want.hit << " depth " << want.record.HitDepth;
                break;
            }
            hits += want.hit;
            misses += 1 - want.hit;
            reached += s.SurfaceInReach(P.x, P.y, 0);
        }
        // The set must exercise both answers over the surface, not only probes beside it.
        EXPECT_GT(hits, 1000) << c.name;
        EXPECT_GT(misses, 2000) << c.name;
        EXPECT_GT(reached, 20000) << c.name;
    }
}

// Body points as a car carries them: segments from a centre of mass 0.3 to 1.5 m away to
// points within a few centimetres of the road, above, below and beside its strips' edges,
// where the band test on the width's estimates decides by the smallest margins. Every probe
// must give the exact probe's bits, and both answers must come often.
TEST(SurfaceProbe, BodyPointsAtTheRoadGiveTheExactProbesBits)
{
    BuildBumpTables();
    const std::vector<Pt>& road = kRoad;
    const std::vector<Pt>& banked = kBanked;
    const std::vector<Pt>& wall = kWall;
    struct Case {
        const char* name;
        float bx, by, heading;
        const std::vector<Pt>*a, *b;
    } cases[] = {
        {"straight", 0, 30, 0.0f, &road, &road},
        {"turn into banking", -12, 28, 0.6f, &road, &banked},
        {"tight turn", 9, 16, -0.7f, &banked, &road},
        {"wall", 1, 20, -0.2f, &wall, &wall},
    };
    std::mt19937 rng(1216);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const Case& c : cases) {
        Piece piece(c.bx, c.by, c.heading, *c.a, *c.b, {});
        CurveSurface& s = *piece.surface;
        const float x0 = s.MinX / 65536.0f, x1 = s.MaxX / 65536.0f;
        const float y0 = s.MinY / 65536.0f, y1 = s.MaxY / 65536.0f;
        int hits = 0, misses = 0;
        for (int i = 0; i < 40000; ++i) {
            // The road under a random place, found by a long probe straight down (from 20 m
            // above to its deep end 20 m below).
            FxVector P = {FxFromFloat(x0 + (x1 - x0) * unit(rng)),
                          FxFromFloat(y0 + (y1 - y0) * unit(rng)), FxFromFloat(-20.0f)};
            ContactProbe ground{};
            if (!ReferenceProbe(s, P, {0, 0, FxFromFloat(-40.0f)}, ground, nullptr, nullptr,
                                nullptr))
                continue;
            // A point up to 4 cm below and 6 cm above it, moved up to 5 cm sideways.
            P = ground.HitPos;
            P.x += FxFromFloat((unit(rng) - 0.5f) * 0.1f);
            P.y += FxFromFloat((unit(rng) - 0.5f) * 0.1f);
            P.z += FxFromFloat(unit(rng) * 0.1f - 0.04f);
            // Its centre of mass above it, or beside it for a point at the body's side: the
            // probe runs from there to the point, its deep end.
            const float len = 0.3f + 1.2f * unit(rng);
            float dx = unit(rng) - 0.5f, dy = unit(rng) - 0.5f, dz = -0.2f - unit(rng);
            if (i % 4 == 0)
                dz = (unit(rng) - 0.5f) * 0.2f;
            const float dl = std::sqrt(dx * dx + dy * dy + dz * dz);
            const FxVector D = {FxFromFloat(dx / dl * len), FxFromFloat(dy / dl * len),
                                FxFromFloat(dz / dl * len)};
            Outcome want{}, got{};
            want.hit = ReferenceProbe(s, P, D, want.record, nullptr, nullptr, nullptr);
            got.hit = s.ProbeSurface(P, D, got.record, nullptr, nullptr, nullptr);
            if (!SameBits(want, got)) {
                ADD_FAILURE() << c.name << " probe " << i << " at (" << P.x << ", " << P.y << ", "
                              << P.z << ") along (" << D.x << ", " << D.y << ", " << D.z
                              << "): hit " << got.hit << ", expected " << want.hit;
                break;
            }
            hits += want.hit;
            misses += 1 - want.hit;
        }
        EXPECT_GT(hits, 3000) << c.name;
        EXPECT_GT(misses, 3000) << c.name;
    }
}

// Strips turned loose or solid again, and a surface moved, count from the next ComputeBounds
// on: the probe takes what it keeps of the surface from there.
TEST(SurfaceProbe, ProbesFollowTheStripsAndShapeOfTheLastComputeBounds)
{
    BuildBumpTables();
    const std::vector<Pt> road = {{-6, 0.1f}, {-5, 0.0f}, {5, 0.0f}, {6, 0.1f}};
    Piece piece(0, 30, 0.0f, road, road, {});
    CurveSurface& s = *piece.surface;
    const FxVector at[] = {{0, FxFromFloat(15.0f), FxFromFloat(-0.3f)},
                           {FxFromFloat(5.5f), FxFromFloat(10.0f), FxFromFloat(-0.2f)},
                           {FxFromFloat(-20.0f), FxFromFloat(15.0f), FxFromFloat(-0.3f)}};
    const FxVector down = {0, 0, FxFromFloat(-1.0f)};
    // Each probe against the reference; returns how many hit.
    auto probeAll = [&](const char* stage) {
        int hits = 0;
        for (const FxVector& P : at) {
            Outcome want{}, got{};
            want.hit = ReferenceProbe(s, P, down, want.record, nullptr, nullptr, nullptr);
            got.hit = s.ProbeSurface(P, down, got.record, nullptr, nullptr, nullptr);
            EXPECT_TRUE(SameBits(want, got)) << stage << " at (" << P.x << ", " << P.y << ")";
            hits += got.hit;
        }
        return hits;
    };
    EXPECT_EQ(probeAll("solid"), 2);
    for (int i = 0; i < s.StripCount; ++i)
        s.Strips[i].StripSolid = 0;
    s.ComputeBounds();
    EXPECT_EQ(probeAll("loose"), 0);
    s.Strips[1].StripSolid = 1;
    s.ComputeBounds();
    EXPECT_EQ(probeAll("middle strip solid"), 1);
    for (int i = 0; i < s.StripCount; ++i)
        s.Strips[i].StripSolid = 1;
    // The end section moved 40 m sideways: the surface now runs across the third point.
    static_cast<SectionEntity*>(piece.entities[1])->X = FxFromFloat(-40.0f);
    s.ComputeBounds();
    EXPECT_GE(probeAll("moved"), 1);
}

// A height cubic whose fixed-point sum passes 32 bits wraps, and the probe meets the strip
// where the wrapped value puts it: here the middle strip climbs from 32751 m and wraps round
// to -32768 m halfway along. Probes within 2 m of either half must find it as the exact test
// does, whatever the quick rejections make of such a curve. (Near the wrap itself the
// reference's 32-bit products see points beside the other half as close: left out.)
TEST(SurfaceProbe, WrappedHeightCurvesProbeWhereTheWrappedValuesLie)
{
    BuildBumpTables();
    const std::vector<Pt> road = {{-6, 0.1f}, {-5, 0.0f}, {5, 0.0f}, {6, 0.1f}};
    Piece piece(0, 30, 0.0f, road, road, {});
    CurveSurface& s = *piece.surface;
    for (int i = 1; i <= 2; ++i) {
        int32_t* h = s.Curves[i].HeightCurve;
        h[0] = h[1] = 0;
        h[2] = 32 * 65536;
        h[3] = INT32_MAX - 16 * 65536;
    }
    // The probe's constants were made from the curves when the surface was built: the first
    // probe makes them again from the wrapped ones (the bounds stay those of the built road).
    s.Probe.Ready = false;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int hits = 0, wrappedHits = 0;
    for (int i = 0; i < 4000; ++i) {
        float y = 12.0f * unit(rng) + (i % 2 ? 18.0f : 0.0f), x = -5.5f + 11.0f * unit(rng);
        float z =
            32751.0f + 32.0f * y / 30.0f + (i % 2 ? -65536.0f : 0.0f) + 4.0f * unit(rng) - 2.0f;
        FxVector P = {FxFromFloat(x), FxFromFloat(y), FxFromFloat(z)};
        FxVector D = {FxFromFloat(unit(rng) - 0.5f), FxFromFloat(unit(rng) - 0.5f),
                      FxFromFloat(-2.0f * unit(rng))};
        Outcome want{}, got{};
        want.hit = ReferenceProbe(s, P, D, want.record, nullptr, nullptr, nullptr);
        got.hit = s.ProbeSurface(P, D, got.record, nullptr, nullptr, nullptr);
        ASSERT_TRUE(SameBits(want, got)) << "probe " << i << " at (" << x << ", " << y << ", " << z
                                         << "): hit " << got.hit << ", expected " << want.hit;
        hits += want.hit;
        wrappedHits += want.hit && z < 0;
    }
    EXPECT_GT(wrappedHits, 200);
    EXPECT_GT(hits - wrappedHits, 200);
}

}  // namespace
