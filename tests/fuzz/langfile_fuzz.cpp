// Feeds arbitrary bytes to the language-file reader as a language file, then checks that every
// message it leaves is a terminated text that fits its row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "ui/font.h"
#include "ui/language.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        // Ten code pages in use, the Japanese one without a font.
        const int numbers[] = {1252, 1250, 1254, 1257, 932, 1251, 1253, 950, 936, 949};
        FontTables.assign(10, FontTable{});
        for (int i = 0; i < 10; i++)
            FontTables[i].codePage = uint16_t(numbers[i]);
        FontTables[4].notAvailable = 1;
        return true;
    }();
    (void)ready;

    MessagesReset();
    LanguageLoadImage("Brazilian", data, size, 1);
    SelectTranslationCodepage();
    for (int i = 0; i < MESSAGE_COUNT; i++) {
        // A translated text is shorter than its row's maximum; an English one is too.
        if (std::strlen(MessageSlots[i]) >= MessageTable[i].maxLength)
            std::abort();
    }
    if (LangCodePage < 0 || LangCodePage >= FONT_CODE_PAGES)
        std::abort();
    for (int code = -1; code <= NUMBERED_CODES; code++)
        (void)std::strlen(MessageByCode(code));
    MessagesReset();
    ClearMessages();
    return 0;
}
