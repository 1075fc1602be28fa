// Car drawing.
//
// Declared so far: the nearby-object lists that the physics collision pass fills for the
// car shadows, through the car graphics table (physics/cargraphics.h) that
// InstallCarGraphics (render/carpieces.h) fills.
#pragma once

struct Car;
class WorldEntity;

// Empties the car's two nearby-object lists.
void CarNearClear(Car* car);
// Appends the track body to the car's first nearby-object list (when it has room, lies low
// enough and is not excluded).
void CarNearAdd(Car* car, WorldEntity* body);
