// Stand-ins for services of the in-race displays, views and layout editor that are not built
// yet. Each does the least that lets its callers run; the issue that builds them replaces
// this file.
#include <cstring>

#include "hud/dashboard.h"
#include "hud/editor.h"
#include "hud/gauges.h"
#include "hud/hud.h"
#include "hud/incar.h"
#include "hud/livecar.h"
#include "hud/trackmap.h"
#include "hud/views.h"

int EditorIsOpen()
{
    return 0;
}
void EditorDrawOverRace() {}

void ResetInCarPanelChoice() {}
int InCarPanel = 0;
void PitInstructionsKey(Car*, int) {}
void LiveSettingKey(Car*, int) {}
int HudClickPending = 0;

int ShowConnPanel = 1;
int HudListPanel = 0;
void HudClearDeferredDraw() {}
void HudRaceExit() {}
int EditorOwnView = 0;
void EditorUpdate() {}
void EditorTick() {}

int EditorOpenAt(Screen*, const FxVector&, int)
{
    return 0;
}

#include "ui/interface.h"
#include "ui/screen.h"

// Until the diagram is drawn the garage's suspension view shows the two car views alone.
void DrawLiveCarInfo(Car*, int, float, float, float, float) {}

// --- Track map, live car panels and in-car panels: nothing drawn until they are built ---
void DrawTrackMap(float, float, float, int, const Car*, int) {}
void DrawLiveCarPanels(Car*) {}
void DrawLiveSettingsPanel(Car*) {}
void DrawPitInstructionsPanel(Car*) {}
