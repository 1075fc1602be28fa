// Stand-ins for services of sound and music that are not built yet. Each does the least that
// lets its callers run, as if no sound were playing; the issues that build the sound
// replace this file.
#include "sound/music.h"

void JukeboxEnable(int) {}
