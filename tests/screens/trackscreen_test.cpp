// The track screen over the seven written venues: the configuration and weather rows of a chosen
// venue, its maps with the chosen one highlighted and its lap length, OK that loads the chosen
// world or only closes, and maps missing or damaged on disk.
#include "screens/trackscreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/venuefolder.h"
#include "core/gametime.h"
#include "core/messages.h"
#include "core/tracktable.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "platform/window/window.h"
#include "race/session.h"
#include "track/layout.h"
#include "track/world.h"
#include "track/worldload.h"
#include "ui/clickfixture.h"
#include "ui/language.h"

namespace {

Screen* TsOwnerFrame(Screen* self)
{
    ScreenRunChild(self);
    return self;
}

World testWorld;

int TsLoadWorld(const char* venue, int config, int reversed, int lightScheme)
{
    const int v = TrackIndex(venue);
    if (v < 0)
        return 0;
    if (!testWorld.Entities)
        WorldInit(testWorld);
    return WorldLoadStart(testWorld, venue, TrackTable[v].code, 0, 0, config, reversed,
                          lightScheme);
}

std::string sentPacket;
int weather = 0;
int guestConnecting = 0;

void TsSendToHost(const uint8_t* bytes, int length)
{
    sentPacket.assign(reinterpret_cast<const char*>(bytes), size_t(length));
}

bool LastMessageIs(const char* text)
{
    const int n = MessageLineCount();
    return n > 0 && std::strcmp(MessageLineText(n - 1), text) == 0;
}

int CountButtons(const char* text, float x1, float x2)
{
    int n = 0;
    for (int i = 0; i < ButtonCount; i++) {
        const Button& b = Buttons[i];
        if (b.text && !std::strcmp(reinterpret_cast<const char*>(b.text), text) && b.x1 >= x1 &&
            b.x1 <= x2)
            n++;
    }
    return n;
}

}  // namespace

class TrackScreenTest : public VenueFolderTest {
protected:
    void SetUp() override
    {
        VenueFolderTest::SetUp();
        ResetClickState();
        NoDrawFrame = 0;
        ClearMessages();
        GameMode = GAME_MODE_NONE;
        GameTimeMs = 10000;
        std::snprintf(TrackMapName, sizeof TrackMapName, "%s", TrackTable[0].name);
        TrackConfig = 1;
        TrackReversed = 0;
        weather = 0;
        TrackScreenHooks.SessionWeather = &weather;
        TrackScreenHooks.LoadSelectedTrack = TsLoadWorld;
        TrackScreenHooks.SendToHost = TsSendToHost;
        TrackScreenHooks.GuestConnecting = [] { return guestConnecting; };
        sentPacket.clear();
        guestConnecting = 0;
        ScreenInit(&owner_, nullptr, TsOwnerFrame, ScreenDefaultKeys, ScreenDefaultMouse, nullptr,
                   1);
        SetActiveScreen(&owner_);
    }
    void TearDown() override
    {
        ButtonsReset();
        SetActiveScreen(nullptr);
        GraphicsWanted = 0;
        TrackScreenHooks = TrackScreenHookTable();
        if (testWorld.Entities)
            WorldFree(testWorld);
        TrackWorld = nullptr;
        // The screen frees itself once closed.
        for (int i = 0; i < 3 && owner_.child; i++)
            Frame();
    }

    TrackScreenRecord& Open(int viaPacket = 0)
    {
        TrackScreenNew(&owner_, viaPacket);
        EXPECT_NE(CurrentTrackScreen, nullptr);
        return *CurrentTrackScreen;
    }
    void Frame()
    {
        ButtonsReset();
        owner_.update(&owner_);
    }
    static const Button* Find(const char* text, float x1 = -2, float x2 = 2)
    {
        for (int i = ButtonCount - 1; i >= 0; i--) {
            const Button& b = Buttons[i];
            if (b.text && !std::strcmp(reinterpret_cast<const char*>(b.text), text) && b.x1 >= x1 &&
                b.x1 <= x2)
                return &b;
        }
        return nullptr;
    }
    void Click(const char* text, float x1 = -2, float x2 = 2)
    {
        Frame();
        const Button* b = Find(text, x1, x2);
        ASSERT_NE(b, nullptr) << "no button \"" << text << "\"";
        ClickTableButton(ActiveScreen, int(b - Buttons));
    }

    static void Key(int code) { ActiveScreen->onKey(ActiveScreen, code); }

    Screen owner_;
};

// Every venue lists its configurations, a REV button beside each reversible one, and one
// weather row per choice; clicking REV chooses that configuration reversed.
TEST_F(TrackScreenTest, VenueListsConfigurationsAndWeathers)
{
    TrackScreenRecord& s = Open();
    for (int v = 0; v < TRACK_VENUE_COUNT; v++) {
        Click(TrackTable[v].name, 0.39f, 0.41f);
        Frame();
        const TrackVenue& venue = TrackTable[v];
        EXPECT_STREQ(s.Choice.venue, venue.name);
        int rev = 0;
        for (int c = 0; c < venue.configCount; c++) {
            EXPECT_NE(Find(venue.configNames[c], -0.11f, -0.09f), nullptr) << venue.name << c;
            rev += venue.reversible[c];
        }
        EXPECT_EQ(CountButtons(Msg(M_3h_revconfc), 0.19f, 0.21f), rev) << venue.name;
        EXPECT_EQ(CountButtons(Msg(M_3a_weth_hdr), -0.61f, -0.59f), venue.weatherCount >= 2)
            << venue.name;
        char text[48];
        for (int w = 0; w < venue.weatherCount; w++) {
            TrackWeatherText(v, w, text, sizeof text);
            EXPECT_GE(CountButtons(text, -0.61f, -0.59f), 1) << venue.name << " " << text;
        }
    }
    Click(TrackTable[0].name, 0.39f, 0.41f);
    // The last REV of the table's first venue is its third configuration's.
    Click(Msg(M_3h_revconfc), 0.19f, 0.21f);
    EXPECT_EQ(s.Choice.config, 3);
    EXPECT_EQ(s.Choice.reversed, 1);
    // Choosing the same venue again keeps the choice.
    Click(TrackTable[0].name, 0.39f, 0.41f);
    EXPECT_EQ(s.Choice.reversed, 1);
}

// Every configuration with a map is listed once, the chosen one last in the highlight colour,
// and the length label gives the lap length of its path.
TEST_F(TrackScreenTest, MapsHighlightChosenWithLapLength)
{
    TrackConfig = 2;
    TrackScreenRecord& s = Open();
    Frame();
    const TrackVenue& v = TrackTable[0];
    ASSERT_EQ(s.MapCount, v.configCount);
    for (int i = 0; i + 1 < s.MapCount; i++) {
        EXPECT_NE(s.Maps[i].config, 1);
        EXPECT_EQ(s.Maps[i].highlighted, 0);
        EXPECT_EQ(s.Maps[i].colour, 0xFF909090u);
    }
    const TrackMapDraw& last = s.Maps[s.MapCount - 1];
    EXPECT_EQ(last.config, 1);
    EXPECT_EQ(last.highlighted, 1);
    EXPECT_EQ(last.colour, 0xFFE0E0E0u);
    TrackMapPath path;
    ASSERT_TRUE(ReadTrackMapPath("data\\smx\\TA2.pth", path));
    char want[64];
    std::snprintf(want, sizeof want, Msg(M_3g_x_x_km__), Msg(M_3a_info_cir),
                  double(path.LapLength) * 0.001);
    EXPECT_STREQ(s.LengthText, want);
    EXPECT_NE(Find(want), nullptr);
    // The venue without maps shows none and no length.
    Click(TrackTable[3].name, 0.39f, 0.41f);
    Frame();
    EXPECT_EQ(s.MapCount, 0);
    EXPECT_EQ(s.LengthText[0], 0);
}

// A missing map and a damaged one (cut short, or of a later version) leave those
// configurations without a map; the others still show.
TEST_F(TrackScreenTest, MissingOrBrokenMapIsLeftOut)
{
    const std::string saved[3] = {"data/smx/TB1.pth", "data/smx/TB2.pth", "data/smx/TB3.pth"};
    std::string bytes[3];
    for (int i = 0; i < 3; i++) {
        std::ifstream in(saved[i], std::ios::binary);
        bytes[i].assign(std::istreambuf_iterator<char>(in), {});
        ASSERT_GT(bytes[i].size(), 16u);
    }
    std::remove(saved[0].c_str());
    {
        std::ofstream out(saved[1], std::ios::binary | std::ios::trunc);
        out.write(bytes[1].data(), std::streamsize(bytes[1].size() / 2));
    }
    {
        std::string later = bytes[2];
        later[7] = 1;
        std::ofstream out(saved[2], std::ios::binary | std::ios::trunc);
        out.write(later.data(), std::streamsize(later.size()));
    }
    TrackScreenRecord& s = Open();
    Click(TrackTable[1].name, 0.39f, 0.41f);
    Frame();
    EXPECT_EQ(s.MapCount, 0);
    EXPECT_EQ(s.LengthText[0], 0);
    for (int i = 0; i < 3; i++) {
        std::ofstream out(saved[i], std::ios::binary | std::ios::trunc);
        out.write(bytes[i].data(), std::streamsize(bytes[i].size()));
    }
}

// With no world loaded OK applies: the session takes the choice and the chosen world loads
// while the screen runs its stages, then the screen goes. OK again with that same choice
// only closes.
TEST_F(TrackScreenTest, OkWithNoWorldLoadsChosenWorld)
{
    TrackScreenRecord& s = Open();
    Click(TrackTable[1].name, 0.39f, 0.41f);
    Click(TrackTable[1].configNames[1], -0.11f, -0.09f);
    char third[48];
    TrackWeatherText(1, 2, third, sizeof third);
    Click(third, -0.61f, -0.59f);
    Frame();
    EXPECT_EQ(s.OkKind, 1);
    Key(KEY_RETURN);
    EXPECT_EQ(s.ApplyStage, 1);
    for (int i = 0; i < 100000 && owner_.child; i++)
        Frame();
    EXPECT_EQ(owner_.child, nullptr);
    EXPECT_EQ(CurrentTrackScreen, nullptr);
    EXPECT_STREQ(TrackMapName, TrackTable[1].name);
    EXPECT_EQ(TrackConfig, 2);
    ASSERT_EQ(TrackWorld, &testWorld);
    EXPECT_FALSE(testWorld.LoadFailed);
    EXPECT_FALSE(WorldLoading());
    EXPECT_STREQ(testWorld.TrackName, TrackTable[1].name);
    EXPECT_EQ(testWorld.Config, 2);
    EXPECT_EQ(weather, 2);
    EXPECT_EQ(testWorld.LightScheme, 2);

    TrackScreenRecord& again = Open();
    Frame();
    EXPECT_EQ(again.OkKind, 0);
    Key(KEY_RETURN);
    EXPECT_EQ(again.ApplyStage, 0);
    EXPECT_EQ(again.open, 0);
}

// Sent to the host, the choice goes as a 36-byte track packet, shows "Loading track" for 1.5 s
// and the screen stays until then. While a guest connects, applying is refused.
TEST_F(TrackScreenTest, ViaPacketShowsLoadingForAWhile)
{
    TrackScreenRecord& s = Open(1);
    Click(TrackTable[2].name, 0.39f, 0.41f);
    Frame();
    guestConnecting = 1;
    Key(KEY_RETURN);
    EXPECT_EQ(s.ApplyStage, 0);
    EXPECT_TRUE(LastMessageIs(Msg(M_3g_waitplyc)));
    guestConnecting = 0;
    Key(KEY_RETURN);
    Frame();
    Frame();
    ASSERT_EQ(sentPacket.size(), size_t(TRACK_PACKET_BYTES));
    EXPECT_EQ(uint8_t(sentPacket[0]), TRACK_PACKET_TYPE);
    EXPECT_EQ(sentPacket[1], 1);
    EXPECT_STREQ(sentPacket.c_str() + 4, TrackTable[2].name);
    EXPECT_EQ(TrackRequestUntil, GameTimeMs + TRACK_REQUEST_MS);
    EXPECT_EQ(s.open, 0);
    GameTimeMs += TRACK_REQUEST_MS - 10;
    Frame();
    EXPECT_NE(Find(Msg(M_3a_loadtrak)), nullptr);
    EXPECT_EQ(owner_.child, &s);
    GameTimeMs += 20;
    Frame();
    EXPECT_EQ(owner_.child, nullptr);
    // The session itself is untouched: the host decides.
    EXPECT_STREQ(TrackMapName, TrackTable[0].name);
}

// A configuration without layouts gets an empty default layout and shows no list; once another
// layout exists the list shows it, the newest chosen; "clear" makes the default the newest
// again, so none is chosen.
TEST_F(TrackScreenTest, LayoutsListOnlyOthersThanTheDefault)
{
    ASSERT_TRUE(MakeFolder("data/layout"));
    std::remove("data/layout/TA2_.lyt");
    std::remove("data/layout/TA2_mine.lyt");
    TrackConfig = 2;
    TrackScreenRecord& s = Open();
    Frame();
    EXPECT_TRUE(IsRegularFile("data/layout/TA2_.lyt"));
    EXPECT_EQ(s.Layouts.count, 0);
    EXPECT_EQ(Find(Msg(M_3h_layt_hdr)), nullptr);

    // Written a second later than the default, so it is the newest.
    ASSERT_TRUE(SaveEmptyLayout("data/layout/TA2_mine.lyt"));
    const auto later =
        std::filesystem::last_write_time("data/layout/TA2_.lyt") + std::chrono::seconds(2);
    std::filesystem::last_write_time("data/layout/TA2_mine.lyt", later);
    TrackScreenLayouts(s);
    Frame();
    ASSERT_EQ(s.Layouts.count, 1);
    EXPECT_STREQ(s.Layouts.entries[0].name, "TA2_mine");
    EXPECT_EQ(s.LayoutIndex, 0);
    EXPECT_NE(Find("TA2_mine"), nullptr);

    std::filesystem::last_write_time("data/layout/TA2_.lyt", later + std::chrono::seconds(2));
    TrackScreenLayouts(s);
    Frame();
    EXPECT_EQ(s.Layouts.count, 1);
    EXPECT_EQ(s.LayoutIndex, -1);
    char none[64];
    std::snprintf(none, sizeof none, "%s : %s", Msg(M_3h_layt_hdr), Msg(M_3h_none_sel));
    EXPECT_NE(Find(none), nullptr);
}
