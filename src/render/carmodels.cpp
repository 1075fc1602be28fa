// The car's render models, built from its body model: every level of detail instantiated (the
// body alone: its sub-objects are the part model that the parts drawing poses), then merged
// into the solid "SOL", transparent "ALP" and plain shadow "S1_" batches and the lamp groups'
// "PRT" models, one section per level.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/session.h"
#include "physics/car.h"
#include "render/carlook.h"
#include "render/carparts.h"
#include "render/carpieces.h"
#include "render/carshading.h"
#include "render/device.h"
#include "render/lodbuild.h"
#include "render/materials.h"
#include "render/modeltextures.h"
#include "render/rendermodel.h"
#include "render/submesh.h"

namespace {

constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

// The flat meshes of a car's levels, kept for the unlit draw, and its part model's meshes
// (steering wheel, interior, view-following parts), one per body sub-object (null for the
// other kinds), which the parts drawing poses.
// A part keeps the name of its merged render model: a device reset frees every render model,
// and the part must then forget the freed one rather than draw or delete it.
struct CarPart {
    std::unique_ptr<SubMeshObject> mesh;
    std::string mergedName;
};
struct CarLevels {
    std::vector<std::unique_ptr<SubMeshObject>> levels;
    std::vector<CarPart> parts;
};
std::unordered_map<const Car*, CarLevels> carLevels;

void AddUnique(std::vector<Material*>& list, Material* m)
{
    if (!m || IsNoGraphicsMaterial(m))
        return;
    for (Material* x : list)
        if (x == m)
            return;
    if (list.size() < OBJECT_MERGE_MAX_MATERIALS)
        list.push_back(m);
}

void DeleteByName(const char* name)
{
    if (!name[0])
        return;
    RenderModel* m = FindRenderModel(name);
    DeleteRenderModel(&m);
}

RenderModel* Batch(const char* name, const std::vector<Material*>& materials, int sections)
{
    if (!name[0] || materials.empty())
        return nullptr;
    DeleteByName(name);
    RenderModel* model = GetRenderModel(name);
    AllocModelParts(model, int(materials.size()), sections);
    for (size_t i = 0; i < materials.size(); i++)
        SetModelPartMaterial(model, int(i), materials[i], MODEL_FORMAT_FROM_MATERIAL);
    return model;
}

// One section of a lamp model: the triangles of the level drawn with the set's materials whose
// three corners lie on the set's side, in the set's colour.
void AddLampSection(RenderModel* model, const SubMeshObject& level, const CarLightSet& set,
                    const Material* const materials[4], uint32_t colour)
{
    NewModelSection(model);
    RenderPart* part = &model->parts[0];
    std::vector<int> index(level.vertices.size(), -1);
    auto onSide = [&](const ObjectVertex& v) {
        return set.side == 0 || (set.side == 1 && v.position.x < 0) ||
               (set.side == 2 && v.position.x > 0);
    };
    size_t first = 0;
    for (const ObjectBatch& b : level.batches) {
        const size_t end = std::min(level.triangles.size(), first + size_t(b.triangleCount));
        bool wanted = false;
        for (int k = 0; k < 4; k++)
            wanted = wanted || (materials[k] && materials[k] == b.material);
        for (size_t t = first; wanted && t < end; t++) {
            const ObjectTriangle& tri = level.triangles[t];
            bool ok = true;
            for (uint16_t i : tri.v)
                ok = ok && i < level.vertices.size() && onSide(level.vertices[i]);
            if (!ok)
                continue;
            int corner[3];
            for (int c = 0; c < 3; c++) {
                const uint16_t i = tri.v[c];
                if (index[i] < 0) {
                    const ObjectVertex& v = level.vertices[i];
                    ModelVertex mv{float(v.position.x) * FX_TO_METRES,
                                   float(v.position.y) * FX_TO_METRES,
                                   float(v.position.z) * FX_TO_METRES,
                                   float(v.normal.x) * FX_TO_METRES,
                                   float(v.normal.y) * FX_TO_METRES,
                                   float(v.normal.z) * FX_TO_METRES,
                                   v.u,
                                   v.v,
                                   colour,
                                   0};
                    index[i] = AddModelVertex(part, mv);
                }
                corner[c] = index[i];
            }
            AddModelTriangle(part, corner[0], corner[1], corner[2]);
        }
        first = end;
    }
    CommitModelSection(model);
}

uint32_t LampColour(const CarLightSet& set)
{
    uint32_t c = 0xFF000000u;
    for (int k = 0; k < 3; k++) {
        int v = set.colour[k];
        if (!OverBright)
            v = std::min(255, v * 2);
        c |= uint32_t(v) << (16 - 8 * k);
    }
    return c;
}

RenderModel* Named(const char* name)
{
    return name[0] ? FindRenderModel(name) : nullptr;
}

bool IsPartKind(int kind)
{
    return kind == CAR_PART_STEERING_WHEEL || kind == CAR_PART_INTERIOR ||
           kind == CAR_PART_FOLLOWS_VIEW;
}

// The part model: each part sub-object bound on its own (the body's levels leave their
// materials alone) and built at its nearest level, in its own frame.
void BuildCarParts(ObjectModel& body, CarLevels& kept)
{
    kept.parts.clear();
    for (ObjectModel& sub : body.subObjects) {
        CarPart part;
        if (IsPartKind(sub.kind)) {
            ObjectModelPrepare(sub, 0, 1, 0, kAllLayers);
            part.mesh = std::make_unique<SubMeshObject>();
            part.mesh->Init();
            part.mesh->radius =
                ObjectModelInstantiate(sub, *part.mesh, nullptr, 0, 0, 0, 65536, 65536, kAllLayers);
            // The body is shared by the cars built on it: the part is found through the car.
            sub.builtObject = nullptr;
        }
        kept.parts.push_back(std::move(part));
    }
}

// A merged model no longer in the model set was freed by a device reset.
void ForgetFreedMerge(CarPart& part)
{
    if (part.mesh->merged && FindRenderModel(part.mergedName.c_str()) != part.mesh->merged)
        part.mesh->ForgetMerged();
}

// The part's merged model, merged again when missing.
void KeepPartMerged(CarPart& part)
{
    SubMeshObject& mesh = *part.mesh;
    ForgetFreedMerge(part);
    if (!mesh.merged && !mesh.triangles.empty()) {
        mesh.Merge();
        part.mergedName = mesh.merged ? mesh.merged->name : "";
    }
}

}  // namespace

bool BuildCarRenderModels(Car& car)
{
    CarDrawData& draw = CarDrawDataOf(car);
    if (!draw.body || !GraphicsWanted || !Device)
        return false;
    ObjectModel& body = const_cast<ObjectModel&>(*draw.body);
    if (!draw.solidName[0])
        BuildCarBatches(draw, body);
    FreeCarRenderModels(car);
    // The body is shared by the cars built on it: this car's colours, skin and bound materials
    // go onto it just before its levels are instantiated.
    OpenCarLook(car, draw, body);
    BuildCarLights(draw, body);

    const int lods = std::clamp(int(body.lodCount), 1, MODEL_MAX_LODS);
    CarLevels& kept = carLevels[&car];
    kept.levels.clear();
    std::vector<Material*> solid, alpha;
    for (int lod = 0; lod < lods; lod++) {
        // The body alone: its sub-objects are the part model, which the parts drawing poses.
        auto flat = std::make_unique<SubMeshObject>();
        flat->Init();
        flat->radius =
            ObjectModelInstantiate(body, *flat, nullptr, lod, 0, 0, 65536, 65536, kAllLayers);
        for (const ObjectBatch& b : flat->batches)
            AddUnique((b.flags & OBJECT_BATCH_BLENDED) ? alpha : solid, b.material);
        kept.levels.push_back(std::move(flat));
    }
    BuildCarParts(body, kept);

    if (RenderModel* sol = Batch(draw.solidName, solid, lods)) {
        for (const auto& level : kept.levels)
            ObjectBuildModel(*level, sol, 0);
        FinishRenderModel(sol, 0);
    }
    if (RenderModel* alp = Batch(draw.alphaName, alpha, lods)) {
        for (const auto& level : kept.levels)
            ObjectBuildModel(*level, alp, 1);
        FinishRenderModel(alp, 0);
    }
    // The shadow batch: the second level (a closed low shell), or the only one, plainly in
    // the plain white material, as section 0.
    if (Material* white = DefaultModelMaterial(MODEL_BIND_CAR_LIKE, 0)) {
        if (RenderModel* s1 = Batch(draw.shadowName, {white}, 1)) {
            ObjectBuildModelPlain(*kept.levels[lods > 1 ? 1 : 0], s1);
            FinishRenderModel(s1, 1);
        }
    }
    for (CarLightSet& set : draw.lights) {
        if (!set.found || !set.modelName[0])
            continue;
        const Material* materials[4] = {};
        Material* first = nullptr;
        for (int k = 0; k < 4; k++) {
            const int m = set.materials[k];
            if (m >= 0 && size_t(m) < body.materials.size())
                materials[k] = body.materials[size_t(m)].bound;
            if (!first && materials[k] && !IsNoGraphicsMaterial(materials[k]))
                first = const_cast<Material*>(materials[k]);
        }
        RenderModel* lamp = Batch(set.modelName, {first ? first : DefaultMaterial}, lods);
        if (!lamp)
            continue;
        for (const auto& level : kept.levels)
            AddLampSection(lamp, *level, set, materials, LampColour(set));
        FinishRenderModel(lamp, 0);
    }
    return Named(draw.solidName) != nullptr;
}

void FreeCarRenderModels(const Car& car)
{
    if (CarDrawData* draw = FindCarDrawData(car)) {
        DeleteByName(draw->solidName);
        DeleteByName(draw->alphaName);
        DeleteByName(draw->shadowName);
        for (const CarLightSet& set : draw->lights)
            DeleteByName(set.modelName);
    }
    auto it = carLevels.find(&car);
    if (it != carLevels.end()) {
        for (auto& level : it->second.levels)
            FreeObjectTree(*level);
        for (CarPart& part : it->second.parts) {
            if (!part.mesh)
                continue;
            ForgetFreedMerge(part);
            FreeObjectTree(*part.mesh);
        }
        carLevels.erase(it);
    }
}

RenderModel* CarSolidModel(const Car& car)
{
    const CarDrawData* d = FindCarDrawData(car);
    return d ? Named(d->solidName) : nullptr;
}

RenderModel* CarAlphaModel(const Car& car)
{
    const CarDrawData* d = FindCarDrawData(car);
    return d ? Named(d->alphaName) : nullptr;
}

RenderModel* CarShadowModel(const Car& car)
{
    const CarDrawData* d = FindCarDrawData(car);
    return d ? Named(d->shadowName) : nullptr;
}

RenderModel* CarLampModel(const Car& car, int group)
{
    const CarDrawData* d = FindCarDrawData(car);
    if (!d || group < 0 || group >= CAR_LIGHT_SETS)
        return nullptr;
    return Named(d->lights[group].modelName);
}

SubMeshObject* CarLevelObject(const Car& car, int lod)
{
    auto it = carLevels.find(&car);
    if (it == carLevels.end() || lod < 0 || size_t(lod) >= it->second.levels.size())
        return nullptr;
    return it->second.levels[size_t(lod)].get();
}

SubMeshObject* CarPartObject(const Car& car, size_t subObject)
{
    auto it = carLevels.find(&car);
    if (it == carLevels.end() || subObject >= it->second.parts.size() ||
        !it->second.parts[subObject].mesh)
        return nullptr;
    CarPart& part = it->second.parts[subObject];
    KeepPartMerged(part);
    return part.mesh.get();
}

void BuildCarRenderService(Car& car)
{
    BuildCarRenderModels(car);
}
