// The physical pieces a car takes from its body model (the vehicle object): the aerodynamic
// parts marked in the model and the physics hull of its lowest level of detail, whose contact
// points are kept as the undamaged shape that repairs restore. Built whether graphics are on
// or not; the drawable pieces are the renderer's (physics/cargraphics.h).
#pragma once

#include <cstdint>

struct Car;
struct ObjectModel;

// The option layers of the car's setup: the body (layer 0) and the selected option's layer.
uint32_t CarLayerMask(const Car& car);

// Takes the aerodynamic parts from the model's marker sub-objects (kinds 6 to 9) and the
// hull from its lowest level of detail. A model the hull cannot be made from leaves the old
// hull and logs why. Returns the hull message (": OK" or the refusal); ": No physics - No
// model" without a body.
const char* CarBodySetup(Car& car, const ObjectModel* body);
