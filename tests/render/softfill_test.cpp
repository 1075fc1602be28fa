// The processor's rasteriser on a memory bitmap: span alignment, rectangles and their bit
// depth rule, triangle rows, winding and clipping, ellipse fans, and nothing written beside
// the bitmap.
#include "render/softfill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "render/view.h"

namespace {

constexpr uint16_t kInk = 0xF81F;

// A 16-bit bitmap on 4-byte aligned storage with guard rows above and below it.
class SoftBitmap : public ::testing::Test {
protected:
    static constexpr int kGuardRows = 2;

    void Use(int width, int height, int bits = 16)
    {
        width_ = width;
        height_ = height;
        pitch_ = ((width * 2 + 3) / 4) * 4;
        store_.assign(size_t(pitch_ / 4) * size_t(height + 2 * kGuardRows), 0u);
        SoftTarget = ScreenSurface{width, height, pitch_, bits, Base()};
        ViewTopRow = 0;
        ViewBottomRow = height;
    }
    void SetUp() override { Use(16, 16); }
    void TearDown() override { SoftTarget = ScreenSurface{}; }

    uint8_t* Base() { return reinterpret_cast<uint8_t*>(store_.data()) + kGuardRows * pitch_; }
    uint16_t At(int x, int y)
    {
        uint16_t v;
        std::memcpy(&v, Base() + std::ptrdiff_t(y) * pitch_ + x * 2, 2);
        return v;
    }
    // The filled pixels as rows of '#' and '.'.
    std::string Picture()
    {
        std::string s;
        for (int y = 0; y < height_; y++) {
            for (int x = 0; x < width_; x++)
                s += At(x, y) == kInk ? '#' : '.';
            s += '\n';
        }
        return s;
    }
    int Count()
    {
        int n = 0;
        for (int y = 0; y < height_; y++)
            for (int x = 0; x < width_; x++)
                n += At(x, y) == kInk ? 1 : 0;
        return n;
    }
    // Every byte outside the bitmap's rows still zero.
    bool GuardsClean()
    {
        const uint8_t* all = reinterpret_cast<const uint8_t*>(store_.data());
        const size_t guard = size_t(kGuardRows) * size_t(pitch_);
        const size_t total = store_.size() * 4;
        for (size_t i = 0; i < guard; i++)
            if (all[i] != 0 || all[total - 1 - i] != 0)
                return false;
        return true;
    }
    void Triangle(int x0, int y0, int x1, int y1, int x2, int y2)
    {
        FillTri = SoftTriangle{{x0, x1, x2}, {y0, y1, y2}};
        FillTriangle(kInk);
    }

    int width_ = 0, height_ = 0, pitch_ = 0;
    std::vector<uint32_t> store_;
};

TEST_F(SoftBitmap, SpansWriteExactlyTheirPixelsWhateverTheAlignment)
{
    struct Case {
        int x0, x1;
    };
    const Case cases[] = {{5, 6},  {4, 5}, {4, 8}, {5, 9},  {5, 10},
                          {0, 16}, {3, 3}, {7, 2}, {-3, 2}, {14, 40}};
    for (const Case& c : cases) {
        Use(16, 4);
        SetFillColour(kInk);
        SetFillRow(1);
        FillSpan(c.x0, c.x1);
        std::string want(16, '.');
        for (int x = std::max(c.x0, 0); x < std::min(c.x1, 16); x++)
            want[size_t(x)] = '#';
        EXPECT_EQ(Picture(),
                  "................\n" + want + "\n................\n" + "................\n")
            << "span " << c.x0 << ".." << c.x1;
        EXPECT_TRUE(GuardsClean());
    }
    // Rows above and below the bitmap take no spans.
    Use(16, 4);
    SetFillColour(kInk);
    for (int row : {-1, 4, 1000}) {
        SetFillRow(row);
        FillSpan(0, 16);
    }
    EXPECT_EQ(Count(), 0);
    EXPECT_TRUE(GuardsClean());
}

TEST_F(SoftBitmap, RectanglesFillOnlySixteenBitTargets)
{
    EXPECT_EQ(FillSoftRect(2, 1, 5, 3, kInk), 0);
    EXPECT_EQ(Count(), 6);
    EXPECT_EQ(At(2, 1), kInk);
    EXPECT_EQ(At(4, 2), kInk);
    EXPECT_EQ(At(5, 2), 0);
    EXPECT_EQ(At(2, 3), 0);

    Use(16, 16, 32);
    EXPECT_EQ(FillSoftRect(0, 0, 4, 4, kInk), 32);
    EXPECT_EQ(Count(), 0);

    Use(5, 3);
    FillSurface(kInk);
    EXPECT_EQ(Count(), 15);
    FillSoftRect(-4, -4, 40, 40, 0x1234);
    EXPECT_EQ(At(4, 2), 0x1234);
    EXPECT_TRUE(GuardsClean());
}

TEST_F(SoftBitmap, TriangleRowsWindingAndTheTopRow)
{
    // Right triangle with the flat top on row 2 (two vertices on one row): drawn from that
    // row without a split, each row one pixel narrower.
    Triangle(4 * 2, 4 * 2, 4 * 2, 4 * 10, 4 * 10, 4 * 2);
    EXPECT_EQ(Picture(), "................\n"
                         "................\n"
                         "..########......\n"
                         "..#######.......\n"
                         "..######........\n"
                         "..#####.........\n"
                         "..####..........\n"
                         "..###...........\n"
                         "..##............\n"
                         "..#.............\n"
                         "................\n"
                         "................\n"
                         "................\n"
                         "................\n"
                         "................\n"
                         "................\n");
    const int filled = Count();

    // The other winding of the same triangle fills nothing.
    Use(16, 16);
    Triangle(4 * 2, 4 * 2, 4 * 10, 4 * 2, 4 * 2, 4 * 10);
    EXPECT_EQ(Count(), 0);

    // The first vertex need not be the top one: the same triangle turned round its list,
    // where the first of the two top vertices is now the right one.
    Use(16, 16);
    Triangle(4 * 2, 4 * 10, 4 * 10, 4 * 2, 4 * 2, 4 * 2);
    EXPECT_EQ(Count(), filled);

    // A top vertex above row 0 draws nothing at all, even where the rest is on the bitmap.
    Use(16, 16);
    Triangle(4 * 2, -1, 4 * 2, 4 * 12, 4 * 12, 4 * 8);
    EXPECT_EQ(Count(), 0);
    Triangle(4 * 2, 0, 4 * 2, 4 * 12, 4 * 12, 4 * 8);
    EXPECT_GT(Count(), 0);
}

TEST_F(SoftBitmap, TrianglesWithAMiddleVertexTurnTheEdgeThatEndsThere)
{
    // Apex at the top, the bottom-left vertex lower than the right one: the right edge turns
    // at row 6 towards the bottom-left vertex and then pulls in two pixels a row.
    Triangle(4 * 8, 0, 4 * 2, 4 * 12, 4 * 14, 4 * 6);
    const std::string p = Picture();
    EXPECT_EQ(At(12, 5), kInk) << p;
    EXPECT_EQ(At(13, 5), 0) << p;
    EXPECT_EQ(At(5, 8), kInk) << p;
    EXPECT_EQ(At(9, 8), 0) << p;
    EXPECT_EQ(At(14, 10), 0) << p;
    for (int x = 0; x < 16; x++)
        EXPECT_EQ(At(x, 12), 0) << p;  // the bottom vertex's row is not drawn
    // Every row a single run.
    for (int y = 0; y < 16; y++) {
        const std::string row = p.substr(size_t(y) * 17, 16);
        const size_t first = row.find('#');
        if (first != std::string::npos) {
            EXPECT_EQ(row.find('.', first), row.find_last_of('#') + 1) << row;
        }
    }
}

TEST_F(SoftBitmap, TrianglesKeepToTheClipRowsAndTheBitmap)
{
    struct Case {
        int top, bottom, firstRow, lastRow;
    };
    const Case cases[] = {{0, 16, 2, 9}, {4, 16, 4, 9}, {0, 6, 2, 5}, {5, 5, -1, -1}};
    for (const Case& c : cases) {
        Use(16, 16);
        ViewTopRow = c.top;
        ViewBottomRow = c.bottom;
        Triangle(4 * 2, 4 * 2, 4 * 2, 4 * 10, 4 * 10, 4 * 2);
        int first = -1, last = -1;
        for (int y = 0; y < 16; y++)
            if (At(2, y) == kInk) {
                if (first < 0)
                    first = y;
                last = y;
            }
        EXPECT_EQ(first, c.firstRow) << "clip " << c.top << ".." << c.bottom;
        EXPECT_EQ(last, c.lastRow) << "clip " << c.top << ".." << c.bottom;
    }
    // Reaching past the right edge and the last row writes nothing beside the bitmap.
    Use(8, 8);
    ViewBottomRow = 100;
    Triangle(4 * 2, 4 * 2, 4 * 1, 4 * 60, 4 * 60, 4 * 40);
    EXPECT_GT(Count(), 0);
    EXPECT_TRUE(GuardsClean());
}

TEST_F(SoftBitmap, EllipsesAreFansRoundTheCentre)
{
    Use(40, 40);
    // A circle of radius 12 pixels about (20, 20): area close to pi r^2, and nothing more
    // than the one pixel that shallow edges may step past outside its box.
    FillEllipse(4 * 20, 4 * 20, 4 * 12, 4 * 12, kInk, 32);
    const int area = Count();
    EXPECT_NEAR(area, 3.14159 * 144, 40);
    EXPECT_EQ(At(20, 20), kInk);
    EXPECT_EQ(At(10, 20), kInk);
    EXPECT_EQ(At(29, 20), kInk);
    EXPECT_EQ(At(20, 10), kInk);
    EXPECT_EQ(At(20, 29), kInk);
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 40; x++)
            if (x < 7 || x > 33 || y < 7 || y > 33) {
                EXPECT_EQ(At(x, y), 0) << x << "," << y;
            }

    // Wider than tall; a fan of four is a diamond with half the box's area.
    Use(40, 40);
    FillEllipse(4 * 20, 4 * 20, 4 * 16, 4 * 8, kInk, 4);
    EXPECT_NEAR(Count(), 2 * 16 * 8, 20);
    EXPECT_EQ(At(5, 20), kInk);
    EXPECT_EQ(At(20, 13), kInk);
    EXPECT_EQ(At(6, 14), 0);
    EXPECT_EQ(At(34, 26), 0);

    // No triangles for no steps.
    Use(40, 40);
    FillEllipse(4 * 20, 4 * 20, 4 * 16, 4 * 8, kInk, 0);
    EXPECT_EQ(Count(), 0);
}

}  // namespace
