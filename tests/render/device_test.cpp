// The renderer's device layer on the null system: the graphics card file, the adapters and
// their modes, the depth choice, the present parameters, the device's default states, mode
// changes, reset and loss, and the depth surfaces for drawing into textures.
#include "render/device.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/testfiles.h"
#include "platform/gfx/device.h"
#include "platform/gfx/null_device.h"
#include "render/batch.h"
#include "render/buffers.h"
#include "render/frame.h"
#include "render/statecache.h"
#include "render_fixture_helper.h"

namespace {

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison.
std::string ReadText(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteText(const std::string& path, const std::string& text)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the code under test opens the file. Older content is replaced.
    std::ofstream(path) << text;
}

// The graphics state is global, so it is shut down before each test as well as after it; a test
// then does not depend on which one ran earlier.
class CardConfig : public ::testing::Test {
protected:
    void SetUp() override { ShutdownGraphics(); }
    void TearDown() override { ShutdownGraphics(); }
    TempDir dir;
};

TEST_F(CardConfig, MissingFileKeepsTheDefaults)
{
    // Values other than the defaults are set first, so the read has to put the defaults back
    // itself when there is no file.
    CardAdapterSelect = 5;
    CardZbdSelect = 3;
    CardSimpleTrack = 2;
    ReadCardConfigFrom((dir / "none.txt").c_str());
    EXPECT_EQ(CardAdapterSelect, 0);
    EXPECT_EQ(CardZbdSelect, -1);
    EXPECT_EQ(CardSimpleTrack, 0);
}

TEST_F(CardConfig, ValuesAreClampedToTheirRanges)
{
    // The adapter is held to 0 to 7, the depth choice to -1 to 3 and the track setting to 0 to 2.
    // A number too long for an int ends at the upper limit, and text that is no number leaves the
    // default. The last row shows that a key is found even after other words on its line.
    struct Case {
        const char* text;
        int adapter, zbd, simple;
    } cases[] = {
        {"Adapter Select 3\nAdapter Name X\nZBD Select 2\nSimple Track 1\n", 3, 2, 1},
        {"Adapter Select 99\nZBD Select -7\nSimple Track 5\n", 7, -1, 2},
        {"Adapter Select -1\nZBD Select 9\nSimple Track -3\n", 0, 3, 0},
        {"Adapter Select 99999999999999\nZBD Select x\n", 7, -1, 0},
        // The adapter's name is ignored even when it holds a key.
        {"Adapter Name ZBD Select 3 Simple Track 2\nAdapter Select 1\n", 1, -1, 0},
        {"junk Simple Track 2", 0, -1, 2},
    };
    // The rows run one after another on the same globals. The last one names no adapter and must
    // give 0, although the row before it left 1.
    for (const Case& c : cases) {
        WriteText(dir / "card_cfg.txt", c.text);
        ReadCardConfigFrom((dir / "card_cfg.txt").c_str());
        EXPECT_EQ(CardAdapterSelect, c.adapter) << c.text;
        EXPECT_EQ(CardZbdSelect, c.zbd) << c.text;
        EXPECT_EQ(CardSimpleTrack, c.simple) << c.text;
    }
}

TEST_F(CardConfig, RoundTripWritesTheChosenDepthClassAndTheAdapterName)
{
    // The -1 asks for an automatic depth class, so the class written to the file below is the one
    // that start-up settled on.
    ASSERT_EQ(InitGraphicsOn(CreateNullSystem(DefaultNullConfig()), -1, 0), 0);
    CardAdapterSelect = 0;
    CardSimpleTrack = 2;
    ASSERT_TRUE(WriteCardConfigTo((dir / "card_cfg.txt").c_str()));
    char want[256];
    std::snprintf(want, sizeof want,
                  "Adapter Select 0\nAdapter Name Null device\nZBD Select %d\nSimple Track 2\n",
                  GraphicsState.depthClass);
    EXPECT_EQ(ReadText(dir / "card_cfg.txt"), want);
    // If the file held the request instead of the result, it would say -1 and the choice would be
    // made again at each start.
    EXPECT_NE(GraphicsState.depthClass, -1);
    ReadCardConfigFrom((dir / "card_cfg.txt").c_str());
    EXPECT_EQ(CardZbdSelect, GraphicsState.depthClass);
    EXPECT_EQ(CardSimpleTrack, 2);
}

class Adapters_ : public ::testing::Test {
protected:
    void SetUp() override { ShutdownGraphics(); }
    void TearDown() override { ShutdownGraphics(); }
    // Replaces only the mode list of the first adapter; its depth formats and caps stay as in the
    // default configuration.
    static NullSystemConfig WithModes(std::vector<GfxDisplayMode> modes)
    {
        NullSystemConfig c = DefaultNullConfig();
        c.adapters[0].modes = std::move(modes);
        return c;
    }
};

TEST_F(Adapters_, RefreshRatesAddTheDefaultEntryAndSmallModesAreDropped)
{
    // Of six modes, 640 x 400 and 512 x 384 are dropped and the second 1024 x 768 at 60 is merged
    // with the first. That size has named rates, so an entry with rate 0 is added in front of
    // them, while 800 x 600 already has rate 0 and gains nothing. This leaves 1 + 3 = 4, sorted by
    // size and then by rate.
    const uint32_t X = D3DFMT_X8R8G8B8;
    ASSERT_EQ(InitGraphicsOn(CreateNullSystem(WithModes({{1024, 768, 75, X},
                                                         {640, 400, 60, X},
                                                         {1024, 768, 60, X},
                                                         {512, 384, 60, X},
                                                         {1024, 768, 60, X},
                                                         {800, 600, 0, X}})),
                             1, 0),
              0);
    ASSERT_EQ(Adapters.size(), 1u);
    const auto& m = Adapters[0].modes;
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].width, 800);
    EXPECT_EQ(m[0].refresh, 0);
    for (int i = 1; i < 4; i++) {
        EXPECT_EQ(m[size_t(i)].width, 1024);
        EXPECT_EQ(m[size_t(i)].height, 768);
    }
    EXPECT_EQ(m[1].refresh, 0);
    EXPECT_EQ(m[2].refresh, 60);
    EXPECT_EQ(m[3].refresh, 75);
    EXPECT_EQ(m[1].depthFormat, uint32_t(D3DFMT_D16)) << "class 1 asked for";
}

TEST_F(Adapters_, AspectClassesAndFormatOrder)
{
    // Class 1 is for very wide pictures, here 3.75 and 4 to 1, class 0 for 5:4 and 4:3, and class
    // 2 for 16:10 between them.
    EXPECT_EQ(AspectClass(3840, 1024), 1);
    EXPECT_EQ(AspectClass(3072, 768), 1);
    EXPECT_EQ(AspectClass(1280, 1024), 0);
    EXPECT_EQ(AspectClass(1024, 768), 0);
    EXPECT_EQ(AspectClass(1680, 1050), 2);

    NullSystemConfig c = WithModes({{1280, 1024, 0, D3DFMT_R5G6B5},
                                    {1280, 1024, 0, D3DFMT_X8R8G8B8},
                                    {3840, 1024, 0, D3DFMT_X8R8G8B8},
                                    {1680, 1050, 0, D3DFMT_X8R8G8B8}});
    ASSERT_EQ(InitGraphicsOn(CreateNullSystem(c), 1, 0), 0);
    const auto& m = Adapters[0].modes;
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].width, 1280);
    // Direct3D numbers R5G6B5 as 23 and X8R8G8B8 as 22, so at equal size the 16-bit mode comes
    // first. Code that takes the first match by size alone therefore gets 16 bits.
    EXPECT_EQ(m[0].format, uint32_t(D3DFMT_R5G6B5)) << "higher format code first";
    EXPECT_EQ(m[0].is16Bit, 1);
    EXPECT_EQ(m[1].format, uint32_t(D3DFMT_X8R8G8B8));
    EXPECT_EQ(m[1].is16Bit, 0);
    EXPECT_EQ(m[0].aspectClass, 0);
    EXPECT_EQ(m[2].width, 1680);
    EXPECT_EQ(m[2].aspectClass, 2);
    EXPECT_EQ(m[3].aspectClass, 1);
}

TEST_F(Adapters_, AutomaticDepthPrefers24BitWithHardwareVertexShading)
{
    // Class 2 needs both vertex shader 1.1 and hardware transform and lighting. The second row has
    // only shader version 1.0 and the third lacks the hardware flag, and either one leads to class
    // 1 with software vertex processing.
    struct Case {
        uint32_t vsVersion, devCaps;
        int wantClass;
        uint32_t wantBehaviour;
    } cases[] = {
        {GFX_VS_VERSION_1_1, D3DDEVCAPS_HWTRANSFORMANDLIGHT, 2, D3DCREATE_MIXED_VERTEXPROCESSING},
        {0xFFFE0100u, D3DDEVCAPS_HWTRANSFORMANDLIGHT, 1, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {GFX_VS_VERSION_1_1, 0, 1, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
    };
    for (const Case& k : cases) {
        // Each row needs its own start-up, so the system of the row before has to go first.
        ShutdownGraphics();
        NullSystemConfig c = DefaultNullConfig();
        c.adapters[0].caps.VertexShaderVersion = k.vsVersion;
        c.adapters[0].caps.DevCaps = k.devCaps;
        ASSERT_EQ(InitGraphicsOn(CreateNullSystem(c), -1, 0), 0);
        EXPECT_EQ(GraphicsState.depthClass, k.wantClass);
        EXPECT_EQ(DepthChoiceSettled, k.wantClass);
        EXPECT_EQ(Adapters[0].modes[0].behaviour, k.wantBehaviour);
        EXPECT_EQ(OptionalCapKept, k.wantClass == 2 ? 1 : 0);
        // Classes 1 and 2 are available in all three rows, so the choice follows from the caps and
        // not from what the adapter offers.
        EXPECT_EQ(GraphicsState.depthClassAvailable[1], 1);
        EXPECT_EQ(GraphicsState.depthClassAvailable[2], 1);
        EXPECT_EQ(GraphicsState.depthClassAvailable[3], 0);
    }
}

TEST_F(Adapters_, NoUsableModeOrNoSystemIsRefused)
{
    // The code -2 means that a system is there but no adapter has a usable mode: the only mode is
    // too small, no depth format is left, or the configuration is empty. Having no system at all
    // gives -1.
    EXPECT_EQ(InitGraphicsOn(CreateNullSystem(WithModes({{512, 384, 0, D3DFMT_X8R8G8B8}})), 0, 0),
              -2);
    NullSystemConfig noDepth = DefaultNullConfig();
    noDepth.adapters[0].depthFormats.clear();
    EXPECT_EQ(InitGraphicsOn(CreateNullSystem(noDepth), 0, 0), -2);
    EXPECT_EQ(InitGraphicsOn(CreateNullSystem(NullSystemConfig{}), 0, 0), -2);
    EXPECT_EQ(InitGraphicsOn(nullptr, 0, 0), -1);
    EXPECT_EQ(CreateGraphicsDevice(nullptr, 0, 0), -1) << "no system";

    // An adapter choice past the valid ones takes the first.
    NullSystemConfig two = DefaultNullConfig();
    two.adapters.push_back(two.adapters[0]);
    ASSERT_EQ(InitGraphicsOn(CreateNullSystem(two), 0, 1), 0);
    EXPECT_EQ(AdapterIndex, 1);
    ShutdownGraphics();
    // Two adapters exist, so 5 is out of range and falls back to 0, not to the last one.
    ASSERT_EQ(InitGraphicsOn(CreateNullSystem(two), 0, 5), 0);
    EXPECT_EQ(AdapterIndex, 0);
}

using DeviceLayer = NullRenderer;

TEST_F(DeviceLayer, CreationSetsTheDefaultStatesAndConstants)
{
    EXPECT_EQ(GraphicsState.stage, 2);
    EXPECT_EQ(DeviceSurfaceWidth, 800);
    EXPECT_EQ(DeviceSurfaceHeight, 600);
    struct {
        uint32_t id, value;
    } render[] = {{D3DRS_CULLMODE, D3DCULL_CCW},
                  {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
                  {D3DRS_LIGHTING, 0},
                  {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                  {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
                  {D3DRS_ALPHAREF, 128},
                  {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
                  {D3DRS_DITHERENABLE, 1},
                  {D3DRS_ZENABLE, 1}};
    // The values are read from the device itself, so a state that was only cached and not sent
    // would fail here.
    for (auto r : render) {
        uint32_t v = 0;
        Device->GetRenderState(r.id, &v);
        EXPECT_EQ(v, r.value) << r.id;
    }
    uint32_t v = 0;
    Device->GetTextureStageState(0, D3DTSS_COLORARG2, &v);
    EXPECT_EQ(v, uint32_t(D3DTA_DIFFUSE));
    // Each texture stage is expected to read the coordinate set of its own number; stage 3 stands
    // as the example.
    Device->GetTextureStageState(3, D3DTSS_TEXCOORDINDEX, &v);
    EXPECT_EQ(v, 3u);
    Device->GetTextureStageState(2, D3DTSS_MINFILTER, &v);
    EXPECT_EQ(v, uint32_t(D3DTEXF_LINEAR));
    float c[4];
    Device->GetVertexShaderConstant(93, c, 1);
    EXPECT_EQ(c[0], 0.5f);
    EXPECT_EQ(c[3], 1.0f);
    Device->GetVertexShaderConstant(92, c, 1);
    EXPECT_EQ(c[1], 1.0f);
    // The arguments are the ones that give -1 when there is no system. With a device in place the
    // call returns 0 before they matter.
    EXPECT_EQ(CreateGraphicsDevice(nullptr, 0, 0), 0) << "a second call does nothing";
}

class DeviceLayerMultisample : public NullRenderer {
protected:
    NullSystemConfig Config() override
    {
        NullSystemConfig c = DefaultNullConfig();
        // The limit of 4 lets the test ask for a sample count that is taken and for one that is
        // too high.
        c.adapters[0].maxMultiSample = 4;
        return c;
    }
};

TEST_F(DeviceLayerMultisample, PresentParametersFollowTheModeAndOptions)
{
    DeviceCreated = DeviceRequest{0, 0, 1, 0};
    FillPresentParams(1);
    // This is a reference into GraphicsState, so each later FillPresentParams call shows through
    // it without fetching it again.
    const GfxPresentParams& p = GraphicsState.presentParams;
    EXPECT_EQ(p.BackBufferWidth, 8u) << "an empty client area still gets 8 x 8";
    EXPECT_EQ(p.BackBufferHeight, 8u);
    EXPECT_EQ(p.Flags, uint32_t(D3DPRESENTFLAG_LOCKABLE_BACKBUFFER));
    EXPECT_EQ(p.BackBufferCount, 1u);
    EXPECT_EQ(p.FullScreen_PresentationInterval, 0u);

    GraphicsState.verticalSync = 1;
    // The refresh rate and the depth format of a full-screen device come from the adapter's
    // current mode, so choosing mode 1 shows that the index is followed.
    Adapters[0].currentMode = 1;
    DeviceCreated = DeviceRequest{800, 600, 0, 4};
    FillPresentParams(0);
    EXPECT_EQ(p.BackBufferCount, 2u);
    EXPECT_EQ(p.FullScreen_PresentationInterval, uint32_t(D3DPRESENT_INTERVAL_ONE));
    EXPECT_EQ(p.FullScreen_RefreshRateInHz, uint32_t(Adapters[0].modes[1].refresh));
    EXPECT_EQ(p.AutoDepthStencilFormat, Adapters[0].modes[1].depthFormat);
    EXPECT_EQ(p.MultiSampleType, 4u);
    // One sample per pixel is the same as no multisampling, so it is passed on as 0.
    DeviceCreated.antialiasing = 1;
    FillPresentParams(0);
    EXPECT_EQ(p.MultiSampleType, 0u);
    // A count above the limit switches multisampling off; it is not lowered to 4.
    DeviceCreated.antialiasing = 16;
    FillPresentParams(0);
    EXPECT_EQ(p.MultiSampleType, 0u) << "above what the adapter takes";
}

TEST_F(DeviceLayer, SameModeTwiceResetsOnce)
{
    // A repeated request has to be recognised, since a reset empties the dynamic buffers. Size and
    // mode index both count: 640 x 480 with index 2 resets again although the size is the same.
    ChangeDisplayMode(640, 480, -1, 1, 0);
    ChangeDisplayMode(640, 480, -1, 1, 0);
    EXPECT_EQ(null->CountCalls(NULLCALL_RESET), 1u);
    EXPECT_EQ(DeviceSurfaceWidth, 640);
    ChangeDisplayMode(640, 480, 2, 1, 0);
    EXPECT_EQ(null->CountCalls(NULLCALL_RESET), 2u) << "a new mode index";
    ChangeDisplayMode(640, 480, 2, 1, 0);
    EXPECT_EQ(null->CountCalls(NULLCALL_RESET), 2u);
}

TEST_F(DeviceLayer, ResetDropsDynamicContentAndKeepsManagedContent)
{
    VertexBufferRecord *managed = nullptr, *dynamic = nullptr;
    ASSERT_EQ(NewVertexBuffer(9, D3DUSAGE_WRITEONLY, 0x142, 4, &managed), 0);
    ASSERT_EQ(NewVertexBuffer(9, 0x218, 0x142, 4, &dynamic), 0);
    for (VertexBufferRecord* r : {managed, dynamic}) {
        uint8_t* p = nullptr;
        ASSERT_EQ(LockVertexBuffer(r, 0, &p, 0, 4), 0);
        // Four vertices of 24 bytes make 96, so p[95] below is the last byte and shows whether the
        // whole buffer was kept.
        std::memset(p, 0xAB, 96);
        UnlockVertexBuffer(r);
    }
    // Direct3D keeps managed resources over a reset but demands that dynamic ones are released
    // before it. The record therefore stays valid while the buffer behind it is made anew, and a
    // pointer to the old buffer must not be kept.
    ResetDevice();
    EXPECT_EQ(null->CountCalls(NULLCALL_RESET), 1u);
    EXPECT_EQ(null->TestCooperativeLevel(), D3D_OK);
    ASSERT_NE(dynamic->buffer, nullptr);
    uint8_t* p = nullptr;
    ASSERT_EQ(LockVertexBuffer(managed, D3DLOCK_READONLY, &p, 0, 4), 0);
    EXPECT_EQ(p[95], 0xAB);
    UnlockVertexBuffer(managed);
    ASSERT_EQ(LockVertexBuffer(dynamic, D3DLOCK_READONLY, &p, 0, 4), 0);
    EXPECT_EQ(p[95], 0) << "a dynamic buffer has to be refilled";
    UnlockVertexBuffer(dynamic);
    DeleteVertexBuffer(managed);
    DeleteVertexBuffer(dynamic);
}

TEST_F(DeviceLayer, LostDeviceSkipsFramesThenResets)
{
    // The result 1 means that the frame may be drawn and 0 that it has to be skipped.
    EXPECT_EQ(CheckDeviceLost(), 1);
    // A depth surface is held on purpose: Direct3D refuses a reset while such a surface exists, so
    // the recovery has to free it first.
    GfxSurface* depth = GetDepthSurface(256);
    ASSERT_NE(depth, nullptr);
    null->SetLost(true);
    EXPECT_EQ(CheckDeviceLost(), 0);
    // While the device is still lost nothing is tried; the reset waits until the device reports
    // that it can be reset.
    EXPECT_EQ(null->CountCalls(NULLCALL_RESET), 0u);
    null->SetLost(false);
    EXPECT_EQ(CheckDeviceLost(), 0) << "the reset frame is skipped too";
    EXPECT_EQ(null->CountCalls(NULLCALL_RESET), 1u);
    EXPECT_EQ(null->TestCooperativeLevel(), D3D_OK) << "the reset succeeded";
    EXPECT_EQ(DepthSurfaceCount(), 0) << "depth surfaces go before a reset";
    EXPECT_EQ(CheckDeviceLost(), 1);
}

TEST_F(DeviceLayer, DepthSurfacesAreSquareD16AndCachedByWidth)
{
    // Width 0 stands for the main depth surface, which is not part of the cache and so is missing
    // from the count of 2 below.
    EXPECT_EQ(GetDepthSurface(0), GraphicsState.depthSurface);
    GfxSurface* a = GetDepthSurface(128);
    ASSERT_NE(a, nullptr);
    // The same pointer comes back for the same width, so callers share one surface and do not
    // release it themselves.
    EXPECT_EQ(GetDepthSurface(128), a);
    GfxSurfaceDesc d = {};
    a->GetDesc(&d);
    EXPECT_EQ(d.Width, 128u);
    EXPECT_EQ(d.Height, 128u);
    EXPECT_EQ(d.Format, uint32_t(D3DFMT_D16));
    EXPECT_NE(GetDepthSurface(64), a);
    EXPECT_EQ(DepthSurfaceCount(), 2);
    EXPECT_EQ(GetDepthSurface(-4), nullptr);
    FreeDepthSurfaces();
    EXPECT_EQ(DepthSurfaceCount(), 0);
}

TEST_F(DeviceLayer, ShutdownFreesEverything)
{
    EXPECT_GT(VertexBufferCount(), 0) << "the pools";
    ShutdownGraphics();
    EXPECT_EQ(Device, nullptr);
    EXPECT_EQ(GraphicsSystem, nullptr);
    EXPECT_EQ(GraphicsState.stage, 0);
    EXPECT_EQ(VertexBufferCount(), 0);
    EXPECT_EQ(IndexBufferCount(), 0);
    // The adapter entry outlives the shutdown with its mode list emptied, because its name is
    // still needed when the card file is written.
    ASSERT_EQ(Adapters.size(), 1u);
    EXPECT_TRUE(Adapters[0].modes.empty());

    // The card file written after shutdown still names the adapter.
    TempDir dir;
    ASSERT_TRUE(WriteCardConfigTo((dir / "card_cfg.txt").c_str()));
    EXPECT_NE(ReadText(dir / "card_cfg.txt").find("Adapter Name Null device\n"), std::string::npos);
}

}  // namespace

namespace {

using DeviceTables = NullRenderer;

TEST_F(DeviceTables, DroppingTheTablesRemakesThePoolsOnlyWhenAsked)
{
    VertexBufferRecord* extra = nullptr;
    ASSERT_EQ(NewVertexBuffer(1, 0, 0x52, 10, &extra), 0);
    // The call frees every vertex buffer, extra included, so that pointer must not be used or
    // deleted after this. The argument 1 asks for the pools to be made again.
    FreeRenderTables(1);
    EXPECT_EQ(VertexBufferCount(), POOL_COUNT) << "the extra buffer went, the pools came back";
    EXPECT_EQ(IndexBufferCount(), POOL_COUNT);
    BeginBatch2D(nullptr);
    AddTriangle2D(AddVertex2DPixels(0, 0, 0, 0, 0), AddVertex2DPixels(9, 0, 0, 0, 0),
                  AddVertex2DPixels(0, 9, 0, 0, 0));
    FlushBatch2D();
    // The count proves that the new pools can really be drawn from, which their number alone would
    // not.
    EXPECT_EQ(null->CountCalls(NULLCALL_DRAWINDEXED), 1u);

    FreeRenderTables(0);
    EXPECT_EQ(VertexBufferCount(), 0);
    BeginBatch2D(nullptr);
    AddTriangle2D(AddVertex2DPixels(0, 0, 0, 0, 0), AddVertex2DPixels(9, 0, 0, 0, 0),
                  AddVertex2DPixels(0, 9, 0, 0, 0));
    FlushBatch2D();
    // Calls are counted from the start of the test, so a count still at 1 means that this flush
    // drew nothing.
    EXPECT_EQ(null->CountCalls(NULLCALL_DRAWINDEXED), 1u) << "no pool buffer: nothing drawn";
    // The flush empties the batch even when it cannot draw; otherwise vertices would pile up while
    // there are no pools.
    EXPECT_EQ(Batch2DVertexCount(), 0);
}

TEST_F(DeviceTables, ModeChangeWhileLostIsRecoveredByTheNextFrames)
{
    null->SetLost(true);
    ChangeDisplayMode(640, 480, -1, 1, 0);
    // The wanted size is stored although the reset fails, and that is what lets the later recovery
    // bring up 640 and not the old 800.
    EXPECT_EQ(DeviceCreated.width, 640);
    EXPECT_EQ(DeviceSurfaceWidth, 800) << "the reset failed";
    null->SetLost(false);
    // This call does the reset that was put off and still skips its own frame; drawing starts with
    // the next one.
    EXPECT_EQ(CheckDeviceLost(), 0);
    EXPECT_EQ(DeviceSurfaceWidth, 640);
    EXPECT_EQ(CheckDeviceLost(), 1);
    // The pools work again after the recovery.
    BeginBatch2D(nullptr);
    AddTriangle2D(AddVertex2DPixels(0, 0, 0, 0, 0), AddVertex2DPixels(9, 0, 0, 0, 0),
                  AddVertex2DPixels(0, 9, 0, 0, 0));
    FlushBatch2D();
    EXPECT_EQ(null->CountCalls(NULLCALL_DRAWINDEXED), 1u);
}

TEST_F(DeviceTables, UntexturedBatchMaterialTurnsTheAlphaTestOff)
{
    SetRenderStateCached(D3DRS_ALPHATESTENABLE, 1);
    // The flush puts the test on in the device itself. Without it the final 0 could simply be the
    // state from before.
    FlushStateCache();
    SetBatchMaterial(nullptr, 0x144);
    // SetBatchMaterial goes through the state cache, so its changes have to be flushed before the
    // device is asked.
    FlushStateCache();
    // Starting from 9 makes the check fail if GetRenderState writes nothing.
    uint32_t v = 9;
    Device->GetRenderState(D3DRS_ALPHATESTENABLE, &v);
    EXPECT_EQ(v, 0u);
    Device->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, uint32_t(D3DTOP_MODULATE));
    Device->GetVertexShader(&v);
    // In Direct3D 8 a vertex format code can be set in place of a shader handle, so the device
    // gives back the same 0x144.
    EXPECT_EQ(v, 0x144u);
}

}  // namespace
