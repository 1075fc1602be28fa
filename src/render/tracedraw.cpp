#include "render/tracedraw.h"

#include "physics/skids.h"
#include "physics/sparks.h"
#include "render/batch3d.h"

void TraceBatchToRenderer(const TraceBatch& batch, void*)
{
    BeginBatch3D(batch.material, 0, 0);
    int base = -1;
    for (int i = 0; i < batch.vertexCount; i++) {
        const TraceVertex& v = batch.vertices[i];
        int index = AddVertex3D(v.x, v.y, v.z, v.u, v.v, v.colour);
        if (i == 0)
            base = index;
    }
    for (int i = 0; i < batch.quadCount; i++) {
        const uint16_t* q = batch.quads[i];
        AddQuad3D(base + q[0], base + q[1], base + q[2], base + q[3]);
    }
    FlushBatch3D();
}

void SparksDraw(const SparkView& view, float dustLod)
{
    float saved[16];
    const float* current = CurrentViewTransform();
    for (int i = 0; i < 16; i++)
        saved[i] = current[i];
    ResetViewTransform();
    SparksDrawTo(view, dustLod, TraceBatchToRenderer, nullptr);
    SetViewTransform(saved);
}

void SkidMarksDraw(int from, int to)
{
    SkidMarksDrawTo(from, to, TraceBatchToRenderer, nullptr);
}
