// Stand-ins for services of the interface toolkit that is not built yet. Each does only the
// least that lets its callers run; the issue that builds the toolkit replaces this file. The
// message list's queue lives in core/messages and the language table in ui/language.
#include <cstdio>

#include "render/materials.h"
#include "render/textures.h"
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

// The font: the records the text drawing reads, empty until the loader fills them.
Glyph Glyphs[GLYPH_COUNT];
int GlyphMark = GLYPH_REPLACEMENT;
std::vector<FontTable> FontTables;
std::vector<DbPage> DbPages;
namespace {
const FontTable kBlankFontTable{};
}
const FontTable* CurrentFontTable = &kBlankFontTable;
int CurrentFontIndex = 0;

void Glyph::Clear()
{
    *this = Glyph{};
}

int FontCodePagesInUse()
{
    return int(FontTables.size()) < FONT_CODE_PAGES ? int(FontTables.size()) : FONT_CODE_PAGES;
}

void SelectFontSetOut(int index, int* out)
{
    if (index < 0 || index >= int(FontTables.size()))
        index = 0;
    if (out) {
        *out = index;
        return;
    }
    CurrentFontIndex = index;
    CurrentFontTable = FontTables.empty() ? &kBlankFontTable : &FontTables[size_t(index)];
}

void SelectFontSet(int index)
{
    SelectFontSetOut(index, nullptr);
}

// The material of a texture named "FONT%dAONLY" when one is in the texture cache.
Material* FontPageMaterial(int page)
{
    if (page < 0 || page > 3)
        return nullptr;
    char name[16];
    std::snprintf(name, sizeof name, "FONT%dAONLY", page);
    TextureRecord* t = FindTexture(name);
    if (!t)
        return nullptr;
    Material* m = FindMaterial(t, 0, 0, 1, 0, nullptr);
    return m ? m : CreateMaterial(t, 0, 0, 1, 0, nullptr);
}

int LoadFontFile(const char*)
{
    SetUpTextLists();
    return 1;
}

void ReleaseFontDC()
{
    FreeTextLists();
}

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

void MessagesReset() {}
void EnglishFileWrite() {}
void LanguageLoad() {}
void FreeLanguageBuffer() {}
void SelectTranslationCodepage() {}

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
