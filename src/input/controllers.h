// Game controllers, calibration and force feedback.
#pragma once

// Finds the game controllers and loads the calibration; 0 on success.
int InitControllers();
// Creates the force-feedback devices and effects; 0 on success.
int InitForceFeedback();
// Releases every controller and effect.
void ReleaseControllers();
// Writes the axis calibration file.
void SaveCalibration();
// Resets every axis record, and the axis ids unless keepIds.
void ResetAxes(int keepIds);

// The race's use of the controllers.
void PollControls(int keysLive);
int IsControlPressed(int function);  // control functions: 10 left view, 11 right, 12 rear
void SetSteerForce(float force);     // -1..1
void FfWatchdog();
