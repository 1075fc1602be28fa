// The local player's controls turned into the own car's control words each step.
#pragma once

struct RaceScreenRec;

// remaining: the steps due in this frame including this one.
void ReadPlayerControls(RaceScreenRec& screen, int remaining);
