// Car definition files: "data\veh\<code>.veh", the stored form of a car model (flags, class,
// gearbox, engine, named setups, colours, positions, dashboard, wheels, axle definitions,
// the wheel rim model, the rim's item table and the aerodynamic elements).
//
// The file is a plain data file: magic "ZYNVEH", version 252, then the fields in the order
// of CarDefinition below. The full field map is written out next to the writer in
// tools/zyndata/CARFILE.md. Reading goes in two steps: ReadCarDefinitionRecord parses and
// checks the stream into a CarDefinition; the car reader copies it into a Car.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/matrix3.h"
#include "model/objectmodel.h"
#include "physics/cardef.h"
#include "physics/engine.h"
#include "physics/setup.h"
#include "physics/wheel.h"

struct DataFile;

inline constexpr char CAR_FILE_MAGIC[] = "ZYNVEH";
inline constexpr int CAR_FILE_VERSION = 252;  // the first and newest version
inline constexpr int CAR_FILE_MAX_SETUPS = 32;
inline constexpr int CAR_FILE_MAX_COLOURS = 32;
inline constexpr int CAR_FILE_MAX_NAMED_VALUES = 16;
inline constexpr int CAR_FILE_MAX_WHEELS = 5;
inline constexpr int CAR_DASH_BLOCK = 144;
inline constexpr int CAR_GEAR_POSITIONS_MAX = 9;  // reverse, neutral and seven forward gears

// A car colour record (48 bytes): the skin name and eight colours (red, green, blue, a fourth
// byte); colour channels are kept within 10..160 when read.
struct CarColourRecord {
    char skin[16];
    uint8_t colours[8][4];
};

struct CarNamedValue {
    char name[12];
    int32_t value;
};

// Meaning of the eight definition bytes after the short name.
enum CarDefByte {
    DEF_REAR_WING_BASE = 0,  // degrees added to the setup's rear wing byte
    DEF_FRONT_WING_BASE = 1,
    DEF_REAR_WING_MIN = 2,  // range of the setup's rear wing byte
    DEF_REAR_WING_MAX = 3,
    DEF_FRONT_WING_MIN = 4,
    DEF_FRONT_WING_MAX = 5,
    DEF_HAS_ABS = 6,  // 1: anti-lock brakes fitted
    DEF_RESERVED = 7,
};

// Everything a definition file holds, in file order.
struct CarDefinition {
    uint32_t carFlags = 0;
    uint32_t carFlags2 = 0;          // stored only when carFlags bit 31 is set
    int32_t classIndex = 1;          // 0..11
    int32_t gearboxKind = 1;         // 1..5
    uint8_t driveLayout = 3;         // bit 0 rear axle driven, bit 1 front axle
    EngineRecord engine;             // the physics fields of the engine block
    std::vector<NamedSetup> setups;  // at least one; the first gives the setup ranges
    std::vector<CarColourRecord> colours;
    std::vector<CarNamedValue> namedValues;
    Vec3 driverPos = {0.0f, 1.5f, 0.0f};
    Vec3 seatPos = {0.0f, 0.0f, 0.0f};
    Vec3 secondSeatPos = {0.0f, 0.0f, 0.0f};  // stored only with carFlags 0x400
    Vec3 enginePos = {0.0f, -1.5f, 0.0f};     // centre of the engine block
    Vec3 tankPos = {0.0f, 0.0f, 0.0f};
    float bodyHeight = 0.0f;  // m, body offset of the placement
    Vec3 spareWheelPos = {0.0f, -2.0f, 0.0f};
    Vec3 extraMassPos = {0.0f, 0.0f, 0.0f};
    float extraMass = 0.0f;              // kg
    float steerWheelAngle = 0.7853982f;  // rad, steering-wheel turn at full lock
    float wheelbaseExt = 0.0f;           // stored only with carFlags 0x4000
    float fuelCapacity = 0.0f;           // litres, stored only with carFlags 0x80000
    float clutchHoldTime = 0.2f, upShiftTime = 0.2f, blipTime = 0.2f;  // s
    uint32_t assistFlags = 0;
    uint8_t dashKind = 0;
    uint8_t dashBytes[2] = {0, 0};
    std::vector<uint8_t> dashBlock;  // at most 144 bytes
    char shortName[4] = {};
    uint8_t defBytes[8] = {};  // CarDefByte
    // --- Not read on a reload ---
    int32_t gearCount = 7;  // gear positions, reverse and neutral counted
    float reverseRatio = 3.0f;
    char animSet[8] = {};             // animation set of the driver's part animations
    uint8_t drawColours[8][32] = {};  // drawing colour records: red, green, blue first
    char vehicleCode[4] = {};
    std::vector<CarPartPoint> partPoints;
    std::vector<CarPartLink> partLinks;
    std::vector<Vec3> wheelPos;                // body frame, m
    WheelDef axleDefs[2] = {};                 // rear, front
    uint8_t wheelDrawBytes[4] = {2, 0, 0, 0};  // the first: rim model number 2..22
    ObjectModel rimModel;
    CarItemTable items = {};
    float aero[4][3] = {};  // per element: lift factor, drag factor, base drag
};

// Parses a definition stream (after the data-file header). With reload the parse stops after
// the eight definition bytes. Every count is checked against its limit and the data left,
// every float must be finite, the class must be 0..11 and the gearbox kind 1..5; a
// definition without a setup, with a dashboard block over 144 bytes, more than five wheels
// or a vehicle code outside the vehicle-object table is refused. False with the reason.
bool ReadCarDefinitionRecord(CarDefinition& def, DataFile& f, int version, bool reload,
                             std::string* error);

// The whole file. Refuses a wrong magic, a version other than 252 and everything the record
// parser refuses; the message carries the path.
bool LoadCarDefinitionFile(CarDefinition& def, const char* path, std::string* error);

// The 48-byte colour record as stored: the channels read are kept within 10..160.
void ReadCarColourRecord(CarColourRecord& c, DataFile& f);
