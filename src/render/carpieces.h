// The drawable pieces a car builds from its model: the body it takes from its vehicle object
// (animated parts), its eight light sets, the material lists of its three render batches,
// its colour materials, skin and number plate, and the wheel rim and item table of its
// definition.
//
// Only the data is built here; the render models, meshes and textures themselves are the
// renderer's. The renderer keeps each car's drawing data beside the car, looked up by the
// car, and fills the physics' car graphics table (physics/cargraphics.h) so that it hears
// when a car reads its definition, takes its body or goes. The physical side (hull, contact
// points, aerodynamic parts) is the physics' own (physics/carbody.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/motion.h"
#include "model/objectmodel.h"
#include "physics/car.h"
#include "physics/cardef.h"
#include "physics/carfile.h"
#include "physics/cargraphics.h"
#include "render/cardraw.h"
#include "render/humans.h"
#include "render/skins.h"
#include "render/wheeldraw.h"

struct Car;

inline constexpr int CAR_LIGHT_SETS = 8;
inline constexpr int CAR_BATCH_MATERIALS = 64;  // materials per batch list
inline constexpr int CAR_PART_SLOTS = 6;        // animated parts per side

// The eight light sets, in order.
enum CarLightSetIndex {
    LIGHTS_BRAKE,
    LIGHTS_HEAD,
    LIGHTS_TAIL,
    LIGHTS_INDICATOR_1,
    LIGHTS_INDICATOR_2,
    LIGHTS_REAR_FOG,
    LIGHTS_FRONT_FOG,
    LIGHTS_REVERSE,
};

struct CarLightSet {
    uint8_t side = 0;  // 0 both sides, 1 x < 0, 2 x > 0
    uint8_t found = 0;
    uint8_t colour[3] = {0, 0, 0};
    int16_t materials[4] = {-1, -1, -1, -1};  // body model materials of the set
    char modelName[16] = {};                  // "PRT%d", empty when no light model was made
};

// What the renderer keeps for drawing a car, beside it.
struct CarDrawData {
    const ObjectModel* body = nullptr;  // the vehicle object, shared, not owned
    ObjectModel rim;                    // the definition's wheel rim
    CarItemTable items = {};            // the rim's cross-section
    std::vector<CarColourRecord> colours;
    int32_t colourIndex = 0;      // -1 custom
    CarColourRecord colour = {};  // the colour record in use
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
    std::vector<int> solid, alpha;  // body materials of the solid and alpha batches
    char solidName[16] = {}, alphaName[16] = {}, shadowName[16] = {};
    int8_t leftSlots[CAR_PART_SLOTS], rightSlots[CAR_PART_SLOTS];  // body sub-objects, -1 none
    uint8_t modelBuilt = 0;
    uint8_t wheelModelsBuilt = 0;

    MotionProfile smooth[3] = {};  // drawn position of a remote car: x, y, z

    // Drawing state of the car drawing (render/cardraw).
    CarDrawState draw;

    // What the wheel drawing leaves per wheel (render/wheeldraw); the last slot is the spare.
    CarWheelDraw wheels[CAR_MAX_WHEELS + 1];

    // Part animations and the driver figure (render/carparts).
    Pose steerPose;         // the driver, posed by the steering animation
    AnimChannel steerAnim;  // the kept steering animation (keys across the lock)
    uint8_t steerLoaded = 0;
    Pose extraPoses[4];            // front passenger, rear left, rear right, rear middle
    float extraOffset[4][3] = {};  // body space, m
    uint8_t extraUsed[4] = {0, 0, 0, 0};
    int8_t extraVariant[4] = {-1, -1, -1, -1};

    // The driver's helmet skin (render/helmets).
    CarSkin helmet;
};

// Fills the physics' car graphics table with the functions below and the nearby-object
// lists of render/cardraw.h. Start-up calls it once; tests that look at drawing data too.
void InstallCarGraphics();
// Set while the race screen loads players' cars: no car counts as a remote car of a live
// multiplayer session meanwhile, so a car being built takes its skin as a local one would.
extern int CarsLoading;

// The car's draw data, made on first use; FindCarDrawData gives null for a car that has
// none. FreeCarDraw drops it (the car's destructor does through the table).
CarDrawData& CarDrawDataOf(const Car& car);
CarDrawData* FindCarDrawData(const Car& car);
void FreeCarDraw(const Car& car);

// Takes the drawing part of a definition the car has just read (all of it, or with a
// reload only the colour records and named values) and, unless reloading, the car's colour
// choice: colourIndex -1 takes the custom colour, an index beyond the records the first
// ("Using default colour config").
void CarDrawDefinitionRead(Car& car, CarLooksRead& looks);
// Attaches the body model: the animated parts from its sub-objects, with graphics the light
// sets and batch lists, and the colour materials. Nothing more without a body.
void CarDrawBodyAttached(Car& car, const ObjectModel* body, bool graphics);
// The drawn position of a remote car starts where its first state record put it.
void CarDrawRemotePlaced(Car& car);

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
    const char* skin;         // wanted skin name
    const char* currentSkin;  // the car's current skin
    const char* carCode;
    bool remoteMpCar;     // a remote car of a live multiplayer session
    bool skinFileExists;  // the skin is in the skin folders
    int skinSetting;      // 0 off, 1 download to skins_x, 2 to skins_y
    bool sessionAllows;   // the host allows skin downloads
    bool dedicated;
    uint32_t skinTime;   // the car's skin time value, minutes
    uint32_t startTime;  // the program's start-up time, minutes
};
// 1 download, 0 not; looks at the cache file "data\skins_x\<code>_<skin>.dds" (skins_y with
// setting 2). kind receives the request's resolution kind (1, or 2 / 3 for the folders).
int CarSkinNeedsDownload(const SkinQuery& q, int& kind);
