#include "render/worlddraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "render/batch.h"
#include "render/colour.h"
#include "render/device.h"
#include "render/drawtree.h"
#include "render/entitydraw.h"
#include "render/lightmaps.h"
#include "render/litmesh.h"
#include "render/materials.h"
#include "render/modelshadow.h"
#include "render/naturedraw.h"
#include "render/pictures.h"
#include "render/rendermodel.h"
#include "render/roadlight.h"
#include "render/shadows.h"
#include "render/sky.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "render/view.h"
#include "render/worldmerge.h"
#include "track/material.h"
#include "track/meshentity.h"
#include "track/modelobject.h"
#include "track/path.h"
#include "track/pathlight.h"
#include "track/section.h"
#include "track/services.h"
#include "track/surface.h"
#include "track/world.h"
#include "track/worldmesh.h"

namespace {

// The scheme's lighting as the world services last handed it over; the view takes its sun
// direction from it at the start of each world draw.
WorldLighting schemeLighting;
bool schemeLightingSet = false;

int32_t Saturate(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Material bytes of a strip: the material's shade (tint times average colour) with its flag
// byte, whose bit 0 leaves the vertices unlit.
ColourRecord StripColour(const WorldMaterial& m)
{
    ColourRecord c;
    SetRgb(c, m.Shade[0], m.Shade[1], m.Shade[2]);
    c.flags = m.Shade[3] & COLOUR_UNLIT;
    return c;
}

FxVector FxFromUnit(const Vec3& n)
{
    return {FxFromFloat(std::clamp(n.x, -1.0f, 1.0f)), FxFromFloat(std::clamp(n.y, -1.0f, 1.0f)),
            FxFromFloat(std::clamp(n.z, -1.0f, 1.0f))};
}

// Orders a triangle so that its corners turn counter-clockwise seen from the side its
// vertex normals point to (the order the lit meshes take).
void AddFacingTriangle(LitMesh& mesh, size_t first, int a, int b, int c)
{
    const LitVertexRecord* v = mesh.vertices.data() + first;
    double e1[3], e2[3], n[3] = {0, 0, 0};
    for (int k = 0; k < 3; k++) {
        e1[k] = double(int64_t(v[b].position[k]) - v[a].position[k]);
        e2[k] = double(int64_t(v[c].position[k]) - v[a].position[k]);
        n[k] = v[a].normal[k] + v[b].normal[k] + v[c].normal[k];
    }
    const double cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
    const double facing = cross[0] * n[0] + cross[1] * n[1] + cross[2] * n[2];
    LitTriangle t;
    if (facing < 0.0)
        SetLitTriangle(t, a, c, b);
    else
        SetLitTriangle(t, a, b, c);
    mesh.triangles.push_back(t);
}

// Rows [r0, r1] of one strip as a group of the mesh.
// roadPath: the path whose light maps cover this surface (a drivable one), or null; hint is
// the node the last vertex was found nearest to.
void AddStripRows(LitMesh& mesh, const SurfaceMeshInput& in, int strip, Material* material,
                  const ColourRecord& colour, int r0, int r1, const Path* roadPath, int* hint)
{
    const CurveSurface& s = *in.Surface;
    const int cc = s.CurveCount;
    const SurfaceStrip& st = s.Strips[strip];
    const WorldMaterial* wm = s.StripMaterials[strip];
    const float uScale = wm->Extra[0] ? wm->Extra[0] / 64.0f : 1.0f;
    const float vScale = wm->Extra[1] ? wm->Extra[1] / 64.0f : 1.0f;
    const float textureLength = in.TextureLength > 0.0f ? in.TextureLength : 1.0f;
    float across = 1.0f;
    if (in.FitWidths && in.FitWidths[strip] > 0.0f)
        across = in.FitWidths[strip] / textureLength;
    const size_t first = mesh.vertices.size();
    LitGroup group;
    group.material = material;
    group.flags = material->reflective ? LIT_GROUP_REFLECTIVE : 0;
    for (int i = r0; i <= r1; i++) {
        for (int side = 0; side < 2; side++) {
            const int curve = side == 0 ? st.StripCurveA : st.StripCurveB;
            const FxVector& p = in.Rows[size_t(i) * cc + size_t(curve)];
            const Vec3& n =
                in.Normals[(size_t(i) * s.StripCount + size_t(strip)) * 2 + size_t(side)];
            LitVertexRecord v = {};
            v.position[0] = p.x;
            v.position[1] = p.y;
            v.position[2] = p.z;
            v.normal[0] = n.x;
            v.normal[1] = n.y;
            v.normal[2] = n.z;
            v.u = side * across * uScale;
            v.v = float(i) * in.SegmentLength / textureLength * vScale;
            LightVertices(v, colour, FxFromUnit(n), 0);
            PathLightPosition place;
            if (roadPath && PathLightPlace(*roadPath, p, hint, &place)) {
                v.lightAlong = place.Along;
                v.lightAcross = place.Across;
            }
            mesh.vertices.push_back(v);
        }
    }
    const size_t trianglesBefore = mesh.triangles.size();
    for (int i = 0; i < r1 - r0; i++) {
        const int a0 = 2 * i, b0 = a0 + 1, a1 = a0 + 2, b1 = a0 + 3;
        AddFacingTriangle(mesh, first, a0, b0, a1);
        AddFacingTriangle(mesh, first, b0, b1, a1);
    }
    group.vertexCount = int32_t(mesh.vertices.size() - first);
    group.triangleCount = int32_t(mesh.triangles.size() - trianglesBefore);
    mesh.groups.push_back(group);
}

Material* StripMaterial(const WorldMaterial& m)
{
    if (m.RenderMaterial && !IsNoGraphicsMaterial(m.RenderMaterial))
        return m.RenderMaterial;
    return DefaultMaterial;
}

// The track's material binding.
Material* TrackDefaultMaterial()
{
    return DefaultMaterial;
}

void TrackDefaultColour(uint8_t rgba[4])
{
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 255;
}

// Runs load with the compressed-load flag as the world's textures want it, restoring it after.
template <typename Load>
auto WithWorldCompression(Load load)
{
    const int saved = PictureLoad.compressedLoad;
    PictureLoad.compressedLoad = WorldUsesDds();
    auto result = load();
    PictureLoad.compressedLoad = saved;
    return result;
}

Material* TrackGetMaterial(const char* texture, int)
{
    Material* m =
        WithWorldCompression([&] { return GetMaterial(texture, OverBright, 0, 0, 0, 0, nullptr); });
    return m ? m : DefaultMaterial;
}

// Mesh entities.

FxVector TrackCameraPosition()
{
    if (!CurrentView)
        return {0, 0, 0};
    return {CurrentView->eye[0], CurrentView->eye[1], CurrentView->eye[2]};
}

void TrackAddToAlphaTree(MeshEntity* entity, int32_t distance)
{
    if (DrawOrderNode* node = DrawOrderTreeAdd(distance))
        node->object = static_cast<WorldEntity*>(entity);
}

void TrackAddToAlphaFront(MeshEntity* entity, int32_t distance)
{
    if (DrawOrderNode* node = DrawOrderTreeNew(distance))
        node->object = static_cast<WorldEntity*>(entity);
}

RenderModel* WorldModel(int32_t index)
{
    const World* w = TrackWorld;
    if (!w || index < 0 || index >= w->MeshCount || index >= MAX_WORLD_MESHES)
        return nullptr;
    return w->WorldMeshes[index];
}

void TrackMarkModelSection(int32_t model, int32_t section, int32_t shadow, int draw, int shadowArg)
{
    RenderModel* m = WorldModel(model);
    if (!m)
        return;
    MarkModelSection(m, section, uint32_t(shadow));
    RoadLightMark(m, section);
    if (!draw)
        return;
    ResetModelConstants();
    DrawRenderModelPlain(m);
    DrawRenderModel(m, shadowArg > 0 ? shadowArg : SHADOW_CASTERS);
    RoadLightDrawMarked();
}

// World services.
uint32_t Rgb(const uint8_t c[3])
{
    return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
}

// The scheme's sun as the view keeps it: the direction towards the sun (world and cars are
// lit along it), the sine and cosine of its heading (the turn of reflection lookups) and the
// reflection scale, 1 / the sky height factor. Every frame makes its view record anew, so the
// frame applies this again after it.
void ApplySchemeToView()
{
    if (!CurrentView || !schemeLightingSet)
        return;
    const FxVector& d = schemeLighting.Direction;
    if (d.x || d.y || d.z) {
        CurrentView->sunDir[0] = d.x;
        CurrentView->sunDir[1] = d.y;
        CurrentView->sunDir[2] = d.z;
    }
    CurrentView->sunSin = schemeLighting.HeadingSin;
    CurrentView->sunCos = schemeLighting.HeadingCos;
    CurrentView->reflectionScale = schemeLighting.InverseScale;
}

// The view's sun and light colours: ambient and sun channel bytes as the world draw hands
// them over.
void SetViewLighting(const uint8_t ambient[3], const uint8_t sun[3])
{
    if (!CurrentView)
        return;
    ApplySchemeToView();
    SetViewColours(Rgb(ambient), Rgb(ambient));
    SetViewLightColours(Rgb(sun));
}

// The scheme's ambient and sun colours to the current view, with the world draw's channel
// scaling. Every view that draws the venue needs them: the cars and the lit meshes drawn in
// it take their ambient light from the view's ground colour.
void SetViewSchemeLighting()
{
    if (!schemeLightingSet)
        return;
    uint8_t ambient[3], sun[3];
    for (int c = 0; c < 3; c++) {
        const int a = std::min(schemeLighting.Ambient[c] * 255 / 200, 255);
        const int s = std::min(schemeLighting.Sun[c] * 255 / 200, 255) - a;
        ambient[c] = uint8_t(std::max(a, 0));
        sun[c] = uint8_t(std::clamp(s, 0, 255));
    }
    SetViewLighting(ambient, sun);
}

void TrackSetLighting(const WorldLighting& lighting)
{
    schemeLighting = lighting;
    schemeLightingSet = true;
    // The world rebuild bakes the merged models' vertex colours from the view's lighting
    // before any view has drawn the world: hand the scheme to the view now, or a world loaded
    // first in the run is baked black.
    SetViewSchemeLighting();
}

void TrackBeginWorld(const uint8_t ambient[3], const uint8_t sun[3])
{
    DrawOrderTreeReset();
    ResetWorldTransform();
    SetViewLighting(ambient, sun);
}

void TrackDrawWorldMeshes()
{
    const World* w = TrackWorld;
    if (!w)
        return;
    ResetWorldTransform();
    // The model programs read their transform from constants: load this view's (the sky's
    // draw leaves its own there).
    ResetModelConstants();
    for (int i = 0; i < w->MeshCount && i < MAX_WORLD_MESHES; i++)
        if (RenderModel* m = w->WorldMeshes[i]) {
            DrawRenderModelPlain(m);
            DrawRenderModel(m, SHADOW_CASTERS);
        }
    // The road of the sections just drawn, darkened and lit by the light map.
    RoadLightDrawMarked();
    // Knocked objects skip their own draw while they move; they are drawn here at their
    // physics pose until they have settled and been put back.
    if (w->CollisionObjects)
        for (int i = 0; i < w->CollisionCount; i++) {
            ModelObject* obj = w->CollisionObjects[i];
            if (obj && obj->Disturbed && !obj->Settled && obj->Physics)
                DrawMovedObject(obj);
        }
    ResetWorldTransform();
}

// Blended entities and sections come from the alpha tree far to near with blending on; the
// key is the distance their level was chosen by.
void TrackDrawAlphaEntity(WorldEntity* entity, int32_t key)
{
    if (!entity)
        return;
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    SetRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SetRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    if (entity->TypeId() == ENT_SECTION) {
        DrawBlendedSection(static_cast<SectionEntity&>(*entity));
        return;
    }
    if (!entity->HasMesh())
        return;
    auto* mesh = static_cast<MeshEntity*>(entity);
    const int clip = WorldClipTest(mesh->Centre, mesh->Radius);
    if (clip != CLIP_OUTSIDE)
        MeshEntityDrawLod(*mesh, key, 1, 0, clip);
}

// Cars take no node until the world draws them.
int TrackDrawAlphaObjects()
{
    DrawOrderTreeWalk(
        [](DrawOrderNode* node, void*) {
            if (!node->isCar)
                TrackDrawAlphaEntity(static_cast<WorldEntity*>(node->object), node->key);
        },
        nullptr);
    return DrawOrderNodesTaken() >= DRAW_ORDER_NODES;
}

void TrackEndWorld()
{
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
    ResetWorldTransform();
}

// World meshes and light maps.
int TrackDeviceUsable()
{
    return Device != nullptr ? 1 : 0;
}

void TrackPreloadTexture(const char* name)
{
    if (name && *name)
        WithWorldCompression([&] { return GetTexture(name, 0); });
}

// The scheme's sun channels are colour bytes times the sun level (255 at level 1), not 16.16.
void TrackSunChannels(int rgb[3])
{
    for (int c = 0; c < 3; c++)
        rgb[c] = std::clamp(schemeLighting.Sun[c], 0, 765);
}

int TrackSimpleTrack()
{
    return std::clamp(CardSimpleTrack, 0, 2);
}

void TrackBuildWorldLightMaps()
{
    if (TrackWorld)
        BuildWorldLightMaps(*TrackWorld);
}

// The rebuild's lighting step: the view takes the selected scheme's colours before the
// entities that keep their own meshes are lit.
void TrackComputeWorldLighting()
{
    WorldLighting lighting;
    ComputeLighting(lighting);
    TrackSetLighting(lighting);
}

// An entity that was not merged builds its nearest level now rather than on its first draw;
// the draw replaces it when the distance asks for another level.
void TrackBuildOwnMesh(MeshEntity* entity)
{
    if (!entity || entity->LodInstance || entity->LodCount <= 0 || !CurrentView)
        return;
    entity->CreateLodInstance(0, 0);
}

}  // namespace

int WorldUsesDds()
{
    return Device && PictureLoad.worldCompressed && PictureLoad.compressionSupported ? 1 : 0;
}

int WorldClipTest(const FxVector& centre, int32_t radius)
{
    if (!CurrentView)
        return CLIP_OUTSIDE;
    return ClipTest(WorldToView(centre), radius);
}

FxVector WorldToView(const FxVector& p)
{
    const ViewRecord& v = *CurrentView;
    const int64_t d[3] = {int64_t(p.x) - v.eye[0], int64_t(p.y) - v.eye[1],
                          int64_t(p.z) - v.eye[2]};
    int32_t out[3];
    for (int r = 0; r < 3; r++) {
        const int32_t* row = ViewMatrixFx.rotation.m[r];
        out[r] = Saturate((row[0] * d[0] + row[1] * d[1] + row[2] * d[2]) >> 16);
    }
    return {out[0], out[1], out[2]};
}

MeshInstance* BuildSurfaceLitMesh(const SurfaceMeshInput& in)
{
    auto* mesh = new LitMesh;
    mesh->nearDistance = in.NearDistance;
    mesh->farDistance = in.FarDistance;
    const CurveSurface* s = in.Surface;
    if (!s || !in.Rows || !in.Normals || in.Subdivisions < 1 || !s->Strips || !s->StripMaterials ||
        !CurrentView)
        return mesh;
    const int n = in.Subdivisions;
    // Rows per group: both edges of every row must fit one batch.
    const int rowsPerGroup = LIT_GROUP_MAX_VERTICES / 2 - 1;
    // Drivable surfaces take the light maps of the path that runs along them.
    const Path* roadPath = nullptr;
    if ((s->SurfaceFlags & 1) && TrackWorld && TrackWorld->LitPath &&
        TrackWorld->LitPath->NodeCount > 0)
        roadPath = TrackWorld->LitPath;
    int hint = -1;
    for (int k = 0; k < s->StripCount; k++) {
        const SurfaceStrip& st = s->Strips[k];
        const WorldMaterial* wm = s->StripMaterials[k];
        if (!wm || st.StripCurveA >= s->CurveCount || st.StripCurveB >= s->CurveCount ||
            st.StripCurveA == st.StripCurveB)
            continue;
        Material* material = StripMaterial(*wm);
        if (!material)
            continue;
        const ColourRecord colour = StripColour(*wm);
        for (int r0 = 0; r0 < n; r0 += rowsPerGroup)
            AddStripRows(*mesh, in, k, material, colour, r0, std::min(n, r0 + rowsPerGroup),
                         roadPath, &hint);
    }
    return mesh;
}

void InstallWorldDrawServices()
{
    MaterialRender.DefaultMaterial = TrackDefaultMaterial;
    MaterialRender.DefaultColour = TrackDefaultColour;
    MaterialRender.MissingMaterial = TrackDefaultMaterial;
    MaterialRender.GetMaterial = TrackGetMaterial;

    InstallMeshInstanceServices();
    MeshRender.ClipTest = WorldClipTest;
    MeshRender.CameraPosition = TrackCameraPosition;
    MeshRender.AddToAlphaTree = TrackAddToAlphaTree;
    MeshRender.AddToAlphaFront = TrackAddToAlphaFront;
    MeshRender.MarkModelSection = TrackMarkModelSection;
    MeshRender.BuildSurfaceMesh = BuildSurfaceLitMesh;

    WorldRender.SetLighting = TrackSetLighting;
    WorldRender.UseDds = WorldUsesDds;
    WorldRender.BuildWorldLightMaps = TrackBuildWorldLightMaps;
    WorldRender.BeginWorld = TrackBeginWorld;
    WorldRender.DrawWorldMeshes = TrackDrawWorldMeshes;
    WorldRender.DrawAlphaObjects = TrackDrawAlphaObjects;
    WorldRender.EndWorld = TrackEndWorld;

    WorldMeshRender.DeviceUsable = TrackDeviceUsable;
    WorldMeshRender.PreloadTexture = TrackPreloadTexture;
    WorldMeshRender.CreateLightMap = CreateWorldLightMap;
    WorldMeshRender.FreeLightMap = FreeWorldLightMap;
    WorldMeshRender.SunChannels = TrackSunChannels;
    WorldMeshRender.SimpleTrack = TrackSimpleTrack;
    WorldMeshRender.ComputeWorldLighting = TrackComputeWorldLighting;
    WorldMeshRender.BuildOwnMesh = TrackBuildOwnMesh;

    InstallShadowModelServices();
    InstallWorldMergeServices();
    InstallEntityDrawServices();
    InstallNatureDrawServices();
}

bool StartPositionCamera(int index, VenueCamera& camera)
{
    if (!TrackWorld)
        return false;
    FxVector pos = {0, 0, 0};
    float heading = 0.0f;
    GetStartPosition(pos, heading, index, 1);
    camera.eye = {pos.x, pos.y, FxWrapAdd(pos.z, FxFromFloat(1.5f))};
    // Cars face body y turned by the heading about z; the view looks 0.15 rad down.
    const float s = std::sin(heading), c = std::cos(heading);
    camera.back = {FxFromFloat(s * 0.99f), FxFromFloat(-c * 0.99f), FxFromFloat(0.15f)};
    return true;
}

int SetVenueView(const VenueCamera& camera)
{
    const World* w = TrackWorld;
    if (!w || !Device)
        return 0;
    const int32_t eye[3] = {camera.eye.x, camera.eye.y, camera.eye.z};
    const int32_t back[3] = {camera.back.x, camera.back.y, camera.back.z};
    float sun[3] = {0.3f, 0.2f, 1.0f};
    if (schemeLightingSet) {
        const FxVector& d = schemeLighting.Direction;
        if (d.x || d.y || d.z) {
            sun[0] = float(d.x) / 65536.0f;
            sun[1] = float(d.y) / 65536.0f;
            sun[2] = float(d.z) / 65536.0f;
        }
    }
    InitViewRecord(eye, back, camera.fovWidth, sun);
    // A fresh view record has no colours: without the scheme's, cars drawn in it have no
    // ambient light and their sides away from the sun draw black.
    ApplySchemeToView();
    SetViewSchemeLighting();
    BuildViewMatrix();
    FxMatrix& r = ViewMatrixFx.rotation;
    if (camera.hasRotation)
        r = camera.rotation;
    // A turned camera (a trackside zoom, a side screen of the driving view) turns about z.
    if (camera.yawOffset != 0) {
        FxMatrix turn;
        FxRotationZ(turn, -camera.yawOffset);
        FxMatrixMultiply(r, turn, r);
    }
    if (camera.hasRotation || camera.yawOffset != 0) {
        for (int i = 0; i < 3; ++i) {
            const int64_t v = int64_t(r.m[i][0]) * eye[0] + int64_t(r.m[i][1]) * eye[1] +
                              int64_t(r.m[i][2]) * eye[2];
            ViewMatrixFx.origin[i] = int32_t(-(v >> 16));
        }
    }
    const int* vp = camera.viewport;
    if (vp[2] > vp[0] && vp[3] > vp[1])
        SetViewProjection(vp[0], vp[1], vp[2], vp[3], camera.offsetX, 0.0f, camera.fovWidth, 1.0f);
    else
        SetViewProjection(0, 0, DeviceSurfaceWidth, DeviceSurfaceHeight, camera.offsetX, 0.0f,
                          camera.fovWidth, 1.0f);
    return 1;
}

uint32_t VenueFogColour()
{
    const LightScheme* scheme = TrackWorld ? SelectedLightScheme(*TrackWorld) : nullptr;
    return scheme ? 0xFF000000u | Rgb(scheme->FogColour) : 0xFF404040u;
}

int BeginVenueView(const VenueCamera& camera)
{
    if (!SetVenueView(camera))
        return 0;
    // Below the horizon, where no scenery is, the frame shows the scheme's ground colour.
    uint32_t clear = 0xFF404040u;
    if (schemeLightingSet)
        clear = 0xFF000000u | Rgb(schemeLighting.Ground);
    if (DrawSchemeSkyBackground(SkyMaterialVariant(0), SelectedLightScheme(*TrackWorld), clear, 1))
        DrawSkyModels();
    return 1;
}

int BeginVenueScreen(const VenueCamera& camera, int first)
{
    if (first)
        return BeginVenueView(camera);
    if (!SetVenueView(camera))
        return 0;
    uint32_t clear = 0xFF404040u;
    if (schemeLightingSet)
        clear = 0xFF000000u | Rgb(schemeLighting.Ground);
    ClearTarget(clear, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    if (DrawSchemeSkyBackground(SkyMaterialVariant(0), SelectedLightScheme(*TrackWorld), clear, 0))
        DrawSkyModels();
    return 1;
}

void ClearOutsideColumns(int x0, int x1)
{
    if (!Device || x1 <= x0)
        return;
    const int w = DeviceSurfaceWidth, h = DeviceSurfaceHeight;
    SetViewportRect(0, 0, w, h);
    const GfxRect sides[2] = {{0, 0, x0, h}, {x1, 0, w, h}};
    Device->Clear(2, sides, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    SetViewportRect(x0, 0, x1 - x0, h);
}

void DrawVenueWorld(const VenueCamera& camera)
{
    // The scenery fades into the scheme's haze; the sky, drawn before, does not.
    const LightScheme* scheme = TrackWorld ? SelectedLightScheme(*TrackWorld) : nullptr;
    if (scheme)
        SceneFogOn(Rgb(scheme->FogColour), scheme->FogEnd);
    DrawWorld(camera.plane, camera.planeBit);
    SceneFogOff();
}

void FinishVenueView(const VenueCamera& camera)
{
    DrawVenueWorld(camera);
    EndFrameScene();
}

void VenueCameraFromEntity(const FxVector& target, int entity, VenueCamera& camera)
{
    CameraAim aim;
    float zoom = 1.0f;
    SetCameraFromEntity(target, entity, aim, &zoom);
    camera.eye = aim.Position;
    camera.back = aim.Axis;
    // An aimed camera keeps about 15 m across at its target.
    camera.fovWidth = std::clamp(zoom, 0.05f, 6.0f);
}

int DrawVenueFrame(const VenueCamera& camera)
{
    if (!BeginVenueView(camera))
        return 0;
    FinishVenueView(camera);
    return 1;
}
