// Stand-ins for services of the interface toolkit that are not built yet. Each does only the
// least that lets its callers run; the issue that builds the service replaces it here. The
// message list's queue lives in core/messages and the language table in ui/language.
#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "ui/charcache.h"
#include "ui/dialog.h"
#include "ui/font.h"
#include "ui/interface.h"
#include "ui/keyboard.h"
#include "ui/language.h"
#include "ui/messagedraw.h"
#include "ui/rows.h"
#include "ui/text.h"
#include "ui/textentry.h"
#include "ui/textlist.h"
#include "ui/uisettings.h"

// Without dialogs the texts go to the message list, as the dialogs do without a screen.
void ShowDialogMessage(Screen*, const char* text)
{
    AddMessage(text ? text : "", MSG_COLOUR_ERROR);
}

void ShowDialogMessagePair(Screen*, const char* a, const char* b)
{
    char text[128];
    std::snprintf(text, sizeof text, "%s %s", a ? a : "", b ? b : "");
    AddMessage(text, MSG_COLOUR_ERROR);
}

// The text-entry dialog does not exist yet: nothing opens.
Screen* TextEntryDialog(Screen* owner, EntryCallback, const char*, int, int, const char*, int, int,
                        const char*)
{
    AddMessage("Text entry is not available", MSG_COLOUR_ERROR);
    return owner;
}

void OpenChatEntry(Screen*, const char*)
{
    AddMessage("Text entry is not available", MSG_COLOUR_ERROR);
}

// Interface settings (ui/uisettings): the defaults of the settings file.
float ButtonOpacity = 0.4f, BigOpacity = 0.3f;
uint32_t ButtonAlphaWord = 102u << 24, BigAlphaWord = 77u << 24;
UiColour UiBigCol = {5, 0, 0, 0};
UiColour UiButtonCol = {200, 200, 200, 0};
UiColour UiTitleGrey = {218, 255, 87, 0};
UiColour UiBigText = {186, 200, 204, 0};
UiColour UiTextUnselected = {0, 0, 0, 0};
UiColour UiTextSelected = {255, 255, 255, 0};
UiColour UiTextUnavailable = {114, 114, 111, 0};
UiColour UiTextString = {48, 166, 236, 0};
UiColour UiButtonGreen = {117, 179, 77, 0};
UiColour UiButtonRed = {210, 98, 32, 0};
UiColour UiButtonAlt = {180, 180, 30, 0};
void InterfaceColoursApply() {}

void SetBlinkPhase(int) {}

// Option rows: nothing is added yet.
void ScreenTitle(const char*, int, int) {}
void BackButton(Screen*, intptr_t, RowCallback, const char*) {}
void OkButton(Screen*, intptr_t, RowCallback) {}
void BackButtonStyled(Screen*, intptr_t, RowCallback, const char*, const UiColour*) {}
void RightButton(Screen*, intptr_t, RowCallback, const char*, float) {}
void ScrollBar(Screen*, float, float, float, float, float, int32_t*, int, int) {}

// The text entry: a plain byte line that takes printable characters and Backspace.
TextEntryState TextEntry;
void TextEntryStart(int maxChars, const char* initialText, int prefixLen, int charset)
{
    TextEntry = TextEntryState{};
    TextEntry.maxChars = maxChars < TEXT_ENTRY_MAX ? maxChars : TEXT_ENTRY_MAX;
    TextEntry.charset = uint8_t(charset);
    std::snprintf(TextEntry.coded, size_t(TextEntry.maxChars), "%s",
                  initialText ? initialText : "");
    const int length = int(std::strlen(TextEntry.coded));
    TextEntry.prefix = prefixLen < 0 ? length : prefixLen;
    TextEntry.cursor = TextEntry.cursorOffset = length;
    TextEntry.roomLeft = TextEntry.maxChars - 1 - length;
}
void TextEntryKey(int code)
{
    int length = int(std::strlen(TextEntry.coded));
    if (code == 8 && length > TextEntry.prefix)
        TextEntry.coded[--length] = 0;
    else if (IsPrintable(code) && length < TextEntry.maxChars - 1)
        TextEntry.coded[length++] = char(code);
    TextEntry.cursor = TextEntry.cursorOffset = length;
    TextEntry.roomLeft = TextEntry.maxChars - 1 - length;
}
void TextEntryTrim() {}
int TextEntryHotkeyLine()
{
    return 0;
}
int ImeActive()
{
    return 0;
}
void RefreshCandidates() {}
void ImeEntryBegin() {}
void ImeEntryEnd() {}
void SetIMMStatus(int) {}
int TextEntryColours(const UiColour** colour, const char** label)
{
    *colour = &UiTextUnselected;
    *label = "E";
    return 0;
}

void ResetFontFaces() {}

// The character cache: no system fonts, so every double-byte character shows the
// replacement glyph, and there are no cache pages.
int CharWidth(const FontMapEntry&, uint8_t, uint8_t*, float*, uint16_t*)
{
    return GLYPH_REPLACEMENT;
}
void AddUnknown(int) {}
int CountCachePages()
{
    return 0;
}
Material* CachePageMaterial(int)
{
    return nullptr;
}
void CacheMarkUsed(uint16_t) {}
void CacheEndFrame() {}

// Typing: no layout reading, so typed text is in code page 0.
int KeyboardCodePage = 0;

void CheckKeyboardLayout() {}

void ImeInit() {}
void ImeEndComposition() {}
void UpdateComposition(const char*, int) {}
// No input method: never a composition in progress.
bool ImeComposing()
{
    return false;
}
const char* ImeCompositionText()
{
    return "";
}
const uint8_t* ImeCompositionAttributes()
{
    return nullptr;
}
int ImeCompositionCursor()
{
    return 0;
}
void AddCompositionBackground(float, float, float, float) {}

void InterfaceCfgRead() {}
void InterfaceCfgWrite() {}
