/*
 * Shows two kinds of panel for one wheel of a car: bars that set bent suspension parts against
 * their limits, and a tyre view with temperatures, zone loads, dirt and brake aid. For each, a
 * layout function fills a plain structure with rectangles and texts, and a draw function sends it
 * to the screen. Both layouts refuse a wheel the car does not have and take their position from
 * PlaceWheelPanel, which can also write BottomCornerUse. The damage layout alters the wheel as
 * well, taking the growth marks off its state bytes, so it belongs in shown frames only.
 */
#include "hud/wheels.h"

#include "hud/gauges.h"

#include <cmath>
#include <cstdio>

#include "hud/livecar.h"
#include "physics/car.h"
#include "physics/wheel.h"
#include "render/batch.h"
#include "render/colour.h"
#include "ui/buttons.h"
#include "ui/interface.h"
#include "ui/language.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/uisettings.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kCelsiusZero = 273.15f;
constexpr uint32_t kGrey = 0xFF808080u;
constexpr uint32_t kYellow = 0xFFFFFF00u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kOrange = 0xFFFF8000u;
// The symbol page's strut sign.
constexpr int kSymbolPage = 10;
constexpr const char* kStrutSymbol = "\xBA";
// The three tread zones stand side by side, this wide, across the panel's middle.
constexpr float kZoneWidth = 0.031992f;

// The empty part of a bar: yellow for the one drawn frame after a step in which the value
// grew (the mark is consumed here), else grey. The filled part: red once the value is held
// at its limit.
uint32_t EmptyColour(uint8_t& state)
{
    // Only a state of 2 is changed; a state of 3, held at the limit, stays and keeps the filled
    // part red.
    if (state == 2) {
        state = 1;
        return kYellow;
    }
    return kGrey;
}
uint32_t FilledColour(uint8_t state)
{
    return state == 3 ? kRed : kOrange;
}

float Share(float value, float limit)
{
    // A part without a positive limit gives an empty bar instead of a division by zero.
    return limit > 0.0f ? value / limit : 0.0f;
}

// A link bar grows from the panel's end nearer the screen's centre.
void LinkBar(WheelDamageLayout& out, const WheelPanelPlace& p, float value, float limit,
             uint8_t& state, float y1, float y2, const char* label, float labelY)
{
    auto& bar = out.bars[out.barCount++];
    const uint32_t empty = EmptyColour(state), filled = FilledColour(state);
    const float s = p.side, cx = p.cx;
    // The sign of s mirrors the bar. A quarter share ends at 0.85 for a panel centred on 0.88, and
    // at -0.85 for one centred on -0.88.
    const float end = cx - 0.06f * s + 0.12f * s * Share(value, limit);
    // The rectangles run from left to right with x1 below x2, so the filled one is first on a
    // right-hand panel and second on a left-hand one.
    if (s > 0.0f) {
        bar.rects[0] = WheelRect{cx - 0.06f, y1, end, y2, filled};
        bar.rects[1] = WheelRect{end, y1, cx + 0.06f, y2, empty};
    } else {
        bar.rects[0] = WheelRect{cx - 0.06f, y1, end, y2, empty};
        bar.rects[1] = WheelRect{end, y1, cx + 0.06f, y2, filled};
    }
    bar.rectCount = 2;
    bar.label = label;
    bar.labelX = cx + 0.06f * s;
    bar.labelY = labelY;
    bar.codePage = LangCodePage;
}

void DrawPanelBox(const WheelPanelPlace& p)
{
    const ColourRecord& black = TextColours[TC_BLACK];
    const UiColour colour = {black.r, black.g, black.b, 0};
    DrawPanel(&colour, 0, p.cx - 0.12f, p.cy - 0.08f, p.cx + 0.12f, p.cy + 0.08f, 0, 0);
}

bool WheelOf(const Car& car, int wheel)
{
    return car.Wheels && wheel >= 0 && wheel < car.WheelCount;
}

void AddRect(const WheelRect& r)
{
    const int a = AddVertex2D(r.x1, r.y1, 0, 0, r.colour);
    const int b = AddVertex2D(r.x2, r.y1, 0, 0, r.colour);
    const int c = AddVertex2D(r.x2, r.y2, 0, 0, r.colour);
    const int d = AddVertex2D(r.x1, r.y2, 0, 0, r.colour);
    AddQuad2D(a, b, c, d);
}

}  // namespace

// The box reaches 0.12 to each side of cx and 0.08 above and below cy. With no gauges and no
// pedals a right-hand wheel gets cx 0.88, so the box ends at the screen's edge; with pedals it
// gets 0.80 and ends at 0.92.
WheelPanelPlace PlaceWheelPanel(float bottomY, const WheelState& wheel, int gaugesShown,
                                int pedalsWanted)
{
    WheelPanelPlace p;
    p.side = wheel.SideProbeSide < 0.0f ? -1.0f : 1.0f;
    if (gaugesShown) {
        p.cx = 0.48f * p.side;
    } else {
        const float edge = pedalsWanted ? 0.92f : 1.0f;
        p.cx = (edge - 0.12f) * p.side;
        // Only a panel placed in the corner records its use; beside the gauges the value is left
        // as it was.
        BottomCornerUse = 2;
    }
    p.cy = bottomY - 0.08f;
    // Wheels of other axles go one panel height of 0.16 plus a gap of 0.02 higher, so the panels
    // do not overlap.
    if (wheel.AxleIndex != 0)
        p.cy -= 0.18f;
    return p;
}

WheelLabelBox LayoutWheelLabel(float x, const char* text, float side, float y, int codePage)
{
    WheelLabelBox box;
    box.w = 0.03f * 0.575f;
    box.h = 0.03f;
    float gap = 0.005f;
    box.width = TextWidth(text, box.w, codePage);
    // Long translations shrink to the room beside the bar, keeping their shape.
    if (box.width > 0.05f) {
        // A text 0.1 wide gives k = 0.5, so the letters become 0.015 high and the gap 0.0025. The
        // limit of 0.05, with the 0.005 distance from a bar ending 0.06 from the centre, stays
        // inside the panel's half width of 0.12.
        const float k = 0.05f / box.width;
        box.width = 0.05f;
        box.w *= k;
        box.h *= k;
        gap *= k;
    }
    box.y = y - box.h + gap;
    // The exact comparison works because PlaceWheelPanel sets side to exactly 1 or -1. Left-hand
    // labels are moved back by their own width so that they end beside the bar.
    box.x = side == 1.0f ? x + 0.005f : x - box.width - 0.005f;
    return box;
}

void DrawWheelLabel(float x, const char* text, float side, float y, int codePage)
{
    const WheelLabelBox b = LayoutWheelLabel(x, text, side, y, codePage);
    DrawTextSimple(text, b.x, b.y, b.w, b.h, 0xFFE0E0E0u, -3, codePage);
}

bool LayoutHudWheels(WheelDamageLayout& out, float bottomY, Car& car, int wheel, int gaugesShown,
                     int pedalsWanted)
{
    // Cleared before the wheel test, so a refused wheel leaves an empty layout; each bar then
    // appends itself.
    out.barCount = 0;
    if (!WheelOf(car, wheel))
        return false;
    WheelState& w = car.Wheels[wheel];
    const WheelDef& def = CarWheelDef(car, w);
    const WheelPanelPlace p = PlaceWheelPanel(bottomY, w, gaugesShown, pedalsWanted);
    out.place = p;
    const float s = p.side, cx = p.cx, cy = p.cy;

    // Strut: fills upwards from the bottom as it bends towards 0.03 of the tyre radius.
    {
        auto& bar = out.bars[out.barCount++];
        const float b = cx - 0.1f * s;
        // With a tyre radius of 0.3 the limit is 0.009, so a bend of 0.0045 is half and puts the
        // level at cy. y grows downwards, so the filled part lies below the level.
        const float level = (cy + 0.06f) - 0.12f * Share(w.SuspBend, 0.03f * def.TyreRadius);
        const uint32_t empty = EmptyColour(w.SuspState);
        bar.rects[0] = WheelRect{b - 0.008f, cy - 0.06f, b + 0.008f, level, empty};
        bar.rects[1] =
            WheelRect{b - 0.008f, level, b + 0.008f, cy + 0.06f, FilledColour(w.SuspState)};
        bar.rectCount = 2;
        bar.label = kStrutSymbol;
        bar.labelX = b + 0.008f * s;
        bar.labelY = cy - 0.038f;
        bar.codePage = kSymbolPage;
    }
    // Toe: fills from the centre towards the side it was knocked, up to pi/8; an undamaged
    // wheel's toe is the setup's and shows no fill.
    {
        auto& bar = out.bars[out.barCount++];
        const uint32_t empty = EmptyColour(w.SteerState);
        // On a right-hand wheel a bend of pi/16 is half the range and puts t at cx - 0.03; a
        // negative bend goes the other way, and the left-hand side is mirrored.
        const float t = w.SteerState != 0 ? cx - 0.06f * s * w.ToeBend / (kPi / 8.0f) : cx;
        // Sorting the two ends keeps the three rectangles in order from left to right whichever
        // way the wheel was knocked.
        const float lo = t < cx ? t : cx, hi = t < cx ? cx : t;
        const float y1 = cy + 0.04f, y2 = cy + 0.06f;
        bar.rects[0] = WheelRect{cx - 0.06f, y1, lo, y2, empty};
        bar.rects[1] = WheelRect{lo, y1, hi, y2, FilledColour(w.SteerState)};
        bar.rects[2] = WheelRect{hi, y1, cx + 0.06f, y2, empty};
        bar.rectCount = 3;
        bar.label = Msg(M_3h_a3_toein);
        bar.labelX = cx + 0.06f * s;
        bar.labelY = cy + 0.06f;
        bar.codePage = LangCodePage;
    }
    // Suspension type 3 gets the first arm's bar and type 4 gets both; other types show strut and
    // toe alone. A bar is full when the bend reaches about a third of the arm's length.
    if (def.SuspensionType == 3 || def.SuspensionType == 4)
        LinkBar(out, p, w.Arm1Bend, 0.333f * def.ArmLength1, w.Arm1State, cy, cy + 0.02f,
                Msg(M_3h_a3_lower), cy + 0.02f);
    if (def.SuspensionType == 4)
        LinkBar(out, p, w.Arm2Bend, 0.333f * def.ArmLength2, w.Arm2State, cy - 0.04f, cy - 0.02f,
                Msg(M_3h_a3_upper), cy - 0.02f);
    return true;
}

void DrawHudWheels(float bottomY, Car& car, int wheel, int gaugesShown, int pedalsWanted)
{
    // The grown marks are consumed only by a frame that shows them.
    if (NoDrawFrame)
        return;
    WheelDamageLayout layout;
    if (!LayoutHudWheels(layout, bottomY, car, wheel, gaugesShown, pedalsWanted))
        return;
    DrawPanelBox(layout.place);
    for (int i = 0; i < layout.barCount; i++) {
        const auto& bar = layout.bars[i];
        for (int r = 0; r < bar.rectCount; r++)
            DrawScreenQuad(bar.rects[r].x1, bar.rects[r].y1, bar.rects[r].x2, bar.rects[r].y2,
                           bar.rects[r].colour);
        EndQuads();
        DrawWheelLabel(bar.labelX, bar.label, layout.place.side, bar.labelY, bar.codePage);
    }
}

bool LayoutHudWheelInfo(WheelInfoLayout& out, float bottomY, const Car& car, int wheel,
                        int gaugesShown, int pedalsWanted)
{
    // Resets the flags and counts, so a part that is not laid out below is not drawn.
    out = WheelInfoLayout{};
    if (!WheelOf(car, wheel))
        return false;
    const WheelState& w = car.Wheels[wheel];
    const WheelDef& def = CarWheelDef(car, w);
    const WheelPanelPlace p = PlaceWheelPanel(bottomY, w, gaugesShown, pedalsWanted);
    out.place = p;
    const float s = p.side, cx = p.cx, cy = p.cy;
    // Cars driven elsewhere keep one tread section's heat only.
    out.reduced = CarReducedDetail(car);
    // The brake arrays are read for the first four wheels only; a wheel beyond them shows no lock
    // or aid.
    const int lock = wheel < 4 ? car.AbsLevel[wheel] : 0;
    const int aid = wheel < 4 ? car.WheelBrakeAdd[wheel] : 0;
    // A lock colour wins over an aid colour when both apply, and 0 stands for neither.
    out.overrideColour = lock ? 0xFFE07000u : aid ? 0xFFE0E000u : 0u;
    out.section = out.reduced ? 0 : ContactSection(w.RotAngle);

    if (aid) {
        // Puts the strip on the panel's side nearer the screen's centre, 0.09 to 0.108 away from
        // cx.
        const float x = s < 0.0f ? cx + 0.09f : cx - 0.108f;
        out.hasBrakeAid = 1;
        // Grows upwards from cy + 0.072: a level of 100 is 0.144 high and ends at cy - 0.072.
        out.brakeAid =
            WheelRect{x, cy + 0.072f - 0.00144f * float(aid), x + 0.018f, cy + 0.072f, 0xFFE00000u};
    }
    if (!out.reduced) {
        // The zones' loads are tread deflections (m) in this tyre model; they are shown
        // against the sidewall's height, a full bar at a third of it.
        const float reference = def.AspectRatio * def.TyreWidth;
        // With an aspect ratio of 0.5 and a width of 0.3 the reference is 0.15, so a load of 0.025
        // gives a height of 0.02, half a bar. Negative loads are drawn as none and large ones stop
        // at 0.04.
        for (int j = 0; j < 3; j++) {
            float h = reference > 0.0f ? 0.12f * w.SectionLoad[j] / reference : 0.0f;
            h = h < 0.0f ? 0.0f : h > 0.04f ? 0.04f : h;
            const float x = cx - 0.048f + kZoneWidth * float(j);
            out.loads[out.loadCount++] =
                WheelRect{x, cy - 0.04f - h, x + kZoneWidth, cy - 0.04f, kGrey};
        }
    }
    // Dirt on the section at the contact patch: full height at the physics' most, 0.16.
    const float dirt = w.TreadSegments[out.section].Dirt;
    if (dirt != 0.0f) {
        out.hasDirt = 1;
        out.dirt = WheelRect{cx - 0.016008f, cy + 0.08f - 0.15f * dirt, cx + 0.015984f, cy + 0.08f,
                             0xFFA06020u};
    }
    if (out.reduced)
        return true;
    const TreadSegment& seg = w.TreadSegments[out.section];
    // Heat needed to warm a section's surface layer by one kelvin, so SurfaceHeat divided by it is
    // a temperature in kelvin.
    const float surfaceCapacity =
        0.001f * def.TyreRadius * def.SectionArea * RUBBER_DENSITY * RUBBER_HEAT;
    // Holding Ctrl and Shift swaps the figures from WheelSectionTemp for the surface temperatures;
    // without a positive capacity the ambient temperature stands in.
    const bool surface = CtrlState && ShiftState;
    for (int j = 0; j < 3; j++) {
        float kelvin = WheelSectionTemp(w, def, out.section, j);
        if (surface)
            kelvin = surfaceCapacity > 0.0f ? seg.SurfaceHeat[j] / surfaceCapacity : AMBIENT_TEMP;
        // Three characters at most, so the numbers stay inside their zones.
        const float c = std::fmin(std::fmax(kelvin - kCelsiusZero, -99.0f), 999.0f);
        auto& t = out.texts[out.textCount++];
        // A NaN cannot reach the text: fmax returns its other operand, so it would print as -99.
        std::snprintf(t.text, sizeof t.text, "%.0f", double(c));
        const float centre = cx - kZoneWidth + kZoneWidth * float(j);
        // Half the measured width centres the number on its zone, whatever its digits. The row
        // starts at cy - 0.04, where the load bars have their foot, so numbers and bars do not
        // cover each other.
        t.x = centre - TextWidth(t.text, 0.01725f, 0) / 2.0f;
        t.y = cy - 0.04f;
    }
    return true;
}

void DrawHudWheelInfo(float bottomY, const Car& car, int wheel, int gaugesShown, int pedalsWanted)
{
    WheelInfoLayout layout;
    // The layout is filled only when the frame is drawn, and a true result also means the wheel
    // index may be used below.
    if (NoDrawFrame || !LayoutHudWheelInfo(layout, bottomY, car, wheel, gaugesShown, pedalsWanted))
        return;
    const WheelState& w = car.Wheels[wheel];
    const WheelPanelPlace& p = layout.place;
    DrawPanelBox(p);
    // The diagram goes into the batch first and the aid, load and dirt rectangles after it. The
    // batch is flushed before the temperatures are written.
    BeginBatch2D(nullptr);
    TempDiagram(CarWheelDef(car, w), w, 0.003f, 0.4f, -0.4f * ScreenRatio, p.cx, p.cy + 0.08f,
                layout.reduced, layout.overrideColour);
    if (layout.hasBrakeAid)
        AddRect(layout.brakeAid);
    for (int j = 0; j < layout.loadCount; j++)
        AddRect(layout.loads[j]);
    if (layout.hasDirt)
        AddRect(layout.dirt);
    FlushBatch2D();
    for (int j = 0; j < layout.textCount; j++)
        DrawTextSimple(layout.texts[j].text, layout.texts[j].x, layout.texts[j].y, 0.01725f, 0.03f,
                       0xFFFFFFFFu, -3, 0);
}
