// The venues' pictures, made from code with fixed seeds: the ground and wall textures that the
// world materials name (DXT1 DDS files with their mip levels in data/pic/) and one sky picture
// per light scheme (raw RGB in data/pic/<scheme name>.raw). TEXTURES.md maps every file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VenueDesc;
struct VenueLight;

// One picture being made: width x height RGBA pixels, R first, row 0 the top row.
struct TexImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// The ground and wall textures, one per world material that carries one.
enum GroundTexture {
    TEX_ASPHALT,  // the road: grain, patches, rubber down the middle, painted edge lines
    TEX_KERB,     // red and white stripes along the kerb
    TEX_GRASS,    // mown grass, two bands across
    TEX_GRAVEL,
    TEX_WALL,  // concrete panels with a painted band
    TEX_PIT,   // pit-lane asphalt, oil stains
    TEX_DIRT,
    TEX_GROUND_COUNT
};

// The file name a world material gives for each texture (at most 15 characters).
const char* GroundTextureName(int texture);

// Value noise on a lattice of cellsX x cellsY cells over the unit square, wrapping at its
// edges (so a picture made from it tiles without a seam); u and v in [0, 1). Result 0..1.
float TileNoise(uint32_t seed, float u, float v, int cellsX, int cellsY);
// The generators' integer hash of a seed and a cell, and its top 24 bits as 0..1.
uint32_t PictureHash(uint32_t seed, uint32_t x, uint32_t y);
float PictureUnit(uint32_t h);
// Octaves of TileNoise, each with twice the cells and `gain` times the weight of the one
// before; the result is scaled back into 0..1.
float TileFbm(uint32_t seed, float u, float v, int cellsX, int cellsY, int octaves, float gain);

// Makes one ground texture at its own size.
void MakeGroundTexture(int texture, TexImage* out);

// The sky picture of one light scheme: a square of side `side`, seen from below with the
// zenith in the middle and the horizon on the inscribed circle; the sun's direction lies to
// the left of the middle. The corners, outside the horizon, bring the picture's average to the
// scheme's ambient colour where they can (the program lights the scene with that average).
void MakeSkyPicture(const VenueLight& light, uint32_t seed, int side, TexImage* out);

// The whole chain of levels of an image as a DXT1 DDS file.
bool EncodeDdsMipChain(const TexImage& image, std::vector<uint8_t>* out, std::string* error);

// Writes the ground textures into <folder>/pic/.
bool WriteGroundTextures(const char* folder, std::string* error);
// Writes one sky picture per light scheme of each venue into <folder>/pic/<code>_SKY<n>.raw.
bool WriteSkyPictures(const char* folder, const std::vector<VenueDesc>& venues, std::string* error);
