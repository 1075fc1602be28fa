// Car sound: engine, tyres, wind and gear whine mixed in 10 ms blocks.
//
// Every car makes its own sound, sample by sample at 44100 Hz in blocks of 441 frames: a
// synthesised engine (firing pulses driving a model of exhaust pipes in one or two banks),
// the engine's recorded waves (turbo, dump valve, gear whine, intake, gear shift, starter),
// looping tyre, road, scrape and wind samples and the horn. The car mixer calls
// UpdateCarSounds once per car and block and owns the float blocks it adds into (left and
// right interleaved, in 16-bit sample units).
//
// Where the state lives: physics may not include sound, so each car's CarSoundState is kept
// here, keyed by the car (CarSoundFor). A car's state is cleared (MixerChannelsInit) when the
// car is first heard and again whenever its step count falls, which is what placing it does.
#pragma once

#include <cstdint>

#include "core/fixed.h"
#include "core/matrix3.h"
#include "physics/vec3.h"
#include "sound/sound.h"

struct PhysList;
struct Car;
struct EngineSoundParams;
struct WaveRecord;

// Stops the car-sound stream (paused replay, a change of game speed).
void CarStreamStop();

// 1 while the last block of the car stream was limited (shown by the engine sound editor).
extern int SoundClipping;

// --- Per-car state ---

constexpr int CAR_SOUND_FRAMES = 441;  // one block, 0.01 s at 44100 Hz
constexpr int ENGINE_BANK_PIPES = 8;
constexpr int ENGINE_DELAY = 16;

struct EnginePipe {
    float Amp, AmpStep, PulseStep, PulsePos, PulseOut;  // the firing pulse running down it
    float Vel, Disp, Force;                             // the pipe's gas column
};
struct EngineBank {
    EnginePipe Pipes[ENGINE_BANK_PIPES];
    float CollVel, CollDisp, CollForce;
    float TailVel, TailDisp, TailForce;
};
struct EngineSynthState {
    float NextFire;      // samples from the start of the current block
    float GainL, GainR;  // current gains
    EngineBank Banks[2];
    float Delay[2][ENGINE_DELAY];
    int32_t DelayIndex[2];
    int32_t FiringIndex;  // next entry of the firing order
};

// Channels 0..25 play samples of the table, 26..31 the engine's recorded waves.
struct LoopChannel {
    int32_t Reverse;
    float GainL, GainR;
    int32_t Pos;  // index of the next i16 value
    const SampleWave* Wave;
};
struct WaveChannel {
    float GainL, GainR;
    float LowPass;
    float Pos;
};
enum CarSoundChannel : int {
    CH_SCRAPE_SOFT = 16,  // 16, 17 by side
    CH_SCRAPE_HARD = 18,  // 18, 19 by side
    CH_WIND = 20,
    CH_HORN1 = 21,  // 21..25
    CH_LOOPS = 26,
    CH_TURBO = 26,
    CH_GEAR_WHINE = 27,
    CH_INTAKE = 28,
    CH_DUMP_VALVE = 29,
    CH_GEAR_SHIFT = 30,
    CH_STARTER = 31,
    CH_COUNT = 32,
};
struct CarSoundState {
    EngineSynthState Engine;
    LoopChannel Loops[CH_LOOPS];
    WaveChannel Waves[CH_COUNT - CH_LOOPS];
    int32_t LastHorn;  // 0 none
};

// Zeroes the state, then gives channels 0..25 their samples.
void MixerChannelsInit(CarSoundState& s);

// Sound-enable bits of an engine.
constexpr uint32_t SND_ENGINE = 0x1, SND_TURBO = 0x2, SND_GEAR_WHINE = 0x8, SND_INTAKE = 0x10,
                   SND_DUMP_VALVE = 0x20, SND_GEAR_SHIFT = 0x40, SND_STARTER = 0x80,
                   SND_WIND = 0x100, SND_SKID = 0x200, SND_ALL = 0x3FB;

// The engine sound parameters by their place in the engine record (see ENGINEFILE.md).
enum EngineSoundParam : int {
    ESP_PIPE_TONE = 0,
    ESP_TONE_VARIATION,
    ESP_SILENCERS,
    ESP_UNEVENNESS,
    ESP_PULSE_TONE,
    ESP_OFF_POWER_TONE,
    ESP_OFF_POWER_VOLUME,
    ESP_IDLE_BOOST,
    ESP_TURBO_RPM,
    ESP_TURBO_VOLUME,
    ESP_TURBO_MUFFLER,
    ESP_DUMP_VOLUME,
    ESP_DUMP_MUFFLER,
    ESP_WHINE_RPM,
    ESP_WHINE_VOLUME,
    ESP_WHINE_MUFFLER,
    ESP_INTAKE_VOLUME,
    ESP_INTAKE_MUFFLER,
    ESP_SHIFT_VOLUME,
    ESP_SHIFT_MUFFLER,
    ESP_STARTER_VOLUME,
    ESP_STARTER_MUFFLER,
    ESP_EXHAUST_VOLUME,
    ESP_COCKPIT_MUFFLING,
    ESP_WIND_VOLUME,
    ESP_SKID_VOLUME,
    ESP_HEADER_MIX,
    ESP_COLLECTOR_MIX,
    ESP_TAIL_MIX,
};

// --- What the sound reads of a car ---

constexpr int CAR_SOUND_WHEELS = 5;
constexpr int CAR_SOUND_CONTACTS = 16;
struct CarSoundWheel {
    int32_t Side;         // 0 left, 1 right
    int32_t SurfaceKind;  // 0..16
    float Slip;           // slip ratio
    float RefSlip;        // the tyre's reference slip
    float Rolling;        // rolling value (the level is |value| x 0.004)
    float Load;           // N
    float Lateral;        // lateral position (the pan)
};
struct CarSoundContact {
    int32_t Hard;   // touches a hard surface
    float Lateral;  // lateral position; side 1 above 0.1
    float Speed;    // m/s
};
struct CarSoundInput {
    Vec3 Position;                                 // m
    Vec3 Velocity;                                 // m/s
    Vec3 Forward;                                  // the body's forward axis
    float EngineSpeed, EngineTorque, EnginePower;  // rad/s, N m, W
    float RefSpeed, RefTorque;
    float Throttle;
    float TurboPressure, MaxPressure, TurboSpeed;
    int32_t Turbo;
    int32_t Cylinders, TwoBank, TwoStroke;
    uint8_t FiringOrder[12];  // cylinder numbers from 1
    int32_t Gear;             // 0 reverse, 1 neutral, 2 first ...
    float GearRatio;          // of the current gear
    float ShaftSpeed;         // drive shaft, rad/s
    float Speed, Mass;
    int32_t Horn;  // 0 none, 1..5
    uint32_t ShiftCount;
    int32_t Starter;
    int32_t Silent, Coarse;
    int32_t PanSide;     // the engine's tail pipe on the right: in-car pan reversed
    float Condition[3];  // 1 for an undamaged engine
    uint32_t EnableBits;
    int32_t WheelCount;
    CarSoundWheel Wheels[CAR_SOUND_WHEELS];
    int32_t ContactCount;
    CarSoundContact Contacts[CAR_SOUND_CONTACTS];
};
// A car standing still with its engine off, nothing pressed, conditions 1, all layers on.
void CarSoundInputInit(CarSoundInput& in);

// --- The listener (set each frame by the race screen) ---

struct CarSoundListener {
    FxVector Position;
    Vec3 Velocity;
    Matrix3 Orient;  // columns: right, forward, up in world axes
    const Car* ListenerCar;
    int32_t InCar;
    int32_t ViewKind;  // 0, 1 or 2
    int32_t
        CameraMode;  // the race screen's view: 0 follow, 1 high, 2 trackside, 3 cockpit, 4 custom
    int32_t Editor;  // the layout editor's camera
};
extern CarSoundListener SoundListener;

// Voice load of the car mixer: the mixers add to the counter, the mixer turns it into the
// gain limit of the next block (0.1..1).
extern float SoundLoadGain;
extern int32_t SoundVoiceCount;
// The skid and wind boost settings ("SKID_B ", "WIND_B ", 0..1), pointed at the configuration
// at start-up; none counts as 0.
extern const float* SoundSkidBoost;
extern const float* SoundWindBoost;

// --- Mixers (block: frames stereo frames, left and right interleaved) ---

void EngineSoundSynth(EngineSynthState& s, float* block, int frames, int inCar, int panSide,
                      float firingRate, float level, float targetL, float targetR,
                      const CarSoundInput& car, const EngineSoundParams& snd, float weakChance,
                      float speedRatio, float load, float pitch);
void SampleMixLoop(float* block, int frames, LoopChannel& ch, int pingPong, float level,
                   float targetL, float targetR);
// 1 when finished or silent, 0 when played.
int WavetableMix(float* block, int frames, WaveChannel& ch, float lowPass, int length,
                 const float* values, float step, float level, float targetL, float targetR,
                 int oneShot);

// One block of one car's sound into main (engine, horn, and by view kind the rest) and dry
// (no echo). The shift count and starter flag of the input are consumed.
void UpdateCarSounds(CarSoundState& s, CarSoundInput& car, const EngineSoundParams& snd,
                     const CarSoundListener& listener, int frames, int inCar, int viewKind,
                     int muted, float* main, float* dry);
// The same for a car: its input from the car's live values, its state from the owner table.
void UpdateCarSounds(Car& car, int frames, int inCar, int viewKind, int muted, float* main,
                     float* dry);
void CarSoundInputFromCar(const Car& car, CarSoundInput& out);
// The state kept for this car (cleared when the car is new or was placed again). 32 cars are
// kept; a new car beyond them takes the entry of the car heard longest ago. CarSoundForget
// drops the car's entry.
CarSoundState* CarSoundFor(const Car& car);
void CarSoundForget(const Car* car);
// The sound's own 16-bit generator (x = 5x + 1), never the race's.
uint16_t SoundRandom();
void SoundRandomSeed(uint16_t x);
