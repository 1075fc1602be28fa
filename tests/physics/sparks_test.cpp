#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "physics/sparks.h"
#include "track/world.h"

namespace {

const uint8_t WHITE[4] = {200, 150, 100, 255};

struct Captured {
    std::vector<TraceVertex> vertices;
    std::vector<std::array<uint16_t, 4>> quads;
    int batches = 0;
};

void Capture(const TraceBatch& b, void* ctx)
{
    Captured& c = *static_cast<Captured*>(ctx);
    c.batches++;
    c.vertices.assign(b.vertices, b.vertices + b.vertexCount);
    c.quads.clear();
    for (int i = 0; i < b.quadCount; i++)
        c.quads.push_back({b.quads[i][0], b.quads[i][1], b.quads[i][2], b.quads[i][3]});
}

// Looking along +y from the origin: right +x, up +z.
const SparkView VIEW = {{0, 0, 0}, {65536, 0, 0}, {0, 0, 65536}, {0, 65536, 0}};

TEST(Sparks_Add, The1025thSparkIsDropped)
{
    SparksClear();
    for (int i = 0; i < SPARK_MAX + 1; i++)
        SparkAdd({i, 0, 0}, {0, 0, 0}, 65536, 65536, WHITE, 1000);
    EXPECT_EQ(SparkCount, SPARK_MAX);
    EXPECT_EQ(Sparks[SPARK_MAX - 1].pos.x, SPARK_MAX - 1);
    SparksClear();
    EXPECT_EQ(SparkCount, 0);
    SparkAdd({0, 0, 0}, {0, 0, 0}, 0, 0, WHITE, 0);  // no life: nothing to age
    EXPECT_EQ(SparkCount, 0);
}

TEST(Sparks_Step, LifeEndsTheSparkAndTheLastTakesItsPlace)
{
    struct Case {
        int life, stepsAlive;
    } cases[] = {
        {10, 0},     // removed at its first step
        {1000, 87},  // the squared fraction left falls below 1025/65536 with 12% of life left
        {15, 1},     // a life that is not a multiple of 10 still ends
        {25, 2},
    };
    for (const Case& c : cases) {
        SparksClear();
        SparkAdd({0, 0, 0}, {0, 0, 0}, 0, 0, WHITE, c.life);
        int steps = 0;
        while (SparkCount > 0 && steps < 1000) {
            SparksStep();
            if (SparkCount > 0)
                steps++;
        }
        EXPECT_EQ(steps, c.stepsAlive) << "life " << c.life;
    }

    SparksClear();
    SparkAdd({1, 0, 0}, {0, 0, 0}, 0, 0, WHITE, 10);
    SparkAdd({2, 0, 0}, {0, 0, 0}, 0, 0, WHITE, 10);
    SparkAdd({3, 0, 0}, {0, 0, 0}, 0, 0, WHITE, 1000);
    SparksStep();
    ASSERT_EQ(SparkCount, 1);
    EXPECT_EQ(Sparks[0].pos.x, 3);
    EXPECT_EQ(Sparks[0].age, 10);  // moved into slot 0 and stepped once, not twice
}

TEST(Sparks_Step, MotionFadesTowardTheWind)
{
    World world;
    world.WindX = 2.0f;
    World* saved = TrackWorld;
    TrackWorld = &world;
    SparksClear();
    SparkAdd({0, 0, 0}, {10 * 65536, 0, 65536}, 0, 0, WHITE, 100);
    SparksStep();
    // g = (1 - 10/100)^2 = 0.81; v' = (10 - 2) 0.81 + 2 = 8.48 m/s; 0.01 s of it.
    const int32_t g = int32_t((int64_t(58982) * 58982) >> 16);
    const int32_t vx = int32_t((int64_t(8 * 65536) * g) >> 16) + 2 * 65536;
    EXPECT_EQ(Sparks[0].pos.x, int32_t((int64_t(vx) * 655) >> 16));
    EXPECT_EQ(Sparks[0].vel.x, 10 * 65536);  // the stored velocity stays
    EXPECT_GT(Sparks[0].pos.z, 0);
    TrackWorld = saved;
}

TEST(Sparks_Draw, FacingSquaresFadeWithAgeAndNearTheEye)
{
    SparksClear();
    SparkAdd({0, 10 * 65536, 0}, {0, 0, 0}, 65536, 3 * 65536, WHITE, 100);  // 10 m ahead
    SparkAdd({0, 65536 / 2, 0}, {0, 0, 0}, 65536, 65536, WHITE, 100);       // too near
    SparkAdd({0, 3 * 65536 / 2, 0}, {0, 0, 0}, 65536, 65536, WHITE, 100);   // 1.5 m
    Sparks[0].age = 50;
    Captured c;
    SparksDrawTo(VIEW, 1.0f, Capture, &c);
    ASSERT_EQ(c.batches, 1);
    ASSERT_EQ(c.quads.size(), 2u);
    ASSERT_EQ(c.vertices.size(), 8u);
    // Half size halfway between 1 and 3 m; the corners in view space.
    EXPECT_FLOAT_EQ(c.vertices[0].x, -2.0f);
    EXPECT_FLOAT_EQ(c.vertices[0].y, 2.0f);
    EXPECT_FLOAT_EQ(c.vertices[0].z, 10.0f);
    EXPECT_FLOAT_EQ(c.vertices[3].x, 2.0f);
    EXPECT_FLOAT_EQ(c.vertices[3].u, 1.0f);
    EXPECT_FLOAT_EQ(c.vertices[3].v, 1.0f);
    // Base alpha 255 - 96 = 159; half the life left: 255 x 159 x 0.5 / 256.
    EXPECT_EQ(c.vertices[0].colour >> 24, uint32_t(255 * 159 / 2 / 256));
    EXPECT_EQ(c.vertices[0].colour & 0xFFFFFF, 0xC89664u);
    // At 1.5 m the alpha is halved again.
    EXPECT_EQ(c.vertices[4].colour >> 24, uint32_t(255 * (159 / 2) / 256));
    const std::array<uint16_t, 4> quad = {0, 1, 3, 2};
    EXPECT_EQ(c.quads[0], quad);
    SparksClear();
    c.batches = 0;
    SparksDrawTo(VIEW, 1.0f, Capture, &c);
    EXPECT_EQ(c.batches, 0);
}

}  // namespace
