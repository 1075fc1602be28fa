#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "common/testfiles.h"
#include "core/cartable.h"
#include "model/objectmodel.h"
#include "physics/car.h"
#include "physics/carfile.h"
#include "physics/carmass.h"
#include "physics/carread.h"
#include "physics/carstate.h"
#include "physics/condition.h"
#include "physics/engine.h"
#include "physics/physworld.h"
#include "physics/tyre.h"
#include "zyndata/car_file.h"
#include "zyndata/default_cars.h"
#include "zyndata/democar.h"
#include "zyndata/vob_bodies.h"

namespace {

struct DriveResult {
    float zeroTo100;  // s, -1 when not reached
    float topSpeed;   // km/h
};

// The harness: 2 s at rest, then full throttle on the ground plane with the automatic
// gearbox and clutch until the speed has not grown for 15 s (at most 120 s).
DriveResult Drive(Car& car)
{
    SetCarFuel(car, 30);
    CarUpdateMass(car);
    EngineSetOn(car.Engine);
    ApplySetupAids(car, PLAYER_AUTO_GEARS | PLAYER_AUTO_CLUTCH);
    static PhysList list;
    PhysListClearAll(list);
    PhysListSetCurrent(&list);
    PhysListPush(list, &car);
    DemoGearbox box;
    DriveResult r = {-1.0f, 0.0f};
    float top = 0.0f;
    int topStep = 0;
    for (int step = 0; step < 12000 && step - topStep < 1500; step++) {
        DemoSetInputs(car, step < 200 ? 0.0f : 1.0f, 0.0f, 0.0f);
        DemoGearboxStep(car, box);
        PhysWorldStep(list, 1);
        if (r.zeroTo100 < 0.0f && car.Speed * 3.6f >= 100.0f)
            r.zeroTo100 = (step - 200) * 0.01f;
        if (car.Speed > top + 0.05f) {
            top = car.Speed;
            topStep = step;
        }
    }
    PhysListClearCurrent();
    r.topSpeed = top * 3.6f;
    return r;
}

// The default car of an index made from its definition as the program reads it.
std::unique_ptr<Car> LoadDefaultCar(int index)
{
    CarDefinition def;
    DefaultCarDefinition(index, def);
    TempDir dir;
    const std::string file = dir / "car.veh";
    const char* path = file.c_str();
    if (!WriteCarDefinitionFile(path, def))
        return nullptr;
    std::unique_ptr<Car> car(new Car);
    DataFile f;
    int version = 0;
    bool ok = OpenDataFile(f, nullptr, path, CAR_FILE_MAGIC, &version, CAR_FILE_VERSION, false) &&
              ReadCarDefinition(*car, f, version, 0, -1, 0, nullptr, 0, nullptr, 0, "", false);
    CloseDataFile(f);
    return ok ? std::move(car) : nullptr;
}

TEST(DefaultCars_Drive, EachCarReachesTheTopSpeedAndAccelerationOfItsKind)
{
    BuildResponseCurves();
    static ObjectModel bodies[VEHICLE_OBJECT_COUNT];
    for (int i = 0; i < VEHICLE_OBJECT_COUNT; i++) {
        BuildVehicleObject(VehicleBodies[i], bodies[i]);
        SetVehicleObject(i, &bodies[i]);
    }
    std::printf("car  kind                        kg    kW   top km/h  0-100 s\n");
    for (int i = 0; i < CAR_MODEL_COUNT; i++) {
        std::unique_ptr<Car> car = LoadDefaultCar(i);
        ASSERT_NE(car, nullptr) << CarModelTable[i].code;
        const CarTarget& t = DefaultCarTarget(i);
        if (t.dryMass > 0.0f) {
            EXPECT_NEAR(car->DryMass, t.dryMass, 0.01f * t.dryMass) << CarModelTable[i].code;
        }
        DriveResult r = Drive(*car);
        std::printf("%s  %-24s %6.0f %5.0f  %7.1f  %7.2f\n", CarModelTable[i].code, t.kind,
                    car->DryMass, car->Engine.MaxPower / 1000.0f, r.topSpeed, r.zeroTo100);
        EXPECT_GE(r.topSpeed, t.topSpeedKmh[0]) << CarModelTable[i].code;
        EXPECT_LE(r.topSpeed, t.topSpeedKmh[1] + 1.0f) << CarModelTable[i].code;
        EXPECT_GE(r.zeroTo100, t.zeroTo100s[0]) << CarModelTable[i].code;
        EXPECT_LE(r.zeroTo100, t.zeroTo100s[1]) << CarModelTable[i].code;
    }
    for (int i = 0; i < VEHICLE_OBJECT_COUNT; i++)
        SetVehicleObject(i, nullptr);
}

}  // namespace
