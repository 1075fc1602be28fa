/*
 * Draws the silhouettes of shadow casters into an atlas, blurs it by halving, moves each shadow
 * into a tile texture of its own, and multiplies those tiles onto the surfaces that receive them.
 * The casters must be filled in before RenderShadowTextures, which gives them the texture and
 * matrix that BindShadowStage reads later. DrawShadowedSections comes after it, using
 * RenderedCasters to tell which casters exist. Casters are numbered by their place in
 * ShadowCasters, and the same number is their bit in the section masks. An error stops further
 * rendering until the shadow textures have been freed.
 */
#include "render/shadows.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "core/log.h"
#include "platform/gfx/device.h"
#include "render/batch.h"
#include "render/device.h"
#include "render/materials.h"
#include "render/rendermodel.h"
#include "render/shaders.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "render/view.h"

ShadowCaster ShadowCasters[SHADOW_CASTERS];
// Turned into a mask by DrawShadowedSections, so setting it to 0 after an error makes receivers
// draw without shadows.
int RenderedCasters = 0;
int ShadowErrorCode = 0;
ShadowModelTable ShadowModels;

namespace {

// Tile counters of the current layout: full, half and quarter tiles handed out.
int fullTiles = 0, halfTiles = 0, quarterTiles = 0;
// Two rows of four fill the upper half of the atlas. Half tiles start at slot 32, row 4 of 8, and
// quarter tiles at slot 224, row 14 of 16, which leaves 24 halves and 32 quarters before the
// regions meet or end.
constexpr int kMaxFullTiles = 8;

// Tile textures by side: 8 of 64 texels, 24 of 32, 32 of 16 (entries 0..7, 8..31, 32..63).
struct TileClass {
    // first and count give the class's range of entries in ShadowTileTextures.
    int size, first, count;
};
constexpr TileClass kTileClasses[] = {{64, 0, 8}, {32, 8, 24}, {16, 32, 32}};
int tileTexturesUsed[3];

// The material the blur and the drawn tiles sample the atlas through; kept out of the set.
Material atlasMaterial;

// Light-space depth of a caster point is 0 on the ground and 1 at the light; points at or
// above the light would project to infinity, so their depth is held this far below it.
constexpr float kMinDepthBelowLight = 0.05f;
// A silhouette narrower than this (metres on the ground) is widened to it.
constexpr float kMinShadowExtent = 0.01f;

// LowBits(3) is 7. 32 and more are handled apart because shifting a 32-bit value by 32 is
// undefined.
uint32_t LowBits(int n)
{
    if (n <= 0)
        return 0;
    return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1;
}

int LowestCaster(uint32_t bits)
{
    return bits ? std::countr_zero(bits) : SHADOW_NO_CASTER;
}

// Matrices here keep their translation in elements 12 to 14, for row vectors, while m4x4 takes a
// dot product with each register, so the columns have to become registers. The copy leaves the
// caller's matrix as it was.
void LoadTransposed(uint32_t reg, const float m[16])
{
    float t[16];
    for (int i = 0; i < 16; i++)
        t[i] = m[i];
    Matrix4Transpose(t);
    if (Device)
        Device->SetVertexShaderConstant(reg, t, 4);
}

// Texture coordinates from clip space: x to 0..1, y to 1..0 (texture y runs downward).
void TextureFromClip(float out[16], const float projector[16], float sx, float sy)
{
    for (int i = 0; i < 16; i++)
        out[i] = projector[i];
    Matrix4ScaleColumns(out, sx, sy, 1.0f);
    out[12] += 0.5f;
    out[13] += 0.5f;
}

// One bit a section, 32 to a word: section 37 is bit 5 of word 1.
bool Marked(const ShadowReceiver& r, int s)
{
    return (r.marked[s >> 5] >> (s & 31)) & 1u;
}

// Multiplies the frame buffer by the casters of `mask` still pending in each section, one or
// two a pass, until none is left.
void ShadowExtraPasses(const ShadowReceiver& r, uint32_t mask, bool compensate)
{
    // Sweeps all sections again until a sweep finds nothing to draw. It ends because each draw
    // clears at least one pending bit of the mask.
    for (bool drew = true; drew;) {
        drew = false;
        for (int s = r.low; s <= r.high; s++) {
            if (!Marked(r, s))
                continue;
            for (int p = 0; p < r.partCount; p++) {
                int32_t* state = r.partState(r.model, p);
                uint32_t c = mask & uint32_t(state[s]);
                if (!c)
                    continue;
                drew = true;
                const Material* m = r.partMaterial(r.model, p);
                BindMaterialTexture(m ? m->texture : nullptr, 0);
                SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
                SetRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_ZERO);
                SetRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
                // The same geometry was drawn before, so equal depth limits the multiplication to
                // the pixels where it is visible.
                SetRenderStateCached(D3DRS_ZFUNC, D3DCMP_EQUAL);
                SetFogMode(4);
                const int first = LowestCaster(c);
                BindShadowStage(0, first);
                c &= ~(1u << first);
                const int prelit = m && m->prelit ? 1 : 0;
                const int doubled = m && m->doubled ? 1 : 0;
                // With two stages the shadows are multiplied together before they reach the frame
                // buffer; type 4 makes coordinates for both stages, type 15 for one.
                if (MultiTextureOn && c) {
                    const int second = LowestCaster(c);
                    BindShadowStage(1, second);
                    c &= ~(1u << second);
                    SetStageStateCached(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
                    SetStageStateCached(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
                    SetStageStateCached(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
                    SetStageStateCached(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
                    SetStageStateCached(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
                    SelectVertexShader(4, prelit, doubled);
                } else {
                    SetStageStateCached(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
                    SetStageStateCached(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
                    SelectVertexShader(15, prelit, doubled);
                }
                // The last shadow of a doubled material: twice the product, so that the
                // halved lighting of a MODULATE2X material comes out right.
                if (compensate && !c && doubled) {
                    // c has already lost the casters bound in this pass, so zero means the last
                    // pass for this part. The blend gives 2 x source x screen: 0.3 under a shadow
                    // of 0.8 becomes 0.48.
                    SetRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
                    SetRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
                }
                FlushStateCache();
                r.drawSection(r.model, p, s, 0, SHADOW_NO_CASTER, SHADOW_NO_CASTER, 0);
                SetRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_ZERO);
                SetRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
                SetFogMode(4);
                // Writes back what is left of the mask and keeps the bits outside it for a later
                // call: mask 0011 and state 0111 with caster 0 drawn leave 0110.
                state[s] = int32_t(c | (uint32_t(state[s]) & ~mask));
            }
        }
    }
}

int TileClassOf(int size)
{
    for (int k = 0; k < 3; k++)
        if (kTileClasses[k].size == size)
            return k;
    return -1;
}

// Draws the whole of `source` (or the given part of it, in texture coordinates) over the
// current target as one quad in pixels.
void DrawTextureQuad(TextureRecord* source, int size, float u0, float v0, float u1, float v1)
{
    // One material object serves every quad with a changing texture, so BoundMaterial is cleared
    // before and after to keep it from still naming this object.
    atlasMaterial = Material{};
    atlasMaterial.texture = source;
    atlasMaterial.detached = 1;
    BoundMaterial = nullptr;
    BeginBatch2D(&atlasMaterial);
    const float s = float(size);
    const int a = AddVertex2DPixels(0.0f, 0.0f, u0, v0, 0xFFFFFFFFu);
    const int b = AddVertex2DPixels(s, 0.0f, u1, v0, 0xFFFFFFFFu);
    const int c = AddVertex2DPixels(s, s, u1, v1, 0xFFFFFFFFu);
    const int d = AddVertex2DPixels(0.0f, s, u0, v1, 0xFFFFFFFFu);
    AddQuad2D(a, b, c, d);
    FlushBatch2D();
    BoundMaterial = nullptr;
}

// The way out once the render target has been kept: the target goes back first, then the scene and
// fog resume. A nonzero code also withdraws all casters.
void EndShadowRender(int code, const RenderTargetKeep& kept)
{
    ReturnToRenderTarget(kept);
    BeginFrameScene();
    SetFogMode(FogMode);
    FlushStateCache();
    if (code) {
        ShadowErrorCode = code;
        RenderedCasters = 0;
        LogPrintf("Shadow error %d", code);
    }
    ShadowCasterCount = RenderedCasters;
}

}  // namespace

void AddShadowPart(ShadowCaster& caster, RenderModel* model, int section)
{
    // Parts beyond the limit are dropped without notice, and the caster's shadow lacks them.
    if (caster.partCount >= SHADOW_CASTER_PARTS)
        return;
    caster.parts[caster.partCount] = model;
    caster.sections[caster.partCount] = section;
    caster.partCount++;
}

TextureRecord* ShadowAtlasTexture(int size)
{
    // The index is the power of two above 128: 256 is 128 << 1 and takes index 1. A size that
    // matches no entry gives null.
    int index = -1;
    for (int k = 0; k < SHADOW_ATLAS_COUNT; k++)
        if (size == 128 << k)
            index = k;
    if (index < 0)
        return nullptr;
    if (!ShadowAtlasTextures[index]) {
        char name[16];
        std::snprintf(name, sizeof name, "0~SHTX%d", size);
        TextureRecord* t = nullptr;
        if (NewTexture(name, size, size, BackBufferFormat, &t, 1, 0, 1, 0) != 0 || !t)
            return nullptr;
        ShadowAtlasTextures[index] = t;
    }
    return ShadowAtlasTextures[index];
}

void ResetShadowTiles()
{
    fullTiles = halfTiles = quarterTiles = 0;
}

ShadowTile AllocShadowTile(int small, int unit, int big)
{
    ShadowTile t;
    // Small casters take quarter tiles when the unit is large and half tiles otherwise; the rest
    // take full tiles until eight are gone, then halves.
    if (big && small) {
        t.size = unit / 4;
        t.perRow = 16;
        t.slot = 224 + quarterTiles++;
    } else if (!small && fullTiles < kMaxFullTiles) {
        t.size = unit;
        t.perRow = 4;
        t.slot = fullTiles++;
    } else {
        t.size = unit / 2;
        t.perRow = 8;
        t.slot = 32 + halfTiles++;
    }
    // With a unit of 256 the atlas is 1024 wide: full slot 5 lands at (256, 256), half slot 32 at
    // (0, 512) and quarter slot 224 at (0, 896).
    t.x = t.size * (t.slot % t.perRow);
    t.y = t.size * (t.slot / t.perRow);
    return t;
}

// Builds the matrix that throws the caster's points from the light onto the ground and fits their
// bounds into the tile. quarterTile is the side of the tile after the blur, which is a quarter of
// the side drawn now.
bool FitShadowProjector(ShadowCaster& caster, int quarterTile)
{
    // At a side of 2 the border would be 1 and the scale below would divide by zero.
    if (caster.partCount == 0 || !ShadowModels.Matrix || quarterTile <= 2)
        return false;
    const float h = caster.light[2] - caster.groundZ;
    // A light at or below the receiving plane casts nothing onto it.
    if (!(h > 0.0f))
        return false;
    float* d = caster.direction;
    const float length2 = d[0] * d[0] + d[1] * d[1];
    // Too short a direction has no usable heading, so a fixed axis is taken; otherwise the
    // caster's own vector is normalised in place.
    if (length2 <= 0.0001f) {
        d[0] = 0.0f;
        d[1] = 1.0f;
    } else {
        const float k = 1.0f / std::sqrt(length2);
        d[0] *= k;
        d[1] *= k;
    }
    const float* first = ShadowModels.Matrix(caster.parts[0]);
    if (!first)
        return false;
    // Light space: the ground plane is z = 0 and the light's height z = 1, x along the
    // direction, the origin under the first part.
    // Rows: x axis (dx, dy, 0), y axis (dy, -dx, 0), z axis (0, 0, h), origin.
    float q[16];
    Matrix4Identity(q);
    q[0] = d[0];
    q[1] = d[1];
    q[4] = d[1];
    q[5] = -d[0];
    q[10] = h;
    q[12] = first[12];
    q[13] = first[13];
    q[14] = caster.groundZ;
    float l[16];
    // q leads from light space to the world, so its inverse l takes world points into light space.
    if (!Matrix4Invert(l, q))
        return false;
    float lightSpace[4];
    TransformPoint(lightSpace, caster.light, l);
    const float lx = lightSpace[0], ly = lightSpace[1];

    // The bounds start at the origin, so the ground point under the first part always lies within
    // the fitted area, even when no part yields points.
    float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    for (int i = 0; i < caster.partCount; i++) {
        const float* world = ShadowModels.Matrix(caster.parts[i]);
        const float* points = nullptr;
        const int n = ShadowModels.Points && world
                          ? ShadowModels.Points(caster.parts[i], caster.detailed, &points)
                          : 0;
        if (n <= 0 || !points)
            continue;
        float m[16];
        Matrix4Multiply(m, world, l);
        for (int k = 0; k < n; k++) {
            float p[4];
            TransformPoint(p, points + 3 * k, m);
            const float z = std::fmin(p[2], 1.0f - kMinDepthBelowLight);
            const float w = 1.0f / (1.0f - z);
            // Follows the ray from the light at (lx, ly, 1) through the point down to z = 0. With
            // lx = 2, a point at x = 1 and z = 0.5 lands at (1 - 1) / 0.5 = 0.
            const float x = (p[0] - z * lx) * w;
            const float y = (p[1] - z * ly) * w;
            minX = std::fmin(minX, x);
            maxX = std::fmax(maxX, x);
            minY = std::fmin(minY, y);
            maxY = std::fmax(maxY, y);
        }
    }
    // The silhouette fills clip space from -1 + border to 1 - border.
    const float border = 2.0f / float(quarterTile);
    const float s = 0.5f / (1.0f - border);
    // Dividing by this makes the silhouette 2 x (1 - border) wide: an extent of 4 with side 64
    // gives about 2.065, and 4 / 2.065 is about 1.94. The least extent avoids a division by zero.
    const float wX = s * std::fmax(maxX - minX, kMinShadowExtent);
    const float wY = s * std::fmax(maxY - minY, kMinShadowExtent);
    float p[16];
    Matrix4Identity(p);
    // The same projection as a matrix: w becomes 1 - z, and z becomes half of that, so every point
    // below the light ends at depth 0.5 and is not cut by the near or far plane.
    p[8] = -lx;
    p[9] = -ly;
    p[10] = -0.5f;
    p[11] = -1.0f;
    p[14] = 0.5f;
    float sc[16];
    Matrix4Identity(sc);
    sc[0] = 1.0f / wX;
    sc[5] = 1.0f / wY;
    // Moves the lower bound to border - 1; the shift sits in the translation row and is multiplied
    // by w, so it survives the division.
    sc[12] = border - (minX / wX + 1.0f);
    sc[13] = border - (minY / wY + 1.0f);
    // Row vectors pass through the factors from left to right: into light space, onto the ground,
    // then into the tile.
    Matrix4Multiply(caster.projector, l, p);
    Matrix4Multiply(caster.projector, caster.projector, sc);
    TextureFromClip(caster.texMatrix, caster.projector, 0.5f, -0.5f);
    return true;
}

bool SetupShadowProjector(ShadowCaster& caster)
{
    // Cleared first and set last, so a cone that cannot be set up leaves the caster without a
    // texture.
    caster.texture = nullptr;
    // Outside (0, pi/2) the tangent is not a finite positive scale.
    if (!(caster.coneAngle > 0.0f && caster.coneAngle < 1.5707963f))
        return false;
    float inverse[16];
    if (!Matrix4Invert(inverse, caster.coneMatrix))
        return false;
    float c[16];
    Matrix4Identity(c);
    c[11] = 1.0f / std::tan(caster.coneAngle);
    // With the constant term gone, w depends on z alone, so the coordinates shrink with distance
    // along the cone's axis.
    c[15] = 0.0f;
    Matrix4Multiply(caster.projector, inverse, c);
    TextureFromClip(caster.texMatrix, caster.projector, 0.5f, 0.5f);
    caster.texture = caster.coneTexture;
    return true;
}

void DrawShadowCasters(const ShadowCaster& caster)
{
    const float colour[4] = {float(caster.colour[0]) / 255.0f, float(caster.colour[1]) / 255.0f,
                             float(caster.colour[2]) / 255.0f, 1.0f};
    // The shadow program takes its colour from c84, the register BindShadowStage later uses for
    // the second shadow matrix, so it is loaded anew for each caster.
    if (Device)
        Device->SetVertexShaderConstant(VSC_TEXTURE1, colour, 1);
    BindMaterialTexture(DefaultMaterial ? DefaultMaterial->texture : nullptr, 0);
    // Only the flat vertex colour reaches the target; the texture is ignored until the stage is
    // put back after the loop.
    SetStageStateCached(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    SetStageStateCached(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    BoundMaterial = DefaultMaterial;
    FlushStateCache();
    for (int i = 0; i < caster.partCount; i++) {
        const float* world = ShadowModels.Matrix ? ShadowModels.Matrix(caster.parts[i]) : nullptr;
        if (!world || !ShadowModels.DrawSection)
            continue;
        float m[16];
        // The shadow program uses no other transform, so the part's world matrix has to be folded
        // in here.
        Matrix4Multiply(m, world, caster.projector);
        LoadTransposed(VSC_TEXTURE0, m);
        ShadowModels.DrawSection(caster.parts[i], caster.sections[i]);
    }
    SetStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SetStageStateCached(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
}

void BindShadowStage(int stage, int c)
{
    if (stage < 0 || stage > 1 || c < 0 || c >= SHADOW_CASTERS)
        return;
    const ShadowCaster& caster = ShadowCasters[c];
    SetStageTexture(stage, caster.texture);
    float m[16];
    // The programs multiply untransformed vertices, so the receiver's world transform must be
    // current when this is called.
    Matrix4Multiply(m, CurrentWorldTransform(), caster.texMatrix);
    LoadTransposed(stage == 0 ? VSC_TEXTURE0 : VSC_TEXTURE1, m);
    const uint32_t s = uint32_t(stage);
    if (GraphicsState.deviceCaps.TextureAddressCaps & D3DPTADDRESSCAPS_BORDER) {
        SetStageStateCached(s, D3DTSS_ADDRESSU, D3DTADDRESS_BORDER);
        SetStageStateCached(s, D3DTSS_ADDRESSV, D3DTADDRESS_BORDER);
        // Shadows multiply, so white outside the tile changes nothing. With clamping, the white
        // frame around the tile does the same work.
        SetStageStateCached(s, D3DTSS_BORDERCOLOR, 0xFFFFFFFFu);
    } else {
        SetStageStateCached(s, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        SetStageStateCached(s, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    }
}

void RenderShadowTextures(int count, int unit)
{
    // Freeing the shadow textures (a reset or a mode change) clears them as ready; that also
    // ends an error of the textures it freed.
    if (ShadowErrorCode && !ShadowTexturesReady)
        ShadowErrorCode = 0;
    if (ShadowErrorCode)
        return;
    ShadowTexturesReady = 1;
    RenderedCasters = 0;
    ShadowCasterCount = 0;
    if (count > SHADOW_CASTERS) {
        LogPrintf("Shadow casters refused : %d of %d", count - SHADOW_CASTERS, count);
        count = SHADOW_CASTERS;
    }
    if (count < 0)
        count = 0;
    // Projected casters bring a texture of their own and only need a matrix; clearing the texture
    // first keeps last frame's tile from staying on a caster that gets none now.
    for (int i = 0; i < count; i++) {
        ShadowCasters[i].texture = nullptr;
        if (ShadowCasters[i].projected)
            SetupShadowProjector(ShadowCasters[i]);
    }
    // Four full tiles a row at four times their final side make 16 units; the tiles end at a
    // quarter of the size drawn here.
    TextureRecord* atlas = ShadowAtlasTexture(16 * unit);
    if (!atlas) {
        ShadowErrorCode = SHADOW_ERROR_ATLAS;
        LogPrintf("Shadow error %d", ShadowErrorCode);
        return;
    }
    // Quarter tiles need a unit of at least 64, as a smaller one would give sides below the 16
    // texels of the smallest tile class.
    const int big = unit >= 64 ? 1 : 0;
    RenderedCasters = count;
    // The mirror draws its cars into its own texture: the tiles are drawn and that target bound
    // again.
    const RenderTargetKeep kept = KeepRenderTarget();
    // From here on a failure has to leave through EndShadowRender, which puts the caller's target
    // back.
    if (!SetTextureTarget(atlas, 0))
        return EndShadowRender(SHADOW_ERROR_ATLAS_TARGET, kept);
    SetRenderStateCached(D3DRS_FOGENABLE, 0);
    // White is no shadow, so a tile in which nothing gets drawn has no effect.
    ClearTarget(0xFFFFFFFFu, D3DCLEAR_TARGET);
    BeginFrameScene();
    // Silhouettes are flat and of one colour, so depth and facing do not matter.
    SetRenderStateCached(D3DRS_ZENABLE, 0);
    SetRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
    SelectVertexShader(SHADER_TYPE_SHADOW, 0, 0);
    ResetShadowTiles();
    for (int i = 0; i < count; i++) {
        ShadowCaster& caster = ShadowCasters[i];
        if (caster.projected)
            continue;
        // The tile is taken even if the fit then fails, so that the second loop, handing out tiles
        // in the same order, finds each shadow in its place.
        const ShadowTile tile = AllocShadowTile(caster.small, 4 * unit, big);
        SetViewportRect(tile.x, tile.y, tile.size, tile.size);
        if (FitShadowProjector(caster, tile.size / 4))
            DrawShadowCasters(caster);
    }
    SetRenderStateCached(D3DRS_CULLMODE, D3DCULL_CCW);

    // The blur: each pass halves the atlas, every texel the mean of the texels it covers
    // shifted by one source texel.
    TextureRecord* source = atlas;
    int size = 16 * unit;
    // Two passes take an atlas of 1024 to 512 and 256, where tiles have their final size and can
    // be copied. The test setting stops after one and leaves the last halving to the quads below.
    for (int pass = GraphicsState.testShadows ? 1 : 2; pass > 0; pass--) {
        const int half = size / 2;
        TextureRecord* target = ShadowAtlasTexture(half);
        if (!target)
            return EndShadowRender(SHADOW_ERROR_BLUR, kept);
        if (!SetTextureTarget(target, 0))
            return EndShadowRender(SHADOW_ERROR_BLUR_TARGET, kept);
        BeginFrameScene();
        const float shift = 1.0f / float(size);
        DrawTextureQuad(source, half, shift, shift, 1.0f + shift, 1.0f + shift);
        source = target;
        size = half;
    }

    GfxSurface* atlasSurface = nullptr;
    // Taken only when tiles are copied; the reference is given back after the loop, which is why
    // errors inside it break instead of returning.
    if (!GraphicsState.testShadows && source->texture)
        source->texture->GetSurfaceLevel(0, &atlasSurface);
    const bool border =
        (GraphicsState.deviceCaps.TextureAddressCaps & D3DPTADDRESSCAPS_BORDER) != 0;
    // Starting over with the same casters gives the same slots as before; with the unit four times
    // smaller, a tile drawn at x = 256 is now found at 64.
    ResetShadowTiles();
    for (int& n : tileTexturesUsed)
        n = 0;
    int code = 0;
    for (int i = 0; i < count && !code; i++) {
        ShadowCaster& caster = ShadowCasters[i];
        if (caster.projected)
            continue;
        const ShadowTile tile = AllocShadowTile(caster.small, unit, big);
        const int k = TileClassOf(tile.size);
        // A refused caster keeps the null texture it was given at the start, and the others go on.
        if (k < 0 || tileTexturesUsed[k] >= kTileClasses[k].count) {
            LogPrintf("Shadow tile of %d texels refused", tile.size);
            continue;
        }
        // A third tile of 32 texels takes entry 8 + 2 = 10.
        const int entry = kTileClasses[k].first + tileTexturesUsed[k]++;
        TextureRecord*& texture = ShadowTileTextures[entry];
        if (!texture) {
            char name[24];
            std::snprintf(name, sizeof name, "X%dY%d~%d", tile.slot % tile.perRow,
                          tile.slot / tile.perRow, tile.size);
            TextureRecord* t = nullptr;
            if (NewTexture(name, tile.size, tile.size, BackBufferFormat, &t, 1, 0, 1, 0) != 0 ||
                !t) {
                code = SHADOW_ERROR_TILE;
                break;
            }
            texture = t;
            // Drawn into once, white: the frame the copy leaves around the tile.
            if (!SetTextureTarget(t, 0)) {
                code = SHADOW_ERROR_TILE;
                break;
            }
            ClearTarget(0xFFFFFFFFu, D3DCLEAR_TARGET);
        }
        if (GraphicsState.testShadows) {
            if (SetTextureTarget(texture, 0)) {
                BeginFrameScene();
                // The tile's share of the atlas in texture coordinates, moved by one source texel
                // as in the blur: half slot 34 is column 2, row 4 and spans u 0.25 to 0.375 and v
                // 0.5 to 0.625 before the shift.
                const float a = 1.0f / float(size);
                const float per = float(tile.perRow);
                const float column = float(tile.slot % tile.perRow);
                const float row = float(tile.slot / tile.perRow);
                DrawTextureQuad(source, tile.size, a + column / per, a + row / per,
                                a + (column + 1.0f) / per, a + (row + 1.0f) / per);
            }
        } else if (atlasSurface && texture->texture) {
            GfxSurface* tileSurface = nullptr;
            if (texture->texture->GetSurfaceLevel(0, &tileSurface) == D3D_OK && tileSurface) {
                // Without border addressing the tile keeps a white frame of one texel, which
                // clamping then repeats outside the tile.
                const int inset = border ? 0 : 1;
                // The far edges are exclusive: a 32-texel tile at x = 64 with an inset of 1 copies
                // columns 65 to 94 to columns 1 to 30.
                const GfxRect rect = {tile.x + inset, tile.y + inset, tile.x + tile.size - inset,
                                      tile.y + tile.size - inset};
                const GfxPoint at = {inset, inset};
                EndFrameScene();
                Device->CopyRects(atlasSurface, &rect, 1, tileSurface, &at);
                tileSurface->Release();
            }
        }
        caster.texture = texture;
    }
    if (atlasSurface)
        atlasSurface->Release();
    EndShadowRender(code, kept);
}

// Draws the marked sections with up to two shadows each in the first draw, then adds passes for
// the shadows left over. False means nothing was drawn, as when one of the required callbacks is
// missing.
bool DrawShadowedSections(const ShadowReceiver& r, int casterLimit)
{
    if (!r.marked || !r.sectionShadows || !r.partMaterial || !r.partState || !r.drawSection)
        return false;
    const int fogSetting = FogMode;
    const uint32_t allowed = LowBits(casterLimit);
    const uint32_t rendered = LowBits(RenderedCasters);
    // With a limit of 2 and 3 casters rendered, casters 0 and 1 are valid and caster 2 is left for
    // the pass at the end.
    const uint32_t valid = allowed & rendered;
    const int low = r.low < 0 ? 0 : r.low;
    const int high = r.high >= r.sectionCount ? r.sectionCount - 1 : r.high;
    // ShadowExtraPasses walks low to high without checks, so it gets a copy with the clamped
    // range.
    ShadowReceiver range = r;
    range.low = low;
    range.high = high;
    bool pending = false, outside = false, extra = false, drawn = false;
    for (int s = low; s <= high; s++) {
        if (!Marked(r, s))
            continue;
        for (int p = 0; p < r.partCount; p++) {
            const Material* m = r.partMaterial(r.model, p);
            int32_t* state = r.partState(r.model, p);
            const uint32_t v = r.sectionShadows[s];
            if (v & rendered & ~allowed)
                outside = true;
            uint32_t e = v & valid;
            const int a = LowestCaster(e);
            // The test avoids shifting by the no-caster value.
            const int b = LowestCaster(a == SHADOW_NO_CASTER ? 0 : e & ~(1u << a));
            const int c = std::popcount(e);
            const bool halfFog = b != SHADOW_NO_CASTER && m && m->doubled && FogEnabled;
            if (halfFog)
                SetFogMode(2);
            // Returns how many of the two shadows the draw applied; those not applied stay in e
            // for the extra passes. c counts all valid casters, not only the two passed.
            const int used = r.drawSection(r.model, p, s, 1, a, b, c);
            if (halfFog)
                SetFogMode(fogSetting);
            drawn = true;
            if (used >= 1 && a != SHADOW_NO_CASTER)
                e &= ~(1u << a);
            if (used >= 2 && b != SHADOW_NO_CASTER)
                e &= ~(1u << b);
            // Bits outside the valid mask are kept for the last pass; those of casters that were
            // not rendered match no mask and are ignored.
            state[s] = int32_t(e | (v & ~valid));
            if (e)
                pending = true;
            // Tells whether extraPass must draw this part: not for reflective materials, on any
            // shadow for textured ones, and for plain ones only when the shadows did not fit into
            // the first draw.
            int flag;
            if (m && m->reflective)
                flag = 0;
            else if (m && m->texture)
                flag = c > 0;
            else
                flag = c > 2 || (c > 0 && !MultiTextureOn);
            // The flags follow the pending masks, so each part's state array needs two entries a
            // section.
            state[r.sectionCount + s] = flag;
            if (flag)
                extra = true;
        }
    }
    // Order matters: these shadows multiply before the additive pass, so what it adds is not
    // darkened by them, while the casters beyond the limit come last and darken that too.
    if (pending)
        ShadowExtraPasses(range, valid, true);
    if (extra && r.extraPass) {
        ResetShadowStages();
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
        SetRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_ONE);
        SetRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_ONE);
        SetRenderStateCached(D3DRS_ZFUNC, D3DCMP_EQUAL);
        SetFogMode(3);
        for (int s = low; s <= high; s++) {
            if (!Marked(r, s))
                continue;
            for (int p = 0; p < r.partCount; p++)
                if (r.partState(r.model, p)[r.sectionCount + s]) {
                    FlushStateCache();
                    r.extraPass(r.model, p, s, 1);
                }
        }
    }
    if (outside) {
        ResetShadowStages();
        // No doubling here, since it belongs to the last of the valid shadows and would brighten
        // the surface a second time.
        ShadowExtraPasses(range, ~allowed & rendered, false);
    }
    // Puts back the blending, fog and depth test for the draws that follow; if no section was
    // marked, none of them changed.
    if (drawn) {
        ResetShadowStages();
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
        SetRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        SetRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        SetFogMode(fogSetting);
        SetRenderStateCached(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        FlushStateCache();
    }
    return drawn;
}
