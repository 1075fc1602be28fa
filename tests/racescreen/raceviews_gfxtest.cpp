// The race scene on the software GL renderer with two cars on a generated venue: each of the
// five view modes shows the same moment differently, and the rear-view mirror shows the car
// behind while the main view does not.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/cartable.h"
#include "core/gametime.h"
#include "core/session.h"
#include "hud/cockpit.h"
#include "hud/views.h"
#include "model/objectmodel.h"
#include "physics/car.h"
#include "physics/carread.h"
#include "race/carrace.h"
#include "race/progress.h"
#include "racescreen/cameras.h"
#include "racescreen/racescreen.h"
#include "racescreen/scenedraw.h"
#include "racescreen/sessionscene.h"
#include "render/carbodies.h"
#include "render/carpieces.h"
#include "render/frame.h"
#include "render/humans.h"
#include "render/insets.h"
#include "render/shadows.h"
#include "render/sharedtextures.h"
#include "render/venuescene.h"
#include "render/worlddraw.h"
#include "ui/screen.h"
#include "zyndata/hmn_file.h"

namespace {

CameraSettings viewTestSettings;

class RaceViews : public VenueScene {
protected:
    static void SetUpTestSuite()
    {
        VenueScene::SetUpTestSuite();
        std::string error;
        carsReady = WriteDefaultCars("data", &error) && WriteDefaultHumans("data", &error);
        EXPECT_TRUE(carsReady) << error;
    }
    void SetUp() override
    {
        VenueScene::SetUp();
        ASSERT_TRUE(carsReady);
        ASSERT_EQ(bodies.Load(), -1);
        InstallCarGraphics();
        ASSERT_EQ(HumanModelLoad(), 1);
        ASSERT_TRUE(Load(TrackIndex("Kestle Park"), 1)) << world.LoadError;
        RaceScreenInstallHooks();
        viewTestSettings = CameraSettings{};
        CameraHooks.settings = [](CameraSettings& s) { s = viewTestSettings; };
        SceneSettings = SceneDrawSettings{};
        SceneSettings.ShadowMode = 0;
        GraphicsWanted = 1;
        DynamicLodFactor = 1.0f;
        FrameRealMs = FrameGameMs = 10;
        PushClearMode(2);
        // What the frame loop keeps of the 3D view for the insets.
        ViewMeasures = {float(kHeight) / kWidth, float(kWidth) / kHeight, 2.0f / kWidth,
                        2.0f / kHeight};

        state = std::make_unique<SessionState>();
        for (int i = 0; i < 2; ++i) {
            PlayerSlot& slot = state->AddPlayer(0, i == 0 ? PLAYER_LOCAL_HUMAN : PLAYER_LOCAL_AI);
            std::snprintf(slot.Look.CarName, sizeof slot.Look.CarName, "VMA");
            slot.Join.PitOptions[0] = 50;
        }
        state->race->LapsCode = 2;
        SessionKind = SESSION_RACE;
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(LoadPlayerCar(i)) << i;
        RaceStart(*state->screen, 0, 0, 0);
        // The start covers the scene for its first steps.
        if (state->screen->ScreenBlanked) {
            PopClearMode();
            state->screen->ScreenBlanked = 0;
        }
        ASSERT_EQ(ClearModeTop(), 2);
        own = state->race->Slots[0].Car;
        other = state->race->Slots[1].Car;
        ASSERT_NE(own, nullptr);
        ASSERT_NE(other, nullptr);
        state->screen->ViewedCar = own;
        // The other car 8 m straight behind the own car.
        other->Orient = own->Orient;
        other->Pos = {own->Pos.x - FxFromFloat(8.0f * own->Orient.m[0][1]),
                      own->Pos.y - FxFromFloat(8.0f * own->Orient.m[1][1]), own->Pos.z};
        for (Car* car : {own, other})
            StepViewProfiles(car, 0.01f, 0);
    }
    void TearDown() override
    {
        state.reset();
        PopClearMode();
        ViewMeasures = ViewMeasureValues{};
        CameraHooks = CameraHookTable{};
        GraphicsWanted = 0;
        ViewMode = 2;
        CockpitViews = CockpitViewsRecord{};
        HumanModelFree();
        bodies.Free();
        VenueScene::TearDown();
    }

    // The scene of the view mode once it has settled (the follow cameras glide in).
    std::vector<uint32_t> DrawView(int mode)
    {
        ViewMode = mode;
        SetViewMode(*state->screen, mode);
        for (int frame = 0; frame < 3; frame++) {
            SceneBegunThisFrame = 0;
            DrawRaceScene(*state->screen, 0);
        }
        return BackBufferPixels();
    }
    // The other car behind moved far away (or back again).
    void OtherCarAway(bool away)
    {
        const int32_t shift = FxFromFloat(away ? 3000.0f : -3000.0f);
        other->Pos.z = other->Pos.z + shift;
    }

    CarBodies bodies;
    std::unique_ptr<SessionState> state;
    Car* own = nullptr;
    Car* other = nullptr;
    inline static bool carsReady = false;
};

// The rows of the mirror's texture that hold its picture (the pass draws rows 128 to 384 of
// the 512 square), as 0xRRGGBB.
std::vector<uint32_t> MirrorPicturePixels()
{
    std::vector<uint32_t> out;
    Material* m = MirrorTargetMaterial();
    GfxTexture* t = m && m->texture ? m->texture->texture : nullptr;
    if (!t)
        return out;
    GfxLockedRect lr = {};
    if (t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY) != D3D_OK)
        return out;
    if (lr.Pitch >= 512 * 4)
        for (int y = 128; y < 384; y++)
            for (int x = 0; x < 512; x++) {
                uint32_t p;
                std::memcpy(&p,
                            static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch +
                                size_t(x) * 4,
                            4);
                out.push_back(p & 0xFFFFFFu);
            }
    t->UnlockRect(0);
    return out;
}

int DifferingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x0, int y0,
                    int x1, int y1, int width)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += a[size_t(y) * size_t(width) + size_t(x)] !=
                 b[size_t(y) * size_t(width) + size_t(x)];
    return n;
}

}  // namespace

TEST_F(RaceViews, EachViewModeShowsTheMomentDifferently)
{
    std::vector<uint32_t> images[5];
    for (int mode = 0; mode < 5; ++mode) {
        images[mode] = DrawView(mode);
        ASSERT_EQ(images[mode].size(), size_t(kWidth) * kHeight) << mode;
    }
    for (int a = 0; a < 5; ++a)
        for (int b = a + 1; b < 5; ++b)
            EXPECT_GT(DifferingPixels(images[a], images[b], 0, 0, kWidth, kHeight, kWidth),
                      kWidth * kHeight / 100)
                << "views " << a << " and " << b;
}

// The car behind changes the cockpit's picture only where the mirror is pasted: the top
// strip of the view (the mirror quad spans x -0.3..0.3 and y about -0.92..-0.75).
TEST_F(RaceViews, TheCarBehindShowsInTheMirrorAndNotInTheMainView)
{
    SceneSettings.MirrorInternal = 2;
    const std::vector<uint32_t> with = DrawView(3);
    EXPECT_EQ(state->screen->MirrorDrawn, 2);
    OtherCarAway(true);
    const std::vector<uint32_t> without = DrawView(3);
    OtherCarAway(false);
    const int mirrorTop = kHeight * 3 / 100, mirrorBottom = kHeight * 14 / 100;
    const int mirrorLeft = kWidth * 34 / 100, mirrorRight = kWidth * 66 / 100;
    EXPECT_GT(
        DifferingPixels(with, without, mirrorLeft, mirrorTop, mirrorRight, mirrorBottom, kWidth),
        200)
        << "the car behind fills part of the mirror";
    EXPECT_EQ(DifferingPixels(with, without, 0, mirrorBottom + 4, kWidth, kHeight, kWidth), 0)
        << "and nothing of the main view";

    // Without a mirror nothing of the car behind shows at all.
    SceneSettings.MirrorInternal = 0;
    const std::vector<uint32_t> noMirror = DrawView(3);
    OtherCarAway(true);
    const std::vector<uint32_t> noMirrorAway = DrawView(3);
    OtherCarAway(false);
    EXPECT_EQ(DifferingPixels(noMirror, noMirrorAway, 0, 0, kWidth, kHeight, kWidth), 0);
}

// The mirror's texture holds the road behind, not only the haze it is cleared to, in the
// custom view's virtual mirror and the cockpit's real one, with each shadow mode.
TEST_F(RaceViews, TheMirrorTargetHoldsTheSceneBehindWithShadowsOn)
{
    struct Case {
        int view, customMirror, mirrorInternal, shadowMode;
    };
    const Case cases[] = {{4, 2, 0, 2}, {3, 0, 1, 2}, {4, 2, 0, 1}, {4, 2, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.view << " shadows " << c.shadowMode);
        CockpitViews.customMirror = c.customMirror;
        SceneSettings.MirrorInternal = c.mirrorInternal;
        SceneSettings.ShadowMode = c.shadowMode;
        ShadowErrorCode = 0;
        DrawView(c.view);
        EXPECT_EQ(state->screen->MirrorDrawn, c.customMirror | c.mirrorInternal);
        EXPECT_EQ(ShadowErrorCode, 0);
        const std::vector<uint32_t> px = MirrorPicturePixels();
        ASSERT_EQ(px.size(), size_t(512) * 256);
        const uint32_t haze = VenueFogColour() & 0xFFFFFFu;
        size_t other = 0;
        for (uint32_t p : px)
            other += p != haze;
        EXPECT_GT(other, px.size() / 4)
            << "of " << px.size() << " texels, haze " << std::hex << haze;
    }
}

// Three screens side by side (a 3:1 window drawn on the 4:3 surface): the driving view is
// drawn once per screen, each side turned away from the centre, and a high camera only in the
// centre screen with the sides black.
TEST_F(RaceViews, ThreeScreensDrawThreeTurnedViewsAndExternalViewsInTheCentre)
{
    const std::vector<uint32_t> single = DrawView(3);
    const int keptWidth = ScreenWidth, keptHeight = ScreenHeight;
    ScreenWidth = 3 * kHeight;
    ScreenHeight = kHeight;
    ApplyViewLayoutFor(ScreenWidth, ScreenHeight, 3);
    ASSERT_EQ(ScreenViewCount, 3);
    const std::vector<uint32_t> split = DrawView(3);
    const std::vector<uint32_t> high = DrawView(1);
    ScreenWidth = keptWidth;
    ScreenHeight = keptHeight;
    DefaultViewLayouts();
    ApplyViewLayoutFor(0, 0, 0);

    const int third = kWidth / 3;
    EXPECT_GT(DifferingPixels(single, split, 0, 0, third, kHeight, kWidth), third * kHeight / 10)
        << "the left screen shows its own view";
    // The side screens look to either side: the two differ.
    int sidesDiffer = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < third - 2; ++x)
            sidesDiffer += split[size_t(y) * kWidth + size_t(x)] !=
                           split[size_t(y) * kWidth + size_t(kWidth - 1 - x)];
    EXPECT_GT(sidesDiffer, third * kHeight / 10);

    const uint32_t corner = high[0];
    int outsideOther = 0, centreOther = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = high[size_t(y) * kWidth + size_t(x)];
            if (x < third - 1 || x > kWidth - third + 1)
                outsideOther += (p & 0xFFFFFFu) != 0;
            else
                centreOther += p != corner;
        }
    EXPECT_EQ(outsideOther, 0) << "the side screens stay black under an external camera";
    EXPECT_GT(centreOther, third * kHeight / 10);
}
