// The race record: the one record of the current session, its 32 player slots, the race
// order and the result table; the join record, car look and player record that carry a
// player to every machine, to grid files and to replay headers.
//
// Wire and file layouts (PlayerJoin 64 bytes, CarLook 204, ResultEntry 84, PlayerRecord 260,
// car information packet 212) are built and parsed field by field at fixed offsets,
// little-endian; the in-memory records below are free to differ from them.
#pragma once

#include <cstdint>

#include "physics/carfile.h"  // CarColourRecord
#include "physics/setup.h"    // SETUP_BYTES

struct Car;
struct AiDriver;
struct DataFile;
struct Path;

inline constexpr int MAX_PLAYERS = 32;
inline constexpr int MAX_CARS_PER_CONN = 3;
inline constexpr int JOIN_BYTES = 64;
inline constexpr int LOOK_BYTES = 204;
inline constexpr int RESULT_BYTES = 84;
inline constexpr int PLAYER_RECORD_BYTES = 260;
inline constexpr int CAR_INFO_BYTES = 212;
inline constexpr int CAR_INFO_TYPE = 5;
inline constexpr int COLOUR_BYTES = 48;
inline constexpr int SELECTION_MS = 4000;  // how long the setup screen keeps a new selection

// Player types: who drives the slot's car and where it is simulated.
enum PlayerType : uint8_t {
    PLAYER_LOCAL_HUMAN = 0,
    PLAYER_REMOTE_HUMAN = 1,
    PLAYER_LOCAL_AI = 2,
    PLAYER_REMOTE_AI = 3
};

inline bool PlayerIsHuman(int type)
{
    return type == PLAYER_LOCAL_HUMAN || type == PLAYER_REMOTE_HUMAN;
}

// PlayerFlags bits.
enum : uint16_t {
    PLAYER_DRIVER_LEFT = 0x1,
    PLAYER_AI_FLAGS = 0x200,
    PLAYER_IN_PITS = 0x100,
    PLAYER_STEER_MOUSE = 0x400,
    PLAYER_STEER_KB = 0x800,
    PLAYER_STEER_KB_STABLE = 0x1000,
};

// Result entry flag bits.
enum : uint8_t {
    RESULT_PROVISIONAL = 1,
    RESULT_CONFIRMED = 2,
    RESULT_DQ_DRIVE_THROUGH = 4,
    RESULT_DQ_STOP_GO = 8,
    RESULT_PLUS_30 = 16,
    RESULT_PLUS_45 = 32,
    RESULT_DQ_PIT_STOP = 64,
    RESULT_ANY_DQ = 0x4c,
};

enum HlvcState { HLVC_NOT_CHECKED = 0, HLVC_VALID = 1, HLVC_INVALID = 2 };

// What a machine tells the others about a player (64 bytes on the wire).
struct PlayerJoin {
    char Name[24] = {};  // zero-ended
    char Plate[8] = {};  // all 8 may be characters
    uint8_t Conn = 0;    // connection index; 0 = the host's own machine
    uint8_t Type = PLAYER_LOCAL_HUMAN;
    uint16_t Flags = 0;  // PLAYER_ bits and the control bits of the player's profile
    uint8_t DriverModel = 0;
    uint8_t PlayerId = 0;  // unique within the session; keys every per-player game packet
    uint8_t GridIndex = 0;
    uint8_t NoGridPlace = 0;
    uint8_t PitOptions[4] = {};  // start fuel %, pit fuel %, tyre wear limit, strategy
    int32_t HelmetPresent = 0;
    char HelmetName[16] = {};  // "DEFAULT" for none
};

// The car a player drives and how it looks and is set up (204 bytes on the wire).
struct CarLook {
    int32_t SkinPresent = 0;
    char CarName[32] = {};  // at most 31 characters
    CarColourRecord Colour = {};
    uint8_t Setup[SETUP_BYTES] = {};  // the CarSetup record in its byte form
};

struct BestHotLap {
    int32_t Lap = 0;  // 1-based
    int32_t Timings = 0;
    uint32_t Times[4] = {};  // steps
};

struct ResultEntry {
    char NameAndPlate[32] = {};
    char CarCode[4] = {};
    uint16_t LapsDone = 0;
    uint16_t Flags = 0;  // PlayerFlags
    uint8_t ResultFlags = 0;
    uint8_t PitStops = 0;
    uint16_t PenaltySeconds = 0;
    uint32_t TotalTime = 0;  // hundredths of a second, penalty included
    uint32_t BestLap = 0;    // hundredths
    uint8_t PlayerId = 0;
    uint8_t GridPosition = 0;  // 1-based, 0 without a grid place
    uint8_t AddedMass = 0;
    uint8_t IntakeRestriction = 0;
    int32_t UserId = 0;
    char UserName[24] = {};
};

struct PlayerSlot {
    ::Car* Car = nullptr;    // owned; null while the car is not loaded
    AiDriver* Ai = nullptr;  // owned; AI slots only
    int32_t PendingStateStep = 0;
    uint8_t PendingStateSet = 0;  // PendingState applies once StepCount reaches its step
    uint8_t CarInfoSent = 0;      // the car information packet is queued and not yet back
    uint8_t LookChanged = 0;      // bit 0 a new car look, bit 1 a new helmet
    uint8_t PlacedFlag = 0;       // scratch of the race order
    PlayerJoin Join;
    CarLook Look;
    uint8_t PendingState[68] = {};
    uint8_t SetupCopy[SETUP_BYTES] = {};
    uint16_t LastControls[18] = {};
    uint8_t StoredWear[56] = {};    // a condition packet (type 2) received before the car
    uint8_t StoredDamage[68] = {};  // an impact list packet (type 58) received before the car
    // The race state (16 bytes) a joining guest received for this player, applied when its
    // car is set up.
    uint8_t StoredRaceState[16] = {};
    uint8_t StoredRaceStateSet = 0;
};

struct RaceRecord {
    int32_t StepCount = 0;  // 0.01 s steps since the session start
    char Track[32] = {};
    int32_t TrackConfig = 0;
    int32_t TrackReversed = 0;
    int32_t LightScheme = 0;
    int32_t RandomSeed = 0;
    uint8_t QualMinutes = 0;
    uint8_t CarsOk = 0;
    // 0 practice, 1..100 laps, 101..190 code x 10 - 900 laps, 191..238 code - 190 hours
    uint8_t LapsCode = 0;
    uint8_t SkillLevel = 0;   // 0..4
    uint8_t WindLevel = 0;    // 0..2
    int32_t StartDelay = 0;   // s from the session start to the race start
    int32_t HotLapMode = 0;   // a hot-lapping session
    int32_t PlayerCount = 0;  // slots in use, packed from index 0
    int32_t SelectionMs = 0;
    int32_t SelectedSlot = -1;
    int32_t HlvcMode = 0;  // hot-lap validity checking is on (1)
    int32_t HlvcThisLap = 0;
    int32_t HlvcNextLap = 0;
    BestHotLap BestLap;
    uint32_t ResultsDueTick = 0;
    uint8_t ResultCount = 0;
    uint8_t ResultsScroll = 0;
    uint8_t PositionCount = 0;
    uint8_t ResultsPending = 0;
    uint8_t PositionOrder[MAX_PLAYERS] = {};
    PlayerSlot Slots[MAX_PLAYERS];
    ResultEntry Results[MAX_PLAYERS];
};

// The session record; null while no session exists.
extern RaceRecord* CurrentRace;

// This machine's connection index: 0 offline and on the host.
extern int LocalConnIndex;
// Single player: the most players a race may have (besides the grid's own limit).
extern int MaxPlayers;
// Host: the most cars a guest connection may bring.
extern int MaxGuestCars;

// The names of the AI skill levels 0..4 (the record's SkillLevel indexes them).
inline constexpr int SKILL_LEVELS = 5;
extern const char* const SkillNames[SKILL_LEVELS];

// --- Byte forms ---
void JoinToBytes(const PlayerJoin& join, uint8_t out[JOIN_BYTES]);
// Texts are cut to their fields (last byte 0) and a helmet name that is not a safe skin name
// becomes "DEFAULT".
void JoinFromBytes(PlayerJoin& join, const uint8_t in[JOIN_BYTES]);
void LookToBytes(const CarLook& look, uint8_t out[LOOK_BYTES]);
void LookFromBytes(CarLook& look, const uint8_t in[LOOK_BYTES]);
void ResultToBytes(const ResultEntry& entry, uint8_t out[RESULT_BYTES]);
void ResultFromBytes(ResultEntry& entry, const uint8_t in[RESULT_BYTES]);

// A skin or helmet name that may become part of a file name: 1..15 characters, a plain file
// name (IsPlainFileName) without wildcard, quote, "%" or a leading ".".
bool SkinNameIsSafe(const char* name);
// Replaces an unsafe name in its 16-byte field by "DEFAULT".
void SanitiseSkinName(char name[16]);

// --- Car information packet ---
// The key of the setup block cipher, derived from public fields of the join record that
// sender and receiver share. This hides the setup from a casual look at the bytes; anyone
// who has the join record can decipher it, so it is obfuscation, never protection.
void SetupCipherKey(const PlayerJoin& join, uint32_t key[4]);
// Bytes 0..211 of the slot's packet: type, player id, look, setup block enciphered.
void PlayerSlotLookOut(const PlayerSlot& slot, uint8_t out[CAR_INFO_BYTES]);
// Takes a received packet's look into the slot (setup deciphered, car name cut to 31
// characters, unsafe skin name made "DEFAULT"); false for a wrong length.
bool PlayerSlotSetLook(PlayerSlot& slot, const uint8_t* packet, int length);
// Zeroes the look except the car name.
void PlayerSlotLookClear(PlayerSlot& slot);
// Queues the slot's car information (its look as it stands) and sends the bundle at once.
void SendSlotCarInfo(PlayerSlot& slot);
// Multiplayer: sends the car information of the first local slot whose setup block is still
// empty, one at a time (nothing while one is in flight or the local store is short of room).
// The slot's look must have been built; false when nothing was sent.
bool SendNextLocalJoin(RaceRecord& record);

// --- Player records of grid files and replay headers ---
enum PlayerWriteMode {
    PLAYER_WRITE_PLAIN = 0,
    PLAYER_WRITE_CIPHER_PASS = 1,
    PLAYER_WRITE_ZERO = 2
};
// Mode PLAIN writes the whole 260 bytes with the setup in plain; ZERO writes zeros for the
// setup and keeps it in SetupCopy; CIPHER_PASS writes only the 120 enciphered bytes of
// SetupCopy (the file must stand at the record's setup offset).
void PlayerSlotWrite(PlayerSlot& slot, DataFile& file, int mode, const uint32_t key[4]);
// Reads one record; false when the data ran out. decipher with key when given.
bool PlayerSlotRead(PlayerSlot& slot, DataFile& file, const uint32_t* key);

// --- The record and its slots ---
void RaceRecordInit(RaceRecord& record, int skillLevel);
void PlayerSlotRelease(PlayerSlot& slot);
void PlayerSlotResetTiming(PlayerSlot& slot);
void RacePlayersRelease(RaceRecord& record);
// Every slot's car reports and zeroes its distance and fuel counters; called before the cars
// are freed.
void ReportCarMileages(RaceRecord& record);
void RaceResetPlayers(RaceRecord& record, bool keepResults, bool layoutHasStart);
void RaceResultsClear(RaceRecord& record);

// The limit on players: the world's start positions (1 without a world, at most 32), and
// MaxPlayers offline.
bool GridFull(const RaceRecord& record, int startPositions);
bool JoinNameClash(const RaceRecord& record, const PlayerJoin& join);
// Appends a slot; null when the join's connection already has three cars (on this machine
// "Maximum 3 local drivers" is shown) or the record is full.
PlayerSlot* AddPlayerSlot(RaceRecord& record, const PlayerJoin& join);
// Removes slot index (nothing when out of range); later slots move down, the race order and
// the selection follow.
void RemovePlayerSlot(RaceRecord& record, int index);

enum JoinResult { JOIN_IGNORED = 0, JOIN_ADDED = 1, JOIN_UPDATED = 2, JOIN_REFUSED = 3 };
// A new-player packet from connection sender. The join's own connection byte is replaced by
// sender before anything is looked at, so a peer cannot speak for another connection.
JoinResult PlayerSlotUpdate(RaceRecord& record, PlayerJoin join, int sender, int startPositions);
// A join request on the host from connection sender (the join's connection byte replaced as
// above). REFUSED: the slot was added and must be taken out again by race action 9 on every
// machine; refusedId then holds its player id.
JoinResult PlayerSlotJoinCheck(RaceRecord& record, PlayerJoin join, int sender, int startPositions,
                               bool hosting, int* refusedId);

int FindSlotById(const RaceRecord& record, int playerId);
PlayerSlot* FindPlayerById(RaceRecord& record, int playerId);
int FirstLocalSlotIndex(const RaceRecord& record);
bool AnyLocalPlayer(const RaceRecord& record);
bool LocalPlayerInRace(const RaceRecord& record);
void RaceResetSelection(RaceRecord& record);

// The laps of a laps code: 0 practice, 1..100, code x 10 - 900 for 101..190, 1 for hours.
int RaceLapsCode(int lapsCode);
// Hours of a laps code (191..238), 0 for a lap count.
int RaceHoursCode(int lapsCode);

// --- Race order ---
// What the order needs of each slot: laps done, path node (-1 unknown) and whether the car
// is in its first sector (the next timing point is the first split).
struct RaceProgress {
    int32_t Laps = 0;
    int32_t Node = -1;
    bool FirstSector = false;
};
// Rebuilds PositionOrder: confirmed finishers in result order first, then the rest by laps
// and progress from the lap-line node lapNode on a path of nodeCount nodes. splitNode is the
// first split's node. progress has PlayerCount entries; slots without a car are left out.
void RaceOrderCompute(RaceRecord& record, const RaceProgress* progress, int nodeCount, int lapNode,
                      int splitNode);
// The step counter: one more 0.01 s step; the race order is rebuilt every 128 steps.
void RaceStepCounter(RaceRecord& record, const Path* followerPath, bool hasLaps);
// Every 128 steps: the order from the cars on the follower path; empty without one, or when
// the session has no laps (practice, qualifying).
void RacePositions(RaceRecord& record, const Path* followerPath, bool hasLaps);

// Folds the slot into the three running values the peers compare: a over the join's
// identity and the car name, b over the colour record, c over the setup block.
void JoinRecordHash(const PlayerSlot& slot, uint32_t* a, uint32_t* b, uint32_t* c);

// The consistency value of replays and the sync check: a CRC-32 running value seeded with
// StepCount over each car's 16.16 position (x, y, z little-endian) in slot order.
uint32_t RaceChecksum(const RaceRecord& record);
