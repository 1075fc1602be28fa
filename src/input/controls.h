// Control settings that other subsystems read.
#pragma once

// The player works the clutch on a controller axis or button.
extern int ControlsClutchOption;
