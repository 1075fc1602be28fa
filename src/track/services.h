// World services: start positions, pit and camera zones, start lights, light schemes.
//
// Declared so far: the pit speed limit the car's limiter takes.
#pragma once

// The track's pit-lane speed limit in km/h, 0 when it has no pit-lane zones or no world is
// loaded.
int PitSpeedLimit();
