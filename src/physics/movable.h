// Movable objects: the smallest concrete physics object (eight contact points, no hull), in
// sets that make up articulated figures, with 48-byte pose snapshots.
#pragma once

#include <cstdint>

#include "core/fixed.h"
#include "physics/physobj.h"

inline constexpr int MOVABLE_POINTS = 8;

struct MovableObject : PhysObj {
    int32_t OwnerWords[4] = {0, 0, 0, 0};  // for the owning figure code

    MovableObject();
    int PhysObjType() override { return 2; }
};

// Collides and awake, no owner, 18000 N/m, friction 0.5, 250 N s/m, eight cleared contact
// points (the owner sets their positions), no triangles. The constructor runs it.
void MovableObjectConstruct(MovableObject& obj);
// Frees the contact points (the destructor frees them too).
void MovableObjectDestroy(MovableObject& obj);

struct MovableSet {
    int32_t Count = 0;
    int32_t Spare = 0;
    MovableObject* Objects = nullptr;  // owned, new[] (its count kept in front)
    void* Buffer = nullptr;            // owned, from malloc: the owner's further buffer
    int32_t OwnerWords[2] = {0, 0};
};

// The pose of one object: orientation as a row-major 16.16 matrix, then the 16.16 position.
// Exchanged in memory with the rendering layer's poses; 48 bytes, little-endian.
struct MovableState {
    FxMatrix Orient;
    FxVector Pos;
};
static_assert(sizeof(MovableState) == 48, "MovableState is 48 bytes");

// Zeroes the record.
void MovableSetInit(MovableSet& set);
// Replaces the set's objects by count new ones; false (with an empty set) when count is
// negative or the memory is not there.
bool MovableSetCreate(MovableSet& set, int count);
// Destroys every object, frees both buffers, zeroes count and pointers.
void MovableSetFree(MovableSet& set);

// A new array of Count snapshots captured from the set (null for an empty set or without
// memory); the caller owns it and frees it with delete[].
MovableState* MovableStatesAlloc(const MovableSet& set);
// For each object in order: orientation = Orient x 65536 rounded, position = Pos.
void MovableStatesCapture(const MovableSet& set, MovableState* out);
// For each object in order: Orient = orientation / 65536, Pos = position.
void MovableStatesRestore(MovableSet& set, const MovableState* in);
// For each object: the orientation elements blended as floats, A + (B - A) t (not made
// orthonormal again), and each position coordinate round(a + (b - a) t).
void MovableStatesInterpolate(MovableSet& set, const MovableState* a, const MovableState* b,
                              float t);
