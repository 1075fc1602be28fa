// The View tab of the options: the default driver view and the settings of the camera view that
// is current. The in-car and custom rows edit the cockpit views of the current car (marked
// changed so that the car's views file is written later); the rest edit cfg.txt settings, which
// the cameras read every frame, so a change shows at once in a race behind the options.
#include <cstdio>
#include <numbers>

#include "core/cartable.h"
#include "core/settings.h"
#include "hud/cockpit.h"
#include "hud/editor.h"
#include "hud/views.h"
#include "net/session.h"
#include "physics/car.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "racescreen/cameras.h"
#include "racescreen/racescreen.h"
#include "racescreen/racestart.h"
#include "racescreen/scenedraw.h"
#include "screens/menusettings.h"
#include "screens/optiontabs.h"
#include "screens/optview.h"
#include "ui/buttons.h"
#include "ui/language.h"
#include "ui/rows.h"
#include "ui/screen.h"
#include "ui/uisettings.h"

namespace {

// Builds the tab afresh on each free-running update: ViewOptionsUpdate adds the default view
// choice, then picks a set of rows by the view mode, and a y coordinate handed down the helpers
// sets their places. The rows hold pointers straight into Cfg or CockpitViews and edit those
// values in place. The callbacks do what has to follow an edit: copy a setting to the race, mark
// the car's views changed, or switch the camera. ViewOptionsNew has to run first, since it resets
// the one static screen and chooses the car whose cockpit views are edited.
constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;
// The view mode shown while the layout editor is open: the editor's own (user) camera.
constexpr int kUserView = 5;

struct ViewOptionsScreen : Screen {
    // Kept in the screen and not on the stack, because the heading button holds a pointer to it
    // after the update has returned.
    char title[96] = {};
    char noCarText[40] = {};  // "[No car selected]"
};
// The one instance of the tab. ViewOptionsNew clears and reuses it, so opening the tab again
// overwrites the earlier state.
ViewOptionsScreen viewScreen;

int SaveSettingsNow()
{
    // The hook may be unset, in which case closing the tab writes nothing.
    if (MenuSettings.SaveConfig)
        MenuSettings.SaveConfig();
    return 0;
}

// The race keeps copies of a few view settings from its start; they follow the tab at once.
int ViewSettingChanged(Screen*, intptr_t, intptr_t)
{
    // The five copies are made whichever row was changed, so one callback serves several rows, and
    // copying an unchanged value does no harm. A new setting that the race copies at its start has
    // to be added here, or its row would have no effect until the next race.
    SceneSettings.InternalShow = Cfg.internalShow;
    SceneSettings.MirrorInternal = Cfg.mirrorInternal;
    RaceSettings.InstantLook = Cfg.instantLook;
    RaceSettings.SteerLook = Cfg.steerLook;
    RaceSettings.SteerLookAmount = Cfg.steerLookAmount;
    return 0;
}

int CockpitValueChanged(Screen*, intptr_t, intptr_t)
{
    // The slider or choice has already stored its value through its pointer, so the mark is what
    // is left to do. A cockpit row without this callback would change the view but not ask for the
    // car's file to be written.
    CockpitViews.changed = 1;
    return 0;
}

int DefaultViewChanged(Screen*, intptr_t, intptr_t)
{
    // With a race screen the choice goes into the race's options and DefaultViewMode applies it.
    // Without one there is no such copy, and the view mode is set directly to 3 or 4.
    if (RaceScreen) {
        RaceOptions.DriverPosView = Cfg.driverPosView;
        DefaultViewMode();
    } else {
        ViewOptsChanged();
    }
    return 0;
}

// The custom view's eye at the driver's seat: the viewed car's lateral eye offset, mirrored for
// a right-hand drive car (m).
float SeatEyeX()
{
    // Without a viewed car the offset is 0, the same as the centre; CustomRows leaves both
    // position buttons out in that case.
    const Car* car = RaceScreen ? RaceScreen->ViewedCar : nullptr;
    if (!car)
        return 0.0f;
    return car->RightHandDrive ? -car->SeatPos.x : car->SeatPos.x;
}

// The value is given to the button and comes back as the last argument of PositionClicked. The
// function PositionButton below hides this enum's name, so the values travel as int.
enum PositionButton : int { POS_DEFAULT = 0, POS_CENTRE = 1, POS_EYE = 2 };

int PositionClicked(Screen*, intptr_t, intptr_t which)
{
    CockpitViewsRecord& v = CockpitViews;
    if (which == POS_DEFAULT) {
        // The in-car view's pitch and rotation stay as they are; just the three offsets return to
        // zero.
        v.cockpitX = v.cockpitY = v.cockpitZ = 0.0f;
    } else {
        // Centre and eye differ in the lateral offset alone. Both also level the custom view and
        // turn it straight ahead, which goes further than the in-car default button.
        v.customRotation = v.customPitch = v.customZ = v.customY = 0.0f;
        v.customX = which == POS_EYE ? SeatEyeX() : 0.0f;
    }
    v.changed = 1;
    return 0;
}

// A push button in the value column, in the selected colour while its position is the current.
void PositionButton(Screen* owner, const char* text, float y, int which, bool current)
{
    const RowLayout& l = *CurrentRowLayout;
    AddButton(owner, l.valueX1, y, l.valueX2, y + l.rowHeight, which, PtrWord(text), which, 0,
              BT_PUSH_VALUE, current ? &UiTextSelected : &UiTextUnselected, PositionClicked);
}

// A click on "[off]" turns the custom view's movement on. The next update then sees
// customAccelShift set, and AccelerationAndLookRows puts sliders in the place of these rows.
int AccelShiftOn(Screen*, intptr_t, intptr_t)
{
    CockpitViews.customAccelShift = 1;
    CockpitViews.changed = 1;
    return 0;
}

// A label that shows its value through a format, and "[off]" in the value column.
void OffRow(Screen* owner, const char* format, float y, float value)
{
    const RowLayout& l = *CurrentRowLayout;
    // This half has neither owner nor callback, so it is plain text. The float travels in a button
    // word and the format as a pointer, to be combined when the button is drawn.
    AddButton(nullptr, l.labelX1, y, l.labelX2, y + l.rowHeight, FloatWord(value), PtrWord(format),
              0, 0, BT_FLOAT_LEFT, &UiTextUnselected, nullptr);
    AddButton(owner, l.valueX1, y, l.valueX2, y + l.rowHeight, 0, PtrWord(Msg(M_3a_smlofbrk)), 0, 0,
              BT_PUSH_VALUE, &UiBigText, AccelShiftOn);
}

void Heading(const char* text, float y)
{
    // Spans the label and value columns. The text is passed by pointer, so the caller's string
    // must stay alive until the buttons are drawn.
    const RowLayout& l = *CurrentRowLayout;
    AddButton(nullptr, l.labelX1, y, l.valueX2, y + l.rowHeight, 0, PtrWord(text), 0, 0,
              BT_ROW_LABEL, &UiTextUnselected, nullptr);
}

// Rows A (the head's movement under acceleration) and B (the look function) below y.
void AccelerationAndLookRows(Screen* s, float& y, float h, bool customView)
{
    // The in-car view has no switch of its own here, so its sliders show in every case; the custom
    // view shows them while customAccelShift is set. Both views edit the same four Cfg values.
    const bool shifts = !customView || CockpitViews.customAccelShift;
    if (shifts) {
        SliderRow(s, Msg(M_3a_tlt1gdeg), y, &Cfg.tiltDpg, 0.0f, 3.0f, nullptr);
        SliderRow(s, Msg(M_3a_shiftlat), y + h, &Cfg.lspg, 0.0f, 0.1f, nullptr);
        SliderRow(s, Msg(M_3a_shiftfwd), y + 2 * h, &Cfg.fspg, 0.0f, 0.1f, nullptr);
        SliderRow(s, Msg(M_3a_shiftvrt), y + 3 * h, &Cfg.vspg, 0.0f, 0.1f, nullptr);
    } else {
        // The values stay readable while switched off and are not cleared, so switching the
        // movement on brings back the same numbers.
        OffRow(s, Msg(M_3a_tlt1gdeg), y, Cfg.tiltDpg);
        OffRow(s, Msg(M_3a_shiftlat), y + h, Cfg.lspg);
        OffRow(s, Msg(M_3a_shiftfwd), y + 2 * h, Cfg.fspg);
        OffRow(s, Msg(M_3a_shiftvrt), y + 3 * h, Cfg.vspg);
    }
    // Four rows and half a row of gap. Both branches fill the same four places, so the rows below
    // do not jump when the movement is switched.
    y += 4.5f * h;

    // Static because the buttons keep pointers to the array, and filled again on each call so that
    // a change of language shows.
    static const char* look[4];
    look[0] = Msg(M_3a_lookaxis);
    look[1] = Msg(M_3a_lookstee);
    look[2] = Msg(M_3a_lookms_x);
    look[3] = Msg(M_3a_lookmsxy);
    // The custom view keeps its look function with the car's views, the in-car view in Cfg. The
    // callback below has to match the target: one marks the record changed, the other refreshes
    // the race's copy.
    int* lookTarget = customView ? &CockpitViews.customLook : &Cfg.steerLook;
    ChoiceRow(s, Msg(M_3a_lookfunc), y, lookTarget, 4, look,
              customView ? CockpitValueChanged : ViewSettingChanged, nullptr, CHOICE_PLAIN);
    y += h;
    // The value decides how many rows follow: 0 adds none, 1 the amount slider, 2 and 3 a heading,
    // the amount and the reduction. The button look row therefore moves up or down by as many as
    // three rows.
    const int lookMode = *lookTarget;
    if (lookMode > 1) {
        Heading(Msg(M_3h_mslookav), y);
        y += h;
    }
    if (lookMode > 0) {
        // The amount is shared by both views and lives in Cfg, so it needs ViewSettingChanged even
        // when the custom view is shown.
        SliderRow(s, Msg(M_3a_looksens), y, &Cfg.steerLookAmount, 0.0f, 2.0f, ViewSettingChanged);
        y += h;
    }
    if (lookMode > 1) {
        SliderRow(s, Msg(M_3a_lookcred), y, &Cfg.steerLookReduce, 0.0f, 1.0f, nullptr);
        y += h;
    }
    static const char* buttonLook[2];
    buttonLook[0] = Msg(M_3g_l_smooth);
    buttonLook[1] = Msg(M_3g_l_instan);
    ChoiceRow(s, Msg(M_3a_btnlooko), y, &Cfg.instantLook, 2, buttonLook, ViewSettingChanged,
              nullptr, CHOICE_PLAIN);
    y += h;
}

// The choice texts shared by the rows of both car views, filled from the messages each frame
// (a language may change between frames).
struct ViewTexts {
    const char* modes4[4];      // off, real, virtual, all
    const char* driver[3];      // what of the driver and wheel is drawn
    const char* noYes[2];       // no, yes
    const char* yesNo[2];       // yes, no (the reversed animation row)
    const char* draw[3];        // none, wheels, body
    const char* offVirtual[2];  // off, virtual
};

ViewTexts FillViewTexts()
{
    ViewTexts t;
    t.modes4[0] = Msg(M_3a_smalloff);
    t.modes4[1] = Msg(M_3a_smalreal);
    t.modes4[2] = Msg(M_3a_smalvrtl);
    t.modes4[3] = Msg(M_3a_smallall);
    t.driver[0] = Msg(M_3a_ishwdywy);
    t.driver[1] = Msg(M_3a_ishwdnwy);
    t.driver[2] = Msg(M_3a_ishwdnwn);
    // The same two words at opposite indices: value 0 reads "no" in noYes and "yes" in yesNo, as a
    // setting that disables something needs.
    t.noYes[0] = t.yesNo[1] = Msg(M_3a_small_no);
    t.noYes[1] = t.yesNo[0] = Msg(M_3a_smallyes);
    t.draw[0] = Msg(M_3b_cvsnthng);
    t.draw[1] = Msg(M_3b_cvswheel);
    t.draw[2] = Msg(M_3g_cvsdbody);
    t.offVirtual[0] = Msg(M_3a_smalloff);
    t.offVirtual[1] = Msg(M_3a_smalvrtl);
    return t;
}

void FollowRows(Screen* s, float y, float h, const ViewTexts& t)
{
    BuildViewLayoutPanel(s, y, 1);
    // These rows need no callback, since none of their settings is among the copies that
    // ViewSettingChanged refreshes.
    SliderRow(s, Msg(M_3g_cvw_high), y, &Cfg.fvHeight, 0.0f, 1.0f, nullptr);
    SliderRow(s, Msg(M_3g_cvw_angl), y + h, &Cfg.fvPitch, 0.0f, 45.0f, nullptr);
    SliderRow(s, Msg(M_3g_cvw_dist), y + 2 * h, &Cfg.fvDist, 3.0f, 10.0f, nullptr);
    SliderRow(s, Msg(M_3g_cvw_vlag), y + 3 * h, &Cfg.fvLag, 0.1f, 0.5f, nullptr);
    ChoiceRow(s, Msg(M_3g_fixedfwd), y + 4 * h, &Cfg.fvDir, 2, t.noYes, nullptr, nullptr,
              CHOICE_PLAIN);
}

// Serves the view modes that have no rows of their own, the user camera included. The field of
// view row appears for the user camera alone and moves the layout panel and the clock row down by
// one.
void OutsideRows(Screen* s, float y, float h, int mode, const ViewTexts& t)
{
    if (mode == kUserView) {
        SliderRow(s, Msg(M_3a_normlfov), y, &Cfg.editorFov, 10.0f, 120.0f, nullptr);
        y += h;
    }
    BuildViewLayoutPanel(s, y, 0);
    ChoiceRow(s, Msg(M_3a_clokmode), y, &Cfg.clocksExternal, 2, t.offVirtual, nullptr, nullptr,
              CHOICE_PLAIN);
}

void InCarRows(Screen* s, float y, float h, const ViewTexts& t)
{
    CockpitViewsRecord& v = CockpitViews;
    // Without a car the rows that edit its views are left out and y does not advance for them, so
    // the rest close up. The acceleration rows start 14 rows below the first y with a car (6.5 + 1
    // + 2 + 3.5 + 1) and 5.5 rows below it without one.
    const bool car = HaveCockpitViewCar();
    BuildViewLayoutPanel(s, y, 1);
    if (car) {
        // The limits are given in radians, 45 degrees being about 0.785, because the cockpit views
        // store radians. Cfg.fvPitch in FollowRows has plain limits of 0 to 45 instead, so the two
        // kinds of row are not interchangeable.
        AngleSliderRow(s, Msg(M_3a_pitchviw), y, &v.cockpitPitch, -45.0f * kDegree, 45.0f * kDegree,
                       CockpitValueChanged);
        AngleSliderRow(s, Msg(M_3b_rotatviw), y + h, &v.cockpitRotation, -45.0f * kDegree,
                       45.0f * kDegree, CockpitValueChanged);
        SliderRow(s, Msg(M_3b_cvwxoffs), y + 2 * h, &v.cockpitX, -0.05f, 0.05f,
                  CockpitValueChanged);
        // Comparing floats exactly with zero is enough here, as PositionClicked stores exact
        // zeros. The smallest move of one of the three sliders takes the selected colour away.
        PositionButton(s, Msg(M_3g_c_defaul), y + 3 * h, POS_DEFAULT,
                       v.cockpitX == 0.0f && v.cockpitY == 0.0f && v.cockpitZ == 0.0f);
        SliderRow(s, Msg(M_3b_cvwyoffs), y + 4 * h, &v.cockpitY, 0.0f, 0.2f, CockpitValueChanged);
        SliderRow(s, Msg(M_3b_cvwzoffs), y + 5 * h, &v.cockpitZ, -0.05f, 0.05f,
                  CockpitValueChanged);
        y += 6.5f * h;
    }
    // The setting disables the animation, so 0 has to read "yes" and 1 "no"; yesNo supplies the
    // words in that order.
    ChoiceRow(s, Msg(M_3a_moveanim), y, &Cfg.disableAnimView, 2, t.yesNo, nullptr, nullptr,
              CHOICE_REVERSED);
    y += h;
    if (car) {
        SliderRow(s, Msg(M_3g_mirror_x), y, &v.cockpitMirrorLateral, 0.0f, 0.4f,
                  CockpitValueChanged);
        SliderRow(s, Msg(M_3g_mirror_z), y + h, &v.cockpitMirrorVertical, -0.02f, 0.1f,
                  CockpitValueChanged);
        y += 2 * h;
    }
    CycleRow(s, Msg(M_3a_drawdrwh), y, &Cfg.internalShow, 3, t.driver, ViewSettingChanged, nullptr);
    ChoiceRow(s, Msg(M_3a_mirrmode), y + h, &Cfg.mirrorInternal, 4, t.modes4, ViewSettingChanged,
              nullptr, CHOICE_PLAIN);
    ChoiceRow(s, Msg(M_3a_clokmode), y + 2 * h, &Cfg.clocksInternal, 4, t.modes4, nullptr, nullptr,
              CHOICE_PLAIN);
    y += 3.5f * h;
    Heading(Msg(M_3g_accelmov), y);
    y += h;
    AccelerationAndLookRows(s, y, h, false);
}

void CustomRows(ViewOptionsScreen* s, float y, float h, const ViewTexts& t)
{
    // Every row of this view but the shared ones edits the car's record, so without a car the
    // notice stands alone.
    if (!HaveCockpitViewCar()) {
        Heading(s->noCarText, y);
        return;
    }
    CockpitViewsRecord& v = CockpitViews;
    // The two position buttons need a car in a race to take the seat from. Without one their
    // places at rows 3 and 5 stay empty, and the sliders keep their positions.
    const bool viewedCar = RaceScreen && RaceScreen->ViewedCar;
    BuildViewLayoutPanel(s, y, 1);
    AngleSliderRow(s, Msg(M_3a_pitchviw), y, &v.customPitch, -45.0f * kDegree, 45.0f * kDegree,
                   CockpitValueChanged);
    AngleSliderRow(s, Msg(M_3b_rotatviw), y + h, &v.customRotation, -180.0f * kDegree,
                   180.0f * kDegree, CockpitValueChanged);
    SliderRow(s, Msg(M_3b_cvwxoffs), y + 2 * h, &v.customX, -2.0f, 2.0f, CockpitValueChanged);
    if (viewedCar)
        PositionButton(s, Msg(M_3g_c_centre), y + 3 * h, POS_CENTRE,
                       v.customX == 0.0f && v.customY == 0.0f && v.customZ == 0.0f);
    SliderRow(s, Msg(M_3b_cvwyoffs), y + 4 * h, &v.customY, -3.0f, 3.0f, CockpitValueChanged);
    // PositionClicked stores the result of the same SeatEyeX call, so the exact comparison holds
    // until a slider moves or the viewed car's seat differs. With a seat offset of 0 both buttons
    // show as selected.
    if (viewedCar)
        PositionButton(s, Msg(M_3g_c_eyepos), y + 5 * h, POS_EYE,
                       v.customX == SeatEyeX() && v.customY == 0.0f && v.customZ == 0.0f);
    SliderRow(s, Msg(M_3b_cvwzoffs), y + 6 * h, &v.customZ, -0.6f, 0.6f, CockpitValueChanged);
    y += 7.5f * h;
    ChoiceRow(s, "Draw :", y, &v.customDraw, 3, t.draw, CockpitValueChanged, nullptr, CHOICE_PLAIN);
    y += h;
    // Only a drawn body has mirrors and a driver; the rows keep their places without them.
    if (v.customDraw == 2) {
        SliderRow(s, Msg(M_3g_mirror_x), y, &v.customMirrorLateral, 0.0f, 0.4f,
                  CockpitValueChanged);
        SliderRow(s, Msg(M_3g_mirror_z), y + h, &v.customMirrorVertical, 0.0f, 0.1f,
                  CockpitValueChanged);
        CycleRow(s, Msg(M_3a_drawdrwh), y + 2 * h, &v.customDriverWheel, 3, t.driver,
                 CockpitValueChanged, nullptr);
    }
    y += 3 * h;
    ChoiceRow(s, Msg(M_3a_mirrmode), y, &v.customMirror, 4, t.modes4, CockpitValueChanged, nullptr,
              CHOICE_PLAIN);
    ChoiceRow(s, Msg(M_3a_clokmode), y + h, &v.customClocks, 4, t.modes4, CockpitValueChanged,
              nullptr, CHOICE_PLAIN);
    // This switch decides whether AccelerationAndLookRows, called just below, shows sliders or
    // "[off]" rows.
    ChoiceRow(s, Msg(M_3g_accelmov), y + 2 * h, &v.customAccelShift, 2, t.noYes,
              CockpitValueChanged, nullptr, CHOICE_PLAIN);
    y += 3 * h;
    AccelerationAndLookRows(s, y, h, true);
}

const char* ViewModeName(int mode)
{
    switch (mode) {
    case 0: return Msg(M_3g_cvsfollo);
    case 1: return Msg(M_3g_cvshelic);
    case 2: return Msg(M_3b_cvsexter);
    case 3: return Msg(M_3a_vw_incar);
    case 4: return Msg(M_3b_vw_custm);
    // Covers kUserView, and also a mode number without a name of its own.
    default: return Msg(M_3h_cvsuserv);
    }
}

Screen* ViewOptionsUpdate(Screen* self)
{
    auto* s = static_cast<ViewOptionsScreen*>(self);
    // The closing path: once open is cleared the settings are saved, and returning null tells the
    // caller that the screen is gone.
    if (!s->open) {
        if (CurrentRace && GameMode != GAME_MODE_REPLAY)
            SetCarTypeFlags();
        SaveSettingsNow();
        return nullptr;
    }
    // A child runs before the tab's own rows. While the screen is busy the update ends here and
    // adds no rows.
    ScreenRunChild(s);
    if (ScreenIsBusy(s))
        return s;
    ScreenTitle(Msg(M_3a_tit_view), 6, 0);
    const float h = CurrentRowLayout->rowHeight;
    float y = -0.75f;

    static const char* defaultView[2];
    defaultView[0] = Msg(M_3a_vw_incar);
    defaultView[1] = Msg(M_3b_vw_custm);
    ChoiceRow(s, Msg(M_3a_defdrvvw), y, &Cfg.driverPosView, 2, defaultView, DefaultViewChanged,
              nullptr, CHOICE_PLAIN);
    y += 1.5f * h;

    // The open editor overrides the view mode, so its camera's rows show although ViewMode itself
    // is left unchanged.
    const int mode = EditorIsOpen() ? kUserView : ViewMode;
    // The message serves as the printf format, so a translation may take no more than the one
    // string passed, the view's name.
    int n = std::snprintf(s->title, sizeof s->title, Msg(M_3b_set_vw_x), ViewModeName(mode));
    // snprintf returns the full length even when it cut the text, and a negative number on
    // failure. The car code is appended only if the title fitted: a title of 20 characters leaves
    // 76 of the 96 bytes.
    if ((mode == 3 || mode == 4) && HaveCockpitViewCar() && n > 0 && n < int(sizeof s->title))
        std::snprintf(s->title + n, sizeof s->title - size_t(n), " (%s)", CockpitViews.carCode);
    Heading(s->title, y);
    y += h;

    // The buttons point at the texts until the interface draws them after this update.
    static ViewTexts t;
    t = FillViewTexts();
    switch (mode) {
    case 0: FollowRows(s, y, h, t); break;
    case 3: InCarRows(s, y, h, t); break;
    case 4: CustomRows(s, y, h, t); break;
    default: OutsideRows(s, y, h, mode, t); break;
    }
    return s;
}

}  // namespace

void ViewOptsChanged()
{
    ViewMode = Cfg.driverPosView ? 4 : 3;
    ApplyViewLayout();
}

Screen* ViewOptionsNew(Screen* parent)
{
    // The reset must come before ScreenInit, whose settings it would otherwise wipe out.
    viewScreen = ViewOptionsScreen();
    ScreenInit(&viewScreen, parent, ViewOptionsUpdate, ScreenDefaultKeys, ScreenDefaultMouse,
               nullptr, 1);
    // In a race the current view and its car are left alone. From the menus the tab shows the
    // default driver view with the profile's selected car, and a name with no car code leaves the
    // cockpit views' car as it was.
    if (!RaceScreen) {
        ViewOptsChanged();
        if (const char* code = CarCodeByName(Cfg.selectedCar))
            SetCockpitViewCar(code);
    }
    std::snprintf(viewScreen.noCarText, sizeof viewScreen.noCarText, "[%s]", Msg(M_3a_nocarsel));
    SetActiveScreen(&viewScreen);
    return &viewScreen;
}
