/*
 * Turns a small table of per-car values into complete car setups and saves them. The default setup
 * starts from a cleared record, takes the car's own values from its table row, fills the rest with
 * constants shared by all cars, and is validated last. Gear and final-drive ratios pass through
 * one conversion to 16-bit words. Saving goes through the setup module's own function.
 */
#include "zyndata/setup_file.h"

#include "physics/setup.h"

// Adding 0.5 before the cast rounds to the nearest word: 4.1 gives 33704.2, stored as 33704.
// Ratios below the range become 0, and high ones stop at 65534, so 65535 is never returned.
uint16_t RatioWord(float ratio)
{
    float w = (ratio - 0.5f) * 65535.0f / 7.0f + 0.5f;
    if (w < 0.0f)
        return 0;
    return w > 65534.0f ? 65534 : uint16_t(w);
}

namespace {

// What distinguishes the twenty default setups: road cars on road tyres, racing cars on
// slicks with more brake and wing, the rallycross cars on hybrid or knobbly tyres.
struct SetupParams {
    uint8_t tyreType;
    float brakeTorque;  // N m
    uint8_t steerLock;  // degrees
    uint8_t rearWing, frontWing;
    uint16_t pressure;  // kPa
    float spring;       // N/m
    float finalDrive;
};

// The row number is the car index, so moving a row gives its setup to another car.
const SetupParams SetupTable[20] = {
    {5, 1600.0f, 35, 0, 0, 210, 45000.0f, 4.1f},    {5, 1700.0f, 35, 0, 0, 210, 48000.0f, 4.0f},
    {5, 1700.0f, 34, 0, 0, 200, 50000.0f, 3.9f},    {6, 1800.0f, 34, 0, 0, 190, 40000.0f, 4.2f},
    {7, 1500.0f, 38, 0, 0, 160, 30000.0f, 4.4f},    {4, 2000.0f, 33, 0, 0, 220, 60000.0f, 3.8f},
    {4, 2100.0f, 33, 0, 0, 220, 62000.0f, 3.7f},    {2, 900.0f, 28, 0, 0, 230, 35000.0f, 3.2f},
    {4, 2200.0f, 32, 4, 2, 220, 65000.0f, 3.6f},    {3, 2400.0f, 30, 8, 4, 190, 70000.0f, 3.5f},
    {3, 2500.0f, 30, 10, 5, 180, 75000.0f, 3.5f},   {2, 2800.0f, 26, 14, 10, 160, 90000.0f, 3.3f},
    {2, 2900.0f, 26, 16, 12, 160, 95000.0f, 3.3f},  {4, 2300.0f, 32, 6, 0, 210, 66000.0f, 3.6f},
    {2, 3000.0f, 24, 18, 14, 150, 110000.0f, 3.2f}, {2, 3100.0f, 24, 20, 15, 150, 115000.0f, 3.1f},
    {1, 2600.0f, 28, 12, 8, 170, 85000.0f, 3.4f},   {3, 2700.0f, 29, 12, 9, 175, 90000.0f, 3.4f},
    {0, 3400.0f, 20, 24, 20, 140, 150000.0f, 3.0f}, {1, 2000.0f, 30, 6, 4, 180, 60000.0f, 4.5f},
};

}  // namespace

void DefaultSetup(int carIndex, CarSetup& s)
{
    const SetupParams& p = SetupTable[carIndex >= 0 && carIndex < 20 ? carIndex : 0];
    s = CarSetup{};
    s.flags = SETUP_CURRENT;
    s.ballastPos = 50;
    s.brakeTorque = p.brakeTorque;
    s.rearWing = p.rearWing;
    s.frontWing = p.frontWing;
    s.steerLock = p.steerLock;
    s.parallelSteer = 0;
    s.brakeBalance = 65;
    s.centreDiffType = 0;
    s.centreViscous = 10;
    s.frontSplit = 50;
    // Shared by all cars, which differ only in final drive. The seventh entry repeats the sixth.
    const float ratios[7] = {3.3f, 2.2f, 1.65f, 1.3f, 1.08f, 0.92f, 0.92f};
    for (int g = 0; g < 7; g++)
        s.gears[g] = RatioWord(ratios[g]);
    s.finalDrive = RatioWord(p.finalDrive);
    s.tcSlip = 50;
    s.tcMinSpeed = 10;
    for (int a = 0; a < 2; a++) {
        AxleSetup& x = s.axles[a];
        x.rideHeight = 0.0f;
        x.spring = p.spring;
        // Damping and anti-roll scale with the spring, so a stiffer car stays in proportion: 45000
        // gives bump 2250, rebound 3600 and anti-roll 13500.
        x.bump = p.spring * 0.05f;
        x.rebound = p.spring * 0.08f;
        x.antiRoll = p.spring * 0.3f;
        x.toe = 9;
        // Caster and camber are the only values that differ between the axles.
        x.caster = a == 1 ? 60 : 0;
        x.tyreType = p.tyreType;
        x.camberLeft = x.camberRight = uint8_t(a == 1 ? 40 : 43);
        x.diffType = 0;
        x.viscous = 10;
        x.powerLock = 30;
        x.coastLock = 20;
        x.pressureLeft = x.pressureRight = p.pressure;
    }
    // Must stay last, so that it sees every field filled in.
    SetupValidate(s);
}

bool WriteSetupFile(const char* path, const CarSetup& setup)
{
    return SetupSave(setup, path, nullptr);
}

bool WriteDefaultSetup(const char* path, int carIndex)
{
    CarSetup s;
    DefaultSetup(carIndex, s);
    return WriteSetupFile(path, s);
}
