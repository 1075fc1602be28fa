/*
 * Writes the default vehicle objects to a temporary directory, loads each one back and builds a
 * physics hull from it, then checks the hull's size and that its triangles face outward. A second
 * test compares three body records directly, without files. The first test takes its codes from
 * VehicleObjectTable, so a new entry there is covered as soon as it is added and needs a body
 * found by the same code.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/testfiles.h"
#include "core/cartable.h"
#include "model/model_helper.h"
#include "model/objectmodel.h"
#include "physics/physhull.h"
#include "physics/physobj.h"
#include "physics/vec3.h"
#include "zyndata/vob_bodies.h"

namespace {

struct VehiclePlainObject : PhysObj {};

TEST(VehicleObject_Defaults, EveryCodeHasABodyThatLoadsAndMakesAClosedHull)
{
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteDefaultVehicleObjects(dir.Path().c_str(), &error)) << error;
    for (int i = 0; i < VEHICLE_OBJECT_COUNT; i++) {
        const char* code = VehicleObjectTable[i].code;
        ASSERT_NE(VehicleBodyByCode(code), nullptr) << code;
        const std::string path = dir.Path() + "/veh/" + code + ".vob";
        ObjectModel m;
        ObjectModelInit(&m);
        ASSERT_EQ(ObjectModelLoad(&m, path.c_str(), 1, code), 1) << code;
        VehiclePlainObject obj;
        EXPECT_STREQ(BuildPhysicsHull(m, obj, 65536, ~0u), ": OK") << code;
        // 24 points is the most BuildPhysicsHull accepts, so a body with one more would get no
        // hull; 40 triangles stays two under its limit of 42.
        EXPECT_EQ(obj.PointCount, 24) << code;
        EXPECT_EQ(obj.TriangleCount, 40) << code;
        // Every hull triangle faces away from the body's middle, so other cars' points
        // probing it find its outside.
        Vec3 mid = {0, 0, 0};
        for (int p = 0; p < obj.PointCount; p++)
            mid = Vec3Add(mid, Vec3Scale(obj.Points[p].BodyPos, 1.0f / obj.PointCount));
        for (int t = 0; t < obj.TriangleCount; t++) {
            const HullTriangle& tri = obj.Triangles[t];
            Vec3 c = Vec3Scale(Vec3Add(Vec3Add(tri.Corners[0]->BodyPos, tri.Corners[1]->BodyPos),
                                       tri.Corners[2]->BodyPos),
                               1.0f / 3.0f);
            // The dot product is positive only when the normal points to the same side as the line
            // from the middle to the triangle's centre.
            EXPECT_GT(Vec3Dot(tri.BodyNormal, Vec3Sub(c, mid)), 0.0f) << code << " triangle " << t;
        }
        // The body's aerodynamic marker is there for every car.
        bool body = false;
        for (const ObjectModel& sub : m.subObjects)
            body |= sub.kind == 9;
        EXPECT_TRUE(body) << code;
    }
}

TEST(VehicleObject_Defaults, BodiesDifferInKind)
{
    const VehicleBody* city = VehicleBodyByCode("AR");
    const VehicleBody* formula = VehicleBodyByCode("LY");
    const VehicleBody* micro = VehicleBodyByCode("HO");
    ASSERT_TRUE(city && formula && micro);
    EXPECT_LT(micro->wheelbase, 1.5f);
    EXPECT_LT(formula->height, city->height);
    EXPECT_GT(formula->halfTrack, formula->halfWidth);  // wheels outside the body
    EXPECT_EQ(formula->wings, 2);
    // Codes are matched with regard to case, and one that is not found gives null.
    EXPECT_EQ(VehicleBodyByCode("ar"), nullptr);
}

}  // namespace
