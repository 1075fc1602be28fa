// The wheel diagrams drawn per wheel of the viewed car: the tyre information panel (heat,
// loads, dirt, brake aid) and the suspension damage panel.
#pragma once

#include <cstdint>

struct Car;
struct WheelState;

void DrawHudWheelInfo(float bottomY, const Car& car, int wheel, int gaugesShown, int pedalsWanted);
// Consumes the grown-this-step marks of the wheel's damage values (2 becomes 1).
void DrawHudWheels(float bottomY, Car& car, int wheel, int gaugesShown, int pedalsWanted);
// A damage bar's label beside x, outside it on the wheel's side, no wider than 0.05.
void DrawWheelLabel(float x, const char* text, float side, float y, int codePage);

// Where a wheel's panel stands: its centre and the wheel's side (+1 right, -1 left). Panels
// in the screen's corners take the bottom corner from the lag bars (BottomCornerUse 2).
struct WheelPanelPlace {
    float cx, cy, side;
};
WheelPanelPlace PlaceWheelPanel(float bottomY, const WheelState& wheel, int gaugesShown,
                                int pedalsWanted);

// A label's box as DrawWheelLabel draws it: top left, character width and height.
struct WheelLabelBox {
    float x, y, w, h, width;
};
WheelLabelBox LayoutWheelLabel(float x, const char* text, float side, float y, int codePage);

struct WheelRect {
    float x1, y1, x2, y2;
    uint32_t colour;
};

// The damage panel as drawn: each bar's quads (empty and filled parts) and its label.
struct WheelDamageLayout {
    WheelPanelPlace place;
    int barCount;
    struct {
        int rectCount;
        WheelRect rects[3];
        float labelX, labelY;
        const char* label;
        int codePage;
    } bars[4];  // strut, toe, lower link, upper link (the last two by suspension type)
};
// Consumes the grown marks as DrawHudWheels does; false for a wheel index outside the car.
bool LayoutHudWheels(WheelDamageLayout& out, float bottomY, Car& car, int wheel, int gaugesShown,
                     int pedalsWanted);

// The information panel as drawn.
struct WheelInfoLayout {
    WheelPanelPlace place;
    uint32_t overrideColour;  // 0: temperature colours
    int section;              // the tread section shown
    int reduced;              // a car without detailed tyre heat: no loads, no numbers
    int hasBrakeAid, hasDirt;
    WheelRect brakeAid, dirt;
    int loadCount;
    WheelRect loads[3];
    int textCount;
    struct {
        char text[8];
        float x, y;
    } texts[3];
};
bool LayoutHudWheelInfo(WheelInfoLayout& out, float bottomY, const Car& car, int wheel,
                        int gaugesShown, int pedalsWanted);
