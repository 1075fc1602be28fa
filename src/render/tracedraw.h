// Drawing of the traces the physics keeps: sparks (tyre smoke, dust puffs) and skid marks,
// built by the physics as batches of quads (physics/sparks.h, physics/skids.h) and sent
// here to the 3D immediate batch.
#pragma once

struct SparkView;
struct TraceBatch;
struct RibbonVertex;

// The sink that sends a finished batch to the 3D immediate batch.
void TraceBatchToRenderer(const TraceBatch& batch, void* context);
// The sparks, with the view transform set to identity for the batch (their vertices are in
// view space) and restored afterwards; dustLod as SparksDrawTo takes it.
void SparksDraw(const SparkView& view, float dustLod);
// The skid marks of the path nodes [from, to), as SkidMarksDrawTo selects them.
void SkidMarksDraw(int from, int to);
// A racing line's ribbon (a quad strip, two vertices a section, world metres), blended over
// the road without a texture.
void RacingLineDraw(const RibbonVertex* vertices, int count);
