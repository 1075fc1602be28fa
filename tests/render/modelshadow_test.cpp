// The shadowed draw of render models on the null device: the shadow-marked sections go out
// one call each through the receiver passes, the plain marks are kept for the plain draw, the
// shadow marks are cleared; and the shadow code's model table reads a model's placement,
// bounds and sections.
#include "render/modelshadow.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "nulldevice.h"
#include "render/materials.h"
#include "render/rendermodel.h"
#include "render/shadows.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "render/view.h"

namespace {

struct ShadowDrawCall {
    uint32_t startIndex, triangles;
    bool operator==(const ShadowDrawCall&) const = default;
};

class ModelShadows : public NullScene {
protected:
    void SetUp() override
    {
        NullScene::SetUp();
        ReadStateCache();
        ResetViewTransform();
        ResetWorldTransform();
        const int32_t eye[3] = {0, 0, 0}, back[3] = {0, -65536, 0};
        const float sun[3] = {0.0f, 0.0f, 1.0f};
        InitViewRecord(eye, back, 2.0f, sun);
        MultiTextureOn = 1;
        RenderedCasters = 0;
        InstallShadowModelServices();
    }
    void TearDown() override
    {
        FreeAllModels();
        NullScene::TearDown();
    }

    // `parts` parts of `sections` sections, each section one triangle at x = section number.
    static RenderModel* SectionModel(const char* name, int parts, int sections, int withBounds)
    {
        RenderModel* m = GetRenderModel(name);
        AllocModelParts(m, parts, sections);
        for (int p = 0; p < parts; p++)
            SetModelPartMaterial(m, p, CreateMaterial(DefaultTexture, 0, 0, 0, p, nullptr),
                                 MODEL_FORMAT_FROM_MATERIAL);
        for (int s = 0; s < sections; s++) {
            NewModelSection(m);
            for (RenderPart& part : m->parts) {
                const float x = float(s);
                AddModelVertex(&part, {x, 0, 0, 0, 0, 1, 0, 0, 0xFFFFFFFFu, 0});
                AddModelVertex(&part, {x, 1, 0, 0, 0, 1, 0, 0, 0xFFFFFFFFu, 0});
                AddModelVertex(&part, {x, 0, 1, 0, 0, 1, 0, 0, 0xFFFFFFFFu, 0});
                AddModelTriangle(&part, 0, 1, 2);
            }
            CommitModelSection(m);
        }
        FinishRenderModel(m, withBounds);
        return m;
    }

    std::vector<ShadowDrawCall> Draws() const
    {
        std::vector<ShadowDrawCall> out;
        for (const NullCallRecord& c : null->Calls())
            if (c.call == NULLCALL_DRAWINDEXED)
                out.push_back({c.b, c.c});
        return out;
    }
};

TEST_F(ModelShadows, ShadowMarkedSectionsDrawOneCallEachAndOnlyTheirMarksClear)
{
    RenderModel* m = SectionModel("RECEIVER", 1, 8, 0);
    MarkModelSection(m, 2, 0);
    MarkModelSection(m, 3, 1u << 4);
    MarkModelSection(m, 5, 1u << 7);
    null->ClearCalls();
    DrawRenderModel(m, SHADOW_CASTERS);
    const ModelSection& s3 = m->parts[0].sections[3];
    const ModelSection& s5 = m->parts[0].sections[5];
    // No caster rendered this frame: each marked section once, without shadow passes.
    const std::vector<ShadowDrawCall> want = {{uint32_t(s3.firstIndex), 1u},
                                              {uint32_t(s5.firstIndex), 1u}};
    EXPECT_EQ(Draws(), want);
    EXPECT_EQ(m->shadowBitsUsed, 0u);
    for (uint32_t word : m->shadowMask)
        EXPECT_EQ(word, 0u);

    null->ClearCalls();
    DrawRenderModel(m, SHADOW_CASTERS);
    EXPECT_TRUE(Draws().empty());
    // The plain mark waited for the plain draw.
    DrawRenderModelPlain(m);
    const ModelSection& s2 = m->parts[0].sections[2];
    EXPECT_EQ(Draws(), (std::vector<ShadowDrawCall>{{uint32_t(s2.firstIndex), 1u}}));
}

TEST_F(ModelShadows, EveryPartOfAMarkedSectionIsDrawnAndTheModelKeepsItsPlacement)
{
    RenderModel* m = SectionModel("TWOPARTS", 2, 4, 0);
    float moved[16];
    Matrix4Identity(moved);
    moved[12] = 5.0f;
    SetWorldTransform(moved);
    MarkModelSection(m, 1, 1u);
    null->ClearCalls();
    DrawRenderModel(m, SHADOW_CASTERS);
    EXPECT_EQ(Draws().size(), 2u);
    ASSERT_NE(ShadowModels.Matrix, nullptr);
    EXPECT_EQ(ShadowModels.Matrix(m)[12], 5.0f);
    ResetWorldTransform();
}

TEST_F(ModelShadows, TheModelTableGivesBoundsPointsAndDrawsOneSectionOfEveryPart)
{
    RenderModel* bounded = SectionModel("BOUNDED", 2, 3, 1);
    RenderModel* bare = SectionModel("BARE", 1, 3, 0);
    ASSERT_NE(ShadowModels.Points, nullptr);
    const float* points = nullptr;
    EXPECT_EQ(ShadowModels.Points(bounded, 0, &points), 8);
    ASSERT_NE(points, nullptr);
    // Corner 7 is the box's maximum: x up to the last section, y and z up to 1.
    EXPECT_EQ(points[7 * 3 + 0], 2.0f);
    EXPECT_EQ(points[7 * 3 + 1], 1.0f);
    EXPECT_EQ(points[7 * 3 + 2], 1.0f);
    // Detailed: part 0's own vertices, three per section.
    EXPECT_EQ(ShadowModels.Points(bounded, 1, &points), 9);
    EXPECT_EQ(ShadowModels.Points(bare, 0, &points), 0);
    EXPECT_EQ(ShadowModels.Points(nullptr, 0, &points), 0);

    null->ClearCalls();
    ShadowModels.DrawSection(bounded, 2);
    const int32_t first = bounded->parts[0].sections[2].firstIndex;
    EXPECT_EQ(Draws(), (std::vector<ShadowDrawCall>{{uint32_t(first), 1u}, {uint32_t(first), 1u}}));
    null->ClearCalls();
    for (int outside : {-1, 3})
        ShadowModels.DrawSection(bounded, outside);
    EXPECT_TRUE(Draws().empty());
}

}  // namespace
