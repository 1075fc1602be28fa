/*
 * Lays out the garage's car information pages as entries of the button table, built anew on each
 * call of CarInfoPages. That call stores the garage screen and its callbacks in a shared context,
 * restarts the pool of formatted texts, adds the tabs and then runs the one page chosen by
 * CarInfoPage. The pages use small row widgets that pass pointers into the car's setup, the
 * settings or this module's own values, so those must stay alive until the frame's events are
 * done. Push buttons instead come back through the click functions, which read the stored context.
 * ColoursPage depends on an earlier ColourSlotScan, which marks the colour slots the car's models
 * use.
 */
#include "screens/carinfo.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/settings.h"
#include "input/controls.h"
#include "model/objectmodel.h"
#include "physics/car.h"
#include "physics/carclass.h"
#include "physics/carfile.h"
#include "physics/carsetup.h"
#include "physics/setup.h"
#include "physics/tyre.h"
#include "render/carpieces.h"
#include "ui/buttons.h"
#include "ui/language.h"
#include "ui/rows.h"
#include "ui/uisettings.h"

// Index of the shown page, 0 to 8. It may hold a bad or hidden page for a while; CarInfoPages
// corrects it before drawing.
int CarInfoPage = 0;
// Non-zero where the car's model uses the colour slot: 0 to 3 for the body, 4 to 7 for the wheels.
// Filled by ColourSlotScan.
uint8_t ColourSlots[8] = {};
// Speed for the forces on the downforce page. It changes only what is shown there, not the car's
// setup.
float TestSpeed = 40.0f;

namespace {

constexpr int kPageCount = 9;
constexpr float kRow = 0.05f;
constexpr float kPageTop = 0.4f;
// The two columns of a page, interface units.
constexpr float kLeftX1 = -0.65f, kLeftX2 = 0.1f;
constexpr float kRightX1 = 0.2f, kRightX2 = 0.95f;
// The row widgets: "<", the slider and ">" take the last 0.3 of a row.
constexpr float kControls = 0.3f;
constexpr float kArrowWidth = 0.03f;

constexpr float kLbsPerKg = 2.20462f;
// Kilograms to long tons for the bhp/ton figure (its own rounding of the pound).
constexpr float kLongTonsPerKg = 2.204623f / 2240.0f;
constexpr float kBhpPerWatt = 0.0013413f;
constexpr float kPsiPerKpa = 0.14498821f;
constexpr float kDegreesPerRadian = 57.29578f;

// Invented tyre makers for the setup's manufacturer index 0..6.
constexpr const char* kTyreMakers[7] = {"Corvane", "Halvrig", "Tessaro", "Brundel",
                                        "Okamira", "Veltrac", "Sandmoor"};

// What the page's buttons act on, kept from the garage's call of this frame: the click
// functions run after the pages were drawn, when the mouse events end the frame.
struct PageContext {
    // Handed to the callbacks as their screen, and to the push buttons as their owner.
    Screen* owner = nullptr;
    CarInfoCallbacks callbacks;
};
// Shared by the pages and the click functions. CarInfoPages overwrites it on each call that has a
// car, before any button is added.
PageContext context;

// Formatted texts of this frame's buttons: the button table keeps text pointers until it is
// drawn, so they live in fixed storage, refilled every frame.
constexpr int kTexts = 64;
// Longer texts are cut to 127 characters.
constexpr int kTextSize = 128;
char texts[kTexts][kTextSize];
// Next free buffer; CarInfoPages sets it back to 0 before the tabs and pages ask for texts.
int textsUsed = 0;

// Formats into the next pooled buffer and returns it, so the pointer stays good until a later
// frame takes the buffer again. Once all 64 are in use, further calls share the last one and do
// not run past the array, so a page should stay below that number.
const char* Printf(const char* format, ...)
{
    char* out = texts[textsUsed < kTexts ? textsUsed++ : kTexts - 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(out, kTextSize, format, args);
    va_end(args);
    return out;
}

// Together with RowEnd this insets a control by 0.005 at each edge, leaving a gap of 0.01 between
// the controls of neighbouring rows.
float RowTop(float y)
{
    return y + 0.005f;
}
float RowEnd(float y)
{
    return y + kRow - 0.005f;
}

// A text line from x1 to x2.
void Label(float x1, float x2, float y, const char* text,
           const UiColour* colour = &UiTextUnselected)
{
    // Without an owner and a function the entry is only text. The table keeps the pointer, so the
    // text must be a lasting string or come from Printf.
    AddButton(nullptr, x1, y, x2, y + kRow, 0, PtrWord(text), 0, 0, BT_LABEL, colour, nullptr);
}

void Header(float x1, float x2, float y, const char* text)
{
    Label(x1, x2, y, text, &UiBigText);
}

// A push button of the page whose click reaches function with (owner, mouse code, value).
void Push(float x1, float x2, float y, const char* text, intptr_t value, ButtonCallback function,
          bool selected = false)
{
    AddButton(context.owner, x1, RowTop(y), x2, RowEnd(y), value, PtrWord(text), 0, 0, BT_PUSH,
              selected ? &UiTextSelected : &UiTextUnselected, function);
}

// "<" (value), the text, ">" (value + 1) from x1 to x2.
void ArrowChoice(float x1, float x2, float y, const char* text, intptr_t value,
                 ButtonCallback function)
{
    // The two arrows send neighbouring values, so callers hand out even numbers: 0 and 1 for one
    // choice, 2 and 3 for the next.
    Push(x1, x1 + 0.05f, y, "\x8B", value, function);
    Label(x1 + 0.06f, x2 - 0.06f, y, text, &UiTextSelected);
    Push(x2 - 0.05f, x2, y, "\x9B", value + 1, function);
}

// Passes a click on with the garage screen stored in the context. A callback the garage left empty
// is skipped and the result is 0.
int Forward(CarInfoCallback callback, intptr_t value)
{
    return callback ? callback(context.owner, value, 0) : 0;
}
int PassengerClick(Screen*, intptr_t, intptr_t value)
{
    return Forward(context.callbacks.passengerChanged, value);
}
int FlagClick(Screen*, intptr_t, intptr_t value)
{
    return Forward(context.callbacks.setupFlagChanged, value);
}
int TyreClick(Screen*, intptr_t, intptr_t value)
{
    return Forward(context.callbacks.tyreChanged, value);
}
int DiffClick(Screen*, intptr_t, intptr_t value)
{
    return Forward(context.callbacks.diffChanged, value);
}
int ConfigurationClick(Screen*, intptr_t, intptr_t value)
{
    return Forward(context.callbacks.configurationChanged, value);
}
// Both buttons of the texture line end here, and neither needs to say which one was pressed.
int SkinClick(Screen*, intptr_t, intptr_t)
{
    return Forward(context.callbacks.skinFileButton, 0);
}
// The new page appears with the next CarInfoPages call, as this frame's buttons are already laid
// out.
int PageClick(Screen*, intptr_t, intptr_t page)
{
    CarInfoPageSet(int(page));
    return 0;
}
// 0 shows psi and 1 shows bar on the tyre page. The stored pressures stay in kPa.
int UnitClick(Screen*, intptr_t, intptr_t unit)
{
    PressureUnit = uint8_t(unit ? 1 : 0);
    return 0;
}

// ---- The row widgets ----

// A float with its label: kind 0 shows the value as it is, 1 an angle in radians in degrees,
// 2 in thousandths (N/m as N/mm). "<" and ">" move by step within lo..hi.
void FloatRow(Screen* owner, const char* label, float x1, float x2, float y, float* value,
              float step, float lo, float hi, CarInfoCallback changed, int kind)
{
    static const uint8_t labelTypes[3] = {BT_FLOAT_LEFT, BT_ANGLE, BT_FLOAT_MILLI};
    static const uint8_t trackTypes[3] = {BT_SLIDER, BT_SLIDER_ANGLE, BT_SLIDER_MILLI};
    // An unknown kind is treated as 0, which keeps the index inside both type tables.
    kind = kind >= 0 && kind < 3 ? kind : 0;
    const float top = RowTop(y), bottom = RowEnd(y), c1 = x2 - kControls;
    AddButton(owner, x1, top, x2 - 0.325f, bottom, FloatWord(value ? *value : 0.0f), PtrWord(label),
              0, 0, labelTypes[kind], &UiTextUnselected, nullptr);
    // Without a value the row shows 0 and gets no controls, since these would need an address to
    // change.
    if (!value)
        return;
    // The minus button gets lo as its limit and the plus button hi, while the slider gets both.
    // All three hold the value's address, so it must outlive this call.
    AddButton(owner, c1, top, c1 + kArrowWidth, bottom, PtrWord(value), 0, FloatWord(step),
              FloatWord(lo), BT_FLOAT_MINUS, &UiBigText, changed);
    AddButton(owner, c1 + kArrowWidth, top, x2 - kArrowWidth, bottom, PtrWord(value), FloatWord(lo),
              FloatWord(hi), PtrWord(label), trackTypes[kind], &UiBigText, changed);
    AddButton(owner, x2 - kArrowWidth, top, x2, bottom, PtrWord(value), 0, FloatWord(step),
              FloatWord(hi), BT_FLOAT_PLUS, &UiBigText, changed);
}

// The label of a row with one or two shown values.
void ValueLabel(Screen* owner, const char* label, float x1, float x2, float y, float shown,
                const float* second, bool dimmed)
{
    // The number 2 accompanies a second value; without one both words are 0.
    AddButton(owner, x1, RowTop(y), x2, RowEnd(y), FloatWord(shown), PtrWord(label),
              second ? FloatWord(*second) : 0, second ? 2 : 0, BT_FLOAT_LEFT,
              dimmed ? &UiTextUnavailable : &UiTextUnselected, nullptr);
}

// The control part of a 16-bit row between c1 and c2. Mapped values step as ratios.
void WordControls(Screen* owner, float c1, float c2, float y, uint16_t* value, float lo, float hi,
                  const char* label, CarInfoCallback changed, bool mapped)
{
    const float top = RowTop(y), bottom = RowEnd(y);
    const ButtonWord ratio = mapped ? 1 : 0;
    // Limits go in as whole numbers. In the default rounding mode lrint takes halves to the even
    // side, so the 0.5 and 7.5 of a gear row become 0 and 8.
    AddButton(owner, c1, top, c1 + kArrowWidth, bottom, PtrWord(value), 0, ratio,
              ButtonWord(std::lrint(lo)), BT_SHORT_MINUS, &UiBigText, changed);
    AddValueButton(owner, c1 + kArrowWidth, top, c2 - kArrowWidth, bottom, value, lo, hi, label,
                   mapped ? 1 : 0, &UiBigText, changed);
    AddButton(owner, c2 - kArrowWidth, top, c2, bottom, PtrWord(value), 0, ratio,
              ButtonWord(std::lrint(hi)), BT_SHORT_PLUS, &UiBigText, changed);
}

// A 16-bit value (and an optional second one, e.g. the right-hand tyre). Mapped values show
// as lo + v x (hi - lo) / 65535 over a slider of 0..65534; others as they are over lo..hi.
// Paired with a second value, the slider area is split between the two.
void WordRow(Screen* owner, const char* label, float x1, float x2, float y, uint16_t* value,
             uint16_t* second, float lo, float hi, CarInfoCallback changed, bool paired,
             bool mapped)
{
    // For a gear row from 0.5 to 7.5 a stored 21845 is a third of the range and shows as 0.5 + 7 /
    // 3, about 2.83.
    auto shown = [&](uint16_t v) {
        return mapped ? lo + float(v) * (hi - lo) / 65535.0f : float(v);
    };
    const float secondShown = second ? shown(*second) : 0.0f;
    ValueLabel(owner, label, x1, x2 - 0.325f, y, shown(*value), second ? &secondShown : nullptr,
               false);
    const float c1 = x2 - kControls;
    // When a second value is given but not paired, both are shown while only the first gets
    // controls. The tyre page uses this for symmetric setups.
    if (second && paired) {
        // A left column row has its controls from -0.2 to 0.1, so the halves run from -0.2 to
        // -0.055 and from -0.045 to 0.1.
        const float middle = c1 + kControls * 0.5f;
        WordControls(owner, c1, middle - 0.005f, y, value, lo, hi, label, changed, mapped);
        WordControls(owner, middle + 0.005f, x2, y, second, lo, hi, label, changed, mapped);
    } else {
        WordControls(owner, c1, x2, y, value, lo, hi, label, changed, mapped);
    }
}

// The arrows work on the stored byte and get its limits. The slider gets both ranges, so it can
// show the value in the units of the label.
void ByteControls(Screen* owner, float c1, float c2, float y, uint8_t* value, float lo, float hi,
                  int storedLo, int storedHi, const char* label, CarInfoCallback changed)
{
    const float top = RowTop(y), bottom = RowEnd(y);
    AddButton(owner, c1, top, c1 + kArrowWidth, bottom, PtrWord(value), 0, 0, storedLo,
              BT_BYTE_MINUS, &UiBigText, changed);
    AddSliderButton(owner, c1 + kArrowWidth, top, c2 - kArrowWidth, bottom, value, lo, hi, label,
                    storedLo, storedHi, &UiBigText, changed);
    AddButton(owner, c2 - kArrowWidth, top, c2, bottom, PtrWord(value), 0, 0, storedHi,
              BT_BYTE_PLUS, &UiBigText, changed);
}

// A byte stored as storedLo..storedHi and shown as lo..hi. With a second value and a non-zero
// state the slider is split between the two; state 2 dims the label.
void ByteRow(Screen* owner, const char* label, float x1, float x2, float y, uint8_t* value,
             uint8_t* second, float lo, float hi, int storedLo, int storedHi,
             CarInfoCallback changed, int state)
{
    // Maps the stored range onto the shown one: with 20..100 shown as 2..10, a byte of 50 gives 2
    // + 30 * 8 / 80 = 5. Equal stored limits, such as a wing that cannot be adjusted, give lo and
    // avoid a division by zero.
    auto shown = [&](uint8_t v) {
        return storedHi != storedLo
                   ? lo + float(int(v) - storedLo) * (hi - lo) / float(storedHi - storedLo)
                   : lo;
    };
    const float secondShown = second ? shown(*second) : 0.0f;
    ValueLabel(owner, label, x1, x2 - 0.325f, y, shown(*value), second ? &secondShown : nullptr,
               state == 2);
    const float c1 = x2 - kControls;
    // State 0 with a second value shows both but lets only the first be changed.
    if (second && state != 0) {
        const float middle = c1 + kControls * 0.5f;
        ByteControls(owner, c1, middle - 0.005f, y, value, lo, hi, storedLo, storedHi, label,
                     changed);
        ByteControls(owner, middle + 0.005f, x2, y, second, lo, hi, storedLo, storedHi, label,
                     changed);
    } else {
        ByteControls(owner, c1, x2, y, value, lo, hi, storedLo, storedHi, label, changed);
    }
}

// A byte shown as stored.
void PlainByteRow(const char* label, float x1, float x2, float y, uint8_t* value, int lo, int hi,
                  CarInfoCallback changed, int state = 0)
{
    // There is no second value here, so state can only dim the label; the controls work the same
    // in every state.
    ByteRow(context.owner, label, x1, x2, y, value, nullptr, float(lo), float(hi), lo, hi, changed,
            state);
}

// ---- Pages ----

bool PageHidden(const Car& car, int page)
{
    // The downforce page needs a rear wing (element 0) or a front wing (element 1). A car with
    // only an undertray or body element does not get it.
    if (page == 7)
        return !(car.Aero[0].Flags & AERO_PRESENT) && !(car.Aero[1].Flags & AERO_PRESENT);
    // The passenger page needs a front passenger seat or rear seats.
    if (page == 8)
        return !(car.CarFlags & (CARF_PASSENGER_SEAT | CARF_REAR_SEATS));
    return false;
}

// Decides whether the brake tab gets its longer name, which covers traction control. ABS alone
// does not count.
bool HasDriverAids(const Car& car)
{
    return (car.AssistFlags & (ASSIST_TC | ASSIST_ENGINE_BRAKE)) != 0;
}

const char* DriveName(int layout)
{
    // Bit 0 is the rear axle and bit 1 the front, so 1, 2 and 3 mean rear, front and both; higher
    // bits are ignored.
    switch (layout & 3) {
    case 1: return Msg(M_3a_drv_rear);
    case 2: return Msg(M_3a_drv_fron);
    case 3: return Msg(M_3a_drv_four);
    default: return Msg(M_3a_drv_none);
    }
}

const char* GearboxName(int kind)
{
    // Sequential boxes with an ignition cut and paddle shifts are sequential boxes too.
    switch (kind) {
    case 1: return Msg(M_3h_box_hpat);
    case 2: return Msg(M_3h_box_bike);
    default: return Msg(M_3h_box_sequ);
    }
}

// Names the differential of an axle. The centre differential counts differently, with 1 for
// viscous, so its value must not be passed here.
const char* DiffName(int type)
{
    switch (type) {
    case 1: return Msg(M_3g_dif_lock);
    case 2: return Msg(M_3g_dif_visc);
    case 3: return Msg(M_3g_dif_clsd);
    default: return Msg(M_3g_dif_open);
    }
}

void InfoPage(Car& car, float aiFuelPerLap)
{
    const CarInfoCallbacks& cb = context.callbacks;
    CarSetup& s = car.Setup;
    float y = kPageTop;

    // The description lines keep their storage from frame to frame.
    static std::string engine, torque, power;
    // The three strings must be static because the labels keep their c_str pointers after this
    // function returns. Each call may move that storage, so they are refilled before the labels
    // are added.
    EngineText(car.Engine, engine, torque, power);
    Label(kLeftX1, kLeftX2, y, engine.c_str());
    y += kRow;
    Label(kLeftX1, kLeftX2, y, power.c_str());
    y += kRow;
    Label(kLeftX1, kLeftX2, y, Printf("%s / %s", torque.c_str(), DriveName(car.DriveLayout)));
    y += kRow;

    const float mass = car.Mass;
    Label(kLeftX1, kLeftX2, y, Printf(Msg(M_3a_ttlmaskl), double(mass), double(mass * kLbsPerKg)));
    y += kRow;
    // Watts per kilogram, or 0 for a car without mass, which avoids the division.
    const float perKg = mass > 0.0f ? car.Engine.MaxPower / mass : 0.0f;
    // 100 W/kg is 0.13413 bhp per kilogram, and divided by the long tons in a kilogram that is
    // about 136 bhp/ton.
    Label(kLeftX1, kLeftX2, y,
          Printf(Msg(M_3a_pwrwtmti), double(perKg), double(perKg * kBhpPerWatt / kLongTonsPerKg)));
    y += kRow;
    // The rear's share is the centre's distance from the front axle over the wheelbase: front at
    // 1.5, centre at 0 and a wheelbase of 2.5 give 60 percent rear and 40 front. A zero wheelbase
    // shows an even split.
    const float rear = car.Wheelbase != 0.0f
                           ? (car.FrontAxleY - car.CentreOfMass.y) * 100.0f / car.Wheelbase
                           : 50.0f;
    Label(kLeftX1, kLeftX2, y, Printf(Msg(M_3a_wdistrfr), double(100.0f - rear), double(rear)));
    y += kRow;
    Label(kLeftX1, kLeftX2, y,
          Printf(Msg(M_3h_s_coln_s), Msg(M_3h_transmis), GearboxName(car.GearboxKind)));
    y += kRow;
    const int configurations = CarConfigurationCount(car);
    if (configurations > 1) {
        // An option index beyond this car's list falls back to the first name, so the lookup below
        // stays inside the list.
        const int option = s.optionIndex < configurations ? s.optionIndex : 0;
        Label(kLeftX1, kLeftX1 + 0.3f, y, Msg(M_3g_configur));
        // The precision stops reading after 16 characters, so a name that fills its field needs no
        // terminator.
        ArrowChoice(kLeftX1 + 0.3f, kLeftX2, y, Printf("%.16s", car.OptionNames[option]), 0,
                    ConfigurationClick);
    }

    // Strategy: the configuration's pit bytes.
    y = kPageTop;
    char capacity[64];
    std::snprintf(capacity, sizeof capacity, Msg(M_3g_cpct_x_l), double(car.FuelCapacity));
    // The estimate is shown only when a consumption is known and the tank has a size. 2.5 litres
    // per lap from a tank of 50 is 5 percent, and the added 0.05 nudges the figure upwards.
    if (aiFuelPerLap > 0.0f && car.FuelCapacity > 0.0f) {
        char perLap[32];
        std::snprintf(perLap, sizeof perLap, Msg(M_3g_fl_pc_pl),
                      double(aiFuelPerLap * 100.0f / car.FuelCapacity + 0.05f));
        Header(kRightX1, kRightX2, y,
               Printf("%s (%s - %s %s)", Msg(M_3g_stra_txt), capacity, Msg(M_3h_estcolon), perLap));
    } else {
        Header(kRightX1, kRightX2, y, Printf("%s (%s)", Msg(M_3g_stra_txt), capacity));
    }
    y += kRow;
    // The fuel and tyre limit rows edit the settings in Cfg and not the car's setup, so they
    // report through pitSettingsChanged.
    PlainByteRow(Msg(M_3g_fuel_sta), kRightX1, kRightX2, y, &Cfg.fuelStart, 1, 100,
                 cb.pitSettingsChanged);
    y += kRow;
    PlainByteRow(Msg(M_3g_fuel_pit), kRightX1, kRightX2, y, &Cfg.fuelPit, 0, 100,
                 cb.pitSettingsChanged);
    y += kRow;
    // A limit of 0 has a label of its own, so the text changes as the slider reaches it.
    PlainByteRow(Cfg.tyreLimit ? Msg(M_3g_tyre_lim) : Msg(M_3g_tyre_all), kRightX1, kRightX2, y,
                 &Cfg.tyreLimit, 0, 90, cb.pitSettingsChanged);
    y += kRow;

    // Handicaps: the host's for this car, then the driver's own.
    char hostMass[32] = "", intake[48] = "";
    if (car.HandicapMass)
        std::snprintf(hostMass, sizeof hostMass, Msg(M_3h_x_kilogr), int(car.HandicapMass));
    if (car.HandicapIntake)
        std::snprintf(intake, sizeof intake, Msg(M_3h_x_pc_res), int(car.HandicapIntake));
    // The brackets appear only if the host set a handicap, and the slash only if both kinds are
    // set.
    const char* handicaps = hostMass[0] || intake[0]
                                ? Printf("%s (%s%s%s)", Msg(M_3h_handicap), hostMass,
                                         hostMass[0] && intake[0] ? " / " : "", intake)
                                : Msg(M_3h_handicap);
    Header(kRightX1, kRightX2, y, handicaps);
    y += kRow;
    // The driver's own handicaps are dimmed while they are 0, but their controls stay usable,
    // otherwise they could not be raised again.
    PlainByteRow(Msg(M_3h_vol_tres), kRightX1, kRightX2, y, &s.intakeRestriction, 0, 50,
                 cb.setupValueChanged, s.intakeRestriction ? 0 : 2);
    y += kRow;
    // The upper limit depends on the car, unlike the fixed 0..50 of the row above.
    PlainByteRow(Msg(M_3h_vol_mass), kRightX1, kRightX2, y, &s.addedMass, 0, CarAddedMassCap(car),
                 cb.setupValueChanged, s.addedMass ? 0 : 2);
    y += kRow;
    // The position matters as soon as there is mass to place, whether from the driver or the host,
    // so either one keeps the label bright.
    PlainByteRow(Msg(M_3h_mass_pos), kRightX1, kRightX2, y, &s.ballastPos, 0, 100,
                 cb.setupValueChanged, s.addedMass || car.HandicapMass ? 0 : 2);
}

void ColoursPage(const Car& car, CarColourRecord* colours)
{
    const CarInfoCallbacks& cb = context.callbacks;
    const float columnX[2] = {kLeftX1, kRightX1};
    Header(columnX[0], columnX[0] + 0.75f, kPageTop + kRow, Msg(M_3a_bodycolt));
    Header(columnX[1], columnX[1] + 0.75f, kPageTop + kRow, Msg(M_3a_whlscolt));
    // Without a colour record the headings and the texture line remain, but there is nothing for
    // the controls to edit.
    if (colours) {
        for (int column = 0; column < 2; column++) {
            // Counts the controls placed and not the slots, so gaps close up: a body using slots 1
            // and 3 gets them side by side in the first row, while a third would open the second
            // row.
            int used = 0;
            for (int k = 0; k < 4; k++) {
                if (!ColourSlots[column * 4 + k])
                    continue;
                const float x = columnX[column] + (used % 2 ? 0.4f : 0.0f);
                const float y = used < 2 ? 0.56f : 0.7f;
                // Column 0 edits colours 0 to 3 of the body, column 1 edits 4 to 7 of the wheels,
                // and each reports to its own callback.
                SpinControl(context.owner, nullptr, x, y, x + 0.35f, y + 0.12f,
                            colours->colours[column * 4 + k], 0, 160,
                            column ? cb.wheelColourChanged : cb.bodyColourChanged);
                used++;
            }
        }
    }
    const float y = 0.86f;
    Label(kLeftX1, kLeftX1 + 0.35f, y, Msg(M_3a_texnamet));
    Push(kLeftX1 + 0.4f, kLeftX1 + 0.55f, y, Printf("%.3s", car.ShortName), 0, SkinClick);
    // Stays in place with an empty text when there is no colour record, since SkinClick does not
    // need one.
    Push(kLeftX1 + 0.6f, kLeftX2 + 0.3f, y, Printf("%.16s", colours ? colours->skin : ""), 0,
         SkinClick);
}

void BrakesPage(Car& car)
{
    const CarInfoCallbacks& cb = context.callbacks;
    CarSetup& s = car.Setup;
    float y = kPageTop;
    float lo = 0.0f, hi = 0.0f;
    // The range of the brake torque depends on the car, so it is asked for on each call.
    CarGaugeRanges(car, lo, hi);
    FloatRow(context.owner, Msg(M_3a_maxperwt), kLeftX1, kLeftX2, y, &s.brakeTorque, 1.0f, lo, hi,
             cb.setupValueChanged, 0);
    y += kRow;
    const CarClass* cls = CarClassByIndex(car.ClassIndex);
    // A balance needs brakes at the front, and whether there are any comes from the car's class.
    // An unknown class gets no balance row.
    if (cls && cls->frontBrakes) {
        PlainByteRow(Msg(M_3g_b_bal_fr), kLeftX1, kLeftX2, y, &s.brakeBalance, 5, 95,
                     cb.setupValueChanged);
        y += kRow;
    }
    if (car.AssistFlags & ASSIST_ENGINE_BRAKE) {
        PlainByteRow(Msg(M_3h_engbrred), kLeftX1, kLeftX2, y, &s.engineBrakeReduction, 0, 100,
                     cb.setupValueChanged);
        y += kRow;
    }
    if (car.AssistFlags & ASSIST_TC) {
        const bool on = (s.flags & SETUP_TC) != 0;
        Label(kLeftX1, kLeftX2 - kControls - 0.025f, y, Msg(M_3h_tc_title));
        // FlagClick values come in pairs, with the odd one switching on: 0 and 1 for symmetric
        // tyres, 2 and 3 for traction control, 4 and 5 for ABS.
        Push(kLeftX2 - kControls, kLeftX2 - kControls * 0.5f - 0.005f, y, Msg(M_3a_off_butt), 2,
             FlagClick, !on);
        Push(kLeftX2 - kControls * 0.5f + 0.005f, kLeftX2, y, Msg(M_3a_on_buttn), 3, FlagClick, on);
        y += kRow;
        // Slip is stored in tenths: 20 to 100 is shown as 2 to 10.
        ByteRow(context.owner, Msg(M_3h_tcmaxslp), kLeftX1, kLeftX2, y, &s.tcSlip, nullptr, 2.0f,
                10.0f, 20, 100, cb.setupValueChanged, 0);
        y += kRow;
        PlainByteRow(Msg(M_3h_tcminspd), kLeftX1, kLeftX2, y, &s.tcMinSpeed, 5, 20,
                     cb.setupValueChanged);
        y += kRow;
    }
    if (car.HasAbs) {
        const bool on = (s.flags & SETUP_ABS) != 0;
        Label(kLeftX1, kLeftX2 - kControls - 0.025f, y, Msg(M_3h_abs_text));
        Push(kLeftX2 - kControls, kLeftX2 - kControls * 0.5f - 0.005f, y, Msg(M_3a_off_butt), 4,
             FlagClick, !on);
        Push(kLeftX2 - kControls * 0.5f + 0.005f, kLeftX2, y, Msg(M_3a_on_buttn), 5, FlagClick, on);
    }
}

void SuspensionPage(Car& car)
{
    const CarInfoCallbacks& cb = context.callbacks;
    float springLo, springHi, damperLo, damperHi, antiRollMax;
    // These spring, damper and anti-roll limits serve both axles, while the ride height range is
    // fetched per axle below.
    CarGaugeScales(car, springLo, springHi, damperLo, damperHi, antiRollMax);
    const bool fixed = car.FixedRearAxle != 0;
    // Axle 0 is the rear and stands in the left column here; TyresPage puts the front on the left.
    for (int a = 0; a < 2; a++) {
        AxleSetup& axle = car.Setup.axles[a];
        const float x1 = a == 0 ? kLeftX1 : kRightX1, x2 = a == 0 ? kLeftX2 : kRightX2;
        float y = kPageTop;
        Header(x1, x2, y, a == 0 ? Msg(M_3g_rear_txt) : Msg(M_3g_frnt_txt));
        y += kRow;
        float lo, hi;
        SetupValueRange(car, a, lo, hi);
        FloatRow(context.owner, Msg(M_3g_ridehred), x1, x2, y, &axle.rideHeight, 0.001f, lo, hi,
                 cb.setupValueChanged, 0);
        y += kRow;
        // The travel line shows the width of the ride height range, so it is left out when that
        // range is empty.
        if (hi > lo) {
            Label(x1, x2, y, Printf(Msg(M_3a_brkmotrg), double(hi - lo)));
            y += kRow;
        }
        // The flag is tested for either axle, so a car with a fixed rear axle shows only ride
        // height and travel in both columns.
        if (fixed)
            continue;
        // A step of 1000 N/m appears as 1 on screen, because kind 2 shows thousandths.
        FloatRow(context.owner, Msg(M_3g_stif_val), x1, x2, y, &axle.spring, 1000.0f, springLo,
                 springHi, cb.setupValueChanged, 2);
        y += kRow;
        // Such a car has a single damping value, and it is the rebound that the row edits; bump
        // gets no control of its own here.
        if (car.CarFlags & CARF_BUMP_HALF_REBOUND) {
            FloatRow(context.owner, Msg(M_3g_damp_val), x1, x2, y, &axle.rebound, 100.0f, damperLo,
                     damperHi, cb.setupValueChanged, 2);
            y += kRow;
        } else {
            FloatRow(context.owner, Msg(M_3g_bump_val), x1, x2, y, &axle.bump, 100.0f, damperLo,
                     damperHi, cb.setupValueChanged, 2);
            y += kRow;
            FloatRow(context.owner, Msg(M_3g_rebd_val), x1, x2, y, &axle.rebound, 100.0f, damperLo,
                     damperHi, cb.setupValueChanged, 2);
            y += kRow;
        }
        if (car.CarFlags & (a == 0 ? CARF_ANTIROLL_REAR : CARF_ANTIROLL_FRONT))
            FloatRow(context.owner, Msg(M_3g_arol_val), x1, x2, y, &axle.antiRoll, 1000.0f, 0.0f,
                     antiRollMax, cb.setupValueChanged, 2);
    }
}

void SteeringPage(Car& car)
{
    const CarInfoCallbacks& cb = context.callbacks;
    CarSetup& s = car.Setup;
    float y = kPageTop;
    Header(kLeftX1, kLeftX2, y, Msg(M_3g_frnt_txt));
    y += kRow;
    // The slider reaches as far as the largest lock among the car's own setups, and at least 9, so
    // any of these setups fits the range.
    int maxLock = 9;
    for (const NamedSetup& named : car.Setups)
        maxLock = named.setup.steerLock > maxLock ? named.setup.steerLock : maxLock;
    PlainByteRow(Msg(M_3a_maxlkval), kLeftX1, kLeftX2, y, &s.steerLock, 9, maxLock,
                 cb.setupValueChanged);
    y += kRow;
    PlainByteRow(Msg(M_3g_prllsval), kLeftX1, kLeftX2, y, &s.parallelSteer, 0, 100,
                 cb.setupValueChanged);
    y += kRow;
    // The front comes first, under the heading above; the rear adds its own heading only if it has
    // rows.
    for (int a = 1; a >= 0; a--) {
        const WheelDef& def = car.AxleDefs[a];
        // An axle with neither a left nor a right wheel has nothing to steer and is skipped.
        if (!def.LeftWheel && !def.RightWheel)
            continue;
        if (a == 0) {
            if (car.FixedRearAxle)
                continue;
            Header(kLeftX1, kLeftX2, y, Msg(M_3g_rear_txt));
            y += kRow;
        }
        AxleSetup& axle = s.axles[a];
        // Caster is offered at the front only, for two suspension types. It is stored in tenths:
        // type 4 runs from 1.0 to 6.0 and type 0 from 4.0 to 24.0.
        if (a == 1 && (def.SuspensionType == 0 || def.SuspensionType == 4)) {
            const int lo = def.SuspensionType == 4 ? 10 : 40,
                      hi = def.SuspensionType == 4 ? 60 : 240;
            ByteRow(context.owner, Msg(M_3g_castrval), kLeftX1, kLeftX2, y, &axle.caster, nullptr,
                    float(lo) * 0.1f, float(hi) * 0.1f, lo, hi, cb.setupValueChanged, 0);
            y += kRow;
        }
        // Toe is stored as 0 to 18 in steps of 0.1 around the middle: 9 is 0.0 and 12 is 0.3.
        ByteRow(context.owner, Msg(M_3g_toeinval), kLeftX1, kLeftX2, y, &axle.toe, nullptr, -0.9f,
                0.9f, 0, 18, cb.setupValueChanged, 0);
        y += kRow;
    }

    y = kPageTop;
    // The factor is twice the one from radians to degrees, since SteerWheelAngle covers one side:
    // 7.854 rad, or 450 degrees, shows as 900 from lock to lock.
    Label(kRightX1, kRightX2, y,
          Printf(Msg(M_3g_car_tn_x), double(car.SteerWheelAngle * 360.0f / 3.14159265f)));
    y += kRow;
    // WheelTurn belongs to the player's controller and not to the car, so there is no setup
    // callback to tell.
    if (Cfg.controlType == 1)
        FloatRow(context.owner, Msg(M_3g_con_tn_x), kRightX1, kRightX2, y, &WheelTurn, 10.0f, 90.0f,
                 900.0f, nullptr, 0);
}

void FinalDrivePage(Car& car)
{
    const CarInfoCallbacks& cb = context.callbacks;
    CarSetup& s = car.Setup;
    float y = kPageTop;
    const float headerEnd = kLeftX1 + 0.2f;
    for (int a = 1; a >= 0; a--) {
        // Bit 1 is the front axle and bit 0 the rear, matching the axle index; an undriven axle
        // has no differential to show.
        if (!(car.DriveLayout & (1 << a)))
            continue;
        AxleSetup& axle = s.axles[a];
        Header(kLeftX1, headerEnd, y, a == 1 ? Msg(M_3g_frnt_txt) : Msg(M_3g_rear_txt));
        // DiffClick receives 0 and 1 for the rear arrows, 2 and 3 for the front and 4 and 5 for
        // the centre.
        ArrowChoice(headerEnd, kLeftX2, y, DiffName(axle.diffType), a == 1 ? 2 : 0, DiffClick);
        y += kRow;
        if (axle.diffType == 2) {
            PlainByteRow(Msg(M_3g_fvistorq), kLeftX1, kLeftX2, y, &axle.viscous, 1, 20,
                         cb.setupValueChanged);
            y += kRow;
        } else if (axle.diffType == 3) {
            // With equal locks one row edits powerLock alone. Otherwise the power and coast locks
            // share the row, each with half of the controls.
            if (car.CarFlags & CARF_EQUAL_LOCKS)
                PlainByteRow(Msg(M_3g_lock_one), kLeftX1, kLeftX2, y, &axle.powerLock, 10, 80,
                             cb.setupValueChanged);
            else
                ByteRow(context.owner, Msg(M_3g_lock_o_o), kLeftX1, kLeftX2, y, &axle.powerLock,
                        &axle.coastLock, 10.0f, 80.0f, 10, 80, cb.setupValueChanged, 1);
            y += kRow;
            // One stored step is worth ten shown units: a byte of 25 appears as 250.
            ByteRow(context.owner, Msg(M_3h_dpreload), kLeftX1, kLeftX2, y, &axle.diffPreload,
                    nullptr, 0.0f, 800.0f, 0, 80, cb.setupValueChanged, 0);
            y += kRow;
        }
    }
    // A centre differential exists only when both axles are driven.
    if ((car.DriveLayout & 3) == 3) {
        const bool viscous = s.centreDiffType == 1;
        Header(kLeftX1, headerEnd, y, Msg(M_3g_cent_txt));
        ArrowChoice(headerEnd, kLeftX2, y, viscous ? Msg(M_3g_dif_visc) : Msg(M_3g_dif_open), 4,
                    DiffClick);
        y += kRow;
        if (viscous) {
            PlainByteRow(Msg(M_3g_fvistorq), kLeftX1, kLeftX2, y, &s.centreViscous, 1, 20,
                         cb.setupValueChanged);
            y += kRow;
        }
        // The torque split is offered for the open and the viscous centre alike.
        PlainByteRow(Msg(M_3g_ftrqsplt), kLeftX1, kLeftX2, y, &s.frontSplit, 5, 95,
                     cb.setupValueChanged);
    }

    static const MessageId gearLabels[7] = {M_3a_grrat1st, M_3a_grrat2nd, M_3a_grrat3rd,
                                            M_3a_grrat4th, M_3a_grrat5th, M_3a_grrat6th,
                                            M_3a_grrat7th};
    y = kPageTop;
    // Gear positions count reverse and neutral.
    const int forward = car.GearCount - 2 < 7 ? car.GearCount - 2 : 7;
    // A GearCount of 8 gives six rows. The cap of seven matches the labels, and a car with two
    // positions or fewer gets none, which puts the final drive at the top.
    for (int g = 0; g < forward; g++) {
        // The sixteen bits are spread over ratios from 0.5 to 7.5; the final drive below uses the
        // same scale.
        WordRow(context.owner, Msg(gearLabels[g]), kRightX1, kRightX2, y, &s.gears[g], nullptr,
                0.5f, 7.5f, cb.setupValueChanged, false, true);
        y += kRow;
    }
    WordRow(context.owner, Msg(M_3a_fnldvval), kRightX1, kRightX2, y, &s.finalDrive, nullptr, 0.5f,
            7.5f, cb.setupValueChanged, false, true);
}

// The camber of a wheel now, degrees, negative with the top leaning in.
float LiveCamber(const WheelState* w)
{
    // An axle may lack one of its wheels; that side then reads 0.
    if (!w)
        return 0.0f;
    // The sign tells which side of the car the wheel is on, so both sides can be measured alike.
    const float side = w->SideProbeSide < 0.0f ? -1.0f : 1.0f;
    const Vec3& axis = w->AxleDir;
    // The axle direction pointing out of the car.
    const float outZ = axis.x * side >= 0.0f ? axis.z : -axis.z;
    // Rounding may leave the component slightly beyond 1, where asin gives NaN.
    const float z = outZ < -1.0f ? -1.0f : outZ > 1.0f ? 1.0f : outZ;
    // If the outward end of the axle points up, the top of the wheel leans in, hence the minus: a
    // component of 0.05 gives about -2.9 degrees.
    return -std::asin(z) * kDegreesPerRadian;
}

void TyresPage(Car& car)
{
    const CarInfoCallbacks& cb = context.callbacks;
    CarSetup& s = car.Setup;
    // Symmetric tyres keep the right-hand pressure and camber on show but without controls of
    // their own.
    const bool symmetric = (s.flags & SETUP_SYMMETRIC) != 0;

    float y = kPageTop;
    Label(kLeftX1, kLeftX1 + 0.3f, y, Msg(M_3h_tyre_man));
    // An index past the table shows the first maker. The arrows send 4 and 5, as 0 to 3 belong to
    // the tyre types of the two axles below.
    ArrowChoice(kLeftX1 + 0.3f, kLeftX2, y, kTyreMakers[s.setting3 < 7 ? s.setting3 : 0], 4,
                TyreClick);
    Push(kRightX1, kRightX1 + 0.17f, y, Msg(M_3g_symmetri), 1, FlagClick, symmetric);
    Push(kRightX1 + 0.18f, kRightX1 + 0.35f, y, Msg(M_3g_asymmetr), 0, FlagClick, !symmetric);
    // The choice of unit affects only the converted line; the pressure row itself stays in kPa.
    Push(kRightX2 - 0.35f, kRightX2 - 0.18f, y, Msg(M_3a_brak_psi), 0, UnitClick,
         PressureUnit == 0);
    Push(kRightX2 - 0.17f, kRightX2, y, Msg(M_3a_brak_bar), 1, UnitClick, PressureUnit != 0);

    for (int a = 1; a >= 0; a--) {
        AxleSetup& axle = s.axles[a];
        const WheelDef& def = car.AxleDefs[a];
        const float x1 = a == 1 ? kLeftX1 : kRightX1, x2 = a == 1 ? kLeftX2 : kRightX2;
        const float headerEnd = x1 + 0.2f;
        // Both columns start one and a half rows down, leaving the first line to the maker and the
        // push buttons.
        y = kPageTop + 1.5f * kRow;
        // The checked type from SetupTyreType is used for both the name and the temperature, so
        // the two lines agree.
        const int type = SetupTyreType(axle);
        Header(x1, headerEnd, y, a == 1 ? Msg(M_3g_frnt_txt) : Msg(M_3g_rear_txt));
        ArrowChoice(headerEnd, x2, y, TyreTypeNames[type], a == 1 ? 2 : 0, TyreClick);
        y += kRow;
        // The octal 260 is the degree sign in the single-byte character set of these texts.
        Label(x1, x2, y,
              Printf("Optimum temperature %.0f\260", double(TyreTypeTable[type].OptimalTemp)));
        y += kRow;
        int lo, hi;
        SetupRangeHalf(car, a, lo, hi);
        // The label itself is the format for the two values, left first.
        WordRow(context.owner, "Pressure (L / R) %.0f kPa / %.0f kPa", x1, x2, y,
                &axle.pressureLeft, &axle.pressureRight, float(lo), float(hi), cb.setupValueChanged,
                !symmetric, false);
        y += kRow;
        const float left = float(axle.pressureLeft), right = float(axle.pressureRight);
        // 200 kPa is shown as 2.00 bar or about 29.0 psi.
        if (PressureUnit)
            Label(x1, x2, y,
                  Printf(Msg(M_3g_conv_bar), double(left * 0.01f), double(right * 0.01f)));
        else
            Label(
                x1, x2, y,
                Printf(Msg(M_3g_conv_psi), double(left * kPsiPerKpa), double(right * kPsiPerKpa)));
        y += kRow;
        if (a == 0 && car.FixedRearAxle)
            continue;
        const int kind = def.SuspensionType;
        // The suspension type decides how camber is described: types 3 and 4 have an adjustment,
        // 0, 1 and 5 an absolute value. Any other type has neither the camber row nor the live
        // reading.
        const char* camber = kind == 3 || kind == 4                ? Msg(M_3g_camb_adj)
                             : kind == 0 || kind == 1 || kind == 5 ? Msg(M_3g_camb_abs)
                                                                   : nullptr;
        if (!camber)
            continue;
        // Ninety steps of 0.1 degrees around the middle: a stored 45 is upright and 30 is -1.5.
        ByteRow(context.owner, camber, x1, x2, y, &axle.camberLeft, &axle.camberRight, -4.5f, 4.5f,
                0, 90, cb.setupValueChanged, symmetric ? 0 : 1);
        y += kRow;
        // This is the camber the wheels have at the moment, taken from their axle directions, so
        // it can differ from the setting above.
        Label(x1, x2, y,
              Printf(Msg(M_3g_livecamb), double(LiveCamber(def.LeftWheel)),
                     double(LiveCamber(def.RightWheel))));
    }
}

void DownforcePage(Car& car)
{
    const CarInfoCallbacks& cb = context.callbacks;
    CarSetup& s = car.Setup;
    float y = kPageTop;
    // A wing's byte adds to the car's base angle: shown in degrees over the wing's limits.
    auto wingRow = [&](int element, const char* label, uint8_t* angle, int base,
                       const uint8_t range[2]) {
        // A missing wing takes no space, because y moves on only after a row was added.
        if (!(car.Aero[element].Flags & AERO_PRESENT))
            return;
        // With a base of 5 and a range of 0 to 20 the row shows 5 to 25 degrees, while the byte
        // stays relative to the base.
        ByteRow(context.owner, label, kLeftX1, kLeftX2, y, angle, nullptr, float(base + range[0]),
                float(base + range[1]), range[0], range[1], cb.setupValueChanged, 0);
        y += kRow;
    };
    wingRow(1, Msg(M_3g_fwingang), &s.frontWing, car.FrontWingBase, car.FrontWingRange);
    wingRow(0, Msg(M_3g_rwingang), &s.rearWing, car.RearWingBase, car.RearWingRange);
    FloatRow(context.owner, Msg(M_3g_tst_x_ms), kLeftX1, kLeftX2, y, &TestSpeed, 0.1f, 0.0f, 100.0f,
             nullptr, 0);

    static const MessageId names[4] = {M_3g_rearwing, M_3g_frntwing, M_3g_undrtray, M_3g_bodyaero};
    // Air forces grow with the square of the speed, so each coefficient is multiplied once: at 40
    // m/s a coefficient of 0.5 gives 0.5 * 1600 = 800 N.
    const float v2 = TestSpeed * TestSpeed;
    const float liftX = kRightX1 + 0.3f, dragX = kRightX1 + 0.52f;
    y = kPageTop;
    for (int i = 0; i < 4; i++) {
        const AeroElement& e = car.Aero[i];
        // Absent elements leave no gap, and the total follows directly under the last one shown.
        if (!(e.Flags & AERO_PRESENT))
            continue;
        Label(kRightX1, liftX, y, Msg(names[i]));
        Label(liftX, dragX, y, Printf(Msg(M_3g_lift_x_n), double(e.LiftCoefficient * v2)));
        Label(dragX, kRightX2, y, Printf(Msg(M_3g_drag_x_n), double(e.DragCoefficient * v2)));
        y += kRow;
    }
    Label(kRightX1, liftX, y, Msg(M_3g_totlaero), &UiBigText);
    Label(liftX, dragX, y, Printf(Msg(M_3g_lift_x_n), double(car.TotalLift * v2)));
    Label(dragX, kRightX2, y, Printf(Msg(M_3g_drag_x_n), double(car.TotalDrag * v2)));
    y += kRow;
    float rear = 0.0f, front = 0.0f;
    SplitAeroLift(car, rear, front);
    const float sum = rear + front;
    // Without any lift the division is skipped and the rear share is 0, so the line then reads 100
    // for the front.
    const float r = sum != 0.0f ? rear * 100.0f / sum : 0.0f;
    Label(kRightX1, kRightX2, y, Printf(Msg(M_3h_ddistrfr), double(100.0f - r), double(r)));
}

void PassengersPage(const Car& car)
{
    static const MessageId seatNames[4] = {M_3a_pssfront, M_3a_pssrleft, M_3a_pssrmidd,
                                           M_3a_pssrrght};
    static const MessageId occupants[3] = {M_3a_smalnone, M_3a_smallman, M_3a_smallwmn};
    bool front = false, rear = false;
    CarFeatureFlags(car, front, rear);
    // The middle rear seat needs room: it exists only with rear seats and when the seats lie at
    // least 0.35 from the centre line.
    const bool seats[4] = {front, rear, rear && std::fabs(car.SeatPos.x) >= 0.35f, rear};
    float y = kPageTop;
    for (int k = 0; k < 4; k++) {
        if (!seats[k])
            continue;
        // Each seat has two bits: in 0x24 seat 1 holds 1 and seat 2 holds 2. A value of 3 matches
        // no occupant, so no button is highlighted.
        const int current = (car.Setup.passengers >> (2 * k)) & 3;
        Label(kLeftX1, kLeftX1 + 0.3f, y, Msg(seatNames[k]));
        for (int o = 0; o < 3; o++) {
            const float x = kLeftX1 + 0.3f + 0.15f * float(o);
            // Packs seat and occupant into one click value: seat 2 with occupant 1 sends 9.
            Push(x, x + 0.14f, y, Msg(occupants[o]), (k << 2) | o, PassengerClick, current == o);
        }
        y += kRow;
    }
}

// The part's colour slot 0..3 from a name "M1".."M4" (either case), else -1.
int PaintSlot(const char* name)
{
    // Only the first two characters count, so longer names with such a start match too. An empty
    // name fails at the first test, before the second character is read.
    if ((name[0] != 'M' && name[0] != 'm') || name[1] < '1' || name[1] > '4')
        return -1;
    return name[1] - '1';
}

// Marks the slots of the model's parts; with lod 0 or more only parts of triangles drawn at
// that level of detail count.
void ScanParts(const ObjectModel& model, uint8_t slots[4], int lod)
{
    const size_t parts = model.parts.size();
    // A negative lod takes the part list as it is, without asking whether any triangle uses a
    // part.
    if (lod < 0) {
        for (const ModelPart& part : model.parts) {
            const int slot = PaintSlot(part.name);
            // Slots are only switched on here; clearing them beforehand is the caller's task.
            if (slot >= 0)
                slots[slot] = 1;
        }
        return;
    }
    for (const ModelTriangle& tri : model.triangles) {
        // The part index comes from the model's data, so it is checked against the list before it
        // is used.
        if (tri.lod != lod || tri.part >= parts)
            continue;
        const int slot = PaintSlot(model.parts[tri.part].name);
        if (slot >= 0)
            slots[slot] = 1;
    }
}

}  // namespace

void CarInfoPageSet(int page)
{
    // Stored unchecked, because whether a page exists depends on the car, which only CarInfoPages
    // knows.
    CarInfoPage = page;
}

void CarInfoPages(Screen* garage, const CarInfoCallbacks& callbacks, CarColourRecord* colours,
                  Car* car, float aiFuelPerLap)
{
    // Returns before the context is touched, so the screen and callbacks of the last call with a
    // car stay in force.
    if (!car)
        return;
    context.owner = garage;
    context.callbacks = callbacks;
    // Frees all text buffers at once. It must come before the first Printf of the frame and after
    // the last frame's buttons were drawn.
    textsUsed = 0;

    // Changing to a car without wings or seats can leave a page open that it does not have. Page 0
    // is a suitable fallback because it is not hidden for any car.
    if (CarInfoPage < 0 || CarInfoPage >= kPageCount || PageHidden(*car, CarInfoPage))
        CarInfoPage = 0;

    static const MessageId tabNames[kPageCount] = {M_3a_grginfop, M_3a_grgcolou, M_3a_grgbrake,
                                                   M_3a_grgsuspe, M_3a_grgsteer, M_3a_grgfinal,
                                                   M_3a_grgtyres, M_3a_grgdownf, M_3a_grgpasse};
    int visible = 0;
    for (int p = 0; p < kPageCount; p++)
        visible += PageHidden(*car, p) ? 0 : 1;
    // The visible tabs share the same width: about 0.18 each for all nine and 0.23 for seven. Only
    // two pages can be hidden, so the count is not zero.
    const float width = 1.625f / float(visible);
    float x = -0.675f;
    for (int p = 0; p < kPageCount; p++) {
        if (PageHidden(*car, p))
            continue;
        const char* name = p == 2 && HasDriverAids(*car) ? Msg(M_3h_grgbrktc) : Msg(tabNames[p]);
        // The tab carries its page number as the click value, so hidden pages do not shift the
        // numbers.
        AddButton(garage, x, 0.3f, x + width, 0.35f, p, PtrWord(name), 0, 0, BT_TAB,
                  p == CarInfoPage ? &UiTextSelected : &UiBigText, PageClick);
        x += width;
    }

    switch (CarInfoPage) {
    case 0: InfoPage(*car, aiFuelPerLap); break;
    case 1: ColoursPage(*car, colours); break;
    case 2: BrakesPage(*car); break;
    case 3: SuspensionPage(*car); break;
    case 4: SteeringPage(*car); break;
    case 5: FinalDrivePage(*car); break;
    case 6: TyresPage(*car); break;
    case 7: DownforcePage(*car); break;
    default: PassengersPage(*car); break;
    }
}

void ColourSlotScan(Car* car)
{
    // Cleared before the checks, so a missing car or one without draw data leaves no slots from
    // the car before.
    std::memset(ColourSlots, 0, sizeof ColourSlots);
    if (!car)
        return;
    const CarDrawData* draw = FindCarDrawData(*car);
    if (!draw)
        return;
    // The garage shows the body at its nearest level of detail; the rim model serves both
    // axles' wheel models.
    if (draw->body)
        ScanParts(*draw->body, ColourSlots, 0);
    // The wheel slots start at 4, and the negative lod counts all of the rim's parts.
    ScanParts(draw->rim, ColourSlots + 4, -1);
}
