// The garage screen.
#pragma once

// Reads the setup and colour lists again (a setup file was handed over).
void GarageRefreshLists();
