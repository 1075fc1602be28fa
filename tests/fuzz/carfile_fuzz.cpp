// Feeds arbitrary bytes to the object model reader (as a vehicle object and as the rim
// embedded in a car definition), builds the physics hull of what it accepts, and to the car
// definition parser, the car state record unpacker and its checks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/datafile.h"
#include "model/objectmodel.h"
#include "physics/carfile.h"
#include "physics/physhull.h"
#include "physics/physobj.h"
#include "physics/remote.h"

namespace {
struct PlainObject : PhysObj {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DataFile f;
    int version = 0;
    SetMemoryImage(f, data, size, &version);
    ObjectModel model;
    ObjectModelInit(&model);
    std::string error;
    if (ObjectModelRead(&model, f, version & 0xFF, 1, (version >> 8) & 3, 1, "ES", &error)) {
        PlainObject obj;
        BuildPhysicsHull(model, obj, 65536, ~0u);
        FxVector centre;
        int32_t radius;
        HullBounds(model, centre, radius);
        ObjectModelMirror(&model);
        ObjectModelFinish(&model);
        if (ObjectModelRevolve(&model, 1 + (size & 7)))
            ObjectModelUnrevolve(&model, 1 + (size & 7));
    }

    SetMemoryImage(f, data, size, &version);
    CarDefinition def;
    // An accepted full definition carries only values the car model can take.
    if (ReadCarDefinitionRecord(def, f, CAR_FILE_VERSION, (size & 1) != 0, &error) && !(size & 1)) {
        const EngineRecord& e = def.engine;
        if (def.wheelPos.size() < 2 || !(e.Displacement >= 1.0f && e.Displacement <= 20000.0f) ||
            !(e.RevLimit >= 10.0f && e.RevLimit <= 3000.0f) ||
            !(def.extraMass >= 0.0f && def.extraMass <= 100000.0f) ||
            !(def.axleDefs[0].TyreWidth > 0.0f && def.axleDefs[1].RimRadius > 0.0f))
            __builtin_trap();
    }

    if (size >= CAR_STATE_BYTES) {
        CarStateRecord r;
        CarStateUnpack(r, data);
        CarStateValuesValid(r, &error);
    }
    return 0;
}
