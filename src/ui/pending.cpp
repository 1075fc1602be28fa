// Stand-ins for services of the interface toolkit that is not built yet. Each does only the
// least that lets its callers run; the issue that builds the toolkit replaces this file. The
// message list lives in core/messages and ui/messagedraw, the language table in ui/language.
#include <cstdio>
#include <cstring>

#include "ui/buttons.h"
#include "ui/charcache.h"
#include "ui/chat.h"
#include "ui/commands.h"
#include "ui/dialog.h"
#include "ui/font.h"
#include "ui/interface.h"
#include "ui/keyboard.h"
#include "ui/language.h"
#include "ui/textentry.h"
#include "ui/textlist.h"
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
