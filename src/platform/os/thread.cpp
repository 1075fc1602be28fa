#include "platform/os/thread.h"

#include <system_error>

// std::thread reports a refused thread by throwing; nothing above this layer sees exceptions.

bool Thread::Start(ThreadFunction fn, void* arg)
{
    if (thread_.joinable() || fn == nullptr)
        return false;
    try {
        thread_ = std::thread(fn, arg);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void Thread::Join()
{
    if (!thread_.joinable())
        return;
    // A thread cannot wait for itself: one that drops its own Thread lets it run on detached.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

bool StartDetachedThread(ThreadFunction fn, void* arg)
{
    if (fn == nullptr)
        return false;
    try {
        std::thread(fn, arg).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}
