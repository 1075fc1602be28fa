/*
 * Makes the track map, world and lighting files of the venues. WriteDefaultVenues drives it all:
 * it reads the descriptions, writes the pictures, then builds, checks and writes one VenueWorld at
 * a time, stopping at the first failure and leaving earlier files in place. The writers only read
 * a VenueWorld, so it must be fully built before they run.
 */
#include "zyndata/venue_files.h"

#include "core/datafile.h"
#include "platform/os/folders.h"
#include "zyndata/venue.h"
#include "zyndata/venue_geometry.h"
#include "zyndata/venue_light.h"
#include "zyndata/venue_pictures.h"
#include "zyndata/world_stream.h"

namespace {

constexpr double DEG = 3.14159265358979323846 / 180.0;

}  // namespace

// The layout is the node count, the start node, then for each node its position in 16.16 fixed
// point and seven floats. Changing the order of these writes changes the format.
bool WriteTrackMapFile(const char* path, const std::vector<TrackMapNode>& nodes, int startNode,
                       std::string* error, int version)
{
    DataFile f;
    if (!CreateDataFile(f, nullptr, path, TRACK_MAP_MAGIC, version)) {
        if (error)
            *error = std::string(f.error ? f.error : "Could not create file") + " " + path;
        return false;
    }
    WriteInt(f, static_cast<int32_t>(nodes.size()));
    WriteInt(f, startNode);
    for (const TrackMapNode& n : nodes) {
        WriteInt(f, n.X);
        WriteInt(f, n.Y);
        WriteInt(f, n.Z);
        WriteFloat(f, n.DirX);
        WriteFloat(f, n.DirY);
        WriteFloat(f, n.DirZ);
        WriteFloat(f, n.LeftA);
        WriteFloat(f, n.RightA);
        WriteFloat(f, n.LeftB);
        WriteFloat(f, n.RightB);
    }
    // The single writes are not tested one by one; a failed write is reported from the result of
    // the close.
    if (!CloseDataFile(f)) {
        if (error)
            *error = std::string("write failed: ") + path;
        return false;
    }
    return true;
}

bool WriteVenueMapFiles(const char* folder, const VenueWorld& w, std::string* error)
{
    std::string dir = std::string(folder) + "/smx";
    if (!MakeFolder(dir.c_str(), error))
        return false;
    for (size_t c = 0; c < w.Configs.size(); ++c) {
        const VenueConfigBuild& b = w.Configs[c];
        // The number in the file name is the configuration's place in the venue, so a skipped one
        // leaves a gap: routes in the first and third give 1 and 3.
        if (b.MapNodes.empty())
            continue;
        std::string path = dir + "/" + w.Code + std::to_string(c + 1) + ".pth";
        if (!WriteTrackMapFile(path.c_str(), b.MapNodes, b.FinishNode, error))
            return false;
    }
    return true;
}

bool WriteVenueWorldFiles(const char* folder, const VenueWorld& w, std::string* error)
{
    std::string dir = std::string(folder) + "/wld";
    if (!MakeFolder(dir.c_str(), error))
        return false;
    // This takes plain pointers to the routes, materials and object definitions inside w, so w
    // must stay unchanged until WriteWorldStream returns.
    WorldContent content;
    for (size_t c = 0; c < w.Configs.size(); ++c) {
        WorldConfigContent cfg;
        cfg.Name = w.ConfigNames[c];
        cfg.Route = w.Configs[c].Route.get();
        cfg.LightBlockW = VENUE_LIGHT_BLOCK_W;
        cfg.LightBlockH = VENUE_LIGHT_BLOCK_H;
        // One name over 15 characters sets this for the whole file; the parser allows 31.
        if (cfg.Name.size() > 15)
            content.LongNames = true;
        content.Configs.push_back(cfg);
    }
    content.SplitLighting = w.SeparateLighting;
    content.Materials = &w.Materials;
    for (size_t i = 0; i < w.Lights.size(); ++i) {
        const VenueLight& l = w.Lights[i];
        WorldSchemeContent s;
        s.TimeWord = static_cast<uint8_t>(l.Time);
        s.WeatherWord = static_cast<uint8_t>(l.Sky);
        s.Name = w.Code + "_SKY" + std::to_string(i + 1);
        for (int k = 0; k < 3; ++k) {
            s.AmbientColour[k] = l.Ambient[k];
            s.SunColour[k] = l.Sun[k];
            s.FogColour[k] = l.Fog[k];
        }
        s.SunHeading = static_cast<float>(l.SunHeading * DEG);
        s.SunElevation = static_cast<float>(l.SunElevation * DEG);
        s.FogEnd = l.FogEnd;
        content.Schemes.push_back(s);
    }
    content.ObjectDefs = w.ObjectDefs.data();
    content.ObjectDefCount = static_cast<int>(w.ObjectDefs.size());
    content.Entities = w.Entities;
    // The triangles name points by index, so the points must keep their order.
    for (size_t i = 0; i < w.CameraPointX.size(); ++i)
        content.CameraPoints.push_back({w.CameraPointX[i], w.CameraPointY[i]});
    for (const VenueCameraTriangle& t : w.CameraTriangles)
        content.CameraTriangles.push_back({t.A, t.B, t.C, t.Camera, t.Height});
    std::string world = dir + "/" + w.Name + ".wld";
    std::string light = dir + "/" + w.Code + ".lgh";
    return WriteWorldStream(world.c_str(), content, error, light.c_str());
}

bool WriteDefaultVenues(const char* folder, std::string* error)
{
    std::vector<VenueDesc> venues;
    if (!ReadDefaultVenues(venues, error))
        return false;
    // The board pictures and flag cloths the worlds' materials name.
    if (!WriteVenuePictures(folder, venues, error))
        return false;
    for (const VenueDesc& v : venues) {
        VenueWorld w;
        if (!BuildVenueWorld(v, w, error))
            return false;
        // All configurations are checked before this venue's map and world files are written, so a
        // hole or a start position off the road leaves neither. The 2.0 is the car width in
        // metres: path limits are probed 1 m to both sides.
        for (size_t c = 0; c < w.Configs.size(); ++c)
            if (!ProbeVenueConfig(w, static_cast<int>(c), error) ||
                !CheckVenuePathLimits(w, static_cast<int>(c), 2.0f, error) ||
                !CheckVenueStartObjects(w, static_cast<int>(c), error))
                return false;
        if (!WriteVenueMapFiles(folder, w, error) || !WriteVenueWorldFiles(folder, w, error))
            return false;
    }
    return true;
}
