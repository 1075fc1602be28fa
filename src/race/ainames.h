// AI driver names (data/misc/drv.nam) and the function-key messages (data/misc/fkeys.msg),
// two small user tables kept in files of the magic KDAINM, read once at start-up.
#pragma once

#include <cstdint>

inline constexpr int AI_NAME_COUNT = 20;
inline constexpr int FKEY_COUNT = 32;
inline constexpr int FKEY_BYTES = 64;

// One AI driver (36 bytes in the file).
struct AiNameRecord {
    char Name[24];     // at most 23 characters
    char Plate[8];     // all 8 may be characters
    uint8_t Woman;     // 0 a man, 1 a woman: the kind key of the driver figure
    uint8_t Spare[3];  // kept as read
};

extern AiNameRecord AiNames[AI_NAME_COUNT];

// The 32 function-key messages: F1..F8, Ctrl+F1..F12, Alt+F1..F12, 64 bytes each.
extern char FkeyMessages[FKEY_COUNT][FKEY_BYTES];

// "AI 1".."AI 20", each with its name as plate, all men.
void DefaultAiNames();
// From the file; a missing, foreign, newer or older than version 246 file gives the defaults,
// and the records a short file lacks keep theirs.
void ReadAiNames();
// False when the file cannot be written (the old one then stays).
bool WriteAiNames();
// Index of the first name equal to name without regard to case; 0 when none.
int FindAiName(const char* name);

// From the file: version 250 holds 32 slots, 249 holds 20, 248 holds 16; the defaults fill
// slots 0..23 unless the file is of version 250; any other file is ignored.
void ReadFkeys();
bool WriteFkeys();
