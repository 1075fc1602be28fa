/*
 * Keeps the object array of a set and carries poses between live objects and snapshots. A snapshot
 * array pairs with its set by index, so it must hold at least Count entries and is too short for a
 * set recreated with more objects. Restoring or blending writes only Orient and Pos; velocities,
 * the predicted pose and the contact points stay as they were.
 */
#include "physics/movable.h"

#include <cmath>
#include <cstdlib>
#include <new>

namespace {

// round(a + (b - a) t) for 16.16 coordinates. Double precision holds every 32-bit value and
// their difference exactly, so t = 0 gives a and t = 1 gives b to the 16.16 unit; single
// precision would lose the low bits of positions beyond 256 m.
int32_t BlendCoordinate(int32_t a, int32_t b, float t)
{
    // From 0 to 65536 at t = 0.25 this gives 16384.
    double v = static_cast<double>(a) + (static_cast<double>(b) - static_cast<double>(a)) * t;
    v = std::nearbyint(v);  // half to even in the default rounding mode
    // A t outside 0 to 1 can leave the 32-bit range, where the cast would be undefined.
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

MovableObject::MovableObject()
{
    MovableObjectConstruct(*this);
}

void MovableObjectConstruct(MovableObject& obj)
{
    PhysObjInitCommon(obj, 1, 1, nullptr);
    obj.Stiffness = 18000.0f;
    obj.FrictionScale = 0.5f;
    obj.Damping = 250.0f;
    PhysObjAllocPoints(obj, MOVABLE_POINTS, 0);
}

void MovableObjectDestroy(MovableObject& obj)
{
    // This also nulls the pointers and counts, so the destructor's second call finds nothing to
    // free.
    PhysObjFreePoints(obj);
}

void MovableSetInit(MovableSet& set)
{
    // Overwrites the pointers without freeing, so a set that owns memory must go through
    // MovableSetFree first.
    set = MovableSet{};
}

bool MovableSetCreate(MovableSet& set, int count)
{
    // The old objects go even when count is then refused; Buffer is left alone.
    delete[] set.Objects;
    set.Objects = nullptr;
    set.Count = 0;
    if (count < 0)
        return false;
    if (count == 0)
        return true;
    set.Objects = new (std::nothrow) MovableObject[count];
    if (!set.Objects)
        return false;
    set.Count = count;
    return true;
}

void MovableSetFree(MovableSet& set)
{
    delete[] set.Objects;
    std::free(set.Buffer);
    set.Objects = nullptr;
    set.Buffer = nullptr;
    set.Count = 0;
}

MovableState* MovableStatesAlloc(const MovableSet& set)
{
    if (set.Count <= 0)
        return nullptr;
    MovableState* states = new (std::nothrow) MovableState[set.Count];
    if (states)
        MovableStatesCapture(set, states);
    return states;
}

void MovableStatesCapture(const MovableSet& set, MovableState* out)
{
    for (int i = 0; i < set.Count; ++i) {
        MatrixToFx(set.Objects[i].Orient, out[i].Orient);
        out[i].Pos = set.Objects[i].Pos;
    }
}

void MovableStatesRestore(MovableSet& set, const MovableState* in)
{
    for (int i = 0; i < set.Count; ++i) {
        MatrixFromFx(set.Objects[i].Orient, in[i].Orient);
        set.Objects[i].Pos = in[i].Pos;
    }
}

void MovableStatesInterpolate(MovableSet& set, const MovableState* a, const MovableState* b,
                              float t)
{
    for (int i = 0; i < set.Count; ++i) {
        Matrix3 ma, mb;
        MatrixFromFx(ma, a[i].Orient);
        MatrixFromFx(mb, b[i].Orient);
        Matrix3& out = set.Objects[i].Orient;
        // Halfway between poses a quarter turn apart, the turned axes come out about 0.71 long.
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                out.m[r][c] = ma.m[r][c] + (mb.m[r][c] - ma.m[r][c]) * t;
        }
        set.Objects[i].Pos = {BlendCoordinate(a[i].Pos.x, b[i].Pos.x, t),
                              BlendCoordinate(a[i].Pos.y, b[i].Pos.y, t),
                              BlendCoordinate(a[i].Pos.z, b[i].Pos.z, t)};
    }
}
