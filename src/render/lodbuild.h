// One level of detail of an object model turned into a lit mesh: vertices shared within a
// smoothing group and part, smooth normals weighted by the corner angles, planar texture
// coordinates from the surfaces, one group per bound material, sub-objects merged in.
//
// Units: model positions 16.16 metres; scales 16.16 factors; angles 16-bit.
#pragma once

#include <cstdint>
#include <vector>

#include "core/fixed.h"

struct ObjectModel;
struct ModelSurface;
struct ModelMaterial;
struct LitMesh;
struct SubMeshObject;

// Limits of the build scratch: triangles are added only while the counts are at most these,
// so one triangle (three new vertices at most) always fits; later ones are dropped.
constexpr int LOD_BUILD_MAX_TRIANGLES = 16382;
constexpr int LOD_BUILD_MAX_VERTICES = 16378;

// Texture coordinates of a point (model space, x already negated for a twin) on a surface:
// the surface's projection, its rotation about the centre of its ranges, the ranges scaled
// into the material's scale and offset (bytes / 64), then the material's orientation. A
// marked surface maps twin points with u negated when they lie across 0 from its u centre.
void SurfaceTexCoords(const FxVector& position, const ModelSurface& surface,
                      const ModelMaterial& material, float* u, float* v);

// Fills the lit mesh (emptied first) with the level: positions through transform, normals
// through matrix, colours lit from the current view. Sub-objects (and their mirror twins) are
// merged in, each through its own placement. Only materials already bound are built. Gives
// the number of groups; a level at or past the model's count builds nothing.
int ObjectModelBuildLod(ObjectModel& model, LitMesh& mesh, const FxTransform& transform,
                        const FxMatrix& matrix, int lod, int row);

// Appends the child's groups to the parent: a material the parent has already grows that
// group (the child's vertices and triangles inserted after the group's own, its triangles'
// numbers moved past the group's vertices); a new one is appended. Group-relative triangle
// numbers keep every other group as it was.
void MergeLitMesh(LitMesh& parent, const LitMesh& child);

// Where a built object sat in its parent: 16.16 metres, then the two tilts and the heading
// sign-extended from 16 bits.
struct ModelPlacement {
    int32_t x, y, z;
    int32_t angleX, angleY, heading;
};

// Binds a sub-object's materials before it is built (worldObject, carLike, plate page,
// layer mask); the texture binding sets it. Null builds sub-objects with what they hold.
extern int (*ObjectModelBinder)(ObjectModel& model, int worldObject, int carLike, int plateIndex,
                                uint32_t layerMask);

// A build against bones: a point's bone byte indexes the entries, each naming the transform
// its vertices follow and whether the transform after that one carries the mirror twin.
struct SkeletonEntry {
    uint8_t transform = 0;
    uint8_t twinNext = 0;
};
struct ModelSkeleton {
    const SkeletonEntry* entries = nullptr;
    int entryCount = 0;
    const FxTransform* transforms = nullptr;
    int transformCount = 0;
};

// Fills an initialised object with one level: its placement from the model, the distance band
// from the model's LOD distances, vertices scaled by xScale along x and yzScale across (16.16),
// triangles of the layers in layerMask, one batch per run of a bound material. With children
// each sub-object (a twin one mirrored first, then as stored) becomes a child built the same
// way (children 2: bound as car-like). Placements, when given, receive each model's place in
// build order. With a skeleton the vertices are stored in their bone's frame, unscaled, with
// the bone's transform number (a triangle naming a bone or transform the skeleton lacks is
// left out), for the bone draw. Gives the bounding radius.
int32_t ObjectModelInstantiate(ObjectModel& model, SubMeshObject& object,
                               std::vector<ModelPlacement>* placements, int lod, int children,
                               int row, int32_t xScale, int32_t yzScale, uint32_t layerMask,
                               const ModelSkeleton* skeleton = nullptr);
