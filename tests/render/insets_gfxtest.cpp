// The mirror and the dashboard inset on the GL device: the mirror's picture lands flipped left
// to right in its black frame, the dashboard's as it is in its grey frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/testfiles.h"
#include "glscene.h"
#include "render/insets.h"

namespace {

using InsetPixels = GlScene;

TEST_F(InsetPixels, MirrorIsFlippedInABlackFrameAndTheDashboardIsNot)
{
    ScopedWorkDir work;
    Material* material = HalfBluePicture("insetcheck");  // left half white, right half blue
    ASSERT_NE(material, nullptr);

    ViewMeasures = {0.75f, 1.0f / 0.75f, 2.0f / kWidth, 2.0f / kHeight};
    BeginFrame();
    SetScreenMapping(0, 0, 1, 1);
    constexpr uint32_t kGround = 0xFF206040u;
    ClearTarget(kGround, 3);
    DrawMirrorQuad(material, 0.0f, 0);
    DrawDashInset(material);
    EndFrameScene();
    const std::vector<uint32_t> px = BackBufferPixels();
    ViewMeasures = ViewMeasureValues{};
    ASSERT_EQ(px.size(), size_t(kWidth) * kHeight);
    auto at = [&](int x, int y) { return px[size_t(y) * kWidth + size_t(x)]; };

    // The mirror (2D units -0.3..0.3 across, -0.91663..-0.74997 down) covers the pixels whose
    // centres, on whole coordinates, lie inside: 280..519 across and 26..75 down, with a
    // two-pixel frame round it.
    EXPECT_EQ(at(300, 50), 0xFF0000FFu) << "the picture's right half shows on the left";
    EXPECT_EQ(at(500, 50), 0xFFFFFFFFu);
    for (auto [x, y] : {std::pair{279, 50},
                        {278, 50},
                        {520, 50},
                        {521, 50},
                        {400, 24},
                        {400, 25},
                        {400, 76},
                        {400, 77},
                        {278, 24},
                        {521, 77}})
        EXPECT_EQ(at(x, y), 0xFF000000u) << "frame at " << x << ", " << y;
    for (auto [x, y] : {std::pair{277, 50}, {522, 50}, {400, 23}, {400, 78}})
        EXPECT_EQ(at(x, y), kGround) << "outside the frame at " << x << ", " << y;

    // The dashboard: pixels 320..479 across, 414..485 down, the picture as it is.
    EXPECT_EQ(at(330, 450), 0xFFFFFFFFu);
    EXPECT_EQ(at(470, 450), 0xFF0000FFu);
    for (auto [x, y] :
         {std::pair{319, 450}, {318, 450}, {480, 450}, {481, 450}, {400, 413}, {400, 486}})
        EXPECT_EQ(at(x, y), 0xFF808080u) << "frame at " << x << ", " << y;
    EXPECT_EQ(at(317, 450), kGround);
    EXPECT_EQ(at(482, 450), kGround);
}

}  // namespace
