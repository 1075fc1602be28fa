// zynrace: a race without graphics, sound or input. A venue of the data folder is loaded as
// the program loads it without graphics, N cars are put in the race record, each driven by
// the harness's path driver on the car's own automatic gearbox, and the real race screen runs frame
// by frame on an injected clock with a fixed frame time until every car has done its laps.
//
//   zynrace [--venue NAME] [--config N] [--reversed] [--cars N] [--laps N] [--car CODE]
//           [--frame MS] [--seconds LIMIT] [--checksums] [--record FILE | --play FILE]
//
// It prints the results table and the CPU time spent per car and simulated second; with
// --checksums also the race checksum every 256 steps, so that two runs can be compared.
// Exit code: 0 when every car finished, 1 when the venue or a car did not load or the time
// limit ran out, 2 for bad arguments.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/cartable.h"
#include "core/gametime.h"
#include "core/session.h"
#include "core/tracktable.h"
#include "net/bundle.h"
#include "physics/car.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "racescreen/racescreen.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldload.h"
#include "ui/screen.h"
#include "zyndata/data_folder.h"
#include "zyndata/democar.h"
#include "zyndata/pathdriver.h"
#include "zynrace/replayrun.h"

namespace {

struct Options {
    std::string venue = "";
    int config = 1;
    int reversed = 0;
    int cars = 8;
    int laps = 3;
    std::string car;
    int frameMs = 16;
    int seconds = 3600;
    bool checksums = false;
};

// The harness's state of one car: its driver, gearbox and lap crossings (steps of the race
// step counter).
struct Runner {
    PathDriver driver;
    bool started = false;
    int crossings = 0;
    int32_t lastCross = -1;
    int32_t bestLap = -1;
    int32_t finishStep = -1;
};

constexpr int32_t kStartGapSteps = 150;

Options opts;
std::vector<Runner> runners;
int32_t greenStep = -1;
int32_t lastChecksumStep = -1;

void Usage()
{
    std::fprintf(stderr, "usage: zynrace [--venue NAME] [--config N] [--reversed] [--cars N] "
                         "[--laps N] [--car CODE] [--frame MS] [--seconds LIMIT] [--checksums] "
                         "[--record FILE | --play FILE]\n");
}

bool Number(const char* text, int lo, int hi, int* out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || *end || v < lo || v > hi)
        return false;
    *out = int(v);
    return true;
}

bool ParseArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = true;
        if (a == "--reversed") {
            opts.reversed = 1;
            continue;
        }
        if (a == "--checksums") {
            opts.checksums = true;
            continue;
        }
        if (!next)
            return false;
        ++i;
        if (a == "--venue")
            opts.venue = next;
        else if (a == "--car")
            opts.car = next;
        else if (a == "--config")
            ok = Number(next, 1, 12, &opts.config);
        else if (a == "--cars")
            ok = Number(next, 1, MAX_PLAYERS, &opts.cars);
        else if (a == "--laps")
            ok = Number(next, 1, 100, &opts.laps);
        else if (a == "--frame")
            ok = Number(next, 1, 1000, &opts.frameMs);
        else if (a == "--seconds")
            ok = Number(next, 1, 86400, &opts.seconds);
        else if (a == "--record" || a == "--play")
            ok = ReplayRunOption(a, next);
        else
            ok = false;
        if (!ok)
            return false;
    }
    return true;
}

int CompletedLaps(const Runner& r)
{
    // The grid stands behind the line: the first crossing starts the first lap.
    return r.crossings > 0 ? r.crossings - 1 : 0;
}

// Runs in the AI's place of every step.
void DriveCars(RaceScreenRec&)
{
    RaceRecord* race = CurrentRace;
    if (!race)
        return;
    const int32_t step = race->StepCount;
    const bool green = !TrackWorld || TrackWorld->StartLightState == 4;
    if (green && greenStep < 0)
        greenStep = step;
    for (int i = 0; i < race->PlayerCount && i < int(runners.size()); ++i) {
        Car* car = race->Slots[i].Car;
        if (!car)
            continue;
        Runner& r = runners[size_t(i)];
        // The drivers know nothing of traffic: they leave the grid one after another, 1.5 s
        // apart, and drive on after the flag so that nobody stops in another's way.
        if (!green || step < greenStep + kStartGapSteps * i) {
            DemoSetInputs(*car, 0.0f, 1.0f, 0.0f);
            continue;
        }
        if (!r.started) {
            r.started = true;
            PathDriverStart(r.driver, *car);
        }
        PathDriverStep(r.driver, *car);
        // The race places every car in neutral: the driver taps shift-up (the gearbox reads
        // a press, not a held button) until a gear is in; the automatic gearbox does the rest.
        car->CarInputs[CAR_INPUT_SHIFT_UP] = car->Gear == GEAR_NEUTRAL && (step & 1) ? 1 : 0;
        if (r.driver.Crossed != 4)
            continue;
        ++r.crossings;
        if (r.lastCross >= 0) {
            const int32_t lap = step - r.lastCross;
            if (r.bestLap < 0 || lap < r.bestLap)
                r.bestLap = lap;
        }
        r.lastCross = step;
        if (CompletedLaps(r) >= opts.laps && r.finishStep < 0)
            r.finishStep = step;
    }
    if (opts.checksums && (step & 255) == 0 && step != lastChecksumStep) {
        lastChecksumStep = step;
        std::printf("check %6d %08x\n", step, RaceChecksum(*race));
    }
}

bool AllFinished()
{
    for (const Runner& r : runners)
        if (r.finishStep < 0)
            return false;
    return true;
}

void Time(char* out, size_t size, int32_t steps)
{
    if (steps < 0) {
        std::snprintf(out, size, "-");
        return;
    }
    std::snprintf(out, size, "%d:%02d.%02d", steps / 6000, steps / 100 % 60, steps % 100);
}

void PrintResults(const RaceRecord& race)
{
    std::vector<int> order;
    for (int i = 0; i < race.PlayerCount && i < int(runners.size()); ++i)
        order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const Runner& ra = runners[size_t(a)];
        const Runner& rb = runners[size_t(b)];
        if (CompletedLaps(ra) != CompletedLaps(rb))
            return CompletedLaps(ra) > CompletedLaps(rb);
        return ra.lastCross < rb.lastCross;
    });
    std::printf("pos  driver      car   laps      time      best\n");
    int pos = 0;
    for (int i : order) {
        const Runner& r = runners[size_t(i)];
        char total[24], best[24];
        Time(total, sizeof total,
             r.finishStep >= 0 && greenStep >= 0 ? r.finishStep - greenStep : -1);
        Time(best, sizeof best, r.bestLap);
        std::printf("%3d  %-10s  %-4s  %4d  %8s  %8s\n", ++pos, race.Slots[i].Join.Name,
                    race.Slots[i].Look.CarName[0] ? race.Slots[i].Look.CarName : "demo",
                    CompletedLaps(r), total, best);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (!ParseArguments(argc, argv)) {
        Usage();
        return 2;
    }
    int venue = opts.venue.empty() ? 0 : TrackIndex(opts.venue.c_str());
    if (venue < 0) {
        std::fprintf(stderr, "zynrace: no venue named \"%s\"\n", opts.venue.c_str());
        return 2;
    }
    const char* carCode = opts.car.empty() ? "demo" : opts.car.c_str();
    if (!opts.car.empty() && CarIndexByCode(carCode) < 0) {
        std::fprintf(stderr, "zynrace: no car \"%s\" in the car table\n", carCode);
        return 2;
    }
    if (!EnterDataFolder()) {
        std::fprintf(stderr, "zynrace: no data folder (data/wld) here or beside the program\n");
        return 1;
    }
    if (const int played = ReplayRunSetUp(opts.frameMs, opts.checksums); played >= 0)
        return played;
    // The injected clock: loading takes no time, every frame exactly opts.frameMs.
    ManualClock clock;
    UseManualClock(&clock);
    GraphicsWanted = 0;
    DedicatedLevel = 0;

    static World world;
    WorldInit(world);
    if (!WorldLoadAll(world, TrackTable[venue].name, TrackTable[venue].code, 0, 0, opts.config,
                      opts.reversed, 0)) {
        std::fprintf(stderr, "zynrace: %s did not load\n", TrackTable[venue].name);
        WorldFree(world);
        return 1;
    }
    if (StartPositionCount() < opts.cars) {
        std::fprintf(stderr, "zynrace: %s has %d start positions for %d cars\n",
                     TrackTable[venue].name, StartPositionCount(), opts.cars);
        WorldFree(world);
        return 1;
    }
    std::printf("%s (%s) configuration %d%s: %d car%s of %s, %d lap%s, frames of %d ms\n",
                TrackTable[venue].name, TrackTable[venue].code, opts.config,
                opts.reversed ? " reversed" : "", opts.cars, opts.cars == 1 ? "" : "s", carCode,
                opts.laps, opts.laps == 1 ? "" : "s", opts.frameMs);

    static RaceRecord race;
    RaceRecordInit(race, 0);
    race.LapsCode = uint8_t(opts.laps);
    CurrentRace = &race;
    for (int i = 0; i < opts.cars; ++i) {
        PlayerJoin join;
        std::snprintf(join.Name, sizeof join.Name, "Driver %d", i + 1);
        join.Type = PLAYER_LOCAL_AI;
        join.PlayerId = uint8_t(i + 1);
        // Start fuel (%): the race fills each car from its join record.
        join.PitOptions[0] = 100;
        PlayerSlot* slot = AddPlayerSlot(race, join);
        if (!slot)
            continue;
        if (!opts.car.empty()) {
            std::snprintf(slot->Look.CarName, sizeof slot->Look.CarName, "%s", carCode);
            continue;
        }
        // The harness's demo car, built in the slot: a slot without a car name keeps the car
        // it has when the race screen loads the players' cars.
        slot->Car = new Car;
        if (!BuildDemoCarAtStart(*slot->Car)) {
            delete slot->Car;
            slot->Car = nullptr;
        }
    }
    runners.assign(size_t(opts.cars), Runner{});
    RaceScreenHooks.driversStep = DriveCars;
    BundleReset();
    GameTimeMs = 0;
    SessionKind = SESSION_RACE;
    GameMode = GAME_MODE_LIVE;

    static Screen root;
    EnterRaceScreen(&root, RACE_ENTRY_SETUP, 0);
    for (int i = 0; i < race.PlayerCount; ++i) {
        Car* car = race.Slots[i].Car;
        if (!car) {
            std::fprintf(stderr, "zynrace: the car of slot %d did not load\n", i + 1);
            RaceScreenReady();
            RaceScreenFrame(RaceScreen);
            CurrentRace = nullptr;
            WorldFree(world);
            return 1;
        }
        car->AutoGears = 8;
        car->AutoClutch = 1;
        car->ShiftCut = car->ShiftBlip = 1;
    }

    const std::clock_t cpuStart = std::clock();
    const uint32_t limitMs = uint32_t(opts.seconds) * 1000u;
    while (RaceScreen && GameTimeMs < limitMs && !AllFinished()) {
        clock.nowMs += uint32_t(opts.frameMs);
        FrameRealMs = FrameGameMs = opts.frameMs;
        GameTimeMs += uint32_t(opts.frameMs);
        RaceScreenFrame(RaceScreen);
    }
    const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const int32_t steps = race.StepCount;
    const bool finished = AllFinished();
    const bool recorded = ReplayRunRecordEnd(race);
    PrintResults(race);
    const double simSeconds = steps * 0.01;
    std::printf("%d steps (%.1f s simulated) in %.2f s of CPU: %.0f us per car per simulated "
                "second\n",
                steps, simSeconds, cpuSeconds,
                simSeconds > 0 ? cpuSeconds * 1e6 / (simSeconds * opts.cars) : 0.0);
    if (!finished)
        std::printf("time limit reached before every car finished\n");

    if (RaceScreen) {
        RaceScreenReady();
        RaceScreenFrame(RaceScreen);
    }
    RacePlayersRelease(race);
    CurrentRace = nullptr;
    WorldFree(world);
    UseManualClock(nullptr);
    return finished && recorded ? 0 : 1;
}
