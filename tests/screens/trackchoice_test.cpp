// The track choice over written venues: a selection outside the loaded world is clamped to it,
// another configuration of the same venue is switched in place, another venue loads anew, and
// the car-sound stream is left alone while sound is off.
#include "screens/trackchoice.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "common/venuefolder.h"
#include "core/session.h"
#include "core/tracktable.h"
#include "screens/menusettings.h"
#include "screens/trackscreen.h"
#include "sound/sound.h"
#include "track/world.h"
#include "track/worldload.h"

namespace {

// A single world serves every test here, and TearDown calls FreeLoadedWorld so that the next test
// starts without a loaded one.
World choiceWorld;
// Counts calls of the load hook, failed ones included, since the step comes before the venue
// lookup.
int choiceLoads = 0;

// Plugged into TrackScreenHooks as the loader. It loads the venue in one call and returns 0 for a
// name that is not in the table.
int ChoiceLoadWorld(const char* venue, int config, int reversed, int lightScheme)
{
    ++choiceLoads;
    const int v = TrackIndex(venue);
    // A negative index would read in front of TrackTable.
    if (v < 0)
        return 0;
    return WorldLoadAll(choiceWorld, venue, TrackTable[v].code, 0, 0, config, reversed,
                        lightScheme);
}

// MenuSettings.Lighting points here, so this is the weather that applying a selection works on.
int choiceWeather = 0;

// Stores the raw selection with no range check, which lets a test pass values outside the venue.
// Only venue must be a valid table index. Configurations count from 1, weathers from 0.
void Select(int venue, int config, int reversed, int weather)
{
    std::snprintf(TrackMapName, sizeof TrackMapName, "%s", TrackTable[venue].name);
    TrackConfig = config;
    TrackReversed = reversed;
    choiceWeather = weather;
}

}  // namespace

class TrackChoiceTest : public VenueFolderTest {
protected:
    void SetUp() override
    {
        VenueFolderTest::SetUp();
        GraphicsWanted = 0;
        SoundState = 0;
        MenuSettings.Lighting = &choiceWeather;
        TrackScreenHooks.LoadSelectedTrack = ChoiceLoadWorld;
        choiceLoads = 0;
    }
    void TearDown() override
    {
        FreeLoadedWorld();
        TrackScreenHooks = TrackScreenHookTable();
        MenuSettings.Lighting = nullptr;
    }
};

// The venue with three configurations and two weathers.
constexpr int kOval = 2;

TEST_F(TrackChoiceTest, SelectionIsClampedToTheLoadedWorld)
{
    ASSERT_EQ(TrackTable[kOval].configCount, 3);
    struct Case {
        int config, reversed, weather;
        // The venue has three configurations and two weathers, so 9, 7, 5 comes down to 3, 1, 1
        // and -1, -1, -1 comes up to 1, 0, 0. The third case is in range and passes unchanged.
        int wantConfig, wantReversed, wantWeather;
    } const cases[] = {{9, 7, 5, 3, 1, 1}, {-1, -1, -1, 1, 0, 0}, {2, 0, 1, 2, 0, 1}};
    Select(kOval, 1, 0, 0);
    ApplyTrackSelection();
    ASSERT_NE(TrackWorld, nullptr);
    for (const Case& c : cases) {
        Select(kOval, c.config, c.reversed, c.weather);
        ApplyTrackSelection();
        EXPECT_EQ(TrackConfig, c.wantConfig) << "config " << c.config;
        EXPECT_EQ(TrackReversed, c.wantReversed) << "reversed " << c.reversed;
        EXPECT_EQ(SelectedWeather(), c.wantWeather) << "weather " << c.weather;
        EXPECT_EQ(TrackWorld->Config, c.wantConfig);
        EXPECT_EQ(TrackWorld->Reversed, c.wantReversed);
        EXPECT_EQ(TrackWorld->LightScheme, c.wantWeather);
    }
    // Four applies ran, the first one and one per case, but only the first reached the loader.
    EXPECT_EQ(choiceLoads, 1) << "the same venue is never loaded again";
}

TEST_F(TrackChoiceTest, AnotherVenueReplacesTheWorld)
{
    Select(0, 1, 0, 0);
    ApplyTrackSelection();
    ASSERT_NE(TrackWorld, nullptr);
    // Only the configuration differs, so the count stays at 1. The change to kOval below raises it
    // to 2.
    Select(0, 2, 0, 0);
    ApplyTrackSelection();
    EXPECT_EQ(choiceLoads, 1);
    EXPECT_EQ(TrackWorld->Config, 2);
    Select(kOval, 1, 0, 0);
    ApplyTrackSelection();
    EXPECT_EQ(choiceLoads, 2);
    ASSERT_NE(TrackWorld, nullptr);
    EXPECT_STREQ(TrackWorld->TrackName, TrackTable[kOval].name);
    FreeLoadedWorld();
    EXPECT_EQ(TrackWorld, nullptr);
}

TEST_F(TrackChoiceTest, StreamStaysQuietWithSoundOff)
{
    // Set by hand while SetUp keeps SoundState at 0, so a stop that ignored the sound state would
    // clear it.
    CarStreamRunning = 1;
    EXPECT_EQ(SoundStreamStop(), 0);
    EXPECT_EQ(CarStreamRunning, 1) << "nothing to stop without sound";
    // The flag is global and would carry over into later tests.
    CarStreamRunning = 0;
}
