// Stand-ins for services of the in-race displays, views and layout editor that are not built
// yet. Each does the least that lets its callers run; the issue that builds them replaces
// this file.
#include <cstring>

#include "hud/cockpit.h"
#include "hud/dashboard.h"
#include "hud/editor.h"
#include "hud/gauges.h"
#include "hud/hud.h"
#include "hud/incar.h"
#include "hud/livecar.h"
#include "hud/trackmap.h"
#include "hud/views.h"

float MainViewWidthShare = 1.0f;
float MainViewHeightShare = 1.0f;

void LoadViewLayouts() {}
void SaveViewLayouts() {}
void ApplyViewLayout() {}
void SaveCockpitViews() {}

CockpitViewsRecord CockpitViews;
// Without the views files a newly chosen car starts from the default views.
void SetCockpitViewCar(const char* carCode)
{
    if (!carCode || std::strlen(carCode) < 3 || std::strncmp(carCode, CockpitViews.carCode, 3) == 0)
        return;
    CockpitViews = CockpitViewsRecord();
    std::memcpy(CockpitViews.carCode, carCode, 3);
}
int HaveCockpitViewCar()
{
    return CockpitViews.carCode[0] != 0;
}
// Without the layout rows the View tab goes on below its own rows.
void BuildViewLayoutPanel(Screen*, float&, int) {}

namespace {
float layoutFieldOfView = 90.0f;
}

float& ClampFieldOfView(int viewMode, float* minimum, float* maximum)
{
    // One screen: 30 to 160 degrees.
    if (minimum)
        *minimum = 30.0f;
    if (maximum)
        *maximum = 160.0f;
    float& field = viewMode == 4 ? CockpitViews.customFov : layoutFieldOfView;
    field = field < 30.0f ? 30.0f : (field > 160.0f ? 160.0f : field);
    return field;
}

int EditorIsOpen()
{
    return 0;
}
void EditorDrawOverRace() {}

void ResetInCarPanelChoice() {}
int InCarPanel = 0;
void PitInstructionsKey(Car*, int) {}
void LiveSettingKey(Car*, int) {}
int DashTextureNeeded()
{
    return 0;
}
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
