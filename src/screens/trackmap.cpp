#include "screens/trackmap.h"

#include <algorithm>
#include <cstdio>

#include "core/datafile.h"
#include "core/fixed.h"

bool ReadTrackMapPath(const char* fileName, TrackMapPath& path)
{
    path = TrackMapPath();
    DataFile f;
    int version = 0;
    if (!OpenDataFile(f, nullptr, fileName, "ZYNPTH", &version, 0, false))
        return false;
    int32_t count = ReadInt(f);
    int32_t start = ReadInt(f);
    if (!DataFileOk(f) || count < 0 ||
        static_cast<size_t>(count) > DataFileRemaining(f) / TRACK_MAP_NODE_BYTES) {
        CloseDataFile(f);
        return false;
    }
    path.Nodes.resize(static_cast<size_t>(count));
    for (TrackMapNode& n : path.Nodes) {
        n.X = ReadInt(f);
        n.Y = ReadInt(f);
        n.Z = ReadInt(f);
        n.DirX = ReadFloat(f);
        n.DirY = ReadFloat(f);
        n.DirZ = ReadFloat(f);
        n.LeftA = ReadFloat(f);
        n.RightA = ReadFloat(f);
        n.LeftB = ReadFloat(f);
        n.RightB = ReadFloat(f);
    }
    bool ok = DataFileOk(f);
    CloseDataFile(f);
    if (!ok) {
        path = TrackMapPath();
        return false;
    }
    path.NodeCount = count;
    path.StartNode = start;
    float length = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const TrackMapNode& a = path.Nodes[static_cast<size_t>(i)];
        const TrackMapNode& b = path.Nodes[static_cast<size_t>((i + 1) % count)];
        length += FxDistance(FxVector{a.X, a.Y, a.Z}, FxVector{b.X, b.Y, b.Z});
    }
    path.LapLength = length;
    return true;
}

void FreeTrackMapPaths(TrackMapPath paths[TRACK_MAX_CONFIGS])
{
    for (int i = 0; i < TRACK_MAX_CONFIGS; ++i)
        paths[i] = TrackMapPath();
}

void LoadTrackMapPaths(TrackMapPath paths[TRACK_MAX_CONFIGS], int venue, TrackMapBounds& bounds)
{
    FreeTrackMapPaths(paths);
    bounds = TrackMapBounds();
    if (venue < 0 || venue >= TRACK_VENUE_COUNT)
        return;
    const TrackVenue& v = TrackTable[venue];
    for (int c = 0; c < v.configCount && c < TRACK_MAX_CONFIGS; ++c) {
        if (!v.hasMap[c])
            continue;
        char name[64];
        std::snprintf(name, sizeof name, "data\\smx\\%s%d.pth", v.code, c + 1);
        if (!ReadTrackMapPath(name, paths[c]))
            continue;
        for (const TrackMapNode& n : paths[c].Nodes) {
            bounds.MinX = std::min(bounds.MinX, n.X);
            bounds.MinY = std::min(bounds.MinY, n.Y);
            bounds.MaxX = std::max(bounds.MaxX, n.X);
            bounds.MaxY = std::max(bounds.MaxY, n.Y);
        }
    }
}
