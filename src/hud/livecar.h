// The live car diagram: a front view of one axle drawn from the car's suspension geometry,
// shown by the HUD and by the garage's suspension view; and the tyre cross-section coloured by
// temperature that the per-wheel HUD panels draw.
#pragma once

#include <cstdint>

struct Car;
struct WheelDef;
struct WheelState;

// Draws the rear (rear 1) or front (0) axle of the car in the box from (x, y), w x h
// interface units.
void DrawLiveCarInfo(Car* car, int rear, float x, float y, float w, float h);

// The colour of a temperature against the optimum (both kelvin): black 50 or more below, blue
// at 25 below, green at the optimum, red from 25 above, blended in between.
uint32_t TempColour(float t, float optimum);

// What the cross-section shows of a wheel: the tread section at the contact patch (0 for
// sectionZero), the colours of its parts and the tread zones' depth against a new tread
// (the zone lines are drawn that much thicker or thinner).
struct TempDiagramColours {
    int section = 0;
    uint32_t fill = 0;  // inner air, black while the tyre is flat
    uint32_t rim = 0;
    uint32_t zone[3] = {};  // the tread zones in stored order
    uint32_t core[2] = {};  // the carcass under each edge
    float zoneWidth[3] = {};
};
void TempDiagramColoursOf(const WheelDef& def, const WheelState& wheel, int sectionZero,
                          uint32_t overrideColour, TempDiagramColours& out);

// The tread section at the contact patch for a rotation angle (radians): the one half a turn
// from section 0, 0..15.
int ContactSection(float rotationAngle);

// The tyre's cross-section into the open 2D batch, origin (ox, oy) at the rim's base, sx and
// sy interface units per metre, mirrored by the wheel's side; a non-zero overrideColour draws
// every part in it. Nothing for a definition whose profile has not been built.
void TempDiagram(const WheelDef& def, const WheelState& wheel, float lineWidth, float sx, float sy,
                 float ox, float oy, int sectionZero, uint32_t overrideColour);

// A line as a quad of the given width into the open 2D batch; the offset across the line is
// scaled by ratio in y (callers pass ScreenRatio so the width looks alike in x and y).
void DrawThickLine(float width, float ratio, float x0, float y0, float x1, float y1,
                   uint32_t colour);
// The live car-information panels over the race (HudPanelMode 1).
void DrawLiveCarPanels(Car* car);
