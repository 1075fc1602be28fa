// Stand-ins for services of the input subsystem that is not built yet. Each does the least
// that lets its callers run; the issue that builds input replaces this file.
#include "input/controls.h"

int ControlsClutchOption = 0;

#include "input/bindings.h"
#include "input/controllers.h"

int InitControllers()
{
    return 0;
}

int InitForceFeedback()
{
    return 0;
}

void ReleaseControllers() {}
void SaveCalibration() {}
void ResetAxes(int) {}
void SetDefaultKeys() {}
void LoadControls() {}
void SaveControls() {}

void PollControls(int) {}
int IsControlPressed(int)
{
    return 0;
}
void SetSteerForce(float) {}
void FfWatchdog() {}
