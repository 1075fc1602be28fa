// Replay speed and position control.
#pragma once

// Set while a replay plays: the cars' own per-step packets are then the replay's.
extern int ReplayPlaying;
// Shows the current game speed.
void ReplayTimeScale();
