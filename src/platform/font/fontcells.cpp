/*
 * Turns installed fonts into 64 x 64 character cells: fontconfig picks the families and files,
 * FreeType scales and draws the characters. A caller takes a source, lists the families for a
 * script, opens one by name and weight, and then asks the opened face for cells and advances.
 * Listing and opening share one fontconfig configuration, loaded at the first request, so a listed
 * name is looked up among the same fonts. An opened face depends on neither the source nor that
 * configuration, as it has its own FreeType library. The second source offers no fonts and reads
 * no configuration.
 */
#include "platform/font/fontcells.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

namespace {

// Owners of the libraries' objects.
struct FcConfigFree {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct FcPatternFree {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FcFontSetFree {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
// FT_Library and FT_Face are pointer types themselves, so the owners below strip the pointer
// before handing the type to unique_ptr.
struct FtLibraryFree {
    void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
struct FtFaceFree {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using FcConfigPtr = std::unique_ptr<FcConfig, FcConfigFree>;
using FcPatternPtr = std::unique_ptr<FcPattern, FcPatternFree>;
using FcFontSetPtr = std::unique_ptr<FcFontSet, FcFontSetFree>;
using FtLibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, FtLibraryFree>;
using FtFacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FtFaceFree>;

const FcChar8* Fc(const char* s)
{
    return reinterpret_cast<const FcChar8*>(s);
}

// Makes the key under which family names are compared. The cast to uint8_t matters: tolower is
// undefined for negative values, which the bytes of UTF-8 names would be where char is signed.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(uint8_t(c)));
    return s;
}

// A pattern for the script's language, substituted as a match would be; null on failure.
FcPatternPtr LanguagePattern(FcConfig* config, const char* family, const char* language)
{
    FcPatternPtr pattern(FcPatternCreate());
    if (!pattern)
        return nullptr;
    if (family)
        FcPatternAddString(pattern.get(), FC_FAMILY, Fc(family));
    FcPatternAddString(pattern.get(), FC_LANG, Fc(language));
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    // The order counts: the configuration's rules run on what was asked for, and the defaults then
    // fill in what is still unset. FcFontMatch and FcFontSort expect a pattern that has been
    // through both.
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    return pattern;
}

// The family names the configuration puts behind a generic name ("sans-serif") for the
// language, lower case. A face's own data seldom says more: the monospaced CJK faces, for
// one, declare neither a fixed pitch nor a monospaced design.
std::set<std::string> AliasFamilies(FcConfig* config, const char* generic, const char* language)
{
    std::set<std::string> out;
    FcPatternPtr pattern = LanguagePattern(config, generic, language);
    if (!pattern)
        return out;
    FcChar8* name = nullptr;
    // The substitution has put the alias families into the pattern as further FC_FAMILY values, so
    // the loop walks the indices until one is missing. The strings belong to the pattern; the set
    // keeps copies.
    for (int i = 0; FcPatternGetString(pattern.get(), FC_FAMILY, i, &name) == FcResultMatch; i++)
        out.insert(Lower(reinterpret_cast<const char*>(name)));
    // Faces that the configuration prefers for the language only when matching (by its
    // coverage rules rather than by alias) count too: the one a match picks.
    FcResult result = FcResultNoMatch;
    FcPatternPtr match(FcFontMatch(config, pattern.get(), &result));
    if (match && FcPatternGetString(match.get(), FC_FAMILY, 0, &name) == FcResultMatch)
        out.insert(Lower(reinterpret_cast<const char*>(name)));
    return out;
}

// One FreeType library per face: faces are few (one per script) and live long, and each owns
// what it was made with.
class SystemCellFace final : public FontCellFace {
public:
    // Call once, before Render or Advance; on false the object is of no use. Library and face go
    // to their owners as soon as they exist, so the early returns release them.
    bool Open(const char* file, int index)
    {
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0)
            return false;
        library_.reset(library);
        FT_Face face = nullptr;
        if (FT_New_Face(library, file, index, &face) != 0)
            return false;
        face_.reset(face);
        if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0)
            return false;
        // Ascent plus descent fill the cell: the em in pixels follows from the face's
        // vertical metrics (font units), as 26.6 fixed point.
        const double cell = double(face->ascender) - double(face->descender);
        if (!(cell > 0))
            return false;
        // The descender is negative below the baseline, so the subtraction above adds the two
        // heights. With ascender 1160, descender -288 and 1000 units per em, the cell is 1448
        // units, the em 64 * 1000 / 1448 = 44.2 pixels (2829 in 26.6), and the baseline falls on
        // row 51.
        const double em = FONT_CELL_SIDE * double(face->units_per_EM) / cell;
        // At 72 dpi a point is one pixel, so the size in points is the em in pixels; width 0 means
        // the same as the height.
        if (FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(em * 64.0)), 72, 72) != 0)
            return false;
        baseline_ = int(std::lround(double(face->ascender) * em / face->units_per_EM));
        return true;
    }
    // The checks come before the memset, which is how a failure leaves the cell as it was. Render
    // and Advance both load into the face's single glyph slot, so calls on one object must not
    // overlap.
    bool Render(uint32_t character, uint8_t* cell) override
    {
        FT_Face face = face_.get();
        const FT_UInt glyph = FT_Get_Char_Index(face, character);
        if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            return false;
        const FT_Bitmap& b = face->glyph->bitmap;
        // A blank character such as a space has an empty bitmap: it skips this test and gives a
        // cleared cell and true.
        if (b.pixel_mode != FT_PIXEL_MODE_GRAY && b.rows > 0 && b.width > 0)
            return false;
        std::memset(cell, 0, size_t(FONT_CELL_SIDE) * FONT_CELL_SIDE);
        // bitmap_top counts upwards from the baseline to the bitmap's first row: with the baseline
        // at 51 and bitmap_top 40, drawing starts at row 11. Parts that stick out of the cell are
        // cut off below.
        const int left = face->glyph->bitmap_left, top = baseline_ - face->glyph->bitmap_top;
        const int levels = b.num_grays > 1 ? b.num_grays - 1 : 255;
        for (int row = 0; row < int(b.rows); row++) {
            const int y = top + row;
            if (y < 0 || y >= FONT_CELL_SIDE)
                continue;
            // A negative pitch marks rows stored bottom-up: of 10 rows, row 0 is then read from
            // stored row 9.
            const uint8_t* src = b.pitch >= 0
                                     ? b.buffer + size_t(row) * size_t(b.pitch)
                                     : b.buffer + size_t(int(b.rows) - 1 - row) * size_t(-b.pitch);
            for (int col = 0; col < int(b.width); col++) {
                const int x = left + col;
                if (x >= 0 && x < FONT_CELL_SIDE)
                    cell[size_t(y) * FONT_CELL_SIDE + size_t(x)] =
                        uint8_t(std::min(255, src[col] * 255 / levels));
            }
        }
        return true;
    }
    bool Advance(uint32_t character, int* pixels) override
    {
        FT_Face face = face_.get();
        const FT_UInt glyph = FT_Get_Char_Index(face, character);
        // Loading without rendering is enough for the advance. It is in 26.6 fixed point, and
        // adding 32 before the shift rounds it to the nearest pixel: 1000 (15.6 pixels) gives 16.
        if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0)
            return false;
        *pixels = int((face->glyph->advance.x + 32) >> 6);
        return true;
    }

private:
    // Declared before the face so that it is destroyed after it: FT_Done_FreeType also frees the
    // library's faces, and FT_Done_Face would then run on a dead one.
    FtLibraryPtr library_;
    FtFacePtr face_;
    int baseline_ = 0;  // rows from the cell's top
};

class SystemSource final : public FontSource {
public:
    bool ListFaces(int script, std::vector<SystemFaceName>* out) override
    {
        out->clear();
        const char* language = FontScriptLanguage(script);
        FcConfig* config = Config();
        if (!config || !language[0])
            return false;
        const std::set<std::string> sans = AliasFamilies(config, "sans-serif", language);
        const std::set<std::string> mono = AliasFamilies(config, "monospace", language);
        // Sorted by the configuration's preference for sans-serif text in the language.
        FcPatternPtr pattern = LanguagePattern(config, "sans-serif", language);
        if (!pattern)
            return false;
        FcResult result = FcResultNoMatch;
        // FcFalse turns trimming off. Trimmed, the list would lose fonts that add no characters to
        // those before them, and with them families the user could choose.
        FcFontSetPtr sorted(FcFontSort(config, pattern.get(), FcFalse, nullptr, &result));
        if (!sorted)
            return false;
        std::set<std::string> seen;
        for (int i = 0; i < sorted->nfont; i++) {
            FcPattern* font = sorted->fonts[i];
            FcBool scalable = FcFalse;
            FcLangSet* languages = nullptr;
            FcChar8* family = nullptr;
            // The language must match exactly. A font that covers just the other territory gives a
            // different result from FcLangEqual, so one for zh-cn alone is not listed under zh-tw.
            if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable ||
                FcPatternGetLangSet(font, FC_LANG, 0, &languages) != FcResultMatch ||
                FcLangSetHasLang(languages, Fc(language)) != FcLangEqual ||
                FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch)
                continue;
            SystemFaceName face;
            face.family = reinterpret_cast<const char*>(family);
            const std::string key = Lower(face.family);
            // The regular and bold fonts of a family are separate entries in the sorted set; the
            // first one stands for the family.
            if (!seen.insert(key).second)
                continue;
            int spacing = 0;
            const bool fixed =
                FcPatternGetInteger(font, FC_SPACING, 0, &spacing) == FcResultMatch &&
                spacing == FC_MONO;
            // Monospaced is tested first, so a family found in both alias sets counts as
            // monospaced.
            face.generic = fixed || mono.count(key) ? FACE_GENERIC_MONO
                           : sans.count(key)        ? FACE_GENERIC_SANS
                                                    : FACE_GENERIC_OTHER;
            out->push_back(std::move(face));
        }
        return !out->empty();
    }

    std::unique_ptr<FontCellFace> OpenFace(const char* family, int weight, int script) override
    {
        const char* language = FontScriptLanguage(script);
        FcConfig* config = Config();
        if (!config || !family || !family[0] || !language[0])
            return nullptr;
        FcPatternPtr pattern(FcPatternCreate());
        if (!pattern)
            return nullptr;
        // Built here instead of by LanguagePattern because the weight has to be in the pattern
        // before the substitution, which would otherwise fill in a default.
        FcPatternAddString(pattern.get(), FC_FAMILY, Fc(family));
        FcPatternAddString(pattern.get(), FC_LANG, Fc(language));
        FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
        // Converts the OpenType scale to fontconfig's own, where 400 becomes 80 and 700 becomes
        // 200.
        FcPatternAddDouble(pattern.get(), FC_WEIGHT,
                           FcWeightFromOpenTypeDouble(std::clamp(weight, 1, 1000)));
        FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        FcPatternPtr match(FcFontMatch(config, pattern.get(), &result));
        if (!match)
            return nullptr;
        // The match falls back to another family when the asked one is not installed: that
        // is a missing face, not the face.
        bool named = false;
        FcChar8* name = nullptr;
        // A font may carry several family names, for example in different languages, so a hit on
        // one of them is enough.
        for (int i = 0;
             !named && FcPatternGetString(match.get(), FC_FAMILY, i, &name) == FcResultMatch; i++)
            named = FcStrCmpIgnoreCase(name, Fc(family)) == 0;
        FcChar8* file = nullptr;
        int index = 0;
        if (!named || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch)
            return nullptr;
        // Picks the face inside a collection file; without the entry, index stays 0, the first
        // face.
        FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
        auto face = std::make_unique<SystemCellFace>();
        if (!face->Open(reinterpret_cast<const char*>(file), index))
            return nullptr;
        return face;
    }

private:
    // A configuration of our own, kept for the process: the library's shared one is not
    // touched, and listing and opening see the same fonts.
    FcConfig* Config()
    {
        // Runs once even with concurrent callers. If loading fails the pointer stays null, and
        // later calls fail too without another attempt.
        std::call_once(loaded_, [this] { config_.reset(FcInitLoadConfigAndFonts()); });
        return config_.get();
    }
    std::once_flag loaded_;
    FcConfigPtr config_;
};

class EmptySource final : public FontSource {
public:
    bool ListFaces(int, std::vector<SystemFaceName>* out) override
    {
        out->clear();
        return false;
    }
    std::unique_ptr<FontCellFace> OpenFace(const char*, int, int) override { return nullptr; }
};

}  // namespace

const char* FontScriptLanguage(int script)
{
    // In the order of the FontScript values, which index it directly.
    static const char* const kLanguages[FONT_SCRIPT_COUNT] = {"ja", "zh-tw", "zh-cn", "ko"};
    return script >= 0 && script < FONT_SCRIPT_COUNT ? kLanguages[script] : "";
}

FontSource& SystemFontSource()
{
    // Made on the first call, without touching the fonts; Config loads them when a face is first
    // listed or opened.
    static SystemSource source;
    return source;
}

FontSource& NoFontSource()
{
    static EmptySource source;
    return source;
}
