// The race record: slot removal and its race order, join limits and the sender's ownership,
// the race order's rules, the car information packet's byte form and cipher, the join
// record's byte form and the sync fold.
#include "race/racerecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/checksum.h"
#include "core/messages.h"
#include "core/session.h"
#include "physics/car.h"
#include "track/path.h"

namespace {

// The name is cut to 23 characters, leaving the last byte of the 24-byte field alone, and the
// plate fills its 8 bytes with no terminator. The two bytes of Flags differ, so a test can see
// their order.
PlayerJoin MakeJoin(const char* name, int id, int conn, int type)
{
    PlayerJoin j;
    std::strncpy(j.Name, name, 23);
    std::memcpy(j.Plate, "PLATE123", 8);
    j.PlayerId = uint8_t(id);
    j.Conn = uint8_t(conn);
    j.Type = uint8_t(type);
    j.Flags = 0x1209;
    j.DriverModel = 3;
    std::strcpy(j.HelmetName, "DEFAULT");
    return j;
}

class RaceRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The 2 becomes the record's SkillLevel, which InitAndResetPlayers checks.
        RaceRecordInit(*race, 2);
        MpModeOn = 0;
        LocalConnIndex = 0;
        ClearMessages();
    }
    void TearDown() override
    {
        // Cars made with new that are still in a slot are left to this call. Tests that put cars
        // from their own stack in a slot clear the pointer first, because those cars are gone by
        // the time TearDown runs.
        RacePlayersRelease(*race);
        MpModeOn = 0;
        LocalConnIndex = 0;
    }
    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
};

bool MessageContains(const char* text)
{
    // Matches any part of a line and looks at all lines held, so clear the messages first if only
    // new ones should count.
    for (int i = 0; i < MessageLineCount(); ++i)
        if (std::strstr(MessageLineText(i), text))
            return true;
    return false;
}

TEST_F(RaceRecordTest, RemovingSlot2Of5MovesLaterSlotsTheirCarsTheOrderAndTheSelection)
{
    Car* cars[5];
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(AddPlayerSlot(*race, MakeJoin(("P" + std::to_string(i)).c_str(), 10 + i, 0, 0)),
                  nullptr);
        cars[i] = new Car;
        race->Slots[i].Car = cars[i];
    }
    // Entries are slot numbers from first place down. Removing slot 2 drops its entry and lowers
    // each number above 2 by one: 4, 2, 0, 3, 1 becomes 3, 0, 2, 1.
    const uint8_t order[5] = {4, 2, 0, 3, 1};
    std::memcpy(race->PositionOrder, order, 5);
    race->PositionCount = 5;
    race->SelectedSlot = 4;

    RemovePlayerSlot(*race, 2);

    EXPECT_EQ(race->PlayerCount, 4);
    const int ids[4] = {10, 11, 13, 14};
    Car* const movedCars[4] = {cars[0], cars[1], cars[3], cars[4]};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(race->Slots[i].Join.PlayerId, ids[i]) << "slot " << i;
        EXPECT_EQ(race->Slots[i].Car, movedCars[i]) << "slot " << i;
    }
    // The last slot's car has moved down, so its old pointer must be cleared or two slots would
    // hold the same car.
    EXPECT_EQ(race->Slots[4].Car, nullptr);
    ASSERT_EQ(race->PositionCount, 4);
    const uint8_t want[4] = {3, 0, 2, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(race->PositionOrder[i], want[i]) << "entry " << i;
    // The selection follows its player, who moved from slot 4 to slot 3.
    EXPECT_EQ(race->SelectedSlot, 3);
}

TEST_F(RaceRecordTest, RemovingASlotOutsideTheOrderKeepsPositionCount)
{
    for (int i = 0; i < 3; ++i)
        AddPlayerSlot(*race, MakeJoin("P", 20 + i, 0, 2));
    race->PositionOrder[0] = 0;
    race->PositionOrder[1] = 1;
    race->PositionCount = 2;  // slot 2 has not been placed yet
    // The order has no entry for slot 2, so PositionCount must not drop just because PlayerCount
    // does.
    RemovePlayerSlot(*race, 2);
    EXPECT_EQ(race->PositionCount, 2);
    RemovePlayerSlot(*race, 7);  // out of range: nothing
    RemovePlayerSlot(*race, -1);
    EXPECT_EQ(race->PlayerCount, 2);
    EXPECT_EQ(race->PositionCount, 2);
}

TEST_F(RaceRecordTest, FourthCarOfOneConnectionIsRefusedAndOnlyItsOwnMachineSaysSo)
{
    MpModeOn = 1;
    // The three cars of connection 2 stay in the record when connection 0 has its turn. Its first
    // three are still accepted, which shows that the limit counts cars per connection and not in
    // total. The ids run from 48 and from 40, so they don't clash.
    for (int conn : {2, 0}) {
        ClearMessages();
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(AddPlayerSlot(*race, MakeJoin("AI", 40 + conn * 4 + i, conn, 2)), nullptr);
        const int before = race->PlayerCount;
        EXPECT_EQ(AddPlayerSlot(*race, MakeJoin("AI", 40 + conn * 4 + 3, conn, 2)), nullptr)
            << "connection " << conn;
        EXPECT_EQ(race->PlayerCount, before);
        // LocalConnIndex is 0, so the refusal of connection 2's car must leave no message here.
        EXPECT_EQ(MessageContains("Maximum 3 local drivers"), conn == LocalConnIndex)
            << "connection " << conn;
    }
}

TEST_F(RaceRecordTest, JoinsTakeTheirConnectionFromTheSenderNotFromThePacket)
{
    MpModeOn = 1;
    // A join from connection 2 that claims to belong to connection 0 (the host).
    PlayerJoin join = MakeJoin("Guest", 50, 0, PLAYER_LOCAL_HUMAN);
    // The third argument is the connection the packet came from. It replaces the Conn in the join,
    // and a human who is local on the sender's machine is stored as remote.
    EXPECT_EQ(PlayerSlotUpdate(*race, join, 2, 32), JOIN_ADDED);
    ASSERT_EQ(race->PlayerCount, 1);
    EXPECT_EQ(race->Slots[0].Join.Conn, 2);
    EXPECT_EQ(race->Slots[0].Join.Type, PLAYER_REMOTE_HUMAN);

    // Connection 3 may not rewrite connection 2's player; the host may.
    PlayerJoin other = MakeJoin("Thief", 50, 3, PLAYER_LOCAL_HUMAN);
    // Player id 50 already exists, so this would be an update, and an update is accepted only from
    // the owner or the host.
    EXPECT_EQ(PlayerSlotUpdate(*race, other, 3, 32), JOIN_IGNORED);
    EXPECT_STREQ(race->Slots[0].Join.Name, "Guest");
    PlayerJoin byHost = MakeJoin("Renamed", 50, 0, PLAYER_LOCAL_HUMAN);
    EXPECT_EQ(PlayerSlotUpdate(*race, byHost, 0, 32), JOIN_UPDATED);
    EXPECT_STREQ(race->Slots[0].Join.Name, "Renamed");
    // The host's change must not move the player to connection 0, or its owner could no longer
    // update it.
    EXPECT_EQ(race->Slots[0].Join.Conn, 2);

    // A human join request from connection 3 naming connection 2 must not take over
    // connection 2's human: it adds a player of connection 3 instead.
    int refused = -1;
    PlayerJoin request = MakeJoin("Other", 51, 2, PLAYER_LOCAL_HUMAN);
    EXPECT_EQ(PlayerSlotJoinCheck(*race, request, 3, 32, true, &refused), JOIN_ADDED);
    EXPECT_STREQ(race->Slots[0].Join.Name, "Renamed");
    ASSERT_EQ(race->PlayerCount, 2);
    EXPECT_EQ(race->Slots[1].Join.Conn, 3);
    // The same connection again: its human takes the new join but keeps type and grid place.
    race->Slots[1].Join.GridIndex = 7;
    PlayerJoin again = MakeJoin("Other2", 52, 3, PLAYER_LOCAL_HUMAN);
    // The id is new (52), so the match is made by connection: a second human from connection 3
    // replaces the first instead of taking another slot.
    EXPECT_EQ(PlayerSlotJoinCheck(*race, again, 3, 32, true, &refused), JOIN_UPDATED);
    EXPECT_STREQ(race->Slots[1].Join.Name, "Other2");
    EXPECT_EQ(race->Slots[1].Join.GridIndex, 7);
    EXPECT_EQ(race->Slots[1].Join.Type, PLAYER_REMOTE_HUMAN);
}

TEST_F(RaceRecordTest, HostRefusesAnAiNameClashWithRaceActionForItsId)
{
    MpModeOn = 1;
    int refused = -1;
    EXPECT_EQ(PlayerSlotJoinCheck(*race, MakeJoin("Bot", 60, 2, 2), 2, 32, true, &refused),
              JOIN_ADDED);
    // Names are compared without regard to case, so BOT clashes with Bot. The id of the refused
    // player comes back through the last argument, so the host can tell whom the refusal is for.
    EXPECT_EQ(PlayerSlotJoinCheck(*race, MakeJoin("BOT", 61, 2, 2), 2, 32, true, &refused),
              JOIN_REFUSED);
    EXPECT_EQ(refused, 61);
    // Full grid: ignored without a slot.
    EXPECT_EQ(PlayerSlotJoinCheck(*race, MakeJoin("Bot3", 62, 4, 2), 4, 2, true, &refused),
              JOIN_IGNORED);
    // Two players, though only Bot was accepted: the refused BOT still holds a slot. That is also
    // why a limit of 2 counts as a full grid for Bot3.
    EXPECT_EQ(race->PlayerCount, 2);
}

struct OrderCase {
    const char* name;
    std::vector<RaceProgress> progress;            // one per slot; Node -2 = the slot has no car
    // Players get id 100 plus their slot, so id 102 is slot 2.
    std::vector<std::pair<int, uint8_t>> results;  // player id, result flags
    // Slot numbers from first place down.
    std::vector<int> want;
};

// Progress is lap, node and whether the car is in the first sector. Node 5 is 95 nodes past the
// line, beyond the midpoint at 65, so a first-sector car there counts as still on the lap before:
// lap 3 ranks as lap 2, yet it leads the lap 2 car at node 80, which is 70 past the line. Node 60
// is only 50 past the line, so that car keeps its lap.
TEST_F(RaceRecordTest, RaceOrderRules)
{
    // 100 nodes, lap line at node 10, first split at node 40: the midpoint from the split
    // round to the line is 65 nodes past the line.
    const OrderCase cases[] = {
        {"equal laps and node keep slot order",
         {{2, 50, false}, {2, 50, false}, {2, 50, false}},
         {},
         {0, 1, 2}},
        {"more laps first, then further along",
         {{1, 90, false}, {2, 20, false}, {2, 30, false}},
         {},
         {2, 1, 0}},
        {"first sector behind the line ranks a lap lower",
         {{3, 5, true}, {2, 80, false}, {3, 15, true}},
         {},
         {2, 0, 1}},
        {"first sector before the midpoint keeps its lap",
         {{3, 60, true}, {3, 50, false}},
         {},
         {0, 1}},
        {"confirmed finishers first in result order, provisional ones not",
         {{9, 50, false}, {1, 10, false}, {1, 10, false}},
         {{102, RESULT_CONFIRMED}, {100, RESULT_PROVISIONAL}, {101, RESULT_CONFIRMED}},
         {2, 1, 0}},
        {"slots without a car are left out",
         {{1, 10, false}, {0, -2, false}, {5, 10, false}},
         {},
         {2, 0}},
    };
    Car cars[3];
    for (const OrderCase& c : cases) {
        // Starting the record again for each case puts the new players in slots from 0 and drops
        // the results of the case before.
        RaceRecordInit(*race, 0);
        for (size_t i = 0; i < c.progress.size(); ++i) {
            AddPlayerSlot(*race, MakeJoin("P", 100 + int(i), 0, 2));
            // The cars only have to exist: their own state plays no part, as the progress is
            // passed in.
            race->Slots[i].Car = c.progress[i].Node == -2 ? nullptr : &cars[i];
        }
        for (size_t r = 0; r < c.results.size(); ++r) {
            race->Results[r].PlayerId = uint8_t(c.results[r].first);
            race->Results[r].ResultFlags = c.results[r].second;
        }
        race->ResultCount = uint8_t(c.results.size());
        RaceOrderCompute(*race, c.progress.data(), 100, 10, 40);
        std::vector<int> got(race->PositionOrder, race->PositionOrder + race->PositionCount);
        EXPECT_EQ(got, c.want) << c.name;
        // The cars live on this test's stack, so no slot may still point to them when the record
        // is set up again or released.
        for (PlayerSlot& s : race->Slots)
            s.Car = nullptr;
    }
}

TEST_F(RaceRecordTest, StepCounterRebuildsTheOrderEvery128Steps)
{
    Car car;
    AddPlayerSlot(*race, MakeJoin("P", 1, 0, 2));
    race->Slots[0].Car = &car;
    Path path;
    path.Nodes = new PathNode[10];
    path.NodeCount = 10;
    path.FinishNode = 0;
    race->StepCount = 0;
    for (int step = 1; step <= 300; ++step) {
        // The 9 is a marker: a rebuild with one car sets the count to 1, and any other step leaves
        // the 9. Running to 300 passes both 128 and 256, so the rebuild is shown to repeat.
        race->PositionCount = 9;
        RaceStepCounter(*race, &path, true);
        ASSERT_EQ(race->StepCount, step);
        EXPECT_EQ(race->PositionCount, step % 128 == 0 ? 1 : 9) << "step " << step;
    }
    race->Slots[0].Car = nullptr;
}

TEST_F(RaceRecordTest, RaceOrderIsEmptyWithoutPathOrLaps)
{
    race->PositionCount = 3;
    RacePositions(*race, nullptr, true);
    EXPECT_EQ(race->PositionCount, 0);
    race->PositionCount = 3;
    // A lap node of -1 means there is no lap line. The progress is null here, so the function must
    // return before it reads any.
    RaceOrderCompute(*race, nullptr, 100, -1, 40);
    EXPECT_EQ(race->PositionCount, 0);
}

CarLook MakeLook(const char* car)
{
    CarLook look;
    look.SkinPresent = 1;
    std::strncpy(look.CarName, car, 31);
    std::strcpy(look.Colour.skin, "red_stripe");
    // Each byte gets its own value, for example 2 * 16 + 3 = 35 for colour 2, channel 3, so
    // swapped rows or channels would show.
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k)
            look.Colour.colours[i][k] = uint8_t(i * 16 + k);
    // The cast wraps values above 255; the step of 7 still keeps neighbouring bytes different, so
    // a shifted setup would not compare equal.
    for (int i = 0; i < SETUP_BYTES; ++i)
        look.Setup[i] = uint8_t(i * 7 + 1);
    return look;
}

TEST_F(RaceRecordTest, CarInfoPacketEnciphersTheSetupAndRoundTrips)
{
    PlayerSlot sender;
    sender.Join = MakeJoin("Driver", 77, 0, 0);
    sender.Look = MakeLook("XRT sports");
    uint8_t packet[CAR_INFO_BYTES + 4];
    // The fill shows two things: the four extra bytes must keep it, which proves nothing is
    // written past the end, and bytes 2 to 7 must lose it, which proves they are set to zero and
    // not just skipped.
    std::memset(packet, 0xEE, sizeof packet);
    PlayerSlotLookOut(sender, packet);
    EXPECT_EQ(packet[0], CAR_INFO_TYPE);
    EXPECT_EQ(packet[1], 77);
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(packet[i], 0) << i;
    EXPECT_EQ(packet[8], 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(packet + 12), "XRT sports");
    // The setup starts at byte 92 and must not be readable there; PlayerSlotSetLook below has to
    // turn it back into the same bytes.
    EXPECT_NE(std::memcmp(packet + 92, sender.Look.Setup, SETUP_BYTES), 0) << "setup sent in plain";
    for (int i = CAR_INFO_BYTES; i < CAR_INFO_BYTES + 4; ++i)
        EXPECT_EQ(packet[i], 0xEE) << "wrote past the packet at " << i;

    PlayerSlot receiver;
    receiver.Join = sender.Join;
    receiver.Join.Type = PLAYER_REMOTE_HUMAN;
    receiver.LookChanged = 3;
    ASSERT_TRUE(PlayerSlotSetLook(receiver, packet, CAR_INFO_BYTES));
    EXPECT_EQ(std::memcmp(receiver.Look.Setup, sender.Look.Setup, SETUP_BYTES), 0);
    EXPECT_STREQ(receiver.Look.CarName, "XRT sports");
    EXPECT_STREQ(receiver.Look.Colour.skin, "red_stripe");
    EXPECT_EQ(std::memcmp(receiver.Look.Colour.colours, sender.Look.Colour.colours, 32), 0);
    EXPECT_EQ(receiver.LookChanged, 2);

    // A wrong length changes nothing.
    PlayerSlot untouched;
    EXPECT_FALSE(PlayerSlotSetLook(untouched, packet, CAR_INFO_BYTES - 1));
    EXPECT_EQ(untouched.Look.CarName[0], 0);
}

TEST_F(RaceRecordTest, ReceivedCarNameOf32CharactersIsCutTo31AndBadSkinNamesBecomeDefault)
{
    PlayerSlot sender;
    sender.Join = MakeJoin("Driver", 9, 0, 0);
    uint8_t packet[CAR_INFO_BYTES];
    PlayerSlotLookOut(sender, packet);
    // Fills the whole name field, bytes 12 to 43, leaving no terminator. The receiver must end the
    // name itself, which costs the 32nd character.
    std::memset(packet + 12, 'A', 32);
    // The 12 bytes are eleven characters and their terminator. A skin name with path parts is
    // swapped for DEFAULT, while the rest of the packet is still accepted.
    std::memcpy(packet + 44, "../../etc/x", 12);
    PlayerSlot receiver;
    receiver.Join = sender.Join;
    ASSERT_TRUE(PlayerSlotSetLook(receiver, packet, CAR_INFO_BYTES));
    EXPECT_EQ(std::string(receiver.Look.CarName), std::string(31, 'A'));
    EXPECT_STREQ(receiver.Look.Colour.skin, "DEFAULT");
}

TEST_F(RaceRecordTest, JoinBytesRoundTripAndUnsafeHelmetNames)
{
    PlayerJoin j = MakeJoin("Name", 33, 4, 1);
    j.GridIndex = 5;
    j.NoGridPlace = 1;
    j.PitOptions[0] = 80;
    j.PitOptions[3] = 2;
    j.HelmetPresent = 1;
    std::strcpy(j.HelmetName, "gold_helm");
    uint8_t b[JOIN_BYTES];
    JoinToBytes(j, b);
    // Flags are stored low byte first, so 0x1209 gives 0x09 and then 0x12.
    EXPECT_EQ(b[34], 0x09);
    EXPECT_EQ(b[35], 0x12);
    EXPECT_EQ(b[37], 33);
    // The four pit options begin at byte 40.
    EXPECT_EQ(b[40], 80);
    EXPECT_EQ(b[44], 1);
    PlayerJoin back;
    JoinFromBytes(back, b);
    EXPECT_STREQ(back.Name, "Name");
    EXPECT_EQ(std::memcmp(back.Plate, "PLATE123", 8), 0);
    EXPECT_EQ(back.Conn, 4);
    EXPECT_EQ(back.Flags, 0x1209);
    EXPECT_EQ(back.GridIndex, 5);
    EXPECT_EQ(back.NoGridPlace, 1);
    EXPECT_STREQ(back.HelmetName, "gold_helm");

    const char* unsafe[] = {"..", "a/b", "a\\b", "c:x", "", "x\x01", ".hidden", "%s%s", "abc*"};
    for (const char* name : unsafe) {
        // The 16-byte helmet field is cleared first, so the end of a longer name from the round
        // before can't follow a shorter one.
        std::memset(b + 48, 0, 16);
        std::memcpy(b + 48, name, std::strlen(name));
        JoinFromBytes(back, b);
        EXPECT_STREQ(back.HelmetName, "DEFAULT") << "helmet name \"" << name << "\"";
    }
    // Both fields are filled to the last byte without a terminator. The last character gives way
    // to one, so 24 becomes 23 and 16 becomes 15; the cut helmet name is otherwise valid and is
    // kept.
    std::memset(b, 'N', 24);
    std::memset(b + 48, 'h', 16);
    JoinFromBytes(back, b);
    EXPECT_EQ(std::strlen(back.Name), 23u);
    EXPECT_STREQ(back.HelmetName, std::string(15, 'h').c_str());
}

TEST_F(RaceRecordTest, JoinRecordHashGoldenValues)
{
    PlayerSlot slot;
    slot.Join = MakeJoin("Driver", 77, 1, 0);
    slot.Join.GridIndex = 4;
    slot.Look = MakeLook("XRT sports");
    uint32_t a = 0, b = 0, c = 0;
    JoinRecordHash(slot, &a, &b, &c);

    // The same fold written out from the field order.
    uint32_t ra = CrcString(0, "Driver");
    // The bytes folded after the name are the connection, the flags low byte first, the driver
    // model, the player id and the grid place. This order is part of the value, so machines that
    // compare it must fold alike.
    ra = CrcByte(ra, 1);
    ra = CrcByte(ra, 0x09);
    ra = CrcByte(ra, 0x12);
    ra = CrcByte(ra, 3);
    ra = CrcByte(ra, 77);
    ra = CrcByte(ra, 4);
    // All 32 bytes count, including those after the terminator, so two equal names with different
    // leftover bytes would give different values.
    ra = CrcBytes(ra, slot.Look.CarName, 32);
    EXPECT_EQ(a, ra);
    EXPECT_EQ(c, CrcBytes(0, slot.Look.Setup, SETUP_BYTES));

    // Fixed values catch a change in the checksum functions themselves, which the fold above would
    // miss because it uses them too. For the second value this is the only exact check.
    EXPECT_EQ(a, 0x2F435844u);
    EXPECT_EQ(b, 0xCFC975D9u);
    EXPECT_EQ(c, 0x8F385E75u);
    // The running values carry on from what they held.
    uint32_t a2 = a, b2 = b, c2 = c;
    // The three arguments are read as well as written, so a caller that wants a fresh result must
    // set them to zero first.
    JoinRecordHash(slot, &a2, &b2, &c2);
    EXPECT_NE(a2, a);
    EXPECT_NE(b2, b);
    EXPECT_NE(c2, c);
}

TEST_F(RaceRecordTest, LapsCodes)
{
    // Codes up to 100 are the lap count itself. From 101 to 190 each step adds ten laps, so 101 is
    // 110 and 190 is 1000. From 191 to 238 the code less 190 is the hours, up to 48, with the laps
    // given as 1. Code 239 lies past the hours and gives 1 lap and no hours.
    const struct {
        int code, laps, hours;
    } cases[] = {{0, 0, 0},      {1, 1, 0},   {100, 100, 0}, {101, 110, 0},
                 {190, 1000, 0}, {191, 1, 1}, {238, 1, 48},  {239, 1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(RaceLapsCode(c.code), c.laps) << "code " << c.code;
        EXPECT_EQ(RaceHoursCode(c.code), c.hours) << "code " << c.code;
    }
}

TEST_F(RaceRecordTest, InitAndResetPlayers)
{
    EXPECT_EQ(race->LapsCode, 5);
    EXPECT_EQ(race->SkillLevel, 2);
    EXPECT_EQ(race->WindLevel, 1);
    EXPECT_EQ(race->SelectionMs, 4000);
    // The last slot is checked to show that the set-up reaches the end of the table.
    EXPECT_EQ(race->Slots[31].LastControls[0], 0x8000);
    EXPECT_EQ(race->Slots[31].LastControls[14], 255);

    AddPlayerSlot(*race, MakeJoin("Me", 1, 0, PLAYER_LOCAL_HUMAN));
    race->HotLapMode = 1;
    race->ResultCount = 4;
    race->Results[0].PlayerId = 9;
    // With the last argument false the results go, both the count and the entries. Hot lap mode
    // also turns on HlvcMode and starts the next lap as valid.
    RaceResetPlayers(*race, false, false);
    EXPECT_EQ(race->HlvcMode, 1);
    EXPECT_EQ(race->HlvcNextLap, HLVC_VALID);
    EXPECT_EQ(race->ResultCount, 0);
    EXPECT_EQ(race->Results[0].PlayerId, 0);
    race->ResultCount = 2;
    RaceResetPlayers(*race, false, true);  // a layout with a start keeps its table
    EXPECT_EQ(race->ResultCount, 2);
}

}  // namespace

// The replay and sync consistency value: the step count, then each car's position bytes in
// slot order; slots without a car and slots beyond the count do not count.
TEST(RaceChecksumTest, StepCountThenCarPositionsInSlotOrder)
{
    // Slot 1 stays empty and slot 3 lies beyond the count of 3, so just the cars in slots 0 and 2
    // should be folded.
    auto race = std::make_unique<RaceRecord>();
    Car a, b, beyond;
    a.Pos = {0x10000, -0x28000, 0x7fffffff};
    b.Pos = {-1, 0, int32_t(0x80000000)};
    race->StepCount = 256;
    race->PlayerCount = 3;
    race->Slots[0].Car = &a;
    race->Slots[2].Car = &b;
    race->Slots[3].Car = &beyond;
    // Each coordinate is four bytes, low byte first: -0x28000 is 0xFFFD8000 and so gives 00 80 fd
    // ff. The 256 passed below is the step count, used as the starting value of the checksum.
    const uint8_t bytes[24] = {0x00, 0x00, 0x01, 0x00, 0x00, 0x80, 0xfd, 0xff,
                               0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff, 0xff,
                               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80};
    EXPECT_EQ(RaceChecksum(*race), CrcBytes(256u, bytes, 24));
    const uint32_t before = RaceChecksum(*race);
    beyond.Pos.x = 5;
    EXPECT_EQ(RaceChecksum(*race), before);
    std::swap(race->Slots[0].Car, race->Slots[2].Car);
    EXPECT_NE(RaceChecksum(*race), before) << "slot order counts";
    // The cars go back first, so that the next check differs from the first value by the step
    // count alone.
    std::swap(race->Slots[0].Car, race->Slots[2].Car);
    race->StepCount = 512;
    EXPECT_NE(RaceChecksum(*race), before);
    // The cars were declared after the record and are destroyed before it, so its slots must not
    // point to them any more.
    for (PlayerSlot& s : race->Slots)
        s.Car = nullptr;
}
