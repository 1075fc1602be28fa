// The session's rule switches: the required pit stop and the qualifying start, each against
// the record, the session kind, the world's timing and the host's flags.
#include "race/session.h"

#include <gtest/gtest.h>

#include <memory>

#include "race/racerecord.h"
#include "track/path.h"
#include "track/world.h"

namespace {

// The required stop needs a race session of at least two laps with host flag 0x40. The qualifying
// start ignores the session kind and that flag, but needs laps and qualifying minutes.
TEST(SessionRules, RequiredPitStopAndQualifyingStart)
{
    auto race = std::make_unique<RaceRecord>();
    auto world = std::make_unique<World>();
    Path timing;
    struct Case {
        bool record, world, timing;
        int kind, laps, qual;
        // The 0x3f row sets every bit below 0x40, so a rule that tested for any nonzero flags
        // would fail there.
        uint32_t flags;
        bool ruleActive, timed;
    } cases[] = {
        {true, true, true, SESSION_RACE, 10, 0, 0x40, true, false},
        {true, true, true, SESSION_RACE, 10, 5, 0x40 | 0x3, true, true},
        {true, true, true, SESSION_RACE, 2, 0, 0x40, true, false},
        {true, true, true, SESSION_RACE, 1, 0, 0x40, false, false},  // one lap: no stop
        {true, true, true, SESSION_RACE, 0, 5, 0x40, false, false},  // practice
        {true, true, true, SESSION_QUALIFY, 10, 5, 0x40, false, true},
        {true, true, true, SESSION_RACE, 10, 5, 0x3f, false, true},
        {true, true, false, SESSION_RACE, 10, 5, 0x40, false, false},  // no timing
        {true, false, false, SESSION_RACE, 10, 5, 0x40, false, false},
        {false, true, true, SESSION_RACE, 10, 5, 0x40, false, false},
    };
    for (const Case& c : cases) {
        // Initialise first, so that the row's laps and minutes written below are what the rules
        // read.
        RaceRecordInit(*race, 0);
        race->LapsCode = uint8_t(c.laps);
        race->QualMinutes = uint8_t(c.qual);
        world->TimingPath = c.timing ? &timing : nullptr;
        CurrentRace = c.record ? race.get() : nullptr;
        // With no world this is null, so both rules must answer false without reaching for a
        // timing path.
        TrackWorld = c.world ? world.get() : nullptr;
        SessionKind = c.kind;
        RaceHostFlags = c.flags;
        EXPECT_EQ(RaceRuleActive(), c.ruleActive) << "laps " << c.laps << " kind " << c.kind;
        EXPECT_EQ(RaceTimedCheck(), c.timed) << "laps " << c.laps << " qual " << c.qual;
    }
    // These globals point at locals that die with this test. EXPECT rather than ASSERT in the loop
    // means a failing row still gets here.
    CurrentRace = nullptr;
    TrackWorld = nullptr;
    SessionKind = SESSION_NONE;
    RaceHostFlags = 0;
}

}  // namespace
