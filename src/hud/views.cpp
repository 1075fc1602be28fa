// Custom view layouts: the layouts file, the split of the window into screens with each
// screen's projection, the field of view's limits and the View tab's layout rows.
#include "hud/views.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "core/datafile.h"
#include "core/messages.h"
#include "core/settings.h"
#include "hud/cockpit.h"
#include "render/batch.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/language.h"
#include "ui/rows.h"
#include "ui/screen.h"
#include "ui/uisettings.h"

namespace {

// The wide record's defaults: one screen each side, a narrower field of view.
constexpr ViewLayoutRecord WideDefaults()
{
    ViewLayoutRecord r;
    r.leftScreens = r.rightScreens = 1;
    r.fieldOfView = 60.0f;
    return r;
}

}  // namespace

// Both records hold usable defaults from start-up, and CurrentViewLayout points at the normal one,
// so readers need no null check before ApplyViewLayoutFor first runs.
ViewLayoutRecord ViewLayout[2] = {ViewLayoutRecord(), WideDefaults()};
int WideLayoutSelected = 0;
ViewLayoutRecord* CurrentViewLayout = &ViewLayout[0];
int ScreenCount = 1;
int SplitMode = 0;
int PhysicalSplit = 0;
int TooNarrowForScreens = 0;
int CentreColumns[2] = {0, 0};
ScreenViewRecord ScreenViews[VIEW_SCREENS_MAX];
int ScreenViewCount = 1;
// Stays at 0, the mark of an impossible setup, until ApplyViewLayoutFor has computed a valid one.
float ViewTotalAngle = 0.0f;
float MainViewWidthShare = 1.0f;
float MainViewHeightShare = 1.0f;
ViewLayoutServiceTable ViewLayoutServices;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr char kLayoutsPath[] = "data\\misc\\views.bin";
// Record sizes after the 4-byte reserved word: version 0 stopped after the side width.
constexpr int kRecordBytes[2] = {32, 48};

ViewLayoutRecord LayoutDefaults(int wide)
{
    return wide ? WideDefaults() : ViewLayoutRecord();
}

// Takes the fields in exactly the order WriteLayout puts them. Results that are thrown away belong
// to reserved places and must still be read, or every later field would shift.
void ReadLayout(DataFile& f, int version, ViewLayoutRecord& r, const ViewLayoutRecord& d)
{
    r.equalWidths = ReadByte(f) ? 1 : 0;
    r.fullWidthExternal = ReadByte(f) ? 1 : 0;
    ReadByte(f);
    ReadByte(f);
    r.leftScreens = std::clamp<int>(ReadInt(f), 0, VIEW_SIDE_SCREENS_MAX);
    r.rightScreens = std::clamp<int>(ReadInt(f), 0, VIEW_SIDE_SCREENS_MAX);
    ReadInt(f);
    // Only checked for being finite here, since its limits depend on the number of screens;
    // ClampFieldOfView applies them when the layout is used.
    r.fieldOfView = ReadFloatFinite(f, d.fieldOfView);
    r.bezel = ReadFloatClamped(f, 0.0f, 20.0f);
    r.centreWidth = std::clamp<int>(ReadInt(f), 1024, 4096);
    r.sideWidth = std::clamp<int>(ReadInt(f), 1024, 4096);
    // A version 0 record ends here, so the angle and offset keep the defaults that ReadLayouts put
    // into r beforehand.
    if (version >= 1) {
        r.screenAngle = ReadFloatFinite(f, d.screenAngle);
        r.viewOffset = ReadFloatClamped(f, -0.75f, 0.75f);
        ReadFloat(f);
        ReadFloat(f);
    }
}

// Both records from the file's fields after the header; false when the data ran out.
bool ReadLayouts(DataFile& f, int version, ViewLayoutRecord out[2])
{
    ReadInt(f);
    // Both records must be there in full before any field is taken: 64 bytes for version 0, 96 for
    // version 1.
    if (DataFileRemaining(f) < size_t(2 * kRecordBytes[version >= 1 ? 1 : 0]))
        return false;
    for (int i = 0; i < 2; i++) {
        out[i] = LayoutDefaults(i);
        ReadLayout(f, version, out[i], LayoutDefaults(i));
    }
    return DataFileOk(f);
}

// Writes the 48-byte version 1 record. The zeros fill the reserved places that ReadLayout skips,
// so the layout has to stay in step with it.
void WriteLayout(DataFile& f, const ViewLayoutRecord& r)
{
    WriteByte(f, r.equalWidths);
    WriteByte(f, r.fullWidthExternal);
    WriteByte(f, 0);
    WriteByte(f, 0);
    WriteInt(f, r.leftScreens);
    WriteInt(f, r.rightScreens);
    WriteInt(f, 0);
    WriteFloat(f, r.fieldOfView);
    WriteFloat(f, r.bezel);
    WriteInt(f, r.centreWidth);
    WriteInt(f, r.sideWidth);
    WriteFloat(f, r.screenAngle);
    WriteFloat(f, r.viewOffset);
    WriteFloat(f, 0.0f);
    WriteFloat(f, 0.0f);
}

// Gives 0 while the service is not filled in, which makes ClampFieldOfView edit the layout's own
// field of view.
int CurrentViewMode()
{
    return ViewLayoutServices.viewMode ? ViewLayoutServices.viewMode() : 0;
}

}  // namespace

void DefaultViewLayouts()
{
    ViewLayout[0] = LayoutDefaults(0);
    ViewLayout[1] = LayoutDefaults(1);
}

// The defaults go in first, so a file that cannot be opened simply leaves them. Records are read
// into a local pair and copied only when both came through, so damaged data never replaces just
// one of them.
void LoadViewLayouts()
{
    DefaultViewLayouts();
    DataFile f;
    int version = 0;
    if (!OpenOptionalDataFile(f, kLayoutsPath, VIEW_LAYOUTS_MAGIC, &version, VIEW_LAYOUTS_VERSION))
        return;
    ViewLayoutRecord read[2];
    const bool ok = ReadLayouts(f, version, read);
    CloseDataFile(f);
    if (ok) {
        ViewLayout[0] = read[0];
        ViewLayout[1] = read[1];
    } else {
        AddMessagePair("File is damaged :", kLayoutsPath, MSG_COLOUR_ERROR);
    }
}

void SaveViewLayouts()
{
    DataFile f;
    if (!CreateDataFile(f, nullptr, kLayoutsPath, VIEW_LAYOUTS_MAGIC, VIEW_LAYOUTS_VERSION)) {
        AddMessagePair(f.error, kLayoutsPath, MSG_COLOUR_ERROR);
        return;
    }
    // The reserved word that ReadLayouts skips ahead of the two records.
    WriteInt(f, 0);
    WriteLayout(f, ViewLayout[0]);
    WriteLayout(f, ViewLayout[1]);
    // The single writes are not checked one by one; the result of closing decides whether the
    // error is shown.
    if (!CloseDataFile(f))
        AddMessagePair("Could not write file :", kLayoutsPath, MSG_COLOUR_ERROR);
}

int ReadViewLayoutsImage(const uint8_t* data, size_t size)
{
    DefaultViewLayouts();
    DataFile f;
    int version = 0;
    SetMemoryImage(f, data, size, &version);
    ViewLayoutRecord read[2];
    // The order of the tests matters: the size test makes sure the bytes compared with the magic
    // exist, and the records are read only once magic and version are accepted.
    const bool ok = size >= 8 && std::memcmp(data, VIEW_LAYOUTS_MAGIC, 6) == 0 &&
                    version <= VIEW_LAYOUTS_VERSION && ReadLayouts(f, version, read);
    CloseDataFile(f);
    if (ok) {
        ViewLayout[0] = read[0];
        ViewLayout[1] = read[1];
    }
    return ok ? 1 : 0;
}

// Returns a reference to the live value, not a copy, so a slider given it edits the layout or the
// cockpit view directly. The value is clamped in place on every call, even when the caller ignores
// the limits.
float& ClampFieldOfView(int viewMode, float* minimum, float* maximum, float* screenAngle)
{
    ViewLayoutRecord& layout = *CurrentViewLayout;
    const int n = layout.leftScreens + layout.rightScreens + 1;
    float lo = 30.0f, hi = 160.0f;
    // Several screens share the angle, so each gets less: 3 screens allow 10 to 90 degrees, 5
    // allow 6 to 72, and 11 allow 3 to 33. One screen keeps 30 to 160.
    if (n > 1) {
        lo = std::round(30.0f / float(n));
        hi = std::round(std::min(360.0f / float(n), 90.0f));
    }
    float* field = &layout.fieldOfView;
    if (viewMode == 4 && HaveCockpitViewCar())
        field = WideLayoutSelected ? &CockpitViews.customWideFov : &CockpitViews.customFov;
    // NaN fails both tests: it takes the lower limit.
    *field = *field >= lo ? std::min(*field, hi) : lo;
    if (minimum)
        *minimum = lo;
    if (maximum)
        *maximum = hi;
    if (screenAngle)
        *screenAngle = n > 1 ? layout.screenAngle : 0.0f;
    return *field;
}

namespace {

// A mapping setting, neutral while it is outside the range that reading cfg.txt keeps it in
// (before the file is read every setting is 0, and a zero scale would draw nothing).
float Setting(float value, float lo, float hi, float neutral)
{
    return value >= lo && value <= hi ? value : neutral;
}

// t is the tangent of half the field of view. The screen reaches from offset - 1 to offset + 1 in
// units of t. At 90 degrees t is 1, so offset 0 gives edges at plus and minus 45 degrees, while
// offset 0.5 gives about 56.3 left and 26.6 right.
void SetCentre(ScreenViewRecord& v, float t, float offset)
{
    v.heading = 0.0f;
    v.span = 2.0f * t;
    v.shift = offset;
    v.leftEdge = std::atan((offset + 1.0f) * t);
    v.rightEdge = std::atan((offset - 1.0f) * t);
}

// The side screens of one side, outward from the centre at index centre, each turned a further
// step (radians) and leaning on its inner neighbour's outer edge. side is 1 for the left
// (screens at lower indices), -1 for the right. False when a screen is turned so far past its
// neighbour's edge that it cannot be set up.
bool SideScreens(int centre, int count, int side, float step)
{
    // Distance from the eye to the shared edge, measured with the inner neighbour's plane at
    // distance 1.
    float k0 = 0.0f;
    for (int k = 1; k <= count; k++) {
        const ScreenViewRecord& p = ScreenViews[centre - side * (k - 1)];
        ScreenViewRecord& v = ScreenViews[centre - side * k];
        const float pEdge = side > 0 ? p.leftEdge : p.rightEdge;
        const float h = float(side * k) * step;
        if (k == 1)
            k0 = 1.0f / std::cos(pEdge);
        // The new screen's plane distance in the same measure. The negated test below also turns
        // away a NaN, which would pass a plain d < 0.1f.
        const float d = std::cos(h - pEdge) * k0;
        if (!(d >= 0.1f))
            return false;
        const float width = float(v.endColumn - v.firstColumn);
        const float pWidth = float(p.endColumn - p.firstColumn);
        // The physical width follows the neighbour's in proportion to their pixel columns, and
        // dividing by the plane's distance turns it into a tangent. With a 60 degree centre and a
        // 30 degree step, d is 1.1547 and half is 0.5774 / 1.1547 = 0.5 for equal widths.
        const float half = (p.span * 0.5f) / d * (pWidth > 0.0f ? width / pWidth : 1.0f);
        v.heading = h;
        v.span = 2.0f * half;
        // Chosen so that the inner edge falls on the neighbour's outer edge without a gap. In the
        // 60 and 30 degree example the shift is 1, the outer edge lies 45 degrees from this
        // screen's heading, and so 75 degrees from straight ahead.
        v.shift = std::tan(pEdge - h) / half + float(side);
        const float outer = std::atan((v.shift + float(side)) * half);
        if (side > 0) {
            v.leftEdge = outer + h;
            v.rightEdge = pEdge;
        } else {
            v.rightEdge = outer + h;
            v.leftEdge = pEdge;
        }
        // Carried outward: the next screen takes this one as its inner neighbour, with this plane
        // at distance 1.
        k0 = 1.0f / std::cos(outer);
    }
    return true;
}

}  // namespace

// Works in a fixed order: pick the record, choose the split, set the external views' columns and
// the interface mapping, then build the screens. The mapping is set before the early returns, so
// it is valid even when the projections are not.
void ApplyViewLayoutFor(int width, int height, int viewMode)
{
    const float W = float(width), H = float(height);
    // 5760 x 1080 is wide because 5760 is at least 3240; 3440 x 1440 is not. The test for a
    // positive width keeps an empty 0 x 0 window from counting as wide.
    WideLayoutSelected = width > 0 && width >= 3 * height;
    CurrentViewLayout = &ViewLayout[WideLayoutSelected];
    ViewLayoutRecord& layout = *CurrentViewLayout;
    // These counts index ScreenViews, so they are limited again here whatever wrote them; at most
    // 5 + 1 + 5 screens fit the array.
    layout.leftScreens = std::clamp<int>(layout.leftScreens, 0, VIEW_SIDE_SCREENS_MAX);
    layout.rightScreens = std::clamp<int>(layout.rightScreens, 0, VIEW_SIDE_SCREENS_MAX);
    const int left = layout.leftScreens, right = layout.rightScreens;
    const int n = left + right + 1;
    ScreenCount = n;
    SplitMode = PhysicalSplit = TooNarrowForScreens = 0;
    float lo = 0.0f, hi = 1.0f;
    const bool unequal = !layout.equalWidths;
    if (n > 1) {
        // Each screen must be at least as wide as high: three screens at a height of 1080 need
        // 3240 columns. Otherwise the request is only noted and a single view is set up below.
        if (width >= n * height) {
            SplitMode = 1;
            PhysicalSplit = 2;
            const float side = unequal ? float(layout.sideWidth) : 1024.0f;
            const float centre = unequal ? float(layout.centreWidth) : 1024.0f;
            // The widths count only as proportions of the window. One screen of 1024 each side of
            // a 2048 centre makes a total of 4096, so the centre runs from 0.25 to 0.75.
            const float total = float(left + right) * side + centre;
            lo = float(left) * side / total;
            hi = 1.0f - float(right) * side / total;
        } else {
            TooNarrowForScreens = 1;
        }
    }
    // A single view is narrowed only in a window wider than 16:9. Multiplying out keeps the
    // comparison free of a division by the height.
    if ((n == 1 || TooNarrowForScreens) && 9.0f * W > 16.0f * H) {
        if (W < 3.0f * H) {
            SplitMode = 2;
            // Equal margins around a 16:9 area: at 3440 x 1440 the area takes 0.744 of the width,
            // lo is 0.128, and the columns run from 440 to 3000, which is 2560 wide.
            lo = (1.0f - 16.0f * H / (9.0f * W)) * 0.5f;
            hi = 1.0f - lo;
        } else {
            // The window is taken for three equal monitors. This affects the interface and the
            // external views only; the driving view stays one screen, because side views need
            // PhysicalSplit 2.
            SplitMode = 3;
            PhysicalSplit = 1;
            lo = 1.0f / 3.0f;
            hi = 2.0f / 3.0f;
        }
    }
    // fullWidthExternal widens these columns alone; the interface below is still fitted between lo
    // and hi.
    if (SplitMode != 0 && !layout.fullWidthExternal) {
        CentreColumns[0] = int(std::lround(W * lo));
        CentreColumns[1] = int(std::lround(W * hi));
    } else {
        CentreColumns[0] = 0;
        CentreColumns[1] = width;
    }

    // The interface into the centre range, moved and scaled by the settings (neutral: 0 and 1).
    const float w = hi - lo;
    MainViewWidthShare = Setting(Cfg.screenXMul, 0.5f, 1.0f, 1.0f) * w;
    MainViewHeightShare = Setting(Cfg.screenYMul, 0.5f, 1.0f, 1.0f);
    // hi + lo - 1 is the middle of the centre range on an axis from -1 to 1. With one equal screen
    // on the left, lo is 0.5 and hi is 1, so the middle lies at 0.5.
    SetInterfaceMapping((hi + lo - 1.0f) + Setting(Cfg.screenCx, -0.5f, 0.5f, 0.0f) * w,
                        Setting(Cfg.screenCy, -0.5f, 0.5f, 0.0f), MainViewWidthShare,
                        MainViewHeightShare);

    ScreenViewCount = 1;
    // One view over the whole window, in place before the width test so that an empty window still
    // leaves a defined record.
    ScreenViews[0] = ScreenViewRecord{0, width, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f};
    if (width <= 0) {
        ViewTotalAngle = 0.0f;
        return;
    }
    const float F = ClampFieldOfView(viewMode, nullptr, nullptr);
    // kPi / 360 halves the angle and turns it into radians in one step: 90 degrees gives a tangent
    // of 1.
    const float t = std::tan(F * kPi / 360.0f);
    // Neighbouring screens may not be turned further than one field of view. The negated test also
    // catches NaN, which becomes 0. The record itself is changed, so the slider and a later save
    // see the corrected angle.
    if (!(layout.screenAngle <= F))
        layout.screenAngle = std::isnan(layout.screenAngle) ? 0.0f : F;
    const float step = layout.screenAngle * kPi / 180.0f;
    // Side views exist only in a true split; for the other modes both counts become 0 and the
    // centre fills the window.
    const int sides = PhysicalSplit == 2 ? 1 : 0;
    const int shownLeft = sides * left, shownRight = sides * right;
    ScreenViewCount = shownLeft + shownRight + 1;

    // Columns: side screens of one unit each, the centre what lies between.
    const float sideUnits = PhysicalSplit == 2 && unequal ? float(layout.sideWidth) : 1024.0f;
    const float centreUnits = PhysicalSplit == 2 && unequal ? float(layout.centreWidth) : 1024.0f;
    // Columns of one side screen. At 5760 with one side each way, equal widths give 1920; sides of
    // 1024 around a 2048 centre give 1440 each and leave 2880.
    const float unit = W * sideUnits / (float(shownLeft + shownRight) * sideUnits + centreUnits);
    // Each boundary is rounded from the same product for both screens that meet there, so no
    // column is skipped or shared.
    for (int i = 0; i < shownLeft; i++) {
        ScreenViews[i].firstColumn = int(std::lround(float(i) * unit));
        ScreenViews[i].endColumn = int(std::lround(float(i + 1) * unit));
    }
    // Counted back from the right edge, j = 1 being the outermost, so the last screen ends exactly
    // at the window's width.
    for (int j = 1; j <= shownRight; j++) {
        ScreenViewRecord& v = ScreenViews[ScreenViewCount - j];
        v.firstColumn = int(std::lround(W - float(j) * unit));
        v.endColumn = int(std::lround(W - float(j - 1) * unit));
    }
    ScreenViewRecord& centre = ScreenViews[shownLeft];
    // The centre takes what is left between its neighbours and so absorbs the rounding.
    centre.firstColumn = shownLeft ? ScreenViews[shownLeft - 1].endColumn : 0;
    centre.endColumn = shownRight ? ScreenViews[shownLeft + 1].firstColumn : width;
    SetCentre(centre, t, layout.viewOffset);

    // Needs the columns and the centre's edges set above, because each side screen is derived from
    // its inner neighbour. If either side fails, the angle of 0 marks the whole setup as
    // impossible.
    if (!SideScreens(shownLeft, shownLeft, 1, step) ||
        !SideScreens(shownLeft, shownRight, -1, step)) {
        ViewTotalAngle = 0.0f;
        return;
    }
    // Right edges are negative, so the difference adds up both sides: 75 and -75 degrees give 150.
    ViewTotalAngle = ScreenViews[0].leftEdge - ScreenViews[ScreenViewCount - 1].rightEdge;
    if (PhysicalSplit == 2) {
        // A bezel value of 10 shrinks each span to 0.9 of itself over the same columns. The shift
        // is in units of half the span, so it is divided by the same factor to hold the projection
        // centre. The edge angles and ViewTotalAngle keep their values from before this step.
        const float f = 1.0f - layout.bezel / 100.0f;
        for (int i = 0; i < ScreenViewCount; i++) {
            ScreenViews[i].span *= f;
            ScreenViews[i].shift /= f;
        }
    }
}

void ApplyViewLayout()
{
    ApplyViewLayoutFor(ScreenWidth, ScreenHeight, CurrentViewMode());
}

// ---- The View tab's layout rows ----

namespace {

// Texts of the status lines, kept for the frame the buttons are drawn in.
char statusText[4][80];

int Reapply(Screen*, intptr_t, intptr_t)
{
    ApplyViewLayout();
    return 0;
}

// The slider may have written one of CockpitViews' fields through ClampFieldOfView's reference, so
// the changed mark is set with every move.
int FovChanged(Screen*, intptr_t, intptr_t)
{
    ApplyViewLayout();
    CockpitViews.changed = 1;
    return 0;
}

// These values index kTitles in AskNumber, and the two screen counts must come before the widths
// there.
enum : int { ENTER_LEFT = 0, ENTER_RIGHT = 1, ENTER_CENTRE_WIDTH = 2, ENTER_SIDE_WIDTH = 3 };

void NumberEntered(Screen*, const char* text, int which)
{
    ViewLayoutRecord& layout = *CurrentViewLayout;
    // Missing text or text without a number reads as 0, so a count becomes 0 and a width 1024. Too
    // large an entry ends at the upper limit: 12 screens become 5.
    const long v = std::strtol(text ? text : "", nullptr, 10);
    switch (which) {
    case ENTER_LEFT:
        layout.leftScreens = int(std::clamp(v, 0L, long(VIEW_SIDE_SCREENS_MAX)));
        break;
    case ENTER_RIGHT:
        layout.rightScreens = int(std::clamp(v, 0L, long(VIEW_SIDE_SCREENS_MAX)));
        break;
    case ENTER_CENTRE_WIDTH: layout.centreWidth = int(std::clamp(v, 1024L, 4096L)); break;
    case ENTER_SIDE_WIDTH: layout.sideWidth = int(std::clamp(v, 1024L, 4096L)); break;
    default: return;
    }
    ApplyViewLayout();
}

// A number button's click: (owner, mouse code, which number).
int AskNumber(Screen* owner, intptr_t, intptr_t which)
{
    static const MessageId kTitles[] = {M_3h_entnumls, M_3h_entnumrs, M_3h_entmainp, M_3h_entsidep};
    if (which < 0 || which > ENTER_SIDE_WIDTH)
        return 0;
    const int chars = which <= ENTER_RIGHT ? 2 : 8;
    TextEntryDialog(owner, NumberEntered, Msg(kTitles[which]), chars, int(which), "", 0, 0,
                    nullptr);
    return 0;
}

int CentreClicked(Screen* owner, intptr_t, intptr_t)
{
    ShowDialogMessage(owner, Msg(M_3h_onecentr));
    return 0;
}

int WidthsClicked(Screen*, intptr_t, intptr_t)
{
    // Both halves of the widths row use this callback, so a click on either flips the choice.
    CurrentViewLayout->equalWidths = !CurrentViewLayout->equalWidths;
    ApplyViewLayout();
    return 0;
}

// A push button in the value column's part x1..x2 (fractions of the column).
void ValuePart(Screen* owner, float y, float x1, float x2, const char* text, const UiColour* colour,
               RowCallback callback)
{
    const RowLayout& l = *CurrentRowLayout;
    const float w = l.valueX2 - l.valueX1;
    AddButton(owner, l.valueX1 + w * x1, y, l.valueX1 + w * x2, y + l.rowHeight, 0, PtrWord(text),
              0, 0, BT_PUSH_VALUE, colour, callback);
}

// A number in the value column's part x1..x2 that asks for a new one when clicked.
void NumberPart(Screen* owner, float y, float x1, float x2, int shown, int which,
                const UiColour* colour)
{
    const RowLayout& l = *CurrentRowLayout;
    const float w = l.valueX2 - l.valueX1;
    AddButton(owner, l.valueX1 + w * x1, y, l.valueX1 + w * x2, y + l.rowHeight, shown,
              PtrWord("%d"), which, 0, BT_INT_FORMAT, colour, AskNumber);
}

void Label(const char* text, float y, int latin)
{
    const RowLayout& l = *CurrentRowLayout;
    if (latin)
        AddButtonLatin(nullptr, l.labelX1, y, l.valueX2, y + l.rowHeight, 0, PtrWord(text), 0, 0,
                       BT_ROW_LABEL, &UiTextUnselected, nullptr);
    else
        AddButton(nullptr, l.labelX1, y, l.valueX2, y + l.rowHeight, 0, PtrWord(text), 0, 0,
                  BT_ROW_LABEL, &UiTextUnselected, nullptr);
}

const UiColour* CountColour(int count)
{
    return count > 0 ? &UiTextSelected : &UiTextUnselected;
}

float Degrees(float radians)
{
    return radians * 180.0f / kPi;
}

}  // namespace

// y is the running position: each row is placed at it and then moves it down by one row height.
// The rows shown depend on results of the last ApplyViewLayout, such as PhysicalSplit and
// ViewTotalAngle.
void BuildViewLayoutPanel(Screen* owner, float& y, int withFov)
{
    const int viewMode = CurrentViewMode();
    ViewLayoutRecord& layout = *CurrentViewLayout;
    const float h = CurrentRowLayout->rowHeight;
    const int n = layout.leftScreens + layout.rightScreens + 1;
    // True for the three assumed monitors as well as for a real split.
    const int split = PhysicalSplit != 0;

    if (withFov) {
        float lo = 0.0f, hi = 0.0f;
        float& field = ClampFieldOfView(viewMode, &lo, &hi);
        if (n > 1) {
            SliderRow(owner, Msg(M_3h_mainsfov), y, &field, lo, hi, FovChanged);
            // The upper end is the current field of view, the same cap that ApplyViewLayoutFor
            // puts on the angle.
            SliderRow(owner, Msg(M_3h_monangle), y + h, &layout.screenAngle, 0.0f, field, Reapply);
            y += 2.0f * h;
        } else {
            SliderRow(owner, Msg(M_3a_normlfov), y, &field, lo, hi, FovChanged);
            y += h;
        }
        SliderRow(owner, Msg(M_3h_viewoffs), y, &layout.viewOffset, -0.75f, 0.75f, Reapply);
        y += h;
    }

    Label(Msg(M_3h_multiscl), y, 0);
    NumberPart(owner, y, 0.0f, 0.2f, layout.leftScreens, ENTER_LEFT,
               CountColour(layout.leftScreens));
    ValuePart(owner, y, 0.2f, 0.8f, Msg(M_3h_onecentr), &UiTextSelected, CentreClicked);
    NumberPart(owner, y, 0.8f, 1.0f, layout.rightScreens, ENTER_RIGHT,
               CountColour(layout.rightScreens));
    y += h;

    if (split) {
        Label(Msg(M_3h_scwidths), y, 0);
        const bool unequal = !layout.equalWidths;
        ValuePart(owner, y, 0.0f, 0.5f, Msg(M_3h_optequal),
                  unequal ? &UiTextUnselected : &UiTextSelected, WidthsClicked);
        ValuePart(owner, y, 0.5f, 1.0f, Msg(M_3h_optunequ),
                  unequal ? &UiTextSelected : &UiTextUnselected, WidthsClicked);
        y += h;
        if (unequal) {
            // Side, main, side; in the assumed three-screen window both sides are there.
            const bool leftSide = SplitMode == 3 || layout.leftScreens > 0;
            const bool rightSide = SplitMode == 3 || layout.rightScreens > 0;
            if (leftSide)
                NumberPart(owner, y, 0.0f, 0.3f, layout.sideWidth, ENTER_SIDE_WIDTH,
                           &UiTextUnselected);
            NumberPart(owner, y, 0.35f, 0.65f, layout.centreWidth, ENTER_CENTRE_WIDTH,
                       &UiTextSelected);
            if (rightSide)
                NumberPart(owner, y, 0.7f, 1.0f, layout.sideWidth, ENTER_SIDE_WIDTH,
                           &UiTextUnselected);
            y += h;
        }
    }

    if (withFov) {
        // Bezel compensation is applied to the spans only in a true split, so only there does it
        // get a row.
        if (PhysicalSplit == 2) {
            SliderRow(owner, Msg(M_3h_bezelcom), y, &layout.bezel, 0.0f, 20.0f, Reapply);
            y += h;
        }
        SliderRow(owner, Msg(M_3h_onebutlk), y, &Cfg.buttonLook, 30.0f, 90.0f, nullptr);
        y += h;
    } else if (split) {
        // Static so that the array handed to ChoiceRow outlives this call; refilled on each build
        // so the texts follow the language.
        static const char* noYes[2];
        noYes[0] = Msg(M_3a_small_no);
        noYes[1] = Msg(M_3a_smallyes);
        ChoiceRow(owner, Msg(M_3h_fullwext), y, &layout.fullWidthExternal, 2, noYes, Reapply,
                  nullptr, CHOICE_PLAIN);
        y += h;
    }

    // Status lines.
    if (ViewTotalAngle == 0.0f) {
        Label(Msg(M_3h_fovinval), y, 0);
        y += h;
    } else if (withFov) {
        std::snprintf(statusText[0], sizeof statusText[0], Msg(M_3h_resulfov),
                      double(Degrees(ViewTotalAngle)));
        Label(statusText[0], y, 0);
        y += h;
        // The right edge is negative by convention; both are shown as plain magnitudes.
        std::snprintf(statusText[1], sizeof statusText[1], "\x8B %.1f\xB0 - %.1f\xB0 \x9B",
                      double(std::fabs(Degrees(ScreenViews[0].leftEdge))),
                      double(std::fabs(Degrees(ScreenViews[ScreenViewCount - 1].rightEdge))));
        Label(statusText[1], y, 1);
        y += h;
    }
    if (ScreenViewCount > 1)
        std::snprintf(statusText[2], sizeof statusText[2], Msg(M_3h_drivusex), ScreenViewCount);
    else
        std::snprintf(statusText[2], sizeof statusText[2], "%s", Msg(M_3h_drivuse1));
    Label(statusText[2], y, 0);
    y += h;
    if (TooNarrowForScreens) {
        // Names the number of screens asked for; ScreenViewCount is 1 in this case.
        std::snprintf(statusText[3], sizeof statusText[3], Msg(M_3h_notwidex), ScreenCount);
        Label(statusText[3], y, 0);
        y += h;
    }
    static char externalText[80];
    // Follows the rule used for CentreColumns: full-width external views count as no split,
    // whatever SplitMode says.
    switch (layout.fullWidthExternal ? 0 : SplitMode) {
    case 1: Label(Msg(M_3h_extvmain), y, 0); break;
    case 2:
        std::snprintf(externalText, sizeof externalText, Msg(M_3h_extvxxar), 16, 9);
        Label(externalText, y, 0);
        break;
    case 3: Label(Msg(M_3h_extvass3), y, 0); break;
    default: Label(Msg(M_3h_extvfull), y, 0); break;
    }
    y += h;
}
