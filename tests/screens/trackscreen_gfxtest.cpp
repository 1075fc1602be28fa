// The track screen's maps on the GL device: the chosen configuration's band in the highlight
// colour over the others in grey, right of x -0.7, with the black start arrow.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/testfiles.h"
#include "core/session.h"
#include "core/tracktable.h"
#include "render/frame.h"
#include "render/glscene.h"
#include "screens/trackscreen.h"
#include "ui/screen.h"
#include "zyndata/venue_files.h"

namespace {

Screen* TsgOwnerFrame(Screen* self)
{
    ScreenRunChild(self);
    return self;
}

}  // namespace

class TrackScreenGfx : public GlScene {};

TEST_F(TrackScreenGfx, ChosenMapDrawsHighlightedOverGrey)
{
    ScopedWorkDir dir;
    std::string error;
    std::filesystem::create_directories("data");
    ASSERT_TRUE(WriteDefaultVenues("data", &error)) << error;
    GraphicsWanted = 1;
    NoDrawFrame = 0;
    ScreenRatio = float(kWidth) / float(kHeight);
    std::snprintf(TrackMapName, sizeof TrackMapName, "%s", TrackTable[0].name);
    TrackConfig = 1;
    TrackReversed = 0;
    Screen owner;
    ScreenInit(&owner, nullptr, TsgOwnerFrame, nullptr, nullptr, nullptr, 1);
    SetActiveScreen(&owner);
    TrackScreenNew(&owner, 0);
    ASSERT_NE(CurrentTrackScreen, nullptr);
    BeginFrame();
    // A blue ground so that the black start arrow shows.
    ClearTarget(0xFF204060u, D3DCLEAR_TARGET);
    owner.update(&owner);
    const std::vector<uint32_t> px = BackBufferPixels();
    ASSERT_EQ(px.size(), size_t(kWidth) * kHeight);
    EXPECT_EQ(CurrentTrackScreen->MapCount, TrackTable[0].configCount);
    // The maps start at x -0.7 (pixel 120); the chosen band lies over the grey ones.
    int chosen = 0, grey = 0, left = 0, black = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            const uint32_t p = px[size_t(y) * kWidth + size_t(x)];
            chosen += p == 0xFFE0E0E0u;
            grey += p == 0xFF909090u;
            black += p == 0xFF000000u;
            left += x < 100 && (p == 0xFFE0E0E0u || p == 0xFF909090u);
        }
    EXPECT_GT(chosen, 500);
    EXPECT_GT(grey, 500);
    EXPECT_EQ(left, 0);
    EXPECT_GT(black, 10);
    ScreenClose(CurrentTrackScreen);
    owner.update(&owner);
    SetActiveScreen(nullptr);
    GraphicsWanted = 0;
}
