// Drawing of the world's placed things that are not merged surfaces: the flat faces of cross
// sections (blended ones far to near through the alpha tree), the level instances of model
// objects (lit meshes built from their definition's model, or revolved from its round shape
// by the mesh builder), disturbed objects at their physics pose, and object instances (wind
// socks, vanes) turned to the wind with their first sub-object spinning. Fills the track's
// section, object and instance drawing tables.
//
// Positions are 16.16 metres, world z up; batch vertices are metres.
#pragma once

#include <cstdint>
#include <vector>

#include "render/litmesh.h"
#include "render/submesh.h"

class SectionEntity;
struct Material;

// The instance kind of an object tree (beside the far placeholder 0 and the lit mesh 2).
constexpr int MESH_INSTANCE_TREE = 1;

// An object tree of the definition's model (the shared instance of a definition, or an object
// instance's own), drawn through a placement relative to the camera.
struct ObjectTreeInstance : MeshInstance {
    int TypeId() const override { return MESH_INSTANCE_TREE; }
    void Release() override;
    // At the world origin (the tree's own placement only).
    void Draw(int arg) override;

    SubMeshObject object;
};

// One face of a cross section as the batch takes it: vertices in metres with texture
// coordinates and the lit colour, triangles already in the batch's corner order (clockwise
// seen from the side the face is lit from).
struct SectionFace {
    struct Vertex {
        float x, y, z, u, v;
        uint32_t colour;
    };
    Material* material = nullptr;
    float normal[3] = {0, 0, 0};  // the horizontal normal towards the seen side
    std::vector<Vertex> vertices;
    std::vector<int> triangles;  // three batch numbers a triangle
};

// The seen side's face: every point of the section, the triangles whose side mask holds side,
// lit from the material (average colour when textured, shade otherwise). False (nothing to
// draw) without points or triangles, for a side other than front or back, or when a triangle
// names a point past the section's (that triangle alone is left out).
bool BuildSectionFace(const SectionEntity& section, int side, SectionFace& face);

// Draws a blended section that the alpha tree hands back (its seen side, with the blending
// the caller set); outside that pass a blended section's face goes into the tree instead.
void DrawBlendedSection(SectionEntity& section);

// The rotation of a camera-relative draw: view rotation times the placement's rotation, and
// the placement's origin carried into view space (saturated).
FxTransform ViewPlacement(const FxMatrix& rotation, const FxVector& origin);

// Fills SectionRender, ObjectRender and InstanceRender. Called by InstallWorldDrawServices.
void InstallEntityDrawServices();
