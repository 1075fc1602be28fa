// The race setup's preview car on the GL device: the chosen driver's car is drawn turning in
// the right half of the screen, inside the preview's region, and nothing is left of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/messagelists.h"
#include "common/testfiles.h"
#include "core/cartable.h"
#include "core/fixed.h"
#include "core/gametime.h"
#include "core/messages.h"
#include "core/session.h"
#include "physics/car.h"
#include "physics/cargraphics.h"
#include "platform/os/folders.h"
#include "race/racerecord.h"
#include "render/carbodies.h"
#include "render/carpieces.h"
#include "render/frame.h"
#include "render/glscene.h"
#include "render/view.h"
#include "screens/racepreview.h"
#include "screens/racesetup.h"
#include "track/path.h"
#include "track/world.h"
#include "ui/screen.h"
#include "zyndata/default_cars.h"

namespace {

constexpr uint32_t kRpgClear = 0xFF204060u;

// The box round the pixels that differ from the clear colour, and their number.
struct RpgBox {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    long pixels = 0;
};

RpgBox RpgCarBox(const std::vector<uint32_t>& px, int width, int height)
{
    RpgBox b;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((px[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFFu) !=
                (kRpgClear & 0xFFFFFFu)) {
                b.minX = std::min(b.minX, x);
                b.maxX = std::max(b.maxX, x);
                b.minY = std::min(b.minY, y);
                b.maxY = std::max(b.maxY, y);
                ++b.pixels;
            }
    return b;
}

int RpgPixelX(float x)
{
    return int((x + 1.0f) * 0.5f * 800.0f);
}
int RpgPixelY(float y)
{
    return int((y + 1.0f) * 0.5f * 600.0f);
}

// A closed timing ring of 64 nodes, 300 m round the origin, as the world's timing path.
Path& RpgRing(World& world)
{
    static Path ring;
    PathFree(ring);
    const int n = 64;
    ring.Flags = PATH_CLOSED | PATH_TIMING;
    ring.NodeCount = n;
    ring.Nodes = new PathNode[n];
    for (int i = 0; i < n; ++i) {
        const float a = 6.2831853f * float(i) / float(n);
        PathNode& node = ring.Nodes[i];
        node.Pos =
            FxVector{FxFromFloat(300.0f * std::cos(a)), FxFromFloat(300.0f * std::sin(a)), 0};
        node.DirX = -std::sin(a);
        node.DirY = std::cos(a);
        node.SmoothLeft = -6.0f;
        node.SmoothRight = 6.0f;
    }
    ring.Centre = FxVector{0, 0, 0};
    ring.Radius = FxFromFloat(300.0f);
    ring.FinishNode = 0;
    ring.CheckpointNode[0] = 20;
    world.TimingPath = &ring;
    return ring;
}

}  // namespace

class RacePreviewGfx : public GlScene {};

TEST_F(RacePreviewGfx, ChosenCarDrawsInThePreviewRegion)
{
    ScopedWorkDir dir;
    std::string error;
    ASSERT_TRUE(MakeFolder("data", &error) && WriteDefaultCars("data", &error)) << error;
    CarBodies bodies;
    ASSERT_EQ(bodies.Load(), -1);
    const CarGraphicsTable saved = StartCarDrawing(2.0f);
    NoDrawFrame = 0;
    ScreenRatio = float(kWidth) / float(kHeight);

    RaceRecord race;
    RaceRecordInit(race, 0);
    PlayerSlot& slot = race.Slots[0];
    slot.Join.PlayerId = 1;
    std::snprintf(slot.Look.CarName, sizeof slot.Look.CarName, "%s", CarModelTable[19].name);
    CarDefinition def;
    ASSERT_TRUE(DefaultCarDefinition(19, def));
    SetupToBytes(def.setups[0].setup, slot.Look.Setup);
    race.PlayerCount = 1;
    CurrentRace = &race;
    RaceSetupScreen screen;
    RaceSetupScreenPtr = &screen;
    screen.PreviewDirty = 1;
    ChoosePreviewCar(screen);
    ASSERT_NE(PreviewCar, nullptr);
    FrameGameMs = 10;
    for (int i = 0; i < 50; ++i)
        StepPreviewCar();

    SceneBegunThisFrame = 0;
    BeginFrame();
    ClearTarget(kRpgClear, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    DrawPreview(screen, -0.05f, 0.65f);
    const RpgBox box = RpgCarBox(BackBufferPixels(), kWidth, kHeight);
    // No world: no map and no turn, only the car.
    EXPECT_EQ(screen.PreviewHeading, 0);
    EXPECT_GT(box.pixels, 2000);
    EXPECT_GE(box.minX, kWidth / 2) << "the car stands in the right half";
    EXPECT_LT(box.maxX, kWidth);
    EXPECT_LT(box.maxY, RpgPixelY(-0.05f)) << "above the map's place";
    EXPECT_GT(box.maxY - box.minY, 20);

    // With a world its ring is mapped below the car, the start line light yellow and a
    // checkpoint light grey, and the car turns by 4 units a game millisecond.
    World world;
    Path& ring = RpgRing(world);
    TrackWorld = &world;
    SceneBegunThisFrame = 0;
    BeginFrame();
    ClearTarget(kRpgClear, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    DrawPreview(screen, -0.05f, 0.65f);
    EXPECT_EQ(screen.PreviewHeading, 40);
    const std::vector<uint32_t> px = BackBufferPixels();
    // The car stands above the map's place (checked above), so colours there are the map's.
    long outline = 0, finish = 0, checkpoint = 0, outside = 0;
    for (int y = RpgPixelY(-0.05f) - 1; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = px[size_t(y) * kWidth + size_t(x)];
            const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
            // The marked nodes' colours blend into the outline's over their quads.
            const bool yellow = r > 0x90 && g > 0x90 && b < r - 0x18;
            const bool light = r == g && g == b && r > 0x90;
            const bool map = p == 0xFF808080u || yellow || light;
            outline += p == 0xFF808080u;
            finish += yellow;
            checkpoint += light;
            // The outline's half width reaches a few pixels past the ring's radius.
            outside += map && (x < RpgPixelX(0.475f) - 5 || y > RpgPixelY(0.65f) + 5);
        }
    EXPECT_GT(outline, 1000);
    EXPECT_GT(finish, 5);
    EXPECT_GT(checkpoint, 5);
    EXPECT_EQ(outside, 0);
    TrackWorld = nullptr;
    (void)ring;

    // A grid skin whose installed file does not load is reported; a missing downloaded one
    // falls back to the default skin without a word.
    ASSERT_TRUE(MakeFolder("data/skins", &error)) << error;
    {
        std::FILE* f = std::fopen("data/skins/VMA_broken.jpg", "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("not a picture", f);
        std::fclose(f);
    }
    EmptyMessageLists();
    LoadGridSkin("VMA", "nowhere");
    EXPECT_EQ(MessageLineCount(), 0);
    LoadGridSkin("VMA", "broken");
    ASSERT_GT(MessageLineCount(), 0);
    EXPECT_NE(std::string(MessageLineText(MessageLineCount() - 1)).find("broken"),
              std::string::npos);

    ResetPreview();
    EXPECT_EQ(PreviewCar, nullptr);
    RaceSetupScreenPtr = nullptr;
    CurrentRace = nullptr;
    FrameGameMs = 0;
    GraphicsWanted = 0;
    CarGraphics = saved;
    bodies.Free();
}
