// Cars of the default data drawn as the race scene draws them, on the software GL renderer:
// their wheels show below the body, and the driver sits in an open car for all to see while a
// saloon's roof and glass hide him.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "carbodies.h"
#include "carframe.h"
#include "core/cartable.h"
#include "core/fixed.h"
#include "glscene.h"
#include "model/objectmodel.h"
#include "physics/car.h"
#include "physics/carread.h"
#include "physics/wheel.h"
#include "platform/os/folders.h"
#include "render/cardraw.h"
#include "render/carparts.h"
#include "render/carpieces.h"
#include "render/humans.h"
#include "render/view.h"
#include "render/wheeldraw.h"
#include "zyndata/default_cars.h"
#include "zyndata/hmn_file.h"

namespace {

constexpr uint32_t kSceneBackground = 0xFF2040C0u;

// Where the eye stands, seen from the car (metres, body axes: x right, y forward, z up).
struct CarSceneEye {
    const char* name;
    float x, y, z;
};

class CarScene : public GlScene {
protected:
    void SetUp() override
    {
        GlScene::SetUp();
        BuildTrigTables();
        ASSERT_TRUE(MakeFolder("data"));
        std::string error;
        ASSERT_TRUE(WriteDefaultCars("data", &error)) << error;
        ASSERT_TRUE(WriteDefaultHumans("data", &error)) << error;
        ASSERT_EQ(bodies.Load(), -1);
        InstallCarGraphics();
        ASSERT_EQ(HumanModelLoad(), 1);
        PartsView = CarPartsView{};
        CarLodScale = CarZoomScale = 1.0f;
    }
    void TearDown() override
    {
        for (std::unique_ptr<Car>& car : cars)
            car.reset();
        HumanModelFree();
        bodies.Free();
        ResetViewTransform();
        ResetWorldTransform();
        GlScene::TearDown();
    }

    // A car of the table standing at the origin, facing +y, with the driver figure of the
    // first part-table entry (what a join of the default profile or an AI gives).
    Car& LoadCar(const char* code)
    {
        cars.emplace_back(CreateCarByName(code));
        Car* car = cars.back().get();
        EXPECT_NE(car, nullptr) << code;
        if (!car)
            return *cars.front();
        car->Pos = {0, 0, 0};
        car->Orient = Matrix3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        CarDrawDataOf(*car).partAnimIndex = 0;
        return *car;
    }

    // The eye at e (metres) looking at a point 0.5 m above the car's origin.
    static void LookFrom(const CarSceneEye& e)
    {
        const float tz = 0.5f;
        const float dx = e.x, dy = e.y, dz = e.z - tz;
        const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
        const int32_t eye[3] = {FxFromFloat(e.x), FxFromFloat(e.y), FxFromFloat(e.z)};
        const int32_t back[3] = {FxFromFloat(dx / len), FxFromFloat(dy / len),
                                 FxFromFloat(dz / len)};
        const float sun[3] = {0.3f, -0.4f, 1.0f};
        InitViewRecord(eye, back, 1.0f, sun);
        SetViewColours(0x606060, 0xA0A0A0);
        BuildViewMatrix();
        SetViewProjection(0, 0, DeviceSurfaceWidth, DeviceSurfaceHeight, 0.0f, 0.0f, 1.0f, 1.0f);
    }

    static std::vector<uint32_t> DrawCar(Car& car)
    {
        DrawCarFrame(car, kSceneBackground);
        return BackBufferPixels();
    }

    // The pixel a world point (metres) projects to; false outside the picture.
    static bool PixelOf(const std::vector<uint32_t>& px, float x, float y, float z, uint32_t& out)
    {
        float sx = 0, sy = 0;
        if (ProjectToScreen(FxVector{FxFromFloat(x), FxFromFloat(y), FxFromFloat(z)}, &sx, &sy) !=
            1)
            return false;
        const int col = int((sx + 1.0f) * 0.5f * kWidth);
        const int row = int((sy + 1.0f) * 0.5f * kHeight);
        if (col < 0 || col >= kWidth || row < 0 || row >= kHeight ||
            px.size() != size_t(kWidth) * kHeight)
            return false;
        out = px[size_t(row) * kWidth + size_t(col)];
        return true;
    }

    static int DifferentPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); i++)
            n += a[i] != b[i] ? 1 : 0;
        return n;
    }

    CarBodies bodies;
    std::vector<std::unique_ptr<Car>> cars;
};

// Below each wheel's hub, inside its tyre, the picture shows the tyre with the wheels drawn
// and the background (or the body) without them.
TEST_F(CarScene, WheelsShowBelowTheBody)
{
    struct Case {
        const char* code;
        CarSceneEye eye;
    };
    const Case cases[] = {
        {"VAA", {"left side", -7.0f, 0.0f, 0.6f}},
        {"VHA", {"left side", -6.0f, 0.0f, 0.6f}},
        {"VJA", {"behind", 0.0f, -7.0f, 0.8f}},
        {"VHA", {"behind", 0.0f, -6.0f, 0.8f}},
    };
    for (const Case& c : cases) {
        Car& car = LoadCar(c.code);
        ASSERT_EQ(car.WheelCount, 4) << c.code;
        LookFrom(c.eye);
        const std::vector<uint32_t> with = DrawCar(car);
        const int wheels = car.WheelCount;
        car.WheelCount = 0;
        const std::vector<uint32_t> without = DrawCar(car);
        car.WheelCount = wheels;
        CarDrawData& draw = CarDrawDataOf(car);
        int shown = 0;
        for (int i = 0; i < wheels; i++) {
            // Row 3 of the wheel's world matrix is its hub in metres.
            const float* m = draw.wheels[i].worldMatrix;
            const WheelState& w = car.Wheels[i];
            const float radius = car.AxleDefs[w.AxleIndex == 0 ? 0 : 1].TyreRadius;
            ASSERT_GT(radius, 0.1f) << c.code;
            const float z = m[14] - 0.7f * radius;
            uint32_t a = 0, b = 0;
            if (!PixelOf(with, m[12], m[13], z, a) || !PixelOf(without, m[12], m[13], z, b))
                continue;
            if (a != b && a != kSceneBackground)
                ++shown;
        }
        EXPECT_GE(shown, 2) << c.code << " from the " << c.eye.name << ": " << shown
                            << " of the wheels show below the body";
    }
}

// The driver's pixels: what changes in the picture when the car carries no driver.
TEST_F(CarScene, TheDriverShowsInAnOpenCarAndNotThroughASaloonsRoof)
{
    struct Case {
        const char* code;
        bool seen;
    };
    const Case cases[] = {{"VHA", true}, {"VJA", true}, {"VAA", false}};
    const CarSceneEye eye = {"left side, above", -5.0f, 1.0f, 2.2f};
    for (const Case& c : cases) {
        Car& car = LoadCar(c.code);
        LookFrom(eye);
        const std::vector<uint32_t> with = DrawCar(car);
        EXPECT_TRUE(CarDrawDataOf(car).steerLoaded) << c.code << ": the driver is posed";
        car.HasDriver = 0;
        const std::vector<uint32_t> without = DrawCar(car);
        car.HasDriver = 1;
        const int driver = DifferentPixels(with, without);
        if (c.seen)
            EXPECT_GT(driver, 2000) << c.code << ": driver pixels " << driver;
        else
            EXPECT_LT(driver, 100) << c.code << ": driver pixels " << driver;
    }
}

}  // namespace
