#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(Clock_TimeMs, DoesNotGoBackOverASleep)
{
    const std::uint32_t before = TimeMs();
    const std::uint32_t realBefore = RealTimeMs();
    SleepMs(5);
    const std::uint32_t after = TimeMs();
    const std::uint32_t realAfter = RealTimeMs();
    // Differences in u32 are what callers use; a clock that went back shows as a huge one.
    EXPECT_LT(after - before, 0x80000000u) << "before " << before << " after " << after;
    EXPECT_LT(realAfter - realBefore, 0x80000000u)
        << "before " << realBefore << " after " << realAfter;
}

TEST(Clock_ManualClock, MovesOnlyBySleepAndWrapsHarmlessly)
{
    ManualClock manual;
    manual.nowMs = 0xFFFFFFF0u;  // 16 ms before the wrap
    {
        ManualClockScope scope(&manual);
        const std::uint32_t start = TimeMs();
        EXPECT_EQ(start, 0xFFFFFFF0u);
        EXPECT_EQ(TimeMs(), start) << "a manual clock must not move by itself";
        SleepMs(0x20);
        SleepMs(3);
        EXPECT_EQ(TimeMs(), 0x13u) << "got " << TimeMs();
        EXPECT_EQ(TimeMs() - start, 0x23u) << "elapsed across the wrap";
        EXPECT_EQ(manual.sleptMs, 0x23u);
    }
    // Back on the real clock: two readings a sleep apart are not equal to the manual value.
    const std::uint32_t a = TimeMs();
    SleepMs(2);
    EXPECT_NE(TimeMs(), a) << "real clock should have advanced over 2 ms";
}

TEST(Clock_FileTime, ConvertsUnixTimes)
{
    struct Case {
        std::int64_t seconds;
        std::int64_t nanoseconds;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {0, 0, 116444736000000000ull},                   // 1970-01-01
        {981173106, 700000000, 126256467067000000ull},   // 2001-02-03 04:05:06.7 UTC
        {981173107, -300000000, 126256467067000000ull},  // the same, nanoseconds negative
        {981173105, 1700000000, 126256467067000000ull},  // the same, nanoseconds over 1 s
        {-11644473600, 0, 0},                            // 1601-01-01
        {-11644473600, 150, 1},                          // 100 ns units truncate
        {-11644473601, 0, 0},                            // before 1601 clamps to 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileTimeFromUnix(c.seconds, c.nanoseconds), c.expected)
            << "seconds " << c.seconds << " nanoseconds " << c.nanoseconds;
    }
    // Whole minutes as the data code takes them.
    EXPECT_EQ(FileTimeFromUnix(981173106, 700000000) / 600000000u, 210427445u);
}

TEST(Clock_FileTime, SystemTimeIsAfter2020)
{
    const std::uint64_t jan2020 = FileTimeFromUnix(1577836800, 0);
    const std::uint64_t now = SystemFileTime();
    EXPECT_GT(now, jan2020) << "got " << now;
}
