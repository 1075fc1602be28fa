// Stand-ins for services of the interface toolkit that are not built yet. Each does only the
// least that lets its callers run; the issue that builds the service replaces it here. The
// message list's queue lives in core/messages and the language table in ui/language.
#include <cstdio>

#include "core/messages.h"
#include "ui/chat.h"
#include "ui/commands.h"
#include "ui/dialog.h"
#include "ui/font.h"
#include "ui/interface.h"
#include "ui/keyboard.h"
#include "ui/language.h"
#include "ui/messagedraw.h"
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

// The message list's display flags and its expiry (core/messages, being extended).
int MessageDisplayFlags = 0;
void ExpireMessages() {}

// Message-list drawing (ui/messagedraw).
float MessageListTop = -1.0f;
void QueueMessageTexts() {}
void DrawMessageBackgrounds() {}

// Text drawing and the text lists (ui/text, ui/textlist): nothing is queued, widths are the
// cell width per character so that fitting and alignment can be computed.
int GlyphMark = 0;
float TextShiftX = 0.0f;
float TextWidth(const char* text, float w, int)
{
    float width = 0.0f;
    for (const char* p = text; p && *p; p++)
        width += w;
    return width;
}
float DrawString(const char* text, float x, float, float w, float, int, uint32_t, uint32_t, int,
                 int codePage)
{
    return x + TextWidth(text, w, codePage);
}
bool QueueTextQuad(int, float, float, float, float, int, uint32_t, uint32_t)
{
    return false;
}
void MarkTextList() {}
void FlushText() {}
void FlushTextSecond() {}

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
void InterfaceCfgRead() {}
void InterfaceCfgWrite() {}

void SetBlinkPhase(int) {}

void RunCommand(const char*) {}
void RunScript(const char*) {}

int ChatLineAllowed(const char*)
{
    return 1;
}

void ResetFontFaces() {}

int LoadFontFile(const char*)
{
    return 1;
}

void ReleaseFontDC() {}

void MessagesReset() {}
void EnglishFileWrite() {}
void LanguageLoad() {}
void FreeLanguageBuffer() {}
void SelectTranslationCodepage() {}

void CheckKeyboardLayout() {}

void ImeInit() {}
void ImeEndComposition() {}
void UpdateComposition(const char*, int) {}
