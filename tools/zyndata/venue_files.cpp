#include "zyndata/venue_files.h"

#include "core/datafile.h"
#include "platform/os/folders.h"
#include "zyndata/venue.h"
#include "zyndata/venue_geometry.h"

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
        if (b.MapNodes.empty())
            continue;
        std::string path = dir + "/" + w.Code + std::to_string(c + 1) + ".pth";
        if (!WriteTrackMapFile(path.c_str(), b.MapNodes, b.FinishNode, error))
            return false;
    }
    return true;
}

bool WriteDefaultVenues(const char* folder, std::string* error)
{
    std::vector<VenueDesc> venues;
    if (!ReadDefaultVenues(venues, error))
        return false;
    for (const VenueDesc& v : venues) {
        VenueWorld w;
        if (!BuildVenueWorld(v, w, error))
            return false;
        for (size_t c = 0; c < w.Configs.size(); ++c)
            if (!ProbeVenueConfig(w, static_cast<int>(c), error) ||
                !CheckVenuePathLimits(w, static_cast<int>(c), 2.0f, error) ||
                !CheckVenueStartObjects(w, static_cast<int>(c), error))
                return false;
        if (!WriteVenueMapFiles(folder, w, error))
            return false;
    }
    return true;
}
