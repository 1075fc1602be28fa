/*
 * Reads, writes, edits and copies the owned arrays behind id lists. Removing the last entry frees
 * the array, and reading hands it over only when all entries have passed, so a list with Count 0
 * has a null Entries. Entry order is not kept by removal.
 */
#include "track/idlist.h"

#include <cstring>

#include "core/datafile.h"

void IdListFree(IdList& list)
{
    delete[] list.Entries;
    list.Entries = nullptr;
    list.Count = 0;
}

void IdEntryInit(IdEntry& entry, int id)
{
    entry.Id = static_cast<int16_t>(id);
    entry.Bits = 255;
    entry.Zero = 0;
}

bool ReadIntArray(IdList& list, DataFile& file, int entityLimit)
{
    IdListFree(list);
    int32_t count = ReadInt(file);
    if (!DataFileOk(file))
        return false;
    // Dividing the bytes left by the entry size avoids overflow in count * 4 and bounds the
    // allocation: with 10 bytes left, a count of 3 is refused.
    if (count < 0 || static_cast<size_t>(count) > DataFileRemaining(file) / 4) {
        file.overrun = true;
        return false;
    }
    if (count == 0)
        return true;
    IdEntry* entries = new IdEntry[count];
    for (int i = 0; i < count; ++i) {
        int id = ReadWord(file);
        entries[i].Id = static_cast<int16_t>(id);
        entries[i].Bits = static_cast<uint8_t>(ReadByte(file));
        entries[i].Zero = static_cast<uint8_t>(ReadByte(file));
        // The array still belongs to this function here, so it is freed while the list stays
        // empty.
        if (id < 0 || id >= entityLimit) {
            delete[] entries;
            file.overrun = true;
            return false;
        }
    }
    if (!DataFileOk(file)) {
        delete[] entries;
        return false;
    }
    list.Entries = entries;
    list.Count = count;
    return true;
}

void WriteIntArray(const IdList& list, DataFile& file)
{
    WriteInt(file, list.Count);
    for (int i = 0; i < list.Count; ++i) {
        WriteWord(file, list.Entries[i].Id);
        WriteByte(file, list.Entries[i].Bits);
        WriteByte(file, list.Entries[i].Zero);
    }
}

void AddListId(IdList& list, int id)
{
    if (list.Count == 0)
        return;
    IdEntry* grown = new IdEntry[list.Count + 1];
    std::memcpy(grown, list.Entries, sizeof(IdEntry) * list.Count);
    IdEntryInit(grown[list.Count], id);
    delete[] list.Entries;
    list.Entries = grown;
    ++list.Count;
}

void RemoveListId(IdList& list, int id)
{
    for (int i = 0; i < list.Count; ++i) {
        if (list.Entries[i].Id != id)
            continue;
        if (list.Count == 1) {
            IdListFree(list);
            return;
        }
        // Removing id 7 from 7, 8, 9 leaves 9, 8. Only the first match goes, and the array keeps
        // its size until the list is next rebuilt.
        list.Entries[i] = list.Entries[list.Count - 1];
        --list.Count;
        return;
    }
}

void SwapListIds(IdList& list, int a, int b)
{
    for (int i = 0; i < list.Count; ++i) {
        if (list.Entries[i].Id == a)
            list.Entries[i].Id = static_cast<int16_t>(b);
        else if (list.Entries[i].Id == b)
            list.Entries[i].Id = static_cast<int16_t>(a);
    }
}

// Bit i moves to bit 7 - i: 0x01 becomes 0x80 and 0x06 becomes 0x60.
static uint8_t ReverseBits8(uint8_t v)
{
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (v & (1u << i))
            r = static_cast<uint8_t>(r | (0x80u >> i));
    return r;
}

void ReverseEntryBits(IdList& list)
{
    for (int i = 0; i < list.Count; ++i)
        list.Entries[i].Bits = ReverseBits8(list.Entries[i].Bits);
}

void IdListCopy(IdList& dst, const IdList& src)
{
    IdListFree(dst);
    if (src.Count == 0)
        return;
    dst.Entries = new IdEntry[src.Count];
    std::memcpy(dst.Entries, src.Entries, sizeof(IdEntry) * src.Count);
    dst.Count = src.Count;
}
