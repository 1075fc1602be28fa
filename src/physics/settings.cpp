#include "physics/settings.h"

// The defaults of a fresh cfg.txt; ConfigDefaults sets them again.
int NoRubber = 1;
float DustLod = 1.0f;
int MpSpeedupOpt = 1;
