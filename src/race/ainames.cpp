/*
 * Keeps the AI driver table and the function-key messages in two global arrays and moves them
 * between memory and their data files. ReadAiNames lays down the defaults first and then overlays
 * the records the file yields, so a bad file still leaves a usable table. The key messages get
 * defaults only when no current-version file opens. Both writers dump the whole array under the
 * current version, so each reader must take the fields in the same order and sizes.
 */
#include "race/ainames.h"

#include <cstdio>
#include <cstring>

#include "core/datafile.h"
#include "core/strings.h"

AiNameRecord AiNames[AI_NAME_COUNT];
char FkeyMessages[FKEY_COUNT][FKEY_BYTES];

namespace {

const char* const kAiNamesPath = "data/misc/drv.nam";
const char* const kFkeysPath = "data/misc/fkeys.msg";
constexpr int kAiNamesVersion = 247;
constexpr int kAiNamesOldest = 246;
constexpr int kFkeysVersion = 250;
constexpr int kFkeysOldest = 248;

// Indexed by message slot, so entry 20 is Alt+F1; slots 24 to 31 have no default.
const char* const kFkeyDefaults[24] = {
    ":)",
    ":-)",
    "good pass",
    "good race",
    "",
    "",
    "",
    "",  // F1..F8
    ":)",
    "",
    "hi",
    "bye",
    "",
    "",
    "/w pb",
    "/w wr",  // Ctrl+F1..F8
    "/press up",
    "/press down",
    "/press left",
    "/press right",  // Ctrl+F9..F12
    "",
    "",
    "",
    "/exit",  // Alt+F1..F4
};

}  // namespace

void DefaultAiNames()
{
    std::memset(AiNames, 0, sizeof AiNames);
    for (int i = 0; i < AI_NAME_COUNT; ++i) {
        char text[24];
        std::snprintf(text, sizeof text, "AI %d", i + 1);
        CopyTextField(AiNames[i].Name, text, 24);
        // The longest text, "AI 20", takes 6 bytes with its terminator and fits the 8 of the
        // plate.
        std::memcpy(AiNames[i].Plate, text, std::strlen(text) + 1);
    }
}

void ReadAiNames()
{
    DataFile f;
    int version = 0;
    if (!OpenDataFile(f, nullptr, kAiNamesPath, "KDAINM", &version, kAiNamesVersion, false)) {
        DefaultAiNames();
        return;
    }
    if (version < kAiNamesOldest) {
        CloseDataFile(f);
        DefaultAiNames();
        return;
    }
    // Records that a short file or a small count leaves out keep their defaults.
    DefaultAiNames();
    int n = ReadByte(f);
    if (n < 0)
        n = 0;
    if (n > AI_NAME_COUNT)
        n = AI_NAME_COUNT;
    // Skips the three zero bytes WriteAiNames puts after the count; without this each record would
    // start three bytes early.
    ReadByte(f);
    ReadByte(f);
    ReadByte(f);
    for (int i = 0; i < n; ++i) {
        uint8_t rec[36];
        // Goes through a local buffer so that a record cut off midway leaves its default whole.
        ReadBlock(f, rec, 36);
        if (!DataFileOk(f))
            break;  // a short file: the rest keep what they hold
        AiNameRecord& r = AiNames[i];
        std::memcpy(r.Name, rec, 24);
        r.Name[23] = 0;
        std::memcpy(r.Plate, rec + 24, 8);
        r.Woman = rec[32] ? 1 : 0;
        std::memcpy(r.Spare, rec + 33, 3);
    }
    CloseDataFile(f);
}

bool WriteAiNames()
{
    DataFile f;
    if (!CreateDataFile(f, nullptr, kAiNamesPath, "KDAINM", kAiNamesVersion))
        return false;
    WriteByte(f, AI_NAME_COUNT);
    WriteByte(f, 0);
    WriteByte(f, 0);
    WriteByte(f, 0);
    for (const AiNameRecord& r : AiNames) {
        WriteBlock(f, r.Name, 24);
        WriteBlock(f, r.Plate, 8);
        WriteByte(f, r.Woman);
        WriteBlock(f, r.Spare, 3);
    }
    return CloseDataFile(f);
}

// A result of 0 means either a match on the first name or no match at all.
int FindAiName(const char* name)
{
    if (!name)
        return 0;
    for (int i = 0; i < AI_NAME_COUNT; ++i) {
        char text[24];
        std::memcpy(text, AiNames[i].Name, 24);
        text[23] = 0;
        if (EqualNoCase(text, name))
            return i;
    }
    return 0;
}

void ReadFkeys()
{
    DataFile f;
    int version = 0;
    bool open = OpenDataFile(f, nullptr, kFkeysPath, "KDAINM", &version, kFkeysVersion, false);
    if (open && version < kFkeysOldest) {
        CloseDataFile(f);
        open = false;
    }
    // A version 249 file then replaces slots 0 to 19, leaving 20 to 23 at their defaults.
    if (!open || version != kFkeysVersion)
        for (int i = 0; i < 24; ++i)
            CopyTextField(FkeyMessages[i], kFkeyDefaults[i], FKEY_BYTES);
    if (!open)
        return;
    const int slots = version == 250 ? 32 : version == 249 ? 20 : 16;
    for (int i = 0; i < slots; ++i) {
        char text[FKEY_BYTES];
        ReadBlock(f, text, FKEY_BYTES);
        if (!DataFileOk(f))
            break;  // a short file: the rest keep what they hold
        std::memcpy(FkeyMessages[i], text, FKEY_BYTES);
        FkeyMessages[i][FKEY_BYTES - 1] = 0;
    }
    CloseDataFile(f);
}

bool WriteFkeys()
{
    DataFile f;
    if (!CreateDataFile(f, nullptr, kFkeysPath, "KDAINM", kFkeysVersion))
        return false;
    // Writes all 32 slots, the number ReadFkeys expects for version 250.
    for (int i = 0; i < FKEY_COUNT; ++i)
        WriteString(f, FkeyMessages[i], FKEY_BYTES);
    return CloseDataFile(f);
}
