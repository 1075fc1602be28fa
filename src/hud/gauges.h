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
constexpr int DASH_LIGHT_COUNT = 12;
constexpr uint32_t DASH_UNLIT = 0xff181818u;

// One warning light: its lit colour and its symbols in the symbol code page (choice 1 and 2;
// choice 0 is a plain square).
struct DashLightDef {
    uint32_t colour;
    uint8_t choices;  // valid choices, 1..3
    uint8_t symbol[2];
};
extern const DashLightDef DashLightTable[DASH_LIGHT_COUNT];

// A dial or a readout. Positions in the -1..1 space of the target, angles in radians (0 to the
// right, positive up), the sweep negative for a clockwise dial.
struct Gauge {
    int max = 0;
    int step = 1;
    int redCount = 0;  // ticks from which styles 2 and 3 draw red; 0 none
    float centreX = 0.0f, centreY = 0.0f;
    uint8_t style = 0;  // 1..7: which ticks carry numbers and how (DrawDial)
    uint8_t needle = 1;
    uint8_t flags[2] = {0, 0};
    float sizeX = 0.1f, sizeY = 0.1f;
    float startAngle = 0.0f;
    float sweep = 0.0f;
    const char* label = nullptr;  // symbol code page, drawn under the centre
    float value = 0.0f;           // -1 draws no needle
};

// The shared dials, in the dash definition's order, then the two readouts of the bar design.
enum GaugeIndex : int {
    GAUGE_SPEED,
    GAUGE_REVS,
    GAUGE_BOOST,
    GAUGE_CLOCK,
    GAUGE_SMALL,
    GAUGE_FUEL,
    GAUGE_SCALE150,
    GAUGE_PRESSURE,
    GAUGE_DIALS,
    GAUGE_SPEED_READOUT = GAUGE_DIALS,
    GAUGE_BOOST_READOUT,
    GAUGE_COUNT
};
extern Gauge Gauges[GAUGE_COUNT];

// Sizes 0.1, at the centre, no red ticks, style 0, needle on, value 0.
void InitGauge(Gauge& gauge, int max, int step, const char* label, float startAngle, float sweep);
// Sets up the shared dial records (once, at start-up).
void MakeGauges();
// Places a dial: centre, radii, angle of value 0 and sweep.
void PlaceGauge(Gauge& gauge, float x, float y, float sizeX, float sizeY, float startAngle,
                float sweep);
// The boost dial's scale and value in the pressure unit shown (tenths of a bar, or psi).
void SetBoostGauge(Gauge& gauge, const Car& car);
// Centre, angles and radii from five bytes of a dash definition: x and y in hundredths less 1,
// start and sweep in steps of 5 degrees (the sweep clockwise), radii in half-hundredths.
void SetGaugeGeometry(Gauge& gauge, const uint8_t* bytes);
// The angle at which the dial's needle points for its value.
float DialNeedleAngle(const Gauge& gauge);

// Display units: the player's speed display (1 km/h, 0 mph) and pressure display (1 bar,
// 0 psi).
int SpeedUnitKmh();
int PressureUnitBar();
// 3.6 (km/h) or 2.237 (mph) per m/s.
float SpeedFactor();

// The car's lit warning lights, masked with the lights it has.
uint32_t DashLights(const Car& car);
// "Fuel 45.2%" with the litres ending at the 16th character when the car counts litres.
void FuelText(const Car& car, char* out, size_t size);
// The gear as one glyph of the symbol code page ("R", "N", "1".. in segment form).
const char* GearGlyph(const Car& car);
// A car driven on another machine keeps less detail (one tread section's heat, no fuel
// figures): its instruments show less: no fuel needle, no text lines.
bool CarReducedDetail(const Car& car);
// The speed at which the shift light comes on and the two reference speeds of the digital
// screen's shift stages, rad/s.
float ShiftLightSpeed(const Car& car);
float EngineReferenceSpeed(const Car& car);
float EngineLowerReferenceSpeed(const Car& car);

// Texts of the readouts (before the shift into the segment digits).
void SpeedReadoutText(float metresPerSecond, float factor, char* out, size_t size);
void BoostReadoutText(float bar, int inBar, char* out, size_t size);
// Adds offset to every character of a text (into the digit glyphs of the symbol page).
void ShiftGlyphs(char* text, int offset);
// The symbol page's two digit sets: a character raised by these is its segment digit (the
// dashboards' seven-segment figures) or its digital digit (clocks, timers, the frame rate).
inline constexpr int GLYPH_SEGMENT_SHIFT = 96;
inline constexpr int GLYPH_DIGITAL_SHIFT = 112;

// Dial drawing. colourBits are or-ed into each colour (the alpha); dimmed halves the colours.
void DrawDial(const Gauge& gauge, float numberScale, float tickScale, int dimmed,
              uint32_t colourBits, int centreMark);
void DrawNeedle(float x, float y, float angle, float rx, float ry, float width, uint32_t colour,
                int tail);
void DrawSpeedReadout(const Gauge& gauge, int dimmed, uint32_t colourBits);
void DrawBoostReadout(const Gauge& gauge, int dimmed, uint32_t colourBits);
// The car's lights from four bytes per light of a dash definition (x, y, size, choice).
void DrawDashLights(const Car& car, const uint8_t* lightBytes, uint32_t mask);
// The HUD gauges above bottomY: 2 when the speed was a digital readout, 1 a dial.
int DrawGauges(const Car& car, float bottomY);
