// Projected shadows on the null device: the tile layout of the atlas, the caster parts, the
// projector fitted to a caster's silhouette, the render of the atlas, blur and tiles with its
// error codes, and the passes of a shadowed section.
#include "render/shadows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "nulldevice.h"
#include "platform/gfx/device.h"
#include "render/batch.h"
#include "render/device.h"
#include "render/materials.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "render/view.h"

namespace {

// A caster model: its placement, the 8 corners of its box, and how often it was drawn.
struct FakeModel {
    // Row-vector placement with the translation in elements 12 to 14, which MakeBox writes and
    // TransformPoint applies to the corners.
    float matrix[16];
    float corners[24];
    // Raised by FakeDraw on each call, so a test can tell how many caster parts used this model
    // and whether a render drew anything at all.
    int draws = 0;
};

// The result is only a handle. FakeMatrix, FakePoints and FakeDraw cast it back to FakeModel, so a
// caster holding it may be fitted or drawn only while those three are installed in ShadowModels.
RenderModel* AsModel(FakeModel* m)
{
    return reinterpret_cast<RenderModel*>(m);
}

const float* FakeMatrix(const RenderModel* m)
{
    return reinterpret_cast<const FakeModel*>(m)->matrix;
}

// Hands out a pointer into the model, not a copy, so the model must outlive the use of the points.
// The return value counts points of three floats each: 8 points for the 24 floats of corners.
int FakePoints(const RenderModel* m, int, const float** points)
{
    *points = reinterpret_cast<const FakeModel*>(m)->corners;
    return 8;
}

// Issues no device call; the count is the whole effect, and the section number is ignored.
void FakeDraw(RenderModel* m, int)
{
    reinterpret_cast<FakeModel*>(m)->draws++;
}

// A box from (x0, y0, z0) to (x1, y1, z1), placed at (tx, ty, tz).
void MakeBox(FakeModel& m, const float lo[3], const float hi[3], float tx, float ty, float tz)
{
    Matrix4Identity(m.matrix);
    m.matrix[12] = tx;
    m.matrix[13] = ty;
    m.matrix[14] = tz;
    // The three bits of k choose the far side per axis: 4 for x, 2 for y, 1 for z. For example k =
    // 5 gives (hi x, lo y, hi z), so the eight values cover every corner once.
    for (int k = 0; k < 8; k++) {
        m.corners[3 * k] = k & 4 ? hi[0] : lo[0];
        m.corners[3 * k + 1] = k & 2 ? hi[1] : lo[1];
        m.corners[3 * k + 2] = k & 1 ? hi[2] : lo[2];
    }
}

// Casters, counts, the error code and the model table are globals, so the fixture puts them in a
// known state before each test and undoes them after it. Tests fill ShadowCasters, call the
// renderer and read the same globals back.
class Shadows : public NullScene {
protected:
    void SetUp() override
    {
        NullScene::SetUp();
        // AddShadowPart appends to the parts a caster already has, so casters left from another
        // test would carry parts whose models are gone.
        for (ShadowCaster& c : ShadowCasters)
            c = ShadowCaster{};
        RenderedCasters = 0;
        ShadowErrorCode = 0;
        ShadowModels = ShadowModelTable{FakeMatrix, FakePoints, FakeDraw};
        GraphicsState.testShadows = 0;
        MultiTextureOn = 1;
        // An off-origin viewport smaller than the surface, so that a render which fails to restore
        // it shows up: RenderFrame and Errors look for these numbers afterwards.
        SetViewportRect(10, 20, 300, 200);
        BeginFrameScene();
    }
    void TearDown() override
    {
        EndFrameScene();
        // Also ends a held shadow error, as the Errors test relies on, so a failed render does not
        // reach the next test.
        FreeShadowTextures();
        // Emptied so that nothing later calls the fake callbacks on a pointer that is not a
        // FakeModel.
        ShadowModels = ShadowModelTable{};
        GraphicsState.testShadows = 0;
        MultiTextureOn = 1;
        NullScene::TearDown();
    }
};

// Tiles handed out in order for a mix of casters: which class each gets and where it lies.
TEST_F(Shadows, TileRows)
{
    // small is what the test asks for; the other four are the answer expected, with x and y in
    // atlas texels.
    struct Tile {
        int small, size, slot, x, y;
    };
    // unit is the side of a full tile in texels, and the atlas of tiles is four units across. big
    // selects the detailed layout, where small tiles are quarter tiles instead of half tiles.
    struct Case {
        const char* name;
        int unit, big;
        std::vector<Tile> tiles;
    };
    // Slots count row by row in tiles of their own size. Slot 32 of 16-texel tiles, 8 to a row, is
    // row 4, so y = 64; slot 224 of 64-texel tiles, 16 to a row, is row 14, so y = 896. A full
    // tile asked for after a small one still gets slot 0, since the two kinds are counted apart.
    const Case cases[] = {
        {"full tiles fill rows of four from the top",
         32,
         0,
         {{0, 32, 0, 0, 0},
          {0, 32, 1, 32, 0},
          {0, 32, 2, 64, 0},
          {0, 32, 3, 96, 0},
          {0, 32, 4, 0, 32}}},
        {"small tiles are half tiles from the middle",
         32,
         0,
         {{1, 16, 32, 0, 64}, {0, 32, 0, 0, 0}, {1, 16, 33, 16, 64}}},
        {"detailed small tiles are quarter tiles in the last two quarter rows",
         256,
         1,
         {{1, 64, 224, 0, 896}, {0, 256, 0, 0, 0}, {1, 64, 225, 64, 896}}},
    };
    for (const Case& c : cases) {
        // Allocation carries on from the last call, so without the reset a case would not start at
        // its first slot.
        ResetShadowTiles();
        for (size_t i = 0; i < c.tiles.size(); i++) {
            const Tile& want = c.tiles[i];
            const ShadowTile t = AllocShadowTile(want.small, c.unit, c.big);
            EXPECT_EQ(t.size, want.size) << c.name << " tile " << i;
            EXPECT_EQ(t.slot, want.slot) << c.name << " tile " << i;
            EXPECT_EQ(t.x, want.x) << c.name << " tile " << i;
            EXPECT_EQ(t.y, want.y) << c.name << " tile " << i;
        }
    }

    // The ninth full tile of a frame is a half tile, with or without detail.
    for (int big : {0, 1}) {
        ResetShadowTiles();
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(AllocShadowTile(0, 64, big).slot, i);
        // Eight full tiles of 64 fill two rows of four, the top 128 texels. The ninth is therefore
        // 32 texels wide and starts at half-tile slot 32, row 4 of 8 to a row: y = 4 * 32 = 128.
        const ShadowTile ninth = AllocShadowTile(0, 64, big);
        EXPECT_EQ(ninth.size, 32) << big;
        EXPECT_EQ(ninth.slot, 32) << big;
        EXPECT_EQ(ninth.y, 128) << "the middle of a 256-texel atlas";
    }

    // 32 casters in every mix fit the atlas without two tiles overlapping.
    for (int big : {0, 1})
        for (int smallEvery : {1, 2, 3, 32}) {
            ResetShadowTiles();
            // With detail the fit is tight: 8 full tiles take y 0 to 127, up to 24 half tiles take
            // y 128 to 223, and the 16-texel quarter tiles begin at y = 14 * 16 = 224.
            const int unit = 64, side = 4 * unit;
            std::vector<uint8_t> used(size_t(side) * side, 0);
            for (int i = 0; i < 32; i++) {
                // smallEvery 1 makes all 32 casters small, 2 and 3 mix them, and 32 makes only
                // caster 0 small, which pushes most of the full tiles past the eighth.
                const ShadowTile t = AllocShadowTile(i % smallEvery == 0, unit, big);
                // These bounds must be asserted before the loop below, which indexes the used map
                // with the tile's texels.
                ASSERT_LE(t.x + t.size, side);
                ASSERT_LE(t.y + t.size, side) << "big " << big << " caster " << i;
                // Each texel is counted as it is claimed; a count that was not 0 before means an
                // earlier tile of this frame already covers it.
                for (int y = t.y; y < t.y + t.size; y++)
                    for (int x = t.x; x < t.x + t.size; x++)
                        ASSERT_EQ(used[size_t(y) * side + size_t(x)]++, 0)
                            << "big " << big << " small every " << smallEvery << " caster " << i;
            }
        }
}

TEST_F(Shadows, NinthPartIsIgnored)
{
    ShadowCaster c;
    FakeModel models[9];
    // Sections run from 100 to 108, so the ninth part would bring 108. Entry 7 must still hold the
    // eighth model and section 107: the extra part neither replaces the last one nor shifts the
    // others.
    for (int i = 0; i < 9; i++)
        AddShadowPart(c, AsModel(&models[i]), 100 + i);
    EXPECT_EQ(c.partCount, 8);
    EXPECT_EQ(c.parts[7], AsModel(&models[7]));
    EXPECT_EQ(c.sections[7], 107);
}

// The projector maps the caster's shadow on the ground into the tile with a border of 4
// texels: every corner projected from the light lands inside, and the extremes touch it.
TEST_F(Shadows, ProjectorFitsTheSilhouette)
{
    // quarter is a quarter of the tile's side in texels, so 16 stands for a 64-texel tile.
    // direction need not have unit length, and place is the model's translation.
    struct Case {
        const char* name;
        float light[3];
        float direction[2];
        float lo[3], hi[3];
        float place[3];
        int quarter;
    };
    const Case cases[] = {
        {"sun high over a car",
         {100, 200, 300},
         {1, 0},
         {-2, -1, 0},
         {2, 1, 1.4f},
         {10, 20, 0},
         16},
        {"turned tile", {10, -50, 60}, {3, 4}, {-2, -1, 0}, {2, 1, 1.4f}, {-5, 7, 0.5f}, 8},
        {"light just over the roof",
         {0, 0, 1.5f},
         {0, 1},
         {-1, -1, 0},
         {1, 1, 1.4f},
         {0.2f, 0, 0},
         64},
        {"roof above the light", {0, 0, 1.0f}, {0, 1}, {-1, -1, 0}, {1, 1, 1.4f}, {0.2f, 0, 0}, 16},
        {"a flat caster", {5, 5, 50}, {1, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 16},
    };
    for (const Case& c : cases) {
        ShadowCaster caster;
        FakeModel model;
        MakeBox(model, c.lo, c.hi, c.place[0], c.place[1], c.place[2]);
        AddShadowPart(caster, AsModel(&model), 0);
        std::memcpy(caster.light, c.light, sizeof caster.light);
        caster.direction[0] = c.direction[0];
        caster.direction[1] = c.direction[1];
        ASSERT_TRUE(FitShadowProjector(caster, c.quarter)) << c.name;
        // The fit normalises direction in place: the turned tile's (3, 4) becomes (0.6, 0.8).
        EXPECT_NEAR(std::hypot(caster.direction[0], caster.direction[1]), 1.0f, 1e-5f) << c.name;
        // The border is 4 of 4 * quarter texels on each side, and clip space is 2 wide, so it
        // takes 2 / quarter. A quarter of 16 leaves the shadow within -0.875 to 0.875, a quarter
        // of 8 within -0.75 to 0.75.
        const float inner = 1.0f - 2.0f / float(c.quarter);
        // Start values outside the clip square and the wrong way round, so the first projected
        // corner replaces all four.
        float minX = 9, maxX = -9, minY = 9, maxY = -9;
        for (int k = 0; k < 8; k++) {
            float world[4], clip[4];
            // Two steps: the model's placement takes the corner to world space, then the projector
            // takes it to homogeneous clip space, to be divided by w.
            TransformPoint(world, model.corners + 3 * k, model.matrix);
            TransformPoint(clip, world, caster.projector);
            ASSERT_TRUE(std::isfinite(clip[0]) && std::isfinite(clip[3])) << c.name;
            if (clip[3] <= 0.0f)
                continue;  // at or above the light: no shadow point
            minX = std::fmin(minX, clip[0] / clip[3]);
            maxX = std::fmax(maxX, clip[0] / clip[3]);
            minY = std::fmin(minY, clip[1] / clip[3]);
            maxY = std::fmax(maxY, clip[1] / clip[3]);
        }
        EXPECT_GE(minX, -inner - 1e-3f) << c.name;
        EXPECT_LE(maxX, inner + 1e-3f) << c.name;
        EXPECT_GE(minY, -inner - 1e-3f) << c.name;
        EXPECT_LE(maxY, inner + 1e-3f) << c.name;
        // strcmp is nonzero for different names, so this runs for all but those two cases. The
        // flat caster's eight corners are one point and have no extent to stretch to the border;
        // with the roof above the light some corners are skipped, so the measured extent need not
        // reach it.
        if (std::strcmp(c.name, "roof above the light") && std::strcmp(c.name, "a flat caster")) {
            EXPECT_NEAR(maxX - minX, 2 * inner, 1e-3f) << c.name;
            EXPECT_NEAR(maxY - minY, 2 * inner, 1e-3f) << c.name;
        }
        // Covers the flat caster above all, whose zero extent must not turn the scale into an
        // infinity or a NaN.
        for (float v : caster.projector)
            EXPECT_TRUE(std::isfinite(v)) << c.name;
        // The texture matrix takes the clip square onto the texture: x to 0..1, y to 1..0.
        float ground[4] = {c.place[0], c.place[1], 0, 0}, clip[4], tex[4];
        // groundZ is the height the fit chose for the receiving ground, so it can be read only
        // after FitShadowProjector has run. Here x and y are compared without dividing by w,
        // unlike the corners above; clip (-1, 1) belongs at texture (0, 0) and (1, -1) at (1, 1).
        ground[2] = caster.groundZ;
        TransformPoint(clip, ground, caster.projector);
        TransformPoint(tex, ground, caster.texMatrix);
        EXPECT_NEAR(tex[0], 0.5f * clip[0] + 0.5f, 1e-4f) << c.name;
        EXPECT_NEAR(tex[1], -0.5f * clip[1] + 0.5f, 1e-4f) << c.name;
    }
}

TEST_F(Shadows, ProjectorRefusals)
{
    ShadowCaster caster;
    // A marker value: after every refusal below, projector[0] must still be 7, so a refused fit
    // does not overwrite the projector's first element.
    for (float& v : caster.projector)
        v = 7.0f;
    EXPECT_FALSE(FitShadowProjector(caster, 16)) << "no parts";
    FakeModel model;
    const float lo[3] = {-1, -1, 0}, hi[3] = {1, 1, 1};
    MakeBox(model, lo, hi, 0, 0, 0);
    AddShadowPart(caster, AsModel(&model), 0);
    caster.direction[0] = 0.001f;
    caster.direction[1] = 0.0f;
    // The box stands on z = 0, so these lights are level with its base and below it, where no
    // shadow can be cast down onto the ground.
    for (float z : {0.0f, -5.0f}) {
        caster.light[2] = z;
        EXPECT_FALSE(FitShadowProjector(caster, 16)) << "light at " << z;
    }
    caster.light[2] = 10.0f;
    // A quarter of 2 is an 8-texel tile: two borders of 4 texels use it up, and the inner
    // half-width 1 - 2 / 2 is 0.
    EXPECT_FALSE(FitShadowProjector(caster, 2)) << "a tile with no room inside its border";
    EXPECT_EQ(caster.projector[0], 7.0f);
    // The same caster is accepted once the light and the tile size are valid, so the earlier
    // refusals leave nothing behind that blocks it.
    EXPECT_TRUE(FitShadowProjector(caster, 16));
    EXPECT_EQ(caster.direction[0], 0.0f) << "a direction too short turns to (0, 1)";
    EXPECT_EQ(caster.direction[1], 1.0f);
}

TEST_F(Shadows, ConeCasters)
{
    TextureRecord cone;
    struct Case {
        float angle;
        bool ok;
    };
    // Accepted angles lie strictly between 0 and a right angle; 1.5708 is just past pi / 2, where
    // the tangent has already turned negative.
    const Case cases[] = {
        {0.5f, true}, {0.0f, false}, {-0.5f, false}, {1.5708f, false}, {2.0f, false}};
    for (const Case& c : cases) {
        ShadowCaster caster;
        caster.projected = 1;
        Matrix4Identity(caster.coneMatrix);
        caster.coneTexture = &cone;
        caster.coneAngle = c.angle;
        // Set beforehand so that a refusal has something to clear: a refused cone must end with a
        // null texture and not keep an old one.
        caster.texture = &cone;
        EXPECT_EQ(SetupShadowProjector(caster), c.ok) << c.angle;
        EXPECT_EQ(caster.texture, c.ok ? &cone : nullptr) << c.angle;
    }
    // A point on the cone's edge at distance 2 along its axis reaches the clip square's edge.
    ShadowCaster caster;
    Matrix4Identity(caster.coneMatrix);
    // Moves the cone 5 along x, so the edge test passes only if the placement is inverted to bring
    // world points into the cone's own space.
    caster.coneMatrix[12] = 5.0f;
    caster.coneAngle = 0.5f;
    caster.coneTexture = &cone;
    ASSERT_TRUE(SetupShadowProjector(caster));
    // tan(0.5) is about 0.546, so the edge lies 2 / 0.546 = 3.66 from the axis, at x = 8.66.
    // Scaling that offset by the tangent and dividing by the depth 2 gives 1. The angle is thus
    // measured from the plane across the axis, and a smaller one makes a wider cone.
    const float edge[3] = {5.0f + 2.0f / std::tan(0.5f), 0.0f, 2.0f};
    float clip[4];
    TransformPoint(clip, edge, caster.projector);
    EXPECT_NEAR(clip[0] / clip[3], 1.0f, 1e-5f);
    Matrix4Identity(caster.coneMatrix);
    // An all-zero matrix has determinant 0 and so no inverse.
    std::memset(caster.coneMatrix, 0, sizeof caster.coneMatrix);
    EXPECT_FALSE(SetupShadowProjector(caster)) << "a cone placement that cannot be inverted";
}

// One frame of three casters: a plain one, a small one and a cone. The atlas is drawn with
// both casters' parts, halved twice, and each drawn caster gets a tile copied out of it; the
// back buffer, the viewport and the fog come back.
TEST_F(Shadows, RenderFrame)
{
    FakeModel a, b;
    const float lo[3] = {-1, -1, 0}, hi[3] = {1, 1, 1};
    MakeBox(a, lo, hi, 0, 0, 0);
    MakeBox(b, lo, hi, 10, 0, 0);
    TextureRecord cone;
    // A light 20 up, well above the boxes' tops at z = 1, so that FitShadowProjector can accept
    // the casters.
    ShadowCasters[0].light[2] = 20;
    AddShadowPart(ShadowCasters[0], AsModel(&a), 0);
    // Model b is a part of both drawn casters and a of one, hence the expected counts of 2 and 1.
    // The cone caster has no parts and draws nothing.
    AddShadowPart(ShadowCasters[0], AsModel(&b), 0);
    ShadowCasters[1].light[2] = 20;
    ShadowCasters[1].small = 1;
    AddShadowPart(ShadowCasters[1], AsModel(&b), 0);
    ShadowCasters[2].projected = 1;
    ShadowCasters[2].coneAngle = 0.5f;
    Matrix4Identity(ShadowCasters[2].coneMatrix);
    ShadowCasters[2].coneTexture = &cone;
    ShadowCasters[3].texture = &cone;  // beyond the count: left alone
    SetFogEnabled(1);
    SetFogMode(1);
    // Forgets the calls made so far, so the copy count below belongs to the render alone.
    null->ClearCalls();

    // The atlas is drawn at 16 * unit, 512 here, and halved to 256 and 128, which is the four-unit
    // atlas the tiles are copied from.
    RenderShadowTextures(3, 32);
    EXPECT_EQ(ShadowErrorCode, 0);
    EXPECT_EQ(RenderedCasters, 3);
    EXPECT_EQ(ShadowCasterCount, 3);
    EXPECT_EQ(a.draws, 1);
    EXPECT_EQ(b.draws, 2);
    for (const char* name : {"0~SHTX512", "0~SHTX256", "0~SHTX128", "X0Y0~32", "X0Y4~16"}) {
        TextureRecord* t = FindTexture(name);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(t->flags & TEXF_RENDER_TARGET, TEXF_RENDER_TARGET) << name;
    }
    EXPECT_EQ(ShadowCasters[0].texture, FindTexture("X0Y0~32"));
    // Full slot 0 sits at index 8 in this frame but at index 0 in the 64-unit test-shadows frame,
    // while small slot 32 is at index 32. The index of a full tile is therefore not simply its
    // slot.
    EXPECT_EQ(ShadowCasters[0].texture, ShadowTileTextures[8]);
    EXPECT_EQ(ShadowCasters[1].texture, FindTexture("X0Y4~16"));
    EXPECT_EQ(ShadowCasters[1].texture, ShadowTileTextures[32]);
    // A projected caster uses its own cone texture and takes no tile, which is why only two copies
    // are counted for three casters.
    EXPECT_EQ(ShadowCasters[2].texture, &cone);
    EXPECT_EQ(ShadowCasters[3].texture, &cone);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(ShadowTileTexture(i), ShadowCasters[i].texture) << i;
    // Caster 3 does hold a texture, but it lies beyond the rendered count, so the lookup answers
    // null; a negative index does too.
    EXPECT_EQ(ShadowTileTexture(3), nullptr);
    EXPECT_EQ(ShadowTileTexture(-1), nullptr);
    EXPECT_EQ(null->CountCalls(NULLCALL_COPYRECTS), 2u);
    EXPECT_EQ(GraphicsState.offscreenTarget, nullptr);
    // The surface size must be the back buffer's again, not that of the last shadow target.
    EXPECT_EQ(DeviceSurfaceWidth, 800);
    const GfxViewport v = CurrentViewport();
    EXPECT_EQ(v.X, 10u);
    EXPECT_EQ(v.Width, 300u);
    EXPECT_EQ(v.Height, 200u);
    EXPECT_TRUE(SceneOpen());
    // State changes wait in the cache, so they are flushed before the device itself is asked for
    // the fog state.
    FlushStateCache();
    uint32_t fog = 0;
    Device->GetRenderState(D3DRS_FOGENABLE, &fog);
    EXPECT_EQ(fog, 1u);
    // The next frame reuses every texture.
    const int textures = TextureCount();
    RenderShadowTextures(3, 32);
    EXPECT_EQ(TextureCount(), textures);
    EXPECT_EQ(ShadowCasters[1].texture, ShadowTileTextures[32]);
    // The fixture does not reset fog, so a test that turns it on turns it off again.
    SetFogEnabled(0);
}

TEST_F(Shadows, TestShadowsDrawsTilesAfterOneBlur)
{
    FakeModel a;
    const float lo[3] = {-1, -1, 0}, hi[3] = {1, 1, 1};
    MakeBox(a, lo, hi, 0, 0, 0);
    ShadowCasters[0].light[2] = 20;
    AddShadowPart(ShadowCasters[0], AsModel(&a), 0);
    // Selects the other path from atlas to tile. The 1024-texel atlas is halved once to 512, where
    // a full tile is still 128 texels wide for a 64-texel texture. CopyRects cannot scale, so no
    // copy may be recorded.
    GraphicsState.testShadows = 1;
    null->ClearCalls();
    RenderShadowTextures(1, 64);
    EXPECT_EQ(ShadowErrorCode, 0);
    EXPECT_NE(FindTexture("0~SHTX1024"), nullptr);
    EXPECT_NE(FindTexture("0~SHTX512"), nullptr);
    EXPECT_EQ(FindTexture("0~SHTX256"), nullptr) << "one blur pass";
    EXPECT_EQ(ShadowCasters[0].texture, ShadowTileTextures[0]);
    EXPECT_EQ(ShadowCasters[0].texture, FindTexture("X0Y0~64"));
    EXPECT_EQ(null->CountCalls(NULLCALL_COPYRECTS), 0u);
}

// A failed step leaves no caster valid, the back buffer as the target and the viewport as it
// was; the error holds until the shadow textures are freed.
TEST_F(Shadows, Errors)
{
    struct Case {
        int unit, testShadows, error;
    };
    // The atlas side is 16 * unit, so 48 asks for 768 and 128 for 2048, which are both refused. A
    // unit of 16 starts at 256, halves to 128, and fails on the way to 64.
    const Case cases[] = {
        {48, 0, SHADOW_ERROR_ATLAS},   // a 768-texel atlas
        {128, 0, SHADOW_ERROR_ATLAS},  // a 2048-texel atlas
        {8, 0, SHADOW_ERROR_BLUR},     // a 128-texel atlas halves to 64
        {16, 0, SHADOW_ERROR_BLUR},    // the second halving
    };
    FakeModel a;
    const float lo[3] = {-1, -1, 0}, hi[3] = {1, 1, 1};
    MakeBox(a, lo, hi, 0, 0, 0);
    ShadowCasters[0].light[2] = 20;
    AddShadowPart(ShadowCasters[0], AsModel(&a), 0);
    for (const Case& c : cases) {
        GraphicsState.testShadows = c.testShadows;
        RenderShadowTextures(1, c.unit);
        EXPECT_EQ(ShadowErrorCode, c.error) << c.unit;
        EXPECT_EQ(RenderedCasters, 0) << c.unit;
        EXPECT_EQ(ShadowCasterCount, 0) << c.unit;
        EXPECT_EQ(GraphicsState.offscreenTarget, nullptr) << c.unit;
        EXPECT_EQ(CurrentViewport().Width, 300u) << c.unit;
        EXPECT_EQ(DeviceSurfaceWidth, 800) << c.unit;

        // Compares draw counts around a render with unit 32, a size that works in RenderFrame, so
        // only the held error can be what stops it.
        const int draws = a.draws;
        RenderShadowTextures(1, 32);
        EXPECT_EQ(a.draws, draws) << "the error holds";
        EXPECT_EQ(RenderedCasters, 0);
        FreeShadowTextures();
        RenderShadowTextures(1, 32);
        EXPECT_EQ(ShadowErrorCode, 0) << "freed textures end the error";
        EXPECT_EQ(RenderedCasters, 1);
        // Drops the good atlas made just above, so the next failing case starts without shadow
        // textures.
        FreeShadowTextures();
    }
}

// Freeing the shadow textures while casters still hold their tiles (a device reset, a mode
// change, the whole cache going) leaves no caster valid and none pointing at a freed record,
// which the next bind of a shadow stage would read; the next render gives them tiles again.
TEST_F(Shadows, FreedTexturesLeaveNoCasterHoldingThem)
{
    // free is a plain function pointer, so the lambdas in the table may not capture anything.
    struct Case {
        const char* what;
        void (*free)();
        bool conesGo;  // the cone texture was a cached record freed with the rest
    };
    const Case cases[] = {
        {"shadow textures", [] { FreeShadowTextures(); }, false},
        {"device reset",
         [] {
             ReleaseTexturesForReset();
             RecreateTextures();
         },
         false},
        {"whole cache",
         [] {
             // Materials point at texture records, so they are cleared before the records are
             // freed.
             ClearMaterials(1);
             FreeAllTextures(1);
         },
         true},
    };
    FakeModel a, b;
    const float lo[3] = {-1, -1, 0}, hi[3] = {1, 1, 1};
    MakeBox(a, lo, hi, 0, 0, 0);
    MakeBox(b, lo, hi, 10, 0, 0);
    for (const Case& c : cases) {
        // The previous round's parts must go, or AddShadowPart would add a second copy of each
        // model to the same casters.
        for (ShadowCaster& s : ShadowCasters)
            s = ShadowCaster{};
        TextureRecord* cone = nullptr;
        // A real cached record rather than a local one, so that freeing the whole cache takes the
        // cone texture with it.
        ASSERT_EQ(NewTexture("CONE~T", 0, 0, D3DFMT_A8R8G8B8, &cone, 0, 0, 0, 0), 0);
        ShadowCasters[0].light[2] = 20;
        AddShadowPart(ShadowCasters[0], AsModel(&a), 0);
        ShadowCasters[1].light[2] = 20;
        ShadowCasters[1].small = 1;
        AddShadowPart(ShadowCasters[1], AsModel(&b), 0);
        ShadowCasters[2].projected = 1;
        ShadowCasters[2].coneAngle = 0.5f;
        Matrix4Identity(ShadowCasters[2].coneMatrix);
        ShadowCasters[2].coneTexture = cone;
        RenderShadowTextures(3, 32);
        ASSERT_EQ(RenderedCasters, 3) << c.what;
        ASSERT_NE(ShadowCasters[0].texture, nullptr) << c.what;
        ASSERT_NE(ShadowCasters[1].texture, nullptr) << c.what;

        c.free();
        EXPECT_EQ(RenderedCasters, 0) << c.what;
        EXPECT_EQ(ShadowCasterCount, 0) << c.what;
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(ShadowCasters[i].texture, nullptr) << c.what << " caster " << i;
            EXPECT_EQ(ShadowTileTexture(i), nullptr) << c.what << " caster " << i;
        }
        // Freeing only the shadow textures, or a reset, clears the caster's texture but keeps its
        // cone texture for the next render. When the cone's record itself is freed, that pointer
        // must be null as well.
        EXPECT_EQ(ShadowCasters[2].coneTexture, c.conesGo ? nullptr : cone) << c.what;
        // Reads every caster's texture record.
        BindShadowStage(0, 0);
        BindShadowStage(1, 1);
        BindShadowStage(0, 2);
        EXPECT_EQ(StageTexture(0), nullptr) << c.what;
        EXPECT_EQ(StageTexture(1), nullptr) << c.what;

        if (c.conesGo)
            ShadowCasters[2].coneTexture = FindTexture("");
        RenderShadowTextures(3, 32);
        EXPECT_EQ(ShadowErrorCode, 0) << c.what;
        EXPECT_EQ(RenderedCasters, 3) << c.what;
        EXPECT_EQ(ShadowCasters[0].texture, FindTexture("X0Y0~32")) << c.what;
        EXPECT_EQ(ShadowCasters[1].texture, FindTexture("X0Y4~16")) << c.what;
        EXPECT_EQ(ShadowCasters[2].texture, ShadowCasters[2].coneTexture) << c.what;
        // Leaves a live tile bound to stage 0, so the textures are also freed while a stage is
        // using one.
        BindShadowStage(0, 0);
        FreeShadowTextures();
        // The next round creates CONE~T again, so this one is removed first.
        DeleteTexture(FindTexture("CONE~T"));
    }
}

// A receiving model of one section per case, the parts' section set-up reduced to the shadow
// stages it binds, recording what was drawn.
struct FakeReceiver {
    // One recorded DrawSection call: its arguments, then the global fog and blend state at that
    // moment, which is lost once the passes restore it.
    struct Draw {
        int part, s, bind, a, b, c;
        int fogMode;        // the fog colour mode at the draw
        uint32_t srcBlend;  // the source blend asked for
    };
    std::vector<Material> materials;
    // One row of 8 values per part, indexed by section. Each value is a bit mask of casters still
    // to be drawn there, which must end at 0 for every rendered caster.
    std::vector<std::vector<int32_t>> state;
    std::vector<Draw> draws;
    std::vector<int> extra;  // part of each additive pass
    // One bit per section: 1 << 2 asks for section 2.
    uint32_t marked[1] = {0};
    // One mask per section, with bit n for caster n: 0b1011 means casters 0, 1 and 3 fall on it.
    uint32_t shadows[4] = {};

    static FakeReceiver& Of(void* m) { return *static_cast<FakeReceiver*>(m); }
    static const Material* PartMaterial(void* m, int p) { return &Of(m).materials[size_t(p)]; }
    static int32_t* PartState(void* m, int p) { return Of(m).state[size_t(p)].data(); }
    // The return value tells the caller how many of the casters offered in a and b this draw has
    // applied; the rest stay pending for the extra passes.
    static int DrawSection(void* m, int p, int s, int bind, int a, int b, int c)
    {
        Of(m).draws.push_back({p, s, bind, a, b, c, FogMode, WantedRenderState(D3DRS_SRCBLEND)});
        // bind is 0 in the extra passes, where the section is only drawn again, so there are no
        // stage casters to report.
        if (!bind)
            return 0;
        const Material& mat = Of(m).materials[size_t(p)];
        const int e = (a != SHADOW_NO_CASTER) + (b != SHADOW_NO_CASTER);
        // A reflective material applies none in its first pass, and neither does a device without
        // multi-texture, so all its casters go to extra passes.
        if (mat.reflective || (e > 0 && !MultiTextureOn))
            return 0;
        // The material's own texture takes one stage and leaves room for one caster; an untextured
        // material can use both.
        if (mat.texture)
            return e > 0 ? 1 : 0;
        return e;
    }
    static void ExtraPass(void* m, int p, int, int kind)
    {
        EXPECT_EQ(kind, 1);
        Of(m).extra.push_back(p);
    }
    // Call it after the materials are filled, since the part count and the state rows are sized
    // from them. The result points into this object, which must stay where it is until the drawing
    // is done.
    ShadowReceiver Receiver()
    {
        ShadowReceiver r;
        r.model = this;
        r.partCount = int(materials.size());
        r.sectionCount = 4;
        r.low = 0;
        r.high = 3;
        r.marked = marked;
        r.sectionShadows = shadows;
        r.partMaterial = PartMaterial;
        r.partState = PartState;
        r.drawSection = DrawSection;
        r.extraPass = ExtraPass;
        state.assign(materials.size(), std::vector<int32_t>(8, 0));
        return r;
    }
};

TEST_F(Shadows, ReceiverPasses)
{
    TextureRecord texture;
    // c is the number of casters that fall on the section, are rendered and lie within the limit:
    // 3 for casters 0, 1 and 3, but 1 when the limit is 1.
    struct Want {
        int bind, a, b, c;
    };
    struct Case {
        const char* name;
        int textured, reflective, multi;
        uint32_t shadows;
        int limit, rendered;
        // The draws of section 2 in order: bind, a, b (SHADOW_NO_CASTER: none), c.
        std::vector<Want> draws;
        int additive;
    };
    const int N = SHADOW_NO_CASTER;
    // In the first case the bound draw applies casters 0 and 1, leaving caster 3 for one extra
    // draw. With the limit at 1, casters 1 and 2 share a single extra draw. With three casters
    // rendered, bit 3 of 0b1100 is ignored. Without multi-texture two casters need two extra
    // draws.
    const Case cases[] = {
        {"three casters, untextured, multi-texture",
         0,
         0,
         1,
         0b1011,
         32,
         32,
         {{1, 0, 1, 3}, {0, N, N, 0}},
         1},
        {"two casters, untextured", 0, 0, 1, 0b0110, 32, 32, {{1, 1, 2, 2}}, 0},
        {"one caster, textured", 1, 0, 1, 0b1000, 32, 32, {{1, 3, N, 1}}, 1},
        {"casters beyond the limit only in the extra passes",
         0,
         0,
         1,
         0b0111,
         1,
         32,
         {{1, 0, N, 1}, {0, N, N, 0}},
         0},
        {"casters not rendered are never drawn", 0, 0, 1, 0b1100, 32, 3, {{1, 2, N, 1}}, 0},
        {"reflective: every caster an extra pass, two at a time",
         0,
         1,
         1,
         0b0111,
         32,
         32,
         {{1, 0, 1, 3}, {0, N, N, 0}, {0, N, N, 0}},
         0},
        {"no multi-texture: one caster a pass",
         1,
         0,
         0,
         0b0011,
         32,
         32,
         {{1, 0, 1, 2}, {0, N, N, 0}, {0, N, N, 0}},
         1},
    };
    for (const Case& c : cases) {
        FakeReceiver f;
        Material m;
        m.texture = c.textured ? &texture : nullptr;
        m.reflective = uint8_t(c.reflective);
        f.materials.push_back(m);
        f.marked[0] = 1u << 2;
        f.shadows[2] = c.shadows;
        MultiTextureOn = c.multi;
        // No atlas is rendered here; the count is set directly, because it alone decides which
        // caster bits may be used.
        RenderedCasters = c.rendered;
        const ShadowReceiver r = f.Receiver();
        EXPECT_TRUE(DrawShadowedSections(r, c.limit)) << c.name;
        // An assertion rather than an expectation, since the loop below indexes both lists up to
        // the same count.
        ASSERT_EQ(f.draws.size(), c.draws.size()) << c.name;
        for (size_t i = 0; i < c.draws.size(); i++) {
            const FakeReceiver::Draw& got = f.draws[i];
            const Want& want = c.draws[i];
            EXPECT_EQ(got.part, 0) << c.name;
            EXPECT_EQ(got.s, 2) << c.name;
            EXPECT_EQ(got.bind, want.bind) << c.name << " draw " << i;
            EXPECT_EQ(got.a, want.a) << c.name << " draw " << i;
            EXPECT_EQ(got.b, want.b) << c.name << " draw " << i;
            EXPECT_EQ(got.c, want.c) << c.name << " draw " << i;
        }
        EXPECT_EQ(int(f.extra.size()), c.additive) << c.name;
        // The mask keeps the bits of rendered casters: 3 rendered gives (1 << 3) - 1 = 7, so the
        // bit of an unrendered caster may stay set. 32 is handled apart because shifting a 32-bit
        // value by 32 is undefined.
        EXPECT_EQ(f.state[0][2] & int32_t(c.rendered >= 32 ? ~0u : (1u << c.rendered) - 1), 0)
            << c.name << ": every rendered caster drawn";
        // The stages, blending and depth test are back for the plain draws.
        FlushStateCache();
        uint32_t value = 0;
        Device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
        EXPECT_EQ(value, 0u) << c.name;
        Device->GetRenderState(D3DRS_ZFUNC, &value);
        EXPECT_EQ(value, uint32_t(D3DCMP_LESSEQUAL)) << c.name;
        Device->GetTextureStageState(1, D3DTSS_COLOROP, &value);
        EXPECT_EQ(value, uint32_t(D3DTOP_DISABLE)) << c.name;
    }

    // A doubled material under fog: the two stage shadows of the first pass with the fog
    // halved, the last extra pass at twice the product, the fog mode back afterwards.
    {
        FakeReceiver f;
        Material m;
        m.doubled = 1;
        f.materials.push_back(m);
        f.marked[0] = 1u << 1;
        // Casters 0 to 2 on section 1: the first draw applies two of them and the third needs one
        // extra draw, which makes the two draws expected.
        f.shadows[1] = 0b111;
        MultiTextureOn = 1;
        RenderedCasters = 32;
        SetFogEnabled(1);
        SetFogMode(1);
        const ShadowReceiver r = f.Receiver();
        EXPECT_TRUE(DrawShadowedSections(r, 32));
        ASSERT_EQ(f.draws.size(), 2u);
        EXPECT_EQ(f.draws[0].fogMode, 2);
        EXPECT_EQ(f.draws[1].fogMode, 4) << "the multiplying passes fog to white";
        EXPECT_EQ(f.draws[1].srcBlend, uint32_t(D3DBLEND_DESTCOLOR));
        EXPECT_EQ(FogMode, 1);
        EXPECT_EQ(f.extra.size(), 1u);
        SetFogEnabled(0);
    }

    // Nothing marked: nothing drawn.
    FakeReceiver f;
    // The part has a material, but marked is still 0, so no section may be drawn and the call
    // answers false.
    f.materials.push_back(Material{});
    const ShadowReceiver r = f.Receiver();
    EXPECT_FALSE(DrawShadowedSections(r, 32));
    EXPECT_TRUE(f.draws.empty());
}

}  // namespace
