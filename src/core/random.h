// The program's two 16-bit random generators, x = 5x + 1 mod 65536. FrameRandom advances at
// the top of every frame and whenever a user draws from it; RaceRandom only where the race
// draws (wind, gusts, start delay, crowds, figure variants) and is seeded by the race, so
// every machine of a session draws the same values.
#pragma once

extern int FrameRandom;
extern int RaceRandom;

// Advances the state and returns the new value (0..65535).
int NextRandom(int* state);
