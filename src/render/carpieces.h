// The drawable pieces a car builds from its model: the body it takes from its vehicle object
// (physics hull, aerodynamic and animated parts), its eight light sets, the material lists
// of its three render batches, its colour materials, skin and number plate, and the wheel
// rim and item table of its definition.
//
// Only the data is built here; the render models, meshes and textures themselves are the
// renderer's. The physical side (hull, contact points, aerodynamic parts) is built whether
// graphics are on or not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/motion.h"
#include "physics/cardef.h"
#include "physics/carfile.h"
#include "render/objectmodel.h"

struct Car;

inline constexpr int CAR_LIGHT_SETS = 8;
inline constexpr int CAR_BATCH_MATERIALS = 64;  // materials per batch list
inline constexpr int CAR_PART_SLOTS = 6;        // animated parts per side

// The eight light sets, in order.
enum CarLightSetIndex {
    LIGHTS_BRAKE, LIGHTS_HEAD, LIGHTS_TAIL, LIGHTS_INDICATOR_1, LIGHTS_INDICATOR_2,
    LIGHTS_REAR_FOG, LIGHTS_FRONT_FOG, LIGHTS_REVERSE,
};

struct CarLightSet {
    uint8_t side = 0;          // 0 both sides, 1 x < 0, 2 x > 0
    uint8_t found = 0;
    uint8_t colour[3] = {0, 0, 0};
    int16_t materials[4] = {-1, -1, -1, -1};  // body model materials of the set
    char modelName[16] = {};   // "PRT%d", empty when no light model was made
};

// What a car keeps for drawing. Owned by the car (Car::Draw).
struct CarDrawData {
    const ObjectModel* body = nullptr;  // the vehicle object, shared, not owned
    ObjectModel rim;                    // the definition's wheel rim
    CarItemTable items = {};            // the rim's cross-section
    std::vector<CarColourRecord> colours;
    int32_t colourIndex = 0;            // -1 custom
    CarColourRecord colour = {};        // the colour record in use
    uint32_t colourValue = 0;
    std::vector<CarNamedValue> namedValues;
    char animSet[8] = {};
    uint8_t drawColours[8][32] = {};
    uint8_t wheelDrawBytes[4] = {2, 0, 0, 0};
    int32_t partAnimIndex = -1;

    char skinName[17] = {};
    int32_t skinValue = 0;
    int32_t plateSlot = -1;

    CarLightSet lights[CAR_LIGHT_SETS];
    std::vector<int> solid, alpha;      // body materials of the solid and alpha batches
    char solidName[16] = {}, alphaName[16] = {}, shadowName[16] = {};
    int8_t leftSlots[CAR_PART_SLOTS], rightSlots[CAR_PART_SLOTS];  // body sub-objects, -1 none
    uint8_t modelBuilt = 0;
    uint8_t wheelModelsBuilt = 0;

    uint32_t seen = 0;                  // drawn since the last state record (multiplayer)
    MotionProfile smooth[3] = {};       // drawn position of a remote car: x, y, z
};

// The car's draw data, made on first use.
CarDrawData& CarDrawDataOf(Car& car);
void FreeCarDraw(Car& car);

// Attaches the body model and builds the car's pieces: the aerodynamic and animated parts
// from the model's marker sub-objects, the physics hull from its lowest level of detail
// (its contact points kept as the undamaged shape), and, with graphics, the light sets and
// batch lists. A model the hull cannot be made from leaves the old hull and logs why.
// Returns the hull message (": OK" or the refusal).
const char* CarModelSetup(Car& car, const ObjectModel* body, bool graphics);

// The option layers of the car's setup: the body (layer 0) and the selected option's layer.
uint32_t CarLayerMask(const Car& car);

// Light sets: looks the set's names up among the model's materials (case-insensitive, from
// the material name's second character).
void FindLightSet(CarLightSet& set, const ObjectModel& model, int index);
void BuildCarLights(CarDrawData& draw, const ObjectModel& model);

// The solid and alpha material lists (a material whose texture name ends in "ALPHA",
// "ALP15" or "ALP24" is transparent) and the batch names, from one counter shared by all
// cars.
void BuildCarBatches(CarDrawData& draw, const ObjectModel& model);

// The car colour a material name takes: second character C or M the colour itself, D three
// fifths, E two fifths of colour slot 1..4 (third character). False for other names.
bool CarColourForMaterial(const char* name, const CarColourRecord& colours, uint8_t out[4]);
// Applies the colour record to the item table's materials.
void ApplyColourMaterials(CarItemTable& items, const CarColourRecord& colours);

// Texture name of a skinned material: the car code, "_" and the skin name, at most 20
// characters.
std::string CarSkinTextureName(const char* carCode, const char* skin);
// Number-plate texture window of a plate slot: four plates share a texture page.
void NumberPlateWindow(int plateSlot, int& u, int& v, int& width, int& height);

// Whether a car's skin must be downloaded.
struct SkinQuery {
    const char* skin;          // wanted skin name
    const char* currentSkin;   // the car's current skin
    const char* carCode;
    bool remoteMpCar;          // a remote car of a live multiplayer session
    bool skinFileExists;       // the skin is in the skin folders
    int skinSetting;           // 0 off, 1 download to skins_x, 2 to skins_y
    bool sessionAllows;        // the host allows skin downloads
    bool dedicated;
    uint32_t skinTime;         // the car's skin time value, minutes
    uint32_t startTime;        // the program's start-up time, minutes
};
// 1 download, 0 not; looks at the cache file "data\skins_x\<code>_<skin>.dds" (skins_y with
// setting 2). kind receives the request's resolution kind (1, or 2 / 3 for the folders).
int CarSkinNeedsDownload(const SkinQuery& q, int& kind);
