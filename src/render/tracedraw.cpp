/*
 * Sends sparks, skid marks and the racing line to the 3D immediate batch. The physics code builds
 * sparks and skid marks and passes each finished batch to TraceBatchToRenderer, while the racing
 * line is turned into quads here.
 */
#include "render/tracedraw.h"

#include "physics/skids.h"
#include "physics/sparks.h"
#include "race/racingline.h"
#include "render/batch.h"
#include "render/batch3d.h"
#include "render/sharedtextures.h"
#include "render/statecache.h"
#include "render/view.h"

void TraceBatchToRenderer(const TraceBatch& batch, void*)
{
    BeginBatch3D(batch.material, 0, 0);
    // Quad indices count from the batch's own first vertex, so they are shifted by the index that
    // vertex got in the pool: with base 100, index 3 becomes 103.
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
    // This points at the live matrix, which ResetViewTransform overwrites, so the values must be
    // copied first.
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

void RacingLineDraw(const RibbonVertex* vertices, int count)
{
    if (!vertices || count < 4)
        return;
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    // Seen from above or, on a banked turn, from the side below it: both faces.
    SetRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
    ResetWorldTransform();
    BeginBatch3D(SharedPlainMaterial(PLAIN_WHITE));
    // Each step moves on by one section of two vertices, so six vertices give two quads, 0..3 and
    // 2..5. An odd last vertex is left out.
    for (int i = 0; i + 3 < count; i += 2) {
        int v[4];
        for (int j = 0; j < 4; ++j) {
            const RibbonVertex& r = vertices[i + j];
            // A few centimetres up, so that the road under it never hides it.
            v[j] = AddVertex3D(r.X, r.Y, r.Z + 0.04f, 0.0f, 0.0f, r.Colour);
        }
        // The last two are swapped to go round the quad's edge instead of crossing it.
        AddQuad3D(v[0], v[1], v[3], v[2]);
    }
    FlushBatch3D();
    SetRenderStateCached(D3DRS_CULLMODE, D3DCULL_CCW);
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
}
