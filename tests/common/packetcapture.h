// The packets the race rules queue, captured in place of the packet queue while a capture
// lives (nothing is sent anywhere); the hooks as they were come back when it ends.
#pragma once

#include <cstdint>
#include <vector>

#include "race/packetqueue.h"

class PacketCapture {
public:
    PacketCapture() : keep(RacePackets)
    {
        Queued().clear();
        RacePackets = RacePacketHooks{};
        RacePackets.Queue = [](const uint8_t* bytes, int length) {
            Queued().emplace_back(bytes, bytes + length);
        };
    }
    ~PacketCapture() { RacePackets = keep; }
    PacketCapture(const PacketCapture&) = delete;
    PacketCapture& operator=(const PacketCapture&) = delete;

    static std::vector<std::vector<uint8_t>>& Queued()
    {
        static std::vector<std::vector<uint8_t>> queued;
        return queued;
    }

private:
    RacePacketHooks keep;
};
