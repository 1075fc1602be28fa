// Replay state that other subsystems read.
#pragma once

#include "core/session.h"  // MprPlaybackOn
