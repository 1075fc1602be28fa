// Single-player replay files (magic ZYNSPR): the recorder the race session drives once per
// 0.01 s step, the names a kept recording is saved under, and the reader that rebuilds a
// session's header and feeds its records back step by step.
//
// The whole byte layout, the record kinds and the setup-block key are written out in
// tools/zyndata/REPLAYFILE.md.
//
// A recording goes to "data\spr\temp_spr.spr" and is renamed when it is kept. Every 256 steps
// (with the consistency record) the header is brought up to date and the file flushed, so a
// program killed during a race leaves a file that opens and plays the steps written so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/fixed.h"
#include "race/racerecord.h"

inline constexpr char SPR_MAGIC[] = "ZYNSPR";
inline constexpr int SPR_VERSION = 251;
inline constexpr int SPR_OLDEST_VERSION = 250;
inline constexpr int SPR_SUB_VERSION = 14;
inline constexpr int SPR_OLDEST_SUB_VERSION = 12;
inline constexpr char SPR_TEMP_PATH[] = "data\\spr\\temp_spr.spr";
inline constexpr char SPR_FOLDER[] = "data\\spr";

inline constexpr int SPR_HEADER_BYTES = 1168;  // up to the start list
inline constexpr int SPR_START_BYTES = 12;     // one start position
inline constexpr int SPR_MAX_SKINS = 48;
inline constexpr int SPR_SKIN_BYTES = 20;
inline constexpr int SPR_CONTROL_WORDS = 18;
inline constexpr int SPR_CHECK_INTERVAL = 256;  // steps between consistency records
inline constexpr int SPR_AUTO_SAVE_STEPS = 3000;
inline constexpr int SPR_NAME_MAX = 64;  // a saved name is shorter than this

// Record kinds: a 4-byte head {u16 frame, u8 kind, u8 arg} and its body.
enum SprRecordKind : uint8_t {
    SPR_TEXT = 250,      // arg = length: a message packet typed on this machine
    SPR_PACKET = 251,    // arg = length: one game packet
    SPR_CHECK = 252,     // i32 consistency value (RaceChecksum)
    SPR_CONTROLS = 254,  // arg = player index: changed control words
    SPR_END = 255,
};

// What the header needs beyond the race record: values the race screen and the settings
// hold. The race screen fills it when the race starts.
struct SprSessionInfo {
    int MaxPlayers = 0;       // the session's player limit
    bool Qualifying = false;  // the session kind is qualifying (the minutes are then stored)
    std::string ProgramVersion;
    std::string UserName;  // online user name, empty when none is set
    std::string Nickname;  // the local connection's player name
    uint32_t HostFlags = 0;
    // Start position of each grid place (16.16), one per player; missing ones are zero.
    FxVector StartPositions[MAX_PLAYERS] = {};
};

// The recorder: one at a time.
struct SprRecorder {
    DataFile File;
    bool Recording = false;
    int32_t StartStep = 0;
    SprSessionInfo Info;
    uint8_t Head[64] = {};  // header bytes 0..63, fixed when recording starts
    int Players = 0;        // player records written
    long PlayersAt = 0;     // offset of the first player record
    uint32_t CheckWord = 0;
    uint32_t Key[4] = {};
};
extern SprRecorder SprRec;

// The replay sub-version in force: a loaded older replay lowers it (nothing is then recorded)
// and leaving the race screen puts it back to SPR_SUB_VERSION.
extern int SprSubVersion;

// The setup-block key and the check word, from header values (bytes 8..63 and the random
// seed). Reader and recorder both build the key with SprSetupKey.
uint32_t SprCheckWord(const uint8_t head[64], int32_t seed);
void SprSetupKey(uint32_t checkWord, const uint8_t trackCode[4], int32_t seed, uint32_t key[4]);

// The track code text of the record's venue: two letters, configuration digit, "R" when
// reversed ("??" for a venue the table does not know); out holds 8 bytes.
void SprTrackCode(const RaceRecord& record, char out[8]);

// Opens the temporary file and writes the header, the player records (setup blocks zero) and
// the layout body; an open recording is finished first. False with *error ("Could not create
// SPR file") when the file cannot be made; false without a message when an older replay's
// sub-version is in force.
bool SprStartRecording(RaceRecord& record, const SprSessionInfo& info, std::string* error);

// The control words of the slot's car that differ from the slot's last recorded ones, as
// controls entries (4 bytes each, in channel order; the first carries the count); the slot's
// copy takes the new values. The count of entries, 0 when nothing changed.
int SprControlChanges(PlayerSlot& slot, const uint16_t inputs[SPR_CONTROL_WORDS],
                      uint8_t out[SPR_CONTROL_WORDS * 4]);

// One record each; nothing while not recording. A packet or text longer than 255 bytes does
// not fit its record and is left out (false).
void SprWriteControls(const uint8_t* entries, int count, int playerIndex, int32_t step);
// The consistency record of the step; the header is brought up to date and the file flushed.
void SprWriteCheck(const RaceRecord& record);
bool SprWriteGamePacket(const uint8_t* packet, int length, int32_t step);
bool SprWriteText(const uint8_t* packet, int length, int32_t step);

// What the simulation step records before the physics step: each car's changed controls and,
// when the low 8 bits of the step counter are 0, the consistency record.
void SprRecordStep(RaceRecord& record);

// Ends a recording: the end record, the completed header (the file keeps its length), close.
// False when nothing was recording or a write failed.
bool SprFinish(const RaceRecord& record);

// Ends a recording when the race screen is left or the session restarts, and keeps it under
// the auto-save name when it ran at least SPR_AUTO_SAVE_STEPS steps, the setting "SPR Auto
// Save " is 2 and the session was neither watch-only nor the layout editor. True when saved.
bool SprStopRecording(const RaceRecord& record, int autoSaveSetting, bool watchOnly,
                      const char* userName, std::string* message, std::string* savedName = nullptr);

// The auto-save name of the record's driver (the last local human slot).
std::string SprAutoSaveName(const RaceRecord& record, const char* userName);
// Keeps the temporary file as SprAutoSaveName(...) (never over an existing file).
bool SprAutoSave(const RaceRecord& record, const char* userName, std::string* message,
                 std::string* savedName = nullptr);

// Renames the temporary file to "data\spr\<name>.spr": a taken name gets "_2", "_3", ...
// unless overwrite is set; characters that file names cannot hold are left out. *message
// receives "Saved SP replay - <name>" or "Could not rename SPR - <reason>". *savedName the
// name used.
bool SprSaveAs(const char* name, bool overwrite, std::string* message,
               std::string* savedName = nullptr);

// The path of a replay name, "data\spr\<name>.spr"; false for a name that is not a plain
// file name (IsPlainFileName, without wildcards or quotes either) or is too long.
bool SprPath(const char* name, std::string* path);

// --- Reading ---

// A name read from a replay as a message may show it: control and non-ASCII bytes become '?',
// so a crafted name cannot drive the terminal or the log that prints the message.
std::string SprShownName(const char* name);

struct SprHeader {
    int Version = 0;
    int SubVersion = 0;
    int MaxPlayers = 0;
    int StartDelay = 0;
    int QualMinutes = 0;
    int LapsCode = 0;
    int SkillLevel = 0;
    int Wind = 0;
    int HotLap = 0;
    char ProgramVersion[9] = {};
    char TrackCode[5] = {};
    uint8_t Handicap[4] = {};
    char Track[32] = {};
    char Driver[32] = {};
    char CarName[32] = {};
    int Config = 0;
    int Reversed = 0;
    int LightScheme = 0;
    int Players = 0;
    uint16_t DriverFlags = 0;
    uint8_t LapSummary[18] = {};
    int BestLapValid = 0;   // hot lap: a valid best lap was recorded
    int TimeCount = 0;      // hot lap: times recorded (0..4)
    int32_t Times[4] = {};  // hot lap: hundredths
    int32_t BestLap = -1;   // other sessions: the driver's best lap in hundredths, -1 none
    uint32_t HostFlags = 0;
    int32_t FrameCount = 0;  // 0 in a file whose recording never finished
    char Nickname[32] = {};
    uint32_t CheckWord = 0;  // 0: the header was never completed (setups unknown)
    int SkinCount = 0;
    char Skins[SPR_MAX_SKINS][SPR_SKIN_BYTES] = {};
    int32_t Seed = 0;
    FxVector StartPositions[MAX_PLAYERS] = {};
};

// The summary of a replay file read without opening a session (the replay list, the start-up
// screen and the outside-program interface show it): 64 bytes, fields in this order.
enum ReplayInfoError : uint8_t {
    REPLAY_INFO_OK = 0,
    REPLAY_INFO_CANNOT_OPEN = 6,  // cannot be opened or fails the header check
    REPLAY_INFO_REFUSED = 7,      // a version this program does not play
};
struct ReplayInfo {
    char Track[32];
    char Version[8];     // program version text, not terminated when 8 long
    char TrackCode[4];   // not terminated when 4 long
    uint8_t Header4[4];  // single player: the hot-lap handicap bytes
    uint8_t LightScheme;
    uint8_t Config;
    uint8_t Reversed;
    uint8_t ResultCount;  // multiplayer replays only
    uint8_t LapsCode;
    uint8_t Wind;
    uint8_t Players;
    uint8_t HotLap;     // single player only
    uint8_t ErrorKind;  // ReplayInfoError
    uint8_t Spare[3];
    int32_t FrameCount;
};
static_assert(sizeof(ReplayInfo) == 64, "the replay summary is 64 bytes");

// Fills *info (zeroed first) from the header of "data\spr\<name>.spr". Null on success, else
// the reason: the data file's message ("Could not open file :", "File failed header check :",
// "File was created by a later version :", error kind 6), "Replay was made with a later
// version" or "Obsolete replay" (kind 7; an old replay must be a hot lap).
const char* SprReadInfo(const char* name, ReplayInfo* info);

// One open replay.
struct SprReader {
    DataFile File;
    bool Open = false;
    SprHeader Header;
    size_t RecordsAt = 0;  // bytes from the start of the image to the first record
    uint16_t NextFrame = 0;
    uint8_t NextKind = 0;
    uint8_t NextArg = 0;
    bool AtEnd = false;          // the file ended (or was refused) before its end record
    bool OutOfSync = false;      // a consistency value differed
    int ChecksMatched = 0;       // consistency values compared equal while applying
    std::string Error;           // what stopped playback early
    std::vector<uint8_t> Image;  // the whole file
};

// Where playback hands the records that are not control words; empty entries drop them.
struct SprPlayHooks {
    void (*Packet)(const uint8_t* bytes, int length) = nullptr;  // into the packet queue
    void (*Text)(const uint8_t* bytes, int length) = nullptr;    // to the direct handler
    // Whether a packet or text record (kind SPR_PACKET or SPR_TEXT) may run; false stops
    // playback with "Packet not allowed in replay". Empty: every one runs.
    bool (*Accept)(int kind, const uint8_t* bytes, int length) = nullptr;
};

// What a single-player replay can hold: a text record holds a message packet typed on this
// machine, a packet record one of the packets a live offline session records (driver's pit,
// setup and camera choices, pit stops, race-control messages and penalties). Any other packet
// would run rules the playback runs itself (lap and split times, timing state, votes), so it
// is refused. checkedLap: the replay check of a hot lap, where packets that change a car or
// its times outside the simulation (pit work, penalties) are refused too.
bool SprPacketAllowed(int kind, const uint8_t* bytes, int length, bool checkedLap);

// Opens "data\spr\<name>.spr", or a whole file image in memory (copied). Checks the magic,
// the version and the sub-version: "Replay was made with a later version", "Obsolete replay"
// or the data file's own message. The header is not read yet.
bool SprOpen(SprReader& reader, const char* name, std::string* error);
bool SprOpenImage(SprReader& reader, const void* data, size_t length, std::string* error);

// Reads the rest of the header into reader.Header and the race record (settings, track,
// best lap, players with their setups and looks), then the layout body (its objects added to
// the track only with addLayout), and the first record head. Every count, name and index is
// checked. The slots' cars are left alone (the caller owns them); PlayerCount changes only
// on success.
bool SprReadHeader(SprReader& reader, RaceRecord& record, bool addLayout, std::string* error);

// The records of one step: control words into the cars of the record's slots, packets to the
// hooks, the consistency value compared with RaceChecksum (apply only). 1 when the replay
// ended at this step (its end record, or an error in reader.Error, or reader.OutOfSync), else 0.
int SprPlayFrame(SprReader& reader, int32_t frame, bool apply, RaceRecord& record,
                 const SprPlayHooks& hooks);

// Counts the steps the replay plays (without applying anything) and goes back to its first
// record. -1 with reader.Error when the records are bad.
int32_t SprCountFrames(SprReader& reader, RaceRecord& record);

void SprClose(SprReader& reader);
