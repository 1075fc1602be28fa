// The garage screen.
#pragma once

struct Screen;

// The garage; firstStart 1 for the first-start sequence (no car, join or setup-page buttons,
// the configuration not saved on close). Returned for the caller to attach.
Screen* GarageNew(Screen* parent, int firstStart);

// The car selection's choice: the display name becomes the driver profile's selected car,
// which the garage loads next, and the configuration is saved.
void GarageCarChosen(const char* name);

// Reads the setup and colour lists again (a setup file was handed over).
void GarageRefreshLists();
