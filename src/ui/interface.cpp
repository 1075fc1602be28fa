// The interface pass: every button's box or panel, then its text or readout, and the message
// list, in an order that puts a shared dialog above everything else.
#include "ui/interface.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "core/session.h"
#include "core/strings.h"
#include "platform/gfx/device.h"
#include "render/batch.h"
#include "render/frame.h"
#include "render/materials.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "ui/buttons.h"
#include "ui/font.h"
#include "ui/messagedraw.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/textlist.h"
#include "ui/uisettings.h"

// The box material the 2D batch was last begun with. BindBox compares against it to avoid needless
// flushes, and EndQuads sets it back to BOX_MATERIAL_NONE so that the next box begins a batch of
// its own.
int BoxMaterialBound = BOX_MATERIAL_NONE;

namespace {

constexpr float kPi = 3.14159265358979f;
// Indexed by the box material number. The null entry makes BoxMaterial return null, which draws
// untextured.
constexpr const char* kBoxTextureNames[4] = {"BUTTALPHA", "SMLBALPHA", nullptr, "ZYNFLAGSALPHA"};
// The box pass flushes before the 2D batch passes this many vertices.
constexpr int kBoxFlushVertices = 5119;
// Opaque colours of the note backgrounds (type 12, value2 -6..-3) and the flag-row cells.
constexpr uint8_t kNoteColours[4][3] = {{80, 64, 64}, {112, 80, 80}, {64, 64, 80}, {80, 80, 112}};
// The bit each of the 20 flag-row cells shows.
constexpr int kFlagRowOrder[20] = {8,  0,  1,  5,  6,  3, 4,  2,  9,  10,
                                   13, 12, 15, 16, 17, 7, 19, 11, 14, 18};
// Stands in wherever a button or box comes without a colour record.
constexpr UiColour kWhite = {255, 255, 255, 0};

// The alpha word ColourWord puts on translucent colours (the button or the big boxes').
uint32_t currentAlpha = 0;
// The rows of the target the interface covers, set by SetInterfaceArea. With areaRows at 0
// DrawInterface takes the whole window.
int areaTop = 0, areaRows = 0;

// The interface's box materials by name, made over the loaded shared pictures; untextured
// when a picture is missing (no device, or the data folder lacks it).
Material* BoxMaterial(int which)
{
    const char* name = which >= 0 && which < 4 ? kBoxTextureNames[which] : nullptr;
    if (!name)
        return nullptr;
    // Looked up by name on each call, so a picture that gets loaded later is picked up without any
    // reset here.
    TextureRecord* texture = FindTexture(name);
    if (!texture)
        return nullptr;
    // An existing material for the picture is reused; one is created only when the search finds
    // none.
    Material* m = FindMaterial(texture, 0, 0, 1, 0, nullptr);
    return m ? m : CreateMaterial(texture, 0, 0, 1, 0, nullptr);
}

// Makes the box material current in the 2D batch, flushing what is queued under another
// material or when the batch is full.
void BindBox(int which)
{
    // The count is tested before a box is added, and a box adds at most 16 vertices (a 4 by 4
    // grid), so a batch can grow a little past the limit: 5119 queued vertices still take one more
    // box.
    if (which == BoxMaterialBound && Batch2DVertexCount() <= kBoxFlushVertices)
        return;
    FlushBatch2D();
    BeginBatch2D(BoxMaterial(which));
    BoxMaterialBound = which;
}

// Packs the colour as alpha, red, green, blue from the high byte down. Alpha is fixed at 255,
// whatever the record's fourth member holds.
uint32_t Packed(const UiColour& c)
{
    return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

// The pressed look: red, green and blue each drop by 24 and stop at 0, while alpha is kept. For
// example 0xFF501008 becomes 0xFF380000, since 80 - 24 = 56 and both 16 and 8 would fall below 0.
uint32_t Darker(uint32_t word, int pressed)
{
    if (!pressed)
        return word;
    uint32_t out = word & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        int c = int(word >> shift & 0xFF) - 24;
        out |= uint32_t(c < 0 ? 0 : c) << shift;
    }
    return out;
}

// A grid of quads: columns xs with texture us, rows ys with vs; alphas per column scale the
// colour's alpha (the tab box's fading end).
void AddGrid(const float* xs, const float* us, const float* columnAlpha, int columns,
             const float* ys, const float* vs, int rows, uint32_t colour)
{
    // Room for 4 rows and 4 columns, the most a caller may pass. Neighbouring quads share their
    // vertices, so a full grid takes 16 vertices for 9 quads.
    int index[4][4];
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < columns; c++) {
            uint32_t col = colour;
            if (columnAlpha) {
                // Adding 0.5 rounds to the nearest step. A factor of 0 makes the column fully
                // transparent, and the hardware blends between columns.
                uint32_t a = uint32_t(float(colour >> 24) * columnAlpha[c] + 0.5f);
                col = (colour & 0xFFFFFFu) | a << 24;
            }
            index[r][c] = AddVertex2D(xs[c], ys[r], us[c], vs[r], col);
        }
    // One quad for each gap between neighbouring columns and rows, its corners given in order
    // around the edge: top left, top right, bottom right, bottom left.
    for (int r = 0; r + 1 < rows; r++)
        for (int c = 0; c + 1 < columns; c++)
            AddQuad2D(index[r][c], index[r][c + 1], index[r + 1][c + 1], index[r + 1][c]);
}

void PlainRect(float x1, float y1, float x2, float y2, uint32_t colour)
{
    BindBox(BOX_MATERIAL_PLAIN);
    const float xs[2] = {x1, x2}, us[2] = {0, 1}, ys[2] = {y1, y2}, vs[2] = {0, 1};
    AddGrid(xs, us, nullptr, 2, ys, vs, 2, colour);
}

// A slider's position marker: 0.01 wide at x1 + t (x2 - x1), kept inside the track.
void Marker(const Button& b, float t)
{
    // t may lie outside 0 to 1 when the value is outside its range; the two tests below catch that
    // as well. On a track from 0.2 to 0.6, t = 0 gives x = 0.2, which moves to 0.21, so the marker
    // spans 0.205 to 0.215.
    float x = b.x1 + t * (b.x2 - b.x1);
    if (x < b.x1 + 0.01f)
        x = b.x1 + 0.01f;
    if (x > b.x2 - 0.01f)
        x = b.x2 - 0.01f;
    // Kind 2 makes the marker opaque, so it stands out from the translucent track. The call also
    // overwrites currentAlpha.
    DrawButtonBox(&UiBigText, 0, x - 0.005f, b.y1 + 0.005f, x + 0.005f, b.y2 - 0.005f, 2, 0);
}

// Where v lies between lo and hi: 30 between 10 and 50 gives 0.5. An empty range gives 0 instead
// of a division by zero. The result isn't clamped; Marker does that.
float Ratio(float v, float lo, float hi)
{
    return hi != lo ? (v - lo) / (hi - lo) : 0.0f;
}

// A tab-shaped box: its left end fades in over 0.15 from 0.1 left of x1.
void TabBox(const UiColour& colour, int pressed, int big, const Button& b)
{
    BindBox(BOX_MATERIAL_LARGE);
    // ColourWord reads currentAlpha, so this has to come before the call below.
    currentAlpha = big ? BigAlphaWord : ButtonAlphaWord;
    const uint32_t word = ColourWord(pressed, colour.r, colour.g, colour.b, 1);
    // A tab that reaches the right screen edge has no corners there. Elsewhere the corner's width
    // is its height times ScreenRatioInverse, so that it keeps its shape on a screen that isn't
    // square.
    const float corner = 0.016f, right = b.x2 >= 1.0f ? 0.0f : corner * ScreenRatioInverse;
    const float x2 = b.x2 >= 1.0f ? b.x2 + PixelSizeX : b.x2;
    // Without a right corner the last two columns fall on the same x and the last quads have no
    // width, so the grid can stay at four columns.
    const float xs[4] = {b.x1 - 0.1f, b.x1 + 0.05f, x2 - right, x2};
    const float us[4] = {0.48f, 0.49f, 0.51f, right > 0.0f ? 1.0f : 0.51f};
    const float alpha[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    const float ys[4] = {b.y1, b.y1 + corner, b.y2 - corner, b.y2};
    const float vs[4] = {0.0f, 0.49f, 0.51f, 1.0f};
    AddGrid(xs, us, alpha, 4, ys, vs, 4, word);
}

// The title bar: opaque black from beyond the left edge to the end of the title, from the
// screen top down to y2, with a slanted right end.
void TitleBar(const Button& b)
{
    // The bar starts at the screen top, y = -1, so its height is y2 + 1: with y2 at -0.9 it is 0.1
    // and the text size 0.06. ButtonTextOf takes 0.6 of the button's own height for the title, so
    // the two sizes agree when y1 is -1.
    const float h = b.y2 + 1.0f, size = 0.6f * h;
    const char* title = reinterpret_cast<const char*>(b.text);
    float end = b.x1 + 0.005f;
    if (title)
        end += TextWidth(title, size * 0.5f, b.codePage);
    // ButtonText shifts the title by 0.125 of its height, so the bar has to be longer by the same
    // amount, plus a small gap.
    end += 0.125f * size + 0.01f;
    // One pixel beyond the screen on both sides, so that no gap shows at the edges.
    const float left = -1.0f - PixelSizeX, top = -1.0f - PixelSizeY;
    // The right end leans outward: it lies slant further right at the top than at the bottom.
    const float border = 0.006f, slant = h * 0.5f * ScreenRatioInverse;
    BindBox(BOX_MATERIAL_SMALL);
    const uint32_t black = 0xFF000000u;
    // Body, then its lower border and the slanted end in the texture's edge.
    int a = AddVertex2D(left, top, 0.5f, 0.5f, black);
    int c = AddVertex2D(end + slant, top, 0.5f, 0.5f, black);
    int d = AddVertex2D(end, b.y2 - border, 0.5f, 0.5f, black);
    int e = AddVertex2D(left, b.y2 - border, 0.5f, 0.5f, black);
    AddQuad2D(a, c, d, e);
    // Repeats the positions of e and d because a vertex has just one texture coordinate: this
    // strip runs from v = 0.51 to the picture's lower edge at 1.0, while the body stays at its
    // centre.
    int f = AddVertex2D(left, b.y2 - border, 0.5f, 0.51f, black);
    int g = AddVertex2D(end, b.y2 - border, 0.5f, 0.51f, black);
    int i = AddVertex2D(end - border, b.y2, 0.5f, 1.0f, black);
    int j = AddVertex2D(left, b.y2, 0.5f, 1.0f, black);
    AddQuad2D(f, g, i, j);
    // The strip along the slanted end, with u running from the centre to the picture's right edge
    // across the width of the border.
    int k = AddVertex2D(end + slant, top, 0.51f, 0.5f, black);
    int l = AddVertex2D(end + slant + border, top, 1.0f, 0.5f, black);
    int m = AddVertex2D(end, b.y2, 1.0f, 0.5f, black);
    int n = AddVertex2D(end - border, b.y2, 0.51f, 0.5f, black);
    AddQuad2D(k, l, m, n);
}

void FlagIcon(const Button& b)
{
    BindBox(BOX_MATERIAL_FLAGS);
    // Negative numbers show the first flag. There is no upper limit here, so value2 has to name a
    // cell the picture holds.
    const int n = int(b.value2) < 0 ? 0 : int(b.value2);
    // Flags lie five to a row in cells of 48 by 32 texels. Number 7 is column 2, row 1, so u runs
    // from 95/256 to 142/256 and v from 31/256 to 63/256.
    const int c = n % 5, r = n / 5;
    const float xs[2] = {b.x1, b.x2}, ys[2] = {b.y1, b.y2};
    const float us[2] = {float(48 * c - 1) / 256.0f, float(48 * c + 46) / 256.0f};
    const float vs[2] = {float(32 * r - 1) / 256.0f, float(32 * r + 31) / 256.0f};
    // White leaves the picture's own colours unchanged; alpha 0xC0 lets about a quarter of the
    // background through.
    AddGrid(xs, us, nullptr, 2, ys, vs, 2, 0xC0FFFFFFu);
}

// code must be -6 to -3, as nothing is checked here; both callers test it first. Code -6 takes
// entry 0 and gives 0xFF504040.
uint32_t NoteColour(int code)
{
    const uint8_t* c = kNoteColours[code + 6];
    return 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
}

void FlagRowBoxes(const Button& b)
{
    // Any other value2 leaves the row without backgrounds; ButtonTextOf still draws its marks.
    int code = int(b.value2);
    if (code < -6 || code > -3)
        return;
    // Cells alternate the pair's two colours, starting with value2's partner.
    const int first = code ^ 1;
    // The XOR above flips the lowest bit, which pairs -6 with -5 and -4 with -3, so the partner is
    // a valid note code too.
    const int second = code;
    // The same division into 20 cells as in ButtonTextOf, so that each mark lands in the middle of
    // its cell.
    const float w = (b.x2 - b.x1) / 20.0f;
    for (int i = 0; i < 20; i++)
        PlainRect(b.x1 + w * float(i), b.y1, b.x1 + w * float(i + 1), b.y2,
                  NoteColour(i % 2 ? second : first));
}

// ---- Texts ----

float TextSize(float height)
{
    // Low boxes give a larger share of their height to the text, 85 instead of 70 percent.
    return height >= BOX_SMALL_BELOW ? height * 0.7f : height * 0.85f;
}

// Places a text of size s (cell width s / 2) between left and right, vertically centred in
// the box; align -1 left, 0 centre, 1 right; squeezed to fit when fit is set. 0 when there is
// nothing to draw.
int PlaceText(ButtonTextPlacement* out, const char* text, float left, float right, const Button& b,
              float s, int align, bool fit, uint32_t colour, int cursor, int style = 0)
{
    // An empty text is still placed when there is a cursor, so that an empty entry field shows
    // where typing starts.
    if (!text || !text[0]) {
        if (cursor < 0)
            return 0;
        text = "";
    }
    float w = s * 0.5f;
    float width = TextWidth(text, w, b.codePage);
    const float room = right - left;
    // Only the cell width shrinks; the height stays s. A text 0.5 wide in a room of 0.4 with cells
    // of 0.03 gets cells of 0.024. The tests on width and room keep the factor positive and avoid
    // dividing by zero.
    if (fit && width > room && width > 0.0f && room > 0.0f) {
        w *= room / width;
        width = room;
    }
    // Only the pointer is stored, so a text formatted into the caller's buffer lasts no longer
    // than that buffer.
    out->text = text;
    out->x = align < 0 ? left : align > 0 ? right - width : (left + right - width) * 0.5f;
    // Half the height left over goes above the text. It may be negative for a text taller than its
    // box, which then sticks out equally on both sides.
    out->y = (b.y1 + b.y2 - s) * 0.5f;
    out->w = w;
    out->h = s;
    out->colour = colour;
    out->style = style;
    out->cursor = cursor;
    out->codePage = b.codePage;
    return 1;
}

// The word holds the address of an array of string pointers. The array carries no length, so
// callers have to keep index below its end, as BT_CYCLE does with value2. A null list or a
// negative index gives no text.
const char* SlotText(ButtonWord list, int index)
{
    const char* const* slots = reinterpret_cast<const char* const*>(list);
    return slots && index >= 0 ? slots[index] : nullptr;
}

void GlyphAt(int glyph, float cx, float cy, float size, uint32_t colour)
{
    // Slot 0 means no glyph, so callers can pass it without testing.
    if (glyph <= 0 || glyph >= GLYPH_COUNT)
        return;
    // The quad is half as wide as it is high, like a text cell; a quarter of size to the left and
    // half of it upward centre it on cx, cy.
    QueueTextQuad(glyph, cx - size * 0.25f, cy - size * 0.5f, size * 0.5f, size, 0, colour, colour);
}

// The one-line text of a button into out (1), or 0; the types drawn as glyphs or several
// pieces draw themselves when drawSpecial is set. buffer holds formatted texts.
int ButtonTextOf(const Button& b, int threeD, ButtonTextPlacement* out, char* buffer,
                 size_t bufferSize, bool drawSpecial)
{
    const float height = b.y2 - b.y1, width = b.x2 - b.x1;
    const UiColour* colourRecord = b.colour ? b.colour : &kWhite;
    // IsPressed looks only at positions, so the press itself has to be tested first.
    const int pressed = ButtonPress.code && IsPressed(b);
    uint32_t colour = Darker(Packed(*colourRecord), pressed);
    float s = TextSize(height);
    const char* text = reinterpret_cast<const char*>(b.text);
    const float margin = 0.1f * height;
    // The first group centres its text within a margin, the second holds labels set to one side,
    // and the rest have layouts of their own. The meaning of text, value, value2 and value3
    // depends on the type: a string, a number, a float or an address.
    switch (b.type) {
    case BT_PUSH_LARGE: s *= 1.5f; [[fallthrough]];
    case BT_PUSH:
    case BT_COLOURED:
    case BT_PUSH_VALUE:
    case BT_PUSH_NOTE:
    case BT_TAB:
    case BT_ENTRY:
    case BT_ENTRY_SINGLE:
    case BT_ENTRY_HIDDEN:
    case BT_NOTE:
    case BT_HIDDEN_CURSOR:
    case BT_CYCLE:
    case BT_FLAG:
    case BT_CHOICE:
    case BT_HELP:
    case BT_BYTE_PLUS ... BT_SCROLL_DOWN:
    case BT_INT_FORMAT:
    case BT_FLOAT_FORMAT:
    case BT_LAP_BUTTON:
    case BT_CHAR_CELL: {
        float right = b.x2 - margin;
        int align = 0;
        int cursor = -1;
        // Black text on the button's own colour. Darker can't lower black any further, so only the
        // box shows the press.
        if (b.type == BT_COLOURED) {
            s = 0.55f * height;
            colour = Darker(0xFF000000u, pressed);
        }
        // Keeps 0.15 at the right end free of text.
        if (b.type == BT_PUSH_NOTE)
            right = b.x2 - 0.15f - margin;
        // Tabs show white text at the right, and it doesn't darken when pressed.
        if (b.type == BT_TAB) {
            colour = 0xFFFFFFFFu;
            align = 1;
            right = b.x2 - 0.02f;
        }
        switch (b.type) {
        case BT_ENTRY_HIDDEN:
        case BT_HIDDEN_CURSOR: {
            // Each byte is replaced one for one in the buffer, so the cursor position in value2
            // still fits and the entered text isn't changed. A text longer than the buffer is cut
            // to leave room for the terminator.
            size_t n = text ? std::strlen(text) : 0;
            if (n >= bufferSize)
                n = bufferSize - 1;
            std::memset(buffer, 149, n);
            buffer[n] = 0;
            text = buffer;
            if (b.type == BT_HIDDEN_CURSOR)
                cursor = int(b.value2);
            break;
        }
        case BT_NOTE:
            // In a note a negative value2 is no cursor: -6 to -3 choose the background in
            // DrawButtons.
            if (b.value2 >= 0)
                cursor = int(b.value2);
            break;
        case BT_CYCLE: {
            // value is the address of the current index, text the list of strings and value2 their
            // number. A null address or an index outside the list leaves the button without text.
            const int* index = reinterpret_cast<const int*>(b.value);
            text =
                index && *index >= 0 && *index < int(b.value2) ? SlotText(b.text, *index) : nullptr;
            break;
        }
        case BT_FLAG: {
            // Any bit of value2 set in the flags selects the second string. With flags at 6, a
            // value2 of 4 takes slot 1 and a value2 of 1 takes slot 0; a null address also takes
            // slot 0.
            const int* flags = reinterpret_cast<const int*>(b.value);
            text = SlotText(b.text, flags && (*flags & int(b.value2)) ? 1 : 0);
            break;
        }
        case BT_CHOICE: text = SlotText(b.text, 0); break;
        case BT_HELP: text = "?"; break;
        case BT_BYTE_PLUS:
        case BT_SHORT_PLUS:
        case BT_FLOAT_PLUS: text = "\x9B"; break;
        case BT_BYTE_MINUS:
        case BT_SHORT_MINUS:
        case BT_FLOAT_MINUS: text = "\x8B"; break;
        case BT_SCROLL_UP: text = "\xB9"; break;
        case BT_SCROLL_DOWN: text = "\xBA"; break;
        case BT_INT_FORMAT:
            // The button's text is the printf format itself, so it must contain a conversion that
            // fits the one argument passed. Without a format nothing is drawn.
            if (!text)
                return 0;
            std::snprintf(buffer, bufferSize, text, int(b.value));
            text = buffer;
            break;
        case BT_FLOAT_FORMAT:
            if (!text)
                return 0;
            // The float sits in the value word itself, unlike a slider's, where the word is the
            // float's address.
            std::snprintf(buffer, bufferSize, text, double(WordFloat(b.value)));
            text = buffer;
            break;
        case BT_LAP_BUTTON:
            FormatLapTime(buffer, bufferSize, text, 0, int(b.value), 0);
            text = buffer;
            break;
        case BT_CHAR_CELL:
            // With value3 at 128 the cell holds a character of up to two bytes, text first and
            // then value2. If value2's low byte is 0, the string ends after the first.
            if (b.value3 == 128) {
                buffer[0] = char(b.text & 0xFF);
                buffer[1] = char(b.value2 & 0xFF);
                buffer[2] = 0;
                text = buffer;
            } else if (b.value3 & 0x30) {
                // With either bit of 0x30 set the cell shows value2 as a hexadecimal number, so
                // 255 reads FF.
                std::snprintf(buffer, bufferSize, "%X", unsigned(b.value2));
                text = buffer;
            } else {
                const float cx = (b.x1 + b.x2) * 0.5f, cy = (b.y1 + b.y2) * 0.5f;
                // Otherwise text and value2 are glyph slots, the second drawn over the first at
                // the same centre. They are no string, so the result is 0 whether they were drawn
                // or not.
                if (drawSpecial) {
                    GlyphAt(int(b.text), cx, cy, s, colour);
                    if (b.value2 >= 1)
                        GlyphAt(int(b.value2), cx, cy, s, colour);
                }
                return 0;
            }
            break;
        default: break;
        }
        return PlaceText(out, text, b.x1 + margin, right, b, s, align, true, colour, cursor);
        return 0;
    }
    case BT_TEXT_CURSOR:
    case BT_LABEL:
    case BT_ROW_LABEL:
    case BT_LABEL_RIGHT:
    case BT_FLOAT_RIGHT:
    case BT_FLOAT_LEFT:
    case BT_FLOAT_MILLI:
    case BT_ANGLE:
    case BT_INT_LABEL:
    case BT_LAP_LABEL: {
        // Of the labels only BT_TEXT_CURSOR has a cursor, its position in value2; -1 means none.
        int cursor = b.type == BT_TEXT_CURSOR ? int(b.value2) : -1;
        switch (b.type) {
        case BT_FLOAT_RIGHT:
        case BT_FLOAT_LEFT:
            if (!text)
                return 0;
            // With value3 at 2 the format takes two floats, the second from value2.
            if (b.value3 == 2)
                std::snprintf(buffer, bufferSize, text, double(WordFloat(b.value)),
                              double(WordFloat(b.value2)));
            else
                std::snprintf(buffer, bufferSize, text, double(WordFloat(b.value)));
            text = buffer;
            break;
        case BT_FLOAT_MILLI:
            if (!text)
                return 0;
            // Shows thousandths as whole units: 1500 is printed as 1.5, in the form the format
            // asks for.
            std::snprintf(buffer, bufferSize, text, double(WordFloat(b.value) * 0.001f));
            text = buffer;
            break;
        case BT_ANGLE:
            if (!text)
                return 0;
            // The angle is stored in radians and shown in degrees, so kPi / 2 prints as 90.
            std::snprintf(buffer, bufferSize, text, double(WordFloat(b.value) * 180.0f / kPi));
            text = buffer;
            break;
        case BT_INT_LABEL:
            if (!text)
                return 0;
            std::snprintf(buffer, bufferSize, text, int(b.value));
            text = buffer;
            break;
        case BT_LAP_LABEL:
            FormatLapTime(buffer, bufferSize, text, 0, int(b.value), 0);
            text = buffer;
            break;
        default: break;
        }
        // Over the 3D scene labels take the big boxes' text colour, titles keep theirs.
        if (threeD && b.value3 != 1 && width != 0.0f && b.colour != &UiTitleGrey)
            colour = Darker(Packed(UiBigText), pressed);
        const bool right = b.type == BT_LABEL_RIGHT || b.type == BT_FLOAT_RIGHT;
        // A label with x1 equal to x2 marks just a point: its text keeps its natural width,
        // starting or ending there, instead of being squeezed. Such labels get no box over the 3D
        // scene either.
        return PlaceText(out, text, b.x1 + 0.005f, b.x2 - 0.005f, b, s, right ? 1 : -1,
                         width != 0.0f, colour, cursor);
        return 0;
    }
    case BT_BOXED_LEFT:
    case BT_BOXED_CENTRE:
    case BT_BOXED_RIGHT:
        // The difference is used as the alignment, -1, 0 or 1, so the three types must keep
        // consecutive numbers in the order left, centre, right.
        return PlaceText(out, text, b.x1 + margin, b.x2 - margin, b, s, b.type - BT_BOXED_CENTRE,
                         true, colour, -1);
        return 0;
    case BT_TITLE: {
        // Not squeezed, because TitleBar makes the bar as long as the title.
        const float size = 0.6f * height;
        return PlaceText(out, text, b.x1 + 0.005f, b.x2, b, size, -1, false, colour, -1,
                         TEXT_STYLE_SHIFTED);
        return 0;
    }
    case BT_COLOUR_BOX:
    case BT_SWATCH:
        // Here text is only a switch: nonzero puts a mark in the middle of the box.
        if (b.text && drawSpecial)
            GlyphAt(GlyphMark, (b.x1 + b.x2) * 0.5f, (b.y1 + b.y2) * 0.5f, height * 0.5f, colour);
        return 0;
    case BT_STACKED: {
        if (!text || !drawSpecial)
            return 0;
        // Up to three characters, one above the other. At a height of 0.4 each is 0.1 high, and
        // their tops lie at cy - 0.15, cy - 0.05 and cy + 0.05, so a full stack of three is
        // centred. Each is measured alone to centre it sideways.
        const float size = 0.25f * height, cy = (b.y1 + b.y2) * 0.5f;
        for (int i = 0; i < 3 && text[i]; i++) {
            char one[2] = {text[i], 0};
            float w = TextWidth(one, size * 0.5f, b.codePage);
            DrawString(one, (b.x1 + b.x2 - w) * 0.5f, cy + size * (float(i) - 1.5f), size * 0.5f,
                       size, 0, colour, colour, -1, b.codePage);
        }
        return 0;
    }
    case BT_FLAG_ROW: {
        // Bit kFlagRowOrder[i] of text decides whether cell i is marked. A text of 0x100 has only
        // bit 8 set, which marks the first cell.
        const float w = width / 20.0f, cy = (b.y1 + b.y2) * 0.5f;
        for (int i = 0; i < 20 && drawSpecial; i++)
            if (b.text >> kFlagRowOrder[i] & 1)
                GlyphAt(GlyphMark, b.x1 + w * (float(i) + 0.5f), cy, 0.75f * height, colour);
        return 0;
    }
    default: return 0;
    }
}

void ButtonText(const Button& b, int threeD)
{
    // Formatted texts are limited to 159 characters. The placement may point into this buffer, so
    // the string is drawn before the function returns.
    char buffer[160];
    ButtonTextPlacement p;
    // 0 means either that there is no text or that the type has already queued its own pieces.
    if (!ButtonTextOf(b, threeD, &p, buffer, sizeof buffer, true))
        return;
    // Style-127 quads (the title) move by the shift when the list is drawn.
    if (p.style == TEXT_STYLE_SHIFTED)
        TextShiftX = 0.125f * p.h;
    DrawString(p.text, p.x, p.y, p.w, p.h, p.style, p.colour, p.colour, p.cursor, p.codePage);
}

}  // namespace

// A translucent colour takes its alpha from currentAlpha, so that has to be set before the call;
// otherwise alpha is 255. Each component is cut to its low 8 bits, so 256 would count as 0.
uint32_t ColourWord(int pressed, int r, int g, int b, int translucent)
{
    uint32_t alpha = translucent ? (currentAlpha & 0xFF000000u) : 0xFF000000u;
    return Darker(alpha | uint32_t(r & 0xFF) << 16 | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF),
                  pressed);
}

// Both the point where the press began and the mouse's present place must lie inside, so a button
// loses its pressed look when the mouse is dragged off it. A button without an owner never looks
// pressed. Edges count as inside.
int IsPressed(const Button& b)
{
    auto inside = [&](float x, float y) {
        return b.x1 <= x && x <= b.x2 && b.y1 <= y && y <= b.y2;
    };
    return b.owner && inside(ButtonPress.x, ButtonPress.y) && inside(MouseX, MouseY) ? 1 : 0;
}

void DrawButtonBox(const UiColour* colour, int pressed, float x1, float y1, float x2, float y2,
                   int kind, int big)
{
    const UiColour& c = colour ? *colour : kWhite;
    // One short side is enough for the small picture, whose corners are half the size.
    const bool small = x2 - x1 < BOX_SMALL_BELOW || y2 - y1 < BOX_SMALL_BELOW;
    BindBox(small ? BOX_MATERIAL_SMALL : BOX_MATERIAL_LARGE);
    const float corner = small ? 0.008f : 0.016f;
    currentAlpha = big ? BigAlphaWord : ButtonAlphaWord;
    // Kinds 0 and 1 are translucent, higher kinds opaque. currentAlpha has to be set above this
    // call.
    const uint32_t word = ColourWord(pressed, c.r, c.g, c.b, kind < 2);
    // A side on the screen edge has no corner and reaches one pixel beyond, so no gap shows.
    float cl = corner * ScreenRatioInverse, cr = cl, ct = corner, cb = corner;
    // The corner size doubles as a flag below: at 0 the side gets no corner column or row, and the
    // box starts with the picture's centre there.
    if (x1 <= -1.0f) {
        x1 -= PixelSizeX;
        cl = 0.0f;
    }
    if (x2 >= 1.0f) {
        x2 += PixelSizeX;
        cr = 0.0f;
    }
    if (y1 <= -1.0f) {
        y1 -= PixelSizeY;
        ct = 0.0f;
    }
    if (y2 >= 1.0f) {
        y2 += PixelSizeY;
        cb = 0.0f;
    }
    float xs[4], us[4], ys[4], vs[4];
    int columns = 0, rows = 0;
    // For small boxes, with corners of 0.008, this takes every height under 0.017. Corners of full
    // size would overlap there.
    if (y2 - y1 - 0.001f < 2.0f * corner) {
        // Too low for corners: one band from the texture's centre.
        ys[0] = y1, vs[0] = 0.49f, ys[1] = y2, vs[1] = 0.51f;
        xs[0] = x1, us[0] = 0.49f, xs[1] = x2, us[1] = 0.51f;
        AddGrid(xs, us, nullptr, 2, ys, vs, 2, word);
        return;
    }
    // Each outer edge adds a row and each corner one more, so there are 4, 3 or 2 rows. The corner
    // rows keep their size and only the middle stretches. A box that covers the whole screen comes
    // down to a single quad from the picture's centre.
    ys[rows] = y1, vs[rows++] = ct > 0.0f ? 0.0f : 0.49f;
    if (ct > 0.0f)
        ys[rows] = y1 + ct, vs[rows++] = 0.49f;
    if (cb > 0.0f)
        ys[rows] = y2 - cb, vs[rows++] = 0.51f;
    ys[rows] = y2, vs[rows++] = cb > 0.0f ? 1.0f : 0.51f;
    if (x2 - x1 < cl + cr) {
        // Too narrow for side corners: top edge, centre and bottom edge bands.
        xs[0] = x1, us[0] = 0.49f, xs[1] = x2, us[1] = 0.51f;
        // Uses the rows built above, so the box keeps its top and bottom edges even though it has
        // no corners at the sides.
        columns = 2;
    } else {
        // The columns follow the same scheme as the rows, with cl and cr in place of ct and cb.
        xs[columns] = x1, us[columns++] = cl > 0.0f ? 0.0f : 0.49f;
        if (cl > 0.0f)
            xs[columns] = x1 + cl, us[columns++] = 0.49f;
        if (cr > 0.0f)
            xs[columns] = x2 - cr, us[columns++] = 0.51f;
        xs[columns] = x2, us[columns++] = cr > 0.0f ? 1.0f : 0.51f;
    }
    AddGrid(xs, us, nullptr, columns, ys, vs, rows, word);
}

void DrawPanel(const UiColour* colour, int pressed, float x1, float y1, float x2, float y2,
               int kind, int big)
{
    // For a single box outside the DrawButtons pass: it is drawn at once instead of waiting in the
    // batch. Blending is off afterwards, whatever it was before.
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    DrawButtonBox(colour, pressed, x1, y1, x2, y2, kind, big);
    // The box is only queued until this flush, so the flush has to come before blending is turned
    // off.
    EndQuads();
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
}

void DrawScreenQuad(float x1, float y1, float x2, float y2, uint32_t colour)
{
    // A side on the screen edge moves out by one pixel, as in DrawButtonBox, so that no gap shows
    // there.
    if (x1 <= -1.0f)
        x1 -= PixelSizeX;
    if (x2 >= 1.0f)
        x2 += PixelSizeX;
    if (y1 <= -1.0f)
        y1 -= PixelSizeY;
    if (y2 >= 1.0f)
        y2 += PixelSizeY;
    PlainRect(x1, y1, x2, y2, colour);
}

// Call this after the last box and before anything else uses the 2D batch. Without the reset,
// BindBox could take a batch begun elsewhere for its own and add boxes under the wrong material.
void EndQuads()
{
    FlushBatch2D();
    BoxMaterialBound = BOX_MATERIAL_NONE;
}

void DrawButtons(int threeD)
{
    // Boxes are queued in list order, so where buttons overlap the later one lies on top.
    for (int i = 0; i < ButtonCount; i++) {
        const Button& b = Buttons[i];
        // The address is compared, not the colour: only a button that points to UiBigText itself
        // gets the big style, not one with an equal copy.
        const bool bigStyle = b.colour == &UiBigText;
        const UiColour* style = bigStyle ? &UiBigCol : &UiButtonCol;
        const int pressed = ButtonPress.code && IsPressed(b);
        switch (b.type) {
        case BT_PUSH:
        case BT_PUSH_LARGE:
        case BT_PUSH_VALUE:
        case BT_PUSH_NOTE:
        case BT_ENTRY:
        case BT_FLOAT_PLUS ... BT_FLOAT_MINUS:
        case BT_BYTE_PLUS ... BT_SHORT_MINUS:
        case BT_LAP_BUTTON:
            DrawButtonBox(style, pressed, b.x1, b.y1, b.x2, b.y2, 0, bigStyle);
            break;
        case BT_ENTRY_HIDDEN:
        case BT_ENTRY_SINGLE:
        case BT_CYCLE ... BT_HELP:
        case BT_SCROLL_UP:
        case BT_SCROLL_DOWN:
        case BT_INT_FORMAT:
        // These pass 0 for big, so they keep the normal button alpha even when they take the big
        // style's colour.
        case BT_FLOAT_FORMAT: DrawButtonBox(style, pressed, b.x1, b.y1, b.x2, b.y2, 0, 0); break;
        case BT_COLOUR_BOX:
        // Shows the button's own colour, and opaque, so that the background doesn't tint the
        // sample.
        case BT_SWATCH: DrawButtonBox(b.colour, pressed, b.x1, b.y1, b.x2, b.y2, 2, 0); break;
        case BT_COLOURED: DrawButtonBox(b.colour, pressed, b.x1, b.y1, b.x2, b.y2, 3, 0); break;
        case BT_TAB: TabBox(*style, pressed, bigStyle, b); break;
        case BT_TITLE: TitleBar(b); break;
        case BT_TEXT_CURSOR:
        case BT_ROW_LABEL:
        case BT_LABEL_RIGHT:
        case BT_FLOAT_RIGHT ... BT_ANGLE:
        case BT_INT_LABEL:
        case BT_LAP_LABEL:
            // Labels need a background only where the 3D scene lies behind them, and a label
            // without width has no box to fill.
            if (threeD && b.x1 != b.x2)
                DrawButtonBox(&UiBigCol, 0, b.x1, b.y1, b.x2, b.y2, 0, 1);
            break;
        case BT_NOTE:
            // Only these four codes have a background; a value2 of 0 or more is the cursor's
            // position.
            if (b.value2 >= -6 && b.value2 <= -3)
                DrawScreenQuad(b.x1, b.y1, b.x2, b.y2, NoteColour(int(b.value2)));
            break;
        case BT_BOXED_LEFT:
        case BT_BOXED_CENTRE:
        case BT_BOXED_RIGHT:
            // value3 picks the background: 1 a normal button box that shows presses, any other
            // nonzero value the big box, 0 none.
            if (b.value3 == 1)
                DrawButtonBox(&UiButtonCol, pressed, b.x1, b.y1, b.x2, b.y2, 0, 0);
            else if (b.value3)
                DrawButtonBox(&UiBigCol, 0, b.x1, b.y1, b.x2, b.y2, 0, 1);
            break;
        case BT_SLIDER:
        case BT_SLIDER_MILLI:
        case BT_SLIDER_ANGLE: {
            DrawButtonBox(style, pressed, b.x1, b.y1, b.x2, b.y2, 0, bigStyle);
            // value is the address of the float being changed, so the marker follows it from frame
            // to frame; the limits are floats held in text and value2. With a null address the
            // track is drawn without a marker.
            const float* v = reinterpret_cast<const float*>(b.value);
            if (v)
                Marker(b, Ratio(*v, WordFloat(b.text), WordFloat(b.value2)));
            break;
        }
        case BT_BYTE_BAR: {
            // The bar's own colour at half opacity.
            currentAlpha = 0x80000000u;
            const UiColour& c = b.colour ? *b.colour : kWhite;
            BindBox(b.x2 - b.x1 < BOX_SMALL_BELOW || b.y2 - b.y1 < BOX_SMALL_BELOW
                        ? BOX_MATERIAL_SMALL
                        : BOX_MATERIAL_LARGE);
            // All coordinates stay near the picture's centre, so the bar is an even area without
            // corners.
            const float xs[2] = {b.x1, b.x2}, us[2] = {0.49f, 0.51f};
            const float ys[2] = {b.y1, b.y2}, vs[2] = {0.49f, 0.51f};
            AddGrid(xs, us, nullptr, 2, ys, vs, 2, ColourWord(0, c.r, c.g, c.b, 1));
            // The limits here are whole numbers in text and value2. Marker resets currentAlpha, so
            // it has to come after the bar's colour has been made.
            const uint8_t* v = reinterpret_cast<const uint8_t*>(b.value);
            if (v)
                Marker(b, Ratio(float(*v), float(b.text), float(b.value2)));
            break;
        }
        case BT_BYTE_SLIDER: {
            DrawButtonBox(style, pressed, b.x1, b.y1, b.x2, b.y2, 0, bigStyle);
            // Unlike BT_BYTE_BAR, this type has its limits in rangeLo and rangeHi.
            const uint8_t* v = reinterpret_cast<const uint8_t*>(b.value);
            if (v)
                Marker(b, Ratio(float(*v), float(b.rangeLo), float(b.rangeHi)));
            break;
        }
        case BT_SHORT_VALUE: {
            DrawButtonBox(style, pressed, b.x1, b.y1, b.x2, b.y2, 0, bigStyle);
            const uint16_t* v = reinterpret_cast<const uint16_t*>(b.value);
            if (v) {
                // A nonzero valueKind uses this fixed range. Otherwise the limits are the floats
                // in text and value2, rounded to whole numbers, so 99.6 counts as 100.
                float lo = 0.0f, hi = 65534.0f;
                if (!b.valueKind) {
                    lo = float(std::lrint(WordFloat(b.text)));
                    hi = float(std::lrint(WordFloat(b.value2)));
                }
                Marker(b, Ratio(float(*v), lo, hi));
            }
            break;
        }
        case BT_SCROLL_THUMB: {
            DrawButtonBox(style, pressed, b.x1, b.y1, b.x2, b.y2, 0, bigStyle);
            // Without a positive total there is nothing to divide by, and only the track is shown.
            if (b.value3 <= 0)
                break;
            const float h = b.y2 - b.y1, cx = (b.x1 + b.x2) * 0.5f;
            auto inside = [&](float y) {
                return y < b.y1 + 0.005f ? b.y1 + 0.005f : y > b.y2 - 0.005f ? b.y2 - 0.005f : y;
            };
            // text and value2 are the two ends of the thumb, counted in units of value3. With 10,
            // 30 and 100 it runs from 10 to 30 percent of the track's height. The clamp keeps both
            // ends 0.005 inside the track.
            const float top = inside(b.y1 + h * float(b.text) / float(b.value3));
            const float bottom = inside(b.y1 + h * float(b.value2) / float(b.value3));
            DrawButtonBox(&UiTextUnselected, 0, cx - 0.005f, top, cx + 0.005f, bottom, 2, 0);
            break;
        }
        // value is the colour word itself, alpha included, and is used without the pressed
        // darkening.
        case BT_RECT: DrawScreenQuad(b.x1, b.y1, b.x2, b.y2, uint32_t(b.value)); break;
        case BT_FLAG_ROW: FlagRowBoxes(b); break;
        case BT_CHAR_CELL:
            // These cells get the big box and show no press; all others look like normal buttons.
            if ((b.value3 & 0x20) || (b.value3 == 0 && b.text == 544))
                DrawButtonBox(&UiBigCol, 0, b.x1, b.y1, b.x2, b.y2, 0, 1);
            else
                DrawButtonBox(style, pressed, b.x1, b.y1, b.x2, b.y2, 0, 0);
            break;
        case BT_FLAG_ICON: FlagIcon(b); break;
        default: break;
        }
    }
    // Flushes the last boxes here, so that texts drawn after this call lie over them.
    EndQuads();
}

int LayoutButtonText(const Button& b, int threeD, ButtonTextPlacement* out, char* buffer,
                     size_t bufferSize)
{
    // Gives the placement DrawButtonTexts would use, without queuing anything. Types made of
    // glyphs or several pieces return 0. The text may point into buffer, so the caller keeps that
    // as long as it uses out.
    return ButtonTextOf(b, threeD, out, buffer, bufferSize, false);
}

void DrawButtonTexts(int threeD)
{
    // Texts only join the text list here; DrawInterface decides when they are drawn relative to
    // the boxes.
    for (int i = 0; i < ButtonCount; i++)
        ButtonText(Buttons[i], threeD);
}

void DrawInterface()
{
    if (QuitRequested)
        return;
    // Done before the message texts are queued, so that expired lines aren't shown for one more
    // frame.
    ExpireMessages();
    // The interface covers its area of the target whatever the last 2D drawer mapped.
    if (areaRows > 0 && ScreenHeight > 0 && (areaTop != 0 || areaRows != ScreenHeight)) {
        // Scales y to the area's share of the height and moves it into place. With 768 rows in
        // all, an area of 384 rows from row 384 gives a scale of 0.5 and an offset of 0.5, so y
        // from -1 to 1 lands on 0 to 1, the lower half.
        const float sy = float(areaRows) / float(ScreenHeight);
        SetScreenMapping(0.0f, 2.0f * float(areaTop) / float(ScreenHeight) + sy - 1.0f, 1.0f, sy);
    } else {
        // The whole window: the view layout's place for the interface (its centre screen).
        UseInterfaceMapping();
    }
    const int top = ClearModeTop();
    // Set when the scene lies behind the interface; labels then get boxes and the big text colour.
    const int threeD = top != 0 && top != 1 ? 1 : 0;
    // Stays on for the whole pass, since boxes, message backgrounds and texts are all blended over
    // what is there.
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    if (!DialogOpen) {
        // Message lines over the buttons.
        DrawButtonTexts(threeD);
        // The mark splits the text list in two: FlushText draws the button texts queued before it,
        // FlushTextSecond the message texts after it. So the order on screen is boxes, button
        // texts, message backgrounds, message texts.
        MarkTextList();
        QueueMessageTexts();
        DrawButtons(threeD);
        FlushText();
        DrawMessageBackgrounds();
        FlushTextSecond();
    } else {
        // A dialog's buttons over the message lines.
        QueueMessageTexts();
        // With a dialog the halves change places: the message texts come before the mark and are
        // drawn first, then the button boxes cover them, and the button texts come last. Moving
        // the mark would put texts under the wrong boxes.
        MarkTextList();
        DrawButtonTexts(threeD);
        DrawMessageBackgrounds();
        FlushText();
        DrawButtons(threeD);
        FlushTextSecond();
    }
    // Left off, as DrawPanel does too, so later drawing that needs blending has to turn it on
    // itself.
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
}

// Only stores the area; the next DrawInterface applies it. With rows at 0 or less the interface
// goes back to the whole window, and top is then ignored.
void SetInterfaceArea(int top, int rows)
{
    areaTop = top;
    areaRows = rows;
}
