// An offline session run through the packet queue: players, their slots, grid changes, race
// settings and car information as the packets say; refused packets (wrong length, wrong
// sender, unknown type, not wired) that change nothing; and queueing and executing without
// allocating.
#include "net/statepacket.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/alloccount.h"
#include "common/cardefinition.h"
#include "core/session.h"
#include "net/bundle.h"
#include "net/connrecord.h"
#include "net/hostsetup.h"
#include "net/packets.h"
#include "physics/carfile.h"
#include "physics/physworld.h"
#include "physics/setup.h"
#include "race/joinrecord.h"
#include "race/packetqueue.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "racescreen/sessionscene.h"
#include "track/world.h"

namespace {

// strncpy copies at most 23 characters and adds no zero to a longer name, so the end of the
// 24-byte field relies on the record starting out zeroed.
PlayerJoin Join(const char* name, int id, int type)
{
    PlayerJoin j;
    std::strncpy(j.Name, name, 23);
    j.PlayerId = uint8_t(id);
    j.Type = uint8_t(type);
    j.Flags = 0x200;
    std::strcpy(j.HelmetName, "DEFAULT");
    return j;
}

// An empty race and a world with the most start positions, so the grid limit stays out of the way
// unless a test lowers it. Both are reached through globals, which TearDown clears because the
// objects end with the fixture.
class OfflineSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        MpModeOn = 0;
        IsHost = 0;
        MpSetLocalName();
        RaceRecordInit(*race, 0);
        CurrentRace = race.get();
        world->StartPositionCount = MAX_START_POSITIONS;
        TrackWorld = world.get();
    }
    void TearDown() override
    {
        TrackWorld = nullptr;
        RacePlayersRelease(*race);
        CurrentRace = nullptr;
        // Some tests add a second connection, so the session goes back to one.
        ResetMpSession(1, 0);
    }

    // Only queues the join; the player appears in the race after the next OfflineTick. The buffer
    // is gone when this returns, so the queue has to hold its own copy of the bytes.
    void QueuePlayer(const char* name, int id, int type)
    {
        uint8_t p[68];
        BuildNewPlayerPacket(Join(name, id, type), p);
        QueueGamePacket(p, 68);
    }

    // The record's bytes that the stream can change, to compare before and after.
    std::vector<uint8_t> Snapshot() const
    {
        std::vector<uint8_t> out;
        auto add = [&out](const void* p, size_t n) {
            const uint8_t* b = static_cast<const uint8_t*>(p);
            out.insert(out.end(), b, b + n);
        };
        add(&race->PlayerCount, 4);
        add(&race->LapsCode, 1);
        add(&race->WindLevel, 1);
        add(&race->QualMinutes, 1);
        add(race->Track, 32);
        add(&race->PositionCount, 1);
        add(race->PositionOrder, 32);
        // Joins and looks are compared in their packed form, so padding inside the structs can't
        // make two equal records differ. A field that is not packed is not compared.
        for (int i = 0; i < race->PlayerCount; ++i) {
            uint8_t join[JOIN_BYTES], look[LOOK_BYTES];
            JoinToBytes(race->Slots[i].Join, join);
            LookToBytes(race->Slots[i].Look, look);
            add(join, JOIN_BYTES);
            add(look, LOOK_BYTES);
        }
        // These two are session globals outside the race record, but the stream can change them as
        // well.
        add(&ConnRecordCount, 4);
        add(&ExecDelay, 4);
        return out;
    }

    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    std::unique_ptr<World> world = std::make_unique<World>();
};

TEST_F(OfflineSession, PlayersGridAndSettingsComeThroughTheQueue)
{
    QueuePlayer("Me", 1, PLAYER_LOCAL_HUMAN);
    QueuePlayer("Bot A", 2, PLAYER_LOCAL_AI);
    QueuePlayer("Bot B", 3, PLAYER_LOCAL_AI);
    EXPECT_EQ(race->PlayerCount, 0) << "nothing runs before the tick";
    OfflineTick();
    ASSERT_EQ(race->PlayerCount, 3);
    const char* names[] = {"Me", "Bot A", "Bot B"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(race->Slots[i].Join.Name, names[i]);
        EXPECT_EQ(race->Slots[i].Join.PlayerId, i + 1);
        EXPECT_EQ(race->Slots[i].Join.Conn, 0);
    }
    EXPECT_EQ(race->Slots[1].Join.Type, PLAYER_LOCAL_AI) << "a local player stays local";
    // The selection follows the last player added, in slot 2.
    EXPECT_EQ(race->SelectedSlot, 2);

    // Car information for player 2, the setup enciphered on the way.
    PlayerSlot sender;
    // A separate slot fills the packet, so whatever later shows up in the race's slot 1 must have
    // come through the stream.
    sender.Join = race->Slots[1].Join;
    std::strcpy(sender.Look.CarName, "LYRA FORMULA");
    std::strcpy(sender.Look.Colour.skin, "green");
    for (int i = 0; i < SETUP_BYTES; ++i)
        sender.Look.Setup[i] = uint8_t(i);
    uint8_t info[CAR_INFO_BYTES];
    PlayerSlotLookOut(sender, info);
    // The packet is queued by hand, not by the normal sending path, so the mark for information in
    // flight is set by hand too. Its arrival has to clear it.
    race->Slots[1].CarInfoSent = 1;
    QueueGamePacket(info, CAR_INFO_BYTES);
    OfflineTick();

    // One buffer serves the whole batch, since each packet is copied into the queue before the
    // next is built. The track packet, at 36 bytes, sets the size.
    uint8_t p[36];
    BuildFourBytePacket(PKT_WIND, 2, 0, 0, p);
    QueueGamePacket(p, 4);
    // Laps travel as a one-byte code. 300 arrives as 238, not as the 44 that cutting it to a byte
    // would give.
    BuildLapsPacket(300, p);
    QueueGamePacket(p, 4);
    // Grid packets name players by id, not by slot: ids 1 and 3 sit in slots 0 and 2 here.
    BuildFourBytePacket(PKT_GRID, 1, 1, 3, p);  // swap Me and Bot B
    QueueGamePacket(p, 4);
    BuildTrackPacket("Redhill", 2, 1, 3, p);
    QueueGamePacket(p, 36);
    OfflineTick();

    EXPECT_STREQ(race->Slots[1].Look.CarName, "LYRA FORMULA");
    // The packet carries the setup enciphered, so equal bytes show that the handler undid it.
    EXPECT_EQ(std::memcmp(race->Slots[1].Look.Setup, sender.Look.Setup, SETUP_BYTES), 0);
    EXPECT_EQ(race->Slots[1].CarInfoSent, 0);
    EXPECT_EQ(race->WindLevel, 2);
    EXPECT_EQ(race->LapsCode, 238);
    EXPECT_STREQ(race->Slots[0].Join.Name, "Bot B");
    EXPECT_STREQ(race->Slots[2].Join.Name, "Me");
    EXPECT_STREQ(race->Track, "Redhill");
    EXPECT_EQ(race->TrackConfig, 2);
    EXPECT_EQ(race->TrackReversed, 1);

    // Remove Bot A (slot 1) with the race order set: the order follows.
    race->PositionOrder[0] = 2;
    race->PositionOrder[1] = 1;
    race->PositionOrder[2] = 0;
    race->PositionCount = 3;
    // The order lists slots as 2, 1, 0. Removing slot 1 drops the middle entry, and the player in
    // slot 2 moves down to slot 1, so the order becomes 1, 0. Without the renumbering it would
    // name a slot that no longer holds a player.
    BuildFourBytePacket(PKT_GRID, 0, 2, 0, p);
    QueueGamePacket(p, 4);
    BuildFourBytePacket(PKT_GRID, 0, 77, 0, p);  // unknown id: nothing
    QueueGamePacket(p, 4);
    OfflineTick();
    ASSERT_EQ(race->PlayerCount, 2);
    ASSERT_EQ(race->PositionCount, 2);
    EXPECT_EQ(race->PositionOrder[0], 1);
    EXPECT_EQ(race->PositionOrder[1], 0);
}

// Joins are checked against the loaded world's start positions: a world of two takes two
// players, and no world takes one.
TEST_F(OfflineSession, TheLoadedWorldsStartPositionsLimitThePlayers)
{
    world->StartPositionCount = 2;
    QueuePlayer("Me", 1, PLAYER_LOCAL_HUMAN);
    QueuePlayer("Bot A", 2, PLAYER_LOCAL_AI);
    QueuePlayer("Bot B", 3, PLAYER_LOCAL_AI);
    OfflineTick();
    EXPECT_EQ(race->PlayerCount, 2);
    EXPECT_EQ(FindSlotById(*race, 3), -1);

    uint8_t p[4];
    // Action 2 empties the grid, so the case without a world starts from no players.
    BuildFourBytePacket(PKT_GRID, 2, 0, 0, p);
    QueueGamePacket(p, 4);
    OfflineTick();
    ASSERT_EQ(race->PlayerCount, 0);
    TrackWorld = nullptr;
    QueuePlayer("Me", 1, PLAYER_LOCAL_HUMAN);
    QueuePlayer("Bot A", 2, PLAYER_LOCAL_AI);
    OfflineTick();
    EXPECT_EQ(race->PlayerCount, 1);
}

TEST_F(OfflineSession, RefusedPacketsChangeNothing)
{
    QueuePlayer("Me", 1, PLAYER_LOCAL_HUMAN);
    QueuePlayer("Bot", 2, PLAYER_LOCAL_AI);
    OfflineTick();
    // A second connection, not an admin, as a session with a guest would have.
    ConnRecordCount = 2;
    // Both players belong to the host, so connection 1 owns nobody and its car information must
    // fail on the sender.
    race->Slots[1].Join.Conn = 0;

    // The rows sent by connection 1 have the right length for their type. The sender is then the
    // only thing wrong with them, and a length check can't hide a missing sender check.
    struct Case {
        const char* name;
        int conn;
        std::vector<uint8_t> packet;
        StatePacketResult want;
    };
    std::vector<uint8_t> newPlayer(68);
    BuildNewPlayerPacket(Join("Other", 9, 0), newPlayer.data());
    // One byte short of the 68 that a new player packet needs.
    newPlayer.pop_back();
    std::vector<uint8_t> carInfo(CAR_INFO_BYTES, 0);
    carInfo[0] = PKT_CAR_INFO;
    carInfo[1] = 2;
    std::vector<uint8_t> track(36, 0);
    track[0] = PKT_TRACK;
    track[4] = 'X';
    const Case cases[] = {
        {"new player one byte short", 0, newPlayer, STATE_BAD_LENGTH},
        {"wind with 5 bytes", 0, {PKT_WIND, 2, 0, 0, 0}, STATE_BAD_LENGTH},
        {"empty packet", 0, {}, STATE_UNKNOWN_TYPE},
        {"type 0", 0, {0, 0, 0, 0}, STATE_UNKNOWN_TYPE},
        {"type 3 has no stream case", 0, {3, 0, 0, 0}, STATE_UNKNOWN_TYPE},
        {"type 200", 0, {200, 0, 0, 0}, STATE_UNKNOWN_TYPE},
        {"a guest's car info for the host's player", 1, carInfo, STATE_BAD_SENDER},
        {"a guest removes the host's player", 1, {PKT_GRID, 0, 1, 0}, STATE_BAD_SENDER},
        {"a guest clears the grid", 1, {PKT_GRID, 2, 0, 0}, STATE_BAD_SENDER},
        {"a guest changes the track", 1, track, STATE_BAD_SENDER},
        {"a guest sets the wind", 1, {PKT_WIND, 0, 0, 0}, STATE_BAD_SENDER},
        {"a guest adds a connection", 1, std::vector<uint8_t>(60, PKT_NEW_CONN), STATE_BAD_SENDER},
        {"horn is not wired yet", 0, {PKT_HORN, 1, 0, 0}, STATE_NOT_WIRED},
    };
    for (const Case& c : cases) {
        // Taken afresh for each row, since the reject count grows down the table. A refusal must
        // leave the snapshot alone and add exactly one reject, on the connection that sent the
        // packet.
        const std::vector<uint8_t> before = Snapshot();
        const uint32_t rejects = Conns[c.conn].Rejects;
        EXPECT_EQ(HandleStatePacket(c.conn, c.packet.data(), int(c.packet.size())), c.want)
            << c.name;
        EXPECT_EQ(Snapshot(), before) << c.name;
        EXPECT_EQ(Conns[c.conn].Rejects, rejects + 1) << c.name;
    }

    // Through the queue: a refused packet between two good ones changes only what they say.
    uint8_t p[4];
    BuildFourBytePacket(PKT_QUAL_MINS, 12, 0, 0, p);
    QueueGamePacket(p, 4);
    // A short packet that would set the wind to 2. The good ones on both sides must still run, so
    // the queue has to keep packet boundaries even when a length is wrong for its type.
    const uint8_t bad[3] = {PKT_WIND, 2, 0};
    QueueGamePacket(bad, 3);
    // The delay is limited on arrival: 250 is stored as 100.
    BuildFourBytePacket(PKT_EXEC_DELAY, 250, 0, 0, p);
    QueueGamePacket(p, 4);
    OfflineTick();
    EXPECT_EQ(race->QualMinutes, 12);
    EXPECT_EQ(race->WindLevel, 1);
    EXPECT_EQ(ExecDelay, 100);
}

TEST_F(OfflineSession, AGuestsJoinBelongsToTheGuestWhateverItsRecordSays)
{
    uint8_t conn[60];
    BuildNewConnPacket(5, 0, "Guest", "guest_user", conn);
    QueueGamePacket(conn, 60);
    OfflineTick();
    ASSERT_EQ(ConnRecordCount, 2);
    EXPECT_STREQ(ConnNickname(1), "Guest");
    EXPECT_EQ(Conns[1].Store.Count, ExecutedTick) << "its first block is the next tick's";

    PlayerJoin claim = Join("Guest", 40, PLAYER_LOCAL_HUMAN);
    claim.Conn = 0;  // claims to be the host's
    uint8_t p[68];
    BuildNewPlayerPacket(claim, p);
    // Handed in directly as connection 1, because packets run from the offline queue count as the
    // host's. The handler takes the owner from the connection and not from the record: Conn 0
    // becomes 1, and the claimed local human becomes a remote one.
    EXPECT_EQ(HandleStatePacket(1, p, 68), STATE_DONE);
    ASSERT_EQ(race->PlayerCount, 1);
    EXPECT_EQ(race->Slots[0].Join.Conn, 1);
    EXPECT_EQ(race->Slots[0].Join.Type, PLAYER_REMOTE_HUMAN);

    // The guest may send its own player's settings, not another's.
    uint8_t pit[8] = {PKT_PIT_SETTINGS, 40, 0, 0, 150, 20, 1, 0};
    EXPECT_EQ(HandleStatePacket(1, pit, 8), STATE_DONE);
    EXPECT_EQ(race->Slots[0].Join.PitOptions[0], 100);
    EXPECT_EQ(race->Slots[0].Join.PitOptions[1], 20);
}

TEST_F(OfflineSession, LocalCarInformationGoesOutOneAtATimeAndComesBackThroughTheStream)
{
    // The race code sends through hooks, which have to be installed before SendNextLocalJoin can
    // queue anything.
    NetInstallRaceHooks();
    QueuePlayer("Me", 1, PLAYER_LOCAL_HUMAN);
    QueuePlayer("Bot", 2, PLAYER_LOCAL_AI);
    OfflineTick();
    for (int i = 0; i < 2; ++i) {
        std::strcpy(race->Slots[i].Look.CarName, i ? "MAREK TOURING" : "ARLO CITY");
        // Gives both setups a nonzero first byte, which makes them count as filled in. Zeroing
        // that byte for slot 1 afterwards leaves the AI as the only one still to send.
        for (int k = 0; k < SETUP_BYTES; ++k)
            race->Slots[i].Look.Setup[k] = uint8_t(k + 1 + i);
    }
    race->Slots[1].Look.Setup[0] = 0;  // only the AI's is still to be sent
    const uint8_t kept = race->Slots[1].Look.Setup[5];

    EXPECT_TRUE(SendNextLocalJoin(*race));
    EXPECT_EQ(race->Slots[1].CarInfoSent, 1);
    // Slot 1 is still marked as sent and not yet returned, so a second call sends nothing until
    // the tick brings the packet back.
    EXPECT_FALSE(SendNextLocalJoin(*race)) << "one in flight at a time";
    // The sent packet holds byte 5 as it was, 5 + 1 + 1 = 7. Spoiling the local copy shows that
    // the tick writes the packet's bytes back and does not just clear the mark.
    race->Slots[1].Look.Setup[5] = 0xEE;  // what comes back must be what was sent
    OfflineTick();
    EXPECT_EQ(race->Slots[1].CarInfoSent, 0);
    EXPECT_EQ(race->Slots[1].Look.Setup[5], kept);
    EXPECT_STREQ(race->Slots[1].Look.CarName, "MAREK TOURING");
    // The hooks are global and TearDown does not reset them, so the test removes them itself.
    RacePackets = RacePacketHooks{};
}

TEST_F(OfflineSession, TicksFromGameTime)
{
    SessionStartMs = 1000;
    // A tick is 10 ms after the session start, rounded down: 1009 is still tick 0 and 61000 gives
    // 60000 / 10 = 6000. Times before the start, such as 999, give 0 and not the huge value an
    // unsigned difference would wrap to.
    const struct {
        uint32_t ms, tick;
    } cases[] = {{0, 0}, {1000, 0}, {1009, 0}, {1010, 1}, {61000, 6000}, {999, 0}};
    for (const auto& c : cases) {
        UpdateNetTick(c.ms);
        EXPECT_EQ(CurrentTick, c.tick) << c.ms << " ms";
    }
    SessionStartMs = 0xFFFFFF00u;  // the millisecond clock wraps during the session
    // Unsigned subtraction carries across the wrap: 0x100 - 0xFFFFFF00 is 0x200, or 512 ms, which
    // makes 51 whole ticks.
    UpdateNetTick(0x100u);
    EXPECT_EQ(CurrentTick, 51u);
    // Set by hand to put the bundle three blocks behind. One NetTick catches up in full, a second
    // has nothing to do, and the argument 1 forces a block beyond the current tick.
    CurrentTick = 3;
    NetTick(0);
    EXPECT_EQ(Bundle.BundleSeq, 3u) << "one block, then blanks up to the current tick";
    NetTick(0);
    EXPECT_EQ(Bundle.BundleSeq, 3u) << "not due";
    NetTick(1);
    EXPECT_EQ(Bundle.BundleSeq, 4u) << "forced";
}

TEST_F(OfflineSession, QueueingAndExecutingAllocateNothing)
{
    // The first player, the hooks-free setup and the packets are made before the count is read, so
    // only queueing and executing are measured.
    QueuePlayer("Me", 1, PLAYER_LOCAL_HUMAN);
    OfflineTick();
    PlayerSlot sender;
    sender.Join = race->Slots[0].Join;
    std::strcpy(sender.Look.CarName, "ARLO CITY");
    uint8_t info[CAR_INFO_BYTES];
    PlayerSlotLookOut(sender, info);
    uint8_t wind[4];
    BuildFourBytePacket(PKT_WIND, 0, 0, 0, wind);
    uint8_t join[68];
    BuildNewPlayerPacket(Join("Bot", 2, PLAYER_LOCAL_AI), join);

    const long before = allocationCount;
    // The first round really adds the bot, so taking in a new player is covered by the count too.
    // The other 199 joins repeat it and must leave the grid at two players. A tick in each round
    // empties the queue, so it never has to hold more than three packets.
    for (int tick = 0; tick < 200; ++tick) {
        QueueGamePacket(info, CAR_INFO_BYTES);
        QueueGamePacket(wind, 4);
        QueueGamePacket(join, 68);
        OfflineTick();
    }
    EXPECT_EQ(allocationCount - before, 0);
    EXPECT_EQ(race->PlayerCount, 2);
    EXPECT_STREQ(race->Slots[0].Look.CarName, "ARLO CITY");
}

// A local slot's car information carries the look built for it: the player's own choice for
// the local human, the AI look for an AI (built-in setup 0, the colour of its name index).
TEST_F(OfflineSession, CarInformationCarriesTheLookBuiltForTheSlot)
{
    NetInstallRaceHooks();
    QueuePlayer("Me", 1, PLAYER_LOCAL_HUMAN);
    QueuePlayer("Bot", 2, PLAYER_LOCAL_AI);
    OfflineTick();
    ASSERT_EQ(race->PlayerCount, 2);
    CarDefinition def = TwoSetupsThreeColours();
    CarColourRecord mine = {};
    std::strcpy(mine.skin, "mine");
    // One settings object goes to both calls. It keeps a pointer to the colour record above, which
    // must live until the last call.
    AiLookSettings settings;
    settings.Player.SetupIndex = 1;
    settings.Player.FileColour = &mine;

    struct Case {
        int slot;
        int aiIndex;
        const char* car;
        int wantSetup;
        const char* wantSkin;
    };
    // The AI is given index 2 and gets setup 0 with the third colour, although the settings ask
    // for setup 1 and a colour of the player's own. Only the human's row may follow those.
    const Case cases[] = {{1, 2, "MAREK TOURING", 0, "paint2"}, {0, 0, "ARLO CITY", 1, "mine"}};
    for (const Case& c : cases) {
        PlayerSlot& slot = race->Slots[c.slot];
        SendCarInfo(slot, c.aiIndex, c.car, &def, settings);
        EXPECT_EQ(slot.CarInfoSent, 1) << c.car;
        // Wipes only the look. The in-flight mark sits in the slot beside it and stays set until
        // the packet comes back.
        slot.Look = CarLook{};  // what comes back must be what was sent
        OfflineTick();
        EXPECT_EQ(slot.CarInfoSent, 0) << c.car;
        EXPECT_STREQ(slot.Look.CarName, c.car);
        EXPECT_STREQ(slot.Look.Colour.skin, c.wantSkin) << c.car;
        uint8_t want[SETUP_BYTES];
        // The expected setup is packed from the definition itself, so the comparison covers the
        // whole setup and not only the index chosen.
        SetupToBytes(def.setups[size_t(c.wantSetup)].setup, want);
        EXPECT_EQ(std::memcmp(slot.Look.Setup, want, SETUP_BYTES), 0) << c.car;
    }
    RacePackets = RacePacketHooks{};
}

// A running session's cars are in the physics list and the race screen's views: the grid is
// not changed under them, in a live session or a replay; the cars stay listed and alive.
TEST_F(VenueSession, GridChangesWaitUntilNoSessionRuns)
{
    // One own driver and two AI drivers, which get ids 1 to 3 in slot order.
    ASSERT_TRUE(OwnAndAiDrivers(2));
    RaceStart(*state->screen, 0, 0, 0);
    RaceRecord& race = *state->race;
    // Keeps the addresses, since the physics list and the views refer to the cars themselves. An
    // equal car at a new address would not be good enough.
    const Car* cars[3] = {race.Slots[0].Car, race.Slots[1].Car, race.Slots[2].Car};
    ASSERT_EQ(state->screen->Physics.Count, 3);

    struct Case {
        const char* name;
        int mode;
        uint8_t packet[4];
    };
    // The ids named here exist, so each packet would change the grid if no session ran.
    const Case cases[] = {
        {"remove a player in a live session", GAME_MODE_LIVE, {PKT_GRID, 0, 2, 0}},
        {"swap two players in a live session", GAME_MODE_LIVE, {PKT_GRID, 1, 1, 3}},
        {"clear the grid in a live session", GAME_MODE_LIVE, {PKT_GRID, 2, 0, 0}},
        {"remove a player in a replay", GAME_MODE_REPLAY, {PKT_GRID, 0, 2, 0}},
        {"clear the grid in a replay", GAME_MODE_REPLAY, {PKT_GRID, 2, 0, 0}},
    };
    for (const Case& c : cases) {
        GameMode = c.mode;
        // The packet is accepted and then has no effect. This is not a refusal, so the result is
        // STATE_DONE.
        EXPECT_EQ(HandleStatePacket(0, c.packet, 4), STATE_DONE) << c.name;
        ASSERT_EQ(race.PlayerCount, 3) << c.name;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(race.Slots[i].Car, cars[i]) << c.name << ", slot " << i;
            EXPECT_EQ(race.Slots[i].Join.PlayerId, i + 1) << c.name << ", slot " << i;
        }
        EXPECT_EQ(state->screen->Physics.Count, 3) << c.name;
    }
    // The last rows leave the mode at replay. Back in live mode, one physics step runs over the
    // cars still listed, which would use a car that had been released but not taken off the list.
    GameMode = GAME_MODE_LIVE;
    PhysWorldStep(state->screen->Physics, 1);
}

}  // namespace
