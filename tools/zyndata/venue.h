// The venues of the default data folder, described by small text files (tools/zyndata/venues/,
// field map in VENUES.md): centre-line control points, the configurations that route through
// them, widths, banking, kerbs, run-off, walls, pit lane, finish and checkpoints, light
// schemes. The reader turns a description into a VenueDesc; venue_geometry builds the world
// pieces from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Materials of every venue world, in table order.
enum VenueMaterial {
    VM_ASPHALT,  // road, surface kind 0
    VM_KERB,     // road, kind 1
    VM_GRASS,    // kind 2
    VM_GRAVEL,   // gravel trap, kind 4
    VM_WALL,     // kind 9
    VM_PIT,      // pit-lane asphalt, road, kind 6
    VM_DIRT,     // loose rallycross surface, kind 5
    VM_BOARD,    // advertising board face of the walls, kind 9
    VM_COUNT
};

struct VenuePoint {
    std::string Label;
    float X = 0, Y = 0, Z = 0;  // metres
    float Width = 0;            // road width in metres; 0 takes the configuration's
    float Bank = 0;             // degrees; positive raises the right side of the travel
};

// A stretch of the lap, in metres from the route's first point, with another road material.
struct VenueStretch {
    float From = 0, To = 0;
    int Material = VM_ASPHALT;
};

struct VenueConfig {
    std::string Name;
    bool Reversible = false;
    std::vector<int> Route;  // indexes of Points, a closed ring; empty for an open area
    float Width = 12.0f;     // road width, metres
    float Kerb = 1.0f;       // kerb width each side, metres
    float RunoffLeft = 12.0f, RunoffRight = 12.0f;
    int RunoffMaterial = VM_GRASS;
    float WallHeight = 1.2f;
    std::vector<VenueStretch> Stretches;
    float Finish = 0.0f;  // metres from the route's first point
    int Checkpoints = 3;  // checkpoints besides the finish line, 0..3
    int PitSide = 0;      // 0 none, -1 left, 1 right of the forward travel
    float PitFrom = 0, PitTo = 0, PitWidth = 10.0f;
    int PitSpeed = 80;
    int Cameras = 10;
    // Open areas: where the start positions stand and which way they face.
    float StartX = 0, StartY = 0, StartHeading = 0;  // metres, degrees
};

struct VenueLight {
    int Time = 3, Sky = 0;                     // time-of-day and sky words
    float SunHeading = 30, SunElevation = 45;  // degrees
    uint8_t Ambient[3] = {110, 110, 120};
    uint8_t Sun[3] = {255, 250, 235};
    float FogEnd = 3000.0f;
    uint8_t Fog[3] = {190, 200, 215};
};

struct VenueDesc {
    std::string Code;  // two letters
    std::string Name;  // the track table's venue name
    std::vector<VenuePoint> Points;
    std::vector<VenueConfig> Configs;
    std::vector<VenueLight> Lights;
    std::vector<std::string> Boards;  // advertising texture names on the walls
    bool SeparateLighting = false;    // paths and lighting records in the .lgh file
    float Rotate = 0;                 // degrees the route points turn about the origin
    bool HasArea = false;             // an open paved area
    float AreaX0 = 0, AreaY0 = 0, AreaX1 = 0, AreaY1 = 0;
    float TreeSpacing = 0;  // metres between trees along each verge; 0 none
    int FinishFlags = 0;    // flags on each side behind the finish line's walls
};

// Parses a description. False with "<line>: <why>" on the first bad line; a route naming an
// unknown point, fewer than 4 route points, a value out of range or a missing venue line are
// refused.
bool ParseVenueText(const std::string& text, VenueDesc& venue, std::string* error);
bool ReadVenueFile(const char* path, VenueDesc& venue, std::string* error);

// The folder of the venue descriptions in the source tree (compiled in).
const char* VenueSourceFolder();
// The seven descriptions, in track table order; false with a message when one is missing, bad
// or disagrees with the track table (name, configuration count, reversible flags, weather).
bool ReadDefaultVenues(std::vector<VenueDesc>& venues, std::string* error);
