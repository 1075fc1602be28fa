/*
 * Loads one helmet model and builds two things from it: a merged render model that holds its
 * levels, and separate drawables, one a level for up to four. HelmetsLoad reads the file and calls
 * HelmetsBuild, and HelmetsRebuild builds again from the kept model. HelmetsFree drops the model
 * and what was built, while HelmetListReset lets go of the built things without deleting the
 * render model. Reflective materials are noted during the build so that HelmetSkyRefresh can give
 * them the current sky texture.
 */
#include "render/helmets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/messages.h"
#include "model/objectmodel.h"
#include "render/device.h"
#include "render/lodbuild.h"
#include "render/materials.h"
#include "render/modeltextures.h"
#include "render/rendermodel.h"
#include "render/sharedtextures.h"
#include "render/submesh.h"

TextureRecord* HelmetTextureSlot = nullptr;

namespace {

constexpr const char* HELMET_PATH = "data\\hmn\\helmet.kde";
constexpr const char* HELMET_DEFAULT_STEM = "HEL_DEFAULT";
constexpr int HELMET_SLOTS = 4;
constexpr uint32_t HELMET_LAYERS = 0xFFFFFFFFu;
constexpr int32_t UNIT_SCALE = 65536;

std::unique_ptr<ObjectModel> helmetModel;
// Goes up with each build, so FreeBuilt's lookup by name does not meet a later build's model.
int buildCounter = 0;
RenderModel* helmetRender = nullptr;  // "HEL<n>" of the current build, in the model set
char helmetRenderName[16] = {};
Material* skyMaterials[SHARED_SKY_MATERIALS];
int skyCount = 0;
std::unique_ptr<SubMeshObject> slots[HELMET_SLOTS];

int LevelCount(const ObjectModel& model)
{
    return std::clamp(int(model.lodCount), 1, MODEL_MAX_LODS);
}

// The materials the car-like binding made reflective (not matt, the sky as second texture),
// each once.
void KeepSkyMaterials(const ObjectModel& model)
{
    skyCount = 0;
    for (const ModelMaterial& m : model.materials) {
        if (!m.bound || (m.flags & MODEL_MATERIAL_MATT) || !m.bound->secondTexture)
            continue;
        if (std::find(skyMaterials, skyMaterials + skyCount, m.bound) != skyMaterials + skyCount)
            continue;
        if (skyCount >= SHARED_SKY_MATERIALS)
            break;
        skyMaterials[skyCount++] = m.bound;
    }
}

// One level of the model as a fresh drawable (materials already bound).
void BuildLevel(SubMeshObject& object, int lod)
{
    // Freed first because HelmetsBuild reuses one scratch object for level after level.
    object.Free();
    object.Init();
    ObjectModelInstantiate(*helmetModel, object, nullptr, lod, 0, 0, UNIT_SCALE, UNIT_SCALE,
                           HELMET_LAYERS);
}

void FreeBuilt()
{
    // A render model no longer in the set went with the render tables (a world reload or the
    // device going): then the drawables' merged models went too, and nothing is freed twice.
    if (helmetRender && FindRenderModel(helmetRenderName) != helmetRender)
        HelmetListReset();
    for (std::unique_ptr<SubMeshObject>& s : slots)
        s.reset();
    DeleteRenderModel(&helmetRender);
    skyCount = 0;
}

}  // namespace

const ObjectModel* HelmetModel()
{
    return helmetModel.get();
}

void HelmetsLoad()
{
    HelmetsFree();
    auto model = std::make_unique<ObjectModel>();
    ObjectModelInit(model.get());
    // The skinned textures read as "HEL_<stored name>".
    char prefix[sizeof ModelTexturePrefix];
    std::memcpy(prefix, ModelTexturePrefix, sizeof prefix);
    std::snprintf(ModelTexturePrefix, sizeof ModelTexturePrefix, "HEL");
    std::string error;
    const int loaded = ObjectModelLoad(model.get(), HELMET_PATH, 1, nullptr, &error);
    // Put back before the result is tested, so a failed load does not leave HEL in the shared
    // prefix for other models.
    std::memcpy(ModelTexturePrefix, prefix, sizeof prefix);
    if (!loaded) {
        if (!error.empty()) {
            LogText(error.c_str());
            AddMessage(error.c_str(), MSG_COLOUR_ERROR);
        }
        ObjectModelFree(model.get());
        return;
    }
    helmetModel = std::move(model);
    HelmetsBuild();
}

void HelmetsFree()
{
    FreeBuilt();
    HelmetTextureSlot = nullptr;
    if (helmetModel) {
        ObjectModelFree(helmetModel.get());
        helmetModel.reset();
    }
}

void HelmetsBuild()
{
    FreeBuilt();
    // Without a device the loaded model is kept, so a later HelmetsRebuild can still build from
    // it.
    if (!helmetModel || !Device)
        return;
    ObjectModel& model = *helmetModel;
    // Renamed before ObjectModelPrepare, so the binding sees the default stem for textures with
    // bit 0 set.
    for (ModelTexture& t : model.textures)
        if (t.flags[0] & 1)
            std::snprintf(t.name, sizeof t.name, "%s", HELMET_DEFAULT_STEM);
    ObjectModelPrepare(model, 0, 1, 0, HELMET_LAYERS);
    // Reads the bindings of this first ObjectModelPrepare, before the second one below binds the
    // materials again with other arguments.
    KeepSkyMaterials(model);

    const int levels = LevelCount(model);
    SubMeshObject scratch;
    // Level 0 alone supplies the material list, and part j of the render model takes materials[j].
    BuildLevel(scratch, 0);
    std::vector<uintptr_t> materials;
    for (const ObjectBatch& b : scratch.batches)
        if (b.material && int(materials.size()) < OBJECT_MERGE_MAX_MATERIALS)
            AddUniqueInt(materials, reinterpret_cast<uintptr_t>(b.material));
    std::snprintf(helmetRenderName, sizeof helmetRenderName, "HEL%d", buildCounter++);
    helmetRender = GetRenderModel(helmetRenderName);
    AllocModelParts(helmetRender, int(materials.size()), levels);
    for (size_t j = 0; j < materials.size(); j++)
        SetModelPartMaterial(helmetRender, int(j), reinterpret_cast<Material*>(materials[j]),
                             MODEL_FORMAT_FROM_MATERIAL);
    for (int lod = 0; lod < levels; lod++) {
        // scratch already holds the level to merge, and the next is built only afterwards. With
        // three levels, 0, 1 and 2 are merged while the loop itself builds 1 and 2.
        ObjectBuildModel(scratch, helmetRender, 2);
        if (lod + 1 < levels)
            BuildLevel(scratch, lod + 1);
    }
    FinishRenderModel(helmetRender, 0);

    // The drawables are bound plain (no alpha choice): one per level.
    ObjectModelPrepare(model, 0, 0, 0, HELMET_LAYERS);
    // Levels past the fourth are in the render model but get no drawable.
    for (int i = 0; i < std::min(levels, HELMET_SLOTS); i++) {
        slots[i] = std::make_unique<SubMeshObject>();
        BuildLevel(*slots[i], i);
    }
}

void HelmetListReset()
{
    skyCount = 0;
    helmetRender = nullptr;
    for (std::unique_ptr<SubMeshObject>& s : slots)
        if (s) {
            // The merged models went with the render tables, so the drawable must let go of them
            // before it is destroyed, or they could be freed twice.
            s->ForgetMerged();
            s.reset();
        }
    HelmetTextureSlot = nullptr;
}

void HelmetsRebuild()
{
    HelmetsBuild();
}

void HelmetSkyRefresh()
{
    TextureRecord* sky = SkyTexture();
    // Without a sky texture the materials keep the second texture they have.
    if (!sky)
        return;
    for (int i = 0; i < skyCount; i++)
        SetMaterialSecondTexture(skyMaterials[i], sky);
}

int HelmetSkyMaterialCount()
{
    return skyCount;
}

Material* HelmetSkyMaterial(int index)
{
    return index >= 0 && index < skyCount ? skyMaterials[index] : nullptr;
}

RenderModel* HelmetRenderModel()
{
    return helmetRender;
}

ObjectHead* HelmetDrawable(int lod)
{
    // Null also comes back for a level the model lacks and before a build. The caller does not own
    // the drawable, which ends with the next build, free or reset.
    if (lod < 0 || lod >= HELMET_SLOTS)
        return nullptr;
    return slots[lod].get();
}
