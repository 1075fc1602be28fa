// The staged world loader and the world's run-time selections: configuration, light scheme,
// start lights, wind.
//
// Loading is spread over frames: WorldLoadStart opens the world file, then WorldLoadStep runs
// one stage per call (the entity and material stages work until the frame's budget is spent)
// until it returns 1. The file layout is in tools/zyndata/WORLDFILE.md.
#pragma once

#include <cstddef>
#include <cstdint>

struct World;
struct Car;
struct Path;

// World and lighting files are read whole, regular files only, of at most this many bytes
// (16384 entities with their meshes and lighting, and fifteen path rings with their light maps,
// fit well inside).
inline constexpr uint64_t WORLD_FILE_MAX_BYTES = uint64_t(256) << 20;

// Milliseconds a WorldLoadStep call may spend in a sliced stage (50; 100 while the start-up
// screen loads its world).
extern int WorldLoadBudgetMs;

// What the loader needs of the race layer, which fills the table at start-up. Empty entries:
// no race record, no layout route, no race screen's car.
struct RaceStartValues {
    int StartDelaySeconds = 0;
    int WindSetting = 0;  // 0 none, 1 light, 2 strong
    int RaceLength = 0;   // 0 practice
    int Qualifying = 0;
};
struct WorldRaceHookTable {
    // 1 and the values when a race record exists.
    int (*RaceRecord)(RaceStartValues& out) = nullptr;
    // A timing path that is not a ring: the race laps setting and the record's length go to 1.
    void (*SetSingleLap)() = nullptr;
    // The layout route's checkpoint count, -1 when no layout route is set.
    int (*LayoutRouteCheckpoints)() = nullptr;
    // The race screen's own car (for the green light), null without one.
    Car* (*RaceScreenCar)() = nullptr;
    // 1 while a race screen exists; ground heights are 0 while it answers 0. Left empty (no
    // race layer, as in the tools and the physics tests) the heights are always answered.
    int (*RaceScreenRunning)() = nullptr;
    // Resets every car's path follower and local AI driver, writing changed path knowledge.
    void (*SaveCarKnowledge)() = nullptr;
    // The language puts the time word before the weather word.
    int (*TimeWordFirst)() = nullptr;
    // Around a light-scheme change: stop the car-sound stream (1 when it was playing), then
    // free the render tables, rebuild the world's graphics and restart the stream.
    int (*SoundStreamStop)() = nullptr;
    void (*SoundStreamStart)() = nullptr;
    void (*FreeRenderTables)() = nullptr;
    void (*ReloadGraphicsForWorld)() = nullptr;
    // Loads the AI's path knowledge of the loaded world's configuration into the path.
    void (*ReadPathKnowledge)(Path& path) = nullptr;
};
extern WorldRaceHookTable WorldRaceHooks;

// Shared 16-bit race random state (x = 5x + 1 mod 65536), drawn by wind, gusts and the start
// delay.
int NextRaceRandom();

void WorldInit(World& world);
void WorldFree(World& world);
void WorldClear(World& world);

// Starts loading data\wld\<trackName>.wld. 0, with a message, for an unknown venue, a missing
// or unreadable file or an obsolete version (the previous content then stays); 1 when loading
// has begun (the previous content is cleared and TrackWorld points at world).
int WorldLoadStart(World& world, const char* trackName, const char* venueCode, int rebuild,
                   int rebuildArg, int config, int reversed, int lightScheme);
// The same over a whole world file image in the caller's memory (which must outlive the load);
// no venue check and no rebuild. 0 for a version other than 250 or 251.
int WorldLoadFromImage(World& world, const char* trackName, const char* venueCode,
                       const void* image, size_t size, int config, int reversed, int lightScheme);
// One stage; 0 while loading continues, 1 when loaded or failed (LoadFailed). After a failure
// the content is cleared and TrackWorld no longer points at the world.
int WorldLoadStep(World& world);
// WorldLoadStart and every stage at once: 1 when the world loaded and is the track world.
int WorldLoadAll(World& world, const char* trackName, const char* venueCode, int rebuild,
                 int rebuildArg, int config, int reversed, int lightScheme);
int WorldIsLoading(const World& world);
void WorldSetProgress(World& world, const char* text);
void WorldProgressPercent(World& world, const char* text, int n);

void SelectConfig(World& world, int config, int reversed);
void SelectLightScheme(World& world, int index);
void WorldBindConfig(World& world);
void WorldReverseRoute(World& world);
// The configuration's name from the venue table, else from the world, else "unknown".
const char* ConfigDisplayName(const World& world);
const char* ConfigNameFromWorld(const World& world);
// "weather time" (or "time weather") of scheme i into 32 bytes; 32 zero bytes out of range.
void LightSchemeName(const World& world, int i, char out[32]);
int CheckpointCount(const World& world);
void SetWorldCheckpointCount(World& world);
int WorldIsRallycross(const World& world);

// The start-light sequence and wind. withRecord 0: lights green at once and no wind.
void WorldRaceStart(World& world, int withRecord);
void RandomStartDelay(World& world);
void RandomWind(World& world);
void SetWind(World& world, float strength, float direction);
// Every 0.01 s step: gusts, the wind vector, then the start-light step.
void UpdateWindGusts(World& world);
void WorldLightsOff(World& world);
void WorldUpdateLights(World& world);
void WorldResetLights(World& world);
void WorldResetObjects(World& world, int all);
