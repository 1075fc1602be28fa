/*
 * Turns 8-byte layout records into world entities or control-list entries and back, and carries
 * them through layout files and game packets. A loaded file and a received block both end in
 * AddObject, while saving packs the live objects again, so PackObject and AddObject have to agree
 * on what a record means. Added entities occupy the tail of the world's entity array, and control
 * entries live in a list of their own. The route is never stored: RouteCheck derives it from the
 * start and gate entities, so a caller that adds records without the live argument has to run it
 * afterwards. A host sends one file at a time, block by block, with its progress held in Send.
 */
#include "track/layout.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/byteorder.h"
#include "core/datafile.h"
#include "core/detmath.h"
#include "core/messages.h"
#include "core/strings.h"
#include "physics/physobj.h"
#include "track/entity.h"
#include "track/modelobject.h"
#include "track/objectdef.h"
#include "track/objectgrid.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldmesh.h"

int ControlCount = 0;
ControlEntry ControlList[LAYOUT_MAX_CONTROL];
int AutocrossActive = 0;
FxVector RouteStartPos = {0, 0, 0};
float RouteStartHeading = 0.0f;
int GateCount = 0;
// Slot 0 is the finish and slots 1 to 3 are the checkpoints. Four slots are enough because the
// kind is a two-bit field.
RouteGate RouteGates[4];
int StopFinish = 0;
char LayoutName[LAYOUT_NAME_SIZE] = {};
int LayoutNameKnown = 0;
char LayoutFolder[16] = "layout";
// Set only around a loop of ReadObject calls and put back to 0 after it; left at 1 it would shrink
// the records of the next file too.
int LayoutOldScale = 0;
LayoutHookTable LayoutHooks;

namespace {

constexpr float kPi = 3.14159265358979f;
// Layouts saved before the venue TA was rescaled hold its positions 1 / 0.927 too far out.
constexpr float kOldScale = 0.927f;

// The one file being sent. StopLayoutSend resets open and left but keeps laps, because
// ReceiveLayoutBlock still needs the lap count after the last block has closed the file.
struct SendState {
    DataFile file;
    bool open = false;
    int left = 0;
    int laps = 1;
    int oldScale = 0;
};
SendState Send;

void Queue(const uint8_t* bytes, int length)
{
    if (LayoutHooks.Queue)
        LayoutHooks.Queue(bytes, length);
}

void Flush(int force)
{
    if (LayoutHooks.SendBundle)
        LayoutHooks.SendBundle(force);
}

void Refusal()
{
    if (LayoutHooks.RefusalSample)
        LayoutHooks.RefusalSample();
}

// Bits 2 to 5 hold the width in metres. Flags 0x95, for example, is the mark bit, width 5 and kind
// 1.
int Width(const LayoutObject& o)
{
    return (o.Flags >> 2) & 15;
}

// Without the mark bit a control entry is a route point, and its Heading byte is then its number
// in the sequence, not an angle.
bool IsRoutePoint(const LayoutObject& o)
{
    return o.Index == LAYOUT_CONTROL_INDEX && !(o.Flags & LAYOUT_FLAG_MARK);
}

// Inverse of the packing in PackObject: byte 0 gives -pi, 128 gives 0 and 255 falls one step short
// of pi.
float HeadingOf(uint8_t byte)
{
    return float(byte) * (2.0f * kPi / 256.0f) - kPi;
}

bool OldScaleFor(int flags)
{
    const World* w = TrackWorld;
    return !(flags & 1) && w && std::strcmp(w->VenueCode, "TA") == 0;
}

// Serves X and Y as well as Zbyte. The factor is below 1, so the result fits the type the value
// came from; 1600 (100 m) becomes 1483.
int ScaledByte(int v)
{
    return RoundToInt(float(v) * kOldScale);
}

// The cast holds only for indices from FirstAdded up, where AddObject has put model objects.
ModelObject* AddedAt(World& w, int i)
{
    return static_cast<ModelObject*>(w.Entities[i]);
}

// Added objects are the last AddedObjectCount entries: with 700 entities of which 40 are added,
// the first one is at 660. Both counts have to change together or this boundary slips.
int FirstAdded(const World& w)
{
    const int first = w.EntityCount - w.AddedObjectCount;
    return first < 0 ? 0 : first;
}

// A ground-probe record under the point: 1 with the hit.
int ProbeGround(const FxVector& pos, const FxVector& vector, ContactProbe& hit)
{
    // Cleared on each call so that a second probe does not start with values left by the first.
    hit = ContactProbe{};
    return TestObjectsAt(pos, vector, hit);
}

void PrintPair(const char* a, const char* b, int colour)
{
    char text[128];
    std::snprintf(text, sizeof text, "%s %s", a, b);
    AddMessage(text, colour);
}

// Four header bytes, with the action in the second, and then the record, which makes the 12 bytes
// of the packet.
void QueueObjectPacket(int action, const LayoutObject& o)
{
    uint8_t p[LAYOUT_OBJ_PACKET_BYTES] = {45, uint8_t(action), 0, 0};
    LayoutObjectToBytes(o, p + 4);
    Queue(p, LAYOUT_OBJ_PACKET_BYTES);
}

}  // namespace

void LayoutObjectFromBytes(const uint8_t* p, LayoutObject& out)
{
    out.X = GetLeI16(p);
    out.Y = GetLeI16(p + 2);
    out.Zbyte = int8_t(p[4]);
    out.Flags = p[5];
    out.Index = p[6];
    out.Heading = p[7];
}

void LayoutObjectToBytes(const LayoutObject& o, uint8_t* p)
{
    PutLe16(p, uint16_t(o.X));
    PutLe16(p + 2, uint16_t(o.Y));
    p[4] = uint8_t(o.Zbyte);
    p[5] = o.Flags;
    p[6] = o.Index;
    p[7] = o.Heading;
}

bool operator==(const LayoutObject& a, const LayoutObject& b)
{
    return a.X == b.X && a.Y == b.Y && a.Zbyte == b.Zbyte && a.Flags == b.Flags &&
           a.Index == b.Index && a.Heading == b.Heading;
}

// Strictly shorter than the field, so 31 characters at most, which leaves room for the terminator
// when the name is copied to LayoutName.
bool LayoutNameIsPlain(const char* name)
{
    return IsPlainFileName(name) && std::strlen(name) < size_t(LAYOUT_NAME_SIZE);
}

// The folder is checked as strictly as the name because both become part of the path.
bool LayoutFilePath(const char* name, std::string& path)
{
    path.clear();
    if (!LayoutNameIsPlain(name) || !LayoutNameIsPlain(LayoutFolder))
        return false;
    path = std::string("data/") + LayoutFolder + "/" + name + ".lyt";
    return true;
}

void LayoutListPath(const char* trackCode, std::string& out)
{
    out = std::string("data/") + LayoutFolder + "/" + (trackCode ? trackCode : "") + "_*.lyt";
}

// Works on a local record and copies it to out only at the end, so a refusal leaves the caller's
// record untouched.
bool PackObject(const ModelObject& obj, LayoutObject& out)
{
    LayoutObject o;
    // The shifts cut 16.16 values to 1/16 m and 1/4 m steps, rounding down. A height of 2.6 m is
    // 170394, which gives 10 and reads back as 2.5 m. The limits come to about 2048 m either way
    // in X and Y, and -32 m up to just under 32 m in height.
    const int32_t x = obj.X >> 12, y = obj.Y >> 12;
    const int32_t z = RoundToInt(obj.Height * 65536.0f) >> 14;
    if (x < -32768 || x > 32767 || y < -32768 || y > 32767 || z < -128 || z > 127)
        return false;
    o.X = int16_t(x);
    o.Y = int16_t(y);
    o.Zbyte = int8_t(z);
    // A start or gate has no object definition. Its width and kind travel in the low six bits of
    // Flags, and the mark bit keeps Flags nonzero, which is how AddObject recognises it.
    if (obj.ModelFlags & (MODEL_FLAG_START_MARK | MODEL_FLAG_LAYOUT)) {
        o.Flags = uint8_t(LAYOUT_FLAG_MARK | (obj.ModelByte2 & 0x3f));
        o.Index = 0;
    } else {
        // 255 marks a control-list entry, so a plain object can use definitions 0 to 254 only.
        if (obj.DefIndex < 0 || obj.DefIndex >= LAYOUT_CONTROL_INDEX)
            return false;
        o.Flags = 0;
        o.Index = uint8_t(obj.DefIndex);
    }
    // The mask folds a full turn back to the start: a heading of pi gives 256, stored as 0, the
    // same byte as -pi. A heading of 0 gives 128.
    o.Heading = uint8_t(RoundToInt((obj.Heading + kPi) * (256.0f / (2.0f * kPi))) & 255);
    out = o;
    return true;
}

void UnpackObjectPos(const LayoutObject& o, FxVector& pos, float& heading)
{
    // Adds 8192, half of a quarter-metre step, which puts z in the middle of the range that
    // PackObject cut to this Zbyte. The ground is not probed here.
    pos = {int32_t(o.X) * 4096, int32_t(o.Y) * 4096, int32_t(o.Zbyte) * 16384 + 8192};
    heading = HeadingOf(o.Heading);
}

int UnpackObject(const LayoutObject& o, FxVector& pos, float& height, float& heading, float& pitch,
                 float& roll)
{
    pos = {int32_t(o.X) * 4096, int32_t(o.Y) * 4096, int32_t(o.Zbyte) * 16384};
    height = float(o.Zbyte) * 0.25f;
    heading = HeadingOf(o.Heading);
    pitch = roll = 0.0f;
    // With collision off there is no probing: the record's height is taken as it is and the object
    // counts as standing on the ground.
    if (LayoutHooks.CollisionOff && LayoutHooks.CollisionOff())
        return 1;
    const FxVector low = {pos.x, pos.y, FxWrapSub(pos.z, 4 * 65536)};
    ContactProbe hit;
    // The 10 m vector is tried only when the 6 m one finds nothing.
    if (!ProbeGround(low, {0, 0, -6 * 65536}, hit) && !ProbeGround(low, {0, 0, -10 * 65536}, hit))
        return 0;
    height = float(hit.HitPos.z) / 65536.0f;
    float s, c;
    DetSinCos(heading, s, c);
    // Turns the ground normal into the object's own axes, nx across it and ny along its heading.
    // Level ground gives 0 for both, and so no pitch or roll.
    const float nx = hit.HitNormal.x * c + hit.HitNormal.y * s;
    const float ny = -hit.HitNormal.x * s + hit.HitNormal.y * c;
    // Rounding can carry a component slightly past 1, where the arcsine has no value.
    auto clamp1 = [](float v) { return v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v; };
    pitch = DetAsin(clamp1(-ny));
    roll = DetAsin(clamp1(nx));
    return 1;
}

// The start flag is tested first. A gate's two kind bits give 2 for the finish and 3 to 5 for
// checkpoints 1 to 3.
int ObjectKind(const ModelObject& obj)
{
    if (obj.ModelFlags & MODEL_FLAG_START_MARK)
        return 1;
    if (obj.ModelFlags & MODEL_FLAG_LAYOUT)
        return (obj.ModelByte2 & 3) + 2;
    return 0;
}

int LayoutHasKind(int kind)
{
    World* w = TrackWorld;
    if (!w)
        return 0;
    for (int i = FirstAdded(*w); i < w->EntityCount; ++i)
        if (ObjectKind(*AddedAt(*w, i)) == kind)
            return 1;
    return 0;
}

int LayoutHasStart()
{
    return LayoutHasKind(1);
}

// Counts route points only; markers share the list but are left out.
int ControlObjectCount()
{
    int n = 0;
    for (int i = 0; i < ControlCount; ++i)
        if (IsRoutePoint(ControlList[i].Record))
            ++n;
    return n;
}

// Builds collision shapes for obj just for this test and frees them before returning the result.
// Entities outside the current configuration, or without physics of their own, cannot block a
// placement. The search stops at the first overlap.
int ObjectsOverlap(ModelObject& obj)
{
    World* w = TrackWorld;
    if (!w)
        return 0;
    BuildObjectPhysics(&obj);
    if (!obj.Physics)
        return 0;
    const int32_t bit = WorldConfigBit();
    int overlap = 0;
    for (int i = 0; i < w->EntityCount && !overlap; ++i) {
        WorldEntity* e = w->Entities[i];
        if (!e || e == &obj || e->TypeId() != ENT_MODEL || !(e->ConfigMask & bit))
            continue;
        auto* other = static_cast<ModelObject*>(e);
        const ObjectDef* def = other->Def();
        if (!def || !def->ObjByte1 || !other->Physics)
            continue;
        // Widened before subtracting, since the difference of two 32-bit positions can overflow 32
        // bits.
        const int64_t dx = int64_t(other->Centre.x) - obj.Centre.x;
        const int64_t dy = int64_t(other->Centre.y) - obj.Centre.y;
        const int64_t dz = int64_t(other->Centre.z) - obj.Centre.z;
        const int64_t reach = int64_t(other->Radius) + obj.Radius;
        // In 1/256 m so that the squares of a whole world's distances stay inside 64 bits.
        const int64_t d2 = (dx >> 8) * (dx >> 8) + (dy >> 8) * (dy >> 8) + (dz >> 8) * (dz >> 8);
        // Cheap rejection by bounding radius before the box tests. Centres 3 m apart give 768, two
        // radii of 1 m give 512, and 768 squared is larger, so the pair is skipped.
        if (d2 > (reach >> 8) * (reach >> 8))
            continue;
        // Both orders have to report a hit before the pair counts as overlapping.
        overlap = PhysObjBoxTest(*obj.Physics, *other->Physics) &&
                  PhysObjBoxTest(*other->Physics, *obj.Physics);
    }
    FreeObjectPhysics(&obj);
    return overlap;
}

// A record with index 255 goes to the control list and never becomes an entity. Any other record
// is built into a ModelObject, which this function owns until it is stored in Entities, so each
// refusal before that point has to free it. A return of 0 means that nothing was added.
int AddObject(const LayoutObject& o, int local, int live, int* outRebuild, int* outHasStart,
              int report)
{
    World* w = TrackWorld;
    if (!w || !w->Entities)
        return 0;
    FxVector pos;
    float height, heading, pitch, roll;
    const int ground = UnpackObject(o, pos, height, heading, pitch, roll);
    if (o.Index == LAYOUT_CONTROL_INDEX) {
        if (ControlCount >= LAYOUT_MAX_CONTROL)
            return 0;
        for (int i = 0; i < ControlCount; ++i) {
            const LayoutObject& e = ControlList[i].Record;
            const int64_t dx = int64_t(e.X) - o.X, dy = int64_t(e.Y) - o.Y;
            // Widths are in metres and positions in 1/16 m, hence the 16. Widths 2 and 3 give a
            // reach of 80, so entries closer than 5 m are refused, while entries exactly 5 m apart
            // are accepted.
            const int64_t reach = int64_t(Width(e) + Width(o)) * 16;
            if (dx * dx + dy * dy < reach * reach)
                return 0;
        }
        // Inserting a route point under a number already in use moves that number and the higher
        // ones up: adding a new 2 to 1, 2, 3 leaves 1, 3, 4 and the new 2. A free number shifts
        // nothing, so a saved list loads with its numbers unchanged.
        if (IsRoutePoint(o)) {
            bool taken = false;
            for (int i = 0; i < ControlCount; ++i)
                if (IsRoutePoint(ControlList[i].Record) &&
                    ControlList[i].Record.Heading == o.Heading)
                    taken = true;
            for (int i = 0; taken && i < ControlCount; ++i)
                if (IsRoutePoint(ControlList[i].Record) &&
                    ControlList[i].Record.Heading >= o.Heading)
                    ++ControlList[i].Record.Heading;
        }
        ControlEntry& c = ControlList[ControlCount];
        c = ControlEntry{};
        c.Record = o;
        c.Pos = {int32_t(o.X) * 4096, int32_t(o.Y) * 4096, int32_t(o.Zbyte) * 16384};
        // Only markers get a rotation, because a route point's Heading is a number and would give
        // a meaningless angle.
        if (o.Flags & LAYOUT_FLAG_MARK)
            FxRotationZ(c.Rotation, int32_t(HeadingOf(o.Heading) * 10430.0f));
        ++ControlCount;
        return 1;
    }
    if (o.Index >= WorldObjectDefCount)
        return 0;
    if (w->AddedObjectCount >= LAYOUT_MAX_ADDED || w->EntityCount >= MAX_WORLD_ENTITIES)
        return 0;
    const bool routeObject = o.Flags != 0;
    if (!routeObject) {
        const ObjectDef* def = ObjectDefAt(o.Index);
        if (!def || !def->ObjByte1)
            return 0;
        // Set but never cleared here, so a caller can pass one flag for a whole block of records
        // and rebuild once.
        if (def->ObjByte24 && outRebuild)
            *outRebuild = 1;
    }
    ModelObject* obj = ModelObjectNew(pos.x, pos.y, w->LightSchemeCount);
    obj->Height = height;
    obj->Heading = heading;
    obj->Pitch = pitch;
    obj->Roll = roll;
    if (routeObject) {
        // No definition belongs to a start or gate; PackObject goes by the model flags for these
        // and does not look at DefIndex.
        obj->DefIndex = -1;
        obj->ModelByte2 = uint8_t(o.Flags & 0x3f);
        // The width alone separates the two: Flags 0x80 has width 0 and makes a start, while 0x95
        // makes a gate 5 wide of kind 1, which ObjectKind reports as 3.
        if (Width(o))
            obj->ModelFlags |= MODEL_FLAG_LAYOUT;
        else
            obj->ModelFlags |= MODEL_FLAG_START_MARK;
        const int kind = ObjectKind(*obj);
        // One start and one gate of each kind at most. The test has to come before the object is
        // stored, or it would find the object itself.
        if (LayoutHasKind(kind)) {
            obj->FreeModel();
            delete obj;
            return 0;
        }
        if (kind == 1 && outHasStart)
            *outHasStart = 1;
    } else {
        obj->DefIndex = o.Index;
    }
    // Every added object must come back as the record it is: a height whose Zbyte would wrap
    // is refused rather than saved somewhere else.
    LayoutObject packed;
    if (!PackObject(*obj, packed)) {
        obj->FreeModel();
        delete obj;
        return 0;
    }
    obj->ComputeBounds();
    // Only plain objects placed on this machine are tested. A bad spot does not end the add: the
    // object is still stored and 1 returned, and the queued remove packet takes it out again
    // through RemoveObject.
    if (local && !routeObject) {
        int bad = 0;
        if (!ground) {
            PrintPair("Can't add :", "invalid position", MSG_COLOUR_ERROR);
            bad = 1;
        } else if (ObjectsOverlap(*obj)) {
            PrintPair("Can't add :", "intersecting object", MSG_COLOUR_ERROR);
            bad = 1;
        }
        // The object as it stands (its height from the ground under it), so that the removal
        // finds it on every machine.
        if (bad) {
            QueueObjectPacket(LAYOUT_REMOVE, packed);
            Flush(1);
        }
    }
    const int index = w->EntityCount;
    w->Entities[index] = obj;
    if (routeObject) {
        // Both counts rise before RouteCheck, which scans up to EntityCount and would otherwise
        // miss the new object.
        ++w->AddedObjectCount;
        ++w->EntityCount;
        if (live) {
            if (LayoutHooks.ClearQualifying)
                LayoutHooks.ClearQualifying();
            RouteCheck(report);
        }
    } else {
        AddIdToVisLists(index, 1);
        ++w->AddedObjectCount;
        ++w->EntityCount;
    }
    return 1;
}

// Control entries lose only the first match, and Zbyte is not compared there. For entities, every
// added object that packs to the same eight bytes is removed.
int RemoveObject(const LayoutObject& o)
{
    if (o.Index == LAYOUT_CONTROL_INDEX) {
        for (int i = 0; i < ControlCount; ++i) {
            // A copy, not a reference: the shift below overwrites this slot, and the old number is
            // still needed afterwards.
            const LayoutObject e = ControlList[i].Record;
            if (e.X != o.X || e.Y != o.Y || e.Flags != o.Flags || e.Index != o.Index ||
                e.Heading != o.Heading)
                continue;
            for (int j = i + 1; j < ControlCount; ++j)
                ControlList[j - 1] = ControlList[j];
            --ControlCount;
            // Closes the gap in the numbering: taking 2 out of 1, 2, 3, 4 leaves 1, 2, 3.
            if (IsRoutePoint(e))
                for (int j = 0; j < ControlCount; ++j)
                    if (IsRoutePoint(ControlList[j].Record) &&
                        ControlList[j].Record.Heading > e.Heading)
                        --ControlList[j].Record.Heading;
            return 1;
        }
        return 0;
    }
    World* w = TrackWorld;
    if (!w || !w->Entities)
        return 0;
    int removed = 0, route = 0;
    // From the end: removal moves the last entity into the freed slot, and that one has
    // already been compared.
    for (int i = w->EntityCount - 1; i >= FirstAdded(*w) && i >= 0; --i) {
        LayoutObject packed;
        ModelObject* obj = AddedAt(*w, i);
        if (!PackObject(*obj, packed) || !(packed == o))
            continue;
        // Collision objects are freed once, before the first removal, and rebuilt once after the
        // loop. A record that matches nothing leaves them alone.
        if (!removed)
            FreeCollisionObjects(*w);
        // Read before the removal, while obj is still in the list.
        route |= ObjectKind(*obj);
        RemoveWorldObject(*w, i, 1);
        --w->AddedObjectCount;
        ++removed;
    }
    if (removed)
        BuildCollisionObjects(*w);
    if (route)
        RouteCheck(0);
    return removed;
}

// Leaves LayoutName as it is; a caller that no longer has a named layout clears it separately.
void ClearLayout()
{
    ControlCount = 0;
    if (World* w = TrackWorld) {
        RemoveAddedObjects(*w);
        BuildCollisionObjects(*w);
    }
    RouteCheck(0);
}

void ReceiveObjectPacket(const uint8_t* packet, int local)
{
    LayoutObject o;
    LayoutObjectFromBytes(packet + 4, o);
    switch (packet[1]) {
    case LAYOUT_ADD: {
        int rebuild = 0, hasStart = 0;
        // Adds with live set, so a start or gate updates the route at once. Route messages and the
        // refusal sample are kept to the machine that sent the packet.
        if (AddObject(o, local, 1, &rebuild, &hasStart, local)) {
            if (rebuild && TrackWorld)
                RebuildCollisionObjects(*TrackWorld);
        } else if (local) {
            Refusal();
        }
        break;
    }
    case LAYOUT_REMOVE: RemoveObject(o); break;
    case LAYOUT_CLEAR:
        // A clear from another connection while this host is still sending would leave a partial
        // layout, so the send is dropped and a fresh clear is queued for the blocks already sent.
        if (Send.open && !local) {
            Refusal();
            ErrorMessage("Unexpected clear command");
            StopLayoutSend();
            SendLayoutClear();
        }
        ClearLayout();
        if (LayoutHooks.ClearResults)
            LayoutHooks.ClearResults();
        break;
    default: break;
    }
}

void ReceiveLayoutBlock(const uint8_t* packet, int local)
{
    // The count is checked before any record is read: the block holds 16 slots.
    const int count = packet[1];
    if (count > LAYOUT_BLOCK_RECORDS)
        return;
    int rebuild = 0, hasStart = 0;
    for (int i = 0; i < count; ++i) {
        LayoutObject o;
        LayoutObjectFromBytes(packet + 4 + i * LAYOUT_OBJECT_BYTES, o);
        // Neither local nor live: placement is not tested and the route is not derived per record,
        // since the gates may be spread over several blocks. That waits for the block marked as
        // last.
        AddObject(o, 0, 0, &rebuild, &hasStart, 0);
    }
    // Only the host announces the lap count, and only when this block brought the start object.
    if (hasStart && local) {
        const int laps = Send.laps;
        uint8_t p[4] = {28, 0};
        PutLe16(p + 2, uint32_t(laps));
        Queue(p, 4);
    }
    if (rebuild && TrackWorld)
        RebuildCollisionObjects(*TrackWorld);
    // The third byte marks the last block; until then the layout is incomplete and the route stays
    // unchecked.
    if (!packet[2])
        return;
    if (Send.open && Send.left > 0) {
        Refusal();
        ErrorMessage("Unexpected end of file");
        StopLayoutSend();
        SendLayoutClear();
    }
    // The host keeps the name of the file it sent and sees the route messages. The other machines
    // received only records, so they forget any earlier name.
    if (local) {
        RouteCheck(1);
    } else {
        ClearLayoutName();
        RouteCheck(0);
    }
}

// Writes plain objects grouped by definition, then the remaining added objects such as starts and
// gates, then the control list. Records are collected first because the count precedes them in the
// file; an object that cannot be packed is left out of both.
void WriteLayout(DataFile& f)
{
    std::vector<LayoutObject> records;
    if (World* w = TrackWorld) {
        const int first = FirstAdded(*w);
        // Marks what the first pass has written, indexed from the first added object, so the
        // second pass does not write it again.
        std::vector<bool> done(size_t(w->EntityCount - first), false);
        for (int d = 0; d < WorldObjectDefCount; ++d) {
            const ObjectDef* def = ObjectDefAt(d);
            if (!def || !def->ObjByte1)
                continue;
            for (int i = first; i < w->EntityCount; ++i) {
                ModelObject* obj = AddedAt(*w, i);
                LayoutObject o;
                if (!done[size_t(i - first)] && ObjectKind(*obj) == 0 && obj->DefIndex == d &&
                    PackObject(*obj, o)) {
                    records.push_back(o);
                    done[size_t(i - first)] = true;
                }
            }
        }
        for (int i = first; i < w->EntityCount; ++i) {
            LayoutObject o;
            if (!done[size_t(i - first)] && PackObject(*AddedAt(*w, i), o))
                records.push_back(o);
        }
    }
    for (int i = 0; i < ControlCount; ++i)
        records.push_back(ControlList[i].Record);
    int laps = LayoutHooks.RaceLaps ? LayoutHooks.RaceLaps() : 1;
    // The lap count has one byte in the file, so 300 is written as 255.
    laps = laps < 0 ? 0 : laps > 255 ? 255 : laps;
    WriteWord(f, int(records.size()));
    WriteByte(f, laps);
    // Bit 0 says the positions are at the current scale, so OldScaleFor will not shrink them on
    // loading.
    WriteByte(f, 1);
    for (const LayoutObject& o : records) {
        uint8_t b[LAYOUT_OBJECT_BYTES];
        LayoutObjectToBytes(o, b);
        WriteBlock(f, b, LAYOUT_OBJECT_BYTES);
    }
}

bool ReadObject(DataFile& f, LayoutObject& out)
{
    uint8_t b[LAYOUT_OBJECT_BYTES];
    ReadBytes(f, b, LAYOUT_OBJECT_BYTES);
    if (!DataFileOk(f))
        return false;
    LayoutObjectFromBytes(b, out);
    if (LayoutOldScale) {
        out.X = int16_t(ScaledByte(out.X));
        out.Y = int16_t(ScaledByte(out.Y));
        out.Zbyte = int8_t(ScaledByte(out.Zbyte));
    }
    return true;
}

bool ReadLayout(DataFile& f, int /*version*/, int takeLaps, int add, std::string* error)
{
    const int count = ReadWord(f) & 0xFFFF;
    const int laps = ReadByte(f);
    const int flags = ReadByte(f);
    // The count is checked against the bytes left before anything is applied: 3 records need 24
    // bytes, and with fewer the laps and the world stay unchanged.
    if (!DataFileOk(f) || size_t(count) * LAYOUT_OBJECT_BYTES > DataFileRemaining(f)) {
        if (error)
            *error = "Layout : the file is shorter than its record count";
        return false;
    }
    if (takeLaps && LayoutHooks.SetRaceLaps)
        LayoutHooks.SetRaceLaps(laps);
    LayoutOldScale = OldScaleFor(flags) ? 1 : 0;
    for (int i = 0; i < count; ++i) {
        LayoutObject o;
        if (!ReadObject(f, o))
            break;
        // Adds quietly and without route checks; LoadFrom runs RouteCheck once the whole body is
        // in.
        if (add)
            AddObject(o, 0, 0, nullptr, nullptr, 0);
    }
    LayoutOldScale = 0;
    return true;
}

bool SaveLayout(const char* name, Screen* screen, std::string* error)
{
    std::string path;
    if (!LayoutFilePath(name, path)) {
        if (error)
            *error = "Could not save layout : not a plain name";
        return false;
    }
    DataFile f;
    if (!CreateDataFile(f, screen, path.c_str(), "ZYNLYT", LAYOUT_VERSION)) {
        if (error)
            *error = "Could not save layout : " + path;
        return false;
    }
    WriteLayout(f);
    // Closing can fail too, so the name is taken over only after it succeeds.
    if (!CloseDataFile(f)) {
        if (error)
            *error = "Could not save layout : " + path;
        return false;
    }
    std::snprintf(LayoutName, sizeof LayoutName, "%s", name);
    LayoutNameKnown = 1;
    return true;
}

// A valid body with no records: count 0, one lap and the current-scale flag.
bool SaveEmptyLayout(const char* path)
{
    DataFile f;
    if (!CreateDataFile(f, nullptr, path, "ZYNLYT", LAYOUT_VERSION))
        return false;
    WriteWord(f, 0);
    WriteByte(f, 1);
    WriteByte(f, 1);
    return CloseDataFile(f);
}

namespace {

// The file is opened before the old layout is cleared, so a file that cannot be opened leaves the
// placed objects alone and only the name is forgotten. Once the old layout is gone, a bad body
// leaves no name and a route recomputed without messages.
bool LoadFrom(const std::string& path, const char* name, std::string* error)
{
    DataFile f;
    int version = 0;
    if (!OpenDataFile(f, nullptr, path.c_str(), "ZYNLYT", &version, LAYOUT_VERSION, false)) {
        if (error)
            *error = std::string("Could not load layout : ") + (f.error ? f.error : "") + path;
        ClearLayoutName();
        return false;
    }
    ClearLayout();
    const bool ok = ReadLayout(f, version, 1, 1, error);
    CloseDataFile(f);
    if (!ok) {
        ClearLayoutName();
        RouteCheck(0);
        return false;
    }
    std::snprintf(LayoutName, sizeof LayoutName, "%s", name);
    LayoutNameKnown = 1;
    RouteCheck(1);
    return true;
}

}  // namespace

bool LoadLayout(const char* name, std::string* error)
{
    std::string path;
    if (!LayoutFilePath(name, path)) {
        if (error)
            *error = "Could not load layout : not a plain name";
        return false;
    }
    return LoadFrom(path, name, error);
}

// Reads from the fixed training folder, whatever LayoutFolder holds. A bad name also clears the
// current layout name, which LoadLayout does not do.
bool LoadLessonLayout(const char* name, std::string* error)
{
    if (!LayoutNameIsPlain(name)) {
        if (error)
            *error = "Could not load layout : not a plain name";
        ClearLayoutName();
        return false;
    }
    return LoadFrom(std::string("data/training/") + name + ".lyt", name, error);
}

void ClearLayoutName()
{
    LayoutName[0] = 0;
    LayoutNameKnown = 0;
}

int LayoutRecordsToSend()
{
    return Send.open ? Send.left : 0;
}

int LayoutSendLaps()
{
    return Send.laps;
}

// Can be called with nothing open, as OpenLayoutForSend does before each new file.
void StopLayoutSend()
{
    if (Send.open)
        CloseDataFile(Send.file);
    Send.open = false;
    Send.left = 0;
}

// Ends any send in progress, validates the new file and queues a clear ahead of its blocks, so the
// receivers begin with an empty layout. True means the file was accepted, not that records are
// waiting: an empty layout is closed again at once.
bool OpenLayoutForSend(const char* name)
{
    StopLayoutSend();
    std::string path;
    if (!LayoutFilePath(name, path))
        return false;
    int version = 0;
    Send.file = DataFile{};
    if (!OpenDataFile(Send.file, nullptr, path.c_str(), "ZYNLYT", &version, LAYOUT_VERSION, false))
        return false;
    const int count = ReadWord(Send.file) & 0xFFFF;
    const int laps = ReadByte(Send.file);
    const int flags = ReadByte(Send.file);
    if (version < LAYOUT_OLDEST_SEND_VERSION || !DataFileOk(Send.file) ||
        size_t(count) * LAYOUT_OBJECT_BYTES > DataFileRemaining(Send.file)) {
        // Send.open is not set yet, so StopLayoutSend would skip this file; it has to be closed
        // here.
        CloseDataFile(Send.file);
        return false;
    }
    Send.open = true;
    // A name of just the track code and "_" is the editor's unnamed default.
    const World* w = TrackWorld;
    const size_t n = std::strlen(name);
    // At a venue whose code starts with TA, "TA1_" counts as unnamed, while "TA1_cones" is kept as
    // a name.
    if (w && n > 0 && name[n - 1] == '_' && std::strncmp(name, w->VenueCode, 2) == 0 && n <= 5)
        ClearLayoutName();
    else {
        std::snprintf(LayoutName, sizeof LayoutName, "%s", name);
        LayoutNameKnown = 1;
    }
    SendLayoutClear();
    Send.left = count;
    Send.laps = laps < 1 ? 1 : laps;
    Send.oldScale = OldScaleFor(flags) ? 1 : 0;
    if (!Send.left)
        StopLayoutSend();
    return true;
}

// Queues only the first block. The others need further SendLayoutBlock calls for as long as
// LayoutRecordsToSend is above 0. A file that is empty or cannot be sent gives packet 23 instead.
void SendLayout(const char* name)
{
    if (!TrackWorld)
        return;
    if (OpenLayoutForSend(name) && Send.left > 0) {
        SendLayoutBlock();
        return;
    }
    const uint8_t empty[4] = {23, 0, 0, 0};
    Queue(empty, 4);
    Flush(1);
}

// Sends up to 16 records, so 35 go out as 16, 16 and 3, with the last-block byte set on the third.
// A read failure ends the send early, and that block is marked as the last.
void SendLayoutBlock()
{
    if (!Send.open)
        return;
    uint8_t p[LAYOUT_BLOCK_PACKET_BYTES] = {};
    p[0] = 46;
    int n = 0;
    // Scaling happens while reading, so receivers get positions at the current scale and need not
    // know the age of the file.
    LayoutOldScale = Send.oldScale;
    while (n < LAYOUT_BLOCK_RECORDS && Send.left > 0) {
        LayoutObject o;
        if (!ReadObject(Send.file, o)) {
            Send.left = 0;
            break;
        }
        LayoutObjectToBytes(o, p + 4 + n * LAYOUT_OBJECT_BYTES);
        ++n;
        --Send.left;
    }
    LayoutOldScale = 0;
    p[1] = uint8_t(n);
    if (Send.left == 0) {
        p[2] = 1;
        StopLayoutSend();
    }
    // The packet has its full size even when partly filled; unused slots stay zero and p[1] tells
    // how many count.
    Queue(p, LAYOUT_BLOCK_PACKET_BYTES);
    Flush(0);
}

void SendLayoutClear()
{
    QueueObjectPacket(LAYOUT_CLEAR, LayoutObject{});
}

void RouteReset()
{
    RouteStartPos = {0, 0, 0};
    RouteStartHeading = 0.0f;
    for (RouteGate& g : RouteGates)
        g = RouteGate{};
    GateCount = 0;
    AutocrossActive = 0;
}

// Rebuilds the route from nothing on each call. If the gates do not form a complete set, GateCount
// goes back to 0, but a start found on the way still leaves AutocrossActive set.
void RouteCheck(int report)
{
    RouteReset();
    World* w = TrackWorld;
    if (w && w->Entities) {
        for (int i = FirstAdded(*w); i < w->EntityCount; ++i) {
            ModelObject* obj = AddedAt(*w, i);
            const int kind = ObjectKind(*obj);
            const int32_t z = RoundToInt(obj->Height * 65536.0f);
            if (kind == 1) {
                RouteStartPos = {obj->X, obj->Y, z};
                RouteStartHeading = obj->Heading;
                AutocrossActive = 1;
                if (LayoutHooks.DisarmAutoKick)
                    LayoutHooks.DisarmAutoKick();
            } else if (kind >= 2) {
                RouteGate& g = RouteGates[kind - 2];
                float s, c;
                DetSinCos(obj->Heading, s, c);
                g.X = obj->X;
                g.Y = obj->Y;
                g.Z = z;
                // The first pair is the direction the gate faces, the second the direction across
                // it.
                g.Rot[0] = FxFromFloat(-s);
                g.Rot[1] = FxFromFloat(c);
                g.Rot[2] = FxFromFloat(c);
                g.Rot[3] = FxFromFloat(s);
                g.HalfWidth = int32_t((obj->ModelByte2 >> 2) & 15) << 16;
                g.Present = 1;
                // Holds the highest gate, not how many there are: a finish and checkpoint 2 alone
                // give 3, and the loop further down then finds checkpoint 1 missing.
                if (GateCount < kind - 1)
                    GateCount = kind - 1;
            }
        }
    }
    // A running lesson silences the plain notices only; errors are still shown when report is set.
    const int quiet = LayoutHooks.LessonRunning && LayoutHooks.LessonRunning();
    if (GateCount == 0) {
        if (report && !quiet && w && w->CheckpointCount == 0)
            PrintPair("No checkpoints", "- laps will not be timed", MSG_COLOUR_NORMAL);
        return;
    }
    if (!RouteGates[0].Present && !StopFinish) {
        if (report)
            PrintPair("No finish line", "- laps will not be timed", MSG_COLOUR_ERROR);
        GateCount = 0;
        return;
    }
    if (GateCount == 1) {
        if (report)
            AddMessage("Finish line but no checkpoints", MSG_COLOUR_ERROR);
        GateCount = 0;
        return;
    }
    bool missing = false;
    // Goes through all the gates before giving up, so each missing checkpoint gets its own
    // message.
    for (int g = 1; g < GateCount; ++g)
        if (!RouteGates[g].Present) {
            if (report)
                AddMessageInt("Checkpoint %d not found", g, MSG_COLOUR_ERROR);
            missing = true;
        }
    if (missing) {
        GateCount = 0;
        return;
    }
    if (report && !quiet) {
        if (GateCount == 2)
            AddMessage("Autocross : 1 checkpoint", MSG_COLOUR_NORMAL);
        else
            AddMessageInt("Autocross : %d checkpoints", GateCount - 1, MSG_COLOUR_NORMAL);
    }
}

namespace {

FxVector Scaled(float ux, float uy, int32_t length)
{
    return {RoundToInt(ux * float(length)), RoundToInt(uy * float(length)), 0};
}

// Adds or subtracts up to two offsets in x and y according to the signs sa and sb, with 0 skipping
// one. Negating through unsigned keeps the most negative value defined, and z stays that of p.
FxVector Sum(const FxVector& p, const FxVector& a, int sa, const FxVector& b = {0, 0, 0},
             int sb = 0)
{
    FxVector r = p;
    r.x = FxWrapAdd(r.x, sa > 0 ? a.x : sa < 0 ? int32_t(0u - uint32_t(a.x)) : 0);
    r.y = FxWrapAdd(r.y, sa > 0 ? a.y : sa < 0 ? int32_t(0u - uint32_t(a.y)) : 0);
    r.x = FxWrapAdd(r.x, sb > 0 ? b.x : sb < 0 ? int32_t(0u - uint32_t(b.x)) : 0);
    r.y = FxWrapAdd(r.y, sb > 0 ? b.y : sb < 0 ? int32_t(0u - uint32_t(b.y)) : 0);
    return r;
}

// Stores one triangle and returns the next free index, so calls can be chained through n.
int Put(FxVector* out, int n, const FxVector& a, const FxVector& b, const FxVector& c)
{
    out[n] = a;
    out[n + 1] = b;
    out[n + 2] = c;
    return n + 3;
}

}  // namespace

// Three triangles form the head, reaching a ahead of pos and b to each side at its base. Two more
// form a shaft half as wide that runs a behind pos. That makes 15 points.
int MarkerArrowPoints(const FxVector& pos, float heading, int32_t a, int32_t b, FxVector* out)
{
    float s, c;
    DetSinCos(heading, s, c);
    const FxVector F = Scaled(-s, c, a), W = Scaled(c, s, b);
    const FxVector half = {W.x >> 1, W.y >> 1, 0};
    const FxVector tip = Sum(pos, F, 1);
    int n = 0;
    n = Put(out, n, Sum(pos, W, 1), Sum(pos, half, 1), tip);
    n = Put(out, n, Sum(pos, half, 1), Sum(pos, half, -1), tip);
    n = Put(out, n, Sum(pos, half, -1), Sum(pos, W, -1), tip);
    n = Put(out, n, Sum(pos, half, 1, F, -1), Sum(pos, half, -1, F, -1), Sum(pos, half, 1));
    n = Put(out, n, Sum(pos, half, -1, F, -1), Sum(pos, half, -1), Sum(pos, half, 1));
    return n;
}

// A crossbar with a leg at each end, in six triangles. With a = 1 m and b = 3 m the bar reaches 3
// m to each side and lies between pos and 1 m ahead. The legs stand between 2 and 3 m out and run
// back to 1 m behind.
int MarkerChevronPoints(const FxVector& pos, float heading, int32_t a, int32_t b, FxVector* out)
{
    float s, c;
    DetSinCos(heading, s, c);
    const FxVector P = Scaled(-s, c, a), Q = Scaled(c, s, b), D = Scaled(c, s, b - a);
    int n = 0;
    n = Put(out, n, Sum(pos, D, 1, P, -1), Sum(pos, D, 1), Sum(pos, Q, 1, P, -1));
    n = Put(out, n, Sum(pos, Q, 1, P, -1), Sum(pos, D, 1), Sum(pos, Q, 1, P, 1));
    n = Put(out, n, Sum(pos, D, 1), Sum(pos, D, -1), Sum(pos, Q, 1, P, 1));
    n = Put(out, n, Sum(pos, D, -1), Sum(pos, Q, -1, P, 1), Sum(pos, Q, 1, P, 1));
    n = Put(out, n, Sum(pos, Q, -1, P, -1), Sum(pos, Q, -1, P, 1), Sum(pos, D, -1));
    n = Put(out, n, Sum(pos, Q, -1, P, -1), Sum(pos, D, -1), Sum(pos, D, -1, P, -1));
    return n;
}

// A flat band 1 m wide inside radius, made of 24 segments of two triangles each, which gives 144
// points.
int MarkerRingPoints(const FxVector& pos, int32_t radius, FxVector* out)
{
    const int32_t inner = radius - 65536;
    int n = 0;
    for (int i = 0; i < 24; ++i) {
        float s0, c0, s1, c1;
        DetSinCos(float(i) * (2.0f * kPi / 24.0f), s0, c0);
        // The modulo gives the last segment exactly the angle the first one starts from, so the
        // ring closes without a rounding gap.
        DetSinCos(float((i + 1) % 24) * (2.0f * kPi / 24.0f), s1, c1);
        const FxVector o0 = Sum(pos, Scaled(c0, s0, radius), 1);
        const FxVector i0 = Sum(pos, Scaled(c0, s0, inner), 1);
        const FxVector o1 = Sum(pos, Scaled(c1, s1, radius), 1);
        const FxVector i1 = Sum(pos, Scaled(c1, s1, inner), 1);
        n = Put(out, n, i0, o0, o1);
        n = Put(out, n, i0, o1, i1);
    }
    return n;
}
