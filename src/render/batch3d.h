// The general 3D immediate batch and the view transform its callers set; the pools
// themselves are declared in render/batch.h.
#pragma once

#include <cstdint>

#include "render/batch.h"

// The device's view transform (row-vector 4x4, translation in the fourth row); the renderer
// keeps a copy of the last one set.
void ResetViewTransform();
void SetViewTransform(const float matrix[16]);
const float* CurrentViewTransform();
// The device viewport in pixels.
void SetViewportRect(int x, int y, int width, int height);
