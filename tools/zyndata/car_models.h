// The drawn car bodies: levels of detail 0 to 2 of each vehicle object (painted panels, glass,
// lamps, trim, wings, wheel arches), its part model (seat, steering wheel, mirror) and the
// default skin pictures laid on the painted panels. The field map is CARMODELS.md.
//
// Body frame as in vob_bodies.h: x right, y forward, z up, metres; origin on the centre line
// halfway between the axles at wheel-centre height.
#pragma once

#include <cstdint>
#include <vector>

struct ObjectModel;
struct VehicleBody;

// Levels of detail of a body: three drawn ones and the physics hull last.
inline constexpr int BODY_LOD_COUNT = 4;
inline constexpr int BODY_HULL_LOD = BODY_LOD_COUNT - 1;
inline constexpr int BODY_LOD_FAR[BODY_LOD_COUNT] = {30, 90, 250, 2000};  // whole metres

// Columns of the body's part table (one row).
enum BodyPart {
    BODY_PART_HULL,  // the hull level, painted as the flanks
    BODY_PART_SIDE,
    BODY_PART_TOP,
    BODY_PART_FRONT,
    BODY_PART_REAR,
    BODY_PART_GLASS,
    BODY_PART_TRIM,
    BODY_PART_DARK,
    BODY_PART_HEAD,
    BODY_PART_BRAKE,
    BODY_PART_TAIL,
    BODY_PART_REAR_INDICATOR,
    BODY_PART_FRONT_INDICATOR,
    BODY_PART_REAR_FOG,
    BODY_PART_FRONT_FOG,
    BODY_PART_REVERSE,
    BODY_PART_COUNT,
};

// Where the car built on a body seats its driver (from the car definition): the seat (hip)
// point and the driver position (the driver figure's eye, where the in-car view sits), metres;
// centre: a single seat on the centre line.
struct BodySeat {
    float seat[3];
    float eye[3];
    bool centre;
    uint8_t dashKind = 0;  // the car's dash kind: 1..3 get a dashboard face behind the wheel
};

// Where a wing of the body sits: y, z of its middle and its half span (m). False when the body
// has no such wing.
bool BodyWingPlace(const VehicleBody& body, bool rear, float* y, float* z, float* halfSpan);

// The body's textures, materials, surfaces and part columns (BodyPart order), on an empty
// model.
void AddBodyMaterials(const VehicleBody& body, ObjectModel& m);

// Levels 0 to 2 of the body with lamps, glass and trim, then the part model's sub-objects
// (seat, steering wheel, dashboard face, mirror) placed for the seat given.
void AddDrawnBody(const VehicleBody& body, const BodySeat& seat, ObjectModel& m);

// Triangles a level builds, mirror twins counted, sub-objects left out.
int BuiltTriangles(const ObjectModel& m, int lod);

// The default skin of car index 0..19: size x size RGBA, laid out as CARMODELS.md tells:
// the paint colour of the car's colour record, a stripe and its race number.
void MakeCarSkin(int carIndex, int size, std::vector<uint8_t>* rgba);
