// Writer of a whole world file ("KDWORL" 251): configurations with their paths, world flags,
// materials, object definitions, light schemes, entities, camera points and triangles, start
// lights, crowd fill and the per-scheme lighting records of the mesh entities; optionally with
// the paths and lighting records split into the lighting file ("KDLGHT"). The whole-file
// layout is in WORLDFILE.md beside this file. The venue generator and the loader's tests
// write their worlds with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MaterialTable;
struct ObjectDef;
struct Path;
class WorldEntity;

struct WorldConfigContent {
    std::string Name;             // at most 15 characters (31 with LongNames)
    const Path* Route = nullptr;  // null: an empty path (flags 0, no nodes)
    int LightBlockW = 24;         // light-map cells a reversed route's maps rotate by: W x H
    int LightBlockH = 6;
};

struct WorldSchemeContent {
    uint8_t TimeWord = 3;     // 0..7: Dawn .. Night
    uint8_t WeatherWord = 0;  // 0 clear, 1 cloudy, 2 overcast
    std::string Name;         // at most 15 characters; the environment texture is Name + "_E"
    uint8_t AmbientColour[4] = {128, 128, 128, 255};
    uint8_t SunColour[4] = {255, 255, 240, 255};
    float SunLevel = 1.0f;
    float AmbientLevel = 0.5f;
    float SunHeading = 0.0f;    // radians
    float SunElevation = 0.8f;  // radians
    float LightScale = 1.0f;
    float FogEnd = 2000.0f;  // metres
    uint8_t FogColour[4] = {200, 200, 210, 255};
};

struct WorldCameraPoint {
    int32_t X = 0, Y = 0;  // 16.16 metres
};

struct WorldCameraTriangle {
    int32_t A = 0, B = 0, C = 0;  // camera point indexes
    int32_t Camera = 0;           // entity index of the camera (type 10)
    float Height = 0.0f;          // metres
};

// Everything a world file holds. Pointers are the caller's and must outlive the write.
struct WorldContent {
    std::vector<WorldConfigContent> Configs;   // 1..15
    bool LongNames = false;                    // 32-byte configuration names, else 16
    bool SplitLighting = false;                // paths and lighting records in the lighting file
    uint32_t WorldFlags = 8;                   // bit 3: cells hold one palette index
    const MaterialTable* Materials = nullptr;  // null: an empty table
    int MaterialFormat = 0;                    // 0 full records, else compact
    float F1 = 0.0f, F2 = 0.0f;                // F2 / F1 gives the default light scale
    const ObjectDef* ObjectDefs = nullptr;
    int ObjectDefCount = 0;
    std::vector<WorldSchemeContent> Schemes;
    std::vector<WorldEntity*> Entities;                // types 4, 7-11 and 14 are written
    std::vector<WorldCameraPoint> CameraPoints;        // at most 256
    std::vector<WorldCameraTriangle> CameraTriangles;  // at most 256
    uint8_t StartColours[4][4] = {
        {255, 30, 30, 1}, {255, 30, 30, 1}, {255, 30, 30, 1}, {30, 255, 30, 1}};
    float CrowdFill = 0.5f;
};

// Writes the world file at path and, with SplitLighting, the lighting file at lightPath. The
// lighting records of each mesh entity are its own LightRecords where it holds one for the
// scheme, else an empty 8-byte record. Refused (false, *error, nothing written) when a count
// is beyond what the loader takes or a path is missing.
bool WriteWorldStream(const char* path, const WorldContent& content, std::string* error = nullptr,
                      const char* lightPath = nullptr);

// An old path file ("KDPATH" 250) for a version-250 world: flags, the nodes (with light bytes
// when flags bit 4 is set), read into a configuration's second node array.
bool WriteOldPathFile(const char* path, const Path& route, std::string* error = nullptr);
