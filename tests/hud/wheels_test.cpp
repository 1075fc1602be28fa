// The wheel diagrams and the input display through the records of what they draw: where the
// panels stand, the damage bars' parts and colours (with the grown marks they consume), the
// labels' shrinking, the information panel's bars, numbers and colours, the tyre temperature
// colours, the steering needle's angle and the pedal bars' full-press line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "hud/inputdisplay.h"
#include "hud/livecar.h"
#include "hud/wheels.h"
#include "physics/car.h"
#include "physics/tyre.h"
#include "physics/wheel.h"
#include "ui/buttons.h"
#include "ui/defaultfont.h"
#include "ui/language.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace {

constexpr float kPi = 3.14159265f;
// Colours are packed as alpha, red, green, blue from the top byte down. In the damage bars below,
// orange fills a bar whose state is 1 or 2, red one whose state is 3, and yellow replaces the grey
// for one layout.
constexpr uint32_t kGrey = 0xFF808080u, kYellow = 0xFFFFFF00u, kRed = 0xFFFF0000u,
                   kOrange = 0xFFFF8000u;

// A four-wheeled car: wheels 0, 1 rear left and right, 2, 3 front left and right, both axles
// with the given suspension type and heat values of a local car.
struct WheelCar {
    Car car;
    explicit WheelCar(int suspensionType = 4)
    {
        // A constructor returns no value, so gtest's ASSERT macros cannot be used here; a failed
        // allocation is reported but does not stop the setup.
        EXPECT_TRUE(CarAllocWheels(car, 4));
        for (int a = 0; a < 2; a++) {
            WheelDef& d = car.AxleDefs[a];
            d.SuspensionType = uint8_t(suspensionType);
            d.TyreWidth = 0.2f;
            d.AspectRatio = 0.5f;
            d.RimRadius = 0.2f;
            d.RimWidth = 0.18f;
            d.ArmLength1 = 0.3f;
            d.ArmLength2 = 0.25f;
            d.TyreType = 2;
            // The dimensions have to be in place before these calls. TyreRadius and SectionArea,
            // which tests below read, are not assigned by hand here.
            BuildTyreGeometry(d, 0.1f, nullptr, false, false);
            WheelDefHeatAreas(d, false);
        }
        for (int i = 0; i < 4; i++) {
            WheelState& w = car.Wheels[i];
            // Integer division puts wheels 0 and 1 on axle 0 and wheels 2 and 3 on axle 1. It
            // comes first because the lines below look up the axle through it.
            w.AxleIndex = i / 2;
            w.SideProbeSide = i % 2 ? 1.0f : -1.0f;
            w.AirMass = WheelAirMass(car.AxleDefs[w.AxleIndex], 200000.0f);
            WheelStateSetup(w, car.AxleDefs[w.AxleIndex], false);
        }
    }
};

// Returns a reference into the layout, not a copy, so a reference kept across another
// LayoutHudWheels call on the same layout shows the new frame's values. The index is not checked.
const auto& Bar(const WheelDamageLayout& l, int i)
{
    return l.bars[i];
}

TEST(WheelPanels, StandByGaugesOrInTheCornersAndFrontAboveRear)
{
    WheelCar c;
    const struct {
        int gauges, pedals;
        float x, corner;
    } cases[] = {{1, 0, 0.48f, 0}, {1, 1, 0.48f, 0}, {0, 0, 0.88f, 2}, {0, 1, 0.80f, 2}};
    for (const auto& k : cases) {
        for (int i = 0; i < 4; i++) {
            // The corner use is a global that placing a panel can raise to 2. Without this reset,
            // a value left by an earlier wheel would hide what this call did.
            BottomCornerUse = 0;
            const WheelPanelPlace p = PlaceWheelPanel(1.0f, c.car.Wheels[i], k.gauges, k.pedals);
            const float side = i % 2 ? 1.0f : -1.0f;
            EXPECT_NEAR(p.cx, side * k.x, 1e-6f) << "gauges " << k.gauges << " pedals " << k.pedals;
            EXPECT_NEAR(p.cy, i < 2 ? 0.92f : 0.74f, 1e-6f) << "front 0.18 above the rear";
            EXPECT_EQ(BottomCornerUse, k.corner) << "the lag bars' corner";
        }
    }
    BottomCornerUse = 0;
    // The rear panel stands 0.08 above the bottom edge whatever that edge is: 0.75 - 0.08 = 0.67,
    // as 1.0 - 0.08 = 0.92 above.
    EXPECT_NEAR(PlaceWheelPanel(0.75f, c.car.Wheels[0], 1, 0).cy, 0.67f, 1e-6f) << "letterboxed";
}

TEST(WheelDamage, BarsBySuspensionType)
{
    // Only the first element names std::pair; the list's type is deduced from it and the other
    // braces convert to it. Type 4, WheelCar's default, has four bars, so the tests below can
    // index bars 1 and 2.
    for (const auto& k : {std::pair{0, 2}, {2, 2}, {3, 3}, {4, 4}, {5, 2}}) {
        WheelCar c(k.first);
        WheelDamageLayout l;
        ASSERT_TRUE(LayoutHudWheels(l, 1.0f, c.car, 0, 1, 0));
        EXPECT_EQ(l.barCount, k.second) << "type " << k.first;
    }
    WheelCar c;
    WheelDamageLayout l;
    EXPECT_FALSE(LayoutHudWheels(l, 1.0f, c.car, 4, 1, 0)) << "no fifth wheel";
    EXPECT_FALSE(LayoutHudWheels(l, 1.0f, c.car, -1, 1, 0));
}

TEST(WheelDamage, ToeWithoutDamageIsAllGreyWhateverTheOffset)
{
    WheelCar c;
    c.car.Wheels[3].ToeBend = 0.2f;  // the setup's toe, no damage
    WheelDamageLayout l;
    ASSERT_TRUE(LayoutHudWheels(l, 1.0f, c.car, 3, 1, 0));
    const auto& toe = Bar(l, 1);
    for (int r = 0; r < toe.rectCount; r++) {
        const WheelRect& q = toe.rects[r];
        // A part with no width paints nothing, so its colour does not matter and is not checked.
        if (q.x2 > q.x1) {
            EXPECT_EQ(q.colour, kGrey) << "part " << r;
        }
    }
    // Knocked by pi/16 on a right wheel: the fill runs from the centre half way to the left.
    c.car.Wheels[3].SteerState = 1;
    // The right wheel's bar is centred on 0.48. Half way to its left end is 0.03, so the fill runs
    // from 0.45 to 0.48.
    c.car.Wheels[3].ToeBend = kPi / 16.0f;
    ASSERT_TRUE(LayoutHudWheels(l, 1.0f, c.car, 3, 1, 0));
    EXPECT_NEAR(Bar(l, 1).rects[1].x1, 0.45f, 1e-5f);
    EXPECT_NEAR(Bar(l, 1).rects[1].x2, 0.48f, 1e-5f);
    EXPECT_EQ(Bar(l, 1).rects[1].colour, kOrange);
}

TEST(WheelDamage, GrownValueShowsYellowOnceAndAHeldValueRed)
{
    WheelCar c;
    WheelState& w = c.car.Wheels[0];
    // The strut bar is full at a bend of 0.03 tyre radii, so this is half of it. The level then
    // lies at the middle of the rear panel, 0.92.
    w.SuspBend = 0.5f * 0.03f * c.car.AxleDefs[0].TyreRadius;
    w.SuspState = 2;
    // About a third of the 0.3 arm length set in WheelCar, enough to fill the whole 0.12 width of
    // the bar.
    w.Arm1Bend = 0.333f * 0.3f;
    w.Arm1State = 3;
    WheelDamageLayout l;
    ASSERT_TRUE(LayoutHudWheels(l, 1.0f, c.car, 0, 1, 0));
    const auto& strut = Bar(l, 0);
    EXPECT_EQ(strut.rects[0].colour, kYellow);
    EXPECT_EQ(strut.rects[1].colour, kOrange);
    EXPECT_NEAR(strut.rects[0].y2, 0.92f, 1e-5f) << "half bent: the level halfway";
    // Laying out the bars changes the car: state 2 (just grown) drops to 1 as it is shown. A
    // second layout in the same frame would therefore lose the yellow.
    EXPECT_EQ(w.SuspState, 1) << "the mark is consumed";
    // Left wheel: the held lower link fills from the right end (nearer the centre) fully.
    const auto& lower = Bar(l, 2);
    EXPECT_EQ(lower.rects[1].colour, kRed);
    EXPECT_NEAR(lower.rects[1].x2 - lower.rects[1].x1, 0.12f, 1e-5f);
    ASSERT_TRUE(LayoutHudWheels(l, 1.0f, c.car, 0, 1, 0));
    EXPECT_EQ(Bar(l, 0).rects[0].colour, kGrey) << "the next frame";
    EXPECT_EQ(w.Arm1State, 3) << "held stays held";
}

TEST(WheelDamage, NoDrawFrameKeepsTheGrownMark)
{
    WheelCar c;
    c.car.Wheels[1].SuspState = 2;
    // With this global set, the draw call must leave state 2 alone, or the yellow would be used up
    // in a frame nobody sees. It is put back to 0 afterwards so that later tests draw normally.
    NoDrawFrame = 1;
    DrawHudWheels(1.0f, c.car, 1, 1, 0);
    NoDrawFrame = 0;
    EXPECT_EQ(c.car.Wheels[1].SuspState, 2);
}

class WheelText : public ::testing::Test {
protected:
    // The label tests measure text, which needs a loaded font. A fatal failure here makes gtest
    // skip the test body.
    void SetUp() override { ASSERT_TRUE(LoadDefaultTestFont()); }
    void TearDown() override { FreeFont(); }
};

TEST_F(WheelText, LongLabelShrinksToTheRoomBesideTheBar)
{
    const WheelLabelBox shortBox = LayoutWheelLabel(0.5f, "TOE", 1.0f, 0.0f, 0);
    ASSERT_LE(shortBox.width, 0.05f);
    EXPECT_FLOAT_EQ(shortBox.h, 0.03f);
    EXPECT_FLOAT_EQ(shortBox.x, 0.505f) << "right of x on a right wheel";
    EXPECT_FLOAT_EQ(shortBox.y, -0.025f);

    const WheelLabelBox longBox = LayoutWheelLabel(0.5f, "VORSPUR", -1.0f, 0.0f, 0);
    const float natural = TextWidth("VORSPUR", 0.03f * 0.575f, 0);
    // Guards the test itself: if the font drew this word within 0.05, no shrinking would take
    // place and the checks below would prove nothing.
    ASSERT_GT(natural, 0.05f);
    EXPECT_FLOAT_EQ(longBox.width, 0.05f);
    EXPECT_NEAR(longBox.h, 0.03f * 0.05f / natural, 1e-6f) << "height scaled alike";
    EXPECT_NEAR(longBox.x, 0.5f - 0.05f - 0.005f, 1e-6f) << "left of x on a left wheel";
    // The offset shrinks with the text. For a natural width of 0.1 the scale is 0.5, so h is 0.015
    // and y is -0.015 + 0.0025 = -0.0125, half the short label's -0.025.
    EXPECT_NEAR(longBox.y, -longBox.h + 0.005f * 0.05f / natural, 1e-6f);
}

TEST_F(WheelText, TemperaturesClampAndReducedDetailShowsNoLoadsOrNumbers)
{
    WheelCar c;
    const WheelDef& d = c.car.AxleDefs[0];
    WheelState& w = c.car.Wheels[0];
    w.RotAngle = 0.0f;  // contact section 8
    TreadSegment& s = w.TreadSegments[8];
    // Heat needed to warm one zone by one kelvin. BulkHeat holds energy, so each wanted
    // temperature in kelvin is multiplied by this.
    const float capacity = s.Thickness[0] * d.SectionArea * RUBBER_DENSITY * RUBBER_HEAT;
    s.BulkHeat[0] = 50.0f * capacity;    // 50 K
    s.BulkHeat[1] = 1500.0f * capacity;  // 1500 K
    s.BulkHeat[2] = 353.15f * capacity;  // 80 C
    s.Dirt = 0.16f;
    w.SectionLoad[1] = 1.0f;
    WheelInfoLayout l;
    ASSERT_TRUE(LayoutHudWheelInfo(l, 1.0f, c.car, 0, 1, 0));
    EXPECT_EQ(l.section, 8);
    ASSERT_EQ(l.textCount, 3);
    // 50 K is -223 C, which is cut to -99; 1500 K is 1227 C, cut to 999. The number thus stays
    // within three characters.
    EXPECT_STREQ(l.texts[0].text, "-99");
    EXPECT_STREQ(l.texts[1].text, "999");
    EXPECT_STREQ(l.texts[2].text, "80");
    EXPECT_EQ(l.loadCount, 3);
    EXPECT_NEAR(l.loads[1].y2 - l.loads[1].y1, 0.04f, 1e-6f) << "a load bar tops out at 0.04";
    ASSERT_TRUE(l.hasDirt);
    // The dirt bar is 0.15 times the dirt value: 0.16 gives 0.024, and 0.08 gives 0.012 below.
    EXPECT_NEAR(l.dirt.y2 - l.dirt.y1, 0.024f, 1e-6f);

    c.car.IsRemote = 1;
    // Half the dirt of section 8, so the height checked below tells which section was read
    // although RotAngle has not changed.
    w.TreadSegments[0].Dirt = 0.08f;
    ASSERT_TRUE(LayoutHudWheelInfo(l, 1.0f, c.car, 0, 1, 0));
    EXPECT_EQ(l.section, 0);
    EXPECT_EQ(l.textCount, 0);
    EXPECT_EQ(l.loadCount, 0);
    ASSERT_TRUE(l.hasDirt) << "the dirt of section 0";
    EXPECT_NEAR(l.dirt.y2 - l.dirt.y1, 0.012f, 1e-6f);
}

TEST(WheelInfo, LockAndBrakeAidColourTheSection)
{
    WheelCar c;
    WheelInfoLayout l;
    ASSERT_TRUE(LayoutHudWheelInfo(l, 1.0f, c.car, 1, 1, 0));
    // Zero means no override, so the section keeps its temperature colours.
    EXPECT_EQ(l.overrideColour, 0u);
    EXPECT_FALSE(l.hasBrakeAid);
    c.car.WheelBrakeAdd[1] = 50;
    ASSERT_TRUE(LayoutHudWheelInfo(l, 1.0f, c.car, 1, 1, 0));
    EXPECT_EQ(l.overrideColour, 0xFFE0E000u);
    ASSERT_TRUE(l.hasBrakeAid);
    EXPECT_NEAR(l.brakeAid.x1, 0.48f - 0.108f, 1e-6f) << "right wheel: the inner edge";
    EXPECT_NEAR(l.brakeAid.y2 - l.brakeAid.y1, 0.072f, 1e-6f);
    // WheelBrakeAdd is still 50 here, so both conditions hold and the check shows which colour
    // takes precedence.
    c.car.AbsLevel[1] = 100;
    ASSERT_TRUE(LayoutHudWheelInfo(l, 1.0f, c.car, 1, 1, 0));
    EXPECT_EQ(l.overrideColour, 0xFFE07000u) << "lock wins";

    TempDiagramColours t;
    TempDiagramColoursOf(c.car.AxleDefs[0], c.car.Wheels[1], 0, l.overrideColour, t);
    for (uint32_t colour : {t.fill, t.rim, t.zone[0], t.zone[1], t.zone[2], t.core[0], t.core[1]})
        EXPECT_EQ(colour, 0xFFE07000u);
}

TEST(TyreColours, BlueGreenRedAroundTheOptimum)
{
    // 100 C in kelvin. The colour runs from black at 50 below through blue at 25 below and green
    // at the optimum to red at 25 above, and is held beyond both ends. Half way between two of
    // these, each changing channel is 0x80.
    const float o = 373.15f;
    const struct {
        float d;
        uint32_t colour;
    } cases[] = {{-60.0f, 0xFF000000u}, {-50.0f, 0xFF000000u}, {-37.5f, 0xFF000080u},
                 {-25.0f, 0xFF0000FFu}, {-12.5f, 0xFF008080u}, {0.0f, 0xFF00FF00u},
                 {12.5f, 0xFF808000u},  {25.0f, 0xFFFF0000u},  {80.0f, 0xFFFF0000u}};
    for (const auto& k : cases)
        EXPECT_EQ(TempColour(o + k.d, o), k.colour) << "d " << k.d;
    // Sixteen sections of pi/8 each, numbered so that angle 0 falls in section 8. Half a turn
    // further wraps round to section 0.
    EXPECT_EQ(ContactSection(0.0f), 8);
    EXPECT_EQ(ContactSection(kPi), 0);
    EXPECT_EQ(ContactSection(-kPi / 8.0f), 7) << "low four bits of -9";
}

TEST(InputDisplay, FullLeftLockPutsTheNeedleAtTheArcsLeftEnd)
{
    for (float bottom : {1.0f, 0.75f}) {
        InputQuad q;
        SteerNeedleQuad(0.5f, 0.5f, bottom, 0xFFFFFFFFu, q);
        // The needle's middle line, from its inner to its outer edge, seen from the centre.
        const float cy = bottom + 0.91f;
        const float x = 0.5f * (q.x[1] + q.x[2]), y = 0.5f * (q.y[1] + q.y[2]);
        // The angle is measured from straight up, with y growing downwards. Full lock is a tenth
        // of pi, or 18 degrees, and left comes out negative although left steering is positive.
        EXPECT_NEAR(std::atan2(x, cy - y) * 180.0f / kPi, -18.0f, 0.01f);
        EXPECT_LT(x, 0.0f) << "left";
    }
    // Half lock to the right gives half of the full 0.1 pi, with the sign turned.
    EXPECT_FLOAT_EQ(SteerNeedleAngle(-0.25f, 0.5f), 0.05f * kPi);
    EXPECT_EQ(SteerNeedleAngle(1.0f, 0.0f), 0.0f) << "no lock: straight up";
}

TEST(InputDisplay, OnlyAFullPressGetsTheWhiteLine)
{
    for (float bottom : {1.0f, 0.75f}) {
        PedalBarsLayout l;
        // The bars are laid out from the right in the reverse order of the first four arguments:
        // 0.999 is bar 0 and 0.5 is bar 1. Each is 0.02 wide, so the full press, bar 2, starts at
        // 1.0 - 3 * 0.02 = 0.94.
        LayoutPedalBars(0.0f, 1.0f, 0.5f, 0.999f, 1.0f, bottom, 1.0f, l);
        ASSERT_EQ(l.lineCount, 1) << "the clutch's, not the throttle's at 0.999";
        EXPECT_FLOAT_EQ(l.lines[0].x[0], 0.94f);
        EXPECT_FLOAT_EQ(l.lines[0].y[0], bottom - 0.15f);
        EXPECT_FLOAT_EQ(l.lines[0].y[2], bottom - 0.144f);
        EXPECT_FLOAT_EQ(l.bars[0].x[0], 0.98f) << "throttle rightmost";
        EXPECT_FLOAT_EQ(l.bars[0].y[2], bottom) << "standing on the bottom edge";
        // Full height is 0.15, so a half press reaches 0.075 above the bottom edge.
        EXPECT_NEAR(l.bars[1].y[0], bottom - 0.075f, 1e-6f);
    }
    PedalBarsLayout l;
    LayoutPedalBars(1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.75f, l);
    EXPECT_EQ(l.lineCount, 4);
    // The last argument scales the widths: 0.75 * 0.02 = 0.015 a bar, so the fourth bar's left
    // edge is 0.06 from the right.
    EXPECT_FLOAT_EQ(l.bars[3].x[0], 1.0f - 0.06f);
}

}  // namespace
