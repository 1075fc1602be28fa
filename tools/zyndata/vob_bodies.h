// The thirteen vehicle objects of the default data: one body family each, with the
// dimensions the default car definitions put their wheels by.
//
// Body frame of every model: x right, y forward, z up, metres; the origin lies on the centre
// line halfway between the axles at the height of the wheel centres.
#pragma once

#include <string>

struct ObjectModel;

// What the drawn body looks like: a saloon, hatch or coupe with a roof and glass; an open
// two-seater; a single-seater with exposed wheels; the micro racer's open frame.
enum BodyStyle { BODY_CLOSED, BODY_OPEN, BODY_SINGLE_SEATER, BODY_KART };

struct VehicleBody {
    const char* code;       // vehicle-object code
    const char* character;  // what kind of car the body is for
    float wheelbase;        // m
    float frontOverhang;    // m, front axle to nose
    float rearOverhang;     // m, rear axle to tail
    float halfWidth;        // m, of the body at its widest
    float height;           // m, ground to roof (or to the top of the cockpit)
    float clearance;        // m, ground to underside
    float wheelRadius;      // m, the tyre radius the body is drawn round
    float halfTrack;        // m, centre line to the tyres' centre planes
    float cabinFront;       // fraction of the length from the nose where the roof starts
    float cabinRear;        // ... and where it ends
    float roofShare;        // roof half width / body half width
    int wings;              // 0 none, 1 rear wing, 2 front and rear wings
    int undertray;          // 1: a shaped underside that makes downforce
    int style;              // BodyStyle
};

inline constexpr int VEHICLE_BODY_COUNT = 13;
extern const VehicleBody VehicleBodies[VEHICLE_BODY_COUNT];

// The body of a vehicle-object code; null when unknown.
const VehicleBody* VehicleBodyByCode(const char* code);

// The model of a body: LODs 0 to 2 drawn (car_models.h), LOD 3 the low-poly shell the physics
// hull is made from (24 vertices, 40 triangles), the part model (seat, steering wheel,
// mirror) placed for the seat of the first car built on the body, and marker sub-objects for
// the aerodynamic elements (kind 9 body, 8 undertray, 6 rear wing, 7 front wing).
void BuildVehicleObject(const VehicleBody& body, ObjectModel& out);

// Writes "<dataFolder>/veh/<code>.vob" for every body (the folder is made when missing).
// False with the reason on the first failure.
bool WriteDefaultVehicleObjects(const char* dataFolder, std::string* error);
