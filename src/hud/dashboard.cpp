// The cockpit dashboard texture: analogue dials, the bar-and-digits display, the digital
// screen and the simple screen, drawn into the clocks render target in the -1..1 space.
#include "hud/dashboard.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/settings.h"
#include "hud/gauges.h"
#include "hud/hud.h"
#include "hud/incar.h"
#include "physics/car.h"
#include "physics/engine.h"
#include "race/carrace.h"
#include "render/batch.h"
#include "render/materials.h"
#include "render/sharedtextures.h"
#include "render/statecache.h"
#include "ui/font.h"
#include "ui/interface.h"
#include "ui/text.h"
#include "ui/textlist.h"
#include "ui/uisettings.h"

namespace {

// Draws one car's dashboard into a texture in one of four designs, chosen by the car's DashKind.
// DrawDashboard sets the colours and the render target, reads the lamp mask and the speed factor,
// and hands them to the design's routine. Each routine draws filled shapes in batches and queues
// its texts in the panel list, which BeginPanelText selects and EndPanelText draws and gives back
// to the interface. The designs share the Gauges records and the clock colours in Cfg, so they set
// up each gauge before drawing it, and DrawDashboard restores the colours on its way out.
constexpr int kSymbolPage = 10;
constexpr int kFontPages = 4;
constexpr float kPi = 3.14159265f;
constexpr float kRpm = 9.5492966f;  // rpm per rad/s
// Radians per second to thousands of rpm: turns per second times 60 / 1000. An engine speed of 500
// becomes about 4.78 on the rev dial.
constexpr float kThousandRpm = 0.159236f * 0.06f;
// The renderer has no dimmed lighting state: the dashboard is always drawn at full light.
constexpr int kDimmed = 0;

// Packs alpha into the top byte, then red, green and blue, the layout of the literal colours used
// below; alpha 0x30 gives the faint unlit segments.
uint32_t Word(const Rgb& c, uint32_t alpha)
{
    return alpha << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
}

// Definition bytes hold hundredths offset by 1, so 0 is the left or top edge at -1, 100 the centre
// and 200 the far edge at 1.
float Coord(uint8_t b)
{
    return float(b) * 0.01f - 1.0f;
}

// Adds to the batch already open, so it must stand between BeginBatch2D and FlushBatch2D. The
// corners run from (x1, y1) round to (x1, y2), with the texture's corners matched to them.
void Quad(float x1, float y1, float x2, float y2, uint32_t colour)
{
    const int a = AddVertex2D(x1, y1, 0, 0, colour);
    const int b = AddVertex2D(x2, y1, 1, 0, colour);
    const int c = AddVertex2D(x2, y2, 1, 1, colour);
    const int d = AddVertex2D(x1, y2, 0, 1, colour);
    AddQuad2D(a, b, c, d);
}

// Opens and flushes a batch of its own, unlike Quad, so the designs call it only while no other
// batch is open.
void PlainRect(float x1, float y1, float x2, float y2, uint32_t colour)
{
    BeginBatch2D(SharedPlainMaterial(PLAIN_WHITE));
    Quad(x1, y1, x2, y2, colour);
    FlushBatch2D();
}

void Text(const char* text, float x, float y, float w, float h, uint32_t colour, int page)
{
    DrawString(text, x, y, w, h, 0, colour, colour, -1, page);
}

// Measures the text with the same width and page it is drawn with; a different page would shift it
// off centre. Only x is centred, y passes through unchanged.
void CentredText(const char* text, float x, float y, float w, float h, uint32_t colour, int page)
{
    Text(text, x - 0.5f * TextWidth(text, w, page), y, w, h, colour, page);
}

// Here x is the right edge, so a readout that gains a digit grows to the left and its last digit
// stays in place.
void RightText(const char* text, float x, float y, float w, float h, uint32_t colour, int page)
{
    Text(text, x - TextWidth(text, w, page), y, w, h, colour, page);
}

// A segment "8" behind the gear glyph, both centred on x.
void GearWindow(const Car& car, float x, float y, float w, float h, uint32_t back, uint32_t front)
{
    // The width of the gear glyph alone sets the left edge, and the 8 takes the same edge so that
    // the two coincide. The 8 is queued first to lie behind; a back colour of 0 leaves it out.
    const char* gear = GearGlyph(car);
    const float left = x - 0.5f * TextWidth(gear, w, kSymbolPage);
    if (back) {
        const char eight[2] = {char('8' + GLYPH_SEGMENT_SHIFT), 0};
        Text(eight, left, y, w, h, back, kSymbolPage);
    }
    Text(gear, left, y, w, h, front, kSymbolPage);
}

// The glyph slot of a byte in the current table.
int SlotOf(uint8_t c)
{
    // Without a table the slots simply start at the space, so ' ' is slot 0. That fallback would
    // go negative for a byte below 32; callers pass only the space or bytes from 32 to 127.
    return CurrentFontTable ? CurrentFontTable->Entry(c).slot : c - 32;
}

// The width is in glyph units, where 7 units correspond to the w a text is drawn with. The callers
// use it as the cell width of the fixed-pitch lines.
float SpaceWidth()
{
    return Glyphs[SlotOf(' ')].width;
}

// The fuel line and, below it, the panel the driver works (pit instructions or live settings).
void TextLines(const Car& car, float x, float y, float w, float h, float lineHeight, float pitch,
               uint32_t colour)
{
    char fuel[20];
    FuelText(car, fuel, sizeof fuel);
    DrawDashText(fuel, x, y, w, h, pitch, SpaceWidth(), colour);
    if (InfoDisplayMode == 4)
        DrawDashText("Pit Instructions", x, y + lineHeight, w, h, pitch, SpaceWidth(), colour);
}

// Must be paired with EndPanelText: until then texts go to the panel list and blending stays on.
void BeginPanelText()
{
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    SelectTextList(TEXT_LIST_PANEL);
}

// Draws and empties the panel list (font pages only). FlushText would stop at the interface
// pass's mark and keep the quads, so nothing reached the texture and the list stayed full.
void DrawPanelText()
{
    DrawTextQuads(kFontPages, 0);
}

void EndPanelText()
{
    // The list has to be drawn while it is still the selected one, before the interface list is
    // put back.
    DrawPanelText();
    SelectTextList(TEXT_LIST_INTERFACE);
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
}

int LocalClock(char* out, size_t size)
{
    const std::time_t now = std::time(nullptr);
    const std::tm* t = std::localtime(&now);
    const int hour = t ? t->tm_hour : 0, minute = t ? t->tm_min : 0;
    // The 12-hour form maps 0 to 12 and 13 to 1: (13 + 11) % 12 + 1 = 1. When localtime fails, the
    // hour and minute of 0 show as midnight.
    if (Cfg.editorOptions & 0x80)
        return std::snprintf(out, size, "%d:%.2d", (hour + 11) % 12 + 1, minute);
    return std::snprintf(out, size, "%.2d:%.2d", hour, minute);
}

// Tenths of a kilometre (or of a mile) of the car's odometer.
void DistanceText(const Car& car, char* out, size_t size)
{
    // The odometer counts 1/65536 of a metre. Either scale yields tenths of the shown unit: 1000 m
    // times 0.01 is 10, printed as 1.0.
    const double metres = double(car.Odometer) / 65536.0;
    const double scale = SpeedUnitKmh() ? 0.01 : 0.00621371;
    // Taking off just under a half before rounding cuts down to the last full tenth: 1290 m gives
    // 12.9, then 12.400001, then 12, shown as 1.2. The same trick serves the lamp counts and the
    // speed scale below.
    const long long n = std::llround(metres * scale - 0.499999);
    std::snprintf(out, size, "%lld.%lld", n / 10, n % 10);
}

// A readout's place and glyph size from four definition bytes (hundredths, x and y less 1).
void ReadoutFrom(Gauge& g, const uint8_t* b)
{
    PlaceGauge(g, Coord(b[0]), Coord(b[1]), float(b[2]) * 0.01f, float(b[3]) * 0.01f, 0.0f, 0.0f);
}

// A dial of the analogue design; its numbers go out at once, the panel text list being short.
void DashDial(const Gauge& g, float numberScale, float tickScale, int dimmed, uint32_t bits,
              int centreMark)
{
    DrawDial(g, numberScale, tickScale, dimmed, bits, centreMark);
    DrawPanelText();
}

// A dial's scale, label and place, all set here: the HUD's gauges share the records and the
// texture may be drawn before anything else set them up.
void DialScale(Gauge& g, int max, int step, const char* label, const uint8_t* geometry)
{
    InitGauge(g, max, step, label, 0.0f, 0.0f);
    SetGaugeGeometry(g, geometry);
}

}  // namespace

// Lights one more lamp for each 200 rpm above 7700 and stops at 8, so the ninth comes on only with
// the shift light. At 8000 rpm, 1.5 is cut to 1 and one is added: two lamps.
int SimpleDashLamps(float rpm, uint32_t mask)
{
    if (mask & DASH_SHIFT)
        return 9;
    // Written as a negated comparison so that a speed that is not a number also gives 0 instead of
    // reaching lround.
    if (!(rpm > 7700.0f))
        return 0;
    const int n = int(std::lround((rpm - 7700.0f) * 0.005f - 0.499999f)) + 1;
    return n < 0 ? 0 : (n > 8 ? 8 : n);
}

// Works in tenths held to 0..9999, so the padded number has exactly four digits and the text five
// characters. A speed of 87.3 becomes 873, 0873 and then 087.3.
void DigitalDashSpeedText(float displaySpeed, char* out, int size)
{
    long n = std::lround(displaySpeed * 10.0f);
    if (n > 9998)
        n = 9999;
    if (n < 0)
        n = 0;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04ld", n);
    std::snprintf(out, size_t(size), "%.3s.%c", digits, digits[3]);
}

// Spaces the thresholds 200 rpm apart with the last one 100 rpm below the shift speed. For 7000
// rpm and five lamps they are 6100, 6300, 6500, 6700 and 6900, so 6350 rpm lights two.
int BarDashLamps(float rpm, float shiftRpm, int count)
{
    const float first = shiftRpm - 100.0f - 200.0f * float(count - 1);
    if (!(rpm > first))
        return 0;
    const int n = int(std::lround((rpm - first) * 0.005f - 0.499999f)) + 1;
    return n < 0 ? 0 : (n > count ? count : n);
}

// Tests run from the highest stage down and the first match wins. Stage 1 starts as far below the
// lower reference as that lies below the upper one: with references of 800 and 700 it starts above
// 600. Stage 4 depends on the mask alone.
int DigitalDashStage(const Car& car, uint32_t mask)
{
    if (mask & DASH_SHIFT)
        return 4;
    const float e = car.Engine.EngineSpeed;
    const float f = EngineReferenceSpeed(car), g = EngineLowerReferenceSpeed(car);
    if (e > f)
        return 3;
    if (e > g)
        return 2;
    if (e > 2.0f * g - f)
        return 1;
    return 0;
}

// Lays out at most 16 characters at a fixed pitch, whatever their own widths. A byte outside
// 32..127 draws nothing but still uses up its position, so the characters after it do not move.
// The quads go to the selected list and need BeginPanelText first.
void DrawDashText(const char* text, float x, float y, float w, float h, float pitch, float cell,
                  uint32_t colour)
{
    for (int i = 0; i < 16 && text[i]; i++) {
        const uint8_t c = uint8_t(text[i]);
        if (c < 32 || c > 127)
            continue;
        const int slot = SlotOf(c);
        const float gw = Glyphs[slot].width;
        const float cx = x + float(i) * pitch;
        // A narrow glyph is centred in its cell; a wide one is squeezed to fit, so with a cell of
        // 7 units a glyph of 14 is drawn at half of w. The test for a positive width prevents a
        // division by zero.
        if (gw < cell)
            QueueTextQuad(slot, cx + (cell - gw) * 0.5f * w / 7.0f, y, w, h, 0, colour, colour);
        else
            QueueTextQuad(slot, cx, y, gw > 0.0f ? w * cell / gw : w, h, 0, colour, colour);
    }
}

// Draws kinds 1 and 2 from the car's definition block, back to front: the window and panel
// rectangles, the lights, the window's texts, the gear, then the dials.
void DrawAnalogueDash(const Car& car, float k, uint32_t mask, float frameRate)
{
    const uint8_t* d = car.DashBlock;
    // The flag bits do not share one sense: 0x10, 0x20 and 0x80 take away the clock dial, the
    // boost dial and the gear window, while 0x100 and 0x200 add two more dials. 0x08 only picks
    // the rev dial's style.
    const uint32_t flags =
        uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
    // Style 0 has no window, 1 has ruled lines with a strip of gears, and others have a large gear
    // beside the clock and distance; 3 shows those two in digital glyphs.
    const int style = d[4];
    const uint32_t windowColour = 0xff000000u | uint32_t(d[8]) << 16 | uint32_t(d[9]) << 8 | d[10];
    const uint32_t windowText = 0xff000000u | uint32_t(d[12]) << 16 | uint32_t(d[13]) << 8 | d[14];
    const uint8_t* win = d + DASH_DEF_WINDOW;
    // The window and panel rectangles are in 1/32 units, not hundredths: byte 16 is -0.5 and byte
    // 32 the centre. Sizes use the same scale without the offset.
    const float wx = float(win[0]) / 32.0f - 1.0f, wy = float(win[1]) / 32.0f - 1.0f;
    const float ww = float(win[2]) / 32.0f, wh = float(win[3]) / 32.0f;
    const float m = 0.04f * ww;
    const float ix1 = wx + m, iy1 = wy + m, ix2 = wx + ww - m, iy2 = wy + wh - m;
    const float iw = ix2 - ix1;
    // At least one gear, because the strip's width is divided by this count.
    const int gears = car.GearCount > 0 ? car.GearCount : 1;
    const float slot = iw / float(gears);
    const float line3 = iy2 - 0.22f * ww;
    if (style) {
        BeginBatch2D(SharedPlainMaterial(PLAIN_WHITE));
        Quad(wx, wy, wx + ww, wy + wh, windowColour);
        if (style == 1) {
            const float thick = 1.0f / 64.0f;
            for (float ly : {iy1 + 0.25f * ww, iy2 - 0.45f * ww, line3})
                Quad(ix1, ly, ix2, ly + thick, windowText);
            // A block in the text colour marks the current gear, whose name is later drawn in the
            // window colour to stand out on it. Both use the same slot width and must change
            // together.
            const float gx = ix1 + slot * float(car.Gear);
            Quad(gx, line3 + thick, gx + slot, iy2, windowText);
        }
        FlushBatch2D();
    }
    if (car.DashKind == 2) {
        const uint8_t* p = d + DASH_DEF_PANEL;
        const float px = float(p[0]) / 32.0f - 1.0f, py = float(p[1]) / 32.0f - 1.0f;
        PlainRect(px, py, px + float(p[2]) / 32.0f, py + float(p[3]) / 32.0f, 0xff000000u);
    }
    BeginPanelText();
    DrawDashLights(car, d + DASH_DEF_LIGHTS, mask);
    if (style) {
        char clock[16], distance[24];
        LocalClock(clock, sizeof clock);
        DistanceText(car, distance, sizeof distance);
        if (style == 1) {
            const float cw = 0.2f * iw;
            RightText(clock, ix2, iy1, cw, 1.5f * cw, windowText, 0);
            const float gw = 0.14f * iw;
            // Gear numbers start at reverse: 0 is R, 1 is N and 2 is first gear, hence i - 1 in
            // the name.
            for (int i = 0; i < gears; i++) {
                char name[16];
                if (i == 0)
                    std::snprintf(name, sizeof name, "R");
                else if (i == 1)
                    std::snprintf(name, sizeof name, "N");
                else
                    std::snprintf(name, sizeof name, "%d", i - 1);
                CentredText(name, ix1 + slot * (float(i) + 0.5f), line3 + 1.0f / 64.0f, gw,
                            1.5f * gw, i == car.Gear ? windowColour : windowText, 0);
            }
            RightText(distance, ix2, iy2 - 0.45f * ww + 1.0f / 64.0f, gw, 1.5f * gw, windowText, 0);
        } else {
            Text(GearGlyph(car), wx + 0.05f * ww, wy, 2.0f / 3.0f * wh, wh, windowText,
                 kSymbolPage);
            if (style == 3) {
                // Shifted characters exist only as symbol glyphs, so this shift and the choice of
                // kSymbolPage below depend on the same style test.
                ShiftGlyphs(clock, GLYPH_DIGITAL_SHIFT);
                ShiftGlyphs(distance, GLYPH_DIGITAL_SHIFT);
            }
            const int page = style == 3 ? kSymbolPage : 0;
            RightText(clock, wx + ww - 0.05f * ww, wy, wh / 3.0f, 0.5f * wh, windowText, page);
            RightText(distance, wx + ww - 0.05f * ww, wy + 0.5f * wh, wh / 3.0f, 0.5f * wh,
                      windowText, page);
        }
    }
    const uint8_t* gw = d + DASH_DEF_GEAR_WINDOW;
    const float charW = float(gw[2]) * 0.01f, charH = float(gw[3]) * 0.01f;
    const uint32_t text = Word(Cfg.clockText, 0xff) & (kDimmed ? 0xff7f7f7fu : 0xffffffffu);
    if (!(flags & 0x80))
        GearWindow(car, Coord(gw[0]), Coord(gw[1]), charW, charH, 0x20802020u, 0xff802020u);

    const uint8_t* dials = d + DASH_DEF_DIALS;
    Gauge& revs = Gauges[GAUGE_REVS];
    // The 0 and 1 are placeholders: the engine's own ticks replace the top and the step just
    // below, and must do so before the dial is drawn.
    DialScale(revs, 0, 1, nullptr, dials + 8 * GAUGE_REVS);
    GaugeTicks ticks{1, 10, 10};
    EngineGaugeTicks(car.Engine, ticks);
    revs.max = ticks.top;
    revs.step = ticks.step;
    revs.style = (flags & 0x08) ? 3 : 2;
    revs.value = car.Engine.EngineSpeed * kThousandRpm;
    DashDial(revs, 2.0f, 1.0f, kDimmed, 0xff000000u, 1);

    // Cars with these three codes show the speed in digits instead of on a dial.
    const bool digits = std::strncmp(car.ShortName, "VDB", 3) == 0 ||
                        std::strncmp(car.ShortName, "VIB", 3) == 0 ||
                        std::strncmp(car.ShortName, "VFA", 3) == 0;
    if (!digits) {
        Gauge& g = Gauges[GAUGE_SPEED];
        DialScale(g, 0, 5, nullptr, dials + 8 * GAUGE_SPEED);
        // The scale ends at the top speed in the shown unit, cut to a whole ten: 257 gives 250.
        // The needle's value uses the same factor k, so both stay in one unit.
        g.max = 10 * int(std::lround(k * car.TopSpeed * 0.1f - 0.499999f));
        g.value = k * car.Speed;
        g.style = 1;
        DashDial(g, 2.0f, 1.0f, kDimmed, 0xff000000u, 1);
    } else {
        char eights[4] = {char('8' + GLYPH_SEGMENT_SHIFT), char('8' + GLYPH_SEGMENT_SHIFT),
                          char('8' + GLYPH_SEGMENT_SHIFT), 0};
        char speed[16];
        SpeedReadoutText(car.Speed, k, speed, sizeof speed);
        ShiftGlyphs(speed, GLYPH_SEGMENT_SHIFT);
        // Both texts end at the same x, so a speed of one or two digits sits over the last of the
        // three unlit eights.
        RightText(eights, 0.65f, -0.75f, charW, charH, 0x20802020u, kSymbolPage);
        RightText(speed, 0.65f, -0.75f, charW, charH, 0xff802020u, kSymbolPage);
        Text(SpeedUnitKmh() ? "km/h" : "mph", 0.65f, -0.75f + 0.59f * charH, 0.3f * charW,
             0.3f * charH, text, 0);
    }
    if (!(flags & 0x20)) {
        Gauge& g = Gauges[GAUGE_BOOST];
        DialScale(g, 0, 1, nullptr, dials + 8 * GAUGE_BOOST);
        // Without a turbo this dial shows the frame rate on a scale of 100 in steps of 5, held at
        // 100 for anything faster.
        if (car.Engine.Flags & ENGINE_TURBO) {
            SetBoostGauge(g, car);
        } else {
            g.max = 100;
            g.step = 5;
            g.style = 1;
            g.value = frameRate < 100.0f ? frameRate : 100.0f;
        }
        DashDial(g, 3.0f, 2.0f, kDimmed, 0xff000000u, 1);
    }
    if (!(flags & 0x10)) {
        Gauge& g = Gauges[GAUGE_CLOCK];
        DialScale(g, 12, 1, nullptr, dials + 8 * GAUGE_CLOCK);
        g.style = 5;
        g.value = 0.0f;
        DashDial(g, 3.0f, 2.0f, kDimmed, 0xff000000u, 1);
    }
    Gauge& small = Gauges[GAUGE_SMALL];
    DialScale(small, 10, 1, "\xBD", dials + 8 * GAUGE_SMALL);
    small.value = 0.333f * float(small.max);
    small.style = 6;
    DashDial(small, 2.0f, 2.0f, kDimmed, 0xff000000u, 1);
    Gauge& fuel = Gauges[GAUGE_FUEL];
    DialScale(fuel, 10, 1, "\xBE", dials + 8 * GAUGE_FUEL);
    const bool reduced = CarReducedDetail(car);
    fuel.needle = reduced ? 0 : 1;
    // The scale runs to 10 for a full tank: fuel of 30 with a capacity of 60 gives 5. With reduced
    // detail or no capacity the value is 0, which also avoids dividing by zero.
    fuel.value = reduced || car.FuelCapacity <= 0.0f ? 0.0f : 10.0f * car.Fuel / car.FuelCapacity;
    fuel.style = 6;
    DashDial(fuel, 2.0f, 2.0f, kDimmed, 0xff000000u, 1);
    if (flags & 0x100) {
        Gauge& g = Gauges[GAUGE_SCALE150];
        DialScale(g, 150, 50, "\xC5\xC7", dials + 8 * GAUGE_SCALE150);
        g.value = 0.333f * float(g.max);
        g.style = 7;
        DashDial(g, 2.0f, 2.0f, kDimmed, 0xff000000u, 1);
    }
    if (flags & 0x200) {
        Gauge& g = Gauges[GAUGE_PRESSURE];
        DialScale(g, 8, 1, "\xC5", dials + 8 * GAUGE_PRESSURE);
        const float p = car.Engine.ShownPressure;
        g.value = p < 8.0f ? p : 8.0f;
        g.style = 7;
        DashDial(g, 2.0f, 2.0f, kDimmed, 0xff000000u, 1);
    }
    EndPanelText();
}

// Draws kinds 4 and 5, which differ only in the colour setting they take. Each readout is drawn
// twice, first as faint eights and then as the real digits in the same place.
void DrawDigitalDash(const Car& car, float k, uint32_t mask)
{
    const Rgb& rgb = car.DashKind == 5 ? Cfg.vlaDash : Cfg.vkaDash;
    const uint32_t c = Word(rgb, 0xff), dim = Word(rgb, 0x30);
    BeginPanelText();
    BeginBatch2D(SharedPictureMaterial(SHARED_LIGHT));
    const int stage = DigitalDashStage(car, mask);
    for (int side = 0; side < 2; side++) {
        const float x = side ? 0.85f : -0.85f;
        FillRect(x, -0.425f, 0.08f, 0.08f, mask & DASH_SHIFT ? 0xffff3030u : DASH_UNLIT, 0);
        // The top and bottom lamps of the two columns are alike; only the middle one differs, pit
        // limiter on the left and traction on the right.
        const uint32_t bit = side ? DASH_TRACTION : DASH_PIT_LIMITER;
        const uint32_t lit = side ? 0xfff09030u : 0xff30f030u;
        FillRect(x, -0.3f, 0.08f, 0.08f, mask & bit ? lit : DASH_UNLIT, 0);
        FillRect(x, -0.175f, 0.08f, 0.08f, mask & DASH_HANDBRAKE ? 0xffff3030u : DASH_UNLIT, 0);
    }
    static const uint32_t kStage[4] = {0xff1eb41eu, 0xffa0a01eu, 0xffe6781eu, 0xfffa1e1eu};
    for (int i = 0; i < 4; i++) {
        // Lamps light from the centre outwards, mirrored on both sides: stage 3 lights the inner
        // three pairs, and the fourth pair needs the shift light.
        const uint32_t colour = stage >= i + 1 ? kStage[i] : DASH_UNLIT;
        FillRect(-0.2f - 0.12f * float(i), -0.8f, 0.08f, 0.08f, colour, 0);
        FillRect(0.2f + 0.12f * float(i), -0.8f, 0.08f, 0.08f, colour, 0);
    }
    FlushBatch2D();
    GearWindow(car, 0.0f, -0.85f, 0.19f, 0.32f, dim, c);

    char speed[16], eights[8] = "888.8";
    DigitalDashSpeedText(k * car.Speed, speed, sizeof speed);
    ShiftGlyphs(speed, GLYPH_DIGITAL_SHIFT);
    ShiftGlyphs(eights, GLYPH_DIGITAL_SHIFT);
    CentredText(eights, 0.45f, -0.72f, 0.15f, 0.225f, dim, kSymbolPage);
    CentredText(speed, 0.45f, -0.72f, 0.15f, 0.225f, c, kSymbolPage);

    char last[16], lastEights[8] = "88.88";
    int seconds = 0, hundredths = 0;
    if (car.Race && car.TimingPhase != 0 && car.Race->NextLine != 1 && car.Race->LastTime > 0) {
        // Whole minutes are dropped to fit the 88.88 field: a last time of 7523 hundredths shows
        // as 15.23.
        seconds = (car.Race->LastTime / 100) % 60;
        hundredths = car.Race->LastTime % 100;
    }
    std::snprintf(last, sizeof last, "%2d.%2d", seconds, hundredths);
    ShiftGlyphs(last, GLYPH_DIGITAL_SHIFT);
    ShiftGlyphs(lastEights, GLYPH_DIGITAL_SHIFT);
    CentredText(lastEights, -0.45f, -0.72f, 0.15f, 0.225f, dim, kSymbolPage);
    CentredText(last, -0.45f, -0.72f, 0.15f, 0.225f, c, kSymbolPage);

    if (!CarReducedDetail(car)) {
        const float a = 0.1f * SpaceWidth() / 7.0f;
        // Chosen so that 16 cells span exactly 1.5, from -0.75 to 0.75. With a space 7 units wide
        // the cell is 0.1 and the pitch 0.0933, so neighbouring cells overlap slightly.
        const float pitch = a + (1.5f - 16.0f * a) / 15.0f;
        TextLines(car, -0.75f, -0.44f, 0.1f, 0.15f, 0.2f, pitch, c);
    }
    EndPanelText();
}

// Draws kind 6: a row of nine rev lamps, the gear, and a box with the speed and fuel on one line.
void DrawSimpleDash(const Car& car, float k, uint32_t mask)
{
    BeginPanelText();
    BeginBatch2D(SharedPictureMaterial(SHARED_LIGHT));
    const int lit = SimpleDashLamps(car.Engine.EngineSpeed * kRpm, mask);
    for (int i = 0; i < 9; i++) {
        uint32_t colour = i < 2 ? 0xff30ff30u : (i < 4 ? 0xffffc030u : 0xffff3030u);
        if (i >= lit)
            colour = DASH_UNLIT;
        FillRect(float(i - 4) * 0.12f - 0.01f, -0.9f, 0.07f, 0.07f, colour, 0);
    }
    FlushBatch2D();
    GearWindow(car, -0.79f, -0.92f, 0.3f, 0.6f, 0x30ff3030u, 0xffff3030u);
    const UiColour box{Cfg.vmaDash.r, Cfg.vmaDash.g, Cfg.vmaDash.b, 0};
    DrawButtonBox(&box, 0, -0.48f, -0.74f, 0.48f, -0.38f, 2, 0);
    EndQuads();
    const float h = 0.07f * SpaceWidth() / 7.0f;
    // The same fit as in DrawDigitalDash, here across the 0.86 from -0.43 to 0.43.
    const float pitch = h + (0.86f - 16.0f * h) / 15.0f;
    char line[40];
    long speed = std::lround(k * car.Speed);
    speed = speed < 0 ? 0 : (speed > 999 ? 999 : speed);
    // Five blanks after at least one digit leave no terminator in the first six characters, so the
    // fuel text written at offset 6 always joins on and starts in the same column.
    std::snprintf(line, sizeof line, "%ld     ", speed);
    const bool reduced = CarReducedDetail(car);
    if (!reduced) {
        float percent = car.FuelCapacity > 0.0f ? 100.0f * car.Fuel / car.FuelCapacity : 0.0f;
        // The cap keeps the figure to four characters. Six for the speed and ten for the fuel then
        // fill the 16 that DrawDashText draws; 100.0 would push the percent sign out.
        percent = percent > 99.9f ? 99.9f : percent;
        std::snprintf(line + 6, sizeof line - 6, "Fuel %4.1f%%", double(percent));
    }
    DrawDashText(line, -0.43f, -0.7f, 0.07f, 0.154f, pitch, SpaceWidth(), 0xd0000000u);
    if (!reduced && InfoDisplayMode == 4)
        DrawDashText("Pit Instructions", -0.43f, -0.55f, 0.07f, 0.154f, pitch, SpaceWidth(),
                     0xd0000000u);
    EndPanelText();
}

// Draws kind 3, with dark figures over the background colour DrawDashboard cleared to. The speed
// readout gets car.Speed itself, which is why k goes unused.
void DrawBarDash(const Car& car, float k, uint32_t mask)
{
    (void)k;
    const uint8_t* d = car.DashBlock;
    const uint32_t flags = uint32_t(d[0]) | uint32_t(d[1]) << 8;
    PlainRect(-1.0f, 0.2f, 1.0f, 1.0f, 0xff000000u);
    BeginPanelText();
    DrawDashLights(car, d + DASH_DEF_LIGHTS, mask);
    // The lights' symbols out first: the panel list holds 96 glyphs and the texts follow.
    DrawPanelText();
    const float cx = Coord(d[4]), cy = Coord(d[5]);
    const float rpm = car.Engine.EngineSpeed * kRpm;
    const float shiftRpm = ShiftLightSpeed(car) * kRpm;
    // Bytes 6 onwards change meaning with this flag: lamp count, spacing and size when it is set,
    // the arc's angles and radii when it is not. Bytes 4 and 5 are the centre either way.
    if (flags & 0x04) {
        const int count = d[6];
        const float spacing = float(d[7]) * 0.01f, half = float(d[8]) * 0.01f;
        const int lit = BarDashLamps(rpm, shiftRpm, count);
        BeginBatch2D(SharedPictureMaterial(SHARED_LIGHT));
        for (int i = 0; i < count; i++)
            FillRect(cx + (float(i) - 0.5f * float(count - 1)) * spacing, cy, half, half,
                     i < lit ? 0xffff3030u : DASH_UNLIT, 0);
        FlushBatch2D();
    } else {
        // Marks every quarter of a thousand rpm up to one thousand past the shift light.
        const float start = float(d[6]) * kPi / 36.0f, sweep = float(d[7]) * -kPi / 36.0f;
        const float rx = float(d[8]) * 0.01f, ry = float(d[9]) * 0.01f;
        const float inner = float(d[10]) * 0.01f, outer = float(d[11]) * 0.01f;
        const float numberR = float(d[12]) * 0.01f, numberW = float(d[13]) * 0.01f;
        const int kThousands = int(std::lround(shiftRpm * 0.001f));
        // One mark for each 250 rpm plus the one at zero: a shift speed of 7200 rounds to 7
        // thousands and gives 33 marks, the last at 8000 rpm.
        const int marks = 4 * (kThousands + 1) + 1;
        // The sweep is never positive, so angles fall as revs rise. The start byte and the sweep
        // byte count steps of 5 degrees.
        const float revsAngle = start + sweep * (rpm * 0.001f) / float(kThousands + 1);
        // The first mark drawn in red: 7200 rpm gives 28.8, rounded to mark 29, which stands for
        // 7250 rpm.
        const int secondShape = int(std::lround(4.0f * shiftRpm * 0.001f));
        BeginBatch2D(SharedPlainMaterial(PLAIN_WHITE));
        for (int i = 0; i < marks; i++) {
            const float ang = start + sweep * float(i) / float(marks - 1);
            // A smaller angle means the revs have not reached this mark, so it is left out. Whole
            // thousands are drawn regardless and keep the scale readable.
            if (i % 4 && ang < revsAngle)
                continue;
            const float step = std::fabs(sweep) / float(marks - 1);
            const float width = (i % 2 ? 0.6f : 0.2f) * step;
            // Marks grow longer along the scale: the first has no length at all and the last
            // reaches the outer radius.
            const float share = inner + (outer - inner) * float(i) / float(marks - 1);
            const uint32_t colour = i >= secondShape ? 0xd0ff2020u : 0xd0000000u;
            // A wedge from the inner arc out to the mark's radius, its corners in the order of
            // the dials' ticks (the far side first), so that it faces the viewer.
            const float a0 = ang + 0.5f * width, a1 = ang - 0.5f * width;
            const int v0 = AddVertex2D(cx + inner * rx * std::cos(a0),
                                       cy - inner * ry * std::sin(a0), 0, 0, colour);
            const int v1 = AddVertex2D(cx + share * rx * std::cos(a0),
                                       cy - share * ry * std::sin(a0), 1, 0, colour);
            const int v2 = AddVertex2D(cx + share * rx * std::cos(a1),
                                       cy - share * ry * std::sin(a1), 1, 1, colour);
            const int v3 = AddVertex2D(cx + inner * rx * std::cos(a1),
                                       cy - inner * ry * std::sin(a1), 0, 1, colour);
            AddQuad2D(v0, v1, v2, v3);
        }
        FlushBatch2D();
        for (int i = 0; i < marks; i += 4) {
            const float ang = start + sweep * float(i) / float(marks - 1);
            char figure[16];
            std::snprintf(figure, sizeof figure, "%d", i / 4);
            ShiftGlyphs(figure, GLYPH_DIGITAL_SHIFT);
            // Figures are 1.5 times as tall as wide, so lifting them by 0.75 of the width centres
            // them vertically on their point.
            CentredText(figure, cx + numberR * rx * std::cos(ang),
                        cy - numberR * ry * std::sin(ang) - 0.75f * numberW, numberW,
                        1.5f * numberW, 0xd0000000u, kSymbolPage);
        }
    }
    const uint8_t* gw = d + DASH_DEF_GEAR_WINDOW;
    if (flags & 0x01)
        GearWindow(car, Coord(gw[0]), Coord(gw[1]), float(gw[2]) * 0.01f, float(gw[3]) * 0.01f,
                   0x30ff3030u, 0xffff3030u);
    else
        GearWindow(car, Coord(gw[0]), Coord(gw[1]), float(gw[2]) * 0.01f, float(gw[3]) * 0.01f, 0,
                   0xd0000000u);
    if (!CarReducedDetail(car)) {
        const uint8_t* tl = d + DASH_DEF_WINDOW;
        const float w = float(tl[2]) * 0.01f, lh = float(tl[3]) * 0.01f;
        const float t = w * SpaceWidth() / 7.0f;
        // Sixteen cells and fifteen gaps of a fifth of a cell make 19 cells, which matches the
        // pitch of 1.2 cells passed below. The stored x is the line's centre, so half of this is
        // taken off.
        const float lineWidth = 16.0f * t + 15.0f * 0.2f * t;
        TextLines(car, Coord(tl[0]) - 0.5f * lineWidth, Coord(tl[1]), w, lh, lh, 1.2f * t,
                  0xd0000000u);
    }
    Gauge& speed = Gauges[GAUGE_SPEED_READOUT];
    // The same offset holds the black panel's rectangle in DrawAnalogueDash; in this design it is
    // the speed readout's place and glyph size in hundredths.
    const uint8_t* sr = d + DASH_DEF_PANEL;
    ReadoutFrom(speed, sr);
    speed.value = car.Speed;
    DrawSpeedReadout(speed, kDimmed, 0xd0000000u);
    if (car.Engine.Flags & ENGINE_TURBO) {
        Gauge& boost = Gauges[GAUGE_BOOST_READOUT];
        const uint8_t* br = d + DASH_DEF_BOOST_READOUT;
        ReadoutFrom(boost, br);
        boost.value = car.Engine.BoostNow;
        DrawBoostReadout(boost, kDimmed, 0xd0000000u);
    }
    EndPanelText();
}

// Returns the texture's material only for kinds 4 to 6. Null does not mean failure by itself:
// kinds 1 to 3 are drawn into the clocks target too but return null, as do an unknown kind and a
// target that cannot be set.
Material* DrawDashboard(const Car& car, float frameRate)
{
    const int kind = car.DashKind;
    if (kind < 1 || kind > 6)
        return nullptr;
    // Kinds 2 and 3 have light or coloured grounds and borrow these settings to get black figures
    // and needles. They are the user's own values, so every exit from here on must put them back.
    const Rgb keptText = Cfg.clockText, keptNeedle = Cfg.clockNeedle;
    uint32_t clear = 0xff000000u;
    if (kind == 2) {
        clear = 0xffffffffu;
        Cfg.clockText = Cfg.clockNeedle = Rgb{0, 0, 0};
    } else if (kind == 3) {
        clear = Word(Cfg.vjaDash, 0xff);
        Cfg.clockText = Cfg.clockNeedle = Rgb{0, 0, 0};
    }
    Material* target = ClocksTargetMaterial();
    if (!target || !target->texture || !SetTextureTarget(target->texture, 0)) {
        Cfg.clockText = keptText;
        Cfg.clockNeedle = keptNeedle;
        return nullptr;
    }
    SetScreenMapping(0.0f, 0.0f, 1.0f, 1.0f);
    BeginFrameScene();
    ClearTarget(clear, D3DCLEAR_TARGET);
    const uint32_t mask = DashLights(car);
    const float k = SpeedFactor();
    if (kind == 4 || kind == 5)
        DrawDigitalDash(car, k, mask);
    else if (kind == 6)
        DrawSimpleDash(car, k, mask);
    else if (kind == 3)
        DrawBarDash(car, k, mask);
    else
        DrawAnalogueDash(car, k, mask, frameRate);
    // Anything still batched has to go out while the texture is the target, before the back buffer
    // returns.
    FlushBatch2D();
    RestoreBackBuffer();
    SetScreenMapping(0.0f, 0.0f, 1.0f, 1.0f);
    Cfg.clockText = keptText;
    Cfg.clockNeedle = keptNeedle;
    return kind >= 4 ? target : nullptr;
}
