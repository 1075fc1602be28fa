// Gear changes of a locally driven car: the shift buttons and the H-shifter, the automatic
// gearbox, and the engagement of a requested gear by gearbox kind (1 H-pattern, 2 motorbike,
// 3 sequential, 4 sequential with ignition cut, 5 paddle shift). The car step runs them once a
// step for cars with a player, right after the pit lane.
#pragma once

struct Car;

// Steps of the automatic gearbox's wait after a shift down and after a shift up.
inline constexpr int SHIFT_WAIT_DOWN = 20;
inline constexpr int SHIFT_WAIT_UP = 100;

// The gear the shift buttons ask for from gear (0 reverse, 1 neutral, 2 first ...): dir -1
// down, +1 up; speed in m/s (a motorbike takes second from first only when moving).
int ButtonGear(const Car& car, int gear, int dir);
// Reads the shift words and the H-shifter, runs the automatic gearbox and engages the
// requested gear when it can. Nothing until the car's rest check has run 100 steps.
void GearButtons(Car* car);
// The automatic gearbox's one decision: asks the shift decision at the larger of the engine
// speed and the speed the road implies, and requests the gear below or above.
void AutoShiftStep(Car* car);
// Carries the requested gear into the current gear, through neutral or with the shift aids
// as the gearbox kind needs; the request stays until the gear is in.
void ChangeGear(Car* car);
