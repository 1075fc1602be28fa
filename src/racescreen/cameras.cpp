#include "racescreen/cameras.h"

#include "race/racerecord.h"
#include "race/session.h"
#include "racescreen/racescreen.h"
#include "racescreen/racestart.h"

namespace {

// Host flag: the host forces the cockpit view (no follow camera, no custom view).
constexpr uint32_t kHostForcesCockpit = 0x100;

}  // namespace

bool ViewModeForbidden(int mode)
{
    return (RaceHostFlags & kHostForcesCockpit) && (mode == 0 || mode == 4);
}

int DefaultViewModeValue()
{
    if ((RaceHostFlags & kHostForcesCockpit) || !RaceOptions.DriverPosView)
        return 3;
    return 4;
}

void DefaultViewMode()
{
    if (RaceScreen)
        SetViewMode(*RaceScreen, DefaultViewModeValue());
}

void ViewModeNext(RaceScreenRec& screen, int backwards)
{
    int mode = backwards ? (ViewMode == 0 ? 4 : ViewMode - 1) : (ViewMode + 1) % 5;
    if (screen.OwnCar && screen.ViewedCar == screen.OwnCar && ViewModeForbidden(mode))
        mode = backwards ? 3 : 1;
    SetViewMode(screen, mode);
}

void SetViewModeChecked(int mode)
{
    if (!RaceScreen || mode < 0 || mode > 4)
        return;
    RaceScreenRec& screen = *RaceScreen;
    if (screen.OwnCar && screen.ViewedCar == screen.OwnCar && ViewModeForbidden(mode))
        mode = 3;
    SetViewMode(screen, mode);
}

void ViewCarChecked(Car* car)
{
    if (RaceScreen && CurrentRace && car)
        SetViewedCar(*RaceScreen, car);
}
