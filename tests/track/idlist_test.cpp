/*
 * Checks editing and reading of id lists: append, remove, swap, bit reversal, and a file read that
 * refuses bad counts and ids. The editing tests build lists by hand with Fill and then look
 * straight at the array, so they fix the order of entries as well as the contents. The read test
 * feeds byte strings through a DataFile and expects a refusal to show in the result, the list and
 * the file.
 */
#include "track/idlist.h"

#include <gtest/gtest.h>

#include "track/trackbytes.h"

namespace {

void Fill(IdList& list, std::initializer_list<std::pair<int, int>> entries)
{
    // Freeing first lets a list that already holds entries be filled again, as the remove test
    // does.
    IdListFree(list);
    list.Count = static_cast<int32_t>(entries.size());
    list.Entries = new IdEntry[list.Count];
    int i = 0;
    for (auto [id, bits] : entries) {
        list.Entries[i].Id = static_cast<int16_t>(id);
        list.Entries[i].Bits = static_cast<uint8_t>(bits);
        list.Entries[i].Zero = 0;
        ++i;
    }
}

TEST(IdList, AddToEmptyStaysEmptyAndToTwoAppendsWithBits255)
{
    IdList list;
    AddListId(list, 7);
    EXPECT_EQ(list.Count, 0);
    EXPECT_EQ(list.Entries, nullptr);

    Fill(list, {{1, 3}, {2, 4}});
    AddListId(list, 9);
    ASSERT_EQ(list.Count, 3);
    EXPECT_EQ(list.Entries[0].Id, 1);
    EXPECT_EQ(list.Entries[1].Id, 2);
    EXPECT_EQ(list.Entries[2].Id, 9);
    EXPECT_EQ(list.Entries[2].Bits, 255);
    EXPECT_EQ(list.Entries[2].Zero, 0);
}

TEST(IdList, RemoveMovesLastIntoSlotAndOnlyEntryFreesArray)
{
    IdList list;
    Fill(list, {{1, 0}, {2, 0}, {3, 0}});
    // Order is not kept: 3 is copied over 1 and the count drops, giving 3, 2. An id that is not in
    // the list changes nothing.
    RemoveListId(list, 1);
    ASSERT_EQ(list.Count, 2);
    EXPECT_EQ(list.Entries[0].Id, 3);
    EXPECT_EQ(list.Entries[1].Id, 2);

    RemoveListId(list, 42);
    EXPECT_EQ(list.Count, 2);

    Fill(list, {{5, 0}});
    RemoveListId(list, 5);
    EXPECT_EQ(list.Count, 0);
    EXPECT_EQ(list.Entries, nullptr);
}

TEST(IdList, SwapExchangesBothIds)
{
    IdList list;
    Fill(list, {{4, 0}, {8, 0}, {5, 0}});
    SwapListIds(list, 4, 8);
    EXPECT_EQ(list.Entries[0].Id, 8);
    EXPECT_EQ(list.Entries[1].Id, 4);
    EXPECT_EQ(list.Entries[2].Id, 5);
}

TEST(IdList, ReverseEntryBitsTable)
{
    // 0x12 is 00010010 and reads 01001000, or 0x48, backwards; swapping the two halves would give
    // 0x21 instead.
    const struct {
        int in, out;
    } cases[] = {{0x01, 0x80}, {0xF0, 0x0F}, {0x00, 0x00}, {0xFF, 0xFF}, {0x12, 0x48}};
    for (const auto& c : cases) {
        IdList list;
        Fill(list, {{0, c.in}});
        ReverseEntryBits(list);
        EXPECT_EQ(list.Entries[0].Bits, c.out) << "in " << c.in;
    }
}

TEST(IdList, ReadChecksCountAndIds)
{
    struct Case {
        const char* name;
        Bytes bytes;
        bool ok;
        int count;
    };
    // An entry takes four bytes and its id must lie in 0..16383. The huge count times four does
    // not fit in 32 bits, and 0xFFFF reads as -1.
    Case cases[] = {
        {"zero count", Bytes().Header("TESTID", 251).I32(0), true, 0},
        {"two entries",
         Bytes().Header("TESTID", 251).I32(2).U16(3).U8(1).U8(0).U16(16383).U8(2).U8(0), true, 2},
        {"negative count", Bytes().Header("TESTID", 251).I32(-1), false, 0},
        {"count beyond bytes", Bytes().Header("TESTID", 251).I32(3).U16(1).U8(0).U8(0), false, 0},
        {"huge count", Bytes().Header("TESTID", 251).I32(0x7FFFFFFF), false, 0},
        {"id 16384", Bytes().Header("TESTID", 251).I32(1).U16(16384).U8(0).U8(0), false, 0},
        {"negative id", Bytes().Header("TESTID", 251).I32(1).U16(0xFFFF).U8(0).U8(0), false, 0},
        {"truncated count", Bytes().Header("TESTID", 251).U16(1), false, 0},
    };
    for (auto& c : cases) {
        DataFile f;
        OpenBytes(f, c.bytes);
        IdList list;
        EXPECT_EQ(ReadIntArray(list, f), c.ok) << c.name;
        EXPECT_EQ(list.Count, c.count) << c.name;
        if (!c.ok) {
            EXPECT_FALSE(DataFileOk(f)) << c.name;
        }
    }
}

}  // namespace
