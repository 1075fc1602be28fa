// The garage screen.
#pragma once

struct Screen;

// The garage; firstStart 1 for the first-start sequence (no car, join or setup-page buttons,
// the configuration not saved on close). Returned for the caller to attach.
Screen* GarageNew(Screen* parent, int firstStart);

// Reads the setup and colour lists again (a setup file was handed over).
void GarageRefreshLists();
