// The system's fonts as 64 x 64 character cells: the installed scalable faces that cover a
// script (through fontconfig), and single characters of one face rendered into a coverage cell
// (through FreeType). The interface's character cache draws the Japanese, Chinese and Korean
// characters from these cells.
//
// Sizes are those of a cell 64 pixels high: a face is scaled so that its ascent plus its
// descent fill the 64 rows, the baseline sits at the ascent, and a character's pen starts at
// column 0. Coverage runs 0 (none) to 255 (full), rows top-down.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int FONT_CELL_SIDE = 64;

// Scripts the faces are listed for.
enum FontScript : int {
    FONT_SCRIPT_JAPANESE = 0,
    FONT_SCRIPT_CHINESE_TRADITIONAL = 1,
    FONT_SCRIPT_CHINESE_SIMPLIFIED = 2,
    FONT_SCRIPT_KOREAN = 3,
    FONT_SCRIPT_COUNT = 4,
};
// The language tag fontconfig knows the script by ("ja", "zh-tw", "zh-cn", "ko"); "" for a
// script out of range.
const char* FontScriptLanguage(int script);

// The generic family a face belongs to, as the system's configuration files say.
enum : uint8_t { FACE_GENERIC_OTHER = 0, FACE_GENERIC_MONO = 1, FACE_GENERIC_SANS = 2 };

struct SystemFaceName {
    std::string family;  // the face's first family name
    uint8_t generic = FACE_GENERIC_OTHER;
};

// One opened face at the cell size. Not copyable; closed with the object.
class FontCellFace {
public:
    virtual ~FontCellFace() = default;
    // Renders the character with its pen at column 0 and its baseline at the face's ascent;
    // cell holds FONT_CELL_SIDE x FONT_CELL_SIDE bytes. False (cell left as it was) when the
    // face has no glyph for the character or the renderer fails.
    virtual bool Render(uint32_t character, uint8_t* cell) = 0;
    // The character's advance in whole pixels; false when the face has no glyph for it.
    virtual bool Advance(uint32_t character, int* pixels) = 0;
};

// Where the faces come from: the system (fontconfig and FreeType), or a source with no faces
// at all (runs and tests that must not depend on the installed fonts); tests add their own.
class FontSource {
public:
    virtual ~FontSource() = default;
    // The installed scalable faces that cover the script, each family once, in the system's
    // order of preference for the script's language (sans-serif faces first). False when there
    // are none or the font configuration cannot be read.
    virtual bool ListFaces(int script, std::vector<SystemFaceName>* out) = 0;
    // The face of that family (compared without regard to case) closest to the weight
    // (100..900); null when no installed face has that family.
    virtual std::unique_ptr<FontCellFace> OpenFace(const char* family, int weight, int script) = 0;
};

// The system's fonts (one shared object: the font configuration is read on first use).
FontSource& SystemFontSource();
// A source that lists no face and opens none.
FontSource& NoFontSource();
