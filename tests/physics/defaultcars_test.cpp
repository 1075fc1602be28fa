/*
 * Takes each default car through the same path as a car on disk, from definition to temporary file
 * to a finished car, and checks the result in two ways. One test drives the car flat out on the
 * physics world and compares mass, top speed and acceleration with the targets of its kind. The
 * other decodes the dash bytes into boxes and discs and checks that they stay inside the texture
 * and clear of each other. Both tests fill the shared table of vehicle objects before loading a
 * car and empty it at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/cartable.h"
#include "hud/dashboard.h"
#include "hud/gauges.h"
#include "model/objectmodel.h"
#include "physics/car.h"
#include "physics/carfile.h"
#include "physics/carmass.h"
#include "physics/carread.h"
#include "physics/carsetup.h"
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

// The time to 100 km/h is counted from the moment the throttle opens, not from the start of the
// run.
struct DriveResult {
    float zeroTo100;  // s, -1 when not reached
    float topSpeed;   // km/h
};

// The harness: 2 s at rest, then full throttle on the ground plane with the automatic
// gearbox and clutch until the speed has not grown for 15 s (at most 120 s).
DriveResult Drive(Car& car)
{
    // The fuel is part of the car's load, so it is set before the mass is worked out.
    SetCarFuel(car, 30);
    CarUpdateMass(car);
    EngineSetOn(car.Engine);
    ApplySetupAids(car, PLAYER_AUTO_GEARS | PLAYER_AUTO_CLUTCH);
    static PhysList list;
    // The list is static and outlives the cars, so it is emptied on each call; otherwise it would
    // still point to the previous car, which has been destroyed.
    PhysListClearAll(list);
    PhysListSetCurrent(&list);
    PhysListPush(list, &car);
    DemoGearbox box;
    DriveResult r = {-1.0f, 0.0f};
    float top = 0.0f;
    int topStep = 0;
    // A step is 0.01 s, so these limits are 120 s in all and 15 s without a new top speed. The
    // first 200 steps at rest are too few to end the run.
    for (int step = 0; step < 12000 && step - topStep < 1500; step++) {
        // The order matters: inputs first, then the gearbox that acts on them, then the world step
        // that moves the car.
        DemoSetInputs(car, step < 200 ? 0.0f : 1.0f, 0.0f, 0.0f);
        DemoGearboxStep(car, box);
        PhysWorldStep(list, 1);
        // The -1 doubles as the mark for not reached yet, so only the first crossing is kept.
        // Crossing at step 1200, for example, gives (1200 - 200) * 0.01 = 10 s.
        if (r.zeroTo100 < 0.0f && car.Speed * 3.6f >= 100.0f)
            r.zeroTo100 = (step - 200) * 0.01f;
        // Only a gain of more than 0.05 m/s over the last recorded top restarts the wait, so tiny
        // fluctuations cannot keep the run going. The reported top speed can therefore be low by
        // up to 0.18 km/h.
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
    // The directory and the path string stay in scope until the file has been read and closed,
    // since the path is only a pointer into the string.
    TempDir dir;
    const std::string file = dir / "car.veh";
    const char* path = file.c_str();
    if (!WriteCarDefinitionFile(path, def))
        return nullptr;
    std::unique_ptr<Car> car(new Car);
    DataFile f;
    int version = 0;
    // Reading starts only if opening succeeded, and the close below runs in either case.
    bool ok = OpenDataFile(f, nullptr, path, CAR_FILE_MAGIC, &version, CAR_FILE_VERSION, false) &&
              ReadCarDefinition(*car, f, version, 0, -1, 0, nullptr, 0, nullptr, 0, "", false);
    CloseDataFile(f);
    return ok ? std::move(car) : nullptr;
}

TEST(DefaultCars_Drive, EachCarReachesTheTopSpeedAndAccelerationOfItsKind)
{
    BuildResponseCurves();
    // The table is given the addresses of these bodies, so they are static, and the entries are
    // set back to null at the end.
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
        // A target mass of zero means that the kind has none to check.
        if (t.dryMass > 0.0f) {
            EXPECT_NEAR(car->DryMass, t.dryMass, 0.01f * t.dryMass) << CarModelTable[i].code;
        }
        DriveResult r = Drive(*car);
        std::printf("%s  %-24s %6.0f %5.0f  %7.1f  %7.2f\n", CarModelTable[i].code, t.kind,
                    car->DryMass, car->Engine.MaxPower / 1000.0f, r.topSpeed, r.zeroTo100);
        EXPECT_GE(r.topSpeed, t.topSpeedKmh[0]) << CarModelTable[i].code;
        EXPECT_LE(r.topSpeed, t.topSpeedKmh[1] + 1.0f) << CarModelTable[i].code;
        // A car that never reached 100 km/h still has -1 here and is held against the range like
        // any other time.
        EXPECT_GE(r.zeroTo100, t.zeroTo100s[0]) << CarModelTable[i].code;
        EXPECT_LE(r.zeroTo100, t.zeroTo100s[1]) << CarModelTable[i].code;
    }
    for (int i = 0; i < VEHICLE_OBJECT_COUNT; i++)
        SetVehicleObject(i, nullptr);
}

// A box or, for a dial, a disc (radius r above 0) in the dashboard texture's -1..1 space.
struct DashShape {
    float x1, y1, x2, y2;
    float r = 0.0f;
};

bool InsideTexture(const DashShape& s)
{
    return s.x1 >= -1.0f && s.y1 >= -1.0f && s.x2 <= 1.0f && s.y2 <= 1.0f;
}

bool Overlap(const DashShape& a, const DashShape& b)
{
    // Two discs overlap when their centres are closer than the sum of their radii; comparing
    // squares avoids a root. The test is strict, so discs that just touch count as apart.
    if (a.r > 0.0f && b.r > 0.0f) {
        const float dx = (a.x1 + a.x2 - b.x1 - b.x2) / 2, dy = (a.y1 + a.y2 - b.y1 - b.y2) / 2;
        return dx * dx + dy * dy < (a.r + b.r) * (a.r + b.r);
    }
    if (a.r > 0.0f || b.r > 0.0f) {
        const DashShape& disc = a.r > 0.0f ? a : b;
        const DashShape& box = a.r > 0.0f ? b : a;
        const float cx = (disc.x1 + disc.x2) / 2, cy = (disc.y1 + disc.y2) / 2;
        // Clamping the centre to the box gives the box's nearest point. A centre at x 0.5 beside a
        // box from -0.2 to 0.2 is 0.3 away in x, and a centre inside the box gives zero for both
        // axes.
        const float dx = cx - std::clamp(cx, box.x1, box.x2);
        const float dy = cy - std::clamp(cy, box.y1, box.y2);
        return dx * dx + dy * dy < disc.r * disc.r;
    }
    return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

// The disc inside a dial's rim (1.36 times its size).
DashShape DialShape(const uint8_t* b)
{
    // Positions are hundredths, with 100 at the middle of the texture. The size byte is a
    // diameter, hence the 0.005: a size of 50 gives 0.25, and 0.34 with the rim.
    const float x = b[0] * 0.01f - 1.0f, y = b[1] * 0.01f - 1.0f, r = 1.36f * b[4] * 0.005f;
    return {x - r, y - r, x + r, y + r, r};
}

TEST(DefaultCars_Dash, EveryCarReadsBackItsDashWithLightsAndDialsApartInsideTheTexture)
{
    static ObjectModel bodies[VEHICLE_OBJECT_COUNT];
    for (int i = 0; i < VEHICLE_OBJECT_COUNT; i++) {
        BuildVehicleObject(VehicleBodies[i], bodies[i]);
        SetVehicleObject(i, &bodies[i]);
    }
    for (int i = 0; i < CAR_MODEL_COUNT; i++) {
        const char* code = CarModelTable[i].code;
        CarDefinition def;
        ASSERT_TRUE(DefaultCarDefinition(i, def));
        std::unique_ptr<Car> car = LoadDefaultCar(i);
        ASSERT_NE(car, nullptr) << code;
        EXPECT_GE(car->DashKind, 1) << code;
        EXPECT_LE(car->DashKind, 6) << code;
        // The code below reads at fixed offsets into the block, so a wrong length has to end the
        // test here.
        ASSERT_EQ(car->DashLength, DASH_DEF_SIZE) << code;
        EXPECT_EQ(std::memcmp(car->DashBlock, def.dashBlock.data(), DASH_DEF_SIZE), 0) << code;
        // For kinds above 3 only the byte comparison applies; the layout checks below are for
        // kinds 1 to 3.
        if (car->DashKind > 3)
            continue;
        // This sets the mask that decides which lights are placed below.
        SetDashLightsAvailable(*car);
        const uint8_t* d = car->DashBlock;
        const uint32_t flags = d[0] | d[1] << 8;
        std::vector<DashShape> placed;
        std::vector<std::string> names;
        // Each new shape is compared with all those placed before it, so every pair is tested
        // once. The names are kept in the same order as the shapes so that a failure can name
        // both.
        auto place = [&](const DashShape& r, const std::string& name) {
            EXPECT_TRUE(InsideTexture(r)) << code << " " << name << " at " << r.x1 << ", " << r.y1
                                          << " .. " << r.x2 << ", " << r.y2;
            for (size_t k = 0; k < placed.size(); k++)
                EXPECT_FALSE(Overlap(r, placed[k])) << code << " " << name << " over " << names[k];
            placed.push_back(r);
            names.push_back(name);
        };
        int lights = 0;
        for (int k = 0; k < DASH_LIGHT_COUNT; k++) {
            if (!(car->DashLightsAvailable & (1u << k)))
                continue;
            const uint8_t* b = d + DASH_DEF_LIGHTS + 4 * k;
            const float x = b[0] * 0.01f - 1.0f, y = b[1] * 0.01f - 1.0f, s = b[2] * 0.01f;
            EXPECT_GT(s, 0.0f) << code << " light " << k;
            EXPECT_LT(b[3], DashLightTable[k].choices) << code << " light " << k;
            // The size byte is half the height. A light with a choice other than 0 is three
            // quarters as wide as it is high.
            const float hw = b[3] ? 0.75f * s : s;
            place({x - hw, y - s, x + hw, y + s}, "light " + std::to_string(k));
            lights++;
        }
        EXPECT_GE(lights, 3) << code;
        const uint8_t* g = d + DASH_DEF_GEAR_WINDOW;
        const float gx = g[0] * 0.01f - 1.0f, gy = g[1] * 0.01f - 1.0f;
        const float gw = g[2] * 0.01f, gh = g[3] * 0.01f;
        EXPECT_GT(gw, 0.0f) << code;
        // This kind shows its speed as digits and has no dials to place, so it ends with the
        // readout. The x of the gear window is its centre, while y is its lower bound.
        if (car->DashKind == 3) {
            place({gx - 0.5f * gw, gy, gx + 0.5f * gw, gy + gh}, "gear");
            // The speed readout: three digits ending at its x, the unit word after them.
            const uint8_t* r = d + DASH_DEF_PANEL;
            const float rx = r[0] * 0.01f - 1.0f, ry = r[1] * 0.01f - 1.0f;
            const float rw = r[2] * 0.01f, rh = r[3] * 0.01f;
            place({rx - 3.0f * rw, ry, rx + 1.2f * rw, ry + rh}, "speed");
            continue;
        }
        const uint8_t* dial = d + DASH_DEF_DIALS;
        // These cars have digits at a fixed place instead of a speed dial. Their size is taken
        // from the gear window, even when the window itself is not placed.
        const bool digits = std::strcmp(code, "VDB") == 0 || std::strcmp(code, "VIB") == 0 ||
                            std::strcmp(code, "VFA") == 0;
        if (!(flags & 0x80))
            place({gx - 0.5f * gw, gy, gx + 0.5f * gw, gy + gh}, "gear");
        if (digits)
            place({0.65f - 3.0f * gw, -0.75f, 0.65f + 1.2f * gw, -0.75f + gh}, "digits");
        else
            place(DialShape(dial + 8 * GAUGE_SPEED), "speed dial");
        place(DialShape(dial + 8 * GAUGE_REVS), "revs dial");
        // The flags work in two directions: 0x10, 0x20 and 0x80 take an element away, while 0x100
        // and 0x200 add one. Each dial has a record of eight bytes.
        if (!(flags & 0x20))
            place(DialShape(dial + 8 * GAUGE_BOOST), "third dial");
        if (!(flags & 0x10))
            place(DialShape(dial + 8 * GAUGE_CLOCK), "clock dial");
        place(DialShape(dial + 8 * GAUGE_SMALL), "small dial");
        place(DialShape(dial + 8 * GAUGE_FUEL), "fuel dial");
        if (flags & 0x100)
            place(DialShape(dial + 8 * GAUGE_SCALE150), "150 dial");
        if (flags & 0x200)
            place(DialShape(dial + 8 * GAUGE_PRESSURE), "pressure dial");
        if (d[4]) {
            const uint8_t* w = d + DASH_DEF_WINDOW;
            // The window is stored in 32nds, not hundredths, so 32 is the middle and a width of 16
            // covers 0.5.
            const float wx = w[0] / 32.0f - 1.0f, wy = w[1] / 32.0f - 1.0f;
            place({wx, wy, wx + w[2] / 32.0f, wy + w[3] / 32.0f}, "info window");
        }
    }
    for (int i = 0; i < VEHICLE_OBJECT_COUNT; i++)
        SetVehicleObject(i, nullptr);
}

}  // namespace
