// Stand-ins for services of the renderer that is not built yet. Each does the least that
// lets its callers run, as if nothing were drawn; the issues that build the renderer
// replace this file.
#include "render/cardraw.h"

void CarNearClear(Car*) {}
void CarNearAdd(Car*, WorldEntity*) {}

#include "render/batch3d.h"

namespace {
int batchVertices = 0;
float viewTransform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}  // namespace

void BeginBatch3D(Material*, int, int) { batchVertices = 0; }
int AddVertex3D(float, float, float, float, float, uint32_t) { return batchVertices++; }
void AddQuad3D(int, int, int, int) {}
void FlushBatch3D() { batchVertices = 0; }
void ResetViewTransform() {}
void SetViewTransform(const float matrix[16])
{
    for (int i = 0; i < 16; i++)
        viewTransform[i] = matrix[i];
}
const float* CurrentViewTransform() { return viewTransform; }
