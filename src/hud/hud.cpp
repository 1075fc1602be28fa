// The HUD pass over the race view, the status line and the top row's timed messages.
#include "hud/hud.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/gametime.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/strings.h"
#include "hud/cockpit.h"
#include "hud/engineeditor.h"
#include "hud/gauges.h"
#include "hud/incar.h"
#include "hud/inputdisplay.h"
#include "hud/livecar.h"
#include "hud/replaybar.h"
#include "hud/results.h"
#include "hud/trackmap.h"
#include "hud/wheels.h"
#include "physics/car.h"
#include "race/carhooks.h"
#include "race/carrace.h"
#include "race/lesson.h"
#include "race/pitlane.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "render/batch.h"
#include "render/colour.h"
#include "render/sharedtextures.h"
#include "render/statecache.h"
#include "render/wheeldraw.h"
#include "track/layout.h"
#include "track/world.h"
#include "ui/interface.h"
#include "ui/language.h"
#include "ui/messagedraw.h"
#include "ui/screen.h"
#include "ui/text.h"

// Draws the HUD over the race view and keeps the state its displays share. DrawRaceHud settles the
// view's edges and draws the race information and timing panel first, because the start lights,
// map and results table are placed from the panel's lower edge. The gauges follow, then the lists,
// input displays and information panels that make room for them, and the top text row comes last.
// HudLevel and Cfg.showFps may be changed during the pass and are put back at its end. Timed
// messages pass through TimedMessage: the row claims TopRowActive, and that flag decides whether a
// later notice goes there or into the message list.
float FirstFreeRowY = -1.0f;
int TopRowActive = 0;
int HudLevel = 1;
float HudRightEdge = 1.0f;
float HudTop = -1.0f;
float HudBottom = 1.0f;
HudRaceState HudRace;
HudRaceHookTable HudRaceHooks;
int InfoDisplayMode = 0;
int ResultsMode = 1;
int HudPanelMode = 0;
int HudViewedPosition = 0;
TimedMessageRecord TimedMessage = {};
char HintText[64] = {};
char SkinSaveName[20] = {};
SteerDialState HudSteerDial = {0.0f, 0.0f, 0.7853982f};
uint32_t TimingColourA = 0xFFFFFF78u;
uint32_t TimingColourB = 0xFF5050FFu;
int YellowFlagTimer = 0;
HudPassRecord HudPassLast = {};
int BlueFlagTimer = 0;

namespace {

// The top row holds a text: the rows below it are the first the others may use, the message
// list's lines among them.
void TakeTopRow()
{
    // The row's text starts at -0.99 and is 0.06 high, so it ends at -0.93 and the next row begins
    // 0.01 lower. The message list is only ever pushed down here; a list that already starts lower
    // keeps its place.
    FirstFreeRowY = -0.92f;
    if (MessageListTop < FirstFreeRowY)
        MessageListTop = FirstFreeRowY;
}

// "Editor Options " bits the pass reads.
constexpr int kEditorTwelveHour = 0x80;
// Holding Ctrl and Shift inverts this choice for as long as the keys are down.
constexpr int kEditorClockInTopRow = 0x100;
// Lets the top row, and outside lessons the status line, be drawn while HudLevel is 0.
constexpr int kEditorTopRowReduced = 0x8000;
// "Screen Flags " bits.
constexpr int kFlagInputDisplay = 0x80;
constexpr int kFlagPositionList = 0x1000;
// Hands the gauges' result to the position list, and is also needed for the steering dial outside
// the Controls tab.
constexpr int kFlagListTakesGauges = 0x20000;
// Options tabs the pass adapts to.
constexpr int kTabGraphics = 3, kTabView = 4, kTabDisplay = 5, kTabControls = 7;
// Render state 23 (depth function): 8 always, 4 less-or-equal.
constexpr int kRsZFunc = 23;
constexpr int kCmpAlways = 8, kCmpLessEqual = 4;

constexpr float kPi = 3.14159265f;

// A null screen counts as having no menu. While this is true the pass leaves out the live car
// panels, the engine editor and the information displays.
bool MenuOverRace(const Screen* screen)
{
    return screen && screen->child;
}

// Looks the car up in the race order when that holds more than one entry, otherwise in the
// qualifying results. The result is a zero-based index, so the leader is 0, and -1 means not
// found.
int FindViewedPosition(const Car* viewed)
{
    const RaceRecord* race = CurrentRace;
    if (!race || !viewed)
        return -1;
    if (race->PositionCount > 1) {
        for (int i = 0; i < race->PositionCount && i < MAX_PLAYERS; ++i) {
            const int slot = race->PositionOrder[i];
            // The order holds slot numbers, so each is checked against PlayerCount before it
            // indexes Slots.
            if (slot < race->PlayerCount && race->Slots[slot].Car == viewed)
                return i;
        }
        return -1;
    }
    if (SessionKind == SESSION_QUALIFY && race->ResultCount > 0) {
        const PlayerSlot* player = CarFindPlayer(viewed);
        if (!player)
            return -1;
        // Qualifying results are matched by name, not by car: the entry's NameAndPlate must equal
        // the player's joining name, ignoring case.
        for (int i = 0; i < race->ResultCount && i < MAX_PLAYERS; ++i)
            if (EqualNoCase(race->Results[i].NameAndPlate, player->Join.Name))
                return i;
    }
    return -1;
}

// The start lights: three housings of n lights at the left or right edge.
int DrawStartLights(float timingBottom)
{
    const World* world = TrackWorld;
    if (!world)
        return 0;
    bool present[4];
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        present[k] = world->StartLights[k].Targets[0] != nullptr;
        n += present[k];
    }
    // A track that defines none of the four lamps still gets a full set, so the housing is never
    // empty.
    if (n == 0) {
        for (bool& p : present)
            p = true;
        n = 4;
    }
    const bool lesson = LessonState > 1;
    const RaceRecord* race = CurrentRace;
    // The right side needs setting 2, no lesson running and a race without results yet; every
    // other case falls back to the left.
    const int side = Cfg.startLights == 2 && !lesson && race && race->ResultCount == 0 ? 2 : 1;
    const float s = ScreenRatio * 0.75f;
    // Sizes follow the screen's shape. With a ScreenRatio of 1.6, s is 1.2, so four lamps give a
    // housing 0.234 high with lamps 0.054 apart.
    const float h = s * (float(n) * 0.045f + 0.015f);
    const float pitch = s * 0.045f;
    const float half = 0.01575f;
    const float margin = s * 0.03f;
    float x = -0.9f;
    float top = HudRace.letterboxed ? -0.7f : -0.9f;
    if (lesson)
        top = 0.75f - h;
    if (side == 2) {
        x = 0.76f;
        // On the right the housing shares its column with the timing panel, so it is moved down
        // until it clears the panel by the margin.
        const float lowest = margin + timingBottom;
        if (top < lowest)
            top = lowest;
    }
    SetRenderStateCached(27, 1);
    for (int k = 0; k < 3; ++k) {
        const float hx = x + 0.05f * float(k);
        DrawScreenQuad(hx, top, hx + 0.04f, top + h, 0xC0000000u);
    }
    EndQuads();
    // The round light picture when it is loaded; plain squares without it.
    Material* lamp = SharedPictureMaterial(SHARED_START_LIGHT);
    if (lamp)
        BeginBatch2D(lamp);
    const int stage = world->StartLightState;
    for (int k = 0; k < 3; ++k) {
        const float cx = x + 0.05f * float(k) + 0.02f;
        float cy = top + margin * 0.5f + half;
        for (int i = 0; i < 4; ++i) {
            // A missing lamp is skipped before cy advances, so the remaining lamps close up and
            // match the height computed from n.
            if (!present[i])
                continue;
            // Stages below 4 light that many lamps from the top, so stage 2 lights lamps 0 and 1.
            // Stage 4 lights the green lamp alone, and a higher stage lights none.
            const bool lit = (stage == 4 && i == 3) || (stage < 4 && i < stage);
            uint32_t colour;
            if (i < 3)
                colour = lit ? PackColour(255, 20, 20) : PackColour(60, 20, 20);
            else
                colour = lit ? PackColour(20, 255, 20) : PackColour(20, 60, 20);
            // Square on screen: a vertical unit spans ScreenRatio horizontal ones.
            const float x1 = cx - half * ScreenRatioInverse, x2 = cx + half * ScreenRatioInverse;
            if (lamp)
                AddQuad2D(AddVertex2D(x1, cy - half, 0.0f, 0.0f, colour),
                          AddVertex2D(x2, cy - half, 1.0f, 0.0f, colour),
                          AddVertex2D(x2, cy + half, 1.0f, 1.0f, colour),
                          AddVertex2D(x1, cy + half, 0.0f, 1.0f, colour));
            else
                DrawScreenQuad(x1, cy - half, x2, cy + half, colour);
            // Counts lamps over all three housings: stage 2 with every lamp present gives 6.
            HudPassLast.lightsLit += lit ? 1 : 0;
            cy += pitch;
        }
    }
    if (lamp)
        FlushBatch2D();
    else
        EndQuads();
    SetRenderStateCached(27, 0);
    return side;
}

// One figure of the wheel modes' centre panel: "%.2f %c" (left) or "%c %.2f" (right).
void AccelFigure(char* out, int size, float value, int positive, int negative, int left)
{
    float a = std::fabs(value);
    // The cap keeps the figure at four characters, so the text cannot outgrow its box. The
    // direction is carried by the glyph, not by a minus sign.
    if (a > 9.99f)
        a = 9.99f;
    // Values that would print as 0.00 get the neutral glyph, so -0.004 shows no direction while
    // -1.2 shows 1.20 with the negative glyph.
    const int glyph = a < 0.005f ? 123 : value >= 0.0f ? positive : negative;
    if (left)
        std::snprintf(out, size_t(size), "%.2f %c", double(a), char(glyph));
    else
        std::snprintf(out, size_t(size), "%c %.2f", char(glyph), double(a));
}

void CentrePanel(const Car& car, int gaugesShown, int pedalsWanted)
{
    const float bottom = HudBottom - 0.045f;
    // The boxes move inwards to make room for what else is drawn. The left one spans -0.34 to
    // -0.24 with gauges, -0.66 to -0.56 with pedal bars alone and -0.74 to -0.64 with neither.
    const float t = gaugesShown ? 0.48f : (pedalsWanted ? 0.92f : 1.0f) - 0.12f;
    // The left box spans -(t - 0.14)..-(t - 0.24); the right one mirrors it about x 0.
    const float lx1 = -(t - 0.14f), lx2 = -(t - 0.24f);
    const float y1 = HudBottom - 0.1f, y2 = HudBottom;
    SetRenderStateCached(27, 1);
    DrawScreenQuad(lx1, y1, lx2, y2, 0xC0000000u);
    DrawScreenQuad(-lx2, y1, -lx1, y2, 0xC0000000u);
    // The gap between the boxes carries the clutch temperature bar.
    const float gx1 = lx2, gx2 = -lx2;
    const float heat = std::fmin(std::fmax(car.Engine.ClutchWear, 0.0f), 1.0f);
    // Full heat ends 0.02 short of the right box, so a piece of the grey remainder stays visible.
    // With gauges the gap is 0.48 wide, and a heat of 0.5 fills 0.23 of it.
    const float barEnd = gx1 + ((gx2 - gx1) * 0.5f - 0.01f) * 2.0f * heat;
    const float by1 = bottom - 0.01f, by2 = bottom + 0.01f;
    DrawScreenQuad(gx1, by1, barEnd, by2, heat > 0.15f ? 0xFFFF0000u : 0xFFFF8000u);
    DrawScreenQuad(barEnd, by1, gx2, by2, 0xFF808080u);
    EndQuads();
    SetRenderStateCached(27, 0);
    char text[24];
    AccelFigure(text, sizeof text, car.AccelG.y, 126, 127, 1);
    const float fy = bottom - 0.04f;
    DrawTextShadowed(text, (lx1 + lx2) * 0.5f - TextWidth(text, 0.02f, 10) * 0.5f, fy, 0.02f, 0.04f,
                     0xFFC0C000u, 10);
    AccelFigure(text, sizeof text, car.AccelG.x, 124, 125, 0);
    DrawTextShadowed(text, -(lx1 + lx2) * 0.5f - TextWidth(text, 0.02f, 10) * 0.5f, fy, 0.02f,
                     0.04f, 0xFFC0C000u, 10);
    DrawTextShadowed("CT", -TextWidth("CT", 0.02f, LangCodePage) * 0.5f, by1 - 0.045f, 0.02f, 0.04f,
                     0xFFC0C000u, LangCodePage);
}

// The top text row: timed message, skin notice, clock or frame rate.
void TopTextRow(int showFps)
{
    const bool messageShowing = TimedMessage.remainingMs > 0;
    if (!(HudLevel != 0 || (Cfg.editorOptions & kEditorTopRowReduced)))
        return;
    // The exact comparison works because -1.0 is the value each frame starts with; any other value
    // means the row is already claimed. Mode 2 draws at the right end and may share the row.
    if (!(FirstFreeRowY == -1.0f || showFps == 2))
        return;
    if (showFps == 0 && !messageShowing)
        return;
    // From here until the flag is reset, TimedFor sends its texts to this row instead of the
    // message list.
    TopRowActive = 1;
    float green = 1.0f, blue = 1.0f;
    int codePage = LangCodePage;
    char text[96];
    text[0] = 0;
    bool digital = false;
    const bool ctrlShift = CtrlState && ShiftState;
    if (messageShowing) {
        TimedMessage.remainingMs -= FrameRealMs;
        // A queued warning takes over in the same frame and gets its full 8000 ms. With nothing
        // queued the old text is still drawn this one last time, because messageShowing was read
        // before the countdown.
        if (TimedMessage.remainingMs <= 0) {
            if (TimedMessage.queued[0]) {
                std::memcpy(TimedMessage.text, TimedMessage.queued, sizeof TimedMessage.text);
                TimedMessage.codePage = TimedMessage.queuedCodePage;
                TimedMessage.warning = 1;
                TimedMessage.remainingMs = 8000;
                TimedMessage.queued[0] = 0;
            } else {
                TimedMessage.remainingMs = 0;
            }
        }
        CopyTextField(text, TimedMessage.text, int(sizeof text));
        codePage = TimedMessage.codePage;
        if (TimedMessage.warning)
            green = blue = 0.0f;
    } else if (SkinSaveName[0]) {
        std::snprintf(text, sizeof text, "Saving skin : %s", SkinSaveName);
        // Emptying the name makes the notice last a single drawn frame. While a timed message
        // shows, this branch is not reached and the name waits.
        SkinSaveName[0] = 0;
        blue = 0.0f;
    } else if (((Cfg.editorOptions & kEditorClockInTopRow) != 0) != ctrlShift) {
        char clock[CLOCK_TEXTS_SIZE];
        const std::time_t now = std::time(nullptr);
        // Both library calls may return the same static record, so each result is copied before
        // the next call can overwrite it.
        std::tm local = *std::localtime(&now);
        std::tm utc = *std::gmtime(&now);
        FormatClock(clock, local.tm_hour, local.tm_min, utc.tm_hour, utc.tm_min,
                    (Cfg.editorOptions & kEditorTwelveHour) != 0);
        CopyTextField(text, clock, 9);
        codePage = 10;
        digital = true;
    } else {
        std::snprintf(text, sizeof text, "%.1f", double(HudRace.frameRate));
        ShiftGlyphs(text, GLYPH_DIGITAL_SHIFT);
        codePage = 10;
        digital = true;
    }
    const float w = 0.03f, h = 0.06f, y = -0.99f;
    const float width = TextWidth(text, w, codePage);
    // Figures are aligned by their right end, so going from 99.9 to 100.0 grows the text leftwards
    // and the last digit stays put. Messages start at the left edge except in mode 2, where they
    // end at the right.
    float x;
    if (digital)
        x = (showFps == 1 ? -0.88f : 0.98f) - width;
    else
        x = showFps == 2 ? 0.98f - width : -0.98f;
    // While the view is letterboxed the text is drawn darker.
    const int c = HudBottom != 1.0f ? 160 : 255;
    std::snprintf(HudPassLast.topRow, sizeof HudPassLast.topRow, "%s", text);
    HudPassLast.topRowX = x;
    DrawTextShadowed(text, x, y, w, h, PackColour(c, int(float(c) * green), int(float(c) * blue)),
                     codePage);
    // Mode 2 leaves the left part of the row free, so the rows below are not moved down for it.
    if (showFps == 1 || (showFps == 0 && messageShowing))
        TakeTopRow();
}

}  // namespace

int HudOptionsTab()
{
    return HudRaceHooks.optionsTab ? HudRaceHooks.optionsTab() : 0;
}

// --- Timed messages ---

void StartMessageTimer(int milliseconds)
{
    TimedMessage.warning = 0;
    TimedMessage.codePage = LangCodePage;
    TimedMessage.remainingMs = milliseconds;
}

namespace {
void TimedFor(const char* text, int colour, int milliseconds)
{
    // The debug log keeps every notice, also those the top row shows and no message line
    // records.
    LogText(text ? text : "");
    // Without a drawn top row the text goes to the message list, where the duration has no effect.
    if (!TopRowActive) {
        AddMessage(text ? text : "", colour);
        return;
    }
    // A new notice replaces the one showing, even a warning, but a queued warning keeps its place
    // and follows this notice.
    StartMessageTimer(milliseconds);
    CopyTextField(TimedMessage.text, text, int(sizeof TimedMessage.text));
}
}  // namespace

void ShowTimedMessage(const char* text, int colour)
{
    TimedFor(text, colour, 4000);
}

void ShowShortMessage(const char* text, int colour)
{
    TimedFor(text, colour, 1000);
}

void ShowTimedWarning(const char* text)
{
    // There is one waiting slot, so a further warning arriving before the current message expires
    // replaces the one already queued.
    if (TimedMessage.remainingMs > 0) {
        CopyTextField(TimedMessage.queued, text, int(sizeof TimedMessage.queued));
        TimedMessage.queuedCodePage = LangCodePage;
        return;
    }
    StartMessageTimer(8000);
    TimedMessage.warning = 1;
    CopyTextField(TimedMessage.text, text, int(sizeof TimedMessage.text));
}

void SetHintText(const char* text)
{
    CopyTextField(HintText, text, int(sizeof HintText));
}

void HudFlagTimersStep()
{
    if (YellowFlagTimer > 0)
        --YellowFlagTimer;
    if (BlueFlagTimer > 0)
        --BlueFlagTimer;
}

// The user's display choices, such as HudLevel, InfoDisplayMode and ResultsMode, are left as they
// are, and so is a timed message still showing.
void ResetHudState()
{
    HudSteerDial = {0.0f, 0.0f, kPi / 4.0f};
    HudPanelMode = 0;
    HudViewedPosition = 0;
    YellowFlagTimer = BlueFlagTimer = 0;
    HudRace.replayOos = 0;
    HudRace.pendingAction = 0;
    HintText[0] = 0;
    TimingColourA = PackColour(255, 255, 120);
    TimingColourB = PackColour(80, 80, 255);
}

// --- The status line ---

int DrawStatusLine(uint32_t colour)
{
    // Returns 1 although nothing is drawn, so that the caller treats the row as taken while the
    // HUD is hidden.
    if (HudOptionsTab() || HudLevel == 2 ||
        (HudLevel == 0 && (LessonState > 1 || !(Cfg.editorOptions & kEditorTopRowReduced))))
        return 1;
    static const char* const kActions[7] = {"OK",      "join",    "pits",    "spectate",
                                            "restart", "qualify", "end race"};
    const char* text = nullptr;
    char line[96];
    if (QuitRequested) {
        text = "exiting...";
    } else if (HudRace.voteKind && HudRace.voteCountdown > 0) {
        const int kind = HudRace.voteKind;
        const bool racing = SessionKind == SESSION_RACE;
        const bool qualifying = SessionKind == SESSION_QUALIFY;
        const char* subject = kind == 3 ? "Qualifying" : "Race";
        const char* action = kind == 1                 ? "ENDS"
                             : kind == 2 && racing     ? "RESTARTS"
                             : kind == 3 && qualifying ? "RESTARTS"
                                                       : "STARTS";
        // The countdown is in hundredths and is rounded up past each whole second: 250 shows 3, 99
        // shows 1, and 0 is never shown.
        std::snprintf(line, sizeof line, "%s %s : %d", subject, action,
                      HudRace.voteCountdown / 100 + 1);
        text = line;
    } else if (HudRace.pendingAction) {
        const int a = HudRace.pendingAction;
        // An action outside 1 to 6 falls back to entry 0.
        text = kActions[a >= 1 && a <= 6 ? a : 0];
    } else if (HudRace.replayOos) {
        // This bit of the millisecond clock changes every 1024 ms, which makes the text blink. The
        // dark half still returns 1, so nothing else takes the row in between.
        if (!(GameTimeMs & 0x400))
            return 1;
        text = "replay OOS error";
    } else if (HudRace.replayPaused) {
        if (!(GameTimeMs & 0x400))
            return 1;
        text = "paused";
    } else if (TrackWorld && TrackWorld->LoadError && TrackWorld->LoadError[0]) {
        text = TrackWorld->LoadError;
    } else if (CurrentRace && !CurrentRace->CarsOk) {
        text = "car error";
    } else {
        return 0;
    }
    DrawCentreMessage(text, colour);
    return 1;
}

// --- The pass ---

void DrawFpsAndInfo(Car* viewed, Screen*)
{
    // With the frame rate switched off the race information is left out here too.
    if (NoDrawFrame || Cfg.showFps == 0 || HudOptionsTab())
        return;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", double(HudRace.frameRate));
    ShiftGlyphs(text, GLYPH_DIGITAL_SHIFT);
    const float w = 0.03f;
    DrawTextShadowed(text, -0.88f - TextWidth(text, w, 10), -0.99f, w, 0.06f, 0xFFFFFFFFu, 10);
    // Claimed before the race information is drawn, so that rows placed from FirstFreeRowY already
    // start below the frame rate.
    TakeTopRow();
    RaceInfoText(viewed);
}

void DrawRaceHud(Car* viewed, Car* own, int mode, Screen* screen, ButtonCallback replayBar)
{
    // Cleared before the early return, so a hidden HUD leaves an empty record instead of the
    // previous frame's.
    HudPassLast = HudPassRecord{};
    if (HudLevel == 2)
        return;
    // Both values are changed below for this pass alone. A return added between here and the
    // restore at the end would make the change permanent.
    const int savedLevel = HudLevel;
    const int savedShowFps = Cfg.showFps;
    // Mode 2 shows the frame rate at the right end of the row while graphics options are being
    // changed.
    if (HudOptionsTab() == kTabGraphics)
        Cfg.showFps = 2;
    HudViewedPosition = -1;
    const bool menuOpen = MenuOverRace(screen);
    RaceRecord* race = CurrentRace;

    if (viewed) {
        if (!menuOpen && HudPanelMode == 1) {
            DrawLiveCarPanels(viewed);
            // The panels replace the normal display: level 0 switches off the map, gauges and
            // lists for the rest of this pass.
            HudLevel = 0;
        } else if (!menuOpen && HudPanelMode == 2) {
            EngineEditorDraw(screen);
            HudLevel = 0;
        }
        HudViewedPosition = FindViewedPosition(viewed);
    }
    HudTop = HudRace.letterboxed ? -0.75f : -1.0f;
    HudBottom = HudRace.letterboxed ? 0.75f : 1.0f;

    RaceInfoText(viewed);
    const float timingBottom = TimingPanel(viewed, HudBottom);

    // HUD quads must not be hidden by the depth the 3D scene left behind. The less-or-equal test
    // is put back before the top row is drawn.
    SetRenderStateCached(kRsZFunc, kCmpAlways);

    int lightsSide = 0;
    // The lights stay until 200 steps, two seconds, after the start delay: a StartDelay of 5 keeps
    // them up to step 699.
    if (race && race->StepCount < race->StartDelay * 100 + 200 && race->LapsCode != 0 &&
        SessionKind == SESSION_RACE && (HudLevel != 0 || LessonState > 1) &&
        (Cfg.startLights != 0 || LayoutHasStart()))
        lightsSide = DrawStartLights(timingBottom);
    HudPassLast.lightsSide = lightsSide;

    bool resultsWanted = false;
    if (race && race->ResultCount > 0 && ResultsMode != 0 && HudPanelMode == 0) {
        resultsWanted = ResultsMode == 2 || !viewed || viewed != own;
        // In automatic mode the player's own car gets the table once it has finished, has been
        // stopped for 600 steps, or for 600 steps after its last result. A LastResultStep of 1000
        // shows it from step 1000 to 1599.
        if (!resultsWanted && viewed) {
            const CarRaceState& r = RaceOf(*viewed);
            const int32_t steps = viewed->StepCount;
            resultsWanted = r.Finished || r.ResultDone ||
                            (viewed->Stopped && steps - viewed->StopStep >= 600) ||
                            (r.LastResultStep >= 0 && steps >= r.LastResultStep &&
                             steps - r.LastResultStep < 600);
        }
    }

    const int tab = HudOptionsTab();
    int gaugesShown = 0;
    if (viewed && HudLevel != 0 && (tab == 0 || tab == kTabView || tab == kTabDisplay)) {
        int mapSide = Cfg.showMap;
        // A map on the right gives way to the results table, and on either side it gives way to
        // the start lights, which is why both are decided first.
        if (mapSide == 2 && resultsWanted)
            mapSide = 0;
        if (mapSide != 0 && mapSide != lightsSide && HudPanelMode == 0) {
            const int view = HudRace.viewMode;
            const bool light = view == 1 || view == 2 || (view == 3 && !viewed->OpenRoof) ||
                               (view == 4 && !viewed->OpenRoof && (mode == 3 || mode == 4));
            DrawTrackMap(mapSide == 1 ? -1.0f : 0.56f, mapSide == 1 ? HudTop : timingBottom, 0.22f,
                         light ? 1 : 0, viewed, HudViewedPosition);
            HudPassLast.mapSide = mapSide;
            HudPassLast.mapLight = light ? 1 : 0;
        }
        const int view = HudRace.viewMode;
        if ((HudRace.externalCamera && Cfg.clocksExternal) || view == 0 ||
            (view == 3 && (Cfg.clocksInternal & 2)) ||
            (view == 4 && (CockpitViews.customClocks & 2)))
            gaugesShown = DrawGauges(*viewed, HudBottom);
    }
    HudPassLast.gaugesShown = gaugesShown;
    HudPassLast.resultsWanted = resultsWanted ? 1 : 0;
    const int pedalsWanted = (InterfaceFlags & kFlagInputDisplay) && !HudRace.externalCamera;

    if (!HudRace.connPanelLarge && HudLevel != 0 && (tab == 0 || tab == kTabDisplay)) {
        if (resultsWanted)
            ResultsTable(viewed, timingBottom);
        else if (viewed && InfoDisplayMode == 0 && (InterfaceFlags & kFlagPositionList) && race &&
                 race->PositionCount > 1) {
            // The list either takes the gauges' place or stops at 0.92 to leave the pedal bars
            // their strip at the right edge.
            const bool takesGauges = gaugesShown && (InterfaceFlags & kFlagListTakesGauges);
            PositionList(screen, viewed, takesGauges ? gaugesShown : 0,
                         pedalsWanted && !takesGauges ? 0.92f : 1.0f);
        }
    }

    if (viewed) {
        if (tab == kTabControls || (HudLevel != 0 && pedalsWanted)) {
            const uint16_t* in = viewed->CarInputs;
            // The inputs are 16-bit values, so dividing by 65535 gives the bars a range of 0 to 1.
            DrawPedalBars(in[CAR_INPUT_HANDBRAKE] / 65535.0f, in[CAR_INPUT_CLUTCH] / 65535.0f,
                          in[CAR_INPUT_BRAKE] / 65535.0f, in[CAR_INPUT_THROTTLE] / 65535.0f, 0.98f,
                          HudBottom);
            // The edge is only lowered, so a smaller value set earlier by another panel survives.
            if (HudRightEdge > 0.92f)
                HudRightEdge = 0.92f;
        }
        if (tab == kTabControls ||
            (gaugesShown && (InterfaceFlags & kFlagListTakesGauges) && ShowNames != 1 &&
             (HudRace.viewMode == 0 || HudRace.viewMode == 4))) {
            HudSteerDial.input = viewed->SteerAngle;
            HudSteerDial.second = viewed->SteerTarget;
            HudSteerDial.lock = viewed->SteerWheelAngle;
            DrawSteeringDial(HudSteerDial, HudBottom);
        }
        // The wheel displays and centre panel assume four wheels; a car with another count gets at
        // most the replay bar.
        if (InfoDisplayMode != 0 && HudLevel != 0 && HudPanelMode == 0 && viewed->WheelCount == 4 &&
            !menuOpen) {
            // A wanted replay bar takes precedence over whichever information display is selected.
            if (replayBar) {
                DrawReplayBar(screen, replayBar);
            } else if (InfoDisplayMode <= 2) {
                if (!HudRace.connPanelLarge && !PitWorkUnderWay(*viewed)) {
                    // Built once for the whole car, before the loop draws the wheels one by one.
                    BuildCarWheelModels(*viewed);
                    for (int i = 0; i < 4; ++i) {
                        if (InfoDisplayMode == 1)
                            DrawHudWheelInfo(HudBottom, *viewed, i, gaugesShown, pedalsWanted);
                        else
                            DrawHudWheels(HudBottom, *viewed, i, gaugesShown, pedalsWanted);
                    }
                    CentrePanel(*viewed, gaugesShown, pedalsWanted);
                }
            } else if (!HudRace.connPanelLarge && GameMode != GAME_MODE_NONE) {
                if (InfoDisplayMode == 3)
                    DrawLiveSettingsPanel(viewed);
                else
                    DrawPitInstructionsPanel(viewed);
            }
        } else if (replayBar) {
            DrawReplayBar(screen, replayBar);
        }
    } else if (replayBar) {
        DrawReplayBar(screen, replayBar);
    }

    SetRenderStateCached(kRsZFunc, kCmpLessEqual);
    TopTextRow(Cfg.showFps);
    // Restored after the top row, which still needs the values of this pass.
    Cfg.showFps = savedShowFps;
    HudLevel = savedLevel;
}
