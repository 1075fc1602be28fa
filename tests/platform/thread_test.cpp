/*
 * Checks that the lock keeps other threads out, that its owner can nest it, and that a thread
 * object refuses a second start before it is joined.
 */
#include "platform/os/thread.h"

#include <gtest/gtest.h>

namespace {

struct Shared {
    CriticalSection lock;
    int counter = 0;
};

void AddMany(void* arg)
{
    Shared* shared = static_cast<Shared*>(arg);
    for (int i = 0; i < 10000; ++i) {
        CriticalSectionLock outer(shared->lock);
        // Taking it again on the same thread must not deadlock.
        CriticalSectionLock inner(shared->lock);
        // A plain int: without the lock, increments would get lost and the total fall short of 4 *
        // 10000 = 40000.
        ++shared->counter;
    }
}

}  // namespace

TEST(Thread_CriticalSection, GuardsACounterAndNests)
{
    Shared shared;
    Thread threads[4];
    for (Thread& t : threads)
        ASSERT_TRUE(t.Start(AddMany, &shared));
    EXPECT_FALSE(threads[0].Start(AddMany, &shared)) << "a running thread must not restart";
    for (Thread& t : threads)
        t.Join();
    EXPECT_FALSE(threads[0].Started());
    EXPECT_EQ(shared.counter, 40000) << "got " << shared.counter << " expected 40000";

    // TryEnter from another thread fails while held, succeeds once left.
    shared.lock.Enter();
    bool gotIt = true;
    // The try needs another thread, as the owner could enter again; the join orders the write to
    // gotIt before the check.
    std::thread other([&] {
        gotIt = shared.lock.TryEnter();
        if (gotIt)
            shared.lock.Leave();
    });
    other.join();
    EXPECT_FALSE(gotIt);
    shared.lock.Leave();
    std::thread again([&] {
        gotIt = shared.lock.TryEnter();
        if (gotIt)
            shared.lock.Leave();
    });
    again.join();
    EXPECT_TRUE(gotIt);
}
