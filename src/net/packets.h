// Game packet types: the type numbers, the size the receiver accepts for each stream type,
// who may send it, and the builders of the packets this machine queues. Every layout is built
// and read field by field, little-endian; byte 0 is always the type.
#pragma once

#include <cstdint>

#include "race/packettypes.h"

struct PlayerJoin;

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
