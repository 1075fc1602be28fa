#include "platform/os/clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace {

std::atomic<ManualClock*> g_manualClock{nullptr};

// Seconds from 1601-01-01 to 1970-01-01 (369 years, 89 of them leap years).
constexpr std::uint64_t kUnixEpochFileTimeSeconds = 11644473600ull;

}  // namespace

std::uint32_t RealTimeMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Truncation to 32 bits is the intended wrap; the u64 product cannot overflow for any
    // monotonic clock value a machine reaches.
    std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                       static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

std::uint32_t TimeMs()
{
    if (ManualClock* clock = g_manualClock.load(std::memory_order_acquire))
        return clock->nowMs;
    return RealTimeMs();
}

void SleepMs(std::uint32_t ms)
{
    if (ManualClock* clock = g_manualClock.load(std::memory_order_acquire)) {
        clock->nowMs += ms;
        clock->sleptMs += ms;
        return;
    }
    timespec left{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
    // clock_nanosleep returns the remaining time when a signal interrupts it; keep sleeping.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
    }
}

std::uint64_t FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds)
{
    // Fold whole seconds out of the nanoseconds so a negative or oversized part is handled.
    seconds += nanoseconds / 1000000000;
    nanoseconds %= 1000000000;
    if (nanoseconds < 0) {
        nanoseconds += 1000000000;
        seconds -= 1;
    }
    if (seconds < -static_cast<std::int64_t>(kUnixEpochFileTimeSeconds))
        return 0;
    std::uint64_t sinceEpoch =
        static_cast<std::uint64_t>(seconds + static_cast<std::int64_t>(kUnixEpochFileTimeSeconds));
    return sinceEpoch * kFileTimeUnitsPerSecond + static_cast<std::uint64_t>(nanoseconds) / 100u;
}

std::uint64_t SystemFileTime()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return FileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

void UseManualClock(ManualClock* clock)
{
    g_manualClock.store(clock, std::memory_order_release);
}
