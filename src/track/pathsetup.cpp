#include <algorithm>
#include <cmath>

#include "core/messages.h"
#include "core/session.h"
#include "physics/physobj.h"
#include "physics/tyre.h"
#include "track/material.h"
#include "track/objectgrid.h"
#include "track/path.h"
#include "track/services.h"
#include "track/surface.h"
#include "track/world.h"

int (*PathGroundQuery)(const FxVector&, const FxVector&, ContactProbe&) = TestObjectsAt;
float LaneShadeBrightness = 1.0f;

namespace {

int SurfaceIsRoad(const ContactProbe& probe)
{
    int kind = probe.HitSurface ? probe.HitSurface->Kind : -1;
    return SurfaceKindTable[SurfaceKindIndex(kind)].Road != 0;
}

int Query(const FxVector& point, const FxVector& vector, GroundProbe& probe)
{
    probe = GroundProbe{};
    probe.HitCheckpoint = 0;
    return PathGroundQuery && PathGroundQuery(point, vector, probe.Contact);
}

// The node slot of a checkpoint zone entered on the path: -1 for the finish (zone 1), else
// the index into CheckpointNode; -2 for a zone with no slot.
int ZoneSlot(int zone, int reversed, int checkpointCount)
{
    if (zone == 1)
        return -1;
    int checkpoint = reversed ? checkpointCount - zone + 1 : zone - 1;
    return checkpoint >= 1 && checkpoint <= 3 ? checkpoint - 1 : -2;
}

}  // namespace

int32_t WorldConfigBit()
{
    if (!TrackWorld)
        return 0;
    // Configuration 0 (no configuration) is bit 0, which every entity's mask holds.
    int shift = TrackWorld->Config + (TrackWorld->Reversed ? 16 : 0);
    if (shift < 0 || shift > 31)
        return 0;
    return static_cast<int32_t>(1u << shift);
}

int PathNodeGround(PathNode& node, int* onRoad)
{
    int zone = 0;
    GroundProbe probe;
    if (onRoad) {
        *onRoad = 1;
        FxVector at = {node.Pos.x, node.Pos.y, FxWrapSub(node.Pos.z, 2 * 65536)};
        if (Query(at, {0, 0, -3 * 65536}, probe)) {
            zone = probe.HitCheckpoint;
            if (!SurfaceIsRoad(probe.Contact))
                *onRoad = 0;
        }
    }
    if (GraphicsWanted) {
        float span = node.Lanes[2].Offset - node.Lanes[0].Offset;
        float e = span > 0.0f ? std::fmin(2.0f / span, 1.0f) : 1.0f;
        for (LaneSample& lane : node.Lanes) {
            lane.SamplePos = {FxWrapAdd(node.Pos.x, FxFromFloat(lane.Offset * node.DirY)),
                              FxWrapAdd(node.Pos.y, FxFromFloat(-lane.Offset * node.DirX)),
                              node.Pos.z};
            float level = std::fmin(std::fmax(e * lane.Level, 0.0f), 1.0f);
            uint32_t alpha =
                static_cast<uint32_t>(RoundToInt(level * LaneShadeBrightness * 255.0f) & 0xFF);
            lane.Shade = alpha << 24;
        }
    }
    if (TrackWorld) {
        for (LaneSample& lane : node.Lanes) {
            FxVector at = lane.SamplePos;
            at.z = FxWrapSub(at.z, 4 * 65536);
            if (Query(at, {0, 0, -6 * 65536}, probe)) {
                lane.SamplePos.z = FxWrapAdd(probe.Contact.HitPos.z, 2048);
                if (!SurfaceIsRoad(probe.Contact))
                    lane.Shade = 0;
            } else {
                lane.Shade = 0;
            }
        }
    }
    return zone;
}

void PathSetup(Path& path)
{
    World* world = TrackWorld;
    const bool timing = world && world->TimingPath;
    path.OnRoadFraction = timing ? 0.0f : 1.0f;
    path.FinishNode = -1;
    for (int32_t& n : path.CheckpointNode)
        n = -1;
    if (path.NodeCount <= 0 || !path.Nodes) {
        path.Centre = {0, 0, 0};
        path.Radius = 0;
        return;
    }
    const int reversed = world ? world->Reversed : 0;
    const int checkpoints = world ? world->CheckpointCount : 0;
    if (timing)
        CheckpointProbeMask = WorldConfigBit();

    int32_t minX = path.Nodes[0].Pos.x, maxX = minX;
    int32_t minY = path.Nodes[0].Pos.y, maxY = minY;
    int current = 0;
    for (int i = 0; i < path.NodeCount; ++i) {
        PathNode& node = path.Nodes[i];
        int zone = 0;
        if (timing) {
            int onRoad = 0;
            zone = PathNodeGround(node, &onRoad);
            if (onRoad)
                path.OnRoadFraction += 1.0f / static_cast<float>(path.NodeCount);
        }
        if (zone == 0) {
            current = 0;
        } else if (zone != current) {
            // A zone entered twice keeps the later node. Worlds hold at most the finish and
            // three checkpoints; a zone beyond those has no slot and is passed over.
            int slot = ZoneSlot(zone, reversed, checkpoints);
            if (slot == -1)
                path.FinishNode = i;
            else if (slot >= 0)
                path.CheckpointNode[slot] = i;
            current = zone;
        }
        minX = std::min(minX, node.Pos.x);
        maxX = std::max(maxX, node.Pos.x);
        minY = std::min(minY, node.Pos.y);
        maxY = std::max(maxY, node.Pos.y);
    }
    CheckpointProbeMask = 0;

    if (timing && checkpoints > 0) {
        bool missing = false;
        for (int n = 1; n <= checkpoints && n <= 4; ++n) {
            int32_t node = TimingLineNode(path, n);
            if (node == -1) {
                AddMessageInt("Checkpoint %d path node not found", n, MSG_COLOUR_ERROR);
                missing = true;
            }
        }
        if (missing)
            ErrorMessage("Lap timing error");
    }

    const int count = path.NodeCount;
    if (path.Flags & PATH_CLOSED) {
        int s = path.FinishNode >= 0 ? path.FinishNode : 0;
        float sum = 0.0f;
        int prev = s;
        for (int k = 1; k <= count; ++k) {
            int j = (s + k) % count;
            sum += FxDistance(path.Nodes[prev].Pos, path.Nodes[j].Pos);
            path.Nodes[j].Distance = sum;
            prev = j;
        }
    } else {
        float sum = 0.0f;
        path.Nodes[0].Distance = 0.0f;
        for (int j = 1; j < count; ++j) {
            sum += FxDistance(path.Nodes[j - 1].Pos, path.Nodes[j].Pos);
            path.Nodes[j].Distance = sum;
        }
    }

    int32_t halfW = static_cast<int32_t>((static_cast<int64_t>(maxX) - minX) / 2);
    int32_t halfH = static_cast<int32_t>((static_cast<int64_t>(maxY) - minY) / 2);
    path.Centre = {static_cast<int32_t>(minX + static_cast<int64_t>(halfW)),
                   static_cast<int32_t>(minY + static_cast<int64_t>(halfH)), 0};
    int64_t radius = IntLength2(halfW, halfH) + 20 * 65536;
    if (radius < 384 * 65536)
        radius = 384 * 65536;
    path.Radius = radius > INT32_MAX ? INT32_MAX : static_cast<int32_t>(radius);
}
