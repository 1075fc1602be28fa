#include "zyndata/default_cars.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/cartable.h"
#include "physics/carclass.h"
#include "physics/carfile.h"
#include "platform/os/folders.h"
#include "zyndata/car_file.h"
#include "zyndata/democar.h"
#include "zyndata/engine_file.h"
#include "zyndata/hmn_file.h"
#include "zyndata/setup_file.h"
#include "zyndata/vob_bodies.h"
#include "zyndata/vob_file.h"

namespace {

// CarFlags bits the default cars use (their meaning is in CARFILE.md).
constexpr uint32_t F_CENTRE_SEAT = 0x2;
constexpr uint32_t F_ENGINE_ACROSS = 0x40;
constexpr uint32_t F_PASSENGER = 0x100;
constexpr uint32_t F_REAR_SEATS = 0x400;
constexpr uint32_t F_WING_AT_WHEELS = 0x2000;
constexpr uint32_t F_ANTIROLL_FRONT = 0x8000;
constexpr uint32_t F_ANTIROLL_REAR = 0x10000;
constexpr uint32_t F_SHIFT_LIGHT = 0x40000;
constexpr uint32_t F_FUEL_CAPACITY = 0x80000;
constexpr uint32_t F_PIT_LIMITER = 0x40000000;

constexpr uint32_t ROAD = F_ANTIROLL_FRONT | F_ANTIROLL_REAR | F_FUEL_CAPACITY;
constexpr uint32_t FAMILY = ROAD | F_PASSENGER | F_REAR_SEATS;
constexpr uint32_t RACER = ROAD | F_SHIFT_LIGHT | F_PIT_LIMITER;
constexpr uint32_t SINGLE = RACER | F_CENTRE_SEAT;

enum EnginePlace { FRONT, MID, REAR };
enum Drive : uint8_t { RWD = 1, FWD = 2, AWD = 3 };

// One car: engine, gearbox, tyres, suspension, brakes, aerodynamics and what it should do.
// Tyre and axle values are rear first, then front.
struct CarDesign {
    const char* code;
    const char* kind;
    int classIndex;
    uint8_t drive;
    uint32_t flags;
    EnginePlace place;
    // Engine: displacement (cc), cylinders, layout (0 inline, 1 flat, 2 V), boost (bar),
    // torque factor, rev limit (rpm), peak-speed factor.
    float cc;
    uint8_t cylinders, layout;
    float boost, torqueFactor, revRpm, peakSpeed;
    // Gearbox: forward gears, first and top gear ratios (the others spaced geometrically);
    // the final drive is chosen so that the top gear reaches the rev limit at the highest
    // top speed expected.
    uint8_t forwardGears;
    float firstGear, topGear;
    // Tyres: width (m), aspect ratio, rim radius (m); tyre type row; cold pressure (kPa).
    float tyreWidth[2], aspect[2], rimRadius[2];
    uint8_t tyreType;
    uint16_t pressure;
    // Suspension: travel (m), spring (N/m), anti-roll (N/m).
    float travel;
    float spring[2], antiRoll[2];
    float brakeTorque;  // N m
    uint8_t brakeBalance, steerLock;
    // Aerodynamics (kg/m): body lift, drag, side drag; undertray lift; wings' base lift and
    // drag and the setup's wing angles (degrees).
    float bodyLift, bodyDrag, sideDrag, floorLift;
    float rearWingLift, rearWingDrag, frontWingLift, frontWingDrag;
    uint8_t rearWing, frontWing;
    float fuelCapacity;  // litres
    uint8_t abs, tc;
    CarTarget target;
};

// clang-format off
const CarDesign Designs[CAR_MODEL_COUNT] = {
    // 0 ARLO CITY: a small front-drive city car on narrow road tyres.
    {"VAA", "city car", 2, FWD, FAMILY | F_ENGINE_ACROSS, FRONT,
     1200, 4, 0, 0.0f, 0.70f, 6700, 0.52f, 5, 3.5f, 0.85f,
     {0.175f, 0.175f}, {0.65f, 0.65f}, {0.1778f, 0.1778f}, 5, 220,
     0.16f, {28000, 32000}, {6000, 12000}, 900, 70, 38,
     0.08f, 0.36f, 2.4f, 0.0f, 0, 0, 0, 0, 0, 0, 40, 0, 0,
     {"city car", 950, {150, 185}, {10.5f, 15.5f}}},
    // 1 BRENTA GTI: hot hatch, front drive, sharp 1.8 litre.
    {"VBA", "hot hatch", 2, FWD, FAMILY | F_ENGINE_ACROSS, FRONT,
     1800, 4, 0, 0.0f, 0.88f, 7000, 0.62f, 5, 3.4f, 0.86f,
     {0.205f, 0.205f}, {0.50f, 0.50f}, {0.2032f, 0.2032f}, 4, 220,
     0.14f, {40000, 45000}, {9000, 18000}, 1300, 68, 35,
     0.06f, 0.34f, 2.5f, 0.0f, 0, 0, 0, 0, 0, 0, 50, 1, 0,
     {"hot hatch", 1150, {190, 225}, {7.0f, 10.0f}}},
    // 2 BRENTA RX: rallycross hatch, turbo and four-wheel drive on hybrid tyres, short gears.
    {"VBB", "rallycross car", 3, AWD, FAMILY | F_ENGINE_ACROSS | F_SHIFT_LIGHT, FRONT,
     2000, 4, 0, 1.0f, 0.72f, 7500, 0.60f, 5, 3.0f, 1.0f,
     {0.215f, 0.215f}, {0.55f, 0.55f}, {0.2032f, 0.2032f}, 6, 200,
     0.20f, {38000, 42000}, {8000, 10000}, 1800, 60, 40,
     0.08f, 0.40f, 2.6f, 0.0f, 0, 0, 0, 0, 0, 0, 60, 0, 1,
     {"rallycross car", 1250, {160, 210}, {4.5f, 7.0f}}},
    // 3 CALDERA ROADSTER: light open two-seater, rear drive.
    {"VCA", "roadster", 2, RWD, ROAD | F_PASSENGER, FRONT,
     1800, 4, 0, 0.0f, 0.82f, 7000, 0.60f, 5, 3.3f, 0.84f,
     {0.195f, 0.195f}, {0.50f, 0.50f}, {0.1905f, 0.1905f}, 4, 200,
     0.13f, {35000, 38000}, {8000, 14000}, 1200, 62, 35,
     0.10f, 0.35f, 2.3f, 0.0f, 0, 0, 0, 0, 0, 0, 45, 0, 0,
     {"roadster", 1030, {185, 220}, {6.5f, 10.0f}}},
    // 4 DUNMORE SPORT: road sports coupe, straight six, rear drive.
    {"VDA", "sports coupe", 1, RWD, ROAD | F_PASSENGER | F_REAR_SEATS, FRONT,
     3000, 6, 0, 0.0f, 0.92f, 7800, 0.72f, 6, 3.8f, 0.80f,
     {0.245f, 0.225f}, {0.40f, 0.45f}, {0.2286f, 0.2159f}, 4, 220,
     0.12f, {50000, 55000}, {10000, 20000}, 1800, 62, 33,
     0.05f, 0.33f, 2.6f, 0.0f, 0, 0, 0, 0, 0, 0, 60, 1, 1,
     {"sports coupe", 1400, {225, 270}, {4.8f, 7.5f}}},
    // 5 ESKER HATCH: everyday hatchback.
    {"VEA", "hatchback", 2, FWD, FAMILY | F_ENGINE_ACROSS, FRONT,
     1600, 4, 0, 0.0f, 0.78f, 6800, 0.57f, 5, 3.5f, 0.88f,
     {0.185f, 0.185f}, {0.60f, 0.60f}, {0.1905f, 0.1905f}, 5, 220,
     0.16f, {32000, 36000}, {7000, 13000}, 1000, 70, 37,
     0.07f, 0.35f, 2.5f, 0.0f, 0, 0, 0, 0, 0, 0, 45, 0, 0,
     {"hatchback", 1100, {170, 205}, {8.5f, 12.5f}}},
    // 6 ESKER TURBO: the same hatch with a turbo two litre.
    {"VEB", "turbo hatch", 2, FWD, FAMILY | F_ENGINE_ACROSS, FRONT,
     2000, 4, 0, 0.8f, 0.68f, 6800, 0.50f, 6, 3.4f, 0.78f,
     {0.215f, 0.215f}, {0.45f, 0.45f}, {0.2159f, 0.2159f}, 4, 220,
     0.14f, {42000, 48000}, {10000, 20000}, 1500, 66, 35,
     0.06f, 0.34f, 2.5f, 0.0f, 0, 0, 0, 0, 0, 0, 55, 1, 1,
     {"turbo hatch", 1250, {205, 245}, {5.8f, 8.5f}}},
    // 7 FINCH SUPERLITE: bike-engined lightweight, screaming four, sequential motorbike box.
    {"VFA", "bike-engined lightweight", 11, RWD, RACER | F_PASSENGER, MID,
     600, 4, 0, 0.0f, 1.17f, 14500, 0.88f, 6, 3.0f, 1.05f,
     {0.225f, 0.195f}, {0.45f, 0.50f}, {0.1905f, 0.1905f}, 3, 190,
     0.10f, {35000, 32000}, {6000, 8000}, 900, 62, 30,
     0.05f, 0.30f, 1.8f, 0.0f, 0, 0, 0, 0, 0, 0, 35, 0, 0,
     {"bike-engined lightweight", 560, {180, 225}, {3.3f, 6.0f}}},
    // 8 GARRAN COUPE: rear-drive road coupe with a V6.
    {"VGA", "rear-drive coupe", 1, RWD, ROAD | F_PASSENGER | F_REAR_SEATS, FRONT,
     2500, 6, 2, 0.0f, 0.84f, 7200, 0.64f, 5, 3.5f, 0.82f,
     {0.225f, 0.215f}, {0.45f, 0.50f}, {0.2159f, 0.2032f}, 5, 220,
     0.14f, {42000, 45000}, {9000, 16000}, 1500, 64, 34,
     0.06f, 0.35f, 2.6f, 0.0f, 0, 0, 0, 0, 0, 0, 60, 1, 0,
     {"rear-drive coupe", 1350, {200, 240}, {6.0f, 9.0f}}},
    // 9 HOPPER MICRO: kart-like open racer, 125 cc two-stroke with a gearbox, no
    // suspension to speak of.
    {"VHA", "micro racer", 8, RWD, F_CENTRE_SEAT | F_FUEL_CAPACITY, REAR,
     125, 1, 0, 0.0f, 1.25f, 15000, 0.90f, 6, 2.8f, 1.0f,
     {0.180f, 0.120f}, {0.37f, 0.55f}, {0.0635f, 0.0635f}, 2, 100,
     0.03f, {28000, 26000}, {0, 0}, 300, 60, 25,
     0.0f, 0.18f, 1.0f, 0.0f, 0, 0, 0, 0, 0, 0, 8, 0, 0,
     {"micro racer", 180, {110, 155}, {3.0f, 7.0f}}},
    // 10 IVERN GT: front-engined V8 grand tourer.
    {"VIA", "grand tourer", 1, RWD, ROAD | F_PASSENGER | F_REAR_SEATS, FRONT,
     4000, 8, 2, 0.0f, 0.90f, 7500, 0.70f, 6, 3.6f, 0.78f,
     {0.275f, 0.245f}, {0.35f, 0.40f}, {0.2286f, 0.2286f}, 4, 230,
     0.13f, {60000, 62000}, {12000, 22000}, 2200, 62, 33,
     0.05f, 0.34f, 2.7f, 0.0f, 0, 0, 0, 0, 0, 0, 80, 1, 1,
     {"grand tourer", 1600, {245, 295}, {4.3f, 6.5f}}},
    // 11 JASKA FORMULA: small single-seater with wings and slicks.
    {"VJA", "single-seater", 4, RWD, SINGLE | F_WING_AT_WHEELS, MID,
     2000, 4, 0, 0.0f, 0.75f, 9500, 0.75f, 6, 2.9f, 1.0f,
     {0.240f, 0.200f}, {0.35f, 0.42f}, {0.1905f, 0.1905f}, 1, 160,
     0.06f, {90000, 80000}, {10000, 12000}, 1100, 58, 22,
     -0.10f, 0.26f, 1.6f, 0.0f, -0.80f, 0.28f, -0.50f, 0.10f, 12, 8, 45, 0, 0,
     {"single-seater", 560, {200, 255}, {2.9f, 5.0f}}},
    // 12 ARLO CUP: the city car as a one-make racer: lowered, lighter, semi-slicks.
    {"VAB", "one-make racer", 2, FWD, RACER | F_ENGINE_ACROSS | F_PASSENGER, FRONT,
     1400, 4, 0, 0.0f, 0.86f, 7500, 0.65f, 5, 3.2f, 0.90f,
     {0.195f, 0.195f}, {0.50f, 0.50f}, {0.1905f, 0.1905f}, 3, 200,
     0.10f, {45000, 50000}, {10000, 20000}, 1100, 66, 35,
     0.05f, 0.35f, 2.4f, 0.0f, 0, 0, 0, 0, 0, 0, 40, 0, 0,
     {"one-make racer", 950, {175, 210}, {7.0f, 10.5f}}},
    // 13 GARRAN V8: the coupe with a big V8, heavy and quick in a straight line.
    {"VGB", "muscle coupe", 1, RWD, ROAD | F_PASSENGER | F_REAR_SEATS, FRONT,
     5000, 8, 2, 0.0f, 0.85f, 6800, 0.60f, 6, 3.0f, 0.70f,
     {0.275f, 0.245f}, {0.40f, 0.45f}, {0.2286f, 0.2159f}, 5, 230,
     0.14f, {52000, 58000}, {10000, 20000}, 2200, 60, 34,
     0.08f, 0.38f, 2.8f, 0.0f, 0, 0, 0, 0, 0, 0, 70, 1, 1,
     {"muscle coupe", 1700, {230, 275}, {4.5f, 7.0f}}},
    // 14 KESTREL GTR: GT racer, flat six behind the driver, rear wing and slicks.
    {"VKA", "GT racer", 5, RWD, RACER | F_PASSENGER, MID,
     3800, 6, 1, 0.0f, 0.90f, 9000, 0.74f, 6, 3.2f, 0.86f,
     {0.310f, 0.270f}, {0.30f, 0.35f}, {0.2286f, 0.2286f}, 2, 180,
     0.08f, {110000, 100000}, {20000, 30000}, 2600, 60, 28,
     -0.05f, 0.36f, 2.6f, -0.20f, -0.70f, 0.20f, 0, 0, 10, 0, 100, 1, 1,
     {"GT racer", 1300, {250, 300}, {3.0f, 5.0f}}},
    // 15 DUNMORE GTR: the sports coupe as a GT racer, V8, more power, rear wing.
    {"VDB", "GT racer", 5, RWD, RACER | F_PASSENGER, FRONT,
     4000, 8, 2, 0.0f, 0.95f, 9000, 0.66f, 6, 3.2f, 0.84f,
     {0.310f, 0.280f}, {0.30f, 0.35f}, {0.2286f, 0.2286f}, 2, 180,
     0.08f, {115000, 105000}, {22000, 32000}, 2700, 60, 28,
     -0.05f, 0.37f, 2.7f, -0.20f, -0.70f, 0.20f, 0, 0, 10, 0, 100, 1, 1,
     {"GT racer", 1350, {255, 310}, {3.0f, 5.0f}}},
    // 16 BRENTA TOURING: front-drive touring car on slicks, high-revving two litre.
    {"VBC", "touring car", 1, FWD, RACER | F_ENGINE_ACROSS, FRONT,
     2000, 4, 0, 0.0f, 1.10f, 9500, 0.85f, 6, 3.0f, 0.90f,
     {0.245f, 0.245f}, {0.40f, 0.40f}, {0.2286f, 0.2286f}, 3, 180,
     0.10f, {80000, 90000}, {15000, 30000}, 2000, 64, 30,
     0.02f, 0.36f, 2.5f, 0.0f, 0, 0, 0, 0, 0, 0, 70, 1, 0,
     {"touring car", 1200, {215, 260}, {4.5f, 7.0f}}},
    // 17 IVERN GT TURBO: the grand tourer with a twin-turbo six and four-wheel drive.
    {"VIB", "grand tourer, turbo", 1, AWD, ROAD | F_PASSENGER | F_REAR_SEATS, FRONT,
     3600, 6, 1, 0.9f, 0.75f, 7300, 0.58f, 6, 3.4f, 0.75f,
     {0.295f, 0.255f}, {0.35f, 0.40f}, {0.2286f, 0.2286f}, 4, 230,
     0.13f, {62000, 64000}, {12000, 22000}, 2500, 62, 33,
     0.04f, 0.34f, 2.7f, 0.0f, 0, 0, 0, 0, 0, 0, 80, 1, 1,
     {"grand tourer, turbo", 1650, {255, 310}, {3.3f, 5.5f}}},
    // 18 LYRA FORMULA: winged single-seater, V8 at 19000 rpm, paddle shift.
    {"VLA", "winged single-seater", 10, RWD, SINGLE | F_WING_AT_WHEELS, MID,
     2400, 8, 2, 0.0f, 1.00f, 19000, 0.95f, 7, 2.6f, 1.0f,
     {0.360f, 0.270f}, {0.45f, 0.60f}, {0.1651f, 0.1651f}, 0, 150,
     0.05f, {180000, 160000}, {30000, 40000}, 3200, 56, 20,
     -0.20f, 0.24f, 1.8f, -0.30f, -1.20f, 0.30f, -0.90f, 0.15f, 16, 12, 110, 0, 1,
     {"winged single-seater", 680, {270, 340}, {2.2f, 4.0f}}},
    // 19 MAREK TOURING: the demo touring car of the car tests (built by the code below).
    {"VMA", "touring car", 1, RWD, 0, FRONT,
     2000, 4, 0, 0.0f, 0.85f, 7000, 0.50f, 5, 3.6f, 0.9f,
     {0.205f, 0.205f}, {0.55f, 0.55f}, {0.2032f, 0.2032f}, 5, 220,
     0.15f, {55000, 60000}, {8000, 18000}, 1100, 65, 28,
     0.06f, 0.40f, 2.5f, 0.0f, 0, 0, 0, 0, 0, 0, 55, 1, 1,
     {"touring car", 0, {170, 215}, {7.5f, 12.0f}}},
};
// clang-format on

void CopyName(char* out, size_t size, const char* text)
{
    std::snprintf(out, size, "%s", text);
}

// The wheel rim: one spoke's share of the wheel, revolved by the car's graphics as many times
// as the rim has spokes (about the x axis, x out of the car): a hub sector, the spoke standing
// 5 mm proud of the face, a sector of the lip and of the barrel. A reference with the twin
// bit names the same point in the next copy; points on the axis are shared by all copies.
// radius: the visible rim (the rim radius less the tyre's sidewall), width: the rim's width.
void RimModel(ObjectModel& m, float radius, float width, int spokes)
{
    ObjectModelInit(&m);
    CopyName(m.name, sizeof m.name, "rim");
    m.kind = 1;
    m.flags |= MODEL_NO_GROUPS;
    m.groupCount = 1;
    const int tex = VobAddTexture(m, "WHEEL", false);
    const int mat = VobAddMaterial(m, "PLAIN SHINY", tex, true);
    const int surf = VobAddSurface(m, "RIM", 3, -0.5f, 0.5f, -0.5f, 0.5f, mat, mat);
    VobAddPart(m, "M2spoke", surf, 200, 200, 200);
    const float face = width * 0.3f, back = -width * 0.5f;
    const float hub = radius * 0.28f, lip = radius * 0.86f;
    const float half = 3.1415927f / float(spokes);  // half the angle between spokes
    auto at = [&](float x, float r, float angle) {
        return uint16_t(VobAddPoint(m, x, r * std::cos(angle), r * std::sin(angle), false));
    };
    const uint16_t T = REF_TWIN;
    const uint16_t centre = at(face, 0.0f, 0.0f);
    const uint16_t h0 = at(face, hub, 0.0f);
    VobAddTriangle(m, centre, h0, uint16_t(h0 | T), 0, 0);
    const float proud = face + 0.005f, a1 = half * 0.35f, a2 = half * 0.22f;
    const uint16_t s1 = at(proud, hub, -a1), s2 = at(proud, hub, a1);
    const uint16_t s3 = at(proud, lip, a2), s4 = at(proud, lip, -a2);
    VobAddTriangle(m, s1, s4, s3, 0, 0);
    VobAddTriangle(m, s1, s3, s2, 0, 0);
    const uint16_t l0 = at(face, lip, 0.0f), r0 = at(face, radius, 0.0f);
    VobAddTriangle(m, l0, r0, uint16_t(r0 | T), 0, 0);
    VobAddTriangle(m, l0, uint16_t(r0 | T), uint16_t(l0 | T), 0, 0);
    const uint16_t b0 = at(back, radius, 0.0f);
    VobAddTriangle(m, r0, b0, uint16_t(b0 | T), 0, 0);
    VobAddTriangle(m, r0, uint16_t(b0 | T), uint16_t(r0 | T), 0, 0);
}

// The rim's cross-section: an outer lip and a dished face, in one silver material.
void RimItems(CarItemTable& t, const uint8_t colour[3])
{
    CarItemTableInit(t);
    t.Pairs.items = {{-0.08f, 0.17f}, {0.08f, 0.17f}, {-0.08f, 0.20f}, {0.08f, 0.20f}};
    t.Pairs.count = 4;
    CarMaterial m = {};
    m.Colour[0] = colour[0];
    m.Colour[1] = colour[1];
    m.Colour[2] = colour[2];
    m.Colour[3] = 255;
    CopyName(m.Name, sizeof m.Name, "rim");
    t.Materials = {m};
    t.MaterialCount1 = 1;
    t.MaterialCount2 = 1;
    t.Items = {{{0, 1, 0, 0}}, {{0, 2, 0, 0}}, {{1, 3, 0, 0}}};
    t.ItemCount = 3;
}

void AxleDefinition(WheelDef& d, const CarDesign& s, int axle, float trackWidth)
{
    WheelDefConstruct(d);
    d.TyreWidth = s.tyreWidth[axle];
    d.AspectRatio = s.aspect[axle];
    d.RimRadius = s.rimRadius[axle];
    d.RimWidth = s.tyreWidth[axle] * 0.8f;
    SliderAxleGeometry(d, trackWidth, s.travel);
    d.DrawBytes2[0] = 10;  // sidewall, mm
}

float TyreRadius(const CarDesign& s, int axle)
{
    return s.rimRadius[axle] + s.aspect[axle] * s.tyreWidth[axle];
}

void Setup(const CarDesign& s, CarSetup& out)
{
    out = CarSetup{};
    out.flags = SETUP_CURRENT | (s.tc ? SETUP_TC : 0) | (s.abs ? SETUP_ABS : 0);
    out.ballastPos = 50;
    out.brakeTorque = s.brakeTorque;
    out.rearWing = s.rearWing;
    out.frontWing = s.frontWing;
    out.steerLock = s.steerLock;
    out.brakeBalance = s.brakeBalance;
    out.centreViscous = 10;
    out.frontSplit = 40;
    // Gears spaced geometrically from first to top; the final drive puts the rev limit of
    // top gear at the highest top speed the car is meant to reach.
    const CarClass& cls = CarClassTable[s.classIndex];
    const int n =
        s.forwardGears < cls.maxGearPositions - 2 ? s.forwardGears : cls.maxGearPositions - 2;
    float ratios[7];
    for (int g = 0; g < 7; g++) {
        int k = g < n ? g : n - 1;
        ratios[g] = n > 1 ? s.firstGear * std::pow(s.topGear / s.firstGear, float(k) / float(n - 1))
                          : s.firstGear;
    }
    for (int g = 0; g < 7; g++)
        out.gears[g] = RatioWord(ratios[g]);
    const float revLimit = s.revRpm * 0.10471976f;
    const float topSpeed = s.target.topSpeedKmh[1] / 3.6f;
    const float finalDrive = revLimit * TyreRadius(s, 0) / (topSpeed * s.topGear);
    out.finalDrive = RatioWord(finalDrive);
    out.tcSlip = 50;
    out.tcMinSpeed = 5;
    for (int a = 0; a < 2; a++) {
        AxleSetup& x = out.axles[a];
        x.rideHeight = 0.0f;
        x.spring = s.spring[a];
        x.bump = s.spring[a] * 0.055f;
        x.rebound = s.spring[a] * 0.08f;
        x.antiRoll = s.antiRoll[a];
        x.toe = 9;
        x.caster = a == 1 ? 60 : 0;
        x.tyreType = s.tyreType;
        x.camberLeft = x.camberRight = uint8_t(a == 1 ? 41 : 43);
        x.diffType = (s.drive & (1 << a)) && s.classIndex >= 4 ? 3 : 0;  // racers: clutch pack
        x.viscous = 10;
        x.powerLock = 30;
        x.coastLock = 15;
        x.pressureLeft = x.pressureRight = s.pressure;
    }
    SetupValidate(out);
}

// The body frame of the mass model, as the demo touring car's: sills, waist and roof rails on
// the right side (the mirror images implied), frame members between them and across the car
// in kilograms per metre, scaled by k.
void BodyFrame(CarDefinition& def, const float pts[6][3], float k)
{
    def.partPoints.clear();
    for (int i = 0; i < 6; i++) {
        CarPartPoint p = {};
        p.Pos = Fx(pts[i][0], pts[i][1], pts[i][2]);
        def.partPoints.push_back(p);
    }
    def.partLinks.clear();
    for (const BodyFrameLink& l : BodyFrameLinks) {
        CarPartLink link = {};
        link.First = l.a;
        link.Second = l.b;
        link.Strength = l.kgPerMetre * k;
        def.partLinks.push_back(link);
    }
}

// Mass of the frame at k = 1, as the mass model sums it: a member between two points counts
// twice (it and its mirror image), a member from a point to its own mirror image once.
float FrameMass(const float pts[6][3])
{
    static const struct {
        int a, b;
        float kgPerMetre;
    } links[] = {
        {0, 1, 30.0f}, {2, 3, 25.0f}, {0, 2, 20.0f}, {1, 3, 20.0f}, {2, 4, 15.0f},
        {3, 5, 15.0f}, {4, 5, 15.0f}, {0, 0, 30.0f}, {1, 1, 30.0f}, {2, 2, 20.0f},
        {3, 3, 20.0f}, {4, 4, 10.0f}, {5, 5, 10.0f},
    };
    float sum = 0.0f;
    for (const auto& l : links) {
        const float* p = pts[l.a];
        const float q[3] = {l.a == l.b ? -pts[l.b][0] : pts[l.b][0], pts[l.b][1], pts[l.b][2]};
        float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
        float len = std::sqrt(dx * dx + dy * dy + dz * dz);
        sum += len * l.kgPerMetre * (l.a == l.b ? 1.0f : 2.0f);
    }
    return sum;
}

void DemoDefinition(CarDefinition& def);

// --- Dashboards ---

// How a car's dashboard is laid out in the texture's -1..1 space (x right, y down):
// DIALS: revs and speed dials side by side, the gear between them, fuel and small dial below,
// the lights in a row at the bottom, a clock dial or an info window on top.
// DIGITS: one large revs dial on the left and the speed as segment digits on the right (the
// analogue design shows VDB, VIB and VFA that way).
// ARC: the bar-and-digits design with an arc of rev marks over the gear, speed and text lines.
// LAMPS: the bar-and-digits design with a row of rev lamps along the top.
// SCREEN: a digital or simple screen; the screen designs read nothing of the block.
enum DashLayout : uint8_t { DASH_DIALS, DASH_DIGITS, DASH_ARC, DASH_LAMPS, DASH_SCREEN };

struct DashStyle {
    uint8_t kind;
    DashLayout layout;
    uint32_t flags;     // the block's flags word (CARFILE.md)
    uint8_t info;       // analogue info-window style 0..3
    uint8_t window[3];  // info window colour, then its text colour
    uint8_t text[3];
};

// Analogue flags: revs dial style 3, no clock dial, no third dial, no gear window, the
// 150-scale dial, the pressure dial. Bar flags: segment "8" behind the gear, revs lamps.
constexpr uint32_t DA_REVS3 = 0x08, DA_NO_CLOCK = 0x10, DA_NO_THIRD = 0x20, DA_NO_GEAR = 0x80;
constexpr uint32_t DA_SCALE150 = 0x100, DA_PRESSURE = 0x200;
constexpr uint32_t DB_EIGHT = 0x01, DB_LAMPS = 0x04;

// clang-format off
const DashStyle DashStyles[CAR_MODEL_COUNT] = {
    {1, DASH_DIALS,  DA_NO_CLOCK | DA_NO_THIRD,            0, {0, 0, 0}, {0, 0, 0}},        // VAA
    {1, DASH_DIALS,  DA_NO_THIRD,                          0, {0, 0, 0}, {0, 0, 0}},        // VBA
    {3, DASH_ARC,    0,                                    0, {0, 0, 0}, {0, 0, 0}},        // VBB
    {2, DASH_DIALS,  DA_NO_CLOCK | DA_NO_THIRD,            0, {0, 0, 0}, {0, 0, 0}},        // VCA
    {1, DASH_DIALS,  DA_NO_CLOCK | DA_NO_THIRD | DA_NO_GEAR, 3, {24, 36, 28}, {120, 240, 150}}, // VDA
    {1, DASH_DIALS,  DA_NO_CLOCK | DA_NO_THIRD,            0, {0, 0, 0}, {0, 0, 0}},        // VEA
    {1, DASH_DIALS,  DA_NO_CLOCK,                          0, {0, 0, 0}, {0, 0, 0}},        // VEB
    {2, DASH_DIGITS, DA_NO_CLOCK | DA_NO_THIRD,            0, {0, 0, 0}, {0, 0, 0}},        // VFA
    {1, DASH_DIALS,  DA_REVS3 | DA_NO_THIRD,               0, {0, 0, 0}, {0, 0, 0}},        // VGA
    {6, DASH_SCREEN, 0,                                    0, {0, 0, 0}, {0, 0, 0}},        // VHA
    {2, DASH_DIALS,  DA_NO_THIRD,                          0, {0, 0, 0}, {0, 0, 0}},        // VIA
    {3, DASH_LAMPS,  DB_LAMPS | DB_EIGHT,                  0, {0, 0, 0}, {0, 0, 0}},        // VJA
    {1, DASH_DIALS,  DA_REVS3 | DA_NO_CLOCK | DA_NO_THIRD, 0, {0, 0, 0}, {0, 0, 0}},        // VAB
    {1, DASH_DIALS,  DA_NO_THIRD | DA_SCALE150 | DA_PRESSURE, 0, {0, 0, 0}, {0, 0, 0}},     // VGB
    {4, DASH_SCREEN, 0,                                    0, {0, 0, 0}, {0, 0, 0}},        // VKA
    {1, DASH_DIGITS, DA_REVS3 | DA_NO_CLOCK | DA_NO_THIRD, 0, {0, 0, 0}, {0, 0, 0}},        // VDB
    {3, DASH_ARC,    DB_EIGHT,                             0, {0, 0, 0}, {0, 0, 0}},        // VBC
    {1, DASH_DIGITS, DA_NO_CLOCK,                          0, {0, 0, 0}, {0, 0, 0}},        // VIB
    {5, DASH_SCREEN, 0,                                    0, {0, 0, 0}, {0, 0, 0}},        // VLA
    {6, DASH_SCREEN, 0,                                    0, {0, 0, 0}, {0, 0, 0}},        // VMA
};
// clang-format on

// A texture coordinate -1..1 as its definition byte (hundredths, less 1).
uint8_t DashCoord(float v)
{
    return uint8_t(std::lround((v + 1.0f) * 100.0f));
}

// Hundredths of a size.
uint8_t DashSize(float v)
{
    return uint8_t(std::lround(v * 100.0f));
}

// Five dial bytes: centre, start angle and clockwise sweep in steps of 5 degrees, and the size
// (the dial's rim lies at 1.36 times it) in steps of 0.005.
void DashDial(uint8_t* b, float x, float y, int startDeg, int sweepDeg, float size)
{
    b[0] = DashCoord(x);
    b[1] = DashCoord(y);
    b[2] = uint8_t(startDeg / 5);
    b[3] = uint8_t(sweepDeg / 5);
    b[4] = uint8_t(std::lround(size / 0.005f));
}

// Four bytes of a box in hundredths (x and y less 1): gear window, readouts, text lines.
void DashBox(uint8_t* b, float x, float y, float w, float h)
{
    b[0] = DashCoord(x);
    b[1] = DashCoord(y);
    b[2] = DashSize(w);
    b[3] = DashSize(h);
}

// Four bytes of a box in 32nds (x and y less 1): the analogue design's panel and info window.
void DashPanel(uint8_t* b, float x, float y, float w, float h)
{
    b[0] = uint8_t(std::lround((x + 1.0f) * 32.0f));
    b[1] = uint8_t(std::lround((y + 1.0f) * 32.0f));
    b[2] = uint8_t(std::lround(w * 32.0f));
    b[3] = uint8_t(std::lround(h * 32.0f));
}

// The warning lights the car will have (the rule the car reader applies to the definition):
// bit k for light k.
uint32_t DashLightsOf(const CarDefinition& def)
{
    const bool indicators = def.classIndex != 4 && def.classIndex != 10 && def.classIndex != 11;
    const uint32_t dashFlags = uint32_t(def.dashBytes[0]) | uint32_t(def.dashBytes[1]) << 8;
    uint32_t m = 1u << 2 | 1u << 9;
    if (def.carFlags & F_SHIFT_LIGHT)
        m |= 1u << 0;
    if (indicators)
        m |= 1u << 1 | ((dashFlags & 0x2) ? (1u << 5 | 1u << 6) : 1u << 7);
    if (def.carFlags & F_PIT_LIMITER)
        m |= 1u << 3;
    if (def.assistFlags & 1u)
        m |= 1u << 4;
    if (!(dashFlags & 0x200))
        m |= 1u << 8;
    if (def.defBytes[DEF_HAS_ABS])
        m |= 1u << 10;
    return m;
}

// The car's lights in one row centred on x = 0 at y, a pitch apart, each drawn as its symbol
// (choice 1) of half-size s; left indicator first and right indicator last, as on the HUD.
void DashLightRow(uint8_t* lights, uint32_t available, float y, float pitch, float s)
{
    static const int order[11] = {5, 8, 0, 9, 4, 10, 3, 2, 7, 1, 6};
    int n = 0;
    for (int k : order)
        n += (available >> k) & 1;
    float x = -0.5f * pitch * float(n - 1);
    for (int k : order) {
        if (!((available >> k) & 1))
            continue;
        uint8_t* b = lights + 4 * k;
        b[0] = DashCoord(x);
        b[1] = DashCoord(y);
        b[2] = DashSize(s);
        b[3] = 1;
        x += pitch;
    }
}

void AnalogueDash(const DashStyle& st, const CarDefinition& def, uint8_t* d)
{
    d[4] = st.info;
    std::memcpy(d + 8, st.window, 3);
    std::memcpy(d + 12, st.text, 3);
    uint8_t* dial =
        d + 80;  // 8 bytes per dial: speed, revs, third, clock, small, fuel, 150, pressure
    if (st.layout == DASH_DIGITS) {
        // Revs large on the left; the gear and the speed digits (which share the gear
        // window's glyph size) on the right, the boost dial beside the gear.
        DashDial(dial + 8, -0.35f, -0.05f, 225, 270, 0.40f);
        DashBox(d + 64, 0.40f, -0.30f, 0.14f, 0.24f);
        DashDial(dial + 16, 0.80f, -0.15f, 225, 270, 0.12f);
        DashDial(dial + 32, 0.74f, 0.42f, 120, 60, 0.12f);
        DashDial(dial + 40, 0.38f, 0.42f, 120, 60, 0.12f);
    } else {
        // Revs left, speed right; the gear between them; the boost or frame-rate dial below the
        // gear between the fuel (left) and the small dial (right); the clock or the info
        // window above.
        DashDial(dial + 0, 0.50f, -0.20f, 225, 270, 0.30f);
        DashDial(dial + 8, -0.50f, -0.20f, 225, 270, 0.30f);
        DashBox(d + 64, 0.0f, -0.40f, 0.12f, 0.20f);
        DashDial(dial + 16, 0.0f, 0.40f, 225, 270, 0.12f);
        DashDial(dial + 24, 0.0f, -0.75f, 90, 360, 0.12f);
        DashDial(dial + 32, 0.50f, 0.48f, 120, 60, 0.14f);
        DashDial(dial + 40, -0.50f, 0.48f, 120, 60, 0.14f);
    }
    DashDial(dial + 48, -0.82f, 0.75f, 120, 60, 0.12f);
    DashDial(dial + 56, 0.82f, 0.75f, 120, 60, 0.12f);
    // Style 2 and 3 windows hold the gear, the clock and the odometer in one line.
    DashPanel(d + 72, -0.34375f, -0.9375f, 0.6875f, 0.25f);
    // The white face's black panel behind the lights.
    DashPanel(d + 68, -0.625f, 0.6875f, 1.25f, 0.25f);
    DashLightRow(d + 16, DashLightsOf(def), 0.81f, 0.11f, 0.05f);
}

void BarDash(const DashStyle& st, const CarDefinition& def, uint8_t* d)
{
    if (st.layout == DASH_LAMPS) {
        // Ten rev lamps along the top, the gear large in the middle, speed on the right.
        d[4] = DashCoord(0.0f);
        d[5] = DashCoord(-0.75f);
        d[6] = 10;
        d[7] = DashSize(0.16f);
        d[8] = DashSize(0.06f);
        DashBox(d + 64, 0.0f, -0.55f, 0.22f, 0.40f);
        DashBox(d + 68, 0.75f, -0.50f, 0.12f, 0.20f);
        DashBox(d + 76, 0.75f, -0.22f, 0.08f, 0.13f);
        // Text lines: the dash squeezes each glyph to a cell of a space's width, so a glyph
        // width of 0.08 keeps 16 characters about 0.45 wide and still readable.
        DashBox(d + 72, 0.0f, -0.05f, 0.08f, 0.10f);
    } else {
        // An arc of rev marks over the top from 9 to 3 o'clock about (0, 0.18); the thousands
        // figures just outside it; inside: the gear left, speed and boost right, text lines
        // below the gear.
        d[4] = DashCoord(0.0f);
        d[5] = DashCoord(0.18f);
        d[6] = 180 / 5;
        d[7] = 180 / 5;
        d[8] = DashSize(0.84f);
        d[9] = DashSize(0.90f);
        d[10] = DashSize(0.80f);
        d[11] = DashSize(1.00f);
        d[12] = DashSize(1.10f);
        d[13] = DashSize(0.06f);
        DashBox(d + 64, -0.32f, -0.36f, 0.18f, 0.30f);
        DashBox(d + 68, 0.34f, -0.28f, 0.10f, 0.17f);
        DashBox(d + 76, 0.34f, -0.07f, 0.07f, 0.11f);
        DashBox(d + 72, -0.25f, 0.0f, 0.08f, 0.09f);
    }
    // The lights glow on the black lower part.
    DashLightRow(d + 16, DashLightsOf(def), 0.60f, 0.15f, 0.07f);
}

void DashDefinition(int carIndex, CarDefinition& def)
{
    const DashStyle& st = DashStyles[carIndex];
    def.dashKind = st.kind;
    // Road cars with indicators show the two arrows apart (dash bytes bit 0x2).
    const bool analogue = st.kind >= 1 && st.kind <= 3;
    def.dashBytes[0] = analogue ? 0x2 : 0;
    def.dashBytes[1] = 0;
    def.dashBlock.assign(CAR_DASH_BLOCK, 0);
    uint8_t* d = def.dashBlock.data();
    if (st.layout == DASH_SCREEN)
        return;
    d[0] = uint8_t(st.flags);
    d[1] = uint8_t(st.flags >> 8);
    if (st.kind == 3)
        BarDash(st, def, d);
    else
        AnalogueDash(st, def, d);
}

}  // namespace

bool DefaultCarDefinition(int carIndex, CarDefinition& def)
{
    if (carIndex < 0 || carIndex >= CAR_MODEL_COUNT)
        return false;
    const CarDesign& s = Designs[carIndex];
    const CarModelRow& row = CarModelTable[carIndex];
    const VehicleBody& body = VehicleBodies[row.vehicleObject];
    def = CarDefinition{};
    if (std::strcmp(s.code, "VMA") == 0) {
        DemoDefinition(def);
    } else {
        const float halfWb = body.wheelbase / 2;
        const float nose = halfWb + body.frontOverhang;
        const float tail = -(halfWb + body.rearOverhang);
        const float r = body.wheelRadius;
        const float bottom = body.clearance - r;
        const float roof = body.height - r;
        const bool centre = (s.flags & F_CENTRE_SEAT) != 0;

        def.carFlags = s.flags;
        def.classIndex = s.classIndex;
        def.gearboxKind = row.gearboxKind;
        def.driveLayout = s.drive;

        EngineRecordInit(def.engine);
        CarPhysDefaults(def.engine);
        def.engine.Flags = s.boost > 0.0f ? ENGINE_TURBO : 0u;
        def.engine.Displacement = s.cc;
        def.engine.Cylinders = s.cylinders;
        def.engine.Layout = s.layout;
        def.engine.MaxBoost = s.boost;
        def.engine.TurboLag = s.boost > 0.0f ? 0.25f : 0.0f;
        def.engine.TorqueFactor = s.torqueFactor;
        def.engine.WidthFactor = 1.0f;
        def.engine.TorqueLimit = 0.0f;
        def.engine.RevLimit = s.revRpm * 0.10471976f;
        def.engine.PeakSpeedFactor = s.peakSpeed;

        // Seats and masses. Road cars seat the driver on the left; single-seaters, the
        // micro racer and the mid-engined cars keep the driver ahead of the engine.
        const float seatX = centre ? 0.0f : -0.36f * body.halfWidth / 0.87f;
        const float seatY = s.place == FRONT ? -0.15f * body.wheelbase : 0.12f * body.wheelbase;
        // A road car's cabin is drawn for an eye 0.7 of the way from the floor seat to the
        // roof, over the bonnet: the seat is raised until the driver figure's eye is there.
        const float floorSeat = centre ? bottom + 0.05f : bottom + 0.12f;
        const float cabinEye = floorSeat + 0.7f * (roof - floorSeat);
        const float seatZ =
            centre ? floorSeat : std::max(floorSeat, cabinEye - DRIVER_EYE_IN_SEAT[2]);
        def.seatPos = {seatX, seatY, seatZ};
        // The driver position is the eye of the driver figure in that seat, where the in-car
        // view sits and the cockpit's parts are placed from.
        def.driverPos = {seatX + DRIVER_EYE_IN_SEAT[0], seatY + DRIVER_EYE_IN_SEAT[1],
                         seatZ + DRIVER_EYE_IN_SEAT[2]};
        def.secondSeatPos = {0.4f * body.halfWidth / 0.87f, seatY - 0.8f, seatZ + 0.05f};
        if (s.place == FRONT)
            def.enginePos = {0.0f, halfWb + 0.2f, bottom + 0.35f};
        else if (s.place == MID)
            def.enginePos = {0.0f, -halfWb + 0.55f, bottom + 0.25f};
        else
            def.enginePos = {0.0f, -halfWb - 0.05f, bottom + 0.12f};
        def.tankPos = s.place == FRONT ? Vec3{0.0f, -halfWb - 0.1f, bottom + 0.15f}
                                       : Vec3{0.0f, seatY - 0.45f, bottom + 0.15f};
        def.bodyHeight = 0.0f;
        def.spareWheelPos = {0.0f, tail + 0.3f, bottom + 0.2f};
        def.fuelCapacity = s.fuelCapacity;
        def.clutchHoldTime = def.upShiftTime = def.blipTime = 0.2f;
        def.assistFlags = s.tc ? 1u : 0u;

        // Frame: points on the right side, open cars with a roll hoop for a roof.
        const float hw = body.halfWidth * 0.92f;
        const bool open = (s.flags & F_CENTRE_SEAT) || body.height < 1.0f;
        const float shoulder = bottom + (roof - bottom) * 0.55f;
        const float rail = open ? shoulder + 0.25f : roof - 0.05f;
        const float railW = open ? hw * 0.5f : hw * body.roofShare;
        const float length = nose - tail;
        const float pts[6][3] = {
            {hw, tail + 0.2f, bottom + 0.05f},
            {hw, nose - 0.2f, bottom + 0.05f},
            {hw, tail + 0.3f, shoulder},
            {hw, nose - 0.3f, shoulder},
            {railW, nose - body.cabinRear * length, rail},
            {railW, nose - body.cabinFront * length, rail},
        };
        // The frame takes what the engine, tank, seats, occupant and wheels leave of the
        // car's mass, at most 40 kg per metre on any member; ballast built into the
        // car low in the middle makes up the rest.
        const CarClass& cls = CarClassTable[s.classIndex];
        const float engineMass = s.cc * 0.05f;
        float fixed = engineMass * 1.3f + 15.0f + 70.0f;  // engine, tank, seat, driver
        if (s.flags & F_PASSENGER)
            fixed += 15.0f;
        if (s.flags & F_REAR_SEATS)
            fixed += 15.0f * (std::fabs(def.secondSeatPos.x) + 0.2f) / 0.2f;
        for (int a = 0; a < 2; a++) {
            const float rr = TyreRadius(s, a), w = s.tyreWidth[a], rim = s.rimRadius[a];
            const float wheel = 12.0f * 6.2831855f * (rr * w + rim * w + rr * rr);
            fixed += 2.0f * (wheel + cls.wheelMassShare * engineMass);
        }
        const float frameUnit = FrameMass(pts);
        float k = (s.target.dryMass - fixed) / frameUnit;
        def.extraMass = 0.0f;
        if (k > 40.0f / 30.0f) {
            def.extraMass = (k - 40.0f / 30.0f) * frameUnit;
            k = 40.0f / 30.0f;
        }
        if (k < 0.02f)
            k = 0.02f;
        def.extraMassPos = {0.0f, 0.0f, bottom + 0.1f};
        BodyFrame(def, pts, k);

        NamedSetup named = {};
        CopyName(named.name, sizeof named.name, "default");
        Setup(s, named.setup);
        def.setups.assign(1, named);

        // Wheels at the hub height of the body frame; the axle definitions give the track.
        const float tracks[2] = {2.0f * body.halfTrack, 2.0f * body.halfTrack};
        for (int a = 0; a < 2; a++)
            AxleDefinition(def.axleDefs[a], s, a, tracks[a]);
        def.wheelPos = {{-body.halfTrack, -halfWb, 0.0f},
                        {body.halfTrack, -halfWb, 0.0f},
                        {-body.halfTrack, halfWb, 0.0f},
                        {body.halfTrack, halfWb, 0.0f}};

        def.gearCount = s.forwardGears + 2;
        if (def.gearCount > CarClassTable[s.classIndex].maxGearPositions)
            def.gearCount = CarClassTable[s.classIndex].maxGearPositions;
        def.reverseRatio = -3.3f;
        def.aero[3][0] = s.bodyLift;
        def.aero[3][1] = s.bodyDrag;
        def.aero[3][2] = s.sideDrag;
        def.aero[2][0] = s.floorLift;
        def.aero[2][1] = 0.0f;
        def.aero[2][2] = 0.0f;
        def.aero[0][0] = s.rearWingLift;
        def.aero[0][1] = s.rearWingDrag;
        def.aero[1][0] = s.frontWingLift;
        def.aero[1][1] = s.frontWingDrag;
    }

    CopyName(def.shortName, sizeof def.shortName, row.code);
    CopyName(def.vehicleCode, sizeof def.vehicleCode, VehicleObjectTable[row.vehicleObject].code);
    def.gearboxKind = row.gearboxKind;
    def.defBytes[DEF_REAR_WING_BASE] = 0;
    def.defBytes[DEF_FRONT_WING_BASE] = 0;
    def.defBytes[DEF_REAR_WING_MIN] = 0;
    def.defBytes[DEF_REAR_WING_MAX] = (def.aero[0][0] != 0.0f) ? 30 : 0;
    def.defBytes[DEF_FRONT_WING_MIN] = 0;
    def.defBytes[DEF_FRONT_WING_MAX] = (def.aero[1][0] != 0.0f) ? 30 : 0;
    def.defBytes[DEF_HAS_ABS] = s.abs;
    CopyName(def.animSet, sizeof def.animSet, "driver");

    // One colour scheme, the same in the drawing colour records: body, wheels.
    const uint8_t paint[3] = {uint8_t(40 + 10 * (carIndex % 12)), uint8_t(150 - 6 * carIndex),
                              uint8_t(60 + 5 * carIndex)};
    const uint8_t silver[3] = {150, 150, 155};
    CarColourRecord colours = {};
    CopyName(colours.skin, sizeof colours.skin, "default");
    for (int i = 0; i < 8; i++)
        for (int c = 0; c < 3; c++)
            colours.colours[i][c] = i == 1 ? silver[c] : paint[c];
    def.colours.assign(1, colours);
    std::memset(def.drawColours, 0, sizeof def.drawColours);
    for (int c = 0; c < 3; c++) {
        def.drawColours[0][c] = paint[c];
        def.drawColours[1][c] = silver[c];
    }
    def.wheelDrawBytes[0] = 5;
    const WheelDef& front = def.axleDefs[1];
    RimModel(def.rimModel, front.RimRadius - 0.001f * front.DrawBytes2[0], front.RimWidth,
             def.wheelDrawBytes[0]);
    RimItems(def.items, silver);
    DashDefinition(carIndex, def);
    return true;
}

const CarTarget& DefaultCarTarget(int carIndex)
{
    return Designs[carIndex >= 0 && carIndex < CAR_MODEL_COUNT ? carIndex : 0].target;
}

namespace {

// MAREK TOURING: the demo touring car of the car tests, value for value: a 2.0 l four, rear
// drive, five gears, 205/55 R16 tyres on slider suspension, a frame of box-section members.
void DemoDefinition(CarDefinition& def)
{
    def.carFlags = F_PASSENGER | F_REAR_SEATS | F_ANTIROLL_FRONT | F_ANTIROLL_REAR |
                   F_FUEL_CAPACITY | F_PIT_LIMITER | F_SHIFT_LIGHT;
    def.classIndex = 1;
    def.driveLayout = 1;
    EngineRecordInit(def.engine);
    CarPhysDefaults(def.engine);
    def.engine.Flags = 0;
    def.engine.Displacement = 2000.0f;
    def.engine.Cylinders = 4;
    def.engine.Layout = LAYOUT_INLINE;
    def.engine.MaxBoost = 0.0f;
    def.engine.TurboLag = 0.0f;
    def.engine.TorqueFactor = 0.85f;
    def.engine.WidthFactor = 1.0f;
    def.engine.TorqueLimit = 0.0f;
    def.engine.PeakSpeedFactor = 0.5f;
    def.engine.RevLimit = 733.0f;
    def.assistFlags = 1;

    def.seatPos = {-0.37f, -0.35f, -0.1f};
    def.driverPos = {def.seatPos.x + DRIVER_EYE_IN_SEAT[0], def.seatPos.y + DRIVER_EYE_IN_SEAT[1],
                     def.seatPos.z + DRIVER_EYE_IN_SEAT[2]};
    def.secondSeatPos = {0.4f, -1.15f, -0.05f};
    def.enginePos = {0.0f, 1.6f, 0.2f};
    def.tankPos = {0.0f, -1.55f, 0.0f};
    def.fuelCapacity = 55.0f;
    def.spareWheelPos = {0.0f, -1.9f, 0.0f};
    def.clutchHoldTime = def.upShiftTime = def.blipTime = 0.2f;

    const float pts[6][3] = {
        {0.8f, -2.1f, -0.1f}, {0.8f, 2.1f, -0.1f},  {0.8f, -2.0f, 0.6f},
        {0.8f, 2.0f, 0.6f},   {0.7f, -0.9f, 1.05f}, {0.7f, 0.6f, 1.05f},
    };
    BodyFrame(def, pts, 1.0f);

    const CarDesign& s = Designs[19];
    for (int a = 0; a < 2; a++)
        AxleDefinition(def.axleDefs[a], s, a, a == 0 ? 1.46f : 1.48f);
    for (WheelDef& d : def.axleDefs) {
        d.RimWidth = 0.165f;
        d.DrawBytes2[0] = 0;
    }
    def.wheelPos = {
        {-0.74f, -1.3f, 0.0f}, {0.74f, -1.3f, 0.0f}, {-0.74f, 1.3f, 0.0f}, {0.74f, 1.3f, 0.0f}};
    def.gearCount = 7;
    def.reverseRatio = -3.4f;
    def.aero[3][0] = 0.06f;
    def.aero[3][1] = 0.40f;
    def.aero[3][2] = 2.5f;

    NamedSetup named = {};
    CopyName(named.name, sizeof named.name, "default");
    DemoCarSetup(named.setup);
    def.setups.assign(1, named);
}

}  // namespace

bool WriteDefaultCars(const char* dataFolder, std::string* error)
{
    if (!WriteDefaultVehicleObjects(dataFolder, error))
        return false;
    const std::string root = dataFolder;
    for (const char* sub : {"/engine", "/setups"})
        if (!MakeFolder((root + sub).c_str(), error))
            return false;
    for (int i = 0; i < CAR_MODEL_COUNT; i++) {
        CarDefinition def;
        DefaultCarDefinition(i, def);
        const char* code = CarModelTable[i].code;
        const std::string veh = root + "/veh/" + code + ".veh";
        if (!WriteCarDefinitionFile(veh.c_str(), def, error))
            return false;
        // The engine file carries the car's own engine beside the generated sound.
        EngineRecord engine;
        DefaultEngine(i, engine);
        engine.Flags = def.engine.Flags | ENGINE_HAS_INNER;
        engine.Displacement = def.engine.Displacement;
        engine.Cylinders = def.engine.Cylinders;
        engine.Layout = def.engine.Layout;
        engine.MaxBoost = def.engine.MaxBoost;
        engine.TurboLag = def.engine.TurboLag;
        engine.TorqueFactor = def.engine.TorqueFactor;
        engine.WidthFactor = def.engine.WidthFactor;
        engine.TorqueLimit = def.engine.TorqueLimit;
        engine.RevLimit = def.engine.RevLimit;
        engine.PeakSpeedFactor = def.engine.PeakSpeedFactor;
        const std::string eng = root + "/engine/" + code + "_default.eng";
        bool ok = WriteEngineFile(eng.c_str(), engine);
        EngineRecordFree(engine);
        if (!ok) {
            if (error)
                *error = "Could not write file : " + eng;
            return false;
        }
        const std::string set = root + "/setups/" + code + "_default.set";
        if (!WriteSetupFile(set.c_str(), def.setups[0].setup)) {
            if (error)
                *error = "Could not write file : " + set;
            return false;
        }
    }
    return true;
}
