// Stand-ins for services of the interface toolkit that is not built yet. Each does the least
// that lets its callers run; the issue that builds the toolkit replaces this file.
#include <cstdio>

#include "ui/dialog.h"

void ShowDialogMessagePair(Screen*, const char* a, const char* b)
{
    std::fprintf(stderr, "%s %s\n", a ? a : "", b ? b : "");
}

#include "app/log.h"
#include "ui/buttons.h"
#include "ui/chat.h"
#include "ui/commands.h"
#include "ui/font.h"
#include "ui/interface.h"
#include "ui/keyboard.h"
#include "ui/language.h"
#include "ui/message.h"
#include "ui/textentry.h"
#include "ui/uisettings.h"

int BottomCornerUse = 0;

void ButtonsReset()
{
    BottomCornerUse = 0;
}

int CancelValueDrag()
{
    return 0;
}

void DrawInterface() {}
void SetBlinkPhase(int) {}
void SetInterfaceArea(int, int) {}

// Message lines also go to the debug log, so the log is where they show for now.
void AddMessage(const char* text, int)
{
    LogText(text ? text : "");
}

void AddMessageInt(const char* format, int value, int)
{
    LogPrintf(format ? format : "%d", value);
}

void ClearMessages() {}

void RunCommand(const char*) {}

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

void InterfaceCfgRead() {}
void InterfaceCfgWrite() {}
