// The synchronisation check: each section answers to its own state and nothing else, the
// running value follows the seed, two machines in the same state agree, and the request goes
// through the stream: a guest answers, offline nothing is sent, a guest may not ask.
#include "net/synccheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/byteorder.h"
#include "core/messages.h"
#include "core/session.h"
#include "net/bundle.h"
#include "net/connrecord.h"
#include "net/packets.h"
#include "net/sessionutil.h"
#include "net/statepacket.h"
#include "physics/car.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "track/world.h"

namespace {

// Puts one guest, one player slot with a car, and a world into the globals the check reads. The
// race record, world and car belong to the fixture, so the globals are only borrowed pointers and
// TearDown must clear them before the members are destroyed.
class SyncCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        MpModeOn = 0;
        IsHost = 0;
        ResetMpSession(2, 0);
        std::strcpy(Conns[1].Nickname, "guest");
        RaceRecordInit(*race, 0);
        CurrentRace = race.get();
        PlayerJoin j;
        std::strcpy(j.Name, "Sam");
        j.PlayerId = 1;
        std::strcpy(j.HelmetName, "DEFAULT");
        slot = AddPlayerSlot(*race, j);
        std::strcpy(slot->Look.CarName, "BRENTA GTI");
        slot->Car = &car;
        TrackWorld = world.get();
        GameMode = GAME_MODE_LIVE;
        SessionKind = SESSION_RACE;
    }
    void TearDown() override
    {
        // The car is a member of this fixture and not a heap object of the slot's, so the slot
        // gives it up before its players are released.
        slot->Car = nullptr;
        RacePlayersRelease(*race);
        CurrentRace = nullptr;
        TrackWorld = nullptr;
        GameMode = GAME_MODE_NONE;
        SessionKind = SESSION_NONE;
        // A test may have pointed GameSpeed at one of its own local variables, which is gone by
        // now.
        SyncSources = {};
        MpModeOn = 0;
        IsHost = 0;
        ResetMpSession(1, 0);
    }
    // Returns the record as raw bytes; the explicit length keeps zero bytes in the string. Byte 0
    // is the fixed 47, byte s belongs to section s, and the running value starts at byte 16, so
    // substr(0, 16) and substr(16) split the two parts.
    std::string Record(uint32_t seed = 0x12345678)
    {
        uint8_t out[SYNC_RECORD_BYTES];
        BuildSyncCheck(seed, out);
        return std::string(reinterpret_cast<char*>(out), SYNC_RECORD_BYTES);
    }

    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    std::unique_ptr<World> world = std::make_unique<World>();
    PlayerSlot* slot = nullptr;
    Car car;
};

TEST_F(SyncCheck, EachSectionAnswersToItsOwnState)
{
    float speed = 1.0f;
    struct Case {
        int section;  // 1..15; 0: none but the running value
        std::function<void()> change;
    };
    // The changes are never undone between cases; they pile up. That works because each case takes
    // its own record just before its change, so only the latest change can show.
    const Case cases[] = {
        {1, [] { ExecutedTick += 3; }},
        {2, [] { SessionAction = 3; }},
        {2, [this] { race->StartDelay = 9; }},
        {3, [] { std::strcpy(Conns[1].Nickname, "other"); }},
        {4, [] { Conns[1].InRaceVote = 1; }},
        {5, [] { Conns[1].Ready = 1; }},
        {6,
         [&speed] {
             // The variable is captured by reference and its address is stored, so it has to
             // outlive every Record() call in this test.
             speed = 2.0f;
             SyncSources.GameSpeed = &speed;
         }},
        {6, [this] { world->Gravity = -9.0f; }},
        {7, [this] { std::strcpy(slot->Join.Name, "Max"); }},
        {8, [this] { slot->Look.Colour.colours[2][1] = 99; }},
        {9, [this] { slot->Look.Setup[17] = 5; }},
        {11, [this] { world->EntityCount = 7; }},
        {12, [this] { car.Mass += 1.0f; }},
    };
    for (const Case& c : cases) {
        const std::string before = Record();
        c.change();
        const std::string after = Record();
        // Exactly one section byte may differ: for the car mass case, byte 12 must change and
        // every other byte from 1 to SYNC_SECTIONS must stay equal. Byte 0 is left out here
        // because it is constant and tested below.
        for (int s = 1; s <= SYNC_SECTIONS; ++s)
            EXPECT_EQ(before[size_t(s)] != after[size_t(s)], s == c.section)
                << "change of section " << c.section << ", section " << s << " case "
                << (&c - cases);
        EXPECT_NE(before.substr(16), after.substr(16)) << "running value, section " << c.section;
        EXPECT_EQ(after[0], 47);
    }
    // Wind counts only in a live session, in RACE and WIND.
    const std::string calm = Record();
    // Wind is the one input here that feeds two sections, 6 and 10, so it cannot go in the table,
    // where each case names a single section.
    world->WindStrength = 3.0f;
    const std::string windy = Record();
    EXPECT_NE(calm[6], windy[6]);
    EXPECT_NE(calm[10], windy[10]);
    // The world's wind and the slot's car are both still in place, so the zeros in bytes 10 and 12
    // come from the game mode alone.
    GameMode = GAME_MODE_NONE;
    EXPECT_EQ(Record()[10], 0);
    EXPECT_EQ(Record()[12], 0) << "cars count only in a live session";
}

TEST_F(SyncCheck, TheRunningValueFollowsTheSeedAndAgreesBetweenMachines)
{
    // Nothing changes between the two calls except the seed. The section bytes must therefore
    // match, and only the running value from byte 16 on may differ.
    const std::string a = Record(1), b = Record(2);
    EXPECT_EQ(a.substr(0, 16), b.substr(0, 16));
    EXPECT_NE(a.substr(16), b.substr(16));
    // Another machine in the same state: a fresh record and car with the same values.
    auto other = std::make_unique<RaceRecord>();
    *other = *race;
    // A separate car at another address: the records can only agree if the values are compared and
    // not the pointers.
    Car otherCar;
    other->Slots[0].Car = &otherCar;
    CurrentRace = other.get();
    EXPECT_EQ(Record(1), a);
    // This local car is destroyed before the record declared ahead of it, so the record must not
    // keep pointing at it.
    other->Slots[0].Car = nullptr;
    CurrentRace = race.get();
}

TEST_F(SyncCheck, RequestsRunThroughTheStream)
{
    // The seed sits in the last four bytes, low byte first: 0xdeadbeef is stored as ef be ad de in
    // bytes 4 to 7.
    uint8_t request[8];
    BuildSyncRequest(0xdeadbeef, request);
    EXPECT_EQ(GetLe32(request + 4), 0xdeadbeefu);

    // Offline: built and kept, nothing queued.
    const int empty = Bundle.Frame[0];
    EXPECT_EQ(HandleStatePacket(0, request, 8), STATE_DONE);
    EXPECT_EQ(Bundle.Frame[0], empty);
    // Built again with the seed from the request. The state has not changed since, so it must
    // equal what the handler kept in SyncCheckRecord.
    uint8_t own[SYNC_RECORD_BYTES];
    BuildSyncCheck(0xdeadbeef, own);
    EXPECT_EQ(std::memcmp(SyncCheckRecord, own, SYNC_RECORD_BYTES), 0);
    EXPECT_EQ(SyncRunningCrc, GetLe32(own + 16));

    // A guest may not ask, and a short request is refused.
    EXPECT_EQ(HandleStatePacket(1, request, 8), STATE_BAD_SENDER);
    // The sender is allowed here, so the refusal comes from the missing byte alone.
    EXPECT_EQ(HandleStatePacket(0, request, 7), STATE_BAD_LENGTH);

    // A guest answers with its record in the bundle.
    MpModeOn = 1;
    LocalConnIndex = 1;
    EXPECT_EQ(HandleStatePacket(0, request, 8), STATE_DONE);
    // Frame[0] holds the fill level, so the new entry begins at the old level: one length byte,
    // then the record.
    ASSERT_EQ(Bundle.Frame[0], empty + 1 + SYNC_RECORD_BYTES);
    EXPECT_EQ(Bundle.Frame[empty], SYNC_RECORD_BYTES);
    // The expected record was built while offline, so this also shows that turning multiplayer on
    // does not alter the record.
    EXPECT_EQ(std::memcmp(Bundle.Frame + empty + 1, own, SYNC_RECORD_BYTES), 0);
    LocalConnIndex = 0;
}

}  // namespace

namespace {

// The host with two guests; host texts and results resends are recorded.
struct HostText {
    int conn, kind;
    std::string text;
};
// Both lists have static storage so that the hooks, which capture nothing, can reach them. They
// outlive a single test, so SetUp empties them.
std::vector<HostText> texts;
std::vector<int> resends;

// A host line: the marker character, a space, then the rest.
std::string Marked(const char* rest)
{
    std::string line(1, char(155));
    line.append(" ");
    line.append(rest);
    return line;
}

class SyncHostTest : public SyncCheck {
protected:
    void SetUp() override
    {
        SyncCheck::SetUp();
        // Connection 0 is the host and 1 and 2 are the guests. The base fixture made only two
        // connections, so the session is reset again and the nicknames are written after that.
        ResetMpSession(3, 0);
        std::strcpy(Conns[1].Nickname, "guest");
        std::strcpy(Conns[2].Nickname, "other");
        MpModeOn = 1;
        IsHost = 1;
        ExecutedTick = 10;
        texts.clear();
        resends.clear();
        SyncHooks.HostText = [](int conn, int kind, const char* text) {
            texts.push_back({conn, kind, text});
        };
        SyncHooks.ResendRaceStates = [](int conn) { resends.push_back(conn); };
        ClearMessages();
    }
    void TearDown() override
    {
        SyncHooks = SyncHookTable{};
        ExecutedTick = 0;
        GuestConnecting = 0;
        SyncCheck::TearDown();
    }
    // The host's own check of a request; both guests then owe a reply.
    void Ask()
    {
        uint8_t request[8];
        BuildSyncRequest(0x5eed, request);
        // The host handles its own request, which fills SyncCheckRecord, the record that replies
        // are compared with. The debts are then set by hand because HostSyncCheckStep does not run
        // here.
        ASSERT_EQ(HandleStatePacket(0, request, 8), STATE_DONE);
        SyncHost.Pending[1] = SyncHost.Pending[2] = 1;
    }
    // The host's record with the given bytes changed.
    std::vector<uint8_t> Reply(std::initializer_list<int> changed)
    {
        // Needs a preceding Ask(), since it starts from the host's current record. XOR with a
        // nonzero constant changes a byte whatever its value, so each listed index is sure to
        // differ.
        std::vector<uint8_t> r(SyncCheckRecord, SyncCheckRecord + SYNC_RECORD_BYTES);
        for (int i : changed)
            r[size_t(i)] ^= 0x5a;
        return r;
    }
    std::string LastMessage()
    {
        const int n = MessageLineCount();
        return n > 0 ? MessageLineText(n - 1) : "";
    }
};

TEST_F(SyncHostTest, RepliesAreComparedSectionBySection)
{
    struct Case {
        const char* what;
        std::initializer_list<int> changed;
        bool everInSync;
        int kick;
        const char* line;  // after the marker and the nickname
    } cases[] = {
        {"in step", {}, false, 0, nullptr},
        {"the cars drifted", {12, 16}, true, 5, "guest^1 : OOS - CAR"},
        {"never in step, two sections", {6, 13, 16}, false, 5, "guest^1 : JOOS - RACE WHL"},
        {"only the running value", {17}, true, 5, "guest^1 : OOS - MAIN"},
    };
    // Differing sections are named in ascending order: bytes 6 and 13 give "RACE WHL". A
    // difference in the running value adds no name of its own when a section differs too; with
    // byte 17 alone the line says MAIN. JOOS replaces OOS when the guest was never in step.
    for (const Case& c : cases) {
        Conns[1].KickByte = 0;
        texts.clear();
        // Handling a reply clears the guest's debt, so each case has to ask again.
        Ask();
        SyncHost.EverInSync[1] = c.everInSync;
        const std::vector<uint8_t> r = Reply(c.changed);
        ASSERT_EQ(HandleStatePacket(1, r.data(), SYNC_RECORD_BYTES), STATE_DONE) << c.what;
        EXPECT_EQ(SyncHost.Pending[1], 0) << c.what;
        EXPECT_EQ(Conns[1].KickByte, c.kick) << c.what;
        if (!c.line) {
            EXPECT_EQ(SyncHost.EverInSync[1], 1) << c.what;
            EXPECT_TRUE(texts.empty()) << c.what;
            continue;
        }
        const std::string line = Marked(c.line);
        EXPECT_EQ(LastMessage(), line) << c.what;
        // The guest concerned gets a text of kind 2 or 3, and the other guest gets the shown line
        // as kind 0.
        ASSERT_EQ(texts.size(), 2u) << c.what;
        EXPECT_EQ(texts[0].conn, 1);
        EXPECT_EQ(texts[0].kind, c.everInSync ? 3 : 2) << c.what;
        EXPECT_EQ(texts[1].conn, 2);
        EXPECT_EQ(texts[1].kind, 0);
        EXPECT_EQ(texts[1].text, line);
    }
}

TEST_F(SyncHostTest, AJoinerWhoseResultsDifferGetsThemFiveTimes)
{
    for (int i = 1; i <= SYNC_RESULT_RESENDS; ++i) {
        Ask();
        const std::vector<uint8_t> r = Reply({15, 16});
        HandleStatePacket(1, r.data(), SYNC_RECORD_BYTES);
        EXPECT_EQ(Conns[1].KickByte, 0) << i;
        EXPECT_EQ(int(resends.size()), i);
        // Each resend also puts off the next check: at tick 10 it moves to 210.
        EXPECT_EQ(SyncHost.NextCheckTick, ExecutedTick + 200);
    }
    // One more mismatch after the last allowed resend: the guest is now removed and the resend
    // count stays where it was.
    Ask();
    const std::vector<uint8_t> r = Reply({15, 16});
    HandleStatePacket(1, r.data(), SYNC_RECORD_BYTES);
    EXPECT_EQ(Conns[1].KickByte, SYNC_KICK_REASON);
    EXPECT_EQ(resends.size(), size_t(SYNC_RESULT_RESENDS));
    EXPECT_EQ(LastMessage(), Marked("guest^1 : JOOS - RES"));
}

TEST_F(SyncHostTest, RepliesThatCannotBeJudgedChangeNothing)
{
    // Not owed: only a notice.
    Ask();
    SyncHost.Pending[1] = 0;
    const std::vector<uint8_t> wrong = Reply({12});
    HandleStatePacket(1, wrong.data(), SYNC_RECORD_BYTES);
    EXPECT_EQ(LastMessage(), "guest^8 - Unexpected Sync Reply");
    EXPECT_EQ(Conns[1].KickByte, 0);

    struct Case {
        const char* what;
        std::function<void()> set;
    } cases[] = {
        {"the host's own check is stale", [] { SyncHost.OwnValid = 0; }},
        {"checks held for a joiner", [] { SyncHost.Held = 1; }},
        {"a connection just left", [] { SyncHost.NoCheckBefore = ExecutedTick; }},
        {"a guest's machine", [] { IsHost = 0; }},
    };
    for (const Case& c : cases) {
        // Asking comes before the case's change, because the changes spoil state that a fresh
        // check sets up. The reply differs in bytes 12 and 16, which is enough for removal when it
        // is judged.
        Ask();
        c.set();
        const std::vector<uint8_t> r = Reply({12, 16});
        HandleStatePacket(1, r.data(), SYNC_RECORD_BYTES);
        EXPECT_EQ(Conns[1].KickByte, 0) << c.what;
        EXPECT_TRUE(texts.empty()) << c.what;
        // Clears whatever the case set in SyncHost; IsHost lies outside it and is restored
        // separately.
        SyncHost = SyncHostState{};
        IsHost = 1;
    }
    // A short reply is refused by the stream before it is compared.
    Ask();
    EXPECT_EQ(HandleStatePacket(1, wrong.data(), SYNC_RECORD_BYTES - 1), STATE_BAD_LENGTH);
    // A refused reply does not settle the debt, so the guest still owes one.
    EXPECT_EQ(SyncHost.Pending[1], 1);
}

// The request is queued when due, never while replies are owed; a guest owing one for more
// than 2000 ticks is removed as late.
TEST_F(SyncHostTest, CheckRequestsAndLateReplies)
{
    // Byte 7 is read only when the frame is filled beyond its head, so bytes left over from an
    // earlier bundle are not taken for a queued request.
    auto queued = [] { return Bundle.Frame[0] > BUNDLE_HEAD_BYTES ? Bundle.Frame[7] : 0; };
    ExecutedTick = 1;
    HostSyncCheckStep();
    ASSERT_EQ(queued(), 36) << "a check request in the bundle";
    EXPECT_EQ(SyncHost.LastSentTick, 1u);
    EXPECT_EQ(SyncHost.NextCheckTick, 1 + SYNC_CHECK_TICKS);
    EXPECT_EQ(SyncHost.Pending[0], 0);
    EXPECT_EQ(SyncHost.Pending[1], 1);
    EXPECT_EQ(SyncHost.Pending[2], 1);

    BundleReset();
    ExecutedTick = 1 + SYNC_CHECK_TICKS;
    SyncHost.Pending[2] = 0;  // the other guest answered
    HostSyncCheckStep();
    EXPECT_EQ(queued(), 0) << "a reply is still owed";
    // A due check that finds a reply outstanding is put off by 200 ticks rather than sent.
    EXPECT_EQ(SyncHost.NextCheckTick, ExecutedTick + 200);

    // The request went out at tick 1, so its age is now SYNC_LATE_TICKS + 1, the first value over
    // the limit. The next line makes a check due at this same tick, undoing the postponement
    // above.
    ExecutedTick = 1 + SYNC_LATE_TICKS + 1;
    SyncHost.NextCheckTick = ExecutedTick;
    HostSyncCheckStep();
    EXPECT_EQ(Conns[1].KickByte, SYNC_KICK_REASON);
    EXPECT_EQ(SyncHost.Pending[1], 0);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, Marked("guest^1 : Sync Late"));
    EXPECT_EQ(queued(), 0);

    // Nothing while a guest connects or the checks are held; offline nothing at all.
    struct Case {
        const char* what;
        std::function<void()> set;
    } cases[] = {
        {"a guest connects", [] { GuestConnecting = 1; }},
        {"held for a joiner", [] { SyncHost.Held = 1; }},
        {"offline", [] { MpModeOn = 0; }},
    };
    for (const Case& c : cases) {
        SyncHost = SyncHostState{};
        BundleReset();
        ExecutedTick = 5000;
        // Applied after the reset, which would otherwise wipe Held again. GuestConnecting and
        // MpModeOn are not part of SyncHost and are put back by hand after the step.
        c.set();
        HostSyncCheckStep();
        EXPECT_EQ(queued(), 0) << c.what;
        GuestConnecting = 0;
        MpModeOn = 1;
    }
}

}  // namespace
