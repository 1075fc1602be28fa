/*
 * Builds the program's font from installed fonts and serialises it. FreeType outlines are
 * flattened into polygons, scaled to a small design cell, cut into triangles and rendered to a
 * small bitmap; MakeDefaultFont gives the characters of ten code pages their glyph slots and adds
 * a symbol table. WriteDefaultFont drives this and sends the result through FontFileImage to the
 * file. Slots go first come, first served, so the order of steps in MakeDefaultFont decides which
 * characters still get a shape when slots run out.
 */
#include "zyndata/font_file.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "platform/os/folders.h"

namespace {

// ---- Serialising ----

void PutByte(std::vector<uint8_t>& out, int v)
{
    out.push_back(uint8_t(v));
}
void PutWord(std::vector<uint8_t>& out, int v)
{
    // Low byte first. Negative values keep their 16-bit pattern, which the page units rely on:
    // -30050 (0x8A9E) goes out as 9E 8A.
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutInt(std::vector<uint8_t>& out, int32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}
void PutFloat(std::vector<uint8_t>& out, float v)
{
    uint32_t bits;
    // Copies the bit pattern, so the file holds the float's own 32 bits and not a rounded integer.
    std::memcpy(&bits, &v, 4);
    PutInt(out, int32_t(bits));
}

}  // namespace

// Lays the whole file out in memory in one pass: header, glyphs, code page tables, lead-byte
// pages. Nothing in it stores offsets, so a reader has to walk the counts in this same order and a
// changed record size shifts everything behind it.
std::vector<uint8_t> FontFileImage(const FontFileData& font)
{
    std::vector<uint8_t> out(kFontFileMagic, kFontFileMagic + 6);
    // The version goes high byte first, the reverse of PutWord, hence the two separate bytes.
    PutByte(out, font.version >> 8);
    PutByte(out, font.version);
    // The override lets a caller write a glyph count that differs from the number of glyphs that
    // follow; without it the real count is used.
    PutInt(out, font.glyphCountOverride.value_or(int32_t(font.glyphs.size())));
    for (const FontFileGlyph& g : font.glyphs) {
        // Points are stored flat as x, y pairs, so the count is half the vector's size. The loop's
        // bound ignores an odd value at the end, in step with the rounded-down count.
        PutInt(out, int32_t(g.points.size() / 2));
        for (size_t i = 0; i + 1 < g.points.size(); i += 2) {
            PutFloat(out, g.points[i]);
            PutFloat(out, g.points[i + 1]);
        }
        // The four record counts are single bytes and stand together before the records, which is
        // why GlyphFromContours refuses a shape with more than 255 triangles.
        PutByte(out, int(g.segments.size()));
        PutByte(out, int(g.triangles.size()));
        PutByte(out, int(g.dots.size()));
        PutByte(out, int(g.curves.size()));
        for (const auto& s : g.segments) {
            PutByte(out, s[0]);
            PutByte(out, s[1]);
            PutWord(out, 0);
        }
        for (const auto& t : g.triangles) {
            PutByte(out, t[0]);
            PutByte(out, t[1]);
            PutByte(out, t[2]);
            PutByte(out, 0);
        }
        for (const auto& d : g.dots) {
            PutByte(out, d.point);
            PutByte(out, 0);
            PutByte(out, d.rx);
            PutByte(out, d.ry);
        }
        for (const auto& c : g.curves) {
            PutByte(out, c.segA);
            PutByte(out, c.segB);
            PutByte(out, c.flagA);
            PutByte(out, c.flagB);
            PutFloat(out, c.pairA[0]);
            PutFloat(out, c.pairA[1]);
            PutFloat(out, c.pairB[0]);
            PutFloat(out, c.pairB[1]);
        }
        // The bitmap has a fixed size and no count; an empty glyph carries it too.
        out.insert(out.end(), g.bitmap, g.bitmap + sizeof g.bitmap);
    }
    PutInt(out, int32_t(font.tables.size()));
    for (const FontFileTable& t : font.tables) {
        PutInt(out, t.codePage);
        // No entry count is written for the map: its length is fixed by the array in
        // FontFileTable. An entry takes four bytes, a slot word and two single bytes.
        for (const FontMapEntry& e : t.map) {
            PutWord(out, e.slot);
            PutByte(out, e.accent);
            PutByte(out, e.flags);
        }
    }
    PutInt(out, int32_t(font.pages.size()));
    for (const auto& page : font.pages)
        for (int16_t unit : page)
            PutWord(out, unit);
    return out;
}

bool WriteFontFile(const char* path, const FontFileData& font, std::string* error)
{
    // The image is complete before the file is touched, so building it can't leave a half-written
    // font behind.
    const std::vector<uint8_t> image = FontFileImage(font);
    return WriteFileAtomic(path, image.data(), image.size(), error);
}

namespace {

// ---- Outlines into triangles ----

struct Vec2 {
    double x = 0, y = 0;
};

// Twice the signed area of the triangle o, a, b: positive when the turn is counter-clockwise, zero
// when the points lie on a line. For (0,0), (1,0), (0,1) it gives 1. The ear, bridge and crossing
// tests all read its sign.
double Cross(const Vec2& o, const Vec2& a, const Vec2& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The shoelace sum: positive for a counter-clockwise contour, negative for a clockwise one.
// Triangulate uses the sign to tell outer contours from holes and the size to rank them. An empty
// contour gives 0.
double SignedArea(const std::vector<Vec2>& c)
{
    double area = 0;
    for (size_t i = 0; i < c.size(); i++) {
        const Vec2& a = c[i];
        const Vec2& b = c[(i + 1) % c.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return area / 2;
}

bool InsidePolygon(const Vec2& p, const std::vector<Vec2>& c)
{
    bool inside = false;
    for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
        // Casts a ray to the right and flips at each edge it crosses. Comparing both ends with the
        // same strict test counts a corner on the ray once and skips horizontal edges, so the
        // division below never has a zero divisor.
        if ((c[i].y > p.y) != (c[j].y > p.y) &&
            p.x < (c[j].x - c[i].x) * (p.y - c[i].y) / (c[j].y - c[i].y) + c[i].x)
            inside = !inside;
    }
    return inside;
}

// Bridged holes put the same corner into a polygon twice, and the two copies must count as one
// place. The tolerance is in design units, far below the detail of a glyph.
bool SamePoint(const Vec2& a, const Vec2& b)
{
    return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9;
}

// Segments a-b and c-d cross at a point inside both (touching ends do not count).
bool SegmentsCross(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d)
{
    // A bridge starts and ends on corners of the rings it is tested against. Without this exit,
    // rounding could make it seem to cross the edges that meet there.
    if (SamePoint(a, c) || SamePoint(a, d) || SamePoint(b, c) || SamePoint(b, d))
        return false;
    // The segments cross when c and d lie strictly on opposite sides of a-b, and a and b strictly
    // on opposite sides of c-d. A zero, meaning a point on the other line, does not count as
    // crossing.
    const double d1 = Cross(a, b, c), d2 = Cross(a, b, d);
    const double d3 = Cross(c, d, a), d4 = Cross(c, d, b);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Removes repeated and collinear corners of a closed contour.
void CleanContour(std::vector<Vec2>& c)
{
    bool changed = true;
    while (changed && c.size() >= 3) {
        changed = false;
        for (size_t i = 0; i < c.size() && c.size() >= 3; i++) {
            const Vec2& prev = c[(i + c.size() - 1) % c.size()];
            const Vec2& next = c[(i + 1) % c.size()];
            const double len = std::hypot(next.x - prev.x, next.y - prev.y);
            // The first test drops a corner almost on top of its predecessor. The second drops one
            // less than about 1e-7 from the line through its neighbours, since the cross product
            // divided by len is that distance; the floor of 1e-9 still catches a spike whose
            // neighbours coincide.
            if (std::hypot(c[i].x - prev.x, c[i].y - prev.y) < 1e-4 ||
                std::abs(Cross(prev, c[i], next)) < 1e-7 * std::max(len, 1e-9)) {
                c.erase(c.begin() + long(i));
                changed = true;
                // Erasing invalidates prev and next and can make a neighbour collinear in its
                // turn, so the scan restarts from the first corner.
                break;
            }
        }
    }
    // Fewer than three corners enclose nothing. Triangulate skips the emptied contour.
    if (c.size() < 3)
        c.clear();
}

// Triangles hold indices into points, and these indices are later stored as single bytes. Bridging
// adds repeated indices but no points, so the point count is that of the cleaned contours.
struct Mesh {
    std::vector<Vec2> points;
    std::vector<std::array<int, 3>> triangles;
};

// Ear clipping of one simple polygon (counter-clockwise, indices into points; bridged holes
// repeat indices).
void ClipEars(const std::vector<Vec2>& pts, std::vector<int> poly, Mesh& mesh)
{
    // Slivers without real area are left out, so a polygon of n corners gives at most n - 2
    // triangles. The corner is removed from the polygon all the same.
    auto emit = [&](int a, int b, int c) {
        if (Cross(pts[size_t(a)], pts[size_t(b)], pts[size_t(c)]) > 1e-9)
            mesh.triangles.push_back({a, b, c});
    };
    // Each pass removes exactly one corner, by a proper ear or by the fallback, so the loop ends.
    // pts is mesh.points in the call from Triangulate; it stays valid because only mesh.triangles
    // grows here.
    size_t start = 0;
    while (poly.size() > 3) {
        const size_t n = poly.size();
        bool clipped = false;
        for (size_t k = 0; k < n && !clipped; k++) {
            const size_t i = (start + k) % n;
            const int ia = poly[(i + n - 1) % n], ib = poly[i], ic = poly[(i + 1) % n];
            const Vec2 &a = pts[size_t(ia)], &b = pts[size_t(ib)], &c = pts[size_t(ic)];
            // A reflex or flat corner can't be an ear: its triangle would lie outside the polygon
            // or be empty.
            if (Cross(a, b, c) <= 1e-12)
                continue;
            bool ear = true;
            for (size_t j = 0; j < n && ear; j++) {
                const Vec2& p = pts[size_t(poly[j])];
                // The corners themselves and their bridge copies share these positions. Counting
                // them as points inside would block valid ears next to a bridge.
                if (SamePoint(p, a) || SamePoint(p, b) || SamePoint(p, c))
                    continue;
                // Points on the triangle's edge also block the ear, since clipping there could
                // leave the rest of the polygon touching itself.
                if (Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0)
                    ear = false;
            }
            if (!ear)
                continue;
            emit(ia, ib, ic);
            poly.erase(poly.begin() + long(i));
            // Only the two neighbours of the clipped corner have changed, so the search resumes at
            // the one before it: after clipping corner 5 it starts at 4.
            start = i == 0 ? 0 : i - 1;
            clipped = true;
        }
        if (!clipped) {
            // Rounding left no clean ear: take the most convex corner, or drop a flat one.
            size_t best = 0;
            double bestCross = -1e300;
            for (size_t i = 0; i < n; i++) {
                const double c = Cross(pts[size_t(poly[(i + n - 1) % n])], pts[size_t(poly[i])],
                                       pts[size_t(poly[(i + 1) % n])]);
                if (c > bestCross) {
                    bestCross = c;
                    best = i;
                }
            }
            emit(poly[(best + n - 1) % n], poly[best], poly[(best + 1) % n]);
            poly.erase(poly.begin() + long(best));
            start = 0;
        }
    }
    if (poly.size() == 3)
        emit(poly[0], poly[1], poly[2]);
}

// Fills contours by the non-zero rule: outer contours (counter-clockwise after orient) with
// their holes bridged in, then clipped into triangles.
Mesh Triangulate(std::vector<std::vector<Vec2>> contours)
{
    Mesh mesh;
    std::vector<std::vector<int>> rings;
    std::vector<double> areas;
    for (auto& c : contours) {
        // Cleaning comes first, because the ring indices, areas and hole tests below must all
        // describe the same corners.
        CleanContour(c);
        if (c.empty())
            continue;
        std::vector<int> ring;
        for (const Vec2& p : c) {
            ring.push_back(int(mesh.points.size()));
            mesh.points.push_back(p);
        }
        rings.push_back(ring);
        areas.push_back(SignedArea(c));
    }
    // Holes turn the other way from the outer contours; the outer ones turn the way of the
    // largest contour.
    size_t largest = 0;
    for (size_t i = 0; i < areas.size(); i++)
        if (std::abs(areas[i]) > std::abs(areas[largest]))
            largest = i;
    // Font formats differ in which way outer contours turn (TrueType clockwise, PostScript
    // counter-clockwise), so the sign is taken from the largest contour instead of being fixed.
    const double outerSign = areas.empty() ? 1.0 : (areas[largest] > 0 ? 1.0 : -1.0);
    auto ringPoints = [&](const std::vector<int>& r) {
        std::vector<Vec2> v;
        for (int i : r)
            v.push_back(mesh.points[size_t(i)]);
        return v;
    };
    std::vector<int> outerOf(rings.size(), -1);
    std::vector<bool> isOuter(rings.size(), false);
    for (size_t i = 0; i < rings.size(); i++)
        isOuter[i] = areas[i] * outerSign > 0;
    for (size_t i = 0; i < rings.size(); i++) {
        if (isOuter[i])
            continue;
        // The smallest outer contour holding the hole.
        double bestArea = 1e300;
        // One corner of the hole stands for the whole, which holds as long as contours don't
        // cross. Taking the smallest container matters for nested shapes: a hole in an inner
        // island must be cut from the island and not from the contour around it.
        for (size_t j = 0; j < rings.size(); j++)
            if (isOuter[j] && std::abs(areas[j]) < bestArea &&
                InsidePolygon(mesh.points[size_t(rings[i][0])], ringPoints(rings[j]))) {
                bestArea = std::abs(areas[j]);
                outerOf[i] = int(j);
            }
        if (outerOf[i] < 0)
            isOuter[i] = true;  // a lone reversed contour is filled as it stands
    }
    for (size_t o = 0; o < rings.size(); o++) {
        if (!isOuter[o])
            continue;
        std::vector<int> poly = rings[o];
        // ClipEars needs the outer polygon counter-clockwise and its holes clockwise, so that the
        // merged ring has its inside on the left throughout.
        if (areas[o] < 0)
            std::reverse(poly.begin(), poly.end());
        std::vector<std::vector<int>> holes;
        for (size_t h = 0; h < rings.size(); h++)
            if (outerOf[h] == int(o)) {
                std::vector<int> hole = rings[h];
                if (areas[h] > 0)
                    std::reverse(hole.begin(), hole.end());
                holes.push_back(hole);
            }
        auto maxX = [&](const std::vector<int>& r) {
            double m = -1e300;
            for (int i : r)
                m = std::max(m, mesh.points[size_t(i)].x);
            return m;
        };
        // Holes are joined from the rightmost to the leftmost. Those already joined are part of
        // poly when the next one looks for a bridge, so it may attach to them as well.
        std::sort(holes.begin(), holes.end(),
                  [&](const auto& a, const auto& b) { return maxX(a) > maxX(b); });
        for (size_t hi = 0; hi < holes.size(); hi++) {
            const std::vector<int>& hole = holes[hi];
            size_t im = 0;
            for (size_t i = 1; i < hole.size(); i++)
                if (mesh.points[size_t(hole[i])].x > mesh.points[size_t(hole[im])].x)
                    im = i;
            const Vec2 m = mesh.points[size_t(hole[im])];
            // The nearest corner of the polygon that the hole's rightmost corner sees.
            std::vector<size_t> order(poly.size());
            for (size_t i = 0; i < poly.size(); i++)
                order[i] = i;
            auto dist = [&](size_t i) {
                const Vec2& p = mesh.points[size_t(poly[i])];
                return (p.x - m.x) * (p.x - m.x) + (p.y - m.y) * (p.y - m.y);
            };
            std::sort(order.begin(), order.end(),
                      [&](size_t a, size_t b) { return dist(a) < dist(b); });
            // The nearest corner stands in if every candidate is blocked, so the hole is joined in
            // any case.
            size_t iv = order.empty() ? 0 : order[0];
            for (size_t candidate : order) {
                const Vec2& v = mesh.points[size_t(poly[candidate])];
                bool blocked = false;
                auto checkRing = [&](const std::vector<int>& r) {
                    for (size_t e = 0; e < r.size() && !blocked; e++)
                        if (SegmentsCross(m, v, mesh.points[size_t(r[e])],
                                          mesh.points[size_t(r[(e + 1) % r.size()])]))
                            blocked = true;
                };
                checkRing(poly);
                // Starts at hi to include this hole's own edges and those still waiting. Holes
                // already joined need no separate check because poly holds their edges.
                for (size_t other = hi; other < holes.size() && !blocked; other++)
                    checkRing(holes[other]);
                // The bridge must leave the corner into the polygon's inside.
                if (!blocked) {
                    const size_t n = poly.size();
                    const Vec2& prev = mesh.points[size_t(poly[(candidate + n - 1) % n])];
                    const Vec2& next = mesh.points[size_t(poly[(candidate + 1) % n])];
                    // At a convex corner the inside is the area left of both edges; at a reflex
                    // corner, left of either one. A bridge that leaves outside this wedge would
                    // run through the exterior even though it crosses no edge.
                    const bool convex = Cross(prev, v, next) > 0;
                    const bool left1 = Cross(prev, v, m) > 0, left2 = Cross(v, next, m) > 0;
                    if (convex ? !(left1 && left2) : !(left1 || left2))
                        blocked = true;
                }
                if (!blocked) {
                    iv = candidate;
                    break;
                }
            }
            // The new ring runs to the bridge corner, once around the hole and back to its
            // starting corner, then returns to the bridge corner. This adds the hole's size plus
            // 2: a square with a square hole becomes 4 + 4 + 2 = 10 corners, hence 8 triangles.
            std::vector<int> merged(poly.begin(), poly.begin() + long(iv) + 1);
            for (size_t k = 0; k <= hole.size(); k++)
                merged.push_back(hole[(im + k) % hole.size()]);
            merged.push_back(poly[iv]);
            merged.insert(merged.end(), poly.begin() + long(iv) + 1, poly.end());
            poly = std::move(merged);
        }
        ClipEars(mesh.points, poly, mesh);
    }
    return mesh;
}

// ---- FreeType outlines ----

struct OutlineWalk {
    // The callbacks below append to the last contour, so MoveTo has to run first;
    // FT_Outline_Decompose calls it at the start of every contour. A callback returns 0 to let the
    // walk go on.
    std::vector<std::vector<Vec2>> contours;  // font units
    Vec2 at;
    double tolerance = 1;  // font units
};

int MoveTo(const FT_Vector* to, void* user)
{
    auto* w = static_cast<OutlineWalk*>(user);
    w->contours.emplace_back();
    w->at = {double(to->x), double(to->y)};
    w->contours.back().push_back(w->at);
    return 0;
}

int LineTo(const FT_Vector* to, void* user)
{
    auto* w = static_cast<OutlineWalk*>(user);
    w->at = {double(to->x), double(to->y)};
    w->contours.back().push_back(w->at);
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* w = static_cast<OutlineWalk*>(user);
    const Vec2 p0 = w->at, p1{double(control->x), double(control->y)},
               p2{double(to->x), double(to->y)};
    // A quadratic's chord error over a parameter step h is |p0 - 2 p1 + p2| h^2 / 4.
    const double d = std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y);
    // Solves that error for h = 1/n: with d = 400 and a tolerance of 1, n = sqrt(100) = 10 chords.
    // A straight curve gives 0 and is raised to 1, so its end point is still added.
    const int n = std::clamp(int(std::ceil(std::sqrt(d / (4 * w->tolerance)))), 1, 32);
    for (int i = 1; i <= n; i++) {
        const double t = double(i) / n, u = 1 - t;
        // Starts at i = 1 because p0 is already the contour's last point; at i = n the formula
        // gives p2.
        w->contours.back().push_back({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
                                      u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
    }
    w->at = p2;
    return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto* w = static_cast<OutlineWalk*>(user);
    const Vec2 p0 = w->at, p1{double(c1->x), double(c1->y)}, p2{double(c2->x), double(c2->y)},
               p3{double(to->x), double(to->y)};
    // A cubic's chord error over a step h is at most 3/4 max|second difference| h^2.
    const double m = std::max(std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                              std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));
    // With m = 300 and a tolerance of 1, n = sqrt(225) = 15 chords. The cap of 32 bounds the
    // points one curve can add.
    const int n = std::clamp(int(std::ceil(std::sqrt(0.75 * m / w->tolerance))), 1, 32);
    for (int i = 1; i <= n; i++) {
        const double t = double(i) / n, u = 1 - t;
        w->contours.back().push_back(
            {u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
             u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
    }
    w->at = p3;
    return 0;
}

// The design band the texture window shows: the cell is drawn 4 pixels below the top of its
// row and the window ends 117.76 pixels down, so design y below about 0.47 is cut off.
constexpr double kVisibleBottom = 0.55;
// OutlineGlyph squeezes shapes to stay within these two limits. The solid block is built without
// it and may reach higher.
constexpr double kVisibleTop = 8.95;
// At full width the bitmap fills 11 * 9 = 99 of its 100 bytes, so more rows or columns would run
// past its end.
constexpr int kBitmapRows = 11;
constexpr int kBitmapColumns = 9;

int PixelWidthOf(double width)
{
    // Scales the 7-unit cell to 9 columns and rounds: a width of 5 gives 6.43, hence 6 columns.
    // The clamp keeps wider shapes within the buffer.
    return std::clamp(int(std::nearbyint(9.0 * std::max(width, 1.0) / 7.0)), 1, 9);
}

// The 11-row bitmap of the triangles' contours, rendered by FreeType from the same polygons
// (9 columns span the 7-unit cell, 11 rows the 9 units).
void RenderBitmap(FT_Library library, const std::vector<std::vector<Vec2>>& contours, double width,
                  uint8_t bitmap[100])
{
    // The target is cleared first because FreeType draws into the buffer as it finds it, and a
    // glyph without contours must end up blank.
    std::memset(bitmap, 0, 100);
    const int columns = PixelWidthOf(width);
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> ends;
    for (const auto& c : contours) {
        if (c.size() < 3)
            continue;
        for (const Vec2& p : c) {
            // FreeType takes 26.6 fixed-point pixels, hence the factor 64. A point at x = 7, y = 9
            // lands at 576, 704, the far corner of 9 by 11 pixels.
            points.push_back({FT_Pos(std::lround(p.x * kBitmapColumns / 7.0 * 64)),
                              FT_Pos(std::lround(p.y * kBitmapRows / 9.0 * 64))});
            tags.push_back(FT_CURVE_TAG_ON);
        }
        ends.push_back(short(points.size() - 1));
    }
    // The outline's point count and contour ends are stored as short, which sets the limit of
    // 32767.
    if (points.empty() || points.size() > 32767)
        return;
    FT_Outline outline{};
    outline.n_contours = short(ends.size());
    outline.n_points = short(points.size());
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = ends.data();
    outline.flags = FT_OUTLINE_NONE;
    FT_Bitmap target{};
    target.rows = kBitmapRows;
    target.width = unsigned(columns);
    // Rows are packed at the glyph's own width and not at 9 bytes, so a reader needs the same
    // width to find a row. A positive pitch puts the top row first.
    target.pitch = columns;
    target.buffer = bitmap;
    target.num_grays = 256;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Outline_Get_Bitmap(library, &outline, &target);
}

// One glyph from its contours in design units: points, triangles and the small bitmap.
// False when the records do not fit in a byte's count.
bool GlyphFromContours(FT_Library library, const std::vector<std::vector<Vec2>>& contours,
                       FontFileGlyph* out)
{
    Mesh mesh = Triangulate(contours);
    // The counts are stored as single bytes. Returning before out is touched leaves the slot as it
    // was, and OutlineGlyph tries again with a coarser outline.
    if (mesh.points.size() > 255 || mesh.triangles.size() > 255)
        return false;
    *out = FontFileGlyph{};
    double width = 1.0;
    for (const Vec2& p : mesh.points) {
        out->points.push_back(float(p.x));
        out->points.push_back(float(p.y));
        // Measured on the rounded floats that go into the file, so the bitmap's width agrees with
        // one computed from the stored points.
        width = std::max(width, double(float(p.x)));
    }
    for (const auto& t : mesh.triangles)
        out->triangles.push_back({uint8_t(t[0]), uint8_t(t[1]), uint8_t(t[2])});
    RenderBitmap(library, contours, width, out->bitmap);
    return true;
}

// found means that out was filled, possibly with an empty shape; simplified that the first
// tolerance gave too many points or triangles; squeezed that a part was pressed into the visible
// band.
struct FaceGlyph {
    bool found = false;
    bool simplified = false;
    bool squeezed = false;
};

// The character's outline placed in the design cell: a small left bearing from the font's
// own, the baseline at FONT_BASELINE, flattened finely enough to read at 80 pixels and
// coarser only when the records would not fit.
FaceGlyph OutlineGlyph(FT_Library library, FT_Face face, uint32_t codePoint, FontFileGlyph* out)
{
    FaceGlyph result;
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    // Index 0 is the font's missing-character glyph, so it counts as not found and the caller can
    // try the fallback font. FT_LOAD_NO_SCALE keeps the coordinates in font units, as scale
    // expects.
    if (index == 0 ||
        FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) !=
            0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return result;
    result.found = true;
    const double scale = FONT_EM / face->units_per_EM;
    const double bearing = std::clamp(face->glyph->metrics.horiBearingX * scale, 0.15, 0.8);
    FT_Outline_Funcs funcs{};
    funcs.move_to = MoveTo;
    funcs.line_to = LineTo;
    funcs.conic_to = ConicTo;
    funcs.cubic_to = CubicTo;
    // The tolerance is in design units and grows by half per try: 0.015, 0.0225 and so on up to
    // about 1.95, 13 tries at most. The first result that fits the byte counts is kept.
    for (double tolerance = 0.015; tolerance < 2.0; tolerance *= 1.5) {
        OutlineWalk walk;
        // The walk runs in font units, so the tolerance is converted back by the scale.
        walk.tolerance = tolerance / scale;
        FT_Outline_Decompose(&face->glyph->outline, &funcs, &walk);
        double minX = 1e300, minY = 1e300, maxY = -1e300;
        for (auto& c : walk.contours) {
            // FreeType closes a contour by returning to its start, which repeats the first point.
            // The polygon code closes rings itself.
            if (c.size() > 1 && SamePoint(c.front(), c.back()))
                c.pop_back();
            for (const Vec2& p : c) {
                // minX stays in font units while minY and maxY are already in design units; the
                // placement below depends on this.
                minX = std::min(minX, p.x);
                minY = std::min(minY, p.y * scale);
                maxY = std::max(maxY, p.y * scale);
            }
        }
        // A character without an outline, such as a space of some width, counts as found and gets
        // an empty glyph.
        if (walk.contours.empty()) {
            *out = FontFileGlyph{};
            return result;
        }
        // Marks that reach out of the visible band are pressed towards the baseline.
        double above = 1.0, below = 1.0;
        // Heights above the baseline are scaled so that the highest point lands exactly on
        // kVisibleTop, depths so that the lowest lands on kVisibleBottom. The two factors are
        // independent, so a deep tail does not flatten the part above the baseline.
        if (maxY > 0 && FONT_BASELINE + maxY > kVisibleTop)
            above = (kVisibleTop - FONT_BASELINE) / maxY;
        if (minY < 0 && FONT_BASELINE + minY < kVisibleBottom)
            below = (FONT_BASELINE - kVisibleBottom) / -minY;
        result.squeezed = above < 1.0 || below < 1.0;
        std::vector<std::vector<Vec2>> design;
        for (const auto& c : walk.contours) {
            std::vector<Vec2> d;
            for (const Vec2& p : c) {
                const double y = p.y * scale;
                // Shifts the leftmost point to the clamped bearing, so glyphs keep between 0.15
                // and 0.8 units of space on the left whatever their font says.
                d.push_back(
                    {(p.x - minX) * scale + bearing, FONT_BASELINE + y * (y > 0 ? above : below)});
            }
            design.push_back(std::move(d));
        }
        if (GlyphFromContours(library, design, out))
            return result;
        result.simplified = true;
    }
    // Even the coarsest outline didn't fit. Reporting it as not found sends the caller to the
    // fallback font or the replacement glyph.
    result.found = false;
    return result;
}

std::vector<Vec2> Rect(double x0, double y0, double x1, double y1)
{
    // Counter-clockwise from the lower left corner; BoxGlyph reverses its inner rectangle to make
    // it a hole.
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A frame: the replacement glyphs.
void BoxGlyph(FT_Library library, FontFileGlyph* out)
{
    const double top = FONT_BASELINE + 0.729 * FONT_EM;
    auto inner = Rect(1.1, FONT_BASELINE + 0.6, 4.6, top - 0.6);
    // Turned clockwise, against the larger outer rectangle, so that Triangulate takes it as a
    // hole. The frame is 0.6 units thick on all sides.
    std::reverse(inner.begin(), inner.end());
    GlyphFromContours(library, {Rect(0.5, FONT_BASELINE, 5.2, top), inner}, out);
}

// A check mark drawn as one stroke bent at the bottom.
void MarkGlyph(FT_Library library, FontFileGlyph* out)
{
    const double b = FONT_BASELINE;
    // The corners run clockwise. That still fills, because Triangulate takes the outer direction
    // from the largest contour and reverses a clockwise ring.
    GlyphFromContours(library,
                      {{{0.4, b + 2.6},
                        {1.3, b + 3.4},
                        {2.5, b + 1.9},
                        {5.7, b + 5.6},
                        {6.5, b + 4.9},
                        {2.5, b + 0.2}}},
                      out);
}

// ---- Code pages ----

struct Converter {
    iconv_t cd = iconv_t(-1);
    // Naming the byte order keeps iconv from putting a byte order mark in front, so one character
    // is exactly four bytes. The caller must check cd before it calls Decode.
    explicit Converter(const char* codePage) { cd = iconv_open("UTF-32LE", codePage); }
    ~Converter()
    {
        if (cd != iconv_t(-1))
            iconv_close(cd);
    }
    // A copy would close the same descriptor a second time.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    enum { BAD = 0, CHAR = 1, LEAD = 2 };
    // One character from the bytes: CHAR with the code point when they make exactly one,
    // LEAD when they are the start of a longer one.
    int Decode(const uint8_t* bytes, size_t n, uint32_t* codePoint)
    {
        // Returns the descriptor to its initial state, so a failed or incomplete sequence can't
        // affect the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char in[4];
        // The buffer takes at most four bytes; the callers pass one or two.
        std::memcpy(in, bytes, n);
        char outBuf[16];
        char* inPtr = in;
        char* outPtr = outBuf;
        size_t inLeft = n, outLeft = sizeof outBuf;
        const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // EINVAL means that the input stops in the middle of a character: in CP932 the byte 0x81
        // alone gives LEAD. Other errors, such as an invalid sequence, give BAD.
        if (r == size_t(-1))
            return errno == EINVAL ? LEAD : BAD;
        // Two characters from one input would fill eight bytes; a table entry can name only one.
        if (inLeft != 0 || sizeof outBuf - outLeft != 4)
            return BAD;
        uint32_t cp = 0;
        for (int i = 0; i < 4; i++)
            cp |= uint32_t(uint8_t(outBuf[i])) << (8 * i);
        *codePoint = cp;
        return CHAR;
    }
};

struct CodePageDef {
    int number;
    const char* iconvName;
};
// Tables 0 to 9, in the order of the letters L E T B J C G H S K.
const CodePageDef kCodePages[10] = {
    {1252, "CP1252"}, {1250, "CP1250"}, {1254, "CP1254"}, {1257, "CP1257"}, {932, "CP932"},
    {1251, "CP1251"}, {1253, "CP1253"}, {950, "CP950"},   {936, "CP936"},   {949, "CP949"},
};

bool Printable(uint32_t cp)
{
    // Excludes the control ranges 0x00..0x1F and 0x7F..0x9F. Bytes that decode to them show the
    // replacement and take no glyph slot.
    return cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0);
}

// fontconfig's choice of a font file: a family by name, or any font with the character.
std::string FindFontFile(const char* family, uint32_t character)
{
    // A configuration of our own, freed afterwards: the library's shared one would stay
    // loaded for the rest of the process.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return "";
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* set = nullptr;
    if (family)
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    if (character) {
        set = FcCharSetCreate();
        FcCharSetAddChar(set, character);
        FcPatternAddCharSet(pattern, FC_CHARSET, set);
    }
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    std::string path;
    if (match) {
        FcChar8* file = nullptr;
        FcCharSet* has = nullptr;
        // FcFontMatch returns the closest font even when it lacks the character, so coverage is
        // checked on the match itself.
        const bool covers =
            !character || (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch &&
                           FcCharSetHasChar(has, character));
        // The file name belongs to match, so it is copied into path before match is destroyed.
        if (covers && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    if (set)
        FcCharSetDestroy(set);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return path;
}

struct FreeTypeLibrary {
    FT_Library library = nullptr;
    std::vector<FT_Face> faces;
    ~FreeTypeLibrary()
    {
        // Faces go before the library: FT_Done_FreeType also destroys the faces it still owns, and
        // closing them afterwards would free them twice. The early returns of MakeDefaultFont rely
        // on this destructor.
        for (FT_Face f : faces)
            FT_Done_Face(f);
        if (library)
            FT_Done_FreeType(library);
    }
};

}  // namespace

bool MakeDefaultFont(FontFileData* font, DefaultFontReport* report, std::string* error)
{
    DefaultFontReport local;
    if (!report)
        report = &local;
    *font = FontFileData{};
    FreeTypeLibrary ft;
    if (FT_Init_FreeType(&ft.library) != 0) {
        if (error)
            *error = "FreeType did not start";
        return false;
    }
    std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (FILE* f = std::fopen(path.c_str(), "rb"))
        std::fclose(f);
    else
        path = FindFontFile("DejaVu Sans", 0);
    FT_Face face = nullptr;
    if (path.empty() || FT_New_Face(ft.library, path.c_str(), 0, &face) != 0) {
        if (error)
            *error = "DejaVu Sans not found (package fonts-dejavu-core)";
        return false;
    }
    ft.faces.push_back(face);
    report->sourceFont = path;
    // Characters DejaVu Sans lacks (the half-width katakana) come from another installed
    // font that has them, when there is one.
    FT_Face fallback = nullptr;
    const std::string fallbackPath = FindFontFile(nullptr, 0xFF71);
    if (!fallbackPath.empty() && fallbackPath != path &&
        FT_New_Face(ft.library, fallbackPath.c_str(), 0, &fallback) == 0)
        ft.faces.push_back(fallback);

    // All slots exist from the start and the vector is resized only at the end, so pointers into
    // it stay valid while shapes are drawn.
    font->glyphs.assign(GLYPH_COUNT, FontFileGlyph{});
    std::vector<bool> used(GLYPH_COUNT, false);
    auto shape = [&](uint32_t cp, FontFileGlyph* out) {
        // Tries the main font first and the fallback only when that has no usable outline. The
        // report counts the last attempt.
        FaceGlyph g = OutlineGlyph(ft.library, face, cp, out);
        if (!g.found && fallback)
            g = OutlineGlyph(ft.library, fallback, cp, out);
        report->simplified += g.simplified;
        report->squeezed += g.squeezed;
        return g.found;
    };
    // Slots 0 to 94: the printable ASCII characters; the space keeps one point so that its
    // width reads as a space between words.
    font->glyphs[0].points = {1.8f, 0.0f};
    used[0] = true;
    for (int b = 33; b < 127; b++) {
        shape(uint32_t(b), &font->glyphs[size_t(b - 32)]);
        used[size_t(b - 32)] = true;
    }
    BoxGlyph(ft.library, &font->glyphs[GLYPH_REPLACEMENT]);
    BoxGlyph(ft.library, &font->glyphs[GLYPH_DB_UNKNOWN]);
    MarkGlyph(ft.library, &font->glyphs[size_t(GlyphMark)]);
    // The solid block reaches the top row and the left margin of its texture window.
    GlyphFromContours(ft.library, {Rect(-0.35, 0.0, 7.0, 9.3)}, &font->glyphs[GLYPH_SOLID]);
    // Reserved before slotFor hands out any slot; otherwise a code page character could overwrite
    // these fixed shapes.
    for (int s : {int(GLYPH_REPLACEMENT), int(GLYPH_DB_UNKNOWN), GlyphMark, int(GLYPH_SOLID)})
        used[size_t(s)] = true;

    // Maps a code point to its slot, so a character shared by several code pages takes one slot.
    // ASCII is entered beforehand: 'A' (65) is slot 33.
    std::map<uint32_t, int> slotOf;
    for (int b = 32; b < 127; b++)
        slotOf[uint32_t(b)] = b - 32;
    slotOf[0xA0] = GLYPH_BLANK;  // no-break space
    slotOf[0xAD] = '-' - 32;     // soft hyphen
    int nextFree = 0;
    auto slotFor = [&](uint32_t cp) {
        if (auto it = slotOf.find(cp); it != slotOf.end())
            return it->second;
        while (nextFree < GLYPH_COUNT && used[size_t(nextFree)])
            nextFree++;
        int slot = GLYPH_REPLACEMENT;
        // If shape fails, nextFree stays where it is and the slot is tried again for the next
        // character.
        if (nextFree < GLYPH_COUNT && shape(cp, &font->glyphs[size_t(nextFree)])) {
            slot = nextFree;
            used[size_t(slot)] = true;
        } else {
            if (nextFree < GLYPH_COUNT)
                font->glyphs[size_t(nextFree)] = FontFileGlyph{};
            report->unmapped++;
        }
        // Failures are remembered too, as the replacement slot, so a character is counted as
        // unmapped once however many tables hold it.
        slotOf[cp] = slot;
        return slot;
    };

    // Earlier code pages claim slots first, and tables[0] is copied for the symbol set below, so
    // the order of kCodePages matters.
    for (const CodePageDef& def : kCodePages) {
        Converter conv(def.iconvName);
        if (conv.cd == iconv_t(-1)) {
            if (error)
                *error = std::string("iconv has no ") + def.iconvName;
            return false;
        }
        FontFileTable table;
        table.codePage = def.number;
        for (int b = 32; b < 256; b++) {
            FontMapEntry& e = table.map[b - 32];
            // The lower half is taken as ASCII without asking iconv, so all these tables share
            // slots 0 to 94.
            if (b < 128) {
                e.slot = uint16_t(b == 127 ? GLYPH_REPLACEMENT : b - 32);
                continue;
            }
            const uint8_t byte = uint8_t(b);
            uint32_t cp = 0;
            const int kind = conv.Decode(&byte, 1, &cp);
            if (kind == Converter::CHAR) {
                e.slot = uint16_t(Printable(cp) ? slotFor(cp) : GLYPH_REPLACEMENT);
                continue;
            }
            if (kind != Converter::LEAD) {
                e.slot = GLYPH_REPLACEMENT;
                continue;
            }
            // One entry for each trail byte from 64 to 255, so trail 0x40 is entry 0. A page holds
            // code points and not glyph slots; 0 marks a pair that gives no character.
            std::array<int16_t, 192> page{};
            bool any = false;
            for (int trail = 64; trail < 256; trail++) {
                const uint8_t pair[2] = {byte, uint8_t(trail)};
                uint32_t unit = 0;
                if (conv.Decode(pair, 2, &unit) == Converter::CHAR && unit <= 0xFFFF &&
                    Printable(unit)) {
                    // Going through uint16_t keeps the bits: U+8A9E is stored as -30050 and
                    // written out as the same 16 bits.
                    page[size_t(trail - 64)] = int16_t(uint16_t(unit));
                    any = true;
                }
            }
            if (any && font->pages.size() < size_t(FONT_DB_PAGES_MAX)) {
                // With this flag, slot is an index into font->pages and not a glyph. The pages of
                // all code pages share one list, up to FONT_DB_PAGES_MAX.
                e.slot = uint16_t(font->pages.size());
                e.flags = FONTMAP_LEAD_PAGE;
                font->pages.push_back(page);
            } else {
                e.flags = FONTMAP_LEAD_NO_PAGE;
            }
        }
        font->tables.push_back(table);
    }
    // The symbol set: Latin 1 with the arrows of steppers and scroll bars.
    FontFileTable symbols = font->tables[0];
    symbols.codePage = FONT_SYMBOL_CODE_PAGE;
    const std::pair<int, uint32_t> arrows[] = {
        {0x8B, 0x2190}, {0x9B, 0x2192}, {0xB9, 0x2191}, {0xBA, 0x2193}};
    for (const auto& [byte, cp] : arrows)
        symbols.map[byte - 32] = FontMapEntry{uint16_t(slotFor(cp)), 0, 0};
    // The instruments' glyphs. Digits and letters reuse the ASCII shapes; only the lamps'
    // bars and the pointing triangles take new slots (few are left).
    auto put = [&](int byte, uint32_t cp) {
        // Goes through slotFor, so a character that already has a glyph costs no new slot. It
        // replaces the whole entry, flags included.
        symbols.map[byte - 32] = FontMapEntry{uint16_t(slotFor(cp)), 0, 0};
    };
    for (int d = 0; d < 10; d++) {
        // '0' + 96 is 0x90 and '0' + 112 is 0xA0, so the two sets fill 0x90..0x99 and 0xA0..0xA9
        // and miss the arrow already at 0x9B.
        put('0' + d + 96, uint32_t('0' + d));   // segment digits
        put('0' + d + 112, uint32_t('0' + d));  // digital clock digits
    }
    put('.' + 96, '.');
    put('-' + 96, '-');
    put('.' + 112, '.');
    put(':' + 112, ':');
    put('-' + 112, '-');
    put(0x8C, 'R');  // reverse gear (',' + 0x60)
    put(0x8F, 'N');  // neutral gear: '+' + 0x60 would be the left arrow at 0x8B
    // Warning lights 0xC0..0xCF.
    const std::pair<int, uint32_t> lights[] = {
        {0xC0, 0x2261}, {0xC1, '!'},    {0xC2, 'A'},    {0xC3, 'W'},
        {0xC4, 'T'},    {0xC5, 'O'},    {0xC6, 'B'},    {0xC7, 0xB0},
        {0xC8, 0x2191}, {0xC9, 'L'},    {0xCA, 0x2194}, {0xCB, 0x2194},
        {0xCC, 0x2190}, {0xCD, 0x2192}, {0xCE, 0x25C0}, {0xCF, 0x25B6}};
    for (const auto& [byte, cp] : lights)
        put(byte, cp);
    put(0xB5, 'o');  // a light's default symbol
    put(0xBD, 'T');  // the small dial: temperature
    put(0xBE, 'F');  // the fuel dial
    // Replay bar: play, bar, step back, step forward, to-start triangle.
    put(0xB7, 0x25B6);
    put(0xAF, '|');
    put(0xAD, 0xAB);
    put(0xAE, 0xBB);
    put(0xB6, 0x25C0);
    // Acceleration: none, left, right, forward, backward.
    put(123, 0xB7);
    put(124, 0x2190);
    put(125, 0x2192);
    put(126, 0x2191);
    put(127, 0x2193);
    // Added last, so it follows the ten code page tables as table 10.
    font->tables.push_back(symbols);

    // Trailing empty slots are not written.
    int last = GLYPH_COUNT - 1;
    // Stops at GLYPH_SOLID, so the slots up to that one stay in the file even when empty. This
    // must wait until the last put, which may still fill a slot.
    while (last > GLYPH_SOLID && font->glyphs[size_t(last)].points.empty())
        last--;
    font->glyphs.resize(size_t(last) + 1);
    for (const FontFileGlyph& g : font->glyphs)
        report->glyphsUsed += !g.points.empty();
    return true;
}

bool WriteDefaultFont(const char* folder, std::string* error)
{
    FontFileData font;
    DefaultFontReport report;
    // Font and folder are both ready before the file is written, so a missing font or converter
    // leaves the folder untouched.
    if (!MakeDefaultFont(&font, &report, error))
        return false;
    const std::string dir = std::string(folder) + "/abc";
    if (!MakeFolder(dir.c_str(), error))
        return false;
    std::printf("font: %s, %d glyphs, %d characters shown as the replacement, %d simplified, "
                "%d pressed into the band\n",
                report.sourceFont.c_str(), report.glyphsUsed, report.unmapped, report.simplified,
                report.squeezed);
    return WriteFontFile((dir + "/zyn.abc").c_str(), font, error);
}
