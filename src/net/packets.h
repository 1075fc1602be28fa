// Game packet types: the type numbers, the size the receiver accepts for each stream type,
// who may send it, and the builders of the packets this machine queues. Every layout is built
// and read field by field, little-endian; byte 0 is always the type.
#pragma once

#include <cstdint>

struct PlayerJoin;

enum PacketTypeId : uint8_t {
    PKT_TEXT = 1,
    PKT_CONDITION = 2,
    PKT_JOIN_REQ = 3,
    PKT_NEW_PLAYER = 4,
    PKT_CAR_INFO = 5,
    PKT_RENAME = 6,
    PKT_CONN_INFO = 7,
    PKT_PART_ANIM = 8,
    PKT_SIDE = 9,
    PKT_TRACK = 10,
    PKT_GRID = 11,
    PKT_EXEC_DELAY = 12,
    PKT_LAG = 13,
    PKT_READY = 14,
    PKT_START_ORDER = 15,
    PKT_RACE_ACTION = 17,
    PKT_SPECTATE = 18,
    PKT_START_INFO = 19,
    PKT_NEW_CONN = 20,
    PKT_TRACK_LOADED = 23,
    PKT_PLAYER_FLAGS = 26,
    PKT_QUAL_MINS = 27,
    PKT_LAPS = 28,
    PKT_WIND = 29,
    PKT_HORN = 30,
    PKT_FULL_BEAM = 31,
    PKT_TICK_SYNC = 34,
    PKT_SYNC_CHECK = 36,
    PKT_SPLIT = 38,
    PKT_LAP = 39,
    PKT_LAYOUT_OBJ = 45,
    PKT_LAYOUT_BLOCK = 46,
    PKT_LAPS_CODE = 52,
    PKT_SKIN = 55,
    PKT_PIT_SETTINGS = 56,
    PKT_CONN_LEFT = 63,
    PKT_VOTES = 85,
    PKT_LOOK_CLEAR = 86,
};

inline constexpr int PKT_MAX_TYPE = 86;

// Who may send a stream packet; checked before the packet has any effect.
enum SenderRule : uint8_t {
    SENDER_ANY = 0,    // any connection (the effect concerns the sender itself)
    SENDER_HOST = 1,   // connection 0 only
    SENDER_ADMIN = 2,  // a connection with the admin flag (the host has it)
    SENDER_OWNER = 3,  // the connection of the player named at IdOffset, the host, or an admin
};

struct StreamPacketInfo {
    uint8_t Size;      // the exact length accepted
    uint8_t Rule;      // SenderRule
    uint8_t IdOffset;  // byte of the player id for SENDER_OWNER
    uint8_t Wired;     // 1 when this build has the packet's handler
};

// The entry of a stream type; null for a type the stream has no case for (0, 1, 3, ...).
const StreamPacketInfo* StreamPacketType(int type);

void BuildNewPlayerPacket(const PlayerJoin& join, uint8_t out[68]);
void BuildFourBytePacket(int type, int b1, int b2, int b3, uint8_t out[4]);
void BuildLapsPacket(int laps, uint8_t out[4]);
void BuildTrackPacket(const char* track, int config, int reversed, int weather, uint8_t out[36]);
void BuildNewConnPacket(int ucid, int admin, const char* nickname, const char* userName,
                        uint8_t out[60]);
