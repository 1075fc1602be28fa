// How the race logic hands game packets to the session's bundle, which lives in the network
// layer above it: a table the network layer fills at start-up (NetInstallRaceHooks). Empty,
// nothing is queued or sent.
#pragma once

#include <cstdint>

struct RacePacketHooks {
    void (*Queue)(const uint8_t* bytes, int length) = nullptr;
    void (*SendBundle)(int force) = nullptr;
    bool (*StoreWouldOverflow)(int length) = nullptr;
};

extern RacePacketHooks RacePackets;

inline void RaceQueuePacket(const uint8_t* bytes, int length)
{
    if (RacePackets.Queue)
        RacePackets.Queue(bytes, length);
}

inline void RaceSendBundle(int force)
{
    if (RacePackets.SendBundle)
        RacePackets.SendBundle(force);
}
