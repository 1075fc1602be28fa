/*
 * Loads a track world from its binary file in steps and later switches the loaded world between
 * configurations, directions and light schemes. BeginLoad takes over an opened file and sets
 * LoaderState to 1; the caller then repeats WorldLoadStep until it returns 1, each state doing one
 * part of the work and naming the next. States 1 to 6 read the files front to back, so their order
 * is the order of the data and no field may be skipped unread. Bad data goes through FailLoad,
 * which empties the world and sets LoadFailed; the following step then ends the load.
 */
#include "track/worldload.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/datafile.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/random.h"
#include "core/session.h"
#include "core/strings.h"
#include "core/tracktable.h"
#include "platform/os/clock.h"
#include "track/entity.h"
#include "track/meshentity.h"
#include "track/modelobject.h"
#include "track/objectdef.h"
#include "track/section.h"
#include "track/services.h"
#include "track/surface.h"
#include "track/world.h"
#include "track/worldmesh.h"

// Set as soon as a load begins, so a non-null pointer can still mean a half-read world.
// WorldIsLoading tells the two apart.
World* TrackWorld = nullptr;
// Milliseconds a sliced stage may use in one step. The time is tested after each item, so even a
// budget of 0 moves the load on by one item per step.
int WorldLoadBudgetMs = 50;
// Each hook may be null and is tested before its call, so a world also loads and switches without
// a race layer.
WorldRaceHookTable WorldRaceHooks;

namespace {

constexpr float kPi = 3.14159265358979f;

const char* const kTimeWords[8] = {"Dawn",      "Sunrise", "Morning", "Day",
                                   "Afternoon", "Sunset",  "Dusk",    "Night"};
const char* const kWeatherWords[3] = {"Clear", "Cloudy", "Overcast"};

// Smallest records, for checking a count against the bytes left before allocating.
constexpr size_t kMinObjectDefBytes = 28;
// The length without the extra names; a record that has them takes 28 bytes more, so this stays a
// lower bound.
constexpr size_t kLightSchemeBytes = 56;
constexpr size_t kMinEntityBytes = 4;
constexpr size_t kCameraPointBytes = 8;
constexpr size_t kCameraTriangleBytes = 20;

// An old path file is read whole: 65535 nodes of at most 60 bytes fit in this.
constexpr uint64_t kOldPathFileMaxBytes = uint64_t(8) << 20;

// Config is 1-based: configuration 3 is Configs[2]. Null without configurations or with a number
// out of range. The pointer goes into Configs and dies with that array in WorldClear.
Path* RouteOf(World& w)
{
    if (!w.Configs || w.Config < 1 || w.Config > w.ConfigCount)
        return nullptr;
    return &w.Configs[w.Config - 1].Route;
}

// Can run more than once for a load (FailLoad calls it, then WorldClear does), so both files are
// replaced by empty ones and LightFileOpen is cleared.
void CloseFiles(World& w)
{
    CloseDataFile(w.WorldFile);
    w.WorldFile = DataFile();
    if (w.LightFileOpen)
        CloseDataFile(w.LightFile);
    w.LightFile = DataFile();
    w.LightFileOpen = 0;
}

// Ends a load that cannot go on: the half-read content goes at once, so nothing refers to it.
int FailLoad(World& w, const char* why)
{
    if (why)
        LogPrintf("World load failed : %s", why);
    CloseFiles(w);
    WorldClear(w);
    CopyTextField(w.LoadError, why ? why : "damaged world file", sizeof w.LoadError);
    if (TrackWorld == &w)
        TrackWorld = nullptr;
    // WorldLoadStep looks at this mark first. The failing stage itself returns 0, "not finished",
    // and the step after it returns 1.
    w.LoadFailed = 1;
    return 0;
}

// Routes and lighting records come from the light file when StageConfigs opened one, otherwise
// from the world file, where they lie between the other data.
DataFile& PathSource(World& w)
{
    return w.LightFileOpen ? w.LightFile : w.WorldFile;
}

// Dividing the bytes left, instead of multiplying the count, cannot overflow. Example: 40 camera
// points of 8 bytes need 320; with 319 left, 319 / 8 is 39 and the count is refused. A count of 0
// passes, a count from a failed read does not.
bool CountFits(DataFile& f, int32_t count, int32_t limit, size_t minBytes)
{
    return DataFileOk(f) && count >= 0 && count <= limit &&
           static_cast<size_t>(count) <= DataFileRemaining(f) / minBytes;
}

// The old path file of a version-250 world fills the configuration's second nodes; a missing,
// older or damaged file leaves them empty.
void ReadOldPathFile(World& w, Path& route, int config)
{
    char path[64];
    std::snprintf(path, sizeof path, "data\\pth\\%s%d.pth", w.VenueCode, config);
    DataFile f;
    int version = 0;
    if (!OpenDataFileBounded(f, nullptr, path, "KDPATH", &version, 251, kOldPathFileMaxBytes))
        return;
    if (version >= 250) {
        int32_t flags = ReadInt(f);
        ReadInt(f);
        // The mask gives a count of 0..65535 even if the word comes back sign-extended.
        int count = ReadWord(f) & 0xFFFF;
        ReadWord(f);
        if (CountFits(f, count, 0xFFFF, 60) && count > 0) {
            PathNode* nodes = new PathNode[count];
            bool ok = true;
            for (int i = 0; ok && i < count; ++i)
                ok = PathNodeRead(nodes[i], f, version, (flags & PATH_LIGHT) != 0);
            if (ok && DataFileOk(f)) {
                // The route is touched only after all nodes were read without error. It then owns
                // the new array; on failure the array is freed here and the route keeps what it
                // had.
                delete[] route.SecondNodes;
                route.SecondNodes = nodes;
                route.SecondNodeCount = count;
            } else {
                delete[] nodes;
            }
        }
    }
    CloseDataFile(f);
}

// Knowledge is read only for a route that has nodes, is timed and is closed. WorldBindConfig later
// picks KnowledgePath by the same conditions.
void ReadPathKnowledgeIfKept(World& w)
{
    Path* route = RouteOf(w);
    if (route && route->NodeCount > 0 && (route->Flags & PATH_TIMING) &&
        (route->Flags & PATH_CLOSED)) {
        w.KnowledgePath = route;
        ReadPathKnowledge(*route);
    }
}

int StageConfigs(World& w)
{
    DataFile& f = w.WorldFile;
    for (int i = 0; i < 12; ++i)
        ReadInt(f);
    int count = ReadByte(f);
    int nameFlags = ReadByte(f);
    int lightFlag = ReadByte(f);
    int zero = ReadByte(f);
    // A count of 0 would leave no configuration to select.
    if (!DataFileOk(f) || count < 1 || count > MAX_WORLD_CONFIGS || (nameFlags & ~1) ||
        lightFlag > 1 || zero != 0)
        return FailLoad(w, nullptr);
    if (lightFlag) {
        char path[64];
        std::snprintf(path, sizeof path, "data\\wld\\%s.lgh", w.VenueCode);
        int version = 0;
        if (!OpenDataFileBounded(w.LightFile, nullptr, path, "KDLGHT", &version, 251,
                                 WORLD_FILE_MAX_BYTES)) {
            if (w.LightFile.error)
                LogPrintf("%s %s", w.LightFile.error, path);
            w.LightFile = DataFile();
            FailLoad(w, nullptr);
            ErrorMessage("WLD : MISSING FILE");
            return 0;
        }
        // From here PathSource returns the light file, so this must be set before the first
        // PathRead below.
        w.LightFileOpen = 1;
    }
    // Count and array are stored before anything is read into them, so that FailLoad can free them
    // through WorldClear.
    w.ConfigCount = count;
    w.Configs = new ConfigRecord[count];
    // A 16-byte name leaves the upper half of Name at its initial zeros; a 32-byte one gets its
    // last byte overwritten by the terminator.
    int nameBytes = (nameFlags & 1) ? 32 : 16;
    for (int c = 0; c < count; ++c) {
        ConfigRecord& cfg = w.Configs[c];
        ReadBytes(f, cfg.Name, nameBytes);
        cfg.Name[31] = 0;
        const char* why = nullptr;
        if (!DataFileOk(f) || !PathRead(cfg.Route, PathSource(w), w.FileVersion, &why))
            return FailLoad(w, why ? why : "Configuration name cut short");
        // These two words and the name come from the world file even when the route came from the
        // light file, so the loop moves through both files in step. Their product is the light-map
        // rotation of WorldReverseRoute.
        cfg.LightBlockW = ReadWord(f) & 0xFFFF;
        cfg.LightBlockH = ReadWord(f) & 0xFFFF;
        if (!DataFileOk(f))
            return FailLoad(w, "Configuration record cut short");
        if (w.FileVersion == 250 && cfg.Route.SecondNodeCount == 0)
            ReadOldPathFile(w, cfg.Route, c + 1);
    }
    // The requested number can be limited only now that the count is known: asking for 9 of 4
    // selects 4. The count is at least 1, so RouteOf gives a route below.
    if (w.Config < 1)
        w.Config = 1;
    if (w.Config > w.ConfigCount)
        w.Config = w.ConfigCount;
    // Up to here Reversed holds the caller's wish, while the route as read runs forward.
    // WorldReverseRoute flips the flag, so it has to start from 0: left at 1, it would end at 0
    // with a reversed route. A route that is not reversible stays forward.
    int wantReversed = w.Reversed;
    w.Reversed = 0;
    if (wantReversed && (RouteOf(w)->Flags & PATH_REVERSIBLE))
        WorldReverseRoute(w);
    // After the reversal, so ReadPathKnowledge gets the route in its final direction.
    ReadPathKnowledgeIfKept(w);
    WorldSetProgress(w, "Colours");
    w.LoaderState = 2;
    return 0;
}

int StageMaterials(World& w)
{
    DataFile& f = w.WorldFile;
    w.WorldFlags = static_cast<uint32_t>(ReadInt(f));
    // A file without this bit gets it set, and FlagsForced keeps the fact that it was absent.
    // FourIndexCells has to be set from that before ReadMaterialTable runs on the table.
    if (!(w.WorldFlags & 8)) {
        w.FlagsForced = 1;
        w.WorldFlags |= 8;
    }
    w.Materials.FourIndexCells = w.FlagsForced;
    std::string why;
    if (!DataFileOk(f) || !ReadMaterialTable(w.Materials, f, w.FileVersion, &why))
        return FailLoad(w, why.empty() ? "World flags cut short" : why.c_str());
    // Published only once the table was read whole; WorldClear takes the pointer back before it
    // frees the table.
    WorldMaterials = &w.Materials;
    WorldSetProgress(w, "Duplicators");
    w.LoaderState = 3;
    return 0;
}

// f2 as a percentage of f1, rounded to whole percent and kept to 0.5..1: f1 = 200 and f2 = 150
// give q = 75 and the result 0.75. The result 0, for f2 = 0, means "no default", and ReadScheme
// then keeps the scale of each scheme.
float DefaultScaleOf(float f1, float f2)
{
    if (f2 == 0.0f)
        return 0.0f;
    double q = static_cast<double>(f2) * 100.0 / f1;
    // NaN and anything at most 50 give the lower limit.
    if (!(q > 50.0))
        return 0.5f;
    // Close to 100 counts as full scale: 98.6 gives 1.0, while 98.4 gives 0.98.
    if (q > 98.5)
        return 1.0f;
    return static_cast<float>(std::lround(q)) / 100.0f;
}

int StageObjectDefs(World& w)
{
    DataFile& f = w.WorldFile;
    float f1 = ReadFloat(f);
    float f2 = ReadFloat(f);
    w.DefaultLightScale = DefaultScaleOf(f1, f2);
    int32_t count = ReadInt(f);
    if (!CountFits(f, count, 0xFFFF, kMinObjectDefBytes))
        return FailLoad(w, "Object definition count out of range");
    if (count > 0)
        w.ObjectDefs = new ObjectDef[count];
    w.ObjectDefCount = count;
    for (int i = 0; i < count; ++i) {
        std::string why;
        if (!ReadWorldModel(w.ObjectDefs[i], f, w.FileVersion, w.Materials.Count, &why)) {
            // Cuts the count to the definitions that were read completely, because WorldClear
            // calls FreeModelInstance for each counted one.
            w.ObjectDefCount = i;
            return FailLoad(w, why.c_str());
        }
    }
    WorldObjectDefs = w.ObjectDefs;
    WorldObjectDefCount = w.ObjectDefCount;
    WorldSetProgress(w, "Light schemes");
    w.LoaderState = 4;
    return 0;
}

// Rounds to the nearest whole degree but stays in radians: 0.5 is 28.65 degrees, becomes 29 and
// returns as about 0.506.
float WholeDegrees(float radians)
{
    const double perRadian = 180.0 / 3.14159265358979323846;
    return static_cast<float>(std::round(radians * perRadian) / perRadian);
}

// ExtraNames, the first byte, decides the layout: when set, 12 bytes before the name and 16 after
// it are read and dropped to keep the position right.
void ReadScheme(LightScheme& s, DataFile& f, float defaultScale)
{
    s.ExtraNames = static_cast<uint8_t>(ReadByte(f));
    s.TimeWord = static_cast<uint8_t>(ReadByte(f));
    s.WeatherWord = static_cast<uint8_t>(ReadByte(f));
    s.Spare = static_cast<uint8_t>(ReadByte(f));
    uint8_t skip[16];
    if (s.ExtraNames)
        ReadBytes(f, skip, 12);
    ReadBytes(f, s.Name, 16);
    s.Name[15] = 0;
    if (s.ExtraNames)
        ReadBytes(f, skip, 16);
    ReadBytes(f, s.AmbientColour, 4);
    ReadInt(f);
    ReadBytes(f, s.SunColour, 4);
    s.SunLevel = ReadFloat(f);
    s.AmbientLevel = ReadFloat(f);
    ReadInt(f);
    s.SunHeading = WholeDegrees(ReadFloat(f));
    s.SunElevation = WholeDegrees(ReadFloat(f));
    s.LightScale = ReadFloat(f);
    // A default scale from StageObjectDefs replaces the scheme's own, which still has to be read
    // to get past it.
    if (defaultScale != 0.0f)
        s.LightScale = defaultScale;
    s.FogEnd = ReadFloat(f);
    ReadInt(f);
    ReadBytes(f, s.FogColour, 4);
}

int StageLightSchemes(World& w)
{
    DataFile& f = w.WorldFile;
    ReadInt(f);
    int32_t count = ReadInt(f);
    if (!CountFits(f, count, 0xFFFF, kLightSchemeBytes))
        return FailLoad(w, "Light scheme count out of range");
    if (count > 0)
        w.LightSchemes = new LightScheme[count];
    w.LightSchemeCount = count;
    for (int i = 0; i < count; ++i) {
        LightScheme& s = w.LightSchemes[i];
        ReadScheme(s, f, w.DefaultLightScale);
        if (w.FileVersion == 250 && s.ExtraNames) {
            // The venue table holds no per-scheme words, so an old scheme is a clear day.
            s.ExtraNames = 0;
            s.TimeWord = 3;
            s.WeatherWord = 0;
            s.Spare = 0;
        }
        // Overcast puts the sun straight overhead, where a heading has no effect. This follows the
        // version-250 block because that block can turn an overcast scheme into a clear one, which
        // then keeps its angles.
        if (s.WeatherWord == 2) {
            s.SunHeading = 0.0f;
            s.SunElevation = kPi / 2;
        }
    }
    // The order of the two limits matters: with no schemes the first gives -1 and the second
    // brings it to 0.
    if (w.LightScheme >= w.LightSchemeCount)
        w.LightScheme = w.LightSchemeCount - 1;
    if (w.LightScheme < 0)
        w.LightScheme = 0;
    CurrentLightScheme = w.LightScheme;
    w.EntitiesToRead = ReadInt(f);
    // The limit is also the number of slots in Entities, which StageEntities fills without a
    // further check.
    if (!CountFits(f, w.EntitiesToRead, MAX_WORLD_ENTITIES, kMinEntityBytes))
        return FailLoad(w, "Entity count out of range");
    w.StageIndex = 0;
    WorldSetProgress(w, "Reading objects");
    w.LoaderState = 5;
    return 0;
}

// The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
bool Expired(uint32_t start)
{
    return TimeMs() - start >= static_cast<uint32_t>(WorldLoadBudgetMs);
}

// Runs over as many steps as it needs: StageIndex keeps the place and LoaderState stays 5 until
// the last entity is in. The camera data and start lights behind the entities are then read in
// that same step.
int StageEntities(World& w, uint32_t start)
{
    DataFile& f = w.WorldFile;
    // On only while entities are being read, so it is cleared on both ways out of the loop, before
    // FailLoad deletes entities too.
    EntityReadActive = 1;
    do {
        if (w.StageIndex >= w.EntitiesToRead)
            break;
        const char* why = nullptr;
        WorldEntity* e = ReadWorldEntity(f, w.FileVersion, &why);
        if (!e) {
            EntityReadActive = 0;
            // Which file and which field: a refused value is the file's, not the program's.
            char text[sizeof w.LoadError];
            std::snprintf(text, sizeof text, "data\\wld\\%.40s.wld : %s", w.TrackName,
                          why ? why : "damaged entity");
            return FailLoad(w, text);
        }
        // The world owns the entity from here. EntityCount started at 0, so an entity's index is
        // its position in the file, which the camera triangles below rely on.
        w.Entities[w.EntityCount++] = e;
        ++w.StageIndex;
    } while (!Expired(start));
    EntityReadActive = 0;
    if (w.StageIndex < w.EntitiesToRead)
        return 0;

    int32_t points = ReadInt(f);
    if (!CountFits(f, points, MAX_CAMERA_POINTS, kCameraPointBytes))
        return FailLoad(w, "Camera point count out of range");
    w.CameraPointCount = points;
    for (int i = 0; i < points; ++i) {
        w.CameraPoints[i].X = ReadInt(f);
        w.CameraPoints[i].Y = ReadInt(f);
    }
    int32_t triangles = ReadInt(f);
    if (!CountFits(f, triangles, MAX_CAMERA_TRIANGLES, kCameraTriangleBytes))
        return FailLoad(w, "Camera triangle count out of range");
    w.CameraTriangleCount = triangles;
    for (int i = 0; i < triangles; ++i) {
        CameraTriangle& t = w.CameraTriangles[i];
        t.A = ReadInt(f);
        t.B = ReadInt(f);
        t.C = ReadInt(f);
        t.Camera = ReadInt(f);
        t.Height = ReadFloat(f);
        // All four indexes are checked here against what was actually read. With no points or no
        // entities, any triangle is refused.
        if (t.A < 0 || t.A >= points || t.B < 0 || t.B >= points || t.C < 0 || t.C >= points ||
            t.Camera < 0 || t.Camera >= w.EntityCount)
            return FailLoad(w, "Camera triangle index out of range");
    }
    for (StartLight& light : w.StartLights) {
        ReadBytes(f, light.OnColour, 4);
        light.OnColour[3] |= 1;
    }
    ReadInt(f);
    ReadInt(f);
    float fill = ReadFloat(f);
    if (!DataFileOk(f))
        return FailLoad(w, "Start lights cut short");
    // Limits the value to 0..1. A NaN fails the first comparison and becomes 0.
    w.CrowdFill = fill >= 0.0f ? (fill <= 1.0f ? fill : 1.0f) : 0.0f;
    WorldSetProgress(w, "Lighting info");
    w.LoaderState = 6;
    return 0;
}

int StageLighting(World& w)
{
    DataFile& f = PathSource(w);
    // Every record takes at least 8 bytes: a count the data cannot hold would otherwise
    // allocate schemes x entities records before the first read fails.
    int64_t meshes = 0;
    // Counted in 64 bits so the product with the scheme count cannot overflow. Example: 300 meshes
    // and 4 schemes make 1200 records, which need at least 9600 bytes.
    for (int i = 0; i < w.EntityCount; ++i)
        meshes += w.Entities[i]->HasMesh() ? 1 : 0;
    if (meshes * w.LightSchemeCount > static_cast<int64_t>(DataFileRemaining(f) / 8))
        return FailLoad(w, "Lighting records cut short");
    // All meshes get their record arrays before any record is read, since the loop below writes
    // straight into LightRecords[s].
    for (int i = 0; i < w.EntityCount; ++i)
        if (w.Entities[i]->HasMesh())
            MeshEntityGiveLightRecords(*static_cast<MeshEntity*>(w.Entities[i]),
                                       w.LightSchemeCount);
    // The data holds the records of all meshes for scheme 0, then all for scheme 1, and so on, so
    // the scheme loop must be the outer one.
    for (int s = 0; s < w.LightSchemeCount; ++s)
        for (int i = 0; i < w.EntityCount; ++i) {
            if (!w.Entities[i]->HasMesh())
                continue;
            std::string why;
            auto* m = static_cast<MeshEntity*>(w.Entities[i]);
            if (!ReadMeshLight(m->LightRecords[s], f, &why))
                return FailLoad(w, why.c_str());
        }
    // The last read from either file is done; linking works on memory alone. LinkSurfaces runs
    // only if LinkSections succeeded.
    CloseFiles(w);
    const char* why = nullptr;
    WorldMaterial* materials = w.Materials.Count ? w.Materials.Materials.data() : nullptr;
    if (!LinkSections(w.Entities, w.EntityCount, &why) ||
        !LinkSurfaces(w.Entities, w.EntityCount, materials, nullptr, w.Materials.Count, &why))
        return FailLoad(w, why);
    WorldSetProgress(w, "Bump textures");
    w.StageIndex = 0;
    w.LoaderState = 7;
    return 0;
}

// Sliced like StageEntities, with StageIndex as the next material. An empty table goes straight on
// to state 15.
int StagePrepareMaterials(World& w, uint32_t start)
{
    int count = w.Materials.Count;
    while (w.StageIndex < count) {
        PrepareMaterial(w.Materials.Materials[w.StageIndex]);
        ++w.StageIndex;
        if (Expired(start))
            break;
    }
    if (w.StageIndex < count) {
        // Whole percent, rounded to nearest in integers: 1 of 3 gives (200 + 3) / 6 = 33, and 2 of
        // 3 gives 403 / 6 = 67.
        WorldProgressPercent(w, "Loading textures",
                             static_cast<int>((w.StageIndex * 200LL + count) / (2LL * count)));
        return 0;
    }
    w.StageIndex = 0;
    WorldSetProgress(w, "Path adjustment");
    w.LoaderState = 15;
    return 0;
}

int Finish(World& w)
{
    WorldSetProgress(w, "FINISHED");
    w.LoaderState = 0;
    return 1;
}

// Reverses the order of n cells, then rotates them left by rotate modulo n: A B C D with rotate 1
// becomes D C B A, then C B A D. A second call with the same rotate restores A B C D. A colour and
// its 8 bytes move together, and those bytes keep their own order.
void ReverseCells(uint32_t* colours, uint8_t* cells, int64_t n, int64_t rotate)
{
    for (int64_t i = 0, j = n - 1; i < j; ++i, --j) {
        std::swap(colours[i], colours[j]);
        for (int k = 0; k < 8; ++k)
            std::swap(cells[i * 8 + k], cells[j * 8 + k]);
    }
    // Guards the remainder below against a division by zero.
    if (n == 0)
        return;
    int64_t r = rotate % n;
    if (r == 0)
        return;
    std::rotate(colours, colours + r, colours + n);
    std::rotate(cells, cells + r * 8, cells + n * 8);
}

}  // namespace

int NextRaceRandom()
{
    return NextRandom(&RaceRandom);
}

void WorldInit(World& w)
{
    w.Gravity = -9.81f;
    w.Config = 1;
    w.CrowdFill = 0.5f;
    w.StartLightState = 4;
    w.StartLightDef = -1;
    for (int i = 0; i < 4; ++i) {
        StartLight& light = w.StartLights[i];
        light = StartLight();
        bool green = i == 3;
        // Three red lights and a green one by default; StageEntities overwrites these colours from
        // the file.
        light.OnColour[0] = green ? 30 : 255;
        light.OnColour[1] = green ? 255 : 30;
        light.OnColour[2] = 30;
        light.OnColour[3] = 1;
    }
    MaterialTableInit(w.Materials);
    w.StartRotation = MatrixIdentity();
    // Allocated once with empty slots and kept from load to load: WorldClear empties the slots,
    // and only WorldFree deletes the array.
    if (!w.Entities)
        w.Entities = new WorldEntity*[MAX_WORLD_ENTITIES]();
}

// Frees the loaded content but leaves the Entities array, LoadError, LoadFailed and LoaderState
// alone, so it can run before a load, after a failed one and on an already empty world. What was
// built from the entities goes before the entities do.
void WorldClear(World& w)
{
    FreeWorldMeshes(w);
    FreeCollisionObjects(w);
    FreeMapSquares(w);
    FreeWorldLightMaps(w);
    // The start objects point at the entities freed below.
    ClearStartObjects(w);
    CloseFiles(w);
    // Only when the shared pointer means this world's table, so clearing one world does not unhook
    // another.
    if (WorldMaterials == &w.Materials)
        WorldMaterials = nullptr;
    MaterialTableFree(w.Materials);
    for (int i = 0; i < w.EntityCount; ++i) {
        if (!w.Entities[i])
            continue;
        w.Entities[i]->FreeModel();
        delete w.Entities[i];
        w.Entities[i] = nullptr;
    }
    w.EntityCount = 0;
    w.AddedObjectCount = 0;
    w.EntitiesToRead = 0;
    delete[] w.Configs;
    w.Configs = nullptr;
    w.ConfigCount = 0;
    if (WorldObjectDefs == w.ObjectDefs) {
        WorldObjectDefs = nullptr;
        WorldObjectDefCount = 0;
    }
    // The definitions are released one by one before their array goes; ObjectDefCount must
    // therefore not exceed the array, and it is 0 when there is none.
    for (int i = 0; i < w.ObjectDefCount; ++i)
        FreeModelInstance(w.ObjectDefs[i]);
    delete[] w.ObjectDefs;
    w.ObjectDefs = nullptr;
    w.ObjectDefCount = 0;
    delete[] w.LightSchemes;
    w.LightSchemes = nullptr;
    w.LightSchemeCount = 0;
    w.LightScheme = 0;
    delete[] w.TextureNames;
    w.TextureNames = nullptr;
    w.TextureNameCount = 0;
    // These point into the Configs array deleted above. StageConfigs and WorldBindConfig set them
    // again.
    w.SelectedPath = w.LitPath = w.KnowledgePath = w.TimingPath = nullptr;
    w.CameraPointCount = 0;
    w.CameraTriangleCount = 0;
    w.CheckpointCount = 0;
}

// After this the world can be loaded again: BeginLoad sees the null Entities and runs WorldInit.
void WorldFree(World& w)
{
    WorldClear(w);
    MaterialTableFree(w.Materials);
    delete[] w.Entities;
    w.Entities = nullptr;
    if (TrackWorld == &w)
        TrackWorld = nullptr;
}

namespace {

void BeginLoad(World& w, DataFile& f, int version, const char* trackName, const char* venueCode,
               int rebuild, int rebuildArg, int config, int reversed, int lightScheme)
{
    if (!w.Entities)
        WorldInit(w);
    // Must come before the assignments below, because it would close the new WorldFile and put
    // LightScheme back to 0.
    WorldClear(w);
    w.LoadError[0] = 0;
    CopyTextField(w.VenueCode, venueCode ? venueCode : "", 4);
    CopyTextField(w.TrackName, trackName, 32);
    std::memcpy(AdVenueCode, w.VenueCode, 4);
    w.WorldFile = std::move(f);
    w.FileVersion = version;
    // Without graphics there is no rebuild, and the load ends in state 15 instead of going on to
    // 16.
    w.RebuildAfterLoad = GraphicsWanted ? rebuild : 0;
    w.RebuildArg = rebuildArg;
    // The three selections are stored as requested. StageConfigs and StageLightSchemes bring them
    // into range once the counts are known.
    w.Config = config;
    w.Reversed = reversed;
    w.LightScheme = lightScheme;
    w.LoadFailed = 0;
    w.FlagsForced = 0;
    w.StageIndex = 0;
    TrackWorld = &w;
    WorldSetProgress(w, "Paths");
    w.LoaderState = 1;
}

}  // namespace

// Returns 1 when a load has begun, not when it is finished. All refusals come before BeginLoad, so
// a refused track leaves the world's present content in place and changes only LoadError.
int WorldLoadStart(World& w, const char* trackName, const char* venueCode, int rebuild,
                   int rebuildArg, int config, int reversed, int lightScheme)
{
    if (TrackIndex(trackName) < 0) {
        AddMessage("Unknown track", MSG_COLOUR_ERROR);
        CopyTextField(w.LoadError, "Unknown track", sizeof w.LoadError);
        return 0;
    }
    char path[96];
    std::snprintf(path, sizeof path, "data\\wld\\%.40s.wld", trackName);
    DataFile f;
    int version = 0;
    if (!OpenDataFileBounded(f, nullptr, path, "KDWORL", &version, 251, WORLD_FILE_MAX_BYTES)) {
        if (f.error)
            LogPrintf("%s %s", f.error, path);
        AddMessage("Track not found", MSG_COLOUR_ERROR);
        CopyTextField(w.LoadError, "Track not found", sizeof w.LoadError);
        return 0;
    }
    // Files below 250 are refused here, and 251 is the highest version passed to the open call,
    // leaving 250 and 251 to the stages.
    if (version < 250) {
        CloseDataFile(f);
        AddMessage("Obsolete track", MSG_COLOUR_ERROR);
        CopyTextField(w.LoadError, "Obsolete track", sizeof w.LoadError);
        return 0;
    }
    BeginLoad(w, f, version, trackName, venueCode, rebuild, rebuildArg, config, reversed,
              lightScheme);
    return 1;
}

// Same stages, but from memory and with no rebuild. A wrong version returns 0 without a message
// and leaves the world as it was.
int WorldLoadFromImage(World& w, const char* trackName, const char* venueCode, const void* image,
                       size_t size, int config, int reversed, int lightScheme)
{
    DataFile f;
    int version = 0;
    SetMemoryImage(f, image, size, &version);
    if (version < 250 || version > 251)
        return 0;
    BeginLoad(w, f, version, trackName, venueCode, 0, 0, config, reversed, lightScheme);
    return 1;
}

int WorldLoadAll(World& world, const char* trackName, const char* venueCode, int rebuild,
                 int rebuildArg, int config, int reversed, int lightScheme)
{
    if (!WorldLoadStart(world, trackName, venueCode, rebuild, rebuildArg, config, reversed,
                        lightScheme))
        return 0;
    while (!WorldLoadStep(world)) {
    }
    // The loop also ends for a failed load, so its end alone does not mean success.
    return !world.LoadFailed && TrackWorld == &world;
}

// Does one stage, or one time slice of one, and returns 1 when the load is over, whether it
// succeeded or failed. Call it until then.
int WorldLoadStep(World& w)
{
    uint32_t start = TimeMs();
    if (w.LoadFailed) {
        WorldClear(w);
        if (TrackWorld == &w)
            TrackWorld = nullptr;
        return 1;
    }
    switch (w.LoaderState) {
    case 1: return StageConfigs(w);
    case 2: return StageMaterials(w);
    case 3: return StageObjectDefs(w);
    case 4: return StageLightSchemes(w);
    case 5: return StageEntities(w, start);
    case 6: return StageLighting(w);
    case 7:
        BuildBumpTables();
        WorldSetProgress(w, "Initialising colours");
        w.LoaderState = 8;
        return 0;
    case 8:
        WorldResetLights(w);
        WorldSetProgress(w, "Check points");
        w.LoaderState = 9;
        return 0;
    case 9:
        SetWorldCheckpointCount(w);
        WorldSetProgress(w, "Extra data");
        w.LoaderState = 10;
        return 0;
    case 10:
        WorldResetObjects(w, 1);
        WorldSetProgress(w, "Start objects");
        w.LoaderState = 11;
        return 0;
    case 11:
        ReadStartObjects();
        // WorldClear left SelectedPath null, so the binding is skipped only if ReadStartObjects
        // already led to one.
        if (!w.SelectedPath)
            WorldBindConfig(w);
        WorldSetProgress(w, "Map squares");
        w.LoaderState = 12;
        return 0;
    case 12:
        BuildWorldMapSquares(w);
        WorldSetProgress(w, "Path initialisation");
        w.LoaderState = 13;
        return 0;
    case 13:
        WorldRaceStart(w, 0);
        BindEnvMaterials();
        WorldProgressPercent(w, "Loading textures", 0);
        w.StageIndex = 0;
        w.LoaderState = 14;
        return 0;
    case 14: return StagePrepareMaterials(w, start);
    case 15:
        if (w.SelectedPath)
            PathSetup(*w.SelectedPath);
        if (w.RebuildAfterLoad) {
            StartWorldRebuild(w, w.RebuildArg);
            // StartWorldRebuild decides how it goes on: if it leaves LoaderState at 0 there is
            // nothing more to step.
            return w.LoaderState == 0 ? 1 : 0;
        }
        return Finish(w);
    case 16:
        WorldRebuild(w, start);
        // RebuildStep returns to 0 when the last rebuild step is done; until then state 16
        // repeats.
        if (w.RebuildStep != 0)
            return 0;
        return Finish(w);
    default: return Finish(w);
    }
}

// State 16 does not count: by then the world's content is complete and only the rebuild is
// running.
int WorldIsLoading(const World& w)
{
    return w.LoaderState >= 1 && w.LoaderState <= 15;
}

void WorldSetProgress(World& w, const char* text)
{
    CopyTextField(w.ProgressText, text, sizeof w.ProgressText);
}

void WorldProgressPercent(World& w, const char* text, int n)
{
    std::snprintf(w.ProgressText, sizeof w.ProgressText, "%s %d%%", text, n);
}

// A route without nodes is still selected but becomes neither lit nor timed. A timed route that is
// not closed has no laps to repeat, so the race is told to run a single lap and no path knowledge
// is kept.
void WorldBindConfig(World& w)
{
    w.SelectedPath = RouteOf(w);
    w.LitPath = w.TimingPath = w.KnowledgePath = nullptr;
    Path* p = w.SelectedPath;
    if (!p || p->NodeCount <= 0)
        return;
    w.LitPath = p;
    if (p->Flags & PATH_TIMING) {
        w.TimingPath = p;
        if (p->Flags & PATH_CLOSED)
            w.KnowledgePath = p;
        else if (WorldRaceHooks.SetSingleLap)
            WorldRaceHooks.SetSingleLap();
    }
}

// Turns the selected route round in place: nodes, second nodes, visibility lists and light maps.
// Calling it again restores the route, which SelectConfig depends on, and Reversed flips each time
// to match.
void WorldReverseRoute(World& w)
{
    Path* p = RouteOf(w);
    if (w.Config == 0 || !p) {
        w.Reversed = 0;
        return;
    }
    if (!(p->Flags & PATH_REVERSIBLE))
        return;
    PathReverse(p->Nodes, p->NodeCount);
    PathReverse(p->SecondNodes, p->SecondNodeCount);
    for (IdList& list : p->VisLists)
        ReverseEntryBits(list);
    w.Reversed ^= 1;
    const ConfigRecord& cfg = w.Configs[w.Config - 1];
    // The rotation in cells, in 64 bits: the default block of 24 x 6 gives 144. ReverseCells takes
    // it modulo the size of each map.
    int64_t rotate = static_cast<int64_t>(cfg.LightBlockW) * cfg.LightBlockH;
    for (int i = 0; i < p->LightMapCount; ++i) {
        PathLightMap& map = p->LightMaps[i];
        if (map.Colours && map.Cells)
            ReverseCells(map.Colours, map.Cells, static_cast<int64_t>(map.W) * map.H, rotate);
    }
}

void SelectConfig(World& w, int config, int reversed)
{
    if (config < 1)
        config = 1;
    if (config > w.ConfigCount)
        config = w.ConfigCount;
    // A world without configurations has brought config down to 0 by now and is left alone, as is
    // a request for what is already selected.
    if (config < 1 || (config == w.Config && reversed == w.Reversed))
        return;
    // The old route is turned forward before it is left, so routes that are not selected stay
    // forward. This needs the old Config, which changes only further down.
    if (w.Reversed)
        WorldReverseRoute(w);
    WorldLightsOff(w);
    // The targets are dropped only after WorldLightsOff has run with them still set.
    for (StartLight& light : w.StartLights)
        for (uint8_t*& t : light.Targets)
            t = nullptr;
    w.Config = config;
    Path* route = RouteOf(w);
    // Only the value 1 reverses, and only on a reversible route; otherwise Reversed stays 0.
    if (reversed == 1 && route && (route->Flags & PATH_REVERSIBLE))
        WorldReverseRoute(w);
    // The same order as in the load: start objects, binding, map squares, then the path set-up on
    // the route just bound.
    ReloadStartObjects(0);
    WorldBindConfig(w);
    BuildWorldMapSquares(w);
    if (w.KnowledgePath)
        ReadPathKnowledge(*w.KnowledgePath);
    if (w.SelectedPath)
        PathSetup(*w.SelectedPath);
}

void SelectLightScheme(World& w, int index)
{
    if (index >= w.LightSchemeCount)
        index = w.LightSchemeCount - 1;
    if (index < 0)
        index = 0;
    if (index == w.LightScheme)
        return;
    // Kept even without graphics, so the choice holds although nothing is reloaded.
    w.LightScheme = index;
    CurrentLightScheme = index;
    if (!GraphicsWanted)
        return;
    // The stop hook reports whether sound was playing, and only then is it started again after the
    // reload.
    int playing = WorldRaceHooks.SoundStreamStop ? WorldRaceHooks.SoundStreamStop() : 0;
    FreeWorldLightMaps(w);
    if (WorldRaceHooks.FreeRenderTables)
        WorldRaceHooks.FreeRenderTables();
    if (WorldRaceHooks.ReloadGraphicsForWorld)
        WorldRaceHooks.ReloadGraphicsForWorld();
    if (playing && WorldRaceHooks.SoundStreamStart)
        WorldRaceHooks.SoundStreamStart();
}

const char* ConfigNameFromWorld(const World& w)
{
    if (w.Config < 1 || w.Config > w.ConfigCount || !w.Configs)
        return "unknown";
    return w.Configs[w.Config - 1].Name;
}

const char* ConfigDisplayName(const World& w)
{
    // The venue table carries no configuration names, so the world's own name is shown.
    return ConfigNameFromWorld(w);
}

// Builds names such as "Cloudy Day" from WeatherWord 1 and TimeWord 3, or "Day Cloudy" when the
// hook asks for the time first. Words out of range count as Clear and Day. A bad index leaves an
// empty string, since out is zeroed first.
void LightSchemeName(const World& w, int i, char out[32])
{
    std::memset(out, 0, 32);
    if (i < 0 || i >= w.LightSchemeCount)
        return;
    const LightScheme& s = w.LightSchemes[i];
    const char* weather = kWeatherWords[s.WeatherWord < 3 ? s.WeatherWord : 0];
    const char* time = kTimeWords[s.TimeWord < 8 ? s.TimeWord : 3];
    bool timeFirst = WorldRaceHooks.TimeWordFirst && WorldRaceHooks.TimeWordFirst();
    std::snprintf(out, 32, "%s %s", timeFirst ? time : weather, timeFirst ? weather : time);
}

// A layout route's count wins, even when it is 0; a negative value or no hook falls back to the
// world's own count.
int CheckpointCount(const World& w)
{
    int route =
        WorldRaceHooks.LayoutRouteCheckpoints ? WorldRaceHooks.LayoutRouteCheckpoints() : -1;
    return route >= 0 ? route : w.CheckpointCount;
}

// Takes the highest number among the surfaces of the selected configuration, not how many there
// are: zones 1, 2 and 4 give 4. It has to run again when the configuration changes, as the mask
// test depends on it.
void SetWorldCheckpointCount(World& w)
{
    int best = 0;
    // The one configuration-bit rule of the start objects, the path set-up and the drawing.
    const uint32_t bit = static_cast<uint32_t>(WorldConfigBit(w));
    for (int i = 0; i < w.EntityCount; ++i) {
        WorldEntity* e = w.Entities[i];
        if (!e || e->TypeId() != ENT_SURFACE || !(static_cast<uint32_t>(e->ConfigMask) & bit))
            continue;
        // The highest zone number (the finish is zone 1, checkpoint k - 1 is zone k): the
        // path set-up numbers a reversed lap's checkpoints back from it.
        int k = static_cast<CurveSurface*>(e)->Checkpoint;
        if (k > best)
            best = k;
    }
    w.CheckpointCount = best;
}

// Without a bound timing path the answer is no.
int WorldIsRallycross(const World& w)
{
    return w.TimingPath && w.TimingPath->OnRoadFraction < 0.7f;
}

// With all equal to 1 every entity recomputes its bounds; with other values those that have a mesh
// are left as they are.
void WorldResetObjects(World& w, int all)
{
    // Sections first: the surfaces between them take their shape from them.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < w.EntityCount; ++i) {
            WorldEntity* e = w.Entities[i];
            if (!e || (e->TypeId() == ENT_SECTION) != (pass == 0))
                continue;
            if (all == 1 || !e->HasMesh())
                e->ComputeBounds();
        }
}
