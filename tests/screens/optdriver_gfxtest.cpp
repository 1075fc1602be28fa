// The Driver tab's preview on the GL device: the driver figure is drawn by the tab's own frame
// inside the preview column and nowhere else; another pose or another helmet skin changes its
// pixels; without graphics the body's name stands in its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/gametime.h"
#include "core/profile.h"
#include "core/random.h"
#include "core/session.h"
#include "platform/os/folders.h"
#include "render/frame.h"
#include "render/glscene.h"
#include "render/helmets.h"
#include "render/humans.h"
#include "render/modeltextures.h"
#include "render/view.h"
#include "screens/optdriver.h"
#include "screens/optiontabs.h"
#include "ui/buttons.h"
#include "ui/screen.h"
#include "zyndata/data_folder.h"
#include "zyndata/helmet_file.h"
#include "zyndata/hmn_file.h"

namespace {

constexpr uint32_t kDpgClear = 0xFF183050u;
// The preview column in interface units, as the tab lays it out.
constexpr float kDpgX1 = 0.5f, kDpgX2 = 0.8f, kDpgTop = -0.75f, kDpgBottom = 0.42f;

Screen* DpgOwnerFrame(Screen* self)
{
    ScreenRunChild(self);
    return self;
}

int DpgPixel(float u, int size)
{
    return int((u + 1.0f) * 0.5f * float(size));
}

struct DpgCount {
    long inside = 0, outside = 0;
};

}  // namespace

class DriverPreviewGfx : public GlScene {
protected:
    void SetUp() override
    {
        GlScene::SetUp();
        std::string error;
        for (const char* folder : {"data", "data/misc", "data/skins", "data/hmn"})
            ASSERT_TRUE(MakeFolder(folder, &error)) << error;
        ASSERT_TRUE(WriteDefaultHumans("data", &error)) << error;
        ASSERT_TRUE(WriteHelmetFiles("data", &error)) << error;
        std::vector<uint8_t> rgba;
        MakeDefaultSkin("HEL", 64, &rgba);
        ASSERT_TRUE(WriteJpegFile("data/skins/HEL_DEFAULT.jpg", rgba.data(), 64, 64, 90, &error))
            << error;
        InstallModelBinding();
        ASSERT_EQ(HumanModelLoad(), 1);
        HelmetsLoad();
        ASSERT_NE(HelmetRenderModel(), nullptr);
        GraphicsWanted = 1;
        DedicatedLevel = 0;
        NoDrawFrame = 0;
        FrameGameMs = 0;
        PlayerDefaults();
        std::snprintf(LocalPlayer.name, sizeof LocalPlayer.name, "Dana");
        std::snprintf(Player.skin, sizeof Player.skin, "DEFAULT");
        Player.driverLook = 0;
        ScreenInit(&owner, nullptr, DpgOwnerFrame, nullptr, nullptr, nullptr, 1);
        tab = DriverOptionsNew(&owner, 0);
        ScreenSetChild(&owner, tab);
    }
    void TearDown() override
    {
        if (owner.child) {
            ScreenClose(owner.child);
            ButtonsReset();
            owner.update(&owner);
        }
        ButtonsReset();
        SetActiveScreen(nullptr);
        HelmetsFree();
        HumanModelFree();
        ResetViewTransform();
        ResetWorldTransform();
        GraphicsWanted = 0;
        GlScene::TearDown();
    }

    // One frame of the tab over the clear colour; the back buffer as it leaves it.
    std::vector<uint32_t> Frame()
    {
        SceneBegunThisFrame = 0;
        BeginFrame();
        ClearTarget(kDpgClear, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
        ButtonsReset();
        owner.update(&owner);
        return BackBufferPixels();
    }

    static DpgCount Count(const std::vector<uint32_t>& px)
    {
        DpgCount c;
        const int x1 = DpgPixel(kDpgX1, kWidth), x2 = DpgPixel(kDpgX2, kWidth);
        const int y1 = DpgPixel(kDpgTop, kHeight), y2 = DpgPixel(kDpgBottom, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if ((px[size_t(y) * kWidth + size_t(x)] & 0xFFFFFFu) == (kDpgClear & 0xFFFFFFu))
                    continue;
                const bool in = x >= x1 - 1 && x <= x2 && y >= y1 - 1 && y <= y2;
                (in ? c.inside : c.outside)++;
            }
        return c;
    }

    static long Differ(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        long n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            n += a[i] != b[i];
        return n;
    }

    Screen owner;
    Screen* tab = nullptr;
};

TEST_F(DriverPreviewGfx, FigureFillsThePreviewColumnOnly)
{
    const std::vector<uint32_t> first = Frame();
    const DpgCount c = Count(first);
    EXPECT_GT(c.inside, 1500) << "the figure stands in the column";
    EXPECT_EQ(c.outside, 0) << "nothing is drawn outside the column";
    // With graphics the figure replaces the body's name.
    for (int i = 0; i < ButtonCount; ++i)
        EXPECT_NE(Buttons[i].text ? std::string(reinterpret_cast<const char*>(Buttons[i].text))
                                  : std::string(),
                  "man");
    // The same pose and skin draw the same picture: nothing drifts from frame to frame.
    EXPECT_EQ(Differ(first, Frame()), 0);
}

TEST_F(DriverPreviewGfx, AnotherPoseOrHelmetChangesThePicture)
{
    // Posed again from a known state of the frame generator, so that it can be repeated.
    const int seed = FrameRandom;
    PlayerScreenReloadGraphics();
    const std::vector<uint32_t> before = Frame();
    ASSERT_GT(Count(before).inside, 1500);

    // Another pose (the standing figure of the track): the tab poses it in its next frame.
    const int other = FindHumanPartFlagged();
    ASSERT_GT(other, 0);
    Player.driverLook = other;
    const std::vector<uint32_t> posed = Frame();
    EXPECT_GT(Count(posed).inside, 1500);
    EXPECT_GT(Differ(before, posed), 300) << "another pose, another picture";

    // Back to the first pose on the same frame of its animation, with another helmet skin:
    // only the helmet's pixels change.
    Player.driverLook = 0;
    FrameRandom = seed;
    PlayerScreenReloadGraphics();
    const std::vector<uint32_t> again = Frame();
    EXPECT_EQ(Differ(before, again), 0);
    ASSERT_GT(HelmetDesignCount, 0);
    std::snprintf(Player.skin, sizeof Player.skin, "%s", HelmetDesignNames[0]);
    FrameRandom = seed;
    PlayerScreenReloadGraphics();
    const std::vector<uint32_t> skinned = Frame();
    const long changed = Differ(again, skinned);
    EXPECT_GT(changed, 30) << "the helmet wears the chosen skin";
    EXPECT_LT(changed, Count(again).inside) << "the body stays as it was";
}

TEST_F(DriverPreviewGfx, DedicatedHostShowsTheBodyName)
{
    DedicatedLevel = 1;
    const std::vector<uint32_t> px = Frame();
    DedicatedLevel = 0;
    EXPECT_EQ(Count(px).inside, 0) << "no figure without graphics";
    bool named = false;
    for (int i = 0; i < ButtonCount; ++i)
        named = named || (Buttons[i].text &&
                          std::string(reinterpret_cast<const char*>(Buttons[i].text)) == "man");
    EXPECT_TRUE(named);
}
