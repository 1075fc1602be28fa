/*
 * Fills spans, rectangles, triangles and ellipses in the 16-bit bitmap described by SoftTarget.
 * The shapes set a colour and a row and then call FillSpan, which reads both from shared state.
 * FillTriangle takes its corners from FillTri and clips to the view rows, and FillEllipse feeds it
 * a fan of triangles. BeginSoftSurface redirects all this to a bitmap of its own until the
 * matching EndSoftSurface, and such pairs may nest.
 */
#include "render/softfill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "render/view.h"

ScreenSurface SoftTarget;
// Corners in quarter pixels; FillEllipse overwrites them.
SoftTriangle FillTri;

namespace {

// The bitmaps of BeginSoftSurface with the targets they replaced, innermost last.
struct SavedSoftSurface {
    ScreenSurface previous;
    int savedTop = 0, savedBottom = 0;
    std::vector<uint16_t> pixels;
};
std::vector<SavedSoftSurface> softSurfaces;

uint16_t fillColour = 0;
// The colour in both halves, for writing two pixels at once: 0x1234 becomes 0x12341234.
uint32_t fillColourDoubled = 0;
uint8_t* fillRow = nullptr;
// Kept even when the row has no address, so stepping to the next row still works.
int fillRowIndex = 0;

// One triangle edge walked a row at a time: x in pixels, the rest in quarter pixels.
struct EdgeStepper {
    int x = 0;
    // Counts up to absDx on a shallow edge and to dy on a steep one; reaching it ends the row or
    // moves one column.
    int error = 0;
    int direction = 1;
    bool shallow = false;
    int absDx = 0;
    int dy = 0;
};

// Starts the edge at the vertex's pixel with the error term carrying its quarter-pixel
// fractions, so that edges from fractional positions cross pixel columns where they should.
void SetUpEdge(EdgeStepper& e, int32_t xi, int32_t yi, int32_t xj, int32_t yj)
{
    e.dy = yj - yi;
    const int dx = xj - xi;
    e.direction = dx < 0 ? -1 : 1;
    e.absDx = std::abs(dx);
    // Shift and mask agree below zero too: -1 gives pixel -1 and fraction 3.
    e.x = xi >> 2;
    const int fx = xi & 3;
    const int fy = yi & 3;
    e.shallow = e.dy < e.absDx;
    if (e.shallow) {
        e.error =
            (e.absDx * fy >> 2) + (e.direction > 0 ? e.dy - (e.dy * fx >> 2) : e.dy * fx >> 2);
    } else {
        e.error = (e.direction > 0 ? e.dy * fx >> 2 : e.dy - (e.dy * fx >> 2)) + e.absDx -
                  (e.absDx * fy >> 2);
    }
}

void StepBeforeFill(EdgeStepper& e)
{
    // A flat edge has dy 0, so its error would never grow and the loop below would not end.
    if (!e.shallow || e.dy <= 0)
        return;
    // A shallow edge may cross several columns in a row. From (0,0) to (16,8) in quarter pixels
    // the error starts at 8, and the two rows get x = 1 and x = 3.
    do {
        e.error += e.dy;
        e.x += e.direction;
    } while (e.error < e.absDx);
    e.error -= e.absDx;
}

void StepAfterFill(EdgeStepper& e)
{
    if (e.shallow || e.dy <= 0)
        return;
    e.error += e.absDx;
    // One test is enough, as absDx is at most dy. From (0,0) to (8,16) the four rows get x = 0, 1,
    // 1, 2.
    if (e.error >= e.dy) {
        e.x += e.direction;
        e.error -= e.dy;
    }
}

void WritePixel(uint8_t* at)
{
    std::memcpy(at, &fillColour, 2);
}

}  // namespace

void SetFillColour(uint16_t colour)
{
    fillColour = colour;
    fillColourDoubled = uint32_t(colour) * 65537u;
}

void SetFillRow(int y)
{
    fillRowIndex = y;
    // A row outside the bitmap has no address: spans on it are dropped.
    const bool inside = SoftTarget.pixels && y >= 0 && y < SoftTarget.height;
    fillRow = inside ? SoftTarget.pixels + std::ptrdiff_t(y) * SoftTarget.pitch : nullptr;
}

void FillSpan(int x0, int x1)
{
    // Callers keep to the bitmap; a row or column past it (a bad glyph outline) is dropped
    // rather than written over the memory beside the bitmap.
    if (!fillRow)
        return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, SoftTarget.width);
    if (x0 >= x1)
        return;
    uint8_t* p = fillRow + std::ptrdiff_t(x0) * 2;
    uint8_t* end = fillRow + std::ptrdiff_t(x1) * 2;
    // Brings the address to a multiple of 4 for the paired writes. In an aligned row, columns 1 to
    // 4 are written as 1, then 2 and 3 together, then 4.
    if ((reinterpret_cast<uintptr_t>(p) & 3) != 0) {
        WritePixel(p);
        p += 2;
    }
    for (; end - p >= 4; p += 4)
        std::memcpy(p, &fillColourDoubled, 4);
    if (p < end)
        WritePixel(p);
}

int FillSoftRect(int x0, int y0, int x1, int y1, uint16_t colour)
{
    if (SoftTarget.bitsPerPixel != 16)
        return SoftTarget.bitsPerPixel;
    SetFillColour(colour);
    // Rows are clipped here, columns in FillSpan.
    for (int y = std::max(y0, 0); y < std::min(y1, SoftTarget.height); y++) {
        SetFillRow(y);
        FillSpan(x0, x1);
    }
    return 0;
}

void FillSurface(uint16_t colour)
{
    FillSoftRect(0, 0, SoftTarget.width, SoftTarget.height, colour);
}

void FillTriangle(uint16_t colour)
{
    const SoftTriangle& t = FillTri;
    int top = 0;
    for (int i = 1; i < 3; i++)
        if (t.y[i] < t.y[top])
            top = i;
    // Cyclic order keeps the winding, which makes edge A the left one for triangles that run
    // anticlockwise on screen; the other winding draws nothing.
    const int a = (top + 1) % 3;
    const int b = (top + 2) % 3;
    const int firstRow = t.y[top] >> 2;
    const int ymax = std::max({t.y[0], t.y[1], t.y[2]});
    // The end row is not filled, so triangles stacked on a shared horizontal edge do not overlap.
    const int endRow = std::min({ymax >> 2, ViewBottomRow, SoftTarget.height});

    SetFillColour(colour);
    if (firstRow < 0 || !SoftTarget.pixels)
        return;
    SetFillRow(firstRow);

    EdgeStepper edgeA, edgeB;
    SetUpEdge(edgeA, t.x[top], t.y[top], t.x[a], t.y[a]);
    SetUpEdge(edgeB, t.x[top], t.y[top], t.x[b], t.y[b]);
    // The vertex where one edge ends and the third edge begins.
    const bool aEndsFirst = t.y[a] <= t.y[b];
    const int middleRow = (aEndsFirst ? t.y[a] : t.y[b]) >> 2;
    bool turned = false;

    for (int r = firstRow; r < endRow; r++) {
        // Comes before the steps, so that a flat top, where middleRow equals firstRow, starts
        // straight on the third edge.
        if (!turned && r >= middleRow) {
            if (aEndsFirst)
                SetUpEdge(edgeA, t.x[a], t.y[a], t.x[b], t.y[b]);
            else
                SetUpEdge(edgeB, t.x[b], t.y[b], t.x[a], t.y[a]);
            turned = true;
        }
        StepBeforeFill(edgeA);
        StepBeforeFill(edgeB);
        // Rows above the view are still walked, because the edges can only advance row by row.
        if (r >= ViewTopRow && edgeA.x < edgeB.x)
            FillSpan(edgeA.x, edgeB.x);
        StepAfterFill(edgeA);
        StepAfterFill(edgeB);
        SetFillRow(fillRowIndex + 1);
    }
}

// The last point is the exact starting point, so rounding leaves no gap. Subtracting the sine
// gives the winding FillTriangle draws.
void FillEllipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry, uint16_t colour, int n)
{
    int32_t px = cx + rx, py = cy;
    for (int i = 1; i <= n; i++) {
        int32_t nx = cx + rx, ny = cy;
        if (i < n) {
            const double angle = 2.0 * std::numbers::pi * i / n;
            nx = cx + int32_t(std::lround(rx * std::cos(angle)));
            ny = cy - int32_t(std::lround(ry * std::sin(angle)));
        }
        FillTri = SoftTriangle{{cx, px, nx}, {cy, py, ny}};
        FillTriangle(colour);
        px = nx;
        py = ny;
    }
}

uint16_t* BeginSoftSurface(int side)
{
    side = std::clamp(side, 1, 4096);
    SavedSoftSurface saved;
    saved.previous = SoftTarget;
    saved.savedTop = ViewTopRow;
    saved.savedBottom = ViewBottomRow;
    saved.pixels.assign(size_t(side) * size_t(side), 0);
    softSurfaces.push_back(std::move(saved));
    SavedSoftSurface& s = softSurfaces.back();
    SoftTarget.width = side;
    SoftTarget.height = side;
    SoftTarget.pitch = side * 2;
    SoftTarget.bitsPerPixel = 16;
    // The target borrows the stack entry's memory, so the returned pointer is good only until the
    // matching EndSoftSurface.
    SoftTarget.pixels = reinterpret_cast<uint8_t*>(s.pixels.data());
    // FillTriangle clips to these rows; the previous view's limits would cut the bitmap.
    ViewTopRow = 0;
    ViewBottomRow = side;
    return s.pixels.data();
}

void EndSoftSurface()
{
    if (softSurfaces.empty())
        return;
    // Everything is read back before the pop, which destroys the entry and its pixels.
    SoftTarget = softSurfaces.back().previous;
    ViewTopRow = softSurfaces.back().savedTop;
    ViewBottomRow = softSurfaces.back().savedBottom;
    softSurfaces.pop_back();
}
