// Threads and locks for the few threads that do blocking network work beside the main thread.
#pragma once

#include <mutex>
#include <thread>

// A lock that the thread holding it may take again (every Enter needs its own Leave), so code
// that calls itself while holding it does not deadlock.
class CriticalSection {
public:
    void Enter() { mutex_.lock(); }
    void Leave() { mutex_.unlock(); }
    bool TryEnter() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

// Holds a CriticalSection for the lifetime of the scope.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& section) : section_(section) { section_.Enter(); }
    ~CriticalSectionLock() { section_.Leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection& section_;
};

using ThreadFunction = void (*)(void* arg);

// One thread running fn(arg). The owner joins it with Join, or the destructor does.
class Thread {
public:
    Thread() = default;
    ~Thread() { Join(); }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the thread; false when it is already running or the system refuses a thread.
    bool Start(ThreadFunction fn, void* arg);
    // Waits for the thread to end; does nothing when none was started.
    void Join();
    bool Started() const { return thread_.joinable(); }

private:
    std::thread thread_;
};

// Starts fn(arg) on a thread that nobody joins (it must end on its own and must not use
// anything that dies before it); false when the system refuses a thread.
bool StartDetachedThread(ThreadFunction fn, void* arg);
