// The replay bar: its buttons are built for the frame being drawn and call the race screen's
// handler; the position bar itself is driven by the race screen's mouse handler.
#include "hud/replaybar.h"

#include <cmath>

#include "core/strings.h"
#include "hud/hud.h"
#include "race/racerecord.h"
#include "ui/screen.h"
#include "ui/uisettings.h"

// Maps a span of replay steps onto a horizontal bar and turns mouse positions back into steps.
// Drawing and the hit test both refresh the shared start and length first, because the mapping
// reads them. A hit sets the drag flag; while it is set, drawing marks the step under the mouse as
// well as the current one, and ReplayBarSeek waits for the left button to go up before it requests
// the seek. The bar's right end follows HudRightEdge, so that value must be current before either
// drawing or hit testing.
int ReplayBarStart = 0;
int ReplayBarLength = 0;
int ReplayBarTarget = 0;
int ReplayBarDragging = 0;
int ReplayBarShown = 0;
char ReplayTimeText[REPLAY_TIME_TEXT_SIZE] = {};

namespace {

// The position bar runs from kBarLeft to HudRightEdge - kBarMargin; the margin holds the to-end
// button and the time. Interface units.
constexpr float kBarLeft = -0.8f;
constexpr float kBarMargin = 0.2f;
constexpr float kButtonWidth = 0.05f;
constexpr float kBarTop = 0.95f, kBarBottom = 1.0f;

// Glyphs of the symbol code page.
constexpr char kPlayGlyph[] = "\xB7";
constexpr char kPauseGlyphs[] = "\xAF\xAF";
constexpr char kViewGlyph[] = "\xAD";
constexpr char kCarGlyph[] = "\xAE";
constexpr char kToStartGlyphs[] = "\xAF\xB6";
constexpr char kToEndGlyphs[] = "\xB7\xAF";

float BarRight()
{
    return HudRightEdge - kBarMargin;
}

// A null owner also drops the callback, so passing null is how a caller draws a button that does
// nothing.
void BarButton(Screen* owner, float x1, float x2, int value, const char* glyphs,
               const UiColour* colour, ButtonCallback callback)
{
    AddButtonCp10(owner, x1, kBarTop, x2, kBarBottom, value, PtrWord(glyphs), 0, 0, BT_PUSH, colour,
                  owner ? callback : nullptr);
}

// A marker of a step within the replay, kept inside the bar's ends.
void Marker(int step, const UiColour* colour)
{
    const float width = BarRight() - kBarLeft;
    const int p = step - ReplayBarStart;
    // Testing p against the length first means a step past the end pins to the right. A step
    // before the start gives a negative fraction, which the left clamp below catches.
    const float fraction = p >= ReplayBarLength ? 1.0f : float(p) / float(ReplayBarLength);
    float x = kBarLeft + fraction * width;
    if (x < kBarLeft + 0.01f)
        x = kBarLeft + 0.01f;
    if (x > BarRight() - 0.01f)
        x = BarRight() - 0.01f;
    AddButton(nullptr, x - 0.005f, 0.955f, x + 0.005f, 0.995f, 0, 0, 0, 0, BT_COLOURED, colour,
              nullptr);
}

}  // namespace

int ReplayBarTargetAt(float mouseX)
{
    const float width = BarRight() - kBarLeft;
    // Rounds to the nearest step: with a width of 1.375 and a length of 11000, a mouse 0.6875 from
    // the left end gives 5500. A bar without width yields the replay's start.
    int p =
        width > 0.0f ? int(std::lround((mouseX - kBarLeft) / width * float(ReplayBarLength))) : 0;
    if (p < 0)
        p = 0;
    if (p > ReplayBarLength)
        p = ReplayBarLength;
    return ReplayBarStart + p;
}

void ReplayBarRange()
{
    int32_t start = 0, length = 0;
    // A missing hook or a failed query becomes an empty range, which hides the position bar and
    // makes it refuse hits.
    if (!HudRaceHooks.replayRange || !HudRaceHooks.replayRange(&start, &length)) {
        start = 0;
        length = 0;
    }
    ReplayBarStart = start;
    ReplayBarLength = length < 0 ? 0 : length;
}

void DrawReplayBar(Screen* raceScreen, ButtonCallback callback)
{
    if (!CurrentRace || (HudLevel == 2 && !HudRace.seeking))
        return;
    // While the race screen has a child open, the view and car buttons are greyed and lose their
    // owner; the other buttons keep theirs.
    const bool menuOpen = raceScreen && raceScreen->child;
    float x = -1.0f;
    BarButton(raceScreen, x, x + kButtonWidth, 1, HudRace.replayPaused ? kPlayGlyph : kPauseGlyphs,
              &UiTextUnselected, callback);
    x += kButtonWidth;
    Screen* stepOwner = menuOpen ? nullptr : raceScreen;
    const UiColour* stepColour = menuOpen ? &UiTextUnavailable : &UiTextUnselected;
    BarButton(stepOwner, x, x + kButtonWidth, 4, kViewGlyph, stepColour, callback);
    x += kButtonWidth;
    BarButton(stepOwner, x, x + kButtonWidth, 5, kCarGlyph, stepColour, callback);
    x += kButtonWidth;
    BarButton(raceScreen, x, x + kButtonWidth, 0, kToStartGlyphs, &UiBigText, callback);

    ReplayBarRange();
    if (ReplayBarLength < 1)
        return;
    const float right = BarRight();
    // Takes the box's low 24 bits from the interface colour and ORs in BigAlphaWord for the rest.
    const uint32_t boxColour = BigAlphaWord | (PackUiColour(UiBigCol) & 0x00FFFFFFu);
    AddButton(nullptr, kBarLeft, kBarTop, right, kBarBottom, ButtonWord(boxColour), 0, 0, 0,
              BT_RECT, nullptr, nullptr);
    const int step = CurrentRace->StepCount;
    Marker(step, &UiBigText);

    const int p = step - ReplayBarStart;
    int shown = 0;
    if (!ReplayBarDragging && !HudRace.seeking) {
        // A step beyond the replay's length shows as time zero; Ctrl and Shift together show the
        // full length instead.
        shown = p > ReplayBarLength ? 0 : p;
        if (CtrlState && ShiftState)
            shown = ReplayBarLength;
    } else {
        // A running seek takes precedence over the mouse, and the stored drag target is left alone
        // during it.
        const int target = HudRace.seeking ? HudRace.seekTarget : ReplayBarTargetAt(MouseX);
        if (!HudRace.seeking)
            ReplayBarTarget = target;
        Marker(target, &UiButtonAlt);
        shown = target - ReplayBarStart;
    }
    // Digital digits: the glyph shift 2 raises each character by 112.
    FormatLapTime(ReplayTimeText, REPLAY_TIME_TEXT_SIZE, nullptr, 0, shown, 2);

    // These two fill the 0.2 margin: 0.05 for the to-end button, then 0.15 for the time.
    BarButton(raceScreen, right, right + kButtonWidth, 2, kToEndGlyphs, &UiBigText, callback);
    BarButton(raceScreen, right + kButtonWidth, HudRightEdge, 3, ReplayTimeText, &UiTextUnselected,
              callback);
    // Reached only when the replay has a length; the early returns above leave the flag as it was.
    ReplayBarShown = 1;
}

int ReplayBarHit(const MouseState&)
{
    if (ReplayBarDragging || HudLevel == 2 || MouseY < kBarTop || MouseY > kBarBottom ||
        MouseX < kBarLeft || MouseX > BarRight())
        return 0;
    ReplayBarRange();
    if (ReplayBarLength <= 0)
        return 0;
    // Sets the target at once, so it is valid even before the next drawing or mouse event.
    ReplayBarTarget = ReplayBarTargetAt(MouseX);
    ReplayBarDragging = 1;
    return 1;
}

void ReplayBarSeek(const MouseState& mouse)
{
    // Right without left drops the drag with no seek; the replay stays where it is.
    if ((mouse.buttonDown & 3) == 2) {
        ReplayBarRelease();
        return;
    }
    if (mouse.leftHeld)
        return;
    // Reads the mouse once more at release, so the seek uses the final position and not that of
    // the last frame drawn.
    ReplayBarTarget = ReplayBarTargetAt(MouseX);
    if (HudRaceHooks.replaySeek)
        HudRaceHooks.replaySeek(ReplayBarTarget, HudRace.replayPaused);
    ReplayBarRelease();
}

void ReplayBarRelease()
{
    ReplayBarDragging = 0;
}
