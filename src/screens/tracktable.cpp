// The chosen track of the session.
#include "screens/tracktable.h"

char TrackMapName[32] = "";
int TrackConfig = 1;
int TrackReversed = 0;
