/*
 * Turns one record of the world file into a heap-allocated entity, and holds the camera entity's
 * own methods. ReadWorldEntity reads the header, then the position where the type has one,
 * constructs the class for the type code and hands the rest of the record to the entity's Read. A
 * Read that rejects its data reports through a shared message pointer, which is cleared at the
 * start of each record and tested after the body. On success the caller receives the new entity;
 * on failure it is freed here.
 */
#include <algorithm>
#include <cstring>

#include "core/datafile.h"
#include "track/entity.h"

int EntityReadActive = 0;

namespace {
const char* readError = nullptr;
}

// The first message of a record wins, so a follow-on failure cannot hide the cause. Only the
// pointer is kept, so the text must outlive the call.
void EntityReadFail(const char* message)
{
    if (!readError)
        readError = message;
}

const char* EntityReadError()
{
    return readError;
}

void WorldEntityInit(WorldEntity& entity)
{
    entity.Flags = 0;
    entity.PostSize = 0;
    entity.Spare[0] = entity.Spare[1] = 0;
    entity.ConfigMask = -1;
}

bool ReadEntityHeader(DataFile& file, int version, EntityHeader& header)
{
    header.Type = ReadByte(file);
    header.HeaderFlags = ReadByte(file);
    if (version >= 251) {
        header.PostSize = ReadByte(file);
        ReadByte(file);
        // The OR keeps configuration 0 enabled in both directions, whatever the file holds.
        // Without the flag no mask is stored and all configurations apply.
        if (header.HeaderFlags & 0x80)
            header.ConfigMask = ReadInt(file) | 0x00010001;
        else
            header.ConfigMask = -1;
    } else {
        int word = ReadWord(file) & 0xFFFF;
        uint32_t mask = 0x00010001;
        // One 16-bit word serves both directions, and the flags choose which half receives it.
        // Word 0x0006 with flags 3 gives 0x00070007, with flags 1 only 0x00010007.
        if (header.HeaderFlags & 1)
            mask |= static_cast<uint32_t>(word);
        if (header.HeaderFlags & 2)
            mask |= static_cast<uint32_t>(word) << 16;
        header.ConfigMask = static_cast<int32_t>(mask);
        header.PostSize = 0;
        if (header.HeaderFlags & 0x80) {
            header.PostSize = ReadByte(file);
            ReadByte(file);
            ReadByte(file);
            ReadByte(file);
        }
    }
    return DataFileOk(file);
}

static WorldEntity* Construct(int type, int32_t x, int32_t y)
{
    switch (type) {
    case ENT_MODEL: return NewModelObject(x, y, 0);
    case ENT_INSTANCE: return NewObjectInstance(x, y, 0);
    case ENT_PERSON: return NewPersonFigure(x, y, 0);
    case ENT_ZONE: return NewZoneEntity(x, y, 0);
    case ENT_SECTION: return NewSectionEntity(x, y, 0);
    case ENT_SURFACE: return NewCurveSurface();
    case ENT_CAMERA: return NewCameraEntity(x, y, 0);
    case ENT_TREE: return NewTreeEntity(x, y, 0);
    case ENT_CROWD: return NewCrowdLine(x, y, 0);
    case ENT_FLAG: return NewClothFlag(x, y, 0);
    case ENT_GRID: return NewStartGrid(x, y, 0);
    default: return nullptr;
    }
}

// Kept apart from Construct so that a code without a class and a constructor that returns null
// lead to different error messages.
static bool KnownType(int type)
{
    return type >= ENT_MODEL && type <= ENT_GRID && type != 12;
}

static void Free(WorldEntity* entity)
{
    // The virtual call must come before the delete, while the derived object still exists.
    entity->FreeModel();
    delete entity;
}

WorldEntity* ReadWorldEntity(DataFile& file, int version, const char** error)
{
    const char* dummy = nullptr;
    // Binding to a local when the caller passes no pointer lets the code below assign the reason
    // without testing for null each time.
    const char*& why = error ? *error : dummy;
    why = nullptr;
    readError = nullptr;

    EntityHeader header;
    if (!ReadEntityHeader(file, version, header)) {
        why = "Entity header is cut short";
        return nullptr;
    }
    if (!KnownType(header.Type)) {
        why = "Unknown entity type";
        return nullptr;
    }
    int32_t x = 0, y = 0;
    // A surface record has no position after its header; reading one would shift all of its body
    // by eight bytes.
    if (header.Type != ENT_SURFACE) {
        x = ReadInt(file);
        y = ReadInt(file);
        if (!DataFileOk(file)) {
            why = "Entity header is cut short";
            return nullptr;
        }
        if (!WorldCoordFits(x) || !WorldCoordFits(y)) {
            why = WorldCoordFits(x) ? "Entity y position out of range"
                                    : "Entity x position out of range";
            return nullptr;
        }
    }
    WorldEntity* entity = Construct(header.Type, x, y);
    if (!entity) {
        why = "Entity type not available in this build";
        return nullptr;
    }
    // The header fields are set before Read, so a class can use or replace them there. Only bit 2
    // of the header flags is carried over.
    entity->PostSize = static_cast<uint8_t>(header.PostSize);
    entity->ConfigMask = header.ConfigMask;
    entity->Flags = static_cast<uint8_t>(header.HeaderFlags & 4);
    entity->Spare[0] = entity->Spare[1] = 0;
    entity->Read(file, version);
    // Tested before the end-of-data check so that a specific reason from the body takes precedence
    // over the general one.
    if (readError) {
        why = readError;
        Free(entity);
        return nullptr;
    }
    if (!DataFileOk(file)) {
        why = "Entity body is cut short";
        Free(entity);
        return nullptr;
    }
    return entity;
}

// --- Camera positions ---

WorldEntity* NewCameraEntity(int32_t x, int32_t y, int32_t)
{
    return NewEntityAt<CameraEntity>(x, y);
}

static float ZoomLimit(float zoom)
{
    // A NaN zoom takes the lower limit as well.
    if (!(zoom >= 0.05f))
        return 0.05f;
    return std::min(zoom, 4.0f);
}

void CameraEntity::Read(DataFile& file, int)
{
    CameraFlags = ReadInt(file);
    Height = ReadFloat(file);
    Heading = ReadFloat(file);
    Pitch = ReadFloat(file);
    Zoom = ZoomLimit(ReadFloat(file));
    // The three far fields are in the file only when bit 2 is set; otherwise the defaults of 100
    // m, zoom 1 and 10 m stay.
    if (CameraFlags & 4) {
        FarDistance = ReadFloat(file);
        NearZoom = ZoomLimit(ReadFloat(file));
        NearDistance = ReadFloat(file);
    }
}

void CameraEntity::GetPosition(FxVector& position, uint32_t& heading)
{
    position = {X, Y, 0};
    // The heading travels as the float's bit pattern, not as a converted number: 1.0 radian
    // becomes 0x3F800000. SetPosition reverses this, so the pair must change together.
    std::memcpy(&heading, &Heading, 4);
}

void CameraEntity::SetPosition(const FxVector& xy, uint32_t heading)
{
    X = xy.x;
    Y = xy.y;
    std::memcpy(&Heading, &heading, 4);
}

void CameraEntity::ComputeBounds()
{
    Flags |= 4;
    MinX = MaxX = X;
    MinY = MaxY = Y;
    Centre = {X, Y, 0};
    Radius = 0;
}

int ObjFlagBit0(const CameraEntity& camera)
{
    return camera.CameraFlags & 1;
}

int ObjFlagBit1(const CameraEntity& camera)
{
    return (camera.CameraFlags >> 1) & 1;
}

int ObjFlagBit2(const CameraEntity& camera)
{
    return (camera.CameraFlags >> 2) & 1;
}
