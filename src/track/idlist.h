// Id lists: compact lists of (entity index, byte) pairs that paths and path nodes carry to
// switch scenery visibility, and that world-object removal renumbers.
#pragma once

#include <cstdint>

struct DataFile;
struct IdList;

void IdListFree(IdList& list);

// 4 bytes in file and in memory.
struct IdEntry {
    int16_t Id;    // index into the world's entity list
    uint8_t Bits;  // written or XORed into a visibility plane byte; 255 when added at run time
    uint8_t Zero;
};

// An empty list owns no array.
struct IdList {
    int32_t Count = 0;
    IdEntry* Entries = nullptr;  // owned

    IdList() = default;
    IdList(const IdList&) = delete;
    IdList& operator=(const IdList&) = delete;
    ~IdList() { IdListFree(*this); }
};

void IdEntryInit(IdEntry& entry, int id);

// i32 count, then count 4-byte entries. A negative count, or one larger than the bytes left,
// is refused: the list stays empty and false is returned (the file's overrun flag is set so
// the caller's final check fails too). Every Id must lie in 0..entityLimit - 1.
bool ReadIntArray(IdList& list, DataFile& file, int entityLimit = 16384);
void WriteIntArray(const IdList& list, DataFile& file);

// Appends {id, 255, 0}; an empty list stays empty (run-time additions only extend lists that
// already switch something).
void AddListId(IdList& list, int id);
// Replaces the entry with that id by the last one; the only entry empties the list.
void RemoveListId(IdList& list, int id);
// Every a becomes b and every b becomes a.
void SwapListIds(IdList& list, int a, int b);
// Reverses the bit order of every entry's Bits (for a reversed path).
void ReverseEntryBits(IdList& list);
// Deep copy (dst is freed first).
void IdListCopy(IdList& dst, const IdList& src);
