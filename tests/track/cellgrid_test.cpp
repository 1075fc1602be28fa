/*
 * Tests the grid that sorts world bodies into square cells and the searches that read it back.
 * BuildMapSquares files ground bodies by their bounding box and posts by position and post size;
 * the gather functions then collect the bodies near a circle from the cells it overlaps. The tests
 * build a small 16 by 16 grid, fill it with plain boxes, search it and free the squares again.
 * Coordinates are 16.16 fixed point, so 1 << 16 is one metre.
 */
#include "track/cellgrid.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "track/entity.h"
#include "track/world.h"

namespace {

// A box-shaped ground body with no geometry of its own.
class BoxBody : public WorldEntity {
public:
    // Returned by IsGround; a test sets it to 0 to turn the box into a wall or a bare post.
    int ground = 1;
    BoxBody(double x0, double x1, double y0, double y1)
    {
        MinX = static_cast<int32_t>(x0 * 65536);
        MaxX = static_cast<int32_t>(x1 * 65536);
        MinY = static_cast<int32_t>(y0 * 65536);
        MaxY = static_cast<int32_t>(y1 * 65536);
    }
    void Read(DataFile&, int) override {}
    void GetPosition(FxVector& p, uint32_t& h) override
    {
        p = {X, Y, 0};
        h = 0;
    }
    void SetPosition(const FxVector&, uint32_t) override {}
    int TypeId() override { return ENT_SURFACE; }
    void ComputeBounds() override {}
    int IsGround() override { return ground; }
};

// The grid starts at the origin, so a square's index is row * 16 + column, with y choosing the row
// and x the column.
std::unique_ptr<World> GridWorld()
{
    auto w = std::make_unique<World>();
    w->GridX0 = 0;
    w->GridY0 = 0;
    w->CellW = w->CellH = 10 << 16;  // 16 cells of 10 m
    w->GridX1 = w->GridY1 = 160 << 16;
    return w;
}

TEST(CellGrid, WorldCellRangeTable)
{
    auto w = GridWorld();
    // A range partly off the grid is clamped, one wholly off it is refused. At x = -3 with radius
    // 5 the circle spans -8 to 2 m and clamps to column 0, while rows come from 47 to 57 m, giving
    // 4 and 5. At x = -0.5 with radius 0.25 the right edge is -0.25 m: floor division puts it in
    // column -1 and refuses it, where truncation would give column 0 and accept it.
    const struct {
        const char* name;
        double x, y, r;
        int ok, col0, col1, row0, row1;
    } cases[] = {
        {"inside one cell", 15, 25, 1, 1, 1, 1, 2, 2},
        {"entirely left", -20, 50, 5, 0, 0, 0, 0, 0},
        {"overlapping left edge", -3, 52, 5, 1, 0, 0, 4, 5},
        {"just left, floor division", -0.5, 50, 0.25, 0, 0, 0, 0, 0},
        {"beyond right", 175, 50, 5, 0, 0, 0, 0, 0},
        {"covering all", 80, 80, 200, 1, 0, 15, 0, 15},
        {"below grid", 50, -11, 1, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        int col0 = -9, col1 = -9, row0 = -9, row1 = -9;
        int ok = WorldCellRangeIn(*w, static_cast<int32_t>(c.x * 65536),
                                  static_cast<int32_t>(c.y * 65536),
                                  static_cast<int32_t>(c.r * 65536), col0, col1, row0, row1);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (ok && c.ok) {
            EXPECT_EQ(col0, c.col0) << c.name;
            EXPECT_EQ(col1, c.col1) << c.name;
            EXPECT_EQ(row0, c.row0) << c.name;
            EXPECT_EQ(row1, c.row1) << c.name;
        }
    }
    // A cell width of zero has to be reported as no range instead of being divided by.
    w->CellW = 0;
    int a, b, c, d;
    EXPECT_EQ(WorldCellRangeIn(*w, 0, 0, 0, a, b, c, d), 0);
}

TEST(CellGrid, MapSquaresFileGroundByBoxMaskAndKind)
{
    auto w = GridWorld();
    BoxBody road(5, 25, 5, 9);  // cells (0,0), (0,1), (0,2)
    BoxBody other(5, 6, 5, 6);
    other.ConfigMask = 0x00010001 | (1 << 2);  // configuration 2 only
    BoxBody wall(30, 31, 30, 31);
    wall.ground = 0;
    BoxBody post(0, 0, 0, 0);
    post.ground = 0;
    post.X = post.Y = 55 << 16;
    post.PostSize = 100;  // 1 m half side
    WorldEntity* list[4] = {&road, &other, &wall, &post};
    // The last argument is a bit mask for configuration 1. The mask of other holds bits 0, 2 and
    // 16 but not bit 1, so it stays out of square 0 although its box lies there.
    BuildMapSquares(*w, list, 4, 1 << 1);
    EXPECT_EQ(w->MapSquares[0].GroundCount, 1);
    EXPECT_EQ(w->MapSquares[0].Ground[0], &road);
    EXPECT_EQ(w->MapSquares[2].GroundCount, 1);
    EXPECT_EQ(w->MapSquares[3].GroundCount, 0);
    EXPECT_EQ(w->MapSquares[3 * 16 + 3].GroundCount, 0);
    EXPECT_EQ(w->MapSquares[5 * 16 + 5].NearCount, 1);
    EXPECT_EQ(w->MapSquares[5 * 16 + 5].Near[0], &post);

    WorldEntity* out[MAX_GATHERED_BODIES];
    // The circle spans x from 9 to 11 m and so touches two cells that both list the road, yet the
    // road is returned once.
    EXPECT_EQ(GatherGroundBodies(*w, 10 << 16, 7 << 16, 1 << 16, out, MAX_GATHERED_BODIES), 1);
    EXPECT_EQ(GatherGroundBodies(*w, 10 << 16, 20 << 16, 1 << 16, out, MAX_GATHERED_BODIES), 0);
    FreeMapSquares(*w);
    EXPECT_EQ(w->MapSquares[0].GroundCount, 0);
    EXPECT_EQ(w->MapSquareBlock, nullptr);
}

TEST(CellGrid, GatherStopsAtItsLimit)
{
    auto w = GridWorld();
    std::vector<std::unique_ptr<BoxBody>> bodies;
    std::vector<WorldEntity*> list;
    for (int i = 0; i < 80; ++i) {
        bodies.push_back(std::make_unique<BoxBody>(1, 9, 1, 9));
        list.push_back(bodies.back().get());
    }
    BuildMapSquares(*w, list.data(), 80, 2);
    // One slot more than the limit: it is set to null and must still be null afterwards, which
    // shows that nothing was written past the end.
    WorldEntity* out[MAX_GATHERED_BODIES + 1];
    out[MAX_GATHERED_BODIES] = nullptr;
    EXPECT_EQ(GatherGroundBodies(*w, 5 << 16, 5 << 16, 1 << 16, out, MAX_GATHERED_BODIES),
              MAX_GATHERED_BODIES);
    EXPECT_EQ(out[MAX_GATHERED_BODIES], nullptr);
    FreeMapSquares(*w);
}

}  // namespace

namespace {

TEST(CellGrid, NearPostsGatherOncePerPostWhoseSquareTouches)
{
    auto w = GridWorld();
    BoxBody a(0, 0, 0, 0), b(0, 0, 0, 0), c(0, 0, 0, 0), flat(0, 0, 0, 0);
    // a straddles four cells; b is 1.5 m off in x with a 1 m post; c is far away;
    // flat has no post.
    a.X = a.Y = 10 << 16;
    a.PostSize = 100;
    b.X = 23 << 15;  // 11.5 m
    b.Y = 11 << 16;
    b.PostSize = 100;
    c.X = c.Y = 100 << 16;
    c.PostSize = 100;
    flat.X = flat.Y = 10 << 16;
    WorldEntity* list[] = {&a, &b, &c, &flat};
    BuildMapSquares(*w, list, 4, 1);
    WorldEntity* out[4];
    // The post square of b spans x from 10.5 to 12.5 m, and the circle reaches 11 m, so they
    // overlap. With the radius of 1 << 14 used below, 0.25 m, the circle ends at 10.25 m and
    // misses it. a is filed in four cells but must come back once.
    ASSERT_EQ(GatherNearPosts(*w, 10 << 16, 10 << 16, 1 << 16, out, 4), 2);
    EXPECT_EQ(out[0], &a);
    EXPECT_EQ(out[1], &b);
    // A smaller circle no longer reaches b's square (1 m half side, 1.5 m away in x).
    EXPECT_EQ(GatherNearPosts(*w, 10 << 16, 10 << 16, 1 << 14, out, 4), 1);
    // The list is cut at max.
    EXPECT_EQ(GatherNearPosts(*w, 10 << 16, 10 << 16, 1 << 16, out, 1), 1);
    FreeMapSquares(*w);
}

}  // namespace
