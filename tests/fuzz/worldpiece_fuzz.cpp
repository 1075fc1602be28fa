// Feeds arbitrary bytes to the world-file piece readers: a path, then a run of entity records
// (sections, curve surfaces, cameras, object instances, trees, cloth flags) that are linked,
// built, probed, stepped and drawn the way a loaded world uses them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/datafile.h"
#include "core/fixed.h"
#include "track/entity.h"
#include "track/flag.h"
#include "track/material.h"
#include "track/path.h"
#include "track/section.h"
#include "track/surface.h"
#include "track/tree.h"
#include "track/trees.h"

namespace {

// Drawn batches must name only their own vertices.
void CheckTreeBatch(const TreeBatch& batch, int)
{
    // The counts come first because the loop below uses TriangleCount as its bound into Triangles.
    if (batch.VertexCount > TREE_BATCH_VERTICES || batch.TriangleCount > TREE_BATCH_TRIANGLES)
        __builtin_trap();
    for (int t = 0; t < batch.TriangleCount; ++t)
        for (uint16_t v : batch.Triangles[t])
            if (v >= batch.VertexCount)
                __builtin_trap();
}

// The same camera for every input, two units (2 << 16) up the z axis, so a run depends on nothing
// but its bytes.
bool FuzzView(FxMatrix& rotation, FxVector& camera)
{
    FxHeadingPitch(rotation, 12000, -2000);
    camera = {0, 0, 2 << 16};
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Tables and render hooks outlive a call, so they are set up on the first input only.
    static bool tables = false;
    if (!tables) {
        BuildTrigTables();
        ResetReferenceAxes();
        BuildSwaySphere();
        TreeRender.View = FuzzView;
        TreeRender.DrawBatch = CheckTreeBatch;
        FlagRender.DrawCloth = [](int, const ClothMesh&) {};
        tables = true;
    }
    DataFile f;
    int version = 0;
    SetMemoryImage(f, data, size, &version);
    // Bit 0 of the image's version picks the record layout and bit 1 the reader: version 3 reads a
    // path as 251, version 0 entities as 250.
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
    // Stops at 64 entities, at the end of the data or at the first refused record; those already
    // read are kept and still used.
    while (entities.size() < 64 && DataFileRemaining(f) > 0) {
        WorldEntity* e = ReadWorldEntity(f, fileVersion);
        if (!e)
            break;
        entities.push_back(e);
    }
    // The 4 handed to LinkSurfaces is this array's length and must change with it.
    WorldMaterial materials[4];
    const char* error = nullptr;
    int count = static_cast<int>(entities.size());
    // Surfaces are linked only once the sections are; if either fails, control drops straight to
    // the release loop.
    if (LinkSections(entities.data(), count, &error) &&
        LinkSurfaces(entities.data(), count, materials, nullptr, 4, &error)) {
        // Sections get their bounds in a pass of their own, so these are ready for the other
        // entities wherever the sections stand in the list.
        for (WorldEntity* e : entities)
            if (e->TypeId() == ENT_SECTION)
                e->ComputeBounds();
        for (WorldEntity* e : entities) {
            if (e->TypeId() == ENT_SECTION)
                continue;
            e->ComputeBounds();
            if (e->TypeId() == ENT_TREE || e->TypeId() == ENT_FLAG || e->TypeId() == ENT_INSTANCE) {
                // Wind from the record's own bytes, steps that wrap the counter.
                const float wind = float(e->X & 0xFF) / 8.0f;
                SwaySphereStep(wind, -wind);
                SwaySphereViewReady = 0;
                // The cast wraps the counter at 256: 252 + 7 gives 3. It is not reset between
                // inputs.
                WindFrame.StepLow = uint8_t(WindFrame.StepLow + 7);
                e->Draw();
                if (e->TypeId() == ENT_FLAG)
                    ClothFlagStep(*static_cast<ClothFlag*>(e), wind, wind);
                continue;
            }
            if (e->TypeId() != ENT_SURFACE)
                continue;
            ContactProbe probe{};
            FxVector at = {e->Centre.x, e->Centre.y, e->Centre.z - 65536};
            FxVector down = {0, 0, -3 * 65536};
            int32_t key = 0, blend = 0, value = 0;
            // The answer is ignored, so the probe below also runs on surfaces out of reach.
            e->SurfaceInReach(at.x, at.y, 65536);
            e->ProbeSurface(at, down, probe, &key, &blend, &value);
        }
    }
    // Reached after failed linking too, as the list owns every entity read.
    for (WorldEntity* e : entities) {
        e->FreeModel();
        delete e;
    }
    return 0;
}
