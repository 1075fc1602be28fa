// The AI racing line: the line file of one car on one track configuration and direction
// (magic ZYNKNW, version 5, data/knw/<track code>_<car code>.knw), the per-node records built
// from its curves over the path ring, and the ribbon that shows the line over the road.
// The speed plan over the records is in race/speedplan.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "track/ailine.h"
#include "track/curves.h"

struct Car;
struct CarSetup;
struct DataFile;
struct Path;
struct PathNode;

inline constexpr const char* AI_LINE_MAGIC = "ZYNKNW";
inline constexpr int AI_LINE_VERSION = 5;
// The file is read whole: its header and at most 32767 curve records of 24 bytes fit in this.
inline constexpr uint64_t AI_LINE_FILE_MAX_BYTES = uint64_t(1) << 20;
// The driver remembers the curve it is in as one byte.
inline constexpr int AI_LINE_MAX_CURVES = 256;
inline constexpr int AI_LINE_CURVE_BYTES = 24;
// Header fields after the data-file frame, then node count and curve count.
inline constexpr int AI_LINE_HEADER_BYTES = 28;

// The car figures the line was made with.
struct AiLineHeader {
    uint8_t RearWing = 0, FrontWing = 0;  // degrees, as the setup's wing bytes
    uint8_t Spare[2] = {0, 0};
    uint16_t FinalDrive = 0;  // setup ratio word: 0.5 + 7 x word / 65535
    uint16_t SpareWord = 0;
    float FuelPerLap = 0.0f;  // litres
    float TopSpeed = 0.0f;    // m/s
    float LapTime = 0.0f;     // s
    float Tank = 0.0f;        // litres; the car's capacity once prepared
};

struct AiPath {
    Car* LineCar = nullptr;  // not owned, except by the holder that calls FreeHeldCar
    float MaxDecel = 0.0f;   // m/s^2 of full braking
    // Downforce per unit speed^2 per unit axle mass, and each axle's roll stiffness
    // (2 x anti-roll + spring, N/m).
    float RearLift = 0.0f, FrontLift = 0.0f;
    float RearRoll = 0.0f, FrontRoll = 0.0f;
    // m/s^2 of vertical acceleration an axle's springs take before running out of travel,
    // less gravity; at least 1.
    float RearTravel = 1.0f, FrontTravel = 1.0f;
    AiLineHeader Header;
    std::vector<AiLineNode> Nodes;  // one per path node
    std::vector<PathCurve> Curves;
};

// "data/knw/<track code>_<car code>.knw"; false (no name) when either code is not a plain run
// of 1..7 letters and digits.
bool AiPathFileName(std::string& out, const char* trackCode, const char* carCode);
// The track code of a venue code, 1-based configuration and direction: "BL1", "BL2R".
// False for a venue code that is not two letters or digits or a configuration outside 1..99.
bool AiTrackCode(std::string& out, const char* venueCode, int config, int reversed);
// The file of the loaded world's configuration for a car's display name, and the car's code.
// An unknown name prints "Could not open file :" with the name in the error colour; false
// then and without a loaded world.
bool AiPathCarName(std::string& path, std::string& code, const char* carName);

enum AiLineRead {
    AI_LINE_LOADED = 0,
    AI_LINE_OLD = 1,          // version 4 or lower: nothing loaded, nothing said
    AI_LINE_NO_FILE = 2,      // missing, foreign or newer (the data-file messages)
    AI_LINE_WRONG_NODES = 3,  // "Wrong number of nodes"
    AI_LINE_BAD = 4,          // short, a bad count, index or float
};
// Reads the body after the frame into the path's header and curves for a path of nodeCount
// nodes. Every count, node index and float is checked before anything is kept; on failure the
// path is emptied and *error says why.
AiLineRead AiPathReadBody(AiPath& path, DataFile& file, int nodeCount, const char** error);
// Opens and reads the file; failures go to the message list in the error colour, except a
// file of an older version. True when loaded.
bool AiPathLoad(AiPath& path, const char* file, int nodeCount, AiLineRead* result = nullptr);

// Frees both arrays and zeroes the record (the car pointer too).
void AiPathFree(AiPath& path);
inline void AiPathRelease(AiPath& path)
{
    AiPathFree(path);
}
// Deletes the car the path holds and clears the pointer, for a holder that made the car itself.
void FreeHeldCar(AiPath& path);
// n zeroed node records.
void AiPathAllocNodes(AiPath& path, int n);

// The record at a curve's end node: the line's heading there (the curve's ValueA turned from
// the node's direction) and its offset, ValueB kept at least halfWidth + 1 m inside the node's
// smoothed limits (the curve's ValueB too).
void AiCurveEnd(PathCurve& c, const PathNode& node, float halfWidth, AiLineNode& rec);
// Builds the node records from the curves over the path for a car of halfWidth metres. False
// when the line leaves the road after clamping (the file must be made again).
bool AiPathBuild(AiPath& path, const Path& track, float halfWidth);
// Points, surface probes and geometry of nodes first..last (wrapping); false when a node's
// offset leaves less than halfWidth + 0.9 m to a smoothed limit.
bool AiPathNodes(AiPath& path, const Path& track, int first, int last, float halfWidth);
// Direction, normal, curvature, slope, bank, spacing and surface values of nodes first..last
// from their points and the cross-road vectors AiPathNodes stored in Normal.
void AiPathNodeGeometry(AiPath& path, bool closed, float halfWidth, int first, int last);

// The setup's rear wing, front wing and final drive word from the line, and whether they match.
void AiPathSetupInto(const AiPath& path, CarSetup& setup);
bool AiPathMatches(const AiPath& path, const CarSetup& setup);

// What the session's fuel load depends on.
struct FuelPlanInput {
    bool TimingPath = false;  // the world has a timing path
    bool Qualifying = false;
    bool ClosedRoute = true;
    int LapCode = 0;  // 0 practice; else the race length code
    int Laps = 0;     // laps of a laps race
    int Hours = 0;    // hours of an hours race, else 0
    bool PitBoxes = false;
    bool PitStopRequired = false;  // the host's required pit stop flag
};
// Percent of the tank to start with and the number of stints (*stints, 1 or more). Without a
// timing path 0; practice 50; a zero or broken lap time, tank or fuel figure never divides.
int FuelLoadPercentFor(const AiPath& path, const FuelPlanInput& in, int* stints);
// The same for the running session and loaded world.
int FuelLoadPercent(const AiPath& path, bool qualifying, int* stints);

// Blends node a to b at f: floats up to BankFactor and the offset and speed linearly, levels
// and point as rounded blends, direction and normal renormalised, the rest 0. With curved the
// point moves onto the circle through both nodes when they bend the same way.
void AiNodeLerp(AiLineNode& out, const AiLineNode& a, const AiLineNode& b, float f, bool curved);

// The ribbon's colour (ARGB, alpha 0x60): red through yellow by braking share, green through
// yellow by throttle share, yellow elsewhere.
uint32_t RacingLineColour(const AiLineNode& node);
struct RibbonVertex {
    float X, Y, Z;  // metres
    uint32_t Colour;
};
// The ribbon of nodes first..last (wrapping on a closed ring) as a quad strip: two vertices
// 0.25 m either side of the line per section, with extra sections where the line bends.
void RacingLineRibbon(const AiPath& path, int first, int last, bool closed,
                      std::vector<RibbonVertex>& out);
