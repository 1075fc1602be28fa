// Files of the venues in the data folder: the map path files ("ZYNPTH", data/smx/<code><n>.pth)
// the world files and the lighting files.
#pragma once

#include <string>
#include <vector>

#include "screens/trackmap.h"

struct VenueWorld;

inline constexpr const char* TRACK_MAP_MAGIC = "ZYNPTH";
inline constexpr int TRACK_MAP_VERSION = 0;

// Writes one map path file (version as given, for tests of the reader's refusal).
bool WriteTrackMapFile(const char* path, const std::vector<TrackMapNode>& nodes, int startNode,
                       std::string* error, int version = TRACK_MAP_VERSION);

// Writes the map path file of every configuration with a route into <folder>/smx/.
bool WriteVenueMapFiles(const char* folder, const VenueWorld& world, std::string* error);

// Writes the world file (<folder>/wld/<venue name>.wld) and, when the venue keeps its paths and
// lighting apart, the lighting file (<folder>/wld/<code>.lgh).
bool WriteVenueWorldFiles(const char* folder, const VenueWorld& world, std::string* error);

// Reads, builds, checks (probes, path limits) and writes all seven default venues into the
// data folder.
bool WriteDefaultVenues(const char* folder, std::string* error);
