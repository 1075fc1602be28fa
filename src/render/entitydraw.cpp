#include "render/entitydraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "model/objectmodel.h"
#include "render/batch.h"
#include "render/colour.h"
#include "render/drawtree.h"
#include "render/lodbuild.h"
#include "render/materials.h"
#include "render/meshbuilder.h"
#include "render/modeltextures.h"
#include "render/rendermodel.h"
#include "render/textures.h"
#include "render/view.h"
#include "render/worlddraw.h"
#include "track/instance.h"
#include "track/material.h"
#include "track/meshentity.h"
#include "track/objectdef.h"
#include "track/roundshape.h"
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

// Set while the alpha tree draws a blended section: its face is drawn instead of deferred.
bool sectionAlphaPass = false;

// A section blends when it is textured with a material whose texture blends (a name ending
// in "ALPHA", "ALP15" or "ALP24"); an alpha-tested one draws with the opaque scene.
bool SectionBlends(const SectionEntity& s)
{
    const World* w = TrackWorld;
    if (!(s.SectionFlags & SECTION_TEXTURED) || !w ||
        s.MaterialIndex >= w->Materials.Materials.size())
        return false;
    return (w->Materials.Materials[s.MaterialIndex].DrawFlags & MAT_DRAW_BLEND) != 0;
}

// The alpha tree's key: how far the section's bounding sphere lies from the camera (16.16 m,
// 0 inside it), the distance mesh entities use.
int32_t SectionAlphaKey(const SectionEntity& s)
{
    const ViewRecord& v = *CurrentView;
    const double d[3] = {double(int64_t(s.Centre.x) - v.eye[0]),
                         double(int64_t(s.Centre.y) - v.eye[1]),
                         double(int64_t(s.Centre.z) - v.eye[2])};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) - double(s.Radius);
    return int32_t(std::clamp(length, 0.0, double(INT32_MAX)));
}

void DrawSectionFace(const SectionEntity& section, int side)
{
    if (!CurrentView)
        return;
    if (!sectionAlphaPass && SectionBlends(section)) {
        // Drawn far to near after the opaque scene; a full tree leaves it out (the world
        // draw reports that).
        if (DrawOrderNode* node = DrawOrderTreeAdd(SectionAlphaKey(section)))
            node->object = static_cast<WorldEntity*>(const_cast<SectionEntity*>(&section));
        return;
    }
    // Sections are drawn every frame: one face's storage serves them all.
    static SectionFace face;
    if (!BuildSectionFace(section, side, face) || face.triangles.empty())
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

// Round shapes. The builder takes one segment a band; each band gets its own two ring points
// (2i from its first profile point, 2i + 1 from its second) so that both carry the band's
// normal.

// What the builder reads of a world material: the low byte of the flag word (bit 1 coloured:
// a plain quad outside material mode), the compact record's format byte as the mapping kind
// (1 planar, with the format's extras as origin, angle and sizes), the draw flags as the
// second flag byte (bit 2 environment), the shade as the plain colour, the mapping bytes as
// spans and offsets, rows, the spare byte and columns as pattern rows, along repeats and
// subdivisions, the inner column edges as fractions, the palette as colour records and the
// grid's cells (one palette index, or four) as the patterns.
BuilderMaterial BuilderMaterialFrom(const WorldMaterial& m, bool fourIndexCells)
{
    BuilderMaterial b;
    b.flags0 = uint8_t(m.Flags & 0xFF);
    b.mapping = m.Format;
    b.flags1 = m.DrawFlags;
    std::memcpy(b.texture, m.Texture, sizeof b.texture);
    SetRgb(b.plainColour, m.Shade[0], m.Shade[1], m.Shade[2]);
    b.plainColour.flags = m.Shade[3];
    b.uSpan = m.Extra[0];
    b.vSpan = m.Extra[1];
    b.uOffset = m.Extra[2];
    b.vOffset = m.Extra[3];
    b.patternRows = m.Rows;
    b.alongRepeats = m.Spare1;
    b.subdivisions = m.Columns;
    b.orientation = m.Spare2;
    b.planarX = m.ExtraInt[0];
    b.planarY = m.ExtraInt[1];
    b.planarAngle = m.ExtraFloat[0];
    b.planarSizeU = m.ExtraFloat[1];
    b.planarSizeV = m.ExtraFloat[2];
    // The right edge of every column but the last are the fractions across the segment.
    for (size_t k = 0; k + 1 < m.ColumnEdges.size() && k + 1 < size_t(m.Columns); k++)
        b.fractions.push_back(m.ColumnEdges[k]);
    for (uint32_t c : m.Palette)
        b.colours.push_back(
            ColourRecord{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)});
    for (uint32_t cell : m.Cells) {
        if (fourIndexCells)
            for (int k = 0; k < 4; k++)
                b.patterns.push_back(int32_t((cell >> (8 * k)) & 0xFF));
        else
            b.patterns.push_back(int32_t(cell & 0xFF));
    }
    b.material =
        m.RenderMaterial && !IsNoGraphicsMaterial(m.RenderMaterial) ? m.RenderMaterial : nullptr;
    if (b.material && b.material->texture) {
        b.textureWidth = b.material->texture->width;
        b.textureLevels = b.material->texture->levels;
    }
    return b;
}

Material* RoundPlainMaterial(const char* texture)
{
    Material* m = GetMaterial(texture, OverBright, 0, 1, 0, 1, nullptr);
    return m ? m : DefaultMaterial;
}

struct RoundBuild {
    MeshBuilderInput input;
    std::vector<BuilderMaterial> materials;
    std::vector<int> bands;  // the shape's band of each segment
};

// The builder's section for the shape's bands. A shape with a band naming a profile point
// that does not exist builds nothing (the reader refuses such shapes); bands naming a
// material past the world's are left out. Material mode (patterns and subdivisions from the
// materials' grids) when every band's material has a grid; otherwise plain quads of the
// coloured materials.
bool RoundSection(const RoundShape& shape, RoundBuild& out)
{
    const MaterialTable* table = WorldMaterials;
    if (!table)
        return false;
    for (const RoundBand& band : shape.Bands)
        if (band.CurveA >= shape.Profile.items.size() ||
            band.CurveB >= shape.Profile.items.size()) {
            LogPrintf("Round shape %.16s: a band names a point past the profile", shape.ShapeName);
            return false;
        }
    std::vector<int> materialAt(table->Materials.size(), -1);
    bool grids = true;
    for (size_t i = 0; i < shape.Bands.size(); i++) {
        const RoundBand& band = shape.Bands[i];
        if (band.Material >= table->Materials.size())
            continue;
        if (out.bands.size() >= size_t(MESH_BUILDER_MAX_SEGMENTS)) {
            LogPrintf("Round shape %.16s: bands past %d left out", shape.ShapeName,
                      MESH_BUILDER_MAX_SEGMENTS);
            break;
        }
        const WorldMaterial& wm = table->Materials[band.Material];
        int& at = materialAt[band.Material];
        if (at < 0) {
            at = int(out.materials.size());
            out.materials.push_back(BuilderMaterialFrom(wm, table->FourIndexCells != 0));
        }
        grids = grids && wm.Rows > 0 && wm.Columns > 0 &&
                wm.Cells.size() >= size_t(wm.Rows) * wm.Columns;
        BuilderSegment seg;
        seg.material = uint16_t(at);
        seg.lengthRule = band.TextureFit;
        seg.along = band.Word;
        seg.first = uint8_t(2 * out.bands.size());
        seg.last = uint8_t(2 * out.bands.size() + 1);
        out.input.segments.push_back(seg);
        out.bands.push_back(int(i));
    }
    if (out.bands.empty())
        return false;
    out.input.mode = 0;
    out.input.materialMode = grids;
    out.input.perTrianglePatterns = table->FourIndexCells != 0;
    out.input.defaultMaterial = DefaultMaterial;
    out.input.plainMaterial = RoundPlainMaterial;
    return true;
}

// One ring of the revolved shape at angle a (radians): every band's two profile points at
// (-sin a r, cos a r, h) through the placement, and the band's normal at that angle turned by
// the placement's rotation.
void RoundRing(const RoundShape& shape, const RoundBuild& build, const FxTransform& placement,
               double a, std::vector<FxVector>& ring, std::vector<FxVector>& normals)
{
    const double s = std::sin(a), c = std::cos(a);
    std::vector<FxVector> bandNormals;
    RoundShapeNormals(shape, bandNormals, float(s), float(c));
    ring.clear();
    normals.clear();
    for (int b : build.bands) {
        const RoundBand& band = shape.Bands[size_t(b)];
        FxVector n;
        FxMatrixApply(placement.m, bandNormals[size_t(b)], n);
        FxNormalise(n);
        for (uint8_t k : {band.CurveA, band.CurveB}) {
            const FloatPair& p = shape.Profile.items[k];
            const FxVector local{FxFromFloat(float(-s * p.a)), FxFromFloat(float(c * p.a)),
                                 FxFromFloat(p.b)};
            FxVector world;
            FxTransformPoint(placement, local, world);
            ring.push_back(world);
            normals.push_back(n);
        }
    }
}

// Revolves the shape in n segments through the builder: the first ring at angle 0, rings 1
// to n - 1, then the ring that closes onto the first. The builder reads the section's
// materials from build, which must outlive it. False when nothing could be built.
bool RevolveRound(const RoundShape& shape, const FxTransform& placement, int segments,
                  const std::vector<ColourRecord>* lights, RoundBuild& build, MeshBuilder& builder)
{
    if (!RoundSection(shape, build))
        return false;
    build.input.materials = &build.materials;
    // The builder's stores end the shape long before a larger count would.
    const int n = std::clamp(segments, 3, MESH_BUILDER_MAX_VERTICES);
    build.input.ringCount = n + 1;
    build.input.lights = lights;
    std::vector<FxVector> ring, normals;
    RoundRing(shape, build, placement, 0.0, ring, normals);
    if (!builder.Run(build.input, ring, &normals))
        return false;
    const double step = 6.283185307179586 / n;
    for (int k = 1; k < n; k++) {
        RoundRing(shape, build, placement, k * step, ring, normals);
        if (!builder.Emit(&ring, &normals))
            return true;
    }
    builder.Emit(nullptr, nullptr);
    return true;
}

// The baked light values of a level: four bytes each (R, G, B, flags), low byte first.
std::vector<ColourRecord> LightValues(const MeshLightLevel* light)
{
    std::vector<ColourRecord> out;
    if (!light)
        return out;
    for (int32_t v : light->Third) {
        const uint32_t u = uint32_t(v);
        out.push_back(
            ColourRecord{uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)});
    }
    return out;
}

MeshInstance* ObjectInstantiateRound(RoundShape* shape, int segments, int32_t scale)
{
    if (!shape)
        return nullptr;
    FxTransform placement{};
    placement.m = {{{scale, 0, 0}, {0, scale, 0}, {0, 0, scale}}};
    placement.origin = {0, 0, 0};
    RoundBuild build;
    MeshBuilder builder;
    if (!RevolveRound(*shape, placement, segments, nullptr, build, builder))
        return nullptr;
    auto* tree = new ObjectTreeInstance;
    tree->object.Init();
    // Placed where the draw puts it: the shape's own frame is the object's.
    tree->object.local.m = {{{UNIT_SCALE, 0, 0}, {0, UNIT_SCALE, 0}, {0, 0, UNIT_SCALE}}};
    tree->object.local.origin = {0, 0, 0};
    builder.BuildObject(tree->object);
    tree->object.Bounds();
    return tree;
}

MeshInstance* BuildRoundLevel(const ObjectDef& def, const FxMatrix& rotation,
                              const FxVector& origin, int subdivisions, const MeshLightLevel* light,
                              int* transparent, int* alphaTested)
{
    const MaterialTable* table = WorldMaterials;
    if (table)
        for (const RoundBand& band : def.Shape->Bands) {
            if (band.Material >= table->Materials.size())
                continue;
            const uint8_t flags = table->Materials[band.Material].DrawFlags;
            if ((flags & MAT_DRAW_BLEND) && transparent)
                *transparent = 1;
            if ((flags & MAT_DRAW_ALPHA_TEST) && alphaTested)
                *alphaTested = 1;
        }
    const std::vector<ColourRecord> lights = LightValues(light);
    RoundBuild build;
    MeshBuilder builder;
    if (!RevolveRound(*def.Shape, FxTransform{rotation, origin}, subdivisions,
                      lights.empty() ? nullptr : &lights, build, builder))
        return nullptr;
    auto* mesh = new LitMesh;
    builder.BuildLitMesh(*mesh);
    return mesh;
}

MeshInstance* ObjectBuildLevel(const ObjectDef& def, const FxMatrix& rotation,
                               const FxVector& origin, int level, int subdivisions, int mode,
                               const MeshLightLevel* light, float, int* transparent,
                               int* alphaTested)
{
    if (transparent)
        *transparent = 0;
    if (alphaTested)
        *alphaTested = 0;
    if (mode != 0 || !CurrentView)
        return nullptr;
    if (def.ObjKind == OBJ_KIND_ROUND && def.Shape)
        return BuildRoundLevel(def, rotation, origin, subdivisions, light, transparent,
                               alphaTested);
    if (def.ObjKind != OBJ_KIND_MODEL || !def.Model)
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

void DrawBlendedSection(SectionEntity& section)
{
    sectionAlphaPass = true;
    section.Draw();
    sectionAlphaPass = false;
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
    // Emptied, not replaced: a face reused frame after frame keeps its storage.
    face.material = nullptr;
    face.normal[0] = face.normal[1] = face.normal[2] = 0.0f;
    face.vertices.clear();
    face.triangles.clear();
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
    ObjectRender.InstantiateRound = ObjectInstantiateRound;
    ObjectRender.BuildLevel = ObjectBuildLevel;
    ObjectRender.SetInstanceBand = ObjectSetInstanceBand;
    ObjectRender.DrawMoved = ObjectDrawMoved;

    InstanceRender.Instantiate = InstanceInstantiate;
    InstanceRender.Draw = InstanceDraw;
}
