// Placement and reset of a car: PlaceCar puts a car on the ground; ResetCarState and
// RepairCar bring its mechanics back to their start-of-session state (the race resets its
// own record of the car: race/carrace.h).
#pragma once

struct Car;

// Resets the car's motion and control state, places it on the ground below its position
// (heading in radians about z) and, with settle, settles it in three passes.
void PlaceCar(Car& car, float heading, bool settle, bool fullHeight);
void ResetCarState(Car& car);
// Undoes damage: dents, contact points, optionally engine and clutch wear; wheels worn past
// the percentage are set up again.
void RepairCar(Car& car, int wearPercent, bool resetEngine);
void ClearAeroSums(Car& car);
void ClearCarLights(Car& car);
void ClearSteering(Car& car);
void FreeCarDefinitionLists(Car& car);
