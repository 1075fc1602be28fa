// Frames per second of a 20-car grid on the first generated venue at 1280 x 720 on the GL
// device under SDL_VIDEODRIVER=offscreen (Mesa's software renderer), drawn as the race scene
// draws it: the cars' shadow casters from their last draw, every car, their transparent parts,
// then the world. Counters: the device's draw calls per frame and the car drawing's own model
// draws per frame; range(0) 0 without shadows, 1 with them.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "glbench.h"

#include "core/tracktable.h"
#include "model/objectmodel.h"
#include "physics/car.h"
#include "platform/gfx/gl_device.h"
#include "render/cardraw.h"
#include "render/carpieces.h"
#include "render/carshading.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/shadows.h"
#include "render/sky.h"
#include "render/textures.h"
#include "render/view.h"
#include "render/worlddraw.h"
#include "track/cellgrid.h"
#include "track/world.h"
#include "track/worldload.h"
#include "track/worldmesh.h"
#include "zyndata/venue_files.h"
#include "zyndata/vob_bodies.h"

namespace {

// Draws a standing grid of cars on a loaded venue and times whole frames. The start position
// camera supplies both the grid's place and heading and the viewpoint behind it. The cars are
// never stepped, so placing them and gathering the world bodies near them happens once, before
// timing. Each frame goes from view to shadow textures, cars, transparent parts and present, and
// the frame's shadows depend on what the cars' previous draw asked for. Teardown runs from the
// cars down to the venue.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kCars = 20;

// The grid: two columns 3 m apart, a row every 8 m back from the first start position, along
// its heading; z on the road under the camera.
void PlaceGrid(const VenueCamera& start, std::vector<std::unique_ptr<Car>>& cars)
{
    // The camera's back vector is 16.16 fixed point and points away from the view, so its negated,
    // normalised x and y give the grid's heading. A camera with no horizontal part falls back to
    // heading along +y.
    const float bx = float(start.back.x) / 65536.0f, by = float(start.back.y) / 65536.0f;
    const float len = std::sqrt(bx * bx + by * by);
    const float fx = len > 0 ? -bx / len : 0.0f, fy = len > 0 ? -by / len : 1.0f;
    for (int i = 0; i < int(cars.size()); i++) {
        Car& car = *cars[size_t(i)];
        // Integer division pairs the cars into rows. Car 5 is in row 2, 16 m back and 1.5 m to the
        // right; with a heading of +y that is an offset of (1.5, -16).
        const float back = 8.0f * float(i / 2), side = (i % 2) ? 1.5f : -1.5f;
        car.Pos = {FxWrapAdd(start.eye.x, FxFromFloat(-back * fx + side * fy)),
                   FxWrapAdd(start.eye.y, FxFromFloat(-back * fy - side * fx)),
                   FxWrapSub(start.eye.z, FxFromFloat(1.5f))};
        // The columns of the matrix are the car's axes: right (fy, -fx, 0), forward (fx, fy, 0)
        // and up. Right must match the sideways direction used for the position above.
        car.Orient.m[0][0] = fy, car.Orient.m[1][0] = -fx, car.Orient.m[2][0] = 0;
        car.Orient.m[0][1] = fx, car.Orient.m[1][1] = fy, car.Orient.m[2][1] = 0;
        car.Orient.m[0][2] = 0, car.Orient.m[1][2] = 0, car.Orient.m[2][2] = 1;
    }
}

void BM_CarGrid(benchmark::State& state)
{
    const int shadows = int(state.range(0));
    World world;
    if (!OpenBenchVenue(state, kWidth, kHeight, 0, world))
        return;
    VenueCamera start;
    StartPositionCamera(0, start);
    // Behind the grid's last row, 4 m up, looking along the grid.
    VenueCamera camera = start;
    {
        const float bx = float(start.back.x) / 65536.0f, by = float(start.back.y) / 65536.0f;
        const float len = std::sqrt(bx * bx + by * by);
        // 8 * 10 + 6 = 86 m behind the start position. The last row stands 72 m back, which leaves
        // 14 m between it and the camera.
        const float reach = 8.0f * (kCars / 2) + 6.0f;
        camera.eye = {FxWrapAdd(start.eye.x, FxFromFloat(reach * bx / len)),
                      FxWrapAdd(start.eye.y, FxFromFloat(reach * by / len)),
                      FxWrapAdd(start.eye.z, FxFromFloat(2.5f))};
        // The upward part of the back vector tilts the view down by about 8.5 degrees.
        camera.back = {FxFromFloat(bx / len), FxFromFloat(by / len), FxFromFloat(0.15f)};
        camera.plane = nullptr;
    }
    // All the cars share these three bodies, so they have to stay alive until every car's draw
    // data is freed.
    ObjectModel bodies[3];
    const char* codes[3] = {"BR", "AR", "CA"};
    for (int b = 0; b < 3; b++)
        BuildVehicleObject(*VehicleBodyByCode(codes[b]), bodies[b]);
    std::vector<std::unique_ptr<Car>> cars;
    for (int i = 0; i < kCars; i++) {
        auto car = std::make_unique<Car>();
        CarDrawBodyAttached(*car, &bodies[i % 3], true);
        // No physics setup runs on these cars, so their extents are filled in by hand.
        car->Radius = 3.0f;
        car->MaxZ = 1.4f;
        car->LowestPoint = 0.1f;
        car->MaxY = 2.2f;
        car->MinY = -2.2f;
        cars.push_back(std::move(car));
    }
    PlaceGrid(start, cars);
    for (auto& car : cars) {
        // The 3 m search matches the radius set above, and the array size caps how many bodies are
        // gathered.
        WorldEntity* found[MAX_GATHERED_BODIES];
        const int n = GatherGroundBodies(world, car->Pos.x, car->Pos.y, FxFromFloat(3.0f), found,
                                         MAX_GATHERED_BODIES);
        CarNearClear(car.get());
        for (int i = 0; i < n; i++)
            CarNearAdd(car.get(), found[i]);
    }
    CarSettings.shadowMode = shadows ? 1 : 0;
    auto frame = [&]() {
        SceneBegunThisFrame = 0;
        if (!BeginVenueView(camera))
            return;
        // One counter serves both passes, so the sun shadows of all cars take caster slots before
        // any ground shadow does. Once SHADOW_CASTERS slots are filled, the remaining requests get
        // none in that frame.
        int n = 0;
        for (auto& car : cars)
            if (shadows && n < SHADOW_CASTERS && CarShadowRequests(*car).sun)
                SetCarShadowCaster(car.get(), n++, 0, 0);
        for (auto& car : cars)
            if (shadows && n < SHADOW_CASTERS && CarShadowRequests(*car).ground)
                SetCarShadowCaster(car.get(), n++, 1, 0);
        if (n > 0)
            RenderShadowTextures(n, 32);
        for (auto& car : cars)
            CarDraw(*car, CAR_DRAW_FULL, nullptr, nullptr, 0);
        for (auto it = cars.rbegin(); it != cars.rend(); ++it)
            CarDrawAlpha(**it, 1);
        FinishVenueView(camera);
        PresentFrame();
    };
    // Two untimed frames: the first draw leaves the shadow requests that the second turns into
    // textures. Counting therefore starts with the shadow work already under way.
    frame();
    frame();
    // Read after the warm-up, so the difference taken at the end covers the timed frames only.
    const GfxStats before = Device->GetStats();
    CarModelDraws = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        frame();
        frames++;
    }
    const GfxStats after = Device->GetStats();
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["draws"] =
        frames ? double(after.drawCalls - before.drawCalls) / double(frames) : 0.0;
    state.counters["carModelDraws"] = frames ? double(CarModelDraws) / double(frames) : 0.0;
    state.SetLabel(shadows ? "20 cars, shadows" : "20 cars");
    // The cars' draw data goes first, while the bodies and the device still exist.
    for (auto& car : cars) {
        FreeCarRenderModels(*car);
        FreeCarDraw(*car);
    }
    cars.clear();
    for (ObjectModel& b : bodies)
        ObjectModelFree(&b);
    // The caster slots are global and were filled from cars that are now destroyed, so they are
    // reset before the next run can use them.
    for (ShadowCaster& c : ShadowCasters)
        c = ShadowCaster{};
    FreeShadowTextures();
    CloseBenchVenue(world);
}

// Wall-clock time drives the rate, because Mesa's software renderer may rasterise on threads that
// the main thread's CPU time does not include.
BENCHMARK(BM_CarGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace
