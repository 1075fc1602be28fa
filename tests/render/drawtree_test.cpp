// The draw order of blended objects: far to near by key with equal keys in arrival order, the
// arrival-order tree first, the buckets by top byte, and the fixed pool refusing its 641st
// node until the next reset.
#include "render/drawtree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Adds each key with its position in the list as the object, then gives the objects in
// drawing order.
std::vector<intptr_t> DrawnOrder()
{
    std::vector<intptr_t> out;
    DrawOrderTreeWalk(
        [](DrawOrderNode* n, void* c) {
            static_cast<std::vector<intptr_t>*>(c)->push_back(
                reinterpret_cast<intptr_t>(n->object));
        },
        &out);
    return out;
}

void Add(int32_t key, intptr_t id)
{
    DrawOrderNode* n = DrawOrderTreeAdd(key);
    ASSERT_NE(n, nullptr);
    n->object = reinterpret_cast<void*>(id);
}

TEST(DrawOrderTree, DrawsFarToNearWithEqualKeysInArrivalOrder)
{
    struct Case {
        const char* what;
        std::vector<int32_t> keys;
        std::vector<intptr_t> drawn;  // 1-based positions in keys
    };
    const Case cases[] = {
        {"equal keys", {5, 5}, {1, 2}},
        {"near then far", {3, 9}, {2, 1}},
        {"far then near", {9, 3}, {1, 2}},
        {"buckets 15 and 0", {0x100, 0x30000000, 0x7fffffff}, {3, 2, 1}},
        {"negative keys last", {-5, 7, -1, 0}, {2, 4, 3, 1}},
        {"one bucket, three equal", {0x01000010, 0x01000020, 0x01000010, 0x01000010}, {2, 1, 3, 4}},
    };
    for (const Case& c : cases) {
        DrawOrderTreeReset();
        for (size_t i = 0; i < c.keys.size(); i++)
            Add(c.keys[i], intptr_t(i + 1));
        EXPECT_EQ(DrawnOrder(), c.drawn) << c.what;
    }
}

TEST(DrawOrderTree, BucketsByTopByte)
{
    const struct {
        int32_t key;
        int bucket;
    } cases[] = {{-1, 0},          {INT32_MIN, 0},   {0, 0},
                 {0x00ffffff, 0},  {0x01000000, 1},  {0x0fffffff, 15},
                 {0x30000000, 15}, {0x7fffffff, 15}, {0x10000000, 15}};
    for (const auto& c : cases)
        EXPECT_EQ(DrawOrderBucket(c.key), c.bucket) << std::hex << c.key;
}

TEST(DrawOrderTree, ArrivalOrderTreeComesFirstWhateverTheKeys)
{
    DrawOrderTreeReset();
    Add(0x7fffffff, 1);
    // The keys they carry (negative, growing, falling) change nothing of the order.
    const int32_t keys[] = {-7, 300, 200, 0x7fffffff};
    for (intptr_t id : {2, 3, 4, 6}) {
        DrawOrderNode* n = DrawOrderTreeNew(keys[id == 6 ? 3 : id - 2]);
        ASSERT_NE(n, nullptr);
        n->object = reinterpret_cast<void*>(id);
    }
    Add(5, 5);
    EXPECT_EQ(DrawnOrder(), (std::vector<intptr_t>{2, 3, 4, 6, 1, 5}));
    std::vector<int32_t> seen;
    DrawOrderTreeWalk(
        [](DrawOrderNode* n, void* c) { static_cast<std::vector<int32_t>*>(c)->push_back(n->key); },
        &seen);
    EXPECT_EQ(seen, (std::vector<int32_t>{-7, 300, 200, 0x7fffffff, 0x7fffffff, 5}));
}

TEST(DrawOrderTree, ManyKeysComeOutAsAStableDescendingSort)
{
    DrawOrderTreeReset();
    std::vector<std::pair<int32_t, intptr_t>> added;
    uint32_t x = 12345;
    for (intptr_t i = 0; i < DRAW_ORDER_NODES; i++) {
        x = x * 1664525u + 1013904223u;
        // Spread over every bucket, with repeats and negatives.
        const int32_t key = int32_t(x >> 1) >> (x % 7 == 0 ? 8 : 0);
        const int32_t chosen = x % 11 == 0 ? -int32_t(x % 1000) : (x % 13 == 0 ? 77 : key);
        Add(chosen, i);
        added.emplace_back(chosen, i);
    }
    std::stable_sort(added.begin(), added.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<intptr_t> want;
    for (const auto& a : added)
        want.push_back(a.second);
    EXPECT_EQ(DrawnOrder(), want);

    // Keys arriving in rising order make one long chain: still walked whole.
    DrawOrderTreeReset();
    for (intptr_t i = 0; i < DRAW_ORDER_NODES; i++)
        Add(int32_t(i), i);
    const std::vector<intptr_t> drawn = DrawnOrder();
    ASSERT_EQ(drawn.size(), size_t(DRAW_ORDER_NODES));
    EXPECT_EQ(drawn.front(), DRAW_ORDER_NODES - 1);
    EXPECT_EQ(drawn.back(), 0);
}

TEST(DrawOrderTree, The641stNodeIsRefusedUntilTheNextReset)
{
    DrawOrderTreeReset();
    for (int i = 0; i < DRAW_ORDER_NODES; i++)
        ASSERT_NE(i % 2 ? DrawOrderTreeAdd(i) : DrawOrderTreeNew(), nullptr) << i;
    EXPECT_EQ(DrawOrderNodesTaken(), DRAW_ORDER_NODES);
    EXPECT_EQ(DrawOrderTreeAdd(1), nullptr);
    EXPECT_EQ(DrawOrderTreeNew(), nullptr);
    EXPECT_EQ(DrawnOrder().size(), size_t(DRAW_ORDER_NODES));

    // Reused nodes come back without the links of the last view.
    DrawOrderTreeReset();
    EXPECT_EQ(DrawOrderNodesTaken(), 0);
    DrawOrderNode* n = DrawOrderTreeAdd(42);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->key, 42);
    EXPECT_EQ(n->greater, nullptr);
    EXPECT_EQ(n->lesserOrEqual, nullptr);
    EXPECT_EQ(DrawnOrder().size(), 1u);
}

}  // namespace
