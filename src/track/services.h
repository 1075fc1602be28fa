// World services: start positions, pit and camera zones, start lights, light schemes.
//
// Declared so far: the pit speed limit the car's limiter takes.
#pragma once

struct Car;
struct Path;

// The track's pit-lane speed limit in km/h, 0 when it has no pit-lane zones or no world is
// loaded.
int PitSpeedLimit();

// Start objects of the selected configuration: start positions and slots, start lights, pit
// and camera zones, the start grid, pit objects, bounds and the cell-grid geometry.
void ReadStartObjects();
// The same after a configuration change; checkpoints are re-counted only when recount is 1.
void ReloadStartObjects(int recount);
// Binds the light scheme's sky and environment materials (graphics only).
void BindEnvMaterials();
// Hands the selected light scheme to the renderer; builds the light map when asked.
void ApplyLightScheme(int buildLightMap);
// Start light i (0-2 red, 3 green) on or off.
void SetStartLight(int index, int on);
// The green light: the race starts for every car (car: the race screen's own, or null).
void StartLightsGreen(Car* car);
// Reads the AI path knowledge that belongs to the path (a ring with timing).
void ReadPathKnowledge(Path& path);
