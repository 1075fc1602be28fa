// The interface colours screen, opened by the Display tab: the box opacities and the colours of
// interface_cfg.txt, and the interface's centre and scale in the window (cfg.txt). Box, map and
// marker drawing read packed words, so the rows those feed recompute them after each change;
// text and button colours are read from their records and need nothing.
#include <cmath>
#include <cstdio>

#include "core/settings.h"
#include "core/strings.h"
#include "hud/views.h"
#include "screens/menusettings.h"
#include "screens/optiontabs.h"
#include "screens/uicolours.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/rows.h"
#include "ui/screen.h"
#include "ui/uisettings.h"

namespace {

Screen coloursScreen;

int ColoursChanged(Screen*, intptr_t, intptr_t)
{
    InterfaceColoursApply();
    return 0;
}

int NoAction(Screen*, intptr_t, intptr_t)
{
    return 0;
}

// The four placement values in the order of their buttons, with the entry dialog's names and
// the limits a typed value must keep.
struct PlacementValue {
    float* target;
    const char* name;
    float minimum, maximum;
};
PlacementValue Placement(int index)
{
    switch (index) {
    case PLACE_CENTRE_X: return {&Cfg.screenCx, "centre X", -0.5f, 0.5f};
    case PLACE_CENTRE_Y: return {&Cfg.screenCy, "centre Y", -0.5f, 0.5f};
    case PLACE_SCALE_X: return {&Cfg.screenXMul, "X scale", 0.5f, 1.0f};
    default: return {&Cfg.screenYMul, "Y scale", 0.5f, 1.0f};
    }
}

int PlacementClicked(Screen* owner, intptr_t, intptr_t which)
{
    if (which == PLACE_CENTRE_RESET || which == PLACE_SCALE_RESET) {
        if (which == PLACE_CENTRE_RESET)
            Cfg.screenCx = Cfg.screenCy = 0.0f;
        else
            Cfg.screenXMul = Cfg.screenYMul = 1.0f;
        ApplyViewLayout();
        return 0;
    }
    if (which < PLACE_CENTRE_X || which > PLACE_SCALE_Y)
        return 0;
    char title[64];
    std::snprintf(title, sizeof title, kEnterNewValueFor, Placement(int(which)).name);
    TextEntryDialog(owner, InterfacePlacementEntered, title, 8, int(which), "", 0, ENTRY_TEXT,
                    nullptr);
    return 0;
}

// A label over the label column and three buttons splitting the value column into thirds:
// the two values and "reset".
void PlacementRow(Screen* s, const char* label, float y, int first, float x, float yValue)
{
    const RowLayout& l = *CurrentRowLayout;
    const float bottom = y + l.rowHeight, third = (l.valueX2 - l.valueX1) / 3.0f;
    AddButton(nullptr, l.labelX1, y, l.labelX2, bottom, 0, PtrWord(label), 0, 0, BT_ROW_LABEL,
              &UiTextUnselected, nullptr);
    AddButton(s, l.valueX1, y, l.valueX1 + third, bottom, FloatWord(x), PtrWord("x %.2f"), first, 0,
              BT_FLOAT_FORMAT, &UiTextUnselected, PlacementClicked);
    AddButton(s, l.valueX1 + third, y, l.valueX1 + 2 * third, bottom, FloatWord(yValue),
              PtrWord("y %.2f"), first + 1, 0, BT_FLOAT_FORMAT, &UiTextUnselected,
              PlacementClicked);
    AddButton(s, l.valueX1 + 2 * third, y, l.valueX2, bottom, first + 2, PtrWord("reset"),
              first + 2, 0, BT_PUSH_VALUE, &UiTextUnselected, PlacementClicked);
}

int CloseColours(Screen* owner, intptr_t, intptr_t)
{
    ScreenClose(owner);
    return 0;
}

struct ColourRowSpec {
    const char* label;
    UiColour* colour;
};

Screen* InterfaceColoursUpdate(Screen* s)
{
    if (!s->open) {
        if (MenuSettings.SaveConfig)
            MenuSettings.SaveConfig();
        return nullptr;
    }
    ScreenRunChild(s);
    if (ScreenIsBusy(s))
        return s;
    // The labels are the settings file's own words and stay in English.
    ScreenTitle("Interface", 12, 0);
    float h = CurrentRowLayout->rowHeight;
    float y = -0.75f;
    // Colour rows are two rows high.
    const ColourRowSpec left[] = {
        {"Big colour", &UiBigCol},
        {"Big text", &UiBigText},
        {nullptr, nullptr},  // "Button opacity"
        {"Button colour", &UiButtonCol},
        {"Text unselected", &UiTextUnselected},
        {"Text selected", &UiTextSelected},
        {"Text unavailable", &UiTextUnavailable},
        {"Text string", &UiTextString},
        {"Title colour", &UiTitleGrey},
        {"Button green", &UiButtonGreen},
        {"Button red", &UiButtonRed},
        {"Button alternate", &UiButtonAlt},
    };
    SliderRow(s, "Big opacity %.2f", y, &BigOpacity, 0.0f, 1.0f, ColoursChanged);
    y += h;
    for (const ColourRowSpec& r : left) {
        if (!r.colour) {
            SliderRow(s, "Button opacity %.2f", y, &ButtonOpacity, 0.0f, 1.0f, ColoursChanged);
            y += h;
            continue;
        }
        ValueRow(s, r.label, y, &r.colour->r, 0, 255, nullptr);
        y += 2 * h;
    }

    CurrentRowLayout = &RowLayouts[13];
    h = CurrentRowLayout->rowHeight;
    y = -0.75f;
    const ColourRowSpec right[] = {
        {"Small map light", &UiSmallMapLight},
        {"Small map dark", &UiSmallMapDark},
        {"Car 1 lap ahead", &UiCarMarkers[MARKER_CAR_LAP_AHEAD]},
        {"Car ahead", &UiCarMarkers[MARKER_CAR_AHEAD]},
        {"AI ahead", &UiCarMarkers[MARKER_AI_AHEAD]},
        {"Own car", &UiCarMarkers[MARKER_OWN_CAR]},
        {"AI behind", &UiCarMarkers[MARKER_AI_BEHIND]},
        {"Car behind", &UiCarMarkers[MARKER_CAR_BEHIND]},
        {"Car 1 lap behind", &UiCarMarkers[MARKER_CAR_LAP_BEHIND]},
    };
    for (const ColourRowSpec& r : right) {
        ValueRow(s, r.label, y, &r.colour->r, 0, 255, ColoursChanged);
        y += 2 * h;
    }
    y += h;
    PlacementRow(s, "Interface centre", y, PLACE_CENTRE_X, Cfg.screenCx, Cfg.screenCy);
    PlacementRow(s, "Interface scale", y + h, PLACE_SCALE_X, Cfg.screenXMul, Cfg.screenYMul);

    AddButton(s, 0.6f, 0.75f, 0.95f, 0.85f, 0, PtrWord("Test button"), 0, 0, BT_PUSH,
              &UiTextUnselected, NoAction);
    AddButton(s, 0.6f, 0.85f, 0.95f, 0.95f, 0, PtrWord("Big button"), 0, 0, BT_PUSH_VALUE,
              &UiBigText, NoAction);
    BackButton(s, 0, CloseColours, nullptr);
    return s;
}

}  // namespace

void InterfacePlacementEntered(Screen* owner, const char* text, int which)
{
    if (!text || which < PLACE_CENTRE_X || which > PLACE_SCALE_Y)
        return;
    const PlacementValue v = Placement(which);
    const float number = ParseFloat(text);
    if (number < v.minimum || number > v.maximum) {
        ShowDialogPrintf(owner, "Value must be between %.1f and %.1f", double(v.minimum),
                         double(v.maximum));
        return;
    }
    *v.target = float(std::lround(number * 100.0f)) * 0.01f;
    ApplyViewLayout();
}

Screen* InterfaceColoursNew(Screen* parent)
{
    coloursScreen = Screen();
    ScreenInit(&coloursScreen, parent, InterfaceColoursUpdate, ScreenDefaultKeys,
               ScreenDefaultMouse, nullptr, 1);
    SetActiveScreen(&coloursScreen);
    return &coloursScreen;
}
