// Render models on the null device: sections committed into one buffer per part with their
// indices rebased, marks drawn as one call per run of marked sections (runs cross empty
// ones), the bounds box, the model set, refusals of what a part cannot hold, the section
// set-up's program and stages per material, the layered skin pass and the model constants.
#include "render/rendermodel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/log.h"
#include "nulldevice.h"
#include "render/batch.h"
#include "render/buffers.h"
#include "render/materials.h"
#include "render/shaders.h"
#include "render/statecache.h"
#include "render/view.h"

namespace {

// The three numbers of one indexed draw as the null device records them. The defaulted equality
// lets a test compare a whole list of calls with one EXPECT_EQ.
struct DrawCall {
    uint32_t startIndex, triangles, vertices;
    bool operator==(const DrawCall&) const = default;
};

// What the device held when each indexed draw went out, replayed from the recorded calls.
struct DrawSnapshot {
    // Holds only states sent since the last ClearCalls. A state the device already had is missing
    // from the map, so a lookup needs a fallback value read before the draw.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> stage;  // (stage, type) -> value
    std::map<uint32_t, uint32_t> render;
    uint32_t shader = 0;
};

// Keeps every test on the same start: a fresh null device, default transforms, a fixed view record
// and multi-texturing on. The tests build models through SectionModel or by hand, clear the
// recorded calls, draw, and then read the calls back through Draws or Snapshots.
class RenderModels : public NullScene {
protected:
    void SetUp() override
    {
        NullScene::SetUp();
        // Comes after the base set-up because the device has to exist first.
        ReadStateCache();
        ResetViewTransform();
        ResetWorldTransform();
        const int32_t eye[3] = {0, 0, 0}, back[3] = {0, -65536, 0};
        const float sun[3] = {0.0f, 0.0f, 1.0f};
        InitViewRecord(eye, back, 2.0f, sun);
        // Taken after the base set-up, so whatever the renderer created for itself is already
        // counted and a test measures only its own models against these.
        baseBuffers = VertexBufferCount();
        baseModels = ModelSetSize();
        // A global that one test switches off, so it is set again here and no test depends on the
        // order they run in.
        MultiTextureOn = 1;
    }
    void TearDown() override
    {
        // Models go first: they hold vertex buffers and point at materials, and the base tear-down
        // empties the material set and shuts the graphics down. Many tests leave their models
        // undeleted and rely on this call.
        FreeAllModels();
        NullScene::TearDown();
    }

    // Members of the material set (one per kind), freed with it.
    static Material* MakeMaterial(bool textured, int doubled, int skinned, int prelit,
                                  int reflective)
    {
        return CreateMaterial(textured ? DefaultTexture : nullptr, doubled, skinned, prelit,
                              reflective, nullptr);
    }

    // One part of `sections` sections, each one triangle of three vertices at x = section
    // number, except the empty ones.
    RenderModel* SectionModel(const char* name, int sections, const std::set<int>& empty,
                              Material* material = nullptr)
    {
        // The build order matters: parts are allocated, then each part gets its material, which
        // fixes its vertex format, then sections are opened, filled and committed one at a time,
        // and FinishRenderModel comes last, before any draw.
        RenderModel* m = GetRenderModel(name);
        AllocModelParts(m, 1, sections);
        SetModelPartMaterial(m, 0, material ? material : MakeMaterial(true, 0, 0, 0, 0),
                             MODEL_FORMAT_FROM_MATERIAL);
        for (int s = 0; s < sections; s++) {
            // An empty section is still opened and committed, so section s of the part always sits
            // at index s.
            NewModelSection(m);
            if (!empty.count(s)) {
                RenderPart* p = &m->parts[0];
                // The x coordinate carries the section number, so a vertex read back from the
                // shared buffer tells which section it came from.
                const float x = float(s);
                AddModelVertex(p, {x, 0, 0, 0, 0, 1, 0, 0, 0xFFFFFFFFu, 0});
                AddModelVertex(p, {x, 1, 0, 0, 0, 1, 0, 0, 0xFFFFFFFFu, 0});
                AddModelVertex(p, {x, 0, 1, 0, 0, 1, 0, 0, 0xFFFFFFFFu, 0});
                // Indices count from the section's own first vertex. The commit shifts them: with
                // section 1 empty, section 2's 0, 1, 2 become 3, 4, 5 in the part's buffer.
                AddModelTriangle(p, 0, 1, 2);
            }
            CommitModelSection(m);
        }
        FinishRenderModel(m, 0);
        return m;
    }

    // Start index, triangle count and vertex count of the indexed draws since the last ClearCalls,
    // in order. Callers clear the record after building a model so that only the draw under test
    // is counted.
    std::vector<DrawCall> Draws() const
    {
        std::vector<DrawCall> out;
        for (const NullCallRecord& c : null->Calls())
            if (c.call == NULLCALL_DRAWINDEXED)
                out.push_back({c.b, c.c, c.d});
        return out;
    }

    // Walks the record once with a running state and copies that state at each indexed draw. A
    // value sent before the first draw therefore shows in the later snapshots too until it is
    // overwritten, and one sent after the last draw shows in none.
    std::vector<DrawSnapshot> Snapshots() const
    {
        std::vector<DrawSnapshot> out;
        DrawSnapshot now;
        for (const NullCallRecord& c : null->Calls()) {
            if (c.call == NULLCALL_SETSTAGESTATE)
                now.stage[{c.a, c.b}] = c.c;
            else if (c.call == NULLCALL_SETRENDERSTATE)
                now.render[c.a] = c.b;
            else if (c.call == NULLCALL_SETVERTEXSHADER)
                now.shader = c.a;
            else if (c.call == NULLCALL_DRAWINDEXED)
                out.push_back(now);
        }
        return out;
    }

    // Reads one register of four floats from the device itself, not from the recorded calls, so
    // ClearCalls has no effect on it.
    static std::vector<float> Constant(uint32_t reg)
    {
        std::vector<float> v(4);
        Device->GetVertexShaderConstant(reg, v.data(), 1);
        return v;
    }

    // Lines in the debug log (in the test program's own folder).
    static int LogLines()
    {
        // Counts the whole file, which may already hold lines from earlier work, so only the
        // difference between two calls means anything.
        const std::string text = ReadWholeFile(LogPath());
        return int(std::count(text.begin(), text.end(), '\n'));
    }

    int baseBuffers = 0, baseModels = 0;
};

// The models have 40 sections so that marks reach past bit 31 into a second mask word. Empty
// sections may join two marked runs, while a section that has triangles but no mark must split
// them.
TEST_F(RenderModels, MarkedSectionsDrawOneCallPerRunAcrossEmptySections)
{
    struct Case {
        const char* what;
        std::set<int> empty, marked;
        std::vector<std::pair<int, int>> runs;  // [first, last] sections of each call
    };
    const Case cases[] = {
        {"3, 4, 6 with 5 empty", {5}, {3, 4, 6}, {{3, 6}}},
        {"3, 4, 6 with 5 drawn but unmarked", {}, {3, 4, 6}, {{3, 4}, {6, 6}}},
        {"nothing marked", {}, {}, {}},
        {"all marked", {}, {0, 1, 2, 3, 4, 5, 6, 7}, {{0, 7}}},
        {"the ends with empty sections between", {1, 2, 3, 4, 5, 6}, {0, 7}, {{0, 7}}},
        {"an empty section alone", {2}, {2}, {}},
        {"a run ending in an empty section", {7}, {5, 6, 7}, {{5, 7}}},
        {"across a mask word", {31, 32}, {30, 33, 34}, {{30, 34}}},
    };
    for (const Case& c : cases) {
        RenderModel* m = SectionModel("MARKS", 40, c.empty);
        // A shadow value of 0 makes a plain mark only, which is the kind DrawRenderModelPlain
        // looks at.
        for (int s : c.marked)
            MarkModelSection(m, s, 0);
        null->ClearCalls();
        DrawRenderModelPlain(m);
        std::vector<DrawCall> want;
        for (auto [a, b] : c.runs) {
            // The expected call comes from the first and last section of the run. For 3, 4, 6 with
            // 5 empty, sections 0 to 4 take indices 0 to 14, so section 3 starts at 9 and section
            // 6 ends at 18: start 9, (18 - 9) / 3 = 3 triangles, 9 vertices.
            const ModelSection& first = m->parts[0].sections[size_t(a)];
            const ModelSection& last = m->parts[0].sections[size_t(b)];
            want.push_back({uint32_t(first.firstIndex),
                            uint32_t((last.endIndex - first.firstIndex) / 3),
                            uint32_t(last.endVertex - first.firstVertex)});
        }
        EXPECT_EQ(Draws(), want) << c.what;
        // The draw cleared the marks.
        null->ClearCalls();
        DrawRenderModelPlain(m);
        EXPECT_TRUE(Draws().empty()) << c.what;
        // Takes the address of the pointer and sets it to null, so the deleted model cannot be
        // used by mistake.
        DeleteRenderModel(&m);
        EXPECT_EQ(m, nullptr);
    }
    // Back at the starting count after all the cases, so each deleted model gave its buffers back.
    EXPECT_EQ(VertexBufferCount(), baseBuffers);
}

TEST_F(RenderModels, SectionsAreRebasedIntoOneBufferAndEmptyOnesTakeNothing)
{
    RenderModel* m = SectionModel("REBASE", 4, {1});
    const RenderPart& p = m->parts[0];
    ASSERT_EQ(p.sections.size(), 4u);
    // First index, first vertex, end index, end vertex; the ends are one past the last. The empty
    // section 1 ends where it starts, at 3, and section 2 starts at that same 3. This lack of a
    // gap is what lets one draw call run across an empty section.
    const ModelSection want[] = {{0, 0, 3, 3}, {3, 3, 3, 3}, {3, 3, 6, 6}, {6, 6, 9, 9}};
    for (int s = 0; s < 4; s++) {
        EXPECT_EQ(p.sections[size_t(s)].firstIndex, want[s].firstIndex) << s;
        EXPECT_EQ(p.sections[size_t(s)].firstVertex, want[s].firstVertex) << s;
        EXPECT_EQ(p.sections[size_t(s)].endIndex, want[s].endIndex) << s;
        EXPECT_EQ(p.sections[size_t(s)].endVertex, want[s].endVertex) << s;
    }
    // Bit 1 stands for section 1, the only empty one.
    EXPECT_EQ(p.emptyMask[0], 0x2u);
    ASSERT_NE(p.indexBuffer, nullptr);
    uint8_t* bytes = nullptr;
    // The pointer is good only until the unlock, so the indices are copied out before the buffer
    // is released.
    ASSERT_EQ(LockIndexBuffer(p.indexBuffer, 0, &bytes, 0, p.indexCount), 0);
    std::vector<uint16_t> indices(size_t(p.indexCount));
    std::memcpy(indices.data(), bytes, indices.size() * 2);
    UnlockIndexBuffer(p.indexBuffer);
    // Three sections each gave 0, 1, 2; rebased by 0, 3 and 6 they run on without a gap.
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // Format 4 (position, normal, colour, texture): the third section's first vertex.
    ASSERT_EQ(p.vertexFormat, 4);
    ASSERT_EQ(LockVertexBuffer(p.vertexBuffer, 0, &bytes, 0, p.vertexCount), 0);
    float xyz[3];
    // A vertex of this format takes 12 + 12 + 4 + 8 = 36 bytes. Section 1 added nothing, so vertex
    // 3, at byte 108, is the first of section 2 and its x is 2. The colour follows the position
    // and normal, 24 bytes in.
    std::memcpy(xyz, bytes + 3 * 36, sizeof xyz);
    uint32_t colour;
    std::memcpy(&colour, bytes + 3 * 36 + 24, 4);
    UnlockVertexBuffer(p.vertexBuffer);
    EXPECT_EQ(xyz[0], 2.0f);
    EXPECT_EQ(colour, 0xFFFFFFFFu);
}

// The cases share one part and build on each other, so their order matters. After 60000 kept
// vertices, 6000 more would make 66000 and are refused, while 5536 more make exactly 65536, the
// most that 16-bit indices 0 to 65535 can reach.
TEST_F(RenderModels, ASectionAPartCannotHoldIsStoredEmptyWithALogLine)
{
    RenderModel* m = GetRenderModel("REFUSE");
    AllocModelParts(m, 1, 4);
    SetModelPartMaterial(m, 0, MakeMaterial(false, 0, 0, 0, 0), MODEL_FORMAT_FROM_MATERIAL);
    RenderPart* p = &m->parts[0];
    struct Case {
        const char* what;
        int vertices;
        int index;  // the largest index of its one triangle
        bool kept;
    };
    const Case cases[] = {
        {"vertices but no triangle", 3, -1, false},
        {"an index past its vertices", 3, 3, false},
        {"60000 vertices", 60000, 59999, true},
        {"6000 more, past 65536", 6000, 5999, false},
        {"5536 more, exactly 65536", 5536, 5535, true},
    };
    for (const Case& c : cases) {
        const int before = LogLines();
        NewModelSection(m);
        for (int i = 0; i < c.vertices; i++)
            AddModelVertex(p, {});
        // An index of -1 means no triangle at all. With three vertices the valid indices are 0 to
        // 2, so the second case's 3 is the smallest one out of range.
        if (c.index >= 0)
            AddModelTriangle(p, 0, 1, c.index);
        CommitModelSection(m);
        // Fetched anew in each round, because the section list may move in memory when a commit
        // adds to it.
        const ModelSection& s = p->sections.back();
        EXPECT_EQ(s.endIndex > s.firstIndex, c.kept) << c.what;
        // A section left empty by its builder is not a fault; the others are logged.
        EXPECT_EQ(LogLines() > before, !c.kept && c.index >= 0) << c.what;
    }
    FinishRenderModel(m, 0);
    // 60000 + 5536: the refused sections and the one without a triangle left no vertices behind.
    EXPECT_EQ(p->vertexCount, 65536);
}

TEST_F(RenderModels, BoundsBoxHoldsTheOriginAndListsPartZeroVertices)
{
    RenderModel* m = GetRenderModel("BOUNDS");
    AllocModelParts(m, 1, 1);
    SetModelPartMaterial(m, 0, MakeMaterial(true, 0, 0, 0, 0), MODEL_FORMAT_FROM_MATERIAL);
    NewModelSection(m);
    RenderPart* p = &m->parts[0];
    AddModelVertex(p, {5, -2, 3, 0, 0, 1, 0, 0, 0, 0});
    AddModelVertex(p, {10, -1, 4, 0, 0, 1, 0, 0, 0, 0});
    AddModelVertex(p, {7, -3, 6, 0, 0, 1, 0, 0, 0, 0});
    AddModelTriangle(p, 0, 1, 2);
    CommitModelSection(m);
    // The second argument is 1 here, where the tests that do not look at the bounds pass 0.
    FinishRenderModel(m, 1);
    // Eight box corners of three floats each, then the three vertices of part 0.
    ASSERT_EQ(m->bounds.size(), size_t(24 + 9));
    EXPECT_EQ(m->pointCount, 3);
    for (int k = 0; k < 8; k++) {
        // The bits of k choose the corner: 4 for x, 2 for y, 1 for z. The vertices span x 5 to 10,
        // y -3 to -1 and z 3 to 6, and taking in the origin widens this to 0 to 10, -3 to 0 and 0
        // to 6. Corner 5 is then (10, -3, 6).
        EXPECT_EQ(m->bounds[size_t(k * 3 + 0)], k & 4 ? 10.0f : 0.0f) << k;
        EXPECT_EQ(m->bounds[size_t(k * 3 + 1)], k & 2 ? 0.0f : -3.0f) << k;
        EXPECT_EQ(m->bounds[size_t(k * 3 + 2)], k & 1 ? 6.0f : 0.0f) << k;
    }
    // Entry 27 is the x of the second listed vertex.
    EXPECT_EQ(m->bounds[24 + 3], 10.0f);
}

TEST_F(RenderModels, MarksKeepTheLastShadowValueAndBothMasks)
{
    RenderModel* m = SectionModel("SHADOWS", 8, {});
    MarkModelSection(m, 2, 0);
    MarkModelSection(m, 2, 0x5);
    // Section numbers outside 0 to 7 are ignored. Had either been taken, the low and high marks
    // checked below would have moved away from 2.
    MarkModelSection(m, -1, 0);
    MarkModelSection(m, 8, 0);
    EXPECT_EQ(m->sectionShadows[2], 0x5u);
    // Bit 2 for section 2. The later shadow mark does not take the earlier plain mark away.
    EXPECT_EQ(m->plainMask[0], 0x4u);
    EXPECT_EQ(m->shadowMask[0], 0x4u);
    EXPECT_EQ(m->shadowBitsUsed, 0x5u);
    EXPECT_EQ(m->plainLow, 2);
    EXPECT_EQ(m->plainHigh, 2);

    // Without shadow marks the shadowed draw draws nothing and leaves the plain marks.
    RenderModel* plain = SectionModel("PLAINONLY", 8, {});
    MarkModelSection(plain, 4, 0);
    null->ClearCalls();
    DrawRenderModel(plain, 32);
    EXPECT_TRUE(Draws().empty());
    // The calls are not cleared between the two draws, so the count of one below covers both.
    DrawRenderModelPlain(plain);
    EXPECT_EQ(Draws().size(), 1u);
}

TEST_F(RenderModels, TheModelSetKeepsOneModelPerNameIgnoringCase)
{
    RenderModel* first = GetRenderModel("World0");
    // The name is already in the set under another case, so this model stays outside it and
    // belongs to the caller, who must delete it.
    RenderModel* second = GetRenderModel("WORLD0");
    EXPECT_NE(first, second);
    EXPECT_EQ(FindRenderModel("world0"), first);
    EXPECT_EQ(ModelSetSize(), baseModels + 1);
    // The second's owner deletes it; the set's entry stays.
    DeleteRenderModel(&second);
    EXPECT_EQ(FindRenderModel("world0"), first);
    RenderModel* built = SectionModel("World1", 3, {});
    EXPECT_GT(VertexBufferCount(), baseBuffers);
    // Three sections would fit in one mask word, but the model still gets two.
    EXPECT_EQ(built->maskWords, 2);
    FreeAllModels();
    // Zero and not baseModels: the call empties the whole set, including what was there before the
    // test.
    EXPECT_EQ(ModelSetSize(), 0);
    EXPECT_EQ(VertexBufferCount(), baseBuffers);
}

TEST_F(RenderModels, FormatsFollowTheMaterialAndTheMarkerIsNeverDrawn)
{
    RenderModel* m = GetRenderModel("FORMATS");
    AllocModelParts(m, 5, 1);
    SetModelPartMaterial(m, 0, MakeMaterial(true, 0, 0, 0, 0), MODEL_FORMAT_FROM_MATERIAL);
    SetModelPartMaterial(m, 1, MakeMaterial(true, 0, 0, 1, 0), MODEL_FORMAT_FROM_MATERIAL);
    SetModelPartMaterial(m, 2, MakeMaterial(false, 0, 0, 0, 1), MODEL_FORMAT_FROM_MATERIAL);
    SetModelPartMaterial(m, 3, MakeMaterial(false, 0, 1, 0, 1), MODEL_FORMAT_FROM_MATERIAL);
    // An all-ones address used purely as a marker. It points at no material and must never be
    // dereferenced; setting it on a part stores a null material instead.
    Material* marker = reinterpret_cast<Material*>(~uintptr_t(0));
    SetModelPartMaterial(m, 4, marker, MODEL_FORMAT_FROM_MATERIAL);
    EXPECT_EQ(m->parts[0].vertexFormat, 4);
    EXPECT_EQ(m->parts[1].vertexFormat, 10);
    EXPECT_EQ(m->parts[2].vertexFormat, 1);
    // Parts 2 and 3 are both reflective and untextured, so the skinned flag alone moves the format
    // from 1 to 4.
    EXPECT_EQ(m->parts[3].vertexFormat, 4);
    EXPECT_EQ(m->parts[4].material, nullptr);
    EXPECT_EQ(FindModelPart(m, marker), nullptr);
    NewModelSection(m);
    // The marker part gets the same triangle as the others, so its missing vertex buffer comes
    // from the marker and not from a lack of geometry.
    for (RenderPart& p : m->parts) {
        AddModelVertex(&p, {});
        AddModelVertex(&p, {});
        AddModelVertex(&p, {});
        AddModelTriangle(&p, 0, 1, 2);
    }
    CommitModelSection(m);
    FinishRenderModel(m, 0);
    EXPECT_EQ(m->parts[4].vertexBuffer, nullptr);
    MarkModelSection(m, 0, 0);
    null->ClearCalls();
    DrawRenderModelPlain(m);
    EXPECT_EQ(Draws().size(), 4u);
}

// A texture leaves room for one shadow stage, so two casters on a textured material still give one
// stage used; an untextured material can take two, even when three casters are counted.
TEST_F(RenderModels, SectionSetUpChoosesProgramAndStagesByMaterialAndShadows)
{
    struct Case {
        const char* what;
        bool textured;
        int doubled, skinned, prelit, reflective;
        // The two shadow casters offered to the section and the total count, which may be larger
        // than two.
        int a, b, count;
        int type;
        uint32_t stage0Op, stage0Arg1;
        uint32_t stage1Op;
        int stagesUsed;
    };
    constexpr int N = NO_SHADOW_CASTER;
    const Case cases[] = {
        {"textured", true, 0, 0, 0, 0, N, N, 0, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTOP_DISABLE,
         0},
        {"textured doubled", true, 1, 0, 0, 0, N, N, 0, 0, D3DTOP_MODULATE2X, D3DTA_TEXTURE,
         D3DTOP_DISABLE, 0},
        {"prelit textured", true, 0, 0, 1, 0, N, N, 0, 0, D3DTOP_MODULATE, D3DTA_TEXTURE,
         D3DTOP_DISABLE, 0},
        {"untextured", false, 0, 0, 0, 0, N, N, 0, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
         D3DTOP_DISABLE, 0},
        {"untextured doubled", false, 1, 0, 0, 0, N, N, 0, 0, D3DTOP_ADD, D3DTA_DIFFUSE,
         D3DTOP_DISABLE, 0},
        {"textured, one shadow", true, 0, 0, 0, 0, 3, N, 1, 6, D3DTOP_MODULATE, D3DTA_TEXTURE,
         D3DTOP_MODULATE, 1},
        {"textured doubled, two casters, one stage", true, 1, 0, 0, 0, 3, 4, 2, 6, D3DTOP_MODULATE,
         D3DTA_TEXTURE, D3DTOP_MODULATE, 1},
        {"untextured, one shadow", false, 0, 0, 0, 0, 3, N, 1, 1, D3DTOP_MODULATE, D3DTA_TEXTURE,
         D3DTOP_ADD, 1},
        {"untextured, two shadows", false, 0, 0, 0, 0, 3, 4, 2, 2, D3DTOP_MODULATE, D3DTA_TEXTURE,
         D3DTOP_MODULATE, 2},
        {"untextured, two of three shadows", false, 1, 0, 0, 0, 3, 4, 3, 3, D3DTOP_MODULATE,
         D3DTA_TEXTURE, D3DTOP_MODULATE, 2},
        {"reflective", false, 0, 0, 0, 1, 3, N, 1, SHADER_TYPE_REFLECT, D3DTOP_SELECTARG1,
         D3DTA_DIFFUSE, D3DTOP_DISABLE, 0},
        {"skin", false, 0, 1, 0, 0, N, N, 0, 9, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTOP_DISABLE, 0},
        {"skin with a texture", true, 0, 1, 0, 0, N, N, 0, 12, D3DTOP_MODULATE, D3DTA_TEXTURE,
         D3DTOP_MODULATE, 0},
    };
    for (const Case& c : cases) {
        Material* material = MakeMaterial(c.textured, c.doubled, c.skinned, c.prelit, c.reflective);
        RenderModel* m = SectionModel("SETUP", 1, {}, material);
        // Pending states go out before the values are noted and the record is cleared, so what the
        // snapshot holds comes from the draw, and what it lacks is covered by the noted values.
        FlushStateCache();
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> before;
        for (uint32_t st : {0u, 1u})
            for (uint32_t type : {D3DTSS_COLOROP, D3DTSS_COLORARG1})
                before[{st, type}] = WantedStageState(st, type);
        null->ClearCalls();
        DrawMeshSection(&m->parts[0], 0, 1, c.a, c.b, c.count);
        const std::vector<DrawSnapshot> shots = Snapshots();
        ASSERT_EQ(shots.size(), 1u) << c.what;
        const DrawSnapshot& s = shots[0];
        EXPECT_EQ(s.shader, ShaderSlotHandle(ShaderSlot(c.type, c.prelit, c.doubled))) << c.what;
        // Gives the value the draw sent, or the earlier one when nothing was sent. Only stages 0
        // and 1 with these two state types were noted, and asking for another that was not sent
        // would throw.
        auto stage = [&](uint32_t st, uint32_t type) {
            auto it = s.stage.find({st, type});
            return it == s.stage.end() ? before.at({st, type}) : it->second;
        };
        EXPECT_EQ(stage(0, D3DTSS_COLOROP), c.stage0Op) << c.what;
        EXPECT_EQ(stage(0, D3DTSS_COLORARG1), c.stage0Arg1) << c.what;
        EXPECT_EQ(stage(1, D3DTSS_COLOROP), c.stage1Op) << c.what;
        EXPECT_EQ(m->parts[0].stagesUsed, c.stagesUsed) << c.what;
        // Afterwards the stages are plain again.
        EXPECT_EQ(WantedStageState(1, D3DTSS_COLOROP), uint32_t(D3DTOP_DISABLE)) << c.what;
        EXPECT_EQ(WantedRenderState(D3DRS_SPECULARENABLE), 0u) << c.what;
        DeleteRenderModel(&m);
    }
    // Without multi-texturing shadows are left to the extra passes.
    MultiTextureOn = 0;
    Material* material = MakeMaterial(true, 0, 0, 0, 0);
    RenderModel* m = SectionModel("SETUP", 1, {}, material);
    null->ClearCalls();
    // Caster 3 is offered with a count of 1, yet no stage may be used for it.
    DrawMeshSection(&m->parts[0], 0, 1, 3, N, 1);
    ASSERT_EQ(Snapshots().size(), 1u);
    EXPECT_EQ(Snapshots()[0].shader, ShaderSlotHandle(ShaderSlot(16, 0, 0)));
    EXPECT_EQ(m->parts[0].stagesUsed, 0);
}

TEST_F(RenderModels, LayeredDrawAddsOneBlendedPassOverSkinPartsOnly)
{
    RenderModel* m = GetRenderModel("LAYERED");
    AllocModelParts(m, 2, 2);
    SetModelPartMaterial(m, 0, MakeMaterial(true, 0, 0, 0, 0), MODEL_FORMAT_FROM_MATERIAL);
    SetModelPartMaterial(m, 1, MakeMaterial(false, 0, 1, 0, 0), MODEL_FORMAT_FROM_MATERIAL);
    for (int s = 0; s < 2; s++) {
        NewModelSection(m);
        for (RenderPart& p : m->parts) {
            for (int i = 0; i < 3; i++)
                AddModelVertex(&p, {});
            AddModelTriangle(&p, 0, 1, 2);
        }
        CommitModelSection(m);
    }
    FinishRenderModel(m, 0);
    // The draw clears the marks, so both sections are marked again in each round.
    for (int keepBlend : {0, 1}) {
        // Set and flushed before recording, so that the device itself has blending off in the
        // first round and on in the second.
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, uint32_t(keepBlend));
        FlushStateCache();
        MarkModelSection(m, 0, 0);
        MarkModelSection(m, 1, 0);
        null->ClearCalls();
        DrawModelLayered(m, keepBlend);
        const std::vector<DrawSnapshot> shots = Snapshots();
        // Both parts in one call each, then the skin part's two sections added on top.
        ASSERT_EQ(shots.size(), 4u) << keepBlend;
        // States not sent during the draw kept what the device had before it.
        auto state = [&](const DrawSnapshot& shot, uint32_t id, uint32_t before) {
            auto it = shot.render.find(id);
            return it == shot.render.end() ? before : it->second;
        };
        // Shots 0 and 1 are the base draws of the two parts; 2 and 3 are the added layer.
        for (int i : {2, 3}) {
            EXPECT_EQ(state(shots[size_t(i)], D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA),
                      uint32_t(D3DBLEND_ONE));
            // In the first round the fallback is 0, so this passes only if the draw really
            // switched blending on. In the second round it was on already and need not have been
            // sent.
            EXPECT_EQ(state(shots[size_t(i)], D3DRS_ALPHABLENDENABLE, uint32_t(keepBlend)), 1u);
            EXPECT_EQ(shots[size_t(i)].shader, ShaderSlotHandle(ShaderSlot(5, 0, 0)));
        }
        FlushStateCache();
        EXPECT_EQ(WantedRenderState(D3DRS_DESTBLEND), uint32_t(D3DBLEND_INVSRCALPHA));
        EXPECT_EQ(WantedRenderState(D3DRS_ALPHABLENDENABLE), uint32_t(keepBlend));
        EXPECT_EQ(m->plainMask[0], 0u);
    }
    // The second round leaves blending on, so it is put back to off here.
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
    FlushStateCache();
}

// A frame that ended inside a shadowed draw with a car's lighting current: the next frame
// starts with plain stages and the default model constants; so does a fresh default material.
TEST_F(RenderModels, FrameStartRestoresShadowStagesAndDefaultConstants)
{
    struct Case {
        const char* what;
        // The lambdas capture nothing and so convert to plain function pointers, which can also be
        // compared further down to tell the cases apart.
        void (*start)();
    };
    const Case cases[] = {
        {"frame start", [] { BeginFrameScene(); }},
        {"default material", [] { CreateDefaultMaterial(); }},
    };
    for (const Case& c : cases) {
        EndFrameScene();
        ModelLighting light;
        light.lightColour[0] = 0.25f;
        light.ambientMix[1] = 0.5f;
        SetModelOwner(&light);
        // Makes sure the changed colour reached the device; otherwise the check for the default
        // after the start would prove nothing.
        ASSERT_EQ(Constant(VSC_LIGHT_COLOUR)[0], 0.25f);
        // Each value differs from the one expected after a frame start, so a state that was not
        // restored shows up.
        SetStageStateCached(0, D3DTSS_ADDRESSU, D3DTADDRESS_BORDER);
        SetStageStateCached(1, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        SetStageStateCached(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        SetStageStateCached(0, D3DTSS_COLORARG1, D3DTA_CURRENT);
        SetRenderStateCached(D3DRS_SPECULARENABLE, 1);
        c.start();
        EXPECT_EQ(Constant(VSC_LIGHT_COLOUR), (std::vector<float>{1.0f, 1.0f, 1.0f, 0.0f}))
            << c.what;
        EXPECT_EQ(Constant(VSC_AMBIENT_BASE), (std::vector<float>{1, 1, 1, 1})) << c.what;
        // Only the frame start is held to restoring the stages and dropping the owner; the default
        // material is checked for its constants alone.
        if (c.start == cases[0].start) {
            EXPECT_EQ(ModelOwner, nullptr) << c.what;
            EXPECT_EQ(WantedStageState(0, D3DTSS_ADDRESSU), uint32_t(D3DTADDRESS_WRAP));
            EXPECT_EQ(WantedStageState(1, D3DTSS_ADDRESSV), uint32_t(D3DTADDRESS_WRAP));
            EXPECT_EQ(WantedStageState(1, D3DTSS_COLOROP), uint32_t(D3DTOP_DISABLE));
            EXPECT_EQ(WantedStageState(0, D3DTSS_COLORARG1), uint32_t(D3DTA_TEXTURE));
            EXPECT_EQ(WantedRenderState(D3DRS_SPECULARENABLE), 0u);
        }
        // ModelOwner keeps the address of this round's local light, so it must be dropped before
        // the light goes out of scope. The states below are put back by hand because the second
        // case is not required to restore them.
        ResetModelConstants();
        SetStageStateCached(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        SetStageStateCached(1, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        SetStageStateCached(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        SetStageStateCached(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        SetRenderStateCached(D3DRS_SPECULARENABLE, 0);
    }
    EndFrameScene();
}

TEST_F(RenderModels, ModelConstantsCarryTransformAmbientAndLight)
{
    SetProjection(2.0f, 0.25f, 100.0f, 0.0f, 0.0f);
    float world[16];
    Matrix4Identity(world);
    // Element 12 is the x translation, with vectors taken as rows. It feeds wvp[12], the fourth
    // value of register 0, so the transform check covers movement as well as the axes.
    world[12] = 3.0f;
    SetWorldTransform(world);
    ModelLighting light;
    light.lightColour[0] = 0.5f;
    for (int c = 0; c < 4; c++) {
        light.ambientMix[c] = 0.25f;
        light.ambientColour[c] = 0.8f;
    }
    light.lightDirection[0] = 0.6f;
    light.lightDirection[2] = 0.8f;
    SetModelOwner(&light);
    EXPECT_EQ(ModelOwner, &light);
    float wvp[16];
    Matrix4Multiply(wvp, world, CurrentViewTransform());
    // The result is written over its own left operand, so Matrix4Multiply has to cope with shared
    // storage.
    Matrix4Multiply(wvp, wvp, CurrentProjection());
    // Register 0 holds the first column of world x view x projection.
    const std::vector<float> c0 = Constant(VSC_TRANSFORM);
    // Steps of 4 pick elements 0, 4, 8 and 12, one column of the row-ordered matrix, so a shader
    // can form one output coordinate with a single dot product.
    for (int i = 0; i < 4; i++)
        EXPECT_FLOAT_EQ(c0[size_t(i)], wvp[i * 4]) << i;
    EXPECT_EQ(Constant(VSC_LIGHT_COLOUR), (std::vector<float>{0.5f, 1.0f, 1.0f, 0.0f}));
    EXPECT_EQ(Constant(VSC_AMBIENT_AXIS), (std::vector<float>{0, 0, 0, 0}));
    // Mixed ambient 0.2; half the spread 0.3; base 0.5. The fourth: 0.5 x (0.8 - 0.25).
    const std::vector<float> scale = Constant(VSC_AMBIENT_SCALE);
    const std::vector<float> base = Constant(VSC_AMBIENT_BASE);
    // The mixed ambient is 0.25 x 0.8 = 0.2, half the spread is (0.8 - 0.2) / 2 = 0.3, and the
    // base is 0.2 + 0.3 = 0.5. The fourth channel starts from the mix value 0.25 itself, which
    // gives 0.275 and 0.25 + 0.275 = 0.525. The comparison allows for rounding, as these values
    // have no exact float form.
    EXPECT_FLOAT_EQ(scale[0], 0.3f);
    EXPECT_FLOAT_EQ(base[0], 0.5f);
    EXPECT_FLOAT_EQ(scale[3], 0.275f);
    EXPECT_FLOAT_EQ(base[3], 0.525f);
    const std::vector<float> dir = Constant(VSC_LIGHT_DIRECTION);
    EXPECT_FLOAT_EQ(dir[0], 0.6f);
    EXPECT_FLOAT_EQ(dir[2], 0.8f);
    // Drops the pointer to the local light before the test returns.
    ResetModelConstants();
    EXPECT_EQ(ModelOwner, nullptr);
    EXPECT_EQ(Constant(VSC_LIGHT_COLOUR), (std::vector<float>{1.0f, 1.0f, 1.0f, 0.0f}));
    EXPECT_EQ(Constant(VSC_AMBIENT_SCALE), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(Constant(VSC_AMBIENT_BASE), (std::vector<float>{1, 1, 1, 1}));
    ResetWorldTransform();
}

}  // namespace
