// The View and Display tabs of the options and the interface colours screen: the rows each view
// mode shows, the look rows by look function, the custom view without a car, the default view
// applied when the tab opens in the menus, the Interface button kept on screen when the
// interface moves, the typed centre and scale values, and the packed marker colours after a
// colour change.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/config.h"
#include "core/cartable.h"
#include "core/messages.h"
#include "core/settings.h"
#include "hud/cockpit.h"
#include "racescreen/cameras.h"
#include "racescreen/racescreen.h"
#include "screens/optiontabs.h"
#include "screens/uicolours.h"
#include "ui/buttons.h"
#include "ui/clickfixture.h"
#include "ui/dialog.h"
#include "ui/language.h"
#include "ui/screen.h"
#include "ui/uisettings.h"

namespace {

std::string OptButtonText(const Button& b)
{
    // Only these types keep a text (or a format) in their text word.
    switch (b.type) {
    case BT_PUSH:
    case BT_COLOURED:
    case BT_PUSH_VALUE:
    case BT_TITLE:
    case BT_ROW_LABEL:
    case BT_FLOAT_LEFT:
    case BT_ANGLE:
    case BT_FLOAT_FORMAT: return b.text ? reinterpret_cast<const char*>(b.text) : "";
    default: return "";
    }
}

// The index of the first button of this frame whose text is text, -1 when none.
int OptFind(const char* text)
{
    for (int i = 0; i < ButtonCount; i++)
        if (OptButtonText(Buttons[i]) == text)
            return i;
    return -1;
}

bool OptShown(const char* text)
{
    return OptFind(text) >= 0;
}

}  // namespace

class OptViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetClickState();
        NoDrawFrame = 0;
        DialogsReset();
        ClearMessages();
        ConfigDefaults();
        CockpitViews = CockpitViewsRecord();
        ViewMode = 3;
        ScreenInit(&owner, nullptr, RunChildFrame, ScreenDefaultKeys, ScreenDefaultMouse, nullptr,
                   1);
        SetActiveScreen(&owner);
    }
    void TearDown() override
    {
        DialogsReset();
        if (tab) {
            // Let the tab free itself as the shell would.
            tab->open = 0;
            tab->update(tab);
        }
        ButtonsReset();
        SetActiveScreen(nullptr);
        CockpitViews = CockpitViewsRecord();
        GraphicsWanted = 0;
    }

    // Opens a screen over the owner and runs one frame of it on a fresh button table.
    void Open(Screen* (*open)(Screen*))
    {
        tab = open(&owner);
        ScreenSetChild(&owner, tab);
        Frame();
    }
    void Frame()
    {
        ButtonsReset();
        tab->update(tab);
    }

    Screen owner;
    Screen* tab = nullptr;
};

TEST_F(OptViewTest, ViewTab_LookRowsFollowTheLookFunction)
{
    struct Case {
        int look;
        bool sensitivity, reduction, mouseNote;
    };
    const Case cases[] = {
        {0, false, false, false},  // axis
        {1, true, false, false},   // steer
        {2, true, true, true},     // mouse X
        {3, true, true, true},     // mouse XY
    };
    Cfg.driverPosView = 0;
    Open(ViewOptionsNew);
    ASSERT_EQ(ViewMode, 3);
    for (const Case& c : cases) {
        Cfg.steerLook = c.look;
        Frame();
        SCOPED_TRACE(c.look);
        EXPECT_EQ(OptShown(Msg(M_3a_looksens)), c.sensitivity);
        EXPECT_EQ(OptShown(Msg(M_3a_lookcred)), c.reduction);
        EXPECT_EQ(OptShown(Msg(M_3h_mslookav)), c.mouseNote);
        EXPECT_TRUE(OptShown(Msg(M_3a_btnlooko)));
    }
}

TEST_F(OptViewTest, ViewTab_CustomViewWithoutCarShowsOnlyTheNoCarText)
{
    Cfg.driverPosView = 1;
    Cfg.selectedCar[0] = 0;
    Open(ViewOptionsNew);
    ASSERT_EQ(ViewMode, 4);
    EXPECT_TRUE(OptShown("[No car selected]"));
    EXPECT_TRUE(OptShown("Settings for custom view :"));
    EXPECT_FALSE(OptShown(Msg(M_3a_pitchviw)));
    EXPECT_FALSE(OptShown(Msg(M_3a_lookfunc)));
}

TEST_F(OptViewTest, ViewTab_OpeningInTheMenusAppliesTheDefaultViewAndTheSelectedCar)
{
    Cfg.driverPosView = 1;
    std::snprintf(Cfg.selectedCar, sizeof Cfg.selectedCar, "%s", CarModelTable[2].name);
    const char* code = CarModelTable[2].code;
    ASSERT_EQ(RaceScreen, nullptr);
    Open(ViewOptionsNew);
    EXPECT_EQ(ViewMode, 4);
    EXPECT_STREQ(CockpitViews.carCode, code);
    EXPECT_TRUE(OptShown((std::string("Settings for custom view : (") + code + ")").c_str()));
    EXPECT_TRUE(OptShown(Msg(M_3a_pitchviw)));
    EXPECT_FALSE(OptShown("[No car selected]"));

    // The default view row switches back to the in-car view at once.
    int inCar = -1;
    for (int i = 0; i < ButtonCount; i++)
        if (Buttons[i].type == BT_CHOICE && Buttons[i].value == PtrWord(&Cfg.driverPosView) &&
            Buttons[i].value2 == 0)
            inCar = i;
    ASSERT_GE(inCar, 0);
    ClickTableButton(tab, inCar);
    EXPECT_EQ(Cfg.driverPosView, 0);
    EXPECT_EQ(ViewMode, 3);
}

TEST_F(OptViewTest, ViewTab_CustomDrawWithoutBodyLeavesTheMirrorRowsOut)
{
    Cfg.driverPosView = 1;
    std::snprintf(Cfg.selectedCar, sizeof Cfg.selectedCar, "%s", CarModelTable[0].name);
    Open(ViewOptionsNew);
    float mirrorY = 0.0f;
    for (int draw = 0; draw < 3; draw++) {
        CockpitViews.customDraw = draw;
        Frame();
        SCOPED_TRACE(draw);
        EXPECT_EQ(OptShown(Msg(M_3g_mirror_x)), draw == 2);
        EXPECT_EQ(OptShown(Msg(M_3a_drawdrwh)), draw == 2);
        // The rows below keep their places (below the layout rows, whose count depends on the
        // window).
        const int mirror = OptFind(Msg(M_3a_mirrmode));
        ASSERT_GE(mirror, 0);
        if (draw == 0)
            mirrorY = Buttons[mirror].y1;
        EXPECT_NEAR(Buttons[mirror].y1, mirrorY, 1e-4f);
    }
}

TEST_F(OptViewTest, ViewTab_CockpitRowsMarkTheViewsChanged)
{
    Cfg.driverPosView = 0;
    std::snprintf(Cfg.selectedCar, sizeof Cfg.selectedCar, "%s", CarModelTable[0].name);
    Open(ViewOptionsNew);
    CockpitViews.cockpitX = 0.02f;
    CockpitViews.changed = 0;
    Frame();
    const int button = OptFind(Msg(M_3g_c_defaul));
    ASSERT_GE(button, 0);
    EXPECT_EQ(Buttons[button].colour, &UiTextUnselected);
    ClickTableButton(tab, button);
    EXPECT_EQ(CockpitViews.cockpitX, 0.0f);
    EXPECT_EQ(CockpitViews.changed, 1);
    Frame();
    EXPECT_EQ(Buttons[OptFind(Msg(M_3g_c_defaul))].colour, &UiTextSelected);
}

TEST_F(OptViewTest, DisplayTab_InterfaceButtonStaysOnScreen)
{
    struct Case {
        float cx, xmul, cy, ymul;
        float x1, y1;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f, 1.0f, 0.6f, 0.85f},   // the defaults
        {0.2f, 1.0f, 0.0f, 1.0f, 0.4f, 0.85f},   // moved right: the button moves left
        {0.5f, 0.5f, 0.0f, 1.0f, 0.6f, 0.85f},   // half width at the right edge: no change
        {-0.5f, 1.0f, 0.0f, 1.0f, 0.6f, 0.85f},  // moved left: never beyond the corner
        {0.0f, 1.0f, 0.3f, 1.0f, 0.6f, 0.55f},   // moved down
    };
    Open(DisplayOptionsNew);
    for (const Case& c : cases) {
        Cfg.screenCx = c.cx;
        Cfg.screenXMul = c.xmul;
        Cfg.screenCy = c.cy;
        Cfg.screenYMul = c.ymul;
        Frame();
        SCOPED_TRACE(c.cx);
        const int b = OptFind("Interface");
        ASSERT_GE(b, 0);
        EXPECT_NEAR(Buttons[b].x1, c.x1, 1e-5f);
        EXPECT_NEAR(Buttons[b].x2, c.x1 + 0.35f, 1e-5f);
        EXPECT_NEAR(Buttons[b].y1, c.y1, 1e-5f);
        EXPECT_NEAR(Buttons[b].y2, c.y1 + 0.1f, 1e-5f);
    }
}

TEST_F(OptViewTest, DisplayTab_InterfaceButtonOpensTheColoursScreen)
{
    Open(DisplayOptionsNew);
    const int b = OptFind("Interface");
    ASSERT_GE(b, 0);
    ClickTableButton(tab, b);
    ASSERT_NE(tab->child, nullptr);
    Frame();
    EXPECT_TRUE(OptShown("Own car"));
    EXPECT_TRUE(OptShown("Interface centre"));
}

TEST_F(OptViewTest, DisplayTab_DashboardLabelsNameTheSettingTheyEdit)
{
    Open(DisplayOptionsNew);
    const struct {
        const char* label;
        Rgb* colour;
    } rows[] = {{"VJA dashboard :", &Cfg.vjaDash},
                {"VLA dashboard :", &Cfg.vlaDash},
                {"VKA dashboard :", &Cfg.vkaDash},
                {"VMA dashboard :", &Cfg.vmaDash}};
    float lastY = -1.0f;
    for (const auto& r : rows) {
        const int label = OptFind(r.label);
        ASSERT_GE(label, 0) << r.label;
        EXPECT_GT(Buttons[label].y1, lastY) << r.label;
        lastY = Buttons[label].y1;
        bool found = false;
        for (int i = 0; i < ButtonCount; i++)
            found |= Buttons[i].type == BT_BYTE_BAR && Buttons[i].y1 == Buttons[label].y1 &&
                     Buttons[i].value == PtrWord(&r.colour->r);
        EXPECT_TRUE(found) << r.label;
    }
}

TEST_F(OptViewTest, Colours_TypedPlacementValues)
{
    struct Case {
        int which;
        const char* text;
        float* target;
        float expected;  // the stored value; the old one stays when refused
        bool refused;
    };
    const Case cases[] = {
        {PLACE_CENTRE_X, "0,25", &Cfg.screenCx, 0.25f, false},
        {PLACE_CENTRE_Y, "0.123", &Cfg.screenCy, 0.12f, false},
        {PLACE_CENTRE_Y, "-0.5", &Cfg.screenCy, -0.5f, false},
        {PLACE_CENTRE_X, "0.51", &Cfg.screenCx, 0.0f, true},
        {PLACE_SCALE_X, "0.5", &Cfg.screenXMul, 0.5f, false},
        {PLACE_SCALE_Y, "0.49", &Cfg.screenYMul, 1.0f, true},
        {PLACE_SCALE_Y, "1.01", &Cfg.screenYMul, 1.0f, true},
        {PLACE_SCALE_Y, "abc", &Cfg.screenYMul, 1.0f, true},  // reads as 0
    };
    GraphicsWanted = 0;  // the refusal goes to the message list
    for (const Case& c : cases) {
        Cfg.screenCx = Cfg.screenCy = 0.0f;
        Cfg.screenXMul = Cfg.screenYMul = 1.0f;
        ClearMessages();
        InterfacePlacementEntered(&owner, c.text, c.which);
        SCOPED_TRACE(c.text);
        EXPECT_NEAR(*c.target, c.expected, 1e-6f);
        if (c.refused) {
            ASSERT_EQ(CurrentMessageCount, 1);
            const char* expected = c.which >= PLACE_SCALE_X ? "Value must be between 0.5 and 1.0"
                                                            : "Value must be between -0.5 and 0.5";
            EXPECT_STREQ(CurrentMessages[0].text, expected);
        } else {
            EXPECT_EQ(CurrentMessageCount, 0);
        }
    }
}

TEST_F(OptViewTest, Colours_PlacementButtons)
{
    Open(InterfaceColoursNew);
    Cfg.screenCx = 0.3f;
    Cfg.screenCy = -0.2f;
    Cfg.screenXMul = 0.7f;
    Cfg.screenYMul = 0.8f;
    // The n-th "reset" of this frame: 0 the centre's, 1 the scale's.
    auto reset = [](int n) {
        for (int i = 0; i < ButtonCount; i++)
            if (OptButtonText(Buttons[i]) == "reset" && n-- == 0)
                return i;
        return -1;
    };
    Frame();
    ASSERT_GE(reset(1), 0);
    ClickTableButton(tab, reset(0));
    EXPECT_EQ(Cfg.screenCx, 0.0f);
    EXPECT_EQ(Cfg.screenCy, 0.0f);
    EXPECT_EQ(Cfg.screenXMul, 0.7f);
    Frame();
    ClickTableButton(tab, reset(1));
    EXPECT_EQ(Cfg.screenXMul, 1.0f);
    EXPECT_EQ(Cfg.screenYMul, 1.0f);

    // A value button asks for the value by name.
    Frame();
    int scaleY = -1;
    for (int i = 0; i < ButtonCount; i++)
        if (Buttons[i].type == BT_FLOAT_FORMAT && Buttons[i].value2 == PLACE_SCALE_Y)
            scaleY = i;
    ASSERT_GE(scaleY, 0);
    ClickTableButton(tab, scaleY);
    ASSERT_EQ(tab->child, &TheEntryDialog);
    EXPECT_STREQ(TheEntryDialog.title, "Enter new value for Y scale");
    EXPECT_EQ(TheEntryDialog.userValue, PLACE_SCALE_Y);
}

TEST_F(OptViewTest, Colours_MarkerRowsRecomputeThePackedWords)
{
    Open(InterfaceColoursNew);
    UiColour& own = UiCarMarkers[MARKER_OWN_CAR];
    own = UiColour{10, 20, 30, 0};
    // The row's change callback is what a drag or a typed value calls.
    bool called = false;
    for (int i = 0; i < ButtonCount; i++) {
        const Button& b = Buttons[i];
        if (b.type == BT_BYTE_BAR && b.value == PtrWord(&own.r)) {
            ASSERT_NE(b.callback, nullptr);
            b.callback(b.owner, 0, 0);
            called = true;
            break;
        }
    }
    ASSERT_TRUE(called);
    EXPECT_EQ(CarMarkerWords[MARKER_OWN_CAR], 0xFF0A141Eu);

    // Text colours are read from their records: their rows need no recomputation.
    for (int i = 0; i < ButtonCount; i++) {
        if (Buttons[i].type == BT_BYTE_BAR && Buttons[i].value == PtrWord(&UiTextSelected.r)) {
            EXPECT_EQ(Buttons[i].callback, nullptr);
        }
    }
    InterfaceCfgDefaults();
}
