// A world made of track bodies alone, installed without the staged loader: the grid is laid
// over the bodies' boxes and the cell lists are built from them. Test worlds and the demo
// tools drive on such a world; the full loader builds its own grid from the world file.
#pragma once

class WorldEntity;
struct World;

// Lays the 16 x 16 grid over the union of the ground bodies' boxes (with a margin of 8 m all
// round, so a car leaving the edge still finds the cells), files the entities into the cell
// lists of configuration 0, builds the bump tables and makes the world the loaded one. The
// entities stay owned by the caller and must outlive the installation. False (nothing
// changed) when no entity is a ground body or the count is out of range.
bool InstallBodyWorld(World& world, WorldEntity** entities, int count);

// Frees the cell lists and, when this world is the loaded one, unloads it.
void RemoveBodyWorld(World& world);
