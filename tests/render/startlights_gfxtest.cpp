// The start lights on a placed start-light model drawn on the software GL renderer: the
// model's lamp part shows the light's off colour until the race starts, and the green light's
// on colour once it has.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/fixed.h"
#include "glscene.h"
#include "model/objectmodel.h"
#include "panelmodel.h"
#include "render/view.h"
#include "render/worlddraw.h"
#include "render/worldmaterials.h"
#include "track/instance.h"
#include "track/material.h"
#include "track/meshentity.h"
#include "track/modelobject.h"
#include "track/objectdef.h"
#include "track/section.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldload.h"
#include "track/worldmesh.h"
#include "worldtables.h"

namespace {

class StartLightPixels : public GlScene {
protected:
    void SetUp() override
    {
        GlScene::SetUp();
        BuildTrigTables();
        InstallWorldDrawServices();
        InstallWorldMaterialServices();
        saved = TrackWorld;
        savedMaterials = WorldMaterials;
        world.Materials.Materials.resize(1);
        TrackWorld = &world;
        WorldMaterials = &world.Materials;
        savedDefs = WorldObjectDefs;
        savedDefCount = WorldObjectDefCount;
    }
    void TearDown() override
    {
        WorldObjectDefs = savedDefs;
        WorldObjectDefCount = savedDefCount;
        TrackWorld = saved;
        WorldMaterials = savedMaterials;
        ClearWorldRenderTables();
        ResetViewTransform();
        ResetWorldTransform();
        GlScene::TearDown();
    }

    // The camera 1 m up at the origin looking along +y; the centre pixel of the frame.
    uint32_t DrawCentre(WorldEntity& entity)
    {
        DrawEntityFromOrigin(entity);
        const std::vector<uint32_t> px = BackBufferPixels();
        return px.empty() ? 0 : px[size_t(kHeight / 2) * kWidth + kWidth / 2];
    }

    World world;
    World* saved = nullptr;
    MaterialTable* savedMaterials = nullptr;
    ObjectDef* savedDefs = nullptr;
    int32_t savedDefCount = 0;
};

int Channel(uint32_t p, int shift)
{
    return int((p >> shift) & 0xFF);
}

// A bright green lamp is dimmed to its off colour when the start lights are bound; the start
// turns it to the green light's on colour.
TEST_F(StartLightPixels, TheGreenLampLightsAtTheStart)
{
    const uint8_t bright[3] = {100, 200, 100};
    ObjectModel model;
    MakeSelfLitPanel(model, bright, "l_green");
    ObjectDef def;
    def.ObjKind = OBJ_KIND_MODEL;
    def.Model = &model;
    WorldObjectDefs = &def;
    WorldObjectDefCount = 1;
    const uint8_t on[4] = {30, 240, 30, 1};
    std::memcpy(world.StartLights[3].OnColour, on, 4);

    ModelObject* obj = ModelObjectNew(0, FxFromFloat(10.0f), 0);
    obj->DefIndex = 0;
    obj->ModelFlags |= MODEL_FLAG_START_LIGHT;
    obj->ComputeBounds();
    ClassifyModelObject(obj);
    ASSERT_EQ(world.StartLightObjectCount, 1);

    SetStartLight(3, 0);
    WorldUpdateLights(world);
    const uint32_t off = DrawCentre(*obj);
    StartLightsGreen(nullptr);
    const uint32_t lit = DrawCentre(*obj);

    world.StartLightObjects[0] = nullptr;
    world.StartLightObjectCount = 0;
    delete obj;
    def.Model = nullptr;

    // Off: the dimmed 20, 50, 20, not the model's own bright green.
    EXPECT_GT(Channel(off, 8), 20) << std::hex << off;
    EXPECT_LT(Channel(off, 8), 90) << std::hex << off;
    EXPECT_LT(Channel(off, 16), 40) << std::hex << off;
    // On: 30, 240, 30.
    EXPECT_GT(Channel(lit, 8), 200) << std::hex << lit;
    EXPECT_LT(Channel(lit, 16), 70) << std::hex << lit;
}

}  // namespace
