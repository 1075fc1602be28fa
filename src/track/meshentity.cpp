/*
 * Draws mesh entities at a level of detail picked by distance and manages the memory behind their
 * meshes and lighting records. Draw culls, measures the distance, then queues the entity for alpha
 * drawing or calls MeshEntityDrawLod. That either marks a section of a shared world model or keeps
 * one LodInstance, replaced when the distance leaves its band. ReadMeshLight fills the records
 * from which LightLevelFor serves the scheme in CurrentLightScheme.
 */
#include "track/meshentity.h"

#include <cmath>

#include "core/datafile.h"

MeshRenderTable MeshRender;
float DrawDistanceScale = 1024.0f / 1920.0f;
int WorldModelsBuilt = 0;
int32_t CurrentLightScheme = 0;

namespace {

void FreeInstance(MeshInstance*& instance)
{
    if (instance && MeshRender.FreeInstance)
        MeshRender.FreeInstance(instance);
    // Cleared through the reference, so releasing the same entity twice does nothing the second
    // time.
    instance = nullptr;
}

bool ReadArray(DataFile& f, std::vector<int32_t>* out, int32_t count)
{
    // Checked before the resize, so a corrupt count cannot ask for a huge block: with 10 bytes
    // left a count of 2 passes and 3, needing 12 bytes, fails.
    if (count < 0 || size_t(count) * 4 > DataFileRemaining(f))
        return false;
    if (out)
        out->resize(size_t(count));
    // The values are read even when out is null, because the file position must move past an array
    // that is not kept.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t v = ReadInt(f);
        if (out)
            (*out)[size_t(i)] = v;
    }
    return true;
}

}  // namespace

MeshEntity::~MeshEntity()
{
    MeshEntityRelease(*this);
}

void MeshEntity::FreeModel()
{
    MeshEntityRelease(*this);
}

void MeshEntityGiveLightRecords(MeshEntity& e, int schemeCount)
{
    // A record holds its levels by raw pointer and has no destructor, so they must go before the
    // array does.
    for (int s = 0; s < e.LightSchemeCount; ++s)
        FreeLightLevels(e, s);
    delete[] e.LightRecords;
    e.LightRecords = nullptr;
    e.LightSchemeCount = 0;
    if (schemeCount > 0) {
        e.LightRecords = new MeshLightRecord[size_t(schemeCount)];
        e.LightSchemeCount = schemeCount;
    }
}

void MeshEntityRelease(MeshEntity& e)
{
    FreeInstance(e.LodInstance);
    MeshEntityGiveLightRecords(e, 0);
}

void FreeLodInstance(MeshEntity& e)
{
    FreeInstance(e.LodInstance);
}

void FreeLightLevels(MeshEntity& e, int scheme)
{
    if (scheme < 0 || scheme >= e.LightSchemeCount)
        return;
    MeshLightRecord& r = e.LightRecords[scheme];
    delete[] r.LightLevels;
    r.LightLevels = nullptr;
    // LightValue survives; clearing the flags with the pointer keeps LIGHT_LEVELS_HELD from
    // outliving the levels.
    r.LightFlags = 0;
}

void ReleaseMeshes(MeshEntity& e, int recompute)
{
    FreeLodInstance(e);
    for (int s = 0; s < e.LightSchemeCount; ++s)
        FreeLightLevels(e, s);
    if (recompute == 1)
        e.ComputeBounds();
}

const MeshLightLevel* LightLevelFor(const MeshEntity& e, int level)
{
    if (level < 0 || level >= LIGHT_LEVELS || CurrentLightScheme < 0 ||
        CurrentLightScheme >= e.LightSchemeCount)
        return nullptr;
    const MeshLightRecord& r = e.LightRecords[CurrentLightScheme];
    const int32_t both = LIGHT_FILE_HAD_LEVELS | LIGHT_LEVELS_HELD;
    if ((r.LightFlags & both) != both || !r.LightLevels)
        return nullptr;
    return &r.LightLevels[level];
}

bool ReadMeshLight(MeshLightRecord& record, DataFile& f, std::string* error)
{
    // Freed before the record is reset, since the reset overwrites the pointer.
    delete[] record.LightLevels;
    record = MeshLightRecord();
    const int32_t flags = ReadInt(f);
    MeshLightLevel* levels = nullptr;
    bool anyArray = false;
    bool ok = DataFileOk(f);
    if (ok && (flags & LIGHT_FILE_HAD_LEVELS)) {
        levels = new MeshLightLevel[LIGHT_LEVELS];
        for (int level = 0; level < LIGHT_LEVELS && ok; ++level) {
            MeshLightLevel& l = levels[level];
            const bool keepAll = level == 0;
            int32_t n = ReadInt(f);
            ok = DataFileOk(f) && ReadArray(f, &l.First, n);
            anyArray = anyArray || n > 0;
            if (!ok)
                break;
            n = ReadInt(f);
            ok = DataFileOk(f) && ReadArray(f, keepAll ? &l.Second : nullptr, n);
            anyArray = anyArray || n > 0;
            if (!ok)
                break;
            n = ReadInt(f);
            ok = DataFileOk(f);
            // The single value precedes the third array only when its count is non-zero; reading
            // it for a zero count would shift everything after it.
            if (ok && n != 0) {
                const int32_t third = ReadInt(f);
                if (keepAll)
                    l.ThirdValue = third;
                ok = DataFileOk(f) && ReadArray(f, keepAll ? &l.Third : nullptr, n);
            }
        }
    }
    const float value = ReadFloat(f);
    if (!ok || !DataFileOk(f)) {
        delete[] levels;
        if (error)
            *error = "Lighting record past the end of the file";
        return false;
    }
    record.LightValue = value;
    record.LightFlags = flags;
    if (flags & LIGHT_FILE_HAD_LEVELS) {
        // If every count was zero the block is dropped and the flags go to 0, so LightLevelFor
        // returns null; LightValue is still kept.
        if (anyArray) {
            record.LightLevels = levels;
            record.LightFlags |= LIGHT_LEVELS_HELD;
        } else {
            delete[] levels;
            record.LightFlags = 0;
        }
    }
    return true;
}

// With FarDistance 100, 200 and 300, a distance of 200 gives level 1 and 301 gives 3, which
// callers must test before indexing Lods.
int ChooseLod(const MeshEntity& e, int32_t scaledDistance)
{
    int i = 0;
    while (i < e.LodCount && i < MESH_MAX_LODS && e.Lods[i].FarDistance < scaledDistance)
        ++i;
    return i;
}

int32_t ScaledLodDistance(const MeshEntity& e, int32_t d)
{
    if (!e.DistanceLevels)
        return 0;
    return int32_t(std::lround(double(d) * DrawDistanceScale));
}

void MeshEntity::Draw()
{
    if (Disturbed)
        return;
    const int clip = MeshRender.ClipTest ? MeshRender.ClipTest(Centre, Radius) : 0;
    if (clip == 256)
        return;
    int32_t d = 0;
    if (DrawMode != DRAW_AT_ONCE || DistanceLevels || Lods[0].WorldModel == -1) {
        const FxVector cam =
            MeshRender.CameraPosition ? MeshRender.CameraPosition() : FxVector{0, 0, 0};
        // Unsigned subtraction wraps, where signed overflow would be undefined.
        const int64_t length = IntLength3(int32_t(uint32_t(Centre.x) - uint32_t(cam.x)),
                                          int32_t(uint32_t(Centre.y) - uint32_t(cam.y)),
                                          int32_t(uint32_t(Centre.z) - uint32_t(cam.z)));
        // Measured to the sphere's surface: 10 m to the centre with a 3 m radius gives 7 m, and a
        // camera inside the sphere gives 0.
        const int64_t gap = length - Radius;
        d = int32_t(gap < 0 ? 0 : gap > INT32_MAX ? INT32_MAX : gap);
    }
    if (DrawMode == DRAW_ALPHA_FRONT) {
        if (MeshRender.AddToAlphaFront)
            MeshRender.AddToAlphaFront(this, d);
    } else if (DrawMode == DRAW_ALPHA_SORTED) {
        if (MeshRender.AddToAlphaTree)
            MeshRender.AddToAlphaTree(this, d);
    } else {
        MeshEntityDrawLod(*this, d, 0, 0, clip);
    }
    ShadowValue = 0;
}

void MeshEntityDrawLod(MeshEntity& e, int32_t d, int draw, int shadowArg, int clip)
{
    const int32_t D = ScaledLodDistance(e, d);
    // Once this branch is taken there is no fallback to an own instance: a level without a world
    // model draws nothing.
    if (e.Lods[0].WorldModel != -1 && WorldModelsBuilt) {
        const int i = ChooseLod(e, D);
        if (i >= e.LodCount || e.Lods[i].WorldModel == -1)
            return;
        if (MeshRender.MarkModelSection)
            MeshRender.MarkModelSection(e.Lods[i].WorldModel, e.Lods[i].WorldSection, e.ShadowValue,
                                        draw, shadowArg);
        return;
    }
    // The band test comes before the build below, so an instance dropped here is replaced in the
    // same call.
    if (e.LodInstance) {
        const int32_t nearD = MeshRender.NearDistance ? MeshRender.NearDistance(e.LodInstance) : 0;
        const int32_t farD = MeshRender.FarDistance ? MeshRender.FarDistance(e.LodInstance) : -1;
        if (D < nearD || (farD != -1 && farD < D))
            FreeLodInstance(e);
    }
    if (!e.LodInstance) {
        const int i = ChooseLod(e, D);
        // Past the last level a placeholder fills LodInstance, and the band test above removes it
        // when the distance falls below its near limit.
        if (i < e.LodCount)
            e.CreateLodInstance(i, 0);
        else if (MeshRender.FarObject && e.LodCount > 0)
            e.LodInstance = MeshRender.FarObject(e.Lods[e.LodCount - 1].FarDistance);
    }
    if (e.LodInstance && MeshRender.DrawInstance)
        MeshRender.DrawInstance(e.LodInstance, clip);
}
