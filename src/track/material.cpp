/*
 * Reads a world's materials from one of two record layouts and turns them into average colours,
 * shades and render materials. Records are built in a local vector and swapped into the table only
 * after all of them pass, so a failed read leaves no partial table. ComputeMaterialColours has to
 * run before PrepareMaterial, because the tint step multiplies by the averages it stores. The cell
 * format chosen by FourIndexCells is used both for reading and for averaging, so it must not
 * change in between.
 */
#include "track/material.h"

#include <algorithm>
#include <cstring>

#include "core/datafile.h"
#include "core/strings.h"
#include "track/section.h"

MaterialRenderTable MaterialRender;
char AdVenueCode[4] = {};
MaterialTable* WorldMaterials = nullptr;

namespace {

// Returns false in every case so that a reader can report and leave in one statement. The error
// pointer may be null.
bool Fail(std::string* error, const char* message, int index)
{
    if (error)
        *error = std::string(message) + " (material " + std::to_string(index) + ")";
    return false;
}

void ReadName(DataFile& f, char* out)
{
    ReadBytes(f, out, 16);
    // Forcing the last byte to zero limits names to 15 characters and lets the string comparisons
    // further on stop inside the field.
    out[15] = 0;
}

// A count stored as a whole word must fit the byte the record keeps it in, and n items of
// itemBytes each must still be in the file.
bool CountFits(DataFile& f, int32_t n, size_t itemBytes)
{
    // The sign and upper limit are tested before the multiplication, so a negative count cannot
    // turn into a huge size.
    return n >= 0 && n <= 255 && size_t(n) * itemBytes <= DataFileRemaining(f);
}

// PaletteCount must already be set. The size is checked before resizing, so the reads stay within
// the data left.
bool ReadPalette(DataFile& f, WorldMaterial& m, std::string* error, int index)
{
    if (!CountFits(f, m.PaletteCount, 4))
        return Fail(error, "Material palette past the end of the file", index);
    m.Palette.resize(m.PaletteCount);
    for (auto& c : m.Palette)
        c = uint32_t(ReadInt(f));
    return true;
}

// Rows, Columns and PaletteCount must be set beforehand, and the palette comes earlier in the
// record, so indices can be checked as the cells arrive.
bool ReadEdgesAndCells(DataFile& f, WorldMaterial& m, bool fourIndex, std::string* error, int index)
{
    if (!CountFits(f, m.Columns, 4))
        return Fail(error, "Material columns past the end of the file", index);
    m.ColumnEdges.resize(m.Columns);
    for (auto& e : m.ColumnEdges)
        e = ReadInt(f);
    // Both factors are bytes, so the grid has at most 255 x 255 = 65025 cells and the byte count
    // cannot overflow.
    const size_t cells = size_t(m.Rows) * m.Columns;
    if (cells * 4 > DataFileRemaining(f))
        return Fail(error, "Material cells past the end of the file", index);
    m.Cells.resize(cells);
    for (auto& c : m.Cells) {
        c = uint32_t(ReadInt(f));
        // Single-index cells use only their low byte, and the upper bits go unchecked. With four
        // indices and a palette of 3, the cell 0xFF020100 passes as 0, 1, 2 and empty, while a
        // byte of 3 would fail.
        const int indices = fourIndex ? 4 : 1;
        for (int k = 0; k < indices; ++k) {
            const unsigned p = (c >> (8 * k)) & 0xFF;
            if (p != PALETTE_EMPTY && p >= m.PaletteCount)
                return Fail(error, "Material cell names a missing palette colour", index);
        }
    }
    return true;
}

// In this layout the counts are whole words and each array directly follows its count, so the
// order of the reads is the file layout and cannot be rearranged.
bool ReadFullRecord(DataFile& f, WorldMaterial& m, bool fourIndex, std::string* error, int index)
{
    ReadName(f, m.Name);
    ReadName(f, m.Texture);
    ReadBytes(f, m.Tint, 4);
    const int32_t rows = ReadInt(f);
    m.Spare1 = uint8_t(ReadInt(f));
    ReadBytes(f, m.Extra, 4);
    const int32_t palette = ReadInt(f);
    if (!DataFileOk(f))
        return Fail(error, "Material record past the end of the file", index);
    if (rows < 0 || rows > 255)
        return Fail(error, "Material row count out of range", index);
    // The test uses the full word because the field is a byte: 256 would be stored as 0 and slip
    // past the later check in ReadPalette.
    if (!CountFits(f, palette, 4))
        return Fail(error, "Material palette past the end of the file", index);
    m.Rows = uint8_t(rows);
    m.PaletteCount = uint8_t(palette);
    if (!ReadPalette(f, m, error, index))
        return false;
    const int32_t columns = ReadInt(f);
    if (!CountFits(f, columns, 4))
        return Fail(error, "Material columns past the end of the file", index);
    m.Columns = uint8_t(columns);
    if (!ReadEdgesAndCells(f, m, fourIndex, error, index))
        return false;
    const int32_t kind = ReadInt(f);
    m.Spare2 = uint8_t(ReadInt(f));
    m.Flags = uint16_t(ReadInt(f));
    m.Value = ReadInt(f);
    if (!DataFileOk(f))
        return Fail(error, "Material record past the end of the file", index);
    if (kind < 0 || kind >= MATERIAL_KINDS)
        return Fail(error, "Material surface kind out of range", index);
    m.Kind = uint8_t(kind);
    // The name rules run after the stored kind is accepted and may replace it. The advertisement
    // swap depends on AdVenueCode, which must be set before the table is read.
    ApplyMaterialNameRules(m);
    SubstituteAdTexture(m.Texture);
    return true;
}

// All the fixed fields come first here, followed by palette, edges and cells. Neither the fence
// rule nor the advertisement swap is applied to these records.
bool ReadCompactRecord(DataFile& f, WorldMaterial& m, bool fourIndex, std::string* error, int index)
{
    m.Flags = uint16_t(ReadWord(f));
    m.Format = uint8_t(ReadByte(f));
    ReadByte(f);
    ReadName(f, m.Name);
    ReadName(f, m.Texture);
    ReadBytes(f, m.Tint, 4);
    // The counts are single bytes, so they need no range test before being stored. The last two of
    // the twelve bytes are read only to keep the file position right.
    uint8_t packed[12];
    ReadBytes(f, packed, 12);
    std::memcpy(m.Extra, packed, 4);
    m.Rows = packed[4];
    m.Spare1 = packed[5];
    m.PaletteCount = packed[6];
    m.Columns = packed[7];
    m.Kind = packed[8];
    m.Spare2 = packed[9];
    m.Value = ReadInt(f);
    // Format 1 adds 20 bytes to the record. For other formats the extras keep the defaults from
    // the struct.
    if (m.Format == 1) {
        m.ExtraInt[0] = ReadInt(f);
        m.ExtraInt[1] = ReadInt(f);
        m.ExtraFloat[0] = ReadFloat(f);
        m.ExtraFloat[1] = ReadFloat(f);
        m.ExtraFloat[2] = ReadFloat(f);
    }
    if (!DataFileOk(f))
        return Fail(error, "Material record past the end of the file", index);
    if (m.Kind >= MATERIAL_KINDS)
        return Fail(error, "Material surface kind out of range", index);
    return ReadPalette(f, m, error, index) && ReadEdgesAndCells(f, m, fourIndex, error, index);
}

// A new row needs a source and a picture of at most 15 characters: longer sources could not match
// a stored name, and the picture is copied without a bound into a 16-byte field.
struct AdRow {
    const char* venue;
    const char* source;
    const char* picture;
};

// Advertisement boards of the venues that show their own pictures, in each venue's order.
const AdRow AdTable[] = {
    {"TF", "adboard_a.jpg", "TF_ADS1.jpg"}, {"TF", "adboard_b.jpg", "TF_ADS2.jpg"},
    {"TE", "banner1.jpg", "TE_ADS1.jpg"},   {"TE", "banner2.jpg", "TE_ADS2.jpg"},
    {"TE", "banner3.jpg", "TE_ADS3.jpg"},   {"TE", "banner4.jpg", "TE_ADS4.jpg"},
    {"TE", "banner5.jpg", "TE_ADS5.jpg"},   {"TG", "hoarding1.jpg", "TG_ADS1.jpg"},
    {"TG", "hoarding2.jpg", "TG_ADS2.jpg"}, {"TG", "hoarding3.jpg", "TG_ADS3.jpg"},
    {"TG", "hoarding4.jpg", "TG_ADS4.jpg"},
};

// Compares the last five characters, so the tail must have exactly five and length must be at
// least 5. For "ROADALPHA", length 9, the comparison starts at index 4.
bool EndsWithNoCase(const char* name, size_t length, const char* tail)
{
    return EqualNoCase(name + length - 5, tail);
}

}  // namespace

void MaterialTableInit(MaterialTable& table)
{
    table.Count = 0;
    table.Materials.clear();
}

void MaterialTableFree(MaterialTable& table)
{
    table.Count = 0;
    // Swapping with an empty vector gives the memory back, which clear need not do. Pointers to
    // its materials are invalid afterwards.
    std::vector<WorldMaterial>().swap(table.Materials);
}

bool ReadMaterialTable(MaterialTable& table, DataFile& f, int /*version*/, std::string* error)
{
    MaterialTableFree(table);
    // The mask keeps the count within 0 to 65535 even if the word comes back negative.
    const int count = ReadWord(f) & 0xFFFF;
    const int format = ReadByte(f);
    ReadByte(f);
    if (!DataFileOk(f)) {
        if (error)
            *error = "Material table past the end of the file";
        return false;
    }
    // The smallest record, a compact one with nothing in its grid, is 56 bytes.
    if (size_t(count) * 56 > DataFileRemaining(f)) {
        if (error)
            *error = "Material count larger than the file";
        return false;
    }
    std::vector<WorldMaterial> read(count);
    const bool fourIndex = table.FourIndexCells != 0;
    for (int i = 0; i < count; ++i) {
        // Format 0 selects the full layout and any other value the compact one.
        const bool ok = format == 0 ? ReadFullRecord(f, read[i], fourIndex, error, i)
                                    : ReadCompactRecord(f, read[i], fourIndex, error, i);
        if (!ok)
            return false;
    }
    table.Materials.swap(read);
    table.Count = count;
    return true;
}

void ApplyMaterialNameRules(WorldMaterial& m)
{
    if (m.Kind == MATERIAL_FENCE_KIND)
        return;
    if (PrefixMatchNoCase(m.Name, "fence") || std::strcmp(m.Name, "BIN_L_A") == 0)
        m.Kind = MATERIAL_FENCE_KIND;
}

void SubstituteAdTextureFor(const char* venue, char* name)
{
    for (const AdRow& row : AdTable) {
        // Only the first two characters of the venue code count, while the texture name must match
        // as a whole, ignoring case.
        if (std::strncmp(venue, row.venue, 2) == 0 && EqualNoCase(name, row.source)) {
            std::strcpy(name, row.picture);
            return;
        }
    }
}

void SubstituteAdTexture(char* name)
{
    SubstituteAdTextureFor(AdVenueCode, name);
}

void ClearUsedMaterials(MaterialTable& table)
{
    for (auto& m : table.Materials)
        m.Flags &= uint16_t(~MAT_USED);
}

void MarkMaterialUsed(MaterialTable& table, int index)
{
    if (index >= 0 && index < int(table.Materials.size()))
        table.Materials[index].Flags |= MAT_USED;
}

// Averages the palette colours over the grid, weighting each cell by its column's width. One row
// with edges at 0.25 and 1.0 and channel values 200 and 100 gives 50 + 75 = 125.
void ComputeMaterialColours(MaterialTable& table)
{
    const bool fourIndex = table.FourIndexCells != 0;
    for (auto& m : table.Materials) {
        bool paletteFlag = false;
        for (uint32_t c : m.Palette)
            paletteFlag = paletteFlag || ((c >> 24) & 1) != 0;
        int64_t sum[3] = {0, 0, 0};
        bool coloured = false;
        const size_t columns = std::min<size_t>(m.Columns, m.ColumnEdges.size());
        // If there are fewer cells than the grid needs, no row is visited and the average comes
        // out black.
        const int rows = m.Cells.size() < size_t(m.Rows) * columns ? 0 : m.Rows;
        for (int row = 0; row < rows; ++row) {
            int32_t previous = 0;
            for (size_t col = 0; col < columns; ++col) {
                // Edges are positions, so the width is the distance from the previous edge, which
                // starts again at 0 for each row.
                const int64_t w = int64_t(m.ColumnEdges[col]) - previous;
                previous = m.ColumnEdges[col];
                const uint32_t cell = m.Cells[size_t(row) * columns + col];
                for (int k = 0; k < (fourIndex ? 4 : 1); ++k) {
                    const unsigned p = (cell >> (8 * k)) & 0xFF;
                    if (p == PALETTE_EMPTY || p >= m.Palette.size())
                        continue;
                    coloured = true;
                    for (int ch = 0; ch < 3; ++ch)
                        sum[ch] += (int64_t((m.Palette[p] >> (8 * ch)) & 0xFF) * w) >> 16;
                }
            }
        }
        if (coloured)
            m.Flags |= MAT_COLOURED;
        else
            m.Flags &= MAT_TOUCH_LEVEL2 | MAT_KEPT;
        const int64_t divisor = int64_t(m.Rows) * (fourIndex ? 2 : 1);
        for (int ch = 0; ch < 3; ++ch) {
            // A material without rows has a divisor of 0 and gets black instead of a division by
            // zero.
            const int64_t avg = divisor ? sum[ch] / divisor : 0;
            m.AvgColour[ch] = uint8_t(avg < 0 ? 0 : avg > 255 ? 255 : avg);
        }
        // One palette entry with the low flag bit set is enough, even if no cell uses that entry.
        m.AvgColour[3] = paletteFlag ? 1 : 0;
    }
}

void ApplyMaterialTint(WorldMaterial& m)
{
    // Tint 200 with average 128 gives 25600 >> 8 = 100. Two full values give 254, not 255.
    for (int ch = 0; ch < 4; ++ch)
        m.Shade[ch] = uint8_t((unsigned(m.Tint[ch]) * m.AvgColour[ch]) >> 8);
    // The flag is restored by hand because the product loses it: even 255 x 1 shifted by 8 is 0.
    if (m.AvgColour[3] == 1)
        m.Shade[3] |= 1;
}

// Can be called again for the same material, since DrawFlags and RenderMaterial are set anew each
// time.
void PrepareMaterial(WorldMaterial& m)
{
    m.DrawFlags = 0;
    const MaterialRenderTable& r = MaterialRender;
    // SkyMaterial is left out of this test because it is optional: without it, sky textures fall
    // back to the missing-texture material.
    const bool graphics =
        r.DefaultMaterial && r.DefaultColour && r.MissingMaterial && r.GetMaterial;
    if (!graphics) {
        m.RenderMaterial = nullptr;
    } else if (m.Texture[0] == 0) {
        m.RenderMaterial = r.DefaultMaterial();
        // The hook receives Tint as a writable array, which is one reason the tint step comes
        // last.
        r.DefaultColour(m.Tint);
    } else if (EqualNoCase(m.Texture, "s_sky") || EqualNoCase(m.Texture, "s_env")) {
        m.DrawFlags |= MAT_DRAW_SKY;
        const int environment = EqualNoCase(m.Texture, "s_env") ? 1 : 0;
        Material* sky = r.SkyMaterial ? r.SkyMaterial(environment) : nullptr;
        m.RenderMaterial = sky ? sky : r.MissingMaterial();
    } else {
        m.Texture[15] = 0;
        const size_t length = std::strlen(m.Texture);
        // The suffix needs at least one character before it, so a texture named just "ALPHA" is
        // not blended.
        if (length > 5) {
            if (EndsWithNoCase(m.Texture, length, "ALPHA") ||
                EndsWithNoCase(m.Texture, length, "ALP15") ||
                EndsWithNoCase(m.Texture, length, "ALP24"))
                m.DrawFlags |= MAT_DRAW_BLEND;
            if (EndsWithNoCase(m.Texture, length, "ATEST"))
                m.DrawFlags |= MAT_DRAW_ALPHA_TEST;
        }
        m.RenderMaterial = r.GetMaterial(m.Texture, m.Kind);
    }
    // Runs without graphics too, so Shade is valid even when RenderMaterial is null.
    ApplyMaterialTint(m);
}

void PrepareAllMaterials(MaterialTable& table)
{
    for (auto& m : table.Materials)
        PrepareMaterial(m);
}

// Copies the fields out, so the view does not point into the table. On a missing table or bad
// index it returns false and leaves out unchanged.
bool SectionMaterialFor(int index, SectionMaterialView& out)
{
    const MaterialTable* table = WorldMaterials;
    if (!table || index < 0 || index >= table->Count ||
        index >= static_cast<int>(table->Materials.size()))
        return false;
    const WorldMaterial& m = table->Materials[index];
    // The name field need not hold a terminator.
    std::memcpy(out.TextureName, m.Texture, sizeof m.Texture);
    out.TextureName[sizeof m.Texture] = 0;
    std::memcpy(out.Extra, m.Extra, sizeof out.Extra);
    out.Spare2 = m.Spare2;
    return true;
}
