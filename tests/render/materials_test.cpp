// Materials are unique by their values, and the fog switches reach the device.
#include "render/materials.h"
#include "render/statecache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

#include "../common/testfiles.h"
#include "nulldevice.h"
#include "platform/gfx/device.h"
#include "render/device.h"

namespace {

// The fog globals outlive a test, so the fixture zeroes them before each one, and its teardown
// puts the switches back before the device scene goes away.
class Materials : public NullScene {
protected:
    void SetUp() override
    {
        NullScene::SetUp();
        FogEnabled = 0;
        FogMode = 0;
        FogColour = 0;
    }
    void TearDown() override
    {
        GraphicsState.fogOn = 0;
        FogEnabled = 0;
        FogMode = 0;
        NullScene::TearDown();
    }
    // Reads a render state back from the device. The cache is flushed first, because a value still
    // waiting there would not have reached the device and the old one would be read.
    static uint32_t State(uint32_t state)
    {
        uint32_t v = 0;
        FlushStateCache();
        Device->GetRenderState(state, &v);
        return v;
    }
};

TEST_F(Materials, IdentityByValues)
{
    ScopedWorkDir dir;
    mkdir("data", 0755);
    mkdir("data/pic", 0755);
    // 8 by 8 texels of three bytes, 192 bytes in all. The file name is lower case while the
    // lookups below use both cases.
    WriteFileBytes("data/pic/tyre.raw", std::vector<uint8_t>(8 * 8 * 3, 100));
    int before = MaterialCount();
    Material* a = GetMaterial("TYRE", 0, 0, 1, 0, 1, nullptr);
    Material* b = GetMaterial("tyre", 0, 0, 1, 0, 1, nullptr);
    Material* doubled = GetMaterial("TYRE", 1, 0, 1, 0, 1, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, doubled);
    // Three lookups add two materials, since the second differs from the first only in the case of
    // the name. The count is taken relative to before, as the scene may already own materials.
    EXPECT_EQ(MaterialCount(), before + 2);
    EXPECT_EQ(CreateMaterial(a->texture, 0, 0, 1, 0, nullptr), a);
    EXPECT_EQ(MaterialCount(), before + 2);
    EXPECT_EQ(FindMaterialByName("tyre", 1, 0, 1, 0, nullptr), doubled);
    EXPECT_EQ(FindMaterialByName("nothing", 0, 0, 1, 0, nullptr), nullptr);
    EXPECT_EQ(FindMaterialByName("", 0, 0, 1, 0, nullptr), DefaultMaterial);

    // A missing picture still gives a material, on the default texture.
    Material* missing = GetMaterial("nothere", 0, 0, 1, 0, 1, nullptr);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->texture, DefaultTexture);

    // The second texture is part of the identity.
    Material* withSky = GetMaterial("TYRE", 0, 1, 0, 1, 1, DefaultTexture);
    EXPECT_NE(withSky, a);
    EXPECT_EQ(GetMaterial("TYRE", 0, 1, 0, 1, 1, DefaultTexture), withSky);

    BoundMaterial = a;
    // The texture pointer is copied out first, because a is deleted in the loop and can't be read
    // afterwards.
    TextureRecord* tyre = a->texture;
    int purged = 0;
    // One material goes with each successful call. The three are a, doubled and withSky; missing
    // stands on DefaultTexture and is not counted.
    while (DeleteMaterialsOfTexture(tyre))
        purged++;
    EXPECT_EQ(purged, 3);
    EXPECT_EQ(BoundMaterial, nullptr);
    EXPECT_EQ(FindMaterial(tyre, 0, 0, 1, 0, nullptr), nullptr);

    EXPECT_EQ(MaterialVertexFormat(1, 1), 1);
    EXPECT_EQ(MaterialVertexFormat(1, 0), 10);
    EXPECT_EQ(MaterialVertexFormat(0, 0), 4);
}

TEST_F(Materials, FogModesAndRange)
{
    FogColour = 0x00FF8040;
    SetFogEnabled(1);
    struct Case {
        int mode;
        uint32_t colour;
    } cases[] = {{1, 0x00FF8040}, {2, 0x007F4020}, {3, 0}, {4, 0xFFFFFF}, {5, 0x808080}};
    for (const Case& c : cases) {
        SetFogMode(c.mode);
        EXPECT_EQ(State(D3DRS_FOGENABLE), 1u) << c.mode;
        EXPECT_EQ(State(D3DRS_FOGCOLOR), c.colour) << c.mode;
    }
    SetFogEnabled(0);
    // Choosing a mode must not switch the fog back on.
    SetFogMode(1);
    EXPECT_EQ(State(D3DRS_FOGENABLE), 0u);

    SetFogRange(0x00102030, 4.0f, 404.0f);
    float c90[4] = {};
    Device->GetVertexShaderConstant(FOG_CONSTANT_REGISTER, c90, 1);
    // The shader gets a slope and an offset: -1 / (404 - 4) = -0.0025 and 404 / 400 = 1.01.
    // Distance 4 then gives 1 (clear) and 404 gives 0 (full fog).
    EXPECT_FLOAT_EQ(c90[0], -0.0025f);
    EXPECT_FLOAT_EQ(c90[1], 1.01f);
    EXPECT_FLOAT_EQ(c90[2], 0.5f);
    EXPECT_FLOAT_EQ(c90[3], 0.0f);
    EXPECT_EQ(State(D3DRS_FOGVERTEXMODE), 3u);
    EXPECT_EQ(State(D3DRS_FOGSTART), FloatBits(4.0f));
    EXPECT_EQ(State(D3DRS_FOGEND), FloatBits(404.0f));
    EXPECT_EQ(FogColour, 0x00102030u);
}

TEST_F(Materials, SceneHazeFollowsTheOptionAndNeedsARange)
{
    struct Case {
        const char* what;
        int option;
        float end;
        int fogged;
    };
    // Fog needs the option on and an end beyond the start. A NaN end compares false with
    // everything, so it has to land on the unfogged side.
    const Case cases[] = {
        {"option on", 1, 2500.0f, 1},
        {"option off", 0, 2500.0f, 0},
        {"end at the start", 1, SCENE_FOG_START, 0},
        {"end before the start", 1, 1.0f, 0},
        {"end not a number", 1, std::nanf(""), 0},
    };
    for (const Case& c : cases) {
        FogEnabled = 0;
        // Mode 1 lets the scene's colour reach the device unchanged; only its top byte is dropped,
        // FFC3C3C3 arriving as 00C3C3C3.
        FogMode = 1;
        FogColour = 0;
        GraphicsState.fogOn = c.option;
        SceneFogOn(0xFFC3C3C3u, c.end);
        EXPECT_EQ(FogEnabled, c.fogged) << c.what;
        EXPECT_EQ(State(D3DRS_FOGENABLE), uint32_t(c.fogged)) << c.what;
        if (c.fogged) {
            EXPECT_EQ(State(D3DRS_FOGCOLOR), 0x00C3C3C3u) << c.what;
            EXPECT_EQ(State(D3DRS_FOGSTART), FloatBits(SCENE_FOG_START)) << c.what;
            EXPECT_EQ(State(D3DRS_FOGEND), FloatBits(c.end)) << c.what;
        }
        SceneFogOff();
        EXPECT_EQ(FogEnabled, 0) << c.what;
        EXPECT_EQ(State(D3DRS_FOGENABLE), 0u) << c.what;
    }
}

TEST_F(Materials, TheHazeOptionResetsTheDeviceWithFogModeOne)
{
    SetHazeOption(1);
    EXPECT_EQ(GraphicsState.fogOn, 1);
    EXPECT_EQ(FogMode, 1);
    // The option only allows haze. Fog stays off until SceneFogOn asks for it, and with the option
    // off the same call does nothing.
    EXPECT_EQ(State(D3DRS_FOGENABLE), 0u);
    SceneFogOn(0x00405060u, 300.0f);
    EXPECT_EQ(State(D3DRS_FOGENABLE), 1u);
    EXPECT_EQ(State(D3DRS_FOGCOLOR), 0x00405060u);
    SceneFogOff();
    SetHazeOption(0);
    EXPECT_EQ(GraphicsState.fogOn, 0);
    EXPECT_EQ(FogMode, 0);
    SceneFogOn(0x00405060u, 300.0f);
    EXPECT_EQ(State(D3DRS_FOGENABLE), 0u);
}

}  // namespace
