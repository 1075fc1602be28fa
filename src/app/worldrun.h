// The program's track world: the one record the loader fills, and a load run to its end in
// one go for the places that cannot spread it over frames (a headless host, start-up).
#pragma once

struct World;

// The program's world record; TrackWorld points at it while a world is loaded.
extern World ProgramWorld;

// Loads the venue's world (its configuration, reversed or not, and light scheme) with the
// start-up budget of 100 ms per step, rebuilding the world meshes only with graphics. 1 when
// loaded; 0 when refused (the message is already shown) or damaged (no world is then loaded).
int LoadWorldNow(const char* trackName, int config, int reversed, int lightScheme);
// Starts loading the venue's world over frames (the caller runs WorldLoadStep); 1 when loading
// has begun, 0 when refused (the message is already shown).
int StartWorldLoad(const char* trackName, int config, int reversed, int lightScheme);
// Frees the program's world (at shutdown).
void FreeProgramWorld();
