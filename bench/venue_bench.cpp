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

#include "glbench.h"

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
    World world;
    if (!OpenBenchVenue(state, kWidth, kHeight, venue, world))
        return;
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
    CloseBenchVenue(world);
}

BENCHMARK(BM_Venue)
    ->ArgsProduct({benchmark::CreateDenseRange(0, TRACK_VENUE_COUNT - 1, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

}  // namespace
