#include "render/entitydraw.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "model/objectmodel.h"
#include "render/batch.h"
#include "render/colour.h"
#include "render/lodbuild.h"
#include "render/materials.h"
#include "render/modeltextures.h"
#include "render/rendermodel.h"
#include "render/view.h"
#include "render/worlddraw.h"
#include "track/instance.h"
#include "track/material.h"
#include "track/objectdef.h"
#include "track/section.h"
#include "track/world.h"

namespace {

constexpr uint32_t ALL_LAYERS = 0xFFFFFFFFu;
constexpr int32_t UNIT_SCALE = 65536;

FxTransform CameraView()
{
    FxTransform t;
    t.m = ViewMatrixFx.rotation;
    t.origin = WorldToView({0, 0, 0});
    return t;
}

Material* Drawable(Material* m)
{
    return m && !IsNoGraphicsMaterial(m) ? m : DefaultMaterial;
}

// Level 0 of the model as an object tree at the scale (16.16 factor); sub-objects become its
// children. Null when nothing could be built.
ObjectTreeInstance* InstantiateTree(ObjectModel* model, int32_t scale)
{
    if (!model)
        return nullptr;
    auto* tree = new ObjectTreeInstance;
    tree->object.Init();
    ObjectModelPrepare(*model, 1, 0, 0, ALL_LAYERS);
    ObjectModelInstantiate(*model, tree->object, nullptr, 0, 1, 0, scale, scale, ALL_LAYERS);
    return tree;
}

ObjectTreeInstance* AsTree(MeshInstance* instance)
{
    if (!instance || instance->TypeId() != MESH_INSTANCE_TREE)
        return nullptr;
    return static_cast<ObjectTreeInstance*>(instance);
}

// Sections.
void DrawSectionFace(const SectionEntity& section, int side)
{
    SectionFace face;
    if (!BuildSectionFace(section, side, face) || face.triangles.empty() || !CurrentView)
        return;
    // A face has at most 255 points and 255 triangles: one batch takes it.
    BeginBatch3D(face.material, int(face.vertices.size()), int(face.triangles.size() / 3));
    for (const SectionFace::Vertex& v : face.vertices)
        AddVertex3D(v.x, v.y, v.z, v.u, v.v, v.colour);
    for (size_t t = 0; t + 2 < face.triangles.size(); t += 3)
        AddTriangle3D(face.triangles[t], face.triangles[t + 1], face.triangles[t + 2]);
    FlushBatch3D();
}

// Model objects.
MeshInstance* ObjectInstantiateModel(ObjectModel* model, int32_t scale)
{
    return InstantiateTree(model, scale);
}

// The transparency of a built level follows the model's textures: a bound material on a
// blended texture makes the object transparent, one on an alpha-tested texture marks it.
void ModelAlphaModes(const ObjectModel& model, int* transparent, int* alphaTested)
{
    for (const ModelMaterial& m : model.materials) {
        if (m.texture >= model.textures.size())
            continue;
        const int mode = TextureAlphaMode(model.textures[m.texture]);
        if (mode >= 2 && transparent)
            *transparent = 1;
        if (mode == 1 && alphaTested)
            *alphaTested = 1;
    }
}

MeshInstance* ObjectBuildLevel(const ObjectDef& def, const FxMatrix& rotation,
                               const FxVector& origin, int level, int, int mode,
                               const MeshLightLevel*, float, int* transparent, int* alphaTested)
{
    if (transparent)
        *transparent = 0;
    if (alphaTested)
        *alphaTested = 0;
    // Round shapes have no builder here yet: they draw nothing rather than a wrong shape.
    if (def.ObjKind != OBJ_KIND_MODEL || !def.Model || mode != 0 || !CurrentView)
        return nullptr;
    ObjectModel& model = *def.Model;
    ObjectModelPrepare(model, 1, 0, 0, ALL_LAYERS);
    auto* mesh = new LitMesh;
    const FxTransform transform{rotation, origin};
    // Normals go through the rotation alone: the placement's rotation carries the scale.
    FxMatrix normals = rotation;
    const double scale = double(def.Scale);
    if (std::isfinite(scale) && std::fabs(scale) > 1e-6)
        for (auto& row : normals.m)
            for (int32_t& e : row)
                e = int32_t(std::clamp(std::lround(double(e) / scale), -65536L, 65536L));
    ObjectModelBuildLod(model, *mesh, transform, normals, level, 0);
    for (const LitGroup& g : mesh->groups)
        if ((g.flags & OBJECT_BATCH_BLENDED) && transparent)
            *transparent = 1;
    ModelAlphaModes(model, nullptr, alphaTested);
    return mesh;
}

void ObjectSetInstanceBand(MeshInstance* instance, int32_t nearDistance, int32_t farDistance)
{
    if (!instance)
        return;
    instance->nearDistance = nearDistance;
    instance->farDistance = farDistance;
}

void ObjectDrawMoved(MeshInstance* instance, const Matrix3& orient, const FxVector& origin)
{
    ObjectTreeInstance* tree = AsTree(instance);
    if (!tree || !CurrentView)
        return;
    FxMatrix rotation;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            const float e = orient.m[r][c];
            rotation.m[r][c] =
                std::isfinite(e) ? int32_t(std::lround(std::clamp(e, -2.0f, 2.0f) * 65536.0f)) : 0;
        }
    tree->object.Draw(1, ViewPlacement(rotation, origin), nullptr);
}

// Object instances.
MeshInstance* InstanceInstantiate(ObjectModel* model)
{
    return InstantiateTree(model, UNIT_SCALE);
}

void InstanceDraw(MeshInstance* instance, const FxTransform& transform, const FxMatrix* subRotation)
{
    ObjectTreeInstance* tree = AsTree(instance);
    if (!tree || !CurrentView)
        return;
    if (subRotation && !tree->object.children.empty() && tree->object.children[0])
        tree->object.children[0]->local.m = *subRotation;
    tree->object.Draw(1, ViewPlacement(transform.m, transform.origin), nullptr);
}

}  // namespace

void ObjectTreeInstance::Release()
{
    FreeObjectTree(object);
    object.children.clear();
    nearDistance = 0;
    farDistance = -1;
}

void ObjectTreeInstance::Draw(int)
{
    if (CurrentView)
        object.Draw(1, CameraView(), nullptr);
}

FxTransform ViewPlacement(const FxMatrix& rotation, const FxVector& origin)
{
    FxTransform t;
    FxMatrixMultiply(ViewMatrixFx.rotation, rotation, t.m);
    t.origin = WorldToView(origin);
    return t;
}

bool BuildSectionFace(const SectionEntity& s, int side, SectionFace& face)
{
    face = SectionFace{};
    if (!s.Points || s.PointCount == 0 || !s.Triangles || s.TriangleCount == 0 ||
        (side != SECTION_FRONT && side != SECTION_BACK))
        return false;
    const World* w = TrackWorld;
    const WorldMaterial* wm = nullptr;
    if (w && s.MaterialIndex < w->Materials.Materials.size())
        wm = &w->Materials.Materials[s.MaterialIndex];
    const bool textured = (s.SectionFlags & SECTION_TEXTURED) && wm;
    face.material = textured ? Drawable(wm->RenderMaterial) : DefaultMaterial;

    // The colour: the average colour under a texture, the shade (tint times average) plain;
    // the flag byte's bit 0 leaves it unlit.
    ColourRecord colour{255, 255, 255, 0};
    if (wm) {
        const uint8_t* c = textured ? wm->AvgColour : wm->Shade;
        SetRgb(colour, c[0], c[1], c[2]);
        colour.flags = wm->Shade[3] & COLOUR_UNLIT;
    }
    const float sh = std::sin(s.Heading), ch = std::cos(s.Heading);
    const float sign = side == SECTION_FRONT ? 1.0f : -1.0f;
    face.normal[0] = -sh * sign;
    face.normal[1] = ch * sign;
    const FxVector fxNormal{FxFromFloat(face.normal[0]), FxFromFloat(face.normal[1]), 0};

    LitVertexRecord lit{};
    lit.normal[0] = face.normal[0];
    lit.normal[1] = face.normal[1];
    if (CurrentView)
        LightVertices(lit, colour, fxNormal, 0);
    else
        lit.litColour = PackColour(colour.r, colour.g, colour.b);

    const double x0 = double(s.X) / 65536.0, y0 = double(s.Y) / 65536.0;
    for (int i = 0; i < s.PointCount; i++) {
        const SectionPoint& p = s.Points[i];
        const double l = double(p.Lateral) / 65536.0;
        SectionFace::Vertex v;
        v.x = float(x0 + l * ch);
        v.y = float(y0 + l * sh);
        v.z = float(double(p.PointHeight) / 65536.0);
        v.u = textured ? float(p.TexU) / 65535.0f : 0.0f;
        v.v = textured ? float(p.TexV) / 65535.0f : 0.0f;
        v.colour = lit.litColour;
        face.vertices.push_back(v);
    }
    for (int t = 0; t < s.TriangleCount; t++) {
        const SectionTriangle& tri = s.Triangles[t];
        if (!(tri.SideMask & side))
            continue;
        if (tri.Corner[0] >= s.PointCount || tri.Corner[1] >= s.PointCount ||
            tri.Corner[2] >= s.PointCount)
            continue;
        const SectionFace::Vertex& a = face.vertices[tri.Corner[0]];
        const SectionFace::Vertex& b = face.vertices[tri.Corner[1]];
        const SectionFace::Vertex& c = face.vertices[tri.Corner[2]];
        // Counter-clockwise seen from the lit side is (a, b, c) when the corners' normal points
        // that way; the batch takes the lit meshes' order, the reverse of it.
        const double e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
        const double e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
        const double nx = e1[1] * e2[2] - e1[2] * e2[1];
        const double ny = e1[2] * e2[0] - e1[0] * e2[2];
        const bool ccw = nx * face.normal[0] + ny * face.normal[1] >= 0.0;
        face.triangles.push_back(tri.Corner[0]);
        face.triangles.push_back(ccw ? tri.Corner[2] : tri.Corner[1]);
        face.triangles.push_back(ccw ? tri.Corner[1] : tri.Corner[2]);
    }
    return true;
}

void InstallEntityDrawServices()
{
    SectionRender.DrawFace = DrawSectionFace;

    ObjectRender.InstantiateModel = ObjectInstantiateModel;
    ObjectRender.InstantiateRound = nullptr;
    ObjectRender.BuildLevel = ObjectBuildLevel;
    ObjectRender.SetInstanceBand = ObjectSetInstanceBand;
    ObjectRender.DrawMoved = ObjectDrawMoved;

    InstanceRender.Instantiate = InstanceInstantiate;
    InstanceRender.Draw = InstanceDraw;
}
