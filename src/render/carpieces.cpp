/*
 * Keeps one drawing record per car, looked up by the car's address, and fills it as the physics
 * reports events through the callbacks that InstallCarGraphics sets. Reading a definition moves
 * the rim and item table into the record and settles the colour. Attaching a body then sorts the
 * animated parts, finds the light and batch materials and paints the item table, so it has to come
 * after the definition. Freeing the car ends the record. Skin naming, the plate window and the
 * skin download decision stand apart and work from their arguments alone.
 */
#include "render/carpieces.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "core/datafile.h"
#include "core/fixed.h"
#include "core/messages.h"
#include "core/strings.h"
#include "physics/car.h"
#include "render/cardraw.h"
#include "render/carlook.h"
#include "render/carshading.h"

namespace {

// Converts ASCII a to z only, so the result does not depend on the locale.
char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Counters shared by all cars: render models of the batches and of the light sets get
// names no other car uses.
int batchCounter = 0;
int lightCounter = 0;

// Every car's drawing data, by the car. Cars are made at load and freed whole, never per
// frame.
std::unordered_map<const Car*, std::unique_ptr<CarDrawData>> drawData;

struct LightNames {
    uint8_t side;
    const char* names[4];
    uint8_t colour[3];
};
// Indexed by CarLightSetIndex, so the rows must keep that order. The two indicator rows share
// their material names and differ only in side; null entries are skipped by the search.
const LightNames LIGHT_NAMES[CAR_LIGHT_SETS] = {
    {0, {"l_brk", "l_sbrk", "l_tbrk", "l_cbrk"}, {255, 20, 20}},
    {0, {"l_head", "l_side", nullptr, nullptr}, {255, 250, 230}},
    {0, {"l_tail", nullptr, nullptr, nullptr}, {160, 10, 10}},
    {1, {"l_rind", "l_find", "l_rsind", "l_fsind"}, {255, 140, 0}},
    {2, {"l_rind", "l_find", "l_rsind", "l_fsind"}, {255, 140, 0}},
    {0, {"l_rfog", nullptr, nullptr, nullptr}, {255, 20, 20}},
    {0, {"l_ffog", nullptr, nullptr, nullptr}, {255, 250, 200}},
    {0, {"l_rev", nullptr, nullptr, nullptr}, {255, 255, 255}},
};

bool Transparent(const ModelTexture& t)
{
    const size_t n = std::strlen(t.name);
    // A name must be longer than the five-letter ending, so a texture called just "ALPHA" counts
    // as solid.
    if (n <= 5)
        return false;
    const char* end = t.name + n - 5;
    return EqualNoCase(end, "ALPHA") || EqualNoCase(end, "ALP15") || EqualNoCase(end, "ALP24");
}

// The animated parts (kinds 1 and 5) sorted into the left and right slots by the sign of
// their x, front ones (y > 0) first.
void SortPartSlots(CarDrawData& draw, const ObjectModel& body)
{
    for (int i = 0; i < CAR_PART_SLOTS; i++)
        draw.leftSlots[i] = draw.rightSlots[i] = -1;
    int left = 0, right = 0;
    for (int front = 1; front >= 0; front--) {
        // Slots hold int8_t, so only indices up to 126 are considered, and -1 stays free to mean
        // none.
        for (size_t i = 0; i < body.subObjects.size() && i < 127; i++) {
            const ObjectModel& sub = body.subObjects[i];
            if (sub.kind != 1 && sub.kind != 5)
                continue;
            if ((sub.position.y > 0) != (front == 1))
                continue;
            // A part at x = 0 goes to the right, and one at y = 0 is taken in the rear pass. Once
            // a side has six parts, further ones on that side are dropped.
            if (sub.position.x < 0 && left < CAR_PART_SLOTS)
                draw.leftSlots[left++] = static_cast<int8_t>(i);
            else if (sub.position.x >= 0 && right < CAR_PART_SLOTS)
                draw.rightSlots[right++] = static_cast<int8_t>(i);
        }
    }
}

}  // namespace

int CarsLoading = 0;

void InstallCarGraphics()
{
    CarGraphics.definitionRead = CarDrawDefinitionRead;
    CarGraphics.bodyAttached = CarDrawBodyAttached;
    CarGraphics.remotePlaced = CarDrawRemotePlaced;
    CarGraphics.carFreed = [](Car& car) {
        // The render models go first, while the car's draw data still exists; FreeCarDraw then
        // erases the entry.
        FreeCarRenderModels(car);
        FreeCarDraw(car);
    };
    CarGraphics.nearClear = CarNearClear;
    CarGraphics.nearAdd = CarNearAdd;
}

// The record is held by pointer, so the returned reference survives other cars being added and
// stays valid until FreeCarDraw for this car.
CarDrawData& CarDrawDataOf(const Car& car)
{
    std::unique_ptr<CarDrawData>& slot = drawData[&car];
    if (!slot) {
        slot = std::make_unique<CarDrawData>();
        ObjectModelInit(&slot->rim);
        CarItemTableInit(slot->items);
        // The slot arrays have no initialisers of their own and would otherwise hold garbage until
        // a body is attached.
        for (int i = 0; i < CAR_PART_SLOTS; i++)
            slot->leftSlots[i] = slot->rightSlots[i] = -1;
    }
    return *slot;
}

CarDrawData* FindCarDrawData(const Car& car)
{
    auto it = drawData.find(&car);
    return it == drawData.end() ? nullptr : it->second.get();
}

void FreeCarDraw(const Car& car)
{
    auto it = drawData.find(&car);
    if (it == drawData.end())
        return;
    ObjectModelFree(&it->second->rim);
    CarItemTableFree(it->second->items);
    drawData.erase(it);
}

void CarDrawDefinitionRead(Car& car, CarLooksRead& looks)
{
    CarDrawData& draw = CarDrawDataOf(car);
    CarDefinition& def = *looks.def;
    draw.colours = def.colours;
    draw.namedValues = def.namedValues;
    // A reload refreshes only the tables. draw.colour is a copy, so the colour in use stays as it
    // was even if its record changed.
    if (looks.reload)
        return;
    draw.partAnimIndex = looks.partAnimIndex;
    std::memcpy(draw.animSet, def.animSet, sizeof draw.animSet);
    std::memcpy(draw.drawColours, def.drawColours, sizeof draw.drawColours);
    draw.colourValue = looks.colourValue;
    // An index of -1 without a custom colour fails both tests and ends at the default, as does an
    // index past the table.
    if (looks.colourIndex == -1 && looks.customColour) {
        draw.colour = *looks.customColour;
        draw.colourIndex = -1;
    } else if (looks.colourIndex >= 0 &&
               looks.colourIndex < static_cast<int>(draw.colours.size())) {
        draw.colour = draw.colours[looks.colourIndex];
        draw.colourIndex = looks.colourIndex;
    } else {
        // With an empty table the index is still 0 but the record is a blank one, so colourIndex
        // alone does not prove that colours[0] exists.
        draw.colour = draw.colours.empty() ? CarColourRecord{} : draw.colours[0];
        draw.colourIndex = 0;
        AddMessage("Using default colour config", MSG_COLOUR_NORMAL);
    }
    CarSkinNameOf(draw.colour, draw.skinName, sizeof draw.skinName);
    std::memcpy(draw.wheelDrawBytes, def.wheelDrawBytes, 4);
    // The old rim and items are released before the new ones are moved in. The move takes them out
    // of the definition, so the caller can no longer rely on def.rimModel or def.items.
    ObjectModelFree(&draw.rim);
    draw.rim = std::move(def.rimModel);
    CarItemTableFree(draw.items);
    draw.items = std::move(def.items);
}

void CarDrawRemotePlaced(Car& car)
{
    CarDrawData& draw = CarDrawDataOf(car);
    MotionProfileInit(draw.smooth[0], float(car.Pos.x) * FX_TO_METRES, car.Vel.x);
    MotionProfileInit(draw.smooth[1], float(car.Pos.y) * FX_TO_METRES, car.Vel.y);
    // The height starts at the position plus BodyHeight, unlike x and y, which take the position
    // alone.
    MotionProfileInit(draw.smooth[2], float(car.Pos.z) * FX_TO_METRES + car.BodyHeight, car.Vel.z);
}

// Fills materials from the front in the order of the names, taking the first material that matches
// each. If only the second name is found, its index lands in materials[0], so a position does not
// tell which name matched.
void FindLightSet(CarLightSet& set, const ObjectModel& model, int index)
{
    const LightNames& names = LIGHT_NAMES[index];
    set.side = names.side;
    set.found = 0;
    for (int k = 0; k < 3; k++)
        set.colour[k] = names.colour[k];
    for (int16_t& m : set.materials)
        m = -1;
    int n = 0;
    for (const char* name : names.names) {
        if (!name)
            continue;
        for (size_t i = 0; i < model.materials.size() && n < 4; i++) {
            const char* stored = model.materials[i].name;
            // The first character is skipped, and the test for an empty name keeps stored + 1
            // inside the string.
            if (stored[0] && EqualNoCase(stored + 1, name)) {
                set.materials[n++] = static_cast<int16_t>(i);
                set.found = 1;
                break;
            }
        }
    }
}

void BuildCarLights(CarDrawData& draw, const ObjectModel& model)
{
    for (int i = 0; i < CAR_LIGHT_SETS; i++) {
        CarLightSet& set = draw.lights[i];
        FindLightSet(set, model, i);
        // Without tail-light materials the brake lights serve as tail lights.
        if (i == LIGHTS_TAIL && !set.found) {
            // The search runs into a temporary set, so the tail set keeps its own side and dimmer
            // colour and borrows only the material indices.
            CarLightSet brake;
            FindLightSet(brake, model, LIGHTS_BRAKE);
            int n = 0;
            for (int k = 0; k < 3; k++)
                if (brake.materials[k] >= 0)
                    set.materials[n++] = brake.materials[k];
            set.found = brake.found;
        }
        // Cleared first so that a rebuild leaves no stale name on a set that now has no materials.
        set.modelName[0] = 0;
        if (set.found)
            std::snprintf(set.modelName, sizeof set.modelName, "PRT%d", lightCounter++);
    }
}

void BuildCarBatches(CarDrawData& draw, const ObjectModel& model)
{
    draw.solid.clear();
    draw.alpha.clear();
    for (size_t i = 0; i < model.materials.size(); i++) {
        const ModelMaterial& m = model.materials[i];
        const bool alpha =
            m.texture < model.textures.size() && Transparent(model.textures[m.texture]);
        std::vector<int>& list = alpha ? draw.alpha : draw.solid;
        // Materials beyond the list's capacity are left out of the batch.
        if (list.size() < CAR_BATCH_MATERIALS)
            list.push_back(static_cast<int>(i));
    }
    // One number serves all three names of a car. Every call takes a new one, so building again
    // changes the names.
    const int n = batchCounter++;
    std::snprintf(draw.solidName, sizeof draw.solidName, "SOL%d", n);
    draw.alphaName[0] = 0;
    if (!draw.alpha.empty())
        std::snprintf(draw.alphaName, sizeof draw.alphaName, "ALP%d", n);
    std::snprintf(draw.shadowName, sizeof draw.shadowName, "S1_%d", n);
    draw.modelBuilt = 1;
}

bool CarColourForMaterial(const char* name, const CarColourRecord& colours, uint8_t out[4])
{
    // Testing the characters in order stops at the terminator, so names shorter than three
    // characters are rejected without reading past it.
    if (!name[0] || !name[1] || name[2] < '1' || name[2] > '4')
        return false;
    const uint8_t* c = colours.colours[name[2] - '1'];
    int num = 0;
    switch (Upper(name[1])) {
    case 'C':
    case 'M': num = 5; break;
    case 'D': num = 3; break;
    case 'E': num = 2; break;
    default: return false;
    }
    // Scales in fifths with integer division: a channel of 200 gives 200 for C or M, 120 for D and
    // 80 for E. The fourth byte is copied unscaled.
    for (int k = 0; k < 3; k++)
        out[k] = static_cast<uint8_t>(c[k] * num / 5);
    out[3] = c[3];
    return true;
}

void ApplyColourMaterials(CarItemTable& items, const CarColourRecord& colours)
{
    for (CarMaterial& m : items.Materials) {
        uint8_t c[4];
        // The colour is computed from the record, not from the material's present colour, so
        // applying it repeatedly does not darken it. Materials with other names keep theirs.
        if (CarColourForMaterial(m.Name, colours, c))
            std::memcpy(m.Colour, c, 4);
    }
}

std::string CarSkinTextureName(const char* carCode, const char* skin)
{
    std::string name = std::string(carCode) + "_" + skin;
    if (name.size() > 20)
        name.resize(20);
    return name;
}

void NumberPlateWindow(int plateSlot, int& u, int& v, int& width, int& height)
{
    const int slot = plateSlot < 0 ? 0 : plateSlot;
    u = 0;
    // Slots fill the page from v = 48 downwards: 0 gives 48, 1 gives 32, 2 gives 16, 3 gives 0,
    // and 4 is back at 48. Only the place within a page is returned, so slots 1 and 5 get the same
    // window.
    v = 48 - (slot % 4) * 16;
    width = 64;
    height = 16;
}

int CarSkinNeedsDownload(const SkinQuery& q, int& kind)
{
    kind = 1;
    if (!q.skin || !q.skin[0])
        return 1;
    if (q.currentSkin && EqualNoCase(q.skin, q.currentSkin))
        return 0;
    if (q.skinFileExists)
        return 0;
    const bool second = q.skinSetting == 2;
    char path[96];
    std::snprintf(path, sizeof path, "data\\%s\\%s_%s.dds", second ? "skins_y" : "skins_x",
                  q.carCode, q.skin);
    // Kind 2 or 3 remains set when the cached file exists, whatever the answer; a missing file
    // puts it back to 1.
    kind = second ? 3 : 2;
    if (!FileExists(path)) {
        kind = 1;
        return 1;
    }
    const uint32_t stamp = FileTimeMinutes(path);
    // The cached file is current if it is no older than the earlier of the two times. With
    // skinTime 1000 and startTime 1200 the limit is 1000, so a file stamped 1100 is kept.
    const uint32_t limit = q.skinTime < q.startTime ? q.skinTime : q.startTime;
    if (stamp >= limit)
        return 0;
    // An outdated cached file is replaced only if the host allows it, downloads are on and this is
    // not a dedicated host.
    return (q.sessionAllows && q.skinSetting != 0 && !q.dedicated) ? 1 : 0;
}

void CarDrawBodyAttached(Car& car, const ObjectModel* body, bool graphics)
{
    CarDrawData& draw = CarDrawDataOf(car);
    // The body is borrowed and must outlive its use here. Passing null clears the pointer but
    // leaves the slots, lights and batches of the previous body in place.
    draw.body = body;
    if (!body)
        return;
    SortPartSlots(draw, *body);
    if (graphics) {
        BuildCarLights(draw, *body);
        BuildCarBatches(draw, *body);
    }
    // Runs without graphics too, and needs the items and colour that CarDrawDefinitionRead stored.
    ApplyColourMaterials(draw.items, draw.colour);
}
