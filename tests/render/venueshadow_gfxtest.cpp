// A car-like shadow caster over a generated venue's road, drawn as the race scene draws it
// (the sky, the casters' tiles, then the world): the road's merged models take the shadow
// where the entities under it carry the caster's bit, darker under the caster and unchanged
// beside it; without receiver bits the caster darkens nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/tracktable.h"
#include "render/materials.h"
#include "render/rendermodel.h"
#include "render/shadows.h"
#include "render/textures.h"
#include "render/worlddraw.h"
#include "track/entity.h"
#include "track/meshentity.h"
#include "track/world.h"
#include "track/worldload.h"
#include "venuescene.h"

namespace {

class VenueShadowPixels : public VenueScene {
protected:
    void TearDown() override
    {
        ClearShadowScene();
        VenueScene::TearDown();
    }

    // A flat square of half-side h metres about the model's origin, in the z = 0 plane.
    static RenderModel* Square(float h)
    {
        RenderModel* m = GetRenderModel("SHADOWSQ");
        AllocModelParts(m, 1, 1);
        SetModelPartMaterial(m, 0, DefaultMaterial, MODEL_FORMAT_FROM_MATERIAL);
        NewModelSection(m);
        RenderPart* p = &m->parts[0];
        const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
        for (const auto& c : corners)
            AddModelVertex(p, {c[0], c[1], 0, 0, 0, 1, 0, 0, 0xFFFFFFFFu, 0});
        AddModelTriangle(p, 0, 1, 2);
        AddModelTriangle(p, 0, 2, 3);
        CommitModelSection(m);
        FinishRenderModel(m, 1);
        return m;
    }

    // The venue's mesh entities (the road's surfaces, placed objects) as receivers of caster
    // 0, or of nothing; the world draw clears the value after each draw.
    void MarkReceivers(int32_t bits)
    {
        for (int i = 0; i < world.EntityCount && i < MAX_WORLD_ENTITIES; i++)
            if (WorldEntity* e = world.Entities[i]; e && e->HasMesh())
                static_cast<MeshEntity*>(e)->ShadowValue = bits;
    }

    std::vector<uint32_t> DrawWithCasters(const VenueCamera& camera, int casters, int32_t bits)
    {
        SceneBegunThisFrame = 0;
        EXPECT_EQ(BeginVenueView(camera), 1);
        if (casters > 0)
            RenderShadowTextures(casters, 32);
        MarkReceivers(bits);
        FinishVenueView(camera);
        return BackBufferPixels();
    }
};

int VenueShadowBrightness(uint32_t p)
{
    return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
}

TEST_F(VenueShadowPixels, ACasterOverTheRoadDarkensTheRoadUnderItAndNotBesideIt)
{
    // Merged and with its light maps, as the program loads it with graphics.
    ASSERT_TRUE(WorldLoadAll(world, TrackTable[0].name, TrackTable[0].code, 1, 1, 1, 0, 0))
        << world.LoadError;
    VenueCamera camera;
    ASSERT_TRUE(StartPositionCamera(0, camera));

    // A 4 m square 1.5 m over the road, 8 m ahead of the start position, lit from 20 m
    // straight above: its shadow is the square's footprint on the road.
    const float bx = float(camera.back.x) / 65536.0f, by = float(camera.back.y) / 65536.0f;
    const float len = std::sqrt(bx * bx + by * by);
    ASSERT_GT(len, 0.1f);
    const float x = float(camera.eye.x) / 65536.0f - 8.0f * bx / len;
    const float y = float(camera.eye.y) / 65536.0f - 8.0f * by / len;
    const float groundZ = float(camera.eye.z) / 65536.0f - 1.5f;
    RenderModel* square = Square(2.0f);
    square->matrix[12] = x;
    square->matrix[13] = y;
    square->matrix[14] = groundZ + 1.5f;
    ShadowCaster& c = ShadowCasters[0];
    c = ShadowCaster{};
    c.light[0] = x;
    c.light[1] = y;
    c.light[2] = groundZ + 20.0f;
    c.groundZ = groundZ;
    AddShadowPart(c, square, 0);

    const std::vector<uint32_t> plain = DrawWithCasters(camera, 0, 0);
    const std::vector<uint32_t> shaded = DrawWithCasters(camera, 1, 1);
    ASSERT_EQ(ShadowErrorCode, 0);
    ASSERT_EQ(RenderedCasters, 1);
    const std::vector<uint32_t> unmarked = DrawWithCasters(camera, 1, 0);
    ASSERT_EQ(plain.size(), size_t(kWidth) * kHeight);

    // The road is lit: the merged models were baked with the scheme's light, not the
    // view's unset one.
    EXPECT_GT(VenueShadowBrightness(At(plain, kWidth / 2, kHeight - 10)), 3 * 0x18)
        << std::hex << At(plain, kWidth / 2, kHeight - 10);
    // Straight ahead, 8 m down the road: a little below the middle of the screen.
    const uint32_t under0 = At(plain, kWidth / 2, kHeight / 2 + 14);
    const uint32_t under1 = At(shaded, kWidth / 2, kHeight / 2 + 14);
    EXPECT_LT(VenueShadowBrightness(under1), VenueShadowBrightness(under0) * 3 / 4)
        << std::hex << "plain " << under0 << ", shaded " << under1;
    // Beside it (the left and right edges of the screen, well past the 4 m square) and at the
    // bottom (the road 2 m ahead) nothing darkens: the textured ground drawn as a receiver may
    // sample its texture a few levels differently, a shadow takes a quarter and more.
    for (const auto& [px, py] :
         {std::pair{20, kHeight / 2 + 14}, std::pair{kWidth - 20, kHeight / 2 + 14},
          std::pair{kWidth / 2, kHeight - 10}})
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(int((At(shaded, px, py) >> shift) & 0xFF),
                        int((At(plain, px, py) >> shift) & 0xFF), 8)
                << px << ", " << py << std::hex << " shaded " << At(shaded, px, py) << ", plain "
                << At(plain, px, py);
    // Entities without the caster's bit take no shadow.
    EXPECT_TRUE(unmarked == plain);

    DeleteRenderModel(&square);
}

}  // namespace
