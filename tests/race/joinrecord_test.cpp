// The join records and looks of this machine's players, the skins they use and the name
// look-ups.
#include "race/joinrecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/cardefinition.h"
#include "common/venuefolder.h"

#include "core/cartable.h"
#include "core/messages.h"
#include "core/session.h"
#include "core/tracktable.h"
#include "physics/carfile.h"
#include "physics/setup.h"
#include "race/ainames.h"
#include "race/racingline.h"
#include "track/world.h"
#include "track/worldload.h"
#include "zyndata/racingline_file.h"

namespace {

// Each test runs against process-wide globals, so the fixture saves LocalPlayer, gives it a known
// name and plate, and puts it back afterwards. The race record is new for each test and owned by
// the unique_ptr.
class JoinRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        keep = LocalPlayer;
        // Zeroed first, so that fields a test does not set are 0 rather than left over from
        // another test.
        std::memset(&LocalPlayer, 0, sizeof LocalPlayer);
        std::strcpy(LocalPlayer.name, "Driver One");
        // The plate is eight bytes with no terminator, so it is copied with memcpy and has to be
        // compared with memcmp, not as a string.
        std::memcpy(LocalPlayer.plate, "ABCDEFGH", 8);
        LocalConnIndex = 0;
        MpModeOn = 0;
        RaceRecordInit(*race, 0);
    }
    void TearDown() override
    {
        // Has to run while the record still exists; the unique_ptr frees the record only after
        // TearDown, when the fixture is destroyed.
        RacePlayersRelease(*race);
        LocalPlayer = keep;
        LocalConnIndex = 0;
    }
    // Joins a player by way of AddPlayerSlot and returns its slot, so that a test can then write
    // the look or helmet straight into it. The name is copied unchecked and must fit
    // PlayerJoin::Name. The helmet starts as "DEFAULT".
    PlayerSlot* Add(const char* name, int id, int type, int conn)
    {
        PlayerJoin j;
        std::strcpy(j.Name, name);
        j.PlayerId = uint8_t(id);
        j.Type = uint8_t(type);
        j.Conn = uint8_t(conn);
        std::strcpy(j.HelmetName, "DEFAULT");
        return AddPlayerSlot(*race, j);
    }

    PlayerNameRecord keep = {};
    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
};

TEST_F(JoinRecordTest, LocalJoinTakesNameProfileSteeringAndPitOptions)
{
    // With control type 0 the steering choice adds one bit: 0 gives 0x400, 1 gives 0x800 and 2
    // gives 0x1000, while an unknown choice such as 7 adds none. Control type 1 ignores the
    // choice. A driver on the left adds 1. The third row therefore expects 0x8 + 0x1000 + 1 =
    // 0x1009.
    struct Case {
        int controlType, steerKb;
        bool left;
        uint16_t flags;
    } cases[] = {
        {0, 0, false, 0x8 | 0x400}, {0, 1, false, 0x8 | 0x800}, {0, 2, true, 0x8 | 0x1000 | 1},
        {1, 0, false, 0x8},         {1, 2, true, 0x8 | 1},      {0, 7, false, 0x8},
    };
    for (const Case& c : cases) {
        JoinSettings s;
        s.ControlFlags = 0x8;
        s.ControlType = c.controlType;
        s.SteerKb = c.steerKb;
        s.DriverLeft = c.left;
        PlayerJoin j;
        LocalJoinRecord(j, s);
        EXPECT_EQ(j.Flags, c.flags) << c.controlType << " " << c.steerKb;
    }
    // Not 0, so that the Conn check below cannot pass on a field that was merely zeroed. TearDown
    // sets it back.
    LocalConnIndex = 5;
    JoinSettings s;
    s.DriverModel = 3;
    std::strcpy(s.Helmet, "red_star");
    s.HelmetPresent = true;
    const uint8_t pit[4] = {50, 30, 30, 1};
    std::memcpy(s.PitOptions, pit, 4);
    PlayerJoin j;
    // A leftover id, which LocalJoinRecord has to wipe: the expected PlayerId is 0 further down.
    j.PlayerId = 9;
    LocalJoinRecord(j, s);
    EXPECT_STREQ(j.Name, "Driver One");
    EXPECT_EQ(std::memcmp(j.Plate, "ABCDEFGH", 8), 0);
    EXPECT_EQ(j.Conn, 5);
    EXPECT_EQ(j.Type, PLAYER_LOCAL_HUMAN);
    EXPECT_EQ(j.PlayerId, 0) << "the record is built from nothing";
    EXPECT_EQ(j.DriverModel, 3);
    EXPECT_STREQ(j.HelmetName, "red_star");
    EXPECT_EQ(j.HelmetPresent, 1);
    EXPECT_EQ(std::memcmp(j.PitOptions, pit, 4), 0);

    // A helmet name that could leave the skin folder never goes out; "DEFAULT" is never present.
    for (const char* bad : {"../../x", "a\\b", "DEFAULT"}) {
        // HelmetPresent is still true in the settings, so the 0 expected in the record must come
        // from the name itself.
        std::strcpy(s.Helmet, bad);
        LocalJoinRecord(j, s);
        EXPECT_STREQ(j.HelmetName, "DEFAULT") << bad;
        EXPECT_EQ(j.HelmetPresent, 0) << bad;
    }
    // Lower case this time: the default helmet is recognised without regard to case, so it is not
    // marked as present either.
    std::strcpy(s.Helmet, "default");
    LocalJoinRecord(j, s);
    EXPECT_EQ(j.HelmetPresent, 0);
}

TEST_F(JoinRecordTest, AiJoinTakesItsNameRecordAndTheLinesFuel)
{
    // Must come before the plate is written, since it fills the name records. The default names
    // count from 1, so index 3 is "AI 4".
    DefaultAiNames();
    std::memcpy(AiNames[3].Plate, "PLATE123", 8);
    JoinSettings s;
    s.DriverLeft = true;
    s.ControlFlags = 0x8;  // the player's own control bits do not apply to the AI
    PlayerJoin j;
    // The last argument is the fuel of the racing line; -1 means there is none, and the four pit
    // option bytes then stay 0.
    AiJoinRecord(j, AiNames[3], s, 4, -1);
    EXPECT_STREQ(j.Name, "AI 4");
    EXPECT_EQ(std::memcmp(j.Plate, "PLATE123", 8), 0);
    EXPECT_EQ(j.Type, PLAYER_LOCAL_AI);
    // The 0x8 from the settings must be missing here, while the driver's side is taken over from
    // them.
    EXPECT_EQ(j.Flags, PLAYER_AI_FLAGS | PLAYER_DRIVER_LEFT);
    EXPECT_EQ(j.DriverModel, 4);
    const uint8_t none[4] = {};
    EXPECT_EQ(std::memcmp(j.PitOptions, none, 4), 0);
    AiJoinRecord(j, AiNames[3], s, 4, 42);
    // A line fuel of 42 goes into the first two bytes, followed by 30 and 1.
    const uint8_t fuel[4] = {42, 42, 30, 1};
    EXPECT_EQ(std::memcmp(j.PitOptions, fuel, 4), 0);
}

TEST_F(JoinRecordTest, CarLookFromFilesOrTheCarsBuiltInLists)
{
    CarDefinition def = TwoSetupsThreeColours();
    uint8_t fileSetup[SETUP_BYTES];
    // A pattern that tells the file setup apart from the car's built-in ones; the cast wraps
    // values above 255.
    for (int i = 0; i < SETUP_BYTES; ++i)
        fileSetup[i] = uint8_t(i * 3);
    CarColourRecord fileColour = {};
    std::strcpy(fileColour.skin, "own_skin");

    // Both indexes are left at their defaults here, so the look takes the setup and colour given
    // as files although the car has its own lists.
    LookChoice c;
    c.FileSetup = fileSetup;
    c.FileColour = &fileColour;
    c.SkinPresent = true;
    CarLook look;
    PlayerCarLook(look, "BRENTA GTI", &def, c);
    EXPECT_STREQ(look.CarName, "BRENTA GTI");
    EXPECT_EQ(std::memcmp(look.Setup, fileSetup, SETUP_BYTES), 0);
    EXPECT_STREQ(look.Colour.skin, "own_skin");
    EXPECT_EQ(look.SkinPresent, 1);

    c.SetupIndex = 5;   // beyond the list: the first, stored back
    c.ColourIndex = 7;  // round the list of three: 1
    // The file pointers in the choice are still set, yet the expected setup and skin come from the
    // car's lists: a chosen index wins over a file. Setup 5 falls back to 0, while colour 7 wraps
    // to 7 % 3 = 1. Both corrected values are written back into the choice.
    PlayerCarLook(look, "BRENTA GTI", &def, c);
    EXPECT_EQ(c.SetupIndex, 0);
    EXPECT_EQ(c.ColourIndex, 1);
    uint8_t want[SETUP_BYTES];
    // The look holds the setup in its byte form, so the built-in one is converted the same way
    // before the two are compared.
    SetupToBytes(def.setups[0].setup, want);
    EXPECT_EQ(std::memcmp(look.Setup, want, SETUP_BYTES), 0);
    EXPECT_STREQ(look.Colour.skin, "paint1");

    std::strcpy(fileColour.skin, "DEFAULT");
    // Starts the choice afresh, because the call above stored indexes 0 and 1 in it and those
    // would win over the colour file.
    c = LookChoice{};
    c.FileColour = &fileColour;
    c.SkinPresent = true;
    // A null definition is allowed: without built-in lists the colour file alone decides.
    // SkinPresent is true in the choice, so the 0 expected next is due to the skin name.
    PlayerCarLook(look, "BRENTA GTI", nullptr, c);
    EXPECT_EQ(look.SkinPresent, 0) << "the default skin is never a file";

    // A car name of 32 characters is cut to 31.
    PlayerCarLook(look, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", nullptr, c);
    // strlen can give 31 only if the cut also leaves room for a terminator in CarName.
    EXPECT_EQ(std::strlen(look.CarName), 31u);
}

// An AI's look without a timing path: the car's built-in setup 0 (1 on rallycross) and the
// colour of its name index, unless it drives the player's own car with the switches that keep
// the player's setup or colours; a colour file named after it wins over the index. The
// player's own choice is never changed.
TEST_F(JoinRecordTest, AiCarLookTakesBuiltInSetupAndNameColourUnlessSwitchedToThePlayers)
{
    CarDefinition def = TwoSetupsThreeColours();
    uint8_t playerSetup[SETUP_BYTES];
    for (int i = 0; i < SETUP_BYTES; ++i)
        playerSetup[i] = uint8_t(i + 7);
    CarColourRecord playerColour = {}, named = {};
    std::strcpy(playerColour.skin, "mine");
    std::strcpy(named.skin, "named");

    // One row is one AI. The switches apply only together with playersCar, and wantSetup is an
    // index into the car's setups, or -1 for the player's file setup.
    struct Case {
        const char* name;
        bool playersCar, usePlySetup, usePlyColours, rallycross, namedFile;
        int aiIndex;
        int wantSetup;  // built-in index, -1 the player's
        const char* wantSkin;
    };
    // Colours follow the AI index round the list of three, so index 4 gives 4 % 3 = 1, "paint1".
    // The first row has both switches on but another car, so they must have no effect. In the last
    // row the colours switch is on as well, and "named" still wins over "mine".
    const Case cases[] = {
        {"another car", false, true, true, false, false, 4, 0, "paint1"},
        {"rallycross", false, false, false, true, false, 2, 1, "paint2"},
        {"the player's car, switches off", true, false, false, false, false, 0, 0, "paint0"},
        {"the player's car keeps the setup", true, true, false, false, false, 1, -1, "paint1"},
        {"the player's car keeps the colours", true, false, true, false, false, 1, 0, "mine"},
        {"a colour file named after the AI", true, true, true, false, true, 1, -1, "named"},
    };
    for (const Case& c : cases) {
        // Built anew for each row, so that the player's indexes start at -1 and a change made by
        // one row cannot hide in the next.
        AiLookSettings s;
        s.PlayersCar = c.playersCar;
        s.UsePlayerSetup = c.usePlySetup;
        s.UsePlayerColours = c.usePlyColours;
        s.Rallycross = c.rallycross;
        s.Player.FileSetup = playerSetup;
        s.Player.FileColour = &playerColour;
        // Null stands for no colour file named after this AI.
        s.NamedColour = c.namedFile ? &named : nullptr;
        CarLook look;
        EXPECT_TRUE(AiCarLook(look, c.aiIndex, "BRENTA GTI", &def, s)) << c.name;
        uint8_t want[SETUP_BYTES];
        if (c.wantSetup < 0)
            std::memcpy(want, playerSetup, SETUP_BYTES);
        else
            SetupToBytes(def.setups[size_t(c.wantSetup)].setup, want);
        EXPECT_EQ(std::memcmp(look.Setup, want, SETUP_BYTES), 0) << c.name;
        EXPECT_STREQ(look.Colour.skin, c.wantSkin) << c.name;
        // PlayerCarLook writes corrected indexes back into the choice it is given, so an AI look
        // must not hand it the player's own. An index other than -1 here would change the player's
        // car as a side effect.
        EXPECT_EQ(s.Player.SetupIndex, -1) << c.name << ": the player's choice stays";
        EXPECT_EQ(s.Player.ColourIndex, -1) << c.name;
    }
}

TEST_F(JoinRecordTest, SkinsInUseListsEachSkinOnce)
{
    const char* car = "BRENTA GTI";
    const char* code = CarCodeByName(car);
    // The expected skin name is built from this code below, and a std::string must not be made
    // from a null pointer.
    ASSERT_NE(code, nullptr);
    PlayerSlot* a = Add("A", 1, PLAYER_LOCAL_HUMAN, 0);
    PlayerSlot* b = Add("B", 2, PLAYER_LOCAL_AI, 0);
    PlayerSlot* c = Add("C", 3, PLAYER_REMOTE_HUMAN, 1);
    PlayerSlot* d = Add("D", 4, PLAYER_REMOTE_HUMAN, 1);
    std::strcpy(a->Look.CarName, car);
    std::strcpy(a->Look.Colour.skin, "Blue");
    a->Look.SkinPresent = 1;
    std::strcpy(b->Look.CarName, car);
    std::strcpy(b->Look.Colour.skin, "BLUE");  // the same skin without case
    // This car is not in the car table, so there is no code to build a skin name from and "gone"
    // is left out. The player's helmet is still listed.
    std::strcpy(c->Look.CarName, "NO SUCH CAR");
    std::strcpy(c->Look.Colour.skin, "gone");
    std::strcpy(c->Join.HelmetName, "stripes");
    c->Join.HelmetPresent = 1;
    std::strcpy(d->Look.CarName, car);
    std::strcpy(d->Look.Colour.skin, "..");  // never a file name

    SkinInUse list[SKIN_LIST_SIZE];
    // Four players give three entries. A and B share one car skin, C's car is unknown and D's skin
    // name is refused, which leaves one car skin. A, B and D wear the default helmet and C wears
    // "stripes", which adds two.
    const int n = SkinsInUse(*race, list);
    ASSERT_EQ(n, 3);
    // The spelling of the first player who uses the skin is kept: "Blue" from A, not "BLUE" from
    // B.
    EXPECT_EQ(std::string(list[0].Name), std::string(code) + "_Blue");
    EXPECT_EQ(list[0].Present, 1);
    EXPECT_STREQ(list[1].Name, "HEL_DEFAULT");
    EXPECT_STREQ(list[2].Name, "HEL_stripes");
    EXPECT_EQ(list[2].Present, 1);
    // The entry after the last one has an empty name, even though the array was not cleared by the
    // caller.
    EXPECT_STREQ(list[3].Name, "");
}

TEST_F(JoinRecordTest, NameLookUps)
{
    // Two local players share connection 0. The two remote ones have names that differ only in
    // case, which makes a look-up without case ambiguous.
    PlayerSlot* me = Add("Sam", 1, PLAYER_LOCAL_HUMAN, 0);
    PlayerSlot* bot = Add("Bot", 2, PLAYER_LOCAL_AI, 0);
    PlayerSlot* guest = Add("Kim", 3, PLAYER_REMOTE_HUMAN, 1);
    PlayerSlot* guestAi = Add("kim", 4, PLAYER_REMOTE_AI, 2);

    EXPECT_EQ(FindPlayerByName(*race, "sam", false), me);
    // Without a comparison function the names are matched without regard to case.
    EXPECT_EQ(FindPlayerByName(*race, "BOT", false), bot);
    EXPECT_EQ(FindPlayerByName(*race, "Kim", false), nullptr) << "remote players need includeAll";
    EXPECT_EQ(FindPlayerByName(*race, "Kim", true), nullptr) << "two match: ambiguous";
    // Passing a case-sensitive comparison makes "Kim" and "kim" two different names, so each
    // look-up has a single match again.
    auto exact = [](const char* a, const char* b) { return std::strcmp(a, b) == 0; };
    EXPECT_EQ(FindPlayerByName(*race, "Kim", true, exact), guest);
    EXPECT_EQ(FindPlayerByName(*race, "kim", true, exact), guestAi);

    EXPECT_EQ(FindResultPlayer(*race, "BOT"), bot);
    EXPECT_EQ(FindResultPlayer(*race, "nobody"), nullptr);

    // Connection, player id and name have to agree. The right connection and id with the name
    // "Lee" find nobody, and a connection number without players or below 0 gives null.
    EXPECT_EQ(FindConnPlayer(*race, 1, 3, "Kim"), guest);
    EXPECT_EQ(FindConnPlayer(*race, 1, 3, "Lee"), nullptr);
    EXPECT_EQ(FindConnPlayer(*race, 3, 3, "Kim"), nullptr) << "no such connection";
    EXPECT_EQ(FindConnPlayer(*race, -1, 3, "Kim"), nullptr);

    // The last argument is the connection that asks. Sam is on connection 0, so the name is taken
    // for connection 1 but not for connection 0 itself.
    EXPECT_TRUE(NameUsedByOther(*race, "SAM", 1));
    EXPECT_FALSE(NameUsedByOther(*race, "SAM", 0));
    // Connection 0 renamed to "bot": its own AI has the name.
    EXPECT_TRUE(PlayerNameUsed(*race, "bot", 0, "Sam"));
    // Its own human named as its nickname does not count against it.
    EXPECT_FALSE(PlayerNameUsed(*race, "sam", 0, "Sam"));
    // Both players of this name are on other connections, so it is taken whatever the nickname is.
    EXPECT_TRUE(PlayerNameUsed(*race, "KIM", 0, "Sam"));
}

// On a world with a timing path an AI races on its racing line's setup: the line's rear wing,
// front wing and final drive go into the built-in setup of its look; a player's setup it keeps
// is left alone; a line that cannot be loaded is named and the look kept without it.
class AiLookOnAWorld : public VenueFolderTest {
protected:
    void SetUp() override
    {
        // The base class prepares the venue folder, so it runs before the world is loaded. A
        // failed ASSERT in SetUp skips the test body, but TearDown still runs.
        VenueFolderTest::SetUp();
        const int venue = TrackIndex("Kestle Park");
        ASSERT_GE(venue, 0);
        WorldInit(world);
        ASSERT_TRUE(
            WorldLoadAll(world, TrackTable[venue].name, TrackTable[venue].code, 0, 0, 1, 0, 0));
        // AiCarLook takes no world as an argument, so the loaded one has to be made the current
        // world through this global.
        TrackWorld = &world;
        ASSERT_NE(world.TimingPath, nullptr);
        ASSERT_NE(world.SelectedPath, nullptr);
        def.setups.resize(1);
        // Zeroes the whole setup, so that its byte form is fully determined and can be compared
        // with memcmp.
        std::memset(&def.setups[0], 0, sizeof(NamedSetup));
        // The wings and final drive differ from the 21, 13 and 0x4321 the test later writes to the
        // line file, so it shows which source was used.
        def.setups[0].setup.rearWing = 3;
        def.setups[0].setup.frontWing = 4;
        def.setups[0].setup.finalDrive = 0x1000;
        def.setups[0].setup.brakeTorque = 2500.0f;
        std::string code;
        // Fills in the path of the racing line file for this car on the loaded world. The test
        // expects the same path in the failure message and writes its own line file there.
        ASSERT_TRUE(AiPathCarName(file, code, carName));
    }
    void TearDown() override
    {
        // The global is cleared before the world is freed, so that it never points at a freed
        // world.
        TrackWorld = nullptr;
        WorldFree(world);
        // Removing a file that does not exist is no error, so this also works when the test
        // stopped before writing the line.
        std::filesystem::remove(file);
    }

    World world;
    CarDefinition def;
    const char* carName = CarModelTable[0].name;
    std::string file;
};

TEST_F(AiLookOnAWorld, TheLinesWingsAndFinalDriveGoIntoTheBuiltInSetup)
{
    CarLook look;
    // Emptied first, so that the last message line can only come from the call below.
    ClearMessages();
    // A false result does not mean an empty look: the built-in setup is still filled in, as the
    // comparison below checks.
    EXPECT_FALSE(AiCarLook(look, 0, carName, &def, AiLookSettings{})) << "no line file yet";
    EXPECT_EQ(std::string(MessageLineText(MessageLineCount() - 1)),
              "Could not load AI path info : " + file);
    uint8_t builtIn[SETUP_BYTES];
    SetupToBytes(def.setups[0].setup, builtIn);
    EXPECT_EQ(std::memcmp(look.Setup, builtIn, SETUP_BYTES), 0) << "the look is kept";

    // The folder of the line file may not exist yet; creating folders that are already there does
    // no harm.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    AiLineHeader header;
    header.RearWing = 21;
    header.FrontWing = 13;
    header.FinalDrive = 0x4321;
    std::string error;
    // The file is written for the node count of the world's selected path, so that it belongs to
    // the path the AI is going to drive.
    ASSERT_TRUE(
        WriteRacingLineFile(file.c_str(), header, world.SelectedPath->NodeCount, {}, &error))
        << error;
    ASSERT_TRUE(AiCarLook(look, 0, carName, &def, AiLookSettings{}));
    CarSetup got;
    SetupFromBytes(got, look.Setup);
    EXPECT_EQ(got.rearWing, 21);
    EXPECT_EQ(got.frontWing, 13);
    EXPECT_EQ(got.finalDrive, 0x4321);
    // The zeroed setup had only this one other field set, so it shows that the line replaces three
    // values and not the whole setup.
    EXPECT_EQ(got.brakeTorque, 2500.0f) << "the rest is the built-in setup";

    // The player's own car with "AI Use Ply Setup ": the player's setup as it stands.
    uint8_t player[SETUP_BYTES];
    std::memcpy(player, builtIn, SETUP_BYTES);
    // XOR with a value other than 0 is sure to change the byte, so the player's setup differs from
    // the built-in one.
    player[SETUP_BYTES - 1] ^= 0x5a;
    AiLookSettings keep;
    keep.PlayersCar = keep.UsePlayerSetup = true;
    keep.Player.FileSetup = player;
    ASSERT_TRUE(AiCarLook(look, 0, carName, &def, keep));
    // The line file is still on disk with its own wings and final drive; byte equality proves that
    // they were not written into the player's setup.
    EXPECT_EQ(std::memcmp(look.Setup, player, SETUP_BYTES), 0);
}

}  // namespace
