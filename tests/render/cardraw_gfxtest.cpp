// Cars drawn on the software GL renderer: a car shows where its position says, a far car takes
// a lower level of detail than a near one, the same scene twice gives the same picture, and on
// a generated venue's road a car's sun shadow darkens the road beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/fixed.h"
#include "core/tracktable.h"
#include "glscene.h"
#include "model/objectmodel.h"
#include "physics/car.h"
#include "render/cardraw.h"
#include "render/carparts.h"
#include "render/carpieces.h"
#include "render/carshading.h"
#include "render/frame.h"
#include "render/rendermodel.h"
#include "render/shadows.h"
#include "render/submesh.h"
#include "render/textures.h"
#include "render/view.h"
#include "track/cellgrid.h"
#include "track/meshentity.h"
#include "venuescene.h"
#include "zyndata/vob_bodies.h"

namespace {

// A car on the given body with the extents the shadow probe reads.
std::unique_ptr<Car> CarOnBody(const ObjectModel& body)
{
    auto car = std::make_unique<Car>();
    CarDrawBodyAttached(*car, &body, true);
    car->Radius = 3.0f;
    car->MaxZ = 1.4f;
    car->LowestPoint = 0.1f;
    car->MaxY = 2.2f;
    car->MinY = -2.2f;
    return car;
}

void FreeBodyCar(std::unique_ptr<Car>& car)
{
    FreeCarRenderModels(*car);
    FreeCarDraw(*car);
    car.reset();
}

bool CarPixelLit(uint32_t p)
{
    return (p & 0xFFFFFF) != 0;
}

class CarPixels : public GlScene {
protected:
    void SetUp() override
    {
        GlScene::SetUp();
        BuildTrigTables();
        BuildVehicleObject(*VehicleBodyByCode("BR"), body);
    }
    void TearDown() override
    {
        ObjectModelFree(&body);
        ResetViewTransform();
        ResetWorldTransform();
        GlScene::TearDown();
    }

    // The eye at (0, -dist, dist / 10) looking along +y, a little down; fov the width seen
    // at 1 m.
    static void View(float dist, float fov = 2.0f)
    {
        const int32_t eye[3] = {0, FxFromFloat(-dist), FxFromFloat(0.1f * dist)};
        const int32_t back[3] = {0, FxFromFloat(-0.995f), FxFromFloat(0.0998f)};
        const float sun[3] = {0.3f, -0.4f, 1.0f};
        InitViewRecord(eye, back, fov, sun);
        SetViewColours(0x606060, 0xA0A0A0);
        BuildViewMatrix();
        SetViewProjection(0, 0, DeviceSurfaceWidth, DeviceSurfaceHeight, 0.0f, 0.0f, fov, 1.0f);
    }

    std::vector<uint32_t> DrawCars(const std::vector<Car*>& cars)
    {
        SceneBegunThisFrame = 0;
        BeginFrameScene();
        ClearTarget(0, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
        for (Car* car : cars)
            CarDraw(*car, CAR_DRAW_FULL, nullptr, nullptr, 0);
        for (Car* car : cars)
            CarDrawAlpha(*car, 1);
        EndFrameScene();
        return BackBufferPixels();
    }

    ObjectModel body;
};

constexpr int kPictureWidth = 800, kPictureHeight = 600;

// Centre of the lit pixels; false when none.
bool CarSilhouette(const std::vector<uint32_t>& px, float& cx, float& top, float& bottom)
{
    double sx = 0;
    long n = 0;
    top = 1e9f, bottom = -1e9f;
    for (int y = 0; y < kPictureHeight; y++)
        for (int x = 0; x < kPictureWidth; x++)
            if (CarPixelLit(px[size_t(y) * kPictureWidth + size_t(x)])) {
                sx += x;
                ++n;
                top = std::min(top, float(y));
                bottom = std::max(bottom, float(y));
            }
    if (n == 0)
        return false;
    cx = float(sx / double(n));
    return true;
}

TEST_F(CarPixels, ACarIsDrawnWhereItsPositionSays)
{
    // From 40 m with a narrow view: little of the body's sides shows beside its back.
    View(40.0f, 0.4f);
    auto car = CarOnBody(body);
    for (float x : {0.0f, -2.0f, 1.5f}) {
        car->Pos = {FxFromFloat(x), 0, 0};
        const std::vector<uint32_t> px = DrawCars({car.get()});
        ASSERT_NE(CarSolidModel(*car), nullptr);
        float cx, top, bottom;
        ASSERT_TRUE(CarSilhouette(px, cx, top, bottom)) << x;
        float sx = 0, sy = 0;
        ASSERT_TRUE(ProjectToScreen(car->Pos, &sx, &sy)) << x;
        // The body is symmetric across its x = 0: its silhouette's centre is the origin's
        // place on the screen; the origin (on the ground under the middle of the body) lies
        // within the silhouette's rows.
        const float ox = (sx + 1.0f) * 0.5f * float(kWidth);
        const float oy = (1.0f - sy) * 0.5f * float(kHeight);
        EXPECT_NEAR(cx, ox, 3.0f) << x;
        EXPECT_GT(oy, top) << x;
        EXPECT_LT(oy, bottom + 3.0f) << x;
    }
    FreeBodyCar(car);
}

TEST_F(CarPixels, AFarCarTakesALowerLevelThanANearOne)
{
    auto car = CarOnBody(body);
    struct Case {
        float dist;
        int level;
    };
    // Between the body's distances of its first and second levels, and past its last.
    ASSERT_GE(body.lodCount, 2);
    const float first = float(body.lodFar[0]) / 65536.0f, second = float(body.lodFar[1]) / 65536.0f;
    const float last = float(body.lodFar[body.lodCount - 1]) / 65536.0f;
    for (const Case& c :
         {Case{first / 3.0f, 0}, Case{(first + second) / 2.0f, 1}, Case{last * 1.25f, -1}}) {
        View(c.dist);
        DrawCars({car.get()});
        EXPECT_EQ(CarLastLevel, c.level) << c.dist;
    }
    FreeBodyCar(car);
}

TEST_F(CarPixels, TheSameSceneTwiceGivesTheSamePicture)
{
    View(8.0f);
    auto a = CarOnBody(body);
    auto b = CarOnBody(body);
    a->Pos = {FxFromFloat(-1.5f), 0, 0};
    b->Pos = {FxFromFloat(2.0f), FxFromFloat(6.0f), 0};
    b->Brake = 1.0f;
    const std::vector<uint32_t> first = DrawCars({a.get(), b.get()});
    const std::vector<uint32_t> second = DrawCars({a.get(), b.get()});
    ASSERT_EQ(first.size(), size_t(kWidth) * kHeight);
    EXPECT_TRUE(first == second);
    float cx, top, bottom;
    EXPECT_TRUE(CarSilhouette(first, cx, top, bottom));
    FreeBodyCar(a);
    FreeBodyCar(b);
}

TEST_F(CarPixels, ModelsFreedWithTheDeviceAreBuiltAgainByTheNextDraw)
{
    View(8.0f);
    auto car = CarOnBody(body);
    const std::vector<uint32_t> before = DrawCars({car.get()});
    ASSERT_NE(CarSolidModel(*car), nullptr);
    ASSERT_NE(CarShadowModel(*car), nullptr);
    // A device reset frees every render model.
    FreeAllModels();
    EXPECT_EQ(CarSolidModel(*car), nullptr);
    const std::vector<uint32_t> after = DrawCars({car.get()});
    EXPECT_NE(CarSolidModel(*car), nullptr);
    EXPECT_NE(CarShadowModel(*car), nullptr);
    EXPECT_TRUE(before == after);
    // Freed with the car: no model of its names is left.
    FreeCarRenderModels(*car);
    EXPECT_EQ(CarSolidModel(*car), nullptr);
    EXPECT_EQ(CarShadowModel(*car), nullptr);
    FreeBodyCar(car);
}

// The part model (seat, steering wheel, dashboard face, mirror) is built per car with the
// body: every part of the model with its triangles, each car its own, kept through a device
// reset and freed with the car.
TEST_F(CarPixels, EveryCarBuildsItsOwnPartModelWithTheBody)
{
    View(8.0f);
    auto car = CarOnBody(body);
    auto other = CarOnBody(body);
    DrawCars({car.get(), other.get()});
    int parts = 0;
    for (size_t i = 0; i < body.subObjects.size(); i++) {
        const ObjectModel& sub = body.subObjects[i];
        const bool part = sub.kind == CAR_PART_STEERING_WHEEL || sub.kind == CAR_PART_INTERIOR ||
                          sub.kind == CAR_PART_FOLLOWS_VIEW;
        SubMeshObject* mesh = CarPartObject(*car, i);
        ASSERT_EQ(mesh != nullptr, part) << sub.name;
        if (!part)
            continue;
        parts++;
        size_t stored = 0;
        for (const ModelTriangle& t : sub.triangles)
            stored += (t.flags & TRI_TWIN) ? 2 : 1;
        EXPECT_EQ(size_t(mesh->TriangleCount()), stored) << sub.name;
        EXPECT_GT(mesh->VertexCount(), 0) << sub.name;
        EXPECT_GT(mesh->radius, 0) << sub.name;
        ASSERT_FALSE(mesh->batches.empty()) << sub.name;
        EXPECT_NE(mesh->batches[0].material, nullptr) << sub.name;
        EXPECT_NE(mesh->merged, nullptr) << sub.name;
        EXPECT_NE(CarPartObject(*other, i), mesh) << sub.name;
    }
    EXPECT_GE(parts, 2);  // at least the seat and the steering wheel

    // A device reset frees the merged models; the next draw builds the parts again.
    FreeAllModels();
    DrawCars({car.get(), other.get()});
    for (size_t i = 0; i < body.subObjects.size(); i++)
        if (SubMeshObject* mesh = CarPartObject(*car, i))
            EXPECT_EQ(FindRenderModel(mesh->merged->name), mesh->merged);
    FreeBodyCar(car);
    for (size_t i = 0; i < body.subObjects.size(); i++)
        if (SubMeshObject* mesh = CarPartObject(*other, i))
            EXPECT_GT(mesh->TriangleCount(), 0);
    FreeBodyCar(other);
}

int CarPictureBrightness(uint32_t p)
{
    return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
}

class CarShadowPixels : public VenueScene {
protected:
    void TearDown() override
    {
        ClearShadowScene();
        ObjectModelFree(&body);
        VenueScene::TearDown();
    }

    // One frame: the car's casters from its last draw, the car, then the world.
    std::vector<uint32_t> Frame(const VenueCamera& camera, Car& car, bool shadows)
    {
        SceneBegunThisFrame = 0;
        EXPECT_EQ(BeginVenueView(camera), 1);
        int n = 0;
        if (shadows) {
            const CarShadowRequest r = CarShadowRequests(car);
            if (r.sun)
                SetCarShadowCaster(&car, n++, 0, 0);
            if (r.ground)
                SetCarShadowCaster(&car, n++, 1, 0);
            if (n)
                RenderShadowTextures(n, 32);
        }
        CarDraw(car, CAR_DRAW_FULL, nullptr, nullptr, 0);
        CarDrawAlpha(car, 1);
        FinishVenueView(camera);
        return BackBufferPixels();
    }

    ObjectModel body;
};

TEST_F(CarShadowPixels, ACarOnTheRoadShadowsTheRoadBesideIt)
{
    ASSERT_TRUE(WorldLoadAll(world, TrackTable[0].name, TrackTable[0].code, 1, 1, 1, 0, 0))
        << world.LoadError;
    VenueCamera camera;
    ASSERT_TRUE(StartPositionCamera(0, camera));
    BuildVehicleObject(*VehicleBodyByCode("BR"), body);
    auto car = CarOnBody(body);

    // The car 10 m ahead of the start position, on the road, facing away.
    const float bx = float(camera.back.x) / 65536.0f, by = float(camera.back.y) / 65536.0f;
    const float len = std::sqrt(bx * bx + by * by);
    ASSERT_GT(len, 0.1f);
    const float fx = -bx / len, fy = -by / len;
    car->Pos = {FxWrapAdd(camera.eye.x, FxFromFloat(10.0f * fx)),
                FxWrapAdd(camera.eye.y, FxFromFloat(10.0f * fy)),
                FxWrapSub(camera.eye.z, FxFromFloat(1.5f))};
    // Body y forward along the road, x to its right, z up.
    car->Orient.m[0][0] = fy, car->Orient.m[1][0] = -fx, car->Orient.m[2][0] = 0;
    car->Orient.m[0][1] = fx, car->Orient.m[1][1] = fy, car->Orient.m[2][1] = 0;
    car->Orient.m[0][2] = 0, car->Orient.m[1][2] = 0, car->Orient.m[2][2] = 1;
    // The sun low on the left: the shadow falls onto the road to the car's right.
    const float sun[3] = {-fy * 0.8f, fx * 0.8f, 0.6f};
    for (int k = 0; k < 3; k++)
        CurrentView->sunDir[k] = FxFromFloat(sun[k]);

    // The collision pass's nearby list: the road's bodies about the car.
    WorldEntity* found[MAX_GATHERED_BODIES];
    const int n = GatherGroundBodies(world, car->Pos.x, car->Pos.y, FxFromFloat(3.0f), found,
                                     MAX_GATHERED_BODIES);
    ASSERT_GT(n, 0);
    CarNearClear(car.get());
    for (int i = 0; i < n; i++)
        CarNearAdd(car.get(), found[i]);

    const std::vector<uint32_t> plain = Frame(camera, *car, false);
    // The probe found the road under the car.
    const CarShadowRequest r = CarShadowRequests(*car);
    EXPECT_EQ(r.sun, 1);
    EXPECT_EQ(r.ground, 1);
    Frame(camera, *car, true);
    const std::vector<uint32_t> shaded = Frame(camera, *car, true);
    ASSERT_EQ(ShadowErrorCode, 0);
    EXPECT_GT(RenderedCasters, 0);
    int darker = 0;
    for (size_t i = 0; i < plain.size(); i++)
        if (CarPictureBrightness(shaded[i]) < CarPictureBrightness(plain[i]) * 3 / 4)
            ++darker;
    EXPECT_GT(darker, 200);
    FreeBodyCar(car);
}

}  // namespace
