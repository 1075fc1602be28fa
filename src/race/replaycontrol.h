// Replay speed and position control.
#pragma once

// Shows the current game speed.
void ReplayTimeScale();
