/*
 * Builds models section by section, packs them into static device buffers and draws chosen
 * sections in as few calls as their order allows. A caller allocates parts, gives them materials,
 * then opens, fills and commits sections; finishing turns the gathered vertices and indices into
 * buffers and drops the CPU copies. Per frame, sections are marked in bit masks, and the draw
 * functions turn each mask into runs, set up shader and texture stages per part, and clear the
 * plain marks. Stage and render states go through a shared cache, so set-up functions rely on
 * ResetShadowStages putting stages 0 and 1 back afterwards. The lighting object in ModelOwner
 * supplies the vertex-shader constants and the texture under skin materials.
 */
#include "render/rendermodel.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "core/log.h"
#include "core/strings.h"
#include "platform/gfx/device.h"
#include "render/buffers.h"
#include "render/device.h"
#include "render/materials.h"
#include "render/shaders.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "render/vertexformat.h"
#include "render/view.h"

ModelLighting DefaultModelLighting;
ModelLighting* ModelOwner = nullptr;

namespace {

// Orders names without regard to case, so two names that differ only in case are one key and the
// second cannot be entered.
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return CompareNoCase(a.c_str(), b.c_str()) < 0;
    }
};

// Every model made by GetRenderModel under a name not taken before.
std::map<std::string, RenderModel*, NoCaseLess>& ModelSet()
{
    static std::map<std::string, RenderModel*, NoCaseLess> set;
    return set;
}

// Mask words for n sections: one spare word so that a scan may look one word past the end.
int MaskWords(int n)
{
    // For 32 sections this gives 95 / 32 = 2 words, for 33 it gives 3, and for none it still gives
    // 1.
    return (n + 63) / 32;
}

// A negative bit turns into a huge size_t and fails the range check, so it reads as unset just
// like a number past the end.
bool TestBit(const std::vector<uint32_t>& words, int bit)
{
    const size_t w = size_t(bit) >> 5;
    return w < words.size() && ((words[w] >> (bit & 31)) & 1u);
}

void SetBit(std::vector<uint32_t>& words, int bit)
{
    const size_t w = size_t(bit) >> 5;
    if (w < words.size())
        words[w] |= 1u << (bit & 31);
}

// The first section at or after from (before limit) that is marked and not empty; limit when
// none. Words without such a section are skipped whole.
int NextRunStart(const uint32_t* mask, const uint32_t* empty, int words, int from, int limit)
{
    while (from < limit) {
        const int w = from >> 5;
        if (w >= words)
            return limit;
        // Shifting by from & 31 drops the sections before from and brings from down to bit 0, so
        // the count of trailing zeros is the distance to the next hit.
        const uint32_t bits = (mask[w] & ~empty[w]) >> (from & 31);
        if (bits)
            return std::min(limit, from + std::countr_zero(bits));
        // Nothing left in this word, so go on at the first section of the next one: from 37 the
        // scan continues at 64.
        from = (w + 1) << 5;
    }
    return limit;
}

// The first section at or after from (before limit) neither marked nor empty: where a run
// that reached from stops.
int NextRunEnd(const uint32_t* mask, const uint32_t* empty, int words, int from, int limit)
{
    while (from < limit) {
        const int w = from >> 5;
        if (w >= words)
            return std::min(limit, from);
        // Empty sections count as part of the run, since they add no indices. With 2, 3 and 5
        // marked and 4 empty, a run starting at 2 is scanned from 3 and stops at 6, giving one
        // call for [2, 6). The shift brings in zeros at the top, so a result of 0 means no gap up
        // to the end of this word.
        const uint32_t gaps = ~(mask[w] | empty[w]) >> (from & 31);
        if (gaps)
            return std::min(limit, from + std::countr_zero(gaps));
        from = (w + 1) << 5;
    }
    return limit;
}

void SetConstant4(uint32_t reg, float x, float y, float z, float w)
{
    const float c[4] = {x, y, z, w};
    if (Device)
        Device->SetVertexShaderConstant(reg, c, 1);
}

// The transpose of m into count consecutive registers from reg.
void SetMatrixConstants(uint32_t reg, const float m[16])
{
    // Works on a copy because the transpose is done in place. Matrices here are row-vector, so
    // after it each of the four registers holds one column, ready for one dot product per output
    // component.
    float t[16];
    std::memcpy(t, m, sizeof t);
    Matrix4Transpose(t);
    if (Device)
        Device->SetVertexShaderConstant(reg, t, 4);
}

// The eye in the space of the current world transform: the fourth row of the inverse of
// world x view.
void SetEyeConstant()
{
    float wv[16], inverse[16];
    Matrix4Multiply(wv, CurrentWorldTransform(), CurrentViewTransform());
    // A world x view that cannot be inverted falls back to identity, which puts the eye at the
    // model origin (0, 0, 0, 1).
    if (!Matrix4Invert(inverse, wv))
        Matrix4Identity(inverse);
    SetConstant4(VSC_EYE, inverse[12], inverse[13], inverse[14], inverse[15]);
}

// Reflection mapping of the reflective materials: the world rotation followed by a turn of
// the environment texture by the sun heading, scaled into 0..1.
void SetEnvironmentConstants()
{
    SetEyeConstant();
    float w[16];
    std::memcpy(w, CurrentWorldTransform(), sizeof w);
    // Clearing the translation leaves only the turn of the model, so moving it does not slide the
    // reflection.
    w[12] = w[13] = w[14] = 0.0f;
    float e[16];
    Matrix4Identity(e);
    const float c = CurrentView ? CurrentView->sunCos : 1.0f;
    const float s = CurrentView ? CurrentView->sunSin : 0.0f;
    // For a row vector this gives u = 0.5 * (c * x + s * y) + 0.5 and v = 0.5 * (c * y - s * x) +
    // 0.5. With c = 1 and s = 0, x = -1 maps to u = 0 and x = 1 to u = 1. Setting e[10] to 0 drops
    // z.
    e[0] = 0.5f * c;
    e[1] = -0.5f * s;
    e[4] = 0.5f * s;
    e[5] = 0.5f * c;
    e[10] = 0.0f;
    e[12] = e[13] = 0.5f;
    float we[16];
    Matrix4Multiply(we, w, e);
    SetMatrixConstants(VSC_REFLECTION, we);
    SetConstant4(VSC_REFLECTION_SCALE, 1.0f, 1.0f,
                 CurrentView ? CurrentView->reflectionScale : 1.0f, 1.0f);
}

// Stage 1 multiplies what stage 0 made by its texture (a shadow), alpha from stage 0.
void ModulateStage1ByTexture()
{
    SetStageStateCached(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SetStageStateCached(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    SetStageStateCached(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    SetStageStateCached(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    SetStageStateCached(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
}

// The vertex program and texture stages for a part's sections with shadows a and b (caster
// numbers, NO_SHADOW_CASTER for none) of count casters on the section.
void SetupSection(RenderPart& part, int a, int b, int count)
{
    const Material* m = part.material;
    // The number of shadows asked for in this pass, 0 to 2, while count may be higher. A single
    // shadow has to come in a, because the one-shadow branches bind only a.
    const int e = (a != NO_SHADOW_CASTER ? 1 : 0) + (b != NO_SHADOW_CASTER ? 1 : 0);
    part.stagesUsed = 0;
    SetStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    int type = 0;
    // Skin materials take stage 0 from the lighting owner, replacing the material texture the
    // callers bound there. Their own texture, if they have one, moves to stage 1 and takes the
    // place of a shadow; otherwise one shadow can go there.
    if (m->skinned) {
        SetStageTexture(0, ModelOwner ? ModelOwner->skinTexture : nullptr);
        if (m->texture) {
            type = 12;
            SetStageTexture(1, m->texture);
            ModulateStage1ByTexture();
            // Overrides the alpha source ModulateStage1ByTexture just chose, so alpha comes from
            // the material's own texture and not from the skin below it.
            SetStageStateCached(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        } else if (e > 0) {
            type = 10;
            BindShadowStage(1, a);
            part.stagesUsed = 1;
        } else {
            type = 9;
        }
        SetStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        SetStageStateCached(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        SetStageStateCached(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        SelectVertexShader(type, m->prelit, m->doubled);
        FlushStateCache();
        return;
    }
    bool stage0Texture = m->texture != nullptr;
    bool shadowOnStage1 = false;
    if (m->reflective) {
        type = SHADER_TYPE_REFLECT;
        SetEnvironmentConstants();
    } else if (e > 0 && !MultiTextureOn) {
        // No stage is claimed here, so stagesUsed stays 0 and tells the caller that all the
        // shadows are still to draw.
        type = 16;  // the shadows come in the extra passes
    } else if (m->texture) {
        if (e > 0) {
            type = 6;
            BindShadowStage(1, a);
            part.stagesUsed = 1;
            shadowOnStage1 = true;
        }
    } else if (e == 1) {
        // Without a material texture stage 0 is free, so a lone shadow goes there and stage 1 only
        // adds the specular colour to the result.
        type = 1;
        SetStageTexture(0, nullptr);
        BindShadowStage(0, a);
        stage0Texture = true;
        SetStageStateCached(1, D3DTSS_COLOROP, D3DTOP_ADD);
        SetStageStateCached(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
        SetStageStateCached(1, D3DTSS_COLORARG2, D3DTA_SPECULAR);
        SetStageStateCached(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        SetStageStateCached(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
        part.stagesUsed = 1;
    } else if (e == 2) {
        type = count == 2 ? 2 : 3;
        // Specular is summed in only when these two are all the casters on the section.
        // ResetShadowStages turns it off again after the draw.
        if (count == 2)
            SetRenderStateCached(D3DRS_SPECULARENABLE, 1);
        BindShadowStage(0, a);
        BindShadowStage(1, b);
        stage0Texture = true;
        shadowOnStage1 = true;
        part.stagesUsed = 2;
    }
    // Doubling only once every caster on the section is in this pass: extra passes multiply
    // the rest in later.
    const bool doubled = m->doubled && part.stagesUsed >= count;
    if (stage0Texture) {
        SetStageStateCached(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        SetStageStateCached(0, D3DTSS_COLOROP, doubled ? D3DTOP_MODULATE2X : D3DTOP_MODULATE);
    } else {
        SetStageStateCached(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        // ADD doubles the colour only while COLORARG2 is still diffuse, as ResetShadowStages
        // leaves it; this branch does not set that argument itself.
        SetStageStateCached(0, D3DTSS_COLOROP, doubled ? D3DTOP_ADD : D3DTOP_SELECTARG1);
    }
    if (shadowOnStage1)
        ModulateStage1ByTexture();
    SelectVertexShader(type, m->prelit, m->doubled);
    FlushStateCache();
}

void BindPartMaterialTexture(const RenderPart& part)
{
    BindMaterialTexture(part.material ? part.material->texture : nullptr, 0);
}

void BindPartBuffers(const RenderPart& part)
{
    BindVertexBuffer(part.vertexBuffer);
    BindIndexBuffer(part.indexBuffer, 0);
}

// A part whose material was refused gets no buffers in BuildPartBuffers, and the draw functions
// skip it through this test.
bool PartDrawable(const RenderPart& part)
{
    return part.material && part.vertexBuffer && part.indexBuffer;
}

// One indexed call for sections [a, b) of the part.
void DrawSectionRange(const RenderPart& part, int a, int b)
{
    // Only the ends of the range matter because a part's sections lie back to back in its buffers.
    // If the first starts at index 30 and the last ends at 90, the call draws (90 - 30) / 3 = 20
    // triangles.
    const ModelSection& first = part.sections[size_t(a)];
    const ModelSection& last = part.sections[size_t(b - 1)];
    const int triangles = (last.endIndex - first.firstIndex) / 3;
    if (triangles <= 0)
        return;
    DrawIndexed(D3DPT_TRIANGLELIST, first.firstVertex, last.endVertex - first.firstVertex,
                first.firstIndex, triangles);
}

// A number outside the part counts as empty, so callers can pass any section number without a
// range check of their own.
bool SectionEmpty(const RenderPart& part, int s)
{
    return s < 0 || s >= int(part.sections.size()) ||
           part.sections[size_t(s)].firstIndex == part.sections[size_t(s)].endIndex;
}

// Writes the fields in the fixed order of a flexible vertex format: position, normal, diffuse,
// specular, texture coordinates. Position, normal, diffuse and one coordinate set take 12 + 12 + 4
// + 8 = 36 bytes.
void WriteVertex(uint8_t* out, const ModelVertex& v, uint32_t fvf, int stride)
{
    int at = 0;
    auto put = [&](const void* p, int n) {
        // A field that would run past the stride is left out, yet the offset still advances, so
        // later fields cannot slip into its place.
        if (at + n <= stride)
            std::memcpy(out + at, p, size_t(n));
        at += n;
    };
    put(&v.x, 12);
    if (fvf & D3DFVF_NORMAL)
        put(&v.nx, 12);
    if (fvf & D3DFVF_DIFFUSE)
        put(&v.colour, 4);
    if (fvf & D3DFVF_SPECULAR)
        put(&v.specular, 4);
    // Bits 8 to 11 of the format hold the number of texture coordinate sets. Each set that fits
    // gets the same u and v, as ModelVertex carries just one pair.
    const int sets = int((fvf >> 8) & 0xF);
    for (int i = 0; i < sets && at + 8 <= stride; i++)
        put(&v.u, 8);
}

void BuildPartBuffers(RenderModel& model, RenderPart& part)
{
    part.vertexCount = int(part.vertices.size());
    part.indexCount = int(part.indices.size());
    const int format = part.vertexFormat;
    // The format still says "from material" when the part never got a usable material; no buffers
    // are made then, but the section tables below are still filled.
    if (format != MODEL_FORMAT_FROM_MATERIAL && part.vertexCount > 0 && part.indexCount > 0) {
        uint8_t* p = nullptr;
        const uint32_t fvf = VertexFVF(format);
        if (NewVertexBuffer(format, D3DUSAGE_WRITEONLY, 0, part.vertexCount, &part.vertexBuffer) !=
                0 ||
            LockVertexBuffer(part.vertexBuffer, D3DLOCK_NOSYSLOCK, &p, 0, part.vertexCount) != 0) {
            LogPrintf("Render model %s: no vertex buffer for %d vertices", model.name,
                      part.vertexCount);
        } else {
            const int stride = part.vertexBuffer->stride;
            for (int i = 0; i < part.vertexCount; i++)
                WriteVertex(p + size_t(i) * size_t(stride), part.vertices[size_t(i)], fvf, stride);
            UnlockVertexBuffer(part.vertexBuffer);
        }
        if (NewIndexBuffer(0, D3DUSAGE_WRITEONLY, part.indexCount, &part.indexBuffer) != 0 ||
            LockIndexBuffer(part.indexBuffer, D3DLOCK_NOSYSLOCK, &p, 0, part.indexCount) != 0) {
            LogPrintf("Render model %s: no index buffer for %d indices", model.name,
                      part.indexCount);
        } else {
            std::memcpy(p, part.indices.data(), part.indices.size() * sizeof(uint16_t));
            UnlockIndexBuffer(part.indexBuffer);
        }
    }
    // The masks and state are sized from the sections actually committed to this part. The vertex
    // and index copies are dropped last, so anything that reads them, such as BuildBounds, has to
    // run earlier.
    part.sectionCount = int(part.sections.size());
    part.emptyMask.assign(size_t(MaskWords(part.sectionCount)), 0u);
    for (int s = 0; s < part.sectionCount; s++)
        if (SectionEmpty(part, s))
            SetBit(part.emptyMask, s);
    part.sectionState.assign(size_t(2 * part.sectionCount), 0);
    part.vertices.clear();
    part.indices.clear();
    part.openVertices.clear();
    part.openIndices.clear();
}

void BuildBounds(RenderModel& model)
{
    // The first 24 floats are held for the eight corners, which are known only after the loop has
    // gone through the vertices and appended their positions behind. A model without parts keeps
    // 24 zeros.
    model.bounds.assign(24, 0.0f);
    if (model.parts.empty())
        return;
    const std::vector<ModelVertex>& v = model.parts[0].vertices;
    model.pointCount = int(v.size());
    // Starting from 0 and not from the first vertex is what keeps the origin inside the box:
    // vertices with x from 2 to 5 give a box from 0 to 5.
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (const ModelVertex& p : v) {
        const float xyz[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; a++) {
            lo[a] = std::min(lo[a], xyz[a]);
            hi[a] = std::max(hi[a], xyz[a]);
            model.bounds.push_back(xyz[a]);
        }
    }
    for (int k = 0; k < 8; k++) {
        // Corner 5 is binary 101, so it takes the highest x, the lowest y and the highest z.
        model.bounds[size_t(k * 3 + 0)] = k & 4 ? hi[0] : lo[0];
        model.bounds[size_t(k * 3 + 1)] = k & 2 ? hi[1] : lo[1];
        model.bounds[size_t(k * 3 + 2)] = k & 1 ? hi[2] : lo[2];
    }
}

// Releases the device buffers and the model but leaves the model set alone; callers must take the
// entry out themselves.
void FreeModel(RenderModel* model)
{
    for (RenderPart& part : model->parts) {
        if (part.vertexBuffer)
            DeleteVertexBuffer(part.vertexBuffer);
        if (part.indexBuffer)
            DeleteIndexBuffer(part.indexBuffer);
    }
    delete model;
}

void ResetPlainMarks(RenderModel& model)
{
    std::fill(model.plainMask.begin(), model.plainMask.end(), 0u);
    // An empty range is low = sectionCount with high = 0, so the first mark sets both ends through
    // min and max, and a draw without marks finds low at or past its limit.
    model.plainLow = model.sectionCount;
    model.plainHigh = 0;
}

void DrawPlainParts(RenderModel& model)
{
    // The world transform is recorded even when nothing gets drawn. The mask has no words until
    // the model is finished, hence the test after it.
    std::memcpy(model.matrix, CurrentWorldTransform(), sizeof model.matrix);
    if (model.plainMask.empty())
        return;
    for (RenderPart& part : model.parts)
        DrawMarkedSections(&part, model.plainMask.data(), model.plainLow, model.plainHigh, 1);
}

}  // namespace

RenderModel* GetRenderModel(const char* name)
{
    auto* model = new RenderModel;
    // The name is cut to 63 characters, and the cut form is also the key, so DeleteRenderModel can
    // find the entry again from model->name.
    std::snprintf(model->name, sizeof model->name, "%s", name ? name : "");
    ModelSet().emplace(std::string(model->name), model);
    return model;
}

void AllocModelParts(RenderModel* model, int count, int sectionsHint)
{
    if (!model || count < 0 || model->finished)
        return;
    // Replaces the whole part array, so RenderPart pointers taken earlier become invalid. Call it
    // before opening sections, as the parts start with none.
    model->parts.assign(size_t(count), RenderPart{});
    for (RenderPart& part : model->parts)
        part.sections.reserve(size_t(std::max(0, sectionsHint)));
}

void SetModelPartMaterial(RenderModel* model, int index, Material* material, int format)
{
    if (!model || index < 0 || index >= int(model->parts.size()))
        return;
    RenderPart& part = model->parts[size_t(index)];
    // Null is refused in the same way as the marker, which is a pointer of all one bits and must
    // not be dereferenced. The format goes back to "from material" so that BuildPartBuffers passes
    // over the part.
    if (!material || IsNoGraphicsMaterial(material)) {
        LogPrintf("Render model %s: part %d has no drawable material", model->name, index);
        part.material = nullptr;
        part.vertexFormat = MODEL_FORMAT_FROM_MATERIAL;
        return;
    }
    part.material = material;
    if (format == MODEL_FORMAT_FROM_MATERIAL)
        format = MaterialOwnFormat(material);
    part.vertexFormat = format;
}

// Returns the first match when several parts share a material; a null material finds the first
// part that has none.
RenderPart* FindModelPart(RenderModel* model, const Material* material)
{
    if (!model)
        return nullptr;
    for (RenderPart& part : model->parts)
        if (part.material == material)
            return &part;
    return nullptr;
}

// Anything added since the last commit is thrown away. Each call needs exactly one
// CommitModelSection after it: the number returned counts calls here, while a part's sections are
// counted by commits, and drawing uses one number for both.
int NewModelSection(RenderModel* model)
{
    for (RenderPart& part : model->parts) {
        part.openVertices.clear();
        part.openIndices.clear();
    }
    return model->sectionCount++;
}

void ReserveModelPart(RenderPart* part, int triangles, int vertices)
{
    if (triangles > 0 && vertices > 0) {
        // Adds to what the open section already holds, so it can be called again for a further
        // batch of triangles.
        part->openIndices.reserve(part->openIndices.size() + size_t(triangles) * 3);
        part->openVertices.reserve(part->openVertices.size() + size_t(vertices));
    }
}

int AddModelVertex(RenderPart* part, const ModelVertex& vertex)
{
    part->openVertices.push_back(vertex);
    return int(part->openVertices.size()) - 1;
}

// The three numbers are those AddModelVertex returned for the same part and the same open section.
// They are stored in 16 bits and so must lie in 0..65535.
void AddModelTriangle(RenderPart* part, int a, int b, int c)
{
    part->openIndices.push_back(uint16_t(a));
    part->openIndices.push_back(uint16_t(b));
    part->openIndices.push_back(uint16_t(c));
}

void ModelPartCounts(const RenderPart* part, int* triangles, int* vertices)
{
    if (triangles)
        *triangles = int(part->openIndices.size() / 3);
    if (vertices)
        *vertices = int(part->openVertices.size());
}

void CommitModelSection(RenderModel* model)
{
    if (!model || model->finished)
        return;
    for (size_t p = 0; p < model->parts.size(); p++) {
        RenderPart& part = model->parts[p];
        const int n = int(part.openIndices.size());
        const int m = int(part.openVertices.size());
        const int i0 = int(part.indices.size());
        const int v0 = int(part.vertices.size());
        bool keep = n > 0 && m > 0;
        // Exactly 65536 vertices are allowed, because the highest rebased index is then 65535, the
        // last one 16 bits can hold.
        if (keep && v0 + m > MODEL_PART_MAX_VERTICES) {
            LogPrintf("Render model %s: section %d of part %d dropped (%d vertices past %d)",
                      model->name, int(part.sections.size()), int(p), v0 + m,
                      MODEL_PART_MAX_VERTICES);
            keep = false;
        }
        // max_element is dereferenced only because keep already implies at least one index.
        if (keep && *std::max_element(part.openIndices.begin(), part.openIndices.end()) >= m) {
            LogPrintf("Render model %s: section %d of part %d dropped (index past its %d vertices)",
                      model->name, int(part.sections.size()), int(p), m);
            keep = false;
        }
        if (keep) {
            // Indices move from section-relative to part-relative. With 100 vertices and 300
            // indices committed, a section of 4 vertices and 6 indices turns index 3 into 103 and
            // is stored as {300, 100, 306, 104}.
            for (uint16_t i : part.openIndices)
                part.indices.push_back(uint16_t(i + v0));
            part.vertices.insert(part.vertices.end(), part.openVertices.begin(),
                                 part.openVertices.end());
            part.sections.push_back({i0, v0, i0 + n, v0 + m});
        } else {
            // A part without triangles here still gets an entry, which keeps section numbers equal
            // across parts. It sits at the current end of the buffers, so a run that begins or
            // ends on it still computes the right range.
            part.sections.push_back({i0, v0, i0, v0});
        }
        part.openVertices.clear();
        part.openIndices.clear();
        part.sectionCount = int(part.sections.size());
    }
}

void FinishRenderModel(RenderModel* model, int withBounds)
{
    if (!model || model->finished)
        return;
    // Bounds come first because BuildPartBuffers clears the vertices they are read from.
    if (withBounds)
        BuildBounds(*model);
    for (RenderPart& part : model->parts)
        BuildPartBuffers(*model, part);
    model->maskWords = MaskWords(model->sectionCount);
    model->plainMask.assign(size_t(model->maskWords), 0u);
    model->shadowMask.assign(size_t(model->maskWords), 0u);
    model->sectionShadows.assign(size_t(model->sectionCount), 0u);
    model->plainLow = model->shadowLow = model->sectionCount;
    model->plainHigh = model->shadowHigh = 0;
    // From here on marking is accepted, while allocating parts, committing sections and finishing
    // again do nothing.
    model->finished = true;
}

void DeleteRenderModel(RenderModel** model)
{
    if (!model || !*model)
        return;
    auto& set = ModelSet();
    auto it = set.find(std::string((*model)->name));
    // A second model of the same name was not entered in the set, so the entry is erased only if
    // it points to this very model; otherwise deleting the second would lose the first.
    if (it != set.end() && it->second == *model)
        set.erase(it);
    FreeModel(*model);
    *model = nullptr;
}

// Reaches only models in the set, not those kept out by a name clash. Pointers that callers still
// hold are dead afterwards and must not be passed to DeleteRenderModel.
void FreeAllModels()
{
    auto& set = ModelSet();
    for (auto& entry : set)
        FreeModel(entry.second);
    set.clear();
}

int ModelSetSize()
{
    return int(ModelSet().size());
}

RenderModel* FindRenderModel(const char* name)
{
    auto& set = ModelSet();
    auto it = set.find(std::string(name ? name : ""));
    return it == set.end() ? nullptr : it->second;
}

void MarkModelSection(RenderModel* model, int s, uint32_t shadowBits)
{
    if (!model || s < 0 || s >= model->sectionCount || !model->finished)
        return;
    // The latest caster bits replace earlier ones, but the mask bits add up: a section marked
    // plain and then shadowed stands in both masks until they are cleared.
    model->sectionShadows[size_t(s)] = shadowBits;
    if (shadowBits == 0) {
        SetBit(model->plainMask, s);
        // Both ends are inclusive, so marks on 5, 2 and 9 give the range 2..9 and the mask tells
        // which sections between them count.
        model->plainLow = std::min(model->plainLow, s);
        model->plainHigh = std::max(model->plainHigh, s);
    } else {
        SetBit(model->shadowMask, s);
        model->shadowLow = std::min(model->shadowLow, s);
        model->shadowHigh = std::max(model->shadowHigh, s);
        model->shadowBitsUsed |= shadowBits;
    }
}

void DrawRenderModelPlain(RenderModel* model)
{
    if (!model)
        return;
    DrawPlainParts(*model);
    ResetPlainMarks(*model);
}

// The mask must cover the part's sections as far as high, since it is indexed with the same word
// numbers as emptyMask. With bind 0 the shader, textures and stages stay as the caller set them
// and only the buffers are bound.
void DrawMarkedSections(RenderPart* part, const uint32_t* mask, int low, int high, int bind)
{
    if (!part || !mask || !PartDrawable(*part))
        return;
    const int limit = std::min(high + 1, int(part->sections.size()));
    const int words = int(part->emptyMask.size());
    const uint32_t* empty = part->emptyMask.data();
    bool started = false;
    int s = std::max(0, low);
    while (s < limit) {
        const int a = NextRunStart(mask, empty, words, s, limit);
        if (a >= limit)
            break;
        // The search starts at a + 1 because a is known to be marked, so a run holds at least one
        // section.
        const int b = NextRunEnd(mask, empty, words, a + 1, limit);
        // Set-up waits for the first run, so a part with nothing marked causes no state changes at
        // all.
        if (!started) {
            started = true;
            BindPartBuffers(*part);
            if (bind) {
                BindPartMaterialTexture(*part);
                SetupSection(*part, NO_SHADOW_CASTER, NO_SHADOW_CASTER, 0);
            }
        }
        DrawSectionRange(*part, a, b);
        s = b;
    }
    if (started && bind)
        ResetShadowStages();
}

void DrawMeshSection(RenderPart* part, int s, int bind, int shadowA, int shadowB, int count)
{
    if (!part)
        return;
    // Cleared before the early return so that a caller reading stagesUsed afterwards does not see
    // the count of an earlier section.
    part->stagesUsed = 0;
    if (!PartDrawable(*part) || SectionEmpty(*part, s))
        return;
    if (bind) {
        BindPartMaterialTexture(*part);
        SetupSection(*part, shadowA, shadowB, count);
    }
    BindPartBuffers(*part);
    DrawSectionRange(*part, s, s + 1);
    if (bind)
        ResetShadowStages();
}

void DrawSectionExtraPass(RenderPart* part, int s, int kind)
{
    if (!part || !PartDrawable(*part) || SectionEmpty(*part, s))
        return;
    const Material* m = part->material;
    BindPartMaterialTexture(*part);
    // Stage states have to be set before this is called, because it flushes the cache and draws at
    // once. Passing bind 0 stops DrawMeshSection from replacing the shader and stages chosen here.
    auto drawWith = [&](int type) {
        SelectVertexShader(type, m->prelit, m->doubled);
        FlushStateCache();
        DrawMeshSection(part, s, 0, NO_SHADOW_CASTER, NO_SHADOW_CASTER, 0);
    };
    auto modulateTexture = [] {
        SetStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        SetStageStateCached(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        SetStageStateCached(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    };
    // Without a second texture, kinds 2 and 3 fall back to the single pass of kind 1.
    if (!m->secondTexture || kind == 1) {
        if (m->texture) {
            modulateTexture();
            drawWith(7);
        } else {
            SetStageStateCached(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            SetStageStateCached(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
            drawWith(5);
        }
        return;
    }
    if (kind != 2 && kind != 3)
        return;
    // The layered kinds draw twice: first the material's own texture, if it has one, then the
    // second texture over the same triangles.
    if (m->texture) {
        modulateTexture();
        drawWith(7);
    }
    // The second texture takes stage 0 in place of the material's own, and stage 1 is shut off so
    // nothing left there mixes into this layer.
    SetStageTexture(0, m->secondTexture);
    SetStageTexture(1, nullptr);
    modulateTexture();
    SetStageStateCached(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    SetStageStateCached(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    if (kind == 2) {
        SetRenderStateCached(D3DRS_SPECULARENABLE, 1);
        drawWith(11);
        SetRenderStateCached(D3DRS_SPECULARENABLE, 0);
    } else {
        drawWith(13);
    }
}

// Undoes what SetupSection and DrawSectionExtraPass may have changed, including the specular sum.
// The texture on stage 0 stays bound, and nothing is flushed here.
void ResetShadowStages()
{
    for (uint32_t stage : {0u, 1u}) {
        SetStageStateCached(stage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        SetStageStateCached(stage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    }
    SetStageTexture(1, nullptr);
    SetStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SetStageStateCached(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    SetStageStateCached(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    SetStageStateCached(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    SetStageStateCached(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    SetRenderStateCached(D3DRS_ALPHATESTENABLE, 0);
    SetRenderStateCached(D3DRS_SPECULARENABLE, 0);
}

void DrawModelLayered(RenderModel* model, int keepBlend)
{
    if (!model)
        return;
    // The plain draw leaves the marks in place, as the layer below walks the same sections again;
    // they are cleared only at the end.
    DrawPlainParts(*model);
    bool anySkin = false;
    for (const RenderPart& part : model->parts)
        anySkin = anySkin || (part.material && part.material->skinned);
    if (anySkin && !model->plainMask.empty()) {
        if (!keepBlend)
            SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
        // With ONE as destination factor the layer adds to the pixels already drawn. The factor
        // goes back to INVSRCALPHA afterwards whatever it was before, so callers must expect that
        // value.
        SetRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_ONE);
        const int fogMode = FogMode;
        // The added layer must not add the fog colour a second time.
        if (FogEnabled && fogMode != 0)
            SetFogMode(3);
        const int limit = std::min(model->plainHigh + 1, model->sectionCount);
        for (int s = std::max(0, model->plainLow); s < limit; s++) {
            if (!TestBit(model->plainMask, s))
                continue;
            // Skin parts with a texture of their own use kind 3, the others kind 2 with the
            // specular sum.
            for (RenderPart& part : model->parts)
                if (part.material && part.material->skinned)
                    DrawSectionExtraPass(&part, s, part.material->texture ? 3 : 2);
        }
        ResetShadowStages();
        if (!keepBlend)
            SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
        SetRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        if (FogEnabled && fogMode != 0)
            SetFogMode(fogMode);
    }
    ResetPlainMarks(*model);
}

// Identity leaves lightDirection as it is, so this base version treats it as already being in
// model space.
void ModelLighting::ApplyModelConstants()
{
    float identity[16];
    Matrix4Identity(identity);
    ApplyLightingConstants(identity);
}

void ModelLighting::ApplyLightingConstants(const float lightMatrix[16])
{
    float wvp[16];
    Matrix4Multiply(wvp, CurrentWorldTransform(), CurrentViewTransform());
    // The product overwrites its own left operand, so Matrix4Multiply must allow that overlap. The
    // world, view and projection have to be current before this runs, since the result is sent
    // straight to the registers.
    Matrix4Multiply(wvp, wvp, CurrentProjection());
    SetMatrixConstants(VSC_TRANSFORM, wvp);
    SetConstant4(VSC_LIGHT_COLOUR, lightColour[0], lightColour[1], lightColour[2], lightColour[3]);
    SetConstant4(VSC_AMBIENT_AXIS, 0.0f, 0.0f, 0.0f, 0.0f);
    // Half the spread between the full and the mixed ambient, and the mixed ambient plus it.
    float base[4], scale[4];
    for (int c = 0; c < 3; c++) {
        // With colour 0.8 and mix 0.5, mixed is 0.4, scale 0.2 and base 0.6, so base minus scale
        // gives the mixed ambient 0.4 and base plus scale the full 0.8.
        const float mixed = ambientMix[c] * ambientColour[c];
        scale[c] = 0.5f * (ambientColour[c] - mixed);
        base[c] = scale[c] + mixed;
    }
    // The fourth component uses the mix value directly, not multiplied by the colour: 1.0 and 0.5
    // give scale 0.25 and base 0.75.
    scale[3] = 0.5f * (ambientColour[3] - ambientMix[3]);
    base[3] = scale[3] + ambientMix[3];
    SetConstant4(VSC_AMBIENT_SCALE, scale[0], scale[1], scale[2], scale[3]);
    SetConstant4(VSC_AMBIENT_BASE, base[0], base[1], base[2], base[3]);
    float direction[4];
    // Taken as a point, the direction would be shifted by any translation in lightMatrix, so the
    // matrix should hold only a rotation.
    TransformPoint(direction, lightDirection, lightMatrix);
    SetConstant4(VSC_LIGHT_DIRECTION, direction[0], direction[1], direction[2], 0.0f);
}

// Only the pointer is kept, and SetupSection reads skinTexture through it at draw time, so the
// owner must live until another is set. The constants depend on the current transforms: set those
// first, and call this again when they change.
void SetModelOwner(ModelLighting* owner)
{
    ModelOwner = owner;
    (owner ? owner : &DefaultModelLighting)->ApplyModelConstants();
}

// Has the same effect as SetModelOwner with null; use it before an owner is destroyed so that
// ModelOwner does not keep pointing to it.
void ResetModelConstants()
{
    ModelOwner = nullptr;
    DefaultModelLighting.ApplyModelConstants();
}
