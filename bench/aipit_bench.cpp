// A 40-lap race of one AI car on a venue's first circuit with fuel use and tyre wear: the
// car starts with the fuel its plan asks for, plans its stops at the last split, drives the
// pit line to its box in the venue's pit lane, is refuelled (and its tyres worn past its
// 30 % limit changed) by the pit work and rejoins. Prints each stop (lap, reason, fuel, wear,
// tyres changed, time in the box), the fastest speed in the pit zones against the limit, the
// tyre wear per lap, and how far the car strays from its racing line in the 10 s after each
// pit exit. One iteration; the time is the whole race.
// A second benchmark drives one AI car of each of five kinds alone on three venues and prints
// the fuel and time of a flying lap beside its racing line's planned figures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/cartable.h"
#include "core/messages.h"
#include "core/tracktable.h"
#include "net/racestream.h"
#include "physics/car.h"
#include "physics/carmass.h"
#include "physics/carplace.h"
#include "physics/carread.h"
#include "physics/carsetup.h"
#include "physics/condition.h"
#include "physics/engine.h"
#include "physics/gearshift.h"
#include "physics/physworld.h"
#include "physics/tyre.h"
#include "physics/wheel.h"
#include "race/aidriver.h"
#include "race/carrace.h"
#include "race/packetqueue.h"
#include "race/pitlane.h"
#include "race/racerecord.h"
#include "race/racingline.h"
#include "race/session.h"
#include "track/modelobject.h"
#include "track/path.h"
#include "track/pathfollow.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldload.h"
#include "zyndata/default_cars.h"
#include "zyndata/democar.h"
#include "zyndata/racingline_file.h"
#include "zyndata/venue_files.h"

namespace {

constexpr int kLaps = 40;

// The most worn tread section of a wheel: 0 new, 1 at the minimum tread.
float WheelWear(const WheelState& w)
{
    const float fresh = w.WheelRadius * 0.03f, minimum = fresh * 0.3f;
    if (fresh <= minimum)
        return 0.0f;
    float worst = 0.0f;
    for (int k = 0; k < TREAD_SECTIONS; ++k) {
        float sum = 0.0f;
        for (const TreadSegment& seg : w.TreadSegments)
            sum += seg.Thickness[k];
        const float mean = sum / float(TREAD_SEGMENTS);
        worst = std::max(worst, (fresh - mean) / (fresh - minimum));
    }
    return worst;
}

float WorstWear(const Car& car)
{
    float worst = 0.0f;
    for (int i = 0; i < car.WheelCount && car.Wheels; ++i)
        worst = std::max(worst, WheelWear(car.Wheels[i]));
    return worst;
}

// A car of the car table (or "demo", the demo car) at rest on the world's first start position
// with its first setup, the tank full and the engine running.
std::unique_ptr<Car> CarAtStart(const char* kind)
{
    if (std::strcmp(kind, "demo") == 0) {
        auto car = std::make_unique<Car>();
        return BuildDemoCarAtStart(*car) ? std::move(car) : nullptr;
    }
    std::unique_ptr<Car> car(CreateCarByName(kind));
    if (!car)
        return nullptr;
    FxVector pos;
    float heading = 0.0f;
    GetStartPosition(pos, heading, 0, 1);
    car->Pos = pos;
    PlaceCar(*car, heading, false, false);
    SetCarFuel(*car, 100);
    CarUpdateMass(*car);
    EngineSetOn(car->Engine);
    return car;
}

// Writes the default venues and cars into a data folder of its own and makes it current.
bool DataFolder(const char* name, std::string& error)
{
    const auto dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "data");
    std::filesystem::current_path(dir);
    return WriteDefaultVenues("data", &error) && WriteDefaultCars("data", &error);
}

// Loads the venue's first configuration, builds the car on the tyre type given (-1: its setup's;
// the car's class may clamp it; new tyres) and writes its racing line.
std::unique_ptr<Car> Prepare(World& world, const char* venueName, const char* kind, int tyreType,
                             std::string& error)
{
    const int venue = TrackIndex(venueName);
    BuildResponseCurves();
    WorldInit(world);
    if (venue < 0 ||
        !WorldLoadAll(world, TrackTable[venue].name, TrackTable[venue].code, 0, 0, 1, 0, 0) ||
        !world.SelectedPath) {
        error = "venue did not load";
        return nullptr;
    }
    std::unique_ptr<Car> car = CarAtStart(kind);
    if (!car) {
        error = "car did not load";
        return nullptr;
    }
    if (tyreType >= 0) {
        for (AxleSetup& axle : car->Setup.axles)
            axle.tyreType = uint8_t(tyreType);
        ApplyCarSetup(*car, false);
    }
    RepairCar(*car, 0, false);  // a wear limit of 0: every tyre is new, of the setup's type
    if (!WriteWorldLine(world, *car, nullptr, &error))
        return nullptr;
    return car;
}

const char* const kRaceKinds[] = {"demo", "VLA", "VJA", "VKA", "VDB"};
const char* const kRaceVenues[] = {"Kestle Park", "Harrowfield"};

void BM_FortyLapRaceWithStops(benchmark::State& state)
{
    for (auto _ : state) {
        static World world;
        ClearPitStates();
        std::string error;
        if (!DataFolder("zyn_aipit_bench", error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const LoadedBodies bodies;
        const char* kind = kRaceKinds[state.range(0)];
        const char* venueName = kRaceVenues[state.range(3)];
        std::unique_ptr<Car> own = Prepare(world, venueName, kind, int(state.range(1)), error);
        if (!own) {
            state.SkipWithError(error.c_str());
            return;
        }
        Car& car = *own;
        AiDriver* ai = CreateAiDriver(&car, 4);
        if (!ai || !AiLoadPathInfo(*ai) || !ai->HasPitLine) {
            state.SkipWithError("no racing line or pit line");
            return;
        }
        if (world.PitObjectCount <= 0) {
            state.SkipWithError("the venue has no pit boxes");
            return;
        }
        world.StartLightState = 4;
        // The pit rules' packets come back after the step, as the bundle brings them (the
        // pit-stop packet changes the tyres), and they report stops only in a live race.
        static std::vector<std::vector<uint8_t>> queued;
        queued.clear();
        RacePackets.Queue = [](const uint8_t* b, int n) { queued.emplace_back(b, b + n); };
        RacePackets.SendBundle = nullptr;
        GameMode = GAME_MODE_LIVE;
        auto race = std::make_unique<RaceRecord>();
        SetSoloAiRace(*race, car, ai, kLaps);
        PlayerSlot& slot = race->Slots[0];
        const uint32_t hostFlags = RaceHostFlags;
        if (state.range(2))
            RaceHostFlags |= RACE_FLAG_PIT_STOP_REQUIRED;
        int stints = 1;
        const int fuel = FuelLoadPercent(ai->Line, false, &stints);
        const uint8_t options[4] = {uint8_t(fuel), uint8_t(fuel), 30, 1};
        std::memcpy(slot.Join.PitOptions, options, 4);

        PhysList list;
        if (!StartAiDemoRun(car, list)) {
            state.SkipWithError("no path follower");
            return;
        }
        car.Fuel = car.FuelCapacity * float(fuel) * 0.01f;
        std::printf("%s on tyre type %d: fuel plan %d%% of %.1f l (%d stints), %.3f l a lap "
                    "planned\n",
                    kind, car.AxleDefs[0].TyreType, fuel, car.FuelCapacity, stints,
                    ai->Line.Header.FuelPerLap);
        AiDriverReset(*ai, 0);
        AiSetMode(*ai, AI_MODE_RACE);
        const float limit = float(PitSpeedLimit() + 1) * 0.2777778f;
        float fastest = 0.0f, wearAtEntry = 0.0f;
        int stops = 0, stopStart = -1, exitStep = -1, reversals = 0, lastSign = 0;
        float stray = 0.0f;
        uint8_t plan = 0;
        bool wasOnPitLine = false;
        int lapsSeen = 0;
        float wearLapStart = 0.0f;
        const int maxSteps = kLaps * 20000;
        int step = 0;
        std::vector<float> wheelWear(size_t(std::max(car.WheelCount, 0)), 0.0f);
        int changed = 0;
        for (; step < maxSteps && RaceOf(car).LapsDone < kLaps && ai->Mode != AI_MODE_STOPPED;
             ++step) {
            for (size_t i = 0; i < wheelWear.size(); ++i)
                wheelWear[i] = WheelWear(car.Wheels[i]);
            const float wearBefore = WorstWear(car);
            AiDriverUpdate(*ai, AI_STEP, false);
            GearButtons(&car);
            PhysWorldStep(list, 1);
            ++race->StepCount;
            std::vector<std::vector<uint8_t>> arrived;
            arrived.swap(queued);
            for (const std::vector<uint8_t>& packet : arrived)
                HandleRaceControlPacket(LocalConnIndex, packet.data());
            // The pit-stop packet changes the tyres worn past the limit as the stop begins.
            for (size_t i = 0; i < wheelWear.size(); ++i)
                if (WheelWear(car.Wheels[i]) < wheelWear[i] - 0.01f)
                    ++changed;
            if (ai->PitPlan != plan) {
                if (ai->PitPlan == AI_PIT_SERVICE)
                    std::printf("lap %d: service stop planned with %.2f l (%.3f l a lap used), "
                                "tyres %s (worst %.0f %% worn)\n",
                                RaceOf(car).LapsDone + 1, car.Fuel,
                                car.FuelLapCount ? car.FuelUsedLaps / car.FuelLapCount : 0.0f,
                                AiWearScore(*ai, nullptr) ? "worn" : "fit", WorstWear(car) * 100.0);
                plan = ai->PitPlan;
            }
            if (RaceOf(car).LapsDone != lapsSeen) {
                lapsSeen = RaceOf(car).LapsDone;
                if (lapsSeen % 5 == 0)
                    std::printf("lap %d done: tyres %.1f %% worn (worst tread section), "
                                "%.2f %% a lap over the last laps\n",
                                lapsSeen, WorstWear(car) * 100.0,
                                (WorstWear(car) - wearLapStart) * 100.0 / 5.0);
                if (lapsSeen % 5 == 0)
                    wearLapStart = WorstWear(car);
            }
            if (FindPitZone(car.Pos.x, car.Pos.y))
                fastest = std::max(fastest, car.Speed);
            if (stopStart < 0 && car.PitHold) {
                stopStart = step;
                wearAtEntry = wearBefore;
                std::printf("lap %d: in the box with %.2f l, tyres %.0f %% worn\n",
                            RaceOf(car).LapsDone + 1, car.Fuel, wearAtEntry * 100.0);
            } else if (stopStart >= 0 && !car.PitHold) {
                ++stops;
                const float after = WorstWear(car);
                std::printf("lap %d: left the box after %.1f s with %.2f l, %d tyres changed "
                            "(now %.0f %% worn)\n",
                            RaceOf(car).LapsDone + 1, (step - stopStart) * 0.01, car.Fuel, changed,
                            after * 100.0);
                changed = 0;
                stopStart = -1;
                wearLapStart = after;
            }
            // The 10 s after the pit line hands back to the racing line: how far from the
            // line the car strays (after the first second) and how often the steering changes
            // side.
            if (wasOnPitLine && !ai->OnPitLine) {
                exitStep = step;
                stray = 0.0f;
                reversals = lastSign = 0;
            }
            wasOnPitLine = ai->OnPitLine;
            if (exitStep >= 0 && step - exitStep < 1000) {
                const int node = FollowerNode(ai->Follower);
                if (node >= 0 && step - exitStep >= 100) {
                    const AiLineNode& r = ai->Line.Nodes[size_t(node)];
                    const float dx = float(FxWrapSub(car.Pos.x, r.Point.x)) / 65536.0f;
                    const float dy = float(FxWrapSub(car.Pos.y, r.Point.y)) / 65536.0f;
                    stray = std::max(stray, std::fabs(r.Dir[1] * dx - r.Dir[0] * dy));
                }
                const float steer = ai->SteerTarget;
                const int sign = steer > 0.05f ? 1 : steer < -0.05f ? -1 : 0;
                if (sign != 0 && lastSign != 0 && sign != lastSign)
                    ++reversals;
                if (sign != 0)
                    lastSign = sign;
            } else if (exitStep >= 0 && step - exitStep == 1000) {
                std::printf("lap %d: 1-10 s after the pit exit: up to %.2f m from the racing "
                            "line, %d steering reversals\n",
                            RaceOf(car).LapsDone + 1, stray, reversals);
            }
        }
        std::printf("%d laps in %.1f s, %d stops, mode %d, fastest %.2f m/s in the pit zones "
                    "(limit %.2f), tyres %.1f %% worn at the end\n",
                    RaceOf(car).LapsDone, step * 0.01, stops, ai->Mode, fastest, limit,
                    WorstWear(car) * 100.0);
        state.counters["laps"] = RaceOf(car).LapsDone;
        state.counters["stops"] = stops;
        state.counters["pit_mps"] = fastest;
        CurrentRace = nullptr;
        SessionKind = SESSION_NONE;
        GameMode = GAME_MODE_NONE;
        RaceHostFlags = hostFlags;
        DestroyAiDriver(ai);
        PhysListClearCurrent();
        WorldFree(world);
        ClearMessages();
        ClearPitStates();
    }
}
// The cases: kind (kRaceKinds), tyre type (-1 the setup's own), the host's required pit stop
// rule and venue (kRaceVenues, its first configuration). With a fuel plan that matches what
// the car burns, the demo car's 40 laps of Kestle Park fit in its tank (42 %) and it makes no
// stop; under the required-stop rule it starts with two stints' fuel (22 %) and stops for fuel
// at about half distance, its road tyres 11 % worn and kept. On Kestle Park no car's tyres pass
// the 30 % change limit (a tread section at 5 of 7) by a half-distance stop (the GT racer's
// softest slick 19 %); on Harrowfield's laps of 4.4 km they do: the GT racer on its softest
// slick (type 1; type 0 is outside its class) stops for fuel at lap 25 with two tyres past the
// limit, and the pit work changes them as it refuels.
BENCHMARK(BM_FortyLapRaceWithStops)
    ->Args({0, -1, 0, 0})
    ->Args({0, -1, 1, 0})
    ->Args({4, 1, 1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Planned against driven: one AI car of a kind of the car table alone on a venue for three
// laps from a standing start; laps 2 and 3 (flying) give the fuel and time a lap the car
// uses, printed beside its racing line's header figures.
const char* const kKinds[] = {"VAA", "VBA", "VDA", "VKA", "VJA"};
const char* const kVenues[] = {"Kestle Park", "Milbrook", "Saltmarsh Ring"};

void BM_PlannedAgainstDriven(benchmark::State& state)
{
    for (auto _ : state) {
        const char* kind = kKinds[state.range(1)];
        const char* venueName = kVenues[state.range(0)];
        std::string error;
        if (!DataFolder("zyn_aifuel_bench", error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        ClearPitStates();
        BuildResponseCurves();
        const LoadedBodies bodies;
        static World world;
        WorldInit(world);
        const int venue = TrackIndex(venueName);
        if (venue < 0 ||
            !WorldLoadAll(world, TrackTable[venue].name, TrackTable[venue].code, 0, 0, 1, 0, 0) ||
            !world.SelectedPath) {
            state.SkipWithError("venue did not load");
            return;
        }
        std::unique_ptr<Car> own = CarAtStart(kind);
        if (!own) {
            state.SkipWithError("car did not load");
            return;
        }
        Car& car = *own;
        AiLineHeader made;
        if (!WriteWorldLine(world, car, &made, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const float plannedFuel = made.FuelPerLap, plannedTime = made.LapTime;
        AiDriver* ai = CreateAiDriver(&car, 4);
        if (!ai || !AiLoadPathInfo(*ai)) {
            state.SkipWithError("no racing line");
            return;
        }
        world.StartLightState = 4;
        RacePackets.Queue = nullptr;
        RacePackets.SendBundle = nullptr;
        auto race = std::make_unique<RaceRecord>();
        SetSoloAiRace(*race, car, ai, 3);
        PhysList list;
        if (!StartAiDemoRun(car, list)) {
            state.SkipWithError("no path follower");
            return;
        }
        AiDriverReset(*ai, 0);
        AiSetMode(*ai, AI_MODE_RACE);
        float fuelAt[4] = {}, friction = 0.0f, gross = 0.0f;
        int stepAt[4] = {};
        int step = 0;
        for (; step < 60000 && RaceOf(car).LapsDone < 3 && ai->Mode != AI_MODE_STOPPED; ++step) {
            const int before = RaceOf(car).LapsDone;
            AiDriverUpdate(*ai, AI_STEP, false);
            GearButtons(&car);
            PhysWorldStep(list, 1);
            ++race->StepCount;
            const EngineRecord& e = car.Engine;
            if (RaceOf(car).LapsDone >= 1 && e.Throttle > 0.0f) {
                friction -= EngineFriction(e, e.EngineSpeed) * e.EngineSpeed * 0.01f;
                gross += EngineTorque(e, e.EngineSpeed) * e.Throttle * e.EngineSpeed * 0.01f;
            }
            if (RaceOf(car).LapsDone != before && RaceOf(car).LapsDone <= 3) {
                fuelAt[RaceOf(car).LapsDone] = car.Fuel;
                stepAt[RaceOf(car).LapsDone] = step;
            }
        }
        const float used = (fuelAt[1] - fuelAt[3]) * 0.5f;
        const float time = float(stepAt[3] - stepAt[1]) * 0.01f * 0.5f;
        std::printf("%s %s: fuel %.3f planned, %.3f used (%+.1f %%); lap %.2f s planned, %.2f "
                    "driven; friction %.0f %% of the engine's gross work (%.3f l a lap)\n",
                    venueName, kind, plannedFuel, used, (plannedFuel / used - 1.0f) * 100.0f,
                    plannedTime, time, gross > 0.0f ? friction / gross * 100.0f : 0.0f,
                    friction * 0.5f * 1.75f * 3.3333333e-08f);
        state.counters["planned_l"] = plannedFuel;
        state.counters["used_l"] = used;
        CurrentRace = nullptr;
        SessionKind = SESSION_NONE;
        DestroyAiDriver(ai);
        PhysListClearCurrent();
        WorldFree(world);
        ClearMessages();
        ClearPitStates();
    }
}
BENCHMARK(BM_PlannedAgainstDriven)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3, 4}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
