// The start-up screen and the title logo.
#include "screens/intro.h"

#include <cstdio>
#include <cstring>

#include "core/gametime.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/session.h"
#include "core/tracktable.h"
#include "net/connrecord.h"
#include "platform/window/window.h"
#include "render/batch.h"
#include "render/frame.h"
#include "render/skins.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "screens/entry.h"
#include "screens/firststart.h"
#include "screens/menusettings.h"
#include "sound/jukebox.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "track/world.h"
#include "track/worldload.h"
#include "track/worldmesh.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/uisettings.h"

// Runs the start-up sequence as a state machine kept in one static record. IntroOpen resets that
// record, starts the track load and leaves it in state 2. Calls to IntroStep then wait for the
// load (2), convert skins if there are some (3), show the logo (4) and close (5, 7). When the
// screen is no longer open, IntroStep returns the screen that IntroClosed creates. The logo and
// version line functions work from their arguments and globals alone, so they do not depend on the
// sequence.
IntroScreenRecord IntroScreen;
// Both hooks are tested for null before they are called, so a hook left unset just skips its step.
IntroHookTable IntroHooks;

namespace {

constexpr int kLatin = 0;
// "Editor Options " bit that keeps a start into a replay (or another start mode) from loading
// the chosen track first.
constexpr int kEditorKeepReplay = 0x10;
// The line under the logo, and the loading and conversion line at the left edge.
constexpr float kLineHeight = 0.05f;
constexpr float kLineWidth = kLineHeight * 0.5f;
constexpr char kWebAddress[] = "zynorace.org";

IntroScreenRecord& Record(Screen* self)
{
    return *static_cast<IntroScreenRecord*>(self);
}

void IntroLoadWorld(IntroScreenRecord& s)
{
    // Without a load the state still becomes 2, where IntroStep finds nothing loading and goes
    // straight on.
    if (!s.KeepReplay && TrackMapName[0] && IntroHooks.startWorldLoad) {
        LogPrintf("load track %s", TrackMapName);
        // The larger budget applies while this screen waits; IntroStep puts it back to 50 once the
        // load is over, and IntroClosed does so again.
        WorldLoadBudgetMs = 100;
        IntroHooks.startWorldLoad(TrackMapName, TrackConfig, TrackReversed,
                                  MenuInt(MenuSettings.Lighting));
    }
    s.State = 2;
}

void IntroFinish(IntroScreenRecord& s)
{
    s.State = 4;
    // The timer restarts here so that INTRO_LOGO_MS counts only the time of state 4, not loading
    // or converting.
    s.Timer = 0;
    if (GraphicsWanted && DedicatedLevel == 0) {
        LogText("init sound");
        SoundStartup();
        // With Skip set the logo may end at once, so the entry music is not started.
        if (!s.Skip)
            MusicPlayFile("entry");
    }
    MotionProfileInit(s.Brightness, 0.0f, 0.0f);
    MotionProfileStart(s.Brightness, 1.0f, 0.0f, 1.0f);
}

// The world that loaded decides the selection (a configuration or scheme it lacks is mended).
void TakeWorldSelection()
{
    // Without a world the earlier selection stays as it was.
    if (!TrackWorld)
        return;
    TrackConfig = TrackWorld->Config;
    TrackReversed = TrackWorld->Reversed;
    if (MenuSettings.Lighting)
        *MenuSettings.Lighting = TrackWorld->LightScheme;
}

Screen* IntroClosed(IntroScreenRecord& s)
{
    WorldLoadBudgetMs = 50;
    MusicStop(1);
    JukeboxLoad();
    // The first-start screen needs both the welcome setting and graphics; in all other cases the
    // entry menu follows.
    Screen* next = MenuInt(MenuSettings.WelcomeZ) && GraphicsWanted ? FirstStartNew(nullptr)
                                                                    : EntryMenuNew(nullptr);
    ShowPointer(true);
    // Pairs with the value saved in IntroOpen, so the next screen finds the flag as it was before
    // the intro.
    BackgroundPictureSuppressed = s.SavedBackgroundSuppressed;
    return next;
}

}  // namespace

Screen* IntroOpen()
{
    IntroScreenRecord& s = IntroScreen;
    // The reset also covers the Screen part of the record, so it has to come before ScreenInit
    // fills that in.
    s = IntroScreenRecord();
    ScreenInit(&s, nullptr, IntroStep, IntroKey, nullptr, nullptr, 1);
    SetActiveScreen(&s);
    if (SkinConfig.localDds && GraphicsWanted)
        s.SkinsToConvert = SkinConvertStart(0);
    const int welcome = MenuInt(MenuSettings.WelcomeZ);
    // A pending replay, a special start mode or the editor bit keeps the replay, unless the
    // welcome screen is due or the program starts as a host. Otherwise ReplayLoadKind is cleared
    // and the chosen track loads normally. This must be settled before IntroLoadWorld, which reads
    // KeepReplay.
    if ((ReplayLoadKind || StartMode != START_NORMAL ||
         (MenuInt(MenuSettings.EditorOptions) & kEditorKeepReplay)) &&
        !welcome && StartMode != START_HOST)
        s.KeepReplay = 1;
    else
        ReplayLoadKind = 0;
    MpSetLocalName();
    // Saved before the next line overwrites it; the other order would lose the value IntroClosed
    // restores.
    s.SavedBackgroundSuppressed = BackgroundPictureSuppressed;
    BackgroundPictureSuppressed = 1;
    s.Skip = 1;
    IntroLoadWorld(s);
    ShowPointer(false);
    if (IntroHooks.placeCursor)
        IntroHooks.placeCursor();
    return &s;
}

Screen* IntroStep(Screen* self)
{
    IntroScreenRecord& s = Record(self);
    const int loading = WorldLoading();
    if (loading && TrackWorld)
        WorldLoadStep(*TrackWorld);
    // A quit request only shortens the logo; state 2 still waits for a running load.
    if (QuitRequested)
        s.Skip = 1;
    s.Timer += FrameGameMs;
    switch (s.State) {
    case 0:
        if (s.Skip)
            IntroLoadWorld(s);
        break;
    case 2:
        // Asked again rather than using the value from the top, so a load that WorldLoadStep has
        // just finished is noticed in the same step.
        if (WorldLoading())
            break;
        TakeWorldSelection();
        s.Timer = 0;
        WorldLoadBudgetMs = 50;
        if (s.SkinsToConvert > 0) {
            s.State = 3;
            // Counts from 1 because it is shown as "skin 1 of N".
            s.SkinNumber = 1;
        } else {
            IntroFinish(s);
        }
        break;
    case 3:
        // One call is made per step, so the screen is redrawn between skins; a zero result or a
        // quit ends the phase.
        if (!SkinConvertNext(0) || QuitRequested)
            IntroFinish(s);
        else
            ++s.SkinNumber;
        break;
    case 4:
        MotionProfileStep(s.Brightness, float(FrameGameMs) / 1000.0f);
        // Skip ends the logo on the first step with no load running; without it the logo stays
        // until the timer passes INTRO_LOGO_MS.
        if (s.Timer > INTRO_LOGO_MS || (s.Skip && !WorldLoading())) {
            s.Timer = 0;
            s.State = 5;
        }
        break;
    case 5: s.State = 7; break;
    case 7:
        if (TrackWorld)
            RemoveAddedObjects(*TrackWorld);
        ScreenClose(&s);
        break;
    default: break;
    }
    MusicTick(0);
    // State 7 closes the screen earlier in this same step, so drawing has to check again that it
    // is open.
    if (s.open && !NoDrawFrame)
        SkinConvertDraw(s);
    if (s.open)
        return self;
    return IntroClosed(s);
}

void IntroKey(Screen* self, int code)
{
    IntroScreenRecord& s = Record(self);
    switch (code) {
    case KEY_ESCAPE:
    case KEY_SPACE: s.Skip = 1; return;
    case 'H': ToggleMessageHistory(); return;
    default: return;
    }
}

void SkinConvertDraw(IntroScreenRecord& s)
{
    const bool normal = StartMode == START_NORMAL && !s.KeepReplay;
    // The logo has full brightness and the web address while loading or converting; in states 4
    // and 5 it follows Brightness and appears only for a normal start.
    if (s.State == 3 || (s.State == 2 && s.Skip && !s.KeepReplay)) {
        DrawTitleLogo(0xFFFFFFFFu, 0, 3);
    } else if ((s.State == 4 || s.State == 5) && normal) {
        // Rounds to the nearest level and then clamps it: 0.5 gives 128, so the colour becomes
        // 0xFF808080.
        const int level = int(s.Brightness.value * 255.0f + 0.5f);
        const uint32_t c = uint32_t(level < 0 ? 0 : level > 255 ? 255 : level);
        DrawTitleLogo(0xFF000000u | c << 16 | c << 8 | c, 0, 0);
    }
    char line[128];
    // An empty line means that there is nothing to report, and no text is drawn.
    line[0] = 0;
    if (s.State == 3)
        std::snprintf(line, sizeof line, "Converting skin %d of %d : %s", s.SkinNumber,
                      s.SkinsToConvert, SkinConvertCurrentName());
    else if (WorldLoading() && TrackWorld)
        std::snprintf(line, sizeof line, "%s", TrackWorld->ProgressText);
    if (line[0])
        DrawString(line, -0.98f, 0.9f, kLineWidth, kLineHeight, 0, PackUiColour(UiBigText),
                   PackUiColour(UiBigText), -1, kLatin);
}

void DrawTitleLogo(uint32_t colour, int layout, int extra)
{
    if (!TitleLogo || !GraphicsWanted || NoDrawFrame || DrawingSuspended)
        return;
    // The picture is drawn before the interface's own text, so that text lies on top.
    BeginFrame();
    SetScreenMapping(0.0f, 0.0f, 1.0f, 1.0f);
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    const float aspect = ScreenRatio > 0.0f ? ScreenRatio : 1.0f;
    float halfWidth = layout == 2 ? 0.44f : 0.88f;
    float halfHeight = halfWidth * aspect * 0.32f;
    // Only layouts 1 and 2 are limited in height, and the width shrinks by the same factor to keep
    // the shape. In layout 1 with ScreenRatio 4/3, halfHeight starts at about 0.375, so halfWidth
    // falls from 0.88 to 0.66 / 0.88 of that, which is 0.75.
    if (layout != 0 && halfHeight > 0.32f) {
        halfWidth *= 0.32f / halfHeight;
        halfHeight = 0.32f;
    }
    float centreY = layout == 1 ? -0.54f : layout == 2 ? -0.64f : 0.0f;
    if (layout == 2) {
        // A dark band across the screen under the logo, so that it stands out of any picture.
        BeginBatch2D(nullptr);
        const float top = centreY - halfHeight - 0.04f, bottom = centreY + halfHeight + 0.04f;
        const uint32_t dark = 0xA0000000u;
        const int a = AddVertex2D(-1.5f, top, 0, 0, dark), b = AddVertex2D(1.5f, top, 0, 0, dark);
        const int c = AddVertex2D(1.5f, bottom, 0, 0, dark);
        const int d = AddVertex2D(-1.5f, bottom, 0, 0, dark);
        AddQuad2D(a, b, c, d);
        // Flushed before the logo's batch begins, so the logo lands on top of the band.
        FlushBatch2D();
    }
    BeginBatch2D(TitleLogo);
    const float x1 = -halfWidth, x2 = halfWidth;
    const float y1 = centreY - halfHeight, y2 = centreY + halfHeight;
    const int a = AddVertex2D(x1, y1, 0.0f, 0.0f, colour);
    const int b = AddVertex2D(x2, y1, 1.0f, 0.0f, colour);
    const int c = AddVertex2D(x2, y2, 1.0f, 1.0f, colour);
    const int d = AddVertex2D(x1, y2, 0.0f, 1.0f, colour);
    AddQuad2D(a, b, c, d);
    FlushBatch2D();
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
    if (extra == 3) {
        // Starting half the measured width left of zero centres the text: a width of 0.4 starts at
        // -0.2.
        const float w = TextWidth(kWebAddress, kLineWidth, kLatin);
        DrawString(kWebAddress, -0.5f * w, y2 + 0.03f, kLineWidth, kLineHeight, 0, colour, colour,
                   -1, kLatin);
    }
}

void VersionLine(uint32_t colour)
{
    char line[64];
    std::snprintf(line, sizeof line, "Zynorace %d.%d%c%d", VERSION_MAJOR, VERSION_MINOR,
                  VERSION_LETTER, VERSION_PATCH);
    // Measured with the same 0.7 scale that is used for drawing; a different scale would put the
    // line off centre.
    const float w = TextWidth(line, kLineWidth * 0.7f, kLatin);
    DrawString(line, -0.5f * w, -0.99f, kLineWidth * 0.7f, kLineHeight * 0.7f, 0, colour, colour,
               -1, kLatin);
}
