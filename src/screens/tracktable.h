// The chosen track of the session.
#pragma once

#include "core/tracktable.h"

// The chosen track: venue name ("Map Name "), configuration 1..12 ("Config ") and
// whether it is driven reversed ("Flip ").
extern char TrackMapName[32];
extern int TrackConfig;
extern int TrackReversed;
