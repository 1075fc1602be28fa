/*
 * Draws the shadow-marked sections of a render model and lets the shadow casters read models
 * through a table of functions. DrawRenderModel describes the model in a ShadowReceiver, whose
 * callbacks get the model back as an untyped pointer and pick a part by index. Marks must be set
 * before that call, which uses them up and leaves the model unmarked.
 */
#include "render/modelshadow.h"

#include <algorithm>
#include <cstring>

#include "render/rendermodel.h"
#include "render/shadows.h"
#include "render/view.h"

namespace {

RenderModel* AsModel(void* model)
{
    return static_cast<RenderModel*>(model);
}

const Material* ReceiverPartMaterial(void* model, int part)
{
    return AsModel(model)->parts[size_t(part)].material;
}

int32_t* ReceiverPartState(void* model, int part)
{
    return AsModel(model)->parts[size_t(part)].sectionState.data();
}

int ReceiverDrawSection(void* model, int part, int s, int bind, int a, int b, int count)
{
    RenderPart* p = &AsModel(model)->parts[size_t(part)];
    DrawMeshSection(p, s, bind, a, b, count);
    // Read after the draw, and only for a binding call; otherwise the result is 0.
    return bind ? p->stagesUsed : 0;
}

void ReceiverExtraPass(void* model, int part, int s, int kind)
{
    DrawSectionExtraPass(&AsModel(model)->parts[size_t(part)], s, kind);
}

void ClearShadowMarks(RenderModel& model)
{
    // Low at the section count and high at 0 make an inverted range, which spans no section.
    std::fill(model.shadowMask.begin(), model.shadowMask.end(), 0u);
    model.shadowLow = model.sectionCount;
    model.shadowHigh = 0;
    model.shadowBitsUsed = 0;
}

// The receiver callbacks index every part's section state by section number: a part whose
// state does not cover the model's sections (a model that was never finished) cannot be
// drawn shadowed.
bool PartsCoverSections(const RenderModel& model)
{
    // Each section needs two state entries in every part, one sectionShadows entry and one mask
    // bit: 40 sections need 80, 40 and two 32-bit words.
    for (const RenderPart& part : model.parts)
        if (part.sectionState.size() < size_t(2 * model.sectionCount))
            return false;
    return model.sectionShadows.size() >= size_t(model.sectionCount) &&
           model.shadowMask.size() * 32 >= size_t(model.sectionCount);
}

const float* ModelMatrix(const RenderModel* model)
{
    return model ? model->matrix : nullptr;
}

int ModelPoints(const RenderModel* model, int detailed, const float** points)
{
    if (!model || !model->finished || model->bounds.size() < 24)
        return 0;
    // The first 24 floats are eight points of three; the rest are the detailed points, so 60
    // floats give 12 of them.
    const size_t extra = (model->bounds.size() - 24) / 3;
    if (detailed && extra > 0) {
        *points = model->bounds.data() + 24;
        return int(extra);
    }
    *points = model->bounds.data();
    return 8;
}

void ModelDrawSection(RenderModel* model, int section)
{
    if (!model || section < 0 || section >= model->sectionCount)
        return;
    for (RenderPart& part : model->parts)
        DrawMeshSection(&part, section, 0, NO_SHADOW_CASTER, NO_SHADOW_CASTER, 0);
}

}  // namespace

void DrawRenderModel(RenderModel* model, int casterLimit)
{
    if (!model || model->shadowBitsUsed == 0 || model->shadowMask.empty())
        return;
    // ModelMatrix hands out this copy, so it must hold the current placement before the sections
    // are drawn.
    std::memcpy(model->matrix, CurrentWorldTransform(), sizeof model->matrix);
    if (PartsCoverSections(*model)) {
        ShadowReceiver r;
        r.model = model;
        r.partCount = int(model->parts.size());
        r.sectionCount = model->sectionCount;
        r.low = model->shadowLow;
        r.high = model->shadowHigh;
        r.marked = model->shadowMask.data();
        r.sectionShadows = model->sectionShadows.data();
        r.partMaterial = ReceiverPartMaterial;
        r.partState = ReceiverPartState;
        r.drawSection = ReceiverDrawSection;
        r.extraPass = ReceiverExtraPass;
        DrawShadowedSections(r, casterLimit);
    }
    // Also done when the draw was refused, so that old marks do not carry over into the next draw.
    ClearShadowMarks(*model);
}

void InstallShadowModelServices()
{
    ShadowModels.Matrix = ModelMatrix;
    ShadowModels.Points = ModelPoints;
    ShadowModels.DrawSection = ModelDrawSection;
}
