/*
 * Checks how cfg.txt is read into and written from the program's global settings. Most tests write
 * a small file through the fixture, let ReadConfig parse it and apply its follow-up rules, then
 * look at the globals that ConfigKeys points to. Writing is checked against a golden file, by a
 * round trip, and with writes cut off half-way. Passwords take a separate path: WriteConfig puts
 * them in the secret store and leaves their lines in cfg.txt empty. Since the settings are global,
 * a test sets up what it depends on before it reads or writes.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/config.h"
#include "common/testfiles.h"
#include "core/cartable.h"
#include "core/log.h"
#include "core/tracktable.h"
#include "extif/zorud.h"
#include "physics/settings.h"
#include "platform/os/secret.h"
#include "platform/os/userlang.h"
#include "ui/charcache.h"

namespace {

// Pins what a read takes from outside cfg.txt: the user's language, the desktop size and the
// secret store. TearDown does not put the desktop size back, but the next SetUp sets it again.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ReadWith and Substituted both use VersionText, so it is filled before a test body runs.
        VersionTextInit();
        // Primary language 0x09 is English, which gives an empty LanguageName, so a test that does
        // not care about language sees none detected.
        OverrideUserLanguage(0x09, 1);
        // Passwords go to a file of the work folder, where a test can look at its permissions.
        SecretStoreUseFile(CONFIG_SECRET_FILE_NAME);
        DesktopWidth = 1920;
        DesktopHeight = 1200;
        // A value left over from SpeedupOverrideWritesTheUsersValue would be written in place of
        // MpSpeedupOpt.
        ZoRudSavedSpeedupOpt = -1;
    }
    void TearDown() override
    {
        OverrideUserLanguage(-1, 0);
        SecretStoreReset();
        ZoRudSavedSpeedupOpt = -1;
    }
    // cfg.txt holding the current version line and the given lines, then ReadConfig.
    void ReadWith(const std::string& lines, bool withVersion = true)
    {
        // A file without the current version line sets off the migration rules, so only the test
        // of those rules passes false and brings its own line.
        std::string text = withVersion ? "Version " + std::string(VersionText) + "\n" : "";
        WriteWholeFile(CONFIG_FILE_NAME, text + lines);
        ReadConfig();
    }
    // As a member it is built before SetUp and destroyed after TearDown, so it covers both.
    ScopedWorkDir dir;
};

// The text must include the key's closing blank, as the table has it. An unknown key is reported
// but does not stop the test: ASSERT cannot be used in a function that returns a value, so entry 0
// stands in and the index never goes negative.
const ConfigKey& Key(const char* text)
{
    int i = ConfigKeyIndex(text);
    EXPECT_GE(i, 0) << "no key " << text;
    return ConfigKeys[i < 0 ? 0 : i];
}

// The kinds stored as one number. NumberOf may be called only for these, since it reads other
// kinds as an int.
bool IsNumeric(const ConfigKey& k)
{
    return k.kind == CK_INT || k.kind == CK_MASKED || k.kind == CK_PLAIN || k.kind == CK_BYTE ||
           k.kind == CK_FLOAT;
}

// Reads through the type the kind is stored as; a byte field read as an int would take in its
// neighbours. A double holds each of the three types exactly, so callers can compare with
// EXPECT_EQ.
double NumberOf(const ConfigKey& k)
{
    switch (k.kind) {
    case CK_BYTE: return *static_cast<const uint8_t*>(k.value);
    case CK_FLOAT: return *static_cast<const float*>(k.value);
    default: return *static_cast<const int*>(k.value);
    }
}

// The default of every numeric key, taken before a file is read.
std::vector<double> NumericDefaults()
{
    ConfigDefaults();
    // Kept in step with ConfigKeys: a key that is not numeric gets a 0, so index i means the same
    // key in both.
    std::vector<double> out;
    for (const ConfigKey& k : ConfigKeys)
        out.push_back(IsNumeric(k) ? NumberOf(k) : 0);
    return out;
}

// A whole text field: the text and zeros after it, as the reader leaves a field.
template <size_t N>
void Fill(char (&field)[N], const char* text)
{
    // The bytes after the text count too, because the round-trip test compares Cfg byte by byte.
    // At most N - 1 characters are copied, so the last byte stays zero.
    std::memset(field, 0, N);
    std::memcpy(field, text, strnlen(text, N - 1));
}

// Puts in the golden text the values that change with the build or the track table. Only the first
// occurrence of each marker is replaced, and a missing marker changes nothing.
std::string Substituted(std::string golden)
{
    auto replace = [&](const std::string& from, const std::string& to) {
        size_t at = golden.find(from);
        if (at != std::string::npos)
            golden.replace(at, from.size(), to);
    };
    replace("@VERSION@", VersionText);
    replace("@TRACK@", TrackTable[0].name);
    return golden;
}

// Names come in no fixed order. A folder that cannot be opened gives an empty list, the same as an
// empty folder.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}

}  // namespace

TEST(ConfigKeys, TableIsWellFormed)
{
    std::set<std::string> seen;
    for (int i = 0; i < CONFIG_KEY_COUNT; i++) {
        const ConfigKey& k = ConfigKeys[i];
        std::string t = k.text;
        // Has to stop the test when it fails, because the check of the last but one character
        // below needs two characters.
        ASSERT_GE(t.size(), 2u);
        EXPECT_EQ(t.back(), ' ') << t;
        EXPECT_NE(t[t.size() - 2], ' ') << "key ends in two blanks: " << t;
        EXPECT_TRUE(seen.insert(t).second) << "duplicate key " << t;
        EXPECT_NE(k.value, nullptr) << t;
        // A key that ends another key must come after it, or the shorter one would win.
        for (int j = i + 1; j < CONFIG_KEY_COUNT; j++) {
            std::string later = ConfigKeys[j].text;
            // The size test comes first so that the unsigned subtraction cannot wrap. For example,
            // a key "Name " placed before "Server Name " would fail here, as it would match inside
            // the longer key's line.
            EXPECT_FALSE(later.size() > t.size() &&
                         later.compare(later.size() - t.size(), t.size(), t) == 0)
                << "\"" << t << "\" stands before \"" << later << "\"";
        }
    }
    EXPECT_EQ(seen.size(), size_t(CONFIG_KEY_COUNT));
}

TEST_F(ConfigTest, WriteOfDefaultsMatchesGoldenWithoutPasswords)
{
    ConfigDefaults();
    // All three passwords contain "Secret", so a single search of the written file finds a leak of
    // any of them.
    std::strcpy(Cfg.serverPass, "srvSecret");
    std::strcpy(Cfg.gamePass, "gameSecret");
    std::strcpy(Cfg.gameAdmin, "adminSecret");
    ASSERT_TRUE(WriteConfig());
    std::string written = ReadWholeFile(CONFIG_FILE_NAME);
    EXPECT_EQ(written, Substituted(ReadGolden("app", "cfg_defaults.txt")));
    // One line for each key, with passwords still present as empty lines.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), CONFIG_KEY_COUNT);
    EXPECT_EQ(written.find("Secret"), std::string::npos) << "a password reached cfg.txt";

    std::string v;
    ASSERT_TRUE(SecretLoad("Server Pass", &v));
    EXPECT_EQ(v, "srvSecret");
    ASSERT_TRUE(SecretLoad("Game Admin", &v));
    EXPECT_EQ(v, "adminSecret");
    struct stat st;
    ASSERT_EQ(stat(CONFIG_SECRET_FILE_NAME, &st), 0);
    // Only the owner may read or write the stored passwords.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ConfigTest, EdgeCasesOfReading)
{
    // One file with a different oddity on each line. 1048575 is 0xFFFFF, of which the flags keep
    // the bits of 0x6F7FC, which is 456700. The line starting with junk shows that a key is found
    // in the middle of a line too.
    ReadWith("Min Sleep 0\n"
             "Min Frame Time 500\n"
             "Setup Index -7\n"
             "Screen Flags 1048575\n"
             "Game Limit FPS\n0\n"
             "MIP_0 1.5\n"
             "MIP_1 -9\n"
             "Fuel Start 0\n"
             "Tyre Limit 250\n"
             "MP Draw Dist nan\n"
             "Debounce zz\n"
             "Sky High 1 2 300\n"
             "INFO_F10 0 75 1600 900\n"
             "junk text between keys Mirror Internal 2\n"
             "TrackEd Speed -123456\n");
    struct Case {
        const char* key;
        double expected;
    } cases[] = {
        {"Min Sleep ", 1},       {"Min Frame Time ", 100},
        {"Setup Index ", -1},    {"Screen Flags ", 456700},
        {"Game Limit FPS ", 1},  // without its blank the key never matched
        {"MIP_0 ", 0},           {"MIP_1 ", -6},
        {"Fuel Start ", 1},      {"Tyre Limit ", 90},
        {"MP Draw Dist ", 80},  // not a number gives the lower bound
        {"Debounce ", 40},      // a value that does not parse keeps the default
        {"Mirror Internal ", 2}, {"TrackEd Speed ", -123456},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberOf(Key(c.key)), c.expected) << c.key;
    EXPECT_EQ(Cfg.skyHigh.r, 1);
    EXPECT_EQ(Cfg.skyHigh.g, 2);
    // Colour parts keep their low byte and are not bounded: 300 becomes 44, not 255.
    EXPECT_EQ(Cfg.skyHigh.b, 300 & 0xFF);
    // The four numbers of INFO_F10 fill preset 1 in the order 16-bit flag, refresh, width, height.
    // The mode index is not in the file and ends up as -1.
    EXPECT_EQ(DisplayModePreset[1].is16Bit, 0);
    EXPECT_EQ(DisplayModePreset[1].refresh, 75);
    EXPECT_EQ(DisplayModePreset[1].width, 1600);
    EXPECT_EQ(DisplayModePreset[1].height, 900);
    EXPECT_EQ(DisplayModePreset[1].modeIndex, -1);
}

TEST_F(ConfigTest, EveryBoundedKeyClampsBothWays)
{
    // The first pass writes every bounded key 1000 below its lower bound, the second 1000 above
    // its upper one, all in one file.
    for (int side = 0; side < 2; side++) {
        std::string lines;
        for (const ConfigKey& k : ConfigKeys) {
            if (k.kind != CK_INT && k.kind != CK_BYTE && k.kind != CK_FLOAT)
                continue;
            double v = side == 0 ? k.lo - 1000 : k.hi + 1000;
            char buf[64];
            // Whole-number kinds are written without a decimal point, floats with three decimals.
            std::snprintf(buf, sizeof buf, k.kind == CK_FLOAT ? "%.3f" : "%.0f", v);
            lines += std::string(k.text) + buf + "\n";
        }
        ReadWith(lines);
        for (const ConfigKey& k : ConfigKeys) {
            if (k.kind != CK_INT && k.kind != CK_BYTE && k.kind != CK_FLOAT)
                continue;
            double bound = side == 0 ? k.lo : k.hi;
            // Bounds are doubles but the setting is a float. A bound such as 0.1 differs between
            // the two types, so it is rounded the same way before the exact comparison.
            double expected = k.kind == CK_FLOAT ? double(float(bound)) : bound;
            EXPECT_EQ(NumberOf(k), expected) << k.text << (side == 0 ? " below" : " above");
        }
    }
}

TEST_F(ConfigTest, UnparsableValuesKeepDefaultsAndMasksApply)
{
    // Taken before ReadWith, which overwrites the same variables.
    std::vector<double> defaults = NumericDefaults();
    std::string junk, ones;
    for (const ConfigKey& k : ConfigKeys) {
        if (!IsNumeric(k))
            continue;
        junk += std::string(k.text) + "zz\n";
        // 2147483647 has every bit of a positive int set, so what remains after the read is the
        // mask itself.
        if (k.kind == CK_MASKED)
            ones += std::string(k.text) + "2147483647\n";
    }
    ReadWith(junk);
    for (int i = 0; i < CONFIG_KEY_COUNT; i++) {
        const ConfigKey& k = ConfigKeys[i];
        // These two have rules of their own after the read and are checked separately below.
        if (!IsNumeric(k) || k.value == &Cfg.helmetSkins || k.value == &Cfg.mpFilter)
            continue;
        double expected = defaults[i];
        // Bounds apply even when the value does not parse, so a default outside its range is moved
        // to the nearest bound.
        if (k.kind == CK_INT || k.kind == CK_BYTE || k.kind == CK_FLOAT)
            expected = std::min(std::max(expected, k.lo), k.hi);
        if (k.kind == CK_FLOAT)
            expected = double(float(expected));
        // A masked key keeps its mask in lo, not a lower bound.
        if (k.kind == CK_MASKED)
            expected = double(int(expected) & int(k.lo));
        EXPECT_EQ(NumberOf(k), expected) << k.text;
    }
    EXPECT_EQ(Cfg.helmetSkins, 0) << "the default -1, bounded, once the key was read";

    ReadWith(ones);
    EXPECT_EQ(Cfg.editorOptions, 0x819E);
    EXPECT_EQ(Cfg.interfaceFlags, 0x6F7FC);
    EXPECT_EQ(Cfg.mpRules, 0xFFFFF);
    EXPECT_EQ(Cfg.mpFlags, 0x3FF);
    EXPECT_EQ(Cfg.mpFilter, 0xFC & ~0x20) << "bit 0x20 is cleared when the key was read";
}

TEST_F(ConfigTest, TextKinds)
{
    // The name keeps "JoeSmith" and 15 of the 30 x's, 23 characters in all; "Options 7" follows
    // the remaining x's with no line break and must still be found. The literal is split after
    // \x01 because the c would otherwise be read as another hex digit.
    ReadWith("Server Name " + std::string(40, 'n') +
             "\n"
             "Ply Name Joe:\\/*?\"<>|Smith" +
             std::string(30, 'x') +
             "Options 7\n"
             "Setup Name a\tb\x01"
             "c\n"
             "Music Dir D:\\music\r\n");
    EXPECT_EQ(std::string(Cfg.serverName), std::string(31, 'n'));
    // Filtered text stops after 23 kept characters; the rest of its line is scanned for keys.
    EXPECT_EQ(std::string(LocalPlayer.name), "JoeSmith" + std::string(15, 'x'));
    EXPECT_EQ(Cfg.options, 7);
    EXPECT_STREQ(Cfg.setupName, "abc");
    EXPECT_STREQ(Cfg.musicDir, "D:\\music");
}

TEST_F(ConfigTest, AfterReadRules)
{
    // The default window starts at 80, 80 and is 1024 by 768, cut to stay 80 from the far edges: a
    // 1000 by 700 desktop gives 920 and 620, larger ones 1104 and 848. It replaces a rectangle
    // that is empty or whose right or bottom edge lies before its left or top.
    struct WindowCase {
        const char* line;
        int desktopW, desktopH;
        WindowRect expected;
    } windows[] = {
        {"Window 100 100 50 50\n", 1000, 700, {80, 80, 920, 620}},
        {"Window 100 100 50 50\n", 2560, 1440, {80, 80, 1104, 848}},
        {"Window 0 0 0 0\n", 1920, 1200, {80, 80, 1104, 848}},
        {"Window 10 20 300 400\n", 1000, 700, {10, 20, 300, 400}},
        {"zWindow 10 20 300 400\n", 1000, 700, {10, 20, 300, 400}},  // a letter before the key
        // Sizes worked out from values near the int range would overflow: bounded first.
        {"Window -2147483648 0 2147483647 10\n", 1000, 700, {-1048576, 0, 1048576, 10}},
        {"Window 2147483647 2147483647 -2147483648 -2147483648\n", 1000, 700, {80, 80, 920, 620}},
    };
    for (const WindowCase& c : windows) {
        // Set before the read, because the default window is worked out from the desktop size
        // during it.
        DesktopWidth = c.desktopW;
        DesktopHeight = c.desktopH;
        ReadWith(c.line);
        EXPECT_EQ(Cfg.window.left, c.expected.left) << c.line;
        EXPECT_EQ(Cfg.window.top, c.expected.top) << c.line;
        EXPECT_EQ(Cfg.window.right, c.expected.right) << c.line;
        EXPECT_EQ(Cfg.window.bottom, c.expected.bottom) << c.line;
    }

    ReadWith("Mip Filter 3\nAuto Get Skins 2\nMain LOD 0.5\nEditor FOV 90\nMusic Dir my%n\n");
    EXPECT_EQ(Cfg.mipFilter, 0) << "only 0, 1, 2, 4, 8 and 16 are kept";
    EXPECT_STREQ(Cfg.selectedCar, CarModelTable[0].name);
    EXPECT_EQ(Cfg.mpFilter, 212) << "absent key";
    EXPECT_EQ(Cfg.helmetSkins, 2) << "absent: takes Auto Get Skins";
    EXPECT_FLOAT_EQ(LodFactor, 2.0f);
    EXPECT_FLOAT_EQ(LodFactorSecond, 1.0f);
    // A 90 degree view is 2 * tan(45°) = 2 wide at distance 1.
    EXPECT_NEAR(EditorViewWidth, 2.0, 1e-6);
    // The pattern is a printf format, so the percent sign of the folder name is doubled; a bare %n
    // would count as a conversion.
    EXPECT_STREQ(MusicFilePattern, "my%%n\\%s.ogg") << "one conversion only";

    ReadWith("Mip Filter 8\nHelmet Skins 1\nAuto Get Skins 2\nSelected Car zzz\n");
    EXPECT_EQ(Cfg.mipFilter, 8);
    EXPECT_EQ(Cfg.helmetSkins, 1);
    EXPECT_STREQ(Cfg.selectedCar, "zzz") << "an unknown car is the garage's to correct";
    EXPECT_STREQ(MusicFilePattern, "data\\ogg\\%s.ogg");
}

// Names that the reader of "Ply Name " keeps but that break the player-name rule name no
// profile that could be saved: dropped, with the reason on standard error.
TEST_F(ConfigTest, PlayerNameBreakingTheRuleIsDropped)
{
    ReadWith("Ply Name Ann\n");
    EXPECT_STREQ(LocalPlayer.name, "Ann");
    ReadWith("Ply Name A:n*n\n");
    EXPECT_STREQ(LocalPlayer.name, "Ann") << "the reader drops what file names cannot hold";
    ::testing::internal::CaptureStderr();
    ReadWith("Ply Name ..\n");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_STREQ(LocalPlayer.name, "");
    EXPECT_NE(err.find("not a valid profile name"), std::string::npos) << err;
}

TEST_F(ConfigTest, LanguageDetection)
{
    // An empty line means that the file has no Language key; an empty expected name means English.
    // A key without a value counts as no choice, so detection runs.
    struct Case {
        int primary, sub;
        const char* line;
        const char* expected;
    } cases[] = {
        {0x09, 1, "", ""},
        {0x07, 1, "", "Deutsch"},
        {0x0A, 1, "", "Castellano"},
        {0x0A, 3, "", "Castellano"},
        {0x0A, 11, "", "Latino"},
        {0x1A, 4, "", "Croatian"},
        {0x1A, 9, "", "Serbian"},  // no row lists the sub-language: the first row of the primary
        {0x16, 1, "", "Brazilian"},
        {0x16, 2, "", "Portuguese"},
        {0x04, 5, "", "Traditional_Chinese"},
        {0x04, 2, "", "Simplified_Chinese"},
        {0x42, 1, "", ""},
        {0x07, 1, "Language Italiano\n", "Italiano"},
        // A stored English is a choice: it stays English whatever the user's language.
        {0x07, 1, "Language english\n", ""},
        {0x07, 1, "Language \n", "Deutsch"},
    };
    for (const Case& c : cases) {
        OverrideUserLanguage(c.primary, c.sub);
        ReadWith(c.line);
        EXPECT_STREQ(LanguageName, c.expected) << c.primary << "/" << c.sub << " " << c.line;
    }
    OverrideUserLanguage(0x07, 1);
    ReadWith("");
    ASSERT_TRUE(WriteConfig());
    EXPECT_NE(ReadWholeFile(CONFIG_FILE_NAME).find("\nLanguage Deutsch\n"), std::string::npos);
    // English is empty in memory but written by name. An empty value would make the next read
    // detect the language again and lose the user's choice.
    ReadWith("Language english\n");
    ASSERT_TRUE(WriteConfig());
    EXPECT_NE(ReadWholeFile(CONFIG_FILE_NAME).find("\nLanguage English\n"), std::string::npos);
}

TEST_F(ConfigTest, VersionMigrationForgetsLanguage)
{
    // The program's own version is 0.<VERSION_MINOR><VERSION_LETTER><VERSION_PATCH>.
    char same[16], olderMinor[16], olderPatch[16], newerPatch[16], newerMinor[16];
    std::snprintf(same, sizeof same, "0.%d%c%d", VERSION_MINOR, VERSION_LETTER, VERSION_PATCH);
    // Z9 and A0 put letter and patch at odds with the minor number, so these cases pass only if
    // the minor number decides first.
    std::snprintf(olderMinor, sizeof olderMinor, "0.%dZ9", VERSION_MINOR - 1);
    std::snprintf(olderPatch, sizeof olderPatch, "0.%d%c%d", VERSION_MINOR, VERSION_LETTER,
                  VERSION_PATCH - 1);
    std::snprintf(newerPatch, sizeof newerPatch, "0.%d%c%d", VERSION_MINOR, VERSION_LETTER,
                  VERSION_PATCH + 4);
    std::snprintf(newerMinor, sizeof newerMinor, "0.%dA0", VERSION_MINOR + 1);
    ASSERT_STREQ(same, VersionText);
    // Every file stores Deutsch, so another expected name means that the stored one was dropped
    // and the language detected again from the primary number.
    struct Case {
        const char* version;
        int primary;
        const char* expected;
    } cases[] = {
        {same, 10, "Deutsch"},
        {olderMinor, 10, "Castellano"},
        {olderMinor, 7, "Deutsch"},
        {olderMinor, 18, "Korean"},
        {olderPatch, 10, "Castellano"},
        {olderPatch, 2, "Deutsch"},  // same minor and letter: only Spanish is re-detected
        {newerPatch, 10, "Deutsch"},
        {newerMinor, 4, "Deutsch"},
        {"garbage", 4, "Traditional_Chinese"},  // no version form: minor and letter count 0
        {"", 17, "Japanese"},
    };
    for (const Case& c : cases) {
        OverrideUserLanguage(c.primary, 1);
        std::string lines = std::string("Version ") + c.version +
                            "\nLanguage Deutsch\n"
                            "Windowed Link 0\n";
        ReadWith(lines, false);
        EXPECT_STREQ(LanguageName, c.expected) << c.version << " " << c.primary;
        // Any version text other than the current one, a newer one included, turns the setting
        // back to 1; only an exact match keeps the 0 from the file.
        EXPECT_EQ(Cfg.windowedLink, std::strcmp(c.version, VersionText) ? 1 : 0) << c.version;
    }
}

TEST_F(ConfigTest, WriteThenReadGivesTheSameValues)
{
    ConfigDefaults();
    // A value away from the default for every kind.
    for (const ConfigKey& k : ConfigKeys) {
        // Each value must be one that the reader leaves alone: a bound itself, or bits inside the
        // mask. Texts carry their field size, so fields of different sizes hold different texts.
        switch (k.kind) {
        case CK_INT: *static_cast<int*>(k.value) = int(k.hi); break;
        case CK_BYTE: *static_cast<uint8_t*>(k.value) = uint8_t(k.hi); break;
        case CK_MASKED: *static_cast<int*>(k.value) = int(k.lo) & 0x5555A; break;
        case CK_PLAIN: *static_cast<int*>(k.value) = -77; break;
        case CK_FLOAT: *static_cast<float*>(k.value) = float(k.lo); break;
        case CK_TEXT:
        case CK_FILTERED:
            std::memset(k.value, 0, size_t(k.size));
            std::snprintf(static_cast<char*>(k.value), size_t(k.size), "t%d", k.size);
            break;
        case CK_COLOUR: *static_cast<Rgb*>(k.value) = {1, 2, 3}; break;
        case CK_FOUR: break;
        }
    }
    // The generic values would not survive the rules applied after a read, so these get acceptable
    // ones: 4 is an allowed mip filter, 0xDC is 0xFC without the cleared bit 0x20, and a version
    // other than the current one would start the migration.
    Cfg.window = {5, 6, 700, 800};
    DisplayModePreset[2] = {0, 60, 1366, 768, -1};
    Cfg.mipFilter = 4;
    Cfg.mpFilter = 0xDC;
    Fill(Cfg.version, VersionText);
    Fill(Cfg.selectedCar, CarModelTable[3].name);
    Fill(LanguageName, "Suomi");
    ConfigSettings before;
    std::memcpy(&before, &Cfg, sizeof Cfg);

    ASSERT_TRUE(WriteConfig());
    std::string first = ReadWholeFile(CONFIG_FILE_NAME);
    ReadConfig();
    ASSERT_TRUE(WriteConfig());
    EXPECT_EQ(ReadWholeFile(CONFIG_FILE_NAME), first);
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&before);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&Cfg);
    // Compared byte by byte so that a failure gives the offset of the setting that changed.
    for (size_t i = 0; i < sizeof Cfg; i++)
        ASSERT_EQ(a[i], b[i]) << "values differ after the round trip at byte " << i;
    EXPECT_STREQ(Cfg.gamePass, "t16") << "the password came back from the secret store";
}

TEST_F(ConfigTest, PasswordsOfAnOlderFileMoveToTheStore)
{
    ReadWith("Server Pass oldserver\nGame Pass oldgame\nGame Admin \n");
    EXPECT_STREQ(Cfg.serverPass, "oldserver");
    EXPECT_STREQ(Cfg.gamePass, "oldgame");
    ASSERT_TRUE(WriteConfig());
    std::string written = ReadWholeFile(CONFIG_FILE_NAME);
    // Both passwords contain "old", so one search covers them.
    EXPECT_EQ(written.find("old"), std::string::npos);
    EXPECT_NE(written.find("\nServer Pass \nGame Name "), std::string::npos);

    // The password lines in the file are empty by now, so these values can only come from the
    // store.
    ReadConfig();
    EXPECT_STREQ(Cfg.serverPass, "oldserver");
    EXPECT_STREQ(Cfg.gamePass, "oldgame");
    EXPECT_STREQ(Cfg.gameAdmin, "");

    // Clearing a password removes it from the store.
    Cfg.serverPass[0] = 0;
    ASSERT_TRUE(WriteConfig());
    ReadConfig();
    EXPECT_STREQ(Cfg.serverPass, "");
    EXPECT_STREQ(Cfg.gamePass, "oldgame");
}

TEST_F(ConfigTest, SpeedupOverrideWritesTheUsersValue)
{
    ConfigDefaults();
    MpSpeedupOpt = 0;  // set by an outside program for this run
    ZoRudSavedSpeedupOpt = 1;
    ASSERT_TRUE(WriteConfig());
    EXPECT_NE(ReadWholeFile(CONFIG_FILE_NAME).find("\nMP Speedup Opt 1\n"), std::string::npos);
    // The saved value goes to the file only; the running program keeps the override.
    EXPECT_EQ(MpSpeedupOpt, 0);
}

TEST_F(ConfigTest, FailedWriteKeepsTheOldFile)
{
    ConfigDefaults();
    // 4242 marks the old file and 777 the one that must not replace it.
    Cfg.nextShot = 4242;
    ASSERT_TRUE(WriteConfig());
    std::string old = ReadWholeFile(CONFIG_FILE_NAME);
    // The file has to be well over the 1000 byte limit set below, or the write would succeed.
    ASSERT_GT(old.size(), 2000u);
    Cfg.nextShot = 777;

    {
        // Writes past 1000 bytes fail half-way through the file.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // The default action of SIGXFSZ ends the process. With the signal ignored, the write
        // returns an error instead, which WriteConfig has to report.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = saved;
        // Only the soft limit is lowered; a lowered hard limit could not be raised again without
        // privileges.
        lim.rlim_cur = 1000;
        setrlimit(RLIMIT_FSIZE, &lim);
        bool ok = WriteConfig();
        // The limit goes back before the signal handler and before any check, so the test's own
        // output cannot run into it.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(ok);
    }
    EXPECT_EQ(ReadWholeFile(CONFIG_FILE_NAME), old);
    // A temporary file from the failed write would show up here.
    for (const std::string& name : FilesIn("."))
        EXPECT_TRUE(name == CONFIG_FILE_NAME || name == CONFIG_SECRET_FILE_NAME ||
                    name == "deb.log")
            << "left behind: " << name;

    // The process killed in the middle of the write.
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGXFSZ dumps core by default; a limit of 0 prevents the core file.
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        rlimit lim{};
        getrlimit(RLIMIT_FSIZE, &lim);
        lim.rlim_cur = 1000;
        setrlimit(RLIMIT_FSIZE, &lim);
        // Here the signal must kill, to stop the child in the middle of its write.
        std::signal(SIGXFSZ, SIG_DFL);
        WriteConfig();
        // Reached only if the write was not cut off; the parent then sees a normal exit and fails.
        // _exit keeps the child from running the remaining tests or flushing copied buffers.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child finished its write";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(ReadWholeFile(CONFIG_FILE_NAME), old);
    ReadConfig();
    // Memory still held 777, so 4242 shows that the old file can be read in full.
    EXPECT_EQ(Cfg.nextShot, 4242);
}

TEST_F(ConfigTest, AsianFontKeysAreTheCharacterCachesChoices)
{
    // A value that is neither in the file nor the default, to show that a read first restores the
    // defaults.
    FontChoices[1].weight = 250;
    ReadWith("FN_J Noto Sans CJK JP\nFW_K 300\n");
    EXPECT_STREQ(FontChoices[0].face, "Noto Sans CJK JP");
    EXPECT_EQ(FontChoices[3].weight, 300);
    EXPECT_EQ(FontChoices[1].weight, 600) << "the defaults set the weights back";
    // The fixture does not reset these globals, so the test clears them for those that follow.
    for (FontChoice& c : FontChoices)
        c = FontChoice{};
}
