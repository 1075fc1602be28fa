// Shared set-up of the benchmarks that draw on the GL device under SDL_VIDEODRIVER=offscreen
// (Mesa's software renderer): the generated venues written once into a temporary folder that
// becomes the current folder, and the renderer's windowed device of a size.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "core/fixed.h"
#include "core/tracktable.h"
#include "platform/gfx/gl_device.h"
#include "render/device.h"
#include "render/sky.h"
#include "render/worlddraw.h"
#include "track/world.h"
#include "track/worldload.h"
#include "track/worldmesh.h"
#include "zyndata/venue_files.h"

// The seven venues written once into a temporary folder that is the current folder.
inline bool BenchVenuesWritten()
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

// The offscreen window and context the renderer's device draws on, kept while it runs.
inline std::unique_ptr<GlOffscreenDevice> BenchGl;

// The renderer's device of width x height on the offscreen GL driver; false (the benchmark
// skipped with the reason) when it cannot be made.
inline bool OpenBenchDevice(benchmark::State& state, int width, int height)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ShutdownGraphics();
    std::string message;
    BenchGl = CreateGlDevice(width, height, &message);
    std::unique_ptr<GlOffscreenDevice>& gl = BenchGl;
    if (!gl) {
        state.SkipWithError(message.c_str());
        return false;
    }
    gl->device.reset();
    if (InitGraphicsOn(std::move(gl->system), -1, 0) != 0) {
        state.SkipWithError("no graphics system");
        return false;
    }
    DeviceWanted = DeviceRequest{width, height, 1, 0};
    if (CreateGraphicsDevice(gl->window, 0, -1) != 0) {
        state.SkipWithError("no device");
        return false;
    }
    return true;
}

// The device and the venue's first configuration loaded as the program loads it with graphics
// (the rebuild stage merges the world meshes); false (the benchmark skipped with the reason,
// everything freed) when either fails. CloseBenchVenue frees what it made.
inline void CloseBenchVenue(World& world)
{
    WorldFree(world);
    WorldMeshRender = WorldMeshRenderTable{};
    SkyReset();
    ShutdownGraphics();
    BenchGl.reset();
}
inline bool OpenBenchVenue(benchmark::State& state, int width, int height, int venue, World& world)
{
    WorldInit(world);
    if (!BenchVenuesWritten()) {
        state.SkipWithError("venues not written");
        return false;
    }
    if (!OpenBenchDevice(state, width, height))
        return false;
    BuildTrigTables();
    SkyReset();
    InstallWorldDrawServices();
    if (!WorldLoadAll(world, TrackTable[venue].name, TrackTable[venue].code, 1, 1, 1, 0, 0)) {
        state.SkipWithError(world.LoadError);
        CloseBenchVenue(world);
        return false;
    }
    return true;
}
