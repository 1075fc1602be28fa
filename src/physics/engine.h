// A car's engine, turbocharger and clutch: parameters, torque and friction curves, the
// set-up from the car class, the per-sub-step engine and clutch steps, the engine file
// ("ZYNENG", version 251) with its embedded sound waves, and the description texts.
//
// Units: engine speeds in rad/s, torques in N m, angles in rad, power in W, boost in bar
// relative to ambient, displacement in cc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CarClass;
struct DataFile;

// Flags bits.
constexpr uint32_t ENGINE_TURBO = 0x1;
constexpr uint32_t ENGINE_V8_ALT_FIRING = 0x2;
constexpr uint32_t ENGINE_HAS_WIDTH_REV = 0x4;  // older files: width factor and rev limit stored
constexpr uint32_t ENGINE_HAS_INNER = 0x8;      // the file holds an inner version

constexpr int ENGINE_FILE_VERSION = 251;
constexpr int ENGINE_INNER_VERSION = 14;
constexpr int ENGINE_SOUND_PARAMS = 29;
constexpr int ENGINE_WAVES = 8;
// An engine sound's name, as the profile's per-car field and the editor hold it: 31
// characters and the terminator.
constexpr int ENGINE_SOUND_NAME_SIZE = 32;

constexpr float TURBO_MAX_SPEED = 15707.96f;  // rad/s (150000 rpm) at full boost

enum EngineLayout : int32_t { LAYOUT_INLINE = 0, LAYOUT_FLAT = 1, LAYOUT_V = 2 };

// One recorded sound wave: 16-bit sample values held as floats, 44100 per second, mono.
// Waves of an engine: 0 exhaust pulse, 1 turbo, 2 (kept, never played), 3 gear whine,
// 4 air intake, 5 dump valve, 6 gear shift, 7 starter.
struct WaveRecord {
    uint8_t count = 0;  // entries of the old kinds
    uint8_t spare = 0;
    uint8_t kind = 0;  // 3 = values; 0..2 older layouts
    uint8_t type = 0;
    std::vector<float> values;
};

// Reads one embedded wave block; false (with the error "Could not read wave") for an unknown
// kind, a value count that the data cannot hold, or truncated data.
bool ReadWaveRecord(WaveRecord& w, DataFile& f, std::string* error = nullptr);
// Writes 0, 0, 3, type, the value count and the values.
void WriteWaveRecord(const WaveRecord& w, DataFile& f);
// Frees the values; with clear also zeroes the header bytes.
void FreeWaveRecord(WaveRecord& w, bool clear);

struct EngineSoundParams {
    char SoundName[ENGINE_SOUND_NAME_SIZE] = {};
    float Params[ENGINE_SOUND_PARAMS] = {};
    uint8_t Bytes[3] = {};
    WaveRecord Waves[ENGINE_WAVES];
};

// Default construction gives the EngineRecordInit state: every field zero, no engine index.
struct EngineRecord {
    uint32_t Flags = 0;
    int32_t EngineIndex = -1;    // -1 when none
    float FrictionCoef = 0.0f;   // k of the friction torque -k w^2
    float EngineInertia = 0.0f;  // kg m^2
    float IdleSpeed = 0.0f;
    float Displacement = 0.0f;  // cc
    int32_t Cylinders = 0;
    int32_t Layout = 0;     // EngineLayout
    float MaxBoost = 0.0f;  // bar, 0..3
    float TurboLag = 0.0f;  // turbo inertia factor
    float TorqueFactor = 0.0f;
    float WidthFactor = 0.0f;
    float TorqueLimit = 0.0f;      // 0 = none; the net torque never exceeds it
    float ClutchStiffness = 0.0f;  // N m/rad
    float TotalRatio = 0.0f;       // gear ratio x final drive of the current gear; 0 in neutral
    uint32_t ClutchSlipping = 0;
    float ClutchTorque = 0.0f;
    float PeakTorque = 0.0f;
    float RevLimit = 0.0f;
    float PeakSpeedFactor = 0.0f;
    float InertiaFactor = 0.0f;
    float PeakTorqueSpeed = 0.0f;
    float CurveWidth = 0.0f;
    float TurboDrive = 0.0f;
    float TurboInertia = 0.0f;
    float TurboDrag = 0.0f;
    float MaxPower = 0.0f;  // W, net maxima found by the set-up scan
    float MaxPowerSpeed = 0.0f;
    float MaxTorque = 0.0f;
    float MaxTorqueSpeed = 0.0f;
    float ClutchMaxTorque = 0.0f;
    float Health = 0.0f;       // 1 new; over-revving lowers it
    float ClutchWear = 0.0f;   // 0..1
    float ClutchPedal = 0.0f;  // 0 engaged .. 1 released
    float ClutchAngle = 0.0f;  // angle of the clutch's driven side
    float EngineSpeed = 0.0f;
    float ShownSpeed = 0.0f;   // smoothed for gauges and sound
    float Throttle = 0.0f;     // 0..1
    float EngineAngle = 0.0f;  // kept within -32 pi..32 pi
    uint32_t Ignition = 0;
    uint32_t Spare = 0;
    float TurboSpeed = 0.0f;
    float ManifoldPressure = 0.0f;  // bar relative to ambient
    float ShownPressure = 0.0f;
    float BoostNow = 0.0f;  // bar
    uint8_t FiringOrder[12] = {};
    EngineSoundParams Sound;
};

void EngineRecordInit(EngineRecord& e);  // all zero, EngineIndex -1
void EngineRecordFree(EngineRecord& e);  // frees the eight waves
void CarPhysDefaults(EngineRecord& e);
void CarPhysReset(EngineRecord& e);
void ClutchInit(EngineRecord& e);
void EngineSoundDefaults(EngineSoundParams& s);

// Derives the curve constants from the class row and the engine parameters. Parameters
// that are not finite take their defaults; an engine without a rev limit (older engine
// blocks store none) gets one at the speed where its torque curve has fallen to half its
// peak, and never below twice the idle speed.
void EngineSetup(EngineRecord& e, const CarClass& cls);

float EngineTorque(const EngineRecord& e, float w);
float EngineFriction(const EngineRecord& e, float w);
// The engine's power at full throttle and boost at speed w (friction is negative torque).
float EngineFullPower(const EngineRecord& e, float w);
// One sub-step of length h of an engine driving the clutch spring; returns the net torque.
float EngineStep(EngineRecord& e, float h, float& power, float& limitFactor);
// The engine held to the driveline (the simple step).
void EngineStepCoupled(EngineRecord& e, float h, float& power, float& limitFactor);
float ClutchStep(EngineRecord& e);
int EngineStarterStep(EngineRecord& e);
void EngineSetOn(EngineRecord& e);
void EngineStop(EngineRecord& e);
void ClutchCool(EngineRecord& e);
// The block's three lengths (m); swap exchanges the first two.
void EngineBlockSize(const EngineRecord& e, bool swap, float out[3]);
float EngineMass(const EngineRecord& e);  // kg

struct GaugeTicks {
    int step;  // thousands of rpm per tick
    int ticks;
    int top;  // scale top, thousands of rpm
};
void EngineGaugeTicks(const EngineRecord& e, GaugeTicks& out);

// The three description lines of the car information screen.
void EngineText(const EngineRecord& e, std::string& line1, std::string& line2, std::string& line3);

// Engine body after the data-file header. The physics fields go into e, the sound part into
// sound (or nowhere when null). In definition mode (the engine block of a car definition)
// reading stops after the physics fields when the inner version is above 7.
bool EngineReadBody(EngineRecord& e, DataFile& f, int version, EngineSoundParams* sound,
                    bool definitionMode, std::string* error = nullptr);
// Writes inner version 14. A non-turbo engine frees its waves 1 and 5 first.
void EngineWriteBody(EngineRecord& e, DataFile& f);
// The physics block that opens the body (flags, inner version, the engine's figures); the
// car definition file carries the same block.
void EngineWritePhysics(const EngineRecord& e, DataFile& f);

// Whole files. A refused inner version reports "Could not read engine"; other failures the
// data-file messages. False on failure, with the message (and the path where it names one)
// in *error when asked for; the caller shows it.
bool EngineRead(EngineRecord& e, const char* path, EngineSoundParams* sound,
                std::string* error = nullptr);
bool WriteEngine(EngineRecord& e, const char* path, std::string* error = nullptr);

// The engine sound of a car: the engine the player's profile names for the car
// ("data\engine\<name>.eng"; its name then goes into SoundName), else the car's default
// engine ("data\engine\<shortName>_default.eng"). A named engine that cannot be read, or
// whose name is not a plain file name, clears profileName (nameSize bytes) and falls back to
// the default. Only the sound part reaches sound; the physics part is read and dropped.
bool LoadCarEngine(EngineSoundParams& sound, char* profileName, size_t nameSize,
                   const char* shortName);
