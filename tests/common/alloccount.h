// Counts every allocation of the test program that includes it, so a test can show that a
// stretch of code allocates nothing: read AllocationCount before and after. The replacement
// operators are program-wide: include this header in exactly one source file of a test
// program. Kept out of line so that the compiler never elides a new/delete pair.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<long> allocationCount{0};

[[gnu::noinline]] void* operator new(std::size_t size)
{
    ++allocationCount;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
