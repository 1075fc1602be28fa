/*
 * Advances the listed bodies by one fixed step and maintains the list that says which bodies are
 * simulated. PhysWorldStep sorts sleeping race cars into listed or parked, prepares the listed
 * bodies, lets them pull in what they reach, then collides all of them before stepping any. Parked
 * cars stay outside the list and get a reduced step until a listed body overlaps them. Disturbed
 * placed objects are later retired and rebuilt, and sleeping entries are dropped last. The list
 * holds bare pointers: removing an entry does not free the body.
 */
#include "physics/physworld.h"

#include <cfenv>
#include <cmath>

#include "core/messages.h"
#include "physics/car.h"
#include "physics/cargauges.h"
#include "physics/carrest.h"
#include "physics/carstep.h"
#include "physics/physobj.h"
#include "physics/racehooks.h"
#include "physics/services.h"
#include "track/cellgrid.h"
#include "track/layout.h"
#include "track/modelobject.h"
#include "track/world.h"

PhysList* CurrentPhysList = nullptr;

namespace {

// The warning may be shown again once the list has shrunk to this.
constexpr int kWarnAgainCount = 32;
// Plain objects leave the world below and above these heights, m.
constexpr float kLowestZ = -20.0f;
constexpr float kHighestZ = 80.0f;
// Disturbed placed objects are looked at every this many race steps, and are settled
// after this many looks.
constexpr int kSettleInterval = 100;
constexpr int kSettleCounts = 8;

// The parked cars of one step, at most one per race car.
struct ParkedCars {
    int count = 0;
    Car* cars[PHYS_MAX_CARS];

    void Remove(int index)
    {
        // Shifts rather than swaps, so the remaining cars are still tested and stepped in slot
        // order.
        for (int i = index + 1; i < count; ++i)
            cars[i - 1] = cars[i];
        --count;
    }
};

bool Overlapping(const PhysObj& a, const PhysObj& b)
{
    Vec3 d = FxDiffMetres(b.PredPos, a.PredPos);
    float reach = a.Radius + b.Radius;
    // Spheres are compared squared, without a root, and the box tests run only when the spheres
    // overlap. Radii of 2 and 3 m give 25: centres 4.9 m apart (24.01) go on to the boxes, while 5
    // m exactly does not count. Positions are the predicted ones, so both bodies need PredPos set.
    return reach * reach > Vec3LengthSq(d) && PhysObjBoxTest(a, b) && PhysObjBoxTest(b, a);
}

// Removes entry i by moving the last entry into its place.
void RemoveSwapLast(PhysList& list, int i)
{
    // For the last entry this copies it onto itself and the next line clears it. The order
    // changes, so a loop that goes on after the call must look at index i again.
    list.Entries[i] = list.Entries[list.Count - 1];
    list.Entries[list.Count - 1] = nullptr;
    --list.Count;
}

bool IsParked(Car* car)
{
    // The summed controls may differ from the remembered sum by less than the slack, so a tiny
    // control change does not unpark a car. Speed and engine speed must be exactly zero.
    int32_t diff = CarInputSum(car) - car->LastInputSum;
    if (diff < 0)
        diff = -diff;
    return car->CarInputs[CAR_INPUT_IGNITION] == 0 && car->Speed == 0.0f &&
           car->Engine.EngineSpeed == 0.0f && diff < CAR_INPUT_SUM_SLACK;
}

// Sleeping cars of the race either park or join the list.
void JoinOrParkCars(PhysList& list, const PhysRaceCars& cars, ParkedCars& parked)
{
    for (int s = 0; s < cars.Count; ++s) {
        Car* car = cars.Cars[s];
        if (!car || car->Awake)
            continue;
        // When the list is full, a car that is not parked stays asleep in neither group and is
        // tried again next step.
        if (IsParked(car)) {
            parked.cars[parked.count++] = car;
        } else if (PhysListAdd(list, car)) {
            // CleanUp drops entries that are not awake, so joining has to set this mark.
            car->Awake = 1;
            car->RestCount = 0;
        }
    }
}

// Listed bodies pull in the placed objects and parked cars they reach.
void BroadPhase(PhysList& list, ParkedCars& parked)
{
    // The count is taken before the pass: with 3 bodies listed, one added at index 3 is collided
    // and stepped now, but pulls in others only from the next step.
    int searched = list.Count;
    for (int i = 0; i < searched; ++i) {
        PhysObj* obj = list.Entries[i];
        if (!obj->Active)
            continue;
        if (TrackWorld) {
            int col0, col1, row0, row1;
            int32_t r = FxFromFloat(obj->Radius);
            if (WorldCellRange(obj->PredPos.x, obj->PredPos.y, r, col0, col1, row0, row1)) {
                for (int row = row0; row <= row1; ++row) {
                    for (int col = col0; col <= col1; ++col) {
                        for (CellNode* node = TrackWorld->CellHeads[row * GRID_CELLS + col]; node;
                             node = node->Next) {
                            if (node->Object && node->Object->Physics) {
                                // Several bodies can reach the same object, and a listed object
                                // can meet itself here; PhysListAdd refuses the second entry in
                                // both cases.
                                PhysPairCheck(list, obj, node->Object->Physics);
                            }
                        }
                    }
                }
            }
        }
        for (int p = 0; p < parked.count;) {
            Car* car = parked.cars[p];
            // A car that joins leaves the parked group, so StepParkedCars will not step it as
            // well. The next car has shifted into index p, hence no increment. If the list is full
            // the car stays parked.
            if (PhysPairCheck(list, obj, car)) {
                car->Awake = 1;
                car->RestCount = 0;
                parked.Remove(p);
            } else {
                ++p;
            }
        }
    }
}

// Slipstream of the leading car for the following car: the follower's aero elements take
// part of the leader's velocity as air motion inside the leader's wake ellipse.
void TakeSlipstream(Car* follower, const Car* leader)
{
    const Vec3& a = leader->WakeDirection;
    Vec3 d = FxDiffMetres(follower->PredPos, leader->PredPos);
    // Distance along the wake axis, positive on the WakeLength side and negative on the WakeBack
    // side. The range tests are written negated so that a NaN also returns.
    float u = Vec3Dot(d, a);
    float lb = leader->WakeLength, lf = leader->WakeBack, w = leader->WakeRadius;
    if (!(lf < u && u < lb))
        return;
    // Sideways distance from the axis in the horizontal plane only; StepCar therefore skips
    // leaders whose wake direction is steep.
    float e = std::fabs(d.x * a.y - d.y * a.x);
    if (!(e < w))
        return;
    // The tests above keep every divisor nonzero: u > 0 implies lb > 0, u <= 0 implies lf < 0, and
    // e < w implies w > 0.
    float v = u > 0.0f ? u / lb : u / lf;
    float across = e / w;
    float b = v * v + across * across;
    if (!(b < 1.0f))
        return;
    // Strongest at the leader and fading to zero on the ellipse's edge. Halfway back and halfway
    // across give b = 0.25 + 0.25 = 0.5, so half the leader's drag counts.
    float c = (1.0f - b) * leader->TotalDrag;
    for (int i = 0; i < 4; ++i) {
        AeroElement& el = follower->Aero[i];
        if (!(el.Flags & 1))
            continue;
        float share = c * el.SlipstreamFactor;
        // Added, not assigned, so the wakes of several leaders build up.
        el.AirMotion = Vec3Add(el.AirMotion, Vec3Scale(leader->WakeVelocity, share));
        if (i == 3)
            follower->WakeShare += share;
    }
}

void StepCar(Car* car, const PhysRaceCars& cars, float gravity)
{
    // Wakes are gathered before the car's own step, so that the air motion is in place when the
    // step runs.
    for (int s = 0; s < cars.Count; ++s) {
        const Car* leader = cars.Cars[s];
        if (!leader || leader == car || !leader->Active)
            continue;
        if (!(std::fabs(leader->WakeDirection.z) < 0.5f))
            continue;
        TakeSlipstream(car, leader);
    }
    car->PhysObjStep(PHYS_STEP, gravity);
    // Counted before the hook, which therefore sees the new step number.
    ++car->StepCount;
    if (AutocrossActive && CarRaceHooks.autocrossStepped)
        CarRaceHooks.autocrossStepped(car);
}

void StepParkedCars(ParkedCars& parked)
{
    for (int i = 0; i < parked.count; ++i) {
        Car* car = parked.cars[i];
        StepFlashTimer(car);
        if (!car->IsRemote) {
            if (CarRaceHooks.toggleRequests)
                CarRaceHooks.toggleRequests(car);
            CarParkedStep(car);
        }
        // Remote cars count too: CarApplyNetState and CarDeadReckon measure the age of records
        // against StepCount.
        ++car->StepCount;
    }
}

bool NothingNear(const PhysList& list, const ParkedCars& parked, const ModelObject* placed)
{
    int r = static_cast<int>(placed->Physics->Radius);  // whole metres, truncated
    for (int i = 0; i < list.Count; ++i) {
        if (PhysObjNear(*list.Entries[i], placed->X, placed->Y, r))
            return false;
    }
    // Parked cars are not in the list, so they need their own pass.
    for (int i = 0; i < parked.count; ++i) {
        if (PhysObjNear(*parked.cars[i], placed->X, placed->Y, r))
            return false;
    }
    return true;
}

// Disturbed placed objects settle after 8 looks and go back to their layout pose
// once nothing is near it.
void SettlePlacedObjects(PhysList& list, const ParkedCars& parked, int32_t raceStep)
{
    // Looks happen at race steps 0, 100, 200 and so on. Without a race RaceStep is -1 and nothing
    // settles.
    if (!TrackWorld || raceStep < 0 || raceStep % kSettleInterval != 0)
        return;
    for (int i = 0; i < TrackWorld->CollisionCount; ++i) {
        ModelObject* placed = TrackWorld->CollisionObjects[i];
        if (!placed || !placed->Disturbed || !placed->Physics)
            continue;
        if (placed->Settled) {
            if (!NothingNear(list, parked, placed))
                continue;
            // Reached at the earliest one look after settling. The moved body is replaced by a
            // newly built one, and clearing both flags lets the next disturbance start the cycle
            // again.
            FreeObjectPhysics(placed);
            BuildObjectPhysics(placed);
            AddObjectToCells(placed);
            placed->Settled = 0;
            placed->Disturbed = 0;
            continue;
        }
        PhysObj* phys = placed->Physics;
        // From a count of 0, the eighth look settles the object, 700 to 800 race steps after it
        // was disturbed.
        if (++phys->QuietCount < kSettleCounts)
            continue;
        placed->Settled = 1;
        for (int j = 0; j < list.Count; ++j) {
            if (list.Entries[j] == phys) {
                RemoveSwapLast(list, j);
                break;
            }
        }
        // A sleeping body also leaves the cells, so the broad phase cannot pull it back in.
        if (!phys->Awake)
            RemoveObjectFromCells(placed);
    }
}

// Drop sleeping bodies and plain objects that left the world; the last entry takes
// a removed entry's place and is examined next.
void CleanUp(PhysList& list)
{
    for (int i = 0; i < list.Count;) {
        PhysObj* obj = list.Entries[i];
        bool drop = !obj->Awake;
        // Only type 0 bodies have the height limit; a car is dropped only for being asleep.
        if (!drop && obj->PhysObjType() == 0) {
            float z = static_cast<float>(obj->Pos.z) * FX_TO_METRES;
            drop = z < kLowestZ || z > kHighestZ;
        }
        if (drop) {
            RemoveSwapLast(list, i);
        } else {
            ++i;
        }
    }
}

}  // namespace

void PhysListClearAll(PhysList& list)
{
    list = PhysList{};
    list.Warn = 1;
}

void PhysListFillCars(PhysList& list)
{
    list.Warn = 1;
    // Only the count is reset; old pointers beyond it stay in the array and must not be read.
    list.Count = 0;
    PhysRaceCars cars;
    PhysRaceCarsFill(cars);
    for (int s = 0; s < cars.Count; ++s) {
        Car* car = cars.Cars[s];
        if (car && list.Count < PHYS_LIST_MAX)
            list.Entries[list.Count++] = car;
    }
}

void PhysListSetCurrent(PhysList* list)
{
    CurrentPhysList = list;
}

void PhysListClearCurrent()
{
    CurrentPhysList = nullptr;
}

int PhysListPush(PhysList& list, PhysObj* obj)
{
    if (list.Count >= PHYS_LIST_MAX)
        return 0;
    list.Entries[list.Count++] = obj;
    return 1;
}

int PhysListRemove(PhysList& list, PhysObj* obj)
{
    for (int i = 0; i < list.Count; ++i) {
        if (list.Entries[i] != obj)
            continue;
        // Shifts, unlike RemoveSwapLast, because list order is stepping order.
        for (int j = i + 1; j < list.Count; ++j)
            list.Entries[j - 1] = list.Entries[j];
        list.Entries[--list.Count] = nullptr;
        return 1;
    }
    return 0;
}

int PhysListAdd(PhysList& list, PhysObj* obj)
{
    for (int i = 0; i < list.Count; ++i) {
        if (list.Entries[i] == obj)
            return 0;
    }
    if (list.Count < PHYS_LIST_MAX) {
        list.Entries[list.Count] = obj;
        // A body found by the broad phase joins after the step's prepare loop, so it must be
        // prepared here before it collides.
        obj->PhysObjPrepare(PHYS_STEP);
        ++list.Count;
        return 1;
    }
    if (list.Warn == 1) {
        ErrorMessage("Too many physics objects");
        list.Warn = 0;
    }
    return 0;
}

int PhysPairCheck(PhysList& list, PhysObj* obj, PhysObj* other)
{
    // A 0 does not mean "no overlap": it also comes back when other is already listed or the list
    // is full.
    if (!Overlapping(*obj, *other))
        return 0;
    return PhysListAdd(list, other);
}

int PhysListCanPlace(const PhysList& list, const PhysObj* obj)
{
    for (int i = 0; i < list.Count; ++i) {
        const PhysObj* other = list.Entries[i];
        if (other == obj || !other->Awake)
            continue;
        if (Overlapping(*obj, *other))
            return 0;
    }
    return 1;
}

void PhysWorldStep(PhysList& list, int frameLast)
{
    PhysRaceCars cars;
    PhysRaceCarsFill(cars);
    ParkedCars parked;
    JoinOrParkCars(list, cars, parked);

    // All listed bodies are prepared before any pair is tested, so a test never depends on how far
    // this loop has got.
    for (int i = 0; i < list.Count; ++i)
        list.Entries[i]->PhysObjPrepare(PHYS_STEP);

    BroadPhase(list, parked);
    // The gap between 80 and 32 keeps a list hovering near full from repeating the message.
    if (list.Count <= kWarnAgainCount)
        list.Warn = 1;

    for (int i = 0; i < list.Count; ++i) {
        PhysObj* obj = list.Entries[i];
        if (!obj->Collides)
            continue;
        // Set only while a car's own contacts are worked out, and null for plain objects, so
        // contact code can tell on whose behalf it runs.
        if (obj->PhysObjType() == 1)
            CollidingCar = static_cast<Car*>(obj);
        PhysObjCollide(*obj, PHYS_STEP, frameLast);
        CollidingCar = nullptr;
    }

    float gravity = TrackWorld ? TrackWorld->Gravity : -9.81f;
    for (int i = 0; i < list.Count; ++i) {
        PhysObj* obj = list.Entries[i];
        if (obj->PhysObjType() == 1) {
            StepCar(static_cast<Car*>(obj), cars, gravity);
        } else {
            obj->PhysObjStep(PHYS_STEP, gravity);
        }
    }

    StepParkedCars(parked);
    SettlePlacedObjects(list, parked, cars.RaceStep);
    CleanUp(list);
    PhysStreamSoundBlock(&list, frameLast);
    // Round to nearest, all exceptions masked: whatever a callee changed, the next step
    // starts from the same floating-point state on every machine.
    std::fesetenv(FE_DFL_ENV);
}
