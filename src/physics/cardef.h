// Small records of the car definition stream besides the wheel definitions: part points and
// part links (the nodes and connections from which part strengths are derived), the item
// table (the cross-section model of the wheel rims with its materials and colour slots), the
// mass elements the mass model sums, and face planes built from three model points.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/fixed.h"
#include "core/matrix3.h"

// CarFlags bits set by the part evaluation.
constexpr uint32_t CARFLAG_PARTS_MARKED = 0x200;
constexpr uint32_t CARFLAG_ANCHOR_A = 0x800;   // a link to anchor -1, -2 or -5
constexpr uint32_t CARFLAG_ANCHOR_B = 0x1000;  // a link to anchor -3, -4 or -6

// 20 bytes in the stream: three i32, a float, a u16, two bytes.
struct CarPartPoint {
    FxVector Pos;    // 16.16 m, body frame
    float Strength;  // read, then recomputed from the links
    uint16_t Flags;  // bit 0 set by a marking link
    uint8_t Kind;    // 1, 2, 3: suspension mount (lower arm, upper arm, strut top)
    uint8_t Spare;
};

// 12 bytes in the stream: two words, a float, an int. A negative index -1..-6 names a fixed
// anchor of the car body instead of a point.
struct CarPartLink {
    int16_t First, Second;
    float Strength;  // 0.5..40, or 0 for a link with flag bit 1
    float Derived;
    float Zero;
    int32_t Flags;  // bit 0 marks the linked points; bit 1 stores the float as Derived
};

constexpr int PART_ANCHOR_MIN = -6;

bool CarPartPointRead(CarPartPoint& p, DataFile& f);
bool CarPartLinkRead(CarPartLink& l, DataFile& f);
// Both lists as the definition stores them: a count and the points, a count and the links.
// Links whose two indices are both negative are dropped. A count the data cannot hold, a
// point index past the points or an anchor below -6 refuses the lists (false, both empty).
bool CarPartsRead(std::vector<CarPartPoint>& points, std::vector<CarPartLink>& links, DataFile& f,
                  std::string* error = nullptr);
// Derives point strengths and the anchor flags from the links.
void EvaluateCarParts(std::vector<CarPartPoint>& points, std::vector<CarPartLink>& links,
                      uint32_t& carFlags);

struct CarItem {
    int32_t Values[4];  // pair index, pair index, (kept), material index
};

struct CarMaterial {
    uint8_t Colour[4];
    char Name[12];
};

struct CarItemTable {
    PairList Pairs;  // rim cross-section: (across the wheel, radius)
    uint8_t ItemCount;
    uint8_t Bytes[3];  // Bytes[1] bit 0: rims take the default colour
    std::vector<CarItem> Items;
    uint16_t MaterialCount1, MaterialCount2;
    std::vector<CarMaterial> Materials;
};

void CarItemTableInit(CarItemTable& t);
void CarItemTableFree(CarItemTable& t);
// Reads the pair list, the material list, four bytes and the items. Indices into the pairs
// and the materials are checked; a table that breaks them is refused (false, emptied).
bool CarItemTableRead(CarItemTable& t, DataFile& f, int version, std::string* error = nullptr);
// The car colour (1..4) a material takes and the share of it (1, 0.6 or 0.4); false when the
// material keeps its own colour.
bool CarMaterialColourSlot(const CarMaterial& m, int& colour, float& share);

struct MassElement {
    float Mass;     // kg
    Vec3 Pos;       // body frame, m
    Vec3 HalfSize;  // m
    uint32_t Word;  // the caller's material or type reference
};

void MassElementInit(MassElement& e, float mass, const Vec3& pos, const Vec3& halfSize,
                     uint32_t word);

struct FacePlane {
    FxVector Normal;  // 16.16, length 65536 (zero for a degenerate face)
    uint8_t Flag;
    uint8_t Zero[3];
    int32_t Value;
    const FxVector* Points[3];
};

// The normal of (p2 - p1) x (p3 - p1) in metres scaled to length 65536; a cross product
// shorter than 0.000001 is stored unscaled (so collinear points give a zero normal).
void PlaneFromPoints(FacePlane& plane, const FxVector* p1, const FxVector* p2, const FxVector* p3,
                     int32_t value, uint8_t flag);
