/*
 * Checks how a locale name becomes a pair of numbers, primary language and sub-language, and where
 * that name comes from. The first test passes names straight to the conversion; the second sets
 * the environment variables and shows that an explicit override wins over them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/os/userlang.h"

TEST(LanguageOfLocale, PrimaryAndSubLanguage)
{
    // Serbian and Croatian share primary 0x1A, so only the second number tells them apart; the
    // @latin modifier moves sr_RS from 3 to 2.
    struct Case {
        const char* locale;
        int primary, sub;
    } cases[] = {
        {"de_DE.UTF-8", 0x07, 1},
        {"de_AT.UTF-8", 0x07, 3},
        {"en_US", 0x09, 1},
        {"en_GB.ISO-8859-1", 0x09, 2},
        {"es_ES.UTF-8", 0x0A, 3},
        {"es_MX", 0x0A, 2},
        {"es_AR", 0x0A, 11},
        {"es", 0x0A, 1},
        {"pt_BR", 0x16, 1},
        {"pt_PT", 0x16, 2},
        {"sr_RS@latin", 0x1A, 2},
        {"sr_RS", 0x1A, 3},
        {"hr_HR", 0x1A, 1},
        {"zh_TW.Big5", 0x04, 1},
        {"zh_CN.GB2312", 0x04, 2},
        {"ja_JP", 0x11, 1},
        {"gl_ES", 0x56, 1},
        {"C", 0, 0},
        {"POSIX", 0, 0},
        {"C.UTF-8", 0, 0},
        {"", 0, 0},
        {"xx_YY", 0, 0},
    };
    for (const Case& c : cases) {
        UserLanguage l = LanguageOfLocale(c.locale);
        EXPECT_EQ(l.primary, c.primary) << c.locale;
        EXPECT_EQ(l.sub, c.sub) << c.locale;
    }
    EXPECT_EQ(LanguageOfLocale(nullptr).primary, 0);
}

TEST(UserDefaultLanguage, EnvironmentOrderAndOverride)
{
    std::string saved[3];
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    bool had[3];
    for (int i = 0; i < 3; i++) {
        const char* v = std::getenv(names[i]);
        had[i] = v != nullptr;
        saved[i] = v ? v : "";
    }
    unsetenv("LC_ALL");
    setenv("LC_MESSAGES", "fr_CA.UTF-8", 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    // With LC_ALL unset, LC_MESSAGES beats LANG: fr_CA gives 0x0C and 3, not the 0x07 of de_DE.
    EXPECT_EQ(UserDefaultLanguage().primary, 0x0C);
    EXPECT_EQ(UserDefaultLanguage().sub, 3);
    setenv("LC_ALL", "it_IT", 1);
    EXPECT_EQ(UserDefaultLanguage().primary, 0x10);
    OverrideUserLanguage(0x09, 1);
    EXPECT_EQ(UserDefaultLanguage().primary, 0x09);
    // A primary of -1 lifts the override, so it_IT from LC_ALL shows again as 0x10.
    OverrideUserLanguage(-1, 0);
    EXPECT_EQ(UserDefaultLanguage().primary, 0x10);
    for (int i = 0; i < 3; i++) {
        if (had[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}
