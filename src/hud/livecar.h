// The live car diagram: a front view of one axle drawn from the car's suspension geometry,
// shown by the HUD and by the garage's suspension view.
#pragma once

struct Car;

// Draws the rear (rear 1) or front (0) axle of the car in the box from (x, y), w x h
// interface units.
void DrawLiveCarInfo(Car* car, int rear, float x, float y, float w, float h);
// The live car-information panels over the race (HudPanelMode 1).
void DrawLiveCarPanels(Car* car);
