// Stand-ins for services of the menus and setup screens that are not built yet. Each does the
// least that lets its callers run; the issue that builds the screens replaces this file.
#include "core/messages.h"
#include "core/session.h"
#include "screens/garage.h"
#include "screens/menus.h"
#include "screens/optiontabs.h"
#include "screens/racesetup.h"
#include "ui/dialog.h"
#include "ui/screen.h"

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

Screen driverPage, garagePage, controlsPage, setupPage;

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

#include "screens/racemenus.h"

void EscMenuNew(Screen*, int) {}
void OptionsScreenNew(Screen*, int) {}
int OptionsTab = 0;
void SoundToggle() {}
void SoundReinit() {}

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

// Until the race setup screen is merged.
int HotLapping = 0;
int RacePlayerLimit = 12;
void FreeLoadedWorld() {}
void SetHostCarsAndFlags(uint32_t, uint32_t) {}
Screen* RaceSetupNew(Screen* parent)
{
    return OpenEmptyPage(setupPage, parent, "setup");
}
