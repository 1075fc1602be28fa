/*
 * Reads a venue's map path files and draws closed bands from edge points that a callback supplies.
 * LoadTrackMapPaths calls ReadTrackMapPath for each mapped configuration and widens one shared
 * box, so all of them can be drawn at a common scale. A file that fails leaves its slot empty and
 * the rest still load. DrawMapRing is independent of the files and gets its points through the
 * callback.
 */
#include "screens/trackmap.h"

#include <algorithm>
#include <cstdio>

#include "core/datafile.h"
#include "core/fixed.h"
#include "render/batch.h"

bool ReadTrackMapPath(const char* fileName, TrackMapPath& path)
{
    path = TrackMapPath();
    DataFile f;
    int version = 0;
    if (!OpenDataFile(f, nullptr, fileName, "ZYNPTH", &version, 0, false))
        return false;
    int32_t count = ReadInt(f);
    int32_t start = ReadInt(f);
    // The count is checked before the resize, so a damaged one cannot cause a huge allocation.
    // Dividing the remainder avoids an overflowing multiplication: 400 bytes left allow at most 10
    // nodes of 40.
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
        // The modulo joins the last node to the first; with count 0 the loop never runs, so
        // nothing is divided by zero.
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
            // The box starts at (0, 0), so the origin stays inside it: nodes with X from 100 to
            // 300 metres give MinX 0.
            bounds.MinX = std::min(bounds.MinX, n.X);
            bounds.MinY = std::min(bounds.MinY, n.Y);
            bounds.MaxX = std::max(bounds.MaxX, n.X);
            bounds.MaxY = std::max(bounds.MaxY, n.Y);
        }
    }
}

void DrawMapRing(int nodeCount, int step, MapRingEdges edges, const void* context)
{
    if (nodeCount < 2 || step < 1 || !edges)
        return;
    BeginBatch2D(nullptr);
    float a[4], b[4];
    uint32_t colourA = 0, colourB = 0;
    edges(context, 0, a, &colourA);
    for (int i = 0; i < nodeCount; i += step) {
        // The last quad closes on node 0 even when step does not divide the count: 10 nodes with
        // step 4 give 0-4, 4-8 and 8-0.
        const int next = i + step < nodeCount ? i + step : 0;
        edges(context, next, b, &colourB);
        // The sign tells which way the corners a-left, a-right and b-right turn on the screen; a
        // negative one reverses the vertex order.
        const float cross = (a[2] - a[0]) * (b[3] - a[1]) - (a[3] - a[1]) * (b[2] - a[0]);
        const int v0 = AddVertex2D(a[0], a[1], 0, 0, colourA);
        const int v1 = AddVertex2D(a[2], a[3], 0, 0, colourA);
        const int v2 = AddVertex2D(b[2], b[3], 0, 0, colourB);
        const int v3 = AddVertex2D(b[0], b[1], 0, 0, colourB);
        if (cross >= 0)
            AddQuad2D(v0, v1, v2, v3);
        else
            AddQuad2D(v3, v2, v1, v0);
        std::copy(b, b + 4, a);
        colourA = colourB;
        if (Batch2DVertexCount() >= BATCH_2D_FLUSH_VERTICES) {
            FlushBatch2D();
            BeginBatch2D(nullptr);
        }
    }
    FlushBatch2D();
}
