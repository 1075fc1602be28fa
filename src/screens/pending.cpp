// Stand-ins for services of the menus and setup screens that are not built yet. Each does the
// least that lets its callers run; the issue that builds the screens replaces this file.
#include "core/session.h"
#include "screens/entry.h"
#include "screens/garage.h"
#include "screens/intro.h"
#include "screens/optiontabs.h"
#include "ui/screen.h"

namespace {

// The start-up screen until the menus exist: it runs until the program is asked to quit.
Screen* IntroUpdate(Screen* self)
{
    return QuitRequested ? nullptr : self;
}

Screen introScreen;

}  // namespace

Screen* IntroOpen()
{
    introScreen = Screen();
    ScreenInit(&introScreen, nullptr, IntroUpdate, nullptr, nullptr, nullptr, 0);
    SetActiveScreen(&introScreen);
    return &introScreen;
}

// The start-up screen stands in for the entry screen, which is free while nothing else runs.
int EntryScreenFree()
{
    return ActiveScreen == &introScreen ? 1 : 0;
}

void GarageRefreshLists() {}

void DrawTitleLogo(uint32_t, int, int) {}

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

Screen driverPage, garagePage, controlsPage, entryPage;

}  // namespace

Screen* DriverOptionsNew(Screen* parent, int)
{
    return OpenEmptyPage(driverPage, parent, "garage");
}

Screen* GarageNew(Screen* parent, int)
{
    return OpenEmptyPage(garagePage, parent, "garage");
}

Screen* ControlsOptionsNew(Screen* parent, int)
{
    return OpenEmptyPage(controlsPage, parent, nullptr);
}

Screen* EntryMenuNew(Screen* parent)
{
    return OpenEmptyPage(entryPage, parent, nullptr);
}

#include "screens/racemenus.h"

void EscMenuNew(Screen*, int) {}
void OptionsScreenNew(Screen*, int) {}
int OptionsTab = 0;

// The race setup's preview car, grid skins, connection list and grid files until their own
// files are merged: nothing is shown and nothing is loaded.
#include "screens/racesetup.h"

Car* PreviewCar = nullptr;
void ResetPreview() {}
void ChoosePreviewCar(RaceSetupScreen&) {}
void StepPreviewCar() {}
void DrawPreview(RaceSetupScreen&, float, float) {}
void LoadNextGridSkin() {}
void DrawConnectionList(RaceSetupScreen&, float, float) {}
void GridFileButton(Screen*, intptr_t, intptr_t) {}
