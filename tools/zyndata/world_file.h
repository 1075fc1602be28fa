// Writer of the world file's pieces ("KDWORL", version 251): entity records of cross sections,
// curve surfaces and cameras, and paths. The pieces are built with the loader's own geometry
// code (sections, surfaces), so what is written is what the loader reads; the field map is in
// WORLDFILE.md beside this file. Tests build their small worlds with it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "track/material.h"

class CurveSurface;
class SectionEntity;
class WorldEntity;
struct DataFile;

// The small test worlds: a flat 10 x 10 m square; a 10 m straight with a 2 m wall on its right;
// a banked ring of eight surfaces with the finish and two checkpoints; the same ring with one
// surface missing; a 100 m straight along +y, road left of x = 0 and grass right of it.
enum TestWorldKind {
    TW_FLAT_SQUARE,
    TW_WALL_STRAIGHT,
    TW_BANKED_RING,
    TW_GAP_RING,
    TW_GRASS_STRAIGHT
};

// Entities in file order (sections first, then surfaces), linked and built.
struct TestWorld {
    std::vector<WorldEntity*> Entities;
    WorldMaterial Materials[4];
    std::vector<float> ProbeX, ProbeY;  // metres: the drivable points the writer checks

    TestWorld() = default;
    TestWorld(const TestWorld&) = delete;
    TestWorld& operator=(const TestWorld&) = delete;
    ~TestWorld();
};

inline constexpr int TEST_WORLD_MATERIALS = 4;
// The materials' surface kinds: TEST_ROAD is road (kind 0), 1 kind 1, TEST_GRASS grass (kind 2).
inline constexpr int TEST_ROAD = 0;
inline constexpr int TEST_GRASS = 2;

// A ground surface from section a to section b, both forward-facing: A in stored order
// (DirA 1), B reversed (DirB 2) so that the inside lies on the negative side of both end lines;
// B's point indexes count in that reversed order. strips name curve pairs, every strip solid, of
// the material (or of stripMaterials[i] where given); segments 2 m, texture length 4 m.
// A cross section at (x, y) metres whose forward direction turns heading radians; its points
// (lateral, height) in metres, in stored order.
struct SectionPt {
    float lateral, height;
};
SectionEntity* NewTestSection(float x, float y, float heading, const std::vector<SectionPt>& pts);

CurveSurface* NewTestSurface(int a, int b, int points,
                             const std::vector<std::pair<int, int>>& strips, int material,
                             const std::vector<int>& stripMaterials = {});

bool BuildTestWorld(TestWorld& world, TestWorldKind kind, std::string* error = nullptr);

// Resolves the sections' and surfaces' indexes among the entities and the strips' materials
// (which must outlive the entities), then builds every section and after them every other
// entity. False with *error on a bad index.
bool LinkWorldPieces(std::vector<WorldEntity*>& entities, WorldMaterial* materials,
                     int materialCount, std::string* error = nullptr);

// Probes every drivable point from 2 m above to 2 m below against every ground body; false
// with the first hole named.
bool ProbeTestWorld(const TestWorld& world, std::string* error = nullptr);

// One entity record (header of version 251, position unless type 9, body) of a cross section,
// curve surface or camera; of any other type only the header and position.
void WriteWorldEntity(WorldEntity& entity, DataFile& f);

// "KDWORL" 251, i32 entity count, the records; refused (nothing written) when the world has a
// hole. Read back with ReadTestWorldFile, which goes through ReadWorldEntity and the links
// (the strips then point at the reading world's own materials).
bool WriteTestWorldFile(const char* path, TestWorld& world, std::string* error = nullptr);
bool ReadTestWorldFile(const char* path, TestWorld& world, std::string* error = nullptr);
