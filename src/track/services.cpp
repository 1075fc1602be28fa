// Start objects, start positions and slots, pit and camera zones, trackside cameras.
#include "track/services.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/detmath.h"
#include "core/strings.h"
#include "model/objectmodel.h"
#include "track/instance.h"
#include "track/layout.h"
#include "track/material.h"
#include "track/meshentity.h"
#include "track/modelobject.h"
#include "track/objectdef.h"
#include "track/pathfollow.h"
#include "track/smallentities.h"
#include "track/world.h"
#include "track/worldload.h"

// Turns the loaded world's entities into the lists the race uses: start lights, positions, slots,
// pit and camera zones, and pit objects. ReadStartObjects rebuilds all of them in TrackWorld, and
// the query functions below then read them, so they give meaningful answers only after it has run.
// The lists hold plain pointers into the world's entity array and own nothing; they must be
// cleared before those entities go away. The order inside a rebuild matters, because pit objects
// are found through the pit circle and measured from the start grid. The trackside camera
// functions work directly from the world's camera triangles and entities instead.
WorldRenderTable WorldRender;
WorldServiceHookTable WorldServiceHooks;

namespace {

constexpr float kThirtyDegrees = 0.5235988f;

// Takes 64 bits so that callers can pass the difference of two 16.16 coordinates, which may not
// fit in 32 bits. For example, 98304 gives 1.5.
float Metres(int64_t fx)
{
    return static_cast<float>(fx) / 65536.0f;
}

// Starts as the single point 0,0, so a default box that is only grown keeps the origin inside it.
// Where that is unwanted, the first point has to be assigned, as SetGridGeometry does for path
// nodes.
struct Box {
    int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
    void Grow(int32_t x0, int32_t x1, int32_t y0, int32_t y1)
    {
        minX = std::min(minX, x0);
        maxX = std::max(maxX, x1);
        minY = std::min(minY, y0);
        maxY = std::max(maxY, y1);
    }
};

// Keeps the list sorted by insertion. FindPitZone returns the first zone that holds a point, so
// where zones overlap the widest wins. Once the list is full, later zones are dropped, however
// wide they are.
void AddPitZone(World& w, ZoneEntity* zone)
{
    if (w.PitZoneCount >= MAX_PIT_ZONES)
        return;
    // Descending half width; a zone goes before the first listed one not wider than itself.
    int at = 0;
    while (at < w.PitZoneCount && w.PitZones[at]->HalfWidth > zone->HalfWidth)
        ++at;
    // Shifts from the end downwards so that no entry is overwritten before it has been copied.
    // With half widths 8 and 5 listed, a new 5 lands at index 1 and the old 5 moves to index 2.
    for (int i = w.PitZoneCount; i > at; --i)
        w.PitZones[i] = w.PitZones[i - 1];
    w.PitZones[at] = zone;
    ++w.PitZoneCount;
}

// Ties a camera zone to the path near its camera point, using a temporary follower. A zone whose
// point finds no path node is not listed and stays without ZONE_PLACED.
void PlaceCameraZone(World& w, ZoneEntity* zone)
{
    if (w.CameraZoneCount >= MAX_CAMERA_ZONES)
        return;
    std::unique_ptr<PathFollower, void (*)(PathFollower*)> follower(NewPathFollower(),
                                                                    DeletePathFollower);
    int node = FollowerFind(follower.get(), zone->CameraPoint, 1);
    if (node < 0)
        return;
    w.CameraZones[w.CameraZoneCount++] = zone;
    zone->ZoneFlags |= ZONE_PLACED;
    // The plane belongs to the follower's state, and the follower is deleted on return, so the
    // zone keeps its own copy of the bytes.
    std::memcpy(zone->Visibility, follower->Planes[0], ZONE_PLANE_BYTES);
    const PathNode& n = follower->FollowPath->Nodes[node];
    float lateral = FollowerLateral(follower.get(), node, zone->CameraPoint);
    float width = n.Right - n.Left;
    int lane = 0;
    // Splits the path's width at this node into eight lanes, 0 at the left edge. With Left -6,
    // Right 6 and lateral 3, f is 9 * 8 / 12 = 6, so lane 6. Points beyond an edge take the
    // outermost lane, and a path without width gives lane 0, which also avoids the division.
    if (width > 0.0f) {
        float f = (lateral - n.Left) * 8.0f / width;
        lane = f >= 8.0f ? 7 : f <= 0.0f ? 0 : static_cast<int>(f);
    }
    zone->LaneIndex = std::clamp(lane, 0, 7);
}

// Builds one circle around all pit zones so that FindPitZone can reject distant points cheaply. It
// must be recomputed whenever the zone list changes, or points in a new zone could be rejected.
void ComputePitCircle(World& w)
{
    w.PitCentreX = w.PitCentreY = 0;
    w.PitRadiusSq = 0.0f;
    if (w.PitZoneCount == 0)
        return;
    int64_t cx = 0, cy = 0;
    for (int i = 0; i < w.PitZoneCount; ++i) {
        // Dividing before adding loses less than one 16.16 unit per zone. This does no harm, as
        // the radius below is measured from this same rounded centre.
        cx += w.PitZones[i]->X / w.PitZoneCount;
        cy += w.PitZones[i]->Y / w.PitZoneCount;
    }
    w.PitCentreX = static_cast<int32_t>(cx);
    w.PitCentreY = static_cast<int32_t>(cy);
    float largest = 0.0f;
    for (int i = 0; i < w.PitZoneCount; ++i) {
        const ZoneEntity& z = *w.PitZones[i];
        float dx = Metres(static_cast<int64_t>(z.X) - cx);
        float dy = Metres(static_cast<int64_t>(z.Y) - cy);
        // Distance to the zone's centre plus its half diagonal, so the circle covers the zone at
        // any heading. A zone 30 m away with half sizes 4 and 3 reaches 30 + 5 = 35, stored
        // squared as 1225.
        float reach = std::sqrt(dx * dx + dy * dy) +
                      std::sqrt(z.HalfLength * z.HalfLength + z.HalfWidth * z.HalfWidth);
        largest = std::max(largest, reach * reach);
    }
    w.PitRadiusSq = largest;
}

// Lists the model objects standing in a pit zone, furthest along the start grid's heading first.
// It relies on FindPitZone, so ComputePitCircle must have run. When the list is full the scan
// stops, so entity order decides which objects are kept, not distance.
void ListPitObjects(World& w)
{
    int32_t gx = 0, gy = 0;
    float s = 0.0f, c = 1.0f;
    // Without a start grid the keys are measured from the origin, heading 0.
    if (w.StartGrid) {
        gx = w.StartGrid->X;
        gy = w.StartGrid->Y;
        DetSinCos(w.StartGrid->Heading, s, c);
    }
    float keys[MAX_PIT_OBJECTS];
    for (int i = 0; i < w.EntityCount && w.PitObjectCount < MAX_PIT_OBJECTS; ++i) {
        WorldEntity* e = w.Entities[i];
        if (!e || e->TypeId() != ENT_MODEL)
            continue;
        auto* obj = static_cast<ModelObject*>(e);
        const ObjectDef* def = obj->Def();
        if (!def || !def->ObjByte3 || !FindPitZone(obj->X, obj->Y))
            continue;
        // Projects the offset from the grid onto its heading direction (-sin, cos). At heading 0
        // the key is simply how many metres further along y the object stands.
        float key = Metres(static_cast<int64_t>(obj->X) - gx) * -s +
                    Metres(static_cast<int64_t>(obj->Y) - gy) * c;
        int at = 0;
        while (at < w.PitObjectCount && keys[at] > key)
            ++at;
        // The keys move together with the objects; if the two arrays fell out of step, the next
        // insertion would compare against the wrong object.
        for (int k = w.PitObjectCount; k > at; --k) {
            w.PitObjects[k] = w.PitObjects[k - 1];
            keys[k] = keys[k - 1];
        }
        w.PitObjects[at] = obj;
        keys[at] = key;
        ++w.PitObjectCount;
    }
}

// Chooses the area covered by the cell grid: the ground's bounds, cut down to the surroundings of
// the lit path when a configuration has one. Without such a path it also clears the four path
// pointers, so later code must expect them to be null.
void SetGridGeometry(World& w, const Box& ground)
{
    Box box = ground;
    Path* lit = w.LitPath;
    if (w.Config != 0 && lit && lit->NodeCount > 0) {
        Box nodes;
        bool first = true;
        for (int i = 0; i < lit->NodeCount; ++i) {
            const PathNode& n = lit->Nodes[i];
            // Takes a point 20 m outside each edge of the path. The sideways direction is (DirY,
            // -DirX): for a node heading along +y, an across value of 26 lies 26 m towards +x.
            for (float across : {n.Left - 20.0f, n.Right + 20.0f}) {
                int32_t x = FxWrapAdd(n.Pos.x, FxFromFloat(across * n.DirY));
                int32_t y = FxWrapAdd(n.Pos.y, FxFromFloat(-across * n.DirX));
                if (first) {
                    nodes = {x, x, y, y};
                    first = false;
                } else {
                    nodes.Grow(x, x, y, y);
                }
            }
        }
        // Keeps only the overlap of both boxes. If they do not overlap, a side comes out negative
        // and the minimum cell size below takes over.
        box.minX = std::max(ground.minX, nodes.minX);
        box.maxX = std::min(ground.maxX, nodes.maxX);
        box.minY = std::max(ground.minY, nodes.minY);
        box.maxY = std::min(ground.maxY, nodes.maxY);
    } else {
        w.SelectedPath = w.LitPath = w.KnowledgePath = w.TimingPath = nullptr;
    }
    // Cells are at least 10 m on a side, so on a small world the grid extends past the box. The
    // far edges are therefore worked out from the final cell size and not taken from the box.
    const int64_t least = 10 * 65536;
    int64_t cellW = (static_cast<int64_t>(box.maxX) - box.minX) / GRID_CELLS;
    int64_t cellH = (static_cast<int64_t>(box.maxY) - box.minY) / GRID_CELLS;
    w.GridX0 = box.minX;
    w.GridY0 = box.minY;
    w.CellW = static_cast<int32_t>(std::max(cellW, least));
    w.CellH = static_cast<int32_t>(std::max(cellH, least));
    w.GridX1 = static_cast<int32_t>(w.GridX0 + static_cast<int64_t>(GRID_CELLS) * w.CellW);
    w.GridY1 = static_cast<int32_t>(w.GridY0 + static_cast<int64_t>(GRID_CELLS) * w.CellH);
}

// Which start light a model material shows: 0-2 red, 3 green, -1 none.
int StartLightOfMaterial(const char* name)
{
    static const char* const kNames[4] = {"l_red1", "l_red2", "l_red3", "l_green"};
    for (int i = 0; i < 4; ++i)
        if (EqualNoCase(name, kNames[i]))
            return i;
    return -1;
}

// Collects, for each of the four lights, the colour words of the lamp parts, so that switching a
// light can write straight into the renderer's data. The stored pointers are borrowed from the
// renderer. Without graphics no colour word is available and nothing is bound.
void BindStartLightMaterials(World& w, ObjectDef& def)
{
    if (!def.Model)
        return;
    bool seen[4] = {false, false, false, false};
    // The lamps are the model's parts named after the lights: their colour word is what the
    // level built from the model shows.
    for (ModelPart& m : def.Model->parts) {
        int light = StartLightOfMaterial(m.name);
        if (light < 0)
            continue;
        uint8_t* colour = WorldRender.MaterialColour ? WorldRender.MaterialColour(m) : nullptr;
        if (!colour)
            continue;
        StartLight& sl = w.StartLights[light];
        // The first part found for a light supplies its off colour; further parts only add
        // targets. Dimming has to come before the copy, or the bright colour would be saved as the
        // off colour. A first green part of 30, 200, 30 becomes 20, 50, 20, with the fourth byte
        // left alone.
        if (!seen[light]) {
            seen[light] = true;
            // A bright unlit lamp would read as lit: dim it in place first.
            if (light == 0 && colour[0] > 96) {
                colour[0] = 50;
                colour[1] = 20;
                colour[2] = 20;
            } else if (light == 3 && colour[1] > 96) {
                colour[0] = 20;
                colour[1] = 50;
                colour[2] = 20;
            }
            std::memcpy(sl.OffColour, colour, 4);
        }
        // Uses the first free target; when all are taken, the part is left out and keeps its own
        // colour.
        for (uint8_t*& slot : sl.Targets)
            if (!slot) {
                slot = colour;
                break;
            }
    }
}

}  // namespace

void ClearStartObjects(World& w)
{
    // StartLightDef has three states: -1 means no start light has been seen yet, 0 or more is the
    // definition in use, and -2 means start lights were given up for this scan.
    w.StartLightDef = -1;
    std::fill(std::begin(w.StartLightObjects), std::end(w.StartLightObjects), nullptr);
    w.StartLightObjectCount = 0;
    std::fill(std::begin(w.PitZones), std::end(w.PitZones), nullptr);
    w.PitZoneCount = 0;
    std::fill(std::begin(w.CameraZones), std::end(w.CameraZones), nullptr);
    w.CameraZoneCount = 0;
    w.StartGrid = nullptr;
    std::fill(std::begin(w.StartPositions), std::end(w.StartPositions), nullptr);
    w.StartPositionCount = 0;
    std::fill(std::begin(w.Slots), std::end(w.Slots), nullptr);
    w.SlotCount = 0;
    std::fill(std::begin(w.PitObjects), std::end(w.PitObjects), nullptr);
    w.PitObjectCount = 0;
}

void ClassifyModelObject(ModelObject* obj)
{
    World* w = TrackWorld;
    if (!w || !obj)
        return;
    // Start lights are handled first and return, so an object with this flag is not listed as a
    // position or slot as well.
    if (obj->ModelFlags & MODEL_FLAG_START_LIGHT) {
        ObjectDef* def = obj->Def();
        if (!def)
            return;
        if (w->StartLightDef == -2)
            return;
        // All start lights must share one definition, because the lamp colours are bound per
        // definition and only once. A second definition, or more objects than fit, sets -2, which
        // holds until ClearStartObjects. Objects listed before that stay in the list.
        if ((w->StartLightDef >= 0 && w->StartLightDef != obj->DefIndex) ||
            w->StartLightObjectCount >= MAX_START_LIGHT_OBJECTS) {
            w->StartLightDef = -2;
            return;
        }
        if (w->StartLightDef == -1) {
            w->StartLightDef = obj->DefIndex;
            BindStartLightMaterials(*w, *def);
        }
        w->StartLightObjects[w->StartLightObjectCount++] = obj;
        return;
    }
    if (!(obj->ModelFlags & MODEL_FLAG_START_MARK))
        return;
    // Position numbers count from 1 while the arrays count from 0. When two objects carry the same
    // number, the first in entity order keeps it and the count does not change.
    int n = obj->PositionNumber;
    if (n < 1 || n > MAX_START_POSITIONS)
        return;
    if (obj->ModelFlags & MODEL_FLAG_SLOT) {
        if (w->Slots[n - 1])
            return;
        w->Slots[n - 1] = obj;
        ++w->SlotCount;
        // At this venue slots keep the heading they were placed with: GetSlotPosition sees the
        // flag and skips turning the car towards the path.
        if (EqualNoCase(AdVenueCode, "TD"))
            obj->ModelFlags |= MODEL_FLAG_OWN_HEADING;
    } else {
        if (w->StartPositions[n - 1])
            return;
        w->StartPositions[n - 1] = obj;
        ++w->StartPositionCount;
    }
}

// Goes through the entities once to fill the lists, then derives the values that need the complete
// lists. It may be run again on the same world, since everything it adds to is cleared first.
void ReadStartObjects()
{
    World* w = TrackWorld;
    if (!w)
        return;
    const int32_t configBit = WorldConfigBit();
    // Must come before SelectedPath is read below, as binding the configuration can change the
    // world's paths.
    if (w->Config != 0)
        WorldBindConfig(*w);
    ClearStartObjects(*w);
    const Path* follow = w->SelectedPath;
    const bool pathHasNodes = follow && follow->NodeCount > 0;
    Box ground;
    for (int i = 0; i < w->EntityCount; ++i) {
        WorldEntity* e = w->Entities[i];
        if (!e)
            continue;
        // Ground counts towards the bounds whatever its configuration, so this test stands before
        // the mask check.
        if (e->IsGround())
            ground.Grow(e->MinX, e->MaxX, e->MinY, e->MaxY);
        if (w->Config == 0 || !(e->ConfigMask & configBit))
            continue;
        switch (e->TypeId()) {
        case ENT_MODEL: ClassifyModelObject(static_cast<ModelObject*>(e)); break;
        case ENT_ZONE:
            if (pathHasNodes) {
                auto* zone = static_cast<ZoneEntity*>(e);
                // The flag may remain from an earlier scan with another configuration;
                // PlaceCameraZone sets it again only if the zone finds its place on the current
                // path.
                zone->ZoneFlags &= ~ZONE_PLACED;
                if (zone->PitSpeed)
                    AddPitZone(*w, zone);
                if (zone->ZoneFlags & ZONE_CAMERA)
                    PlaceCameraZone(*w, zone);
            }
            break;
        case ENT_GRID:
            if (!w->StartGrid)
                w->StartGrid = static_cast<StartGridEntity*>(e);
            break;
        default: break;
        }
    }
    FxVector pos;
    float heading = 0.0f;
    // Passes ignoreRoute 1 so that the start rotation comes from the world's own first position
    // and not from a layout route.
    GetStartPosition(pos, heading, 0, 1);
    MatrixRotationZ(w->StartRotation, heading);
    // ListPitObjects tests points against this circle, so swapping these two calls would filter
    // objects with an outdated one.
    ComputePitCircle(*w);
    ListPitObjects(*w);
    w->WorldCentreX = static_cast<int32_t>((static_cast<int64_t>(ground.minX) + ground.maxX) / 2);
    w->WorldCentreY = static_cast<int32_t>((static_cast<int64_t>(ground.minY) + ground.maxY) / 2);
    // The largest distance from the origin along either axis. The work is done in 64 bits because
    // negating the lowest 32-bit value gives 2147483648, one more than fits; the result is then
    // capped.
    int64_t extent = 0;
    for (int64_t v : {static_cast<int64_t>(ground.minX), static_cast<int64_t>(ground.maxX),
                      static_cast<int64_t>(ground.minY), static_cast<int64_t>(ground.maxY)})
        extent = std::max(extent, v < 0 ? -v : v);
    w->WorldExtent = static_cast<int32_t>(std::min<int64_t>(extent, INT32_MAX));
    SetGridGeometry(*w, ground);
    // The three red lamps share the colours of the first, replacing the off colours that binding
    // took from their own parts.
    for (int i = 1; i <= 2; ++i) {
        std::memcpy(w->StartLights[i].OffColour, w->StartLights[0].OffColour, 4);
        std::memcpy(w->StartLights[i].OnColour, w->StartLights[0].OnColour, 4);
    }
    WorldUpdateLights(*w);
}

// The lights and objects are reset before the scan, so that ReadStartObjects classifies objects in
// their reset state. A nonzero recount also renews the checkpoint count and is passed on to the
// object reset.
void ReloadStartObjects(int recount)
{
    World* w = TrackWorld;
    if (!w)
        return;
    WorldResetLights(*w);
    if (recount)
        SetWorldCheckpointCount(*w);
    WorldResetObjects(*w, recount);
    ReadStartObjects();
}

int PitSpeedLimit()
{
    World* w = TrackWorld;
    int lowest = 255;
    // Only zones with a nonzero pit speed are put in the list, so a zone without a limit cannot
    // pull the result down to 0.
    if (w)
        for (int i = 0; i < w->PitZoneCount; ++i)
            lowest = std::min<int>(lowest, w->PitZones[i]->PitSpeed);
    return lowest;
}

int StartPositionCount()
{
    World* w = TrackWorld;
    if (!w)
        return 1;
    if (w->StartGrid)
        return GridPositionCount(*w->StartGrid);
    // At least 1 is reported even when no start position is marked, so callers have a position to
    // ask for; GetStartPosition then answers with the origin.
    return std::clamp(w->StartPositionCount, 1, MAX_START_POSITIONS);
}

// Sources are tried in order: the layout route, the start grid, then the marked start positions.
// An index that none of them covers gives the origin with heading 0. Outside the route branch
// worldPos is left untouched, so the caller has to set it beforehand.
void GetStartPosition(FxVector& pos, float& heading, int index, int ignoreRoute, FxVector* worldPos)
{
    pos = {0, 0, 0};
    heading = 0.0f;
    World* w = TrackWorld;
    if (!w)
        return;
    if (AutocrossActive && !ignoreRoute && WorldServiceHooks.RouteStart) {
        bool joining = WorldServiceHooks.PlacingJoiningCar && WorldServiceHooks.PlacingJoiningCar();
        // With a route, cars after the first stand in their slots, unless a joining car is being
        // placed, which gets the route's start. GetSlotPosition falls back to this function with
        // ignoreRoute 1, so the two cannot call each other endlessly.
        if (index > 0 && !joining) {
            GetSlotPosition(pos, heading, index, nullptr, 1);
            if (worldPos)
                *worldPos = pos;
            return;
        }
        if (WorldServiceHooks.RouteStart(index, pos, heading)) {
            if (worldPos) {
                float ignored;
                GetStartPosition(*worldPos, ignored, index, 1);
            }
            return;
        }
    }
    // A grid replaces the marked positions entirely: an index beyond its columns times rows does
    // not fall through to them.
    if (w->StartGrid) {
        if (index >= 0 && index < w->StartGrid->Columns * w->StartGrid->Rows)
            GridPosition(*w->StartGrid, index, pos, heading);
        return;
    }
    if (index >= 0 && index < MAX_START_POSITIONS && w->StartPositions[index]) {
        const ModelObject& start = *w->StartPositions[index];
        pos = {start.X, start.Y, 0};
        heading = start.Heading;
    }
}

// Falls back to the start position when the index has no slot. The heading is turned whenever a
// follower and a timing path exist; noFollow only prevents the follower from being moved, and its
// current node is then used.
void GetSlotPosition(FxVector& pos, float& heading, int index, PathFollower* follower, int noFollow,
                     int* placed)
{
    World* w = TrackWorld;
    const bool follow = w && follower && w->TimingPath && !noFollow;
    ModelObject* slot = w && index >= 0 && index < MAX_START_POSITIONS ? w->Slots[index] : nullptr;
    if (!slot) {
        GetStartPosition(pos, heading, index, 1);
        if (follow) {
            FollowerIsLost(follower, pos);
            if (placed)
                *placed = 1;
        }
        return;
    }
    pos = {slot->X, slot->Y, 0};
    heading = slot->Heading;
    if (!follower || !w->TimingPath)
        return;
    if (follow) {
        FollowerIsLost(follower, pos);
        if (placed)
            *placed = 1;
    }
    int node = FollowerNode(follower);
    if (node < 0 || !follower->FollowPath || (slot->ModelFlags & MODEL_FLAG_OWN_HEADING))
        return;
    const PathNode& n = follower->FollowPath->Nodes[node];
    // Headings point along (-sin, cos), hence the swapped arguments. A path along +y gives 0. A
    // slot to its right has a positive lateral and gets +30 degrees, direction (-0.5, 0.87), which
    // leads back towards the path.
    float h = DetAtan2(-n.DirX, n.DirY);
    heading = FollowerLateral(follower, node, pos) > 0.0f ? h + kThirtyDegrees : h - kThirtyDegrees;
}

ZoneEntity* FindPitZone(int32_t x, int32_t y)
{
    World* w = TrackWorld;
    if (!w || w->PitZoneCount == 0)
        return nullptr;
    float dx = Metres(static_cast<int64_t>(x) - w->PitCentreX);
    float dy = Metres(static_cast<int64_t>(y) - w->PitCentreY);
    // Cheap rejection for the many points far from the pits; squared lengths are compared, so no
    // root is needed.
    if (dx * dx + dy * dy > w->PitRadiusSq)
        return nullptr;
    for (int i = 0; i < w->PitZoneCount; ++i)
        if (ZoneContains(*w->PitZones[i], x, y))
            return w->PitZones[i];
    return nullptr;
}

ZoneEntity* FindCameraZone(int32_t x, int32_t y)
{
    World* w = TrackWorld;
    if (!w)
        return nullptr;
    for (int i = 0; i < w->CameraZoneCount; ++i)
        if (ZoneContains(*w->CameraZones[i], x, y))
            return w->CameraZones[i];
    return nullptr;
}

// Looks among the camera triangles below the point, picks the highest that contains it in plan
// view, and returns its camera. This lets a bridge and the road beneath it have different cameras.
// At equal height the earlier triangle wins.
int FindCameraForPoint(const FxVector& pos)
{
    World* w = TrackWorld;
    if (!w)
        return -1;
    const float z = Metres(pos.z);
    const int points = std::clamp(w->CameraPointCount, 0, MAX_CAMERA_POINTS);
    const int triangles = std::clamp(w->CameraTriangleCount, 0, MAX_CAMERA_TRIANGLES);
    int best = -1;
    float bestHeight = 0.0f;
    for (int t = 0; t < triangles; ++t) {
        const CameraTriangle& tri = w->CameraTriangles[t];
        if (!(tri.Height < z))
            continue;
        const int corners[3] = {tri.C, tri.A, tri.B};  // edges c-a, a-b, b-c
        bool valid = true;
        // The corner numbers come from the world's data and are used as array indexes below, so a
        // triangle with one out of range is skipped.
        for (int k : corners)
            valid = valid && k >= 0 && k < points;
        if (!valid)
            continue;
        bool inside = true;
        for (int e = 0; e < 3 && inside; ++e) {
            const CameraPoint& s = w->CameraPoints[corners[e]];
            const CameraPoint& r = w->CameraPoints[corners[(e + 1) % 3]];
            // Positive means the point lies right of the edge and so outside, which requires
            // corners A, B, C to run counter-clockwise. For an edge from (0,0) to (10,0) and point
            // (5,2) it is 0 - 20 = -20, inside. Points on an edge count as inside. Doubles are
            // used because the products can exceed 64-bit integers.
            double cross = (static_cast<double>(pos.x) - s.X) * (static_cast<double>(r.Y) - s.Y) -
                           (static_cast<double>(pos.y) - s.Y) * (static_cast<double>(r.X) - s.X);
            if (cross > 0.0)
                inside = false;
        }
        if (inside && (best < 0 || tri.Height > bestHeight)) {
            best = t;
            bestHeight = tri.Height;
        }
    }
    return best < 0 ? -1 : w->CameraTriangles[best].Camera;
}

// Flag bit 0 selects a camera with a fixed direction; the others turn to the target. An index that
// is no camera entity leaves both view and zoom as they were, so callers should fill them first.
void SetCameraFromEntity(const FxVector& target, int cameraIndex, CameraAim& view, float* zoom)
{
    World* w = TrackWorld;
    if (!w || cameraIndex < 0 || cameraIndex >= w->EntityCount || !w->Entities[cameraIndex] ||
        w->Entities[cameraIndex]->TypeId() != ENT_CAMERA)
        return;
    const auto& cam = static_cast<const CameraEntity&>(*w->Entities[cameraIndex]);
    float z = cam.Zoom;
    const FxVector camPos = {cam.X, cam.Y, FxFromFloat(cam.Height)};
    if (ObjFlagBit0(cam)) {
        // Converts radians to 65536 units per turn, as 65536 / 2 pi is about 10430; a quarter turn
        // of 1.5708 becomes 16383. The axis is negated to agree with the aimed case, where it runs
        // from the target back to the camera.
        FxMatrix m;
        FxHeadingPitch(m, static_cast<int32_t>(cam.Heading * 10430.0f),
                       static_cast<int32_t>(cam.Pitch * 10430.0f));
        FxVector axis;
        FxMatrixApply(m, ReferenceAxisY, axis);
        view.Axis = {-axis.x, -axis.y, -axis.z};
        view.Position = camPos;
        if (zoom)
            *zoom = z;
        return;
    }
    const int64_t dx = static_cast<int64_t>(camPos.x) - target.x;
    const int64_t dy = static_cast<int64_t>(camPos.y) - target.y;
    const int64_t dz = static_cast<int64_t>(camPos.z) - target.z;
    const double length = std::sqrt(static_cast<double>(dx * dx) + static_cast<double>(dy * dy) +
                                    static_cast<double>(dz * dz));
    const double flat = std::sqrt(static_cast<double>(dx * dx) + static_cast<double>(dy * dy));
    const float d = static_cast<float>(length / 65536.0);
    const bool bit1 = ObjFlagBit1(cam), bit2 = ObjFlagBit2(cam);
    // Zoom blends linearly between the two distances. With 1.0 at 10 m and 3.0 at 50 m, a target
    // at 30 m gets 2.0. If both distances are equal, one of the first two branches applies and the
    // division is not reached.
    if (bit2 && !bit1) {
        if (d < cam.NearDistance)
            z = cam.NearZoom;
        else if (d >= cam.FarDistance)
            z = cam.Zoom;
        else
            z = cam.NearZoom + (cam.Zoom - cam.NearZoom) * (d - cam.NearDistance) /
                                   (cam.FarDistance - cam.NearDistance);
    }
    // The view is kept when the camera is almost straight above or below the target, at 16 times
    // the flat distance or more, or within 256 units (1/256 m) of it. The axis would be unstable
    // there, and a zero length would divide by zero. Only the zoom is handed out.
    const int64_t steep = (dz < 0 ? -dz : dz) / 16;
    if (static_cast<double>(steep) >= flat || length <= 256.0) {
        if (zoom)
            *zoom = z;
        return;
    }
    view.Position = camPos;
    view.Axis = {static_cast<int32_t>(std::lround(static_cast<double>(dx) * 65536.0 / length)),
                 static_cast<int32_t>(std::lround(static_cast<double>(dy) * 65536.0 / length)),
                 static_cast<int32_t>(std::lround(static_cast<double>(dz) * 65536.0 / length))};
    // Without bits 1 and 2 the zoom falls with distance, equals the camera's own at 15 m and is
    // capped at 6. A Zoom of 1.5 gives 0.75 at 30 m, and at 3 m 7.5 is cut to 6. The check above
    // guarantees that d is not zero.
    if (!bit1 && !bit2)
        z = std::min(cam.Zoom * 15.0f / d, 6.0f);
    if (zoom)
        *zoom = z;
}

void FreeEntityMeshes()
{
    World* w = TrackWorld;
    if (!w)
        return;
    for (int i = 0; i < w->EntityCount; ++i) {
        WorldEntity* e = w->Entities[i];
        if (!e)
            continue;
        // HasMesh is what makes the cast to MeshEntity valid. Object instances are a different
        // class with their own release, so they are recognised by type instead.
        if (e->HasMesh())
            FreeLodInstance(static_cast<MeshEntity&>(*e));
        else if (e->TypeId() == ENT_INSTANCE)
            static_cast<ObjectInstance*>(e)->FreeModel();
    }
}
