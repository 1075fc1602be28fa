// Car resets and the per-car packets of the car step: putting a car back on the path, the
// reset request with its safety check of the spot, the reset's 24-byte record (the body of
// packet 80), the start checks and the packets that wait for their key to settle.
#pragma once

#include <cstdint>

struct Car;
struct PathNode;
struct PlayerSlot;

inline constexpr int CAR_RESET_BYTES = 24;
inline constexpr uint32_t HOST_FLAG_CAR_RESET = 0x80;

// Answers of CarPathSpotCheck.
enum : int {
    SPOT_FREE = 0,
    SPOT_NEAR_CAR = 1,      // could hit another car
    SPOT_NEAR_RESET = 2,    // could hit a recently reset car
    SPOT_YELLOW = 3,        // a car coming up at speed would need a yellow flag
    SPOT_OUTSIDE_PATH = 4,  // the record names no node of the path
};

// Reason codes of SendCarEvent (race action 9) sent by the race rules.
enum : int {
    CAR_EVENT_WRONG_WAY = 0,
    CAR_EVENT_RESET_REFUSED = 2,
    CAR_EVENT_RESTRICTED = 3,
    CAR_EVENT_JUMP_START = 4,
};
// The text shown with a car event's reason ("UNKNOWN" for a code the rules do not send).
const char* CarEventReasonText(int reason);

// Some wheel is on surface kind 4 or 8.
int CarOnSpecialSurface(const Car* car);
// Heading (radians) for a car d metres across the node: turned up to pi/4 at the smoothed
// limits and pi/2 at the outer limits.
float PathOffsetAngle(const PathNode& node, float d);
// Puts the car back onto node's cross line when it stands outside the road (or on a special
// surface), turned by PathOffsetAngle, with its engine running.
void ResetCarOnPath(Car* car, int node);

// The reset record of the car: byte 1 player id, 2 on a special surface, 3 0 (the check sets
// it when it moves the spot), 4 node (i32), 8 lateral offset (f32, m), 12..23 x, y, z (16.16).
// Byte 0 is the caller's.
void FillCarPosRecord(uint8_t record[CAR_RESET_BYTES], const Car* car, const PlayerSlot* player);
// 0 when the player's car may be put at the record's spot (which it may move back onto the
// road), else one of the SPOT_ answers; with noYellow a fast car coming up to the spot is no
// objection (cars near the spot or about to reach it still are).
int CarPathSpotCheck(uint8_t record[CAR_RESET_BYTES], const PlayerSlot* player,
                     bool noYellow = false);
// "Can't reset - ..." for answers 1..3, "too dangerous" for others.
void ShowCarWarning(int result);
// The reset request of a car at rest, at most once per 200 steps: a guest sends packet 80 to
// the host; offline and on the host the spot is checked and the packet queued.
void SendCarPosition(Car* car, int fromKey);
// The AI's reset request, made under the same rule: when the spot check refuses the car's own
// spot (a car near it, a yellow flag), the spot moves on along the road node by node, up to
// 12 nodes, onto the road at the car's offset, until one is free. A guest sends the plain
// request. True when the request went out.
bool SendAiCarPosition(Car* car);
// A local car stopped off the path or outside the world asks for its reset.
void SendPendingCarState(Car* car);

// Starts the countdown of a delayed packet: 0 car adjustments (69), 1 pit settings (56),
// 2 camera (81); the packet goes 100 steps after the last change.
void CarDelaySend(Car* car, int which);
// Per step: the delayed packets and the false-start checks against the start position.
void CarSendDelayedPackets(Car* car);

// The stream's part of packet 80 on every machine: the player's car goes to the record's
// spot (offline, or when the host allows resets). 1 when the car was moved.
int ApplyCarReset(const uint8_t packet[CAR_RESET_BYTES]);

// The host's start setting passed with the start information (1 by default): while it is
// clear, a car that rolls 6 m before the green light is sent to the pits.
extern int SessionStartFlag;
