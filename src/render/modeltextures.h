// Binding object-model materials to device materials before a model is built: special names
// reach the shared materials (number plates, sky, environment, named targets), a car's own
// textures load as skins, everything else loads by name as a picture. Loading a skin not yet
// in memory first purges skins nobody uses once too many are loaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Material;
struct ObjectModel;
struct TextureRecord;

enum : int {
    MODEL_BIND_WORLD = 0,     // prelit pictures, no reflection
    MODEL_BIND_PLAIN = 1,     // lit models
    MODEL_BIND_CAR_LIKE = 2,  // skinned, reflection allowed
};

// Material flags the binding sets.
enum : uint8_t {
    MODEL_MATERIAL_MATT = 0x01,
    MODEL_MATERIAL_SHINY = 0x40,    // not matt, bound in mode 1 or 2
    MODEL_MATERIAL_CAR_OWN = 0x80,  // the texture is the car's own (a skin)
};

// The most skins kept loaded (the length of the skin list).
constexpr int SKIN_LIMIT_MAX = 68;
constexpr uint16_t SKIN_IN_USE = 0xFFFF;

struct SkinListEntry {
    std::string name;
    uint16_t key;  // age order; SKIN_IN_USE for skins a car shows
};

// What the shared textures, the world and the car look provide; an empty entry gives the
// fallback named beside it. Filled at start-up by the code that owns each.
struct ModelBindingServices {
    Material* (*whitePlain)() = nullptr;   // else the default material
    Material* (*whiteAlpha)() = nullptr;   // else the default material
    Material* (*environment)() = nullptr;  // else the default material
    Material* (*worldSky)() = nullptr;     // the loaded world's sky material, null for none
    Material* (*worldEnvironment)() = nullptr;
    // The plate page's material (alphaTest: its alpha-tested one); null when no such page.
    Material* (*plate)(int page, int alphaTest) = nullptr;
    // A material the shared textures know by this name (plates aside), else null.
    Material* (*named)(const char* name) = nullptr;
    // Enters a reflective material in the sky-material list.
    void (*addSkyMaterial)(Material* material) = nullptr;
    void (*textureError)(const char* name) = nullptr;
    // Skins in purge order: unused ones oldest first, then those in use.
    std::vector<SkinListEntry> (*listSkins)() = nullptr;
    // The skin source of the car being set up: TEXSRC_LOCAL_SKINS or a downloaded one.
    int skinSource = 1;
    int compressedSkins = 0;  // the configuration's compressed-skins setting
    int players = 0;          // in the race record; 0 without one
};
extern ModelBindingServices ModelBinding;

// The car look's find-only switch: lookups use only materials already made and raise the
// missing flag instead of loading.
extern int ModelFindOnly;
extern int ModelMaterialMissing;

// Binds the materials the model's triangles of any built LOD and of the layers use: mode
// world when worldObject, car-like when carLike, else plain. Gives the number of materials
// bound.
int ObjectModelPrepare(ObjectModel& model, int worldObject, int carLike, int plateIndex,
                       uint32_t layerMask);
// The lookup; without graphics the no-graphics marker. environment may be null.
Material* GetModelMaterial(const char* textureName, int mode, int reflective, int plateIndex,
                           uint8_t* environment);
// The loaded world's sky texture, else the texture of the black plain material (none here).
TextureRecord* SkyTexture();
Material* DefaultModelMaterial(int mode, int reflective);
// min(8 + 2 x players, 68).
int SkinLimit(int players);
// Removes the first skins of the list until one more fits; gives the number removed.
int PurgeSkins(int players);
// Installs ObjectModelPrepare as the builders' binder.
void InstallModelBinding();
