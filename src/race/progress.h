// Path progress, split and lap detection, wrong way: the race's entries that the car step
// reaches through physics' CarRaceHooks, and the host's wrong-way rule. FollowPath lives in
// race/followpath.
#pragma once

#include <cstdint>

struct Car;

// Performs or sends a pending reset request of a local car.
void SendPendingCarState(Car* car);
// Advances the car's path follower, checks the layout's control objects and route gates;
// smooth (1 in the car step, 0 where the view jumps) lets a learning car lay rubber. A remote
// car waits for its first state record, which places its follower.
void FollowPath(Car* car, float dt, int smooth);
// Seconds ahead of the car that the camera's smoothed point aims at: "FV Lag " in the follow
// view, else "Camera Delay " (the race screen sets it with the view mode).
extern float ViewLookAhead;
// The car's view profiles (CarRaceState::ViewProfile) for dt seconds: with smooth they ease
// towards where the car will be after ViewLookAhead (arriving at its velocity) and the head
// towards the look input's angle; without it they jump there.
void StepViewProfiles(Car* car, float dt, int smooth);
// Clears the car's wrong-way steps (it moves along the path).
void CarClearPathCounters(Car* car);
// Fewer than 3 wheels are on surface kinds 3 or 4.
int CarMostlyOnRoad(const Car* car);

// Multiplayer host: the wrong-way rule is armed for this race (the rule is not "no", the world
// has timing, the race has a length and no autocross layout is active).
extern int AutoKickArmed;
// The host's wrong-way rule: 0 none, 1 kick, 2 ban, 3 send to spectate.
extern int HostWrongWayRule;
// Host bit 9: cruise, driving in any direction is allowed.
inline constexpr uint32_t RACE_FLAG_CRUISE = 0x200;
inline constexpr uint8_t PKT_CAR_WARNING = 68;

// A backward node pass of a car on the host: the counter grows (1 in neutral, else by the
// throttle 6, 3 or 1); crossing 15 warns, 45 warns with the rule, 60 applies the rule.
void CarWrongWayStep(Car* car);
// The rule for the car's player: broadcast, then spectate, kick or ban.
void CarWrongWayAct(Car* car);
// The yellow-flag test of a car between two node lines: inside the smoothed road limits, or
// off them but moving and heading back within 3 s, and turned more than 60 degrees from the
// path or slower along it than its speed reference.
int CarYellowFlagRaise(const Car* car);
// Race action {17, 9, player id, value} for a car with a player, queued and sent at once.
void SendCarEvent(Car* car, int value);
