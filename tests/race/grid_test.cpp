// Grid files: golden bytes of a saved grid, load on another track, dropped records, bad
// counts and versions, failed saves; and the start check.
#include "race/grid.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/checksum.h"
#include "core/datafile.h"
#include "core/session.h"
#include "physics/setup.h"
#include "track/world.h"

namespace {

// Builds a join record from a name, an id and a type, with every other field set here fixed. These
// values end up in saved grids, so changing one also changes the checksum that
// SavedGridGoldenBytes expects.
PlayerJoin Join(const char* name, int id, int type)
{
    PlayerJoin j;
    std::strncpy(j.Name, name, 23);
    std::memcpy(j.Plate, "ZYN 01", 6);
    j.PlayerId = uint8_t(id);
    j.Type = uint8_t(type);
    // Only the high byte is set, so the saved file shows the byte order: 0x00 comes first, then
    // 0x02.
    j.Flags = 0x200;
    j.DriverModel = 2;
    // The low three bits of the id: player 7 gets 7, player 8 gets 0.
    j.GridIndex = uint8_t(id & 7);
    j.PitOptions[0] = 50;
    j.PitOptions[1] = 20;
    j.PitOptions[2] = 30;
    j.PitOptions[3] = 1;
    std::strcpy(j.HelmetName, "DEFAULT");
    return j;
}

// Each test starts with a local human, id 7, in slot 0 and an AI, id 8, in slot 1. The tests rely
// on this order and on these ids, both in the file offsets and in the packets of the start check.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MpModeOn = 0;
        RaceRecordInit(*race, 1);
        std::strcpy(race->Track, "Bluebay");
        race->TrackConfig = 2;
        race->TrackReversed = 1;
        race->LightScheme = 3;
        race->QualMinutes = 10;
        race->StartDelay = 6;
        // Differs from the 5 that a freshly initialised record holds, so a test can tell a loaded
        // value from an untouched one.
        race->LapsCode = 101;
        race->HotLapMode = 0;
        AddSlot("Alice", 7, PLAYER_LOCAL_HUMAN, "BRENTA GTI");
        AddSlot("Bot One", 8, PLAYER_LOCAL_AI, "LYRA FORMULA");
        // The parent has to exist before its subfolder, and a save does not create the folder
        // itself: it fails when data/grids is gone.
        ASSERT_EQ(mkdir((dir / "data").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "data/grids").c_str(), 0755), 0);
    }
    void TearDown() override { RacePlayersRelease(*race); }

    // A fatal assertion here leaves only this helper, not the test that called it. The setup bytes
    // count up from the id, so each player's block is different and a shifted or swapped block
    // shows up in a comparison.
    void AddSlot(const char* name, int id, int type, const char* car)
    {
        PlayerSlot* s = AddPlayerSlot(*race, Join(name, id, type));
        ASSERT_NE(s, nullptr);
        std::strcpy(s->Look.CarName, car);
        std::strcpy(s->Look.Colour.skin, "blue");
        for (int i = 0; i < SETUP_BYTES; ++i)
            s->Look.Setup[i] = uint8_t(id + i);
    }

    // A session on a different track from the race: Redhill with 1, 0, 0 against the saved Bluebay
    // with 2, 1, 3. Each of the four track fields differs, so a test sees which side won.
    GridSession Session() const
    {
        GridSession s;
        s.worldLoaded = true;
        s.trackName = "Redhill";
        s.config = 1;
        s.reversed = 0;
        s.lightScheme = 0;
        s.startPositions = 20;
        s.localNickname = "Alice";
        return s;
    }

    ScopedWorkDir dir;
    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
};

TEST_F(GridTest, SavedGridGoldenBytes)
{
    std::string error;
    ASSERT_TRUE(GridSave(*race, "two", &error)) << error;
    const std::vector<uint8_t> bytes = ReadFileBytes("data/grids/two.rac");
    // 8 bytes of signature and version, 48 of header and 260 for each of two players make 576.
    ASSERT_EQ(bytes.size(), 8u + 48u + 2u * 260u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "ZYNGSC");
    EXPECT_EQ(bytes[6], 0);
    EXPECT_EQ(bytes[7], 251);
    const uint8_t head[] = {10, 6, 0, 0, 101, 1, 1, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bytes[8 + i], head[i]) << "header byte " << 8 + i;
    // The track name has the 32 bytes from 16 to 47; the track settings follow at 48.
    EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[16]), "Bluebay");
    EXPECT_EQ(bytes[48], 2);
    EXPECT_EQ(bytes[49], 1);
    EXPECT_EQ(bytes[50], 3);
    // The player count. BadFilesAreRefusedAndCountsClamped overwrites this byte and the record
    // version at 55, so the offsets there must match these.
    EXPECT_EQ(bytes[51], 2);
    EXPECT_EQ(bytes[55], 14);
    const uint8_t* p = &bytes[56 + 260];  // the AI's record
    EXPECT_STREQ(reinterpret_cast<const char*>(p), "Bot One");
    EXPECT_EQ(p[33], PLAYER_LOCAL_AI);
    EXPECT_EQ(p[34], 0x00);
    EXPECT_EQ(p[35], 0x02);
    EXPECT_EQ(p[37], 8);
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 40), "DEFAULT");
    EXPECT_EQ(p[56], 50);
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 60), "LYRA FORMULA");
    EXPECT_EQ(p[92], 8) << "the setup block is plain in grid files";
    // Setup byte i was filled with id + i, so the AI's block runs from 8 to 127 and ends at offset
    // 211, just before the skin name.
    EXPECT_EQ(p[92 + 119], uint8_t(8 + 119));
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 212), "blue");
    // Covers the bytes not checked one by one above, so any change of layout or of a fixture value
    // needs a new checksum.
    EXPECT_EQ(CrcBuffer(bytes.data(), int(bytes.size())), 0xA2FF7F09u);
}

TEST_F(GridTest, LoadedOnAnotherTrackKeepsTheSessionTrackAndTakesPlayersAndSettings)
{
    ASSERT_TRUE(GridSave(*race, "two", nullptr));
    auto loaded = std::make_unique<RaceRecord>();
    RaceRecordInit(*loaded, 0);
    std::string error;
    GridSession session = Session();
    // Matches no saved player, so the nickname rule drops nobody and both records come through
    // unchanged.
    session.localNickname = "Someone";
    ASSERT_TRUE(GridLoad(*loaded, "two", nullptr, true, session, &error)) << error;
    EXPECT_STREQ(loaded->Track, "Redhill");
    EXPECT_EQ(loaded->TrackConfig, 1);
    EXPECT_EQ(loaded->TrackReversed, 0);
    EXPECT_EQ(loaded->LightScheme, 0);
    EXPECT_EQ(loaded->QualMinutes, 10);
    EXPECT_EQ(loaded->LapsCode, 101);
    EXPECT_EQ(loaded->SelectedSlot, -1);
    EXPECT_EQ(loaded->CarsOk, 1);
    ASSERT_EQ(loaded->PlayerCount, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_STREQ(loaded->Slots[i].Join.Name, race->Slots[i].Join.Name);
        EXPECT_EQ(loaded->Slots[i].Join.PlayerId, race->Slots[i].Join.PlayerId);
        EXPECT_EQ(std::memcmp(loaded->Slots[i].Look.Setup, race->Slots[i].Look.Setup, SETUP_BYTES),
                  0);
        EXPECT_STREQ(loaded->Slots[i].Look.CarName, race->Slots[i].Look.CarName);
    }

    // Without settings the race bytes stay as they were.
    auto plain = std::make_unique<RaceRecord>();
    RaceRecordInit(*plain, 0);
    ASSERT_TRUE(GridLoad(*plain, "two", nullptr, false, session, &error)) << error;
    // The file holds 10 and 101; 0 and 5 are what the initialised record already had.
    EXPECT_EQ(plain->QualMinutes, 0);
    EXPECT_EQ(plain->LapsCode, 5);
}

TEST_F(GridTest, DroppedRecordsAndTheLocalHumansJoin)
{
    // Lower case on purpose: the session's nickname is "Alice", so the match must ignore case for
    // this record to be dropped.
    std::strcpy(race->Slots[1].Join.Name, "alice");  // AI with the local nickname
    AddSlot("Ghost", 9, PLAYER_LOCAL_AI, "NO SUCH CAR");
    AddSlot("Bot Two", 10, PLAYER_LOCAL_AI, "MAREK TOURING");
    ASSERT_TRUE(GridSave(*race, "four", nullptr));
    auto loaded = std::make_unique<RaceRecord>();
    RaceRecordInit(*loaded, 0);
    // The id 99 differs from the saved 7, which shows whose id survives when this join replaces
    // the saved human.
    PlayerJoin local = Join("Me Now", 99, PLAYER_LOCAL_HUMAN);
    GridSession session = Session();
    session.localJoin = &local;
    ASSERT_TRUE(GridLoad(*loaded, "four", nullptr, true, session, nullptr));
    // Four records were saved. The AI named like the local player and the one with an unknown car
    // are dropped, and the last moves up to slot 1.
    ASSERT_EQ(loaded->PlayerCount, 2);
    EXPECT_STREQ(loaded->Slots[0].Join.Name, "Me Now");
    EXPECT_EQ(loaded->Slots[0].Join.PlayerId, 7) << "keeps its own player id";
    EXPECT_STREQ(loaded->Slots[1].Join.Name, "Bot Two");
}

TEST_F(GridTest, BadFilesAreRefusedAndCountsClamped)
{
    ASSERT_TRUE(GridSave(*race, "two", nullptr));
    const std::vector<uint8_t> good = ReadFileBytes("data/grids/two.rac");
    struct Case {
        const char* name;
        int offset;
        uint8_t value;
        size_t cut;  // bytes kept, 0 all
        bool ok;
        int players;
    };
    // The saved versions are 251 for the file and 14 for the player records. A count of 200, even
    // held to the session's 20 places, needs 5200 bytes of records where the file has 520. The cut
    // at 416 bytes leaves the first record whole, yet no player may be kept from it.
    const Case cases[] = {
        {"file version 249", 7, 249, 0, false, 0},
        {"player record version 11", 55, 11, 0, false, 0},
        {"player record version 15", 55, 15, 0, false, 0},
        {"count 200 with two records", 51, 200, 0, false, 0},
        {"truncated in the second record", 0, 0, 8 + 48 + 260 + 100, false, 0},
        {"truncated in the header", 0, 0, 30, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        // A case either shortens the file or changes one byte, never both; the offset and value of
        // a shortening case are ignored.
        if (c.cut)
            bytes.resize(c.cut);
        else
            bytes[size_t(c.offset)] = c.value;
        WriteFileBytes("data/grids/bad.rac", bytes);
        auto loaded = std::make_unique<RaceRecord>();
        RaceRecordInit(*loaded, 0);
        std::string error;
        EXPECT_EQ(GridLoad(*loaded, "bad", nullptr, true, Session(), &error), c.ok) << c.name;
        EXPECT_EQ(loaded->PlayerCount, c.players) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }

    // More players than the grid's places: only the first ones are read.
    GridSession small = Session();
    // The file holds two players, so the limit comes from the session's places and the load still
    // succeeds.
    small.startPositions = 1;
    auto loaded = std::make_unique<RaceRecord>();
    RaceRecordInit(*loaded, 0);
    ASSERT_TRUE(GridLoad(*loaded, "two", nullptr, true, small, nullptr));
    EXPECT_EQ(loaded->PlayerCount, 1);

    GridSession noWorld = Session();
    noWorld.worldLoaded = false;
    std::string error;
    EXPECT_FALSE(GridLoad(*loaded, "two", nullptr, true, noWorld, &error));
    EXPECT_EQ(error, "Race load : no track");
}

// A load from the setup screens takes the loaded world's track and places: a grid of two on a
// world of one start position keeps one player, and no world loads nothing.
TEST_F(GridTest, TheSessionOfALoadComesFromTheLoadedWorld)
{
    ASSERT_TRUE(GridSave(*race, "two", nullptr));
    PlayerJoin me = Join("Me", 0, PLAYER_LOCAL_HUMAN);
    auto world = std::make_unique<World>();
    std::strcpy(world->TrackName, "Redhill");
    world->Config = 3;
    world->Reversed = 1;
    world->LightScheme = 2;
    world->StartPositionCount = 1;
    // The global is put back at the end, because the world it points to meanwhile belongs to this
    // test.
    World* const before = TrackWorld;
    TrackWorld = world.get();
    GridSession session = GridSessionFromWorld("Alice", &me);
    EXPECT_TRUE(session.worldLoaded);
    EXPECT_EQ(session.startPositions, 1);
    auto loaded = std::make_unique<RaceRecord>();
    RaceRecordInit(*loaded, 0);
    // Settings are not taken here, yet the track fields below still come from the session: they do
    // not depend on that argument.
    ASSERT_TRUE(GridLoad(*loaded, "two", nullptr, false, session, nullptr));
    EXPECT_STREQ(loaded->Track, "Redhill");
    EXPECT_EQ(loaded->TrackConfig, 3);
    EXPECT_EQ(loaded->TrackReversed, 1);
    EXPECT_EQ(loaded->LightScheme, 2);
    ASSERT_EQ(loaded->PlayerCount, 1);
    EXPECT_STREQ(loaded->Slots[0].Join.Name, "Me");
    EXPECT_EQ(loaded->Slots[0].Join.PlayerId, 7);

    world->StartPositionCount = 40;
    // The world's own count is capped, and a null join is accepted.
    EXPECT_EQ(GridSessionFromWorld("", nullptr).startPositions, MAX_START_POSITIONS);

    TrackWorld = nullptr;
    session = GridSessionFromWorld("Alice", &me);
    EXPECT_FALSE(session.worldLoaded);
    EXPECT_EQ(session.startPositions, 1);
    std::string error;
    EXPECT_FALSE(GridLoad(*loaded, "two", nullptr, false, session, &error));
    TrackWorld = before;
    RacePlayersRelease(*loaded);
}

TEST_F(GridTest, SaveRefusesPathNamesAndReportsAFailedWrite)
{
    std::string error;
    for (const char* name : {"../x", "a/b", "", "c:\\d"}) {
        error.clear();
        EXPECT_FALSE(GridSave(*race, name, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    // rmdir only removes an empty folder, so this also shows that the refused names left no file
    // in it.
    ASSERT_EQ(rmdir((dir / "data/grids").c_str()), 0);
    error.clear();
    EXPECT_FALSE(GridSave(*race, "nofolder", &error));
    EXPECT_NE(error.find("data/grids/nofolder.rac"), std::string::npos) << error;
}

TEST_F(GridTest, StartCheck)
{
    // Both structs are reused through all the calls: inputs stay set until changed, so the route
    // remains open from its first use on, while each check must clear the results of the one
    // before.
    StartCheckInput in;
    StartCheckResult out;
    RaceCheckStart(*race, in, out);  // no world: nothing
    EXPECT_EQ(race->LapsCode, 101);

    in.worldLoaded = true;
    in.places = 20;
    race->LapsCode = 250;
    RaceCheckStart(*race, in, out);
    // 250 is over the highest code the check lets through and is cut to 238; an open route then
    // forces it to 1.
    EXPECT_EQ(race->LapsCode, 238);
    in.openRoute = true;
    RaceCheckStart(*race, in, out);
    EXPECT_EQ(race->LapsCode, 1);

    in.places = 1;  // a layout start object: one place for two players
    RaceCheckStart(*race, in, out);
    EXPECT_TRUE(out.removeAll);

    in.places = 20;
    in.rallycross = true;
    RaceCheckStart(*race, in, out);  // LYRA FORMULA may not race on rallycross
    ASSERT_EQ(out.packetCount, 1);
    // The third byte is the AI's player id. The human's BRENTA GTI may stay, so there is just one
    // packet.
    const uint8_t take[4] = {11, 0, 8, 0};
    EXPECT_EQ(std::memcmp(out.packets[0], take, 4), 0);

    in.rallycross = false;
    in.aiUsePlayerSetup = false;
    RaceCheckStart(*race, in, out);
    ASSERT_EQ(out.packetCount, 1);
    // Here the id is in the second byte, and again only the AI gets a packet.
    const uint8_t own[4] = {86, 8, 0, 0};
    EXPECT_EQ(std::memcmp(out.packets[0], own, 4), 0);
    // The check with one place had set this flag, so it must have been cleared since.
    EXPECT_FALSE(out.removeAll);
}

}  // namespace
