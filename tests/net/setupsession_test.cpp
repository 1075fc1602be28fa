// The offline host's answer to join requests: a free name on a grid with room is queued as a
// new player with an id of its own and shows once its tick has run; a name in use or a full
// grid is refused and nothing is queued.
#include "net/setupsession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/session.h"
#include "net/bundle.h"
#include "net/connrecord.h"
#include "net/packets.h"
#include "net/session.h"
#include "race/racerecord.h"
#include "track/world.h"

namespace {

void JoinRequest(const char* name, uint8_t out[68])
{
    PlayerJoin join;
    std::strncpy(join.Name, name, 23);
    join.Type = PLAYER_LOCAL_AI;
    std::strcpy(join.HelmetName, "DEFAULT");
    out[0] = PKT_JOIN_REQ;
    out[1] = out[2] = out[3] = 0;
    JoinToBytes(join, out + 4);
}

}  // namespace

class HostJoinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MpModeOn = 0;
        IsHost = 0;
        SetupSessionReset();
        RaceRecordInit(*race, 0);
        CurrentRace = race.get();
        world->StartPositionCount = 3;
        TrackWorld = world.get();
    }
    void TearDown() override
    {
        TrackWorld = nullptr;
        RacePlayersRelease(*race);
        CurrentRace = nullptr;
        ResetMpSession(1, 0);
    }
    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    std::unique_ptr<World> world = std::make_unique<World>();
};

TEST_F(HostJoinTest, FreeNamesJoinWhileTheGridHasRoom)
{
    struct Case {
        const char* name;
        int wantQueued;
        int wantPlayers;
    } const cases[] = {
        {"Alpha", 1, 1}, {"ALPHA", 0, 1}, {"Beta", 1, 2}, {"Gamma", 1, 3}, {"Delta", 0, 3},
    };
    for (const Case& c : cases) {
        uint8_t packet[68];
        JoinRequest(c.name, packet);
        SendToHost(packet, 68);
        EXPECT_EQ(race->PlayerCount, c.wantPlayers - c.wantQueued) << c.name << " before its tick";
        OfflineTick();
        EXPECT_EQ(race->PlayerCount, c.wantPlayers) << c.name;
    }
    // Every accepted player has an id of its own.
    for (int i = 0; i < race->PlayerCount; ++i)
        for (int k = i + 1; k < race->PlayerCount; ++k)
            EXPECT_NE(race->Slots[i].Join.PlayerId, race->Slots[k].Join.PlayerId);
    EXPECT_NE(race->Slots[0].Join.PlayerId, 0);
}

TEST_F(HostJoinTest, MalformedRequestsAreDropped)
{
    uint8_t packet[68];
    JoinRequest("Alpha", packet);
    packet[27] = 'x';  // the name field's end is not zero
    EXPECT_EQ(HostJoinRequest(0, packet, 68), 0);
    JoinRequest("Alpha", packet);
    EXPECT_EQ(HostJoinRequest(0, packet, 67), 0);
    OfflineTick();
    EXPECT_EQ(race->PlayerCount, 0);
}
