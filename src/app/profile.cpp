/*
 * Packs the driver profile's shift, clutch and brake help choices and the driver-view setting into
 * one flag word, without changing any setting.
 */
#include "app/profile.h"

#include "core/cartable.h"
#include "core/settings.h"
#include "input/controls.h"

int PlayerControlFlags(int gearboxKind)
{
    const PlayerOptions& p = Player;
    int flags = Cfg.driverPosView ? CONTROL_FLAG_DRIVER_POS : 0;
    bool automatic = Cfg.controlType == 1 ? p.gearShiftMode == 0 : p.autoGearShift != 0;
    if (automatic) {
        flags |= CONTROL_FLAG_SHIFT_HELP | CONTROL_FLAG_AUTO;
    } else {
        int help = 0;
        if (gearboxKind == GEARBOX_H_PATTERN) {
            // Mode 0 was already taken as automatic, so under control type 1 only mode 1 falls
            // through to helpHSequential.
            if (Cfg.controlType == 1 && p.gearShiftMode > 1) {
                flags |= CONTROL_FLAG_HELP_H;
                help = p.helpH;
            } else {
                help = p.helpHSequential;
            }
        } else if (gearboxKind >= 2 && gearboxKind <= 4) {
            help = p.helpSequential;
        } else {
            flags |= CONTROL_FLAG_SHIFT_HELP;
        }
        if (help)
            flags |= CONTROL_FLAG_SHIFT_HELP;
    }
    // Must follow the gear choice: automatic, or a gearbox kind outside the H-pattern and 2 to 4,
    // has already set shift help, which keeps this bit off.
    if (!(flags & CONTROL_FLAG_SHIFT_HELP) && Cfg.controlType != 0 && !ControlsClutchOption)
        flags |= CONTROL_FLAG_AUTO_CLUTCH;
    if (p.brakeHelp[Cfg.controlType == 1 ? 1 : 0])
        flags |= CONTROL_FLAG_BRAKE_HELP;
    return flags;
}
