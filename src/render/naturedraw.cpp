#include "render/naturedraw.h"

#include <cmath>
#include <cstdio>

#include "core/fixed.h"
#include "core/strings.h"
#include "platform/gfx/device.h"
#include "render/batch.h"
#include "render/colour.h"
#include "render/device.h"
#include "render/materials.h"
#include "render/pictures.h"
#include "render/rendermodel.h"
#include "render/sky.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "render/view.h"
#include "render/worlddraw.h"
#include "render/worldmaterials.h"
#include "track/flag.h"
#include "track/material.h"
#include "track/services.h"
#include "track/smallentities.h"
#include "track/tree.h"
#include "track/trees.h"
#include "track/world.h"

NatureDrawCounts NatureDraws;

namespace {

bool TreeView(FxMatrix& rotation, FxVector& camera)
{
    if (!CurrentView)
        return false;
    rotation = ViewMatrixFx.rotation;
    camera = {CurrentView->eye[0], CurrentView->eye[1], CurrentView->eye[2]};
    return true;
}

// The leaf texture's material when the world's preload brought the picture in; a tree never
// loads a picture itself, so a missing one costs no file search per draw.
Material* LeafMaterial(int index)
{
    char name[16];
    std::snprintf(name, sizeof name, "LEAF%dATEST", index);
    if (!FindTexture(name))
        return DefaultMaterial;
    Material* m = GetMaterial(name, OverBright, 0, 0, 0, 0, nullptr);
    return m ? m : DefaultMaterial;
}

// The picture flags of the scheme's sky for as long as it lives: 32-bit colour when "Sky Res "
// asks for it (a compressed or 16-bit sky bands), else the world's own compression.
struct SkyPictureLoad {
    int compressed = PictureLoad.compressedLoad;
    int wide = PictureLoad.trueColour;
    SkyPictureLoad()
    {
        PictureLoad.trueColour = SkyResolution == 2 ? 1 : 0;
        PictureLoad.compressedLoad = PictureLoad.trueColour ? 0 : WorldUsesDds();
    }
    ~SkyPictureLoad()
    {
        PictureLoad.compressedLoad = compressed;
        PictureLoad.trueColour = wide;
    }
    SkyPictureLoad(const SkyPictureLoad&) = delete;
    SkyPictureLoad& operator=(const SkyPictureLoad&) = delete;
};

// With the DDS option the scheme's environment lookup looks for "%s_E" in the DDS cache:
// convert the picture into it once.
void CacheEnvironmentPicture(const char* schemeName)
{
    char env[32], cached[64], picture[64];
    if (!WorldUsesDds() || !IsPlainFileName(schemeName, FILE_NAME_NO_DOT) ||
        std::snprintf(env, sizeof env, "%s_E", schemeName) >= int(sizeof env))
        return;
    std::snprintf(cached, sizeof cached, "data\\dds\\%s.dds", env);
    std::snprintf(picture, sizeof picture, "data\\pic\\%s.raw", env);
    if (PictureFileExists(cached) || !PictureFileExists(picture) || FindTexture(env))
        return;
    const int compressed = PictureLoad.compressedLoad;
    PictureLoad.compressedLoad = 1;
    GetTexture(env, 0);
    PictureLoad.compressedLoad = compressed;
}

int BindSchemeSkyMaterials(const char* schemeName, uint8_t average[4])
{
    int result = 0;
    {
        SkyPictureLoad load;
        result = BindSkyMaterials(schemeName, average);
    }
    CacheEnvironmentPicture(schemeName);
    return result;
}

void ReloadSchemeSkyTexture()
{
    SkyPictureLoad load;
    ReloadSkyTexture();
}

Material* SecondSkyMaterial(int environment)
{
    return environment == 0 ? SkyMaterialVariant(1) : WorldEnvironmentMaterial();
}

}  // namespace

void DrawTreeBatch(const TreeBatch& batch, int leafTexture)
{
    if (!Device || batch.VertexCount <= 0 || batch.TriangleCount <= 0)
        return;
    Material* material = leafTexture >= 0 && leafTexture < TREE_LEAF_TEXTURES
                             ? LeafMaterial(leafTexture)
                             : DefaultMaterial;
    if (!material)
        return;
    // The batch is in view space already; the cards face the viewer by their winding and the
    // branch quads are seen from either side as they sway, so nothing is culled.
    const uint32_t cull = WantedRenderState(D3DRS_CULLMODE);
    SetRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
    const float* view = CurrentViewTransform();
    float saved[16];
    for (int i = 0; i < 16; i++)
        saved[i] = view[i];
    ResetViewTransform();
    ResetWorldTransform();
    BeginBatch3D(material, batch.VertexCount, batch.TriangleCount);
    int base = -1;
    for (int i = 0; i < batch.VertexCount; i++) {
        const TreeVertex& v = batch.Vertices[i];
        // Opaque: the over-bright halving also halves the packed alpha, and the leaves'
        // alpha test (reference 128) would then drop every texel of the leaf picture.
        const int index = AddVertex3D(float(v.Pos.x) / 65536.0f, float(v.Pos.y) / 65536.0f,
                                      float(v.Pos.z) / 65536.0f, v.U, v.V,
                                      LightVertexColour(v.Normal, batch.Colour) | 0xFF000000u);
        if (i == 0)
            base = index;
    }
    if (base >= 0)
        for (int t = 0; t < batch.TriangleCount; t++) {
            const uint16_t* tri = batch.Triangles[t];
            if (tri[0] < batch.VertexCount && tri[1] < batch.VertexCount &&
                tri[2] < batch.VertexCount)
                AddTriangle3D(base + tri[0], base + tri[1], base + tri[2]);
        }
    FlushBatch3D();
    SetViewTransform(saved);
    SetRenderStateCached(D3DRS_CULLMODE, cull);
    NatureDraws.treeBatches++;
}

void DrawClothMesh(int material, const ClothMesh& mesh)
{
    if (!Device)
        return;
    Material* m = DefaultMaterial;
    ColourRecord colour;
    SetRgb(colour, 255, 255, 255);
    if (material >= 0 && WorldMaterials && size_t(material) < WorldMaterials->Materials.size()) {
        const WorldMaterial& wm = WorldMaterials->Materials[size_t(material)];
        if (wm.RenderMaterial && !IsNoGraphicsMaterial(wm.RenderMaterial))
            m = wm.RenderMaterial;
        SetRgb(colour, wm.Shade[0], wm.Shade[1], wm.Shade[2]);
        colour.flags = wm.Shade[3] & COLOUR_UNLIT;
    }
    if (!m)
        return;
    ResetWorldTransform();
    BeginBatch3D(m, 2 * CLOTH_GRID_POINTS, 4 * CLOTH_CELLS);
    int base = -1;
    for (int i = 0; i < 2 * CLOTH_GRID_POINTS; i++) {
        const ClothVertex& v = mesh.Vertices[i];
        // The cloth's normals carry the stretch of the cells; lighting wants their direction.
        const float len = std::sqrt(v.Normal[0] * v.Normal[0] + v.Normal[1] * v.Normal[1] +
                                    v.Normal[2] * v.Normal[2]);
        FxVector n = {0, 0, 65536};
        if (std::isfinite(len) && len > 1e-6f)
            n = {FxFromFloat(v.Normal[0] / len), FxFromFloat(v.Normal[1] / len),
                 FxFromFloat(v.Normal[2] / len)};
        const int index =
            AddVertex3D(float(v.Pos.x) / 65536.0f, float(v.Pos.y) / 65536.0f,
                        float(v.Pos.z) / 65536.0f, v.U, v.V, LightVertexColour2(n, colour));
        if (i == 0)
            base = index;
    }
    if (base >= 0)
        for (const auto& t : mesh.Triangles)
            AddTriangle3D(base + t[0], base + t[2], base + t[1]);
    FlushBatch3D();
    NatureDraws.clothMeshes++;
}

void UpdateSceneWind(const SceneWindInput& in)
{
    if (!in.frozen && !in.hideTrees)
        UpdateSwaySphere(in.frameGameMs);
    WindFrame.StepLow = in.stepLow;
    const World* w = TrackWorld;
    WindFrame.WindBaseDir = w ? w->WindBaseDir : 0.0f;
    WindFrame.WindBaseStrengthRoot = w ? w->WindBaseStrengthRoot : 0.0f;
    WindFrame.HideTrees = in.hideTrees ? 1 : 0;
    WindFrame.HideFlags = in.hideFlags ? 1 : 0;
}

void InstallNatureDrawServices()
{
    TreeRender.View = TreeView;
    TreeRender.DrawBatch = DrawTreeBatch;
    FlagRender.DrawCloth = DrawClothMesh;
    // Figures are culled here; the driver model fills their posing and drawing hooks when
    // it loads (render/humans).
    FigureRender.ClipTest = WorldClipTest;
    WorldRender.BindSkyMaterials = BindSchemeSkyMaterials;
    WorldRender.ReloadSkyTexture = ReloadSchemeSkyTexture;
    MaterialRender.SkyMaterial = SecondSkyMaterial;
}
