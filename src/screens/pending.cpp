// Stand-ins for services of the menus and setup screens that are not built yet. Each does the
// least that lets its callers run; the issue that builds the screens replaces this file.
#include <cstdio>

#include "core/messages.h"
#include "core/session.h"
#include "screens/carselect.h"
#include "screens/garage.h"
#include "screens/menus.h"
#include "screens/menusettings.h"
#include "screens/optiontabs.h"
#include "screens/racesetup.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/language.h"
#include "ui/rows.h"
#include "ui/screen.h"
#include "ui/uisettings.h"

void GarageRefreshLists() {}

namespace {

// The pages of the first-start sequence and the entry screen until they exist: an empty page
// that takes no keys and stays until it is closed or the program quits.
Screen* EmptyPageUpdate(Screen* self)
{
    if (!self->open)
        return nullptr;
    ScreenIsBusy(self);
    return self;
}

Screen* OpenEmptyPage(Screen& page, Screen* parent, const char* background)
{
    page = Screen();
    ScreenInit(&page, parent, EmptyPageUpdate, nullptr, ScreenDefaultMouse, background, 1);
    SetActiveScreen(&page);
    return &page;
}

Screen driverPage, controlsPage, setupPage;

// The garage until it exists: its title, the selected car's name on a button that opens the
// car selection over it, and OK that closes it (in the first-start sequence, which draws its
// own buttons and takes the keys, neither OK nor keys).
struct GaragePage : Screen {
    int firstStart = 0;
};
GaragePage garagePage;

int GarageCarButton(Screen* owner, intptr_t, intptr_t)
{
    if (!owner->child)
        ScreenSetChild(owner, OpenCarSelect(owner));
    return 0;
}

int GarageOk(Screen* owner, intptr_t, intptr_t)
{
    ScreenClose(owner);
    return 0;
}

Screen* GaragePageUpdate(Screen* self)
{
    if (!self->open)
        return nullptr;
    ScreenRunChild(self);
    if (ScreenIsBusy(self))
        return self;
    ScreenTitle(Msg(M_3a_garagbtn), 0, 0);
    const char* car = MenuSettings.SelectedCar && MenuSettings.SelectedCar[0]
                          ? MenuSettings.SelectedCar
                          : Msg(M_3a_car_caps);
    AddButton(self, 0.55f, -0.85f, 0.95f, -0.75f, 0, PtrWord(car), 0, 0, BT_PUSH, &UiTextUnselected,
              GarageCarButton);
    if (!static_cast<GaragePage*>(self)->firstStart)
        OkButton(self, 0, GarageOk);
    return self;
}

}  // namespace

Screen* DriverOptionsNew(Screen* parent, int)
{
    return OpenEmptyPage(driverPage, parent, "garage");
}

Screen* GarageNew(Screen* parent, int firstStart)
{
    garagePage = GaragePage();
    garagePage.firstStart = firstStart;
    ScreenInit(&garagePage, parent, GaragePageUpdate, firstStart ? nullptr : ScreenDefaultKeys,
               ScreenDefaultMouse, "garage", 1);
    SetActiveScreen(&garagePage);
    return &garagePage;
}

void GarageCarChosen(const char* name)
{
    if (name && MenuSettings.SelectedCar && MenuSettings.SelectedCarSize > 0)
        std::snprintf(MenuSettings.SelectedCar, size_t(MenuSettings.SelectedCarSize), "%s", name);
    if (MenuSettings.SaveConfig)
        MenuSettings.SaveConfig();
}

Screen* ControlsOptionsNew(Screen* parent, int)
{
    return OpenEmptyPage(controlsPage, parent, nullptr);
}

// The option tabs until they exist: a page with the tab's title that Enter or Esc closes.
namespace {

Screen tabPages[9];

Screen* TabPageUpdate(Screen* self)
{
    if (!self->open)
        return nullptr;
    if (ScreenIsBusy(self))
        return self;
    const char* titles[9] = {"Options - Audio",
                             "Options - Screen",
                             "Options - Graphics",
                             "Options - View",
                             "Options - Display",
                             "",
                             "",
                             "Options - Game",
                             "Options - Misc"};
    ScreenTitle(titles[self - tabPages], 6, 0);
    return self;
}

Screen* OpenTabPage(int tab, Screen* parent)
{
    Screen& page = tabPages[tab - 1];
    page = Screen();
    ScreenInit(&page, parent, TabPageUpdate, ScreenDefaultKeys, ScreenDefaultMouse, nullptr, 1);
    SetActiveScreen(&page);
    return &page;
}

}  // namespace

Screen* ViewOptionsNew(Screen* parent)
{
    return OpenTabPage(4, parent);
}
Screen* DisplayOptionsNew(Screen* parent)
{
    return OpenTabPage(5, parent);
}
Screen* GameOptionsNew(Screen* parent)
{
    return OpenTabPage(8, parent);
}
Screen* MiscOptionsNew(Screen* parent)
{
    return OpenTabPage(9, parent);
}

// Training lessons, multiplayer and the replay list are other issues' screens: until they
// exist the entry screen says so, and the replay list is the file dialog over data\spr.
void TrainingScreenOpen(Screen*)
{
    AddMessage("Training : not available in this version", MSG_COLOUR_NORMAL);
}

void MultiScreenNew(Screen*)
{
    AddMessage("Multiplayer : not available in this version", MSG_COLOUR_NORMAL);
}

namespace {

ReplayChosenCallback replayChosen = nullptr;

void ReplayEntered(Screen* owner, const char* text, int)
{
    if (replayChosen)
        replayChosen(owner, text, 1);
}

}  // namespace

void OpenReplayScreen(Screen* parent, ReplayChosenCallback chosen)
{
    replayChosen = chosen;
    TextEntryDialog(parent, ReplayEntered, "Select replay to load", 32, 0, "", 0, ENTRY_LOAD,
                    "data\\spr\\%s.spr");
}
