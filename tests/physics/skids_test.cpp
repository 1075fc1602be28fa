#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "physics/skids.h"

namespace {

struct SkidCapture {
    std::vector<std::vector<TraceVertex>> vertices;
    std::vector<std::vector<std::array<uint16_t, 4>>> quads;
};

void CaptureSkids(const TraceBatch& b, void* ctx)
{
    SkidCapture& c = *static_cast<SkidCapture*>(ctx);
    c.vertices.emplace_back(b.vertices, b.vertices + b.vertexCount);
    c.quads.emplace_back();
    for (int i = 0; i < b.quadCount; i++)
        c.quads.back().push_back({b.quads[i][0], b.quads[i][1], b.quads[i][2], b.quads[i][3]});
}

size_t TotalQuads(const SkidCapture& c)
{
    size_t n = 0;
    for (const auto& q : c.quads)
        n += q.size();
    return n;
}

FxVector At(int x)
{
    return {x * 65536, 0, 0};
}

TEST(SkidMarks_Add, NewSegmentsOnTheFirstThreeCallsThenEveryEighth)
{
    SkidMarksClear();
    int end = -1;
    std::vector<int> runs, heads;
    for (int call = 0; call < 20; call++) {
        end = SkidMarkAdd(At(call), At(call), 1.0f, end, 7);
        runs.push_back(SkidMarks[end].run);
        heads.push_back(SkidHead);
    }
    const std::vector<int> wantRuns = {0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3};
    EXPECT_EQ(runs, wantRuns);
    const std::vector<int> wantHeads = {1, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5};
    EXPECT_EQ(heads, wantHeads);
    // The first segment starts the mark with no alpha; the stretched third one ends at the
    // latest points; links run both ways.
    EXPECT_EQ(SkidMarks[0].intensity, 0);
    EXPECT_EQ(SkidMarks[1].intensity, 255);
    EXPECT_EQ(SkidMarks[2].left.x, At(9).x);
    EXPECT_EQ(SkidMarks[3].prev, 2);
    EXPECT_EQ(SkidMarks[2].next, 3);
    EXPECT_EQ(SkidMarks[3].next, 4);
}

TEST(SkidMarks_Add, IntensityIsClampedAndNanGivesZero)
{
    SkidMarksClear();
    int a = SkidMarkAdd(At(0), At(0), 0.5f, -1, 0);
    struct Case {
        float in;
        int want;
    } cases[] = {{0.5f, 128}, {2.0f, 255}, {-1.0f, 0}, {std::nanf(""), 0}};
    for (const Case& c : cases) {
        SkidMarksClear();
        a = SkidMarkAdd(At(0), At(0), 0.5f, -1, 0);
        int b = SkidMarkAdd(At(1), At(1), c.in, a, 0);
        EXPECT_EQ(SkidMarks[b].intensity, c.want) << c.in;
    }
    const int head = SkidHead;
    EXPECT_EQ(SkidMarkAdd(At(0), At(0), 1.0f, SKID_MAX, 0), head);  // taken as a new mark
    EXPECT_EQ(SkidMarks[head].prev, -1);
}

TEST(SkidMarks_Ring, WrapsAt8192AndOverwrittenSegmentsLeaveTheirMark)
{
    SkidMarksClear();
    // Mark A: three segments in slots 0, 1, 2.
    int a = -1;
    for (int i = 0; i < 3; i++)
        a = SkidMarkAdd(At(i), At(i), 1.0f, a, 0);
    // Single-segment marks fill the ring up to its end.
    for (int i = 3; i < SKID_MAX; i++)
        SkidMarkAdd(At(i), At(i), 1.0f, -1, 0);
    EXPECT_EQ(SkidHead, 0);
    EXPECT_EQ(SkidWrapped, 1);
    // The next segment takes slot 0: A keeps slots 1 and 2, slot 1 now starts it.
    int n = SkidMarkAdd(At(1000), At(1000), 1.0f, -1, 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(SkidHead, 1);
    EXPECT_EQ(SkidMarks[1].prev, -1);
    EXPECT_EQ(SkidMarks[1].intensity, 0);
    EXPECT_EQ(SkidMarks[2].prev, 1);
    EXPECT_EQ(SkidMarks[2].intensity, 255);
}

TEST(SkidMarks_Draw, QuadsShareVerticesWithinABatch)
{
    SkidMarksClear();
    int m = -1;
    for (int i = 0; i < 3; i++)
        m = SkidMarkAdd({i * 65536, 0, 0}, {i * 65536, 65536, 0}, 1.0f, m, 5);
    SkidCapture c;
    SkidMarksDrawTo(0, 0, CaptureSkids, &c);
    ASSERT_EQ(c.quads.size(), 1u);
    ASSERT_EQ(c.vertices[0].size(), 6u);  // three pairs, none added twice
    ASSERT_EQ(c.quads[0].size(), 2u);
    const std::array<uint16_t, 4> q0 = {0, 1, 3, 2}, q1 = {2, 3, 5, 4};
    EXPECT_EQ(c.quads[0][0], q0);
    EXPECT_EQ(c.quads[0][1], q1);
    EXPECT_FLOAT_EQ(c.vertices[0][5].y, 1.0f);
    EXPECT_FLOAT_EQ(c.vertices[0][5].u, 1.0f);
    EXPECT_FLOAT_EQ(c.vertices[0][5].v, 0.5f);
    EXPECT_EQ(c.vertices[0][0].colour, 0u);           // start of the mark: no alpha
    EXPECT_EQ(c.vertices[0][2].colour, 0xFF000000u);  // black, full alpha
    EXPECT_EQ(SkidMarks[2].batch, 0);
    EXPECT_EQ(SkidMarks[2].vertex, 4);
}

TEST(SkidMarks_Draw, PathNodeRangesIncludingTheWrap)
{
    struct Case {
        int from, to;
        std::vector<int> drawnNodes;
    } cases[] = {
        {0, 0, {10, 20, 30, 40}},
        {15, 35, {20, 30}},
        {35, 15, {10, 40}},  // from > to: both ends
        {20, 20, {10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        SkidMarksClear();
        for (int node : {10, 20, 30, 40}) {
            int m = SkidMarkAdd(At(node), At(node), 1.0f, -1, uint16_t(node));
            SkidMarkAdd(At(node + 1), At(node + 1), 1.0f, m, uint16_t(node));
        }
        SkidCapture cap;
        SkidMarksDrawTo(c.from, c.to, CaptureSkids, &cap);
        std::vector<int> drawn;
        for (int s = 0; s < SkidHead; s += 2)
            if (SkidMarks[s + 1].batch != 255)
                drawn.push_back(SkidMarks[s].pathNode);
        EXPECT_EQ(drawn, c.drawnNodes) << "from " << c.from << " to " << c.to;
        EXPECT_EQ(TotalQuads(cap), c.drawnNodes.size()) << "from " << c.from << " to " << c.to;
    }
}

TEST(SkidMarks_Draw, FullRingFadesItsOldestAndSplitsIntoFourBatches)
{
    SkidMarksClear();
    int m = -1;
    // One long mark: new segments on calls 0, 1, 2 and then every eighth.
    while (!SkidWrapped || SkidHead < 5)
        m = SkidMarkAdd(At(0), At(1), 1.0f, m, 0);
    SkidCapture c;
    SkidMarksDrawTo(0, 0, CaptureSkids, &c);
    ASSERT_EQ(c.quads.size(), 4u);
    EXPECT_EQ(c.quads[0].size(), size_t(SKID_BATCH_QUADS));
    // 8192 segments: the oldest one starts the visit at the head and has lost its start.
    EXPECT_EQ(TotalQuads(c), size_t(SKID_MAX - 1));
    // Fading: the oldest 512 segments run from alpha 0 up; the first quad of the second batch
    // re-adds its previous pair.
    EXPECT_EQ(c.vertices[0][2].colour >> 24, uint32_t(255 * 1 / 512));
    EXPECT_EQ(c.vertices[0][2 * 256].colour >> 24, uint32_t(255 * 256 / 512));
    EXPECT_EQ(c.vertices[1][0].colour >> 24, 255u);
    EXPECT_EQ(c.vertices[1].size(), size_t(2 * SKID_BATCH_QUADS + 2));
}

}  // namespace
