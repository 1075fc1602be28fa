// Cockpit views.
#pragma once

// Writes the cockpit views of the current car when they changed.
void SaveCockpitViews();
