// Replay playback speed: one demo car driven 60 s round a written venue through the race
// screen and recorded, then the recording played back headless through the race screen as the
// replay check plays it (frames of one second). "realtime_x" is how many times faster than
// real time the playback runs on one core; items are simulation steps.
//
// BM_ReplaySeekBack60s/N: a race of N (20, 4) path-driven demo cars recorded for 90 s, played to
// its end, then sought back 60 s (to 30 s): the wall time from ReplaySeek until the seek ends. A
// backward seek restarts the replay and runs it forward to the target, so its cost grows with
// the target's distance from the replay's start, not with the distance sought back.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/gametime.h"
#include "core/session.h"
#include "core/tracktable.h"
#include "net/bundle.h"
#include "physics/car.h"
#include "physics/carstate.h"
#include "platform/os/clock.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "racescreen/racescreen.h"
#include "racescreen/replaycontrol.h"
#include "racescreen/simstep.h"
#include "replay/sprrecord.h"
#include "replay/sprsession.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldload.h"
#include "ui/screen.h"
#include "zyndata/democar.h"
#include "zyndata/pathdriver.h"
#include "zyndata/venue_files.h"

namespace {

constexpr int32_t kSteps = 6000;

PathDriver driver;
bool driving = false;

void Drive(RaceScreenRec&)
{
    Car* car = CurrentRace->Slots[0].Car;
    if (TrackWorld && TrackWorld->StartLightState != 4)
        return;
    if (!driving)
        driving = PathDriverStart(driver, *car);
    PathDriverStep(driver, *car);
    car->CarInputs[CAR_INPUT_HGATE] = CurrentRace->StepCount < 400 ? 2 : 3;
}

void Frame(ManualClock& clock, uint32_t ms)
{
    clock.nowMs += ms;
    FrameRealMs = FrameGameMs = int32_t(ms);
    GameTimeMs += ms;
    RaceScreenFrame(RaceScreen);
}

bool GiveCar(RaceRecord& race)
{
    race.Slots[0].Car = new Car;
    return BuildDemoCarAtStart(*race.Slots[0].Car);
}

void BM_ReplayPlayback(benchmark::State& state)
{
    const std::filesystem::path home = std::filesystem::current_path();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zyn_replay_bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "data");
    std::filesystem::current_path(dir);
    std::string error;
    ManualClock clock;
    UseManualClock(&clock);
    GraphicsWanted = 0;
    const int venue = TrackIndex("Saltmarsh Ring");
    static World world;
    WorldInit(world);
    if (!WriteDefaultVenues("data", &error) ||
        !WorldLoadAll(world, TrackTable[venue].name, TrackTable[venue].code, 0, 0, 1, 0, 0)) {
        state.SkipWithError("the venue did not load");
        return;
    }
    static RaceRecord live;
    RaceRecordInit(live, 0);
    std::snprintf(live.Track, sizeof live.Track, "%s", TrackTable[venue].name);
    live.TrackConfig = 1;
    live.HotLapMode = 1;
    CurrentRace = &live;
    PlayerJoin join;
    std::strcpy(join.Name, "Driver");
    join.Type = PLAYER_LOCAL_HUMAN;
    AddPlayerSlot(live, join);
    GiveCar(live);
    Screen root;
    RaceScreenHooks.driversStep = Drive;
    BundleReset();
    GameTimeMs = 0;
    SessionKind = SESSION_RACE;
    GameMode = GAME_MODE_LIVE;
    EnterRaceScreen(&root, RACE_ENTRY_SETUP, 0);
    live.Slots[0].Car->AutoClutch = 1;
    while (RaceScreen && live.StepCount < kSteps)
        Frame(clock, 100);
    RaceScreenReady();
    RaceScreenFrame(RaceScreen);
    RaceScreenHooks.driversStep = nullptr;
    SprSaveAs("bench", true, &error);

    int64_t steps = 0;
    for (auto _ : state) {
        // Leaving a replay's race screen deletes its race record.
        RaceRecord* play = new RaceRecord();
        RaceRecordInit(*play, 0);
        CurrentRace = play;
        if (SprOpenPlayback("bench", *play, false, &error) != 0) {
            state.SkipWithError(error.c_str());
            delete play;
            break;
        }
        GiveCar(*play);
        BundleReset();
        GameTimeMs = 0;
        ReplayStopAtEnd = 1;
        GameMode = GAME_MODE_REPLAY;
        EnterRaceScreen(&root, RACE_ENTRY_REPLAY, 0);
        play->Slots[0].Car->AutoClutch = 1;
        while (RaceScreen && RaceScreen->Running)
            Frame(clock, 1000);
        steps += play->StepCount;
        if (ReplayBroken)
            state.SkipWithError("the replay went out of step");
        if (RaceScreen)
            RaceScreenFrame(RaceScreen);
        if (CurrentRace == play) {
            RacePlayersRelease(*play);
            delete play;
        }
    }
    state.SetItemsProcessed(steps);
    state.counters["realtime_x"] =
        benchmark::Counter(static_cast<double>(steps) * 0.01, benchmark::Counter::kIsRate);
    CurrentRace = nullptr;
    GameMode = GAME_MODE_NONE;
    WorldFree(world);
    UseManualClock(nullptr);
    std::filesystem::current_path(home);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ReplayPlayback)->Unit(benchmark::kMillisecond)->Iterations(5);

int kSeekCars = 20;
constexpr int32_t kSeekSteps = 9000;
constexpr int32_t kStartGap = 150;  // the path drivers leave the grid 1.5 s apart
std::vector<PathDriver> drivers;
std::vector<bool> started;
int32_t green = -1;

void DriveFleet(RaceScreenRec&)
{
    RaceRecord& race = *CurrentRace;
    const int32_t step = race.StepCount;
    if (green < 0 && (!TrackWorld || TrackWorld->StartLightState == 4))
        green = step;
    for (int i = 0; i < race.PlayerCount && i < kSeekCars; ++i) {
        Car* car = race.Slots[i].Car;
        if (green < 0 || step < green + kStartGap * i) {
            DemoSetInputs(*car, 0.0f, 1.0f, 0.0f);
            continue;
        }
        if (!started[size_t(i)])
            started[size_t(i)] = PathDriverStart(drivers[size_t(i)], *car);
        PathDriverStep(drivers[size_t(i)], *car);
        car->CarInputs[CAR_INPUT_SHIFT_UP] = car->Gear == GEAR_NEUTRAL && (step & 1) ? 1 : 0;
    }
}

void BM_ReplaySeekBack60s(benchmark::State& state)
{
    kSeekCars = int(state.range(0));
    const std::filesystem::path home = std::filesystem::current_path();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zyn_seek_bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "data");
    std::filesystem::current_path(dir);
    std::string error;
    ManualClock clock;
    UseManualClock(&clock);
    GraphicsWanted = 0;
    const int venue = TrackIndex("Saltmarsh Ring");
    static World world;
    WorldInit(world);
    if (!WriteDefaultVenues("data", &error) ||
        !WorldLoadAll(world, TrackTable[venue].name, TrackTable[venue].code, 0, 0, 1, 0, 0) ||
        StartPositionCount() < kSeekCars) {
        state.SkipWithError("the venue did not load or has too few start positions");
        return;
    }
    RaceRecord* live = new RaceRecord();
    RaceRecordInit(*live, 0);
    std::snprintf(live->Track, sizeof live->Track, "%s", TrackTable[venue].name);
    live->TrackConfig = 1;
    live->LapsCode = 20;
    CurrentRace = live;
    for (int i = 0; i < kSeekCars; ++i) {
        PlayerJoin join;
        std::snprintf(join.Name, sizeof join.Name, "Driver %d", i + 1);
        join.Type = PLAYER_LOCAL_AI;
        join.PlayerId = uint8_t(i + 1);
        join.PitOptions[0] = 100;
        // Gearbox aids go through the player flags, which the replay keeps and every race
        // start (a seek back's restart too) applies to the car again.
        join.Flags = uint16_t(PLAYER_AUTO_GEARS | PLAYER_AUTO_CLUTCH);
        PlayerSlot* slot = AddPlayerSlot(*live, join);
        slot->Car = new Car;
        BuildDemoCarAtStart(*slot->Car);
    }
    drivers.assign(kSeekCars, PathDriver{});
    started.assign(kSeekCars, false);
    Screen root;
    RaceScreenHooks.driversStep = DriveFleet;
    BundleReset();
    GameTimeMs = 0;
    SessionKind = SESSION_RACE;
    GameMode = GAME_MODE_LIVE;
    EnterRaceScreen(&root, RACE_ENTRY_SETUP, 0);
    while (RaceScreen && live->StepCount < kSeekSteps)
        Frame(clock, 16);
    RaceScreenReady();
    RaceScreenFrame(RaceScreen);
    RaceScreenHooks.driversStep = nullptr;
    RacePlayersRelease(*live);
    delete live;
    SprSaveAs("seek", true, &error);
    // The replay plays on the venue as loaded afresh, as a new run of the program would.
    WorldFree(world);
    WorldInit(world);
    WorldLoadAll(world, TrackTable[venue].name, TrackTable[venue].code, 0, 0, 1, 0, 0);

    RaceRecord* play = new RaceRecord();
    RaceRecordInit(*play, 0);
    CurrentRace = play;
    if (SprOpenPlayback("seek", *play, false, &error) != 0) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (int i = 0; i < play->PlayerCount; ++i) {
        play->Slots[i].Car = new Car;
        BuildDemoCarAtStart(*play->Slots[i].Car);
    }
    BundleReset();
    GameTimeMs = 0;
    ReplayStopAtEnd = 0;
    GameMode = GAME_MODE_REPLAY;
    EnterRaceScreen(&root, RACE_ENTRY_REPLAY, 0);
    const int32_t end = SprPlayerLength;
    // The seek's two parts: the restart (reopen the replay, rebuild the session: inside
    // ReplaySeek) and the fast run of the steps up to the target (the frames).
    double restartSeconds = 0.0;
    double runSeconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        while (RaceScreen && !ReplayBroken && CurrentRace->StepCount < end - 10)
            Frame(clock, 100);
        state.ResumeTiming();
        const auto seekStart = std::chrono::steady_clock::now();
        if (ReplaySeek(end - 10 - 6000, 0) != SEEK_STARTED) {
            state.SkipWithError("the seek did not start");
            break;
        }
        const auto restarted = std::chrono::steady_clock::now();
        while (RaceScreen && ReplaySeeking)
            Frame(clock, 10);
        const auto reached = std::chrono::steady_clock::now();
        restartSeconds += std::chrono::duration<double>(restarted - seekStart).count();
        runSeconds += std::chrono::duration<double>(reached - restarted).count();
        // The seek ends in the frame that reaches the target (a frame runs up to 1024 / cars
        // steps of it).
        const int32_t at = CurrentRace ? CurrentRace->StepCount : -1;
        if (ReplayBroken || !RaceScreen || at < end - 10 - 6000 || at > end - 10 - 6000 + 64) {
            std::fprintf(stderr, "seek ended at %d of %d (broken %d)\n", at, end, ReplayBroken);
            state.SkipWithError("the seek did not reach its target");
            break;
        }
    }
    const double seeks = double(state.iterations());
    state.counters["restart_ms"] = 1000.0 * restartSeconds / seeks;
    state.counters["run_ms"] = 1000.0 * runSeconds / seeks;
    state.counters["cars"] = kSeekCars;
    state.counters["target_s"] = (end - 10 - 6000) * 0.01;
    if (RaceScreen) {
        RaceScreenReady();
        RaceScreenFrame(RaceScreen);
    }
    CurrentRace = nullptr;
    GameMode = GAME_MODE_NONE;
    WorldFree(world);
    UseManualClock(nullptr);
    std::filesystem::current_path(home);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ReplaySeekBack60s)
    ->Arg(20)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace
