// Placed things 10 m in front of the camera drawn through the world's entity drawing on the
// software GL renderer: a cross section shows in its material's colour when its triangles
// face the camera and not at all when they face away; a placed model object shows the level
// built from its definition's model.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/fixed.h"
#include "glscene.h"
#include "model/objectmodel.h"
#include "render/view.h"
#include "render/worlddraw.h"
#include "track/instance.h"
#include "track/material.h"
#include "track/meshentity.h"
#include "track/modelobject.h"
#include "track/objectdef.h"
#include "track/section.h"
#include "track/world.h"
#include "track/worldmesh.h"

namespace {

class EntityPixels : public GlScene {
protected:
    void SetUp() override
    {
        GlScene::SetUp();
        BuildTrigTables();
        InstallWorldDrawServices();
        saved = TrackWorld;
        world.Materials.Materials.resize(1);
        // Unlit red: the face shows the material's own colour.
        WorldMaterial& m = world.Materials.Materials[0];
        m.Shade[0] = 200, m.Shade[1] = 30, m.Shade[2] = 30, m.Shade[3] = 1;
        TrackWorld = &world;
    }
    void TearDown() override
    {
        TrackWorld = saved;
        SectionRender = SectionRenderTable{};
        ObjectRender = ObjectRenderTable{};
        InstanceRender = InstanceRenderTable{};
        MeshRender = MeshRenderTable{};
        WorldMeshRender = WorldMeshRenderTable{};
        // The next scenes start from untransformed views.
        ResetViewTransform();
        ResetWorldTransform();
        GlScene::TearDown();
    }

    // The camera 1 m up at the origin looking along +y; black behind everything.
    std::vector<uint32_t> Draw(WorldEntity& entity)
    {
        const int32_t eye[3] = {0, 0, FxFromFloat(1.0f)};
        const int32_t back[3] = {0, -65536, 0};
        const float sun[3] = {0.3f, 0.2f, 1.0f};
        InitViewRecord(eye, back, 2.0f, sun);
        BuildViewMatrix();
        SetViewProjection(0, 0, DeviceSurfaceWidth, DeviceSurfaceHeight, 0.0f, 0.0f, 2.0f, 1.0f);
        SceneBegunThisFrame = 0;
        BeginFrameScene();
        ClearTarget(0xFF000000u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
        ResetWorldTransform();
        entity.Draw();
        EndFrameScene();
        return BackBufferPixels();
    }

    World world;
    World* saved = nullptr;
};

TEST_F(EntityPixels, APanelFacingTheCameraShowsAndOneFacingAwayDoesNot)
{
    struct Case {
        const char* what;
        uint8_t corners[2][3];
        bool shows;
    };
    // Seen from y < 10 the camera looks at the section's back: triangles counter-clockwise in
    // (lateral, height) face it.
    const Case cases[] = {
        {"facing the camera", {{0, 1, 2}, {0, 2, 3}}, true},
        {"facing away", {{0, 2, 1}, {0, 3, 2}}, false},
    };
    for (const Case& c : cases) {
        SectionEntity s;
        s.X = 0;
        s.Y = FxFromFloat(10.0f);
        s.PointCount = 4;
        s.Points = new SectionPoint[4];
        const float lateral[4] = {-2, 2, 2, -2}, height[4] = {0, 0, 2, 2};
        for (int i = 0; i < 4; i++) {
            s.Points[i].Lateral = FxFromFloat(lateral[i]);
            s.Points[i].PointHeight = FxFromFloat(height[i]);
        }
        s.TriangleCount = 2;
        s.Triangles = new SectionTriangle[2];
        for (int t = 0; t < 2; t++)
            for (int k = 0; k < 3; k++)
                s.Triangles[t].Corner[k] = c.corners[t][k];
        s.ComputeBounds();

        const std::vector<uint32_t> px = Draw(s);
        ASSERT_EQ(px.size(), size_t(kWidth) * kHeight);
        const uint32_t centre = px[size_t(kHeight / 2) * kWidth + kWidth / 2];
        // 3 m to the side of the panel at its height: never covered.
        const uint32_t beside = px[size_t(kHeight / 2) * kWidth + 10];
        EXPECT_EQ(beside, 0xFF000000u) << c.what << std::hex << " " << beside;
        if (c.shows) {
            EXPECT_GT((centre >> 16) & 0xFF, 0xA0u) << c.what << std::hex << " " << centre;
            EXPECT_LT((centre >> 8) & 0xFF, 0x50u) << c.what << std::hex << " " << centre;
        } else {
            EXPECT_EQ(centre, 0xFF000000u) << c.what << std::hex << " " << centre;
        }
    }
}

// A placed object of one model definition, 10 m ahead: a self-lit red panel 2 m wide and 2 m
// high standing on the ground, its triangles both ways round in two smoothing groups so that
// either side faces the camera. Drawn through the mesh-entity draw: its level is built as a lit
// mesh from the model and shows in the middle of the screen; beside it the ground stays black.
TEST_F(EntityPixels, APlacedModelObjectShowsItsLevelBuiltFromTheModel)
{
    ObjectModel model;
    ObjectModelInit(&model);
    model.lodCount = 1;
    model.groupCount = 2;
    model.partRows = 1;
    model.partColumns = 1;
    model.parts.resize(1);
    model.parts[0] = ModelPart{};
    model.parts[0].colour[0] = 200, model.parts[0].colour[1] = 30, model.parts[0].colour[2] = 30;
    model.parts[0].flags = 1;
    const float corners[4][3] = {{-1, 0, 0}, {1, 0, 0}, {1, 0, 2}, {-1, 0, 2}};
    for (const auto& c : corners) {
        ModelPoint p{};
        p.pos = {FxFromFloat(c[0]), FxFromFloat(c[1]), FxFromFloat(c[2])};
        model.points.push_back(p);
    }
    model.textures.resize(1);
    model.textures[0] = ModelTexture{};
    model.materials.resize(1);
    model.materials[0] = ModelMaterial{};
    model.materials[0].uScale = model.materials[0].vScale = 64;
    ModelSurface surface{};
    surface.projection = 5;
    surface.uEnd = surface.vEnd = 65536;
    model.surfaces.push_back(surface);
    const uint16_t tris[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}};
    for (int t = 0; t < 4; t++) {
        ModelTriangle tri{};
        tri.weight = 1;
        tri.group = uint8_t(t / 2);
        for (int k = 0; k < 3; k++)
            tri.ref[k] = tris[t][k];
        model.triangles.push_back(tri);
    }

    ObjectDef def;
    def.ObjKind = OBJ_KIND_MODEL;
    def.Model = &model;
    ObjectDef* savedDefs = WorldObjectDefs;
    const int32_t savedCount = WorldObjectDefCount;
    WorldObjectDefs = &def;
    WorldObjectDefCount = 1;

    ModelObject* obj = ModelObjectNew(0, FxFromFloat(10.0f), 0);
    obj->DefIndex = 0;
    obj->ComputeBounds();
    const std::vector<uint32_t> px = Draw(*obj);
    const bool built = obj->LodInstance != nullptr;
    delete obj;
    def.Model = nullptr;
    WorldObjectDefs = savedDefs;
    WorldObjectDefCount = savedCount;

    ASSERT_TRUE(built);
    ASSERT_EQ(px.size(), size_t(kWidth) * kHeight);
    const uint32_t centre = px[size_t(kHeight / 2) * kWidth + kWidth / 2];
    const uint32_t beside = px[size_t(kHeight / 2) * kWidth + 10];
    EXPECT_GT((centre >> 16) & 0xFF, 0xA0u) << std::hex << centre;
    EXPECT_LT((centre >> 8) & 0xFF, 0x50u) << std::hex << centre;
    EXPECT_EQ(beside, 0xFF000000u) << std::hex << beside;
}

}  // namespace
