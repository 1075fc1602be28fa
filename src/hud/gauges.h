// The instruments: dials, needles, the digital speed and boost readouts and the warning
// lights, drawn over the view by the HUD and into the cockpit's dashboard texture.
#pragma once

#include <cstddef>
#include <cstdint>

struct Car;

// Warning-light bits of DashLights.
enum : uint32_t {
    DASH_SHIFT = 0x001,
    DASH_FULL_BEAM = 0x002,
    DASH_HANDBRAKE = 0x004,
    DASH_PIT_LIMITER = 0x008,
    DASH_TRACTION = 0x010,
    DASH_LEFT_INDICATOR = 0x020,
    DASH_RIGHT_INDICATOR = 0x040,
    DASH_EITHER_INDICATOR = 0x080,
    DASH_LOW_REVS_1 = 0x100,
    DASH_LOW_REVS_2 = 0x200,
    DASH_AID = 0x400,
};

// Sets up the shared dial records (once, at start-up).
void MakeGauges();
// The car's lit warning lights, masked with the lights it has.
uint32_t DashLights(const Car& car);
// "Fuel 45.2%" with the litres ending at the 16th character when the car counts litres.
void FuelText(const Car& car, char* out, size_t size);
// The HUD gauges above bottomY: 2 when the speed was a digital readout, 1 a dial.
int DrawGauges(const Car& car, float bottomY);
