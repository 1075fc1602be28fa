/*
 * Builds and tears down the car object and manages the arrays it owns. The constructor fills in
 * defaults and announces the car through the race hook; the destructor frees what the car holds
 * and then tells the race and the graphics. Wheels and hull are allocated by separate calls that
 * can be repeated, since they drop the old arrays first. The undamaged shape is a copy of the
 * contact points, so it is taken once those are filled in.
 */
#include "physics/car.h"

#include <new>

#include "physics/cargraphics.h"
#include "physics/carplace.h"
#include "physics/carsetup.h"
#include "physics/racehooks.h"
#include "track/pathfollow.h"

CarGraphicsTable CarGraphics;

Car::Car()
{
    // The engine record starts cleared (no engine index) and takes the car defaults.
    CarPhysDefaults(Engine);
    EngineSoundDefaults(Engine.Sound);
    // 32768 is straight ahead; a cleared word would mean full left.
    CarInputs[CAR_INPUT_STEER] = 0x8000;
    // 255 asks for no gear, whereas 0 would ask for reverse.
    CarInputs[CAR_INPUT_HGATE] = 255;
    WheelDefConstruct(AxleDefs[0]);
    WheelDefConstruct(AxleDefs[1]);
    PhysObjInitCommon(*this, 1, 1, nullptr);
    Mass = 1200.0f;
    ResetCarState(*this);
    if (CarRaceHooks.carMade)
        CarRaceHooks.carMade(this);
}

Car::~Car()
{
    delete[] Wheels;
    delete[] WheelExtras;
    delete[] UndamagedPoints;
    FreeWheelMeshes(AxleDefs[0]);
    FreeWheelMeshes(AxleDefs[1]);
    EngineRecordFree(Engine);
    DeletePathFollower(Follower);
    if (CarRaceHooks.carGone)
        CarRaceHooks.carGone(this);
    if (CarGraphics.carFreed)
        CarGraphics.carFreed(*this);
    // The PhysObj part frees the contact points and the hull.
}

bool CarAllocWheels(Car& car, int count)
{
    delete[] car.Wheels;
    delete[] car.WheelExtras;
    car.Wheels = nullptr;
    car.WheelExtras = nullptr;
    car.WheelCount = 0;
    // The axles must not keep pointers to wheels that have just been deleted.
    car.AxleDefs[0].LeftWheel = car.AxleDefs[0].RightWheel = nullptr;
    car.AxleDefs[1].LeftWheel = car.AxleDefs[1].RightWheel = nullptr;
    if (count < 0 || count > CAR_MAX_WHEELS)
        return false;
    if (count == 0)
        return true;
    // Both arrays stay in locals until both exist, so a failure leaves the car with no wheels and
    // a count of 0.
    WheelState* wheels = new (std::nothrow) WheelState[count]();
    CarWheelExtra* extras = new (std::nothrow) CarWheelExtra[count]();
    if (!wheels || !extras) {
        delete[] wheels;
        delete[] extras;
        return false;
    }
    for (int i = 0; i < count; ++i)
        WheelStateInit(wheels[i]);
    car.Wheels = wheels;
    car.WheelExtras = extras;
    car.WheelCount = count;
    return true;
}

bool CarAllocHull(Car& car, int pointCount, int triangleCount)
{
    delete[] car.UndamagedPoints;
    car.UndamagedPoints = nullptr;
    if (!PhysObjAllocPoints(car, pointCount, triangleCount))
        return false;
    if (pointCount > 0) {
        car.UndamagedPoints = new (std::nothrow) Vec3[pointCount]();
        if (!car.UndamagedPoints) {
            // Without room for the undamaged copies the new hull is given up too.
            PhysObjFreePoints(car);
            return false;
        }
    }
    return true;
}

void CarKeepUndamagedShape(Car& car)
{
    if (!car.UndamagedPoints)
        return;
    for (int i = 0; i < car.PointCount; ++i)
        car.UndamagedPoints[i] = car.Points[i].BodyPos;
}
