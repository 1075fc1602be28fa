// The car body models of a written data folder ("data\veh\<code>.vob") loaded and made the
// vehicle objects the car drawing takes, and freed again; for the tests that draw cars.
#pragma once

#include <string>

#include "core/cartable.h"
#include "model/objectmodel.h"
#include "render/carpieces.h"

struct CarBodies {
    ObjectModel bodies[VEHICLE_OBJECT_COUNT];

    // The index of the first body that did not load, -1 when all did.
    int Load()
    {
        for (int i = 0; i < VEHICLE_OBJECT_COUNT; i++) {
            ObjectModelInit(&bodies[i]);
            const std::string vob =
                std::string("data\\veh\\") + VehicleObjectTable[i].code + ".vob";
            if (ObjectModelLoad(&bodies[i], vob.c_str(), 1, VehicleObjectTable[i].code) != 1)
                return i;
            SetVehicleObject(i, &bodies[i]);
        }
        return -1;
    }
    void Free()
    {
        for (int i = 0; i < VEHICLE_OBJECT_COUNT; i++) {
            SetVehicleObject(i, nullptr);
            ObjectModelFree(&bodies[i]);
        }
    }
};
