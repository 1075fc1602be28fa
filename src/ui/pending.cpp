// Stand-ins for services of the interface toolkit that is not built yet. Each does the least
// that lets its callers run; the issue that builds the toolkit replaces this file.
#include <cstdio>

#include "app/log.h"
#include "ui/dialog.h"
#include "ui/message.h"

void ShowDialogMessagePair(Screen*, const char* a, const char* b)
{
    std::fprintf(stderr, "%s %s\n", a ? a : "", b ? b : "");
}

// The message list: the latest lines, each logged as it arrives.
namespace {
constexpr int kKeptLines = 16;
constexpr int kLineSize = 128;
char keptLines[kKeptLines][kLineSize];
int keptCount = 0;  // lines held, up to kKeptLines
int keptFirst = 0;  // ring index of the oldest line
}  // namespace

namespace {
void KeepLine(const char* text)
{
    if (!text) text = "";
    LogText(text);
    int slot = (keptFirst + keptCount) % kKeptLines;
    if (keptCount == kKeptLines) {
        keptFirst = (keptFirst + 1) % kKeptLines;
    } else {
        ++keptCount;
    }
    std::snprintf(keptLines[slot], kLineSize, "%s", text);
}
}  // namespace

void ErrorMessage(const char* text)
{
    KeepLine(text);
}

void ClearMessages()
{
    keptCount = 0;
    keptFirst = 0;
}

int MessageLineCount() { return keptCount; }

const char* MessageLineText(int index)
{
    if (index < 0 || index >= keptCount) return nullptr;
    return keptLines[(keptFirst + index) % kKeptLines];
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

void AddMessage(const char* text, int)
{
    KeepLine(text);
}

void AddMessageInt(const char* format, int value, int)
{
    char text[128];
    std::snprintf(text, sizeof text, format ? format : "%d", value);
    KeepLine(text);
}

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

int NetworkDebug = 0;
