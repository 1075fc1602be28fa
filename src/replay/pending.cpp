// Stand-ins for the replay services that are not built yet; the replay issues replace this
// file.
#include "replay/mpreplay.h"

int MprPlaybackOn = 0;
