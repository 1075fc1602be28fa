// Track light maps: the light image of a lighting scheme follows the path ring (one row per step
// along the track, `width` texels across it) and is far longer than any texture. It is cut into
// strips of `size` rows that overlap by `overlap` rows, and the strips are laid side by side in
// square A1R5G5B5 textures named "!!LMAP00", "!!LMAP01", ...
#pragma once

#include <cstdint>

struct TextureRecord;
struct WorldLightMap;

struct LightMapList {
    int32_t stripsPerTexture = 0;        // size / width
    int32_t step = 0;                    // rows between the starts of two strips: size - overlap
    int32_t strips = 0;                  // strips that cover the ring once
    int32_t size = 0;                    // texture side in texels
    int32_t overlap = 0;                 // rows shared by consecutive strips
    int32_t width = 0;                   // texels across the track
    int32_t ringRows = 0;                // rows of the whole ring
    int32_t count = 0;                   // textures
    TextureRecord** textures = nullptr;  // [count], owned

    LightMapList() = default;
    LightMapList(const LightMapList&) = delete;
    LightMapList& operator=(const LightMapList&) = delete;
    ~LightMapList();
};

void LightMapListInit(LightMapList& list);
// Fills the list from an image of ringRows rows of width texels, each a colour whose low three
// bytes are R, G, B (bits 0-7 red); the fourth byte is not read. Row ringRows - 1 is followed
// by row 0 again. doubled: the texels carry twice the brightness (for devices without
// MODULATE2X), saturating. 0, or -1 with a log line and the list empty when the sizes cannot
// be laid out (no rows, a strip wider than a texture, an overlap of a whole texture) or a
// texture cannot be made or filled.
int BuildLightMaps(LightMapList& list, int doubled, int width, int ringRows, const uint32_t* image,
                   int size, int overlap);
// Releases every texture the list made and empties it.
void FreeLightMaps(LightMapList& list);
// One texel of the texture format: A1R5G5B5 with the alpha bit 0.
uint16_t LightMapTexel(uint32_t colour, int doubled);

// Where a place on the track falls in the maps: the strip that starts at or before the row and
// holds it with `overlap` rows to spare, its texture, and the texture coordinates (0..1) of the
// texel centre. row in 0..ringRows - 1, across in 0..width - 1; false when outside or empty.
bool LightMapPlace(const LightMapList& list, int row, int across, int* texture, float* u, float* v);

// One triangle of the track surface on the maps. along and across are the corners' places on
// the path (fractions of the ring and of the road's width, track/pathlight.h): the ring row is
// along x ringRows, the column across x (width - 1), so that the edge texels lie on the
// limits. The triangle is drawn from one strip, the one that starts at or before its first
// row: a triangle that crosses the end of the ring (row ringRows - 1 to row 0) counts its
// later rows on past ringRows, as the strips repeat the ring's first rows after its last.
// texture gets the texture index, u and v the corners' coordinates on it (texel centres,
// kept inside the strip so that filtering never reads the next strip). False when the list
// is empty.
bool LightMapTriangle(const LightMapList& list, const float along[3], const float across[3],
                      int* texture, float u[3], float v[3]);

// The world's light map as the track rebuild asks for it: size and overlap as given, the
// doubled flag from the device (set when it cannot blend MODULATE2X). Null when it cannot be
// built. Fit for the world mesh table's CreateLightMap and FreeLightMap.
WorldLightMap* CreateWorldLightMap(const uint32_t* colours, int width, int ringRows, int size,
                                   int overlap);
void FreeWorldLightMap(WorldLightMap* map);
const LightMapList* WorldLightMapList(const WorldLightMap* map);
