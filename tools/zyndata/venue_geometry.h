// The world pieces of a venue built from its description: cross sections and curve surfaces
// along each configuration's centre line (road, kerbs, run-off, walls, pit lane), the path
// ring with its drivable limits and the pit-lane chain, start positions and car slots,
// trackside cameras and their triangles, pit zones, map path nodes. Everything is built with
// the loader's own geometry code, so the checks below probe what the loader will read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "screens/trackmap.h"
#include "track/material.h"
#include "track/objectdef.h"
#include "track/path.h"
#include "track/roundshape.h"
#include "zyndata/venue.h"

class WorldEntity;

// A pit-lane speed zone: an oriented rectangle whose long axis (cos h, sin h) runs along the
// lane. The venues lay their pit straights on a diagonal, where the along axis also equals
// (sin h, cos h) up to sign.
struct VenueZone {
    float X = 0, Y = 0;  // metres
    float Heading = 0;   // radians
    float HalfLength = 5, HalfWidth = 5;
    int Speed = 80;
    int32_t Mask = -1;
};

struct VenueCameraTriangle {
    int32_t A = 0, B = 0, C = 0;  // camera point indexes
    int32_t Camera = 0;           // entity index of the camera
    float Height = -1000.0f;      // metres; the triangle serves points above it
};

struct VenueConfigBuild {
    float CentreLength = 0;       // metres, the centre line round the lap (0 for an open area)
    std::unique_ptr<Path> Route;  // nodes, limits, pit-lane chain; distances from the finish
    int FinishNode = -1;
    int32_t Mask = 0;                   // configuration bits, forward and (if allowed) reversed
    std::vector<float> ProbeX, ProbeY;  // points of the drivable area and run-off
    std::vector<float> ProbeZ;          // the height each should find, within 2 m
    std::vector<int> Surfaces;          // entity indexes of this configuration's surfaces
    std::vector<TrackMapNode> MapNodes;
    int StartPositions = 0, Slots = 0;  // per direction
    int Cameras = 0;
    int PitZones = 0;
    int PitBoxes = 0;  // car slots with a pit box on or within VENUE_PIT_BOX_SHARE of them
    int Trees = 0, Flags = 0;
};

struct VenueWorld {
    std::string Code, Name;
    std::vector<WorldEntity*> Entities;  // sections, surfaces, start objects, cameras, trees, flags
    MaterialTable Materials;
    // Definition VENUE_PIT_BOX_DEF: the pit box, a flat kerb-coloured disc that nothing hits,
    // with the pit-object byte set. Its round shape is owned by PitBoxShape.
    // Definition VENUE_POLE_DEF: the flag pole, a thin grey cylinder (shape PoleShape).
    std::vector<ObjectDef> ObjectDefs;
    RoundShape PitBoxShape;
    RoundShape PoleShape;
    // The scenery materials at the end of the table (indexes into Materials): the flag
    // poles, the land beyond the track and the far hills, the first of the flag cloths.
    int PoleMaterial = -1, LandMaterial = -1, HillMaterial = -1, FlagMaterial = -1;
    // The first of the right-hand walls' boards, one per board of the venue in order.
    int BoardRightMaterial = -1;
    // Entity indexes of the land's surfaces: drawn only, neither ground nor solid.
    std::vector<int> LandSurfaces;
    std::vector<VenueConfigBuild> Configs;
    std::vector<std::string> ConfigNames;
    std::vector<VenueZone> Zones;
    std::vector<int32_t> CameraPointX, CameraPointY;  // 16.16 metres
    std::vector<VenueCameraTriangle> CameraTriangles;
    std::vector<VenueLight> Lights;
    bool SeparateLighting = false;

    VenueWorld() = default;
    VenueWorld(const VenueWorld&) = delete;
    VenueWorld& operator=(const VenueWorld&) = delete;
    ~VenueWorld();
};

inline constexpr int VENUE_START_POSITIONS = 32;
inline constexpr int VENUE_MAX_CAMERA_POINTS = 256;
inline constexpr int VENUE_PIT_BOX_DEF = 0;
inline constexpr int VENUE_POLE_DEF = 1;
// A flag's cloth hangs from this far below its pole's top (metres).
inline constexpr float VENUE_POLE_ABOVE_CLOTH = 0.25f;
// The land around the venue: a flat field this far (metres) below the lowest ground of the
// venue out to past its farthest wall, then rising into hills up to the outer edge.
inline constexpr double VENUE_LAND_BELOW = 2.0;
// The view draws to 4160 m: the land's edge stays within it from most of the venue.
inline constexpr double VENUE_LAND_RADIUS = 4000.0;
inline constexpr int VENUE_LAND_WEDGES = 32;
// A car slot this close to an earlier configuration's pit box shares it (metres).
inline constexpr double VENUE_PIT_BOX_SHARE = 2.0;
// Trees stand at least this far beyond any configuration's wall foot (metres).
inline constexpr float VENUE_TREE_CLEARANCE = 4.0f;

// Builds and links every piece. False with a message when the description cannot be built
// (a route that folds, a finish or pit lane outside the lap, too many entities).
bool BuildVenueWorld(const VenueDesc& venue, VenueWorld& world, std::string* error);

// Probes every point of the configuration's drivable area and run-off from 2 m above to 2 m
// below against its ground surfaces; false naming the first hole.
bool ProbeVenueConfig(const VenueWorld& world, int config, std::string* error);

// For every path node: a car of the given width whose centre stands anywhere the node's
// smoothed limits allow (1 m in from them, as the drivers place it) has its four corners on
// road, kerb, pit or dirt strips; so has one on each node of the pit lane's chain. False
// naming the first node that lets a car off.
bool CheckVenuePathLimits(const VenueWorld& world, int config, float carWidth, std::string* error);

// Every start position, car slot and pit box of the configuration stands on road, kerb, pit
// lane or dirt; false naming the first that does not.
bool CheckVenueStartObjects(const VenueWorld& world, int config, std::string* error);

// The material of the configuration's ground at (x, y) within 2 m of height z; null for none.
const WorldMaterial* VenueGroundAt(const VenueWorld& world, int config, float x, float y, float z);
// The camera entity index of the first camera triangle holding (x, y) (metres), -1 for none,
// by the edge test the world's camera search uses.
int VenueCameraAt(const VenueWorld& world, float x, float y);

// The lap of a built path: the straight distances from node to node round the ring from the
// finish node back to it.
float VenuePathLapLength(const Path& path);
