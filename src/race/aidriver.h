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
