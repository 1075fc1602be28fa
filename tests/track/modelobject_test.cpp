/*
 * Checks placed model objects and the definitions they refer to: bounds and detail levels, physics
 * hulls, and the file form of both. An object finds its definition through DefIndex, so the cases
 * first set up a WorldDefs with the definitions and then call the bounds, physics or file
 * functions. File cases write to bytes and read back, then repeat with bad values and shortened
 * data to see that the reader refuses them.
 */
#include "track/modelobject.h"

#include <gtest/gtest.h>

#include <cstring>

#include "model/objectmodel.h"
#include "physics/physobj.h"
#include "track/conedef.h"
#include "track/objectdef.h"
#include "track/worldobj_helper.h"
#include "zyndata/vob_file.h"

namespace {

TEST(ModelObjectBounds, RoundShapeLevels)
{
    BuildTrigTables();
    struct Case {
        int segments;
        int levels;
        int subdivisions[3];
    };
    // Segments below 5 are raised to 5. Further levels halve the count, rounding down but not
    // going under 3: 11 gives 11, 5 and then 2 raised to 3. From 5 the first halving already lands
    // on 3, so there are two levels.
    const Case cases[] = {
        {3, 2, {5, 3, 0}},   {5, 2, {5, 3, 0}},   {10, 3, {10, 5, 3}},
        {11, 3, {11, 5, 3}}, {12, 3, {12, 6, 3}}, {40, 3, {40, 20, 10}},
    };
    for (const Case& c : cases) {
        WorldDefs w({RoundDef(c.segments, 0)});
        ModelObject* obj = ModelObjectNew(10 << 16, 20 << 16, 0);
        obj->DefIndex = 0;
        obj->ComputeBounds();
        // ComputeBounds writes the raised segment count back into the shared definition, not just
        // into the object.
        EXPECT_EQ(w.defs[0].Shape->Segments, std::max(c.segments, 5));
        ASSERT_EQ(obj->LodCount, c.levels) << c.segments;
        for (int i = 0; i < c.levels; ++i)
            EXPECT_EQ(obj->Lods[i].Subdivisions, c.subdivisions[i]) << c.segments << " " << i;
        EXPECT_EQ(obj->Lods[0].FullDetail, 1);
        // The radius is about 0.707 m, so the last level ends near 0.707 x 256 = 181 m.
        EXPECT_EQ(obj->Lods[c.levels - 1].FarDistance, obj->Radius * 256);
        EXPECT_EQ(obj->DistanceLevels, 0);
        // Profile heights 0 and 1: centre half a metre up, radius sqrt(0.25 + 0.25).
        EXPECT_EQ(obj->Centre.z, 32768);
        EXPECT_EQ(obj->Centre.x, 10 << 16);
        EXPECT_NEAR(obj->Radius, 0.70710678 * 65536, 1);
        delete obj;
    }
}

TEST(ModelObjectBounds, ModelRadiusIsCappedForLevels)
{
    ObjectDef d;
    d.ObjKind = OBJ_KIND_MODEL;
    d.Scale = 1.0f;
    d.Model = new ObjectModel;
    ObjectModelInit(d.Model);
    const int a = VobAddPoint(*d.Model, -100, 0, 0, false);
    const int b = VobAddPoint(*d.Model, 100, 0, 0, false);
    const int c = VobAddPoint(*d.Model, 0, 1, 0, false);
    VobAddTriangle(*d.Model, uint16_t(a), uint16_t(b), uint16_t(c), 0, 0);
    d.Model->lodCount = 2;
    d.Model->lodFar[0] = 50 << 16;
    // The last level's own distance is replaced by 256 times the capped radius, while the first
    // keeps its 50 m. The cap matters for that product: in 16.16, a radius of 128 m times 256 no
    // longer fits a signed 32-bit value.
    d.Model->lodFar[1] = 30000 << 16;
    WorldDefs w({d});
    ModelObject obj;
    obj.DefIndex = 0;
    obj.ComputeBounds();
    EXPECT_EQ(obj.Radius, MODEL_MAX_RADIUS);
    EXPECT_EQ(obj.LodCount, 2);
    EXPECT_EQ(obj.Lods[0].FarDistance, 50 << 16);
    EXPECT_EQ(obj.Lods[1].FarDistance, MODEL_MAX_RADIUS * 256);
    EXPECT_EQ(obj.DistanceLevels, 1);

    // With no definition the radius must fall back to 0 and not keep the value from the call
    // before.
    obj.DefIndex = -1;
    obj.ComputeBounds();
    EXPECT_EQ(obj.Radius, 0);
}

TEST(ModelObjectPhysics, HullAtThePlacedPose)
{
    WorldDefs w({RoundDef(8, 2), RoundDef(8, 0)});
    ModelObject obj;
    obj.X = 5 << 16;
    obj.Y = 6 << 16;
    obj.Height = 1.5f;
    obj.DefIndex = 0;
    BuildObjectPhysics(&obj);
    ASSERT_NE(obj.Physics, nullptr);
    // The hull is coarser than the drawn shape: 7 points and 6 triangles for a cone of 8 segments.
    EXPECT_EQ(obj.Physics->PointCount, 7);
    EXPECT_EQ(obj.Physics->TriangleCount, 6);
    EXPECT_EQ(obj.Physics->Collides, 1);
    EXPECT_EQ(obj.Physics->Owner, &obj);
    // Height is a float in metres while X and Y are already 16.16, so 1.5 becomes 1.5 x 65536 =
    // 98304, which is 3 << 15.
    EXPECT_EQ(obj.Physics->Pos.z, 3 << 15);
    EXPECT_GT(obj.Physics->Mass, 0.0f);
    EXPECT_FLOAT_EQ(obj.Physics->Stiffness, 5000.0f);
    // The apex sits 1 m above the origin.
    EXPECT_EQ(obj.Physics->Points[0].Contact.WorldPos.z, (3 << 15) + 65536);

    obj.DefIndex = 1;  // no physics asked for
    // The same object is built again, so the hull from the first call must be gone and not left in
    // place.
    BuildObjectPhysics(&obj);
    EXPECT_EQ(obj.Physics, nullptr);
}

TEST(ModelObjectPhysics, RefusedHullNamesTheModel)
{
    ObjectDef d = RoundDef(8, 1);
    d.Shape->Bands[0].CurveA = 0;  // both ends on the axis
    WorldDefs w({d});
    // Static, so that the hook, a lambda without captures, can write to it.
    static std::string line;
    // The hook gets the model name and the text apart; joined, they must give the whole line
    // expected below.
    ObjectMessageHook = [](const char* name, const char* text) { line = std::string(name) + text; };
    ModelObject obj;
    obj.DefIndex = 0;
    BuildObjectPhysics(&obj);
    EXPECT_EQ(obj.Physics, nullptr);
    EXPECT_EQ(line, "cone: No Physics - Unusable surface found");
    ObjectMessageHook = nullptr;
}

TEST(ModelObjectFile, BodyRoundTripAndIndexCheck)
{
    // Two definitions make 0 and 1 the valid indices, so 2 is the first one past the end.
    WorldDefs w({RoundDef(8, 0), RoundDef(8, 0)});
    ModelObject src;
    src.Heading = 1.25f;
    src.Pitch = -0.5f;
    src.Roll = 0.125f;
    src.Height = 3.0f;
    src.ModelFlags = MODEL_FLAG_START_LIGHT;
    src.DefIndex = 1;
    src.PositionNumber = 7;
    src.ModelByte2 = 9;
    auto bytes = WorldBytes([&](DataFile& f) { WriteModelObjectBody(f, src); });
    ModelObject r;
    DataFile f;
    OpenWorldBytes(f, bytes, bytes.size());
    std::string error;
    ASSERT_TRUE(ReadModelObjectBody(r, f, &error)) << error;
    EXPECT_EQ(r.Heading, 1.25f);
    EXPECT_EQ(r.Pitch, -0.5f);
    EXPECT_EQ(r.Roll, 0.125f);
    EXPECT_EQ(r.Height, 3.0f);
    EXPECT_EQ(r.ModelFlags, MODEL_FLAG_START_LIGHT);
    EXPECT_EQ(r.DefIndex, 1);
    EXPECT_EQ(r.PositionNumber, 7);
    EXPECT_EQ(r.ModelByte2, 9);

    struct Case {
        const char* what;
        int16_t def;
        float heading;
    };
    const Case cases[] = {{"index 2", 2, 0.0f},
                          {"index -2", -2, 0.0f},
                          {"nan heading", 0, NAN},
                          {"huge heading", 0, 1e9f}};
    // src keeps its other valid values, so the index or the heading alone causes the refusal. A
    // refused object must be left with no definition.
    for (const Case& c : cases) {
        src.DefIndex = c.def;
        src.Heading = c.heading;
        bytes = WorldBytes([&](DataFile& g) { WriteModelObjectBody(g, src); });
        ModelObject bad;
        OpenWorldBytes(f, bytes, bytes.size());
        EXPECT_FALSE(ReadModelObjectBody(bad, f, &error)) << c.what;
        EXPECT_EQ(bad.DefIndex, -1) << c.what;
    }
    src.DefIndex = -1;
    // The last case left a heading of 1e9, which would be refused even in complete data and would
    // hide the effect of the cut.
    src.Heading = 0.0f;
    bytes = WorldBytes([&](DataFile& g) { WriteModelObjectBody(g, src); });
    for (size_t n = 8; n < bytes.size(); ++n) {
        ModelObject cut;
        OpenWorldBytes(f, bytes, n);
        EXPECT_FALSE(ReadModelObjectBody(cut, f, nullptr)) << n;
    }
}

TEST(ModelObjectPosition, HeadingTravelsAsItsBits)
{
    ModelObject obj;
    obj.Heading = 0.5f;
    FxVector p;
    uint32_t h;
    // The heading leaves as the raw bits of the float, 0x3F000000 for 0.5. Converting the number
    // to an integer instead would give 0 and lose the angle.
    obj.GetPosition(p, h);
    ModelObject other;
    other.SetPosition({1 << 16, 2 << 16, 0}, h);
    EXPECT_EQ(other.Heading, 0.5f);
    EXPECT_EQ(other.X, 1 << 16);
    EXPECT_EQ(other.TypeId(), ENT_MODEL);
    EXPECT_EQ(other.ModelFlags, MODEL_FLAG_NEW);
}

TEST(ObjectDefFile, KindsRoundTripAndBadRecordsAreRefused)
{
    ObjectDef round = RoundDef(12, 2);
    round.ObjByte1 = 1;
    round.ObjByte3 = 1;
    round.ObjByte24 = 1;
    round.ObjFlags = OBJ_TWO_FLOATS | OBJ_ALPHA_FRONT;
    ObjectDef other;
    other.ObjKind = 3;
    other.Scale = 2.0f;
    ObjectDef model;
    model.ObjKind = OBJ_KIND_MODEL;
    model.Model = new ObjectModel;
    ObjectModelInit(model.Model);
    std::strcpy(model.Model->name, "barrier");
    VobAddPoint(*model.Model, 0, 0, 0, false);
    const auto bytes = WorldBytes([&](DataFile& f) {
        WriteObjectDef(f, round, WORLD_VERSION);
        WriteObjectDef(f, other, WORLD_VERSION);
        WriteObjectDef(f, model, WORLD_VERSION);
    });
    // The bytes are complete by now, so the sources can go; from here on the definitions under
    // test come from the file alone.
    FreeModelInstance(round);
    FreeModelInstance(model);
    DataFile f;
    const int version = OpenWorldBytes(f, bytes, bytes.size());
    ObjectDef r[3];
    std::string error;
    for (ObjectDef& d : r)
        ASSERT_TRUE(ReadWorldModel(d, f, version, 1, &error)) << error;
    // The three records follow each other directly, so a reader that took too few or too many
    // bytes would spoil the next one or miss the end.
    EXPECT_EQ(DataFileRemaining(f), 0u);
    EXPECT_EQ(r[0].ObjKind, OBJ_KIND_ROUND);
    EXPECT_EQ(r[0].PhysicsKind, 2);
    EXPECT_EQ(r[0].ObjByte1, 1);
    EXPECT_EQ(r[0].ObjByte24, 1);
    EXPECT_STREQ(ObjectDefName(r[0]), "cone");
    EXPECT_EQ(r[0].Shape->Segments, 12);
    EXPECT_EQ(r[1].Model, nullptr);  // kind 3: no model and no instance
    EXPECT_EQ(r[1].Shape, nullptr);
    ReadObjectModel(r[1]);
    EXPECT_EQ(r[1].ObjInstance, nullptr);
    EXPECT_STREQ(ObjectDefName(r[2]), "barrier");
    EXPECT_EQ(ObjectModelRef(r[2]), r[2].Model);
    MaterialTable t;
    t.Materials.resize(2);
    // The cone uses material 0 alone; the other two definitions must not mark anything.
    MarkRoundShapeMaterials(t, r, 3);
    EXPECT_TRUE(t.Materials[0].Flags & MAT_USED);
    EXPECT_FALSE(t.Materials[1].Flags & MAT_USED);
    for (ObjectDef& d : r)
        FreeModelInstance(d);

    // Every truncation fails, leaving the definition empty.
    for (size_t n = 8; n < bytes.size(); n += 3) {
        DataFile g;
        OpenWorldBytes(g, bytes, n);
        ObjectDef d[3];
        // After the first failure the && skips the remaining reads. Records before the cut may
        // have loaded and own memory, so the loop below frees all three, including those left
        // empty.
        bool all = true;
        for (ObjectDef& one : d)
            all = all && ReadWorldModel(one, g, version, 1, nullptr);
        EXPECT_FALSE(all) << n;
        for (ObjectDef& one : d)
            FreeModelInstance(one);
    }
    struct Case {
        const char* what;
        float scale;
        uint8_t physics;
        float density;
    };
    // Each row has one bad value. Scale must be a positive number, and physics kind 2 is accepted
    // above while 3 is refused. The NaN row matters because a plain test for scale <= 0 is false
    // for NaN and would let it through.
    const Case cases[] = {{"zero scale", 0.0f, 0, 1.0f},
                          {"nan scale", NAN, 0, 1.0f},
                          {"physics kind 3", 1.0f, 3, 1.0f},
                          {"negative density", 1.0f, 1, -1.0f}};
    for (const Case& c : cases) {
        ObjectDef bad;
        bad.ObjKind = 3;
        bad.Scale = c.scale;
        bad.PhysicsKind = c.physics;
        bad.ObjDensity = c.density;
        const auto b = WorldBytes([&](DataFile& g) { WriteObjectDef(g, bad, WORLD_VERSION); });
        DataFile g;
        OpenWorldBytes(g, b, b.size());
        ObjectDef d;
        EXPECT_FALSE(ReadWorldModel(d, g, WORLD_VERSION, 1, &error)) << c.what;
    }
}

}  // namespace
