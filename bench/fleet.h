// A fleet of demo touring cars on the ground plane (no track world) for the car-step
// measurements: 60 m apart on a grid of eight columns (their circles never meet), on part
// throttle either straight ahead or each on its own circle (the steered wheels then take
// their Ackermann angles every sub-step), driven for 3 s to a steady state on construction.
#pragma once

#include <memory>

#include "physics/car.h"
#include "physics/physworld.h"
#include "zyndata/democar.h"

struct Fleet {
    PhysList list;
    std::unique_ptr<Car[]> cars;
    std::unique_ptr<DemoGearbox[]> boxes;
    int count;
    float steer;

    Fleet(int n, bool circles)
        : cars(new Car[n]), boxes(new DemoGearbox[n]), count(n), steer(circles ? 0.25f : 0.0f)
    {
        PhysListClearAll(list);
        PhysListSetCurrent(&list);
        for (int i = 0; i < count; ++i) {
            BuildDemoCar(cars[i], 60.0f * static_cast<float>(i % 8),
                         60.0f * static_cast<float>(i / 8), 0.0f);
            cars[i].AutoClutch = cars[i].ShiftCut = cars[i].ShiftBlip = 1;
            PhysListPush(list, &cars[i]);
        }
        for (int s = 0; s < 300; ++s)
            Step();
    }
    ~Fleet() { PhysListClearCurrent(); }

    // One physics world step: 0.01 s for every car.
    void Step()
    {
        for (int i = 0; i < count; ++i) {
            DemoSetInputs(cars[i], 0.4f, 0.0f, steer);
            DemoGearboxStep(cars[i], boxes[i]);
        }
        PhysWorldStep(list, 1);
    }
};
