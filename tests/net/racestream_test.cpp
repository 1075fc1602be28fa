// Race control through the packet queue: penalties and their messages, a penalty to serve
// that reaches a car in the lane waiting for the next visit, race flags, pit work, and the
// layout packets with their checks (a block of more than 16 records and an unknown action
// are refused and change nothing).
#include "net/racestream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/messages.h"
#include "core/session.h"
#include "net/bundle.h"
#include "net/connrecord.h"
#include "net/packets.h"
#include "physics/car.h"
#include "race/carrace.h"
#include "race/pitlane.h"
#include "race/pitwork.h"
#include "race/racerecord.h"
#include "track/conedef.h"
#include "track/layout.h"
#include "track/worldmesh.h"
#include "track/worldscope.h"
#include "zyndata/democar.h"

namespace {

// Reads the newest line at index n - 1. An empty message list gives "", so a test that expects a
// message fails on the comparison instead of reading index -1.
std::string LastMessage()
{
    const int n = MessageLineCount();
    return n > 0 ? MessageLineText(n - 1) : "";
}

// The race has one player, Ann with id 4, whose slot points at the fixture's own car. The tests
// address her by that id in byte 1 of a packet and then read the car's race and pit state
// directly.
class RaceControl : public ::testing::Test {
protected:
    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    Car car;

    void SetUp() override
    {
        MpModeOn = 0;
        IsHost = 0;
        MpSetLocalName();
        NetInstallRaceHooks();
        NetInstallLayoutHooks();
        RaceRecordInit(*race, 0);
        CurrentRace = race.get();
        race->PlayerCount = 1;
        // With no start delay, penalties take effect at once. The false start test sets a delay of
        // its own.
        race->StartDelay = 0;
        PlayerSlot& s = race->Slots[0];
        std::strcpy(s.Join.Name, "Ann");
        s.Join.PlayerId = 4;
        s.Car = &car;
        ClearPitStates();
        ClearMessages();
    }
    void TearDown() override
    {
        // Members are destroyed in reverse order, so the car goes before the race record. The slot
        // has to let go of it here.
        race->Slots[0].Car = nullptr;
        CurrentRace = nullptr;
        ResetMpSession(1, 0);
        ClearPitStates();
        // The hook table is global and the layout test puts a stub into it, so it is emptied
        // before another test runs.
        LayoutHooks = LayoutHookTable{};
    }

    // Skips the queue and calls the handler directly, so a test gets the result code and sees the
    // effect without a tick. Connection 0 is the default sender.
    StatePacketResult Send(std::vector<uint8_t> p, int conn = 0)
    {
        return HandleStatePacket(conn, p.data(), int(p.size()));
    }
};

// The rows run in order on the same car and each starts from the state the last one left. That is
// how the row for id 9 proves itself: penalty 0 and "PENALTY CLEARED" are still those of the row
// before it. It also returns STATE_DONE, because an unknown player is ignored, not refused.
TEST_F(RaceControl, PenaltiesSetTheCarAndSayWhy)
{
    struct Case {
        std::vector<uint8_t> packet;
        int penalty;
        const char* message;
    } cases[] = {
        {{PKT_PENALTY, 4, 1, 4}, 1, "Ann : DRIVE-THROUGH PENALTY"},
        {{PKT_PENALTY, 4, 4, 4}, 4, "Ann : STOP-GO PENALTY"},
        {{PKT_PENALTY, 4, 0, 0}, 0, "Ann : completed stop-go penalty"},
        {{PKT_PENALTY, 4, 6, 4}, 6, "Ann : 45 SECOND TIME PENALTY"},
        {{PKT_PENALTY, 4, 0, 1}, 0, "Ann : PENALTY CLEARED"},
        {{PKT_PENALTY, 9, 3, 1}, 0, "Ann : PENALTY CLEARED"},  // unknown player: ignored
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Send(c.packet), STATE_DONE);
        EXPECT_EQ(RaceOf(car).PenaltyState, c.penalty) << c.message;
        EXPECT_EQ(LastMessage(), c.message);
    }
    EXPECT_EQ(Send({PKT_PENALTY, 4, 1, 4, 0}), STATE_BAD_LENGTH);
}

TEST_F(RaceControl, PenaltyBeforeTheStartOnlyForAFalseStart)
{
    race->StartDelay = 5;
    // At 100 steps to a unit of delay the start falls on step 500, so step 499 is still before it.
    race->StepCount = 499;
    Send({PKT_PENALTY, 4, 1, 4});
    EXPECT_EQ(RaceOf(car).PenaltyState, 0);
    // The last byte is the reason. Reason 3, a false start, passes where reason 4 was ignored a
    // moment ago.
    Send({PKT_PENALTY, 4, 1, 3});
    EXPECT_EQ(RaceOf(car).PenaltyState, 1);
}

TEST_F(RaceControl, PenaltyToServeInTheLaneWaitsForTheNextVisit)
{
    car.PitState = PIT_IN_LANE;
    Send({PKT_PENALTY, 4, PENALTY_DT_SERVE, 0});
    EXPECT_EQ(RaceOf(car).PenaltyState, PENALTY_DT_SERVE);
    // The handler set the serve value at once and queued a further penalty packet. The tick runs
    // that packet, which leaves the issued value on the car for the next visit.
    OfflineTick();
    EXPECT_EQ(RaceOf(car).PenaltyState, PENALTY_DT_ISSUED) << "queued again one lower";
}

TEST_F(RaceControl, RaceFlagsAndPitWork)
{
    // Bit 0x80 says set, and the low bits say which flag: 0x81 and 0x82 together give 3. Then
    // 0x01, without the high bit, clears flag 1 and leaves 2.
    Send({PKT_RACE_FLAG, 4, 0x81, 9});
    Send({PKT_RACE_FLAG, 4, 0x82, 0});
    EXPECT_EQ(PitStateOf(&car)->RaceFlags, 3);
    Send({PKT_RACE_FLAG, 4, 0x01, 0});
    EXPECT_EQ(PitStateOf(&car)->RaceFlags, 2);

    // The work flags are four little-endian bytes after the header: 02 00 02 00 reads as
    // 0x00020002.
    EXPECT_EQ(Send({PKT_PIT_START, 4, 0, 0, 0x02, 0x00, 0x02, 0x00, 255, 255, 255, 255}),
              STATE_DONE);
    EXPECT_EQ(PitStateOf(&car)->WorkFlags, 0x20002u);
    // E8 03 is 0x03E8, so the duration is 1000.
    EXPECT_EQ(Send({PKT_PIT_DONE, 4, 0, 0, 0xE8, 0x03, 0, 0}), STATE_DONE);
    EXPECT_EQ(PitStateOf(&car)->StopDuration, 1000);
    EXPECT_EQ(Send({PKT_PIT_STOP, 4, 0, 0}), STATE_DONE);
    EXPECT_EQ(RaceOf(car).PitStops, 1);
    EXPECT_EQ(Send({PKT_PIT_LANE, 4, 1, 0}), STATE_DONE);
}

TEST_F(RaceControl, PitStopAndSetupPacketsChangeTheCar)
{
    ASSERT_TRUE(BuildDemoCar(car));
    ASSERT_GT(car.WheelCount, 0);
    race->Slots[0].Join.PitOptions[2] = 30;
    race->Slots[0].Join.PitOptions[3] = 1;
    car.Wheels[0].Arm1State = 3;
    car.ImpactCount = 2;
    PitStateOf(&car)->RequestFlags = 0x22;
    // Byte 2 decides about repairs. With 0 the stop clears the request but leaves the bent arm,
    // with 1 the next packet repairs it.
    EXPECT_EQ(Send({PKT_PIT_STOP, 4, 0, 0}), STATE_DONE);
    EXPECT_EQ(PitStateOf(&car)->RequestFlags, 0u);
    EXPECT_EQ(car.Wheels[0].Arm1State, 3) << "a changed setup is repaired by its own packet";
    EXPECT_EQ(Send({PKT_PIT_STOP, 4, 1, 0}), STATE_DONE);
    EXPECT_EQ(car.Wheels[0].Arm1State, 0);
    EXPECT_EQ(car.ImpactCount, 0);

    std::vector<uint8_t> setup(PIT_SETUP_PACKET_BYTES, 0);
    setup[0] = PKT_PIT_SETUP;
    setup[1] = 4;
    CarSetup wanted = car.Setup;
    // Picks a value that differs from the current one in both cases, so the check below can't pass
    // on an unchanged setup.
    wanted.brakeBalance = uint8_t(wanted.brakeBalance == 60 ? 55 : 60);
    SetupToBytes(wanted, setup.data() + 4);
    // The last stop repaired this arm, so it is bent again to show that the setup packet does the
    // repair by itself.
    car.Wheels[0].Arm1State = 3;
    race->Slots[0].Join.Conn = uint8_t(LocalConnIndex);
    EXPECT_EQ(Send(setup), STATE_DONE);
    EXPECT_EQ(car.Setup.brakeBalance, wanted.brakeBalance);
    EXPECT_EQ(car.Wheels[0].Arm1State, 0);
    EXPECT_EQ(LastMessage(), "Updated settings");
    setup.pop_back();
    EXPECT_EQ(Send(setup), STATE_BAD_LENGTH);
}

TEST_F(RaceControl, LayoutPacketsAreCheckedBeforeTheyAct)
{
    WorldScope scope;
    WorldDefs defs{{RoundDef(8, OBJ_NO_PHYSICS)}};
    defs.defs[0].ObjByte1 = 1;
    // A stub with a fixed answer, so the adds below do not depend on the state of a race.
    LayoutHooks.CollisionOff = [] { return 1; };
    std::vector<uint8_t> block(LAYOUT_BLOCK_PACKET_BYTES, 0);
    block[0] = PKT_LAYOUT_BLOCK;
    // The packet has its full length and only the count, one above the limit of 16, is wrong. It
    // is still reported as a bad length.
    block[1] = 17;
    block[2] = 1;
    const uint32_t rejects = Conns[0].Rejects;
    EXPECT_EQ(Send(block), STATE_BAD_LENGTH);
    EXPECT_EQ(Conns[0].Rejects, rejects + 1);
    EXPECT_EQ(scope.world->AddedObjectCount, 0);

    std::vector<uint8_t> obj = {PKT_LAYOUT_OBJ, 3, 0, 0, 10, 0, 10, 0, 0, 0, 0, 128};
    EXPECT_EQ(Send(obj), STATE_BAD_LENGTH) << "an unknown action";
    // Only the action byte changes between the refused packet and the accepted one, so the refusal
    // was about the action.
    obj[1] = LAYOUT_ADD;
    EXPECT_EQ(Send(obj), STATE_DONE);
    EXPECT_EQ(scope.world->AddedObjectCount, 1);
    // The block refused above now claims one record and passes, which takes the world from 1 added
    // object to 2.
    block[1] = 1;
    block[4] = 50;
    EXPECT_EQ(Send(block), STATE_DONE);
    EXPECT_EQ(scope.world->AddedObjectCount, 2);
    RemoveAddedObjects(*scope.world);
}

}  // namespace
