// Cameras and views of the race screen.
#pragma once

struct Car;
struct RaceScreenRec;

// 0 follow camera, 1 high camera, 2 track (TV) cameras, 3 cockpit, 4 custom view.
extern int ViewMode;

void SetViewedCar(RaceScreenRec& screen, Car* car);
void SetViewMode(RaceScreenRec& screen, int mode);

// The host forces the cockpit view (host flag 0x100) and the mode is the follow camera or the
// custom view.
bool ViewModeForbidden(int mode);
// The view a driver starts in: 3, or 4 with "Driver Pos View " set, unless the host forces the
// cockpit view.
int DefaultViewModeValue();
// Switches the race screen to the default view.
void DefaultViewMode();
// The V key: the next view mode (the previous one going backwards), stepping over the modes the
// host forbids on the own car.
void ViewModeNext(RaceScreenRec& screen, int backwards);
// Outside programs and commands: modes above 4 are ignored; on the own car a mode the host
// forbids becomes the cockpit view. Nothing without a race screen.
void SetViewModeChecked(int mode);
// With a race screen, a race record and a car: the car becomes the viewed car.
void ViewCarChecked(Car* car);
