// The stream handler: runs one game packet of a connection's block, on every machine in the
// same order, so its effects depend only on the packet, the connection and shared state.
#pragma once

#include <cstdint>

enum StatePacketResult {
    STATE_DONE = 0,          // handled (a packet naming an unknown player is handled as nothing)
    STATE_UNKNOWN_TYPE = 1,  // refused: the stream has no such type
    STATE_BAD_LENGTH = 2,    // refused: not the type's size
    STATE_BAD_SENDER = 3,    // refused: the connection may not send this packet
    STATE_NOT_WIRED = 4,     // refused: this build has no handler for the type yet
};

// The start positions of the loaded world that joins are checked against: its grid's places,
// 1 without a world.
int StateGridPlaces();

// Checks the type, the exact length and the sender's right before any effect; a refused
// packet changes nothing but the connection's refusal count.
StatePacketResult HandleStatePacket(int conn, const uint8_t* packet, int length);
