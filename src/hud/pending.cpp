// Stand-ins for services of the in-race displays, views and layout editor that are not built
// yet. Each does the least that lets its callers run; the issue that builds them replaces
// this file.
#include <cstring>

#include "core/log.h"
#include "hud/dashboard.h"
#include "hud/editor.h"
#include "hud/gauges.h"
#include "hud/hud.h"
#include "hud/incar.h"
#include "hud/livecar.h"
#include "hud/replaybar.h"
#include "hud/results.h"
#include "hud/wheels.h"

float FirstFreeRowY = -1.0f;
int TopRowActive = 0;
int InfoDisplayMode = 1;
int HudShown = 1;
int HudPanelHide = 0;
int ResultsMode = 1;
// The HUD's own state; the HUD pass will keep it with the rest of its state.
int HudPanelMode = 0;

// Without the centre line the text goes where message lines go.
void ShowTimedMessage(const char* text)
{
    LogText(text ? text : "");
}

int EditorIsOpen()
{
    return 0;
}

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
void ResetHudState()
{
    HudPanelMode = 0;
}

int EditorOpenAt(Screen*, const FxVector&, int)
{
    return 0;
}

// The input display until it is built: a plain arc line with one needle, and the four bars.
#include "hud/inputdisplay.h"
#include "ui/interface.h"
#include "ui/screen.h"

void DrawSteeringDial(const SteerDialState& dial, float bottomY)
{
    if (NoDrawFrame)
        return;
    // A flat stand-in for the arc: 0.68 wide, the needle's x by its share of the lock.
    DrawScreenQuad(-0.34f, bottomY - 0.19f, 0.34f, bottomY - 0.186f, 0xFFC8C8C8u);
    const float share = dial.lock != 0.0f ? dial.input / dial.lock : 0.0f;
    const float x = -0.34f * (share < -1.0f ? -1.0f : share > 1.0f ? 1.0f : share);
    DrawScreenQuad(x - 0.004f, bottomY - 0.21f, x + 0.004f, bottomY - 0.17f, 0xFFFFFFFFu);
    EndQuads();
}

void DrawPedalBars(float handbrake, float clutch, float brake, float throttle, float rightX,
                   float bottomY, float scale)
{
    if (NoDrawFrame)
        return;
    const float values[4] = {throttle, brake, clutch, handbrake};
    const uint32_t colours[4] = {0xFFA0FFA0u, 0xFFFA8C78u, 0xFFA0A0FFu, 0xFF949494u};
    for (int k = 0; k < 4; k++) {
        const float v = values[k] < 0.0f ? 0.0f : values[k] > 1.0f ? 1.0f : values[k];
        const float x2 = rightX - 0.02f * scale * float(k), x1 = x2 - 0.02f * scale;
        DrawScreenQuad(x1, bottomY - v * 0.15f * scale, x2, bottomY, colours[k]);
    }
    EndQuads();
}

// Until the diagram is drawn the garage's suspension view shows the two car views alone.
void DrawLiveCarInfo(Car*, int, float, float, float, float) {}

// --- The HUD pass's state until the pass is built ---
int HudLevel = 1;
float HudRightEdge = 1.0f;
float HudTop = -1.0f;
float HudBottom = 1.0f;
HudRaceState HudRace;
HudRaceHookTable HudRaceHooks;

// --- Results and position lists, replay bar ---
void ResultsTable(const Car*, float) {}
void PositionList(Screen*, const Car*, int, float) {}
int SelectPositionCar(Screen*, intptr_t, intptr_t)
{
    return 0;
}
int ReplayBarStart = 0;
int ReplayBarLength = 0;
int ReplayBarDragging = 0;
int ReplayBarShown = 0;
void DrawReplayBar(Screen*, ButtonCallback) {}
void ReplayBarRange() {}
int ReplayBarHit(const MouseState&)
{
    return 0;
}
void ReplayBarSeek(const MouseState&)
{
    ReplayBarDragging = 0;
}
void ReplayBarRelease()
{
    ReplayBarDragging = 0;
}

// --- Gauges and the dashboard texture ---
void MakeGauges() {}
uint32_t DashLights(const Car&)
{
    return 0;
}
void FuelText(const Car&, char* out, size_t size)
{
    if (size)
        out[0] = 0;
}
int DrawGauges(const Car&, float)
{
    return 0;
}
Material* DrawDashboard(const Car&, float)
{
    return nullptr;
}

// --- Wheel diagrams ---
void DrawHudWheelInfo(float, const Car&, int, int, int) {}
void DrawHudWheels(float, Car&, int, int, int) {}
