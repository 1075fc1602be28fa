// A car's own look on the body model it shares with every car built on the same body: the
// parts drawn in colour materials take the car's colours, the skinned textures carry the car's
// skin, and the driver's helmet skin is opened. Called just before the car's render models are
// built from the body, which bake the part colours and bound materials into their vertices.
#pragma once

#include <cstddef>

struct Car;
struct CarColourRecord;
struct CarDrawData;
struct CarSkin;
struct Material;
struct ObjectModel;
struct RenderModel;
struct TextureRecord;

// Every part of the body (and of its sub-objects) whose surface's material is a colour
// material (CarColourForMaterial) takes that colour as its part colour; others keep theirs.
// Gives the number of parts coloured.
int ApplyBodyColourMaterials(ObjectModel& body, const CarColourRecord& colours);

// The car's skin name from its colour record: the record's skin when it is a plain name, else
// "DEFAULT". size is that of out (at least 2).
void CarSkinNameOf(const CarColourRecord& colours, char* out, size_t size);

// The helmet skin name of the car's driver in the current race, "DEFAULT" without one.
const char* CarHelmetName(const Car& car);

// Colours the body, names its skinned textures after the car's skin (draw.skinName, made
// from the colour record when empty), binds the body's materials car-like and opens the
// driver's helmet skin into draw.helmet. Gives the skin's source (TEXSRC_).
int OpenCarLook(Car& car, CarDrawData& draw, ObjectModel& body);

// The texture of the car's helmet skin (draw.helmet), null when none is open.
TextureRecord* CarHelmetTexture(const CarDrawData& draw);
// The same of any opened helmet skin.
TextureRecord* HelmetSkinTexture(const CarSkin& skin);

// The helmet's parts drawn with the default helmet texture, switched to the texture in the
// helmet slot for one draw: Begin points every such part at a material like its own with the
// slot's texture and keeps what it replaced; End puts the kept materials back.
struct HelmetSwap {
    RenderModel* model = nullptr;
    int count = 0;
    int parts[16] = {};
    Material* kept[16] = {};
};
void BeginHelmetSwap(HelmetSwap& swap, RenderModel* helmet, TextureRecord* slot);
void EndHelmetSwap(HelmetSwap& swap);
