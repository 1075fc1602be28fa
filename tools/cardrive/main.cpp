// cardrive: drives the demo touring car on the ground plane, or on a written test world,
// with scripted inputs and prints, per second of simulated time, its speed, gear, engine speed
// and tyre temperatures.
//
//   cardrive [--world FILE] [seconds]     (default 60)
//   cardrive --write-world [--force] flat|wall|ring|gap|grass FILE
//   cardrive --venue NAME [--config N] [--reversed] [seconds]
//
// With a venue the world is loaded from the data folder as the program loads it without
// graphics, the car starts at start position 0 and follows the path at a moderate speed (the
// harness's own path driver, not the AI), printing lap and split crossings.
//
// With a world the car starts halfway between its first two cross sections, facing from the
// first to the second. The script does not steer along the road: on the small test worlds the
// car soon leaves it, and off the road but inside a body's box there is no ground to meet.
//
// The script: 2 s at rest, full throttle with automatic gears to 100 km/h, full braking to
// a stop, then a steady circle on 30% steering at rising speeds.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <cstring>
#include <string>

#include "core/detmath.h"
#include "physics/car.h"
#include "physics/physobj.h"
#include "physics/physworld.h"
#include "physics/vec3.h"
#include "physics/wheel.h"
#include "platform/os/files.h"
#include "race/carhooks.h"
#include "track/bodyworld.h"
#include "track/entity.h"
#include "track/section.h"
#include "track/world.h"
#include "venuedrive.h"
#include "zyndata/democar.h"
#include "zyndata/world_file.h"

namespace {

enum Phase { PHASE_SETTLE, PHASE_ACCELERATE, PHASE_BRAKE, PHASE_CIRCLE };
const char* const PhaseNames[] = {"settle", "accelerate", "brake", "circle"};

// The tread's mean temperature over its sixteen segments and three sections, degrees C.
float TreadTemp(const Car& car, int wheel)
{
    const WheelState& w = car.Wheels[wheel];
    const WheelDef& def = CarWheelDef(car, w);
    float sum = 0.0f;
    for (int seg = 0; seg < TREAD_SEGMENTS; ++seg) {
        for (int sec = 0; sec < TREAD_SECTIONS; ++sec)
            sum += WheelSectionTemp(w, def, seg, sec);
    }
    return sum / (TREAD_SEGMENTS * TREAD_SECTIONS) - 273.15f;
}

// At most a day of simulated time: the step count (seconds x 100) stays far inside int.
constexpr long kMaxSeconds = 86400;

int Usage()
{
    std::fprintf(stderr,
                 "usage: cardrive [--world FILE] [seconds]   (1..%ld, default 60)\n"
                 "       cardrive --write-world [--force] flat|wall|ring|gap|grass FILE\n"
                 "       cardrive --venue NAME [--config N] [--reversed] [seconds]\n",
                 kMaxSeconds);
    return 2;
}

// An existing file is replaced only with force: a slip of the argument must not cost a world.
int WriteWorld(const char* name, const char* path, bool force)
{
    const char* const names[] = {"flat", "wall", "ring", "gap", "grass"};
    const TestWorldKind kinds[] = {TW_FLAT_SQUARE, TW_WALL_STRAIGHT, TW_BANKED_RING, TW_GAP_RING,
                                   TW_GRASS_STRAIGHT};
    for (int i = 0; i < 5; ++i) {
        if (std::strcmp(name, names[i]) != 0)
            continue;
        if (!force && PathExists(path)) {
            std::fprintf(stderr, "cardrive: %s exists (give --force to replace it)\n", path);
            return 1;
        }
        TestWorld world;
        std::string error;
        if (!BuildTestWorld(world, kinds[i], &error) || !WriteTestWorldFile(path, world, &error)) {
            std::fprintf(stderr, "cardrive: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "cardrive: no test world named \"%s\"\n", name);
    return Usage();
}

// Height (m) of the highest ground body under (x, y), probed from 10 m above to 10 m below;
// 0 (the ground plane) when none is there.
float GroundHeight(const TestWorld& world, int32_t x, int32_t y)
{
    ContactProbe probe{};
    FxVector from = {x, y, FxFromFloat(10.0f)};
    FxVector down = {0, 0, FxFromFloat(20.0f)};
    bool hit = false;
    for (WorldEntity* e : world.Entities)
        if (e->IsGround() && e->SurfaceInReach(x, y, 0))
            hit |= e->ProbeSurface(from, down, probe, nullptr, nullptr, nullptr) != 0;
    return hit ? static_cast<float>(probe.HitPos.z) / 65536.0f : 0.0f;
}

}  // namespace

int main(int argc, char** argv)
{
    RaceInstallCarHooks();
    int seconds = 60;
    const char* worldPath = nullptr;
    int arg = 1;
    if (argc >= 2 && std::strcmp(argv[1], "--write-world") == 0) {
        const bool force = argc >= 3 && std::strcmp(argv[2], "--force") == 0;
        if (argc != (force ? 5 : 4))
            return Usage();
        return WriteWorld(argv[argc - 2], argv[argc - 1], force);
    }
    const char* venue = nullptr;
    int config = 1, reversed = 0;
    if (argc >= 3 && std::strcmp(argv[1], "--venue") == 0) {
        venue = argv[2];
        arg = 3;
        while (arg < argc && argv[arg][0] == '-' && argv[arg][1] == '-') {
            if (std::strcmp(argv[arg], "--reversed") == 0) {
                reversed = 1;
                arg++;
            } else if (std::strcmp(argv[arg], "--config") == 0 && arg + 1 < argc) {
                char* end = nullptr;
                long value = std::strtol(argv[arg + 1], &end, 10);
                if (end == argv[arg + 1] || *end != 0 || value < 1 || value > 15) {
                    std::fprintf(stderr, "cardrive: bad configuration \"%s\" (1..15)\n",
                                 argv[arg + 1]);
                    return Usage();
                }
                config = int(value);
                arg += 2;
            } else {
                return Usage();
            }
        }
    } else if (argc >= 3 && std::strcmp(argv[1], "--world") == 0) {
        worldPath = argv[2];
        arg = 3;
    }
    if (argc > arg + 1)
        return Usage();
    if (argc == arg + 1) {
        char* end = nullptr;
        errno = 0;
        long value = std::strtol(argv[arg], &end, 10);
        if (end == argv[arg] || *end != 0 || errno != 0 || value < 1 || value > kMaxSeconds) {
            std::fprintf(stderr, "cardrive: bad number of seconds \"%s\"\n", argv[arg]);
            return Usage();
        }
        seconds = int(value);
    }
    if (venue)
        return DriveVenue(venue, config, reversed, seconds);
    static TestWorld world;
    static World track;
    float startX = 0.0f, startY = 0.0f, heading = 0.0f, lift = 0.0f;
    if (worldPath) {
        std::string error;
        if (!ReadTestWorldFile(worldPath, world, &error)) {
            std::fprintf(stderr, "cardrive: %s: %s\n", worldPath, error.c_str());
            return 1;
        }
        if (!InstallBodyWorld(track, world.Entities.data(),
                              static_cast<int>(world.Entities.size()))) {
            std::fprintf(stderr, "cardrive: %s: the world has no ground body\n", worldPath);
            return 1;
        }
        // Halfway between the first two cross sections, facing from the first to the second.
        const SectionEntity* ends[2] = {nullptr, nullptr};
        for (WorldEntity* e : world.Entities) {
            if (e->TypeId() != ENT_SECTION)
                continue;
            ends[ends[0] ? 1 : 0] = static_cast<const SectionEntity*>(e);
            if (ends[1])
                break;
        }
        if (ends[1]) {
            float ax = static_cast<float>(ends[0]->X) / 65536.0f;
            float ay = static_cast<float>(ends[0]->Y) / 65536.0f;
            float bx = static_cast<float>(ends[1]->X) / 65536.0f;
            float by = static_cast<float>(ends[1]->Y) / 65536.0f;
            startX = 0.5f * (ax + bx);
            startY = 0.5f * (ay + by);
            heading = DetAtan2(ax - bx, by - ay);
            lift = GroundHeight(world, FxFromFloat(startX), FxFromFloat(startY)) + 0.05f;
        }
    }
    static Car car;
    if (!BuildDemoCar(car, startX, startY, heading)) {
        std::fprintf(stderr, "cardrive: could not build the demo car\n");
        return 1;
    }
    car.Pos.z += FxFromFloat(lift);
    static PhysList list;
    StartDemoRun(car, list);

    DemoGearbox box;
    Phase phase = PHASE_SETTLE;
    int phaseStart = 0;
    float circleSpeed = 10.0f;
    int32_t brakeFrom = 0;
    std::printf("   t  phase       km/h  gear   rpm   tyres C (RL RR FL FR)   x m      y m\n");
    for (int step = 0; step <= seconds * 100; ++step) {
        float kmh = car.Speed * 3.6f;
        switch (phase) {
        case PHASE_SETTLE:
            DemoSetInputs(car, 0.0f, 0.0f, 0.0f);
            if (step - phaseStart >= 200) {
                phase = PHASE_ACCELERATE;
                phaseStart = step;
            }
            break;
        case PHASE_ACCELERATE:
            DemoSetInputs(car, 1.0f, 0.0f, 0.0f);
            if (kmh >= 100.0f) {
                std::printf("0-100 km/h in %.2f s\n", (step - phaseStart) * 0.01f);
                phase = PHASE_BRAKE;
                phaseStart = step;
                brakeFrom = car.Pos.y;
            }
            break;
        case PHASE_BRAKE:
            DemoSetInputs(car, 0.0f, 1.0f, 0.0f);
            if (car.Speed < 0.1f) {
                std::printf("stopped after %.2f s in %.1f m\n", (step - phaseStart) * 0.01f,
                            (car.Pos.y - brakeFrom) / 65536.0);
                phase = PHASE_CIRCLE;
                phaseStart = step;
            }
            break;
        case PHASE_CIRCLE: {
            // Hold a speed with a simple throttle law; raise it every 10 s.
            float target = circleSpeed + 2.0f * static_cast<float>((step - phaseStart) / 1000);
            float throttle = (target - car.Speed) * 0.3f + 0.15f;
            DemoSetInputs(car, throttle, 0.0f, 0.3f);
            break;
        }
        }
        DemoGearboxStep(car, box);
        PhysWorldStep(list, 1);
        if (step % 100 == 0) {
            std::printf("%4d  %-10s %6.1f  %4d  %5.0f   %5.1f %5.1f %5.1f %5.1f  %7.1f %7.1f\n",
                        step / 100, PhaseNames[phase], car.Speed * 3.6f, car.Gear - 1,
                        car.Engine.EngineSpeed * 60.0f / 6.2831853f, TreadTemp(car, 0),
                        TreadTemp(car, 1), TreadTemp(car, 2), TreadTemp(car, 3),
                        car.Pos.x / 65536.0, car.Pos.y / 65536.0);
        }
    }
    PhysListClearCurrent();
    if (worldPath)
        RemoveBodyWorld(track);
    return 0;
}
