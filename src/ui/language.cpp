// The languages the program knows, the translation table and the language files.
//
// A language file is read whole into one buffer that the translated message variables point
// into; its lines are cut in place (each line end, each key's end becomes a 0). The buffer
// lives until the next reset or load, and no variable outlives it: freeing it hands every
// variable that pointed into it its English text first.
#include "ui/language.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/messages.h"
#include "core/strings.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "ui/font.h"
#include "ui/messagetexts.h"

static_assert(MESSAGE_COUNT == 1627, "the translation table has 1627 rows");

// The languages the program knows, in the order of the language list. Rows that share a
// primary language tell their users apart by sub-language, and a partner row lends its help
// files to a language that has none of its own.
const LanguageRow LanguageTable[LANGUAGE_COUNT] = {
    {"Deutsch", 0x07, {}, 0},
    {"Portuguese", 0x16, {2}, 19},
    {"French", 0x0C, {}, 0},
    {"Suomi", 0x0B, {}, 0},
    {"Norsk", 0x14, {}, 0},
    {"Nederlands", 0x13, {}, 0},
    {"Catalan", 0x03, {}, 0},
    {"Turkish", 0x1F, {}, 0},
    {"Castellano", 0x0A, {}, 32},
    {"Italiano", 0x10, {}, 0},
    {"Dansk", 0x06, {}, 0},
    {"Czech", 0x05, {}, 0},
    {"Russian", 0x19, {}, 0},
    {"Estonian", 0x25, {}, 0},
    {"Serbian", 0x1A, {2, 3, 6, 7}, 17},
    {"Greek", 0x08, {}, 0},
    {"Polski", 0x15, {}, 0},
    {"Croatian", 0x1A, {1, 4}, 14},
    {"Hungarian", 0x0E, {}, 0},
    {"Brazilian", 0x16, {1}, 1},
    {"Swedish", 0x1D, {}, 0},
    {"Slovak", 0x1B, {}, 0},
    {"Galego", 0x56, {}, 0},
    {"Slovenski", 0x24, {}, 0},
    {"Belarussian", 0x23, {}, 0},
    {"Latvian", 0x26, {}, 0},
    {"Lithuanian", 0x27, {}, 0},
    {"Traditional_Chinese", 0x04, {1, 3, 5}, 0},
    {"Simplified_Chinese", 0x04, {2, 4}, 0},
    {"Japanese", 0x11, {}, 0},
    {"Korean", 0x12, {}, 0},
    {"Bulgarian", 0x02, {}, 0},
    {"Latino", 0x0A, {}, 8},
};

// ---- the translation table ----

// The numbered rows keep their maximum of 64. Constant, so that the checks below run when the
// table is compiled.
constexpr MessageRow MessageTable[MESSAGE_COUNT] = {
#define MSG_ROW(key, max, display, english) {#key, max, display, 0, 0, english},
#define MSG_CODE(key, code, english) {#key, 64, 0, 1, code, english},
#include "ui/msgtable.inc"
#undef MSG_ROW
#undef MSG_CODE
};

namespace {

constexpr size_t ConstLength(const char* s)
{
    size_t n = 0;
    while (s[n])
        n++;
    return n;
}

// What the loader and the writer rely on, checked when the table is compiled: keys of 11
// letters, digits and underscores; English texts that fit their rows; codes in range; the
// numbered rows last.
constexpr bool TableIsSound()
{
    bool numberedSeen = false;
    for (const MessageRow& row : MessageTable) {
        if (ConstLength(row.key) != MESSAGE_KEY_LENGTH)
            return false;
        for (size_t i = 0; i < MESSAGE_KEY_LENGTH; i++) {
            char c = row.key[i];
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
                return false;
        }
        if (row.maxLength == 0 || ConstLength(row.english) >= row.maxLength)
            return false;
        if (row.numbered) {
            if (row.code >= NUMBERED_CODES)
                return false;
            numberedSeen = true;
        } else if (numberedSeen || row.code != 0) {
            return false;
        }
    }
    return true;
}
static_assert(TableIsSound(), "a key, an English text or a code of the table is malformed");

}  // namespace

const char* MessageSlots[MESSAGE_COUNT] = {
#define MSG_ROW(key, max, display, english) english,
#define MSG_CODE(key, code, english) english,
#include "ui/msgtable.inc"
#undef MSG_ROW
#undef MSG_CODE
};

char LanguageName[32] = {};
char HelpPartnerLanguage[32] = {};
int LangCodePage = 0;
int NounAdjectiveOrder = 0;

namespace {

// A language file larger than this is refused: the whole table written out is about 60 KB.
constexpr uint64_t kLanguageFileMax = 1u << 20;
// Only this many characters of a line count; the rest of the line is dropped.
constexpr size_t kLineMax = 127;
constexpr int kNoRow = -1;

using RowOrder = std::array<int16_t, MESSAGE_COUNT>;

// Row indices sorted by key (stable: of equal keys the first row comes first), for the
// lookups of the loader and the duplicate check of the writer.
const RowOrder& RowsByKey()
{
    static const RowOrder order = [] {
        RowOrder o;
        for (int i = 0; i < MESSAGE_COUNT; i++)
            o[i] = int16_t(i);
        std::stable_sort(o.begin(), o.end(), [](int16_t a, int16_t b) {
            return std::strcmp(MessageTable[a].key, MessageTable[b].key) < 0;
        });
        return o;
    }();
    return order;
}

// The row of each numbered code, kNoRow for the codes that carry no message.
const std::array<int16_t, NUMBERED_CODES>& RowByCode()
{
    static const std::array<int16_t, NUMBERED_CODES> rows = [] {
        std::array<int16_t, NUMBERED_CODES> r;
        r.fill(kNoRow);
        for (int i = 0; i < MESSAGE_COUNT; i++)
            if (MessageTable[i].numbered && r[MessageTable[i].code] == kNoRow)
                r[MessageTable[i].code] = int16_t(i);
        return r;
    }();
    return rows;
}

// The loaded language file, with one 0 after its last byte.
std::unique_ptr<char[]> languageBuffer;
size_t languageBufferSize = 0;

bool PointsIntoBuffer(const char* text)
{
    if (!languageBuffer || !text)
        return false;
    // Compared as addresses: a pointer into another object is never inside the range.
    auto p = reinterpret_cast<uintptr_t>(text);
    auto begin = reinterpret_cast<uintptr_t>(languageBuffer.get());
    return p >= begin && p <= begin + languageBufferSize;
}

// A language name becomes part of a path: a plain file name that fits LanguageName.
bool LanguageNameUsable(const char* name)
{
    return IsPlainFileName(name) && std::strlen(name) < sizeof LanguageName;
}

void LanguagePath(char* path, size_t size, const char* name)
{
    std::snprintf(path, size, "data\\language\\%s.txt", name);
}

// The index of the last font code page in use with that code page number, -1 when none.
int LastCodePageWithNumber(int number)
{
    int found = -1;
    int inUse = std::min<int>(FontCodePagesInUse(), int(FontTables.size()));
    for (int i = 0; i < inUse; i++)
        if (FontTables[i].codePage == number)
            found = i;
    return found;
}

// Whether any font code page in use with that number is marked not available.
bool CodePageUnavailable(int number)
{
    int inUse = std::min<int>(FontCodePagesInUse(), int(FontTables.size()));
    for (int i = 0; i < inUse; i++)
        if (FontTables[i].codePage == number && FontTables[i].notAvailable)
            return true;
    return false;
}

// Walks the lines of a buffer of size bytes followed by a 0 and cuts each in place: a line
// ends at CR, LF or 0; runs of them between lines are skipped; only the first 127
// characters count. For each line of more than 11 characters calls take(line, length) with
// the line's end already a 0. Returns early when take returns false.
template <typename Take>
void ForEachLine(char* buffer, size_t size, Take take)
{
    size_t i = 0;
    while (i < size) {
        while (i < size && (buffer[i] == '\r' || buffer[i] == '\n' || buffer[i] == 0))
            i++;
        if (i >= size)
            break;
        size_t start = i;
        while (i < size && buffer[i] != '\r' && buffer[i] != '\n' && buffer[i] != 0)
            i++;
        size_t length = std::min(i - start, kLineMax);
        buffer[start + length] = 0;
        if (i < size)
            i++;  // past the line end (already a 0 when the line was not cut)
        if (length > MESSAGE_KEY_LENGTH && !take(buffer + start, length))
            return;
    }
}

// The printf conversions of a text, one letter per argument it takes (i int, l long, f double,
// s string, p pointer), "%%" taking none. False for a conversion the program never uses or
// cannot pass safely (%n, positional arguments, an unknown letter, a lone % at the end).
bool FormatSignature(const char* text, char* out, size_t outSize)
{
    size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 >= outSize)
            return false;
        out[n++] = c;
        return true;
    };
    for (const char* p = text; *p; p++) {
        if (*p != '%')
            continue;
        p++;
        if (*p == '%')
            continue;
        while (*p && std::strchr("-+ #0", *p))
            p++;
        if (*p == '*') {
            if (!put('i'))
                return false;
            p++;
        }
        while (*p >= '0' && *p <= '9')
            p++;
        if (*p == '$')
            return false;
        if (*p == '.') {
            p++;
            if (*p == '*') {
                if (!put('i'))
                    return false;
                p++;
            }
            while (*p >= '0' && *p <= '9')
                p++;
        }
        bool isLong = false;
        while (*p && std::strchr("hlLqjzt", *p)) {
            isLong = isLong || *p != 'h';
            p++;
        }
        char kind = 0;
        if (*p && std::strchr("diouxXc", *p))
            kind = isLong && *p != 'c' ? 'l' : 'i';
        else if (*p && std::strchr("feEgGaA", *p))
            kind = 'f';
        else if (*p == 's')
            kind = 's';
        else if (*p == 'p')
            kind = 'p';
        if (!kind || !put(kind))
            return false;
    }
    out[n] = 0;
    return true;
}

// Whether a translation may stand for the English text: many texts are printf formats, so a
// translation takes the same arguments in the same order, or it is refused (a language file
// is outside input, and a wrong conversion would read arguments that are not there).
bool SameConversions(const char* english, const char* translation)
{
    char a[32], b[32];
    return FormatSignature(english, a, sizeof a) && FormatSignature(translation, b, sizeof b) &&
           std::strcmp(a, b) == 0;
}

// Reads the lines of the buffer into the message variables (the loader's steps 5 to 9).
void TranslateFromBuffer(char* buffer, size_t size)
{
    ForEachLine(buffer, size, [](char* line, size_t length) {
        char key[MESSAGE_KEY_LENGTH + 1];
        std::memcpy(key, line, MESSAGE_KEY_LENGTH);
        key[MESSAGE_KEY_LENGTH] = 0;
        line[MESSAGE_KEY_LENGTH] = 0;  // the 12th character ends the key, whatever it was
        int row = MessageRowByKey(key);
        if (row == kNoRow)
            return true;
        const MessageRow& r = MessageTable[row];
        char* text = line + MESSAGE_KEY_LENGTH + 1;
        size_t textLength = length - (MESSAGE_KEY_LENGTH + 1);
        // The English file drops a leading blank; the translation gets it back.
        if (r.english[0] == ' ' && text[0] != ' ') {
            line[MESSAGE_KEY_LENGTH] = ' ';
            text = line + MESSAGE_KEY_LENGTH;
            textLength++;
        }
        if (textLength < r.maxLength) {
            if (SameConversions(r.english, text)) {
                MessageSlots[row] = text;
            } else {
                char notice[64];
                std::snprintf(notice, sizeof notice, "Wrong format : %s", key);
                AddMessage(notice, MSG_COLOUR_NOTICE);
            }
        } else {
            char notice[64];
            std::snprintf(notice, sizeof notice, "Too long : %s (by %d)", key,
                          int(textLength) - int(r.maxLength) + 1);
            AddMessage(notice, MSG_COLOUR_NOTICE);
        }
        return true;
    });
}

void SetHelpPartner(const char* name)
{
    HelpPartnerLanguage[0] = 0;
    for (const LanguageRow& row : LanguageTable)
        if (row.partner != 0 && EqualNoCase(row.name, name))
            std::snprintf(HelpPartnerLanguage, sizeof HelpPartnerLanguage, "%s",
                          LanguageTable[row.partner].name);
}

// The load from the bytes of the file on (the loader's steps 3 to 10). name may be
// LanguageName itself.
int LoadFromBytes(const char* name, const char* data, size_t size, int report)
{
    SetHelpPartner(name);
    languageBuffer.reset(new char[size + 1]);
    languageBufferSize = size;
    if (size > 0)
        std::memcpy(languageBuffer.get(), data, size);
    languageBuffer[size] = 0;
    TranslateFromBuffer(languageBuffer.get(), size);

    int codePage = ParseInt(Msg(M_tx_codepage));
    if (CodePageUnavailable(codePage)) {
        if (report)
            AddMessagePair(name, "is not available on your computer", MSG_COLOUR_NORMAL);
        MessagesReset();
        LanguageName[0] = 0;
        return 0;
    }
    return 1;
}

}  // namespace

bool TranslationFormatFits(const char* english, const char* translation)
{
    return english && translation && SameConversions(english, translation);
}

int MessageRowByKey(const char* key)
{
    if (!key)
        return kNoRow;
    const RowOrder& order = RowsByKey();
    auto it = std::lower_bound(order.begin(), order.end(), key, [](int16_t row, const char* k) {
        return std::strcmp(MessageTable[row].key, k) < 0;
    });
    if (it == order.end() || std::strcmp(MessageTable[*it].key, key) != 0)
        return kNoRow;
    return *it;
}

const char* MessageByCode(int code)
{
    if (code < 0 || code >= NUMBERED_CODES || RowByCode()[code] == kNoRow)
        return "";
    return MessageSlots[RowByCode()[code]];
}

const char* MessageByCodeEnglish(int code)
{
    if (code < 0 || code >= NUMBERED_CODES || RowByCode()[code] == kNoRow)
        return "";
    return MessageTable[RowByCode()[code]].english;
}

const char* FindTranslation(const char* text, int* found)
{
    if (!text)
        return text;
    for (int code = 0; code < NUMBERED_CODES; code++) {
        int row = RowByCode()[code];
        if (row != kNoRow && std::strcmp(text, MessageTable[row].english) == 0) {
            if (found)
                *found = 1;
            return MessageSlots[row];
        }
    }
    return text;
}

const char* TranslateText(const char* text)
{
    return FindTranslation(text, nullptr);
}

void FreeLanguageBuffer()
{
    if (!languageBuffer)
        return;
    for (int i = 0; i < MESSAGE_COUNT; i++)
        if (PointsIntoBuffer(MessageSlots[i]))
            MessageSlots[i] = MessageTable[i].english;
    languageBuffer.reset();
    languageBufferSize = 0;
}

void MessagesReset()
{
    FreeLanguageBuffer();
    for (int i = 0; i < MESSAGE_COUNT; i++)
        MessageSlots[i] = MessageTable[i].english;
}

int LanguageLoad(const char* name, int report)
{
    FreeLanguageBuffer();
    if (!name)
        name = "";
    if (EqualNoCase(name, "English"))
        return 1;
    char path[96];
    std::string data;
    // A name that is not a plain file name is never opened: it counts as not found.
    bool usable = LanguageNameUsable(name);
    LanguagePath(path, sizeof path, usable ? name : "?");
    if (!usable || !ReadFileBounded(path, kLanguageFileMax, &data)) {
        if (report)
            LoadFailMessage(usable ? path : name);
        LanguageName[0] = 0;
        return 0;
    }
    return LoadFromBytes(name, data.data(), data.size(), report);
}

int LanguageLoadImage(const char* name, const uint8_t* data, size_t size, int report)
{
    FreeLanguageBuffer();
    if (!name)
        name = "";
    if (EqualNoCase(name, "English"))
        return 1;
    if (size > kLanguageFileMax || (!data && size > 0)) {
        if (report)
            LoadFailMessage(name);
        LanguageName[0] = 0;
        return 0;
    }
    return LoadFromBytes(name, reinterpret_cast<const char*>(data), size, report);
}

void LanguageSelect(const char* name)
{
    MessagesReset();
    if (!name || EqualNoCase(name, "English")) {
        LanguageName[0] = 0;
        return;
    }
    // A name too long for LanguageName is refused by the load, never shortened into another.
    if (std::strlen(name) >= sizeof LanguageName) {
        LanguageLoad(name, 1);
        return;
    }
    // name may be LanguageName itself, which a failed load clears.
    char chosen[sizeof LanguageName];
    std::snprintf(chosen, sizeof chosen, "%s", name);
    if (LanguageLoad(chosen, 1))
        std::memcpy(LanguageName, chosen, sizeof LanguageName);
}

void SelectTranslationCodepage()
{
    int found = LastCodePageWithNumber(ParseInt(Msg(M_tx_codepage)));
    if (found < 0) {
        found = 0;
        AddMessage("Warning : translation uses an unknown codepage", MSG_COLOUR_ERROR);
    }
    LangCodePage = found;
    SelectFontSet(LangCodePage);
    NounAdjectiveOrder = EqualNoCase(Msg(M_tx_noun_adj), "na") ? 1 : 0;
}

int DuplicateMessageKeys()
{
    const RowOrder& order = RowsByKey();
    int count = 0;
    for (int i = 1; i < MESSAGE_COUNT; i++)
        if (std::strcmp(MessageTable[order[i - 1]].key, MessageTable[order[i]].key) == 0)
            count++;
    return count;
}

void EnglishFileWrite()
{
    const RowOrder& order = RowsByKey();
    // Each pair of equal keys is told once (rows of one key are neighbours in key order).
    for (int i = 0; i + 1 < MESSAGE_COUNT; i++)
        for (int j = i + 1; j < MESSAGE_COUNT; j++) {
            if (std::strcmp(MessageTable[order[i]].key, MessageTable[order[j]].key) != 0)
                break;
            AddMessagePair("Duplicate :", MessageTable[order[i]].key, MSG_COLOUR_NOTICE);
        }

    std::string text = "English.txt - Generated by Zynorace\n\n";
    text.reserve(64 * 1024);
    for (const MessageRow& row : MessageTable) {
        text += row.key;
        text += ' ';
        text += row.english[0] == ' ' ? row.english + 1 : row.english;
        text += '\n';
    }
    const char* path = "data\\language\\English.txt";
    if (!WriteFileAtomic(ResolvePath(path).c_str(), text.data(), text.size()))
        AddMessage("Could not create English file", MSG_COLOUR_ERROR);
}

void LanguageDisplayName(const char* fileName, char* out, size_t outSize)
{
    if (!fileName || !out || outSize == 0 || EqualNoCase(fileName, "English"))
        return;
    char path[96];
    std::string data;
    bool usable = LanguageNameUsable(fileName);
    LanguagePath(path, sizeof path, usable ? fileName : "?");
    if (!usable || !ReadFileBounded(path, kLanguageFileMax, &data)) {
        LoadFailMessage(usable ? path : fileName);
        return;
    }
    // The lines are cut in a copy of the file that ends with this call.
    data.push_back(0);
    char name[kLineMax + 1] = {};
    int codePage = 0;
    ForEachLine(data.data(), data.size() - 1, [&](char* line, size_t) {
        line[MESSAGE_KEY_LENGTH] = 0;
        const char* text = line + MESSAGE_KEY_LENGTH + 1;
        if (std::strcmp(line, "tx_codepage") == 0)
            codePage = ParseInt(text);
        else if (std::strcmp(line, "tx_langname") == 0)
            std::snprintf(name, sizeof name, "%s", text);
        if (!name[0] || codePage == 0)
            return true;
        int index = LastCodePageWithNumber(codePage);
        if (index >= 0 && FontTables[index].notAvailable)
            std::snprintf(out, outSize, "%s", fileName);
        else if (index >= 1 && index <= 9)
            std::snprintf(out, outSize, "^%c%s", kCodePageLetters[index], name);
        else
            std::snprintf(out, outSize, "%s", name);
        return false;
    });
}
