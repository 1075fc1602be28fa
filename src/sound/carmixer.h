// The car mixer: every 0.01 s step of game time one block of 441 frames of car sound goes
// into the looping car stream, a fixed lead ahead of what plays. The nearest cars are mixed
// in full, the rest muted; eight echo lines give back the walls beside the road at the
// nearest car; the interface voices join; a soft limiter turns the sum into 16-bit samples.
#pragma once

#include <cstdint>

#include "core/fixed.h"
#include "core/matrix3.h"
#include "physics/vec3.h"

struct Car;
struct FollowerEcho;

constexpr int ECHO_LINES = 8;
constexpr int ECHO_RING_FRAMES = 44100;  // one second
// One echo line: a delay of its distance's round trip at 330 m/s and the gains at which the
// block's main sound enters it (left and right, moving towards their targets over a block).
struct EchoLine {
    float GainL, GainR;
    float StepL, StepR;  // per frame
    int32_t Write;       // the oldest frame, read then overwritten
    int32_t Length;      // frames
    float (*Ring)[2];    // ECHO_RING_FRAMES stereo frames, static storage
};
extern EchoLine EchoLines[ECHO_LINES];

// The cars of the race by distance from the listener (the listener's own car first), rebuilt
// every block; the remote-car update keeps the first five in full detail.
constexpr int SOUND_CAR_MAX = 32;
constexpr int SOUND_CARS_FULL = 5;
extern Car* SoundCars[SOUND_CAR_MAX];
extern int SoundCarCount;

extern int SoundListenerValid;  // the race screen set a listener this frame
extern int CarSoundEnabled;     // the echo lines were set up for a race

// Settings the mixer reads, pointed at the configuration at start-up: "Sound Delay " (s, the
// stream's lead; none counts as 0.1) and "ECHO_B " (0..1; none counts as 0.5), and whether
// the program's window is inactive (none counts as active).
extern const float* SoundDelaySetting;
extern const float* SoundEchoBoost;
extern const int* SoundWindowInactive;

// The race screen's listener for this frame: the camera's position and axes (columns right,
// forward, up), its velocity, the viewed car, whether the camera is in it and the view kind
// (0 cockpit, 1 near the cars, 2 a trackside camera), the race screen's view mode and whether
// the layout editor's camera is in use. Marks the listener valid.
void SetSoundListener(const FxVector& position, const Vec3& velocity, const Matrix3& orient,
                      const Car* car, int inCar, int viewKind, int cameraMode, int editor);

// Writes this step's block (with frameLast 1 or 2 also the blocks needed to catch up with the
// lead); nothing unless sound is on, the echo lines are set up, a listener is valid, the
// game speed lies in 0.24..1.01 and the window is active.
struct PhysList;
void StreamSoundBlock(PhysList* list, int frameLast);
// Mixes the next block of every car into 441 stereo frames of 16-bit samples.
void MixCarSounds(int16_t* out);
// At race start: the eight lines cleared with gains 0.2, the car sound enabled and the
// listener not yet valid.
void InitEchoLines();
// Leaving a race, restarting a replay: the listener back at the reference origin, no car,
// the car sound disabled and the stream stopped.
void ResetListener();
// 1 while the car stream runs (gear changes are counted for its shift sound).
int CarSoundRunning();

// The echo line gains of one block from what the nearest car's follower says of the road; the
// listener's axes turn the road's sideways direction into left and right. Null: all zero.
void EchoGainsFromRoad(const FollowerEcho* road, const Matrix3& listenerOrient, float boost);
// The output stage of one frame value (16-bit units summed over the three blocks): the soft
// limiter and rounding at gain.
int16_t SoftLimit(float sum, float gain, int& clipped);
