// The languages the program knows (language file names with the user language each stands
// for), the translation table of every message the user reads, and the language files that
// replace the English texts.
//
// Code reads a message through its variable: Msg(M_3a_exitprog). A language file
// (data\language\<name>.txt) is a list of lines "key text"; each line whose key is a row's
// key and whose text fits the row points that row's variable at the text. Resetting points
// every variable back at English. Fifty numbered messages travel between peers as codes
// 0..57 (MessageByCode), so that each side shows them in its own language.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int LANGUAGE_COUNT = 33;

struct LanguageRow {
    const char* name;  // language file name
    uint16_t primary;  // primary language number (platform/os/userlang.h)
    uint8_t subs[4];   // sub-languages this row stands for; 0 unused
    uint8_t partner;   // row whose help files serve this language; 0 none
};

extern const LanguageRow LanguageTable[LANGUAGE_COUNT];

// ---- the translation table ----

enum MessageId : int {
#define MSG_ROW(key, max, display, english) M_##key,
#define MSG_CODE(key, code, english) M_##key,
#include "ui/msgtable.inc"
#undef MSG_ROW
#undef MSG_CODE
    MESSAGE_COUNT
};

inline constexpr int MESSAGE_KEY_LENGTH = 11;
inline constexpr int NUMBERED_CODES = 58;  // codes 0..57; eight of them carry no message

struct MessageRow {
    const char* key;        // 11 characters
    uint8_t maxLength;      // a translation is shorter than this
    uint8_t displayLength;  // shorter length hint of a few labels; 0 on most rows
    uint8_t numbered;       // 1 on the rows sent between peers by code
    uint8_t code;           // the numbered code, 0 elsewhere
    const char* english;
};

extern const MessageRow MessageTable[MESSAGE_COUNT];
// The message variables, one per row: the current text of each message. They hold the
// English texts from the start, before any reset.
extern const char* MessageSlots[MESSAGE_COUNT];

inline const char* Msg(MessageId id)
{
    return MessageSlots[id];
}

// The row of a key (exact, case included); -1 when no row has it.
int MessageRowByKey(const char* key);

// Whether a translation takes the same printf arguments as the English text, in the same
// order ("%%" takes none). A language file's text that does not is refused, as many messages
// are formats; so is any text with a conversion the program never passes (%n, "%1$s").
bool TranslationFormatFits(const char* english, const char* translation);

// The current text of numbered message code; "" for a code outside 0..57 or one that carries
// no message (codes arrive from peers).
const char* MessageByCode(int code);
// The English text of numbered message code; "" as MessageByCode.
const char* MessageByCodeEnglish(int code);
// When text is exactly (case included) the English text of a numbered message, sets *found
// to 1 and returns that message's current text; else returns text and leaves *found alone.
// For texts from outside that may be English numbered messages (command replies, host texts).
const char* FindTranslation(const char* text, int* found);
const char* TranslateText(const char* text);

// ---- the current language ----

// The current language's file name (empty for English); saved in cfg.txt as "Language ".
extern char LanguageName[32];
// The partner language whose help files serve when the current language has none; empty
// when there is none.
extern char HelpPartnerLanguage[32];
// The font code page (0..9) of the current language's texts.
extern int LangCodePage;
// 1 when the language puts the noun before the adjective (tx_noun_adj "na"), else 0.
extern int NounAdjectiveOrder;

// Frees a loaded language and points every message variable back at its English text.
void MessagesReset();
// Frees the loaded language file; any variable that pointed into it gets its English text
// back first, so that no message ever points at freed memory.
void FreeLanguageBuffer();

// Loads data\language\<name>.txt over the English texts. 1 when the language is in force
// (also for "English" in any case, which loads nothing); 0 when the name is not a plain file
// name, the file cannot be read, or its code page has no usable font (then everything is
// English again). LanguageName is cleared on failure. With report set, the failures are told
// in the message list; texts too long for their rows, and texts whose printf conversions
// differ from the English (TranslationFormatFits), are told always and keep the English.
// Callers reset first.
int LanguageLoad(const char* name, int report);
// LanguageLoad over a language file image in memory (tests and the fuzz target); name picks
// the help partner and names the language in messages.
int LanguageLoadImage(const char* name, const uint8_t* data, size_t size, int report);
// MessagesReset, then English (any case) clears LanguageName; any other name is loaded with
// report and, when that succeeds, becomes LanguageName.
void LanguageSelect(const char* name);
// Sets LangCodePage from tx_codepage (0, with a warning, when no font code page has that
// number), selects that code page, and sets NounAdjectiveOrder.
void SelectTranslationCodepage();

// Writes data\language\English.txt from the table, the template translators fill. Keys that
// appear twice in the table are told in the message list.
void EnglishFileWrite();
// Keys that appear more than once in the table (0 in a sound table).
int DuplicateMessageKeys();

// The text a language list shows for language file fileName: the language's own name from
// its tx_langname line, led by the in-text code of its code page when that is not Latin 1;
// the file name itself when its code page has no usable font. out (outSize bytes) is left
// unchanged for "English", a file that cannot be read, or one that does not give both its
// name and code page.
void LanguageDisplayName(const char* fileName, char* out, size_t outSize);
