// The car setup record: everything a driver can adjust on a car. Its 120-byte little-endian
// form (SetupToBytes) is also what replay headers and the car description sent to peers
// carry, so the field order and widths below are a wire format.
//
// Setup files ("KDSETT", version 251) store the fields one by one in their own order; older
// files are converted on reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct DataFile;

constexpr int SETUP_BYTES = 120;
constexpr int SETUP_FILE_VERSION = 251;
constexpr int SETUP_INNER_VERSION = 2;

// Flag bits of CarSetup::flags.
constexpr uint8_t SETUP_SYMMETRIC = 0x01;  // both wheels of an axle take the left values
constexpr uint8_t SETUP_TC = 0x02;         // traction control selected
constexpr uint8_t SETUP_ABS = 0x04;        // anti-lock brakes on
constexpr uint8_t SETUP_CURRENT = 0x80;    // read or converted by this version

// One axle block, 40 bytes. Block 0 is the rear axle, block 1 the front.
struct AxleSetup {
    float rideHeight;  // m; any sign
    float spring;      // N/m
    float bump;        // N s/m
    float rebound;     // N s/m
    float antiRoll;    // N/m
    float sixth;       // kept in the wire form; written as 0 in files
    uint8_t toe;       // 9 = straight, 0.1 degree steps, 0..18
    uint8_t caster;    // tenths of a degree, 0..240
    uint8_t tyreType;  // 0..7: row of the tyre type and grip tables
    uint8_t reserved27;
    uint8_t camberLeft;  // 45 = upright, 0.1 degree steps, 0..90
    uint8_t camberRight;
    uint8_t reserved30;
    uint8_t diffPreload;    // units of 5 N m, 0..80
    uint8_t diffType;       // 0 open, 1 locked, 2 viscous, 3 clutch pack
    uint8_t viscous;        // N m s/rad, 1..20
    uint8_t powerLock;      // percent, 10..80
    uint8_t coastLock;      // percent, 10..80
    uint16_t pressureLeft;  // kPa gauge
    uint16_t pressureRight;
};

struct CarSetup {
    uint8_t flags;                 // SETUP_ bits
    uint8_t setting1;              // kept as read
    uint8_t ballastPos;            // percent of the way from the rear axle to the front, 0..100
    uint8_t setting3;              // 0..6
    float brakeTorque;             // N m, >= 0
    uint8_t rearWing;              // degrees added to the car's base angle, 0..30
    uint8_t frontWing;             // 0..30
    uint8_t addedMass;             // kg, 0..200
    uint8_t intakeRestriction;     // percent, 0..50
    uint8_t steerLock;             // degrees, 9..45
    uint8_t parallelSteer;         // percent, 0..100
    uint8_t brakeBalance;          // percent on the front axle, 5..95
    uint8_t engineBrakeReduction;  // percent, 0..100
    uint8_t centreDiffType;        // 0..1 (1 viscous)
    uint8_t centreViscous;         // N m s/rad, 1..20
    uint8_t reserved18;
    uint8_t frontSplit;   // percent of the torque to the front, 5..95
    uint16_t gears[7];    // ratio words, first to seventh gear
    uint16_t finalDrive;  // ratio word
    uint8_t passengers;   // two bits per seat: front, rear left, rear middle, rear right
    uint8_t optionIndex;  // into the car definition's option names, 0..16
    uint8_t tcSlip;       // traction control allowed slip, tenths of a percent, 20..100
    uint8_t tcMinSpeed;   // traction control minimum speed, m/s, 5..20
    AxleSetup axles[2];   // rear, front
};

static_assert(sizeof(AxleSetup) == 40, "axle block is 40 bytes");
static_assert(sizeof(CarSetup) == SETUP_BYTES, "setup record is 120 bytes");
static_assert(offsetof(CarSetup, brakeTorque) == 4 && offsetof(CarSetup, gears) == 20 &&
                  offsetof(CarSetup, finalDrive) == 34 && offsetof(CarSetup, passengers) == 36 &&
                  offsetof(CarSetup, axles) == 40,
              "setup record layout");

// A named setup of a car definition: a 16-byte name (at most 15 characters) and the record.
struct NamedSetup {
    char name[16];
    CarSetup setup;
};

// The 120-byte form, little-endian in the field order above.
void SetupToBytes(const CarSetup& s, uint8_t out[SETUP_BYTES]);
void SetupFromBytes(CarSetup& s, const uint8_t in[SETUP_BYTES]);

// Brings every field into its legal range; NaN or infinite floats become 0. With the
// symmetric flag the right-hand values take the left ones.
void SetupValidate(CarSetup& s);
void SetupCopyAxleSides(CarSetup& s);

// Clamps the fields that index tables (tyre types, option index). A setup that is not
// otherwise validated (one locked by the host) must still pass through this before use.
void SetupValidateIndices(CarSetup& s);
// The axle's tyre type as a safe index 0..7.
int SetupTyreType(const AxleSetup& a);

bool SetupDiffers(const CarSetup& a, const CarSetup& b);
int SetupCountTyreType67(const CarSetup& s);

// The body of a setup file (after the data-file header) and the named form of car
// definitions. The readers return false on a refused inner version or truncated data.
void SetupWriteBody(const CarSetup& s, DataFile& f);
bool SetupReadBody(CarSetup& s, DataFile& f, int version);
bool SetupReadNamed(NamedSetup& entry, DataFile& f, int version);

// Whole files. SetupLoad refuses versions of 247 and below with
// "Could not load file : ^L<path>"; other failures carry the data-file messages. False on
// failure, with the message and the path in *error when asked for; the caller shows it.
bool SetupSave(const CarSetup& s, const char* path, std::string* error = nullptr);
bool SetupLoad(CarSetup& s, const char* path, std::string* error = nullptr);

// "data\setups\<car>_<name>.set"; false (and no path) when either name is not a plain file
// name (IsPlainFileName).
bool SetupFilePath(const char* shortName, const char* setupName, std::string& path);
