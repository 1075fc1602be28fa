// World materials: what a surface is made of.
//
// Declared so far: the fields that the physics contact update reads. The track-world issue
// completes the record (names, textures, colour grid, bump parameters).
#pragma once

#include <cstdint>

struct WorldMaterial {
    uint16_t Flags = 0;  // bit 0: contacts on this material count as touching at level 2
    uint8_t Kind = 0;    // physics surface kind of every contact on this material
};
