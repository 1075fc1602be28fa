// zynrace: a race without graphics, sound or input. A venue of the data folder is loaded as
// the program loads it without graphics, N cars are put in the race record and the real race
// screen runs frame by frame on an injected clock with a fixed frame time until every car has
// done its laps (with --ai: until the race's rules have given every car the flag: the leader
// after its laps, each other car at its next crossing of the line). The cars are driven by the
// harness's path driver (the demo car, or --car), or with --ai by the program's AI drivers on cars
// of the car table.
//
//   zynrace [--venue NAME] [--config N] [--reversed] [--cars N] [--laps N] [--car CODE]
//           [--frame MS] [--seconds LIMIT] [--checksums] [--record FILE | --play FILE]
//           [--ai] [--mix CODE,CODE,...] [--skill 0..4|mixed] [--seed N]
//           [--grid CODE:SKILL,CODE:SKILL,...]
//   zynrace --list
//
// The path driver shifts through the shift buttons on the car's automatic gearbox (the race's
// gear buttons, run in the pit-lane step of every car with a player). The AI drivers shift
// themselves through the same buttons. With --ai every car is an AI driver: --car gives all
// one kind, else the kinds of --mix take turns (slot i drives kind i mod count); --skill
// mixed gives the first round of kinds skill 4, the next 3, and so on alternately; --grid
// instead names every grid place's kind and skill in order from the front, as a qualifying
// or the race's organiser would line the field up (it sets the car count). The AI
// draws its reaction and start delays from FrameRandom, which advances once a frame as the
// program's frame loop does; with the same --seed and --frame two runs are the same race.
//
// Once every car has the flag it runs on until the race has announced its results. It prints
// the results table, the race's message lines (the finish announcements among them) and the
// CPU time spent per car and simulated second; with
// --checksums also the race checksum every 256 steps, so that two runs can be compared. With
// --ai the table shows each car's kind, skill, and AI mode and standstill when it took the
// flag, and a line gives the longest time two cars stayed in contact while one still raced. --list
// prints the venue configurations for scripts. Exit code: 0 when every car finished, 1 when the
// venue or a car did not load or the time limit ran out (or every car left stood still for 30 s), 2
// for bad arguments, 3 when --ai is asked on a configuration that is not a closed circuit.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/cartable.h"
#include "core/gametime.h"
#include "core/messages.h"
#include "core/random.h"
#include "core/session.h"
#include "core/tracktable.h"
#include "model/objectmodel.h"
#include "net/bundle.h"
#include "physics/car.h"
#include "physics/carfile.h"
#include "physics/carstate.h"
#include "physics/tyre.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "platform/window/window.h"
#include "race/aidriver.h"
#include "race/ainames.h"
#include "race/carhooks.h"
#include "race/carrace.h"
#include "race/joinrecord.h"
#include "race/pitlane.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "race/speedplan.h"
#include "racescreen/racescreen.h"
#include "racescreen/raceservices.h"
#include "track/path.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldload.h"
#include "ui/screen.h"
#include "zyndata/data_folder.h"
#include "zyndata/democar.h"
#include "zyndata/pathdriver.h"
#include "zyndata/racingline_file.h"
#include "zynrace/replayrun.h"

namespace {

// Kinds of the AI mix by default: a small road car, a hot hatch, a road sports coupe, a GT
// racer and a winged single-seater, slowest to fastest.
constexpr const char* kDefaultMix = "VAA,VBA,VDA,VKA,VLA";
constexpr int kSkillMixed = -1;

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
    bool ai = false;
    std::vector<std::string> mix;
    int skill = 4;  // 0..4 or kSkillMixed
    int seed = 1;
    // --grid: each grid place's car kind and skill, from the front; empty without it.
    std::vector<std::string> gridKinds;
    std::vector<int> gridSkills;
    bool carsGiven = false;
    bool list = false;
};

// The harness's state of one car: its path driver and its lap crossings (steps of the race
// step counter); for AI cars the contact and standstill watch.
struct Runner {
    PathDriver driver;
    bool started = false;
    int crossings = 0;
    int32_t lastCross = -1;
    int32_t bestLap = -1;
    int32_t finishStep = -1;
    // AI cars are judged up to their own flag: laps, mode and standstill when they took it.
    int finishLaps = 0;
    int finishMode = 0;
    bool finishStuck = false;
    std::string kind;
    int skill = 4;
    FxVector restPos = {0, 0, 0};
    int32_t movedStep = 0;  // last step the car was 2 m or more from restPos
};

constexpr int32_t kStartGapSteps = 150;
// A car that has not moved 2 m in this many steps is stuck.
constexpr int32_t kStuckSteps = 3000;

Options opts;
std::vector<Runner> runners;
int32_t greenStep = -1;
int32_t lastChecksumStep = -1;
// Steps each pair of cars has been in contact without a break, and the longest such run.
std::vector<int32_t> contactRun;
int32_t longestContact = 0;
int contactA = -1, contactB = -1;

void Usage()
{
    std::fprintf(stderr, "usage: zynrace [--venue NAME] [--config N] [--reversed] [--cars N] "
                         "[--laps N] [--car CODE] [--frame MS] [--seconds LIMIT] [--checksums] "
                         "[--record FILE | --play FILE] [--ai] [--mix CODE,CODE,...] [--skill "
                         "0..4|mixed] [--seed N] [--grid CODE:SKILL,...] | --list\n");
}

// An argument as the terminal may show it: control bytes become '?'.
std::string PrintableText(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
    return out;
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

// A comma-separated list; with cars, every item is "demo" or a code of the car table.
bool CarList(const char* text, std::vector<std::string>* out, bool cars = true)
{
    out->clear();
    std::string item;
    for (const char* c = text;; ++c) {
        if (*c == ',' || *c == 0) {
            if (item.empty() || (cars && item != "demo" && CarIndexByCode(item.c_str()) < 0))
                return false;
            out->push_back(item);
            item.clear();
            if (*c == 0)
                break;
        } else {
            item += *c;
        }
    }
    return !out->empty();
}

// "CODE:SKILL,CODE:SKILL,..." with codes of the car table and skills 0..4, at most a full
// race of places.
bool GridList(const char* text)
{
    std::vector<std::string> items;
    if (!CarList(text, &items, false) || items.size() > size_t(MAX_PLAYERS))
        return false;
    opts.gridKinds.clear();
    opts.gridSkills.clear();
    for (const std::string& item : items) {
        const size_t colon = item.find(':');
        if (colon == std::string::npos || item.size() != colon + 2 || item[colon + 1] < '0' ||
            item[colon + 1] > '4')
            return false;
        const std::string code = item.substr(0, colon);
        if (CarIndexByCode(code.c_str()) < 0)
            return false;
        opts.gridKinds.push_back(code);
        opts.gridSkills.push_back(item[colon + 1] - '0');
    }
    return true;
}

// The argument ParseArguments refused, for the message before the usage.
std::string refusedArgument;

bool ParseArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        refusedArgument = a;
        bool ok = true;
        if (a == "--reversed") {
            opts.reversed = 1;
            continue;
        }
        if (a == "--checksums") {
            opts.checksums = true;
            continue;
        }
        if (a == "--ai") {
            opts.ai = true;
            continue;
        }
        if (a == "--list") {
            opts.list = true;
            continue;
        }
        if (!next)
            return false;
        ++i;
        refusedArgument = a + " " + next;
        if (a == "--venue")
            opts.venue = next;
        else if (a == "--car")
            opts.car = next;
        else if (a == "--config")
            ok = Number(next, 1, 12, &opts.config);
        else if (a == "--cars")
            ok = opts.carsGiven = Number(next, 1, MAX_PLAYERS, &opts.cars);
        else if (a == "--laps")
            ok = Number(next, 1, 100, &opts.laps);
        else if (a == "--frame")
            ok = Number(next, 1, 1000, &opts.frameMs);
        else if (a == "--seconds")
            ok = Number(next, 1, 86400, &opts.seconds);
        else if (a == "--record" || a == "--play")
            ok = ReplayRunOption(a, next);
        else if (a == "--mix")
            ok = CarList(next, &opts.mix);
        else if (a == "--skill")
            ok = std::strcmp(next, "mixed") == 0 ? (opts.skill = kSkillMixed, true)
                                                 : Number(next, 0, 4, &opts.skill);
        else if (a == "--seed")
            ok = Number(next, 0, 65535, &opts.seed);
        else if (a == "--grid")
            ok = GridList(next);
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

void NoteCrossing(Runner& r, int32_t step)
{
    ++r.crossings;
    if (r.lastCross >= 0) {
        const int32_t lap = step - r.lastCross;
        if (r.bestLap < 0 || lap < r.bestLap)
            r.bestLap = lap;
    }
    r.lastCross = step;
    // The AI race's own rules give the flag (NoteFinish); the path drivers run their laps.
    if (!opts.ai && CompletedLaps(r) >= opts.laps && r.finishStep < 0)
        r.finishStep = step;
}

float Metres(int32_t a, int32_t b)
{
    return float(FxWrapSub(a, b)) / 65536.0f;
}

// The car's body as a rectangle on the ground: centre, forward and right axes, extents (m).
struct Footprint {
    float x, y, fx, fy, rx, ry, front, rear, half;
};

Footprint FootprintOf(const Car& car, const FxVector& origin)
{
    Footprint f;
    f.x = Metres(car.Pos.x, origin.x);
    f.y = Metres(car.Pos.y, origin.y);
    f.fx = car.Orient.m[0][1];
    f.fy = car.Orient.m[1][1];
    f.rx = car.Orient.m[0][0];
    f.ry = car.Orient.m[1][0];
    f.front = car.FrontAxleY + car.AxleDefs[1].TyreRadius;
    f.rear = -(car.RearAxleY - car.AxleDefs[0].TyreRadius);
    f.half = AiCarHalfWidth(car);
    return f;
}

// Separating-axis test of two footprints: true when they overlap.
bool Overlap(const Footprint& a, const Footprint& b)
{
    const Footprint* cars[2] = {&a, &b};
    for (const Footprint* owner : cars) {
        for (int axis = 0; axis < 2; ++axis) {
            const float ax = axis ? owner->rx : owner->fx, ay = axis ? owner->ry : owner->fy;
            float lo[2], hi[2];
            for (int k = 0; k < 2; ++k) {
                const Footprint& c = *cars[k];
                const float centre = c.x * ax + c.y * ay;
                const float along = c.fx * ax + c.fy * ay, across = c.rx * ax + c.ry * ay;
                // The rectangle's centre lies (front - rear) / 2 ahead of the car's centre.
                const float mid = centre + along * (c.front - c.rear) * 0.5f;
                const float reach =
                    std::fabs(along) * (c.front + c.rear) * 0.5f + std::fabs(across) * c.half;
                lo[k] = mid - reach;
                hi[k] = mid + reach;
            }
            if (hi[0] < lo[1] || hi[1] < lo[0])
                return false;
        }
    }
    return true;
}

void WatchContacts(const RaceRecord& race)
{
    const int n = race.PlayerCount < int(runners.size()) ? race.PlayerCount : int(runners.size());
    contactRun.resize(size_t(n) * size_t(n), 0);
    const Car* first = n > 0 ? race.Slots[0].Car : nullptr;
    if (!first)
        return;
    const FxVector origin = first->Pos;
    static std::vector<Footprint> prints;
    prints.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        if (const Car* car = race.Slots[i].Car)
            prints[size_t(i)] = FootprintOf(*car, origin);
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            int32_t& run = contactRun[size_t(i) * size_t(n) + size_t(j)];
            const Footprint &a = prints[size_t(i)], &b = prints[size_t(j)];
            const float dx = a.x - b.x, dy = a.y - b.y;
            const bool near = dx * dx + dy * dy < 100.0f;
            // Two cars that have both taken the flag are out of the race: they may park
            // side by side on the grid.
            const bool racing =
                runners[size_t(i)].finishStep < 0 || runners[size_t(j)].finishStep < 0;
            run = racing && near && race.Slots[i].Car && race.Slots[j].Car && Overlap(a, b)
                      ? run + 1
                      : 0;
            if (run > longestContact) {
                longestContact = run;
                contactA = i;
                contactB = j;
            }
        }
    }
}

// Moves the path driver's node on as the car passes node lines, without driving; true when
// the car crossed the lap line this step.
bool PassLapLine(PathDriver& d, const Car& car)
{
    const Path* p = d.Route;
    if (!p || d.Node < 0 || p->NodeCount < 2)
        return false;
    bool crossed = false;
    for (int guard = 0; guard < 8; ++guard) {
        const int next = (d.Node + 1) % p->NodeCount;
        const PathNode& n = p->Nodes[next];
        if (Metres(car.Pos.x, n.Pos.x) * n.DirX + Metres(car.Pos.y, n.Pos.y) * n.DirY < 0.0f)
            break;
        d.Node = next;
        crossed = crossed || next == p->FinishNode;
    }
    return crossed;
}

void WatchStandstill(Runner& r, const Car& car, int32_t step)
{
    // A car whose pit work is under way stands in its box for as long as the work takes
    // (repairs after a heavy crash run past the stuck time): it is not stuck.
    if (PitWorkUnderWay(car) ||
        Metres(car.Pos.x, r.restPos.x) * Metres(car.Pos.x, r.restPos.x) +
                Metres(car.Pos.y, r.restPos.y) * Metres(car.Pos.y, r.restPos.y) >=
            4.0f) {
        r.restPos = car.Pos;
        r.movedStep = step;
    }
}

bool Stuck(const Runner& r, int32_t step)
{
    return greenStep >= 0 && step - r.movedStep > kStuckSteps;
}

// The race's rules finished the car this step: what it is judged by is kept as it was then.
void NoteFinish(Runner& r, const Car& car, const AiDriver* ai, int32_t step)
{
    if (r.finishStep >= 0 || !RaceOf(car).Finished)
        return;
    r.finishStep = step;
    r.finishLaps = RaceOf(car).LapsDone;
    r.finishMode = ai ? int(ai->Mode) : 0;
    r.finishStuck = Stuck(r, step);
}

// Runs in the AI's place of every step, after the AI drivers.
void DriveCars(RaceScreenRec&)
{
    RaceRecord* race = CurrentRace;
    if (!race)
        return;
    const int32_t step = race->StepCount;
    const bool green = !TrackWorld || TrackWorld->StartLightState == 4;
    if (green && greenStep < 0) {
        greenStep = step;
        for (Runner& r : runners)
            r.movedStep = step;
    }
    for (int i = 0; i < race->PlayerCount && i < int(runners.size()); ++i) {
        Car* car = race->Slots[i].Car;
        if (!car)
            continue;
        Runner& r = runners[size_t(i)];
        if (green)
            WatchStandstill(r, *car, step);
        if (opts.ai) {
            // The AI drives; the harness only watches the lap line through its own follower.
            if (!r.started) {
                r.started = PathDriverStart(r.driver, *car);
                continue;
            }
            if (PassLapLine(r.driver, *car))
                NoteCrossing(r, step);
            NoteFinish(r, *car, race->Slots[i].Ai, step);
            continue;
        }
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
        // The race places every car in neutral: the driver taps shift-up (the gear buttons
        // read a press, not a held button) until a gear is in; the automatic gearbox does the
        // rest.
        car->CarInputs[CAR_INPUT_SHIFT_UP] = car->Gear == GEAR_NEUTRAL && (step & 1) ? 1 : 0;
        if (r.driver.Crossed == 4)
            NoteCrossing(r, step);
    }
    if (opts.ai && green)
        WatchContacts(*race);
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

// Every car still racing has stood still too long: the race cannot end.
bool AllLeftStuck(int32_t step)
{
    bool any = false;
    for (const Runner& r : runners) {
        if (r.finishStep >= 0)
            continue;
        if (!Stuck(r, step))
            return false;
        any = true;
    }
    return any;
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
        // Finishers by the step they took the flag (cars drive on after it), then the rest by
        // laps done and the last crossing.
        if ((ra.finishStep >= 0) != (rb.finishStep >= 0))
            return ra.finishStep >= 0;
        // Under the race's rules a lapped car takes the flag with fewer laps.
        if (ra.finishStep >= 0 && opts.ai && ra.finishLaps != rb.finishLaps)
            return ra.finishLaps > rb.finishLaps;
        if (ra.finishStep >= 0)
            return ra.finishStep < rb.finishStep;
        if (CompletedLaps(ra) != CompletedLaps(rb))
            return CompletedLaps(ra) > CompletedLaps(rb);
        return ra.lastCross < rb.lastCross;
    });
    if (opts.ai)
        std::printf("pos  driver      car   laps      time      best  skill  mode  stuck\n");
    else
        std::printf("pos  driver      car   laps      time      best\n");
    int pos = 0;
    for (int i : order) {
        const Runner& r = runners[size_t(i)];
        char total[24], best[24];
        Time(total, sizeof total,
             r.finishStep >= 0 && greenStep >= 0 ? r.finishStep - greenStep : -1);
        Time(best, sizeof best, r.bestLap);
        const Car* car = race.Slots[i].Car;
        int laps = r.finishStep >= 0 ? opts.laps : CompletedLaps(r);
        if (opts.ai)
            laps = r.finishStep >= 0 ? r.finishLaps : car ? int(RaceOf(car).LapsDone) : 0;
        std::printf("%3d  %-10s  %-4s  %4d  %8s  %8s", ++pos, race.Slots[i].Join.Name,
                    r.kind.empty() ? "demo" : r.kind.c_str(), laps, total, best);
        if (opts.ai) {
            const AiDriver* ai = race.Slots[i].Ai;
            const bool finished = r.finishStep >= 0;
            const int mode = finished ? r.finishMode : ai ? int(ai->Mode) : 0;
            const bool stuck = finished ? r.finishStuck : Stuck(r, race.StepCount);
            std::printf("  %5d  %4d  %5s", r.skill, mode, stuck ? "yes" : "no");
        }
        std::printf("\n");
    }
    if (opts.ai) {
        if (contactA >= 0)
            std::printf("longest contact %.2f s (%s and %s)\n", longestContact * 0.01,
                        race.Slots[contactA].Join.Name, race.Slots[contactB].Join.Name);
        else
            std::printf("longest contact 0.00 s\n");
    }
}

// The car kind and skill of slot i.
void ChooseCar(int i, Runner& r)
{
    if (!opts.ai) {
        r.kind = opts.car.empty() ? "demo" : opts.car;
        return;
    }
    if (size_t(i) < opts.gridKinds.size()) {
        r.kind = opts.gridKinds[size_t(i)];
        r.skill = opts.gridSkills[size_t(i)];
        return;
    }
    const size_t kinds = opts.mix.size();
    r.kind = opts.car.empty() ? opts.mix[size_t(i) % kinds] : opts.car;
    if (opts.skill != kSkillMixed)
        r.skill = opts.skill;
    else
        r.skill = (size_t(i) / kinds) % 2 ? 3 : 4;
}

// Fills the race record's slots; the cars load when the race screen enters.
void AddPlayers(RaceRecord& race)
{
    for (int i = 0; i < opts.cars; ++i) {
        Runner& r = runners[size_t(i)];
        ChooseCar(i, r);
        PlayerJoin join;
        AiNameRecord name = {};
        std::snprintf(name.Name, sizeof name.Name, "Driver %d", i + 1);
        // The driving aids travel in the join's flags, as in the program: the race start gives
        // each car the aids of its flags (and so does a pit stop), and a replay keeps them for
        // its playback. AI drivers get the program's AI join: they shift for themselves with
        // the clutch automatic, and ask at a stop for a full tank, the tyres worn past 30 %
        // and repairs (with no pit options a damaged car stopped lap after lap and left as
        // damaged as it came). The path driver's cars shift on the automatic gearbox.
        if (opts.ai) {
            AiJoinRecord(join, name, JoinSettings{}, 0, 100);
        } else {
            std::memcpy(join.Name, name.Name, sizeof join.Name);
            join.Type = PLAYER_LOCAL_AI;
            join.Flags = uint16_t(PLAYER_AUTO_GEARS | PLAYER_AUTO_CLUTCH);
            // Start fuel (%): the race fills each car from its join record.
            join.PitOptions[0] = 100;
        }
        join.PlayerId = uint8_t(i + 1);
        PlayerSlot* slot = AddPlayerSlot(race, join);
        if (!slot)
            continue;
        if (r.kind != "demo") {
            // The slot holds the car's display name, as the program's join does; replays and
            // results look the name up in the car table.
            const int index = CarIndexByCode(r.kind.c_str());
            std::snprintf(slot->Look.CarName, sizeof slot->Look.CarName, "%s",
                          index >= 0 ? CarModelTable[index].name : r.kind.c_str());
            // The program's AI look: the car's first built-in setup with its racing line's
            // wings and final drive, and the built-in colours of the AI's name index.
            char path[256];
            CarDefinition def;
            std::string error;
            if (opts.ai && PlayerCarPath(slot->Look.CarName, path, sizeof path) &&
                LoadCarDefinitionFile(def, path, &error)) {
                const std::string carName = slot->Look.CarName;
                AiCarLook(slot->Look, i, carName.c_str(), &def, AiLookSettings{});
            }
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
}

// Drivers of the loaded cars (their driving aids came from the join's flags at the race
// start): the AI drivers, or the path driver in place of the AI slot's driver. False when a
// car did not load.
bool PrepareCars(RaceRecord& race)
{
    for (int i = 0; i < race.PlayerCount; ++i) {
        PlayerSlot& slot = race.Slots[i];
        Car* car = slot.Car;
        if (!car) {
            std::fprintf(stderr, "zynrace: the car of slot %d did not load\n", i + 1);
            return false;
        }
        if (opts.ai) {
            if (!slot.Ai) {
                // The demo car was built in its slot, not loaded: it gets its driver here.
                slot.Ai = CreateAiDriver(car, runners[size_t(i)].skill);
                if (!slot.Ai)
                    return false;
                AiDriverReset(*slot.Ai, AiStartDelayKind());
            }
            slot.Ai->Skill = uint8_t(runners[size_t(i)].skill);
        } else {
            // The race screen made an AI driver for the AI slot: the path driver drives.
            DestroyAiDriver(slot.Ai);
            slot.Ai = nullptr;
        }
    }
    return true;
}

// The demo car is not in the car table and the data folder has no line for it: it gets one
// made here, where its AI driver looks for it. False with a message when none can be made.
bool MakeDemoLine(const World& world)
{
    if (!world.SelectedPath)
        return false;
    static Car car;
    std::string error;
    if (!BuildDemoCarAtStart(car) || !WriteWorldLine(world, car, nullptr, &error)) {
        std::fprintf(stderr, "zynrace: no racing line for the demo car: %s\n", error.c_str());
        return false;
    }
    return true;
}

// The vehicle objects (body models) the cars' physics hulls are built from, loaded as the
// program's start-up loads them: a car read without its body has no contact points, so it
// neither touches other cars nor finds the ground beyond its wheels' own probes.
ObjectModel vehicleModels[VEHICLE_OBJECT_COUNT];

void FreeVehicleObjects()
{
    for (int i = 0; i < VEHICLE_OBJECT_COUNT; ++i) {
        ObjectModelFree(&vehicleModels[i]);
        SetVehicleObject(i, nullptr);
    }
}

bool LoadVehicleObjects()
{
    for (int i = 0; i < VEHICLE_OBJECT_COUNT; ++i) {
        char path[64];
        std::snprintf(path, sizeof path, "data\\veh\\%s.vob", VehicleObjectTable[i].code);
        ObjectModelInit(&vehicleModels[i]);
        if (!ObjectModelLoad(&vehicleModels[i], path, 1, VehicleObjectTable[i].code)) {
            std::fprintf(stderr, "zynrace: could not load %s\n", path);
            FreeVehicleObjects();
            return false;
        }
        SetVehicleObject(i, &vehicleModels[i]);
    }
    return true;
}

// The race's message lines since the start (the latest 16), as the message list holds them
// (with their in-text codes): the finish and result announcements among them.
void PrintMessages()
{
    for (int i = 0; i < MessageLineCount(); ++i)
        std::printf("message: %s\n", MessageLineText(i));
}

void PrintCpu(const RaceRecord& race, double cpuSeconds)
{
    const int32_t steps = race.StepCount;
    const double simSeconds = steps * 0.01;
    std::printf("%d steps (%.1f s simulated) in %.2f s of CPU: %.0f us per car per simulated "
                "second\n",
                steps, simSeconds, cpuSeconds,
                simSeconds > 0 ? cpuSeconds * 1e6 / (simSeconds * opts.cars) : 0.0);
}

void LeaveRace(RaceRecord& race, World& world)
{
    if (RaceScreen) {
        RaceScreenReady();
        RaceScreenFrame(RaceScreen);
    }
    RacePlayersRelease(race);
    CurrentRace = nullptr;
    WorldFree(world);
    FreeVehicleObjects();
    UseManualClock(nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!ParseArguments(argc, argv)) {
        std::fprintf(stderr, "zynrace: %s: %s\n", PrintableText(refusedArgument).c_str(),
                     ReplayRunOptionError()[0] ? ReplayRunOptionError()
                                               : "not an argument zynrace takes, or a bad value");
        Usage();
        return 2;
    }
    // SIGINT and SIGTERM end the race as the time limit does: the results so far are printed
    // and a replay being recorded is closed.
    InstallQuitSignals();
    RaceInstallCarHooks();
    int venue = opts.venue.empty() ? 0 : TrackIndex(opts.venue.c_str());
    if (venue < 0) {
        std::fprintf(stderr, "zynrace: no venue named \"%s\"\n", opts.venue.c_str());
        return 2;
    }
    const TrackVenue& at = TrackTable[venue];
    if (!TrackLayoutValid(venue, opts.config, 0)) {
        std::fprintf(stderr, "zynrace: %s has %d configuration%s\n", at.name, at.configCount,
                     at.configCount == 1 ? "" : "s");
        return 2;
    }
    if (!TrackLayoutValid(venue, opts.config, opts.reversed ? 1 : 0)) {
        std::fprintf(stderr, "zynrace: configuration %d of %s is not driven reversed\n",
                     opts.config, at.name);
        return 2;
    }
    if (!opts.car.empty() && opts.car != "demo" && CarIndexByCode(opts.car.c_str()) < 0) {
        std::fprintf(stderr, "zynrace: no car \"%s\" in the car table\n", opts.car.c_str());
        return 2;
    }
    if (opts.mix.empty())
        CarList(kDefaultMix, &opts.mix);
    if (!opts.gridKinds.empty()) {
        const int places = int(opts.gridKinds.size());
        if (!opts.ai || !opts.car.empty() || (opts.carsGiven && opts.cars != places)) {
            std::fprintf(stderr,
                         "zynrace: --grid is for AI races without --car, and sets the "
                         "car count (%d place%s)\n",
                         places, places == 1 ? "" : "s");
            return 2;
        }
        opts.cars = places;
    }
    if (opts.list) {
        // For scripts: one line per venue configuration, "name|config|reversible".
        for (const TrackVenue& v : TrackTable)
            for (int c = 0; c < v.configCount; ++c)
                std::printf("%s|%d|%d\n", v.name, c + 1, v.reversible[c]);
        return 0;
    }
    if (!EnterDataFolder()) {
        std::fprintf(stderr, "zynrace: no data folder (data/wld) here or beside the program\n");
        return 1;
    }
    // The injected clock: loading takes no time, every frame exactly opts.frameMs.
    ManualClock clock;
    UseManualClock(&clock);
    GraphicsWanted = 0;
    DedicatedLevel = 0;
    // The tyres' slip curves, as the program's start-up builds them (without them a car read
    // from its file has no grip; only the demo car's builder made them before).
    BuildResponseCurves();
    if (!LoadVehicleObjects()) {
        UseManualClock(nullptr);
        return 1;
    }
    // The race screen's services hooked to the world, as the program's start-up does, for a
    // live race and its replay alike: the green light starts every car's timing, and the
    // race's rules count the laps and give the flag.
    RaceScreenInstallHooks();
    // The program's start-up hands the race rules' packets (car resets among them) to the
    // bundle; without it they went nowhere. A replay plays with them too: the rules send their
    // packets again on playback, as in the program.
    NetInstallRaceHooks();
    if (const int played = ReplayRunSetUp(opts.frameMs, opts.checksums); played >= 0) {
        FreeVehicleObjects();
        UseManualClock(nullptr);
        return played;
    }

    static World world;
    WorldInit(world);
    if (!WorldLoadAll(world, TrackTable[venue].name, TrackTable[venue].code, 0, 0, opts.config,
                      opts.reversed, 0)) {
        std::fprintf(stderr, "zynrace: %s did not load\n", TrackTable[venue].name);
        WorldFree(world);
        FreeVehicleObjects();
        return 1;
    }
    if (opts.ai && (!world.SelectedPath || !(world.SelectedPath->Flags & PATH_CLOSED))) {
        std::fprintf(stderr, "zynrace: configuration %d of %s is not a circuit\n", opts.config,
                     TrackTable[venue].name);
        WorldFree(world);
        FreeVehicleObjects();
        return 3;
    }
    if (StartPositionCount() < opts.cars) {
        std::fprintf(stderr, "zynrace: %s has %d start positions for %d cars\n",
                     TrackTable[venue].name, StartPositionCount(), opts.cars);
        WorldFree(world);
        FreeVehicleObjects();
        return 1;
    }
    const bool demoAi = opts.ai && (opts.car == "demo" ||
                                    (opts.car.empty() && std::find(opts.mix.begin(), opts.mix.end(),
                                                                   "demo") != opts.mix.end()));
    if (demoAi && !MakeDemoLine(world)) {
        WorldFree(world);
        FreeVehicleObjects();
        return 1;
    }
    std::string kinds = opts.car.empty() ? (opts.ai ? "" : "demo") : opts.car;
    if (kinds.empty()) {
        const bool grid = !opts.gridKinds.empty();
        for (const std::string& k : grid ? opts.gridKinds : opts.mix)
            kinds += (kinds.empty() ? "" : ",") + k;
        if (grid)
            kinds += " on a given grid";
    }
    std::printf("%s (%s) configuration %d%s: %d car%s of %s, %d lap%s, frames of %d ms%s\n",
                TrackTable[venue].name, TrackTable[venue].code, opts.config,
                opts.reversed ? " reversed" : "", opts.cars, opts.cars == 1 ? "" : "s",
                kinds.c_str(), opts.laps, opts.laps == 1 ? "" : "s", opts.frameMs,
                opts.ai ? ", AI drivers" : "");

    // Both generators start from the seed: the race's own (wind, start delay) and the frame
    // generator the AI draws its delays from.
    RaceRandom = opts.seed;
    FrameRandom = opts.seed;
    static RaceRecord race;
    RaceRecordInit(race, 0);
    race.LapsCode = uint8_t(opts.laps);
    race.SkillLevel = uint8_t(opts.skill == kSkillMixed ? 4 : opts.skill);
    CurrentRace = &race;
    runners.assign(size_t(opts.cars), Runner{});
    AddPlayers(race);
    RaceScreenHooks.driversStep = DriveCars;
    BundleReset();
    GameTimeMs = 0;
    SessionKind = SESSION_RACE;
    GameMode = GAME_MODE_LIVE;

    static Screen root;
    EnterRaceScreen(&root, RACE_ENTRY_SETUP, 0);
    if (!PrepareCars(race)) {
        LeaveRace(race, world);
        return 1;
    }

    const std::clock_t cpuStart = std::clock();
    const uint32_t limitMs = uint32_t(opts.seconds) * 1000u;
    // The program's frame loop: the frame generator first, then the race screen's frame.
    auto frame = [&clock]() {
        NextRandom(&FrameRandom);
        clock.nowMs += uint32_t(opts.frameMs);
        FrameRealMs = FrameGameMs = opts.frameMs;
        GameTimeMs += uint32_t(opts.frameMs);
        RaceScreenFrame(RaceScreen);
    };
    ClearMessages();
    while (RaceScreen && GameTimeMs < limitMs && !AllFinished() && !AllLeftStuck(race.StepCount) &&
           PendingQuitSignals() == 0)
        frame();
    // The race announces results once no car still running can change them, a second after
    // the last one came in: the run goes on until it has.
    while (RaceScreen && AllFinished() && race.ResultsDueTick && GameTimeMs < limitMs &&
           PendingQuitSignals() == 0)
        frame();
    const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const bool finished = AllFinished();
    const bool recorded = ReplayRunRecordEnd(race);
    PrintResults(race);
    PrintMessages();
    PrintCpu(race, cpuSeconds);
    if (!finished)
        std::printf(PendingQuitSignals() ? "interrupted before every car finished\n"
                                         : "time limit reached before every car finished\n");
    LeaveRace(race, world);
    return finished && recorded ? 0 : 1;
}
