// Remote cars: the 68-byte state record a car's owner sends over UDP (and multiplayer
// replays store), and its application to the local copy of the car: controls and lights,
// engine and wheel speeds, and, when the copy has drifted, position, orientation, velocity
// and angular momentum, followed by a re-simulation over the record's age. Between records
// a remote car is dead-reckoned.
//
// Records come from other machines: a record is taken only from the connection that owns
// its player, and only when every value in it is finite and within what a car can do.
#pragma once

#include <cstdint>
#include <string>

#include "core/fixed.h"
#include "physics/vec3.h"

struct Car;

inline constexpr int CAR_STATE_BYTES = 68;

// Limits of a believable state (beyond them a record is refused as corrupt or forged).
inline constexpr float CAR_STATE_MAX_SPEED = 200.0f;           // m/s
inline constexpr float CAR_STATE_MAX_ANG_VEL = 60.0f;          // rad/s, about any axis
inline constexpr int32_t CAR_STATE_MAX_COORD = 32000 * 65536;  // 16.16, |x|, |y|, |z|

// Field order and widths of the wire form; packed and unpacked field by field.
struct CarStateRecord {
    uint16_t tick;  // sender's game tick
    uint8_t playerId;
    uint8_t zero3;
    uint16_t steer;       // steer word
    uint8_t throttle;     // high byte of the throttle word
    uint8_t brake;        // high byte of the brake word
    uint8_t gearBits;     // 0-3 gear, 4-5 indicator mode, 6 timing started, 7 hold
    uint8_t lookBits;     // 0-2 look direction, 7 traction control off
    uint8_t controlBits;  // 0 start request, 1 headlights, 2 ignition, 3 pit limiter,
                          // 4-5 clutch 0..3, 6-7 handbrake 0..3
    uint8_t zero11;
    int32_t pos[3];         // 16.16 m
    int16_t axisX[3];       // right axis x 32767
    int16_t axisY[3];       // forward axis x 32767
    float speed;            // m/s
    uint32_t velDir;        // three signed 10-bit values: bits 31-22 x, 21-12 y, 11-2 z
    float angMom;           // magnitude, kg m^2/s
    uint32_t angMomDir;     // packed as velDir
    uint16_t engineSpeed;   // x 65535 / 3141.59 rad/s
    uint16_t turboSpeed;    // x 65535 / 15707.96 rad/s
    int16_t wheelSpeed[4];  // x 32767 / 3141.59 rad/s
    uint8_t suspension[4];  // x 255 / maximum travel
};
static_assert(sizeof(CarStateRecord) == CAR_STATE_BYTES, "the car state record is 68 bytes");

void CarStatePack(const CarStateRecord& r, uint8_t out[CAR_STATE_BYTES]);
void CarStateUnpack(CarStateRecord& r, const uint8_t in[CAR_STATE_BYTES]);

// A unit direction as three signed 10-bit values round(component x 511); zero (or not
// finite) packs as 0. The unpacked values are the raw integers (divide by 511).
uint32_t PackDirection(const Vec3& unit);
void UnpackDirection(uint32_t packed, int v[3]);

// Encodings of the speeds: clamped into the field's range.
uint16_t PackEngineSpeed(float radPerSec);
uint16_t PackTurboSpeed(float radPerSec);
int16_t PackWheelSpeed(float radPerSec);
float UnpackEngineSpeed(uint16_t v);
float UnpackTurboSpeed(uint16_t v);
float UnpackWheelSpeed(int16_t v);
// Suspension position over the maximum travel as 0..255; a wheel without travel gives 0.
uint8_t PackSuspension(float position, float maxTravel);
float UnpackSuspension(uint8_t v, float maxTravel);

// The values of the record that move the car (position, axes, speed, angular momentum) are
// finite and within the limits above; the axes are long enough to rebuild an orientation.
// False with the reason otherwise.
bool CarStateValuesValid(const CarStateRecord& r, std::string* why = nullptr);

// Whether a record that arrived from a connection may be applied: the connection must own
// the record's player (ownerConnection, as the session knows it; -1 no such player) and the
// values must be valid.
bool CarStateAcceptable(const CarStateRecord& r, int senderConnection, int ownerConnection,
                        std::string* why = nullptr);

// --- Applying records to a car ---

// What the race screen knows of the viewer and the other cars, filled before records are
// applied (the race screen owns it; with none of it set every remote car is simulated fully).
struct RemoteViewState {
    int replayFastForward = 0;  // a multiplayer replay is played faster to catch up
    int replaySeeking = 0;      // a replay seek is running
    int layoutEditor = 0;       // the layout editor is open
    int cameraMode = 0;         // 1 and 2: views that show every car near
    const Car* viewedCar = nullptr;
    const Car* const* localCars = nullptr;  // cars simulated on this machine
    int localCount = 0;
    const Car* const* nearCamera = nullptr;  // the cars nearest the camera
    int nearCount = 0;
    const Car* const* soundList = nullptr;   // the car sound's cars by distance
    int soundCount = 0;                      // only the first five count
    const Car* const* editorCars = nullptr;  // cars picked in the layout editor
    int editorCount = 0;
};
extern RemoteViewState RemoteView;

enum CarStateResult {
    CAR_STATE_APPLIED = 0,
    CAR_STATE_IGNORED = 1,  // within 100 steps of the car's own reset request
    CAR_STATE_REFUSED = 2,  // values not finite or beyond what the car can do
};

// Applies a record of the given tick to the remote car: controls, lights, engine and wheel
// speeds and, when the copy has drifted, its motion, re-simulated over the record's age
// (at most 100 steps; an older record times the car out instead). A refused record changes
// nothing. The caller has checked that the sender owns the record's player
// (CarStateAcceptable).
CarStateResult CarApplyNetState(Car& car, const CarStateRecord& r, int tick);
// One dead-reckoning step: the car moves on with its velocity; after 150 steps without a
// record it times out and stands.
void CarDeadReckon(Car& car);
// The record the owner of a car sends.
void CarStateFromCar(const Car& car, uint16_t tick, uint8_t playerId, CarStateRecord& r);
