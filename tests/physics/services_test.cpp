/*
 * Replaces the global PhysicsServices table, first with an empty one and then with three lambdas,
 * and checks what the physics service calls return or send through it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "physics/carcontact.h"
#include "physics/services.h"

namespace {

std::vector<uint8_t> sentToHost;

// Restores the table as it was, so no test leaves its fakes behind.
struct ServiceTableGuard {
    // Copied when the guard is constructed, so the guard has to stand before the line that
    // replaces the table.
    PhysicsServiceTable saved = PhysicsServices;
    ~ServiceTableGuard() { PhysicsServices = saved; }
};

TEST(PhysicsServices, EmptyTableMeansLagFineNoSoundAndNothingSent)
{
    ServiceTableGuard guard;
    PhysicsServices = PhysicsServiceTable{};
    EXPECT_EQ(PhysLagOk(), 1);
    EXPECT_EQ(PhysCarSoundRunning(), 0);
    const uint8_t packet[4] = {1, 2, 3, 4};
    PhysQueueGamePacket(packet, 4);
    PhysSendToHost(packet, 4);
    PhysStreamSoundBlock(nullptr, 1);
    SendMileagePacket(7, 300);
}

TEST(PhysicsServices, MileagePacketReachesTheHostThroughTheTable)
{
    ServiceTableGuard guard;
    PhysicsServices = PhysicsServiceTable{};
    PhysicsServices.sendToHost = [](const uint8_t* bytes, int length) {
        sentToHost.assign(bytes, bytes + length);
    };
    PhysicsServices.lagOk = [] { return 0; };
    PhysicsServices.carSoundRunning = [] { return 1; };
    sentToHost.clear();
    SendMileagePacket(12, 0x1234);
    // After the leading 48 and the first argument 12, the value 0x1234 goes out low byte first.
    const std::vector<uint8_t> want = {48, 12, 0x34, 0x12};
    EXPECT_EQ(sentToHost, want);
    EXPECT_EQ(PhysLagOk(), 0);
    EXPECT_EQ(PhysCarSoundRunning(), 1);
}

}  // namespace
