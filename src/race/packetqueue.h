// How the race logic hands game packets to the session's bundle, which lives in the network
// layer above it: a table the network layer fills at start-up (NetInstallRaceHooks). Empty,
// nothing is queued or sent.
#pragma once

#include <cstdint>

struct RacePacketHooks {
    void (*Queue)(const uint8_t* bytes, int length) = nullptr;
    // Queue, and kept by a single-player replay being recorded: for packets that playback does
    // not make again itself (sent only in a live session, or from the driver's own choices).
    void (*QueueAndRecord)(const uint8_t* bytes, int length) = nullptr;
    void (*SendBundle)(int force) = nullptr;
    bool (*StoreWouldOverflow)(int length) = nullptr;
    // A direct packet to connection conn (the host's own handler for connection 0).
    void (*SendToConn)(int conn, const uint8_t* bytes, int length) = nullptr;
    // A direct packet to every connection.
    void (*Broadcast)(const uint8_t* bytes, int length) = nullptr;
    // The host acts on a connection by the wrong-way rule (1 kick, 2 ban for 12 hours); an
    // admin connection is left alone.
    void (*ConnRule)(int conn, int rule) = nullptr;
    // The handler of a race action (17) at its tick, filled by the race screen
    // (RaceScreenInstallHooks); empty, race actions do nothing. 0 refuses the sender.
    int (*RaceAction)(int conn, const uint8_t* packet) = nullptr;
    // The game tick whose packets are running (the same on every machine for a packet);
    // empty, 0.
    uint32_t (*RunningTick)() = nullptr;
};

extern RacePacketHooks RacePackets;

inline void RaceQueuePacket(const uint8_t* bytes, int length)
{
    if (RacePackets.Queue)
        RacePackets.Queue(bytes, length);
}

inline uint32_t RaceRunningTick()
{
    return RacePackets.RunningTick ? RacePackets.RunningTick() : 0u;
}

inline void RaceQueueAndRecordPacket(const uint8_t* bytes, int length)
{
    if (RacePackets.QueueAndRecord)
        RacePackets.QueueAndRecord(bytes, length);
    else
        RaceQueuePacket(bytes, length);
}

inline void RaceSendBundle(int force)
{
    if (RacePackets.SendBundle)
        RacePackets.SendBundle(force);
}
