// Exhaustive check of the deterministic maths' fast paths: for every one of the 2^32 float
// bit patterns, DetSin, DetCos, DetSinCos, DetTan and DetAtan must give the same bits as
// their plain evaluations (DetSinCos4 in every lane it reports done), and the in-place rounding of
// the physics (RoundHalfEven) the same bits as nearbyintf. Splits the patterns over all cores;
// prints the first differences and the count per function, and exits with 1 if any differ.
//   detmath_check [FUNCTION...]   (sin cos sincos sincos4 tan atan round; default all)
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/detmath.h"
#include "physics/wheelmath.h"

namespace {

uint32_t Bits(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

float FromBits(uint32_t b)
{
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// NaNs compare by bits too: the fast paths must not change which NaN comes out.
struct Check {
    const char* name;
    void (*pair)(float x, uint32_t out[4]);  // fast result bits [0..1], plain [2..3]
};

const Check kChecks[] = {
    {"sin",
     [](float x, uint32_t o[4]) {
         o[0] = Bits(DetSin(x));
         o[2] = Bits(DetSinSlow(x));
         o[1] = o[3] = 0;
     }},
    {"cos",
     [](float x, uint32_t o[4]) {
         o[0] = Bits(DetCos(x));
         o[2] = Bits(DetCosSlow(x));
         o[1] = o[3] = 0;
     }},
    {"sincos",
     [](float x, uint32_t o[4]) {
         float s, c, s2, c2;
         DetSinCos(x, s, c);
         DetSinCosSlow(x, s2, c2);
         o[0] = Bits(s);
         o[1] = Bits(c);
         o[2] = Bits(s2);
         o[3] = Bits(c2);
     }},
    // The input in all four lanes, so that both lane pairs see every pattern; a lane left
    // undone is the caller's to send through DetSinCos and counts as equal.
    {"sincos4",
     [](float x, uint32_t o[4]) {
         const float in[4] = {x, x, x, x};
         float s[4], c[4], s2, c2;
         const int done = DetSinCos4(in, s, c);
         DetSinCosSlow(x, s2, c2);
         o[2] = o[0] = Bits(s2);
         o[3] = o[1] = Bits(c2);
         for (int i = 0; i < 4; i++)
             if ((done >> i & 1) && (Bits(s[i]) != o[2] || Bits(c[i]) != o[3])) {
                 o[0] = Bits(s[i]);
                 o[1] = Bits(c[i]);
             }
     }},
    {"tan",
     [](float x, uint32_t o[4]) {
         o[0] = Bits(DetTan(x));
         o[2] = Bits(DetTanSlow(x));
         o[1] = o[3] = 0;
     }},
    {"atan",
     [](float x, uint32_t o[4]) {
         o[0] = Bits(DetAtan(x));
         o[2] = Bits(DetAtanSlow(x));
         o[1] = o[3] = 0;
     }},
    {"round",
     [](float x, uint32_t o[4]) {
         o[0] = Bits(wheelmath::RoundHalfEven(x));
         o[2] = Bits(std::nearbyint(x));
         o[1] = o[3] = 0;
     }},
};

uint64_t RunCheck(const Check& c, unsigned threads)
{
    constexpr uint64_t kTotal = uint64_t(1) << 32;
    constexpr uint64_t kChunk = uint64_t(1) << 20;
    std::atomic<uint64_t> next{0}, differ{0};
    std::mutex printLock;
    int printed = 0;
    auto work = [&]() {
        for (;;) {
            uint64_t start = next.fetch_add(kChunk);
            if (start >= kTotal)
                return;
            uint64_t local = 0;
            for (uint64_t b = start; b < start + kChunk; b++) {
                float x = FromBits(uint32_t(b));
                uint32_t o[4];
                c.pair(x, o);
                if (o[0] != o[2] || o[1] != o[3]) {
                    local++;
                    std::lock_guard<std::mutex> g(printLock);
                    if (printed++ < 10)
                        std::printf("  %s(%a = 0x%08x): fast 0x%08x 0x%08x, plain 0x%08x 0x%08x\n",
                                    c.name, double(x), uint32_t(b), o[0], o[1], o[2], o[3]);
                }
            }
            differ += local;
        }
    };
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; i++)
        pool.emplace_back(work);
    for (std::thread& t : pool)
        t.join();
    return differ.load();
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned threads = std::thread::hardware_concurrency();
    if (threads == 0)
        threads = 4;
    // Every argument must name a check; an unknown one gets the usage line.
    for (int i = 1; i < argc; i++) {
        bool known = false;
        for (const Check& c : kChecks)
            known = known || std::string(argv[i]) == c.name;
        if (!known) {
            std::fprintf(stderr,
                         "detmath_check: unknown check \"%s\"\n"
                         "usage: detmath_check [sin|cos|sincos|sincos4|tan|atan|round ...]  "
                         "(all of them without arguments)\n",
                         argv[i]);
            return 2;
        }
    }
    bool failed = false;
    for (const Check& c : kChecks) {
        bool wanted = argc < 2;
        for (int i = 1; i < argc; i++)
            wanted = wanted || std::string(argv[i]) == c.name;
        if (!wanted)
            continue;
        uint64_t n = RunCheck(c, threads);
        std::printf("%-7s %llu of 2^32 inputs differ\n", c.name,
                    static_cast<unsigned long long>(n));
        std::fflush(stdout);
        failed = failed || n != 0;
    }
    return failed ? 1 : 0;
}
