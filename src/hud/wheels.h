// The wheel diagrams drawn per wheel of the viewed car: the tyre information panel (heat,
// loads, dirt, brake aid) and the suspension damage panel.
#pragma once

struct Car;

void DrawHudWheelInfo(float bottomY, const Car& car, int wheel, int gaugesShown, int pedalsWanted);
// Consumes the grown-this-step marks of the wheel's damage values (2 becomes 1).
void DrawHudWheels(float bottomY, Car& car, int wheel, int gaugesShown, int pedalsWanted);
