// zynrace's replays. A race records itself through the race screen (the temporary replay of
// the data folder); --record copies it out when the race ends. --play loads the replay's venue,
// gives its car-less slots the harness's demo car (as the recording race did), and runs the
// real race screen in replay mode until the replay's end record or until it goes out of step.
#include "zynrace/replayrun.h"
#include "race/carrace.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "core/gametime.h"
#include "core/session.h"
#include "core/tracktable.h"
#include "net/bundle.h"
#include "physics/car.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "platform/window/window.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "racescreen/racescreen.h"
#include "racescreen/replaycontrol.h"
#include "racescreen/simstep.h"
#include "replay/sprfile.h"
#include "replay/sprsession.h"
#include "track/world.h"
#include "track/worldload.h"
#include "ui/screen.h"
#include "zyndata/democar.h"

namespace {

std::string recordPath;
std::string playPath;
std::string optionError;
World playWorld;
bool playWorldLoaded = false;

std::string FromStartFolder(const char* file)
{
    if (file[0] == '/')
        return file;
    return CurrentFolder() + "/" + file;
}

// The replay names its venue: it loads here as the program loads a venue without graphics.
int LoadReplayTrack(const char* track, int config, int reversed, int)
{
    const int venue = TrackIndex(track);
    if (venue < 0)
        return 0;
    if (playWorldLoaded)
        WorldFree(playWorld);
    WorldInit(playWorld);
    playWorldLoaded = WorldLoadAll(playWorld, TrackTable[venue].name, TrackTable[venue].code, 0, 0,
                                   config, reversed, 0);
    return playWorldLoaded ? 1 : 0;
}

// One line per car from the car's own timing and place; a recording and its playback print
// the same lines.
void PrintCarResults(const RaceRecord& race)
{
    for (int i = 0; i < race.PlayerCount && i < MAX_PLAYERS; ++i) {
        const Car* car = race.Slots[i].Car;
        if (!car)
            continue;
        std::printf("result %2d  laps %d  total %d  last %d  at %08x %08x %08x\n", i + 1,
                    RaceOf(car).LapsDone, RaceOf(car).TotalTime, RaceOf(car).LastTime,
                    uint32_t(car->Pos.x), uint32_t(car->Pos.y), uint32_t(car->Pos.z));
    }
}

// The race screen deletes a replay's race record when it leaves; one it did not take is
// deleted here.
void FreePlayback(RaceRecord* race)
{
    SprPlayerClose();
    if (CurrentRace == race) {
        RacePlayersRelease(*race);
        delete race;
    }
    CurrentRace = nullptr;
    GameMode = GAME_MODE_NONE;
    SprSessionHooks.loadTrack = nullptr;
    if (playWorldLoaded)
        WorldFree(playWorld);
    playWorldLoaded = false;
}

int Play(int frameMs, bool checksums)
{
    std::string bytes, error;
    if (!ReadFileBounded(playPath.c_str(), 512u << 20, &bytes, &error)) {
        std::fprintf(stderr, "zynrace: %s\n", error.c_str());
        return 1;
    }
    ManualClock clock;
    UseManualClock(&clock);
    GraphicsWanted = 0;
    DedicatedLevel = 0;
    SprSessionHooks.loadTrack = LoadReplayTrack;

    RaceRecord* owned = new RaceRecord();
    RaceRecord& race = *owned;
    RaceRecordInit(race, 0);
    CurrentRace = owned;
    std::string message;
    // Messages about the replay name the file as it was given.
    const std::string name = playPath.substr(playPath.find_last_of('/') + 1);
    const int code =
        SprOpenPlaybackImage(bytes.data(), bytes.size(), name.c_str(), race, true, &message);
    if (code != 0) {
        std::fprintf(stderr, "zynrace: %s (code %d)\n", message.c_str(), code);
        FreePlayback(owned);
        UseManualClock(nullptr);
        return 1;
    }
    std::printf("replay of %s: %d player%s, %d steps\n", race.Track, race.PlayerCount,
                race.PlayerCount == 1 ? "" : "s", SprPlayerLength);
    for (int i = 0; i < race.PlayerCount && i < MAX_PLAYERS; ++i) {
        PlayerSlot& slot = race.Slots[i];
        if (slot.Look.CarName[0] || slot.Car)
            continue;
        slot.Car = new Car;
        if (!BuildDemoCarAtStart(*slot.Car)) {
            delete slot.Car;
            slot.Car = nullptr;
        }
    }
    BundleReset();
    GameTimeMs = 0;
    ReplayBroken = 0;
    ReplayStopAtEnd = 1;
    SessionKind = SESSION_RACE;
    GameMode = GAME_MODE_REPLAY;
    static Screen root;
    // The race start gives each car the driving aids of its join's flags, as it did in the
    // recording.
    EnterRaceScreen(&root, RACE_ENTRY_REPLAY, 0);

    int32_t lastCheck = -1;
    const std::clock_t cpuStart = std::clock();
    // A replay out of step stops where it is and would wait for the user: the run ends there.
    // SIGINT and SIGTERM end the playback as they end a race: where it stands.
    while (RaceScreen && RaceScreen->Running && !ReplayBroken && !SprPlayer.OutOfSync &&
           PendingQuitSignals() == 0) {
        // The value the recording took before the physics of this step.
        const int32_t step = race.StepCount;
        if (checksums && (step & 255) == 0 && step != lastCheck) {
            lastCheck = step;
            std::printf("check %6d %08x\n", step, RaceChecksum(race));
        }
        clock.nowMs += uint32_t(frameMs);
        FrameRealMs = FrameGameMs = frameMs;
        GameTimeMs += uint32_t(frameMs);
        RaceScreenFrame(RaceScreen);
    }
    const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const bool interrupted = PendingQuitSignals() != 0;
    // A replay that stopped on a record it could not read or run did not play to its end.
    const bool inStep = ReplayBroken == 0 && !SprPlayer.OutOfSync && !interrupted &&
                        (SprPlayer.Error.empty() || SprPlayer.Error == "Unexpected end of file");
    std::printf("%d steps played in %.2f s of CPU: %.0f times real time\n", race.StepCount,
                cpuSeconds, cpuSeconds > 0 ? race.StepCount * 0.01 / cpuSeconds : 0.0);
    const char* how = inStep                ? "played to its end"
                      : interrupted         ? "was interrupted"
                      : SprPlayer.OutOfSync ? "went out of sync"
                                            : "stopped on a bad record";
    std::printf("replay %s at step %d: %d consistency records matched\n", how, race.StepCount,
                SprPlayer.ChecksMatched);
    if (!SprPlayer.Error.empty() && !inStep && !SprPlayer.OutOfSync)
        std::printf("replay error: %s\n", SprPlayer.Error.c_str());
    PrintCarResults(race);
    if (RaceScreen)
        RaceScreenFrame(RaceScreen);
    FreePlayback(owned);
    UseManualClock(nullptr);
    return inStep ? 0 : 1;
}

}  // namespace

bool ReplayRunOption(const std::string& option, const char* file)
{
    optionError.clear();
    if (!file || !*file)
        return false;
    if (option == "--record") {
        recordPath = FromStartFolder(file);
        if (PathExists(recordPath.c_str())) {
            optionError = "the file exists; --record never replaces one";
            return false;
        }
    } else if (option == "--play") {
        playPath = FromStartFolder(file);
    } else {
        return false;
    }
    if (!recordPath.empty() && !playPath.empty()) {
        optionError = "--record and --play do not go together";
        return false;
    }
    return true;
}

const char* ReplayRunOptionError()
{
    return optionError.c_str();
}

int ReplayRunSetUp(int frameMs, bool checksums)
{
    if (!playPath.empty()) {
        SimReplay.startRecording = nullptr;
        return Play(frameMs, checksums);
    }
    // Races run side by side would share the data folder's temporary replay.
    if (recordPath.empty())
        SimReplay.startRecording = nullptr;
    return -1;
}

bool ReplayRunRecordEnd(RaceRecord& race)
{
    if (recordPath.empty())
        return true;
    std::string message;
    SprSessionStopRecording(race, 0, true, &message, nullptr);
    PrintCarResults(race);
    std::string bytes, error;
    if (!message.empty() || !ReadFileBounded(SPR_TEMP_PATH, 512u << 20, &bytes, &error) ||
        !WriteFileAtomic(recordPath.c_str(), bytes.data(), bytes.size(), &error)) {
        std::fprintf(stderr, "zynrace: the replay was not kept: %s%s\n", message.c_str(),
                     error.c_str());
        return false;
    }
    std::printf("replay of %d steps kept as %s (%zu bytes)\n", race.StepCount, recordPath.c_str(),
                bytes.size());
    return true;
}
