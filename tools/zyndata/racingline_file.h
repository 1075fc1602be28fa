// Racing line files ("ZYNKNW", data/knw/<track code>_<car code>.knw; field map in
// RACINGLINE.md): the writer, the line maker (a minimum-curvature line inside the path
// limits, split into chained curves, with the car's speed plan for lap time and fuel) and the
// lines of the default data folder, one per venue, configuration, direction and car.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/cartable.h"
#include "model/objectmodel.h"
#include "race/racingline.h"

struct Car;
struct Path;
struct World;

// Writes the header and curves (version as given, for tests of the reader's refusals); the
// node count is written as given.
bool WriteRacingLineFile(const char* path, const AiLineHeader& header, int nodeCount,
                         const std::vector<PathCurve>& curves, std::string* error,
                         int version = AI_LINE_VERSION);

// Lateral offsets (m, right positive) of the line of least curvature whose points keep
// clearance metres from each smoothed limit (the centre where the road is narrower).
std::vector<float> MinimumCurvatureOffsets(const Path& path, float clearance, int sweeps = 40000);
// Chained curves along the offsets, each ending with the offset and the line's heading at its
// end node and each as long as the driver's build of it (for a car of halfWidth metres) stays
// within tolerance metres of the offsets at every node it spans, up to longest nodes; at most
// AI_LINE_MAX_CURVES - 16 of them (longer and looser where the path needs more). The last
// curve closes the ring, or ends at the last node of an open path.
std::vector<PathCurve> CurvesFromOffsets(const Path& path, const std::vector<float>& offsets,
                                         float halfWidth, int longest = 8, float tolerance = 0.05f);

// The line of the car over the path: curves, the header (wings and final drive of the car's
// setup, top speed, lap time and fuel per lap from a full speed plan) and the built nodes in
// line. False with the reason when no clearance gives a line that stays on the road. The
// cache keeps the offsets of one path by clearance (tenths of a metre) between cars.
using RacingLineCache = std::map<int, std::vector<float>>;
bool MakeRacingLine(const Path& path, Car& car, AiPath& line, std::string* error,
                    RacingLineCache* cache = nullptr);

// The car's line over the loaded world's selected path, written where the AI looks for it
// (data/knw under the current folder, made when missing) for the world's venue,
// configuration and direction; its header in header when asked. False with the reason.
bool WriteWorldLine(const World& world, Car& car, AiLineHeader* header, std::string* error);

struct RacingLineStats {
    int Files = 0;
    long Bytes = 0;
    double Seconds = 0.0;
};

// The cars' bodies (data/veh/*.vob, from the current folder) for the lifetime of the record,
// loaded as the program loads them: the wings are model parts of the body, and a car read
// without it is planned without their downforce and drag. A body missing from the folder
// leaves its cars as they read.
struct LoadedBodies {
    ObjectModel models[VEHICLE_OBJECT_COUNT];
    bool loaded[VEHICLE_OBJECT_COUNT] = {};
    LoadedBodies();
    ~LoadedBodies();
    LoadedBodies(const LoadedBodies&) = delete;
    LoadedBodies& operator=(const LoadedBodies&) = delete;
};

// Writes the lines of one venue (table index, -1 all) and one car (table index, -1 all) into
// <folder>/knw. The worlds and cars are read from the folder, which must be named "data" and
// hold them already; the current folder is its parent meanwhile and is restored after.
bool WriteRacingLines(const char* folder, int venue, int car, RacingLineStats* stats,
                      std::string* error);
