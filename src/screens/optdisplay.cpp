// The Display tab of the options: which displays a race shows, how texts are drawn, the clock,
// text and dashboard colours, and the way to the interface colours screen. The displays read
// every value each frame, so no row needs a change callback.
#include <cstdio>

#include "core/settings.h"
#include "screens/menusettings.h"
#include "screens/optiontabs.h"
#include "ui/buttons.h"
#include "ui/language.h"
#include "ui/rows.h"
#include "ui/screen.h"
#include "ui/uisettings.h"

namespace {

struct DisplayOptionsScreen : Screen {
    // "%s dashboard :" with VJA, VKA, VLA and VMA.
    char dashLabels[4][64] = {};
};
DisplayOptionsScreen displayScreen;

enum DashLabel : int { DASH_VJA = 0, DASH_VKA = 1, DASH_VLA = 2, DASH_VMA = 3 };

int OpenInterfaceColours(Screen* owner, intptr_t, intptr_t)
{
    if (!owner->child)
        ScreenSetChild(owner, InterfaceColoursNew(owner));
    return 0;
}

// How far the interface's right (or bottom) edge lies inside the window's when the interface
// centre and scale move it: 0 at the defaults, never below 0.
float CornerInset(float scale, float centre)
{
    const float inset = (0.95f * scale + centre - 1.0f) / scale + 0.05f;
    return inset > 0.0f ? inset : 0.0f;
}

Screen* DisplayOptionsUpdate(Screen* self)
{
    auto* s = static_cast<DisplayOptionsScreen*>(self);
    if (!s->open) {
        if (MenuSettings.SaveConfig)
            MenuSettings.SaveConfig();
        return nullptr;
    }
    ScreenRunChild(s);
    if (ScreenIsBusy(s))
        return s;
    ScreenTitle(Msg(M_3a_tit_disp), 6, 0);
    const float h = CurrentRowLayout->rowHeight;
    float y = -0.75f;

    static const char* sides[3];
    sides[0] = Msg(M_3a_smalloff);
    sides[1] = Msg(M_3a_smalleft);
    sides[2] = Msg(M_3a_smalrght);
    static const char* noYes[2];
    noYes[0] = Msg(M_3a_smlnobrk);
    noYes[1] = Msg(M_3a_smlysbrk);
    static const char* times[2];
    times[0] = Msg(M_3a_relaybrk);
    times[1] = Msg(M_3a_absolbrk);
    static const char* checkpoint[2];
    checkpoint[0] = Msg(M_3a_oht_none);
    checkpoint[1] = Msg(M_3a_oht_splt);

    ChoiceRow(s, Msg(M_3a_fps_disp), y, &Cfg.showFps, 3, sides, nullptr, nullptr, CHOICE_PLAIN);
    ChoiceRow(s, Msg(M_3b_virtuals), y += h, &Cfg.startLights, 3, sides, nullptr, nullptr,
              CHOICE_PLAIN);
    ChoiceRow(s, Msg(M_3a_smallmap), y += h, &Cfg.showMap, 3, sides, nullptr, nullptr,
              CHOICE_PLAIN);
    FlagRow(s, Msg(M_3g_staticsm), y += h, &Cfg.interfaceFlags, 0x40000, noYes, nullptr);
    FlagRow(s, Msg(M_3a_showpeds), y += h, &Cfg.interfaceFlags, 0x80, noYes, nullptr);
    FlagRow(s, Msg(M_3g_steerind), y += h, &Cfg.interfaceFlags, 0x20000, noYes, nullptr);
    FlagRow(s, Msg(M_3a_pos_list), y += h, &Cfg.interfaceFlags, 0x1000, noYes, nullptr);
    FlagRow(s, Msg(M_3a_dropshad), y += h, &Cfg.interfaceFlags, 0x4000, noYes, nullptr);
    SliderRow(s, Msg(M_3a_msgtsize), y += h, &Cfg.messageSize, 0.03f, 0.05f, nullptr);
    FlagRow(s, Msg(M_3a_timedisp), y += h, &Cfg.interfaceFlags, 0x2000, times, nullptr);
    FlagRow(s, Msg(M_3a_chptexto), y += h, &Cfg.interfaceFlags, 0x8000, checkpoint, nullptr);

    // A colour row is two rows high (the swatch over R, G and B bars).
    y += 2 * h;
    ValueRow(s, Msg(M_3a_clndlcol), y, &Cfg.clockNeedle.r, 0, 255, nullptr);
    ValueRow(s, Msg(M_3a_cltxtcol), y += 2 * h, &Cfg.clockText.r, 0, 255, nullptr);
    ValueRow(s, Msg(M_3a_cttxtcol), y += 2 * h, &Cfg.splitText.r, 0, 255, nullptr);
    y += 3 * h;
    ValueRow(s, s->dashLabels[DASH_VJA], y, &Cfg.vjaDash.r, 0, 128, nullptr);
    ValueRow(s, s->dashLabels[DASH_VLA], y += 2 * h, &Cfg.vlaDash.r, 0, 255, nullptr);
    ValueRow(s, s->dashLabels[DASH_VKA], y += 2 * h, &Cfg.vkaDash.r, 0, 255, nullptr);
    ValueRow(s, s->dashLabels[DASH_VMA], y += 2 * h, &Cfg.vmaDash.r, 0, 128, nullptr);

    // The top-right corner of the interface as placed by its centre and scale, kept inside
    // the window.
    const float a = CornerInset(Cfg.screenXMul, Cfg.screenCx);
    const float b = CornerInset(Cfg.screenYMul, Cfg.screenCy);
    AddButton(s, 0.6f - a, 0.85f - b, 0.95f - a, 0.95f - b, 1, PtrWord(Msg(M_3g_interfac)), 0, 0,
              BT_PUSH_VALUE, &UiBigText, OpenInterfaceColours);
    return s;
}

}  // namespace

Screen* DisplayOptionsNew(Screen* parent)
{
    displayScreen = DisplayOptionsScreen();
    ScreenInit(&displayScreen, parent, DisplayOptionsUpdate, ScreenDefaultKeys, ScreenDefaultMouse,
               nullptr, 1);
    static constexpr const char* kCodes[4] = {"VJA", "VKA", "VLA", "VMA"};
    for (int i = 0; i < 4; i++)
        std::snprintf(displayScreen.dashLabels[i], sizeof displayScreen.dashLabels[i],
                      Msg(M_3h_x_dash_c), kCodes[i]);
    SetActiveScreen(&displayScreen);
    return &displayScreen;
}
