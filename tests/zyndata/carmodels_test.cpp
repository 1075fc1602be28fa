// The generated car bodies against the car definitions built on them: levels of detail that
// fall in triangles, wheels that show through their arches, seat, steering wheel and eye where
// the definition has them, lamps the light sets find, and skins that fit the texture layout.
// With ZYN_CAR_VIEWS set to a folder, the side, top and front views of every car are written
// there as PPM pictures to look at.
#include "zyndata/car_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/testfiles.h"
#include "core/cartable.h"
#include "model/objectmodel.h"
#include "physics/carfile.h"
#include "render/carpieces.h"
#include "render/lodbuild.h"
#include "zyndata/data_folder.h"
#include "zyndata/default_cars.h"
#include "zyndata/hmn_file.h"
#include "zyndata/model_views.h"
#include "zyndata/vob_bodies.h"

namespace {

const ObjectModel* SubObject(const ObjectModel& m, const char* name)
{
    for (const ObjectModel& s : m.subObjects)
        if (std::strcmp(s.name, name) == 0)
            return &s;
    return nullptr;
}

float Metres(int32_t v)
{
    return float(v) / 65536.0f;
}

bool TyrePixel(const ModelViews& v, float y, float z)
{
    int px, py;
    v.SidePixel(y, z, &px, &py);
    if (px < 0 || py < 0 || px >= v.width / 3 || py >= v.height)
        return false;
    const uint8_t* p = &v.rgb[(size_t(py) * size_t(v.width) + size_t(px)) * 3];
    return p[1] > 2 * p[0] && p[1] > 2 * p[2];
}

float TyreRadiusOf(const WheelDef& d)
{
    return d.RimRadius + d.AspectRatio * d.TyreWidth;
}

// The entry of a material or surface list with the name; a failure and the first entry when
// there is none.
template <class T>
const T& CarModelNamed(const std::vector<T>& list, const char* name)
{
    for (const T& e : list)
        if (std::strcmp(e.name, name) == 0)
            return e;
    ADD_FAILURE() << name;
    return list.front();
}

TEST(CarModels_Lods, EveryBodyHasFourLevelsFallingInTrianglesWithTheHullLast)
{
    std::printf("body  LOD0 (%dm)  LOD1 (%dm)  LOD2 (%dm)  LOD3 hull\n", BODY_LOD_FAR[0],
                BODY_LOD_FAR[1], BODY_LOD_FAR[2]);
    for (const VehicleBody& b : VehicleBodies) {
        ObjectModel m;
        BuildVehicleObject(b, m);
        ASSERT_EQ(m.lodCount, BODY_LOD_COUNT) << b.code;
        int counts[BODY_LOD_COUNT];
        for (int lod = 0; lod < BODY_LOD_COUNT; lod++) {
            counts[lod] = BuiltTriangles(m, lod);
            if (lod > 0) {
                EXPECT_GT(m.lodFar[lod], m.lodFar[lod - 1]) << b.code;
                EXPECT_LT(counts[lod], counts[lod - 1]) << b.code << " level " << lod;
            }
        }
        EXPECT_EQ(counts[BODY_HULL_LOD], 40) << b.code;
        std::printf("%s    %9d  %9d  %9d  %9d\n", b.code, counts[0], counts[1], counts[2],
                    counts[3]);
        // Every triangle names a part of the table and points of the model.
        for (const ModelTriangle& t : m.triangles) {
            ASSERT_LT(t.part, m.partColumns) << b.code;
            for (uint16_t r : t.ref)
                ASSERT_LT(r & REF_INDEX_MASK, m.points.size()) << b.code;
        }
    }
}

// Per car: the body its definition names holds the seat where the definition has it, the
// steering wheel in front of the driver facing the eye, and arches over the definition's
// wheels so the tyres show from the side.
TEST(CarModels_Cars, BodiesFitTheWheelsSeatAndEyeOfEveryCar)
{
    const char* dump = std::getenv("ZYN_CAR_VIEWS");
    for (int i = 0; i < CAR_MODEL_COUNT; i++) {
        CarDefinition def;
        ASSERT_TRUE(DefaultCarDefinition(i, def));
        const char* code = CarModelTable[i].code;
        const VehicleBody* b = VehicleBodyByCode(def.vehicleCode);
        ASSERT_NE(b, nullptr) << code;
        ObjectModel m;
        BuildVehicleObject(*b, m);
        const float bottom = b->clearance - b->wheelRadius, roof = b->height - b->wheelRadius;

        const ObjectModel* seat = SubObject(m, "seat");
        const ObjectModel* steer = SubObject(m, "steer");
        ASSERT_TRUE(seat && steer) << code;
        EXPECT_EQ(seat->kind, 3) << code;
        EXPECT_EQ(steer->kind, 2) << code;
        EXPECT_NEAR(Metres(seat->position.x), def.seatPos.x, 0.001f) << code;
        EXPECT_NEAR(Metres(seat->position.y), def.seatPos.y, 0.001f) << code;
        EXPECT_NEAR(Metres(seat->position.z), def.seatPos.z, 0.001f) << code;

        // The eye inside the body's outline, under the roof of a closed car and above its belt.
        const Vec3& eye = def.driverPos;
        EXPECT_LT(std::fabs(eye.x), b->halfWidth) << code;
        EXPECT_GT(eye.z, def.seatPos.z) << code;
        if (b->style == BODY_CLOSED) {
            EXPECT_LT(eye.z, roof - 0.05f) << code;
            EXPECT_GT(eye.z, bottom + 0.56f * (roof - bottom)) << code;
        }

        // The steering wheel ahead of the seat, between seat and eye in height, its rim
        // turned towards the eye.
        const float sx = Metres(steer->position.x), sy = Metres(steer->position.y),
                    sz = Metres(steer->position.z);
        EXPECT_NEAR(sx, def.seatPos.x, 0.001f) << code;
        EXPECT_GT(sy, def.seatPos.y + 0.2f) << code;
        EXPECT_GT(sz, def.seatPos.z) << code;
        EXPECT_LT(sz, eye.z) << code;
        const float tilt = float(int16_t(steer->angleX)) * 6.2831853f / 65536.0f;
        const float ny = -std::sin(tilt), nz = std::cos(tilt);  // rim normal after RotX
        EXPECT_GT(ny * (eye.y - sy) + nz * (eye.z - sz), 0.0f) << code;
        EXPECT_LT(ny, 0.0f) << code;

        // Wheels on the body's axles and track, showing through the arches.
        ASSERT_EQ(def.wheelPos.size(), 4u) << code;
        std::vector<ViewWheel> wheels;
        for (const Vec3& w : def.wheelPos) {
            const WheelDef& axle = def.axleDefs[w.y > 0 ? 1 : 0];
            EXPECT_NEAR(std::fabs(w.y), b->wheelbase / 2, 0.02f) << code;
            EXPECT_NEAR(std::fabs(w.x), b->halfTrack, 0.03f) << code;
            EXPECT_NEAR(TyreRadiusOf(axle), b->wheelRadius, 0.04f) << code;
            wheels.push_back({w.x, w.y, w.z, TyreRadiusOf(axle), axle.TyreWidth});
        }
        for (int lod = 0; lod < BODY_HULL_LOD; lod++) {
            ModelViews views;
            DrawModelViews(m, lod, wheels, 3.0f, 80.0f, &views);
            for (const ViewWheel& w : wheels) {
                if (w.x < 0)
                    continue;
                EXPECT_TRUE(TyrePixel(views, w.y, w.z)) << code << " level " << lod << " hub";
                if (lod < 2)
                    EXPECT_TRUE(TyrePixel(views, w.y, w.z + 0.6f * w.radius))
                        << code << " level " << lod << " tyre top";
            }
            if (dump && lod == 0) {
                std::string error;
                const std::string path = std::string(dump) + "/" + code + ".ppm";
                EXPECT_TRUE(WriteViewsPpm(path.c_str(), views, &error)) << error;
            }
        }
    }
}

// The lamps: road cars carry all eight light sets, racers the rear ones; every lamp lies on
// the end of the car it belongs to and faces away from it.
TEST(CarModels_Lamps, LightSetsFindTheirLampsOnTheRightEnd)
{
    for (const VehicleBody& b : VehicleBodies) {
        ObjectModel m;
        BuildVehicleObject(b, m);
        const bool road = b.style == BODY_CLOSED || b.style == BODY_OPEN;
        for (int set = 0; set < CAR_LIGHT_SETS; set++) {
            CarLightSet lights;
            FindLightSet(lights, m, set);
            const bool rear = set == LIGHTS_BRAKE || set == LIGHTS_TAIL || set == LIGHTS_REAR_FOG;
            EXPECT_EQ(lights.found != 0, road || rear) << b.code << " set " << set;
        }
        const float nose = b.wheelbase / 2 + b.frontOverhang;
        for (const ModelTriangle& t : m.triangles) {
            const char* part = m.parts[t.part].name;
            if (std::strncmp(part, "l_", 2) != 0)
                continue;
            const bool front = std::strcmp(part, "l_head") == 0 ||
                               std::strcmp(part, "l_find") == 0 || std::strcmp(part, "l_ffog") == 0;
            float p[3][3];
            for (int k = 0; k < 3; k++) {
                const FxVector& v = m.points[t.ref[k] & REF_INDEX_MASK].pos;
                p[k][0] = Metres(v.x), p[k][1] = Metres(v.y), p[k][2] = Metres(v.z);
                EXPECT_EQ(p[k][1] > 0, front) << b.code << " " << part;
                if (front)
                    EXPECT_NEAR(p[k][1], nose, 0.01f) << b.code << " " << part;
            }
            // (b - a) x (c - a) along y: forwards for a front lamp.
            const float ny = (p[1][2] - p[0][2]) * (p[2][0] - p[0][0]) -
                             (p[1][0] - p[0][0]) * (p[2][2] - p[0][2]);
            EXPECT_EQ(ny > 0, front) << b.code << " " << part;
            EXPECT_TRUE(t.flags & TRI_TWIN) << b.code << " " << part;
            EXPECT_LT(t.lod, BODY_HULL_LOD) << b.code << " " << part;
        }
    }
}

// Texture coordinates of the painted panels land in the skin's regions: the door in the
// middle of the flank on the race number from either side, the roof in the top band, the nose
// in the left half of the bottom quarter and the tail in its right half.
TEST(CarModels_Skin, PanelsLandOnTheirRegionsOfTheSkin)
{
    const VehicleBody& b = *VehicleBodyByCode("MA");
    ObjectModel m;
    BuildVehicleObject(b, m);
    auto material = [&](const char* name) -> const ModelMaterial& {
        return CarModelNamed(m.materials, name);
    };
    auto surface = [&](const char* name) -> const ModelSurface& {
        return CarModelNamed(m.surfaces, name);
    };
    const float nose = b.wheelbase / 2 + b.frontOverhang,
                tail = -(b.wheelbase / 2 + b.rearOverhang);
    const float bottom = b.clearance - b.wheelRadius, roof = b.height - b.wheelRadius;
    const float mid = (nose + tail) / 2, door = bottom + 0.32f * (roof - bottom);
    struct Case {
        const char* what;
        const char* surface;
        const char* material;
        float x, y, z;
        float u0, u1, v0, v1;  // region the point must land in
    } cases[] = {
        {"door, right", "side", "sskin_side", b.halfWidth, mid, door, 0.47f, 0.53f, 0.30f, 0.38f},
        {"door, left", "side", "sskin_sidel", -b.halfWidth, mid, door, 0.47f, 0.53f, 0.30f, 0.38f},
        {"right flank at the nose", "side", "sskin_side", b.halfWidth, nose, door, 0.97f, 1.0f,
         0.0f, 0.5f},
        {"left flank at the nose", "side", "sskin_sidel", -b.halfWidth, nose, door, 0.0f, 0.03f,
         0.0f, 0.5f},
        {"sill", "side", "sskin_side", b.halfWidth, mid, bottom, 0.0f, 1.0f, 0.49f, 0.51f},
        {"roof centre", "top", "sskin_top", 0.0f, mid, roof, 0.45f, 0.55f, 0.62f, 0.63f},
        {"bonnet, right", "top", "sskin_top", b.halfWidth, nose, roof, 0.97f, 1.0f, 0.49f, 0.51f},
        {"nose, car's right", "front", "sskin_front", b.halfWidth, nose, door, 0.0f, 0.02f, 0.75f,
         1.0f},
        {"nose, car's left", "front", "sskin_front", -b.halfWidth, nose, door, 0.48f, 0.5f, 0.75f,
         1.0f},
        {"tail, car's left", "rear", "sskin_rear", -b.halfWidth, tail, door, 0.5f, 0.52f, 0.75f,
         1.0f},
        {"tail, car's right", "rear", "sskin_rear", b.halfWidth, tail, door, 0.98f, 1.0f, 0.75f,
         1.0f},
    };
    for (const Case& c : cases) {
        const FxVector p = {FxFromFloat(c.x), FxFromFloat(c.y), FxFromFloat(c.z)};
        float u = -1, v = -1;
        SurfaceTexCoords(p, surface(c.surface), material(c.material), &u, &v);
        EXPECT_GE(u, c.u0 - 1e-3f) << c.what;
        EXPECT_LE(u, c.u1 + 1e-3f) << c.what;
        EXPECT_GE(v, c.v0 - 1e-3f) << c.what;
        EXPECT_LE(v, c.v1 + 1e-3f) << c.what;
    }
    // The flank's twin points take the left-hand material.
    const ModelSurface& side = surface("side");
    EXPECT_STREQ(m.materials[side.twinMaterial].name, "sskin_sidel");

    // The skin has the number disc where the door lands, and the cars' skins differ.
    std::vector<uint8_t> a, c;
    MakeCarSkin(0, DEFAULT_SKIN_SIZE, &a);
    MakeCarSkin(5, DEFAULT_SKIN_SIZE, &c);
    ASSERT_EQ(a.size(), size_t(DEFAULT_SKIN_SIZE) * DEFAULT_SKIN_SIZE * 4);
    const int x = DEFAULT_SKIN_SIZE / 2 - DEFAULT_SKIN_SIZE / 20,
              y = int(0.34f * DEFAULT_SKIN_SIZE);
    const uint8_t* disc = &a[(size_t(y) * DEFAULT_SKIN_SIZE + size_t(x)) * 4];
    EXPECT_GT(disc[0], 230);
    EXPECT_GT(disc[1], 230);
    EXPECT_GT(disc[2], 230);
    EXPECT_NE(a, c);
}

// Written and read back: the part model keeps its kinds, sides and the steering wheel's tilt
// (only the top-level placement is cleared on reading).
TEST(CarModels_File, PartModelSurvivesTheFile)
{
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteDefaultVehicleObjects(dir.Path().c_str(), &error)) << error;
    for (const VehicleBody& b : VehicleBodies) {
        ObjectModel built;
        BuildVehicleObject(b, built);
        ObjectModel read;
        ObjectModelInit(&read);
        const std::string path = dir.Path() + "/veh/" + b.code + ".vob";
        ASSERT_EQ(ObjectModelLoad(&read, path.c_str(), 1, b.code), 1) << b.code;
        EXPECT_EQ(read.lodCount, BODY_LOD_COUNT) << b.code;
        for (int lod = 0; lod < BODY_LOD_COUNT; lod++)
            EXPECT_EQ(BuiltTriangles(read, lod), BuiltTriangles(built, lod)) << b.code;
        ASSERT_EQ(read.subObjects.size(), built.subObjects.size()) << b.code;
        for (size_t i = 0; i < read.subObjects.size(); i++) {
            const ObjectModel& r = read.subObjects[i];
            const ObjectModel& w = built.subObjects[i];
            EXPECT_STREQ(r.name, w.name) << b.code;
            EXPECT_EQ(r.kind, w.kind) << b.code << " " << w.name;
            EXPECT_EQ(r.side, w.side) << b.code << " " << w.name;
            EXPECT_EQ(r.angleX, w.angleX) << b.code << " " << w.name;
            EXPECT_EQ(r.flags & MODEL_TWIN, w.flags & MODEL_TWIN) << b.code << " " << w.name;
        }
        const ObjectModel* mirror = SubObject(read, "mirror");
        EXPECT_EQ(mirror != nullptr, b.style == BODY_CLOSED) << b.code;
        if (mirror)
            EXPECT_EQ(mirror->kind, 10) << b.code;
    }
}

// Every body whose first car has dash kind 1..3 shows that car's driver a dashboard face through
// the upper half of its steering wheel: a sub-object of the interior kind textured "s_clock" that
// maps the whole texture (u and v from 0 to 1), turned towards the eye, beyond the wheel and below
// the eye.
TEST(CarModels_Dash, AnalogueAndBarDashCarsSeeAClockFaceBeyondTheWheel)
{
    for (int i = 0; i < CAR_MODEL_COUNT; i++) {
        const char* code = CarModelTable[i].code;
        CarDefinition def;
        ASSERT_TRUE(DefaultCarDefinition(i, def));
        const VehicleBody& b = VehicleBodies[CarModelTable[i].vehicleObject];
        ObjectModel m;
        BuildVehicleObject(b, m);
        const ObjectModel* dash = SubObject(m, "dash");
        // A body carries the face of the first car built on it; the later cars share it.
        int first = 0;
        while (CarModelTable[first].vehicleObject != CarModelTable[i].vehicleObject)
            first++;
        if (first != i)
            continue;
        const bool wanted = def.dashKind >= 1 && def.dashKind <= 3;
        ASSERT_EQ(dash != nullptr, wanted) << code;
        if (!wanted)
            continue;
        EXPECT_EQ(dash->kind, 3) << code;
        ASSERT_EQ(dash->textures.size(), 1u) << code;
        EXPECT_STREQ(dash->textures[0].name, "s_clock") << code;
        const ObjectModel* steer = SubObject(m, "steer");
        ASSERT_NE(steer, nullptr) << code;
        const float eye[3] = {def.driverPos.x, def.driverPos.y, def.driverPos.z};
        const float face[3] = {Metres(dash->position.x), Metres(dash->position.y),
                               Metres(dash->position.z)};
        EXPECT_GT(face[1], Metres(steer->position.y) + 0.05f) << code;
        EXPECT_LT(face[2], eye[2]) << code;
        EXPECT_NEAR(face[0], Metres(steer->position.x), 1e-3f) << code;
        float uMin = 1e9f, uMax = -1e9f, vMin = 1e9f, vMax = -1e9f;
        for (const ModelPoint& p : dash->points) {
            float u, v;
            SurfaceTexCoords(p.pos, dash->surfaces[0], dash->materials[0], &u, &v);
            uMin = std::min(uMin, u), uMax = std::max(uMax, u);
            vMin = std::min(vMin, v), vMax = std::max(vMax, v);
        }
        EXPECT_NEAR(uMin, 0.0f, 0.01f) << code;
        EXPECT_NEAR(uMax, 1.0f, 0.01f) << code;
        EXPECT_NEAR(vMin, 0.0f, 0.01f) << code;
        EXPECT_NEAR(vMax, 1.0f, 0.01f) << code;
        // The texture's top left (u, v = 0) lies on the driver's left, at the top.
        for (const ModelPoint& p : dash->points) {
            float u, v;
            SurfaceTexCoords(p.pos, dash->surfaces[0], dash->materials[0], &u, &v);
            EXPECT_EQ(u < 0.5f, Metres(p.pos.x) < 0.0f) << code;
            EXPECT_EQ(v<0.5f, Metres(p.pos.z)> 0.0f) << code;
        }
        // Both triangles face the eye.
        ASSERT_EQ(dash->triangles.size(), 2u) << code;
        for (const ModelTriangle& t : dash->triangles) {
            float q[3][3];
            for (int k = 0; k < 3; k++) {
                const FxVector& v = dash->points[t.ref[k] & REF_INDEX_MASK].pos;
                q[k][0] = face[0] + Metres(v.x);
                q[k][1] = face[1] + Metres(v.y);
                q[k][2] = face[2] + Metres(v.z);
            }
            const float e1[3] = {q[1][0] - q[0][0], q[1][1] - q[0][1], q[1][2] - q[0][2]};
            const float e2[3] = {q[2][0] - q[0][0], q[2][1] - q[0][1], q[2][2] - q[0][2]};
            const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
            const float toEye =
                n[0] * (eye[0] - q[0][0]) + n[1] * (eye[1] - q[0][1]) + n[2] * (eye[2] - q[0][2]);
            EXPECT_GT(toEye, 0.0f) << code;
        }
    }
}

// The cockpit is laid out for the eye the in-car view takes: the driver figure's head in the
// seat, 0.02 m lower. The car's driver position is that eye; the steering wheel's rim and the
// dashboard face lie ahead of it and wholly below it, the face beyond the wheel.
TEST(CarModels_Dash, CockpitPartsSitAheadOfAndBelowTheDriverFiguresEye)
{
    BodyDefinition figure;
    DefaultDriverBody(figure);
    ASSERT_FALSE(figure.points.empty());
    const FxVector& head = figure.points[0].pos;
    for (int i = 0; i < CAR_MODEL_COUNT; i++) {
        CarDefinition def;
        ASSERT_TRUE(DefaultCarDefinition(i, def));
        const char* code = CarModelTable[i].code;
        const float eye[3] = {def.seatPos.x + Metres(head.x), def.seatPos.y + Metres(head.y),
                              def.seatPos.z + Metres(head.z) - 0.02f};
        EXPECT_NEAR(def.driverPos.x, eye[0], 0.002f) << code;
        EXPECT_NEAR(def.driverPos.y, eye[1], 0.002f) << code;
        EXPECT_NEAR(def.driverPos.z, eye[2], 0.002f) << code;
        // A body carries the parts of the first car built on it.
        int first = 0;
        while (CarModelTable[first].vehicleObject != CarModelTable[i].vehicleObject)
            first++;
        if (first != i)
            continue;
        ObjectModel m;
        BuildVehicleObject(VehicleBodies[CarModelTable[i].vehicleObject], m);
        for (const char* name : {"steer", "dash"}) {
            const ObjectModel* part = SubObject(m, name);
            if (!part) {
                EXPECT_STRNE(name, "steer") << code;
                continue;
            }
            float reach = 0.0f;
            for (const ModelPoint& p : part->points) {
                const float x = Metres(p.pos.x), y = Metres(p.pos.y), z = Metres(p.pos.z);
                reach = std::max(reach, std::sqrt(x * x + y * y + z * z));
            }
            EXPECT_GT(Metres(part->position.y) - reach, eye[1] + 0.2f) << code << " " << name;
            EXPECT_LT(Metres(part->position.z) + reach, eye[2]) << code << " " << name;
        }
        // A road car's dashboard panel: beyond the face (which it must not hide) and the
        // wheel, its top under the eye.
        const VehicleBody& b = VehicleBodies[CarModelTable[i].vehicleObject];
        const ObjectModel* panel = SubObject(m, "dashboard");
        const bool road = b.style == BODY_CLOSED || b.style == BODY_OPEN;
        ASSERT_EQ(panel != nullptr, road) << code;
        if (!panel)
            continue;
        float yMin = 1e9f, zMax = -1e9f;
        for (const ModelPoint& p : panel->points) {
            yMin = std::min(yMin, Metres(panel->position.y + p.pos.y));
            zMax = std::max(zMax, Metres(panel->position.z + p.pos.z));
        }
        EXPECT_LT(zMax, eye[2] - 0.05f) << code;
        const ObjectModel* steer = SubObject(m, "steer");
        EXPECT_GT(yMin, Metres(steer->position.y)) << code;
        if (const ObjectModel* dash = SubObject(m, "dash"))
            EXPECT_GT(yMin, Metres(dash->position.y)) << code;
    }
}

// The rim of every car, revolved as the car's graphics revolve it, fills the wheel inside its
// tyre: all points within the visible rim radius, the lip reaching it, every copy's face
// turned out of the car (+x) and the barrel outwards.
TEST(CarModels_Rim, RevolvedRimFitsInsideTheTyreOfEveryCar)
{
    for (int i = 0; i < CAR_MODEL_COUNT; i++) {
        CarDefinition def;
        ASSERT_TRUE(DefaultCarDefinition(i, def));
        const char* code = CarModelTable[i].code;
        const WheelDef& front = def.axleDefs[1];
        const float visible = front.RimRadius - 0.001f * front.DrawBytes2[0];
        ObjectModel& rim = def.rimModel;
        EXPECT_EQ(rim.kind, 1) << code;
        const int spokes = def.wheelDrawBytes[0];
        ASSERT_TRUE(ObjectModelRevolve(&rim, spokes)) << code;
        float reach = 0.0f;
        for (const ModelPoint& p : rim.points) {
            const float y = Metres(p.pos.y), z = Metres(p.pos.z);
            const float r = std::sqrt(y * y + z * z);
            reach = std::max(reach, r);
            EXPECT_LE(r, visible + 0.001f) << code;
            EXPECT_LE(std::fabs(Metres(p.pos.x)), front.RimWidth) << code;
        }
        EXPECT_GT(reach, visible - 0.002f) << code;
        int outward = 0;
        for (const ModelTriangle& t : rim.triangles) {
            float p[3][3];
            for (int k = 0; k < 3; k++) {
                const int index = t.ref[k] & REF_INDEX_MASK;
                ASSERT_LT(index, int(rim.points.size())) << code;
                const FxVector& v = rim.points[index].pos;
                p[k][0] = Metres(v.x), p[k][1] = Metres(v.y), p[k][2] = Metres(v.z);
            }
            const float e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
            const float e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
            const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
            const float c[3] = {(p[0][0] + p[1][0] + p[2][0]) / 3,
                                (p[0][1] + p[1][1] + p[2][1]) / 3,
                                (p[0][2] + p[1][2] + p[2][2]) / 3};
            // Face triangles look out of the car, barrel ones away from the axle.
            outward += (n[0] + n[1] * c[1] + n[2] * c[2]) > 0.0f;
        }
        EXPECT_EQ(outward, int(rim.triangles.size())) << code;
        EXPECT_EQ(int(rim.triangles.size()), 7 * spokes) << code;
        ObjectModelUnrevolve(&rim, spokes);
        EXPECT_EQ(rim.triangles.size(), 7u) << code;
    }
}

}  // namespace
