// Text blocks and the help screen.
#include "ui/helppage.h"

#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "platform/os/files.h"
#include "platform/window/window.h"
#include "ui/buttons.h"
#include "ui/font.h"
#include "ui/language.h"
#include "ui/rows.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/uisettings.h"

int HelpAccepted = 0;

namespace {

// A line wraps only once it holds more than this many characters.
constexpr int kWrapAfter = 7;
constexpr int kLineMax = TEXT_BLOCK_LINE_SIZE - 1;
// Help pages are measured at this text size against this width (interface units).
constexpr float kHelpTextSize = 0.03f;
constexpr float kHelpWidth = 1.7f;

// The message list's normal line colour, which help lines take.
UiColour helpLineColour = {200, 200, 200, 0};

struct HelpScreenRecord {
    Screen screen;
    int buttonStyle = HELP_BUTTONS_OK;
    char title[128] = {};
    TextBlock text;
};
// One help screen at a time: a help page holds no help buttons.
HelpScreenRecord helpScreen;

bool IsBreakCharacter(char c)
{
    return c == ' ' || c == ')' || c == '-';
}

const FontTable* TableOf(int codePage)
{
    return codePage >= 0 && size_t(codePage) < FontTables.size() ? &FontTables[size_t(codePage)]
                                                                 : nullptr;
}

bool IsLeadByte(const FontTable& table, uint8_t byte)
{
    return byte >= 32 && (table.Entry(byte).flags & (FONTMAP_LEAD_PAGE | FONTMAP_LEAD_NO_PAGE));
}

bool IsDoubleByte(const FontTable& table)
{
    for (const FontMapEntry& e : table.map)
        if (e.flags & (FONTMAP_LEAD_PAGE | FONTMAP_LEAD_NO_PAGE))
            return true;
    return false;
}

// A full line of length characters goes on in next: the characters after the last break
// character of its last quarter move there, or, with no such character, a trailing lead byte
// (so that a double-byte pair stays whole); otherwise the word is cut. Returns the length of
// next.
int WrapLine(char* text, int length, char* next, int codePage)
{
    next[0] = 0;
    for (int i = length - 1; i >= length - length / 4; i--) {
        if (!IsBreakCharacter(text[i]))
            continue;
        const int moved = length - 1 - i;
        std::memcpy(next, text + i + 1, size_t(moved));
        next[moved] = 0;
        text[i + 1] = 0;
        return moved;
    }
    const FontTable* table = TableOf(codePage);
    if (!table || !IsDoubleByte(*table))
        return 0;
    bool reported = false;
    for (int i = 0; i < length;) {
        const uint8_t byte = uint8_t(text[i]);
        if (byte < 32 && !reported) {
            AddMessage("Invalid character", MSG_COLOUR_ERROR);
            reported = true;
        }
        if (!IsLeadByte(*table, byte)) {
            i++;
            continue;
        }
        if (i + 1 < length) {
            i += 2;
            continue;
        }
        next[0] = text[i];
        next[1] = 0;
        text[i] = 0;
        return 1;
    }
    return 0;
}

// The help files in the order they are tried: the current language's, its partner's, the
// English one. Returns how many names were written.
int HelpFileNames(char names[3][96])
{
    int n = 0;
    if (LanguageName[0]) {
        std::snprintf(names[n++], 96, "data\\language\\help_%s.txt", LanguageName);
        if (HelpPartnerLanguage[0])
            std::snprintf(names[n++], 96, "data\\language\\help_%s.txt", HelpPartnerLanguage);
    }
    std::snprintf(names[n++], 96, "data\\language\\help.txt");
    return n;
}

// Reads the page into the block from the first help file that holds it; an empty block when
// none does. The English file's pages are shown in code page L.
void ReadHelpPage(TextBlock* block, const char* key)
{
    char names[3][96];
    const int count = HelpFileNames(names);
    for (int i = 0; i < count; i++) {
        FILE* f = OpenFile(names[i], "rb");
        if (!f)
            continue;
        const bool found = HelpFindPage(f, key);
        if (found) {
            TextBlockInit(block, i == count - 1);
            TextBlockRead(block, f, nullptr, kHelpTextSize, kHelpWidth);
        }
        std::fclose(f);
        if (found)
            return;
    }
}

int HelpOk(Screen* owner, intptr_t, intptr_t)
{
    HelpAccepted = 1;
    ScreenClose(owner);
    return 0;
}

int HelpCancel(Screen* owner, intptr_t, intptr_t)
{
    ScreenClose(owner);
    return 0;
}

Screen* HelpUpdate(Screen* self)
{
    if (!self->open)
        return nullptr;
    if (ScreenIsBusy(self))
        return self;
    HelpScreenRecord& h = helpScreen;
    ScreenTitle(h.title, 0, 0);
    const int lines = TextBlockLineCount(h.text);
    AddButton(nullptr, -0.87f, -0.75f, 0.87f, -0.75f + 0.06f * float(lines) + 0.04f, 0, 0, 0, 0,
              BT_PUSH_VALUE, &UiBigText, nullptr);
    TextBlockDraw(h.text, -0.85f, 0.85f, -0.73f, 0.06f, &helpLineColour);
    if (h.buttonStyle == HELP_BUTTONS_OK) {
        OkButton(self, 0, HelpOk);
    } else if (h.buttonStyle == HELP_BUTTONS_CANCEL_OK) {
        BackButton(self, 0, HelpCancel, Msg(M_3a_cancelbt));
        RightButton(self, 0, HelpOk, Msg(M_3a_capitlok), 0.0f);
    }
    return self;
}

void HelpKey(Screen* self, int code)
{
    if (helpScreen.buttonStyle == HELP_BUTTONS_NONE)
        return;
    switch (code) {
    case KEY_RETURN: HelpOk(self, 0, 0); return;
    case KEY_ESCAPE:
    case 'Q':
    case 'X': ScreenClose(self); return;
    case 'H': ToggleMessageHistory(); return;
    default: return;
    }
}

}  // namespace

void TextBlockInit(TextBlock* block, int latin)
{
    std::memset(block->lines, 0, sizeof block->lines);
    block->latin = latin ? 1 : 0;
}

int TextBlockRead(TextBlock* block, FILE* f, const char* firstLine, float size, float width)
{
    if (!block || !f)
        return 0;
    int c = std::fgetc(f);
    if (c == '@')
        while (c != EOF && c != '\n' && c != '\r')
            c = std::fgetc(f);
    while (c == '\n' || c == '\r')
        c = std::fgetc(f);
    int line = 0;
    if (firstLine) {
        std::snprintf(block->lines[0], TEXT_BLOCK_LINE_SIZE, "%s", firstLine);
        line = 1;
    }
    const int codePage = block->latin ? 0 : LangCodePage;
    // Cell width of the measuring size (a text of size s has cells s / 2 wide).
    const float cell = 0.85f * size * 0.5f;
    int length = 0;
    if (line < TEXT_BLOCK_LINES)
        block->lines[line][0] = 0;
    for (; c != EOF && line < TEXT_BLOCK_LINES; c = std::fgetc(f)) {
        if (c == '\n' || c == '\r') {
            // CR LF is one line end.
            if (c == '\r') {
                const int after = std::fgetc(f);
                if (after != '\n' && after != EOF)
                    std::ungetc(after, f);
            }
            if (++line < TEXT_BLOCK_LINES)
                block->lines[line][0] = 0;
            length = 0;
            continue;
        }
        if (c == 0)
            continue;
        if (c == '\\' && length == 0)
            break;
        char* text = block->lines[line];
        if (length > kWrapAfter &&
            (length >= kLineMax || TextWidth(text, cell, codePage) >= width)) {
            if (line + 1 >= TEXT_BLOCK_LINES)
                break;
            length = WrapLine(text, length, block->lines[line + 1], codePage);
            text = block->lines[++line];
        }
        text[length++] = char(c);
        text[length] = 0;
    }
    return TextBlockLineCount(*block);
}

int TextBlockLimit(TextBlock* block, int n)
{
    if (n < 0)
        n = 0;
    int below = 0;
    for (int i = 0; i < TEXT_BLOCK_LINES; i++) {
        if (!block->lines[i][0])
            continue;
        if (i < n)
            below++;
        else
            block->lines[i][0] = 0;
    }
    return below;
}

int TextBlockLineCount(const TextBlock& block)
{
    for (int i = TEXT_BLOCK_LINES; i > 0; i--)
        if (block.lines[i - 1][0])
            return i;
    return 0;
}

int TextBlockDraw(const TextBlock& block, float x1, float x2, float y, float step,
                  const UiColour* colour)
{
    const int count = TextBlockLineCount(block);
    for (int i = 0; i < count; i++, y += step) {
        if (!block.lines[i][0])
            continue;
        if (block.latin)
            AddButtonLatin(nullptr, x1, y, x2, y + step, 0, PtrWord(block.lines[i]), 0, 0, BT_LABEL,
                           colour, nullptr);
        else
            AddButton(nullptr, x1, y, x2, y + step, 0, PtrWord(block.lines[i]), 0, 0, BT_LABEL,
                      colour, nullptr);
    }
    return count;
}

bool HelpFindPage(FILE* f, const char* key)
{
    if (!f || !key)
        return false;
    for (;;) {
        int c;
        do {
            c = std::fgetc(f);
            if (c == EOF)
                return false;
        } while (c != '\\');
        const char* k = key;
        // The character that differs is passed over with the compared ones.
        while (*k) {
            c = std::fgetc(f);
            if (c == EOF)
                return false;
            if (c != uint8_t(*k))
                break;
            k++;
        }
        if (!*k)
            return true;
    }
}

Screen* HelpScreenOpen(Screen* owner, const char* title, const char* pageKey, int buttonStyle)
{
    HelpScreenRecord& h = helpScreen;
    ScreenInit(&h.screen, owner, HelpUpdate, HelpKey, ScreenDefaultMouse, nullptr, 1);
    h.buttonStyle = buttonStyle == HELP_BUTTONS_NONE || buttonStyle == HELP_BUTTONS_CANCEL_OK
                        ? buttonStyle
                        : HELP_BUTTONS_OK;
    std::snprintf(h.title, sizeof h.title, "%s", title ? title : "");
    TextBlockInit(&h.text, 0);
    ReadHelpPage(&h.text, pageKey ? pageKey : "");
    HelpAccepted = 0;
    SetActiveScreen(&h.screen);
    return &h.screen;
}

const TextBlock& HelpScreenText()
{
    return helpScreen.text;
}
