// Start-up decisions that need no window: the display-mode choice against the adapter's
// modes, the check of the default skin and engine files, and the data folders it makes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/config.h"
#include "app/frame.h"
#include "app/programstart.h"
#include "app/startup.h"
#include "common/testfiles.h"
#include "platform/os/folders.h"
#include "render/device.h"
#include "zyndata/data_folder.h"

namespace {

// Builds one entry of an adapter's mode list. A non-zero reserved value marks a mode that
// ChooseDisplayMode must pass over.
DisplayModeRecord Mode(int w, int h, int is16, int refresh, int reserved = 0)
{
    DisplayModeRecord m;
    m.width = w;
    m.height = h;
    m.is16Bit = is16;
    m.refresh = refresh;
    m.reserved = reserved;
    return m;
}

// Gives each test one adapter at index 0, full-screen mode and a 1920 x 1080 desktop. A test fills
// the mode list and ScreenInfo or Cfg.window, calls ChooseDisplayMode, and reads the choice from
// the globals it sets.
class DisplayModeChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        ConfigDefaults();
        Windowed = 0;
        DesktopWidth = 1920;
        DesktopHeight = 1080;
        Adapters.assign(1, AdapterRecord());
        AdapterIndex = 0;
    }
    void TearDown() override { Adapters.clear(); }
    // Refers into Adapters[0], so it may be used only while SetUp's single record is in place.
    std::vector<DisplayModeRecord>& Modes() { return Adapters[0].modes; }
};

TEST_F(DisplayModeChoice, StoredModeAndPresetsFindTheirIndices)
{
    Modes() = {Mode(640, 480, 1, 0), Mode(800, 600, 1, 0), Mode(800, 600, 0, 0),
               Mode(1024, 768, 1, 0, 1) /* reserved: never chosen */, Mode(1024, 768, 1, 0)};
    // Size alone does not decide: indices 1 and 2 are both 800 x 600, and the stored mode, which
    // is not 16-bit, must pick index 2. The preset of the same size picks the 16-bit one at index
    // 1.
    ScreenInfo = {0, 0, 800, 600, -1};
    ChooseDisplayMode();
    EXPECT_EQ(FullScreenModeIndex, 2);
    EXPECT_EQ(DisplayModePreset[0].modeIndex, 0);
    EXPECT_EQ(DisplayModePreset[1].modeIndex, 1);
    // Index 3 has the right size but is reserved, so the preset takes index 4.
    EXPECT_EQ(DisplayModePreset[2].modeIndex, 4);
    EXPECT_EQ(DisplayModePreset[3].modeIndex, -1);
    EXPECT_EQ(ScreenWidth, 800);
    EXPECT_EQ(ScreenHeight, 600);
}

TEST_F(DisplayModeChoice, UnofferedSize_FallsBackTo16Bit1024Or1stMode)
{
    // Two 16-bit modes of 1024 x 768 are offered. The first in the list wins, refresh 75, not the
    // one with the higher rate.
    Modes() = {Mode(640, 480, 0, 60), Mode(1024, 768, 1, 75), Mode(1024, 768, 1, 120)};
    ScreenInfo = {0, 0, 1600, 1200, -1};
    ChooseDisplayMode();
    EXPECT_EQ(FullScreenModeIndex, 1);
    EXPECT_EQ(ScreenInfo.width, 1024);
    EXPECT_EQ(ScreenInfo.refresh, 75);

    // With no 1024 x 768 in the list the first mode is taken as it is, even though it is not
    // 16-bit. ScreenInfo is set again because the previous call wrote its choice into it.
    Modes() = {Mode(640, 480, 0, 60), Mode(1280, 1024, 0, 60)};
    ScreenInfo = {0, 0, 1600, 1200, -1};
    ChooseDisplayMode();
    EXPECT_EQ(FullScreenModeIndex, 0);
    EXPECT_EQ(ScreenWidth, 640);
    EXPECT_EQ(ScreenInfo.is16Bit, 0);
}

TEST_F(DisplayModeChoice, NoStoredMode_TakesTheDesktop)
{
    Adapters[0].desktopKnown = 1;
    Adapters[0].desktop = Mode(1280, 960, 0, 60);
    Modes() = {Mode(1280, 960, 0, 60)};
    // A width and height of 0 mean that no mode is stored.
    ScreenInfo = {0, 0, 0, 0, -1};
    ChooseDisplayMode();
    EXPECT_EQ(FullScreenModeIndex, 0);
    EXPECT_EQ(DisplayModePreset[3].width, 1280);
    EXPECT_EQ(DisplayModePreset[3].modeIndex, 0);

    // Without a known desktop: 16-bit 1024 x 768 at the adapter's default refresh.
    Adapters[0].desktopKnown = 0;
    Modes().push_back(Mode(1024, 768, 1, 0));
    ScreenInfo = {0, 0, 0, 0, -1};
    ChooseDisplayMode();
    EXPECT_EQ(FullScreenModeIndex, 1);
    EXPECT_EQ(ScreenInfo.width, 1024);
    EXPECT_EQ(ScreenInfo.is16Bit, 1);
}

TEST_F(DisplayModeChoice, WindowLargerThanDesktop_IsReduced)
{
    Windowed = 1;
    Modes() = {Mode(1024, 768, 1, 0)};
    // The window is 3000 x 2000 at an offset, so its size is the difference of the edges. Both
    // sides exceed the desktop and become 1920 - 128 = 1792 and 1080 - 96 = 984, and the reduced
    // size is written back to Cfg.window.
    Cfg.window = {10, 20, 10 + 3000, 20 + 2000};
    ChooseDisplayMode();
    EXPECT_EQ(ScreenWidth, 1920 - 128);
    EXPECT_EQ(ScreenHeight, 1080 - 96);
    EXPECT_EQ(Cfg.window.right - Cfg.window.left, 1920 - 128);
    Cfg.window = {10, 20, 810, 620};
    ChooseDisplayMode();
    EXPECT_EQ(ScreenWidth, 800);
    EXPECT_EQ(ScreenHeight, 600);
}

TEST_F(DisplayModeChoice, WindowThatFitsTheDesktop_GetsItsSize)
{
    // A side is cut only when it is longer than the desktop's; a window as large as the
    // desktop (a screen without panels or frames) keeps its client size.
    struct Case {
        int desktopW, desktopH, w, h, wantW, wantH;
    };
    // Each side is judged by itself. At 1281 x 600 only the width is one pixel too long, so it
    // drops to 1152 while the height stays; at 800 x 721 only the height drops, to 624.
    const Case cases[] = {
        {1280, 720, 1280, 720, 1280, 720},
        {1280, 720, 1279, 719, 1279, 719},
        {1280, 720, 1281, 600, 1280 - 128, 600},
        {1280, 720, 800, 721, 800, 720 - 96},
    };
    Windowed = 1;
    Modes() = {Mode(1280, 720, 0, 0)};
    for (const Case& c : cases) {
        DesktopWidth = c.desktopW;
        DesktopHeight = c.desktopH;
        Cfg.window = {0, 0, c.w, c.h};
        ChooseDisplayMode();
        EXPECT_EQ(ScreenWidth, c.wantW) << c.w << " x " << c.h;
        EXPECT_EQ(ScreenHeight, c.wantH) << c.w << " x " << c.h;
        EXPECT_EQ(Cfg.window.right, c.wantW);
        EXPECT_EQ(Cfg.window.bottom, c.wantH);
    }
}

// Works in a fresh temporary folder with a complete default data folder, from which the tests
// remove single files. The change of folder has to come before WriteDefaultDataFolder, because
// "data" is a relative path, and TearDown returns to the folder saved here.
class DefaultFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "zyndefXXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer, and pattern holds the real name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        saved_ = cwd;
        ASSERT_EQ(chdir(folder_.c_str()), 0);
        std::string error;
        ASSERT_TRUE(WriteDefaultDataFolder("data", &error)) << error;
    }
    void TearDown() override { ASSERT_EQ(chdir(saved_.c_str()), 0); }
    std::string folder_, saved_;
};

TEST_F(DefaultFiles, MissingFiles_NameTheLastPathTried)
{
    EXPECT_EQ(MissingDefaultFile(), nullptr);

    std::remove("data/engine/VMA_default.eng");
    ASSERT_NE(MissingDefaultFile(), nullptr);
    EXPECT_STREQ(MissingDefaultFile(), "data\\engine\\VMA_default.eng");

    // The first car's JPEG skin without a DDS twin stops start-up first.
    std::remove("data/skins/VAA_DEFAULT.jpg");
    EXPECT_STREQ(MissingDefaultFile(), "data\\skins\\VAA_DEFAULT.jpg");
    // With the DDS twin the JPEG is not needed.
    FILE* f = std::fopen("data/skins_dds/VAA_DEFAULT.dds", "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_STREQ(MissingDefaultFile(), "data\\engine\\VMA_default.eng");

    std::remove("data/skins/HEL_DEFAULT.jpg");
    EXPECT_STREQ(MissingDefaultFile(), "data\\skins\\HEL_DEFAULT.jpg");
}

// The program works in its own folder whatever folder it was started from; a hand-over file
// named relative to the starting folder keeps naming that file.
TEST(ProgramFolder, EnteredWhateverTheStartingFolder)
{
    // The environment variable names the folder to enter. Expected paths go through canonical
    // because the current folder is reported with symbolic links resolved, and the temporary
    // folder may lie behind one.
    ScopedWorkDir start;
    TempDir program("zynprog");
    setenv("ZYN_PROGRAM_DIR", program.Path().c_str(), 1);
    std::string line = "race.spr";
    ASSERT_TRUE(EnterProgramFolder(&line));
    EXPECT_EQ(CurrentFolder(), std::filesystem::canonical(program.Path()).string());
    EXPECT_EQ(line, std::filesystem::canonical(start.Path()).string() + "/race.spr");

    // The first call has already moved into the program folder, so that is now the starting folder
    // and lap.mpr is resolved against it. The quotes around the name must survive.
    line = "\"lap.mpr\"";
    ASSERT_TRUE(EnterProgramFolder(&line));
    EXPECT_EQ(line, "\"" + std::filesystem::canonical(program.Path()).string() + "/lap.mpr\"");
    line = "/host=x/laps=3";
    ASSERT_TRUE(EnterProgramFolder(&line));
    EXPECT_EQ(line, "/host=x/laps=3") << "a command line stays as it is";

    unsetenv("ZYN_PROGRAM_DIR");
    ASSERT_TRUE(EnterProgramFolder(&line));
    EXPECT_EQ(CurrentFolder(), ProgramFolder()) << "the folder of the executable";

    // A folder that cannot be entered makes the call fail, and the message on stderr has to
    // contain its path.
    setenv("ZYN_PROGRAM_DIR", (program / "missing").c_str(), 1);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(EnterProgramFolder(&line));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("missing"), std::string::npos);
    unsetenv("ZYN_PROGRAM_DIR");
}

// Temporaries of a killed save: only the writer's own pattern, only old regular files.
TEST(StaleTemporaries, OnlyOldFilesOfTheWritersPattern)
{
    TempDir dir("zynstale");
    const char* stale[] = {"cfg.txt.tmp4242_0", "Ann.ply.tmp1_17"};
    // Each name misses the pattern "name.tmp<digits>_<digits>" in one way: no number, no
    // underscore, no second number, a letter among the digits, or nothing before ".tmp".
    const char* kept[] = {"cfg.txt",  "notes.tmp", "a.tmp12", "a.tmp12_",
                          "a.tmpx_1", "a.tmp1_2x", ".tmp1_2"};
    for (const char* name : stale)
        WriteWholeFile(dir / name, "x");
    for (const char* name : kept)
        WriteWholeFile(dir / name, "x");
    WriteWholeFile(dir / "fresh.txt.tmp5_5", "x");
    ASSERT_EQ(mkdir((dir / "old.tmp1_1").c_str(), 0755), 0);
    // Two hours is well past the limit of 3600 seconds used below. The kept names and the folder
    // are aged as well, so only their name or type can save them; fresh.txt.tmp5_5 matches the
    // pattern and is saved by its age alone.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    for (const char* name : stale)
        std::filesystem::last_write_time(dir / name, old);
    for (const char* name : kept)
        std::filesystem::last_write_time(dir / name, old);
    std::filesystem::last_write_time(dir / "old.tmp1_1", old);

    EXPECT_EQ(RemoveStaleTempFiles(dir.Path().c_str(), 3600), 2);
    for (const char* name : stale)
        EXPECT_FALSE(PathExists(dir / name)) << name;
    for (const char* name : kept)
        EXPECT_TRUE(PathExists(dir / name)) << name;
    EXPECT_TRUE(PathExists(dir / "fresh.txt.tmp5_5")) << "a write of another copy may be going on";
    EXPECT_TRUE(PathExists(dir / "old.tmp1_1")) << "folders are left alone";
}

// The garage writes personal colours into data/colours: an install without that folder gets
// it at start-up like the other folders the program writes to.
TEST_F(ProgramStart, MakesTheColoursFolder)
{
    // SetUp has copied the build's data folder, which may already contain colours, so it is
    // removed before start-up runs.
    std::filesystem::remove_all(folder / "data/colours");
    ASSERT_TRUE(Start("/host=Test /dedicated=invisible"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "data/colours"));
}

}  // namespace
