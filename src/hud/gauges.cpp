// Dials, needles, readouts and warning lights, and the HUD's virtual gauges.
#include "hud/gauges.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/profile.h"
#include "core/settings.h"
#include "hud/hud.h"
#include "physics/car.h"
#include "physics/drivetrain.h"
#include "physics/engine.h"
#include "render/batch.h"
#include "render/sharedtextures.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace {

constexpr float kPi = 3.14159265f;
// The large dials start at -0.667 pi and sweep 1.333 pi clockwise; the small ones sweep a
// sixth of a turn down from 0.667 pi.
constexpr float kLargeStart = -0.667f * kPi;
constexpr float kLargeSweep = -1.333f * kPi;
constexpr float kSmallStart = 0.667f * kPi;
constexpr float kSmallSweep = -0.333f * kPi;
// rad/s to thousands of rpm.
constexpr float kThousandRpm = 0.159236f * 0.06f;
// The code page of the glyphs behind the dial labels, the gear, the warning lights and the readout
// digits; the dial numbers and the readout units use page 0.
constexpr int kSymbolPage = 10;

// Labels of the small dials, symbol code page.
const char kSmallLabel[] = "\xBD";
const char kFuelLabel[] = "\xBE";
const char kScale150Label[] = "\xC5\xC7";
const char kPressureLabel[] = "\xC5";

// Builds a colour word with red at bit 16, green at bit 8 and blue at bit 0, halving each channel
// when dimmed (200 becomes 100). The bits are merged by OR, so their low 24 bits must be clear or
// they would alter the colour; DrawGauges passes 0xff000000.
uint32_t Packed(const Rgb& c, int dimmed, uint32_t bits)
{
    const int s = dimmed ? 1 : 0;
    return bits | uint32_t(c.r >> s) << 16 | uint32_t(c.g >> s) << 8 | uint32_t(c.b >> s);
}

// One quad of the plain material, corners in order.
void PlainQuad(const float* x, const float* y, uint32_t colour)
{
    // The vertices go into the batch the caller has open: call this between BeginBatch2D and
    // FlushBatch2D. The same holds for RadialBar and DrawNeedle, which end here.
    const int a = AddVertex2D(x[0], y[0], 0, 0, colour);
    const int b = AddVertex2D(x[1], y[1], 1, 0, colour);
    const int c = AddVertex2D(x[2], y[2], 1, 1, colour);
    const int d = AddVertex2D(x[3], y[3], 0, 1, colour);
    AddQuad2D(a, b, c, d);
}

// A radial bar of the dial from radius share r0 to r1 of the rim, width in rim units.
void RadialBar(const Gauge& g, float angle, float r0, float r1, float width, uint32_t colour)
{
    const float c = std::cos(angle), s = std::sin(angle);
    // 1.36 is the same rim factor as in DrawDial, so a share of 1 ends on the dial's rim. The two
    // axes scale apart, which keeps the dial round where sizeY carries the screen ratio.
    const float rx = 1.36f * g.sizeX, ry = 1.36f * g.sizeY;
    // Half the width, laid across the bar. With y downward the bar runs along (c, -s), so (s, c)
    // is at right angles to it: at angle 0 the bar points right and is widened in y only.
    const float hx = 0.5f * width * rx * s, hy = 0.5f * width * ry * c;
    const float xa = g.centreX + r0 * rx * c, ya = g.centreY - r0 * ry * s;
    const float xb = g.centreX + r1 * rx * c, yb = g.centreY - r1 * ry * s;
    const float x[4] = {xa - hx, xb - hx, xb + hx, xa + hx};
    const float y[4] = {ya - hy, yb - hy, yb + hy, ya + hy};
    PlainQuad(x, y, colour);
}

// Centres the text on (x, y) both ways. The width must be measured with the same character width
// and code page it is drawn in, or the text sits off centre.
void CentredText(const char* text, float x, float y, float w, float h, uint32_t colour,
                 int codePage)
{
    const float left = x - 0.5f * TextWidth(text, w, codePage);
    DrawString(text, left, y - 0.5f * h, w, h, 0, colour, colour, -1, codePage);
}

// The number a dial of this style prints at tick i of n, or false for none.
bool TickNumber(const Gauge& g, int i, int group, char* out, size_t size)
{
    // A group is the ticks per step: 2 in style 2, 5 in style 3, otherwise 1. With a step of 1 in
    // style 2, ticks 6 and 7 both give 3, and the default case prints only the first of them.
    const int value = (i / group) * g.step;
    switch (g.style) {
    case 7: return false;
    case 6:
        if (i % 10)
            return false;
        // The fuel dial runs 0 to 10 in tenths of a tank, so it prints just "0" at tick 0 and "1"
        // at tick 10.
        std::snprintf(out, size, "%d", value / 10);
        return true;
    case 5:
        if (i % 3)
            return false;
        // The clock prints every third hour, and tick 0 shows the maximum, 12, in place of 0.
        std::snprintf(out, size, "%d", value == 0 ? g.max : value);
        return true;
    case 4:
        if (i % group)
            return false;
        // The value is in tenths: 12 prints as "1.2". SetBoostGauge picks this style for bar.
        std::snprintf(out, size, "%d.%d", value / 10, value % 10);
        return true;
    default: {
        // A dial of many ticks (a speedometer to 180 in fives) numbers fewer of them, so that
        // neighbouring numbers do not run into each other: at most kMostNumbers.
        constexpr int kMostNumbers = 12;
        // The loop takes the next spacing as long as the current one still gives too many numbers.
        // For 180 in fives there are 36 groups: 36 is over 12, so 2; 18 is over 12, so 4; 9 fits,
        // and the dial is numbered in twenties.
        const int groups = g.step > 0 ? g.max / g.step : 0;
        int every = 1;
        for (const int k : {2, 4, 5, 10, 20, 50})
            if (groups / every > kMostNumbers)
                every = k;
        if (i % group || (i / group) % every)
            return false;
        std::snprintf(out, size, "%d", value);
        return true;
    }
    }
}

// Gives 0:00 when the time can't be converted. The fields are copied out at once because
// std::localtime returns storage that a later call may overwrite.
void LocalTime(int& hours, int& minutes)
{
    const std::time_t now = std::time(nullptr);
    const std::tm* t = std::localtime(&now);
    hours = t ? t->tm_hour : 0;
    minutes = t ? t->tm_min : 0;
}

}  // namespace

// Entry k belongs to bit k of the light mask and of the car's DashLightsAvailable, and DrawGauges
// lists lights by these indices, so the order must hold. The second number counts the looks
// DrawDashLights accepts: look 0 is a plain square, look 1 the first symbol and look 2 the second.
const DashLightDef DashLightTable[DASH_LIGHT_COUNT] = {
    {0xffff3030u, 2, {0xC8, 0xB5}},  // shift light
    {0xff3030ffu, 2, {0xC0, 0xB5}},  // full beam
    {0xffff3030u, 2, {0xC1, 0xB5}},  // handbrake
    {0xff30f030u, 2, {0xC9, 0xB5}},  // pit speed limiter
    {0xfff09030u, 2, {0xC4, 0xB5}},  // traction control
    {0xff30f030u, 3, {0xCC, 0xCE}},  // left indicator
    {0xff30f030u, 3, {0xCD, 0xCF}},  // right indicator
    {0xff30f030u, 3, {0xCA, 0xCB}},  // either indicator
    {0xffff3030u, 2, {0xC5, 0xB5}},  // low revs 1
    {0xffff3030u, 2, {0xC6, 0xB5}},  // low revs 2
    {0xfff09030u, 2, {0xC2, 0xB5}},  // aid lamp
    {0xffffffffu, 1, {0xB5, 0xB5}},  // spare
};

// Shared by all cars: DrawGauges overwrites the place and value of the gauges it uses at each
// call, so nothing here belongs to one car for longer than a draw.
Gauge Gauges[GAUGE_COUNT];

// Resets the whole gauge first, so place, size, style and value go back to their defaults and must
// be set again before the gauge is drawn.
void InitGauge(Gauge& gauge, int max, int step, const char* label, float startAngle, float sweep)
{
    gauge = Gauge{};
    gauge.max = max;
    gauge.step = step;
    gauge.label = label;
    gauge.startAngle = startAngle;
    gauge.sweep = sweep;
}

// Must run before DrawGauges, which leaves the speed dial's step and the fuel dial's range and
// label as they are set here. The two readouts have a range of 0, with which DrawDial would draw
// nothing; they go through DrawSpeedReadout and DrawBoostReadout.
void MakeGauges()
{
    InitGauge(Gauges[GAUGE_SPEED], 180, 5, nullptr, kLargeStart, kLargeSweep);
    InitGauge(Gauges[GAUGE_REVS], 10, 1, nullptr, kLargeStart, kLargeSweep);
    InitGauge(Gauges[GAUGE_BOOST], 15, 1, nullptr, kLargeStart, kLargeSweep);
    InitGauge(Gauges[GAUGE_CLOCK], 12, 1, nullptr, 0.5f * kPi, -2.0f * kPi);
    InitGauge(Gauges[GAUGE_SMALL], 10, 1, kSmallLabel, kSmallStart, kSmallSweep);
    InitGauge(Gauges[GAUGE_FUEL], 10, 1, kFuelLabel, kSmallStart, kSmallSweep);
    InitGauge(Gauges[GAUGE_SCALE150], 150, 50, kScale150Label, kSmallStart, kSmallSweep);
    InitGauge(Gauges[GAUGE_PRESSURE], 8, 1, kPressureLabel, kSmallStart, kSmallSweep);
    InitGauge(Gauges[GAUGE_SPEED_READOUT], 0, 1, nullptr, 0.0f, 0.0f);
    InitGauge(Gauges[GAUGE_BOOST_READOUT], 0, 1, nullptr, 0.0f, 0.0f);
}

// Changes only place, size and angles; range, step, style, label and value stay as they were.
void PlaceGauge(Gauge& gauge, float x, float y, float sizeX, float sizeY, float startAngle,
                float sweep)
{
    gauge.centreX = x;
    gauge.centreY = y;
    gauge.sizeX = sizeX;
    gauge.sizeY = sizeY;
    gauge.startAngle = startAngle;
    gauge.sweep = sweep;
}

// Sets range, style and value together because they depend on the chosen unit. A maximum boost of
// 1.2 bar gives a dial to 12 tenths, numbered as bar by style 4, or to 18 psi (17.64 rounded).
void SetBoostGauge(Gauge& g, const Car& car)
{
    const bool bar = PressureUnitBar();
    const float factor = bar ? 10.0f : 14.7f;
    g.step = 1;
    g.style = bar ? 4 : 1;
    g.max = int(std::lround(factor * car.Engine.MaxBoost));
    const float boost = factor * car.Engine.BoostNow;
    // Boost below zero rests the needle at the start instead of turning it back past the first
    // tick. It also keeps the value clear of -1, which DrawDial takes as "no needle".
    g.value = boost > 0.0f ? boost : 0.0f;
}

// Reads five bytes: centre x and y in hundredths from -1 (100 is the middle of the screen), start
// angle and sweep in steps of 5 degrees, and one size for both axes in steps of 0.005. The sweep
// is negated to run clockwise: 48 is 240 degrees.
void SetGaugeGeometry(Gauge& gauge, const uint8_t* b)
{
    gauge.centreX = float(b[0]) * 0.01f - 1.0f;
    gauge.centreY = float(b[1]) * 0.01f - 1.0f;
    gauge.startAngle = float(b[2]) * kPi / 36.0f;
    gauge.sweep = float(b[3]) * -kPi / 36.0f;
    gauge.sizeX = gauge.sizeY = float(b[4]) * 0.005f;
}

// Linear from start to end of the sweep: on a large dial half the range turns the needle 120
// degrees clockwise from -120 to -240 degrees. The value is not clamped, so one above the maximum
// carries the needle past the last tick.
float DialNeedleAngle(const Gauge& gauge)
{
    // A dial without a range (a car without a top speed) keeps its needle at the start.
    if (gauge.max <= 0)
        return gauge.startAngle;
    return gauge.startAngle + gauge.sweep * gauge.value / float(gauge.max);
}

int SpeedUnitKmh()
{
    return Player.speedDisplay != 0;
}

int PressureUnitBar()
{
    return Player.pressureDisplay != 0;
}

// Turns m/s into the player's unit: 50 m/s is 180 km/h or about 112 mph.
float SpeedFactor()
{
    return SpeedUnitKmh() ? 3.6f : 2.237f;
}

// The car record holds no shift-light speed nor reference speeds of its own: the shift light
// comes on where the engine gives its most power (where the automatic gearbox shifts up), and
// the lower reference is the speed of most torque.
float ShiftLightSpeed(const Car& car)
{
    return car.Engine.MaxPowerSpeed;
}

float EngineReferenceSpeed(const Car& car)
{
    return car.Engine.MaxPowerSpeed;
}

float EngineLowerReferenceSpeed(const Car& car)
{
    return car.Engine.MaxTorqueSpeed;
}

// DrawGauges asks this to leave the needle off the fuel dial of a remote car.
bool CarReducedDetail(const Car& car)
{
    return car.IsRemote != 0;
}

// Collects every light whose condition holds and drops those the car lacks only at the end, so the
// conditions need not ask for themselves. The result is the mask that DrawGauges reads and
// DrawDashLights takes.
uint32_t DashLights(const Car& car)
{
    const EngineRecord& e = car.Engine;
    uint32_t m = 0;
    if (car.CarFlags & CARF_SHIFT_LIGHT) {
        // For a remote car the gearbox decision is not asked, so its shift light depends on engine
        // speed alone.
        const bool wantsUp = !car.IsRemote && CarShiftDecision(car, e.EngineSpeed) == SHIFT_UP;
        if (wantsUp || e.EngineSpeed > ShiftLightSpeed(car))
            m |= DASH_SHIFT;
    }
    // Lit with the ignition on and the engine below a quarter of its speed of most power: for 600
    // rad/s, below 150. A stopped engine with the ignition on therefore lights both lamps.
    if (e.Ignition && 0.25f * EngineReferenceSpeed(car) > e.EngineSpeed)
        m |= DASH_LOW_REVS_1 | DASH_LOW_REVS_2;
    if (car.Headlights || car.FlashLightOn)
        m |= DASH_FULL_BEAM;
    if (car.Handbrake > 0.0f)
        m |= DASH_HANDBRAKE;
    // The aid lamp stays lit while the anti-lock brakes are switched off, and lights while
    // they work on a locking wheel.
    const bool locking = car.AbsLevel[0] || car.AbsLevel[1] || car.AbsLevel[2] || car.AbsLevel[3];
    if (!car.AbsFitted || locking)
        m |= DASH_AID;
    if (car.PitLimiterKmh)
        m |= DASH_PIT_LIMITER;
    const bool braking = car.WheelBrakeAdd[0] || car.WheelBrakeAdd[1] || car.WheelBrakeAdd[2] ||
                         car.WheelBrakeAdd[3];
    // The lamp covers three cases: the control is switched off, its factor is anything but exactly
    // 1, or extra brake is put on some wheel.
    if (car.TcOff || car.TcFactor != 1.0f || braking)
        m |= DASH_TRACTION;
    // The blink counter runs 0..990 per second: lit for its first half.
    if (car.IndicatorMode && car.BlinkCounter < 500) {
        // Bit 0 is left and bit 1 right, so mode 3 blinks both sides. The shared lamp lights with
        // either.
        if (car.IndicatorMode & 1)
            m |= DASH_LEFT_INDICATOR | DASH_EITHER_INDICATOR;
        if (car.IndicatorMode & 2)
            m |= DASH_RIGHT_INDICATOR | DASH_EITHER_INDICATOR;
    }
    return m & car.DashLightsAvailable;
}

// Writes at most 16 characters: the percentage from the left and, for cars with the capacity flag,
// the litres ending at the right edge. A buffer smaller than that gets a cut but terminated text.
void FuelText(const Car& car, char* out, size_t size)
{
    if (!out || size == 0)
        return;
    std::memset(out, 0, size);
    // A car without a tank capacity shows 0% instead of dividing by zero. The cap below holds the
    // figure to two digits before the point, so a full tank reads 99.9%.
    float percent = car.FuelCapacity > 0.0f ? car.Fuel * 100.0f / car.FuelCapacity : 0.0f;
    if (percent > 99.9f)
        percent = 99.9f;
    char line[40];
    std::snprintf(line, sizeof line, "Fuel %.1f%%   ", double(percent));
    // The litres end at the 16th character, over whatever of the line lay there.
    if (car.CarFlags & CARF_FUEL_CAPACITY) {
        char litres[24];
        const int n = std::snprintf(litres, sizeof litres, "%.1fL", double(car.Fuel));
        const size_t len = std::strlen(line);
        if (n > 0 && n <= 16) {
            // For "60.5L" the length is 5 and the start 11: after "Fuel 99.9%" and one space the
            // litres fill places 11 to 15. The copy takes the terminator along; the check on the
            // length keeps the start from wrapping below zero.
            const size_t start = size_t(16 - n);
            for (size_t i = len; i < start; i++)
                line[i] = ' ';
            std::memcpy(line + start, litres, size_t(n) + 1);
        }
    }
    line[16] = 0;
    std::snprintf(out, size, "%s", line);
}

const char* GearGlyph(const Car& car)
{
    // Reverse, neutral, 1..7 in the segment glyphs; neutral sits at 0x8F, clear of the
    // menus' left arrow at 0x8B.
    static const char kGears[] = {char(0x8C), char(0x8F), char(0x91), char(0x92), char(0x93),
                                  char(0x94), char(0x95), char(0x96), char(0x97)};
    // One buffer for all calls: the returned text holds until the next call.
    static char text[2];
    // The gear is an index with reverse at 0 and first gear at 2, so 4 shows third. A value past
    // the table shows neutral rather than reading beyond it.
    const int gear = car.Gear < sizeof kGears ? car.Gear : GEAR_NEUTRAL;
    text[0] = kGears[gear];
    text[1] = 0;
    return text;
}

// Changes the text in place, moving every character, point and minus sign included, by the offset.
// A second call on the same text would move it again.
void ShiftGlyphs(char* text, int offset)
{
    for (; *text; text++)
        *text = char(uint8_t(*text) + offset);
}

void SpeedReadoutText(float metresPerSecond, float factor, char* out, size_t size)
{
    float v = metresPerSecond * factor;
    // Limits the readout to three digits; a negative speed reads 0.
    v = v < 0.0f ? 0.0f : (v > 999.0f ? 999.0f : v);
    std::snprintf(out, size, "%.0f", double(v));
}

// Takes bar in either case and limits the text to five characters: 0.85 bar reads "0.85", or
// "12.5" in psi. Unlike the boost dial, it shows negative pressure.
void BoostReadoutText(float bar, int inBar, char* out, size_t size)
{
    if (inBar) {
        const float v = bar < -9.99f ? -9.99f : (bar > 9.99f ? 9.99f : bar);
        std::snprintf(out, size, "%.2f", double(v));
    } else {
        float v = bar * 14.7f;
        v = v < -99.9f ? -99.9f : (v > 99.9f ? 99.9f : v);
        std::snprintf(out, size, "%.1f", double(v));
    }
}

void DrawNeedle(float x, float y, float angle, float rx, float ry, float width, uint32_t colour,
                int tail)
{
    const float c = std::cos(angle), s = std::sin(angle);
    // With a tail the needle starts 0.12 of its length behind the pivot; without one it starts as
    // far in front of it, leaving the centre free.
    const float back = tail ? 0.12f : -0.12f;
    // Tail and tip along the angle; the half-widths across it, screen y downward.
    const float tx = x - back * rx * c, ty = y + back * ry * s;
    const float px = x + rx * c, py = y - ry * s;
    // The needle tapers: these are half-widths as shares of its length, 0.034 at the tail and
    // 0.022 at the tip for a width of 1.
    const float tw = 0.034f * width, pw = 0.022f * width;
    const float xs[4] = {tx - tw * rx * s, px - pw * rx * s, px + pw * rx * s, tx + tw * rx * s};
    const float ys[4] = {ty - tw * ry * c, py - pw * ry * c, py + pw * ry * c, ty + tw * ry * c};
    PlainQuad(xs, ys, colour);
}

// Draws numbers and label first, then ticks, needle and centre mark in one batch. The factor a
// scales the text; b scales the ticks' length and width and moves the numbers inward to make room
// for them. A range or step of zero or less draws nothing.
void DrawDial(const Gauge& g, float a, float b, int dimmed, uint32_t bits, int centreMark)
{
    if (NoDrawFrame || g.max <= 0 || g.step <= 0)
        return;
    const uint32_t text = Packed(Cfg.clockText, dimmed, bits);
    // n counts the gaps between ticks, so the loops below run to n inclusive to draw both ends.
    // Styles 2 and 3 split each step into 2 or 5: a range of 10 in steps of 1 has 20 gaps in style
    // 2.
    int n = g.max / g.step, group = 1;
    float red = float(g.redCount);
    if (g.style == 2) {
        n *= 2;
        group = 2;
    } else if (g.style == 3) {
        n *= 5;
        group = 5;
        // Makes redCount mean half steps in both styles. A count of 14 gives 14 / 2 in style 2 and
        // 35 / 5 in style 3, so in both the red begins at step 7.
        red *= 2.5f;
    }
    const float rim = 1.36f;
    // Numbers.
    const float nw = 0.11f * g.sizeX * a, nh = nw * 1.333f * g.sizeY / g.sizeX;
    const float nr = (1.0f - 0.15f * b) * rim;
    char number[16];
    for (int i = 0; i <= n; i++) {
        if (!TickNumber(g, i, group, number, sizeof number))
            continue;
        if (g.style == 5 && i == n)
            continue;  // the full turn is the 12 at the top again
        const float ang = g.startAngle + float(i) * g.sweep / float(n);
        CentredText(number, g.centreX + nr * g.sizeX * std::cos(ang),
                    g.centreY - nr * g.sizeY * std::sin(ang), nw, nh, text, 0);
    }
    if (g.label) {
        const float lw = 0.22f * g.sizeX * a;
        const float lh = lw * 1.333f * g.sizeY / g.sizeX;
        const float left = g.centreX - 0.5f * TextWidth(g.label, lw, kSymbolPage);
        DrawString(g.label, left, g.centreY + nr * g.sizeY - 0.5f * lh, lw, lh, 0, text, text, -1,
                   kSymbolPage);
    }
    BeginBatch2D(SharedPlainMaterial(PLAIN_WHITE));
    for (int i = 0; i <= n; i++) {
        const bool major = i % group == 0;
        const float ang = g.startAngle + float(i) * g.sweep / float(n);
        uint32_t colour = text;
        // The whole-number division gives a short tick the colour of the long tick before it.
        if ((g.style == 2 || g.style == 3) && g.redCount > 0 && float(i / group) >= red / group)
            colour = bits | (dimmed ? 0x00641010u : 0x00c82020u);
        // At b = 1 a long tick covers the outer tenth of the radius and a short one the outer
        // twentieth; at b = 2 both double.
        RadialBar(g, ang, major ? 1.0f - 0.1f * b : 1.0f - 0.05f * b, 1.0f,
                  major ? 0.02f * b : 0.015f * b, colour);
    }
    const uint32_t needle = Packed(Cfg.clockNeedle, dimmed, bits);
    const float inner = (1.0f - 0.1f * b) * rim;
    if (g.style == 5) {
        int hours = 0, minutes = 0;
        LocalTime(hours, minutes);
        // The hour hand moves on with the minutes: 15:30 gives 3.5 hours, 105 degrees clockwise
        // from the top. The clock reads the local time itself and ignores the gauge's value for
        // its hands.
        const float h = float(hours % 12) + float(minutes) * 0.01667f;
        DrawNeedle(g.centreX, g.centreY, g.startAngle + g.sweep * h / 12.0f, 0.6f * rim * g.sizeX,
                   0.6f * rim * g.sizeY, 1.6f, needle, 1);
        // A minute counts as a fifth of an hour mark: 30 minutes is 6 of 12, half a turn.
        DrawNeedle(g.centreX, g.centreY, g.startAngle + g.sweep * float(minutes) * 0.2f / 12.0f,
                   rim * g.sizeX, rim * g.sizeY, 1.6f, needle, 1);
    } else if (g.needle && g.value != -1.0f) {
        // The tip stops at the inner end of the long ticks. A value of exactly -1 hides the needle
        // even where the gauge has one.
        DrawNeedle(g.centreX, g.centreY, DialNeedleAngle(g), inner * g.sizeX, inner * g.sizeY, 1.0f,
                   needle, 1);
    }
    if (centreMark) {
        const uint32_t mark = bits | (dimmed ? 0x00808080u : 0x00ffffffu);
        const float ang = DialNeedleAngle(g);
        const float c = std::cos(ang), s = std::sin(ang);
        // A short bar through the centre in the needle's direction, reaching 0.22 of the needle's
        // length to both sides. It comes after the needle in the batch.
        const float dx = 0.22f * inner * g.sizeX * c, dy = 0.22f * inner * g.sizeY * s;
        const float w = 0.01f * inner * g.sizeX;
        const float xs[4] = {g.centreX - dx - w * s, g.centreX + dx - w * s, g.centreX + dx + w * s,
                             g.centreX - dx + w * s};
        const float ys[4] = {g.centreY + dy - w * c, g.centreY - dy - w * c, g.centreY - dy + w * c,
                             g.centreY + dy + w * c};
        PlainQuad(xs, ys, mark);
    }
    FlushBatch2D();
}

namespace {

// Uses the gauge's fields in its own way: centreX is the line where the digits end and the unit
// begins, centreY the top of the digits, and the sizes are those of one character.
void DrawReadout(const Gauge& g, char* digits, const char* unit, int dimmed, uint32_t bits)
{
    if (NoDrawFrame)
        return;
    const uint32_t colour = Packed(Cfg.clockText, dimmed, bits);
    // The digits must be shifted before they are measured, since the width is taken from the
    // symbol page. This overwrites the caller's buffer.
    ShiftGlyphs(digits, GLYPH_SEGMENT_SHIFT);
    const float w = g.sizeX, h = g.sizeY;
    const float width = TextWidth(digits, w, kSymbolPage);
    DrawString(digits, g.centreX - width, g.centreY, w, h, 0, colour, colour, -1, kSymbolPage);
    DrawString(unit, g.centreX, g.centreY + 0.41f * h, 0.3f * w, 0.3f * h, 0, colour, colour, -1,
               0);
}

}  // namespace

void DrawSpeedReadout(const Gauge& g, int dimmed, uint32_t bits)
{
    char digits[16];
    // The readout wants its value in m/s and converts it here, whereas the speed dial is given a
    // value already in the player's unit.
    SpeedReadoutText(g.value, SpeedFactor(), digits, sizeof digits);
    DrawReadout(g, digits, SpeedUnitKmh() ? "km/h" : "mph", dimmed, bits);
}

void DrawBoostReadout(const Gauge& g, int dimmed, uint32_t bits)
{
    char digits[16];
    // The value is in bar whatever the player's unit; BoostReadoutText does the conversion.
    BoostReadoutText(g.value, PressureUnitBar(), digits, sizeof digits);
    DrawReadout(g, digits, PressureUnitBar() ? "bar" : "psi", dimmed, bits);
}

// Takes four bytes per light, x, y, size and look, for all DASH_LIGHT_COUNT lights, including
// those the car lacks. Squares go first in one batch and symbols follow once it is flushed. Lights
// not in the mask are still drawn, in the unlit colour.
void DrawDashLights(const Car& car, const uint8_t* bytes, uint32_t mask)
{
    if (NoDrawFrame)
        return;
    BeginBatch2D(SharedPlainMaterial(PLAIN_WHITE));
    for (int k = 0; k < DASH_LIGHT_COUNT; k++) {
        const uint8_t* b = bytes + 4 * k;
        if (!(car.DashLightsAvailable & (1u << k)) || b[3] != 0)
            continue;
        const uint32_t colour = mask & (1u << k) ? DashLightTable[k].colour : DASH_UNLIT;
        const float x = float(b[0]) * 0.01f - 1.0f, y = float(b[1]) * 0.01f - 1.0f;
        const float s = float(b[2]) * 0.01f;
        const float xs[4] = {x - s, x + s, x + s, x - s}, ys[4] = {y - s, y - s, y + s, y + s};
        PlainQuad(xs, ys, colour);
    }
    FlushBatch2D();
    for (int k = 0; k < DASH_LIGHT_COUNT; k++) {
        const uint8_t* b = bytes + 4 * k;
        const DashLightDef& def = DashLightTable[k];
        // Look 0 was drawn as a square above; a look the light doesn't have draws nothing and
        // can't read past its symbols.
        if (!(car.DashLightsAvailable & (1u << k)) || b[3] == 0 || b[3] >= def.choices)
            continue;
        const uint32_t colour = mask & (1u << k) ? def.colour : DASH_UNLIT;
        const char symbol[2] = {char(def.symbol[b[3] - 1]), 0};
        const float s = float(b[2]) * 0.01f;
        CentredText(symbol, float(b[0]) * 0.01f - 1.0f, float(b[1]) * 0.01f - 1.0f, 1.5f * s,
                    2.0f * s, colour, kSymbolPage);
    }
}

// Draws the virtual gauges up from the given bottom edge and returns 2 when the speed is a digital
// readout, 1 when it is a dial. Heights are multiplied by the screen ratio so that the dials come
// out round.
int DrawGauges(const Car& car, float bottom)
{
    const float sa = ScreenRatio;
    const bool normal = !(InterfaceFlags & 0x20000) || ShowNames == 1;
    const float x = normal ? 0.61f : -0.04f;
    const float o = normal ? 0.1f : 0.0f;
    const float h = sa * 0.105f;
    const float y0 = bottom - o - h;
    // The rev counter and the speedometer mirror each other about the middle: at -0.19 and 0.19 in
    // the normal layout, at -0.84 and 0.84 in the other.
    const float xl = x - 0.8f, xr = 0.8f - x;
    const float k = SpeedFactor();
    int result = 1;
    float secondRowY = bottom - sa * 0.19f;

    // Speed: a readout for the screen dashboards and the three cars with digits on the dash.
    const bool digital =
        (car.DashKind != 1 && car.DashKind != 2) || std::strncmp(car.ShortName, "VDB", 3) == 0 ||
        std::strncmp(car.ShortName, "VIB", 3) == 0 || std::strncmp(car.ShortName, "VFA", 3) == 0;
    if (digital) {
        Gauge& g = Gauges[GAUGE_SPEED_READOUT];
        g.centreX = normal ? 0.27f : 0.83f;
        g.centreY = y0;
        g.sizeX = 0.07f;
        g.sizeY = h;
        g.value = car.Speed;
        DrawSpeedReadout(g, 0, 0xff000000u);
        result = 2;
        if (!normal)
            secondRowY = bottom - sa * 0.12f;
    } else {
        Gauge& g = Gauges[GAUGE_SPEED];
        PlaceGauge(g, xr, bottom - sa * 0.15f, 0.11f, sa * 0.11f, kLargeStart, kLargeSweep);
        g.style = 1;
        // Rounds down to a full ten: 248.4 becomes 24.84, less the half 24.34, and so 240, while
        // an exact 250 stays 250. A top speed of 0 gives a range of 0, and the dial is not drawn.
        g.max = 10 * int(std::lround(k * car.TopSpeed * 0.1f - 0.499999f));
        g.value = k * car.Speed;
        DrawDial(g, 2.0f, 1.0f, 0, 0xff000000u, 0);
    }

    Gauge& revs = Gauges[GAUGE_REVS];
    GaugeTicks ticks{1, 10, 10};
    EngineGaugeTicks(car.Engine, ticks);
    PlaceGauge(revs, xl, bottom - sa * 0.15f, 0.11f, sa * 0.11f, kLargeStart, kLargeSweep);
    revs.max = ticks.top;
    revs.step = ticks.step;
    revs.style = 2;
    // The dial is numbered in thousands: 628 rad/s shows as about 6.
    revs.value = car.Engine.EngineSpeed * kThousandRpm;
    DrawDial(revs, 2.0f, 1.0f, 0, 0xff000000u, 0);

    // The gear and lights are drawn directly here, so they need their own check; the dials and
    // readouts test NoDrawFrame themselves.
    if (!NoDrawFrame) {
        const uint32_t text = Packed(Cfg.clockText, 0, 0xff000000u);
        const char* gear = GearGlyph(car);
        const float cx = revs.centreX + 0.055f;
        DrawString(gear, cx - 0.5f * TextWidth(gear, 0.07f, kSymbolPage), y0, 0.07f, h, 0, text,
                   text, -1, kSymbolPage);

        // Two rows of lights in fixed order; only the lights the car has take a place.
        const uint32_t mask = DashLights(car);
        // Indices into DashLightTable, from left to right; the counts passed with the rows below
        // must match these lists.
        static const int kRow1[] = {5, 8, 0, 9, 4};
        static const int kRow2[] = {10, 3, 2, 7, 1, 6};
        const float lh = sa * 0.04f;
        auto row = [&](const int* lights, int count, float centre, float y) {
            int n = 0;
            for (int i = 0; i < count; i++)
                n += (car.DashLightsAvailable >> lights[i]) & 1;
            // Centres the row with 0.04 between lights: three lights stand at -0.04, 0 and 0.04
            // from the centre.
            float place = centre - 0.02f * float(n - 1);
            for (int i = 0; i < count; i++) {
                const int l = lights[i];
                if (!((car.DashLightsAvailable >> l) & 1))
                    continue;
                if (mask & (1u << l)) {
                    const DashLightDef& def = DashLightTable[l];
                    // The three indicator lights take their second symbol here, the others their
                    // first.
                    const char symbol[2] = {char(l >= 5 && l <= 7 ? def.symbol[1] : def.symbol[0]),
                                            0};
                    const float left = place - 0.5f * TextWidth(symbol, 0.03f, kSymbolPage);
                    DrawString(symbol, left, y - 0.5f * lh, 0.03f, lh, 0, def.colour, def.colour,
                               -1, kSymbolPage);
                }
                // An unlit light draws nothing but keeps its place, so the lit ones don't move as
                // others go on and off.
                place += 0.04f;
            }
        };
        row(kRow1, 5, xl, bottom - sa * 0.19f);
        row(kRow2, 6, xr, secondRowY);
    }

    if (car.Engine.Flags & ENGINE_TURBO) {
        Gauge& g = Gauges[GAUGE_BOOST];
        PlaceGauge(g, x - 0.63f, bottom - sa * 0.07f, 0.045f, sa * 0.045f, kLargeStart,
                   kLargeSweep);
        // Must come before DrawDial on every draw, as range and unit depend on the viewed car and
        // the player's setting.
        SetBoostGauge(g, car);
        DrawDial(g, 3.0f, 2.0f, 0, 0xff000000u, 0);
    }

    Gauge& fuel = Gauges[GAUGE_FUEL];
    PlaceGauge(fuel, x - 0.61f, bottom - sa * 0.16f, 0.06f, sa * 0.06f, kSmallStart, kSmallSweep);
    fuel.style = 6;
    const bool reduced = CarReducedDetail(car);
    fuel.needle = reduced ? 0 : 1;
    // In tenths of the tank: 30 of 60 litres gives 5, which points the needle straight up. A car
    // without a capacity shows empty instead of dividing by zero.
    fuel.value = reduced || car.FuelCapacity <= 0.0f ? 0.0f : 10.0f * car.Fuel / car.FuelCapacity;
    DrawDial(fuel, 2.0f, 2.0f, 0, 0xff000000u, 0);
    return result;
}
