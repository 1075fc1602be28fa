/*
 * Takes a car's aerodynamic parts and physics hull from its body model. The option index is
 * brought into range first, because the layer mask passed to the hull builder depends on it. An
 * accepted hull has its contact points copied as the undamaged shape; a refusal is logged and
 * returned as text.
 */
#include "physics/carbody.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/log.h"
#include "model/objectmodel.h"
#include "physics/car.h"
#include "physics/physhull.h"

// Layer 0 is bit 0 and option n is bit n + 1, so option 3 gives 1 | 16 = 17. The cap at 30 keeps
// the shift within 32 bits.
uint32_t CarLayerMask(const Car& car)
{
    const int option = car.Setup.optionIndex < 31 ? car.Setup.optionIndex : 30;
    return 1u | (1u << (option + 1));
}

const char* CarBodySetup(Car& car, const ObjectModel* body)
{
    if (!body)
        return ": No physics - No model";
    // The definition names sixteen options, 0..15.
    if (car.Setup.optionIndex >= 16)
        car.Setup.optionIndex = 0;

    // Aerodynamic parts: the marker sub-objects of kinds 6 to 9 at their positions.
    car.ModelPartCount = 0;
    for (const ObjectModel& sub : body->subObjects) {
        if (sub.kind < 6 || sub.kind > 9 || car.ModelPartCount >= CAR_MAX_MODEL_PARTS)
            continue;
        CarModelPart& part = car.ModelParts[car.ModelPartCount++];
        part.Kind = sub.kind;
        part.Pos = sub.position;
    }

    const char* message = BuildPhysicsHull(*body, car, 65536, CarLayerMask(car));
    if (std::strcmp(message, ": OK") == 0) {
        // The undamaged shape the repairs restore.
        delete[] car.UndamagedPoints;
        // The new hull may have another point count, so the array is made afresh; if that fails it
        // is null and the copy below does nothing.
        car.UndamagedPoints = new (std::nothrow) Vec3[car.PointCount > 0 ? car.PointCount : 1]();
        CarKeepUndamagedShape(car);
    } else {
        char line[96];
        std::snprintf(line, sizeof line, "%.4s%s", body->name, message);
        LogText(line);
    }
    return message;
}
