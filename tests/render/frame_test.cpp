// The frame start on the null device: one sync and clear per frame, the clear-mode stack,
// the wait for the processor only with its option, and screenshots with their names.
#include "render/frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/messages.h"
#include "platform/os/files.h"
#include "render_fixture_helper.h"

namespace {

// Each test begins with no scene open in this frame, drawing not suspended, the wait option off
// and the clear-mode stack back at its base entry. These are globals, so without the reset one
// test's leftovers would decide whether the next one begins or clears.
class FrameStart : public NullRenderer {
protected:
    void SetUp() override
    {
        NullRenderer::SetUp();
        SceneBegunThisFrame = 0;
        DrawingSuspended = 0;
        LagPreventOn = 0;
        ResetClearModes();
    }
    void TearDown() override
    {
        // A test may end with modes still pushed, as ClearModesTwoAndThree does with mode 3, and
        // the stack outlives the fixture.
        ResetClearModes();
        NullRenderer::TearDown();
    }
    // Reduces the device's call log to begin, clear, end and present, in the order made. Other
    // calls drop out, so a test can compare the whole list for equality.
    std::vector<uint8_t> Kinds() const
    {
        std::vector<uint8_t> k;
        for (const NullCallRecord& c : null->Calls())
            if (c.call == NULLCALL_BEGINSCENE || c.call == NULLCALL_CLEAR ||
                c.call == NULLCALL_ENDSCENE || c.call == NULLCALL_PRESENT)
                k.push_back(c.call);
        return k;
    }
};

TEST_F(FrameStart, OneOpeningAndClearPerFrameThenEndAndPresent)
{
    // Three requests to start the frame, yet the expected log below has a single begin and a
    // single clear.
    ClearScreen();
    ClearScreen();
    BeginFrame();
    EXPECT_EQ(SceneBegunThisFrame, 1);
    EXPECT_TRUE(SceneOpen());
    PresentFrame();
    const std::vector<uint8_t> want = {NULLCALL_BEGINSCENE, NULLCALL_CLEAR, NULLCALL_ENDSCENE,
                                       NULLCALL_PRESENT};
    EXPECT_EQ(Kinds(), want);
    for (const NullCallRecord& c : null->Calls())
        if (c.call == NULLCALL_CLEAR) {
            EXPECT_EQ(c.a, uint32_t(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
            EXPECT_EQ(c.b, 0xFF000000u);
        }
}

TEST_F(FrameStart, ClearModesTwoAndThree)
{
    // Mode 2 must leave both the log and SceneBegunThisFrame untouched. The mode 3 half below
    // relies on that, as its expected list starts from an empty log and an unopened frame.
    PushClearMode(2);
    ClearScreen();
    EXPECT_TRUE(Kinds().empty()) << "mode 2 leaves the frame to the screen";
    EXPECT_EQ(SceneBegunThisFrame, 0);
    PopClearMode();

    PushClearMode(3);
    ClearScreen();
    const std::vector<uint8_t> want = {NULLCALL_BEGINSCENE, NULLCALL_CLEAR};
    EXPECT_EQ(Kinds(), want);
    EXPECT_EQ(SceneBegunThisFrame, 1);
}

TEST_F(FrameStart, LostDeviceSuspendsTheFrame)
{
    // The loss is found by ClearScreen itself, which suspends drawing instead of beginning a
    // scene; the device is restored before the fixture is torn down.
    null->SetLost(true);
    ClearScreen();
    EXPECT_EQ(DrawingSuspended, 1);
    EXPECT_TRUE(Kinds().empty());
    null->SetLost(false);
}

TEST(ClearModeStack, PushPopAndKeepTop)
{
    ResetClearModes();
    // ClearModeCount() is the index of the top entry, not the number of entries, hence the <=.
    // After a reset it is 0 and the list is {0}, the base entry.
    auto stack = [] {
        std::vector<int> s;
        for (int i = 0; i <= ClearModeCount(); i++)
            s.push_back(ClearModeAt(i));
        return s;
    };
    PushClearMode(1);
    // The new mode goes beneath the top one, so {0, 1} becomes {0, 2, 1}. With just the base entry
    // there is no top to keep, and further down mode 3 lands above it as {0, 3}.
    PushClearModeKeepTop(2);
    EXPECT_EQ(stack(), (std::vector<int>{0, 2, 1}));
    PopClearModeKeepTop();
    EXPECT_EQ(stack(), (std::vector<int>{0, 1}));
    PopClearModeKeepTop();
    EXPECT_EQ(stack(), (std::vector<int>{0, 1})) << "a mode-1 top stays";
    // One mode is left for two pops, so the second meets the bare base entry and must do nothing.
    PopClearMode();
    PopClearMode();
    EXPECT_EQ(stack(), (std::vector<int>{0})) << "the base entry stays";
    PushClearModeKeepTop(3);
    EXPECT_EQ(stack(), (std::vector<int>{0, 3}));

    ResetClearModes();
    // The base entry takes one place, so 15 of the 20 pushes fit and the top index stops at 15.
    for (int i = 0; i < 20; i++)
        PushClearMode(2);
    EXPECT_EQ(ClearModeCount(), CLEAR_STACK_SIZE - 1) << "a 16th mode is ignored";
    ResetClearModes();
}

TEST_F(FrameStart, NoSyncSurfaceIsTouchedWithoutTheOption)
{
    // With LagPreventOn at 0 the call still marks the frame as begun, but sets no render target
    // and clears nothing.
    GpuSync();
    EXPECT_EQ(SceneBegunThisFrame, 1);
    EXPECT_EQ(null->CountCalls(NULLCALL_SETRENDERTARGET), 0u);
    EXPECT_EQ(null->CountCalls(NULLCALL_CLEAR), 0u);
}

// Works in a folder of its own and records each reply as "client:name:result", so a test can check
// who was answered, about which file and with what result.
class Screenshots : public FrameStart {
protected:
    void SetUp() override
    {
        FrameStart::SetUp();
        ASSERT_EQ(std::system(("mkdir -p " + work.Path() + "/data/shots").c_str()), 0);
        // The list is static because a hook without captures can reach no fixture member. It
        // therefore survives from test to test and has to be emptied here.
        replies.clear();
        ScreenshotReplyHook = [](int client, const char* name, int result) {
            replies.push_back(std::to_string(client) + ":" + name + ":" + std::to_string(result));
        };
    }
    void TearDown() override
    {
        ScreenshotReplyHook = nullptr;
        FrameStart::TearDown();
    }
    // Pixel (x, y) of a 24- or 32-bit bottom-up BMP as 0x00RRGGBB; -1 when unreadable.
    static int64_t BmpPixel(const std::string& path, int x, int y, int* width = nullptr)
    {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f)
            return -1;
        // 4 MiB holds a whole 800 x 600 shot: at 32 bits that is 1,920,000 bytes and the headers.
        std::vector<uint8_t> d(1 << 22);
        d.resize(std::fread(d.data(), 1, d.size(), f));
        std::fclose(f);
        if (d.size() < 54 || d[0] != 'B' || d[1] != 'M')
            return -1;
        auto u32 = [&](size_t o) {
            return uint32_t(d[o] | d[o + 1] << 8 | d[o + 2] << 16 | d[o + 3] << 24);
        };
        int w = int(u32(18)), h = int(u32(22)), bpp = d[28] | d[29] << 8;
        if (width)
            *width = w;
        // BMP rows are padded to a multiple of four bytes: 801 pixels of 24 bits take 2403 bytes
        // and are stored as 2404.
        size_t pitch = (size_t(w) * size_t(bpp / 8) + 3) & ~size_t(3);
        // Rows are stored from the bottom up, so y = 0 is the last row in the file and y = 599 of
        // 600 the first.
        size_t o = u32(10) + size_t(h - 1 - y) * pitch + size_t(x) * size_t(bpp / 8);
        if (o + 3 > d.size())
            return -1;
        return int64_t(d[o] | d[o + 1] << 8 | d[o + 2] << 16);
    }
    static std::vector<std::string> replies;
    ScopedWorkDir work;
};
std::vector<std::string> Screenshots::replies;

TEST_F(Screenshots, UserShotTakesTheNextFreeNumberAndHoldsTheClearColour)
{
    BeginFrame();
    ClearTarget(0xFF336699u, D3DCLEAR_TARGET);
    EndFrameScene();
    // The counter is the number to try first, and on success is left one past the number used.
    int counter = 1;
    ASSERT_EQ(SaveScreenshot(&counter), D3D_OK);
    EXPECT_EQ(counter, 2);
    const std::string first = work.Path() + "/data/shots/zyn_00000001.bmp";
    int width = 0;
    EXPECT_EQ(BmpPixel(first, 0, 0, &width), 0x336699);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(BmpPixel(first, 799, 599), 0x336699);

    // A counter set back does not overwrite the shot already there.
    counter = 1;
    ASSERT_EQ(SaveScreenshot(&counter), D3D_OK);
    EXPECT_EQ(counter, 3);
    EXPECT_TRUE(PathExists("data/shots/zyn_00000002.bmp"));
    EXPECT_TRUE(replies.empty());
}

TEST_F(Screenshots, ClientNamesMustBePlainFileStems)
{
    struct Case {
        const char* name;
        bool plain;
    } cases[] = {
        {"lap3", true},     {"My shot-1_x", true}, {"a.b", true},
        {"", false},        {"../evil", false},    {"x/y", false},
        {"x\\y", false},    {"c:z", false},        {"..", false},
        {".hidden", false}, {"tab\there", false},  {"abcdefghijabcdefghijabcdefghij12", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPlainFileStem(c.name), c.plain) << c.name;

    // A shot for a client is named by the client, so the counter must still be 5 after both the
    // refused and the saved one.
    int counter = 5;
    ScreenshotClient = 2;
    std::snprintf(ScreenshotClientName, sizeof ScreenshotClientName, "%s", "../../out");
    EXPECT_NE(SaveScreenshot(&counter), D3D_OK);
    EXPECT_EQ(counter, 5);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], "2:../../out:3");
    EXPECT_EQ(ScreenshotClient, SCREENSHOT_USER) << "the request is used up";

    // The refusal consumed the request, so client and name are both set again.
    ScreenshotClient = 4;
    std::snprintf(ScreenshotClientName, sizeof ScreenshotClientName, "%s", "lap3");
    EXPECT_EQ(SaveScreenshot(&counter), D3D_OK);
    EXPECT_EQ(replies.back(), "4:lap3:0");
    EXPECT_TRUE(PathExists("data/shots/lap3.bmp"));
    EXPECT_EQ(counter, 5);
}

}  // namespace
