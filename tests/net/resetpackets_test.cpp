// The reset and time packets through the stream handler: a car reset moves the player's car
// only where resets are allowed and only from the host, a refusal shows its reason to the
// local player, added seconds wait for the start except for a false start; the host's
// decision on a guest's request.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/byteorder.h"
#include "core/messages.h"
#include "core/session.h"
#include "net/bundle.h"
#include "net/connrecord.h"
#include "net/racepackets.h"
#include "net/statepacket.h"
#include "physics/car.h"
#include "race/carrace.h"
#include "race/carreset.h"
#include "race/packettypes.h"
#include "race/racerecord.h"
#include "race/session.h"

namespace {

// The capturing sender is a lambda without captures, so the list lives outside the fixture. It
// outlasts each test and SetUp has to clear it.
std::vector<std::vector<uint8_t>> frames;

// Ann has id 1 on connection 0, the host's, and Bob has id 2 on connection 1. Sender checks in the
// tests rest on this pairing. Frames that would go out are collected in a list instead.
class ResetPackets : public ::testing::Test {
protected:
    void SetUp() override
    {
        MpModeOn = 0;
        IsHost = 0;
        RaceHostFlags = 0;
        ResetMpSession(2, 0);
        frames.clear();
        keepSender = SendBundleFrame;
        SendBundleFrame = [](const uint8_t* frame, int length) {
            frames.emplace_back(frame, frame + length);
        };
        RaceRecordInit(*race, 0);
        // A delay of 4 puts the start at step 400, so a test begins before the start at step 100
        // unless it moves the step count itself.
        race->StartDelay = 4;
        race->StepCount = 100;
        for (int i = 0; i < 2; ++i) {
            PlayerJoin j;
            std::strcpy(j.Name, i ? "Bob" : "Ann");
            j.PlayerId = uint8_t(i + 1);
            PlayerSlot* s = AddPlayerSlot(*race, j);
            // Written after the slot is added, so that player i belongs to connection i whatever
            // the join record held.
            s->Join.Conn = uint8_t(i);
            s->Car = &cars[i];
        }
        CurrentRace = race.get();
    }
    void TearDown() override
    {
        // The cars are declared after the race record and so are destroyed before it. No slot may
        // still point at them then.
        for (PlayerSlot& s : race->Slots)
            s.Car = nullptr;
        CurrentRace = nullptr;
        SendBundleFrame = keepSender;
        MpModeOn = 0;
        IsHost = 0;
        RaceHostFlags = 0;
    }
    // Builds a reset packet with zeros except for type, id and x. The position is little-endian
    // with 65536 to the unit, so x = 30 is stored as 1966080 at byte 12.
    static void Reset(uint8_t id, int x, uint8_t out[CAR_RESET_BYTES])
    {
        std::memset(out, 0, CAR_RESET_BYTES);
        out[0] = PKT_CAR_RESET;
        out[1] = id;
        PutLe32(out + 12, uint32_t(x * 65536));
    }
    // Whether the captured bundles carry the packet.
    static bool Sent(const std::vector<uint8_t>& packet)
    {
        // A packet lies somewhere inside a bundle, so each offset is tried. The bound is written
        // as a sum because f.size() - packet.size() would wrap for a frame shorter than the
        // packet.
        for (const auto& f : frames)
            for (size_t i = 0; i + packet.size() <= f.size(); ++i)
                if (std::equal(packet.begin(), packet.end(), f.begin() + long(i)))
                    return true;
        return false;
    }

    BundleSender keepSender = nullptr;
    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    Car cars[2];
};

TEST_F(ResetPackets, CarResetOnlyFromTheHostAndWhereResetsAreAllowed)
{
    uint8_t p[CAR_RESET_BYTES];
    Reset(2, 30, p);
    // Connection 1 asks for its own player's car and is still refused: only the host's connection
    // may deliver a reset.
    EXPECT_EQ(HandleStatePacket(1, p, CAR_RESET_BYTES), STATE_BAD_SENDER);
    EXPECT_EQ(HandleStatePacket(0, p, CAR_RESET_BYTES - 4), STATE_BAD_LENGTH);
    EXPECT_EQ(cars[1].Pos.x, 0);
    MpModeOn = 1;
    // A result of STATE_DONE does not mean the car moved. The packet is well formed and from the
    // host, but without the host flag it has no effect.
    EXPECT_EQ(HandleStatePacket(0, p, CAR_RESET_BYTES), STATE_DONE);
    EXPECT_EQ(cars[1].Pos.x, 0) << "the host allows no resets";
    RaceHostFlags = HOST_FLAG_CAR_RESET;
    EXPECT_EQ(HandleStatePacket(0, p, CAR_RESET_BYTES), STATE_DONE);
    EXPECT_EQ(cars[1].Pos.x, 30 * 65536);
    EXPECT_EQ(RaceOf(cars[1]).ResetPos.x, 30 * 65536);
    EXPECT_EQ(RaceOf(cars[1]).ResetStep, cars[1].StepCount);
    // A peer's spot outside the world's height band is not taken.
    for (int32_t z : {INT32_MIN, INT32_MAX, -21 * 65536, 81 * 65536}) {
        // The car stands at x = 30 and the packet says 50, so a packet that was taken would show
        // in x. The height goes in at byte 20, after x and y.
        Reset(2, 50, p);
        PutLe32(p + 20, uint32_t(z));
        EXPECT_EQ(HandleStatePacket(0, p, CAR_RESET_BYTES), STATE_DONE);
        EXPECT_EQ(cars[1].Pos.x, 30 * 65536) << z;
    }
    Reset(9, 40, p);
    EXPECT_EQ(HandleStatePacket(0, p, CAR_RESET_BYTES), STATE_DONE) << "nobody's id: nothing";
}

TEST_F(ResetPackets, RefusalShowsItsReasonToTheLocalPlayerOnly)
{
    ClearMessages();
    const uint8_t refused[4] = {PKT_RESET_REFUSED, 1, SPOT_YELLOW, 0};
    EXPECT_EQ(HandleStatePacket(0, refused, 4), STATE_DONE);
    ASSERT_EQ(MessageLineCount(), 1);
    EXPECT_STREQ(MessageLineText(0), "Can't reset - would cause a yellow flag");
    // Marking the car as remote is enough to silence the same packet: it is accepted, but the line
    // count stays at 1.
    cars[0].IsRemote = 1;
    EXPECT_EQ(HandleStatePacket(0, refused, 4), STATE_DONE);
    EXPECT_EQ(MessageLineCount(), 1);
    EXPECT_EQ(HandleStatePacket(1, refused, 4), STATE_BAD_SENDER);
}

TEST_F(ResetPackets, AddedSecondsWaitForTheStartExceptAFalseStart)
{
    // Byte 2 counts in units of 100 ms, so 2 adds 200 and 30 adds 3000. The last byte is the
    // reason, and 3 marks a false start.
    const uint8_t hit[4] = {PKT_TIME_PENALTY, 2, 2, 0};
    const uint8_t falseStart[4] = {PKT_TIME_PENALTY, 2, 30, 3};
    EXPECT_EQ(HandleStatePacket(1, hit, 4), STATE_DONE);
    EXPECT_EQ(RaceOf(cars[1]).PenaltyTime, 0) << "before the start";
    EXPECT_EQ(HandleStatePacket(1, falseStart, 4), STATE_DONE);
    EXPECT_EQ(RaceOf(cars[1]).PenaltyTime, 3000);
    // Step 400 is the start itself, 4 times 100 steps. The hit that was dropped before now counts:
    // 3000 + 200 = 3200.
    race->StepCount = 400;
    EXPECT_EQ(HandleStatePacket(1, hit, 4), STATE_DONE);
    EXPECT_EQ(RaceOf(cars[1]).PenaltyTime, 3200);
    EXPECT_EQ(HandleStatePacket(0, hit, 4), STATE_DONE) << "the host may add time";
    // Connection 1 may add time to its own player, but id 1 belongs to connection 0.
    EXPECT_EQ(HandleStatePacket(1, std::vector<uint8_t>{50, 1, 2, 0}.data(), 4), STATE_BAD_SENDER);
    const uint8_t most[4] = {PKT_TIME_PENALTY, 2, 255, 0};
    // 200 packets of 25500 ms would add 5100000, well past the limit, so the total stops at
    // 3600000, one hour.
    for (int i = 0; i < 200; ++i)
        HandleStatePacket(0, most, 4);
    EXPECT_EQ(RaceOf(cars[1]).PenaltyTime, 3600000) << "kept a time";
}

TEST_F(ResetPackets, HostDecidesAGuestsRequest)
{
    MpModeOn = 1;
    IsHost = 1;
    uint8_t p[CAR_RESET_BYTES];
    Reset(2, 30, p);
    // The return value tells only whether the request was well formed. It is 1 for the requests
    // below too, although none of them moves a car.
    EXPECT_EQ(HostCarResetRequest(1, p, CAR_RESET_BYTES - 1), 0) << "bad length";
    EXPECT_EQ(HostCarResetRequest(1, p, CAR_RESET_BYTES), 1);
    EXPECT_TRUE(frames.empty()) << "resets not allowed";
    RaceHostFlags = HOST_FLAG_CAR_RESET;
    // The flag now allows resets, but id 1 is Ann's car and the request comes from Bob's
    // connection.
    Reset(1, 30, p);
    EXPECT_EQ(HostCarResetRequest(1, p, CAR_RESET_BYTES), 1);
    EXPECT_TRUE(frames.empty()) << "another connection's car";
    // Without a path the spot names no node: neither queued nor refused.
    Reset(2, 30, p);
    EXPECT_EQ(HostCarResetRequest(1, p, CAR_RESET_BYTES), 1);
    // Type and player id are enough to find either packet, whatever its remaining bytes hold.
    EXPECT_FALSE(Sent(std::vector<uint8_t>{PKT_CAR_RESET, 2}));
    EXPECT_FALSE(Sent(std::vector<uint8_t>{PKT_RESET_REFUSED, 2}));
}

}  // namespace
