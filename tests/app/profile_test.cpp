/*
 * Tests the player profile: its defaults, its trip to and from a .ply file under data/misc, the
 * names and files that are refused, and the control flags made from its options. Hand-built bytes
 * go to disk through WriteProfile, LoadPlayer fills the globals Player and LocalPlayer from them,
 * and the checks read those globals or the file SavePlayer writes. The file name comes from
 * LocalPlayer.name, so a test sets the name before it loads or saves. The globals outlive a test,
 * so the fixture puts them back to defaults before each one.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/profile.h"
#include "common/testfiles.h"
#include "core/cartable.h"
#include "input/controls.h"
#include "platform/os/userlang.h"

namespace {

// Profile bytes written by hand, independent of the program's writer.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes(int version)
    {
        for (char c : std::string("ZYNPLY"))
            b.push_back(uint8_t(c));
        // High byte first, unlike the 32-bit fields: version 7 becomes the bytes 0 and 7.
        b.push_back(uint8_t(version >> 8));
        b.push_back(uint8_t(version));
    }
    void U8(int v) { b.push_back(uint8_t(v)); }
    // Appends the value low byte first, whatever the machine's own order. The unsigned cast keeps
    // sign bits out of the shift, so -1 becomes four bytes of 0xFF.
    void I32(int32_t v)
    {
        for (int i = 0; i < 4; i++)
            b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    }
    // Fills a field of exactly n bytes: a shorter text is padded with zeros, a longer one is cut.
    // A text of n or more characters leaves no terminator in the field.
    void Text(const char* s, int n)
    {
        for (int i = 0; i < n; i++)
            b.push_back(i < int(std::strlen(s)) ? uint8_t(s[i]) : 0);
    }
    std::string Str() const { return std::string(b.begin(), b.end()); }
};

// A profile of the given version: options, lesson byte 7 at 0 and 9 at 255, skin "BLUE",
// plate "ZY-123", then the entries (value 1000 + i, skin "S<i>", text "T<i>").
Bytes Profile(int version, uint32_t flags, int entries)
{
    // The header takes 8 bytes, so these two values land at offsets 8 and 12 and the options start
    // at 16. Every offset used by the tests below follows from the order of these calls.
    Bytes p(version);
    p.I32(11);
    p.I32(44);
    const int options[] = {2, 0, 3, 0, 0, 0, 1};  // control option .. help H-pattern
    for (int v : options)
        p.U8(v);
    for (int i = 0; i < 5; i++)
        p.U8(0);
    p.U8(0);  // brake help, control type 0
    p.U8(1);  // brake help, control type 1
    p.U8(1);  // speed display
    p.U8(0);  // pressure display
    for (int i = 0; i < 256; i++)
        p.U8(i == 0 ? 7 : i == 255 ? 9 : 0);
    // The flag word sits at offset 288 and exists only from version 6 on. In a version 5 file the
    // skin starts there instead, and the flags argument has no effect.
    if (version >= 6)
        p.I32(int32_t(flags));
    p.Text("BLUE", 16);
    p.Text("ZY-123", 8);
    // The count is one byte, at offset 316 when the flag word is present. Three zero bytes follow
    // it, so the entries begin at 320.
    p.U8(entries);
    p.U8(0);
    p.U8(0);
    p.U8(0);
    for (int i = 0; i < entries; i++) {
        p.I32(1000 + i);
        p.Text(("S" + std::to_string(i)).c_str(), 16);
        // An entry is 4 + 16 + 32 = 52 bytes from version 6 on, and 20 bytes without the text
        // before that.
        if (version >= 6)
            p.Text(("T" + std::to_string(i)).c_str(), 32);
    }
    return p;
}

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The language has to be set before PlayerDefaults, because some defaults, such as
        // driverPosition, depend on it.
        OverrideUserLanguage(0x07, 1);
        ConfigDefaults();
        PlayerDefaults();
        mkdir("data", 0755);
        mkdir("data/misc", 0755);
        std::strcpy(LocalPlayer.name, "Ann");
        ControlsClutchOption = 0;
    }
    void TearDown() override { OverrideUserLanguage(-1, 0); }
    void WriteProfile(const Bytes& p) { WriteWholeFile("data/misc/Ann.ply", p.Str()); }
    ScopedWorkDir dir;
};

// Reads back what I32 writes. The cast to uint8_t comes first because a plain char may be signed,
// and a byte such as 0xAA would then spread ones over the higher bits.
uint32_t U32At(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; i++)
        v |= uint32_t(uint8_t(s[at + i])) << (8 * i);
    return v;
}

}  // namespace

TEST_F(ProfileTest, DefaultsPresetEntriesAndLanguage)
{
    EXPECT_EQ(Player.driverLook, 32);
    EXPECT_EQ(Player.driverPosition, 1);
    EXPECT_EQ(Player.speedDisplay, 1);
    EXPECT_EQ(Player.helpH, 0);
    EXPECT_EQ(Player.brakeHelp[0], 1);
    EXPECT_STREQ(Player.skin, PLAYER_PRESET_SKIN);
    for (int i = 0; i < PLAYER_CAR_COUNT; i++) {
        bool preset = i == CarIndexByCode("VLA") || i == CarIndexByCode("VMA");
        EXPECT_EQ(Player.cars[i].value, preset ? -1 : 0) << CarModelTable[i].code;
        EXPECT_STREQ(Player.cars[i].skin, preset ? PLAYER_PRESET_SKIN : "") << i;
    }
    // PlayerLanguageDefaults alone has to pick up the new language: driverPosition goes from 1 to
    // 0 without another PlayerDefaults.
    OverrideUserLanguage(0x09, 2);
    PlayerLanguageDefaults();
    EXPECT_EQ(Player.driverPosition, 0);
    EXPECT_EQ(Player.pressureDisplay, 0);
}

TEST_F(ProfileTest, SaveWritesTheGoldenVersion7File)
{
    Player.reserved = 0x01020304;
    Player.driverLook = 77;
    Player.controlOption = 5;
    Player.gearShiftMode = 2;
    Player.helpH = 1;
    Player.brakeHelp[1] = 1;
    Player.lessonProgress[0] = 3;
    Player.lessonProgress[255] = 0xAA;
    std::strcpy(Player.skin, "RED_STRIPES");
    std::memcpy(LocalPlayer.plate, "ZYN-0001", 8);  // all eight bytes, no terminator
    Player.cars[0].value = 12345;
    std::strcpy(Player.cars[0].skin, "GOLD");
    std::strcpy(Player.cars[0].text, "engine_a");
    // 31 characters are the longest text that still leaves room for the terminator in the 32-byte
    // field. The last entry starts at 320 + 19 * 52 = 1308 and its text at 1328, so the terminator
    // is byte 1359, the last of the file.
    std::strcpy(Player.cars[19].text, std::string(40, 'x').substr(0, 31).c_str());
    ASSERT_TRUE(SavePlayer());

    std::string file = ReadWholeFile("data/misc/Ann.ply");
    ASSERT_EQ(file.size(), size_t(PLAYER_FILE_SIZE));
    EXPECT_EQ(file, ReadGolden("app", "profile_v7.ply"));
    // The layout, field by field.
    EXPECT_EQ(file.substr(0, 8), std::string("ZYNPLY\0\7", 8));
    EXPECT_EQ(U32At(file, 8), 0x01020304u);
    EXPECT_EQ(U32At(file, 12), 77u);
    EXPECT_EQ(uint8_t(file[16]), 5);
    EXPECT_EQ(uint8_t(file[18]), 2);
    EXPECT_EQ(uint8_t(file[22]), 1);
    EXPECT_EQ(file.substr(23, 5), std::string(5, '\0'));
    EXPECT_EQ(uint8_t(file[29]), 1);
    EXPECT_EQ(uint8_t(file[32]), 3);
    EXPECT_EQ(uint8_t(file[287]), 0xAA);
    EXPECT_EQ(U32At(file, 288), 3u);
    // The explicit length matters: without it the string would end at the first zero byte and the
    // padding would go unchecked.
    EXPECT_EQ(file.substr(292, 16), std::string("RED_STRIPES\0\0\0\0\0", 16));
    EXPECT_EQ(file.substr(308, 8), "ZYN-0001");
    EXPECT_EQ(uint8_t(file[316]), 20);
    EXPECT_EQ(U32At(file, 320), 12345u);
    EXPECT_EQ(file.substr(324, 5), std::string("GOLD\0", 5));
    EXPECT_EQ(file.substr(340, 9), std::string("engine_a\0", 9));
    // Car 18 was not touched by this test, so its preset value of -1 must show up at 320 + 936 =
    // 1256.
    EXPECT_EQ(U32At(file, 320 + 52 * 18), uint32_t(-1)) << "the VLA entry";
    EXPECT_EQ(file[1359], '\0');

    // Reading it back gives the same options: saved again, the file is the same.
    PlayerDefaults();
    ASSERT_TRUE(LoadPlayer(false));
    EXPECT_EQ(Player.driverLook, 77);
    // The plate may fill all eight bytes without a terminator, so it is compared by length and not
    // as a C string.
    EXPECT_EQ(std::string(LocalPlayer.plate, 8), "ZYN-0001");
    ASSERT_TRUE(SavePlayer());
    EXPECT_EQ(ReadWholeFile("data/misc/Ann.ply"), file);
}

TEST_F(ProfileTest, OlderVersionsLoadAsTheyMay)
{
    struct Case {
        int version;
        uint32_t flags;
        bool texts, lessons;
    } cases[] = {
        {7, 3, true, true},  {7, 0, false, false}, {6, 1, true, false},
        {6, 2, false, true}, {5, 3, false, false},  // no flag word: counts as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + " flags " + std::to_string(c.flags));
        PlayerDefaults();
        WriteProfile(Profile(c.version, c.flags, 20));
        ASSERT_TRUE(LoadPlayer(false));
        EXPECT_EQ(Player.reserved, 11);
        EXPECT_EQ(Player.driverLook, 44);
        EXPECT_EQ(Player.controlOption, 2);
        EXPECT_EQ(Player.gearShiftMode, 3);
        EXPECT_EQ(Player.brakeHelp[1], 1);
        EXPECT_EQ(Player.speedDisplay, 1);
        EXPECT_EQ(Player.pressureDisplay, 0);
        // The file's bytes 20..22 say 0, 0, 1; before version 7 they are replaced.
        bool v7 = c.version == 7;
        EXPECT_EQ(Player.helpSequential, v7 ? 0 : 1);
        EXPECT_EQ(Player.helpHSequential, v7 ? 0 : 1);
        EXPECT_EQ(Player.helpH, v7 ? 1 : 0);
        EXPECT_EQ(Player.lessonProgress[0], c.lessons ? 7 : 0);
        EXPECT_EQ(Player.lessonProgress[255], c.lessons ? 9 : 0);
        EXPECT_STREQ(Player.skin, "BLUE");
        EXPECT_EQ(std::string(LocalPlayer.plate), "ZY-123");
        EXPECT_EQ(Player.cars[19].value, 1019);
        EXPECT_STREQ(Player.cars[19].skin, "S19");
        EXPECT_STREQ(Player.cars[19].text, c.texts ? "T19" : "");
    }
}

TEST_F(ProfileTest, EntriesBeyondTwentyAreDropped)
{
    // The count of 25 is honest here, with 320 + 25 * 52 = 1620 bytes in the file. Such a file is
    // accepted and the first twenty entries are kept, whereas a count that runs past the data
    // refuses the whole file.
    WriteProfile(Profile(7, 3, 25));
    ASSERT_TRUE(LoadPlayer(false));
    EXPECT_EQ(Player.cars[0].value, 1000);
    EXPECT_EQ(Player.cars[19].value, 1019);
    EXPECT_STREQ(Player.cars[19].text, "T19");
}

TEST_F(ProfileTest, RefusedFilesChangeNothing)
{
    Bytes truncated = Profile(7, 3, 20);
    // 900 bytes end inside the twelfth entry, which spans 892 to 943, so the header and eleven
    // entries are intact and the file must still be refused.
    truncated.b.resize(900);
    Bytes overcounted = Profile(7, 3, 20);
    // 200 entries would need 10400 bytes, but only 1040 follow the header.
    overcounted.b[316] = 200;
    Bytes wrongMagic = Profile(7, 3, 20);
    wrongMagic.b[0] = 'X';
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"version 4", Profile(4, 3, 20)},
        {"version 8", Profile(8, 3, 20)},
        {"wrong magic", wrongMagic},
        {"cut short", truncated},
        {"count beyond the data", overcounted},
    };
    for (const Case& c : cases) {
        PlayerDefaults();
        Player.driverLook = 99;
        std::memcpy(LocalPlayer.plate, "KEEP", 5);
        WriteProfile(c.bytes);
        // The call with false has to come first: it must leave the marker values alone, while the
        // call with true replaces them with the defaults. Both report failure.
        EXPECT_FALSE(LoadPlayer(false)) << c.what;
        EXPECT_EQ(Player.driverLook, 99) << c.what;
        EXPECT_STREQ(LocalPlayer.plate, "KEEP") << c.what;
        EXPECT_FALSE(LoadPlayer(true)) << c.what;
        EXPECT_EQ(Player.driverLook, 32) << c.what << ": defaults when asked";
    }
    std::remove("data/misc/Ann.ply");
    Player.driverLook = 99;
    EXPECT_FALSE(LoadPlayer(false)) << "missing file";
    EXPECT_EQ(Player.driverLook, 99);
}

// A profile that exists but was not read (a later version, damaged, cut short) is never
// replaced by the defaults at exit; once the file reads again it is saved as usual.
TEST_F(ProfileTest, UnreadFileIsNeverOverwritten)
{
    Bytes truncated = Profile(7, 3, 20);
    truncated.b.resize(900);
    Bytes overcounted = Profile(7, 3, 20);
    overcounted.b[316] = 200;
    Bytes wrongMagic = Profile(7, 3, 20);
    wrongMagic.b[0] = 'X';
    const Bytes cases[] = {Profile(8, 3, 20), Profile(4, 3, 20), wrongMagic, truncated,
                           overcounted};
    for (const Bytes& bytes : cases) {
        WriteProfile(bytes);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(LoadPlayer(true));
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Ann.ply was not read"), std::string::npos) << err;
        // LoadPlayer(true) has just put defaults into Player, so a save now would replace the
        // user's file with them. SavePlayer must refuse and leave the bytes on disk as they were.
        EXPECT_FALSE(SavePlayer());
        EXPECT_EQ(ReadWholeFile("data/misc/Ann.ply"), bytes.Str());
    }
    // Another player's profile is saved as usual meanwhile.
    std::strcpy(LocalPlayer.name, "Bob");
    EXPECT_TRUE(SavePlayer());
    std::strcpy(LocalPlayer.name, "Ann");
    WriteProfile(Profile(7, 3, 20));
    EXPECT_TRUE(LoadPlayer(true));
    EXPECT_TRUE(SavePlayer()) << "a file that reads again is saved again";
}

// The player-name rule: the names the option takes, the file name and cfg.txt's reader agree.
TEST_F(ProfileTest, PlayerNameRule)
{
    // The longest good name has 23 characters and the longest bad one 24, which marks the limit. A
    // single dot is accepted, but two in a row are refused anywhere in the name.
    const char* good[] = {"Ann", "Bob Smith", "x", "12345678901234567890123", "^1Red", "a.b"};
    for (const char* name : good)
        EXPECT_TRUE(IsPlayerName(name)) << name;
    const char* bad[] = {"",    "a:b", "a*b",  "a?b", "a\"b", "a<b",   "a>b",
                         "a|b", "a/b", "a\\b", "..",  "a..b", "\x01x", "123456789012345678901234"};
    for (const char* name : bad) {
        EXPECT_FALSE(IsPlayerName(name)) << name;
        char path[96];
        EXPECT_FALSE(PlayerFilePath(name, path, sizeof path)) << name;
    }
}

TEST_F(ProfileTest, SaveNeedsAPlainName)
{
    // If "../Ann" were accepted, the file would land in data/Ann.ply, outside the misc folder,
    // which is why that path is checked below.
    const char* names[] = {"", "..", "../Ann", "a\\b"};
    for (const char* name : names) {
        std::strcpy(LocalPlayer.name, name);
        EXPECT_FALSE(SavePlayer()) << name;
    }
    EXPECT_FALSE(PathExists("data/misc/.ply"));
    EXPECT_FALSE(PathExists("data/Ann.ply"));
    char path[96];
    ASSERT_TRUE(PlayerFilePath("Bob Smith", path, sizeof path));
    EXPECT_STREQ(path, "data\\misc\\Bob Smith.ply");
}

TEST_F(ProfileTest, CarEntries)
{
    std::strcpy(Cfg.selectedCar, CarModelTable[5].name);
    ASSERT_EQ(SelectedPlayerCarEntry(), &Player.cars[5]);
    std::strcpy(Cfg.selectedCar, "NO SUCH CAR");
    EXPECT_EQ(SelectedPlayerCarEntry(), nullptr);
    PlayerCarEntry* vla = PlayerCarEntryByCode("vla");
    ASSERT_EQ(vla, &Player.cars[18]);
    EXPECT_EQ(PlayerCarEntryByCode("QQQ"), nullptr);
    std::strcpy(vla->text, "sound");
    // Clearing an entry resets the value and the skin but keeps the text; the text goes only with
    // ClearPlayerCarEntryTail.
    ClearPlayerCarEntry(vla);
    EXPECT_EQ(vla->value, 0);
    EXPECT_STREQ(vla->skin, "");
    EXPECT_STREQ(vla->text, "sound");
    ClearPlayerCarEntryTail(vla);
    EXPECT_STREQ(vla->text, "");
}

TEST(PlayerControlFlags, ByGearboxAndOptions)
{
    // The rows are positional, in the order of these members. The last one sets autoGearShift,
    // brake and driverPos with kind 5: 0x8 for automatic shifting, 0x40 for brake help, 0x2000 for
    // the driver position and 0x200 for help add up to 0x2248.
    struct Case {
        int controlType, gearShiftMode, autoGearShift, helpSeq, helpHSeq, helpH, brake, driverPos,
            clutch, kind, expected;
    } cases[] = {
        // Automatic shifting: wheel (type 0) takes the auto byte, type 1 takes mode 0.
        {0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0x208},
        {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x208},
        {0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0},
        // Kind 1: through the gate (type 1, mode above 1) takes the H-pattern help.
        {1, 2, 0, 0, 1, 0, 0, 0, 0, 1, 0x10 | 0x80},
        {1, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0x10 | 0x200},
        {1, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0x200},
        {1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0},  // clutch worked by the player
        // Sequential kinds 2 to 4 take the sequential help.
        {0, 1, 0, 1, 0, 0, 0, 0, 0, 3, 0x200},
        {0, 1, 0, 0, 1, 0, 0, 0, 0, 4, 0},
        // Any other kind (paddles, unknown) counts as helped.
        {0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0x200},
        {0, 1, 0, 0, 0, 0, 1, 0, 0, 9, 0x240},
        {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x200},
        {0, 1, 1, 0, 0, 0, 1, 1, 0, 5, 0x2248},
    };
    for (const Case& c : cases) {
        ConfigDefaults();
        PlayerDefaults();
        Cfg.controlType = c.controlType;
        Cfg.driverPosView = c.driverPos;
        Player.gearShiftMode = uint8_t(c.gearShiftMode);
        Player.autoGearShift = uint8_t(c.autoGearShift);
        Player.helpSequential = uint8_t(c.helpSeq);
        Player.helpHSequential = uint8_t(c.helpHSeq);
        Player.helpH = uint8_t(c.helpH);
        // The defaults switch brake help on for control type 0, so both slots are cleared before
        // the row sets the slot of its own control type.
        Player.brakeHelp[0] = Player.brakeHelp[1] = 0;
        Player.brakeHelp[c.controlType] = uint8_t(c.brake);
        ControlsClutchOption = c.clutch;
        EXPECT_EQ(PlayerControlFlags(c.kind), c.expected)
            << "control type " << c.controlType << " mode " << c.gearShiftMode << " kind "
            << c.kind;
    }
    // This test has no fixture to restore the option, so it resets it by hand for the tests that
    // follow.
    ControlsClutchOption = 0;
}
