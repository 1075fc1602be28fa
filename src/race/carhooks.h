// Car race hooks: stop detection with the false-start check, lap and split timing, status
// texts, the player-slot look-up and catch-up stepping. The race owns them; the car step
// calls them.
//
// Declared so far: what the car step calls. The race-hooks issue completes the module.
#pragma once

struct Car;
struct PlayerSlot;

// The first of the race record's slots whose car is this car; null without a race record.
PlayerSlot* CarFindPlayer(const Car* car);
// Stopped/moving hysteresis (1.0 m/s to move off, 0.6 m/s to come to rest) after the first
// 100 calls of a placed car; 1 when the state changed this call.
int CarStopCheck(Car* car);
