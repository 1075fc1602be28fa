/*
 * Keeps the road triangles of merged models as loose corners and draws them again over the world,
 * multiplied by a light map. RoadLightAddSection fills a model's corner store, RoadLightMark
 * queues sections while the world is drawn, and RoadLightDrawMarked joins neighbouring sections
 * into runs, hands them to DrawRoadLight and empties the queue. The queue holds pointers into the
 * model table, so a model's marks must be gone before its entry is erased. A lit mesh drawn on its
 * own skips the store and the queue and goes straight from CollectRoad to DrawRoadLight.
 */
#include "render/roadlight.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/gfx/device.h"
#include "render/batch.h"
#include "render/lightmaps.h"
#include "render/litmesh.h"
#include "render/materials.h"
#include "render/statecache.h"
#include "track/path.h"
#include "track/world.h"
#include "track/worldmesh.h"

int RoadLightOn = 1;

namespace {

struct RoadSection {
    // Both count triangles, so they are multiplied by three to index the corners; a count of 0
    // means the section holds no road.
    uint32_t first = 0, count = 0;  // triangles
    // True while the section is in the queue, which keeps a section marked twice in a frame from
    // being multiplied twice.
    bool marked = false;
};

struct RoadModel {
    std::vector<RoadLightVertex> corners;
    std::vector<RoadSection> sections;  // by model section
};

// The queue points at the values of this map; an unordered_map keeps its elements in place when it
// grows, so adding a model leaves those pointers valid and only erasing breaks them.
std::unordered_map<const RenderModel*, RoadModel> roadModels;
// The sections marked this frame, as (model, section); sized when the sections are kept, so
// that marking never allocates.
std::vector<std::pair<RoadModel*, int>> marks;
size_t markCapacity = 0;

// One batch holds at most this many unshared corners.
constexpr int BATCH_TRIANGLES =
    (BATCH_MAX_INDICES / 3 < BATCH_MAX_VERTICES / 3 ? BATCH_MAX_INDICES / 3
                                                    : BATCH_MAX_VERTICES / 3) -
    1;

// One vertex with a negative place along the path rules out the whole group, and so does an empty
// group.
bool RoadGroup(const LitMesh& mesh, size_t firstVertex, size_t count)
{
    if (count == 0)
        return false;
    for (size_t i = 0; i < count; i++)
        if (mesh.vertices[firstVertex + i].lightAlong < 0.0f)
            return false;
    return true;
}

// Appends the road triangles of the mesh as unshared corners.
void CollectRoad(const LitMesh& mesh, std::vector<RoadLightVertex>& out)
{
    // Groups store only their counts; their vertices and triangles follow one another, so these
    // running sums are where the current group begins.
    size_t firstVertex = 0, firstTriangle = 0;
    for (const LitGroup& group : mesh.groups) {
        const size_t nv = size_t(std::max(0, group.vertexCount));
        const size_t nt = size_t(std::max(0, group.triangleCount));
        // A group that runs past the arrays ends the walk, as the start of any later group would
        // be wrong too; corners already appended stay.
        if (firstVertex + nv > mesh.vertices.size() || firstTriangle + nt > mesh.triangles.size())
            return;
        if (RoadGroup(mesh, firstVertex, nv))
            for (size_t t = 0; t < nt; t++) {
                const LitTriangle& tri = mesh.triangles[firstTriangle + t];
                // Indices count from the group's first vertex. A triangle with one index out of
                // range is dropped whole, so the output stays a multiple of three corners.
                bool inside = true;
                for (int32_t k : tri.v)
                    inside = inside && k >= 0 && size_t(k) < nv;
                if (!inside)
                    continue;
                // The lit mesh's corner order, turned for the device as its own drawing does.
                for (int k : {0, 2, 1}) {
                    const LitVertexRecord& v = mesh.vertices[firstVertex + size_t(tri.v[k])];
                    // Positions are 16.16 fixed point: 98304 becomes 1.5.
                    out.push_back({float(v.position[0]) / 65536.0f, float(v.position[1]) / 65536.0f,
                                   float(v.position[2]) / 65536.0f, v.lightAlong, v.lightAcross});
                }
            }
        firstVertex += nv;
        firstTriangle += nt;
    }
}

Material* LightMaterial(TextureRecord* texture)
{
    if (Material* m = FindMaterial(texture, 0, 0, 1, 0, nullptr))
        return m;
    return CreateMaterial(texture, 0, 0, 1, 0, nullptr);
}

std::vector<RoadLightVertex> litMeshCorners;

// Drops this frame's marks (a model going away mid-frame), so that no section stays marked.
void ClearMarks()
{
    // Reaches through the stored pointers, so every queued model must still be in the table here.
    for (auto& [road, section] : marks)
        road->sections[size_t(section)].marked = false;
    marks.clear();
}

}  // namespace

void RoadLightAddSection(const RenderModel* model, int section, const LitMesh& mesh)
{
    if (!model || section < 0)
        return;
    // Collected apart first, so that a section without road makes no entry for its model.
    std::vector<RoadLightVertex> corners;
    CollectRoad(mesh, corners);
    if (corners.empty())
        return;
    RoadModel& road = roadModels[model];
    // Sections may arrive in any order; the gaps this leaves have a count of 0 and are passed over
    // when marked.
    if (road.sections.size() <= size_t(section))
        road.sections.resize(size_t(section) + 1);
    RoadSection& s = road.sections[size_t(section)];
    // With 12 corners already stored, the new section starts at triangle 4.
    s.first = uint32_t(road.corners.size() / 3);
    s.count = uint32_t(corners.size() / 3);
    road.corners.insert(road.corners.end(), corners.begin(), corners.end());
    markCapacity++;
    marks.reserve(markCapacity);
}

void RoadLightFreeModel(const RenderModel* model)
{
    auto it = roadModels.find(model);
    if (it == roadModels.end())
        return;
    size_t kept = 0;
    for (const RoadSection& section : it->second.sections)
        kept += section.count > 0 ? 1 : 0;
    // The minimum keeps the unsigned total from wrapping below zero.
    markCapacity -= std::min(markCapacity, kept);
    // Drops the marks of the other models as well, and must come before the erase, which would
    // leave pointers to a destroyed entry.
    ClearMarks();
    roadModels.erase(it);
}

void RoadLightMark(const RenderModel* model, int section)
{
    if (!RoadLightOn || roadModels.empty())
        return;
    auto it = roadModels.find(model);
    if (it == roadModels.end() || section < 0 || size_t(section) >= it->second.sections.size())
        return;
    RoadSection& s = it->second.sections[size_t(section)];
    // A full queue refuses the mark instead of growing.
    if (s.count == 0 || s.marked || marks.size() >= marks.capacity())
        return;
    s.marked = true;
    marks.emplace_back(&it->second, section);
}

void RoadLightDrawMarked()
{
    if (marks.empty())
        return;
    const LightMapList* list = RoadLightList();
    // Consecutive sections of one model go as one run of corners.
    for (size_t i = 0; i < marks.size();) {
        RoadModel* road = marks[i].first;
        const RoadSection& s = road->sections[size_t(marks[i].second)];
        uint32_t first = s.first, end = s.first + s.count;
        size_t j = i + 1;
        // Sections join only when marked in the order they are stored: triangles 0 to 9 followed
        // by 10 to 14 make one run of 15, while the reverse order makes two.
        for (; j < marks.size() && marks[j].first == road; j++) {
            const RoadSection& n = road->sections[size_t(marks[j].second)];
            if (n.first != end)
                break;
            end += n.count;
        }
        if (list)
            DrawRoadLight(*list, OverBright ? 0 : 1, road->corners.data() + size_t(first) * 3,
                          int(end - first));
        i = j;
    }
    // Reached without a light map too, so marks do not carry over into the next frame.
    ClearMarks();
}

void RoadLightDrawLitMesh(const LitMesh& mesh)
{
    if (!RoadLightOn)
        return;
    const LightMapList* list = RoadLightList();
    if (!list)
        return;
    litMeshCorners.clear();
    CollectRoad(mesh, litMeshCorners);
    if (!litMeshCorners.empty())
        DrawRoadLight(*list, OverBright ? 0 : 1, litMeshCorners.data(),
                      int(litMeshCorners.size() / 3));
}

const LightMapList* RoadLightList()
{
    const World* w = TrackWorld;
    const Path* p = w ? w->LitPath : nullptr;
    // The scheme indexes the path's light maps, so it is checked against their count before use.
    if (!p || w->LightScheme < 0 || w->LightScheme >= p->LightMapCount)
        return nullptr;
    const PathLightMap& map = p->LightMaps[w->LightScheme];
    if (map.W <= 0 || map.H <= 0 || !map.Colours)
        return nullptr;
    const LightMapList* list = WorldLightMapList(CurrentWorldLightMap());
    // The list must be the one built from this image, not a flat stand-in.
    if (!list || list->count == 0 || list->width != map.W || list->ringRows != map.H)
        return nullptr;
    return list;
}

void DrawRoadLight(const LightMapList& list, int doubled, const RoadLightVertex* corners,
                   int triangles)
{
    if (list.count <= 0 || !corners || triangles <= 0)
        return;
    // Geometry still waiting in the batches has to be drawn under the old states before these
    // change.
    FlushAllBatches();
    // The haze must fade the modulation out, not add its colour again: white is no change
    // when the screen is multiplied once, mid grey when twice.
    const int fogMode = FogMode;
    const bool fog = FogEnabled && fogMode != 0;
    if (fog)
        SetFogMode(doubled ? 4 : 5);
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    SetRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
    // The screen becomes texel x screen, or twice that when the second factor is SRCCOLOR: a texel
    // of 0.5 over 0.6 gives 0.3 in the first case and 0.6 in the second.
    SetRenderStateCached(D3DRS_DESTBLEND, doubled ? D3DBLEND_ZERO : D3DBLEND_SRCCOLOR);
    SetRenderStateCached(D3DRS_ZWRITEENABLE, 0);
    SetRenderStateCached(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // The merged models place their vertices through the model programs, the batch through
    // its own transform: the depths differ by a little.
    SetRenderStateCached(D3DRS_ZBIAS, 1);
    SetStageStateCached(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    SetStageStateCached(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    // Each texture takes its own walk over all the triangles and draws those LightMapTriangle
    // assigns to it, so a triangle is blended at most once.
    for (int k = 0; k < list.count; k++) {
        if (!list.textures[k])
            continue;
        Material* material = LightMaterial(list.textures[k]);
        int inBatch = 0;
        BeginBatch3D(material, 0, 0);
        for (int t = 0; t < triangles; t++) {
            const RoadLightVertex* c = corners + size_t(t) * 3;
            const float along[3] = {c[0].along, c[1].along, c[2].along};
            const float across[3] = {c[0].across, c[1].across, c[2].across};
            int texture = 0;
            float u[3], v[3];
            if (!LightMapTriangle(list, along, across, &texture, u, v) || texture != k)
                continue;
            // Corners are not shared, so the batch is sent and reopened before a triangle that
            // might not fit.
            if (inBatch == BATCH_TRIANGLES) {
                FlushBatch3D();
                BeginBatch3D(material, 0, 0);
                inBatch = 0;
            }
            int index[3];
            for (int i = 0; i < 3; i++)
                index[i] = AddVertex3D(c[i].x, c[i].y, c[i].z, u[i], v[i], 0xFFFFFFFFu);
            AddTriangle3D(index[0], index[1], index[2]);
            inBatch++;
        }
        FlushBatch3D();
    }
    // These are fixed values the world draw expects, not the states found on entry; only the fog
    // mode was saved.
    SetStageStateCached(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    SetStageStateCached(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    SetRenderStateCached(D3DRS_ZWRITEENABLE, 1);
    SetRenderStateCached(D3DRS_ZBIAS, 0);
    SetRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SetRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
    if (fog)
        SetFogMode(fogMode);
    FlushStateCache();
}
