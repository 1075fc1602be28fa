// Runs a fleet (bench/fleet.h) for a given number of world steps after its warm-up and prints
// a checksum of the cars' positions, for instruction counts under callgrind: two runs that
// differ only in the step count give the cost of the steps alone.
//   bench_carsteps CARS CIRCLES(0|1) STEPS
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fleet.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s CARS CIRCLES(0|1) STEPS\n", argv[0]);
        return 2;
    }
    const int cars = std::atoi(argv[1]), circles = std::atoi(argv[2]), steps = std::atoi(argv[3]);
    if (cars < 1 || cars > 256 || steps < 0 || (circles != 0 && circles != 1)) {
        std::fprintf(stderr, "cars 1..256, circles 0 or 1, steps >= 0\n");
        return 2;
    }
    Fleet fleet(cars, circles != 0);
    for (int s = 0; s < steps; ++s)
        fleet.Step();
    uint32_t sum = 0;
    for (int i = 0; i < cars; ++i) {
        const Vec3 v = fleet.cars[i].Vel;
        uint32_t b[3];
        std::memcpy(b, &v, sizeof b);
        sum = sum * 31u + b[0] * 7u + b[1] * 3u + b[2];
    }
    std::printf("%08x\n", sum);
    return 0;
}
