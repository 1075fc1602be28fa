// Car drawing.
//
// Declared so far: the nearby-object lists that the physics collision pass fills for the
// car shadows, through the car graphics table (physics/cargraphics.h) that
// InstallCarGraphics (render/carpieces.h) fills; and the car's shadow requests and casters
// that the race scene's caster choice reads and fills.
#pragma once

struct Car;
class WorldEntity;

// Empties the car's two nearby-object lists.
void CarNearClear(Car* car);
// Appends the track body to the car's first nearby-object list (when it has room, lies low
// enough and is not excluded).
void CarNearAdd(Car* car, WorldEntity* body);

// The two shadows the car's last draw asked for: along the sun, and straight below it.
struct CarShadowRequest {
    int sun = 0;
    int ground = 0;
};
CarShadowRequest CarShadowRequests(const Car& car);
// Fills shadow caster index (0..31) for the car: ground 0 its sun shadow, 1 its ground
// shadow; tag 1 fits the tile to every vertex of its parts.
void SetCarShadowCaster(Car* car, int index, int ground, int tag);
