/*
 * Exercises the list of simulated bodies and the world step that runs over it. Tests put raw
 * pointers to their own bodies in the list, call the step, then look at which entries remain, in
 * what order, and what the bodies' state has become. The step also decides membership: it drops
 * sleeping or far-off bodies and brings in race cars that have to move. The current list, the
 * current race and the message lines are shared global state, so the fixtures set them up before
 * each test and detach the pointers afterwards.
 */
#include "physics/physworld.h"

#include <gtest/gtest.h>

#include "common/alloccount.h"

#include <atomic>
#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "box_helper.h"
#include "core/messages.h"
#include "physics/car.h"
#include "physics/carrest.h"
#include "physics/movable.h"
#include "physics/physobj.h"
#include "race/racerecord.h"

namespace {

// An awake massive point with no contacts, falling freely from 10 m.
struct Dummy : PhysObj {
    Dummy()
    {
        PhysObjInitCommon(*this, 1, 1, nullptr);
        Mass = 1.0f;
        InvInertia = MatrixIdentity();
        Radius = 0.5f;
        // Positions are 16.16 fixed point, so 10 << 16 is 10 m.
        Pos = {0, 0, 10 << 16};
        PhysObjReset(*this);
    }
};

class PhysWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        PhysListClearAll(list);
        PhysListSetCurrent(&list);
        // Message lines outlive a single test, and the tests below count them.
        ClearMessages();
    }
    void TearDown() override
    {
        PhysListClearCurrent();
        // The race fixture points this global at its own member, which is destroyed after the
        // test; clearing it here avoids a dangling pointer.
        CurrentRace = nullptr;
    }
    int MessagesSaying(const char* text)
    {
        int n = 0;
        for (int i = 0; i < MessageLineCount(); ++i)
            n += std::strcmp(MessageLineText(i), text) == 0;
        return n;
    }
    PhysList list;
};

TEST_F(PhysWorld, EightyFirstAddPrintsOnceUntilTheListHasShrunkToThirtyTwo)
{
    // The list stores bare addresses, so each body gets its own heap allocation and stays put
    // while the vector grows. Bodies 80 to 82 are the spares used to provoke refusals.
    std::vector<std::unique_ptr<Dummy>> objs;
    for (int i = 0; i < 83; ++i)
        objs.push_back(std::make_unique<Dummy>());
    for (int i = 0; i < PHYS_LIST_MAX; ++i)
        ASSERT_EQ(PhysListAdd(list, objs[i].get()), 1);

    // A copy of the full list, to show that refused adds leave the entries untouched.
    PhysList before = list;
    EXPECT_EQ(PhysListAdd(list, objs[80].get()), 0);
    EXPECT_EQ(PhysListAdd(list, objs[81].get()), 0);
    EXPECT_EQ(MessagesSaying("Too many physics objects"), 1);
    EXPECT_EQ(list.Count, PHYS_LIST_MAX);
    EXPECT_EQ(std::memcmp(list.Entries, before.Entries, sizeof list.Entries), 0);
    // Warn works as a one-shot: while it is 1 the next refusal prints, and printing clears it. It
    // has to be set again before another message can appear.
    EXPECT_EQ(list.Warn, 0);

    // Shrunk to 33 only: still quiet.
    while (list.Count > 33)
        PhysListRemove(list, list.Entries[list.Count - 1]);
    PhysWorldStep(list, 1);
    // Entries were taken off the end, so bodies 0 to 32 are still listed and refilling starts at
    // 33. Starting lower would only hit the duplicate check.
    for (int i = 33; i < PHYS_LIST_MAX; ++i)
        PhysListAdd(list, objs[i].get());
    EXPECT_EQ(PhysListAdd(list, objs[82].get()), 0);
    EXPECT_EQ(MessagesSaying("Too many physics objects"), 1);

    // Shrunk to 32: the next refusal prints again.
    while (list.Count > 32)
        PhysListRemove(list, list.Entries[list.Count - 1]);
    PhysWorldStep(list, 1);
    for (int i = 32; i < PHYS_LIST_MAX; ++i)
        PhysListAdd(list, objs[i].get());
    EXPECT_EQ(PhysListAdd(list, objs[82].get()), 0);
    EXPECT_EQ(MessagesSaying("Too many physics objects"), 2);
}

TEST_F(PhysWorld, AddRefusesDuplicatesWhilePushAndRemoveKeepOrder)
{
    Dummy a, b, c;
    EXPECT_EQ(PhysListAdd(list, &a), 1);
    EXPECT_EQ(PhysListAdd(list, &a), 0);
    EXPECT_EQ(PhysListPush(list, &b), 1);
    EXPECT_EQ(PhysListPush(list, &c), 1);
    EXPECT_EQ(PhysListPush(list, &b), 1) << "push does not look for duplicates";
    ASSERT_EQ(list.Count, 4);
    // Removal closes the gap by moving later entries down: a, b, c, b becomes a, c, b.
    EXPECT_EQ(PhysListRemove(list, &b), 1);  // the first b only
    ASSERT_EQ(list.Count, 3);
    EXPECT_EQ(list.Entries[0], &a);
    EXPECT_EQ(list.Entries[1], &c);
    EXPECT_EQ(list.Entries[2], &b);
    EXPECT_EQ(PhysListRemove(list, &a), 1);
    EXPECT_EQ(PhysListRemove(list, &a), 0);

    PhysListClearAll(list);
    std::vector<std::unique_ptr<Dummy>> objs;
    for (int i = 0; i <= PHYS_LIST_MAX; ++i)
        objs.push_back(std::make_unique<Dummy>());
    for (int i = 0; i < PHYS_LIST_MAX; ++i)
        ASSERT_EQ(PhysListPush(list, objs[i].get()), 1);
    EXPECT_EQ(PhysListPush(list, objs[PHYS_LIST_MAX].get()), 0);
    EXPECT_EQ(MessageLineCount(), 0) << "push refuses silently";
}

TEST_F(PhysWorld, CleanUpSwapsInTheLastEntryAndExaminesItNext)
{
    // The two sleepers sit at both ends on purpose. Removing the first brings the second into slot
    // 0, and a loop that moved on without looking at that slot again would leave it listed.
    Dummy asleep1, kept, fallen, asleep2;
    asleep1.Awake = 0;
    asleep2.Awake = 0;
    fallen.Pos.z = -30 << 16;
    MovableObject figure;  // not a plain object: kept below -20 m
    figure.Mass = 1.0f;
    figure.InvInertia = MatrixIdentity();
    figure.Pos.z = -30 << 16;
    PhysObj* order[] = {&asleep1, &kept, &fallen, &figure, &asleep2};
    for (PhysObj* obj : order)
        PhysListPush(list, obj);
    PhysWorldStep(list, 1);
    // asleep1 out, asleep2 into slot 0 and out, figure into slot 0; fallen out at slot 2.
    ASSERT_EQ(list.Count, 2);
    // Figure ahead of kept shows the swap; closing the gaps in order would have left kept first.
    EXPECT_EQ(list.Entries[0], &figure);
    EXPECT_EQ(list.Entries[1], &kept);
}

TEST_F(PhysWorld, HighObjectLeavesTheWorld)
{
    Dummy high;
    // Free fall over one 0.01 s step lowers it by about half a millimetre, so it is still above 80
    // m when the list is cleaned.
    high.Pos.z = 81 << 16;
    PhysListAdd(list, &high);
    PhysWorldStep(list, 1);
    EXPECT_EQ(list.Count, 0);
}

// A scene of tumbling and resting boxes for the tests below.
struct BoxScene {
    // The list points into this array, so the scene must stay in place for as long as the list is
    // stepped.
    PhysObj boxes[20];
    explicit BoxScene(PhysList& list)
    {
        for (int i = 0; i < 20; ++i) {
            Matrix3 turn;
            MatrixAxisAngle(turn, Vec3{0.6f, 0.0f, 0.8f}, 0.3f * i);
            // The boxes stand on a grid of 3 m, five to a row, and are about 1.41 m across the
            // diagonal, so none touch at the start. Box 7, for example, is at (6, 3, 1.7). Box 0
            // is unturned and starts with its lower face on the ground, while the others start
            // higher and turned.
            MakeBox(boxes[i], 0.4f, 0.5f, 0.3f, 2.0f,
                    {3.0f * (i % 5), 3.0f * (i / 5), 0.3f + 0.2f * i}, turn);
            boxes[i].AngMom = {0.2f, 0.1f * (i % 3), -0.1f};
            PhysListAdd(list, &boxes[i]);
        }
    }
};

TEST_F(PhysWorld, StepAllocatesNothing)
{
    BoxScene scene(list);
    // One step runs before the count is taken, so anything set up once on first use is left out.
    PhysWorldStep(list, 1);
    long before = allocationCount;
    // The second argument alternates between 0 and 1, so both ways of stepping are covered.
    for (int step = 0; step < 200; ++step)
        PhysWorldStep(list, step & 1);
    EXPECT_EQ(allocationCount - before, 0);
}

TEST_F(PhysWorld, StepResetsTheFloatingPointEnvironment)
{
    BoxScene scene(list);
    // The rounding mode belongs to the thread and would outlast this test if the step did not put
    // it back.
    std::fesetround(FE_UPWARD);
    PhysWorldStep(list, 1);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

TEST_F(PhysWorld, CanPlaceOnlyWhereNoAwakeObjectOverlaps)
{
    PhysObj a, b, far;
    MakeBox(a, 0.5f, 0.5f, 0.5f, 1.0f, {0, 0, 0.5f}, MatrixIdentity());
    MakeBox(b, 0.5f, 0.5f, 0.5f, 1.0f, {0.6f, 0, 0.5f}, MatrixIdentity());
    MakeBox(far, 0.5f, 0.5f, 0.5f, 1.0f, {5, 0, 0.5f}, MatrixIdentity());
    // Only a is listed; b and far are tried without being added. In x, a covers -0.5 to 0.5 m and
    // b 0.1 to 1.1 m, so they overlap by 0.4 m, while far begins at 4.5 m.
    PhysListAdd(list, &a);
    EXPECT_EQ(PhysListCanPlace(list, &b), 0);
    EXPECT_EQ(PhysListCanPlace(list, &far), 1);
    a.Awake = 0;
    EXPECT_EQ(PhysListCanPlace(list, &b), 1) << "sleeping objects do not count";
}

// --- Cars of the race ---

class PhysWorldRace : public PhysWorld {
protected:
    void SetUp() override
    {
        // This override hides the base version, so the list and messages have to be set up by an
        // explicit call.
        PhysWorld::SetUp();
        CurrentRace = &race;
    }
    // Puts a car in the next race slot but not in the physics list; the tests rely on this to see
    // whether the step or the fill lists it.
    Car* AddCar(Vec3 pos)
    {
        // Slots and list hold plain pointers, which stay valid because the vector moves the owners
        // and not the cars.
        cars.push_back(std::make_unique<Car>());
        Car* car = cars.back().get();
        MakeBox(*car, 0.9f, 2.0f, 0.6f, 20.0f, pos, MatrixIdentity());
        race.Slots[race.PlayerCount++].Car = car;
        return car;
    }
    RaceRecord race;
    std::vector<std::unique_ptr<Car>> cars;
};

TEST_F(PhysWorldRace, FillCarsListsEverySlotsCarInSlotOrder)
{
    Car* a = AddCar({0, 0, 0.6f});
    race.Slots[race.PlayerCount++].Car = nullptr;  // a slot whose car is not loaded
    Car* b = AddCar({10, 0, 0.6f});
    // Cleared so that the 1 expected below can only come from the fill.
    list.Warn = 0;
    PhysListFillCars(list);
    ASSERT_EQ(list.Count, 2);
    EXPECT_EQ(list.Entries[0], a);
    EXPECT_EQ(list.Entries[1], b);
    EXPECT_EQ(list.Warn, 1);
}

TEST_F(PhysWorldRace, PassiveCarParksAndOneWithAPendingIgnitionJoins)
{
    Car* parked = AddCar({0, 0, 0.6f});
    Car* starting = AddCar({10, 0, 0.6f});
    // Both lie still with their input sums taken (as the step does once a car is at rest).
    for (Car* car : {parked, starting}) {
        car->Awake = 0;
        // Taken before the ignition is set below, so the stored sum matches the parked car's
        // inputs but not those of the starting one.
        car->LastInputSum = CarInputSum(car);
    }
    starting->CarInputs[CAR_INPUT_IGNITION] = 1;
    starting->RestCount = 7;
    PhysWorldStep(list, 1);
    ASSERT_EQ(list.Count, 1);
    EXPECT_EQ(list.Entries[0], starting);
    EXPECT_EQ(starting->Awake, 1);
    // Joining clears its count (7); lying still, its own step then counts 1.
    EXPECT_EQ(starting->RestCount, 1);
    EXPECT_EQ(starting->StepCount, 1);
    EXPECT_EQ(parked->Awake, 0);
    EXPECT_EQ(parked->StepCount, 1) << "a parked car counts its steps too";
}

TEST_F(PhysWorldRace, ListedBodyReachingAParkedCarWakesIt)
{
    Car* parked = AddCar({0, 0, 0.6f});
    parked->Awake = 0;
    parked->LastInputSum = CarInputSum(parked);
    PhysObj box;
    // The box covers 0.5 to 1.5 m in x and the car reaches 0.9 m, so they overlap by 0.4 m.
    // Without the box this car would stay parked, as in the test above.
    MakeBox(box, 0.5f, 0.5f, 0.5f, 1.0f, {1.0f, 0.5f, 0.5f}, MatrixIdentity());
    PhysListAdd(list, &box);
    PhysWorldStep(list, 1);
    ASSERT_EQ(list.Count, 2);
    EXPECT_EQ(list.Entries[1], parked);
    EXPECT_EQ(parked->Awake, 1);
}

TEST_F(PhysWorldRace, FollowerInsideTheWakeTakesSlipstream)
{
    // The leader drives along +y at 50 m/s; its prepare lays the wake along -y, reaching
    // 0.24 x 50 + its radius = 14.5 m (whole 16.16 units, for the boundary case below).
    Car* leader = AddCar({0, 0, 20});
    Car* follower = AddCar({0, -5, 20});
    Car* outside = AddCar({3, -5, 20});
    // Replaces the radius of about 2.27 m that the box shape gives, so that the wake length comes
    // out as an exact 14.5 m.
    leader->Radius = 2.5f;
    leader->Vel = {0, 50, 0};
    leader->TotalDrag = 0.8f;
    for (Car* car : {follower, outside}) {
        car->Aero[0].Flags = 1;
        car->Aero[0].SlipstreamFactor = 0.5f;
        car->Aero[3].Flags = 1;
        car->Aero[3].SlipstreamFactor = 1.0f;
        car->Aero[1].SlipstreamFactor = 1.0f;  // not present: takes nothing
    }
    for (Car* car : {leader, follower, outside})
        PhysListAdd(list, car);
    PhysWorldStep(list, 1);

    ASSERT_EQ(leader->WakeLength, 14.5f);
    ASSERT_EQ(leader->WakeDirection.y, -1.0f);
    // Measured between predicted positions: the leader's lies 0.5 m ahead of its position.
    float v = 5.5f / 14.5f;
    // The share falls off with the square of the distance along the wake: v is about 0.379, giving
    // (1 - 0.144) x 0.8 = 0.685. At 50 m/s that is about 34.2 m/s of air motion for a factor of 1
    // and 17.1 for a factor of 0.5.
    float share = (1 - v * v) * 0.8f;
    EXPECT_NEAR(follower->WakeShare, share, 1e-5f);
    EXPECT_NEAR(follower->Aero[3].AirMotion.y, share * 50, 1e-3f);
    EXPECT_NEAR(follower->Aero[0].AirMotion.y, share * 0.5f * 50, 1e-3f);
    EXPECT_EQ(follower->Aero[1].AirMotion.y, 0.0f);
    EXPECT_EQ(outside->WakeShare, 0.0f) << "3 m aside, beyond the wake radius";
    EXPECT_EQ(leader->WakeShare, 0.0f) << "the followers leave no wake";

    // Exactly at the wake's downstream end: nothing.
    follower->WakeShare = 0;
    follower->Pos = {0, FxFromFloat(-14.5f), 20 << 16};
    leader->Pos = {0, 0, 20 << 16};
    // The first step changed the velocities, so they are set again; exactly 50 m/s is needed for a
    // wake of exactly 14.5 m.
    leader->Vel = {0, 50, 0};
    follower->Vel = {0, 0, 0};
    follower->AngMom = leader->AngMom = {0, 0, 0};
    // The predicted position is then y = 0 and the follower lies 14.5 m behind it, so v = 1 and
    // the share is (1 - 1) x 0.8 = 0.
    leader->Pos.y = FxFromFloat(-0.5f);  // its prepare moves it on by 50 x 0.01 m
    PhysWorldStep(list, 1);
    EXPECT_EQ(follower->WakeShare, 0.0f);
}

}  // namespace
