// The venue table's layout check, which the replay readers and the headless race tool share.
#include <gtest/gtest.h>

#include "core/tracktable.h"

namespace {

TEST(TrackLayoutValid, ConfigurationsCountFromOneAndReversedOnlyWhereAllowed)
{
    const int milbrook = TrackIndex("Milbrook"), oxley = TrackIndex("Oxley Bridge");
    // These assertions stop the test before a negative index reaches the table, and they pin the
    // table facts that the cases rely on.
    ASSERT_GE(milbrook, 0);
    ASSERT_GE(oxley, 0);
    ASSERT_EQ(TrackTable[milbrook].configCount, 3);
    ASSERT_TRUE(TrackTable[oxley].reversible[0]);
    // The reversible array counts from 0 while configurations count from 1, so index 2 is the
    // configuration 3 refused in reverse below.
    ASSERT_FALSE(TrackTable[oxley].reversible[2]);
    struct Case {
        int venue, config, reversed;
        bool valid;
    };
    // The reversed flag accepts 0 or 1, so 2 and -1 fail even where reversing is allowed.
    const Case cases[] = {
        {milbrook, 1, 0, true},
        {milbrook, 3, 0, true},
        {milbrook, 0, 0, false},
        {milbrook, 4, 0, false},
        {oxley, 1, 1, true},
        {oxley, 3, 1, false},
        {oxley, 3, 0, true},
        {oxley, 1, 2, false},
        {oxley, 1, -1, false},
        {-1, 1, 0, false},
        {TRACK_VENUE_COUNT, 1, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrackLayoutValid(c.venue, c.config, c.reversed), c.valid)
            << "venue " << c.venue << " config " << c.config << " reversed " << c.reversed;
}

}  // namespace
