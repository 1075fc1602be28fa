// The track choice made real: the loaded world follows the selection (venue, configuration,
// direction, weather), a new world replaces the old one while the car-sound stream is quiet,
// and the menus' two sound keys.
#pragma once

// The weather choice of the selection ("Lighting "), beside TrackMapName, TrackConfig and
// TrackReversed (core/tracktable.h).
int& SelectedWeather();

// Makes the loaded world match the selection: another venue loads anew; the same venue only
// switches configuration, direction and light scheme (the selection clamped to the world).
void ApplyTrackSelection();
// Replaces the world by a new one built from the selection; nothing while a race screen runs.
void LoadSelectedTrack();
// Frees the current world and the graphics built for it.
void FreeLoadedWorld();
// 1 when the car-sound stream was playing and has been stopped.
int SoundStreamStop();
// Starts the stream looping from its start; 0 on success.
int SoundStreamStart();
// The garage car's graphics rebuilt after a display change (no garage car yet: nothing).
void GarageReloadGraphics();
