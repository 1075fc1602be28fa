// The race setup's preview car over the written default cars: which grid row it follows, what
// makes it rebuild and what only swaps its skin; and the grid skins loaded one per frame with
// their fall-back to the default skin.
#include "screens/racepreview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "common/messagelists.h"
#include "common/testfiles.h"
#include "core/cartable.h"
#include "core/fixed.h"
#include "core/messages.h"
#include "model/objectmodel.h"
#include "physics/car.h"
#include "physics/carfile.h"
#include "physics/cargraphics.h"
#include "platform/os/folders.h"
#include "race/racerecord.h"
#include "render/carpieces.h"
#include "render/textures.h"
#include "screens/menusettings.h"
#include "screens/racesetup.h"
#include "zyndata/default_cars.h"

namespace {

constexpr int kRpCarA = 19;  // the demo touring car
constexpr int kRpCarB = 0;

int rpDefinitions = 0;
bool rpProfileCar = true;

CarSetup RpDefaultSetup(int carIndex)
{
    CarDefinition def;
    EXPECT_TRUE(DefaultCarDefinition(carIndex, def));
    return def.setups.empty() ? CarSetup{} : def.setups[0].setup;
}

bool RpProfile(PreviewProfile& out)
{
    if (!rpProfileCar)
        return false;
    std::snprintf(out.CarName, sizeof out.CarName, "%s", CarModelTable[kRpCarB].name);
    return true;
}

bool RpProfileLook(const char* carName, CarSetup& setup, CarColourRecord& colours)
{
    setup = RpDefaultSetup(CarIndexByName(carName));
    colours = CarColourRecord{};
    return true;
}

}  // namespace

class RacePreview : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new ScopedWorkDir();
        std::string error;
        written = MakeFolder("data", &error) && WriteDefaultCars("data", &error);
        EXPECT_TRUE(written) << error;
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(written);
        saved = CarGraphics;
        CarGraphics = CarGraphicsTable{};
        // Every car the preview builds reads its definition once.
        CarGraphics.definitionRead = [](Car&, CarLooksRead&) { ++rpDefinitions; };
        CarGraphics.carFreed = [](Car& car) { FreeCarDraw(car); };
        rpDefinitions = 0;
        rpProfileCar = true;
        RacePreviewHooks = RacePreviewHookTable{};
        RacePreviewHooks.ProfileCar = RpProfile;
        RacePreviewHooks.ProfileLook = RpProfileLook;
        RaceRecordInit(race, 0);
        CurrentRace = &race;
        RaceSetupScreenPtr = &screen;
        screen.PreviewDirty = 1;
        EmptyMessageLists();
    }
    void TearDown() override
    {
        ResetPreview();
        RaceSetupScreenPtr = nullptr;
        CurrentRace = nullptr;
        RacePreviewHooks = RacePreviewHookTable{};
        CarGraphics = saved;
    }

    PlayerSlot& AddSlot(int type, int carIndex, const char* skin = "DEFAULT")
    {
        PlayerSlot& slot = race.Slots[race.PlayerCount];
        slot = PlayerSlot{};
        slot.Join.Type = uint8_t(type);
        slot.Join.PlayerId = uint8_t(race.PlayerCount + 1);
        std::snprintf(slot.Join.Name, sizeof slot.Join.Name, "Driver %d", race.PlayerCount);
        std::snprintf(slot.Look.CarName, sizeof slot.Look.CarName, "%s",
                      CarModelTable[carIndex].name);
        std::snprintf(slot.Look.Colour.skin, sizeof slot.Look.Colour.skin, "%s", skin);
        SetupToBytes(RpDefaultSetup(carIndex), slot.Look.Setup);
        ++race.PlayerCount;
        return slot;
    }
    std::string Shown() const { return screen.PreviewCarName; }

    inline static ScopedWorkDir* dir = nullptr;
    inline static bool written = false;
    CarGraphicsTable saved;
    RaceRecord race;
    RaceSetupScreen screen;
};

// The default row is the last local human's; a chosen row shows its own car; when the choice
// ends (the setup screen marks the preview dirty for a row that is not a local human's) or the
// chosen row is gone, the default row's car returns.
TEST_F(RacePreview, FollowsTheChosenRow)
{
    AddSlot(PLAYER_LOCAL_HUMAN, kRpCarA);
    AddSlot(PLAYER_REMOTE_HUMAN, kRpCarB);
    ChoosePreviewCar(screen);
    EXPECT_EQ(race.SelectedSlot, 0);
    EXPECT_EQ(Shown(), CarModelTable[kRpCarA].name);
    ASSERT_NE(PreviewCar, nullptr);
    EXPECT_EQ(PreviewCar->IsPreview, 1);
    EXPECT_FLOAT_EQ(PreviewCar->Handbrake, 1.0f);

    race.SelectedSlot = 1;
    race.SelectionMs = GRID_SELECT_MS;
    ChoosePreviewCar(screen);
    EXPECT_EQ(Shown(), CarModelTable[kRpCarB].name);
    ChoosePreviewCar(screen);
    EXPECT_EQ(Shown(), CarModelTable[kRpCarB].name) << "kept while the choice lasts";

    screen.PreviewDirty = 1;
    ChoosePreviewCar(screen);
    EXPECT_EQ(race.SelectedSlot, 0);
    EXPECT_EQ(Shown(), CarModelTable[kRpCarA].name);

    // A chosen local human's row stays without a countdown.
    AddSlot(PLAYER_LOCAL_HUMAN, kRpCarB);
    race.SelectedSlot = 2;
    ChoosePreviewCar(screen);
    ChoosePreviewCar(screen);
    EXPECT_EQ(race.SelectedSlot, 2);
    EXPECT_EQ(Shown(), CarModelTable[kRpCarB].name);

    // The chosen last row's player left: the default row (now row 0) at once.
    race.SelectedSlot = 2;
    --race.PlayerCount;
    race.Slots[2] = PlayerSlot{};
    ChoosePreviewCar(screen);
    EXPECT_EQ(race.SelectedSlot, 0);
    EXPECT_EQ(Shown(), CarModelTable[kRpCarA].name);
}

// Without a local human on the grid the profile's car shows with the profile's look; without
// a profile car nothing does.
TEST_F(RacePreview, ProfileCarWhenNoLocalDriver)
{
    AddSlot(PLAYER_LOCAL_AI, kRpCarA);
    ChoosePreviewCar(screen);
    EXPECT_EQ(race.SelectedSlot, -1);
    EXPECT_EQ(Shown(), CarModelTable[kRpCarB].name);
    EXPECT_NE(PreviewCar, nullptr);

    rpProfileCar = false;
    ResetPreview();
    ChoosePreviewCar(screen);
    EXPECT_EQ(PreviewCar, nullptr);
    EXPECT_EQ(Shown(), "");
}

// A new skin alone keeps the car and only renames its skin; a new setup, new colours or a new
// plate build it again.
TEST_F(RacePreview, OnlyALookChangeRebuildsTheCar)
{
    PlayerSlot& slot = AddSlot(PLAYER_LOCAL_HUMAN, kRpCarA);
    ChoosePreviewCar(screen);
    ASSERT_NE(PreviewCar, nullptr);
    EXPECT_EQ(rpDefinitions, 1);
    ChoosePreviewCar(screen);
    EXPECT_EQ(rpDefinitions, 1) << "nothing changed";

    std::snprintf(slot.Look.Colour.skin, sizeof slot.Look.Colour.skin, "stripes");
    ChoosePreviewCar(screen);
    EXPECT_EQ(rpDefinitions, 1);
    EXPECT_STREQ(CarDrawDataOf(*PreviewCar).skinName, "stripes");

    struct Change {
        const char* what;
        void (*apply)(PlayerSlot&);
    };
    const Change changes[] = {
        {"setup", [](PlayerSlot& s) { s.Look.Setup[8] = uint8_t(s.Look.Setup[8] + 1); }},
        {"colours", [](PlayerSlot& s) { s.Look.Colour.colours[0][0] ^= 0x10; }},
        {"plate", [](PlayerSlot& s) { std::memcpy(s.Join.Plate, "ZYN 42  ", 8); }},
    };
    int expected = 1;
    for (const Change& c : changes) {
        c.apply(slot);
        ChoosePreviewCar(screen);
        EXPECT_EQ(rpDefinitions, ++expected) << c.what;
        ChoosePreviewCar(screen);
        EXPECT_EQ(rpDefinitions, expected) << c.what << " once";
    }
}

// One skin per call: the cars' skins in grid order (a car the car table does not know is
// marked and passed over in the same call), then the helmets; nothing while skins download;
// a display change asks for every skin again.
TEST_F(RacePreview, GridSkinsLoadOnePerCall)
{
    PlayerSlot& unknown = AddSlot(PLAYER_REMOTE_HUMAN, kRpCarA, "paint");
    std::snprintf(unknown.Look.CarName, sizeof unknown.Look.CarName, "NOT A CAR");
    AddSlot(PLAYER_REMOTE_HUMAN, kRpCarA, "paint");
    AddSlot(PLAYER_REMOTE_HUMAN, kRpCarB, "paint");
    for (int i = 0; i < 3; ++i)
        std::snprintf(race.Slots[i].Join.HelmetName, 16, "DEFAULT");

    RacePreviewHooks.SkinDownloadBusy = [] { return 1; };
    LoadNextGridSkin();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(race.Slots[i].LookChanged, 0) << "downloading, slot " << i;
    RacePreviewHooks.SkinDownloadBusy = nullptr;

    const uint8_t car = SLOT_CAR_SKIN_ASKED, both = SLOT_CAR_SKIN_ASKED | SLOT_HELMET_SKIN_ASKED;
    const uint8_t expected[][3] = {
        {car, car, 0},       // the unknown car passed over, the next one loaded
        {car, car, car},     // the last car skin
        {both, car, car},    // then the helmets, one each
        {both, both, car},   //
        {both, both, both},  //
        {both, both, both},  // nothing left
    };
    for (int call = 0; call < 6; ++call) {
        LoadNextGridSkin();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(race.Slots[i].LookChanged, expected[call][i])
                << "call " << call << " slot " << i;
    }
    MarkCarGraphicsReload();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(race.Slots[i].LookChanged, 0) << "slot " << i;
}

// The installed skin first, then the downloaded copy of the folder the setting picks (the
// helmet's own setting for HEL), else "DEFAULT" without a word.
TEST_F(RacePreview, GridSkinFallsBackToDefaultSilently)
{
    std::string error;
    ASSERT_TRUE(MakeFolder("data/skins_x", &error)) << error;
    ASSERT_TRUE(MakeFolder("data/skins_y", &error)) << error;
    ASSERT_TRUE(MakeFolder("data/skins_dds", &error)) << error;
    for (const char* file : {"data/skins_x/VMA_downx.dds", "data/skins_y/VMA_downy.dds",
                             "data/skins_y/HEL_lid.dds", "data/skins_dds/VMA_local.dds"}) {
        std::FILE* f = std::fopen(file, "wb");
        ASSERT_NE(f, nullptr) << file;
        std::fputs("x", f);
        std::fclose(f);
    }
    int autoGet = 0, helmets = 0;
    MenuSettings.AutoGetSkins = &autoGet;
    MenuSettings.HelmetSkins = &helmets;
    struct Case {
        const char* code;
        const char* skin;
        int autoGet, helmets;
        int source;
        const char* chosen;
    };
    const Case cases[] = {
        {"VMA", "local", 0, 0, TEXSRC_LOCAL_SKINS, "local"},
        {"VMA", "downx", 1, 0, TEXSRC_SKINS_STANDARD, "downx"},
        {"VMA", "downx", 2, 0, TEXSRC_LOCAL_SKINS, "DEFAULT"},
        {"VMA", "downy", 2, 0, TEXSRC_SKINS_HIGH, "downy"},
        {"VMA", "gone", 1, 0, TEXSRC_LOCAL_SKINS, "DEFAULT"},
        {"HEL", "lid", 2, 0, TEXSRC_LOCAL_SKINS, "DEFAULT"},
        {"HEL", "lid", 0, 2, TEXSRC_SKINS_HIGH, "lid"},
        {"VMA", "../x", 1, 0, TEXSRC_LOCAL_SKINS, "DEFAULT"},
    };
    for (const Case& c : cases) {
        autoGet = c.autoGet;
        helmets = c.helmets;
        char chosen[16];
        EXPECT_EQ(GridSkinChoice(c.code, c.skin, chosen), c.source) << c.code << " " << c.skin;
        EXPECT_STREQ(chosen, c.chosen) << c.code << " " << c.skin;
    }
    LoadGridSkin("VMA", "gone");
    EXPECT_EQ(MessageLineCount(), 0);
    MenuSettings.AutoGetSkins = nullptr;
    MenuSettings.HelmetSkins = nullptr;
}

// The camera stands 12 m from a point beside and below the car, 20 degrees above it, and
// turns with the heading.
TEST(RacePreviewCamera, StandsBesideAndAboveTheCar)
{
    BuildTrigTables();
    for (uint16_t heading : {uint16_t(0), uint16_t(16384), uint16_t(40000)}) {
        int32_t eye[3], back[3];
        PreviewCamera(heading, 4.0f / 3.0f, eye, back);
        const double bx = back[0] / 65536.0, by = back[1] / 65536.0, bz = back[2] / 65536.0;
        EXPECT_NEAR(bx * bx + by * by + bz * bz, 1.0, 1e-3) << heading;
        EXPECT_NEAR(bz, std::sin(20.0 * 3.14159265 / 180.0), 1e-3) << heading;
        const double ex = eye[0] / 65536.0, ey = eye[1] / 65536.0, ez = eye[2] / 65536.0;
        // The aimed point: the eye 12 m back along the view.
        const double ax = ex - 12.0 * bx, ay = ey - 12.0 * by, az = ez - 12.0 * bz;
        EXPECT_NEAR(az, -1.5625, 1e-3) << heading;
        EXPECT_NEAR(std::hypot(ax, ay), 8.0 / 3.0, 1e-3) << heading;
        // The aimed point lies square to the view, so the car stands off the view's middle.
        EXPECT_NEAR(ax * bx + ay * by, 0.0, 1e-3) << heading;
    }
}
