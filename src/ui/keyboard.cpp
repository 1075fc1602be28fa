/*
 * Works out which font code page typed text is stored in and converts characters between Unicode
 * and those pages. CheckKeyboardLayout guesses the page from the layout's letter keys and the
 * input method; TypedCharacter corrects the guess when a character lies in another page. Both
 * change KeyboardCodePage through SetTypingPage and share the remembered letters and page, so a
 * later check keeps what the typing showed. The conversions search FontTables and DbPages, so
 * their answers depend on the font tables present. The UTF-8 functions stand apart and use no
 * state.
 */
#include "ui/keyboard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/messages.h"
#include "platform/os/codepage.h"
#include "platform/os/userlang.h"
#include "platform/window/window.h"
#include "ui/font.h"
#include "ui/language.h"

int KeyboardCodePage = 0;
int KeyboardImeLayout = 0;
char KeyboardLayoutName[KEYBOARD_LAYOUT_NAME_SIZE] = {};
int KeyboardLayoutNameTime = 0;

namespace {

static_assert(M_3h_cp_korea - M_3h_cp_latin == FONT_CODE_PAGES - 1,
              "the code-page names are ten rows in code-page order");

constexpr int kLatinCodePage = 1252;

// The characters of the layout's letter keys when the typing page was last taken from typed
// text: while they stay, a Latin layout keeps the page its typing showed.
int typedLetters[26] = {};
// -1 while no page learnt from typing is remembered; typedLetters counts only together with a page
// here.
int typedPage = -1;

// The smaller of the two counts, so that an index below it is valid in FontTables; 0 without a
// font.
int PagesInUse()
{
    return std::min<int>(FontCodePagesInUse(), int(FontTables.size()));
}

// The Windows code page number of a font code page; without a font, page 0 is Latin 1.
int PageNumber(int page)
{
    if (page >= 0 && page < PagesInUse())
        return FontTables[size_t(page)].codePage;
    return page == 0 && FontTables.empty() ? kLatinCodePage : 0;
}

// At least 1 without a font, so that the searches still try page 0 as Latin 1.
int PageCount()
{
    return FontTables.empty() ? 1 : PagesInUse();
}

bool IsDoubleBytePage(int page)
{
    for (int b = 128; b < 256; b++)
        if (CodePageLeadByte(page, uint8_t(b)))
            return true;
    return false;
}

// The double-byte page of a lead byte, null when it has none.
const DbPage* LeadPage(int page, uint8_t lead)
{
    if (!CodePageLeadByte(page, lead))
        return nullptr;
    const FontMapEntry& e = FontTables[size_t(page)].Entry(lead);
    // The slot is checked against DbPages because a lead byte can be flagged without a page to
    // look in.
    if (!(e.flags & FONTMAP_LEAD_PAGE) || e.slot >= DbPages.size())
        return nullptr;
    return &DbPages[e.slot];
}

// The index of the last font code page in use with that number, -1 when none.
int LastPageWithNumber(int number)
{
    // The search runs on after a match, so of several pages with one number the highest index
    // wins.
    int found = -1;
    for (int i = 0; i < PageCount(); i++)
        if (PageNumber(i) == number)
            found = i;
    return found;
}

// The double-byte code page number of the user's language, 0 for other languages.
int UserDoubleBytePage()
{
    const UserLanguage lang = UserDefaultLanguage();
    switch (lang.primary) {
    case 0x11: return 932;
    case 0x12: return 949;
    case 0x04: return lang.sub == 1 || lang.sub == 3 || lang.sub == 5 ? 950 : 936;
    default: return 0;
    }
}

const char* PageName(int page, int report)
{
    if (page < 0)
        return report ? Msg(M_3a_unkntype) : "?";
    return Msg(MessageId(M_3h_cp_latin + page));
}

// Keeps the typing page; a change is told once.
void SetTypingPage(int page, int report)
{
    // A page of -1 is stored as 0, yet the report below still gets the -1 and names the type as
    // unknown.
    const int index = page < 0 ? 0 : page;
    if (index == KeyboardCodePage)
        return;
    KeyboardCodePage = index;
    if (report) {
        AddMessageLabel(Msg(M_3a_heyb_hdr), PageName(page, 1), MSG_COLOUR_NORMAL);
    } else {
        char line[128];
        std::snprintf(line, sizeof line, "kb : %s", PageName(page, 0));
        LogText(line);
    }
}

// The page whose script the layout's letter keys type: the page holding most of the letters
// that are not ASCII (single-byte pages first); -1 for a layout of ASCII letters.
int PageOfLetters(const int letters[26])
{
    // bestCount carries over from the single-byte pass, so a double-byte page wins only with
    // strictly more letters: if a single-byte page holds 26 of them, a double-byte page that also
    // holds 26 does not replace it.
    int best = -1, bestCount = 0;
    for (int pass = 0; pass < 2; pass++)
        for (int page = 0; page < PageCount(); page++) {
            if (IsDoubleBytePage(page) != (pass == 1))
                continue;
            int count = 0;
            uint8_t ch = 0, trail = 0;
            // ASCII letters are left out because every page holds them and they would tell nothing
            // apart.
            for (int i = 0; i < 26; i++)
                if (letters[i] >= 128 && CodePageCharacter(letters[i], page, &ch, &trail))
                    count++;
            if (count > bestCount)
                best = page, bestCount = count;
        }
    return best;
}

}  // namespace

int CodePageLeadByte(int page, uint8_t byte)
{
    if (page < 0 || page >= PagesInUse() || byte < 32)
        return 0;
    const uint8_t flags = FontTables[size_t(page)].Entry(byte).flags;
    return (flags & (FONTMAP_LEAD_PAGE | FONTMAP_LEAD_NO_PAGE)) != 0 ? 1 : 0;
}

int CodePageCharacter(int codePoint, int page, uint8_t* ch, uint8_t* trail)
{
    *ch = *trail = 0;
    if (codePoint <= 0 || page < 0 || page >= PageCount())
        return 0;
    if (codePoint < 128) {
        *ch = uint8_t(codePoint);
        return 1;
    }
    int32_t bytes[256];
    CodePageByteUnicode(PageNumber(page), bytes);
    // A lead byte is skipped even if the table gives it a value: alone it is only half a
    // character.
    for (int b = 128; b < 256; b++)
        if (bytes[b] == codePoint && !CodePageLeadByte(page, uint8_t(b))) {
            *ch = uint8_t(b);
            return 1;
        }
    // Double-byte entries are compared as 16-bit units, so a larger code point cannot match.
    if (codePoint > 0xFFFF)
        return 0;
    for (int lead = 128; lead < 256; lead++) {
        const DbPage* db = LeadPage(page, uint8_t(lead));
        if (!db)
            continue;
        // Entry t belongs to trail byte t + 64, so the 192 entries cover trail bytes 64 to 255.
        for (int t = 0; t < 192; t++)
            if (uint16_t(db->entries[t].unit) == codePoint) {
                *ch = uint8_t(lead);
                *trail = uint8_t(t + 64);
                return 1;
            }
    }
    return 0;
}

int CodePageUnicode(int page, uint8_t ch, uint8_t trail)
{
    if (page < 0 || page >= PageCount() || ch == 0)
        return -1;
    if (trail) {
        const DbPage* db = LeadPage(page, ch);
        if (!db || trail < 64)
            return -1;
        const uint16_t unit = uint16_t(db->entries[trail - 64].unit);
        // A unit of 0 marks an entry without a character.
        return unit ? int(unit) : -1;
    }
    if (ch < 128)
        return ch;
    if (CodePageLeadByte(page, ch))
        return -1;
    int32_t bytes[256];
    CodePageByteUnicode(PageNumber(page), bytes);
    return bytes[ch];
}

int CodePageHolding(int codePoint, int preferred)
{
    uint8_t ch = 0, trail = 0;
    if (CodePageCharacter(codePoint, preferred, &ch, &trail))
        return preferred;
    for (int page = 0; page < PageCount(); page++)
        if (!IsDoubleBytePage(page) && CodePageCharacter(codePoint, page, &ch, &trail))
            return page;
    const int own = LastPageWithNumber(UserDoubleBytePage());
    if (own >= 0 && CodePageCharacter(codePoint, own, &ch, &trail))
        return own;
    for (int page = 0; page < PageCount(); page++)
        if (CodePageCharacter(codePoint, page, &ch, &trail))
            return page;
    return -1;
}

int TypedCharacter(int codePoint, uint8_t* ch, uint8_t* trail)
{
    // The current page is preferred, so text it can hold, ASCII included, never switches the page.
    const int page = CodePageHolding(codePoint, KeyboardCodePage);
    if (page < 0) {
        *ch = *trail = 0;
        return 0;
    }
    if (page != KeyboardCodePage) {
        // The letters are kept with the page, so that CheckKeyboardLayout can tell whether the
        // same layout is still active.
        KeyboardLayoutLetters(typedLetters);
        typedPage = page;
        SetTypingPage(page, 1);
    }
    return CodePageCharacter(codePoint, page, ch, trail);
}

void CheckKeyboardLayout(int report)
{
    int letters[26];
    KeyboardLayoutLetters(letters);
    const std::string inputMethod = InputMethodName();
    // The sources are tried from strongest to weakest: the letters, the input method, the page
    // learnt from typing, then Latin 1. Each later one is used only while page is still -1.
    int page = PageOfLetters(letters);
    if (page < 0 && !inputMethod.empty())
        page = LastPageWithNumber(UserDoubleBytePage());
    if (page < 0 && typedPage >= 0 && std::equal(letters, letters + 26, typedLetters))
        page = typedPage;
    if (page < 0)
        page = LastPageWithNumber(kLatinCodePage);
    // Another result ends the memory of the typed page, so returning to the earlier layout starts
    // again from its letters.
    if (page != typedPage)
        typedPage = -1;
    SetTypingPage(page, report);

    KeyboardLayoutNameTime = 0;
    KeyboardImeLayout = 0;
    KeyboardLayoutName[0] = 0;
    if (KeyboardCodePage != CODEPAGE_TRADITIONAL_CHINESE &&
        KeyboardCodePage != CODEPAGE_SIMPLIFIED_CHINESE)
        return;
    if (inputMethod.empty())
        return;
    KeyboardImeLayout = 1;
    std::string name = inputMethod;
    // Keeps what follows the first ") - ", which is four characters long: "Chinese (X) - Abc"
    // becomes "Abc". A name without it stays whole.
    const size_t dash = name.find(") - ");
    if (dash != std::string::npos)
        name = name.substr(dash + 4);
    std::snprintf(KeyboardLayoutName, sizeof KeyboardLayoutName, "%s", name.c_str());
    KeyboardLayoutNameTime = 3000;
}

int DecodeUtf8At(const char* s, int* codePoint)
{
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    *codePoint = 0;
    if (!u[0])
        return 0;
    // The tests run from special to general: bytes from 0xF8 up fall through to the 0xE0 case and
    // get length 3, which the next check turns into a malformed byte.
    const int length = u[0] < 0x80                   ? 1
                       : u[0] >= 0xF0 && u[0] < 0xF8 ? 4
                       : u[0] >= 0xE0                ? 3
                       : u[0] >= 0xC0                ? 2
                                                     : 0;
    *codePoint = 0xFFFD;
    // One byte is consumed even when malformed, so a caller stepping through the text always
    // advances.
    if (length == 0 || (length > 1 && u[0] >= 0xF8))
        return 1;
    // The mask strips the length bits of the first byte: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes.
    // E2 82 AC gives 2, then 0x82, then 0x20AC.
    int value = length == 1 ? u[0] : u[0] & (0x7F >> length);
    for (int i = 1; i < length; i++) {
        // The text's closing 0 fails this test too, so a sequence cut short is never read past its
        // end.
        if ((u[i] & 0xC0) != 0x80)
            return i;  // a malformed sequence: its bytes so far
        value = (value << 6) | (u[i] & 0x3F);
    }
    *codePoint = value;
    return length;
}

void AppendUtf8(std::string& out, int codePoint)
{
    // A value outside Unicode is written as the replacement character, the bytes EF BF BD.
    if (codePoint < 0 || codePoint > 0x10FFFF)
        codePoint = 0xFFFD;
    if (codePoint < 0x80) {
        out += char(codePoint);
    } else if (codePoint < 0x800) {
        out += char(0xC0 | (codePoint >> 6));
        out += char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += char(0xE0 | (codePoint >> 12));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    } else {
        out += char(0xF0 | (codePoint >> 18));
        out += char(0x80 | ((codePoint >> 12) & 0x3F));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    }
}
