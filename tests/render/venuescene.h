// A generated venue on the GL device: the written venue folder, the sky at resolution 1 and
// the world draw services installed; each test loads a venue into `world` and draws views of
// it, and everything is freed afterwards.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/venuefolder.h"
#include "core/tracktable.h"
#include "glscene.h"
#include "render/shadows.h"
#include "render/sky.h"
#include "render/textures.h"
#include "render/view.h"
#include "render/worlddraw.h"
#include "track/world.h"
#include "track/worldload.h"
#include "track/worldmesh.h"

// Every shadow caster emptied and the shadow textures freed, for the next scene.
inline void ClearShadowScene()
{
    for (ShadowCaster& c : ShadowCasters)
        c = ShadowCaster{};
    RenderedCasters = 0;
    FreeShadowTextures();
}

class VenueScene : public GlScene {
protected:
    static void SetUpTestSuite() { VenueFolder::Open(); }
    static void TearDownTestSuite() { VenueFolder::Close(); }

    void SetUp() override
    {
        ASSERT_TRUE(VenueFolder::written);
        GlScene::SetUp();
        BuildTrigTables();
        SkyReset();
        SkyResolution = 1;
        InstallWorldDrawServices();
        WorldInit(world);
    }
    void TearDown() override
    {
        WorldFree(world);
        WorldMeshRender = WorldMeshRenderTable{};
        SkyReset();
        SkyResolution = 2;
        GlScene::TearDown();
    }

    // The first configuration of venue (an index of the track table); rebuild 1 merges the
    // world meshes as the program does with graphics.
    bool Load(int venue, int rebuild = 0)
    {
        return WorldLoadAll(world, TrackTable[venue].name, TrackTable[venue].code, rebuild, 0, 1, 0,
                            0);
    }

    // The view's picture once it has settled: the first frame at a new view can differ from
    // the ones after it, which textured ground shows, so a frame is drawn before the one read.
    std::vector<uint32_t> Draw(const VenueCamera& camera)
    {
        for (int frame = 0; frame < 2; frame++) {
            SceneBegunThisFrame = 0;
            EXPECT_EQ(DrawVenueFrame(camera), 1);
        }
        return BackBufferPixels();
    }

    static uint32_t At(const std::vector<uint32_t>& px, int x, int y)
    {
        return px[size_t(y) * kWidth + size_t(x)];
    }

    World world;
};

// Grey-ish road: the three channels close together and darker than the untextured sky.
inline bool RoadLike(uint32_t p)
{
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return std::max({r, g, b}) - std::min({r, g, b}) < 24 && r < 0xE0;
}
