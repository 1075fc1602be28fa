// Millisecond clock, sleep and wall-clock file time.
//
// TimeMs() is a monotonic u32 millisecond count that wraps every 2^32 ms (about 49.7 days).
// Callers only ever take differences (now - then) in u32 arithmetic, which stay right across
// the wrap as long as the two readings are less than 2^32 ms apart.
//
// Tests (and the frame loop's tests) may replace the clock with a manual one, so that time
// only moves when the test says so and SleepMs returns at once.
#pragma once

#include <cstdint>

// Milliseconds of the monotonic clock (or of the installed manual clock).
std::uint32_t TimeMs();

// Sleeps for about ms milliseconds (at least ms on the real clock); with a manual clock it
// advances that clock by ms instead and returns at once.
void SleepMs(std::uint32_t ms);

// Milliseconds of the real monotonic clock, whatever clock is installed.
std::uint32_t RealTimeMs();

// File times count 100 ns units since 1601-01-01 00:00 UTC: the scale of the write times that
// folder search reports and of the time stamps the data code keeps (it divides by 600000000
// to get whole minutes).
constexpr std::uint64_t kFileTimeUnitsPerSecond = 10000000u;

// Converts a POSIX time (seconds and nanoseconds since 1970-01-01 UTC) to a file time; times
// before 1601 give 0.
std::uint64_t FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds);

// Current wall-clock time as a file time.
std::uint64_t SystemFileTime();

// A clock that moves only when told to. nowMs is what TimeMs returns; SleepMs adds to it and
// to sleptMs (so a test can see how long the code under test wanted to wait).
struct ManualClock {
    std::uint32_t nowMs = 0;
    std::uint64_t sleptMs = 0;
};

// Installs a manual clock for TimeMs and SleepMs; nullptr puts the real clock back. The clock
// must outlive its use. Meant to be called while no other thread reads the clock.
void UseManualClock(ManualClock* clock);

// RAII form for tests: installs the clock for the scope's lifetime.
class ManualClockScope {
public:
    explicit ManualClockScope(ManualClock* clock) { UseManualClock(clock); }
    ~ManualClockScope() { UseManualClock(nullptr); }
    ManualClockScope(const ManualClockScope&) = delete;
    ManualClockScope& operator=(const ManualClockScope&) = delete;
};
