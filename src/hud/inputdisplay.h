// The input display: the steering arc with its two needles and the four pedal bars, drawn by
// the HUD for the viewed car and by the Controls options from the raw controller inputs.
#pragma once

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
