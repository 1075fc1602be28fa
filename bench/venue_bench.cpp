// Frames per second of each generated venue (sky, light scheme, the entities of the first
// configuration: from the start position those its path's visibility lists switch on there,
// from the camera all of them) at 1280 x 720 on the GL device under SDL_VIDEODRIVER=offscreen
// (Mesa's software renderer), from start position 1 and from the trackside camera covering
// it; with the device's draw calls per frame and the process's peak resident memory.
// bench/venue_figures.sh runs one venue per process so that the peak belongs to that venue.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/venueview.h"
#include "core/tracktable.h"
#include "platform/gfx/gl_device.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/sky.h"
#include "render/view.h"
#include "render/worlddraw.h"
#include "track/world.h"
#include "track/worldload.h"
#include "track/worldmesh.h"
#include "zyndata/venue_files.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The seven venues written once into a temporary folder that is the current folder.
bool VenuesWritten()
{
    static int state = 0;
    if (state == 0) {
        std::string dir = (std::filesystem::temp_directory_path() / "zynvenueXXXXXX").string();
        state = 2;
        if (mkdtemp(dir.data()) && chdir(dir.c_str()) == 0) {
            std::filesystem::create_directories("data");
            std::string error;
            state = WriteDefaultVenues("data", &error) ? 1 : 2;
        }
    }
    return state == 1;
}

double PeakMegabytes()
{
    rusage u = {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

void BM_Venue(benchmark::State& state)
{
    const int venue = int(state.range(0));
    const int kind = int(state.range(1));
    if (!VenuesWritten()) {
        state.SkipWithError("venues not written");
        return;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ShutdownGraphics();
    std::string message;
    std::unique_ptr<GlOffscreenDevice> gl = CreateGlDevice(kWidth, kHeight, &message);
    if (!gl) {
        state.SkipWithError(message.c_str());
        return;
    }
    gl->device.reset();
    if (InitGraphicsOn(std::move(gl->system), -1, 0) != 0) {
        state.SkipWithError("no graphics system");
        return;
    }
    DeviceWanted = DeviceRequest{kWidth, kHeight, 1, 0};
    if (CreateGraphicsDevice(gl->window, 0, -1) != 0) {
        state.SkipWithError("no device");
        return;
    }
    BuildTrigTables();
    SkyReset();
    InstallWorldDrawServices();
    World world;
    WorldInit(world);
    // Loaded as the program loads it with graphics: the rebuild stage merges the world meshes.
    if (!WorldLoadAll(world, TrackTable[venue].name, TrackTable[venue].code, 1, 1, 1, 0, 0)) {
        state.SkipWithError(world.LoadError);
        WorldFree(world);
        ShutdownGraphics();
        return;
    }
    VenueViewChoice choice;
    choice.kind = kind == 0 ? VENUE_VIEW_START : VENUE_VIEW_CAMERA;
    choice.position = 1;
    VenueCamera camera;
    if (!VenueViewCamera(choice, camera)) {
        state.SkipWithError("no camera");
    } else {
        // One frame to build the sky and the lit meshes in view.
        SceneBegunThisFrame = 0;
        DrawVenueFrame(camera);
        PresentFrame();
        const GfxStats before = Device->GetStats();
        int64_t frames = 0;
        for (auto _ : state) {
            SceneBegunThisFrame = 0;
            DrawVenueFrame(camera);
            PresentFrame();
            frames++;
        }
        const GfxStats after = Device->GetStats();
        state.SetItemsProcessed(frames);
        state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
        state.counters["draws"] =
            frames ? double(after.drawCalls - before.drawCalls) / double(frames) : 0.0;
        state.counters["peakMB"] = PeakMegabytes();
        state.SetLabel(std::string(TrackTable[venue].code) + (kind == 0 ? " start" : " camera"));
    }
    WorldFree(world);
    WorldMeshRender = WorldMeshRenderTable{};
    SkyReset();
    ShutdownGraphics();
}

BENCHMARK(BM_Venue)
    ->ArgsProduct({benchmark::CreateDenseRange(0, TRACK_VENUE_COUNT - 1, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

}  // namespace
