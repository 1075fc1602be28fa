// Stand-ins for services of the interface toolkit that is not built yet. Each does the least
// that lets its callers run; the issue that builds the toolkit replaces this file.
#include <cstdio>

#include "core/log.h"
#include "ui/dialog.h"
#include "ui/language.h"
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

int NetworkDebug = 0;

const LanguageRow LanguageTable[LANGUAGE_COUNT] = {
    {"Deutsch", 0x07, {}, 0},
    {"Portuguese", 0x16, {2}, 19},
    {"French", 0x0C, {}, 0},
    {"Suomi", 0x0B, {}, 0},
    {"Norsk", 0x14, {}, 0},
    {"Nederlands", 0x13, {}, 0},
    {"Catalan", 0x03, {}, 0},
    {"Turkish", 0x1F, {}, 0},
    {"Castellano", 0x0A, {}, 32},
    {"Italiano", 0x10, {}, 0},
    {"Dansk", 0x06, {}, 0},
    {"Czech", 0x05, {}, 0},
    {"Russian", 0x19, {}, 0},
    {"Estonian", 0x25, {}, 0},
    {"Serbian", 0x1A, {2, 3, 6, 7}, 17},
    {"Greek", 0x08, {}, 0},
    {"Polski", 0x15, {}, 0},
    {"Croatian", 0x1A, {1, 4}, 14},
    {"Hungarian", 0x0E, {}, 0},
    {"Brazilian", 0x16, {1}, 1},
    {"Swedish", 0x1D, {}, 0},
    {"Slovak", 0x1B, {}, 0},
    {"Galego", 0x56, {}, 0},
    {"Slovenski", 0x24, {}, 0},
    {"Belarussian", 0x23, {}, 0},
    {"Latvian", 0x26, {}, 0},
    {"Lithuanian", 0x27, {}, 0},
    {"Traditional_Chinese", 0x04, {1, 3, 5}, 0},
    {"Simplified_Chinese", 0x04, {2, 4}, 0},
    {"Japanese", 0x11, {}, 0},
    {"Korean", 0x12, {}, 0},
    {"Bulgarian", 0x02, {}, 0},
    {"Latino", 0x0A, {}, 8},
};

#include "core/log.h"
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
