// The connection records of a session: one per copy of the program taking part, the same
// records in the same order on every machine, index 0 the host. Offline there is one, the
// local player's.
#pragma once

#include <cstdint>

#include "net/bundle.h"

inline constexpr int MAX_CONNS = 48;

struct ConnRecord {
    uint8_t Ucid = 0;  // the connection's id byte; the host's is 0
    uint8_t KickByte = 0;
    uint8_t Leaving = 0;
    uint8_t LeaveReason = 0;
    uint8_t Lag = 0;
    uint8_t RemoveAtTick = 0;
    uint8_t Ready = 0;
    uint8_t Admin = 0;
    uint8_t InRaceVote = 0;    // the vote kind this connection has cast in the race, 0 none
    uint8_t CarInRace = 0;     // the connection has a car in the race; cleared when it leaves
    uint8_t SetupOffered = 0;  // it sent its setup to this machine, which may save it
    uint32_t Rejects = 0;      // stream packets of this connection refused
    char Nickname[32] = {};    // 24 bytes of name, then 8 of plate
    char UserName[24] = {};
    int16_t TickDiff = 0;      // our CurrentTick minus the stamp of its last bundle
    int16_t ReportedDiff = 0;  // the same as the other side measured it
    uint16_t FirstStamp = 0;
    PacketStore Store;
};

extern ConnRecord Conns[MAX_CONNS];
extern int ConnRecordCount;

// Clears every record, the tick counters and the bundle; count records in use, this machine
// is record local; GameMode 1; record 0 is admin.
void ResetMpSession(int count, int local);
// An offline session: ResetMpSession(1, 0) with the local player's name and plate in record 0.
void MpSetLocalName();
void ClearConnsReady();
// Record of that id byte among all records, or null.
ConnRecord* FindConnById(int ucid);
