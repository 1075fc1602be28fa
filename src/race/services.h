// Race screen services that the layers below call; the race screen defines them
// (racescreen/raceservices.h declares the rest).
//
// Declared so far: what the physics step calls.
#pragma once

#include "core/fixed.h"

// A track object was hit at the 16.16 point by something within radius metres of it.
void ReportObjectHit(const FxVector& point, float radius);
