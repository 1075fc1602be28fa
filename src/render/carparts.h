// The car's moving interior drawn with it: the steering wheel turned by the steering, the
// interior parts, the parts that follow the cockpit view's seat, the driver figure posed for
// the steering with head movement and helmet, and up to four further figures; the part
// animations that pose them.
#pragma once

#include <cstdint>

#include "core/fixed.h"

struct Car;

// The parts-and-driver stage of CarDraw. near: force display on, or the car near enough for
// its small parts; seatOffset 16.16 body space.
void DrawCarParts(Car& car, int kind, int lit, int32_t lodDist, int near,
                  const FxVector& seatOffset);
// Keeps the car's part animations current (once per drawn frame); frees them while no driver
// model is loaded.
void UpdatePartAnims(Car& car);
void FreePartAnims(Car& car);
