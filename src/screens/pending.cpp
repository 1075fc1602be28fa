// Stand-ins for services of the menus and setup screens that are not built yet. Each does the
// least that lets its callers run; the issue that builds the screens replaces this file.
#include <cstdio>

#include "core/messages.h"
#include "core/session.h"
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
