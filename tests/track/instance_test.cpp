/*
 * Checks object instances, the world entities that place a definition's model and turn its
 * sub-object with the wind. Records are written to bytes and read back, whole, cut short and with
 * bad values. The bounds and draw tests replace the global render table with a recorder, so they
 * see what Draw hands over without a real renderer. World definitions, wind frame and frame random
 * number are also global state, so each test sets the ones it depends on before calling the
 * instance.
 */
#include "track/instance.h"

#include <gtest/gtest.h>

#include "track/conedef.h"
#include "track/entityptr.h"

#include "core/random.h"

#include <memory>

#include "model/objectmodel.h"
#include "track/objectdef.h"
#include "track/roundshape.h"
#include "track/trees.h"
#include "track/worldobj_helper.h"
#include "zyndata/world_file.h"

namespace {

// One triangle (0,0,0), (2,0,0), (0,2,0) m, with sub-objects when asked.
ObjectModel* TriangleModel(int subObjects)
{
    // Points go in before the triangle that refers to them by index. Sub-objects are empty models;
    // the spin tests depend on their presence, not on their geometry.
    auto* m = new ObjectModel;
    ObjectModelInit(m);
    const FxVector at[3] = {{0, 0, 0}, {2 << 16, 0, 0}, {0, 2 << 16, 0}};
    for (const FxVector& p : at) {
        ModelPoint point{};
        point.pos = p;
        m->points.push_back(point);
    }
    ModelTriangle t{};
    t.ref[0] = 0;
    t.ref[1] = 1;
    t.ref[2] = 2;
    m->triangles.push_back(t);
    for (int i = 0; i < subObjects; ++i) {
        ObjectModel sub;
        ObjectModelInit(&sub);
        m->subObjects.push_back(sub);
    }
    return m;
}

// The definitions of these tests: 0 a model (scale 3) with a sub-object, 1 a round shape, 2 a
// model without sub-objects.
std::vector<ObjectDef> InstanceDefs()
{
    std::vector<ObjectDef> defs(3);
    defs[0].ObjKind = OBJ_KIND_MODEL;
    defs[0].Scale = 3.0f;
    defs[0].Model = TriangleModel(1);
    defs[1].ObjKind = OBJ_KIND_ROUND;
    defs[1].Shape = new RoundShape;
    defs[2].ObjKind = OBJ_KIND_MODEL;
    defs[2].Model = TriangleModel(0);
    return defs;
}

// A recording renderer.
struct FakeRender {
    // The lambdas below capture nothing, so what they record has to live in static members. The
    // token is just a non-null value to hand back; the recorder never dereferences it.
    static inline int instantiated = 0;
    static inline int drawn = 0;
    static inline FxTransform transform{};
    static inline bool spun = false;
    static inline FxMatrix spin{};
    static inline MeshInstance* const token = reinterpret_cast<MeshInstance*>(0x10);
    FakeRender()
    {
        // Counts start again for each test, but transform and spin keep their old values. Check
        // drawn and spun before relying on either.
        instantiated = drawn = 0;
        spun = false;
        InstanceRender.Instantiate = [](ObjectModel*) {
            ++instantiated;
            return token;
        };
        InstanceRender.Draw = [](MeshInstance*, const FxTransform& t, const FxMatrix* s) {
            ++drawn;
            transform = t;
            spun = s != nullptr;
            if (s)
                spin = *s;
        };
    }
    // Puts a default table back, so a later test does not go on calling this recorder.
    ~FakeRender() { InstanceRender = InstanceRenderTable(); }
};

std::vector<uint8_t> InstanceRecord(float height, int32_t word, int32_t def)
{
    // The common entity part is written before the instance body, and ReadWorldEntity takes both
    // back in one call. Position is 16.16 fixed point, so the object stands at 7 m, -3 m.
    return WorldBytes([&](DataFile& f) {
        EntityPtr e(ObjectInstanceNew(7 << 16, -3 << 16));
        auto& inst = static_cast<ObjectInstance&>(*e);
        inst.InstHeight = height;
        inst.InstWord = word;
        inst.InstDefIndex = def;
        WriteWorldEntity(inst, f);
        WriteObjectInstanceBody(f, inst);
    });
}

TEST(ObjectInstanceSpin, StepsAndWindTable)
{
    struct Case {
        const char* name;
        float root;
        uint8_t last, now;
        int steps;
        int turn;  // SpinAngle units subtracted
    };
    // Wind strength is the root squared, so a root of 2 means wind 4. Four steps turn 557 units,
    // not 4 * 139 = 556, so the fraction is dropped after multiplying by the steps. From 250 to 3
    // the byte difference is 9, which the limit cuts to 4.
    const Case cases[] = {
        {"no wind", 0.0f, 10, 11, 1, 0},
        {"wind 4, one step", 2.0f, 10, 11, 1, 139},
        {"no step between draws", 2.0f, 10, 10, 0, 0},
        {"two steps", 2.0f, 10, 12, 2, 278},
        {"ten steps count as four", 2.0f, 10, 20, 4, 557},
        {"wrap 250 to 3 counts as four", 2.0f, 250, 3, 4, 557},
    };
    for (const Case& c : cases) {
        ObjectInstance inst;
        inst.SpinAngle = 100;
        inst.LastStep = c.last;
        EXPECT_EQ(ObjectInstanceSpin(inst, c.now, c.root), c.steps) << c.name;
        // The angle wraps as an unsigned 16-bit value: 100 - 139 becomes 65497.
        EXPECT_EQ(inst.SpinAngle, uint16_t(100 - c.turn)) << c.name;
        EXPECT_EQ(inst.LastStep, c.now) << c.name;
    }
}

TEST(ObjectInstanceRead, RoundTripAndRefusals)
{
    // The reader checks a record's definition index against these three definitions, so they must
    // be in place before any read.
    WorldDefs w(InstanceDefs());
    {
        const std::vector<uint8_t> bytes = InstanceRecord(1.5f, 77, 0);
        DataFile f;
        const int version = OpenWorldBytes(f, bytes, bytes.size());
        const char* error = nullptr;
        EntityPtr e(ReadWorldEntity(f, version, &error));
        ASSERT_TRUE(e) << error;
        auto& inst = static_cast<ObjectInstance&>(*e);
        EXPECT_EQ(inst.TypeId(), ENT_INSTANCE);
        EXPECT_EQ(inst.X, 7 << 16);
        EXPECT_EQ(inst.Y, -3 << 16);
        EXPECT_EQ(inst.InstHeight, 1.5f);
        EXPECT_EQ(inst.InstWord, 77);
        EXPECT_EQ(inst.InstDefIndex, 0);
        // Nothing may be left over, or the next entity in a world file would be read from the
        // wrong place.
        EXPECT_EQ(DataFileRemaining(f), 0u);
        // Every cut short record is refused whole.
        for (size_t n = 8; n < bytes.size(); ++n) {
            DataFile cut;
            OpenWorldBytes(cut, bytes, n);
            EXPECT_EQ(ReadWorldEntity(cut, version, &error), nullptr) << n;
            EXPECT_NE(error, nullptr) << n;
        }
    }
    // Index 3 is one past the last definition. NaN needs its own case because it compares false
    // with any limit, so a plain "greater than" test would let it through.
    const struct {
        float height;
        int32_t def;
        const char* why;
    } bad[] = {
        {0.0f, 3, "Object instance names a missing object definition"},
        {0.0f, -2, "Object instance names a missing object definition"},
        {1e9f, 0, "Object instance height out of range"},
        {std::numeric_limits<float>::quiet_NaN(), 0, "Object instance height out of range"},
    };
    for (const auto& b : bad) {
        const std::vector<uint8_t> bytes = InstanceRecord(b.height, 0, b.def);
        DataFile f;
        const int version = OpenWorldBytes(f, bytes, bytes.size());
        const char* error = nullptr;
        EXPECT_EQ(ReadWorldEntity(f, version, &error), nullptr) << b.why;
        EXPECT_STREQ(error, b.why);
    }
}

TEST(ObjectInstanceBounds, ModelAtScaleOneRoundShapeNothing)
{
    BuildTrigTables();
    ResetReferenceAxes();
    WorldDefs w(InstanceDefs());
    FakeRender render;
    // ComputeBounds takes the starting spin angle from this number, here 1234 * 5 + 1 = 6171, so
    // it is fixed for the check below.
    FrameRandom = 1234;

    ObjectInstance model;
    model.X = 10 << 16;
    model.Y = 20 << 16;
    model.InstHeight = 1.0f;
    model.InstDefIndex = 0;
    model.ComputeBounds();
    // The triangle's box centre (1, 1, 0) and half diagonal, not scaled by the definition's 3.
    EXPECT_EQ(model.Radius, 92682);
    // The centre is the instance position plus the box centre: 10 + 1, 20 + 1 and height 1 + 0.
    // The radius is the square root of 2 in 16.16, about 92682; with the scale of 3 it would be
    // near 278045.
    EXPECT_EQ(model.Centre.x, 11 << 16);
    EXPECT_EQ(model.Centre.y, 21 << 16);
    EXPECT_EQ(model.Centre.z, 1 << 16);
    EXPECT_EQ(model.SpinAngle, (1234 * 5 + 1) & 0xFFFF);
    // The entity's own extent stays at its position and is not widened by the radius.
    EXPECT_EQ(model.MinX, model.X);
    EXPECT_EQ(model.MaxY, model.Y);

    ObjectInstance round;
    round.InstDefIndex = 1;
    round.ComputeBounds();
    EXPECT_EQ(round.Radius, 0);
    round.Draw();
    EXPECT_EQ(FakeRender::instantiated, 0);
    EXPECT_EQ(FakeRender::drawn, 0);

    // An instance that was never given a definition index must also get through both calls without
    // reaching the renderer.
    ObjectInstance none;
    none.ComputeBounds();
    none.Draw();
    EXPECT_EQ(FakeRender::drawn, 0);
}

TEST(ObjectInstanceDraw, FacesWindSpinsFirstSubObjectOnlyWithSteps)
{
    BuildTrigTables();
    ResetReferenceAxes();
    WorldDefs w(InstanceDefs());
    FakeRender render;
    WindFrame = WindDrawFrame();
    WindFrame.WindBaseDir = 1.0f;
    WindFrame.WindBaseStrengthRoot = 2.0f;
    WindFrame.StepLow = 5;

    ObjectInstance inst;
    inst.InstDefIndex = 0;
    inst.ComputeBounds();
    // Set after ComputeBounds, which writes its own random starting angle. Going from step 4 to
    // step 5 at root 2 takes off 139, leaving 861.
    inst.SpinAngle = 1000;
    inst.LastStep = 4;
    inst.Draw();
    inst.Draw();  // no step between the draws: no further turn
    // The mesh instance is made once and kept between draws.
    EXPECT_EQ(FakeRender::instantiated, 1);
    EXPECT_EQ(FakeRender::drawn, 2);
    FxMatrix facing;
    // A wind direction of 1 radian is 65536 / (2 * pi), cut to 10430 angle units.
    FxRotationZ(facing, 10430);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(FakeRender::transform.m.m[r][c], facing.m[r][c]);
    EXPECT_EQ(inst.SpinAngle, 1000 - 139);
    // The recorder holds the second draw, so the spin matrix is passed even when no step has gone
    // by and the angle stands still.
    ASSERT_TRUE(FakeRender::spun);
    FxMatrix spin;
    FxRotationY(spin, 1000 - 139);
    EXPECT_EQ(FakeRender::spin.m[0][2], spin.m[0][2]);

    ObjectInstance still;
    still.InstDefIndex = 2;
    still.ComputeBounds();
    still.Draw();
    EXPECT_FALSE(FakeRender::spun);
    // The wind frame is global, so the default goes back for the tests that follow.
    WindFrame = WindDrawFrame();
}

}  // namespace
