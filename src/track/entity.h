// World entities: the common base of everything placed in a track world.
//
// The base fields and the eleven virtual operations in slot order with their base behaviours,
// the entity header of the world file and the factory that builds an entity from it.
#pragma once

#include <cstdint>

#include "core/fixed.h"

struct ContactProbe;
struct DataFile;

class WorldEntity {
public:
    int32_t X = 0, Y = 0;         // 16.16 metres on the ground plane
    FxVector Centre = {0, 0, 0};  // bounding-sphere centre, 16.16
    int32_t Radius = 0;           // bounding-sphere radius, 16.16 metres
    uint8_t Flags = 0;
    uint8_t PostSize = 0;  // round post of radius PostSize x 0.01 m; 0 = none
    uint8_t Spare[2] = {0, 0};
    int32_t ConfigMask = -1;  // bit c: configuration c forward; bit c + 16: reversed
    int32_t MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;  // box on the ground plane, 16.16

    WorldEntity() = default;
    WorldEntity(const WorldEntity&) = delete;
    WorldEntity& operator=(const WorldEntity&) = delete;
    virtual ~WorldEntity() = default;

    virtual void FreeModel() {}
    virtual void Draw() {}
    // Track bodies: may a sphere at ground position (x, y) with radius margin (16.16) touch
    // this body. Asked before ProbeSurface.
    virtual int SurfaceInReach(int32_t /*x*/, int32_t /*y*/, int32_t /*margin*/) { return 0; }
    // Track bodies: records in the probe record the deepest crossing of the segment
    // worldPos - probe .. worldPos with this body's surface (only a strictly deeper one
    // replaces what the record holds). The three bump arguments may be null. 1 when it wrote
    // a hit.
    virtual int ProbeSurface(const FxVector& /*worldPos*/, const FxVector& /*probe*/,
                             ContactProbe& /*record*/, int32_t* /*bumpKey*/, int32_t* /*bumpBlend*/,
                             int32_t* /*bumpValue*/)
    {
        return 0;
    }
    virtual void Read(DataFile& file, int version) = 0;
    virtual void GetPosition(FxVector& position, uint32_t& heading) = 0;
    virtual void SetPosition(const FxVector& xy, uint32_t heading) = 0;
    virtual int TypeId() = 0;
    virtual int HasMesh() { return 0; }
    virtual void ComputeBounds() = 0;
    virtual int IsGround() { return 0; }
};

// Entity type codes of the world file.
enum EntityType {
    ENT_MODEL = 4,
    ENT_INSTANCE = 5,
    ENT_PERSON = 6,
    ENT_ZONE = 7,
    ENT_SECTION = 8,
    ENT_SURFACE = 9,
    ENT_CAMERA = 10,
    ENT_TREE = 11,
    ENT_CROWD = 13,
    ENT_FLAG = 14,
    ENT_GRID = 15,
};

// The most entities a world holds (world entities and layout objects together).
inline constexpr int MAX_WORLD_ENTITIES = 16384;

// The largest distance from the origin (16.16, 8192 m) that a world file's positions and cross
// section points may hold: a curve surface adds a point's lateral and height to its section's
// position, steps a metre past its edges and takes differences of such points, and all of
// that must stay inside 32 bits.
inline constexpr int32_t WORLD_COORD_LIMIT = 8192 << 16;
inline bool WorldCoordFits(int32_t v)
{
    return v > -WORLD_COORD_LIMIT && v < WORLD_COORD_LIMIT;
}

// 1 while the loader's entity stage runs ReadWorldEntity, else 0.
extern int EntityReadActive;

// Base construction: clears Flags, PostSize and the spare bytes, ConfigMask -1.
void WorldEntityInit(WorldEntity& entity);
// A new entity of the class with the base fields set up, standing at (x, y) (16.16).
template <class T>
T* NewEntityAt(int32_t x, int32_t y)
{
    T* entity = new T;
    WorldEntityInit(*entity);
    entity->X = x;
    entity->Y = y;
    return entity;
}

// A Read slot that finds a body it cannot use (a count above its capacity, an index out of
// range) records why here; the factory then refuses the entity. Kept until the next
// ReadWorldEntity.
void EntityReadFail(const char* message);
const char* EntityReadError();

// The entity header as read from the world file.
struct EntityHeader {
    int Type = 0;
    int HeaderFlags = 0;
    int PostSize = 0;
    int32_t ConfigMask = -1;
};

// Reads one header in the form of the file's version (251 and later, or 250 and earlier).
// False when the data ran out.
bool ReadEntityHeader(DataFile& file, int version, EntityHeader& header);

// Reads one entity header and body and builds the entity. Null when the record cannot be
// used; *error (when given) then says why: the data ran out, the type code names no class,
// the class is not available in this build, or the body was refused.
WorldEntity* ReadWorldEntity(DataFile& file, int version, const char** error = nullptr);

// Constructors of the classes of each type code, given the position from the header (16.16;
// z 0). The factory calls exactly these; a class not available returns null.
WorldEntity* NewModelObject(int32_t x, int32_t y, int32_t z);
WorldEntity* NewObjectInstance(int32_t x, int32_t y, int32_t z);
WorldEntity* NewPersonFigure(int32_t x, int32_t y, int32_t z);
WorldEntity* NewZoneEntity(int32_t x, int32_t y, int32_t z);
WorldEntity* NewSectionEntity(int32_t x, int32_t y, int32_t z);
WorldEntity* NewCurveSurface();
WorldEntity* NewCameraEntity(int32_t x, int32_t y, int32_t z);
WorldEntity* NewTreeEntity(int32_t x, int32_t y, int32_t z);
WorldEntity* NewCrowdLine(int32_t x, int32_t y, int32_t z);
WorldEntity* NewClothFlag(int32_t x, int32_t y, int32_t z);
WorldEntity* NewStartGrid(int32_t x, int32_t y, int32_t z);

// A trackside camera position (type 10).
class CameraEntity : public WorldEntity {
public:
    int32_t CameraFlags = 0;     // bit 0 fixed orientation; bits 1, 2 zoom rule; bit 2 far set
    float Height = 0.0f;         // metres, the camera's z
    float Heading = 0.0f;        // radians
    float Pitch = 0.0f;          // radians
    float Zoom = 1.0f;           // 0.05 to 4
    float FarDistance = 100.0f;  // metres
    float NearZoom = 1.0f;       // 0.05 to 4
    float NearDistance = 10.0f;  // metres

    void Read(DataFile& file, int version) override;
    void GetPosition(FxVector& position, uint32_t& heading) override;
    void SetPosition(const FxVector& xy, uint32_t heading) override;
    int TypeId() override { return ENT_CAMERA; }
    void ComputeBounds() override;
};

int ObjFlagBit0(const CameraEntity& camera);
int ObjFlagBit1(const CameraEntity& camera);
int ObjFlagBit2(const CameraEntity& camera);
