// The venue view's trackside camera on the software GL renderer: the camera covering start
// position 1 of a generated venue is aimed down at it, so the middle of the screen shows the
// road and the top row the land beyond it, and the same view drawn twice gives the same image;
// an open area without cameras has no trackside view; the view's frames move the scenery in
// its breeze.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/venueview.h"
#include "core/gametime.h"
#include "core/session.h"
#include "core/tracktable.h"
#include "render/sky.h"
#include "render/view.h"
#include "render/worlddraw.h"
#include "track/trees.h"
#include "track/world.h"
#include "track/worldload.h"
#include "track/worldmesh.h"
#include "ui/screen.h"
#include "venuescene.h"

namespace {

using VenueCameraPixels = VenueScene;

TEST_F(VenueCameraPixels, TracksideCameraLooksDownAtTheStartPosition)
{
    // Saltmarsh Ring (TG), its first configuration.
    ASSERT_TRUE(WorldLoadAll(world, TrackTable[6].name, TrackTable[6].code, 0, 0, 1, 0, 0))
        << world.LoadError;
    VenueViewChoice choice;
    ASSERT_TRUE(ParseVenueView("C1", choice));
    VenueCamera trackside, start;
    ASSERT_TRUE(VenueViewCamera(choice, trackside));
    choice.kind = VENUE_VIEW_START;
    ASSERT_TRUE(VenueViewCamera(choice, start));
    // Up on its mast, away from the car's own place, zoomed in on it.
    EXPECT_GT(trackside.eye.z, start.eye.z);
    EXPECT_NE(trackside.eye.x, start.eye.x);
    EXPECT_GT(trackside.back.z, 0);
    EXPECT_LT(trackside.fovWidth, 1.0f);

    const std::vector<uint32_t> first = Draw(trackside);
    ASSERT_EQ(first.size(), size_t(kWidth) * kHeight);
    // Looking down, the top row lies below the horizon: the venue's fields, not the void's
    // clear colour.
    const uint32_t land = first[size_t(kWidth) / 2];
    EXPECT_GT((land >> 8) & 0xFF, (land >> 16) & 0xFF) << std::hex << land;
    EXPECT_GT((land >> 8) & 0xFF, land & 0xFF) << std::hex << land;
    EXPECT_LT((land >> 8) & 0xFF, 0xC0u) << std::hex << land;
    const uint32_t middle = first[size_t(kHeight / 2) * kWidth + kWidth / 2];
    EXPECT_TRUE(RoadLike(middle)) << std::hex << middle;
    EXPECT_TRUE(first == Draw(trackside));
}

TEST_F(VenueCameraPixels, AnOpenAreaHasNoTracksideView)
{
    // Fennick Flats (TD) places start positions on an open area and has no cameras.
    ASSERT_TRUE(WorldLoadAll(world, TrackTable[3].name, TrackTable[3].code, 0, 0, 1, 0, 0))
        << world.LoadError;
    VenueViewChoice choice;
    ASSERT_TRUE(ParseVenueView("c1", choice));
    VenueCamera camera;
    EXPECT_FALSE(VenueViewCamera(choice, camera));
    choice.kind = VENUE_VIEW_START;
    EXPECT_TRUE(VenueViewCamera(choice, camera));
}

TEST_F(VenueCameraPixels, EachFrameOfTheViewMovesTheSceneryInItsBreeze)
{
    ASSERT_TRUE(Load(0)) << world.LoadError;
    ASSERT_EQ(world.WindBaseStrengthRoot, 0.0f);
    VenueViewWanted = VenueViewChoice{VENUE_VIEW_START, 1};
    Screen* screen = VenueViewOpen();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->update, nullptr);
    // A calm venue gets a breeze whose base wind turns and spins the object instances, and
    // whose vector sways the trees.
    EXPECT_GT(world.WindBaseStrengthRoot, 1.0f);
    EXPECT_NE(world.WindX, 0.0f);

    const int32_t oldFrameMs = FrameGameMs;
    FrameGameMs = 40;
    const FxVector rest = SwaySphere[5][7].CurDir;
    uint8_t steps[3];
    for (uint8_t& step : steps) {
        SceneBegunThisFrame = 0;
        EXPECT_EQ(screen->update(screen), screen);
        step = WindFrame.StepLow;
        EXPECT_FLOAT_EQ(WindFrame.WindBaseStrengthRoot, world.WindBaseStrengthRoot);
        EXPECT_FLOAT_EQ(WindFrame.WindBaseDir, world.WindBaseDir);
    }
    // Four 0.01 s steps a 40 ms frame.
    EXPECT_EQ(uint8_t(steps[1] - steps[0]), 4);
    EXPECT_EQ(uint8_t(steps[2] - steps[1]), 4);
    const FxVector swayed = SwaySphere[5][7].CurDir;
    EXPECT_TRUE(swayed.x != rest.x || swayed.y != rest.y || swayed.z != rest.z);

    QuitRequested = 1;
    EXPECT_EQ(screen->update(screen), nullptr);
    QuitRequested = 0;
    FrameGameMs = oldFrameMs;
    SetActiveScreen(nullptr);
    VenueViewWanted = VenueViewChoice{};
    BuildSwaySphere();
    WindFrame = WindDrawFrame();
}

}  // namespace
