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

// Replaces, in place, an advertisement texture name by the current venue's picture name
// (at most 11 characters, so any 16-byte name field holds it); other names stay.
void SubstituteAdTexture(char* name);
