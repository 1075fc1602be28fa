// The cockpit's dashboard texture, redrawn every frame the view shows it, in the design of the
// car's dash kind.
#pragma once

#include <cstdint>

struct Car;
struct Material;

// Offsets into a car's 144-byte dash definition.
enum : int {
    DASH_DEF_FLAGS = 0,
    DASH_DEF_LIGHTS = 16,         // 12 x (x, y, size, choice)
    DASH_DEF_GEAR_WINDOW = 64,    // centre x, top y, character width, height
    DASH_DEF_PANEL = 68,          // analogue: black panel; bar: speed readout
    DASH_DEF_WINDOW = 72,         // analogue: info window; bar: text lines
    DASH_DEF_BOOST_READOUT = 76,  // bar: boost readout
    DASH_DEF_DIALS = 80,          // 8 x 8: five geometry bytes per dial
    DASH_DEF_SIZE = 144,
};

// Renders the dashboard of the car into its texture; returns the texture's material when the
// design is also shown as an inset over the view (the screen designs), else null.
Material* DrawDashboard(const Car& car, float frameRate);

void DrawAnalogueDash(const Car& car, float factor, uint32_t mask, float frameRate);
void DrawBarDash(const Car& car, float factor, uint32_t mask);
void DrawDigitalDash(const Car& car, float factor, uint32_t mask);
void DrawSimpleDash(const Car& car, float factor, uint32_t mask);
// At most 16 characters of codes 32..127 as glyph quads of the current text list, each in a
// cell of the pitch; a glyph narrower than the cell (in font units) is centred in it, a wider
// one squeezed.
void DrawDashText(const char* text, float x, float y, float w, float h, float pitch, float cell,
                  uint32_t colour);

// The numbers the screen designs show, apart from their drawing.
// Lamps lit on the simple screen (nine with the shift light).
int SimpleDashLamps(float rpm, uint32_t mask);
// The digital screen's speed in tenths as "012.3"; 999.9 at most.
void DigitalDashSpeedText(float displaySpeed, char* out, int size);
// Lamps lit of a row of count lamps that ends 100 rpm below the shift-light speed (rpm).
int BarDashLamps(float rpm, float shiftRpm, int count);
// The digital screen's shift stage 0..4.
int DigitalDashStage(const Car& car, uint32_t mask);
