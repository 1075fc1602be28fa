// A traffic cone as the world files describe one: a round shape (apex 1 m up, base radius
// 0.5 m) in an object definition, with its physics hull kind, and the definitions installed
// as the world's for one test.
#pragma once

#include <cstring>
#include <utility>
#include <vector>

#include "track/objectdef.h"
#include "track/roundshape.h"

inline RoundShape* Cone(int segments)
{
    auto* s = new RoundShape;
    std::strcpy(s->ShapeName, "cone");
    s->Profile.items = {{0.0f, 1.0f}, {0.5f, 0.0f}};
    s->Profile.count = 2;
    RoundBand band;
    band.Solid = 1;
    band.CurveA = 1;
    band.CurveB = 0;
    s->Bands = {band};
    s->BandCount = 1;
    s->Segments = segments;
    return s;
}

inline ObjectDef RoundDef(int segments, int physics)
{
    ObjectDef d;
    d.ObjKind = OBJ_KIND_ROUND;
    d.Scale = 1.0f;
    d.ObjStiffness = 5000.0f;
    d.ObjFriction = 0.8f;
    d.ObjDamping = 100.0f;
    d.ObjDensity = 2.0f;
    d.PhysicsKind = uint8_t(physics);
    d.Shape = Cone(segments);
    return d;
}

// Installs definitions as the world's for one test.
struct WorldDefs {
    std::vector<ObjectDef> defs;
    explicit WorldDefs(std::vector<ObjectDef> d) : defs(std::move(d))
    {
        WorldObjectDefs = defs.data();
        WorldObjectDefCount = int32_t(defs.size());
    }
    ~WorldDefs()
    {
        for (ObjectDef& d : defs)
            FreeModelInstance(d);
        WorldObjectDefs = nullptr;
        WorldObjectDefCount = 0;
    }
    WorldDefs(const WorldDefs&) = delete;
    WorldDefs& operator=(const WorldDefs&) = delete;
};
