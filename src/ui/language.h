// The languages the program knows (language file names with the user language each stands
// for), and the translatable messages that a language file replaces.
#pragma once

#include <cstdint>

inline constexpr int LANGUAGE_COUNT = 33;

struct LanguageRow {
    const char* name;  // language file name
    uint16_t primary;  // primary language number (platform/os/userlang.h)
    uint8_t subs[4];   // sub-languages this row stands for; 0 unused
    uint8_t partner;   // row whose help files serve this language; 0 none
};

extern const LanguageRow LanguageTable[LANGUAGE_COUNT];

// The font code page (0..9) of the current language's texts.
extern int LangCodePage;

// Points every translatable message back at its English text and frees a loaded language.
void MessagesReset();
// Writes "data\language\English.txt" for translators.
void EnglishFileWrite();
// Loads the configured language over the English messages.
void LanguageLoad();
void FreeLanguageBuffer();
// Sets the code page of the loaded translation.
void SelectTranslationCodepage();

// The current text of numbered message code (0..57), in the current language; null for a code
// that carries no message.
const char* NumberedMessageText(int code);
// The current text of a translation key (e.g. "3h_s_coln_s"); null for an unknown key.
const char* TranslatedText(const char* key);
