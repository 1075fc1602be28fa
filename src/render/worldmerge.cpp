#include "render/worldmerge.h"

#include <vector>

#include "core/log.h"
#include "render/litmesh.h"
#include "render/materials.h"
#include "render/rendermodel.h"
#include "render/roadlight.h"
#include "track/meshentity.h"
#include "track/world.h"
#include "track/worldmesh.h"

namespace {

// The batching names materials by number: the index of the material in this list. A number
// lives only while one batch is collected and built (a mesh the batch rejects is measured
// again for the next one), so the list is emptied with every model finished or freed; kept
// across builds it would grow with every load and hold materials long gone.
std::vector<Material*> mergeMaterials;

// The merged parts draw the lit mesh's baked colours: the prelit form of the entity's material
// (same texture and blending) takes the colour as it stands and the ambient-only colour as the
// specular, which the shadow passes subtract to find the sun's share.
Material* PrelitTwin(Material* material)
{
    if (!material || material->prelit)
        return material;
    return CreateMaterial(material->texture, material->doubled, material->skinned, 1,
                          material->reflective, material->secondTexture);
}

int32_t MergeMaterialId(Material* material)
{
    for (size_t i = 0; i < mergeMaterials.size(); i++)
        if (mergeMaterials[i] == material)
            return int32_t(i);
    mergeMaterials.push_back(material);
    return int32_t(mergeMaterials.size() - 1);
}

LitMesh* OwnLitMesh(MeshEntity* entity)
{
    MeshInstance* instance = entity ? entity->LodInstance : nullptr;
    if (!instance || instance->TypeId() != MESH_INSTANCE_LIT)
        return nullptr;
    return static_cast<LitMesh*>(instance);
}

// The entity's level built as its own lit mesh, reported as one part per material with its
// index count. Blended entities stay out of the shared models (they are drawn far to near);
// so do reflective ones (their texture coordinates follow the eye every frame) and anything
// that is not a lit mesh (a model object without its mesh builder).
int BuildEntityMesh(MeshEntity* entity, int level, MeshPart* parts, int max)
{
    if (!entity || level < 0 || level >= entity->LodCount)
        return -1;
    FreeLodInstance(*entity);
    entity->CreateLodInstance(level, 0);
    const LitMesh* mesh = OwnLitMesh(entity);
    if (!mesh || entity->DrawMode != DRAW_AT_ONCE)
        return -1;
    for (const LitGroup& group : mesh->groups)
        if ((group.flags & LIT_GROUP_REFLECTIVE) || (group.material && group.material->reflective))
            return -1;
    int count = 0;
    for (const LitGroup& group : mesh->groups) {
        if (!group.material || IsNoGraphicsMaterial(group.material) || group.triangleCount <= 0)
            continue;
        const int32_t id = MergeMaterialId(group.material);
        int at = -1;
        for (int k = 0; k < count; k++)
            if (parts[k].Material == id)
                at = k;
        if (at < 0) {
            // More materials than the caller takes: the entity keeps its own mesh.
            if (count == max)
                return -1;
            at = count++;
            parts[at] = MeshPart{id, 0, 0};
        }
        const int64_t sum = int64_t(parts[at].Count) + int64_t(group.triangleCount) * 3;
        parts[at].Count = int32_t(sum > INT32_MAX ? INT32_MAX : sum);
    }
    return count;
}

int HasRenderRecord(MeshEntity* entity)
{
    return entity && entity->LodCount > 0 ? 1 : 0;
}

void FreeRenderRecord(MeshEntity* entity)
{
    if (entity)
        FreeLodInstance(*entity);
}

RenderModel* CreateModel(const char* name, int materialCount, int entityCount)
{
    RenderModel* model = GetRenderModel(name);
    if (model && (model->finished || !model->parts.empty())) {
        LogPrintf("World mesh %s: a model of that name is already built", name);
        return nullptr;
    }
    AllocModelParts(model, materialCount, entityCount);
    // A new model may take the address of one freed without the world's knowledge.
    RoadLightFreeModel(model);
    return model;
}

void AddModelMaterial(RenderModel* model, int32_t id, int format)
{
    Material* material = PrelitTwin(MergeMaterial(id));
    if (!model || !material)
        return;
    for (size_t i = 0; i < model->parts.size(); i++)
        if (!model->parts[i].material) {
            SetModelPartMaterial(model, int(i), material, format);
            return;
        }
    LogPrintf("World mesh %s: more materials than parts", model->name);
}

// The entity's level becomes a new section of the model being built, which the world files
// under its next mesh number; every lit group goes into the part of its material.
void MergeEntity(RenderModel* model, MeshEntity* entity, int level)
{
    const World* w = TrackWorld;
    LitMesh* mesh = OwnLitMesh(entity);
    if (!model || !entity || !w || level < 0 || level >= entity->LodCount || !mesh)
        return;
    const int section = NewModelSection(model);
    size_t firstVertex = 0, firstTriangle = 0;
    for (const LitGroup& group : mesh->groups) {
        const size_t nv = size_t(group.vertexCount), nt = size_t(group.triangleCount);
        RenderPart* part =
            group.material ? FindModelPart(model, PrelitTwin(group.material)) : nullptr;
        if (part && firstVertex + nv <= mesh->vertices.size() &&
            firstTriangle + nt <= mesh->triangles.size()) {
            int base = -1;
            for (size_t i = 0; i < nv; i++) {
                const LitVertexRecord& lv = mesh->vertices[firstVertex + i];
                ModelVertex v;
                v.x = float(lv.position[0]) / 65536.0f;
                v.y = float(lv.position[1]) / 65536.0f;
                v.z = float(lv.position[2]) / 65536.0f;
                v.nx = lv.normal[0];
                v.ny = lv.normal[1];
                v.nz = lv.normal[2];
                v.u = lv.u;
                v.v = lv.v;
                v.colour = lv.litColour;
                v.specular = lv.ambientColour;
                const int index = AddModelVertex(part, v);
                if (i == 0)
                    base = index;
            }
            // The lit mesh's corner order, turned for the device as its own drawing does.
            for (size_t t = 0; t < nt; t++) {
                const LitTriangle& tri = mesh->triangles[firstTriangle + t];
                bool inside = true;
                for (int32_t k : tri.v)
                    inside = inside && k >= 0 && size_t(k) < nv;
                if (inside)
                    AddModelTriangle(part, base + tri.v[0], base + tri.v[2], base + tri.v[1]);
            }
        }
        firstVertex += nv;
        firstTriangle += nt;
    }
    CommitModelSection(model);
    RoadLightAddSection(model, section, *mesh);
    entity->Lods[level].WorldModel = w->MeshCount;
    entity->Lods[level].WorldSection = section;
}

void FinishModel(RenderModel* model)
{
    if (!model)
        return;
    FinishRenderModel(model, 1);
    WorldModelsBuilt = 1;
    mergeMaterials.clear();
}

void FreeModel(RenderModel* model)
{
    WorldModelsBuilt = 0;
    RoadLightFreeModel(model);
    DeleteRenderModel(&model);
    mergeMaterials.clear();
}

}  // namespace

Material* MergeMaterial(int32_t id)
{
    if (id < 0 || size_t(id) >= mergeMaterials.size())
        return nullptr;
    return mergeMaterials[size_t(id)];
}

void ResetMergeMaterials()
{
    mergeMaterials.clear();
}

int MergeMaterialCount()
{
    return int(mergeMaterials.size());
}

void InstallWorldMergeServices()
{
    WorldMeshRender.BuildEntityMesh = BuildEntityMesh;
    WorldMeshRender.HasRenderRecord = HasRenderRecord;
    WorldMeshRender.FreeRenderRecord = FreeRenderRecord;
    WorldMeshRender.CreateModel = CreateModel;
    WorldMeshRender.AddModelMaterial = AddModelMaterial;
    WorldMeshRender.MergeEntity = MergeEntity;
    WorldMeshRender.FinishModel = FinishModel;
    WorldMeshRender.FreeModel = FreeModel;
}
