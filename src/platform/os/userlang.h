// The user's language as the language tables of the program number it.
//
// The tables that pick a first language and the profile defaults identify a language by a
// primary language number and a sub-language (region) number, in the numbering long used
// by desktop systems (English 0x09, German 0x07, Spanish 0x0A...; sub-language 1 is the
// language's home region). Here they come from the POSIX locale of the user
// (LC_ALL, then LC_MESSAGES, then LANG).
#pragma once

struct UserLanguage {
    int primary = 0;  // 0 when the locale names no known language ("C", "POSIX", unset)
    int sub = 0;      // 0 when the primary is 0
};

// The user's default language.
UserLanguage UserDefaultLanguage();

// The language a locale name such as "de_AT.UTF-8" or "sr_RS@latin" stands for.
UserLanguage LanguageOfLocale(const char* locale);

// Makes UserDefaultLanguage answer the given language (tests); a primary below 0 goes back to
// the locale.
void OverrideUserLanguage(int primary, int sub);
