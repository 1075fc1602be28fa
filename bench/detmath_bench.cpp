// Cost of the deterministic functions against the C library's, and of the exact IntLength3.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/detmath.h"
#include "core/fixed.h"

namespace {

std::vector<float> Inputs(float lo, float hi)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(lo, hi);
    std::vector<float> v(4096);
    for (float& x : v)
        x = d(rng);
    return v;
}

// Through a function pointer on both sides, so the call costs the same for each.
void Unary(benchmark::State& state, float (*f)(float), float lo, float hi)
{
    std::vector<float> in = Inputs(lo, hi);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(in[i]));
        i = (i + 1) & 4095;
    }
}

float LibSin(float x)
{
    return std::sin(x);
}
float LibAtan(float x)
{
    return std::atan(x);
}
float LibCbrt(float x)
{
    return std::cbrt(x);
}
float DetPowE(float x)
{
    return DetPow(x, 1.37f);
}
float LibPowE(float x)
{
    return std::pow(x, 1.37f);
}

void BM_IntLength3(benchmark::State& state)
{
    std::mt19937 rng(2);
    int shift = static_cast<int>(state.range(0));
    std::vector<int32_t> v(4096);
    for (int32_t& x : v)
        x = static_cast<int32_t>(rng()) >> shift;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(IntLength3(v[i], v[(i + 1) & 4095], v[(i + 2) & 4095]));
        i = (i + 3) & 4095;
    }
}

}  // namespace

BENCHMARK_CAPTURE(Unary, DetSin_small, DetSin, -4.0f, 4.0f);
BENCHMARK_CAPTURE(Unary, libm_sin_small, LibSin, -4.0f, 4.0f);
BENCHMARK_CAPTURE(Unary, DetSin_1e5, DetSin, -1e5f, 1e5f);
BENCHMARK_CAPTURE(Unary, DetSin_huge, DetSin, 1e20f, 1e30f);
BENCHMARK_CAPTURE(Unary, DetAtan, DetAtan, -10.0f, 10.0f);
BENCHMARK_CAPTURE(Unary, libm_atan, LibAtan, -10.0f, 10.0f);
BENCHMARK_CAPTURE(Unary, DetCbrt, DetCbrt, 0.0f, 1000.0f);
BENCHMARK_CAPTURE(Unary, libm_cbrt, LibCbrt, 0.0f, 1000.0f);
BENCHMARK_CAPTURE(Unary, DetPow, DetPowE, 0.0f, 100.0f);
BENCHMARK_CAPTURE(Unary, libm_pow, LibPowE, 0.0f, 100.0f);
// Shift 14: lengths below 2^26 (the double fast path); shift 0: full range (exact path).
BENCHMARK(BM_IntLength3)->Arg(14)->Arg(0);
