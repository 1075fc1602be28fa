// AI drivers.
//
// Declared so far: what the race record calls when it frees a slot. The AI issue completes
// the record and its step.
#pragma once

struct AiDriver;
struct Car;

// Frees an AI driver made for a slot; null does nothing.
void DestroyAiDriver(AiDriver* ai);

// Steps every AI driver of the race; viewed is the car whose racing-line data is kept.
void AiDriversStep(Car* viewed);
struct Car;

// A driver for a local AI car at the skill level (0..4); null until AI drivers exist.
AiDriver* NewAiDriver(Car* car, int skill);
// Starts the driver afresh for a session: delay kind 0 a race start, 1 no lap timing, 2 a car
// that joined in the pits.
void AiDriverReset(AiDriver* ai, int delayKind);
