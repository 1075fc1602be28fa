// Feeds arbitrary bytes to the world-file piece readers: a path, then a run of entity records
// (sections, curve surfaces, cameras) that are linked, built and probed the way a loaded world
// uses them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/datafile.h"
#include "core/fixed.h"
#include "track/entity.h"
#include "track/material.h"
#include "track/path.h"
#include "track/section.h"
#include "track/surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool tables = false;
    if (!tables) {
        BuildTrigTables();
        ResetReferenceAxes();
        tables = true;
    }
    DataFile f;
    int version = 0;
    SetMemoryImage(f, data, size, &version);
    int fileVersion = (version & 1) ? 251 : 250;

    if (version & 2) {
        Path path;
        if (PathRead(path, f, fileVersion)) {
            PathReverse(path.Nodes, path.NodeCount);
            PathSmoothLimits(path.Nodes, path.NodeCount, 1.0f);
        }
        return 0;
    }

    std::vector<WorldEntity*> entities;
    while (entities.size() < 64 && DataFileRemaining(f) > 0) {
        WorldEntity* e = ReadWorldEntity(f, fileVersion);
        if (!e)
            break;
        entities.push_back(e);
    }
    WorldMaterial materials[4];
    const char* error = nullptr;
    int count = static_cast<int>(entities.size());
    if (LinkSections(entities.data(), count, &error) &&
        LinkSurfaces(entities.data(), count, materials, nullptr, 4, &error)) {
        for (WorldEntity* e : entities)
            if (e->TypeId() == ENT_SECTION)
                e->ComputeBounds();
        for (WorldEntity* e : entities) {
            if (e->TypeId() == ENT_SECTION)
                continue;
            e->ComputeBounds();
            if (e->TypeId() != ENT_SURFACE)
                continue;
            ContactProbe probe{};
            FxVector at = {e->Centre.x, e->Centre.y, e->Centre.z - 65536};
            FxVector down = {0, 0, -3 * 65536};
            int32_t key = 0, blend = 0, value = 0;
            e->SurfaceInReach(at.x, at.y, 65536);
            e->ProbeSurface(at, down, probe, &key, &blend, &value);
        }
    }
    for (WorldEntity* e : entities) {
        e->FreeModel();
        delete e;
    }
    return 0;
}
