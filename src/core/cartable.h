// The twenty car models and the thirteen vehicle objects (body families) they are built on.
// A car's row number is significant: it is the bit of allowed-car masks, the order of the
// per-car entries of player profiles and the order of the start-up checks.
#pragma once

#include <cstdint>

struct ObjectModel;

inline constexpr int CAR_MODEL_COUNT = 20;
inline constexpr int VEHICLE_OBJECT_COUNT = 13;
inline constexpr int CAR_NAME_MAX = 16;  // display-name characters

// Gearbox kinds of the car table.
enum GearboxKind : uint8_t {
    GEARBOX_NONE = 0,  // unknown car
    GEARBOX_H_PATTERN = 1,
    GEARBOX_MOTORBIKE = 2,
    GEARBOX_SEQUENTIAL = 3,
    GEARBOX_SEQUENTIAL_CUT = 4,  // sequential with ignition cut
    GEARBOX_PADDLE = 5,
};

struct CarModelRow {
    const char* name;       // display name, upper case, at most CAR_NAME_MAX characters
    const char* code;       // three-letter code used in file names, packets and settings
    uint8_t gearboxKind;    // GearboxKind
    uint8_t aiRallycross;   // 1: AI drivers may drive it on rallycross tracks
    uint8_t vehicleObject;  // index into VehicleObjectTable
};

struct VehicleObject {
    const char* code;    // two letters; the model file is "data\veh\<code>.vob"
    ObjectModel* model;  // filled by start-up, null while not loaded
};

extern const CarModelRow CarModelTable[CAR_MODEL_COUNT];
extern VehicleObject VehicleObjectTable[VEHICLE_OBJECT_COUNT];

// Index 0..19 of the display name or code, compared without regard to case; -1 when unknown.
int CarIndexByName(const char* name);
int CarIndexByCode(const char* code);
// The code of the display name; null when unknown.
const char* CarCodeByName(const char* name);
// The gearbox kind of the display name; 0 when unknown.
int CarGearboxKind(const char* name);
// 1 when AI drivers may drive the car on rallycross tracks; 0 otherwise or when unknown.
int CarAiRallycross(const char* name);
// The driver-option label of a gearbox kind ("H-pattern gearbox", ...); "" for others.
const char* GearboxKindLabel(int kind);

// The loaded model of a vehicle-object code, compared exactly (case matters); null when the
// code is unknown or its model is not loaded.
ObjectModel* VehicleObjectByCode(const char* code);
// Stores the loaded model of entry index (null when freed); false for an index out of range.
bool SetVehicleObject(int index, ObjectModel* model);
