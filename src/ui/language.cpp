// The languages the program knows, in the order of the language list. Rows that share a
// primary language tell their users apart by sub-language, and a partner row lends its help
// files to a language that has none of its own.
#include "ui/language.h"

int LangCodePage = 0;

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
