// The replay list screen.
#pragma once

// 1 when the replay screen exists and is not busy.
int ReplayScreenIdle();
