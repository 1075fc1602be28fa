// Placed things 10 m in front of the camera drawn through the world's entity drawing on the
// software GL renderer: a cross section shows in its material's colour when its triangles
// face the camera and not at all when they face away; a placed model object shows the level
// built from its definition's model; a round shape shows its revolved level; a blended
// section is drawn over what lies behind it with blending; a knocked object is drawn where
// its physics object is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/fixed.h"
#include "glscene.h"
#include "model/objectmodel.h"
#include "panelmodel.h"
#include "physics/physobj.h"
#include "render/view.h"
#include "render/worlddraw.h"
#include "track/instance.h"
#include "track/material.h"
#include "track/meshentity.h"
#include "track/modelobject.h"
#include "track/objectdef.h"
#include "track/roundshape.h"
#include "track/section.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldmesh.h"
#include "worldtables.h"

namespace {

// The world's object definitions set to one definition for a test's scope, then put back.
struct OneObjectDef {
    explicit OneObjectDef(ObjectDef& def)
        : savedDefs(WorldObjectDefs), savedCount(WorldObjectDefCount)
    {
        WorldObjectDefs = &def;
        WorldObjectDefCount = 1;
    }
    ~OneObjectDef()
    {
        WorldObjectDefs = savedDefs;
        WorldObjectDefCount = savedCount;
    }
    ObjectDef* savedDefs;
    int32_t savedCount;
};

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
        savedMaterials = WorldMaterials;
        WorldMaterials = &world.Materials;
    }
    void TearDown() override
    {
        TrackWorld = saved;
        WorldMaterials = savedMaterials;
        ClearWorldRenderTables();
        // The next scenes start from untransformed views.
        ResetViewTransform();
        ResetWorldTransform();
        GlScene::TearDown();
    }

    // The camera 1 m up at the origin looking along +y; black behind everything.
    std::vector<uint32_t> Draw(WorldEntity& entity)
    {
        DrawEntityFromOrigin(entity);
        return BackBufferPixels();
    }

    // The whole world draw (entities, moved objects, then the blended ones far to near) of
    // the given entities, from an eye at (0, 0, height) looking along +y and pitch radians
    // down, over the clear colour.
    std::vector<uint32_t> DrawScene(const std::vector<WorldEntity*>& entities, float height,
                                    float pitch, uint32_t clear)
    {
        std::vector<WorldEntity*> list = entities;
        world.Entities = list.data();
        world.EntityCount = int32_t(list.size());
        const int32_t eye[3] = {0, 0, FxFromFloat(height)};
        const int32_t back[3] = {0, FxFromFloat(-std::cos(pitch)), FxFromFloat(std::sin(pitch))};
        const float sun[3] = {0.3f, 0.2f, 1.0f};
        InitViewRecord(eye, back, 2.0f, sun);
        BuildViewMatrix();
        SetViewProjection(0, 0, DeviceSurfaceWidth, DeviceSurfaceHeight, 0.0f, 0.0f, 2.0f, 1.0f);
        SceneBegunThisFrame = 0;
        BeginFrameScene();
        ClearTarget(clear, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
        ResetWorldTransform();
        DrawWorld(nullptr, 0);
        EndFrameScene();
        world.Entities = nullptr;
        world.EntityCount = 0;
        return BackBufferPixels();
    }

    World world;
    World* saved = nullptr;
    MaterialTable* savedMaterials = nullptr;
};

// Red of the pixel minus its other channels: above 100 for the fixtures' red, 0 or below on
// black, blue or grey.
int Redness(uint32_t p)
{
    return int((p >> 16) & 0xFF) - int(std::max((p >> 8) & 0xFF, p & 0xFF));
}

// Mean column of the red pixels in the rows [y0, y1); -1 when there are none.
double RedColumn(const std::vector<uint32_t>& px, int width, int y0, int y1)
{
    double sum = 0.0;
    int count = 0;
    for (int y = y0; y < y1; y++)
        for (int x = 0; x < width; x++)
            if (Redness(px[size_t(y) * size_t(width) + size_t(x)]) > 100) {
                sum += x;
                count++;
            }
    return count ? sum / count : -1.0;
}

int RedCount(const std::vector<uint32_t>& px)
{
    int count = 0;
    for (uint32_t p : px)
        count += Redness(p) > 100 ? 1 : 0;
    return count;
}

// A self-lit red panel 2 m wide and 2 m high standing on the ground across the y axis, its
// triangles both ways round in two smoothing groups so that either side faces the camera.
void MakeRedPanel(ObjectModel& model)
{
    const uint8_t red[3] = {200, 30, 30};
    MakeSelfLitPanel(model, red, "");
}

// A textured cross section across the view at y metres ahead, half width w metres, 2 w high
// from the ground, of world material `material`, facing a camera nearer the origin.
void MakeTexturedPanel(SectionEntity& s, float y, float w, uint16_t material)
{
    s.X = 0;
    s.Y = FxFromFloat(y);
    s.SectionFlags = SECTION_TEXTURED;
    s.MaterialIndex = material;
    s.PointCount = 4;
    s.Points = new SectionPoint[4];
    const float lateral[4] = {-w, w, w, -w}, height[4] = {0, 0, 2 * w, 2 * w};
    for (int i = 0; i < 4; i++) {
        s.Points[i].Lateral = FxFromFloat(lateral[i]);
        s.Points[i].PointHeight = FxFromFloat(height[i]);
    }
    s.TriangleCount = 2;
    s.Triangles = new SectionTriangle[2];
    const uint8_t corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int t = 0; t < 2; t++)
        for (int k = 0; k < 3; k++)
            s.Triangles[t].Corner[k] = corners[t][k];
    s.ComputeBounds();
}

// A half-transparent white texture (4 x 4, alpha 128) and a material on it.
Material* HalfTransparentMaterial()
{
    TextureRecord* texture = nullptr;
    if (NewTexture("panel_half", 4, 4, D3DFMT_A8R8G8B8, &texture, 0, 0, 1, 0) != 0 || !texture ||
        !texture->texture)
        return nullptr;
    GfxLockedRect l = {};
    if (texture->texture->LockRect(0, &l, nullptr, 0) != D3D_OK)
        return nullptr;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            const uint32_t texel = 0x80FFFFFFu;
            std::memcpy(static_cast<uint8_t*>(l.pBits) + size_t(y) * size_t(l.Pitch) + 4 * x,
                        &texel, 4);
        }
    texture->texture->UnlockRect(0);
    return CreateMaterial(texture, 0, 0, 0, 0, nullptr);
}

// A round shape of one unlit red material (a one-cell grid, as the generated venues give
// their materials): profile points (radius, height) in metres with bands between consecutive
// points.
RoundShape* RedRound(const std::vector<FloatPair>& profile, int segments)
{
    auto* s = new RoundShape;
    RoundShapeInit(*s);
    std::snprintf(s->ShapeName, sizeof s->ShapeName, "red");
    s->Segments = segments;
    s->Profile.items = profile;
    s->Profile.count = int32_t(profile.size());
    for (size_t k = 0; k + 1 < profile.size(); k++) {
        RoundBand band;
        band.CurveA = uint8_t(k);
        band.CurveB = uint8_t(k + 1);
        s->Bands.push_back(band);
    }
    s->BandCount = int32_t(s->Bands.size());
    return s;
}

void MakeRedGridMaterial(WorldMaterial& m)
{
    m.Rows = m.Columns = 1;
    m.Extra[0] = m.Extra[1] = 64;
    m.Palette = {0x011E1EC8u};  // R 200, G 30, B 30, self-lit
    m.PaletteCount = 1;
    m.ColumnEdges = {65536};
    m.Cells = {0};
}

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

// A placed object of one model definition, 10 m ahead: the red panel. Drawn through the
// mesh-entity draw: its level is built as a lit mesh from the model and shows in the middle
// of the screen; beside it the ground stays black.
TEST_F(EntityPixels, APlacedModelObjectShowsItsLevelBuiltFromTheModel)
{
    ObjectModel model;
    MakeRedPanel(model);

    ObjectDef def;
    def.ObjKind = OBJ_KIND_MODEL;
    def.Model = &model;
    const OneObjectDef defs(def);

    ModelObject* obj = ModelObjectNew(0, FxFromFloat(10.0f), 0);
    obj->DefIndex = 0;
    obj->ComputeBounds();
    const std::vector<uint32_t> px = Draw(*obj);
    const bool built = obj->LodInstance != nullptr;
    delete obj;
    def.Model = nullptr;

    ASSERT_TRUE(built);
    ASSERT_EQ(px.size(), size_t(kWidth) * kHeight);
    const uint32_t centre = px[size_t(kHeight / 2) * kWidth + kWidth / 2];
    const uint32_t beside = px[size_t(kHeight / 2) * kWidth + 10];
    EXPECT_GT((centre >> 16) & 0xFF, 0xA0u) << std::hex << centre;
    EXPECT_LT((centre >> 8) & 0xFF, 0x50u) << std::hex << centre;
    EXPECT_EQ(beside, 0xFF000000u) << std::hex << beside;
}

// A disc of radius 1.2 m lying 0.02 m above the ground 10 m ahead (one band from the axis to
// the rim), seen from 4 m up: it shows red where it lies, from above only (its faces turn
// towards their normals) and not at all when its material's grid is empty.
TEST_F(EntityPixels, ARoundShapeShowsItsRevolvedLevel)
{
    struct Case {
        const char* what;
        float height;  // of the eye, metres
        float pitch;   // down, radians
        uint32_t cell;
        bool shows;
    };
    const Case cases[] = {
        {"seen from above", 4.0f, 0.38f, 0, true},
        {"seen from below the ground", -4.0f, -0.38f, 0, false},
        {"a material whose grid is empty", 4.0f, 0.38f, 255, false},
    };
    for (const Case& c : cases) {
        MakeRedGridMaterial(world.Materials.Materials[0]);
        world.Materials.Materials[0].Cells = {c.cell};
        ObjectDef def;
        def.ObjKind = OBJ_KIND_ROUND;
        def.Shape = RedRound({{0.0f, 0.02f}, {1.2f, 0.02f}}, 12);
        const OneObjectDef defs(def);

        ModelObject* obj = ModelObjectNew(0, FxFromFloat(10.0f), 0);
        obj->DefIndex = 0;
        obj->ComputeBounds();
        const std::vector<uint32_t> px = DrawScene({obj}, c.height, c.pitch, 0xFF000000u);
        const bool built = obj->LodInstance != nullptr;
        delete obj;
        FreeModelInstance(def);

        ASSERT_TRUE(built) << c.what;
        ASSERT_EQ(px.size(), size_t(kWidth) * kHeight);
        const int red = RedCount(px);
        if (c.shows) {
            EXPECT_GT(red, 500) << c.what;
            // Around the middle column, in the lower half (the eye looks 0.38 rad down, the
            // disc lies 0.38 rad down less its half depth).
            EXPECT_NEAR(RedColumn(px, kWidth, 0, kHeight), kWidth / 2, 4.0) << c.what;
            EXPECT_EQ(RedColumn(px, kWidth, 0, kHeight / 3), -1.0) << c.what;
        } else {
            EXPECT_EQ(red, 0) << c.what;
        }
    }
}

// A 4 m by 2 m panel 10 m ahead whose texture is white with alpha 128, tinted red (unlit), in
// front of a blue background. A blending material mixes the two halves; the same texture on
// a material that does not blend covers the blue.
TEST_F(EntityPixels, ABlendedSectionIsDrawnOverWhatLiesBehindIt)
{
    Material* material = HalfTransparentMaterial();
    ASSERT_NE(material, nullptr);

    struct Case {
        const char* what;
        uint8_t drawFlags;
        int red, blue;  // expected channels, each within 16
    };
    const Case cases[] = {
        {"a blending material", MAT_DRAW_BLEND, 100, 111},
        {"a material that does not blend", 0, 200, 30},
    };
    for (const Case& c : cases) {
        WorldMaterial& m = world.Materials.Materials[0];
        m.DrawFlags = c.drawFlags;
        m.RenderMaterial = material;
        m.AvgColour[0] = 200, m.AvgColour[1] = 30, m.AvgColour[2] = 30;
        m.Shade[3] = 1;
        SectionEntity s;
        MakeTexturedPanel(s, 10.0f, 2.0f, 0);

        const std::vector<uint32_t> px = DrawScene({&s}, 1.0f, 0.0f, 0xFF0000C0u);
        ASSERT_EQ(px.size(), size_t(kWidth) * kHeight);
        const uint32_t centre = px[size_t(kHeight / 2) * kWidth + kWidth / 2];
        const uint32_t beside = px[size_t(kHeight / 2) * kWidth + 10];
        EXPECT_EQ(beside, 0xFF0000C0u) << c.what << std::hex << " " << beside;
        EXPECT_NEAR(int((centre >> 16) & 0xFF), c.red, 16) << c.what << std::hex << " " << centre;
        EXPECT_NEAR(int(centre & 0xFF), c.blue, 16) << c.what << std::hex << " " << centre;
    }
    world.Materials.Materials[0].RenderMaterial = nullptr;
}

// Two half-transparent panels, a red one 10 m ahead and a larger green one 15 m ahead behind
// it, listed nearest first: the world draw puts both in the alpha tree and draws the far one
// first, so the near red one lies on top (its half of the mix is the largest) however the
// world lists them.
TEST_F(EntityPixels, BlendedSectionsAreDrawnFarToNear)
{
    Material* material = HalfTransparentMaterial();
    ASSERT_NE(material, nullptr);
    world.Materials.Materials.resize(2);
    const uint8_t colours[2][3] = {{200, 0, 0}, {0, 200, 0}};
    for (int k = 0; k < 2; k++) {
        WorldMaterial& m = world.Materials.Materials[size_t(k)];
        m.DrawFlags = MAT_DRAW_BLEND;
        m.RenderMaterial = material;
        m.AvgColour[0] = colours[k][0], m.AvgColour[1] = colours[k][1];
        m.AvgColour[2] = colours[k][2];
        m.Shade[3] = 1;
    }
    SectionEntity nearRed, farGreen;
    MakeTexturedPanel(nearRed, 10.0f, 2.0f, 0);
    MakeTexturedPanel(farGreen, 15.0f, 4.0f, 1);
    for (bool nearFirst : {true, false}) {
        const std::vector<WorldEntity*> list = nearFirst
                                                   ? std::vector<WorldEntity*>{&nearRed, &farGreen}
                                                   : std::vector<WorldEntity*>{&farGreen, &nearRed};
        const std::vector<uint32_t> px = DrawScene(list, 1.0f, 0.0f, 0xFF000000u);
        ASSERT_EQ(px.size(), size_t(kWidth) * kHeight);
        // Far to near over black: green 200 / 4, then red 200 / 2 on top.
        const uint32_t centre = px[size_t(kHeight / 2) * kWidth + kWidth / 2];
        EXPECT_NEAR(int((centre >> 16) & 0xFF), 100, 12) << nearFirst << std::hex << " " << centre;
        EXPECT_NEAR(int((centre >> 8) & 0xFF), 50, 12) << nearFirst << std::hex << " " << centre;
    }
    world.Materials.Materials[0].RenderMaterial = nullptr;
    world.Materials.Materials[1].RenderMaterial = nullptr;
}

// A knocked object is drawn from its physics object, not from where it was placed: with the
// physics object moved 3 m to one side and then to the other, the red pixels move with it.
// Both kinds of definition: a model (the red panel standing upright) and a round shape (the
// generated venues' pit box: a red disc with an edge band down to the ground), seen from 4 m
// up.
TEST_F(EntityPixels, AKnockedObjectIsDrawnAtItsPhysicsPose)
{
    ObjectModel model;
    MakeRedPanel(model);
    MakeRedGridMaterial(world.Materials.Materials[0]);

    struct Case {
        const char* what;
        uint8_t kind;
    };
    const Case cases[] = {
        {"a model", OBJ_KIND_MODEL},
        {"a round shape", OBJ_KIND_ROUND},
    };
    for (const Case& c : cases) {
        ObjectDef def;
        def.ObjKind = c.kind;
        if (c.kind == OBJ_KIND_MODEL)
            def.Model = &model;
        else
            def.Shape = RedRound({{0.0f, 0.02f}, {1.2f, 0.02f}, {1.2f, 0.0f}}, 12);
        const OneObjectDef defs(def);

        ModelObject* obj = ModelObjectNew(0, FxFromFloat(10.0f), 0);
        obj->DefIndex = 0;
        obj->ComputeBounds();
        obj->Physics = new PhysObj;
        obj->Disturbed = 1;
        world.CollisionObjects = &obj;
        world.CollisionCount = 1;
        double columns[2];
        const float sides[2] = {-3.0f, 3.0f};
        for (int k = 0; k < 2; k++) {
            obj->Physics->Pos = {FxFromFloat(sides[k]), FxFromFloat(10.0f), 0};
            const std::vector<uint32_t> px = DrawScene({obj}, 4.0f, 0.38f, 0xFF000000u);
            ASSERT_EQ(px.size(), size_t(kWidth) * kHeight);
            columns[k] = RedColumn(px, kWidth, 0, kHeight);
            // The panel from the front, the disc from above: each shows a face, not an edge.
            EXPECT_GT(RedCount(px), 500) << c.what;
        }
        world.CollisionObjects = nullptr;
        world.CollisionCount = 0;
        FreeObjectPhysics(obj);
        delete obj;
        if (c.kind == OBJ_KIND_MODEL) {
            FreeModelInstanceBody(def);
            def.Model = nullptr;
        } else {
            FreeModelInstance(def);
        }

        // 3 m at 10 m along the view is about 0.3 of the half width: 120 pixels.
        EXPECT_GT(columns[0], 0.0) << c.what;
        EXPECT_LT(columns[0], kWidth / 2 - 80) << c.what;
        EXPECT_GT(columns[1], kWidth / 2 + 80) << c.what;
    }
    ObjectModelFree(&model);
}

}  // namespace
