// The credits screen.
#include "screens/credits.h"

#include <algorithm>
#include <cmath>

#include "core/gametime.h"
#include "platform/window/window.h"
#include "race/session.h"
#include "screens/intro.h"
#include "sound/jukebox.h"
#include "ui/text.h"

// Headings in the first cell, names in the second, licences in the third, addresses in the
// fourth. The libraries are those the program links and the fonts those the data build draws
// its font from.
const CreditsLine CreditsLines[CREDITS_LINES] = {
    {{"Zynorace", "A real-time car-racing simulator", "", ""}},
    {{"", "Free software, with no warranty", "", ""}},
    {{"", "", "", ""}},
    {{"Made by", "The Zynorace developers", "", ""}},
    {{"", "", "", ""}},
    {{"Physics", "The Zynorace developers", "", ""}},
    {{"Tracks", "The Zynorace developers", "", ""}},
    {{"Cars", "The Zynorace developers", "", ""}},
    {{"Graphics", "The Zynorace developers", "", ""}},
    {{"Sound", "The Zynorace developers", "", ""}},
    {{"Music", "The Zynorace developers", "", ""}},
    {{"Network", "The Zynorace developers", "", ""}},
    {{"", "", "", ""}},
    {{"Libraries", "", "Licence", "Found at"}},
    {{"", "", "", ""}},
    {{"", "SDL2", "zlib licence", "libsdl.org"}},
    {{"", "Window, input, audio and GL context", "", ""}},
    {{"", "OpenGL through Mesa", "MIT licence", "mesa3d.org"}},
    {{"", "Drawing, and the software renderer", "", ""}},
    {{"", "libogg", "BSD licence", "xiph.org"}},
    {{"", "libvorbis", "BSD licence", "xiph.org"}},
    {{"", "Ogg Vorbis music", "", ""}},
    {{"", "FreeType", "FreeType licence", "freetype.org"}},
    {{"", "fontconfig", "MIT licence", "fontconfig.org"}},
    {{"", "Characters of the interface font", "", ""}},
    {{"", "libjpeg-turbo", "IJG and BSD licences", "libjpeg-turbo.org"}},
    {{"", "libsquish", "MIT licence", ""}},
    {{"", "Pictures, skins and compressed textures", "", ""}},
    {{"", "libsecret", "LGPL 2.1 or later", "gnome.org"}},
    {{"", "Passwords kept in the user's key store", "", ""}},
    {{"", "Xlib", "MIT licence", "x.org"}},
    {{"", "", "", ""}},
    {{"Fonts", "", "", ""}},
    {{"", "", "", ""}},
    {{"", "DejaVu Sans", "Bitstream Vera licence", ""}},
    {{"", "The interface font", "", ""}},
    {{"", "Noto Sans CJK", "SIL Open Font Licence", ""}},
    {{"", "Japanese, Chinese and Korean text", "", ""}},
    {{"", "", "", ""}},
    {{"Testing", "", "", ""}},
    {{"", "", "", ""}},
    {{"", "GoogleTest", "BSD licence", ""}},
    {{"", "Google Benchmark", "Apache licence 2.0", ""}},
    {{"", "", "", ""}},
    {{"Built with", "GCC and Clang", "", ""}},
    {{"", "CMake and Ninja", "", ""}},
    {{"", "", "", ""}},
    {{"Thanks to", "Everyone who races with Zynorace", "", ""}},
    {{"", "and everyone who runs a server", "", ""}},
    {{"", "", "", ""}},
    {{"", "", "", ""}},
    {{"", "Thank you for racing", "", ""}},
    {{"", "", "", ""}},
    {{"", "", "", ""}},
    {{"", "", "", ""}},
};

// The single record behind the credits; OpenCredits resets it and returns its address, so the
// screen is static storage and must never be deleted.
CreditsScreenRecord CreditsScreen;

namespace {

// Scroll speed in table lines per real millisecond, and the factor while Shift is held.
constexpr float kLinesPerMs = 0.0015f;
// Plain scrolling moves 1.5 lines a second, about 37 seconds for the 55 lines; with Shift it moves
// 9 lines a second.
constexpr float kFastFactor = 6.0f;
// The text enters from below: the first line starts this many lines under the top row.
constexpr float kStartPos = -20.0f;

// Rows and cells in interface units.
constexpr float kTopRowY = -0.2f;
// Must stay larger than kTextHeight or neighbouring rows overlap; the gap is now 0.02125.
constexpr float kRowPitch = 0.05f;
constexpr float kTextHeight = 0.02875f;
// The font's cells are half as wide as its lines are high.
constexpr float kCellWidth = kTextHeight * 0.5f;
// Headings are right-aligned to this x, 0.03 left of the column of names.
constexpr float kHeadingRight = -0.53f;
// Left x of the cells from the second on; the heading's x comes from kHeadingRight and the width
// of its text.
constexpr float kCellX[CREDITS_CELLS] = {0.0f, -0.5f, -0.1f, 0.3f};
// Red, green and blue only: the high byte has to stay zero because DrawRows puts the opacity
// there.
constexpr uint32_t kCellRgb[CREDITS_CELLS] = {0x96B4FA, 0xFFFFFF, 0xFAC850, 0xFFFFFF};
constexpr int kLatin = 0;

// The cast holds only because OpenCredits gives these callbacks to a CreditsScreenRecord and to no
// other screen.
CreditsScreenRecord& Record(Screen* self)
{
    return *static_cast<CreditsScreenRecord*>(self);
}

// Clamping first keeps the result within one byte, so that it can be shifted into the top of a
// colour; 0.25 gives 63.75, rounded to 64.
uint32_t Alpha(float opacity)
{
    return uint32_t(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 255.0f));
}

// The restart frame sets the position without moving it, so the time spent opening the screen does
// not count. After that, holding Ctrl stops the text. A frame of 16 ms adds 0.024 lines.
void Scroll(CreditsScreenRecord& s)
{
    if (s.ScrollRestart) {
        s.ScrollRestart = 0;
        s.ScrollPos = kStartPos;
    } else if (!CtrlState) {
        s.ScrollPos += float(FrameRealMs) * kLinesPerMs * (ShiftState ? kFastFactor : 1.0f);
    }
    // Position 55 shows the same lines as position 0, so the wrap is not visible. The loop also
    // covers a long frame that passes the end more than once. Negative positions, before the first
    // line reaches the top, are left alone.
    while (s.ScrollPos >= float(CREDITS_LINES))
        s.ScrollPos -= float(CREDITS_LINES);
}

void DrawRows(const CreditsScreenRecord& s)
{
    // The floor also serves the negative start: -19.25 gives -20 and a fraction of 0.75, so the
    // text still moves upwards.
    const float whole = std::floor(s.ScrollPos);
    const float f = std::clamp(s.ScrollPos - whole, 0.0f, 1.0f);
    for (int row = 0; row < CREDITS_ROWS; row++) {
        const int line = CreditsRowLine(s.ScrollPos, row);
        if (line < 0)
            continue;
        uint32_t top = 0, bottom = 0;
        CreditsRowOpacity(row, f, &top, &bottom);
        // As f nears 1 a row reaches the y of the row above at f = 0, just when CreditsRowLine
        // hands its line to that row. The motion therefore has no jump.
        const float y = kTopRowY - kRowPitch * f + kRowPitch * float(row);
        for (int c = 0; c < CREDITS_CELLS; c++) {
            const char* text = CreditsLines[line].cells[c];
            if (!text[0])
                continue;
            const float x =
                c == 0 ? kHeadingRight - TextWidth(text, kCellWidth, kLatin) : kCellX[c];
            // The two colours differ only in opacity, which makes the fade run down the height of
            // the letters.
            DrawString(text, x, y, kCellWidth, kTextHeight, 0, top << 24 | kCellRgb[c],
                       bottom << 24 | kCellRgb[c], -1, kLatin);
        }
    }
}

Screen* CreditsUpdate(Screen* self)
{
    CreditsScreenRecord& s = Record(self);
    // A closed screen ends at once, even in a frame that draws nothing (a minimised window),
    // so that a quit is never held up.
    if (s.open) {
        // The open flag is tested again after the call, so a screen closed by then goes on to the
        // ending below instead of returning as busy.
        if (ScreenIsBusy(self) && s.open)
            return self;
        if (s.open) {
            DrawTitleLogo(0xFFFFFFFFu, 1, 0);
            Scroll(s);
            DrawRows(s);
        }
    }
    // Null tells the caller that the credits are over; the game mode is reset here so that every
    // way of closing passes through it.
    if (!s.open) {
        GameMode = GAME_MODE_NONE;
        return nullptr;
    }
    MusicTick(0);
    return self;
}

// The keys only ask for the close; CreditsUpdate does the rest on its next run.
void CreditsKeys(Screen* self, int code)
{
    switch (code) {
    case KEY_RETURN:
    case KEY_ESCAPE:
    case KEY_SPACE:
    case 'Q':
    case 'X': ScreenClose(self); return;
    default: return;
    }
}

int CreditsMouse(Screen* self, const MouseState& mouse)
{
    // Without a pressed button the event is reported as not used, so moving the mouse does not end
    // the credits.
    if (!mouse.buttonDown)
        return 0;
    ScreenClose(self);
    return 1;
}

}  // namespace

Screen* OpenCredits(Screen* parent)
{
    CreditsScreenRecord& s = CreditsScreen;
    // The reset must come before ScreenInit, since it also clears the Screen part that ScreenInit
    // fills.
    s = CreditsScreenRecord();
    ScreenInit(&s, parent, CreditsUpdate, CreditsKeys, CreditsMouse, "credits", 1);
    s.ScrollRestart = 1;
    SetActiveScreen(&s);
    GameMode = GAME_MODE_CREDITS;
    return &s;
}

int CreditsRowLine(float scrollPos, int row)
{
    if (row < 0 || row >= CREDITS_ROWS)
        return -1;
    const int line = int(std::floor(scrollPos)) + row;
    return line < 0 ? -1 : line % CREDITS_LINES;
}

// Edges that meet have equal opacity: at f = 0.25 the bottom of row 0 and the top of row 1 are
// both 191, and the bottom of row 20 and the top of row 21 are both 64. At f = 1 each row has the
// opacities that the row above has at f = 0, so a line keeps its look when it changes rows.
void CreditsRowOpacity(int row, float f, uint32_t* top, uint32_t* bottom)
{
    f = std::clamp(f, 0.0f, 1.0f);
    float t = 1.0f, b = 1.0f;
    if (row == 0)
        t = 0.0f, b = 1.0f - f;
    else if (row == 1)
        t = 1.0f - f;
    else if (row == CREDITS_ROWS - 2)
        b = f;
    else if (row == CREDITS_ROWS - 1)
        t = f, b = 0.0f;
    *top = Alpha(t);
    *bottom = Alpha(b);
}
