// Stand-ins for services of the input subsystem that is not built yet. Each does the least
// that lets its callers run; the issue that builds input replaces this file.
#include "input/controls.h"

int ControlsClutchOption = 0;

#include "input/bindings.h"
#include "input/controllers.h"
#include "input/headtrack.h"

int HeadTrackRunning = 0;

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
void TrackIrStart() {}
void TrackIrStop() {}

void PollControls(int) {}
int IsControlPressed(int)
{
    return 0;
}
void SetSteerForce(float) {}
void FfWatchdog() {}
