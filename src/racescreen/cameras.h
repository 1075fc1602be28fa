// Cameras and views of the race screen.
#pragma once

struct Car;
struct RaceScreenRec;

// 0, 1, 2 outside cameras; 3 the driver's views; 4 the custom view.
extern int ViewMode;

void SetViewedCar(RaceScreenRec& screen, Car* car);
void SetViewMode(RaceScreenRec& screen, int mode);
