// cardrive: drives the demo touring car on the ground plane with scripted inputs and prints,
// per second of simulated time, its speed, gear, engine speed and tyre temperatures.
//
//   cardrive [seconds]     (default 60)
//
// The script: 2 s at rest, full throttle with automatic gears to 100 km/h, full braking to
// a stop, then a steady circle on 30% steering at rising speeds.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "physics/car.h"
#include "physics/physworld.h"
#include "physics/vec3.h"
#include "physics/wheel.h"
#include "zyndata/democar.h"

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

}  // namespace

int main(int argc, char** argv)
{
    // At most a day of simulated time: the step count (seconds x 100) stays far inside int.
    constexpr long kMaxSeconds = 86400;
    int seconds = 60;
    if (argc > 2) {
        std::fprintf(stderr, "usage: cardrive [seconds]   (1..%ld, default 60)\n", kMaxSeconds);
        return 2;
    }
    if (argc == 2) {
        char* end = nullptr;
        errno = 0;
        long value = std::strtol(argv[1], &end, 10);
        if (end == argv[1] || *end != 0 || errno != 0 || value < 1 || value > kMaxSeconds) {
            std::fprintf(stderr, "cardrive: bad number of seconds \"%s\"\n", argv[1]);
            std::fprintf(stderr, "usage: cardrive [seconds]   (1..%ld, default 60)\n", kMaxSeconds);
            return 2;
        }
        seconds = int(value);
    }
    static Car car;
    if (!BuildDemoCar(car)) {
        std::fprintf(stderr, "cardrive: could not build the demo car\n");
        return 1;
    }
    car.AutoGears = 8;
    car.AutoClutch = 1;
    car.ShiftCut = car.ShiftBlip = 1;
    static PhysList list;
    PhysListClearAll(list);
    PhysListSetCurrent(&list);
    PhysListPush(list, &car);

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
    return 0;
}
