/*
 * Puts one car's colours, skin and helmet on a body model, and swaps helmet textures for a single
 * draw. OpenCarLook does the first in order: part colours, then the skin name, then the textures
 * with the driver's helmet, whose opened skin stays in the car's draw data for the texture
 * lookups. The swap is a pair of calls sharing one HelmetSwap record; the helmet model's materials
 * stay changed until the second call.
 */
#include "render/carlook.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/strings.h"
#include "model/objectmodel.h"
#include "physics/car.h"
#include "physics/carfile.h"
#include "race/racerecord.h"
#include "render/carpieces.h"
#include "render/materials.h"
#include "render/rendermodel.h"
#include "render/skins.h"
#include "render/textures.h"

namespace {

constexpr const char* kDefaultSkin = "DEFAULT";
constexpr const char* kDefaultHelmet = "HEL_DEFAULT";

int ColourParts(ObjectModel& m, const CarColourRecord& colours)
{
    int coloured = 0;
    for (ModelPart& part : m.parts) {
        const size_t s = part.surface & 0xFF;
        if (s >= m.surfaces.size())
            continue;
        const int32_t mat = m.surfaces[s].material;
        if (mat < 0 || size_t(mat) >= m.materials.size())
            continue;
        uint8_t c[4];
        if (!CarColourForMaterial(m.materials[size_t(mat)].name, colours, c))
            continue;
        // The fourth byte of c is not copied, so just three bytes of the part's colour change.
        std::memcpy(part.colour, c, 3);
        coloured++;
    }
    // A sub-object indexes its own surface and material lists, hence the recursion.
    for (ObjectModel& sub : m.subObjects)
        coloured += ColourParts(sub, colours);
    return coloured;
}

}  // namespace

int ApplyBodyColourMaterials(ObjectModel& body, const CarColourRecord& colours)
{
    return ColourParts(body, colours);
}

void CarSkinNameOf(const CarColourRecord& colours, char* out, size_t size)
{
    if (!out || size < 2)
        return;
    // One zeroed byte more than the field, so a name that fills the field still ends in a null.
    char skin[sizeof colours.skin + 1] = {};
    std::memcpy(skin, colours.skin, sizeof colours.skin);
    const char* name = skin[0] && SkinNamePlain(skin) ? skin : kDefaultSkin;
    std::snprintf(out, size, "%s", name);
}

const char* CarHelmetName(const Car& car)
{
    if (const RaceRecord* race = CurrentRace)
        for (int i = 0; i < race->PlayerCount && i < MAX_PLAYERS; i++) {
            const PlayerSlot& slot = race->Slots[i];
            if (slot.Car == &car && slot.Join.HelmetName[0] && SkinNamePlain(slot.Join.HelmetName))
                return slot.Join.HelmetName;
        }
    return kDefaultSkin;
}

int OpenCarLook(Car& car, CarDrawData& draw, ObjectModel& body)
{
    ApplyBodyColourMaterials(body, draw.colour);
    // A name already set stays: a changed colour record has no effect on it until skinName is
    // emptied.
    if (!draw.skinName[0])
        CarSkinNameOf(draw.colour, draw.skinName, sizeof draw.skinName);
    return OpenCarSkinTextures(body, car.ShortName, draw.skinName, car.PlateIndex, draw.helmet,
                               CarHelmetName(car), 0);
}

TextureRecord* CarHelmetTexture(const CarDrawData& draw)
{
    return HelmetSkinTexture(draw.helmet);
}

TextureRecord* HelmetSkinTexture(const CarSkin& skin)
{
    // The alpha material comes first; the plain one serves when alpha is null, has no graphics or
    // has no texture.
    for (const Material* m : {skin.alpha, skin.plain})
        if (m && !IsNoGraphicsMaterial(m) && m->texture)
            return m->texture;
    return nullptr;
}

void BeginHelmetSwap(HelmetSwap& swap, RenderModel* helmet, TextureRecord* slot)
{
    // Resetting first leaves count at 0 on the early return, so End then changes nothing. It also
    // drops materials kept by an unfinished swap: call End before the next Begin on the same
    // record.
    swap = HelmetSwap{};
    swap.model = helmet;
    TextureRecord* standard = FindTexture(kDefaultHelmet);
    if (!helmet || !slot || !standard || slot == standard)
        return;
    const int parts = int(helmet->parts.size());
    // Parts beyond the 16 the record can hold keep the default texture.
    for (int i = 0; i < parts && swap.count < int(std::size(swap.parts)); i++) {
        Material* m = helmet->parts[size_t(i)].material;
        if (!m || IsNoGraphicsMaterial(m) || m->texture != standard)
            continue;
        Material* own =
            FindMaterial(slot, m->doubled, m->skinned, m->prelit, m->reflective, m->secondTexture);
        if (!own)
            own = CreateMaterial(slot, m->doubled, m->skinned, m->prelit, m->reflective,
                                 m->secondTexture);
        if (!own)
            continue;
        swap.parts[swap.count] = i;
        swap.kept[swap.count++] = m;
        helmet->parts[size_t(i)].material = own;
    }
}

void EndHelmetSwap(HelmetSwap& swap)
{
    for (int k = 0; k < swap.count; k++)
        if (swap.model && size_t(swap.parts[k]) < swap.model->parts.size())
            swap.model->parts[size_t(swap.parts[k])].material = swap.kept[k];
    swap = HelmetSwap{};
}
