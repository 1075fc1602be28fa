// Stand-ins for services of the interface toolkit that is not built yet. Each does only the
// least that lets its callers run; the issue that builds the toolkit replaces this file. The
// message list's queue lives in core/messages and the language table in ui/language.
#include <cstdio>

#include "ui/buttons.h"
#include "ui/chat.h"
#include "ui/commands.h"
#include "ui/dialog.h"
#include "ui/font.h"
#include "ui/interface.h"
#include "ui/keyboard.h"
#include "ui/language.h"
#include "ui/textentry.h"
#include "ui/uisettings.h"

// Without dialogs the pair goes to standard error.
void ShowDialogMessagePair(Screen*, const char* a, const char* b)
{
    std::fprintf(stderr, "%s %s\n", a ? a : "", b ? b : "");
}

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

// The font's code-page tables: Latin 1 alone until the font file is read, so that the
// English texts (code page 1252) find their code page.
std::vector<FontTable> FontTables = [] {
    std::vector<FontTable> tables(1);
    tables[0].codePage = 1252;
    return tables;
}();

int FontCodePagesInUse()
{
    return int(FontTables.size() < FONT_CODE_PAGES ? FontTables.size() : FONT_CODE_PAGES);
}

void SelectFontSet(int) {}

void CheckKeyboardLayout() {}

void ImeInit() {}
void ImeEndComposition() {}
void UpdateComposition(const char*, int) {}

void InterfaceCfgRead() {}
void InterfaceCfgWrite() {}
