// The bundle and the per-connection stores: early sends, ring wrap, late and early bundles,
// the 16-bit stamp, two stores fed the same bundles; and the session utilities.
#include "net/bundle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/session.h"
#include "net/connections.h"
#include "net/connrecord.h"
#include "net/sessionutil.h"
#include "physics/physworld.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "racescreen/sessionscene.h"

namespace {

// Frames passed to SendBundleFrame, oldest first. The vector is at file level because CaptureFrame
// is a plain function that cannot reach the fixture; SetUp empties it for each test.
std::vector<std::vector<uint8_t>> sentFrames;

void CaptureFrame(const uint8_t* frame, int length)
{
    sentFrames.emplace_back(frame, frame + length);
}

// The blocks of a store from its read index on, each as its bytes.
std::vector<std::vector<uint8_t>> Blocks(const PacketStore& s)
{
    std::vector<std::vector<uint8_t>> out;
    // Walks a copy of the read index, so looking at the blocks does not consume them.
    uint32_t at = s.Read;
    while (at != s.Write) {
        // A block is one length byte followed by that many bytes. Either part can meet the end of
        // the ring, so the index wraps after each single byte.
        const int n = s.Ring[at];
        at = (at + 1) % STORE_RING_BYTES;
        std::vector<uint8_t> block;
        for (int i = 0; i < n; ++i) {
            block.push_back(s.Ring[at]);
            at = (at + 1) % STORE_RING_BYTES;
        }
        out.push_back(block);
    }
    return out;
}

class BundleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetMpSession(2, 0);
        sentFrames.clear();
        SendBundleFrame = CaptureFrame;
        MpModeOn = 0;
        NetworkDebug = 1;
        ClearMessages();
    }
    void TearDown() override
    {
        // The hook and the modes are globals that outlive the fixture, so they are put back for
        // the tests that follow.
        SendBundleFrame = nullptr;
        MpModeOn = 0;
        NetworkDebug = 0;
        ResetMpSession(1, 0);
    }
};

TEST_F(BundleTest, APacketThatDoesNotFitSendsTheBundleFirst)
{
    uint8_t big[194] = {30};
    QueueGamePacket(big, 193);  // fill 6 + 194 = 200
    ASSERT_EQ(Bundle.Frame[0], 200);
    uint8_t packet[132] = {5};
    // The packet needs 132 bytes plus its length byte. 200 + 133 = 333 is more than a length byte
    // can hold, so the waiting bundle has to leave before this packet is queued.
    QueueGamePacket(packet, 132);
    EXPECT_EQ(Bundle.Frame[0], 6 + 133) << "the new bundle starts with the packet";
    EXPECT_EQ(Bundle.BundleSeq, 1u) << "the full bundle went first";
    EXPECT_EQ(std::string(MessageLineText(MessageLineCount() - 1)), "Emergency send");
    // The sent bundle is also stored for connection 0. Its block is the bundle without the 6
    // header bytes: the packet's length byte 193, then the packet itself, 194 bytes together.
    const auto blocks = Blocks(Conns[0].Store);
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0].size(), 194u);
    EXPECT_EQ(blocks[0][0], 193);
    EXPECT_EQ(blocks[0][1], 30);

    // Lengths outside 1..246 are not queued.
    QueueGamePacket(packet, 0);
    QueueGamePacket(big, 247);
    EXPECT_EQ(Bundle.Frame[0], 6 + 133);
}

TEST_F(BundleTest, OfflineAPacketQueuedBeforeATickRunsInThatTick)
{
    ResetMpSession(1, 0);
    auto race = std::make_unique<RaceRecord>();
    RaceRecordInit(*race, 0);
    CurrentRace = race.get();
    uint8_t packet[4] = {29, 2, 0, 0};  // wind 2
    // A tick with nothing queued still counts as executed and still stores a block, which is why
    // the store's count is 2 after the second tick below.
    OfflineTick();
    EXPECT_EQ(ExecutedTick, 1u);
    QueueGamePacket(packet, 4);
    // Queueing alone changes nothing; the wind moves only when the next tick runs the stored
    // block.
    EXPECT_EQ(race->WindLevel, 1);
    OfflineTick();
    EXPECT_EQ(race->WindLevel, 2);
    EXPECT_EQ(ExecutedTick, 2u);
    EXPECT_EQ(Conns[0].Store.Count, 2u);
    // The race is freed at the end of this test, so the global must not keep pointing at it.
    CurrentRace = nullptr;
}

TEST_F(BundleTest, StoreEdgeCases)
{
    struct Case {
        const char* name;
        uint32_t count;     // the connection's count before the bundle
        uint32_t executed;  // ExecutedTick
        uint16_t stamp;
        int lead;
        uint32_t wantCount;
        size_t wantBlocks;  // blocks written into the ring
    };
    // A bundle raises the count to stamp + lead, or by one if it is already there. In the first
    // case 20 + 50 = 70, so a count of 10 grows by 60 blocks, the bundle's own and blanks for the
    // rest. In the wrapped case stamp 4 is read as 65536 + 4 = 65540, and 65540 + 50 = 65590.
    const Case cases[] = {
        {"behind: padded to stamp + lead", 10, 1, 20, 50, 70, 60},
        {"beyond stamp + lead: one block, no blanks", 100, 1, 20, 50, 101, 1},
        {"exactly at stamp + lead: one block", 70, 1, 20, 50, 71, 1},
        {"stamp wrapped past 65535", 65530, 1, 4, 50, 65590, 60},
        {"late block for a tick already run: counted, dropped", 5, 9, 0, 0, 6, 0},
    };
    for (const Case& c : cases) {
        ResetMpSession(2, 0);
        // Set after ResetMpSession so that the reset cannot undo the values of the case.
        StoreLead = c.lead;
        ExecutedTick = c.executed;
        Conns[1].Store.Count = c.count;
        // The stamp sits in bytes 2 and 3, low byte first. The block begins after the 6 header
        // bytes with one packet of 4 bytes: 29, 1, 0, 0.
        uint8_t frame[6 + 5] = {10, 0, uint8_t(c.stamp), uint8_t(c.stamp >> 8), 0, 0, 4, 29, 1,
                                0,  0};
        ReceiveBundle(1, frame, sizeof frame);
        EXPECT_EQ(Conns[1].Store.Count, c.wantCount) << c.name;
        EXPECT_EQ(Blocks(Conns[1].Store).size(), c.wantBlocks) << c.name;
    }
}

TEST_F(BundleTest, RingWrapsInsideABlock)
{
    PacketStore& s = Conns[0].Store;
    // The store is empty with 3 bytes left before the end. The block takes 11 bytes, a length byte
    // and two packets of 1 + 4, so 3 go at the end and 8 at the start, leaving Write at 8.
    s.Read = s.Write = STORE_RING_BYTES - 3;
    uint8_t packet[8] = {13, 7, 0, 0};
    QueueGamePacket(packet, 4);
    QueueGamePacket(packet, 4);
    SendGameBundle(1);
    EXPECT_LT(s.Write, 20u) << "the block ran over the end of the ring";
    const auto blocks = Blocks(s);
    ASSERT_EQ(blocks.size(), 1u);
    const std::vector<uint8_t> want = {4, 13, 7, 0, 0, 4, 13, 7, 0, 0};
    EXPECT_EQ(blocks[0], want);
    // Running the block has to wrap in the same way as writing it: Lag takes the packet's second
    // byte, and Read ends up level with Write.
    RunNextStoredBlock(0);
    EXPECT_EQ(Conns[0].Lag, 7);
    EXPECT_EQ(s.Read, s.Write);
}

TEST_F(BundleTest, TwoStoresFedTheSameBundlesHoldEveryBlockAtTheSameIndex)
{
    MpModeOn = 1;
    StoreLead = STORE_LEAD_MP;
    Conns[1].Ucid = 1;
    uint8_t packet[4] = {13, 1, 0, 0};
    // The ticks repeat, move on a little and jump far ahead, so the padding differs from bundle to
    // bundle. Both stores must pad alike each time, or every later block would lie at a different
    // index.
    const uint32_t ticks[] = {0, 0, 3, 51, 51, 120, 200};  // a forced and a regular bundle at 0
    for (uint32_t t : ticks) {
        CurrentTick = t;
        // Marks the packet with its tick, so that a block stored at the wrong index shows up in
        // the comparison. The largest mark, 201, still fits the byte.
        packet[1] = uint8_t(t + 1);
        QueueGamePacket(packet, 4);
        SendGameBundle(1);
        // SendGameBundle has filled store 0 itself; the captured frame is now fed to store 1 as if
        // it had arrived from the other side.
        const std::vector<uint8_t>& frame = sentFrames.back();
        ReceiveBundle(1, frame.data(), int(frame.size()));
    }
    EXPECT_EQ(Conns[0].Store.Count, Conns[1].Store.Count);
    EXPECT_EQ(Blocks(Conns[0].Store), Blocks(Conns[1].Store));
    // BundleSeq must follow the blocks counted, blanks included, and not the number of bundles
    // sent.
    EXPECT_EQ(Conns[0].Store.Count, Bundle.BundleSeq);
}

TEST_F(BundleTest, BlocksAreReadOnlyUpToTheirLength)
{
    // The second packet claims 9 bytes but the block ends after 3.
    const uint8_t block[] = {4, 13, 9, 0, 0, 9, 13, 1, 2};
    RunStoredPackets(0, sizeof block, block);
    // The first packet ran and set 9. Had the cut-off one run as well, Lag would be 1; it is
    // dropped without being counted as a reject.
    EXPECT_EQ(Conns[0].Lag, 9);
    EXPECT_EQ(Conns[0].Rejects, 0u);
}

TEST(SessionUtil, LapsCodes)
{
    const struct {
        // Codes up to 100 are the laps themselves, then each step adds ten: 101 gives 110 and 190
        // gives 1000. Hours are the code less 190, so 191 is 1 and 238 is 48. Codes 0, 239 and 255
        // give neither.
        int code, laps, hours;
    } cases[] = {{0, 0, 0},   {1, 1, 0},    {100, 100, 0}, {101, 110, 0}, {190, 1000, 0},
                 {191, 0, 1}, {238, 0, 48}, {239, 0, 0},   {255, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(LapCountFromCode(c.code), c.laps) << "code " << c.code;
        EXPECT_EQ(HoursFromCode(c.code), c.hours) << "code " << c.code;
    }
}

TEST(SessionUtil, LapsCheckInLapAndHourRaces)
{
    auto race = std::make_unique<RaceRecord>();
    RaceRecordInit(*race, 0);
    CurrentRace = race.get();
    race->LapsCode = 101;
    // In a lap race only the car's own laps decide; the 200 laps of another car make no
    // difference.
    EXPECT_TRUE(LapsCheck(110, 0, 200));
    EXPECT_FALSE(LapsCheck(109, 0, 0));
    // Times are in hundredths of a second, so two hours are 2 * 360000 = 720000. Once they have
    // passed, the car also needs more laps than the other car: 50 against 50 is not enough.
    race->LapsCode = 192;  // two hours
    EXPECT_FALSE(LapsCheck(50, 719999, 10)) << "hours not passed";
    EXPECT_FALSE(LapsCheck(50, 720000, 50)) << "another car has as many laps";
    EXPECT_TRUE(LapsCheck(50, 720000, 49));
    SessionKind = SESSION_RACE;
    EXPECT_TRUE(RaceHasLaps());
    // The race after a qualifying session keeps its qualifying minutes and has laps.
    race->QualMinutes = 10;
    EXPECT_TRUE(RaceHasLaps());
    SessionKind = SESSION_QUALIFY;
    EXPECT_FALSE(RaceHasLaps());
    SessionKind = SESSION_RACE;
    race->LapsCode = 0;
    EXPECT_FALSE(RaceHasLaps()) << "practice";
    SessionKind = SESSION_NONE;
    CurrentRace = nullptr;
    EXPECT_FALSE(RaceHasLaps());
}

TEST(SessionUtil, RefusalsTimesAndAwaitedSkins)
{
    ClearMessages();
    LocalConnIndex = 2;
    RefuseCarOnTrack("pit", 3);
    EXPECT_EQ(MessageLineCount(), 0) << "another connection's refusal is not shown here";
    RefuseCarOnTrack("pit", 2);
    EXPECT_STREQ(MessageLineText(0), "Can't pit - car is on the track");
    LocalConnIndex = 0;
    GuestConnecting = 1;
    EXPECT_EQ(ShowActionRefusal("join"), 1);
    EXPECT_STREQ(MessageLineText(1), "Can't join - a guest is connecting");
    GuestConnecting = 0;
    EXPECT_EQ(ShowActionRefusal("join"), 0);

    uint8_t hmsc[5];
    // The time is in hundredths: 3 hours, 25 minutes, 7 seconds and 42 hundredths, one byte each,
    // with a zero in the fifth byte.
    TimeToHmsc(3 * 360000 + 25 * 6000 + 7 * 100 + 42, hmsc);
    const uint8_t want[5] = {3, 25, 7, 42, 0};
    EXPECT_EQ(std::memcmp(hmsc, want, 5), 0);
    uint8_t msh[4];
    // 999999 hundredths is over 166 minutes, so the result is held at 60 minutes exactly.
    TimeToMinSecHund(999999, msh);
    const uint8_t capped[4] = {60, 0, 0, 0};
    EXPECT_EQ(std::memcmp(msh, capped, 4), 0);

    SkinsAwaited = {};
    for (int i = 0; i < 70; ++i)
        AddSkinName("VAA", ("s" + std::to_string(i)).c_str());
    EXPECT_EQ(SkinsAwaited.Count, 64) << "a 65th name is not added";
    SkinsAwaited = {};
    AddSkinName("VAA", "red");
    // Counts as the same skin as the one before, since case is ignored. With "../up" not taken
    // either, two of the four names remain.
    AddSkinName("vaa", "RED");
    AddSkinName("HEL", "../up");
    AddSkinName("HEL", "gold");
    EXPECT_EQ(SkinsAwaited.Count, 2);
    // The callback says which skins are present. VAA_red is found and leaves the list, HEL_gold
    // moves up to the front, and the entry left over is emptied.
    SkinsInUseRefresh([](const char* name) { return std::strcmp(name, "VAA_red") == 0; });
    EXPECT_EQ(SkinsAwaited.Count, 1);
    EXPECT_EQ(SkinsAwaited.Missing, 1);
    EXPECT_STREQ(SkinsAwaited.Names[0], "HEL_gold");
    EXPECT_EQ(SkinsAwaited.Names[1][0], 0);
}

}  // namespace

TEST(SessionUtil, AVoteRunsWhileAKindIsSetOrAnyConnectionHasVoted)
{
    ResetMpSession(3, 0);
    InRaceVoteKind = 0;
    EXPECT_FALSE(VoteRunning());
    Conns[2].InRaceVote = 1;
    EXPECT_TRUE(VoteRunning());
    Conns[2].InRaceVote = 0;
    Conns[5].InRaceVote = 1;  // beyond the records in use
    EXPECT_FALSE(VoteRunning());
    InRaceVoteKind = 2;
    EXPECT_TRUE(VoteRunning());
    InRaceVoteKind = 0;
    ResetMpSession(1, 0);
}

TEST(SessionUtil, MultiplayerHostOnlyWhileHostingAndNotReplaying)
{
    struct Case {
        int mp, host, replay, want;
    } cases[] = {{1, 1, 0, 1}, {1, 1, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
    for (const Case& c : cases) {
        MpModeOn = c.mp;
        IsHost = c.host;
        MprPlaybackOn = c.replay;
        EXPECT_EQ(IsMultiplayerHost(), c.want) << c.mp << c.host << c.replay;
    }
    MpModeOn = IsHost = MprPlaybackOn = 0;
}

// A player whose connection is gone leaves at the next tick, and its car leaves the race first:
// the physics list and the views keep no pointer to the freed car, and the next world step
// runs over the cars that are left.
TEST_F(VenueSession, APlayerOfAGoneConnectionLeavesWithItsCar)
{
    ASSERT_TRUE(OwnAndAiDrivers(2));
    RaceStart(*state->screen, 0, 0, 0);
    GameMode = GAME_MODE_LIVE;
    RaceRecord& race = *state->race;
    ASSERT_EQ(state->screen->Physics.Count, 3);
    // Taken before the tick, because the slots change in it. The car is freed there, so this
    // pointer may afterwards only be compared, not followed.
    const Car* gone = race.Slots[1].Car;
    const Car* kept[2] = {race.Slots[0].Car, race.Slots[2].Car};
    state->screen->ViewedCar = race.Slots[1].Car;
    // With a connection that does not exist, the next tick removes this player.
    race.Slots[1].Join.Conn = 1;  // only connection 0 exists

    StepGameTick();
    ASSERT_EQ(race.PlayerCount, 2);
    EXPECT_EQ(SessionState::LastMessage(), "removed Driver2^8 (bad connection)");
    EXPECT_EQ(race.Slots[0].Car, kept[0]);
    // The slots close up: the third player moves into slot 1 and keeps its car and its PlayerId of
    // 3.
    EXPECT_EQ(race.Slots[1].Car, kept[1]);
    EXPECT_EQ(race.Slots[1].Join.PlayerId, 3);
    ASSERT_EQ(state->screen->Physics.Count, 2);
    for (int i = 0; i < state->screen->Physics.Count; ++i)
        EXPECT_NE(static_cast<const void*>(state->screen->Physics.Entries[i]),
                  static_cast<const void*>(gone));
    EXPECT_NE(state->screen->ViewedCar, gone);
    PhysWorldStep(state->screen->Physics, 1);
}
