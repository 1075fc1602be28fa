// Single-player replay files: recorder, saved names and reader (layout in REPLAYFILE.md).
#include "replay/sprfile.h"
#include "race/carrace.h"

#include <cstdio>
#include <cstring>

#include "core/byteorder.h"
#include "core/cartable.h"
#include "core/checksum.h"
#include "core/strings.h"
#include "core/tracktable.h"
#include "physics/car.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "race/joinrecord.h"
#include "race/packettypes.h"
#include "race/pitwork.h"
#include "track/layout.h"

// Writes a race to a temporary replay file while it runs, gives that file a lasting name, and
// plays such files back frame by frame. A fixed header, player records and a layout come first,
// then a stream of records stamped with their step. The recorder is the one global SprRec: after
// it is started, each step appends records, and each check goes back to fill in header parts first
// written as zeros. A reader holds the file in memory; it must be opened, then have its header
// read, before frames are played or counted, and it keeps one record head read ahead.
SprRecorder SprRec;
// SprStartRecording refuses to record while this is below SPR_SUB_VERSION; the file itself is
// stamped with the constant, not with this variable.
int SprSubVersion = SPR_SUB_VERSION;

namespace {

constexpr uint64_t SPR_MAX_FILE_BYTES = 512u << 20;  // far above an hours-long 32-car race

// Packets a recording holds that have no name among the race's packet types.
constexpr uint8_t kPktSetupAdjust = 69;  // brake balance and anti-roll changed while driving
constexpr uint8_t kPktRaceMessage = 73;  // race-control message
constexpr uint8_t kPktCamera = 81;       // the driver's camera
constexpr uint8_t kActionClearMessage = 12;
constexpr uint8_t kPenaltyByAdmin = 1;  // penalty reason: given by an administrator
constexpr int kMaxTextPacket = 100;     // a typed message packet, its text included

// Four bytes open a record, and only the low 16 bits of the step are kept: step 65540 is stored as
// 4. The reader compares those same bits, so records must be written in step order and less than
// 65536 steps apart. The checks written every 256 steps keep the gaps that short.
void WriteRecordHead(DataFile& f, int32_t frame, int kind, int arg)
{
    WriteWord(f, int(uint32_t(frame) & 0xFFFF));
    WriteByte(f, kind);
    WriteByte(f, arg);
}

// Minutes, seconds and hundredths of a time in hundredths, as the header's 4-byte time.
void PutLapTime(uint8_t* p, uint32_t hundredths)
{
    // 7534 hundredths become 1, 15 and 34. Only the minutes can outgrow their byte, so they alone
    // are clamped.
    const uint32_t minutes = hundredths / 6000;
    p[0] = uint8_t(minutes > 255 ? 255 : minutes);
    p[1] = uint8_t(hundredths / 100 % 60);
    p[2] = uint8_t(hundredths % 100);
    p[3] = 0;
}

// Undoes PutLapTime for times below 256 minutes: 1, 15, 34 gives 6000 + 1500 + 34 = 7534. The
// fourth byte is not read.
int32_t GetLapTime(const uint8_t* p)
{
    return int32_t(p[0]) * 6000 + int32_t(p[1]) * 100 + int32_t(p[2]);
}

// The slot of the local human, or -1 when there is none. If several slots match, the last one
// wins.
int DriverSlot(const RaceRecord& record)
{
    int driver = -1;
    for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS; ++i)
        if (record.Slots[i].Join.Type == PLAYER_LOCAL_HUMAN)
            driver = i;
    return driver;
}

// n is the size of the buffer with its terminator, so at most n - 1 characters are kept. A null
// text is copied as an empty one.
void CopyText(char* out, int n, const char* text)
{
    std::snprintf(out, size_t(n), "%s", text ? text : "");
}

// Bytes 64..199 in their final form.
void BuildHeaderTail(const SprRecorder& rec, const RaceRecord& record, int32_t frameCount,
                     uint8_t out[136])
{
    // Offsets into out are file offsets less 64: the frame count at 92 here is byte 156 of the
    // file, where SprReadInfo picks it up. Fields not set below stay zero, among them the last
    // four bytes, which SprReadHeader reads and drops.
    std::memset(out, 0, 136);
    const int driver = DriverSlot(record);
    const PlayerSlot* slot = driver >= 0 ? &record.Slots[driver] : nullptr;
    // The session's user name comes first, then the name in the driver's slot, then an empty one
    // when no slot is a local human.
    const char* name = !rec.Info.UserName.empty() ? rec.Info.UserName.c_str()
                       : slot                     ? slot->Join.Name
                                                  : "";
    char text[32];
    StripColourCodes(text, name, 31, 0);
    text[31] = 0;
    std::memcpy(out, text, 32);
    if (slot)
        std::memcpy(out + 32, slot->Look.CarName, 31);
    out[64] = uint8_t(record.TrackConfig);
    out[65] = uint8_t(record.TrackReversed);
    out[66] = uint8_t(record.LightScheme);
    // The player records behind the header are the ones written at the start.
    out[67] = uint8_t(rec.Players);
    PutLe16(out + 68, slot ? slot->Join.Flags : 0);
    // 18 bytes of lap summary: a flag, a count and room for four 4-byte times, ending where the
    // host flags start at 88.
    uint8_t* lap = out + 70;
    if (record.HotLapMode) {
        const BestHotLap& best = record.BestLap;
        // Clamped to 0..4, since a fifth time would run into the host flags.
        const int n = best.Timings < 0 ? 0 : best.Timings > 4 ? 4 : best.Timings;
        lap[0] = n > 0 ? 1 : 0;
        lap[1] = uint8_t(n);
        for (int i = 0; i < n; ++i)
            PutLapTime(lap + 2 + 4 * i, best.Times[i]);
    } else if (slot && slot->Car && RaceOf(slot->Car).BestLap >= 0) {
        // Outside hot lap mode the flag byte stays 0 and the count byte alone marks that a best
        // lap follows; SprReadHeader tests that byte.
        lap[1] = 1;
        PutLapTime(lap + 2, uint32_t(RaceOf(slot->Car).BestLap));
    }
    PutLe32(out + 88, rec.Info.HostFlags);
    PutLe32(out + 92, uint32_t(frameCount));
    std::memcpy(out + 96, rec.Info.Nickname.c_str(),
                rec.Info.Nickname.size() < 31 ? rec.Info.Nickname.size() : 31);
    // A check word other than zero also tells the reader that the header was completed and the
    // setups are enciphered.
    PutLe32(out + 128, rec.CheckWord);
}

// The block has the same size however many skins are in use, so CompleteHeader can write it again
// in place without moving what follows. Skins beyond SPR_MAX_SKINS are left out.
void WriteSkins(DataFile& f, const RaceRecord& record)
{
    SkinInUse list[SKIN_LIST_SIZE];
    const int count = SkinsInUse(record, list);
    uint8_t block[SPR_MAX_SKINS * SPR_SKIN_BYTES] = {};
    // Only the name's own characters: the bytes after it stay zero whatever the list held.
    for (int i = 0; i < count && i < SPR_MAX_SKINS; ++i)
        std::memcpy(block + i * SPR_SKIN_BYTES, list[i].Name,
                    strnlen(list[i].Name, SPR_SKIN_BYTES - 1));
    WriteBlock(f, block, sizeof block);
}

// Writes a zero word, the random seed and three coordinates for each player. The count is the one
// fixed at the start of the recording, not the current one, so a later rewrite covers exactly the
// same bytes.
void WriteStartList(DataFile& f, const SprRecorder& rec, const RaceRecord& record)
{
    WriteInt(f, 0);
    WriteInt(f, record.RandomSeed);
    for (int i = 0; i < rec.Players; ++i) {
        WriteInt(f, rec.Info.StartPositions[i].x);
        WriteInt(f, rec.Info.StartPositions[i].y);
        WriteInt(f, rec.Info.StartPositions[i].z);
    }
}

// 48 bytes: 16 of skin name and eight colours of 4 bytes. In CompleteHeader it follows the slot's
// cipher pass directly, so it relies on the file position that pass leaves.
void WriteColour(DataFile& f, const CarColourRecord& colour)
{
    WriteBlock(f, colour.skin, 16);
    for (int i = 0; i < 8; ++i)
        WriteBlock(f, colour.colours[i], 4);
}

// Rewrites bytes 64 up to the end of the player records in their final form; the file
// position is kept.
void CompleteHeader(SprRecorder& rec, const RaceRecord& record, int32_t frameCount)
{
    FILE* fp = rec.File.file;
    if (!fp)
        return;
    // The place where the next record goes. It is taken before any seek and restored at the end,
    // or later records would overwrite the header.
    const long end = std::ftell(fp);
    if (end < 0 || std::fseek(fp, 64, SEEK_SET) != 0) {
        rec.File.writeFailed = true;
        return;
    }
    uint8_t tail[136];
    BuildHeaderTail(rec, record, frameCount, tail);
    WriteBlock(rec.File, tail, sizeof tail);
    WriteSkins(rec.File, record);
    WriteStartList(rec.File, rec, record);
    for (int i = 0; i < rec.Players; ++i) {
        PlayerSlot& slot = const_cast<PlayerSlot&>(record.Slots[i]);
        // Each player record is rewritten from its byte 92 on; the first 92 bytes stay as they
        // were written at the start.
        const long at = rec.PlayersAt + long(i) * PLAYER_RECORD_BYTES + 92;
        if (std::fseek(fp, at, SEEK_SET) != 0) {
            rec.File.writeFailed = true;
            break;
        }
        PlayerSlotWrite(slot, rec.File, PLAYER_WRITE_CIPHER_PASS, rec.Key);
        WriteColour(rec.File, slot.Look.Colour);
    }
    if (std::fseek(fp, end, SEEK_SET) != 0)
        rec.File.writeFailed = true;
}

}  // namespace

// Covers bytes 8 to 63 of the head, with the race's seed as the starting value; the magic and the
// version before them are left out. A result of 0 is turned into 1, because a stored 0 means that
// the header was never completed.
uint32_t SprCheckWord(const uint8_t head[64], int32_t seed)
{
    const uint32_t word = CrcBytes(uint32_t(seed), head + 8, 56);
    return word ? word : 1;
}

// Each word is chained from the one before it. The inputs are all stored in the header, so
// SprReadHeader derives the same key from the file; a change to the order or the inputs makes the
// setups in existing replays unreadable.
void SprSetupKey(uint32_t checkWord, const uint8_t trackCode[4], int32_t seed, uint32_t key[4])
{
    key[0] = checkWord;
    key[1] = CrcDword(checkWord, GetLe32(trackCode));
    key[2] = CrcDword(key[1], uint32_t(seed));
    key[3] = CrcDword(key[2], 0x5250535Au);
}

void SprTrackCode(const RaceRecord& record, char out[8])
{
    const int venue = TrackIndex(record.Track);
    const char* code = venue >= 0 ? TrackTable[venue].code : "??";
    std::snprintf(out, 8, "%c%c%d%s", code[0], code[1], int(uint32_t(record.TrackConfig) % 100),
                  record.TrackReversed ? "R" : "");
}

// Decides by packet type and length whether a recorded packet may be played. Most types must have
// one exact length, and a type not listed is refused. With checkedLap set, pit work and
// administrator penalties are refused as well.
bool SprPacketAllowed(int kind, const uint8_t* p, int n, bool checkedLap)
{
    if (!p || n < 1)
        return false;
    if (kind == SPR_TEXT)
        return p[0] == PKT_TEXT && n >= 4 && n <= kMaxTextPacket;
    if (kind != SPR_PACKET)
        return false;
    switch (p[0]) {
    case PKT_PIT_SETTINGS: return n == 8;
    case kPktSetupAdjust: return n == 16;
    case kPktCamera: return n == 4;
    case kPktRaceMessage: return n == 68;
    // Clearing a race-control message is the only race action a recording holds.
    case PKT_RACE_ACTION: return n == 4 && p[1] == kActionClearMessage;
    case PKT_PIT_STOP: return n == 4 && !checkedLap;
    case PKT_PIT_START: return n == 12 && !checkedLap;
    case PKT_PIT_SETUP: return n == PIT_SETUP_PACKET_BYTES && !checkedLap;
    // An administrator's penalty; the rules' own penalties are made again on playback.
    case PKT_PENALTY: return n == 4 && p[3] == kPenaltyByAdmin && !checkedLap;
    default: return false;
    }
}

// --- Recording ---

bool SprStartRecording(RaceRecord& record, const SprSessionInfo& info, std::string* error)
{
    // Ends a recording still running, so that its file is closed. Opening the temporary path below
    // then empties that file, so an earlier recording has to be saved before this call.
    if (SprRec.Recording)
        SprFinish(record);
    if (SprSubVersion < SPR_SUB_VERSION)
        return false;
    MakeFolder("data");
    MakeFolder(SPR_FOLDER);
    SprRecorder& rec = SprRec;
    rec.File = DataFile{};
    // Opened for update, since the header is written again in place while records are being
    // appended.
    rec.File.file = OpenFile(SPR_TEMP_PATH, "w+b");
    if (!rec.File.file) {
        if (error)
            *error = "Could not create SPR file";
        return false;
    }
    rec.Info = info;
    // The length of a replay is StepCount less this, so step 0 counts as its start.
    rec.StartStep = 0;
    // Fixed for the whole recording: the start list, the player records and PlayersAt all depend
    // on it, even if PlayerCount changes later.
    rec.Players = record.PlayerCount < 0             ? 0
                  : record.PlayerCount > MAX_PLAYERS ? MAX_PLAYERS
                                                     : record.PlayerCount;

    uint8_t* h = rec.Head;
    std::memset(h, 0, 64);
    std::memcpy(h, SPR_MAGIC, 6);
    // High byte first, as SprReadInfo puts it together again.
    h[6] = uint8_t(SPR_VERSION >> 8);
    h[7] = uint8_t(SPR_VERSION);
    h[8] = SPR_SUB_VERSION;
    h[9] = uint8_t(info.MaxPlayers);
    h[10] = uint8_t(record.StartDelay);
    h[11] = info.Qualifying ? record.QualMinutes : 0;
    h[12] = record.LapsCode;
    h[13] = record.SkillLevel;
    h[14] = record.WindLevel;
    h[15] = record.HotLapMode ? 1 : 0;
    // A version text of eight characters fills the field and has no terminator.
    std::memcpy(h + 16, info.ProgramVersion.c_str(),
                info.ProgramVersion.size() < 8 ? info.ProgramVersion.size() : 8);
    char code[8];
    SprTrackCode(record, code);
    // Only four bytes are kept here, so a code such as AB12R is stored as AB12.
    std::memcpy(h + 24, code, std::strlen(code) < 4 ? std::strlen(code) : 4);
    if (record.HotLapMode && rec.Players > 0 && record.Slots[0].Car) {
        h[28] = record.Slots[0].Car->HandicapMass;
        h[29] = record.Slots[0].Car->HandicapIntake;
    }
    std::memcpy(h + 32, record.Track, 31);
    // Has to come after the last change to the head, because the check word covers bytes 8 to 63
    // and the key takes the track code from byte 24.
    rec.CheckWord = SprCheckWord(h, record.RandomSeed);
    SprSetupKey(rec.CheckWord, h + 24, record.RandomSeed, rec.Key);

    WriteBlock(rec.File, h, 64);
    // The tail is not known yet. Until the first check fills it in, the check word in the file is
    // zero and the setup blocks are written as zeros to match.
    uint8_t zeros[136] = {};
    WriteBlock(rec.File, zeros, sizeof zeros);
    WriteSkins(rec.File, record);
    WriteStartList(rec.File, rec, record);
    // CompleteHeader seeks from this offset, so it must equal the position reached after the start
    // list.
    rec.PlayersAt = SPR_HEADER_BYTES + SPR_START_BYTES * rec.Players;
    for (int i = 0; i < rec.Players; ++i)
        PlayerSlotWrite(record.Slots[i], rec.File, PLAYER_WRITE_ZERO, rec.Key);
    WriteLayout(rec.File);
    rec.Recording = true;
    return true;
}

// Collects the control words that differ from the slot's last recorded ones and updates those, so
// a second call with the same inputs returns 0. Each entry is a count byte, the word's index and
// its value, low byte first; only the first entry carries the count. If words 0 and 3 changed, the
// entries begin 2, 0 and 0, 3, and the result is 2. With no change, out is left untouched.
int SprControlChanges(PlayerSlot& slot, const uint16_t inputs[SPR_CONTROL_WORDS],
                      uint8_t out[SPR_CONTROL_WORDS * 4])
{
    int n = 0;
    for (int c = 0; c < SPR_CONTROL_WORDS; ++c) {
        if (inputs[c] == slot.LastControls[c])
            continue;
        slot.LastControls[c] = inputs[c];
        uint8_t* e = out + 4 * n;
        e[0] = 0;
        e[1] = uint8_t(c);
        PutLe16(e + 2, inputs[c]);
        ++n;
    }
    if (n > 0)
        out[0] = uint8_t(n);
    return n;
}

// The record head holds the player, not the number of entries: SprPlayFrame learns that from the
// first byte of entries, which must therefore equal count. Counts outside 1 to SPR_CONTROL_WORDS
// write nothing.
void SprWriteControls(const uint8_t* entries, int count, int playerIndex, int32_t step)
{
    if (!SprRec.Recording || count <= 0 || count > SPR_CONTROL_WORDS)
        return;
    WriteRecordHead(SprRec.File, step, SPR_CONTROLS, playerIndex);
    WriteBlock(SprRec.File, entries, 4 * count);
}

// Stores the race's checksum for playback to compare, then brings the header up to date and
// flushes. If the game ends without SprFinish, the file then still has a complete header, with the
// length reached at the last check.
void SprWriteCheck(const RaceRecord& record)
{
    if (!SprRec.Recording)
        return;
    WriteRecordHead(SprRec.File, record.StepCount, SPR_CHECK, 0);
    WriteInt(SprRec.File, int32_t(RaceChecksum(record)));
    CompleteHeader(SprRec, record, record.StepCount - SprRec.StartStep);
    if (SprRec.File.file && std::fflush(SprRec.File.file) != 0)
        SprRec.File.writeFailed = true;
}

namespace {

// The length goes into the one-byte argument of the record head, so packets of 1 to 255 bytes are
// taken and others are refused. False also when nothing is being recorded.
bool WritePacketRecord(int kind, const uint8_t* packet, int length, int32_t step)
{
    if (!SprRec.Recording)
        return false;
    if (length <= 0 || length > 255)
        return false;
    WriteRecordHead(SprRec.File, step, kind, length);
    WriteBlock(SprRec.File, packet, length);
    return true;
}

}  // namespace

// Packets and typed messages share one layout and differ in kind, which lets playback hand them to
// separate hooks.
bool SprWriteGamePacket(const uint8_t* packet, int length, int32_t step)
{
    return WritePacketRecord(SPR_PACKET, packet, length, step);
}

bool SprWriteText(const uint8_t* packet, int length, int32_t step)
{
    return WritePacketRecord(SPR_TEXT, packet, length, step);
}

// Meant to run once for each step. Controls are written before the check of the same step, so
// playback has set the inputs by the time it compares checksums; swapping the two would change
// what the checksum is compared against if it depends on them.
void SprRecordStep(RaceRecord& record)
{
    if (!SprRec.Recording)
        return;
    for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS; ++i) {
        PlayerSlot& slot = record.Slots[i];
        if (!slot.Car)
            continue;
        uint8_t entries[SPR_CONTROL_WORDS * 4];
        const int n = SprControlChanges(slot, slot.Car->CarInputs, entries);
        SprWriteControls(entries, n, i, record.StepCount);
    }
    // True at steps 0, 256, 512 and so on, so the header is completed for the first time at step 0
    // if that step is recorded.
    if ((record.StepCount & 0xFF) == 0)
        SprWriteCheck(record);
}

// Writes the end record, completes the header and closes the file, which keeps its temporary name
// until SprSaveAs renames it. The result is whether closing reported success; it is false when
// nothing was being recorded.
bool SprFinish(const RaceRecord& record)
{
    SprRecorder& rec = SprRec;
    if (!rec.Recording)
        return false;
    rec.Recording = false;
    const int32_t frames = record.StepCount - rec.StartStep;
    WriteRecordHead(rec.File, record.StepCount, SPR_END, 0);
    CompleteHeader(rec, record, frames);
    return CloseDataFile(rec.File);
}

// --- Saved names ---

bool SprPath(const char* name, std::string* path)
{
    // Cleared first, so a refused name leaves an empty path.
    path->clear();
    if (!IsPlainFileName(name, FILE_NAME_NO_RESERVED) || std::strlen(name) >= SPR_NAME_MAX)
        return false;
    *path = std::string(SPR_FOLDER) + "\\" + name + ".spr";
    return true;
}

// Moves the temporary recording to a free name in the replay folder. Without overwrite a taken
// name gets a number: lap, then lap_2, then lap_3. With overwrite the existing file is deleted and
// no number is added. savedName is set only on success, message in both cases.
bool SprSaveAs(const char* name, bool overwrite, std::string* message, std::string* savedName)
{
    auto fail = [&](const char* why) {
        if (message)
            *message = std::string("Could not rename SPR - ") + why;
        return false;
    };
    std::string clean;
    for (const char* p = name ? name : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Control characters, DEL and characters that have an escape letter are dropped from the
        // name instead of causing a refusal.
        if (c >= 32 && c != 127 && !EscapeLetterOf(char(c)))
            clean += char(c);
    }
    if (!IsRegularFile(SPR_TEMP_PATH))
        return fail("Not found");
    std::string path;
    std::string candidate;
    for (int number = 1;; ++number) {
        candidate = number == 1 ? clean : clean + "_" + std::to_string(number);
        // Also ends the search for a free number, since the suffix grows until the name reaches
        // the limit.
        if (candidate.size() >= SPR_NAME_MAX)
            return fail("Name is too long");
        if (!SprPath(candidate.c_str(), &path))
            return fail("Invalid characters");
        if (!PathExists(path.c_str()))
            break;
        if (overwrite) {
            if (!DeleteFile(path.c_str()))
                return fail("Access denied");
            break;
        }
    }
    // After a failed rename, the temporary file still being there means that the target was the
    // obstacle; otherwise the source had gone.
    if (!RenameFile(SPR_TEMP_PATH, path.c_str()))
        return fail(IsRegularFile(SPR_TEMP_PATH) ? "Access denied" : "Not found");
    if (message)
        *message = "Saved SP replay - " + candidate;
    if (savedName)
        *savedName = candidate;
    return true;
}

// Joins name, track code, car code and a result with underscores. The result is a hot lap's time
// or, failing that, the driver's status text; parts that are not known are left out. Empty when no
// slot is a local human.
std::string SprAutoSaveName(const RaceRecord& record, const char* userName)
{
    const int driver = DriverSlot(record);
    if (driver < 0)
        return "";
    const PlayerSlot& slot = record.Slots[driver];
    char text[32];
    // The user name serves hot laps only; a race is named after the driver's slot. Either is cut
    // to 24 characters.
    if (userName && userName[0] && record.HotLapMode) {
        CopyText(text, 25, userName);
    } else {
        StripColourCodes(text, slot.Join.Name, 24, 0);
        text[24] = 0;
    }
    char code[8];
    SprTrackCode(record, code);
    std::string name = std::string(text) + "_" + code;
    const int car = CarIndexByName(slot.Look.CarName);
    if (car >= 0)
        name += std::string("_") + CarModelTable[car].code;
    const BestHotLap& best = record.BestLap;
    if (record.HotLapMode && best.Timings > 0) {
        // The last filled entry of the list. A value of 7534 is written as _11534: one minute, 15
        // seconds, 34 hundredths.
        const uint32_t t = best.Times[(best.Timings > 4 ? 4 : best.Timings) - 1];
        char time[24];
        std::snprintf(time, sizeof time, "_%u%02u%02u", t / 6000, t / 100 % 60, t % 100);
        name += time;
    } else if (slot.Car && RaceOf(slot.Car).StatusText[0]) {
        char status[40];
        CopyText(status, sizeof status, RaceOf(slot.Car).StatusText);
        AddCodePagePrefix(status, sizeof status, RaceOf(slot.Car).StatusCodePage);
        name += std::string("_") + status;
    }
    return name;
}

// Never overwrites: a name already taken gets a number from SprSaveAs.
bool SprAutoSave(const RaceRecord& record, const char* userName, std::string* message,
                 std::string* savedName)
{
    return SprSaveAs(SprAutoSaveName(record, userName).c_str(), false, message, savedName);
}

// True only when the replay was also saved under an automatic name. False covers no recording, a
// failed write, a replay that is too short, a setting other than 2 and watching only; in the last
// three the message is left as it was, and the temporary file can still be saved by hand.
bool SprStopRecording(const RaceRecord& record, int autoSaveSetting, bool watchOnly,
                      const char* userName, std::string* message, std::string* savedName)
{
    const bool wasRecording = SprRec.Recording;
    const bool written = SprFinish(record);
    if (!wasRecording)
        return false;
    if (!written) {
        // The temporary file stays for the user to look at; a broken file is not kept by name.
        if (message)
            *message = "Could not write SPR file";
        return false;
    }
    if (record.StepCount - SprRec.StartStep < SPR_AUTO_SAVE_STEPS || autoSaveSetting != 2 ||
        watchOnly)
        return false;
    return SprAutoSave(record, userName, message, savedName);
}

// --- Reading ---

namespace {

// Closes the reader and returns false, so that callers can refuse in one statement. A refused
// reader has to be opened again before use.
bool Refuse(SprReader& reader, std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    SprClose(reader);
    return false;
}

// Checks magic, version and sub-version, which take the first nine bytes, and marks the reader
// open. Files newer than this code are reported apart from those too old for it.
bool CheckFrame(SprReader& reader, std::string* error)
{
    std::string why;
    if (reader.Image.size() < 9 || std::memcmp(reader.Image.data(), SPR_MAGIC, 6) != 0)
        return Refuse(reader, error, "File failed header check :");
    int version = 0;
    // The file reads straight from Image, so Image must not change while the reader is in use.
    SetMemoryImage(reader.File, reader.Image.data(), reader.Image.size(), &version);
    reader.Header = SprHeader{};
    reader.Header.Version = version;
    if (version > SPR_VERSION)
        return Refuse(reader, error, "File was created by a later version :");
    const int sub = ReadByte(reader.File);
    reader.Header.SubVersion = sub;
    if (sub > SPR_SUB_VERSION)
        return Refuse(reader, error, "Replay was made with a later version");
    if (sub < SPR_OLDEST_SUB_VERSION || version < SPR_OLDEST_VERSION)
        return Refuse(reader, error, "Obsolete replay");
    reader.Open = true;
    return true;
}

// Reads the next record head; past the end of the data the replay has no end record.
void ReadNextHead(SprReader& reader)
{
    if (DataFileRemaining(reader.File) < 4) {
        // A stored end record leaves this false, which is how SprPlayFrame tells a finished replay
        // from one cut off.
        reader.AtEnd = true;
        reader.NextKind = SPR_END;
        reader.NextArg = 255;
        return;
    }
    reader.NextFrame = uint16_t(ReadWord(reader.File));
    reader.NextKind = uint8_t(ReadByte(reader.File));
    reader.NextArg = uint8_t(ReadByte(reader.File));
}

// Reads all n bytes, then gives up the last one for a terminator, as text from a file may lack it.
void Fixed(DataFile& f, char* out, int n)
{
    ReadBytes(f, out, n);
    out[n - 1] = 0;
}

}  // namespace

// Names from the file end up in error messages, so each byte outside printable ASCII is shown as a
// question mark.
std::string SprShownName(const char* name)
{
    std::string out;
    for (const char* p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        out += c >= 32 && c < 127 ? char(c) : '?';
    }
    return out;
}

namespace {

}  // namespace

// Reads the first 160 bytes only, without loading the replay. Returns null on success, otherwise
// the message, with ErrorKind telling a file that cannot be used from one refused for its age or
// sub-version.
const char* SprReadInfo(const char* name, ReplayInfo* info)
{
    std::memset(info, 0, sizeof *info);
    constexpr size_t kHeadBytes = 160;  // up to the frame count
    std::string path;
    FILE* fp = name && SprPath(name, &path) ? OpenFile(path.c_str(), "rb") : nullptr;
    uint8_t h[kHeadBytes] = {};
    const size_t got = fp ? std::fread(h, 1, sizeof h, fp) : 0;
    if (fp)
        std::fclose(fp);
    // Set ahead of the checks it covers: a missing file, a wrong magic, a later version and a
    // short header all return with this kind.
    info->ErrorKind = REPLAY_INFO_CANNOT_OPEN;
    if (!fp)
        return "Could not open file :";
    const int version = h[6] << 8 | h[7];
    if (got < 8 || std::memcmp(h, SPR_MAGIC, 6) != 0)
        return "File failed header check :";
    if (version > SPR_VERSION)
        return "File was created by a later version :";
    // A header cut short reads as one that fails its check.
    if (got < kHeadBytes)
        return "File failed header check :";
    info->ErrorKind = REPLAY_INFO_REFUSED;
    const int sub = h[8];
    if (sub > SPR_SUB_VERSION)
        return "Replay was made with a later version";
    if (sub < SPR_OLDEST_SUB_VERSION || version < SPR_OLDEST_VERSION)
        return "Obsolete replay";
    info->LapsCode = h[12];
    info->Wind = h[14];
    info->HotLap = h[15];
    // Below sub-version 13 only hot laps are accepted; SprReadHeader applies the same rule.
    if (!info->HotLap && sub < 13)
        return "Obsolete replay";
    info->ErrorKind = REPLAY_INFO_OK;
    std::memcpy(info->Version, h + 16, 8);
    std::memcpy(info->TrackCode, h + 24, 4);
    std::memcpy(info->Header4, h + 28, 4);
    std::memcpy(info->Track, h + 32, 31);
    // From here on the offsets are those of BuildHeaderTail plus 64.
    info->Config = h[128];
    info->Reversed = h[129];
    info->LightScheme = h[130];
    info->Players = h[131];
    info->FrameCount = GetLeI32(h + 156);
    return nullptr;
}

// Copies the data, so the caller's buffer may go once this returns.
bool SprOpenImage(SprReader& reader, const void* data, size_t length, std::string* error)
{
    SprClose(reader);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    reader.Image.assign(bytes, bytes + length);
    return CheckFrame(reader, error);
}

// Loads the whole file into memory, up to SPR_MAX_FILE_BYTES. The name goes through SprPath, so it
// is a plain name without folder or extension.
bool SprOpen(SprReader& reader, const char* name, std::string* error)
{
    SprClose(reader);
    std::string path;
    if (!SprPath(name, &path))
        return Refuse(reader, error, "Could not open file :");
    std::string data;
    if (!ReadFileBounded(path.c_str(), SPR_MAX_FILE_BYTES, &data))
        return Refuse(reader, error, "Could not open file :");
    reader.Image.assign(data.begin(), data.end());
    return CheckFrame(reader, error);
}

// Call once after a successful open, since it reads on from just behind the sub-version. It checks
// the header, then fills the slots, and sets the session's fields last. A refusal closes the
// reader; slots already read stay changed, while the track and session fields keep their old
// values.
bool SprReadHeader(SprReader& reader, RaceRecord& record, bool addLayout, std::string* error)
{
    if (!reader.Open)
        return Refuse(reader, error, "No replay open");
    DataFile& f = reader.File;
    SprHeader& h = reader.Header;
    uint8_t head[64] = {};
    std::memcpy(head, reader.Image.data(), reader.Image.size() < 64 ? reader.Image.size() : 64);
    h.MaxPlayers = ReadByte(f);
    h.StartDelay = ReadByte(f);
    h.QualMinutes = ReadByte(f);
    h.LapsCode = ReadByte(f);
    h.SkillLevel = ReadByte(f);
    h.Wind = ReadByte(f);
    h.HotLap = ReadByte(f);
    ReadBytes(f, h.ProgramVersion, 8);
    ReadBytes(f, h.TrackCode, 4);
    ReadBytes(f, h.Handicap, 4);
    Fixed(f, h.Track, 32);
    Fixed(f, h.Driver, 32);
    Fixed(f, h.CarName, 32);
    h.Config = ReadByte(f);
    h.Reversed = ReadByte(f);
    h.LightScheme = ReadByte(f);
    h.Players = ReadByte(f);
    h.DriverFlags = uint16_t(ReadWord(f));
    ReadBytes(f, h.LapSummary, 18);
    h.HostFlags = uint32_t(ReadInt(f));
    h.FrameCount = ReadInt(f);
    Fixed(f, h.Nickname, 32);
    h.CheckWord = uint32_t(ReadInt(f));
    // The unused word that ends the tail.
    ReadInt(f);
    char skins[SPR_MAX_SKINS][SPR_SKIN_BYTES];
    ReadBytes(f, skins, sizeof skins);
    ReadInt(f);
    h.Seed = ReadInt(f);
    // One test for all the reads above: running past the end marks the file, and none of the
    // values has been used yet.
    if (!DataFileOk(f))
        return Refuse(reader, error, "Unexpected end of file");

    if (h.SubVersion < 13 && !h.HotLap)
        return Refuse(reader, error, "Obsolete replay");
    const int venue = TrackIndex(h.Track);
    if (venue < 0)
        return Refuse(reader, error, "Unknown track : " + SprShownName(h.Track));
    // Configurations count from 1, as the loaded world numbers them.
    if (!TrackLayoutValid(venue, h.Config, h.Reversed))
        return Refuse(reader, error, "Bad track configuration");
    if (h.SkillLevel > 4 || h.Wind > 2 || h.FrameCount < 0)
        return Refuse(reader, error, "Bad session settings");
    if (h.Players < 1 || h.Players > MAX_PLAYERS)
        return Refuse(reader, error, "Bad number of players");
    // Compares the room needed by start positions and player records with what is left, before
    // either loop runs.
    if (size_t(h.Players) * (SPR_START_BYTES + PLAYER_RECORD_BYTES) > DataFileRemaining(f))
        return Refuse(reader, error, "Unexpected end of file");
    if (h.HotLap) {
        h.BestLapValid = h.LapSummary[0] ? 1 : 0;
        h.TimeCount = h.LapSummary[1];
        // The 18-byte summary has room for four times, so a larger count would read beyond it.
        if (h.TimeCount > 4)
            return Refuse(reader, error, "Bad lap summary");
        for (int i = 0; i < h.TimeCount; ++i)
            h.Times[i] = GetLapTime(h.LapSummary + 2 + 4 * i);
    } else if (h.LapSummary[1]) {
        h.BestLap = GetLapTime(h.LapSummary + 2);
    }
    for (int i = 0; i < SPR_MAX_SKINS; ++i) {
        skins[i][SPR_SKIN_BYTES - 1] = 0;
        // A name that is not a plain file name is dropped without refusing the replay, so
        // SkinCount may be lower than the number stored.
        if (IsPlainFileName(skins[i], FILE_NAME_NO_RESERVED | FILE_NAME_NO_PERCENT))
            std::memcpy(h.Skins[h.SkinCount++], skins[i], SPR_SKIN_BYTES);
    }
    for (int i = 0; i < h.Players; ++i) {
        h.StartPositions[i].x = ReadInt(f);
        h.StartPositions[i].y = ReadInt(f);
        h.StartPositions[i].z = ReadInt(f);
    }

    uint32_t key[4];
    SprSetupKey(h.CheckWord, head + 24, h.Seed, key);
    for (int i = 0; i < h.Players; ++i) {
        PlayerSlot& slot = record.Slots[i];
        // A header that was never completed holds zero setup blocks: nothing to decipher.
        if (!PlayerSlotRead(slot, f, h.CheckWord ? key : nullptr))
            return Refuse(reader, error, "Unexpected end of file");
        slot.Join.Name[sizeof slot.Join.Name - 1] = 0;
        // A slot with no car name is accepted; a name that is not in the car table refuses the
        // replay.
        if (slot.Look.CarName[0] && CarIndexByName(slot.Look.CarName) < 0)
            return Refuse(reader, error, "Unknown car : " + SprShownName(slot.Look.CarName));
        PlayerSlotResetTiming(slot);
    }
    std::string layoutError;
    // The layout is read whether or not it is to be added, because the records start right behind
    // it.
    if (!ReadLayout(f, h.Version, 0, addLayout ? 1 : 0, &layoutError) || !DataFileOk(f))
        return Refuse(reader, error, "Unexpected end of file");

    record.StartDelay = h.StartDelay;
    record.QualMinutes = uint8_t(h.QualMinutes);
    record.LapsCode = uint8_t(h.LapsCode);
    record.SkillLevel = uint8_t(h.SkillLevel);
    record.WindLevel = uint8_t(h.Wind);
    record.HotLapMode = h.HotLap ? 1 : 0;
    CopyText(record.Track, sizeof record.Track, TrackTable[venue].name);
    record.TrackConfig = h.Config;
    record.TrackReversed = h.Reversed;
    record.LightScheme = h.LightScheme;
    record.RandomSeed = h.Seed;
    record.BestLap = BestHotLap{};
    if (h.HotLap && h.BestLapValid) {
        record.BestLap.Timings = h.TimeCount;
        for (int i = 0; i < h.TimeCount; ++i)
            record.BestLap.Times[i] = uint32_t(h.Times[i]);
    }
    record.PlayerCount = h.Players;

    // SprCountFrames returns to this offset after its pass.
    reader.RecordsAt = reader.Image.size() - DataFileRemaining(f);
    reader.AtEnd = false;
    reader.OutOfSync = false;
    reader.ChecksMatched = 0;
    reader.Error.clear();
    // Playback expects one record head already read, so this has to be the last step.
    ReadNextHead(reader);
    return true;
}

// Plays every pending record stamped with this frame and returns 0 while more is to come, 1 at the
// end or after an error. Frames must be passed in order: if the frame of a pending record is
// skipped, its 16-bit stamp matches again only 65536 frames later. With apply false the records
// are walked and their structure checked, but no hook runs and no car changes.
int SprPlayFrame(SprReader& reader, int32_t frame, bool apply, RaceRecord& record,
                 const SprPlayHooks& hooks)
{
    if (!reader.Open)
        return 1;
    if (reader.OutOfSync || !reader.Error.empty())
        return 1;
    DataFile& f = reader.File;
    const uint16_t now = uint16_t(uint32_t(frame) & 0xFFFF);
    // Leaves the reader in a finished state, so later calls return 1 and Error keeps its reason.
    auto stop = [&](const char* why) {
        reader.Error = why;
        reader.AtEnd = true;
        reader.NextKind = SPR_END;
        reader.NextArg = 255;
        return 1;
    };
    while (reader.NextKind != SPR_END) {
        // The pending record belongs to a later frame and stays pending.
        if (reader.NextFrame != now)
            return 0;
        const int arg = reader.NextArg;
        switch (reader.NextKind) {
        case SPR_TEXT:
        case SPR_PACKET: {
            // The argument is one byte, so at most 255 bytes are read and a zero always follows
            // the packet.
            uint8_t packet[256] = {};
            if (DataFileRemaining(f) < size_t(arg))
                return stop("Unexpected end of file");
            ReadBytes(f, packet, arg);
            if (apply && hooks.Accept && !hooks.Accept(reader.NextKind, packet, arg))
                return stop("Packet not allowed in replay");
            auto hook = reader.NextKind == SPR_TEXT ? hooks.Text : hooks.Packet;
            if (apply && hook && arg > 0)
                hook(packet, arg);
            break;
        }
        case SPR_CHECK: {
            if (DataFileRemaining(f) < 4)
                return stop("Unexpected end of file");
            const uint32_t value = uint32_t(ReadInt(f));
            // The race must be at the same point of its step as when the check was recorded, or
            // the sums differ without any real divergence.
            if (apply && value != RaceChecksum(record)) {
                reader.OutOfSync = true;
                reader.Error = "Replay out of sync";
                return 1;
            }
            if (apply)
                ++reader.ChecksMatched;
            break;
        }
        case SPR_CONTROLS: {
            if (arg >= reader.Header.Players || arg >= MAX_PLAYERS)
                return stop("Bad player index in replay");
            if (DataFileRemaining(f) < 4)
                return stop("Unexpected end of file");
            uint8_t e[4];
            ReadBytes(f, e, 4);
            const int n = e[0];
            if (n < 1 || n > SPR_CONTROL_WORDS)
                return stop("Bad controls record in replay");
            // The first entry has been read already: with n = 3, eight more bytes are needed.
            if (DataFileRemaining(f) < size_t(n - 1) * 4)
                return stop("Unexpected end of file");
            // A player without a car still has the entries read, so that the position stays right
            // for the next record.
            Car* car = record.Slots[arg].Car;
            for (int i = 0; i < n; ++i) {
                if (i > 0)
                    ReadBytes(f, e, 4);
                if (e[1] >= SPR_CONTROL_WORDS)
                    return stop("Bad controls record in replay");
                if (apply && car)
                    car->CarInputs[e[1]] = GetLe16(e + 2);
            }
            break;
        }
        // The length of an unknown kind cannot be told, so there is no way to step over it.
        default: return stop("Unknown SPR packet type");
        }
        ReadNextHead(reader);
    }
    if (reader.AtEnd) {
        if (reader.Error.empty())
            reader.Error = "Unexpected end of file";
        return 1;
    }
    // An end record stamped 0 ends playback as soon as it is reached; with another stamp, frames
    // go on passing until it matches.
    return reader.NextFrame == 0 || reader.NextFrame == now ? 1 : 0;
}

// Needs SprReadHeader first. Walks the records without applying them, then rewinds, so playback
// starts again from the first record. Returns -1 on a damaged stream; a replay merely cut off
// gives the frame it reached.
int32_t SprCountFrames(SprReader& reader, RaceRecord& record)
{
    if (!reader.Open)
        return -1;
    const SprPlayHooks none;
    int64_t frame = 0;
    for (;;) {
        if (SprPlayFrame(reader, int32_t(frame), false, record, none))
            break;
        // Nothing happens until the pending record's frame comes round: go straight there.
        const uint16_t now = uint16_t(uint64_t(frame) & 0xFFFF);
        // The 16-bit difference carries over the wrap: at frame 65530 with a record stamped 4 it
        // is 10, which leads to frame 65540, whose low bits are 4.
        const uint16_t ahead = uint16_t(reader.NextFrame - now);
        frame += ahead ? ahead : 1;
        if (frame > INT32_MAX - 1) {
            reader.Error = "Replay too long";
            break;
        }
    }
    // A missing end record is tolerated, as a recording that was interrupted can still be played
    // up to that point.
    const bool bad = !reader.Error.empty() && reader.Error != "Unexpected end of file";
    // Back to the first record.
    reader.File.pos = reader.Image.data() + reader.RecordsAt;
    // The pass may have run past the end, and the mark would otherwise stay set after the rewind.
    reader.File.overrun = false;
    reader.AtEnd = false;
    const std::string error = reader.Error;
    reader.Error.clear();
    ReadNextHead(reader);
    if (bad) {
        // Put back after the rewind, so that SprPlayFrame refuses to play a damaged replay.
        reader.Error = error;
        return -1;
    }
    return int32_t(frame);
}

// The file is closed before Image is cleared, since it reads from that memory. Header keeps its
// last contents until the next open resets it.
void SprClose(SprReader& reader)
{
    CloseDataFile(reader.File);
    reader.File = DataFile{};
    reader.Open = false;
    reader.Image.clear();
    reader.AtEnd = false;
    reader.OutOfSync = false;
    reader.Error.clear();
}
