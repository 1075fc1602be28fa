// The synchronisation check: each section answers to its own state and nothing else, the
// running value follows the seed, two machines in the same state agree, and the request goes
// through the stream: a guest answers, offline nothing is sent, a guest may not ask.
#include "net/synccheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "core/session.h"
#include "net/bundle.h"
#include "net/connrecord.h"
#include "net/packets.h"
#include "net/statepacket.h"
#include "physics/car.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "race/wire.h"
#include "track/world.h"

namespace {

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
        slot->Car = nullptr;
        RacePlayersRelease(*race);
        CurrentRace = nullptr;
        TrackWorld = nullptr;
        GameMode = GAME_MODE_NONE;
        SessionKind = SESSION_NONE;
        SyncSources = {};
        MpModeOn = 0;
        IsHost = 0;
        ResetMpSession(1, 0);
    }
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
    const Case cases[] = {
        {1, [] { ExecutedTick += 3; }},
        {2, [] { SessionAction = 3; }},
        {2, [this] { race->StartDelay = 9; }},
        {3, [] { std::strcpy(Conns[1].Nickname, "other"); }},
        {4, [] { Conns[1].InRaceVote = 1; }},
        {5, [] { Conns[1].Ready = 1; }},
        {6,
         [&speed] {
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
        for (int s = 1; s <= SYNC_SECTIONS; ++s)
            EXPECT_EQ(before[size_t(s)] != after[size_t(s)], s == c.section)
                << "change of section " << c.section << ", section " << s << " case "
                << (&c - cases);
        EXPECT_NE(before.substr(16), after.substr(16)) << "running value, section " << c.section;
        EXPECT_EQ(after[0], 47);
    }
    // Wind counts only in a live session, in RACE and WIND.
    const std::string calm = Record();
    world->WindStrength = 3.0f;
    const std::string windy = Record();
    EXPECT_NE(calm[6], windy[6]);
    EXPECT_NE(calm[10], windy[10]);
    GameMode = GAME_MODE_NONE;
    EXPECT_EQ(Record()[10], 0);
    EXPECT_EQ(Record()[12], 0) << "cars count only in a live session";
}

TEST_F(SyncCheck, TheRunningValueFollowsTheSeedAndAgreesBetweenMachines)
{
    const std::string a = Record(1), b = Record(2);
    EXPECT_EQ(a.substr(0, 16), b.substr(0, 16));
    EXPECT_NE(a.substr(16), b.substr(16));
    // Another machine in the same state: a fresh record and car with the same values.
    auto other = std::make_unique<RaceRecord>();
    *other = *race;
    Car otherCar;
    other->Slots[0].Car = &otherCar;
    CurrentRace = other.get();
    EXPECT_EQ(Record(1), a);
    other->Slots[0].Car = nullptr;
    CurrentRace = race.get();
}

TEST_F(SyncCheck, RequestsRunThroughTheStream)
{
    uint8_t request[8];
    BuildSyncRequest(0xdeadbeef, request);
    EXPECT_EQ(GetLe32(request + 4), 0xdeadbeefu);

    // Offline: built and kept, nothing queued.
    const int empty = Bundle.Frame[0];
    EXPECT_EQ(HandleStatePacket(0, request, 8), STATE_DONE);
    EXPECT_EQ(Bundle.Frame[0], empty);
    uint8_t own[SYNC_RECORD_BYTES];
    BuildSyncCheck(0xdeadbeef, own);
    EXPECT_EQ(std::memcmp(SyncCheckRecord, own, SYNC_RECORD_BYTES), 0);
    EXPECT_EQ(SyncRunningCrc, GetLe32(own + 16));

    // A guest may not ask, and a short request is refused.
    EXPECT_EQ(HandleStatePacket(1, request, 8), STATE_BAD_SENDER);
    EXPECT_EQ(HandleStatePacket(0, request, 7), STATE_BAD_LENGTH);

    // A guest answers with its record in the bundle.
    MpModeOn = 1;
    LocalConnIndex = 1;
    EXPECT_EQ(HandleStatePacket(0, request, 8), STATE_DONE);
    ASSERT_EQ(Bundle.Frame[0], empty + 1 + SYNC_RECORD_BYTES);
    EXPECT_EQ(Bundle.Frame[empty], SYNC_RECORD_BYTES);
    EXPECT_EQ(std::memcmp(Bundle.Frame + empty + 1, own, SYNC_RECORD_BYTES), 0);
    LocalConnIndex = 0;
}

}  // namespace
