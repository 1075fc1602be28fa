// The processor's rasteriser for 16-bit bitmaps (font textures, number plates): solid
// rectangles, triangles with quarter-pixel vertices, and ellipses as triangle fans. The caller
// describes the bitmap in SoftTarget and keeps the view's row range (ViewTopRow,
// ViewBottomRow) on the bitmap's rows while it draws.
#pragma once

#include <cstdint>

struct ScreenSurface {
    int width = 0, height = 0;  // pixels
    int pitch = 0;              // bytes from one row to the next
    int bitsPerPixel = 16;
    uint8_t* pixels = nullptr;  // the first pixel
};

// The bitmap being drawn.
extern ScreenSurface SoftTarget;

// The triangle FillTriangle fills: vertices in quarter pixels.
struct SoftTriangle {
    int32_t x[3];
    int32_t y[3];
};
extern SoftTriangle FillTri;

void SetFillColour(uint16_t colour);
void SetFillRow(int y);
// Pixels x0 .. x1 - 1 of the current row, 32 bits at a time where aligned. Pixels outside the
// bitmap are left alone.
void FillSpan(int x0, int x1);
// Rows y0 .. y1 - 1, columns x0 .. x1 - 1: 0, or the target's bit depth (nothing drawn) when
// it is not 16 bits.
int FillSoftRect(int x0, int y0, int x1, int y1, uint16_t colour);
void FillSurface(uint16_t colour);
// Fills FillTri when its edge towards vertex top + 1 lies left of the edge towards top + 2
// (y downward); the other winding fills nothing, as does a triangle reaching above row 0.
void FillTriangle(uint16_t colour);
// Centre and radii in quarter pixels, as a fan of n triangles starting at (cx + rx, cy) and
// turning upward.
void FillEllipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry, uint16_t colour, int n);

// Points SoftTarget at a new side x side 16-bit bitmap (cleared to 0, the view's rows on all of
// it) after saving the current target and rows, and returns the bitmap; EndSoftSurface frees it
// and restores what was saved. Calls nest.
uint16_t* BeginSoftSurface(int side);
void EndSoftSurface();
