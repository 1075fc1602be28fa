/*
 * Builds the sky as two meshes, a textured dome and a thin horizon band, turns them into render
 * models and draws them about the eye. BindSkyMaterials picks the picture and, when it changes,
 * drops the built sky through SkyReset. DrawSkyBackground clears the target and builds both models
 * if the dome mesh is empty. Its result 1 means that both models exist for DrawSkyModels, which
 * uses the two pointers without testing them. The empty dome mesh is thus the shared sign that a
 * build is due.
 */
#include "render/sky.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "core/fixed.h"
#include "core/strings.h"
#include "platform/gfx/device.h"
#include "render/batch.h"
#include "render/colour.h"
#include "render/frame.h"
#include "render/materials.h"
#include "render/pictures.h"
#include "render/rendermodel.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "render/view.h"
#include "track/world.h"

// The code here tells only 0 from the rest, so 1 and 2 give the same sky.
int SkyResolution = 2;
SkyMesh SkyDome, SkyBand;
RenderModel* SkyDomeModel = nullptr;
RenderModel* SkyBandModel = nullptr;

namespace {

// Goes into both mesh names of a pair. SkyReset leaves it alone, so a rebuilt pair does not take
// the names of the models just deleted.
int buildCount = 0;
// Texture name of the bound sky picture; empty for none.
char skyTexture[32] = "";

// Polar angles in 16-bit units from the zenith: 1024 a ring (5.625 degrees) for the dome; the
// band's rings sit 16 units above, at and below the horizon (16384).
constexpr int32_t kDomeRingStep = 1024;
constexpr int32_t kBandFirstPolar = 16368;
constexpr int32_t kBandRingStep = 16;
// 65536 / 64 = 1024 units, and half of it, 512, is the shift of a turned ring.
constexpr int32_t kAroundStep = 65536 / SKY_RING_VERTICES;

// 16.16 times a table sine or cosine, as metres.
float Metres(int32_t fx, int32_t trig)
{
    // The product needs 64 bits: 4096 m is 2^28 in 16.16, and times a cosine near 1 (2^16) it
    // reaches 2^44.
    return float((int64_t(fx) * trig) >> 16) / 65536.0f;
}

// Indices are 16 bits wide. The larger mesh, the dome, has 1 + 16 * 64 = 1025 vertices, so the
// casts lose nothing.
void AddTriangle(SkyMesh& m, int a, int b, int c)
{
    m.indices.push_back(uint16_t(a));
    m.indices.push_back(uint16_t(b));
    m.indices.push_back(uint16_t(c));
}

// Vertex 0 is the zenith and the rings follow from the top down, 64 vertices each. The last ring
// has polar angle 16 * 1024 = 16384, the horizon, where z is 0. The heading enters the positions
// but not the texture coordinates, so the picture turns with the dome.
void BuildDome(Material* material, int32_t heading, int32_t r16, int32_t h16)
{
    SkyMesh& m = SkyDome;
    m = SkyMesh{};
    std::snprintf(m.name, sizeof m.name, "SKY%d", buildCount);
    m.material = material;
    m.vertices.push_back({0.0f, 0.0f, float(h16) / 65536.0f, 0.5f, 0.5f, 0xFFFFFFFFu});
    for (int i = 0; i < SKY_RINGS; i++) {
        const int32_t polar = (i + 1) * kDomeRingStep;
        const float z = Metres(h16, CosAngle(polar));
        const int32_t ringRadius = int32_t((int64_t(r16) * SinAngle(polar)) >> 16);
        // Every other ring is turned half a step, so the triangles between rings are even.
        const bool turned = i % 2 == 0;
        // Distance from the picture's centre: 1/32 for the first ring and 16/32 = 0.5 for the
        // last, so the horizon lies on the largest circle that fits the picture.
        const float t = float(i + 1) / 32.0f;
        for (int k = 0; k < SKY_RING_VERTICES; k++) {
            const int32_t around =
                (heading & 0xFFFF) + kAroundStep * k + (turned ? kAroundStep / 2 : 0);
            const float c =
                (float(k) + (turned ? 0.5f : 0.0f)) * 2.0f * std::numbers::pi_v<float> / 64.0f;
            m.vertices.push_back({Metres(ringRadius, CosAngle(around)),
                                  Metres(ringRadius, SinAngle(around)), z, 0.5f - t * std::cos(c),
                                  0.5f + t * std::sin(c), 0xFFFFFFFFu});
        }
    }
    // The 1 skips the zenith vertex. The remainder joins the last vertex of a ring to its first,
    // so k + 1 = 64 gives vertex 0 of the same ring.
    auto ring = [](int i, int k) { return 1 + i * SKY_RING_VERTICES + k % SKY_RING_VERTICES; };
    for (int k = 0; k < SKY_RING_VERTICES; k++)
        AddTriangle(m, ring(0, k), ring(0, k + 1), 0);
    for (int i = 1; i < SKY_RINGS; i++) {
        const bool turned = i % 2 == 0;
        for (int k = 0; k < SKY_RING_VERTICES; k++) {
            const int pk = ring(i - 1, k), pk1 = ring(i - 1, k + 1);
            const int ck = ring(i, k), ck1 = ring(i, k + 1);
            // The diagonal depends on which ring is shifted. Vertex k of a turned ring lies
            // between k and k + 1 of the ring above, so pk1 sits over the edge ck-ck1. In the
            // other case pk does. Each quad is split so that its two triangles come out even.
            if (turned) {
                AddTriangle(m, ck, ck1, pk1);
                AddTriangle(m, pk1, pk, ck);
            } else {
                AddTriangle(m, pk, ck, ck1);
                AddTriangle(m, ck1, pk1, pk);
            }
        }
    }
}

// The band is untextured and takes its look from vertex colours alone: the middle ring carries the
// colour and the two outer rings are transparent.
void BuildBand(int32_t r16, int32_t h16, uint32_t colour)
{
    SkyMesh& m = SkyBand;
    m = SkyMesh{};
    std::snprintf(m.name, sizeof m.name, "HOR%d", buildCount);
    m.material = DefaultMaterial;
    // Textures blended at double brightness would double the band too.
    const uint32_t c = OverBright ? (colour >> 1) & 0xFF7F7F7Fu : colour;
    // The outer rings keep the band's red, green and blue and lose only alpha, so the band fades
    // out without shifting towards another colour.
    const uint32_t clear = c & 0x00FFFFFFu;
    // Only the radius is halved, not the height. With both at 4096 m the outer rings lie about 6.3
    // m above and below the eye at 2048 m distance.
    const int32_t halfRadius = r16 / 2;
    for (int j = 0; j < SKY_BAND_RINGS; j++) {
        const int32_t polar = kBandFirstPolar + kBandRingStep * j;
        const float z = Metres(h16, CosAngle(polar));
        const int32_t ringRadius = int32_t((int64_t(halfRadius) * SinAngle(polar)) >> 16);
        for (int k = 0; k < SKY_RING_VERTICES; k++) {
            const int32_t around = kAroundStep * k;
            m.vertices.push_back({Metres(ringRadius, CosAngle(around)),
                                  Metres(ringRadius, SinAngle(around)), z, 0.0f, 0.0f,
                                  j == 1 ? c : clear});
        }
    }
    auto ring = [](int j, int k) { return j * SKY_RING_VERTICES + k % SKY_RING_VERTICES; };
    for (int j = 1; j < SKY_BAND_RINGS; j++)
        for (int k = 0; k < SKY_RING_VERTICES; k++) {
            AddTriangle(m, ring(j, k), ring(j, k + 1), ring(j - 1, k + 1));
            AddTriangle(m, ring(j - 1, k + 1), ring(j - 1, k), ring(j, k));
        }
}

// A static model of one part and one section holding the mesh.
RenderModel* MakeSkyRenderModel(const SkyMesh& mesh)
{
    RenderModel* model = GetRenderModel(mesh.name);
    AllocModelParts(model, 1, 1);
    // A mesh without a material still gets a drawable part through the default one.
    SetModelPartMaterial(model, 0, mesh.material ? mesh.material : DefaultMaterial,
                         MODEL_FORMAT_FROM_MATERIAL);
    NewModelSection(model);
    RenderPart* part = &model->parts[0];
    // Takes triangles first, then vertices; three indices make one triangle.
    ReserveModelPart(part, int(mesh.indices.size() / 3), int(mesh.vertices.size()));
    for (const SkyVertex& v : mesh.vertices)
        AddModelVertex(part, {v.x, v.y, v.z, 0.0f, 0.0f, 0.0f, v.u, v.v, v.colour, 0u});
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
        AddModelTriangle(part, mesh.indices[i], mesh.indices[i + 1], mesh.indices[i + 2]);
    CommitModelSection(model);
    FinishRenderModel(model, 0);
    return model;
}

void DrawSkyRenderModel(RenderModel* model)
{
    MarkModelSection(model, 0, 0);
    DrawRenderModelPlain(model);
}

}  // namespace

void SkyReset()
{
    // Emptying the dome's vertices is what makes the next DrawSkyBackground build again.
    SkyDome = SkyMesh{};
    SkyBand = SkyMesh{};
    DeleteRenderModel(&SkyDomeModel);
    DeleteRenderModel(&SkyBandModel);
}

int SkyBuildCount()
{
    return buildCount;
}

void BuildSkyModels(Material* material, int32_t heading, float radius, float height,
                    uint32_t horizonColour)
{
    const int32_t r16 = FxFromFloat(radius);
    const int32_t h16 = FxFromFloat(height);
    // Each mesh must be filled before its render model is made from it. The material goes to the
    // dome only. The counter moves on after both, so a pair shares its number, as in SKY0 and
    // HOR0.
    BuildDome(material, heading, r16, h16);
    SkyDomeModel = MakeSkyRenderModel(SkyDome);
    BuildBand(r16, h16, horizonColour);
    SkyBandModel = MakeSkyRenderModel(SkyBand);
    buildCount++;
}

// The heading factor is 65536 / (2 pi), about 10430, so pi becomes 32767. Material, heading, sizes
// and horizon colour count only in the call that builds the sky; later values have no effect until
// SkyReset.
int DrawSkyBackground(Material* material, float heading, float radius, float height,
                      uint32_t clearColour, uint32_t horizonColour, int frameStart)
{
    if (frameStart && SceneBegunThisFrame)
        return 0;
    // Radians to 16-bit angle units.
    const int32_t h = RoundToInt(heading * 10430.0f);
    if (!material)
        material = DefaultMaterial;
    if (frameStart) {
        GpuSync();
        // The hook's result is added to the flag, so a result of 0 does not lift a suspension
        // already in force. BeginFrameScene is called here only when no hook is installed.
        if (LostDeviceRecoveryHook)
            DrawingSuspended |= LostDeviceRecoveryHook();
        else
            BeginFrameScene();
    }
    // Tested after the recovery step because that step may have just set the flag.
    if (DrawingSuspended)
        return 0;
    // This path clears depth even when the call does not start the frame, and ignores clearColour.
    if (SkyResolution == 0) {
        const uint8_t* sky = CurrentView->skyColour;
        ClearTarget(PackColour(sky[0], sky[1], sky[2]), D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
        return 0;
    }
    // A later view in the same frame keeps the depth buffer as it is.
    ClearTarget(clearColour, frameStart ? D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER : D3DCLEAR_TARGET);
    if (SkyDome.vertices.empty())
        BuildSkyModels(material, h, radius, height, horizonColour);
    return 1;
}

float SkyHeightFactor(const LightScheme& scheme)
{
    const float f = scheme.LightScale;
    return std::isfinite(f) && f > 0.0f ? f : 1.0f;
}

uint32_t SkyHorizonColour(const LightScheme& scheme)
{
    const uint8_t* c = scheme.FogColour;
    // A fog colour of 128, 144, 160 gives 0xFF8090A0.
    return 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
}

int DrawSchemeSkyBackground(Material* material, const LightScheme* scheme, uint32_t clearColour,
                            int frameStart)
{
    if (!scheme)
        return DrawSkyBackground(material, 0.0f, SKY_RADIUS, SKY_HEIGHT, clearColour,
                                 SKY_PLAIN_HORIZON, frameStart);
    // The factor scales the height alone: 0.5 gives a dome 2048 m high over the same 4096 m
    // radius.
    return DrawSkyBackground(material, scheme->SunHeading, SKY_RADIUS,
                             SKY_HEIGHT * SkyHeightFactor(*scheme), clearColour,
                             SkyHorizonColour(*scheme), frameStart);
}

void DrawSkyModels()
{
    // With depth out of play the order of drawing decides, so the band must follow the dome. The
    // states are put back to fixed values at the end, not to those found on entry.
    SetRenderStateCached(D3DRS_ZWRITEENABLE, 0);
    SetRenderStateCached(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    float world[16];
    Matrix4Identity(world);
    // The eye is held in 16.16 metres; elements 12 to 14 are the translation, which keeps the sky
    // centred on the eye.
    world[12] = float(CurrentView->eye[0]) / 65536.0f;
    world[13] = float(CurrentView->eye[1]) / 65536.0f;
    world[14] = float(CurrentView->eye[2]) / 65536.0f;
    SetWorldTransform(world);
    ResetModelConstants();
    DrawSkyRenderModel(SkyDomeModel);
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    DrawSkyRenderModel(SkyBandModel);
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
    ResetWorldTransform();
    SetRenderStateCached(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    SetRenderStateCached(D3DRS_ZWRITEENABLE, 1);
}

int BindSkyMaterials(const char* schemeName, uint8_t average[4])
{
    // Stays empty for a refused name, one of 32 characters or more, or a picture that does not
    // exist; all of them unbind the current sky.
    char wanted[sizeof skyTexture] = "";
    // The scheme name names a picture file: a name that could leave the picture folder is
    // never a sky, and the name has no extension of its own (".raw" is added here).
    if (IsPlainFileName(schemeName, FILE_NAME_NO_DOT) &&
        std::strlen(schemeName) < sizeof skyTexture) {
        char path[64];
        std::snprintf(path, sizeof path, "data\\pic\\%s.raw", schemeName);
        if (PictureFileExists(path))
            std::snprintf(wanted, sizeof wanted, "%s", schemeName);
    }
    // The built dome holds the old material, so a new name must drop it. Binding the same name
    // again keeps the built sky.
    if (std::strcmp(wanted, skyTexture) != 0) {
        std::snprintf(skyTexture, sizeof skyTexture, "%s", wanted);
        SkyReset();
    }
    if (!skyTexture[0])
        return 0;
    // Both materials are requested now because SkyMaterialVariant only looks them up, with these
    // same settings.
    Material* dome = GetMaterial(skyTexture, 0, 0, 1, 0, 0, nullptr);
    GetMaterial(skyTexture, OverBright, 0, 1, 0, 0, nullptr);
    TextureRecord* t = dome ? dome->texture : nullptr;
    // The default texture counts as no picture; average is then left untouched.
    if (!t || t == DefaultTexture)
        return 0;
    for (int c = 0; c < 3; c++)
        average[c] = t->averageColour[c];
    average[3] = 0;
    return 1;
}

Material* SkyMaterialVariant(int variant)
{
    // Any variant other than 1 gives the dome's material.
    if (!skyTexture[0] || !FindTexture(skyTexture))
        return nullptr;
    return FindMaterialByName(skyTexture, variant == 1 ? OverBright : 0, 0, 1, 0, nullptr);
}

void ReloadSkyTexture()
{
    if (!skyTexture[0])
        return;
    GetTexture(skyTexture, 0);
}

void UnbindSkyMaterials()
{
    // With no picture bound, a plain sky that is already built is kept.
    if (skyTexture[0])
        SkyReset();
    skyTexture[0] = 0;
}
