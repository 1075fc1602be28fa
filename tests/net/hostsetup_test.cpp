// The current track's code text and the default track.
#include "net/hostsetup.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/config.h"
#include "core/tracktable.h"

namespace {

class TrackCode : public ::testing::Test {
protected:
    // The track settings are globals, so they are reset on both sides of each test.
    void SetUp() override { ConfigDefaults(); }
    void TearDown() override { ConfigDefaults(); }
};

TEST_F(TrackCode, DefaultTrackIsTheFirstVenueForwards)
{
    // All three settings start away from their defaults, so a setting that DefaultTrack left alone
    // would be noticed.
    std::snprintf(TrackMapName, sizeof TrackMapName, "%s", TrackTable[3].name);
    TrackConfig = 5;
    TrackReversed = 1;
    DefaultTrack();
    EXPECT_STREQ(TrackMapName, TrackTable[0].name);
    EXPECT_EQ(TrackConfig, 1);
    EXPECT_EQ(TrackReversed, 0);
}

TEST_F(TrackCode, VenueCodeConfigurationAndReversal)
{
    std::string first = TrackTable[0].code, second = TrackTable[1].code;
    // The venue name is matched without regard to case.
    std::string otherCase = TrackTable[1].name;
    for (char& ch : otherCase)
        ch = char(std::isupper((unsigned char)ch) ? std::tolower((unsigned char)ch)
                                                  : std::toupper((unsigned char)ch));
    struct Case {
        std::string map;
        int config, flip;
        std::string expected;
    } cases[] = {
        {TrackTable[0].name, 1, 0, first + "1"},
        {TrackTable[1].name, 3, 1, second + "3R"},
        {otherCase, 2, 0, second + "2"},
        {"Nowhere", 4, 0, "??4"},
        {"", 1, 1, "??1R"},
        {TrackTable[0].name, 112, 0, first + "12"},
        {TrackTable[0].name, -99, 1, first + "-99R"},
    };
    for (const Case& c : cases) {
        std::snprintf(TrackMapName, sizeof TrackMapName, "%s", c.map.c_str());
        TrackConfig = c.config;
        TrackReversed = c.flip;
        char out[16];
        // TrackCodeText is given no buffer size, so the filler shows how far it wrote: bytes 8 to
        // 15 must still be x.
        std::memset(out, 'x', sizeof out);
        TrackCodeText(out);
        EXPECT_EQ(std::string(out), c.expected) << c.map << " " << c.config;
        for (size_t i = 8; i < sizeof out; i++)
            EXPECT_EQ(out[i], 'x') << "written past 8 bytes for " << c.map;
    }
}

}  // namespace
