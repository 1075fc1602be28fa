// The car's moving interior drawn with it: the steering wheel turned by the steering, the
// interior parts, the parts that follow the cockpit view's seat, the driver figure posed for
// the steering with head movement and helmet, and up to four further figures; the part
// animations that pose them.
#pragma once

#include <cstdint>
#include <string>

#include "core/fixed.h"

struct Car;
struct ObjectModel;
struct Pose;
struct AnimChannel;

// The parts-and-driver stage of CarDraw. near: force display on, or the car near enough for
// its small parts; seatOffset 16.16 body space.
void DrawCarParts(Car& car, int kind, int lit, int32_t lodDist, int near,
                  const FxVector& seatOffset);
// Keeps the car's part animations current (once per drawn frame); frees them while no driver
// model is loaded.
void UpdatePartAnims(Car& car);
void FreePartAnims(Car& car);

// What the parts stage reads of the views and the configuration (the race screen fills it).
struct CarPartsView {
    int internalShow = 1;  // "Internal Show ": 0 wheel and driver, 1 wheel only, 2 neither
    int hideDriver = 0;    // the custom view's hide-driver setting
    // Per draw kind (CAR_DRAW_*): the cockpit view's lateral seat shift and seat lowering, m.
    float seatShift[5] = {0, 0, 0, 0, 0};
    float seatLower[5] = {0, 0, 0, 0, 0};
    float headYaw = 0.0f;    // rad, the viewer's head turn
    float headInput = 0.0f;  // the head tilt input (lateral acceleration look)
};
extern CarPartsView PartsView;

struct ObjectHead;

// Part types of the car's part model (sub-object kinds).
enum : int {
    CAR_PART_STEERING_WHEEL = 2,
    CAR_PART_INTERIOR = 3,
    CAR_PART_FOLLOWS_VIEW = 10,
};
// Parts whose radius is below this share of the distance (16.16) are skipped.
inline constexpr int32_t CAR_PART_MIN_SHARE = 0x300;

// The steering wheel turned by the steering; the interior part (one that moves with the
// driver, side code 3, crosses to the other side of a car driven mirrored); the part that
// follows the cockpit view's seat. seatX: the seat offset's lateral component (16.16).
void DrawSteeringWheelPart(Car& car, ObjectHead& part, const ObjectModel& model, int kind, int lit,
                           int near, int32_t seatX);
void DrawInteriorPart(Car& car, ObjectHead& part, const ObjectModel& model, int kind, int lit);
void DrawViewFollowingPart(Car& car, ObjectHead& part, int kind, int lit, int32_t seatX);
// Whether the stage draws the part of that type for the draw kind at all (the settings of
// PartsView and the force display); the size test is apart.
bool CarPartShown(int type, int kind, int near);
// Whether the driver is posed and drawn for the draw kind; whether a figure's helmet is drawn.
bool CarDriverShown(int kind);
bool CarHelmetShown(int kind, int entryFlags);
// Head movement (yaw and tilt of the head and neck bones) at driver levels 0 and 1 only.
bool HeadMovesAtLevel(int level);
// 1 when a part of radius (16.16) is large enough at lodDist to be drawn.
bool CarPartBigEnough(int32_t radius, int32_t lodDist);
// The driver level: the leading entries of the LOD distance table below lodDist.
int DriverLevel(const ObjectModel& model, int32_t lodDist);

// The car's driver has a steering pose (its steering animation is loaded).
bool CarHasSteeringPose(const Car& car);
// Poses the driver for the steering angle; head receives the first pose's position in metres
// with z lowered by 0.02 (the eye point). False (head untouched) without a driver pose.
bool CarSteeringPose(Car& car, float head[3]);
// Blends the steering animation's keys for the steering s (rad) within the lock (rad) into
// the pose's bones: keys across the lock from full left to full right; one key poses from
// it, none leaves the pose as it was.
void SteeringPoseBones(Pose& pose, const AnimChannel& anim, float steer, float lock);
// Head movement of driver levels 0 and 1: yaw and tilt applied to the head and neck bones.
void ApplyHeadMovement(Pose& pose, float headYaw, float headInput, int classIndex);
// Poses pose as the part-table entry index with the animation
// "data\move\<name>_<set><_F>.ban" (the car's animation set; "_F" for an entry whose body
// index is not 0), or with the body's own pose when that does not load. With keep the pose
// and the animation become the car's steering pose and animation (pose is then ignored) and
// the driver is posed once for the steering.
void LoadPartAnim(Car& car, int index, const char* name, int keep, Pose& pose);
// The animation file path of LoadPartAnim.
std::string PartAnimPath(const char* name, const char* animSet, int flipped);
