// The general 3D immediate batch: vertices and quads given in view space (the caller sets
// the view transform to identity), drawn with one material.
//
// Declared so far: what the sparks and skid marks draw with.
#pragma once

#include <cstdint>

struct Material;

// Starts the batch with the material (null: the default material); the expected counts may
// be 0.
void BeginBatch3D(Material* material, int vertices, int triangles);
// Position in metres, texture coordinates, colour with alpha in the top byte. Returns the
// vertex's index within the batch.
int AddVertex3D(float x, float y, float z, float u, float v, uint32_t colour);
// The triangles (a, b, c) and (c, d, a).
void AddQuad3D(int a, int b, int c, int d);
// Uploads and draws the batch.
void FlushBatch3D();
// The device's view transform (row-vector 4x4, translation in the fourth row); the renderer
// keeps a copy of the last one set.
void ResetViewTransform();
void SetViewTransform(const float matrix[16]);
const float* CurrentViewTransform();
// The device viewport in pixels.
void SetViewportRect(int x, int y, int width, int height);
