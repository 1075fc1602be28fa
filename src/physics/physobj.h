// Rigid physics objects and their contact points.
//
// Every moving thing is a PhysObj: cars, movable figures and the track objects that can be
// knocked over. An object carries contact points fixed in its body and, when others can hit
// it, a hull of triangles whose corners are those points.
//
// Collision works by probing. Once per 0.01 s step each contact point gets a probe segment
// from the object's predicted centre of mass to the point's predicted position; the surfaces
// it crosses (track bodies, the ground plane z = 0, other objects' hulls, round posts) are
// searched for the deepest crossing. That hit becomes a contact surface held for the step
// and blended over twenty sub-steps of 0.0005 s, in which penalty springs with damping push
// the points out and anchored friction springs hold them.
//
// Units: metres, seconds, kilograms, newtons. World positions (Pos, PredPos, every probe) are
// 16.16 fixed point with exact 64-bit products, so hits and depths never depend on float
// rounding; everything else is single-precision float. "Relative" below means a float
// vector in world axes measured from the object's Pos.
#pragma once

#include <cstdint>

#include "core/fixed.h"
#include "core/matrix3.h"
#include "physics/vec3.h"

struct PhysObj;
struct WorldMaterial;
struct Car;
class ModelObject;
class WorldEntity;

// The collision record of one probing point. The probed segment runs from
// WorldPos - Probe to WorldPos; HitDepth is how far back along it the best crossing lies,
// as a 16.16 fraction of Probe (0 = no hit). A crossing replaces the stored one only when
// its fraction is strictly larger.
struct ContactProbe {
    FxVector WorldPos;
    FxVector Probe;
    FxVector HitPos;
    Vec3 HitNormal;
    WorldMaterial* HitSurface;  // world material hit, or null
    PhysObj* HitObject;         // object whose hull was hit, or null
    int32_t HitDepth;
};

// Contact point State values.
enum ContactState { CONTACT_NONE = 0, CONTACT_GROWING = 1, CONTACT_HELD = 2 };

// A contact point fixed in its object's body. The A values hold the contact surface at the
// start of the step, the B values at its end, and the plain ones the blend for the sub-step.
struct ContactPoint {
    Vec3 BodyPos;      // body frame, the only field kept by a reset
    Vec3 Force;        // N, world, this sub-step
    Vec3 Anchor;       // relative: the friction anchor
    float PrevDepth;   // m, penetration of the previous sub-step
    uint8_t State;     // ContactState
    uint8_t Sliding;   // the friction limit was exceeded in this sub-step
    uint8_t Touching;  // 0 none; 1 contact; 2 contact on a material with flag bit 0
    ContactProbe Contact;
    Vec3 SurfPosA, SurfPosB, SurfPos;  // relative
    float GripA, GripB, Grip;
    Vec3 NormalA, NormalB, Normal;
};

// A hull triangle; corners counter-clockwise seen from the normal's side.
struct HullTriangle {
    Vec3 BodyNormal;
    Vec3 WorldNormal;  // from PredOrient at prepare, from Orient at a reset
    ContactPoint* Corners[3];
};

// Hot record of the dynamics: 360 bytes plus the point arrays (ContactPoint 208 bytes,
// HullTriangle 48; a box hull has 8 points and 12 triangles).
struct PhysObj {
    uint8_t Collides = 0;    // takes part in collisions
    uint8_t Awake = 0;       // moves; a listed object that is not awake leaves the list
    uint8_t Touched = 0;     // another object's contact touched this one in the last update
    uint8_t Active = 0;      // present in the world
    int32_t QuietCount = 0;  // settle counter of disturbed track objects
    float Radius = 0.0f;     // m, bounding sphere about Pos
    float Mass = 0.0f;       // kg
    // Body-frame extents of the contact points, m; all start at 0 so they contain the origin.
    float MaxY = 0.0f, MinY = 0.0f, MaxX = 0.0f, MinX = 0.0f, MaxZ = 0.0f;
    Vec3 CentreOfMass = {0.0f, 0.0f, 0.0f};  // body frame
    Matrix3 Inertia = {};                    // kg m^2, body frame, about the centre of mass
    Matrix3 InvInertia = {};
    FxVector Pos = {0, 0, 0};           // body origin, 16.16
    Matrix3 Orient = MatrixIdentity();  // columns: body x, y, z in world axes
    Vec3 Disp = {0.0f, 0.0f, 0.0f};     // m, origin moved in this step's sub-steps
    Vec3 Vel = {0.0f, 0.0f, 0.0f};      // m/s, world
    Vec3 AngMom = {0.0f, 0.0f, 0.0f};   // kg m^2/s, world axes, about the centre of mass
    FxVector PredPos = {0, 0, 0};       // pose predicted for the end of the step
    Matrix3 PredOrient = MatrixIdentity();
    Vec3 ForceSum = {0.0f, 0.0f, 0.0f};   // N, this sub-step
    Vec3 TorqueSum = {0.0f, 0.0f, 0.0f};  // N m
    // Impulses from other objects' contact points since the last prepare (N s); the angular
    // one about this object's PredPos.
    Vec3 ImpulseIn = {0.0f, 0.0f, 0.0f};
    Vec3 AngImpulseIn = {0.0f, 0.0f, 0.0f};
    float Stiffness = 0.0f;      // N/m
    float FrictionScale = 0.0f;  // dimensionless
    float Damping = 0.0f;        // N s/m
    int32_t PointCount = 0;
    ContactPoint* Points = nullptr;  // owned unless handed over with PhysObjClearPoints
    int32_t TriangleCount = 0;
    HullTriangle* Triangles = nullptr;
    ModelObject* Owner = nullptr;  // the track entity that owns this object, or null

    PhysObj() = default;
    PhysObj(const PhysObj&) = delete;
    PhysObj& operator=(const PhysObj&) = delete;
    virtual ~PhysObj();

    // The eight operations, in slot order.
    // 0 plain object, 1 car, 2 movable object.
    virtual int PhysObjType();
    // Probes the contact points against one track body; the flags choose which points ask.
    virtual void PhysObjCollideSurface(WorldEntity* body, int upper, int front, int rear);
    // Probes the contact points against the other object's hull; offset = its PredPos minus
    // this PredPos.
    virtual void PhysObjCollideObject(PhysObj* other, const FxVector& offset);
    // Probes the contact points against the ground plane z = 0.
    virtual void PhysObjCollideGround();
    // Turns this step's hits into contact surfaces.
    virtual void PhysObjUpdateContacts();
    // Advances one step of dt seconds under gravity (m/s^2 along z).
    virtual void PhysObjStep(float dt, float gravity);
    // Predicts the pose for the end of the step and sets up the probes.
    virtual void PhysObjPrepare(float dt);
    // Folds Disp into Pos.
    virtual void PhysObjRebase();
};

// Set while a remote car is re-simulated step by step to catch up with a late state record.
extern int ExtrapolationStep;
// The car whose collision pass runs (set by the world step), or null.
extern Car* CollidingCar;

// Sets Collides and Awake, zeroes Mass, CentreOfMass and Inertia, sets Owner. Every concrete
// object calls this first.
void PhysObjInitCommon(PhysObj& obj, int collides, int awake, ModelObject* owner);
// Replaces the point and triangle arrays with new zeroed ones (the object owns them).
// False, with both arrays empty, when a count is negative or the memory is not there.
bool PhysObjAllocPoints(PhysObj& obj, int pointCount, int triangleCount);
// Each triangle's body normal = the normalised cross product of its edges (c1 - c0) x
// (c2 - c0); a degenerate triangle gets (0, 0, 0).
void PhysObjHullNormals(PhysObj& obj);
// The five body extents from the contact points.
void PhysObjBounds(PhysObj& obj);
// Mass, centre of mass and inertia of the hull as a thin shell of uniform surface density
// (kg/m^2); Radius = the largest distance of a contact point from the body origin.
void PhysObjFromShape(PhysObj& obj, float density);
// Touched 0, Active 1, QuietCount 0; zero motion, sums and impulses; every contact point
// cleared but its BodyPos; world normals from Orient.
void PhysObjReset(PhysObj& obj);
// Frees both arrays and zeroes the counts.
void PhysObjFreePoints(PhysObj& obj);
// Forgets both arrays without freeing them (they belong to someone else).
void PhysObjClearPoints(PhysObj& obj);

// 1 when the other object's predicted centre, or failing that its contact points, reach
// inside this object's body box in x and y. Not symmetric: pairs need it both ways.
int PhysObjBoxTest(const PhysObj& obj, const PhysObj& other);
// 1 when the object is near the 16.16 ground point (x, y) for something of radius r whole
// metres, counting its closing speed as metres; 0 beyond 80 m.
int PhysObjNear(const PhysObj& obj, int32_t x, int32_t y, int r);
// Runs the probe against every triangle of the target's hull.
void PhysObjTriangleContact(PhysObj& target, ContactProbe& probe);
// Runs the probe against the ground plane z = 0.
void ContactGroundTest(ContactProbe& probe);
// Contact forces of one sub-step of dt seconds.
void PhysObjContactForces(PhysObj& obj, float dt);
// Moves the pose by one sub-step of dt seconds; returns the world angular velocity (rad/s).
Vec3 PhysObjIntegrate(PhysObj& obj, float dt);
// The collision pass of one step: track bodies or the ground, other listed objects, then
// the contact update. frameLast is nonzero on the last step of a frame.
void PhysObjCollide(PhysObj& obj, float dt, int frameLast);
