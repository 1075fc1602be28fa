// Feeds arbitrary bytes to the font reader as the body of a font file (the target puts the
// magic and version in front, so that every run reaches the counts and records), then draws
// every glyph it accepted into a small soft surface with its curve bands, and selects tables
// by index, as the text drawing does.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/messages.h"
#include "render/softfill.h"
#include "render/view.h"
#include "ui/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> image(8 + size);
    std::memcpy(image.data(), kFontFileMagic, 6);
    image[6] = uint8_t(FONT_FILE_VERSION >> 8);
    image[7] = uint8_t(FONT_FILE_VERSION);
    if (size)
        std::memcpy(image.data() + 8, data, size);
    ClearMessages();
    if (LoadFontImage(image.data(), image.size())) {
        BeginSoftSurface(64);
        ViewTopRow = 0;
        ViewBottomRow = 64;
        for (const Glyph& g : Glyphs)
            if (!g.points.empty())
                RasterGlyph(g, -0.75f, -0.75f, 0.5f, 0.6f, 255);
        EndSoftSurface();
        for (int i = -1; i < 70; i += 7) {
            SelectFontSet(i);
            for (int b = 32; b < 256; b++) {
                const FontMapEntry& e = CurrentFontTable->Entry(uint8_t(b));
                if (e.flags & FONTMAP_LEAD_PAGE)
                    (void)DbPages.at(e.slot).entries[0].unit;
                else if (!(e.flags & FONTMAP_LEAD_NO_PAGE))
                    (void)Glyphs[e.slot].width;
            }
        }
    }
    FreeFont();
    return 0;
}
