// The car body models of a written data folder ("data\veh\<code>.vob") loaded and made the
// vehicle objects the car drawing takes, and freed again; and the drawing state the tests
// that draw cars start from.
#pragma once

#include <string>

#include "core/cartable.h"
#include "core/fixed.h"
#include "core/session.h"
#include "model/objectmodel.h"
#include "physics/cargraphics.h"
#include "render/carpieces.h"
#include "render/view.h"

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

// Car drawing on: the car graphics table installed (the previous one returned for the test
// to put back), the sine tables, graphics wanted, and the main view at the origin looking
// along -y, viewWidth across at 1 m, with a fixed sun and grey ground and sky.
inline CarGraphicsTable StartCarDrawing(float viewWidth)
{
    const CarGraphicsTable previous = CarGraphics;
    InstallCarGraphics();
    BuildTrigTables();
    GraphicsWanted = 1;
    const int32_t eye[3] = {0, 0, 0}, back[3] = {0, 65536, 0};
    const float sun[3] = {0.3f, 0.5f, 0.8f};
    InitViewRecord(eye, back, viewWidth, sun);
    SetViewColours(0x606060, 0xA0A0A0);
    return previous;
}
