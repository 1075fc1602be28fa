// Pit work on the demo car: the work a stop lists from the car's damage, tyre wear and a
// requested setup, the packets the stop sends, how long its stages hold the car, and what
// the pit-stop and setup packets change on the car.
#include "race/pitwork.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/session.h"
#include "physics/car.h"
#include "physics/carsetup.h"
#include "physics/wheel.h"
#include "pitscene.h"
#include "race/packetqueue.h"
#include "race/packettypes.h"
#include "race/pitlane.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "track/modelobject.h"
#include "track/services.h"
#include "track/smallentities.h"
#include "track/worldscope.h"
#include "zyndata/democar.h"

namespace {

// The demo car standing in the pit box of a 60 km/h zone round the origin, driven by
// player 7 who asks for repairs (strategy bit 0), tyres worn past 30 % and no fuel.
class PitWorkTest : public PitScene {
protected:
    // GameMode is a global shared by all tests in the program, so the value found here is put back
    // in TearDown, otherwise a test that sets live mode would change the ones after it.
    int savedMode = 0;

    void SetUp() override
    {
        // The car is built before PitScene::SetUp runs, so the StopCheckCount the scene sets
        // stands whatever the build writes.
        ASSERT_TRUE(BuildDemoCar(car));
        ASSERT_EQ(car.WheelCount, 4);
        PitScene::SetUp();
        // Entry 1 is the fuel request, entry 2 the wear limit in percent and entry 3 the strategy,
        // whose bit 0 asks for repairs.
        player->Join.PitOptions[1] = 0;
        player->Join.PitOptions[2] = 30;
        player->Join.PitOptions[3] = 1;
        savedMode = GameMode;
        car.Pos = {0, 0, 0};
        car.Speed = 0.0f;
        car.Stopped = 1;
        car.PitState = PIT_IN_LANE;
        car.StepCount = 3000;
    }
    void TearDown() override
    {
        GameMode = savedMode;
        PitScene::TearDown();
    }

    // Wheels are found by Slot because their order in the array isn't assumed. Callers index with
    // the result directly, so the demo car must fill all four slots; a missing one would give -1.
    int WheelAt(int slot) const
    {
        for (int i = 0; i < car.WheelCount; ++i)
            if (car.Wheels[i].Slot == slot)
                return i;
        return -1;
    }
    // A low WearDisplay means a worn tyre: 1 in every entry is past the limit, while a new tyre
    // shows 7.
    void WearOut(int wheel)
    {
        for (uint8_t& b : car.Wheels[wheel].WearDisplay)
            b = 1;
    }
    // Sets the count outright, so it replaces whatever the car had.
    void AddImpacts(int n) { car.ImpactCount = n; }
    // Another tyre type the car may use on the axle.
    uint8_t OtherTyre(int axle) const
    {
        // The range includes both ends. With types 2 to 5, a current type 2 gives 3, and a current
        // type 4 gives 2. If the range holds a single type, that same type comes back and a test
        // relying on a tyre change would fail.
        int first = 0, last = 0;
        CarTyreTypeRange(car, first, last);
        const int cur = car.Setup.axles[axle].tyreType;
        return uint8_t(cur != first ? first : first + 1 <= last ? first + 1 : first);
    }
    // Steps until the work is done; the steps the car was held.
    int RunStop()
    {
        // The first update runs at the present step and is not counted; it lets the stop begin.
        // After that StepCount moves on before each update, as the stages are timed in steps. The
        // limit of 10000 ends the loop if the stop never finishes, well above the 2800 steps of
        // the longest stop tested here.
        int steps = 0;
        UpdatePitLane(&car, player, 0.01f, 0);
        while (car.PitState != PIT_DONE && steps < 10000) {
            ++car.StepCount;
            ++steps;
            UpdatePitLane(&car, player, 0.01f, 0);
        }
        return steps;
    }
};

TEST_F(PitWorkTest, WheelCodesByPosition)
{
    // Slots: side-is-right + 2 x axle (axle 1 front).
    const int codes[4] = {10, 12, 4, 6};
    for (int slot = 0; slot < 4; ++slot) {
        const int i = WheelAt(slot);
        ASSERT_GE(i, 0) << slot;
        EXPECT_EQ(PitWheelCode(car, i), codes[slot]) << "slot " << slot;
    }
    // In this class the front left code drops from 4 to 2 and the rear right one from 12 to 8, so
    // a code can't be turned back into a wheel without knowing the class.
    car.ClassIndex = 4;
    EXPECT_EQ(PitWheelCode(car, WheelAt(2)), 2);
    EXPECT_EQ(PitWheelCode(car, WheelAt(1)), 8);
    // Index 4 is one past the last wheel and must give -1 rather than read beyond the wheels.
    EXPECT_EQ(PitWheelCode(car, 4), -1);
}

TEST_F(PitWorkTest, WorkListedFromDamageWearAndInstructions)
{
    const int fl = WheelAt(2);
    const float r = car.Wheels[fl].WheelRadius;
    ASSERT_GT(r, 0.0f);
    // The toe angle the setup asks for: step 9 is straight and nine steps more give 0.005 pi
    // radians. Toe damage is measured from this angle, not from zero, so every case adds its
    // toeOff to it.
    const float toe = (float(car.Setup.axles[1].toe) - 9.0f) * (0.005f * 3.14159265f) / 9.0f;
    // A wheel's code gives its work bits: front left is 4, so bit 4 is its repair and bit 5 its
    // new tyre. Arm bends are scaled by the wheel radius, with 0.006 of it tolerated and 0.01
    // listed, whereas a damaged strut is already listed at 0.001.
    struct Case {
        const char* name;
        int strategy;
        uint8_t suspState, arm1State, steerState;
        float suspBend, arm1Bend, toeOff;
        bool worn;
        int impacts;
        uint32_t work;
    } cases[] = {
        {"a sound car", 1, 0, 0, 0, 0, 0, 0, false, 0, 0},
        {"bent arm", 1, 0, 1, 0, 0, 0.01f * r, 0, false, 0, 1u << 4},
        {"bent arm, no repairs asked", 0, 0, 1, 0, 0, 0.01f * r, 0, false, 0, 0},
        {"arm bent within tolerance", 1, 0, 1, 0, 0, 0.006f * r, 0, false, 0, 0},
        {"bend without a damaged arm", 1, 0, 0, 0, 0, 0.01f * r, 0, false, 0, 0},
        {"bent strut", 1, 1, 0, 0, 0.001f * r, 0, 0, false, 0, 1u << 4},
        {"toe knocked out", 1, 0, 0, 1, 0, 0, 0.1f, false, 0, 1u << 4},
        {"toe within tolerance", 1, 0, 0, 1, 0, 0, 0.005f, false, 0, 0},
        {"worn tyre without repairs", 0, 0, 0, 0, 0, 0, 0, true, 0, 1u << 5},
        {"three impacts", 1, 0, 0, 0, 0, 0, 0, false, 3, PIT_WORK_MINOR_BODY},
        {"nine impacts", 1, 0, 0, 0, 0, 0, 0, false, 9, PIT_WORK_MINOR_BODY | PIT_WORK_MAJOR_BODY},
        {"impacts, no repairs asked", 0, 0, 0, 0, 0, 0, 0, false, 9, 0},
    };
    for (const Case& c : cases) {
        // Rebuilding the car clears the damage and wear of the case before, which would otherwise
        // add work to the next one.
        ASSERT_TRUE(BuildDemoCar(car)) << c.name;
        WheelState& w = car.Wheels[fl];
        player->Join.PitOptions[3] = uint8_t(c.strategy);
        w.SuspState = c.suspState;
        w.SuspBend = c.suspBend;
        w.Arm1State = c.arm1State;
        w.Arm1Bend = c.arm1Bend;
        w.SteerState = c.steerState;
        w.ToeBend = toe + c.toeOff;
        if (c.worn)
            WearOut(fl);
        AddImpacts(c.impacts);
        const PitStopPlan plan = PlanPitWork(car, *player);
        EXPECT_EQ(plan.WorkFlags, c.work) << c.name;
        EXPECT_FALSE(plan.SetupChanged) << c.name;
        // With no setup requested, a worn tyre is replaced by the type its axle already has.
        EXPECT_EQ(plan.Tyres[fl], c.worn ? car.Setup.axles[1].tyreType : PIT_TYRE_KEEP) << c.name;
    }
}

TEST_F(PitWorkTest, RequestedSetupBringsItsTyresAndRepairs)
{
    // With repairs not asked for, the repair bit expected below can come from the changed setup
    // alone.
    player->Join.PitOptions[3] = 0;
    CarSetup wanted = car.Setup;
    wanted.axles[1].tyreType = OtherTyre(1);
    uint8_t tyres[4];
    EXPECT_TRUE(PitTyreChangeList(car, wanted, car.Setup, tyres)) << "only the tyres differ";
    CarSetup more = wanted;
    // Picks a value that differs from the present one, so the setups are sure to differ in more
    // than tyres and the function must return false.
    more.brakeBalance = uint8_t(more.brakeBalance == 50 ? 60 : 50);
    EXPECT_FALSE(PitTyreChangeList(car, more, car.Setup, tyres));

    const int rl = WheelAt(0);
    car.Wheels[rl].Arm2State = 2;
    car.Wheels[rl].Arm2Bend = 0.05f;
    PitRequestSetup(&car, wanted);
    const PitStopPlan plan = PlanPitWork(car, *player);
    EXPECT_TRUE(plan.SetupChanged);
    EXPECT_FALSE(SetupDiffers(plan.Setup, wanted));
    for (int slot = 0; slot < 4; ++slot) {
        const int i = WheelAt(slot);
        EXPECT_EQ(plan.Tyres[i], slot >= 2 ? wanted.axles[1].tyreType : PIT_TYRE_KEEP) << slot;
    }
    // Bits 5 and 7 are the tyres of front left (code 4) and front right (code 6); bit 10 is the
    // repair of rear left (code 10).
    EXPECT_EQ(plan.WorkFlags, (1u << 5) | (1u << 7) | (1u << 10))
        << "new front tyres, and a changed setup makes repairs due";
}

TEST_F(PitWorkTest, StopSendsItsPacketsAndHoldsTheCarForItsStages)
{
    GameMode = GAME_MODE_LIVE;
    const int fr = WheelAt(3);
    WearOut(fr);
    AddImpacts(9);
    CarSetup wanted = car.Setup;
    wanted.axles[0].tyreType = OtherTyre(0);
    PitRequestSetup(&car, wanted);
    // The expected hold adds up to 2800 steps, or 28 seconds at 0.01 s a step.
    const int held = RunStop();
    // Stage 1, the two rear tyres and the front right one (3 s each), both body stages.
    EXPECT_EQ(held, 100 + 3 * 300 + 600 + 1200);
    ASSERT_EQ(Of(PKT_PIT_STOP).size(), 1u);
    EXPECT_EQ(Of(PKT_PIT_STOP)[0], (Packet{PKT_PIT_STOP, 7, 0, 0})) << "the setup changed";
    ASSERT_EQ(Of(PKT_PIT_START).size(), 1u);
    const Packet req = Of(PKT_PIT_START)[0];
    // Bit 7 is the front right tyre, worn out; bits 11 and 13 are the rear tyres, new because of
    // the setup; 0xC000 is the two body stages that nine impacts bring.
    const uint32_t work = 2u | (1u << 7) | (1u << 11) | (1u << 13) | 0xC000u;
    // The work flags are sent low byte first from byte 4. The top byte is cast before its shift so
    // that it can't run into the sign bit of an int.
    EXPECT_EQ(uint32_t(req[4] | req[5] << 8 | req[6] << 16 | uint32_t(req[7]) << 24), work);
    ASSERT_EQ(Of(PKT_PIT_SETUP).size(), 1u);
    const Packet setup = Of(PKT_PIT_SETUP)[0];
    ASSERT_EQ(setup.size(), size_t(PIT_SETUP_PACKET_BYTES));
    uint8_t bytes[SETUP_BYTES];
    SetupToBytes(wanted, bytes);
    EXPECT_EQ(Packet(setup.begin() + 4, setup.end()), Packet(bytes, bytes + SETUP_BYTES));
    EXPECT_EQ(setup[1], 7);
}

TEST_F(PitWorkTest, UnchangedSetupSaysSoAndSendsNoSetup)
{
    GameMode = GAME_MODE_LIVE;
    // Repairs are asked for, but the car has no damage or wear, so nothing adds to the first
    // stage.
    const int held = RunStop();
    EXPECT_EQ(held, 100) << "stage 1 only";
    ASSERT_EQ(Of(PKT_PIT_STOP).size(), 1u);
    EXPECT_EQ(Of(PKT_PIT_STOP)[0], (Packet{PKT_PIT_STOP, 7, 1, 0}));
    EXPECT_TRUE(Of(PKT_PIT_SETUP).empty());
}

TEST_F(PitWorkTest, PitStopRepairsOrChangesWornTyres)
{
    const int fl = WheelAt(2), rr = WheelAt(1);
    struct Case {
        int strategy;
        bool setupUnchanged;
        bool repaired, tyreNew;
    } cases[] = {
        {1, true, true, true},
        {0, true, false, true},
        {1, false, false, false},
    };
    // When the setup changed, the stop packet alone must leave damage and wear as they are; the
    // repairs and tyres then come with the setup packet through ApplyPitSetup, as the next test
    // shows.
    for (const Case& c : cases) {
        ASSERT_TRUE(BuildDemoCar(car));
        player->Join.PitOptions[3] = uint8_t(c.strategy);
        car.Wheels[fl].Arm1State = 3;
        car.Wheels[fl].Arm1Bend = 0.05f;
        WearOut(rr);
        ApplyPitStop(car, *player, c.setupUnchanged);
        EXPECT_EQ(car.Wheels[fl].Arm1State == 0, c.repaired) << c.strategy << c.setupUnchanged;
        EXPECT_EQ(car.Wheels[rr].WearDisplay[0] == 7, c.tyreNew) << c.strategy << c.setupUnchanged;
    }
}

TEST_F(PitWorkTest, SetupPacketFitsTheSetupAndNewTyres)
{
    player->Join.PitOptions[3] = 0;
    const int fl = WheelAt(2), rl = WheelAt(0);
    car.Wheels[fl].Arm1State = 3;
    car.Wheels[fl].Arm1Bend = 0.05f;
    for (uint8_t& b : car.Wheels[fl].WearDisplay)
        b = 6;  // worn a little: kept unless its axle gets new tyres
    for (uint8_t& b : car.Wheels[rl].WearDisplay)
        b = 6;
    CarSetup wanted = car.Setup;
    wanted.axles[1].tyreType = OtherTyre(1);
    PitRequestSetup(&car, wanted);
    uint8_t bytes[SETUP_BYTES];
    SetupToBytes(wanted, bytes);
    ApplyPitSetup(car, *player, bytes);
    EXPECT_EQ(car.Setup.axles[1].tyreType, wanted.axles[1].tyreType);
    EXPECT_EQ(car.Wheels[fl].Arm1State, 0) << "damage is repaired with a new setup";
    EXPECT_EQ(car.Wheels[fl].WearDisplay[0], 7) << "the new front tyres";
    EXPECT_EQ(car.Wheels[fl].Punctured, 0);
    EXPECT_EQ(car.Wheels[rl].WearDisplay[0], 6) << "the rear tyres stay";
    // The fitted setup now equals the request, so a second stop would not list the same change
    // again.
    EXPECT_FALSE(PlanPitWork(car, *player).SetupChanged) << "the request is fitted";

    // A setup of a peer with table indices out of range is made safe before it is fitted.
    wanted.axles[0].tyreType = 200;
    // Only the bound is checked, so the test does not depend on which type replaces 200.
    SetupToBytes(wanted, bytes);
    ApplyPitSetup(car, *player, bytes);
    EXPECT_LT(car.Setup.axles[0].tyreType, 8);
}

}  // namespace
