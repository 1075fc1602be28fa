/*
 * Cuts the ring-shaped light image into overlapping strips, packs these side by side into 16-bit
 * textures, and turns places on the track into texture coordinates. BuildLightMaps stores the
 * layout numbers in the list before it fills the textures, and the two lookups divide by those
 * same numbers, so filling and lookup must agree on them. A count of 0 marks an empty list, which
 * the lookups refuse. The texture cache holds the textures under numbered names, through which
 * freeing finds them again.
 */
#include "render/lightmaps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "platform/gfx/device.h"
#include "platform/gfx/format.h"
#include "render/materials.h"
#include "render/textures.h"

// The header leaves this type incomplete, so other code handles it by pointer. Deleting it runs
// the list's destructor, which releases the textures.
struct WorldLightMap {
    LightMapList list;
};

namespace {

// Building and freeing must form the same name from k, or FreeLightMaps would not find its
// textures; k = 3 gives !!LMAP03.
void TextureName(char* out, size_t size, int k)
{
    std::snprintf(out, size, "!!LMAP%02d", k);
}

// Fills texture k: its strips one after another from the left, each `width` texels wide and
// `size` rows tall, the rows taken around the ring.
bool FillTexture(const LightMapList& list, int k, int doubled, const uint32_t* image)
{
    GfxTexture* t = list.textures[k]->texture;
    GfxLockedRect locked{};
    if (!t || t->LockRect(0, &locked, nullptr, D3DLOCK_NOSYSLOCK) != D3D_OK || !locked.pBits)
        return false;
    auto* bits = static_cast<uint8_t*>(locked.pBits);
    // Pitch can exceed two bytes per texel times size, so rows are reached through it. Clearing
    // leaves black the texels at the right that no strip covers when width does not divide size.
    for (int y = 0; y < list.size; y++)
        std::memset(bits + size_t(y) * size_t(locked.Pitch), 0, size_t(list.size) * 2);
    for (int column = 0; column < list.stripsPerTexture; column++) {
        // In the last texture this can run past list.strips; the modulo below then repeats rows of
        // the ring. With 1000 rows, size 256 and step 240, strip 4 holds rows 960 to 999 and then
        // 0 to 215.
        const int64_t strip = int64_t(k) * list.stripsPerTexture + column;
        const int64_t first = strip * list.step;
        for (int y = 0; y < list.size; y++) {
            const int64_t row = (first + y) % list.ringRows;
            const uint32_t* source = image + size_t(row) * size_t(list.width);
            auto* out = reinterpret_cast<uint16_t*>(bits + size_t(y) * size_t(locked.Pitch)) +
                        size_t(column) * size_t(list.width);
            for (int x = 0; x < list.width; x++)
                out[x] = LightMapTexel(source[x], doubled);
        }
    }
    t->UnlockRect(0);
    return true;
}

}  // namespace

LightMapList::~LightMapList()
{
    FreeLightMaps(*this);
}

void LightMapListInit(LightMapList& list)
{
    // Earlier textures are released first, so rebuilding a filled list does not leak them.
    FreeLightMaps(list);
    list.stripsPerTexture = list.step = list.strips = 0;
    list.size = list.overlap = list.width = list.ringRows = 0;
}

// Keeps the top five bits of a byte. Doubling shifts one bit less and caps at 31, so 100 becomes
// 12, or 25 doubled, and from 124 up the doubled value is 31. Red comes from the low byte but ends
// in the high bits.
uint16_t LightMapTexel(uint32_t colour, int doubled)
{
    uint32_t channel[3];
    for (int c = 0; c < 3; c++) {
        const uint32_t byte = (colour >> (8 * c)) & 0xFF;
        channel[c] = doubled ? (byte >> 2 > 31 ? 31 : byte >> 2) : byte >> 3;
    }
    return uint16_t(channel[0] << 10 | channel[1] << 5 | channel[2]);
}

int BuildLightMaps(LightMapList& list, int doubled, int width, int ringRows, const uint32_t* image,
                   int size, int overlap)
{
    LightMapListInit(list);
    // A strip must fit across a texture and two strips must not start on the same row, or
    // the layout divides by zero or never advances around the ring.
    if (!image || width <= 0 || ringRows <= 0 || size <= 0 || width > size || overlap < 0 ||
        overlap >= size) {
        LogPrintf("Light map refused : %d x %d rows, size %d, overlap %d", width, ringRows, size,
                  overlap);
        return -1;
    }
    list.size = size;
    list.overlap = overlap;
    list.width = width;
    list.ringRows = ringRows;
    list.stripsPerTexture = size / width;
    list.step = size - overlap;
    // Rounded up so that the last strip reaches the ring's end: 1000 rows at step 240 give 5
    // strips, and at 4 strips to a texture that makes 2 textures. The sums are 64-bit because a
    // ringRows near the int limit would overflow.
    list.strips = int32_t((int64_t(ringRows) + list.step - 1) / list.step);
    const int count =
        int((int64_t(list.strips) + list.stripsPerTexture - 1) / list.stripsPerTexture);
    list.textures = new TextureRecord*[size_t(count)]();
    for (int k = 0; k < count; k++) {
        char name[24];
        TextureName(name, sizeof name, k);
        TextureRecord* t = nullptr;
        if (NewTexture(name, size, size, D3DFMT_A1R5G5B5, &t, 0, 0, 1, 0) != 0 || !t) {
            LogPrintf("Light map texture %s could not be made", name);
            FreeLightMaps(list);
            return -1;
        }
        list.textures[k] = t;
        // Counted before it is filled, so that a failed fill releases this texture as well.
        list.count = k + 1;
        if (!FillTexture(list, k, doubled, image)) {
            LogPrintf("Light map texture %s could not be filled", name);
            FreeLightMaps(list);
            return -1;
        }
    }
    return 0;
}

// A stored pointer is compared with the cache's before it is used, since its record may be gone.
// The layout numbers stay; count 0 is what makes the list empty, and a second call finds nothing
// to do.
void FreeLightMaps(LightMapList& list)
{
    for (int k = 0; k < list.count; k++) {
        // A release of every texture (device shutdown, a reset of the tables) may have deleted
        // the records already; only those the cache still holds under their names are ours.
        char name[24];
        TextureName(name, sizeof name, k);
        if (list.textures[k] && FindTexture(name) == list.textures[k])
            DeleteTexture(list.textures[k]);
    }
    delete[] list.textures;
    list.textures = nullptr;
    list.count = 0;
}

bool LightMapPlace(const LightMapList& list, int row, int across, int* texture, float* u, float* v)
{
    if (list.count == 0 || row < 0 || row >= list.ringRows || across < 0 || across >= list.width)
        return false;
    // With size 256, step 240 and width 64, row 500 and across 10 fall in strip 2, column 2 of
    // texture 0: u = 138.5 / 256 and v = 20.5 / 256.
    const int strip = row / list.step;
    const int column = strip % list.stripsPerTexture;
    *texture = strip / list.stripsPerTexture;
    *u = (float(column * list.width + across) + 0.5f) / float(list.size);
    *v = (float(row - strip * list.step) + 0.5f) / float(list.size);
    return true;
}

bool LightMapTriangle(const LightMapList& list, const float along[3], const float across[3],
                      int* texture, float u[3], float v[3])
{
    if (list.count == 0 || list.ringRows <= 0 || list.step <= 0 || list.width <= 0)
        return false;
    const float rows = float(list.ringRows);
    float row[3];
    for (int k = 0; k < 3; k++)
        row[k] = std::clamp(along[k] - std::floor(along[k]), 0.0f, 1.0f) * rows;
    // A triangle over the ring's end: the corners near row 0 belong after the last row.
    const float low = std::min({row[0], row[1], row[2]});
    const float high = std::max({row[0], row[1], row[2]});
    // A spread of more than half the ring is taken as a crossing, so a triangle must be shorter
    // than that. Of 1000 rows, corners at 998, 999 and 2 become 998, 999 and 1002.
    if (high - low > rows * 0.5f)
        for (float& r : row)
            if (r < rows * 0.5f)
                r += rows;
    // Taken anew, as the shift may have moved the lowest corner.
    const float first = std::min({row[0], row[1], row[2]});
    // A tiny negative along can round to a full turn and give row ringRows. When step divides the
    // ring that would be one strip too many, hence the upper limit.
    const int strip = std::clamp(int(first) / list.step, 0, std::max(0, list.strips - 1));
    const int column = strip % list.stripsPerTexture;
    *texture = std::min(strip / list.stripsPerTexture, list.count - 1);
    const float size = float(list.size);
    for (int k = 0; k < 3; k++) {
        const float x = std::clamp(across[k], 0.0f, 1.0f) * float(list.width - 1);
        // The first corner lies at most step rows into the strip, so a triangle spanning no more
        // than overlap - 1 rows fits. Corners of a longer one can be held at the last row.
        const float y = std::clamp(row[k] - float(strip * list.step), 0.0f, size - 1.0f);
        u[k] = (float(column * list.width) + x + 0.5f) / size;
        v[k] = (y + 0.5f) / size;
    }
    return true;
}

// colours must hold width x ringRows values; they are converted into the textures and the pointer
// is not kept.
WorldLightMap* CreateWorldLightMap(const uint32_t* colours, int width, int ringRows, int size,
                                   int overlap)
{
    auto* map = new WorldLightMap;
    if (BuildLightMaps(map->list, OverBright ? 0 : 1, width, ringRows, colours, size, overlap) !=
        0) {
        delete map;
        return nullptr;
    }
    return map;
}

void FreeWorldLightMap(WorldLightMap* map)
{
    delete map;
}

// The list belongs to the map, so the pointer is valid until FreeWorldLightMap.
const LightMapList* WorldLightMapList(const WorldLightMap* map)
{
    return map ? &map->list : nullptr;
}
