// The interface settings file: defaults, the key spotting reader with its bounds, and the
// writer that replaces the file only when all of it is written.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <string>

#include "common/testfiles.h"
#include "ui/uisettings.h"

namespace {

// Every setting as one comparable record.
struct SettingsSnapshot {
    float buttonOpacity, bigOpacity;
    UiColour colours[13 + MARKER_COLOURS];

    static SettingsSnapshot Take()
    {
        SettingsSnapshot s{};
        s.buttonOpacity = ButtonOpacity;
        s.bigOpacity = BigOpacity;
        const UiColour* all[] = {
            &UiBigCol,       &UiButtonCol,       &UiTitleGrey,   &UiBigText,     &UiTextUnselected,
            &UiTextSelected, &UiTextUnavailable, &UiTextString,  &UiButtonGreen, &UiButtonRed,
            &UiButtonAlt,    &UiSmallMapLight,   &UiSmallMapDark};
        int n = 0;
        for (const UiColour* c : all)
            s.colours[n++] = *c;
        for (const UiColour& c : UiCarMarkers)
            s.colours[n++] = c;
        return s;
    }
};

std::string ColourText(const UiColour& c)
{
    return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b);
}

class InterfaceSettings : public ::testing::Test {
protected:
    void SetUp() override { InterfaceCfgDefaults(); }
    void TearDown() override { InterfaceCfgDefaults(); }

    // Reads the text as the settings file of the working folder.
    void ReadFileText(const std::string& text)
    {
        WriteWholeFile(INTERFACE_CONFIG_FILE, text);
        InterfaceCfgRead();
    }

    ScopedWorkDir dir_;
};

TEST_F(InterfaceSettings, DefaultsAndTheirPackedForms)
{
    EXPECT_FLOAT_EQ(ButtonOpacity, 0.4f);
    EXPECT_FLOAT_EQ(BigOpacity, 0.3f);
    EXPECT_EQ(ButtonAlphaWord, 102u << 24);  // nearest(0.4 x 255) = 102
    EXPECT_EQ(BigAlphaWord, 77u << 24);      // 0.3f x 255 is a little above 76.5
    EXPECT_EQ(ColourText(UiTitleGrey), "218 255 87");
    EXPECT_EQ(ColourText(UiCarMarkers[MARKER_CAR_LAP_BEHIND]), "208 96 0");
    EXPECT_EQ(SmallMapLightWord, 0xFFD0D0D0u);
    EXPECT_EQ(CarMarkerWords[MARKER_OWN_CAR], 0xFF20E020u);
}

TEST_F(InterfaceSettings, MissingFileLeavesTheDefaults)
{
    const SettingsSnapshot before = SettingsSnapshot::Take();
    UiBigCol = {1, 2, 3, 0};
    InterfaceCfgRead();
    const SettingsSnapshot after = SettingsSnapshot::Take();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(InterfaceSettings, OnlyOwnCarChangesOneColour)
{
    SettingsSnapshot expected = SettingsSnapshot::Take();
    expected.colours[13 + MARKER_OWN_CAR] = {1, 2, 3, 0};
    ReadFileText("Own Car 1 2 3\n");
    const SettingsSnapshot got = SettingsSnapshot::Take();
    EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0);
    EXPECT_EQ(CarMarkerWords[MARKER_OWN_CAR], 0xFF010203u);
}

TEST_F(InterfaceSettings, ValuesAreBoundedAndKeysSpottedAnywhere)
{
    struct Case {
        const char* text;
        const UiColour* colour;  // null: check the opacities
        const char* expected;    // colour "r g b", or "button big" opacities
    };
    const Case cases[] = {
        {"Button Opacity 1.7\n", nullptr, "1.000000 0.300000"},
        {"Big Opacity -0.2\n", nullptr, "0.400000 0.000000"},
        {"Big Opacity nan\n", nullptr, "0.400000 0.000000"},
        {"Title Grey 300 0 0\n", &UiTitleGrey, "44 0 0"},
        {"Title Grey -1 256 511\n", &UiTitleGrey, "255 0 255"},
        // A key inside another line, after other text and before more.
        {"some words Big Text 1 2 3 and more\n", &UiBigText, "1 2 3"},
        // "Text Selected " is not spotted inside "Text Unselected ".
        {"Text Unselected 9 9 9\n", &UiTextSelected, "255 255 255"},
        {"Text Unselected 9 9 9\n", &UiTextUnselected, "9 9 9"},
        // Keys match with their case and their final blank only.
        {"own car 1 2 3\nOwn Car\n", &UiCarMarkers[MARKER_OWN_CAR], "32 224 32"},
        // The last value given wins.
        {"Button Red 1 1 1\nButton Red 2 2 2\n", &UiButtonRed, "2 2 2"},
        // Reading stops at the first number that is missing; the rest keep their values.
        {"Button Alt 7 x 9\n", &UiButtonAlt, "7 180 30"},
        {"Car Lap Ahead 5 6 7", &UiCarMarkers[MARKER_CAR_LAP_AHEAD], "5 6 7"},
    };
    for (const Case& c : cases) {
        InterfaceCfgDefaults();
        ReadFileText(c.text);
        char got[64];
        if (c.colour)
            std::snprintf(got, sizeof got, "%s", ColourText(*c.colour).c_str());
        else
            std::snprintf(got, sizeof got, "%f %f", double(ButtonOpacity), double(BigOpacity));
        EXPECT_STREQ(got, c.expected) << "file: " << c.text;
    }
}

TEST_F(InterfaceSettings, AlphaWordsFollowTheOpacitiesRead)
{
    ReadFileText("Button Opacity 1.0\nBig Opacity 0.0\n");
    EXPECT_EQ(ButtonAlphaWord, 0xFF000000u);
    EXPECT_EQ(BigAlphaWord, 0u);
}

TEST_F(InterfaceSettings, WriteThenReadRoundTrip)
{
    ButtonOpacity = 0.25f;
    BigOpacity = 0.75f;
    UiTextString = {1, 2, 3, 0};
    UiCarMarkers[MARKER_CAR_BEHIND] = {250, 0, 7, 0};
    UiSmallMapDark = {9, 8, 7, 0};
    const SettingsSnapshot written = SettingsSnapshot::Take();
    ASSERT_EQ(InterfaceCfgWrite(), 1);
    const std::string text = ReadWholeFile(INTERFACE_CONFIG_FILE);
    EXPECT_EQ(text.rfind("Big Opacity 0.75\nBig Col 5 0 0\nButton Opacity 0.25\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nCar Behind 250 0 7\nCar Lap Behind 208 96 0\n"), std::string::npos)
        << text;
    InterfaceCfgDefaults();
    InterfaceCfgRead();
    const SettingsSnapshot read = SettingsSnapshot::Take();
    EXPECT_EQ(std::memcmp(&written, &read, sizeof read), 0);
}

TEST_F(InterfaceSettings, FailedWriteKeepsTheOldFile)
{
    const std::string old = "Own Car 1 2 3\n";
    WriteWholeFile(INTERFACE_CONFIG_FILE, old);
    // A file size limit below the settings' length makes the write fail even for root; the
    // signal of an exceeded limit is ignored so that the write returns an error instead.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 32;
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = InterfaceCfgWrite();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadWholeFile(INTERFACE_CONFIG_FILE), old);
}

TEST_F(InterfaceSettings, WriteIntoAMissingFolderFails)
{
    EXPECT_EQ(InterfaceCfgWriteTo("no_such_folder/interface_cfg.txt"), 0);
    EXPECT_FALSE(PathExists("no_such_folder"));
}

}  // namespace
