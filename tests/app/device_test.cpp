// The application side of the graphics device: window switches refused by the adapter, the
// capability report lowering settings, the pixel writer by back-buffer format and the
// display-mode switches' bookkeeping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/config.h"
#include "app/device.h"
#include "app/frame.h"
#include "core/messages.h"
#include "platform/gfx/device.h"
#include "render/colour.h"
#include "render/device.h"
#include "render/materials.h"
#include "render/pictures.h"
#include "render/render_fixture_helper.h"

namespace {

// Drives the window and display-mode switches, the capability report and the pixel-format choice
// by setting global variables, then reads the globals and the message log back. DeviceStart works
// on a hand-made adapter list of three modes with DeviceReady at 0. DeviceModeSwitch sets
// DeviceReady to 1 on top of NullRenderer, so that a refusal can come from Device itself. The
// state is shared by the whole program, so the fixtures reset what their tests read, and steps
// inside a test build on the values left by the steps before.
bool LastMessageIs(const char* text)
{
    // Only the newest line counts. With an empty log n is 0 and the && stops before line -1 is
    // asked for.
    int n = MessageLineCount();
    return n > 0 && std::strcmp(MessageLineText(n - 1), text) == 0;
}

class DeviceStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ConfigDefaults();
        Adapters.clear();
        AdapterRecord primary;
        primary.isPrimary = 1;
        primary.canWindow = 1;
        // The push order fixes the mode indices: 0 is 640x480, 1 is 800x600 and 2 is 1024x768.
        // Multiplying before dividing keeps the 4:3 heights exact, as in 640 * 3 / 4 = 1920 / 4 =
        // 480.
        for (int w : {640, 800, 1024}) {
            DisplayModeRecord m;
            m.width = w;
            m.height = w * 3 / 4;
            m.is16Bit = 1;
            m.refresh = 60;
            primary.modes.push_back(m);
        }
        Adapters.push_back(primary);
        AdapterIndex = 0;
        DeviceReady = 0;
        Windowed = 0;
        FullScreenModeIndex = 0;
        ClearMessages();
    }
    void TearDown() override
    {
        Adapters.clear();
        AdapterIndex = 0;
    }
};

TEST_F(DeviceStart, GoWindow_RefusedOnSecondaryAdapterKeepsFullScreen)
{
    // The copy keeps isPrimary and canWindow at 1, so the refusal below follows from AdapterIndex
    // being 1 and not from those fields.
    Adapters.push_back(Adapters[0]);
    AdapterIndex = 1;
    EXPECT_EQ(GoWindow(), 0);
    EXPECT_EQ(Windowed, 0);
    EXPECT_TRUE(LastMessageIs("Can't go to window - not using the primary adapter"));

    AdapterIndex = 0;
    Adapters[0].canWindow = 0;
    // The two results run opposite ways: CanWindow gives 1 for a refusal and 0 when a window is
    // possible, while GoWindow gives 0 for a refusal.
    EXPECT_EQ(CanWindow(), 1);
    EXPECT_TRUE(LastMessageIs("This adapter can't render in windowed mode"));
    Adapters[0].canWindow = 1;
    EXPECT_EQ(CanWindow(), 0);
}

TEST_F(DeviceStart, GoFullScreen_TakesTheModeAndRefusesUnknownIndices)
{
    Windowed = 1;
    EXPECT_EQ(GoFullScreen(2), 1);
    EXPECT_EQ(Windowed, 0);
    EXPECT_EQ(FullScreenModeIndex, 2);
    EXPECT_EQ(ScreenInfo.width, 1024);
    EXPECT_EQ(ScreenInfo.height, 768);
    EXPECT_EQ(ScreenInfo.is16Bit, 1);
    EXPECT_EQ(ScreenInfo.refresh, 60);
    // A stale index names no mode: nothing changes.
    Windowed = 1;
    EXPECT_EQ(GoFullScreen(7), 0);
    EXPECT_EQ(Windowed, 1);
    EXPECT_EQ(FullScreenModeIndex, 2);
}

TEST_F(DeviceStart, ScreenSizeCheck_TakesTheDeviceSize)
{
    ScreenWidth = 800;
    ScreenHeight = 600;
    DeviceSurfaceWidth = 800;
    DeviceSurfaceHeight = 600;
    ScreenSizeCheck("resize");
    EXPECT_EQ(MessageLineCount(), 0);
    // Only the height now differs, 600 against 580. The check must take the device's value and end
    // its message with the caller's word.
    DeviceSurfaceHeight = 580;
    ScreenSizeCheck("resize");
    EXPECT_EQ(ScreenHeight, 580);
    EXPECT_TRUE(LastMessageIs("Screen dimensions changed : resize"));
}

// The baseline that each case then weakens in one respect. Fields not set here are zero. Width and
// height limits differ on purpose, so the expected texture size of 1024 shows that the smaller one
// decides.
GfxCaps FullCaps()
{
    GfxCaps c = {};
    c.TextureAddressCaps = D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_WRAP;
    c.SrcBlendCaps = D3DPBLENDCAPS_DESTCOLOR | D3DPBLENDCAPS_ONE;
    c.DestBlendCaps = D3DPBLENDCAPS_SRCCOLOR | D3DPBLENDCAPS_ZERO;
    c.TextureOpCaps = D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X;
    c.MaxSimultaneousTextures = 2;
    c.MaxTextureWidth = 2048;
    c.MaxTextureHeight = 1024;
    c.MaxAnisotropy = 16;
    c.Caps2 = D3DCAPS2_DYNAMICTEXTURES;
    return c;
}

TEST_F(DeviceStart, Caps_LowerTheSettingsTheDeviceCannotHonour)
{
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer; each edits the case's
        // own copy of the full capabilities.
        void (*change)(GfxCaps&);
        bool dxt3;
        int mipIn;
        int expectShadowMode, expectOverBright, expectMulti, expectHalfTex, expectMip;
    } cases[] = {
        {"full device", [](GfxCaps&) {}, true, 8, 2, 1, 1, 0, 8},
        {"anisotropy 4", [](GfxCaps& c) { c.MaxAnisotropy = 4; }, true, 8, 2, 1, 1, 0, 4},
        {"anisotropy 1 counts as 2", [](GfxCaps& c) { c.MaxAnisotropy = 1; }, true, 16, 2, 1, 1, 0,
         2},
        {"no DXT3", [](GfxCaps&) {}, false, 1, 2, 1, 1, 1, 1},
        {"no clamp", [](GfxCaps& c) { c.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP; }, true, 1, 0,
         0, 1, 0, 1},
        {"no modulate 2x", [](GfxCaps& c) { c.TextureOpCaps = D3DTEXOPCAPS_MODULATE; }, true, 1, 2,
         0, 1, 0, 1},
        {"one texture", [](GfxCaps& c) { c.MaxSimultaneousTextures = 1; }, true, 1, 2, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // ApplyGraphicsCaps lowers these globals in place, so they are raised again for every
        // case. Otherwise the shadow mode 0 left by "no clamp" would carry into the next row.
        ConfigDefaults();
        Cfg.shadowMode = 2;
        Cfg.halfTexRes = 0;
        Cfg.mipFilter = c.mipIn;
        OverBright = 1;
        MultiTextureOn = 1;
        MaxTextureSize = 4096;
        GfxCaps caps = FullCaps();
        c.change(caps);
        int compressed = ApplyGraphicsCaps(caps, true, c.dxt3);
        EXPECT_EQ(compressed, c.dxt3 ? 1 : 0) << c.what;
        EXPECT_EQ(Cfg.shadowMode, c.expectShadowMode) << c.what;
        EXPECT_EQ(OverBright, c.expectOverBright) << c.what;
        EXPECT_EQ(MultiTextureOn, c.expectMulti) << c.what;
        EXPECT_EQ(Cfg.halfTexRes, c.expectHalfTex) << c.what;
        EXPECT_EQ(Cfg.mipFilter, c.expectMip) << c.what;
        EXPECT_EQ(MaxTextureSize, 1024) << c.what;
        EXPECT_EQ(PictureLoad.compressionSupported, c.dxt3 ? 1 : 0) << c.what;
        EXPECT_EQ(PictureLoad.halfTextureSize, c.expectHalfTex) << c.what;
        EXPECT_EQ(PictureLoad.maxTextureSize, 1024) << c.what;
    }
    // SetUp does not touch PictureLoad, so the lowered limits would otherwise reach later tests.
    PictureLoad = PictureLoadSettings{};
}

TEST_F(DeviceStart, PixelFormat_ChoosesTheWriter)
{
    struct Case {
        uint32_t format;
        const char* name;
        int bits;
        PixelWriter writer;
    } cases[] = {
        {D3DFMT_A8R8G8B8, "A888", 32, PackColourAlpha},
        {D3DFMT_X8R8G8B8, "X888", 32, PackColourAlpha},
        {D3DFMT_R5G6B5, "565", 16, PackRgb565},
        {D3DFMT_X1R5G5B5, "X555", 16, PackRgb555},
    };
    // Row order matters: the last row leaves 16 bits and PackRgb555, which the unknown format
    // after the loop must keep. Setting NewBackBufferFormat asks for a new choice, and
    // PixelFormatName clears it once the writer is chosen.
    for (const Case& c : cases) {
        BackBufferFormat = c.format;
        NewBackBufferFormat = 1;
        EXPECT_STREQ(PixelFormatName(), c.name);
        EXPECT_EQ(PixelBits, c.bits) << c.name;
        EXPECT_EQ(CurrentPixelWriter, c.writer) << c.name;
        EXPECT_EQ(NewBackBufferFormat, 0);
    }
    // An unknown format keeps the current writer.
    BackBufferFormat = D3DFMT_L8;
    EXPECT_STREQ(PixelFormatName(), "unknown");
    EXPECT_EQ(PixelBits, 16);
    EXPECT_EQ(CurrentPixelWriter, PackRgb555);
    EXPECT_EQ(ColourPacker, PackColour);
}

// A mode the display refuses: the device goes back to the mode it had, the switch keeps the
// settings of that mode and says so; the next mode it takes is switched to.
class DeviceModeSwitch : public NullRenderer {
protected:
    void SetUp() override
    {
        // The base set-up runs first so that the values below replace whatever it leaves.
        NullRenderer::SetUp();
        ConfigDefaults();
        ClearMessages();
        DeviceReady = 1;
        Windowed = 1;
        FullScreenModeIndex = -1;
        ScreenWidth = 800;
        ScreenHeight = 600;
    }
    void TearDown() override
    {
        DeviceReady = 0;
        NullRenderer::TearDown();
    }
};

TEST_F(DeviceModeSwitch, RefusedModeKeepsTheLastGoodOne)
{
    // A default-pool texture that outlives the reset makes the device refuse it.
    GfxTexture* held = nullptr;
    ASSERT_EQ(Device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &held), D3D_OK);
    EXPECT_EQ(GoFullScreen(1), 0);
    EXPECT_EQ(Windowed, 1);
    EXPECT_EQ(FullScreenModeIndex, -1);
    EXPECT_EQ(ScreenWidth, 800);
    EXPECT_EQ(DeviceCreated.windowed, 1) << "the device asked back into its window";
    bool said = false;
    // The whole log is searched, because other lines may follow the refusal.
    for (int i = 0; i < MessageLineCount(); i++)
        said = said || std::strstr(MessageLineText(i), "not available") != nullptr;
    EXPECT_TRUE(said);

    // With the texture gone the same call must succeed, which ties the earlier refusal to the held
    // texture and not to mode 1.
    held->Release();
    EXPECT_EQ(GoFullScreen(1), 1);
    EXPECT_EQ(Windowed, 0);
    EXPECT_EQ(FullScreenModeIndex, 1);
    EXPECT_EQ(DeviceCreated.windowed, 0);
}

}  // namespace
