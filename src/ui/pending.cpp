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

// The vector font and text measuring are not built yet: no glyphs, every text without width,
// and nothing to rasterise.
#include "ui/text.h"

Glyph Glyphs[GLYPH_COUNT];
std::vector<FontTable> FontTables;
void Glyph::Clear()
{
    points.clear();
    segments.clear();
    triangles.clear();
    dots.clear();
    curves.clear();
}
void BuildFontTextures() {}
void RasterGlyph(const Glyph&, float, float, float, float, uint16_t) {}
float TextWidthPlain(const char*, float, int)
{
    return 0.0f;
}
