/*
 * Turns a POSIX locale name into a pair of numbers, a primary language and a sub-language.
 * UserDefaultLanguage returns the override when one is set, and otherwise passes the first
 * non-empty locale variable to LanguageOfLocale. That function cuts the name into parts, finds the
 * language in one table and then lets a second table replace the default sub-language of 1.
 */
#include "platform/os/userlang.h"

#include "platform/os/ascii.h"

#include <cstdlib>
#include <cstring>

namespace {

struct LanguageCode {
    const char* code;  // ISO 639-1
    int primary;
};

const LanguageCode kLanguages[] = {
    {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07},
    {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"hu", 0x0E},
    {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"nn", 0x14},
    {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ru", 0x19}, {"hr", 0x1A}, {"sr", 0x1A},
    {"bs", 0x1A}, {"sk", 0x1B}, {"sv", 0x1D}, {"tr", 0x1F}, {"be", 0x23}, {"sl", 0x24},
    {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27}, {"gl", 0x56},
};

// Regions whose sub-language is not the home one (1). The modifier "latin" is part of the
// key for Serbian, whose script decides the sub-language.
struct RegionCode {
    const char* language;
    const char* region;  // "" for any region
    const char* modifier;
    int sub;
};

// The first matching row wins, so rows with a region or modifier must stand before the catch-all
// row of their language. "sr_RS@latin" stops at the "latin" row with 2, while "sr_RS" passes it
// and gets 3. "de_DE" matches no row and keeps 1.
const RegionCode kRegions[] = {
    {"en", "GB", "", 2},
    {"en", "AU", "", 3},
    {"en", "CA", "", 4},
    {"en", "NZ", "", 5},
    {"en", "IE", "", 6},
    {"de", "CH", "", 2},
    {"de", "AT", "", 3},
    {"de", "LU", "", 4},
    {"de", "LI", "", 5},
    {"fr", "BE", "", 2},
    {"fr", "CA", "", 3},
    {"fr", "CH", "", 4},
    {"fr", "LU", "", 5},
    {"it", "CH", "", 2},
    {"nl", "BE", "", 2},
    {"pt", "BR", "", 1},
    {"pt", "PT", "", 2},
    {"pt", "", "", 2},
    // Spanish: Spain counts as the modern sort (3); every American region is another
    // sub-language (Mexico 2, the rest from 4 on).
    {"es", "ES", "", 3},
    {"es", "MX", "", 2},
    {"es", "GT", "", 4},
    {"es", "CR", "", 5},
    {"es", "PA", "", 6},
    {"es", "DO", "", 7},
    {"es", "VE", "", 8},
    {"es", "CO", "", 9},
    {"es", "PE", "", 10},
    {"es", "AR", "", 11},
    {"es", "EC", "", 12},
    {"es", "CL", "", 13},
    {"es", "UY", "", 14},
    {"es", "PY", "", 15},
    {"es", "BO", "", 16},
    {"es", "SV", "", 17},
    {"es", "HN", "", 18},
    {"es", "NI", "", 19},
    {"es", "PR", "", 20},
    {"es", "US", "", 21},
    {"zh", "TW", "", 1},
    {"zh", "CN", "", 2},
    {"zh", "HK", "", 3},
    {"zh", "SG", "", 4},
    {"zh", "MO", "", 5},
    {"hr", "HR", "", 1},
    {"hr", "BA", "", 4},
    {"sr", "", "latin", 2},
    {"sr", "", "", 3},
    {"bs", "", "", 5},
    {"nn", "", "", 2},
    {"sv", "FI", "", 2},
};

bool overridden = false;
UserLanguage overrideValue;

}  // namespace

UserLanguage LanguageOfLocale(const char* locale)
{
    UserLanguage out;
    if (!locale)
        return out;
    // language[_REGION][.charset][@modifier]
    char language[8] = {}, region[8] = {}, modifier[16] = {};
    const char* p = locale;
    size_t n = 0;
    // The limit leaves the last byte zero, so the text stays terminated. A language longer than 7
    // characters stops mid-word, and its region is then not read.
    while (*p && *p != '_' && *p != '.' && *p != '@' && n < sizeof language - 1)
        language[n++] = *p++;
    if (*p == '_') {
        p++;
        n = 0;
        while (*p && *p != '.' && *p != '@' && n < sizeof region - 1)
            region[n++] = *p++;
    }
    // Skips the charset, and whatever was left of an overlong part, up to the modifier.
    while (*p && *p != '@')
        p++;
    if (*p == '@') {
        p++;
        n = 0;
        while (*p && n < sizeof modifier - 1)
            modifier[n++] = *p++;
    }
    for (const LanguageCode& l : kLanguages) {
        if (AsciiEqualNoCase(l.code, language)) {
            out.primary = l.primary;
            out.sub = 1;
            break;
        }
    }
    // Names such as "C" or "POSIX" have no row and end here.
    if (out.primary == 0)
        return out;
    for (const RegionCode& r : kRegions) {
        if (!AsciiEqualNoCase(r.language, language))
            continue;
        if (r.region[0] && !AsciiEqualNoCase(r.region, region))
            continue;
        // A row without a modifier accepts any modifier, so "de_AT@euro" still gives 3.
        if (!AsciiEqualNoCase(r.modifier, modifier) && r.modifier[0])
            continue;
        out.sub = r.sub;
        break;
    }
    return out;
}

UserLanguage UserDefaultLanguage()
{
    if (overridden)
        return overrideValue;
    // POSIX order of precedence. The first non-empty variable decides even when its language is
    // unknown: LC_ALL=C hides LANG=de_DE.
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : names) {
        const char* v = std::getenv(name);
        if (v && *v)
            return LanguageOfLocale(v);
    }
    return {};
}

void OverrideUserLanguage(int primary, int sub)
{
    // A negative primary turns the override off again; 0 still counts as an override.
    overridden = primary >= 0;
    overrideValue.primary = primary;
    overrideValue.sub = sub;
}
