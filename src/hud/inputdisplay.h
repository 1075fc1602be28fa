// The input display: the steering arc with its two needles and the four pedal bars, drawn by
// the HUD for the viewed car and by the Controls options from the raw controller inputs.
#pragma once

#include <cstdint>

// Values in radians: the needles' deflections and the lock that maps to full deflection.
struct SteerDialState {
    float input;   // the steering input's needle, drawn on top
    float second;  // the car's second steering value
    float lock;
};

// The arc centred on x 0 with its lowest point at bottomY (interface units).
void DrawSteeringDial(const SteerDialState& dial, float bottomY);
// Four bars 0..1 rising from bottomY, throttle rightmost at rightX; scale sizes them (the
// first-start page shows them at 0.75).
void DrawPedalBars(float handbrake, float clutch, float brake, float throttle, float rightX,
                   float bottomY, float scale = 1.0f);

// One quad of the dial or the bars: corners in drawing order, interface units.
struct InputQuad {
    float x[4], y[4];
    uint32_t colour;
};
// The needle of a value: its angle from straight up (radians, negative to the left; a value
// of lock reaches the arc's left end at -0.1 pi) and its quad.
float SteerNeedleAngle(float value, float lock);
void SteerNeedleQuad(float value, float lock, float bottomY, uint32_t colour, InputQuad& out);

// The pedal bars as drawn: each bar, and the white line over each bar that is fully down.
struct PedalBarsLayout {
    InputQuad bars[4];  // throttle, brake, clutch, handbrake
    int lineCount;
    InputQuad lines[4];
};
void LayoutPedalBars(float handbrake, float clutch, float brake, float throttle, float rightX,
                     float bottomY, float scale, PedalBarsLayout& out);
