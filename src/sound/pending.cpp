// Stand-ins for services of the sound subsystem that is not built yet. Each does the least
// that lets its callers run; the issue that builds sound replaces this file.
#include "sound/volume.h"

void SetMusicVolume() {}
void SetSoundVolume() {}
void SetCarVolume() {}
