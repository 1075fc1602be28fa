// The control flags of the player's car description, from the driver profile and the control
// settings.
#pragma once

#include "core/profile.h"

// Control-flag bits of a player's car description.
inline constexpr int CONTROL_FLAG_HELP_H = 0x10;  // H-pattern shifted through the gate
inline constexpr int CONTROL_FLAG_BRAKE_HELP = 0x40;
inline constexpr int CONTROL_FLAG_AUTO_CLUTCH = 0x80;
inline constexpr int CONTROL_FLAG_AUTO = 0x8;
inline constexpr int CONTROL_FLAG_SHIFT_HELP = 0x200;
inline constexpr int CONTROL_FLAG_DRIVER_POS = 0x2000;

// The 16-bit control-flag word for a car of the given gearbox kind (app/cartable.h).
int PlayerControlFlags(int gearboxKind);
