// The game-packet bundle and tick execution: every action that must happen identically on all
// machines is a game packet queued into the outgoing per-tick bundle, stored per connection
// as one block per tick, and run at the same tick everywhere. A session without a network
// takes the same road: it stores its own bundles for the local connection.
//
// A tick is 10 ms of game time, one 0.01 s physics step. The counters count ticks.
#pragma once

#include <cstdint>

inline constexpr int BUNDLE_FRAME_BYTES = 253;
inline constexpr int BUNDLE_HEAD_BYTES = 6;  // fill/length, channel, u16 stamp, s16 difference
inline constexpr int STORE_RING_BYTES = 4096;
inline constexpr int STORE_KEEP_FREE = 2048;  // room a checked queue keeps in the local store
inline constexpr int STORE_LEAD_MP = 50;

// The tick counters of the session. Other names the race session uses for the same counters:
// its target tick is CurrentTick, its ticks run ExecutedTick, its tick lag ExecDelay, its
// join tick offset MprStartTick and its step time base SessionStartMs.
extern uint32_t CurrentTick;     // floor((game ms - SessionStartMs) / 10)
extern uint32_t SessionStartMs;  // game time at which tick 0 began
extern uint32_t ExecutedTick;    // ticks executed; the next to run is ExecutedTick
extern int32_t ExecDelay;        // ticks execution trails CurrentTick in multiplayer, 0..100
extern int32_t StoreLead;        // blocks the local store is padded ahead: 50 online, 0 offline
extern uint32_t LastBundleTick;  // CurrentTick at the last bundle
extern uint32_t MprStartTick;    // executed tick that is frame 0 of a multiplayer replay
// The session's end and restart state: 0 none, 1 ended, 2 host again, 3 waiting to host again,
// 4 remove every connection and host again, -1 quit.
extern int SessionEnded;

struct GameBundle {
    uint32_t BundleSeq = 0;  // blocks placed in the local store; the next bundle's index
    // While filling, byte 0 is the next free index (6 when empty); when sent, the length of
    // the bytes after byte 0.
    uint8_t Frame[BUNDLE_FRAME_BYTES] = {BUNDLE_HEAD_BYTES};
};
extern GameBundle Bundle;

// One connection's queue of received blocks: [len][len bytes] each, an empty block one zero
// byte; block k runs at tick k. Indices wrap, also inside a block.
struct PacketStore {
    uint32_t Count = 0;  // blocks that belong to this connection so far, from tick 0
    uint32_t Read = 0;
    uint32_t Write = 0;
    uint8_t Ring[STORE_RING_BYTES] = {};
};

// Where a closed bundle goes besides the local store (the transport, filled at start-up;
// empty = nothing is sent).
using BundleSender = void (*)(const uint8_t* frame, int length);
extern BundleSender SendBundleFrame;

void BundleReset();
int StoreFree(const PacketStore& store);

// Appends a packet (byte 0 its type) of 1..246 bytes; a bundle too full for it is sent first.
// Nothing while a multiplayer replay plays.
void QueueGamePacket(const uint8_t* bytes, int length);
// QueueGamePacket for a packet that playback cannot make again (a driver's choice, a pit
// stop reported only in a live session): the single-player replay being recorded keeps it
// first. Packets the race's rules make again on playback go through QueueGamePacket alone, or
// they would run twice there.
void QueueAndRecordPacket(const uint8_t* bytes, int length);
// Gets every packet QueueAndRecordPacket takes (the single-player replay records them); filled
// while a recording runs, empty = nothing.
extern void (*QueuedPacketRecorder)(const uint8_t* bytes, int length);
// Like QueueGamePacket, but refuses (0) a packet that would leave the local store short of
// STORE_KEEP_FREE bytes ("Avoiding buffer overflow"); 1 when queued.
int QueueGamePacketChecked(const uint8_t* bytes, int length);
bool StoreWouldOverflow(int length);
// Closes the bundle: stamps it, passes it to the transport, stores it for the local
// connection and pads the local store up to CurrentTick + StoreLead blocks.
void SendGameBundle(int force);
// A bundle frame (as SendBundleFrame gets it) received from connection conn.
void ReceiveBundle(int conn, const uint8_t* frame, int length);

void StoreBlank(int conn);
void StoreBlock(int conn, const uint8_t* bytes, int length);
void RunNextStoredBlock(int conn);
// Runs every packet [len][bytes] of a block through the stream handler; reads nothing past
// the block's total length.
void RunStoredPackets(int conn, int total, const uint8_t* bytes);
// Every connection that is not leaving has a block for ExecutedTick.
bool AllConnsReady();
// Runs one tick: one block of every connection, in connection order; then players of
// connections that are gone leave (their cars through RemoveSlotCar first), and results that
// have become due are announced (RaceListCatchUp).
void StepGameTick();
// Takes slot index's car out of the running race before the slot is removed; filled by the
// race screen at start-up. Empty, the slot's removal frees the car on its own.
extern void (*RemoveSlotCar)(int slotIndex);
struct RaceRecord;
// Announces the results (AnnounceResults) once ExecutedTick is more than StoreLead ticks past
// the record's ResultsDueTick. Tick execution calls it; a multiplayer replay's playback, which
// runs its blocks without StepGameTick, calls it after each frame.
void RaceListCatchUp(RaceRecord& race);
// The tick whose blocks run now (ExecutedTick; StepGameTick counts it after the blocks).
uint32_t RunningTick();
// CurrentTick from the game time: floor((gameTimeMs - SessionStartMs) / 10), 0 before the start.
void UpdateNetTick(uint32_t gameTimeMs);
// The per-frame network step as far as the session's own connection needs it: sends the
// bundle when a tick has passed since the last one, or when forced.
void NetTick(int force);
// Fills the race logic's packet table with the bundle's operations; once at start-up.
void NetInstallRaceHooks();
// Offline: advances CurrentTick by one, sends the bundle when due and runs the tick.
void OfflineTick();
