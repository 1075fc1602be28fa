/*
 * Moves the driver options between the global Player record and one binary file per player name.
 * Writing and reading go through the fields in the same order, so a field added to one must be
 * added to the other at the same place, with a version check for older files. Loading works on a
 * copy and replaces Player and the plate in LocalPlayer only once the whole file was read. When an
 * existing file fails to load, its path goes into unreadPath, which saving compares with its own
 * path before it creates anything.
 */
#include "core/profile.h"

#include <cstdio>
#include <cstring>

#include "core/cartable.h"
#include "core/datafile.h"
#include "core/log.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/strings.h"
#include "platform/os/files.h"
#include "platform/os/userlang.h"

PlayerOptions Player;

namespace {

constexpr const char* kMagic = "ZYNPLY";
// A file below this version is refused and kept, not converted.
constexpr int kOldestVersion = 5;
constexpr int kLanguageEnglish = 0x09;

void SetText(char* field, size_t size, const char* text)
{
    // Clearing first leaves no bytes of an earlier, longer text behind the new one; a text that
    // does not fit is cut to size - 1 characters.
    std::memset(field, 0, size);
    std::snprintf(field, size, "%s", text);
}

// A fixed field read as stored, always ending in a 0 (the writer never fills the last byte).
void ReadField(DataFile& f, char* field, int size)
{
    ReadBytes(f, field, size);
    field[size - 1] = 0;
}

// The profile file that exists but could not be read in this run (a later version, a damaged
// or unreadable file), empty when none: it is never overwritten, so nothing in it is lost.
char unreadPath[96];

void KeepUnread(const char* path, const char* why)
{
    std::snprintf(unreadPath, sizeof unreadPath, "%s", path);
    std::fprintf(stderr,
                 "zynorace: profile %s was not read (%s); it is kept as it is and this "
                 "run's changes to it are not saved\n",
                 path, why);
    LogPrintf("Profile %s not read (%s): it will not be overwritten", path, why);
}

}  // namespace

void PlayerDefaults()
{
    PlayerOptions& p = Player;
    std::memset(&p, 0, sizeof p);
    p.driverLook = 32;
    p.gearShiftMode = 1;
    p.autoGearShift = 1;
    p.helpSequential = 1;
    p.helpHSequential = 1;
    p.helpH = 0;
    p.brakeHelp[0] = 1;
    p.brakeHelp[1] = 0;
    // Has to follow the memset, which would zero the three fields set here.
    PlayerLanguageDefaults();
    SetText(p.skin, sizeof p.skin, PLAYER_PRESET_SKIN);
    // The plate is kept outside PlayerOptions, so the memset above does not reach it.
    std::memset(LocalPlayer.plate, 0, sizeof LocalPlayer.plate);
    for (const char* code : {"VLA", "VMA"}) {
        PlayerCarEntry& e = p.cars[CarIndexByCode(code)];
        e.value = -1;
        SetText(e.skin, sizeof e.skin, PLAYER_PRESET_SKIN);
    }
}

void PlayerLanguageDefaults()
{
    uint8_t v = UserDefaultLanguage().primary == kLanguageEnglish ? 0 : 1;
    Player.driverPosition = v;
    Player.speedDisplay = v;
    Player.pressureDisplay = v;
}

bool IsPlayerName(const char* name)
{
    // The file-name test comes first because it also turns away null, which strlen must not get.
    return IsPlainFileName(name, FILE_NAME_NO_RESERVED) &&
           std::strlen(name) <= size_t(PLAYER_NAME_MAX);
}

bool PlayerFilePath(const char* name, char* out, int size)
{
    if (!IsPlayerName(name))
        return false;
    // At most 10 + 23 + 4 = 37 characters. snprintf returns the length the whole path needs, so n
    // >= size means it was cut.
    int n = std::snprintf(out, size_t(size), "data\\misc\\%s.ply", name);
    return n > 0 && n < size;
}

bool SavePlayer()
{
    char path[96];
    if (!PlayerFilePath(LocalPlayer.name, path, sizeof path))
        return false;
    if (unreadPath[0] && std::strcmp(unreadPath, path) == 0)
        return false;
    const PlayerOptions& p = Player;
    DataFile f;
    if (!CreateDataFile(f, nullptr, path, kMagic, PLAYER_FILE_VERSION)) {
        std::fprintf(stderr, "zynorace: could not save the profile %s\n", path);
        return false;
    }
    WriteInt(f, p.reserved);
    WriteInt(f, p.driverLook);
    WriteByte(f, p.controlOption);
    WriteByte(f, p.driverPosition);
    WriteByte(f, p.gearShiftMode);
    WriteByte(f, p.autoGearShift);
    WriteByte(f, p.helpSequential);
    WriteByte(f, p.helpHSequential);
    WriteByte(f, p.helpH);
    // Seven option bytes from offset 16 end at 23; these five bring the brake helps to offset 28.
    for (int i = 0; i < 5; i++)
        WriteByte(f, 0);
    WriteByte(f, p.brakeHelp[0]);
    WriteByte(f, p.brakeHelp[1]);
    WriteByte(f, p.speedDisplay);
    WriteByte(f, p.pressureDisplay);
    WriteBlock(f, p.lessonProgress, LESSON_PROGRESS_SIZE);
    // Both bits are set because both blocks are always written; the reader zeroes a block whose
    // bit is clear.
    WriteInt(f, int32_t(PLAYER_FLAG_CAR_TEXTS | PLAYER_FLAG_LESSONS));
    WriteString(f, p.skin, sizeof p.skin);
    WriteBlock(f, LocalPlayer.plate, sizeof LocalPlayer.plate);
    WriteByte(f, PLAYER_CAR_COUNT);
    for (int i = 0; i < 3; i++)
        WriteByte(f, 0);
    for (const PlayerCarEntry& e : p.cars) {
        WriteInt(f, e.value);
        WriteString(f, e.skin, sizeof e.skin);
        WriteString(f, e.text, sizeof e.text);
    }
    // The single writes are not checked one by one: the result of the close decides whether the
    // save counts.
    if (!CloseDataFile(f)) {
        std::fprintf(stderr, "zynorace: could not save the profile %s\n", path);
        return false;
    }
    return true;
}

bool LoadPlayer(bool useDefaults, Screen* screen)
{
    char path[96] = {};
    DataFile f;
    int version = 0;
    bool named = PlayerFilePath(LocalPlayer.name, path, sizeof path);
    if (named && unreadPath[0] && std::strcmp(unreadPath, path) == 0)
        unreadPath[0] = 0;  // read again: a file put right in the meantime may be saved again
    bool opened =
        named && OpenDataFile(f, screen, path, kMagic, &version, PLAYER_FILE_VERSION, false);
    if (opened && version < kOldestVersion) {
        CloseDataFile(f);
        opened = false;
        KeepUnread(path, "written by a version too old to read");
    } else if (!opened && named && PathExists(path)) {
        // Only a file that exists is guarded. A name without a file is a new player, whose first
        // save must go through.
        KeepUnread(path, f.error ? f.error : "could not be read");
    }
    if (!opened) {
        if (useDefaults)
            PlayerDefaults();
        return false;
    }

    // Read into a copy: a file that ends early changes nothing.
    PlayerOptions p = Player;
    // Read aside like the options, since a failure further down must leave LocalPlayer.plate
    // alone.
    char plate[8];
    p.reserved = ReadInt(f);
    p.driverLook = ReadInt(f);
    p.controlOption = uint8_t(ReadByte(f));
    p.driverPosition = uint8_t(ReadByte(f));
    p.gearShiftMode = uint8_t(ReadByte(f));
    p.autoGearShift = uint8_t(ReadByte(f));
    p.helpSequential = uint8_t(ReadByte(f));
    p.helpHSequential = uint8_t(ReadByte(f));
    p.helpH = uint8_t(ReadByte(f));
    for (int i = 0; i < 5; i++)
        ReadByte(f);
    if (version < 7) {
        p.helpSequential = 1;
        p.helpHSequential = 1;
        p.helpH = 0;
    }
    p.brakeHelp[0] = uint8_t(ReadByte(f));
    p.brakeHelp[1] = uint8_t(ReadByte(f));
    p.speedDisplay = uint8_t(ReadByte(f));
    p.pressureDisplay = uint8_t(ReadByte(f));
    ReadBytes(f, p.lessonProgress, LESSON_PROGRESS_SIZE);
    // Version 5 has no flag word, and reading one would swallow the first four bytes of the skin
    // text. Its flags count as 0, so lesson progress and car texts are cleared.
    uint32_t flags = version >= 6 ? uint32_t(ReadInt(f)) : 0;
    if (!(flags & PLAYER_FLAG_LESSONS))
        std::memset(p.lessonProgress, 0, sizeof p.lessonProgress);
    ReadField(f, p.skin, sizeof p.skin);
    ReadBytes(f, plate, sizeof plate);
    int count = ReadByte(f);
    for (int i = 0; i < 3; i++)
        ReadByte(f);
    // Each entry takes 20 bytes, 52 from version 6 on; the count is checked against the data
    // before anything is read.
    size_t entryBytes = version >= 6 ? 52 : 20;
    // Twenty entries need 1040 bytes from version 6 on and 400 in version 5.
    if (count < 0 || size_t(count) * entryBytes > DataFileRemaining(f)) {
        CloseDataFile(f);
        KeepUnread(path, "its car entries run past its end");
        if (useDefaults)
            PlayerDefaults();
        return false;
    }
    for (int i = 0; i < count; i++) {
        PlayerCarEntry e{};
        e.value = ReadInt(f);
        ReadField(f, e.skin, sizeof e.skin);
        if (version >= 6)
            ReadField(f, e.text, sizeof e.text);
        if (!(flags & PLAYER_FLAG_CAR_TEXTS))
            std::memset(e.text, 0, sizeof e.text);
        // Entries past the twentieth are read and dropped. If the file has fewer, the remaining
        // cars keep what the copy took from Player.
        if (i < PLAYER_CAR_COUNT)
            p.cars[i] = e;
    }
    // One check after the last read covers all of them; it has to come before the close.
    bool ok = DataFileOk(f);
    CloseDataFile(f);
    if (!ok) {
        KeepUnread(path, "it ends early");
        if (useDefaults)
            PlayerDefaults();
        return false;
    }
    // Nothing can fail from here on, so options and plate change together.
    Player = p;
    std::memcpy(LocalPlayer.plate, plate, sizeof plate);
    return true;
}

// The result points into Player itself: writing through it changes what SavePlayer stores, and a
// later load or PlayerDefaults changes what it shows.
PlayerCarEntry* SelectedPlayerCarEntry()
{
    int i = CarIndexByName(Cfg.selectedCar);
    return i >= 0 ? &Player.cars[i] : nullptr;
}

PlayerCarEntry* PlayerCarEntryByCode(const char* code)
{
    int i = CarIndexByCode(code);
    return i >= 0 ? &Player.cars[i] : nullptr;
}

// Leaves the text alone; together with ClearPlayerCarEntryTail it zeroes the whole entry. The
// entry must not be null, which both lookups above can return.
void ClearPlayerCarEntry(PlayerCarEntry* entry)
{
    entry->value = 0;
    std::memset(entry->skin, 0, sizeof entry->skin);
}

void ClearPlayerCarEntryTail(PlayerCarEntry* entry)
{
    std::memset(entry->text, 0, sizeof entry->text);
}
