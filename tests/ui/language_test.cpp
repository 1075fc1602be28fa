// The language table: names usable as language file names, partner rows that pair up, and
// no user language claimed by two rows.
#include "ui/language.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <utility>

namespace {

std::string Lower(const char* s)
{
    std::string out;
    for (; *s; s++)
        out += char(std::tolower((unsigned char)*s));
    return out;
}

TEST(LanguageTable, NamesArePlainUniqueFileNames)
{
    std::set<std::string> seen;
    for (int i = 0; i < LANGUAGE_COUNT; i++) {
        const LanguageRow& row = LanguageTable[i];
        ASSERT_NE(row.name, nullptr) << i;
        ASSERT_NE(row.name[0], 0) << i;
        for (const char* c = row.name; *c; c++)
            EXPECT_TRUE(std::isalpha((unsigned char)*c) || *c == '_') << row.name;
        // English is the built-in text, never a row: a stored "English" means no translation.
        EXPECT_NE(Lower(row.name), "english");
        EXPECT_TRUE(seen.insert(Lower(row.name)).second) << row.name << " twice";
        EXPECT_NE(row.primary, 0) << row.name;
    }
}

TEST(LanguageTable, PartnersPairUpWithinOnePrimaryLanguage)
{
    for (int i = 0; i < LANGUAGE_COUNT; i++) {
        const LanguageRow& row = LanguageTable[i];
        if (row.partner == 0)
            continue;
        ASSERT_LT(row.partner, LANGUAGE_COUNT) << row.name;
        EXPECT_NE(row.partner, i) << row.name;
        const LanguageRow& partner = LanguageTable[row.partner];
        EXPECT_EQ(partner.partner, i) << row.name << " -> " << partner.name;
        EXPECT_EQ(partner.primary, row.primary) << row.name << " -> " << partner.name;
    }
}

TEST(LanguageTable, NoSubLanguageClaimedTwice)
{
    std::set<std::pair<int, int>> claimed;
    for (int i = 0; i < LANGUAGE_COUNT; i++) {
        const LanguageRow& row = LanguageTable[i];
        for (uint8_t sub : row.subs) {
            if (sub == 0)
                continue;
            EXPECT_TRUE(claimed.insert({row.primary, sub}).second)
                << row.name << " claims " << int(row.primary) << "/" << int(sub) << " again";
        }
    }
}

}  // namespace
