// World entities: the common base of everything placed in a track world.
//
// Declared so far: the base fields and the eleven virtual operations in slot order, with the
// base behaviours. The track-world issue adds the entity header reader and the factory.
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
    uint8_t PostSize = 0;         // round post of radius PostSize x 0.01 m; 0 = none
    uint8_t Spare[2] = {0, 0};
    int32_t ConfigMask = -1;      // bit c: configuration c forward; bit c + 16: reversed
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
                             ContactProbe& /*record*/, int32_t* /*bumpKey*/,
                             int32_t* /*bumpBlend*/, int32_t* /*bumpValue*/)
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
