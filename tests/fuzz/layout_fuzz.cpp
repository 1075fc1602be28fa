// Feeds arbitrary bytes to the layout-file reader as a whole file image (adding every record
// to a world at venue TA, so the old scale is tried too), and the same bytes as a layout
// block packet and an object packet; the layout's limits must hold afterwards.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/datafile.h"
#include "track/entity.h"
#include "track/layout.h"
#include "track/objectdef.h"
#include "track/world.h"
#include "track/worldmesh.h"

namespace {

World* MakeWorld()
{
    auto* w = new World;
    w->Entities = new WorldEntity*[MAX_WORLD_ENTITIES]();
    std::strcpy(w->VenueCode, "TA");
    return w;
}

void CheckLimits(const World& w)
{
    if (w.AddedObjectCount < 0 || w.AddedObjectCount > LAYOUT_MAX_ADDED ||
        w.EntityCount != w.AddedObjectCount || ControlCount < 0 ||
        ControlCount > LAYOUT_MAX_CONTROL || GateCount < 0 || GateCount > 4)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World* world = MakeWorld();
    static ObjectDef defs[2];
    defs[0].ObjByte1 = 1;
    WorldObjectDefs = defs;
    WorldObjectDefCount = 2;
    TrackWorld = world;
    // Half the inputs probe the (empty) ground, half stand every object where it says.
    LayoutHooks.CollisionOff = (size & 1) ? +[] { return 1; } : nullptr;

    DataFile f;
    int version = 0;
    SetMemoryImage(f, data, size, &version);
    std::string error;
    ReadLayout(f, version, 1, 1, &error);
    CheckLimits(*world);
    RouteCheck(0);

    uint8_t block[LAYOUT_BLOCK_PACKET_BYTES] = {};
    std::memcpy(block, data, size < sizeof block ? size : sizeof block);
    block[0] = 46;
    ReceiveLayoutBlock(block, size > 1 ? data[1] & 1 : 0);
    CheckLimits(*world);
    uint8_t obj[LAYOUT_OBJ_PACKET_BYTES] = {};
    std::memcpy(obj, data, size < sizeof obj ? size : sizeof obj);
    obj[0] = 45;
    ReceiveObjectPacket(obj, 0);
    CheckLimits(*world);

    ClearLayout();
    if (world->EntityCount != 0 || ControlCount != 0)
        __builtin_trap();
    return 0;
}
