// The Controls tab: control type, steering and pedal options, bindings captured by pressing
// the key, button or axis, calibration of the axes and the live input display.
#include "screens/optcontrols.h"

#include <cstdio>

#include "core/messages.h"
#include "core/profile.h"
#include "core/settings.h"
#include "input/controls.h"
#include "input/forcefeedback.h"
#include "net/bundle.h"
#include "net/connrecord.h"
#include "net/packets.h"
#include "net/sessionutil.h"
#include "net/setupsession.h"
#include "platform/window/window.h"
#include "race/ainames.h"
#include "race/joinrecord.h"
#include "race/racerecord.h"
#include "racescreen/replaycontrol.h"
#include "screens/menusettings.h"
#include "screens/optiontabs.h"
#include "sound/sound.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/language.h"
#include "ui/rows.h"
#include "ui/uisettings.h"

// The tab's one record. ControlsOptionsNew resets and reuses it instead of allocating, so its
// contents last until the tab is opened again.
ControlsOptionsScreen ControlsOptions;

namespace {

constexpr int kJoinPacketBytes = 68;  // type, three zero bytes, the 64-byte join record
constexpr int kKeyFunctions = 29;     // functions with a key of their own; the rest send texts
constexpr int kFkeyFirstSlot = 8;     // FkeyMessages: F1..F8, then Ctrl+F1.., then Alt+F1..
constexpr float kQuarterTurn = 0.7853982f;  // the dial's full scale, 45 degrees
// The setting rows and the reserved-key column both start here. Between this and kPageY there is
// room for (0.75 - 0.15) / 0.05 = 12 setting rows; the wheel type uses at most nine.
constexpr float kRowsTop = -0.75f;
// The page buttons fill -0.15 to -0.10 and the list headings -0.10 to -0.05, where the list
// begins; moving one of these constants means moving the others.
constexpr float kPageY = -0.15f;
constexpr float kListTop = -0.05f;
constexpr float kRow = 0.05f;
constexpr float kDialBottom = 1.0f;
constexpr float kPedalBottom = 0.83f;

// Indexed by control function, so the order must follow the CONTROL_ numbers. Functions from
// kKeyFunctions up are named by FkeyLabels instead.
const MessageId kFunctionNames[kKeyFunctions] = {
    M_3a_kasteerl, M_3a_kasteerr, M_3e_kasteerl, M_3e_kasteerr, M_3a_kaaccelk, M_3a_kabrakek,
    M_3a_kashiftu, M_3a_kashiftd, M_3a_kaclutch, M_3a_kahandbr, M_3a_kaleftvw, M_3a_karghtvw,
    M_3a_karearvw, M_3a_kahornkk, M_3a_kaflashk, M_3a_karesetk, M_3g_kapitspd, M_3h_katcdisa,
    M_3h_kaigniti, M_3a_kazoom_i, M_3a_kazoom_o, M_3a_karevers, M_3a_kafirstk, M_3a_kasecond,
    M_3a_kathirdk, M_3a_kafourth, M_3a_kafifthk, M_3a_kasixthk, M_3a_kasevent};

// Indexed by axis function, in the order of the AXIS_ numbers that AxisBindings uses too.
const MessageId kAxisNames[AXIS_FUNCTIONS] = {
    M_3a_aasteera, M_3a_aacombin, M_3a_aathrott, M_3a_aabrakea, M_3a_aalookhe, M_3a_aalookpi,
    M_3a_aalookro, M_3a_aaclutch, M_3a_aahandbr, M_3g_aashiftx, M_3g_aashifty};

// Indexed by an axis record's slotId.
const MessageId kAxisSlotNames[AXIS_SLOTS] = {M_3d_aa_xaxis, M_3d_aa_yaxis, M_3d_aa_zaxis,
                                              M_3d_aarxaxis, M_3d_aaryaxis, M_3d_aarzaxis,
                                              M_3d_aaslidr1, M_3d_aaslidr2};

// Indexed by page number. The CTRL and ALT entries are formats with a key number, which
// PageButtons replaces with short labels.
const MessageId kPageNames[CONTROLS_PAGES] = {M_3a_msbutt_1, M_3a_mdbutt_2, M_3a_kactrlfx,
                                              M_3a_kaaltefx, M_3a_mdaxesff, M_3a_mdshiftr};

// Keys the race keeps for itself; a key capture shows what the key does instead. ESC only
// cancels.
struct ReservedKey {
    int code;
    int text;  // MessageId, -1 none
};
// CheckKeyCapture searches this table before it asks KeyAllowed, which would accept the digits and
// letters listed here.
const ReservedKey kReservedKeys[] = {
    {'1', M_3a_rswtch_r},       {'2', M_3a_rssave_r},        {'4', M_3h_showline},
    {KEY_COMMA, M_3a_rsless_f}, {KEY_PERIOD, M_3a_rsmore_f}, {KEY_TAB, M_3a_rstab_ne},
    {KEY_ESCAPE, -1},           {'T', M_3a_rstalk_t},        {'P', M_3a_rspausep},
    {'H', M_3a_rshistor},       {'V', M_3a_rsview_v},        {'F', M_3a_rsforces},
    {'N', M_3a_rsnamesn},
};

// The column along the right edge: the reserved keys and, after "SHIFT +", the Shift keys.
const MessageId kReservedList[] = {
    M_3a_reskeysh, M_3a_rswtch_r, M_3a_rssave_r, M_3h_showline, M_3a_rsless_f, M_3a_rsmore_f,
    M_3a_rstab_ne, M_3a_rshome_o, M_3a_rstalk_t, M_3a_rspausep, M_3a_rshistor, M_3a_rsview_v,
    M_3a_rsforces, M_3a_rsnamesn, M_3a_shftplus, M_3a_shchhorn, M_3g_shshiftt, M_3a_shrescon,
    M_3a_shressnd, M_3a_shsoundo, M_3a_shmirmod, M_3g_shhidetx, M_3a_shuservw, M_3a_shskiptn,
    M_3h_shshowmo, M_3b_shdriver, M_3b_shslowrp, M_3b_shfastrp, M_3a_shwindow};

// Unchecked cast: valid only for this tab's own record.
ControlsOptionsScreen& Rec(Screen* self)
{
    return *static_cast<ControlsOptionsScreen*>(self);
}

// Type 1 is wheel or joystick; any other value counts as mouse and keyboard.
bool WheelType()
{
    return Cfg.controlType == 1;
}

// Reduces the state to 0 or 1 so that it can be compared with a snapshot. Without a keyHeld hook
// every key reads as up.
int KeyStateNow(int code)
{
    return InputHooks.keyHeld && InputHooks.keyHeld(code) ? 1 : 0;
}

// Keys a function may take: mouse buttons and wheel, space, digits, letters, arrows and page
// keys. Other keys would clash with typing and the program's own keys.
bool KeyAllowed(int code)
{
    return (code >= 0 && code <= 5) || code == KEYCODE_SPACE || (code >= '0' && code <= '9') ||
           (code >= 'A' && code <= 'Z') || (code >= KEYCODE_UP && code < KEYCODE_COUNT);
}

// Function 29 reads FkeyLabels[0], the first CTRL label, and function 41 reads FkeyLabels[12], the
// first ALT label. FillFkeyLabels must have run before this is called for such a function.
const char* FunctionName(ControlsOptionsScreen& s, int function)
{
    if (function < kKeyFunctions)
        return Msg(kFunctionNames[function]);
    return s.FkeyLabels[function - kKeyFunctions];
}

// Sets the flag that makes AnnounceChanges send the join record when the tab closes.
void MarkChanged(ControlsOptionsScreen& s)
{
    s.ControlsChanged = 1;
    ShowNotRecording();
}

int MarkChangedRow(Screen* owner, intptr_t, intptr_t)
{
    MarkChanged(Rec(owner));
    return 0;
}

// With throttle and brake on axes their buttons would fight the pedals.
int PedalRowChanged(Screen*, intptr_t, intptr_t)
{
    // The clutch and handbrake rows call this as well, but the pedal mode alone decides. With the
    // pedals on buttons the bindings stay.
    if (PedalAxesMode == PEDALS_COMBINED || PedalAxesMode == PEDALS_SEPARATE) {
        AssignButton(CONTROL_THROTTLE, -1);
        AssignButton(CONTROL_BRAKE, -1);
    }
    return 0;
}

// Returns to the first page, which both control types have; the page open now may exist for the
// wheel alone.
int ChooseControlType(Screen* owner, intptr_t, intptr_t type)
{
    ControlsOptionsScreen& s = Rec(owner);
    Cfg.controlType = int(type);
    MarkChanged(s);
    s.Page = CONTROLS_PAGE_BUTTONS_1;
    s.AxisCapture = -1;
    return 0;
}

// Drops a half-finished axis choice, since its prompt and axis list belong to the page being left.
// Key and button captures need no reset here, because ControlsMouse passes no clicks on while one
// runs.
int ChoosePage(Screen* owner, intptr_t, intptr_t page)
{
    ControlsOptionsScreen& s = Rec(owner);
    s.Page = int(page);
    s.AxisCapture = -1;
    return 0;
}

int KeyCaptureButton(Screen* owner, intptr_t, intptr_t function)
{
    ControlsStartKeyCapture(Rec(owner), int(function));
    return 0;
}

int ButtonCaptureButton(Screen* owner, intptr_t, intptr_t function)
{
    ControlsStartButtonCapture(Rec(owner), int(function));
    return 0;
}

// Unlike the key and button captures this takes no snapshot: the choice is made by clicking an
// axis row, which calls AxisChosen.
int AxisCaptureButton(Screen* owner, intptr_t, intptr_t function)
{
    Rec(owner).AxisCapture = int(function);
    PlayUiSample(2);
    return 0;
}

// The value is an index into the axis records or one of the two mouse axis constants. Without a
// function waiting for an axis the click does nothing.
int AxisChosen(Screen* owner, intptr_t, intptr_t axis)
{
    ControlsOptionsScreen& s = Rec(owner);
    if (s.AxisCapture < 0)
        return 0;
    AssignAxis(s.AxisCapture, int(axis));
    s.AxisCapture = -1;
    return 0;
}

int InvertToggle(Screen*, intptr_t, intptr_t function)
{
    if (function >= 0 && function < AXIS_FUNCTIONS)
        SetAxisInvert(int(function), AxisBindings[function].invert ? 0 : 1);
    return 0;
}

// Saves nothing itself; the calibration is written when the tab closes, except on a first start.
int Recalibrate(Screen*, intptr_t, intptr_t)
{
    AxesCalibrated = 0;
    ResetAxes(1);
    return 0;
}

// Serves both the lock and the unlock button: the value is the new state, 1 or 0, and it is saved
// at once.
int LockCalibration(Screen*, intptr_t, intptr_t locked)
{
    AxesCalibrated = int(locked);
    SaveCalibration();
    return 0;
}

// Cuts the longer side of the axis range to the shorter, so the current position is centre.
int CentreAxis(Screen*, intptr_t, intptr_t index)
{
    if (index < 0 || index >= AxisRecordCount)
        return 0;
    AxisRecord& r = AxisRecords[index];
    // With min -1000, max 1000 and value 200, below is 1200 and above 800, so half is 800 and the
    // range becomes -600..1000 with 200 in its middle.
    const int below = r.value - r.min, above = r.max - r.value;
    const int half = below < above ? below : above;
    r.min = int16_t(r.value - half);
    r.max = int16_t(r.value + half);
    return 0;
}

// value: 0 mouse X down, 1 mouse X up, 2 mouse Y down, 3 mouse Y up. Right button steps by 1.
int MouseFactorStep(Screen*, intptr_t code, intptr_t value)
{
    // Values below 2 pick the X factor, and the lowest bit gives the direction: 3 raises Y.
    // AxesPanel builds the values as m * 2 and m * 2 + 1, so both places must agree.
    float& factor = value < 2 ? MouseSensitivityX : MouseSensitivityY;
    const float step = (code & 3) == 2 ? 1.0f : 0.1f;
    factor += value & 1 ? step : -step;
    // Clamped after the step: from 1.5, a step of 1 down gives 0.5, which becomes 1.0.
    factor = factor < 1.0f ? 1.0f : factor > 20.0f ? 20.0f : factor;
    return 0;
}

// ---- Capture checks, once per frame ----

void CheckKeyCapture(ControlsOptionsScreen& s)
{
    // Looks for a key whose state differs from the snapshot, so one held since the capture began
    // does not count while it stays down. Codes are tried in rising order and the first usable one
    // ends the capture.
    for (int code = 0; code < KEYCODE_COUNT; code++) {
        const uint8_t now = uint8_t(KeyStateNow(code));
        if (now == s.KeySnapshot[code])
            continue;
        for (const ReservedKey& r : kReservedKeys) {
            if (r.code != code)
                continue;
            // ESC has no text, so it ends the capture without a message.
            if (r.text >= 0)
                ShowDialogMessage(&s, Msg(MessageId(r.text)));
            // A reserved key ends the capture too, and the function keeps its old binding.
            s.KeyCapture = -1;
            return;
        }
        if (KeyAllowed(code)) {
            AssignKey(s.KeyCapture, code);
            s.KeyCapture = -1;
            return;
        }
        // An ignored key (a Shift held down, say) must not hide the key pressed with it.
        s.KeySnapshot[code] = now;
    }
}

void CheckButtonCapture(ControlsOptionsScreen& s)
{
    // The reported number of bytes is capped at the array size, as it bounds the loop over both
    // arrays.
    const int used = ButtonBytesUsed < BUTTON_BYTES ? ButtonBytesUsed : BUTTON_BYTES;
    for (int i = 0; i < used; i++) {
        if (ButtonBytes[i] == s.ButtonSnapshot[i])
            continue;
        // The byte's index is the button number that gets bound.
        AssignButton(s.ButtonCapture, i);
        // A button still held must not count as a new press of a message key.
        ResetMessageKeyStates(0x80);
        s.ButtonCapture = -1;
        return;
    }
}

// ---- Input display ----

void DrawDial(ControlsOptionsScreen& s)
{
    // From 1 at full left to -1 at full right. The axis value has the opposite sign and is
    // negated.
    float u;
    if (WheelType()) {
        u = -AxisFunctionCentred(AXIS_STEER);
    } else {
        const float half = float(ScreenWidth) * 0.5f;
        // With a width of 1000 and the mouse at 250, half is 500 and u is 0.5. A width of 0 gives
        // a centred dial instead of a division by zero.
        u = half > 0.0f ? (half - float(MousePixelX)) / half : 0.0f;
        // Blends a straight line with a cubic curve: for u = 0.5 and g = 0.5 the result is 0.0625
        // + 0.25 = 0.3125. The ends stay at 1 and -1 whatever g is, since the two shares add up to
        // 1.
        const float g = Cfg.mouseNonLinear;
        if (g != 0.0f)
            u = u * u * u * g + u * (1.0f - g);
    }
    // Both hands get the same angle: u = 0.5 gives about 0.39 radians, or 22.5 degrees.
    s.Dial.input = s.Dial.second = u * kQuarterTurn;
    s.Dial.lock = kQuarterTurn;
    // Left out during a capture; the key and button prompt appears near the bottom of the page.
    if (s.KeyCapture < 0 && s.ButtonCapture < 0 && s.AxisCapture < 0)
        DrawSteeringDial(s.Dial, kDialBottom);
}

void DrawPedals(const ControlsOptionsScreen& s)
{
    // Starts from the current control values, which stand when the pedals are on buttons; the axis
    // modes below replace them with direct axis readings.
    float throttle = ControlValues.throttle, brake = ControlValues.brake;
    if (PedalAxesMode == PEDALS_COMBINED) {
        // One axis carries both pedals, the negative half being throttle: c = -0.4 shows throttle
        // 0.4 and brake 0.
        const float c = AxisFunctionCentred(AXIS_COMBINED);
        throttle = c < 0.0f ? -c : 0.0f;
        brake = c < 0.0f ? 0.0f : c;
    } else if (PedalAxesMode == PEDALS_SEPARATE) {
        throttle = AxisFunctionUnit(AXIS_THROTTLE);
        brake = AxisFunctionUnit(AXIS_BRAKE);
    }
    // Mode 0 means an axis, for the clutch and the handbrake alike; otherwise the current control
    // value is shown.
    const float clutch = ClutchMode == 0 ? AxisFunctionUnit(AXIS_CLUTCH) : ControlValues.clutch;
    const float handbrake =
        HandbrakeMode == 0 ? AxisFunctionUnit(AXIS_HANDBRAKE) : ControlValues.handbrake;
    DrawPedalBars(handbrake, clutch, brake, throttle, 1.0f, kPedalBottom,
                  s.FirstStartMode ? 0.75f : 1.0f);
}

// ---- Parts of the page ----

void AddText(float x1, float y, float x2, const char* text, const UiColour* colour, int type)
{
    // Plain text one row high, without owner or handler. Only the address is passed, so callers
    // use messages, literals or the screen's own buffers rather than local arrays.
    AddButton(nullptr, x1, y, x2, y + kRow, 0, PtrWord(text), 0, 0, type, colour, nullptr);
}

void ControllerLines(ControlsOptionsScreen& s)
{
    const RowLayout& l = *CurrentRowLayout;
    const float x1 = l.helpX1, x2 = 0.95f, y = -0.9f;
    if (ControllerDeviceCount <= 0) {
        AddText(x1, y, x2, Msg(M_3g_no_con_d), &UiTextUnselected, BT_LABEL);
    } else if (ControllerDeviceCount == 1) {
        // The device name goes through %s because it comes from outside and may itself hold a
        // percent sign.
        std::snprintf(s.ControllerLine, sizeof s.ControllerLine, "%s", ControllerDevices[0].name);
        AddButtonLatin(nullptr, x1, y, x2, y + kRow, 0, PtrWord(s.ControllerLine), 0, 0, BT_LABEL,
                       &UiTextUnselected, nullptr);
        AddText(x1, y + kRow, x2, ControllerKindName(ControllerDevices[0].kind), &UiTextUnselected,
                BT_LABEL);
    } else {
        // The count is passed as a double, so every translation must print it with a
        // floating-point conversion; %d would not match the argument.
        std::snprintf(s.ControllerLine, sizeof s.ControllerLine, Msg(M_3g_xx_con_d),
                      double(ControllerDeviceCount));
        AddText(x1, y, x2, s.ControllerLine, &UiTextUnselected, BT_LABEL);
    }
}

void SettingRows(ControlsOptionsScreen& s)
{
    // Static because the rows receive the arrays' addresses; refilled on each call so the texts
    // follow the language.
    static const char* kOffOn[2];
    static const char* kGearModes[3];
    kOffOn[0] = Msg(M_3a_smlnobrk);
    kOffOn[1] = Msg(M_3a_smlysbrk);
    kGearModes[0] = Msg(M_3a_shftauto);
    kGearModes[1] = Msg(M_3a_shftsequ);
    kGearModes[2] = Msg(M_3a_shftshft);
    // These three lists are runs of neighbouring messages: three pedal modes, two input modes,
    // three steering modes. Inserting a message into a run would put wrong names on the choices.
    const char* const* pedalModes = &MessageSlots[M_3a_dc_combi];
    const char* const* inputModes = &MessageSlots[M_3a_axb_axis];
    const char* const* steerModes = &MessageSlots[M_3e_kbt_mous];

    float y = kRowsTop;
    // Hands out the current row position and moves on. Call it once for each row actually shown,
    // so that rows left out leave no gap.
    auto next = [&y] {
        const float at = y;
        y += kRow;
        return at;
    };
    if (WheelType()) {
        SliderRow(&s, Msg(M_3g_whe_turn), next(), &WheelTurn, 90.0f, 900.0f, nullptr);
        SliderRow(&s, Msg(M_3g_whe_comp), next(), &Cfg.turnCompensation, 0.0f, 1.0f, nullptr);
        SliderRow(&s, Msg(M_3a_force_st), next(), &Cfg.ffStrength, 0.0f, 200.0f, nullptr);
        CycleRow(&s, Msg(M_3a_thrbrkax), next(), &PedalAxesMode, 3, pedalModes, PedalRowChanged,
                 nullptr);
        CycleRowByte(&s, Msg(M_3a_shifttyp), next(), &Player.gearShiftMode, 3, kGearModes,
                     MarkChangedRow, nullptr);
        CycleRow(&s, Msg(M_3a_clutchop), next(), &ClutchMode, 2, inputModes, PedalRowChanged,
                 nullptr);
        CycleRow(&s, Msg(M_3a_handbrko), next(), &HandbrakeMode, 2, inputModes, PedalRowChanged,
                 nullptr);
        // The button rate matters once at least one of the pedals, the clutch or the handbrake is
        // worked by a button.
        if (PedalAxesMode == PEDALS_BUTTONS || ClutchMode || HandbrakeMode)
            SliderRow(&s, Msg(M_3a_btnratev), next(), &Cfg.thrBrkRate, 2.0f, 10.0f, nullptr);
        SliderRow(&s, Msg(M_3a_crrdcval), next(), &Cfg.combinedNonLinear, 0.0f, 1.0f, nullptr);
        return;
    }
    CycleRow(&s, Msg(M_3a_kbsteero), next(), &Cfg.steerKb, 3, steerModes, MarkChangedRow, nullptr);
    CycleRowByte(&s, Msg(M_3a_autogear), next(), &Player.autoGearShift, 2, kOffOn, MarkChangedRow,
                 nullptr);
    // Mode 0 steers by mouse and shows just the mouse curve. Modes 1 and 2 show the four keyboard
    // values, and 2 adds the limit multiplier.
    if (Cfg.steerKb) {
        SliderRow(&s, Msg(M_3a_strratev), next(), &Cfg.kbSteerRate, 0.0f, 1.0f, nullptr);
        SliderRow(&s, Msg(M_3e_retratev), next(), &Cfg.kbReturnRate, 0.0f, 1.0f, nullptr);
        SliderRow(&s, Msg(M_3e_strfastv), next(), &Cfg.kbFastMul, 1.0f, 3.0f, nullptr);
        SliderRow(&s, Msg(M_3e_strslowv), next(), &Cfg.kbSlowMul, 0.0f, 1.0f, nullptr);
        if (Cfg.steerKb == 2)
            SliderRow(&s, Msg(M_3a_lmtmultv), next(), &Cfg.kbLimitMul, 0.4f, 1.2f, nullptr);
    } else {
        SliderRow(&s, Msg(M_3a_prdtimev), next(), &Cfg.mouseNonLinear, 0.0f, 1.0f, nullptr);
    }
    SliderRow(&s, Msg(M_3a_btnratev), next(), &Cfg.thrBrkRate, 2.0f, 10.0f, nullptr);
}

void PageButtons(ControlsOptionsScreen& s)
{
    // The shown pages are counted first because the width depends on them: 1.22 is divided among
    // them, so two pages get 0.61 each and five get 0.244.
    int shown = 0;
    for (int p = 0; p < CONTROLS_PAGES; p++)
        shown += ControlsPageShown(p) ? 1 : 0;
    const float left = -0.67f, width = (0.55f - left) / float(shown > 0 ? shown : 1);
    int k = 0;
    for (int p = 0; p < CONTROLS_PAGES; p++) {
        if (!ControlsPageShown(p))
            continue;
        // The CTRL and ALT pages are named by their label without the key number.
        const char* text = Msg(kPageNames[p]);
        if (p == CONTROLS_PAGE_CTRL)
            text = "CTRL +";
        else if (p == CONTROLS_PAGE_ALT)
            text = "ALT +";
        // k counts the shown pages, not p, so a hidden page leaves no gap.
        const float x1 = left + width * float(k++);
        AddButton(&s, x1, kPageY, x1 + width, kPageY + kRow, p, PtrWord(text), 0, 0, BT_PUSH_VALUE,
                  p == s.Page ? &UiTextSelected : &UiTextUnselected, ChoosePage);
    }
}

// Gives the page's functions as an inclusive range. This relies on the functions of one page
// having consecutive numbers.
void PageFunctions(const ControlsOptionsScreen& s, int& first, int& last)
{
    switch (s.Page) {
    case CONTROLS_PAGE_BUTTONS_1:
        // The two steering keys are listed only when the keyboard steers; otherwise the list
        // starts at the throttle.
        first = !WheelType() && Cfg.steerKb ? CONTROL_STEER_LEFT : CONTROL_THROTTLE;
        last = CONTROL_RIGHT_VIEW;
        return;
    case CONTROLS_PAGE_BUTTONS_2: first = CONTROL_REAR_VIEW, last = CONTROL_ZOOM_OUT; return;
    case CONTROLS_PAGE_CTRL: first = CONTROL_CTRL_F1, last = CONTROL_ALT_F1 - 1; return;
    case CONTROLS_PAGE_ALT: first = CONTROL_ALT_F1, last = CONTROL_FUNCTIONS - 1; return;
    // Reverse and the gears up to the seventh, GEAR_1 + 6.
    case CONTROLS_PAGE_SHIFTER: first = CONTROL_REVERSE, last = CONTROL_GEAR_1 + 6; return;
    // A range with last below first makes the caller's loop run zero times.
    default: first = 0, last = -1; return;
    }
}

void PressedButtonsPanel(ControlsOptionsScreen& s)
{
    const int used = ButtonBytesUsed < BUTTON_BYTES ? ButtonBytesUsed : BUTTON_BYTES;
    int shown = 0;
    // Stops after eight pressed buttons. Rows are placed by shown and not by i, so the pressed
    // ones stand together at the top.
    for (int i = 0; i < used && shown < 8; i++) {
        if (!ButtonBytes[i])
            continue;
        const float y = kListTop + kRow * float(shown);
        std::snprintf(s.PressedNumbers[shown], sizeof s.PressedNumbers[shown], "%d", i);
        AddButton(nullptr, 0.25f, y, 0.33f, y + kRow, 0, PtrWord(s.PressedNumbers[shown]), 0, 0,
                  BT_BOXED_CENTRE, &UiBigText, nullptr);
        for (int f = 0; f < CONTROL_FUNCTIONS; f++)
            if (KeyBindings[f].button == i)
                AddText(0.35f, y, 0.6f, FunctionName(s, f), &UiTextUnselected, BT_LABEL);
        shown++;
    }
}

// Draws one row per function of the page: its key or message text, its name and, for a wheel, its
// button. The reserved keys follow at the right edge.
void BindingList(ControlsOptionsScreen& s)
{
    const bool wheel = WheelType();
    AddText(-0.65f, kListTop - kRow, -0.47f, Msg(M_3a_heyb_hdr), &UiTitleGrey, BT_LABEL);
    if (wheel)
        AddText(-0.05f, kListTop - kRow, 0.2f, Msg(M_3a_whbt_hdr), &UiTitleGrey, BT_LABEL);
    int first = 0, last = -1;
    PageFunctions(s, first, last);
    for (int f = first; f <= last; f++) {
        const float y = kListTop + kRow * float(f - first);
        // The name lights up while its control is pressed, so a binding can be tried out right
        // here.
        const UiColour* nameColour = IsControlPressed(f, 1) ? &UiTextSelected : &UiTextUnselected;
        if (f < kKeyFunctions) {
            // The name goes into a buffer of its own for each function, because the rows of one
            // frame hold different addresses.
            KeyCodeName(KeyBindings[f].key, s.KeyNames[f]);
            AddButtonLatin(&s, -0.65f, y, -0.47f, y + kRow, f, PtrWord(s.KeyNames[f]), 0, 0,
                           BT_PUSH_VALUE, s.KeyCapture == f ? &UiTextSelected : &UiBigText,
                           KeyCaptureButton);
            AddText(-0.45f, y, -0.07f, FunctionName(s, f), nameColour, BT_LABEL);
        } else {
            AddText(-0.65f, y, -0.47f, FunctionName(s, f), nameColour, BT_LABEL);
            // Skips the plain F key slots: function 29 uses slot 8, function 41 slot 20.
            char* text = FkeyMessages[kFkeyFirstSlot + f - kKeyFunctions];
            // The length limit of FKEY_BYTES - 1 leaves room for the terminating zero.
            AddButtonLatin(&s, -0.45f, y, -0.07f, y + kRow, PtrWord(text), PtrWord(text),
                           FKEY_BYTES - 1, PtrWord(FunctionName(s, f)), BT_ENTRY, &UiTextString,
                           nullptr);
        }
        if (!wheel)
            continue;
        const int button = KeyBindings[f].button;
        // A negative button number means that none is bound.
        if (button >= 0)
            std::snprintf(s.ButtonNames[f], sizeof s.ButtonNames[f], Msg(M_3a_butt_num), button);
        else
            std::snprintf(s.ButtonNames[f], sizeof s.ButtonNames[f], "%s", Msg(M_3a_oht_none));
        AddButton(&s, -0.05f, y, 0.2f, y + kRow, f, PtrWord(s.ButtonNames[f]), 0, 0, BT_PUSH_VALUE,
                  s.ButtonCapture == f ? &UiTextSelected : &UiBigText, ButtonCaptureButton);
    }
    // Relies on the page order: the two button pages, CTRL and ALT come first, so the shifter page
    // gets no panel.
    if (wheel && s.Page <= CONTROLS_PAGE_ALT)
        PressedButtonsPanel(s);
    // Taken from the array, so a new entry needs no change here. The present 29 lines of 0.05
    // reach from -0.75 down to 0.70.
    const int lines = int(sizeof kReservedList / sizeof kReservedList[0]);
    for (int i = 0; i < lines; i++) {
        const float y = kRowsTop + kRow * float(i);
        // Entry 0 is the column's heading and is drawn in the title colour.
        AddText(0.3f, y, 0.95f, Msg(kReservedList[i]), i == 0 ? &UiTitleGrey : &UiTextUnselected,
                BT_LABEL_RIGHT);
    }
}

// Hides the functions the current modes do not use: the combined axis and the throttle and brake
// pair exclude each other, and with the pedals on buttons neither appears.
bool AxisFunctionShown(int function)
{
    switch (function) {
    case AXIS_COMBINED: return PedalAxesMode == PEDALS_COMBINED;
    case AXIS_THROTTLE:
    case AXIS_BRAKE: return PedalAxesMode == PEDALS_SEPARATE;
    case AXIS_SHIFT_X:
    case AXIS_SHIFT_Y: return Player.gearShiftMode == 3;
    default: return true;
    }
}

void AxisText(char* out, int size, int axis)
{
    // The mouse constants are tested before the sign, so they come out neither as a numbered axis
    // nor as none.
    if (axis == AXIS_MOUSE_X)
        std::snprintf(out, size_t(size), "%s", Msg(M_3d_aamousex));
    else if (axis == AXIS_MOUSE_Y)
        std::snprintf(out, size_t(size), "%s", Msg(M_3d_aamousey));
    else if (axis >= 0)
        std::snprintf(out, size_t(size), Msg(M_3a_axis_num), axis);
    else
        std::snprintf(out, size_t(size), "%s", Msg(M_3a_smalnone));
}

// Works in two steps that share AxisCapture: a click on a function at the left stores it there,
// then a click on an axis at the right assigns that axis and sets it back to -1.
void AxesPanel(ControlsOptionsScreen& s)
{
    const bool capturing = s.AxisCapture >= 0;
    // The prompt is formatted only while a function waits, since kAxisNames must not be indexed
    // with -1.
    if (capturing)
        std::snprintf(s.Prompt, sizeof s.Prompt, Msg(M_3a_selaxfrx),
                      Msg(kAxisNames[s.AxisCapture]));
    AddText(-0.65f, kListTop - kRow, 0.45f, capturing ? s.Prompt : Msg(M_3a_selfunca),
            capturing ? &UiTextSelected : &UiTitleGrey, BT_LABEL);

    // Left: the axis functions.
    float y = kListTop;
    // The function buttons have an owner only while nothing is being captured; further down
    // axisOwner is the reverse, so the two steps are not open together.
    Screen* functionOwner = capturing ? nullptr : &s;
    for (int f = 0; f < AXIS_FUNCTIONS; f++) {
        if (!AxisFunctionShown(f))
            continue;
        AddButton(functionOwner, -0.45f, y, -0.15f, y + kRow, f, PtrWord(Msg(kAxisNames[f])), 0, 0,
                  BT_PUSH_VALUE, s.AxisCapture == f ? &UiTextSelected : &UiBigText,
                  AxisCaptureButton);
        AxisText(s.AxisTexts[f], sizeof s.AxisTexts[f], AxisBindings[f].axis);
        AddText(-0.13f, y, 0.05f, s.AxisTexts[f], &UiTextUnselected, BT_LABEL);
        AddButton(functionOwner, 0.07f, y, 0.25f, y + kRow, f,
                  PtrWord(Msg(AxisBindings[f].invert ? M_3a_invert_1 : M_3a_invert_0)), 0, 0,
                  BT_PUSH_VALUE, capturing ? &UiTextUnavailable : &UiTextUnselected, InvertToggle);
        y += kRow;
    }

    // Below: force feedback and dead zones.
    static const char* kDevices[7] = {"1", "2", "3", "4", "5", "6", "7"};
    const char* const* noYes = &MessageSlots[M_3a_small_no];
    // Limited to the seven names of kDevices, so the rows cannot index past that list.
    const int devices = ControllerDeviceCount < 7 ? ControllerDeviceCount : 7;
    y += kRow * 0.5f;
    CycleRow(&s, Msg(M_3a_frcfdbak), y, &ForceFeedbackOn, 2, noYes, nullptr, nullptr);
    y += kRow;
    // A choice of device makes sense from two controllers on. The stored value counts from 0 while
    // the names start at "1".
    if (devices >= 2 && ForceFeedbackOn) {
        CycleRow(&s, Msg(M_3a_ffdevice), y, &FfSteerDevice, devices, kDevices, nullptr, nullptr);
        y += kRow;
    }
    if (devices >= 2 && Player.gearShiftMode == 3) {
        CycleRow(&s, Msg(M_3g_ffshiftd), y, &FfShiftDevice, devices, kDevices, nullptr, nullptr);
        y += kRow;
    }
    CycleRow(&s, Msg(M_3a_removedz), y, &RemoveDeadZones, 2, noYes, nullptr, nullptr);

    // Right: calibration and the axes to choose from.
    constexpr float kX1 = 0.5f, kX2 = 0.8f;
    // The right column restarts at the top of the list, beside the functions.
    y = kListTop;
    AddButton(&s, kX1, y, kX2, y + kRow, 0, PtrWord(Msg(M_3h_rec_axes)), 0, 0, BT_PUSH_VALUE,
              &UiBigText, Recalibrate);
    y += kRow;
    const float mid = (kX1 + kX2) * 0.5f;
    AddButton(&s, kX1, y, mid, y + kRow, 1, PtrWord(Msg(M_3h_cal_lock)), 0, 0, BT_PUSH_VALUE,
              AxesCalibrated ? &UiTextSelected : &UiTextUnselected, LockCalibration);
    AddButton(&s, mid, y, kX2, y + kRow, 0, PtrWord("unlock"), 0, 0, BT_PUSH_VALUE,
              AxesCalibrated ? &UiTextUnselected : &UiTextSelected, LockCalibration);
    y += kRow;
    AddText(kX1, y, kX2, Msg(M_3a_availaxs), &UiTitleGrey, BT_LABEL);
    y += kRow;
    Screen* axisOwner = capturing ? &s : nullptr;
    const UiColour* axisColour = capturing ? &UiBigText : &UiTextUnavailable;
    const float factors[2] = {MouseSensitivityX, MouseSensitivityY};
    for (int m = 0; m < 2; m++) {
        AddButton(axisOwner, kX1, y, 0.65f, y + kRow, m == 0 ? AXIS_MOUSE_X : AXIS_MOUSE_Y,
                  PtrWord(Msg(m == 0 ? M_3d_aamousex : M_3d_aamousey)), 0, 0, BT_PUSH_VALUE,
                  axisColour, AxisChosen);
        // The two step buttons belong to the screen in both steps, so the factor can be changed
        // without choosing an axis first.
        AddButtonLatin(&s, 0.65f, y, 0.69f, y + kRow, m * 2, PtrWord("\x8B"), 0, 0, BT_PUSH,
                       &UiTextUnselected, MouseFactorStep);
        AddButtonLatin(&s, 0.69f, y, 0.73f, y + kRow, m * 2 + 1, PtrWord("\x9B"), 0, 0, BT_PUSH,
                       &UiTextUnselected, MouseFactorStep);
        std::snprintf(s.MouseFactorTexts[m], sizeof s.MouseFactorTexts[m], "\xD7 %.1f",
                      double(factors[m]));
        AddButtonLatin(nullptr, 0.73f, y, 0.95f, y + kRow, 0, PtrWord(s.MouseFactorTexts[m]), 0, 0,
                       BT_LABEL, &UiTextUnselected, nullptr);
        y += kRow;
    }
    // The axis rows share what is left above the bottom buttons.
    const int count = AxisRecordCount < AXIS_RECORDS ? AxisRecordCount : AXIS_RECORDS;
    // Five rows above leave y at 0.20, so room is 0.6 and up to 12 axes keep the full 0.05. With
    // 15 axes each row would shrink to 0.04.
    const float room = 0.8f - y;
    const float h = count > 0 && room / float(count) < kRow ? room / float(count) : kRow;
    for (int i = 0; i < count; i++) {
        const AxisRecord& r = AxisRecords[i];
        const float top = y + h * float(i);
        std::snprintf(s.AxisNumbers[i], sizeof s.AxisNumbers[i], "%d", i);
        AddText(0.42f, top, 0.5f, s.AxisNumbers[i], &UiTextUnselected, BT_LABEL);
        // An unknown slot number falls back to the first name, which keeps the index inside
        // kAxisSlotNames.
        const int slot = r.slotId >= 0 && r.slotId < AXIS_SLOTS ? r.slotId : 0;
        AddButton(axisOwner, kX1, top, 0.73f, top + h, i, PtrWord(Msg(kAxisSlotNames[slot])), 0, 0,
                  BT_PUSH_VALUE, axisColour, AxisChosen);
        AddButton(&s, 0.73f, top, kX2, top + h, i, PtrWord("C"), 0, 0, BT_PUSH_VALUE, &UiBigText,
                  CentreAxis);
        // Values -1000..1000 across the 0.2 wide bar.
        const float split = 0.8f + float(r.value + AXIS_RANGE) * 0.0001f;
        AddButton(nullptr, 0.8f, top + 0.01f, split, top + h - 0.01f, 0xFFC0C0C0, 0, 0, 0, BT_RECT,
                  nullptr, nullptr);
        AddButton(nullptr, split, top + 0.01f, 1.0f, top + h - 0.01f, 0xFF404040, 0, 0, 0, BT_RECT,
                  nullptr, nullptr);
    }
}

void CapturePrompt(ControlsOptionsScreen& s)
{
    // A key capture is looked at first, then a button capture; with neither running, function is
    // -1 and nothing is drawn.
    const bool key = s.KeyCapture >= 0;
    const int function = key ? s.KeyCapture : s.ButtonCapture;
    if (function < 0)
        return;
    // Uses the same Prompt buffer as the axis prompt in AxesPanel, so the two must not be needed
    // in one frame.
    std::snprintf(s.Prompt, sizeof s.Prompt, Msg(M_3a_prsxforx),
                  Msg(key ? M_3a_smallkey : M_3a_smallbut), FunctionName(s, function));
    AddButton(nullptr, -0.65f, 0.85f, 0.65f, 0.95f, 0, PtrWord(s.Prompt), 0, 0, BT_PUSH,
              &UiTextSelected, nullptr);
}

void FillFkeyLabels(ControlsOptionsScreen& s)
{
    // Entries 0..11 are the CTRL labels and 12..23 the ALT labels, each numbered from 1: entry 13
    // is ALT with key 2.
    for (int i = 0; i < 24; i++)
        std::snprintf(s.FkeyLabels[i], sizeof s.FkeyLabels[i],
                      Msg(i < 12 ? M_3a_kactrlfx : M_3a_kaaltefx), i % 12 + 1);
}

// The local player's join record goes to every machine so they see the new control options.
// false while it must wait (a guest is connecting, or the packet store is too full).
bool AnnounceChanges(ControlsOptionsScreen& s)
{
    // True means nothing is left to send, so with no race or no change the tab can close at once.
    if (!CurrentRace || !s.ControlsChanged)
        return true;
    const PlayerSlot* local = nullptr;
    // Ends at the first local human; a race without one has nobody to announce.
    for (int i = 0; i < CurrentRace->PlayerCount && i < MAX_PLAYERS && !local; i++)
        if (CurrentRace->Slots[i].Join.Type == PLAYER_LOCAL_HUMAN)
            local = &CurrentRace->Slots[i];
    if (!local)
        return true;
    if (GuestConnecting)
        return false;
    // The index is checked before it is used, as there may be no local connection.
    const bool leaving =
        LocalConnIndex >= 0 && LocalConnIndex < MAX_CONNS && Conns[LocalConnIndex].Leaving;
    // The wait for space applies only while the session runs and this machine is staying in it.
    if (!SessionEnded && !leaving && StoreWouldOverflow(kJoinPacketBytes))
        return false;
    JoinSettings settings;
    // Without the hook the settings keep their initial values.
    if (SetupPacketHooks.LocalJoinSettings)
        SetupPacketHooks.LocalJoinSettings(settings);
    PlayerJoin join;
    LocalJoinRecord(join, settings);
    // Set after LocalJoinRecord has filled the record, so the player keeps the id already held in
    // the race.
    join.PlayerId = local->Join.PlayerId;
    uint8_t packet[kJoinPacketBytes];
    BuildNewPlayerPacket(join, packet);
    QueueGamePacket(packet, kJoinPacketBytes);
    SendGameBundle(1);
    // Cleared only once the packet is queued. The early false returns leave it set, and the next
    // update tries again.
    s.ControlsChanged = 0;
    return true;
}

}  // namespace

// Decides both which page buttons are drawn and whether the current page may stay open. A new page
// needs a case here, or it stays hidden.
bool ControlsPageShown(int page)
{
    switch (page) {
    case CONTROLS_PAGE_BUTTONS_1:
    case CONTROLS_PAGE_BUTTONS_2: return true;
    case CONTROLS_PAGE_CTRL:
    case CONTROLS_PAGE_ALT:
    case CONTROLS_PAGE_AXES: return WheelType();
    case CONTROLS_PAGE_SHIFTER: return WheelType() && Player.gearShiftMode >= 2;
    default: return false;
    }
}

void ControlsStartKeyCapture(ControlsOptionsScreen& s, int function)
{
    // Functions from kKeyFunctions up have no key to capture, so they are refused here.
    if (function < 0 || function >= kKeyFunctions)
        return;
    // Taken before the capture starts, so CheckKeyCapture has a state to compare against and does
    // not take keys already held.
    for (int code = 0; code < KEYCODE_COUNT; code++)
        s.KeySnapshot[code] = uint8_t(KeyStateNow(code));
    s.KeyCapture = function;
    PlayUiSample(2);
}

void ControlsStartButtonCapture(ControlsOptionsScreen& s, int function)
{
    // Accepts the text functions too, which may have a wheel button although they have no key of
    // their own.
    if (function < 0 || function >= CONTROL_FUNCTIONS)
        return;
    for (int i = 0; i < BUTTON_BYTES; i++)
        s.ButtonSnapshot[i] = ButtonBytes[i];
    s.ButtonCapture = function;
    PlayUiSample(2);
}

Screen* ControlsOptionsNew(Screen* parent, int firstStart)
{
    ControlsOptionsScreen& s = ControlsOptions;
    // Resets the whole record, which clears captures and flags left from the last opening. It must
    // come before ScreenInit, whose values it would otherwise wipe out.
    s = ControlsOptionsScreen();
    ScreenInit(&s, parent, ControlsOptionsUpdate, ControlsKeys, ControlsMouse, nullptr, 1);
    s.FirstStartMode = firstStart;
    s.Dial.lock = kQuarterTurn;
    SetActiveScreen(&s);
    return &s;
}

// One frame of the tab. A closed tab announces and saves, then ends; an open one runs its child,
// checks the captures and draws the page from the state they leave.
Screen* ControlsOptionsUpdate(Screen* self)
{
    ControlsOptionsScreen& s = Rec(self);
    if (!s.open) {
        // Returning self keeps the closed tab alive, so the announcement is tried again on the
        // next frame and nothing is saved until it has gone out.
        if (!AnnounceChanges(s))
            return self;
        // On a first start the settings, controls and calibration are not saved here; the F key
        // texts are written either way.
        if (!s.FirstStartMode) {
            if (MenuSettings.SaveConfig)
                MenuSettings.SaveConfig();
            SaveControls();
            SaveCalibration();
        }
        WriteFkeys();
        return nullptr;
    }
    ScreenRunChild(&s);
    // While the screen is busy, say with a dialog, captures are not checked and the page is not
    // drawn.
    if (ScreenIsBusy(&s))
        return self;
    // The captures are checked before drawing, so a new binding already shows in this frame.
    if (s.KeyCapture >= 0)
        CheckKeyCapture(s);
    if (s.ButtonCapture >= 0)
        CheckButtonCapture(s);
    // A setting can hide the open page: lowering the gear shift mode below 2 removes the shifter
    // page.
    if (!ControlsPageShown(s.Page))
        s.Page = CONTROLS_PAGE_BUTTONS_1;
    // Must come before CapturePrompt and BindingList, which read these labels through
    // FunctionName.
    FillFkeyLabels(s);

    DrawDial(s);
    CapturePrompt(s);
    ScreenTitle(Msg(M_3a_tit_cont), 6, 0);
    const RowLayout& l = *CurrentRowLayout;
    AddButton(&s, l.valueX1, -0.9f, l.valueX2, -0.85f, 0, PtrWord(Msg(M_3a_mouse_kb)), 0, 0,
              BT_PUSH_VALUE, WheelType() ? &UiTextUnselected : &UiTextSelected, ChooseControlType);
    AddButton(&s, l.valueX1, -0.85f, l.valueX2, -0.8f, 1, PtrWord(Msg(M_3a_wheel_js)), 0, 0,
              BT_PUSH_VALUE, WheelType() ? &UiTextSelected : &UiTextUnselected, ChooseControlType);
    ControllerLines(s);
    SettingRows(s);
    PageButtons(s);
    if (s.Page == CONTROLS_PAGE_AXES)
        AxesPanel(s);
    else
        BindingList(s);
    if (WheelType())
        DrawPedals(s);
    return self;
}

void ControlsKeys(Screen* self, int code)
{
    ControlsOptionsScreen& s = Rec(self);
    // Delete can arrive as either of two codes, an editing code or a plain key, and both unbind.
    const bool unbind = code == EDIT_DELETE || code == KEY_DELETE;
    const bool end = unbind || code == KEY_RETURN || code == KEY_ESCAPE;
    // During a capture this handles just unbinding and ending it; the pressed key itself is picked
    // up by CheckKeyCapture from the key states.
    if (s.KeyCapture >= 0 || s.ButtonCapture >= 0 || s.AxisCapture >= 0) {
        if (unbind && s.KeyCapture >= 0)
            AssignKey(s.KeyCapture, -1);
        if (unbind && s.ButtonCapture >= 0)
            AssignButton(s.ButtonCapture, -1);
        if (unbind && s.AxisCapture >= 0)
            AssignAxis(s.AxisCapture, AXIS_NONE);
        if (end)
            s.KeyCapture = s.ButtonCapture = s.AxisCapture = -1;
        // Returns for any other key as well, so a T pressed during a capture does not open the
        // chat.
        return;
    }
    // On a first start the tab cannot be closed by Return or ESC, and the history and chat keys
    // are off.
    if (s.FirstStartMode)
        return;
    switch (code) {
    case KEY_RETURN:
    case KEY_ESCAPE: ScreenClose(self); return;
    case 'H': ToggleMessageHistory(); return;
    case 'T': OpenChatEntry(self, nullptr); return;
    // Both slash keys open the chat entry with the slash already typed.
    case KEY_DIVIDE:
    case KEY_SLASH: OpenChatEntry(self, "/"); return;
    default: return;
    }
}

int ControlsMouse(Screen* self, const MouseState& mouse)
{
    const ControlsOptionsScreen& s = Rec(self);
    // Mouse buttons can be bound too, so during a key or button capture a click must not reach the
    // page. An axis capture is not tested here because it is finished by a click.
    if (s.KeyCapture >= 0 || s.ButtonCapture >= 0)
        return 0;
    return ScreenDefaultMouse(self, mouse);
}
