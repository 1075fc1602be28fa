// Cameras and head tracking in the race.
#pragma once

// Starts the head tracker's data.
void StartTrackIR();
