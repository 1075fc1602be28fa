// Writer of engine files (ZYNENG, version 251, inner version 14): the default engines of the
// data folder and the fixtures of the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int ENGINE_FILE_VERSION = 251;
inline constexpr int ENGINE_INNER_VERSION = 14;
inline constexpr int ENGINE_WAVE_COUNT = 8;
inline constexpr int ENGINE_SOUND_PARAM_COUNT = 29;

// Engine flag bits.
enum : uint32_t {
    ENGINE_TURBO = 1,        // turbocharged
    ENGINE_V8_VARIANT = 2,   // the variant firing order of a V8
    ENGINE_HAS_WIDTH = 4,    // older files: width factor and rev limit present
    ENGINE_HAS_INNER = 8,    // the file holds an inner version (always set when written)
};

// One engine-sound wave: samples of 32 bits; an empty wave is valid.
struct EngineWave {
    uint8_t type = 0;
    std::vector<int32_t> samples;
};

// What an engine file holds. Speeds in rad/s, displacement in cc, boost in bar.
struct EngineFileRecord {
    uint32_t flags = 0;
    float displacement = 2800.0f;
    uint8_t cylinders = 4;
    uint8_t layout = 0;          // 0 inline, 1 flat, 2 V
    float maxBoost = 1.0f;
    float turboLag = 1.0f;
    float torqueFactor = 1.0f;
    float widthFactor = 1.0f;
    float torqueLimit = 0.0f;    // N m, 0 none
    float revLimit = 733.0f;     // rad/s (7000 rpm)
    float peakSpeedFactor = 1.0f;
    EngineWave waves[ENGINE_WAVE_COUNT];
    float sound[ENGINE_SOUND_PARAM_COUNT];
};

// The engine-sound parameter defaults, in file order.
extern const float EngineSoundDefaultParams[ENGINE_SOUND_PARAM_COUNT];

// A record with every default (sound parameters included, empty waves).
EngineFileRecord DefaultEngineRecord();

// Writes the file through a temporary file. False with a message on failure.
bool WriteEngineFile(const char* path, const EngineFileRecord& engine, std::string* error);
