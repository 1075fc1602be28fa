// One fixed 0.01 s step of a running session, in the order every peer and every replay
// runs it: AI, controls, wind, replay record or playback, sparks, physics, editor, look,
// counters. Nothing in it reads a clock.
#pragma once

#include <cstdint>

struct Car;
struct PlayerSlot;
struct RaceScreenRec;

// position: 0 more due steps follow in this frame, 1 the last of several, 2 the frame's
// only step. remaining: the due steps left including this one. 1 when the frame must run no
// further step (the session stopped or a replay ended).
int SimStep(RaceScreenRec& screen, int position, int remaining);
// Counts a step: the race step counter (the race order every 128 steps), the screen's steps
// and the information panel's countdowns.
void StepCounters(RaceScreenRec& screen);
// Moves the look angle of the viewed car's camera one step of 0.01 s (dt is not used: the
// spring always steps 0.01 s so that it behaves the same at every frame rate).
void UpdateLookDirection(RaceScreenRec& screen, float dt);

// The replay writer and player that SimStep calls; the replay files by default, a recorder in
// tests.
struct SimReplayTable {
    void (*writeControls)(int slotIndex, const uint8_t* record, int length);
    void (*writeCheck)(uint32_t checksum);
    int (*playFrame)(int32_t step, int count);
    // Starts the recording at the first step of a live session; empty in tests.
    void (*startRecording)(RaceScreenRec& screen) = nullptr;
};
extern SimReplayTable SimReplay;

inline constexpr int CONTROLS_RECORD_MAX = 2 + 4 * 18;
// The replay's controls change record of a slot: u8 0, u8 n, then n entries {u16 index,
// u16 value} little-endian, for the control words of the car that differ from the slot's
// copy, which is brought up to date. The record's length, 0 when nothing changed.
int ControlsChangeRecord(PlayerSlot& slot, const Car& car, uint8_t out[CONTROLS_RECORD_MAX]);
