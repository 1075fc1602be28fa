#include "ui/charcache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/log.h"
#include "core/messages.h"
#include "core/strings.h"
#include "platform/font/fontcells.h"
#include "render/materials.h"
#include "render/pictures.h"
#include "render/textures.h"
#include "ui/font.h"
#include "ui/textlist.h"

FontChoice FontChoices[CHARSET_COUNT];
FaceList CharsetFaces;

namespace {

FontSource* fontSource = nullptr;
// The opened face of each set; its table's font points at it.
std::unique_ptr<FontCellFace> charsetFaces[CHARSET_COUNT];

CachePage cachePages[CACHE_PAGES_MAX];
int cachePageCount = 0;

// The rendered cell and the staging block written into the page: white, the character in its
// alpha.
uint8_t cellPixels[FONT_CELL_SIDE * FONT_CELL_SIDE];
uint8_t stagingBlock[CACHE_CELL_SIDE * CACHE_CELL_SIDE * 4];

FontSource& Source()
{
    return fontSource ? *fontSource : SystemFontSource();
}

bool ValidSet(int set)
{
    return set >= 0 && set < CHARSET_COUNT;
}

// The font table of the set; null when the font file has none for its code page.
FontTable* SetTable(int set)
{
    const int index = ValidSet(set) ? kCharsetCodePage[set] : -1;
    return index >= 0 && index < int(FontTables.size()) ? &FontTables[size_t(index)] : nullptr;
}

void LogWithSet(const char* text, int set)
{
    LogPrintf("%s %s", text, kCharsetNames[set]);
}

void CacheError(const char* text)
{
    AddMessage(text, MSG_COLOUR_ERROR);
}

// The double-byte entry of a page index and trail index; null when out of range.
DbEntry* Entry(uint16_t page, uint8_t trail)
{
    if (page >= DbPages.size() || trail >= 192)
        return nullptr;
    return &DbPages[page].entries[trail];
}

// Removes the set's face: the table (when there is one) is left without a font.
void CloseSetFace(int set)
{
    FontCellFace* face = charsetFaces[set].get();
    for (FontTable& t : FontTables)
        if (t.font == face)
            t.font = nullptr;
    charsetFaces[set].reset();
}

// The set whose face a table holds; -1 for none.
int FaceSet(const void* font)
{
    for (int set = 0; font && set < CHARSET_COUNT; set++)
        if (charsetFaces[set].get() == font)
            return set;
    return -1;
}

// The enumeration callback: accepts a face (counting or ranking it into CharsetFaces).
// Names that start below 'A' (vertical faces, digits, signs) are left out. Returns 0 when
// the enumeration is to stop.
int FontEnumProc(const SystemFaceName& face, int set, bool counting, int* counted)
{
    if (face.family.empty() || uint8_t(face.family[0]) < 'A')
        return 1;
    if (counting) {
        (*counted)++;
        return 1;
    }
    FaceList& list = CharsetFaces;
    if (list.count >= FACE_LIST_MAX)
        return 0;
    FaceListEntry entry;
    std::snprintf(entry.name, sizeof entry.name, "%s", face.family.c_str());
    const char* chosen = FontChoices[set].face;
    entry.rank = chosen[0] && EqualNoCase(entry.name, chosen) ? 3
                 : face.generic == FACE_GENERIC_SANS          ? 2
                 : face.generic == FACE_GENERIC_MONO          ? 1
                                                              : 0;
    // After every entry of equal or higher rank.
    int at = 0;
    while (at < list.count && list.entries[at].rank >= entry.rank)
        at++;
    for (int i = list.count; i > at; i--)
        list.entries[i] = list.entries[i - 1];
    list.entries[at] = entry;
    list.count++;
    return 1;
}

// The page's cell takes the staging block of the rendered character, in every mip level.
void WriteCell(int page, int cell, const DbEntry& entry, bool rendered)
{
    const int width = entry.pixelWidth <= CACHE_CELL_INK ? entry.pixelWidth : 0;
    for (int y = 0; y < CACHE_CELL_SIDE; y++)
        for (int x = 0; x < CACHE_CELL_SIDE; x++) {
            uint8_t* p = stagingBlock + (size_t(y) * CACHE_CELL_SIDE + size_t(x)) * 4;
            p[0] = p[1] = p[2] = 255;
            // A character that could not be drawn leaves its cell empty rather than showing
            // the character that was there before.
            p[3] = rendered && y < CACHE_CELL_INK && x < width
                       ? cellPixels[size_t(y) * FONT_CELL_SIDE + size_t(x)]
                       : 0;
        }
    WriteTextureLevels(cachePages[page].texture, stagingBlock, CACHE_CELL_SIDE, cell % 8, cell / 8,
                       4);
}

// Renders the entry's character of the table's face into the cell.
void RenderIntoCell(int page, int cell, const DbEntry& entry, const FontTable* owner)
{
    FontCellFace* face = owner ? static_cast<FontCellFace*>(owner->font) : nullptr;
    const bool rendered =
        face && FaceSet(face) >= 0 && face->Render(uint16_t(entry.unit), cellPixels);
    if (!rendered)
        CacheError("AddUnknown : Could not draw text");
    WriteCell(page, cell, entry, rendered);
}

// The slot is a cell of a made page that holds the character.
bool HoldsCharacter(uint16_t slot, uint16_t dbPage, uint8_t trail)
{
    if (slot == CACHE_SLOT_NONE || slot / CACHE_CELLS >= cachePageCount)
        return false;
    const CacheSlot& s = cachePages[slot / CACHE_CELLS].slots[slot % CACHE_CELLS];
    return s.age != 0 && s.dbPage == dbPage && s.trail == trail;
}

// The quad shows the cell.
void AssignQuad(TextQuad& q, int page, uint16_t slot)
{
    if (q.style != TEXT_STYLE_3D_PLACEHOLDER)
        q.page = uint8_t(4 + page);
    q.slot = slot;
}

}  // namespace

void SetCharFontSource(FontSource* source)
{
    fontSource = source;
}

void ResetFontFaces()
{
    for (FontChoice& c : FontChoices)
        c.weight = 600;
}

void SetUpCharsetFonts()
{
    for (int set = 0; set < CHARSET_COUNT; set++) {
        CloseSetFace(set);
        if (FontTable* t = SetTable(set))
            t->notAvailable = 1;
        if (EnumCharsetFonts(set)) {
            CreateCharsetFont(set);
            FreeFontList();
        } else {
            LogWithSet("no fonts available :", set);
        }
    }
    LogText("-----");
}

int EnumCharsetFonts(int set)
{
    FreeFontList();
    if (!ValidSet(set))
        return 0;
    std::vector<SystemFaceName> faces;
    Source().ListFaces(set, &faces);
    int counted = 0;
    for (const SystemFaceName& face : faces)
        FontEnumProc(face, set, true, &counted);
    if (counted == 0)
        return 0;
    for (const SystemFaceName& face : faces)
        if (!FontEnumProc(face, set, false, &counted))
            break;
    if (CharsetFaces.count == 0) {
        FreeFontList();
        return 0;
    }
    const char* chosen = FontChoices[set].face;
    for (int i = 0; i < CharsetFaces.count; i++)
        if (EqualNoCase(CharsetFaces.entries[i].name, chosen))
            CharsetFaces.chosen = i;
    return 1;
}

void FreeFontList()
{
    CharsetFaces.count = 0;
    CharsetFaces.chosen = 0;
}

void CreateCharsetFont(int set)
{
    if (!ValidSet(set))
        return;
    FontTable* table = SetTable(set);
    CloseSetFace(set);
    if (table)
        table->notAvailable = 1;
    FaceList& list = CharsetFaces;
    if (list.chosen < 0 || list.chosen >= list.count)
        list.chosen = 0;
    const FaceListEntry* entry = list.count > 0 ? &list.entries[list.chosen] : nullptr;
    if (entry)
        charsetFaces[set] = Source().OpenFace(entry->name, FontChoices[set].weight, set);
    if (!charsetFaces[set]) {
        LogWithSet("could not create font :", set);
        return;
    }
    // The letter E gives the height of a capital and where it starts: the cached characters
    // are scaled so that it has the height of the font's own capitals.
    int first = -1, last = 0;
    if (!RenderCharImage(set, 'E', &first, &last))
        charsetFaces[set].reset();
    const int height = last - first + 1;
    std::snprintf(FontChoices[set].face, sizeof FontChoices[set].face, "%s", entry->name);
    if (!table)
        return;
    const float k = 0.78f / float(height);
    table->notAvailable = 0;
    table->font = charsetFaces[set].get();
    table->charsetIndex = set;
    table->height = height;
    table->top = float(first - 3) * k;
    table->bottom = float(65 - first) * k;
}

int RenderCharImage(int set, uint16_t character, int* first, int* last)
{
    FontCellFace* face = ValidSet(set) ? charsetFaces[set].get() : nullptr;
    if (!face || !face->Render(character, cellPixels)) {
        if (ValidSet(set))
            LogWithSet("DrawTextW failed :", set);
        return 0;
    }
    for (int row = 0; row < FONT_CELL_SIDE; row++) {
        const uint8_t* p = cellPixels + size_t(row) * FONT_CELL_SIDE;
        if (std::none_of(p, p + FONT_CELL_SIDE, [](uint8_t v) { return v != 0; }))
            continue;
        if (*first < 0)
            *first = row;
        *last = row;
    }
    return *first >= 0;
}

int CharWidth(const FontMapEntry& entry, uint8_t trail, uint8_t* widthByte, float* widthUnits,
              uint16_t* slot)
{
    const FontTable& table = *CurrentFontTable;
    if (trail < 64 || !table.font || !(entry.flags & FONTMAP_LEAD_PAGE) ||
        entry.slot >= DbPages.size())
        return GLYPH_REPLACEMENT;
    DbEntry& e = DbPages[entry.slot].entries[trail - 64];
    if (e.unit == 0 || e.pixelWidth == 255)
        return GLYPH_DB_UNKNOWN;
    if (e.pixelWidth == 0) {
        auto* face = static_cast<FontCellFace*>(table.font);
        int width = 0;
        if (FaceSet(face) < 0 || !face->Advance(uint16_t(e.unit), &width) || width < 1 ||
            width > 240) {
            e.pixelWidth = 255;
            return GLYPH_DB_UNKNOWN;
        }
        e.pixelWidth = uint8_t(std::min(width, CACHE_CELL_INK));
    }
    *widthByte = e.pixelWidth;
    *widthUnits = table.height > 0 ? float(e.pixelWidth) * 7.0f / float(table.height) : 0.0f;
    *slot = e.cacheSlot;
    return -1;
}

int CountCachePages()
{
    return cachePageCount;
}

Material* CachePageMaterial(int page)
{
    return page >= 0 && page < cachePageCount ? cachePages[page].material : nullptr;
}

const CachePage* CachePageRecord(int page)
{
    return page >= 0 && page < cachePageCount ? &cachePages[page] : nullptr;
}

void CacheMarkUsed(uint16_t slot)
{
    const int page = slot / CACHE_CELLS;
    if (page >= cachePageCount)
        return;
    CacheSlot& s = cachePages[page].slots[slot % CACHE_CELLS];
    // Counted once per cell and frame: the count says how many cells are taken.
    if (s.age != 255) {
        s.age = 255;
        cachePages[page].inUse++;
    }
}

void CacheEndFrame()
{
    for (int p = 0; p < cachePageCount; p++) {
        cachePages[p].inUse = 0;
        for (CacheSlot& s : cachePages[p].slots)
            if (s.age == 255)
                s.age = 254;
    }
}

int GetCachePage(int pageCount)
{
    // The pages made are counted here: a caller's stale count must not make a page twice
    // (its cells' characters would still name the old one's).
    if (pageCount != cachePageCount)
        pageCount = cachePageCount;
    int best = -1;
    for (int p = 0; p < pageCount; p++)
        if (best < 0 || cachePages[p].inUse < cachePages[best].inUse)
            best = p;
    if (best >= 0 && cachePages[best].inUse < CACHE_CELLS)
        return best;
    if (pageCount >= CACHE_PAGES_MAX) {
        CacheError("All character caches are full");
        return -1;
    }
    char name[24];
    std::snprintf(name, sizeof name, "CACHE%dAONLY", pageCount);
    TextureRecord* texture = nullptr;
    if (NewTexture(name, CACHE_PAGE_SIDE, CACHE_PAGE_SIDE, PlainTextureFormat(ALPHA_ONLY), &texture,
                   0, 0, 4, 0) != 0 ||
        !texture || !texture->texture) {
        char line[48];
        std::snprintf(line, sizeof line, "Can't create : %s", name);
        CacheError(line);
        return -1;
    }
    // A new page starts empty in every level (white, no alpha).
    std::vector<uint8_t> blank(size_t(CACHE_PAGE_SIDE) * CACHE_PAGE_SIDE * 4, 0);
    for (size_t i = 0; i < blank.size(); i += 4)
        blank[i] = blank[i + 1] = blank[i + 2] = 255;
    WriteTextureLevels(texture, blank.data(), CACHE_PAGE_SIDE, 0, 0, 4);
    Material* material = FindMaterial(texture, 0, 0, 1, 0, nullptr);
    CachePage& page = cachePages[pageCount];
    page = CachePage{};
    page.texture = texture;
    page.material = material ? material : CreateMaterial(texture, 0, 0, 1, 0, nullptr);
    cachePageCount = pageCount + 1;
    return pageCount;
}

int FindOldCacheSlot(int page)
{
    if (page < 0 || page >= cachePageCount)
        return -1;
    const CacheSlot* slots = cachePages[page].slots;
    int best = 0;
    for (int c = 1; c < CACHE_CELLS; c++)
        if (slots[c].age < slots[best].age)
            best = c;
    if (slots[best].age == 255) {
        CacheError("Could not find an old slot");
        return -1;
    }
    return best;
}

void AgeCacheSlots(int page)
{
    if (page < 0 || page >= cachePageCount)
        return;
    for (CacheSlot& s : cachePages[page].slots)
        if (s.age > 1 && s.age != 255)
            s.age--;
}

void AddUnknown(int pageCount)
{
    const int listIndex = CurrentTextListIndex();
    TextQuad* quads = TextListQuadsForCache(listIndex);
    const int count = TextListCount(listIndex);
    int unknown = TextListUnknown(listIndex);
    if (!quads || unknown <= 0)
        return;
    int page = GetCachePage(pageCount);
    if (page < 0)
        return;
    for (int i = 0; i < count; i++) {
        TextQuad& q = quads[size_t(i)];
        if (q.slot != CACHE_SLOT_NONE)
            continue;
        DbEntry* entry = Entry(q.dbPage, q.trail);
        if (!entry) {
            // A quad that names no character is left undrawn.
            if (--unknown == 0)
                break;
            continue;
        }
        if (HoldsCharacter(entry->cacheSlot, q.dbPage, q.trail)) {
            // Given a cell since it was queued (by the flush of another list): shown from it.
            AssignQuad(q, entry->cacheSlot / CACHE_CELLS, entry->cacheSlot);
            CacheMarkUsed(entry->cacheSlot);
            if (--unknown == 0)
                break;
            continue;
        }
        const int cell = FindOldCacheSlot(page);
        if (cell < 0)
            return;
        CachePage& p = cachePages[page];
        CacheSlot& s = p.slots[cell];
        const uint16_t slot = uint16_t(page * CACHE_CELLS + cell);
        if (s.age != 0) {
            // The cell's older character loses it.
            DbEntry* old = Entry(s.dbPage, s.trail);
            if (old && old->cacheSlot == slot)
                old->cacheSlot = CACHE_SLOT_NONE;
            else
                CacheError("Extra page character does not refer to this slot");
        }
        s.dbPage = q.dbPage;
        s.trail = q.trail;
        s.age = 255;
        entry->cacheSlot = slot;
        RenderIntoCell(page, cell, *entry, DbPages[q.dbPage].owner);
        AssignQuad(q, page, slot);
        p.inUse++;
        if (--unknown == 0)
            break;
        // The same character later in the list takes the same cell.
        for (int k = i + 1; k < count && unknown > 0; k++) {
            TextQuad& other = quads[size_t(k)];
            if (other.slot == CACHE_SLOT_NONE && other.dbPage == q.dbPage &&
                other.trail == q.trail) {
                AssignQuad(other, page, slot);
                unknown--;
            }
        }
        if (unknown == 0)
            break;
        if (p.inUse >= CACHE_CELLS) {
            AgeCacheSlots(page);
            page = GetCachePage(cachePageCount);
            if (page < 0)
                return;
        }
    }
    AgeCacheSlots(page);
}

void FreeCharCacheImages()
{
    for (int p = 0; p < cachePageCount; p++) {
        CachePage& page = cachePages[p];
        if (page.texture) {
            DeleteMaterialsOfTexture(page.texture);
            DeleteTexture(page.texture);
        }
        page.texture = nullptr;
        page.material = nullptr;
    }
}

void ClearCharCache()
{
    for (CachePage& page : cachePages)
        page = CachePage{};
    cachePageCount = 0;
    for (DbPage& page : DbPages)
        for (DbEntry& e : page.entries) {
            e.cacheSlot = CACHE_SLOT_NONE;
            e.pixelWidth = 0;
        }
    EmptyTextLists();
}

void ReleaseFontDC()
{
    for (int set = 0; set < CHARSET_COUNT; set++)
        CloseSetFace(set);
    for (CachePage& page : cachePages)
        page = CachePage{};
    cachePageCount = 0;
    FreeTextLists();
    FreeFont();
}
