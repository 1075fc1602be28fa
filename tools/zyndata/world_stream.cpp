/*
 * Turns a WorldContent into a world file in a single forward pass. The content is checked first,
 * then the files are opened and the sections go out in a fixed order, with no tags between them,
 * so a value added, dropped or moved shifts everything after it. An entity's record comes from
 * WriteWorldEntity, and for some types a body writer of worldobj_file.cpp completes it. With split
 * lighting a second open file takes the routes and, at the end, the lighting records, while the
 * rest stays in the world file.
 */
#include "zyndata/world_stream.h"

#include "core/datafile.h"
#include "track/entity.h"
#include "track/flag.h"
#include "track/material.h"
#include "track/meshentity.h"
#include "track/modelobject.h"
#include "track/objectdef.h"
#include "track/path.h"
#include "track/smallentities.h"
#include "track/tree.h"
#include "zyndata/world_file.h"
#include "zyndata/worldobj_file.h"

namespace {

constexpr int kMaxConfigs = 15;
constexpr int kMaxCameraItems = 256;

void Fail(std::string* error, const char* why)
{
    if (error)
        *error = why;
}

// Every configuration needs a route record in its place, so a null route is written as a
// default-constructed Path instead of being left out.
void WriteRoute(DataFile& f, const Path* route)
{
    if (route) {
        PathWrite(*route, f);
        return;
    }
    Path empty;
    PathWrite(empty, f);
}

// Goes out as four separate bytes in array order, not as one integer.
void WriteColour(DataFile& f, const uint8_t c[4])
{
    WriteBlock(f, c, 4);
}

// The literal zeros hold places in the record for which WorldSchemeContent has no field; they must
// stay for the later fields to keep their offsets.
void WriteScheme(DataFile& f, const WorldSchemeContent& s)
{
    WriteByte(f, 0);  // no extra names
    WriteByte(f, s.TimeWord);
    WriteByte(f, s.WeatherWord);
    WriteByte(f, 0);
    WriteString(f, s.Name.c_str(), 16);
    WriteColour(f, s.AmbientColour);
    WriteInt(f, 0);
    WriteColour(f, s.SunColour);
    WriteFloat(f, s.SunLevel);
    WriteFloat(f, s.AmbientLevel);
    WriteInt(f, 0);
    WriteFloat(f, s.SunHeading);
    WriteFloat(f, s.SunElevation);
    WriteFloat(f, s.LightScale);
    WriteFloat(f, s.FogEnd);
    WriteInt(f, 0);
    WriteColour(f, s.FogColour);
}

// The scheme is the outer loop: two schemes and mesh entities A and B give A0, B0, A1, B1. With no
// schemes nothing is written.
void WriteLighting(DataFile& f, const WorldContent& c)
{
    const MeshLightRecord empty;
    for (size_t scheme = 0; scheme < c.Schemes.size(); ++scheme)
        for (WorldEntity* e : c.Entities) {
            // An entity without a mesh gets no record at all, not an empty one. The test also
            // guards the cast below.
            if (!e->HasMesh())
                continue;
            auto* m = static_cast<MeshEntity*>(e);
            // LightRecords is indexed only below LightSchemeCount: an entity holding one record
            // uses it for scheme 0, and scheme 1 (1 > 1 is false) gets the empty record.
            bool own = m->LightRecords && static_cast<size_t>(m->LightSchemeCount) > scheme;
            WriteMeshLight(f, own ? m->LightRecords[scheme] : empty);
        }
}

// Runs before any file is created, so refused content leaves files already on disk untouched.
bool Check(const WorldContent& c, const char* lightPath, std::string* error)
{
    if (c.Configs.empty() || c.Configs.size() > kMaxConfigs) {
        Fail(error, "Configuration count out of range");
        return false;
    }
    if (c.CameraPoints.size() > kMaxCameraItems || c.CameraTriangles.size() > kMaxCameraItems) {
        Fail(error, "Too many camera points or triangles");
        return false;
    }
    if (c.Entities.size() > static_cast<size_t>(MAX_WORLD_ENTITIES)) {
        Fail(error, "Too many entities");
        return false;
    }
    // A null definition array is accepted as long as the count is 0.
    if (c.ObjectDefCount < 0 || (c.ObjectDefCount > 0 && !c.ObjectDefs)) {
        Fail(error, "Object definitions missing");
        return false;
    }
    if (c.SplitLighting && !lightPath) {
        Fail(error, "No lighting file named");
        return false;
    }
    for (WorldEntity* e : c.Entities) {
        // A null entity becomes type 0 and is refused by the same test as an unsupported type.
        int t = e ? e->TypeId() : 0;
        // Keep this list in step with the body dispatch in WriteWorldStream. Sections, surfaces
        // and cameras are completed by WriteWorldEntity; a type accepted here with no body writer
        // there would end after its header and position.
        if (t != ENT_MODEL && t != ENT_ZONE && t != ENT_SECTION && t != ENT_SURFACE &&
            t != ENT_CAMERA && t != ENT_TREE && t != ENT_FLAG) {
            Fail(error, "Entity type the writer does not write");
            return false;
        }
    }
    return true;
}

}  // namespace

bool WriteWorldStream(const char* path, const WorldContent& c, std::string* error,
                      const char* lightPath)
{
    if (!Check(c, lightPath, error))
        return false;
    DataFile light;
    // Created before the world file, so a failure here returns with no world file begun.
    if (c.SplitLighting) {
        if (!CreateDataFile(light, nullptr, lightPath, "KDLGHT", WORLD_VERSION)) {
            Fail(error, "Could not create the lighting file");
            return false;
        }
    }
    DataFile f;
    if (!CreateDataFile(f, nullptr, path, WORLD_MAGIC, WORLD_VERSION)) {
        Fail(error, "Could not create the world file");
        if (c.SplitLighting) {
            // Marks the lighting file as failed before closing it, since it holds none of its
            // content yet.
            light.writeFailed = true;
            CloseDataFile(light);
        }
        return false;
    }
    for (int i = 0; i < 12; ++i)
        WriteInt(f, 0);
    WriteByte(f, static_cast<int>(c.Configs.size()));
    WriteByte(f, c.LongNames ? 1 : 0);
    WriteByte(f, c.SplitLighting ? 1 : 0);
    WriteByte(f, 0);
    for (const WorldConfigContent& cfg : c.Configs) {
        // The field width must agree with the LongNames byte written above, which is what tells a
        // reader whether names take 16 or 32 bytes.
        WriteString(f, cfg.Name.c_str(), c.LongNames ? 32 : 16);
        // Only the route moves to the lighting file; the name and light block sizes stay here. The
        // lighting file therefore starts with the routes in configuration order.
        WriteRoute(c.SplitLighting ? light : f, cfg.Route);
        WriteWord(f, cfg.LightBlockW);
        WriteWord(f, cfg.LightBlockH);
    }

    WriteInt(f, static_cast<int32_t>(c.WorldFlags));
    if (c.Materials) {
        WriteMaterialTable(f, *c.Materials, c.MaterialFormat);
    } else {
        MaterialTable none;
        WriteMaterialTable(f, none, c.MaterialFormat);
    }

    WriteFloat(f, c.F1);
    WriteFloat(f, c.F2);
    WriteInt(f, c.ObjectDefCount);
    for (int i = 0; i < c.ObjectDefCount; ++i)
        WriteObjectDef(f, c.ObjectDefs[i], WORLD_VERSION);

    WriteInt(f, 0);
    WriteInt(f, static_cast<int32_t>(c.Schemes.size()));
    for (const WorldSchemeContent& s : c.Schemes)
        WriteScheme(f, s);
    WriteInt(f, static_cast<int32_t>(c.Entities.size()));

    for (WorldEntity* e : c.Entities) {
        // For the four types tested below this writes only the header and position, so their body
        // must follow at once, before the next entity.
        WriteWorldEntity(*e, f);
        if (e->TypeId() == ENT_MODEL)
            WriteModelObjectBody(f, static_cast<ModelObject&>(*e));
        else if (e->TypeId() == ENT_ZONE)
            WriteZoneBody(f, static_cast<ZoneEntity&>(*e));
        else if (e->TypeId() == ENT_TREE)
            WriteTreeBody(f, static_cast<TreeEntity&>(*e));
        else if (e->TypeId() == ENT_FLAG)
            WriteClothFlagBody(f, static_cast<ClothFlag&>(*e));
    }
    WriteInt(f, static_cast<int32_t>(c.CameraPoints.size()));
    for (const WorldCameraPoint& p : c.CameraPoints) {
        WriteInt(f, p.X);
        WriteInt(f, p.Y);
    }
    WriteInt(f, static_cast<int32_t>(c.CameraTriangles.size()));
    for (const WorldCameraTriangle& t : c.CameraTriangles) {
        WriteInt(f, t.A);
        WriteInt(f, t.B);
        WriteInt(f, t.C);
        WriteInt(f, t.Camera);
        WriteFloat(f, t.Height);
    }
    for (const auto& colour : c.StartColours)
        WriteColour(f, colour);
    WriteInt(f, 0);
    WriteInt(f, 0);
    WriteFloat(f, c.CrowdFill);

    // The records carry no count: their number is schemes times mesh entities, so 2 schemes and 3
    // meshes make 6. Both lists have gone out by now.
    WriteLighting(c.SplitLighting ? light : f, c);

    // Single writes are not tested above; the outcome is taken from closing. The lighting file is
    // closed even when this close fails.
    bool ok = CloseDataFile(f);
    if (c.SplitLighting && !CloseDataFile(light))
        ok = false;
    if (!ok)
        Fail(error, "Write failed");
    return ok;
}

// The flags go out ahead of the nodes because PATH_LIGHT in them decides the form of each node
// record.
bool WriteOldPathFile(const char* path, const Path& route, std::string* error)
{
    DataFile f;
    if (!CreateDataFile(f, nullptr, path, "KDPATH", 250)) {
        Fail(error, "Could not create the path file");
        return false;
    }
    WriteInt(f, route.Flags);
    WriteInt(f, 0);
    WriteWord(f, route.NodeCount);
    WriteWord(f, 0);
    for (int i = 0; i < route.NodeCount; ++i)
        PathNodeWrite(route.Nodes[i], f, (route.Flags & PATH_LIGHT) != 0);
    if (!CloseDataFile(f)) {
        Fail(error, "Write failed");
        return false;
    }
    return true;
}
