// The physics world with one car, built from the lower layers alone (see CMakeLists.txt): the
// first default car of the car table is read from the data folder and left standing on the
// ground plane for 2 s. No race is linked, so every entry of the car step's race hook table
// stays empty.

#include <cmath>
#include <cstdio>

#include "core/cartable.h"
#include "physics/car.h"
#include "physics/carread.h"
#include "physics/physworld.h"

int main()
{
    const char* code = CarModelTable[0].code;
    Car* car = CreateCarByName(code);
    if (!car) {
        std::fprintf(stderr, "physics_link: car %s could not be read (run from the build folder)\n",
                     code);
        return 1;
    }
    const FxVector start = car->Pos;

    static PhysList list;
    PhysListClearAll(list);
    PhysListSetCurrent(&list);
    PhysListPush(list, car);
    for (int step = 0; step < 200; ++step)
        PhysWorldStep(list, 1);
    PhysListClearCurrent();

    // A car placed at rest stays where it stands; it sinks a little (about 0.13 m) onto its
    // springs.
    const float dx = static_cast<float>(car->Pos.x - start.x) / 65536.0f;  // m
    const float dy = static_cast<float>(car->Pos.y - start.y) / 65536.0f;
    const float dz = static_cast<float>(car->Pos.z - start.z) / 65536.0f;
    const float speed = car->Speed;  // m/s
    delete car;
    if (!std::isfinite(speed) || speed > 0.05f || std::fabs(dx) > 0.05f || std::fabs(dy) > 0.05f ||
        std::fabs(dz) > 0.5f) {
        std::fprintf(stderr,
                     "physics_link: after 2 s at rest the car moved (%.3f, %.3f, %.3f) m, "
                     "speed %.3f m/s; expected under 0.05 m across, 0.5 m down and 0.05 m/s\n",
                     dx, dy, dz, speed);
        return 1;
    }
    std::printf("physics_link: %s stood 2 s on the ground plane\n", code);
    return 0;
}
