// The scenery switching of the venue paths: for every configuration's ring, the initial
// visibility lists and each node's toggle lists, so that a follower going round the ring holds
// in its three planes exactly the entities within range of the segment it is on. Field map in
// WORLDFILE.md ("Visibility lists and toggles").
//
// Bits of a plane byte: 0-3 the state for travel in the path's own direction, 4-7 the state for
// travel the other way. Reversing a route reverses each entry's bits, so the views, which ask
// for bit 0, then see the reversed state. Planes: 0 the near set (low eyes), 1 the normal set
// (the chase view), 2 the wide set.
#pragma once

#include <cstdint>

struct VenueWorld;

inline constexpr int VENUE_VIS_PLANES = 3;
inline constexpr uint8_t VENUE_VIS_FORWARD = 0x0F;
inline constexpr uint8_t VENUE_VIS_REVERSED = 0xF0;

// How far (metres) from a viewpoint on the path an entity is kept: ahead of the viewpoint (any
// part of its box less than VENUE_VIS_AHEAD_SLACK behind the line across it) within Forward,
// in every direction within Back.
struct VenueVisRange {
    double Forward, Back;
};
inline constexpr VenueVisRange VENUE_VIS_RANGES[VENUE_VIS_PLANES] = {
    {900.0, 200.0}, {1500.0, 300.0}, {3000.0, 800.0}};
inline constexpr double VENUE_VIS_AHEAD_SLACK = 30.0;
// An entity whose box is this long on a side (the land, anything as big) is always visible.
inline constexpr double VENUE_VIS_ALWAYS_SIZE = 250.0;

// True when the entity is always visible (land, hills, anything VENUE_VIS_ALWAYS_SIZE long).
bool VenueEntityAlwaysVisible(const VenueWorld& world, int entity);
// True when the entity belongs to the configuration (either direction) and is in range of
// segment i of its path (from node i to the next one, either end counting) in the given plane,
// for travel along the path or, with reversed, against it. False for a configuration without
// a ring.
bool VenueEntityInRange(const VenueWorld& world, int config, int entity, int segment, bool reversed,
                        int plane);

// Fills every ring's initial visibility lists and node toggle lists (replacing any there).
// Needs the entities' boxes (called once the world is linked).
void BuildVenueVisibility(VenueWorld& world);
