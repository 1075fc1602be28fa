/*
 * Advances a caller-held state; from 0 it runs 1, 6, 31.
 */
#include "core/random.h"

int FrameRandom = 0;
int RaceRandom = 0;

int NextRandom(int* state)
{
    *state = (*state * 5 + 1) & 0xFFFF;
    return *state;
}
