// Box drawing of the interface pass on the GL device (Mesa's software renderer under the
// offscreen video driver): which box picture a size takes, boxes on the screen edge, and the
// pressed shade of a button.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/glscene.h"
#include "render/statecache.h"
#include "ui/buttons.h"
#include "ui/interface.h"
#include "ui/screen.h"
#include "ui/uisettings.h"

namespace {

// 16 x 16 box pictures: the large one white, the small one red, both with transparent 4 x 4
// corners so that a drawn corner shows.
bool MakeBoxPicture(const char* name, uint32_t texel)
{
    // NewTexture hands back the record through t and returns 0 on success, so the return value,
    // the record and its device texture are all checked before anything is locked.
    TextureRecord* t = nullptr;
    if (NewTexture(name, 16, 16, D3DFMT_A8R8G8B8, &t, 0, 0, 1, 0) != 0 || !t || !t->texture)
        return false;
    GfxLockedRect l = {};
    if (t->texture->LockRect(0, &l, nullptr, 0) != D3D_OK)
        return false;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            // The corner test takes columns and rows 0 to 3 and 12 to 15 together, so the middle
            // of an edge stays opaque. Corners lose their alpha but keep their colour: 0xFFFF0000
            // becomes 0x00FF0000.
            const bool corner = (x < 4 || x >= 12) && (y < 4 || y >= 12);
            const uint32_t v = corner ? (texel & 0x00FFFFFFu) : texel;
            // Rows are stepped by the locked pitch, which may be larger than the 64 bytes that 16
            // texels take.
            std::memcpy(static_cast<uint8_t*>(l.pBits) + size_t(y) * size_t(l.Pitch) + 4 * x, &v,
                        4);
        }
    t->texture->UnlockRect(0);
    return true;
}

// The flags picture: 256 x 256, each 48 x 32 cell of 5 columns one colour that names its
// column (red) and row (green).
bool MakeFlagsPicture()
{
    TextureRecord* t = nullptr;
    if (NewTexture("ZYNFLAGSALPHA", 256, 256, D3DFMT_A8R8G8B8, &t, 0, 0, 1, 0) != 0 || !t ||
        !t->texture)
        return false;
    GfxLockedRect l = {};
    if (t->texture->LockRect(0, &l, nullptr, 0) != D3D_OK)
        return false;
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            // Columns 240 to 255 lie past the five cells and get the value of a sixth, 5 * 40 + 20
            // = 220. The largest green is 7 * 30 + 15 = 225, so neither value spills out of its
            // byte.
            const uint32_t c = uint32_t(x / 48 * 40 + 20), r = uint32_t(y / 32 * 30 + 15);
            // The cell in column 2 of row 1 has red 100 and green 45, which gives 0xFF642DFF. Blue
            // is full everywhere and tells nothing about the cell.
            const uint32_t v = 0xFF0000FFu | c << 16 | r << 8;
            std::memcpy(static_cast<uint8_t*>(l.pBits) + size_t(y) * size_t(l.Pitch) + 4 * x, &v,
                        4);
        }
    t->texture->UnlockRect(0);
    return true;
}

// Fixture that leaves SetUp with a frame begun, the whole screen mapped and blending on. A test
// draws its boxes or buttons, calls Finish once for that frame and then looks at single pixels of
// the returned picture.
class InterfaceBoxes : public GlScene {
protected:
    void SetUp() override
    {
        GlScene::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so it has to be asked
        // for here before the device is used.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(MakeBoxPicture("BUTTALPHA", 0xFFFFFFFFu));
        ASSERT_TRUE(MakeBoxPicture("SMLBALPHA", 0xFFFF0000u));
        ScreenWidth = kWidth;
        ScreenHeight = kHeight;
        // Interface coordinates run from -1 to 1 on both axes, so one pixel is 2 divided by the
        // size in pixels.
        PixelSizeX = 2.0f / float(kWidth);
        PixelSizeY = 2.0f / float(kHeight);
        ScreenRatioInverse = float(kHeight) / float(kWidth);
        savedAlpha_ = ButtonAlphaWord;
        // The bound material, the button list and the pending press are globals that outlive a
        // test. They are emptied here and again in TearDown so that no test starts from the state
        // of another.
        BoxMaterialBound = BOX_MATERIAL_NONE;
        ButtonsReset();
        ButtonPress = PendingPress{};
        BeginFrame();
        SetScreenMapping(0, 0, 1, 1);
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    }
    void TearDown() override
    {
        ButtonAlphaWord = savedAlpha_;
        ButtonsReset();
        ButtonPress = PendingPress{};
        BoxMaterialBound = BOX_MATERIAL_NONE;
        GlScene::TearDown();
    }
    // Ends the quads while blending is still on, then the scene, and reads the back buffer last.
    // Blending is off afterwards, so a test that draws another frame must set it again.
    std::vector<uint32_t> Finish()
    {
        EndQuads();
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
        EndFrameScene();
        return BackBufferPixels();
    }
    // An empty read-back gives 0, which differs from the opaque black of the background. The
    // position is not checked otherwise, so x and y must lie inside the picture.
    static uint32_t At(const std::vector<uint32_t>& px, int x, int y)
    {
        return px.empty() ? 0 : px[size_t(y) * kWidth + size_t(x)];
    }
    // Maps -1 to 0 and 1 to the full size, which is one past the last pixel. A box's far edge
    // therefore needs a 1 subtracted to reach its last row or column.
    static int Row(float y) { return int((y + 1.0f) * 0.5f * float(kHeight)); }
    static int Column(float x) { return int((x + 1.0f) * 0.5f * float(kWidth)); }

    uint32_t savedAlpha_ = 0;
};

// The limit itself, 0.099, still belongs to the large picture. The texel is multiplied by the grey
// 200 (0xC8), so white gives C8C8C8 and red gives C80000, and the colour in the middle of a box
// tells which picture it took.
TEST_F(InterfaceBoxes, HeightBelowTheLimitTakesTheSmallPicture)
{
    const UiColour grey = {200, 200, 200, 0};
    struct Case {
        float height;
        uint32_t expected;
    } cases[] = {
        {0.099f, 0xFFC8C8C8u},   // large (white) picture
        {0.0989f, 0xFFC80000u},  // small (red) picture
        {0.3f, 0xFFC8C8C8u},
    };
    float x = -0.9f;
    for (const Case& c : cases) {
        DrawButtonBox(&grey, 0, x, 0.0f, x + 0.5f, c.height, 2, 0);
        // Boxes are 0.5 wide and 0.6 apart, so they never overlap. The checking loop has to repeat
        // the same steps to find them.
        x += 0.6f;
    }
    std::vector<uint32_t> px = Finish();
    ASSERT_FALSE(px.empty());
    x = -0.9f;
    for (const Case& c : cases) {
        EXPECT_EQ(At(px, Column(x + 0.25f), Row(c.height * 0.5f)), c.expected)
            << "height " << c.height;
        x += 0.6f;
    }
}

TEST_F(InterfaceBoxes, BoxOnTheRightEdgeHasNoCornerAndNoGap)
{
    const UiColour grey = {200, 200, 200, 0};
    DrawButtonBox(&grey, 0, 0.5f, -0.5f, 1.0f, 0.0f, 2, 0);
    DrawButtonBox(&grey, 0, 0.0f, 0.2f, 0.4f, 0.7f, 2, 0);
    std::vector<uint32_t> px = Finish();
    ASSERT_FALSE(px.empty());
    // Row(0.0f) is the first row below the box, so the last one to check is the row before it. A
    // transparent corner in the last column would leave black pixels at either end of this range.
    const int top = Row(-0.5f), bottom = Row(0.0f) - 1;
    int gaps = 0;
    for (int y = top; y <= bottom; y++)
        if (At(px, kWidth - 1, y) != 0xFFC8C8C8u)
            gaps++;
    EXPECT_EQ(gaps, 0) << "the last column is covered from the box's top to its bottom";
    // The box that ends inside the screen keeps its corner: its outermost pixel is clear.
    EXPECT_EQ(At(px, Column(0.4f) - 1, Row(0.2f)), 0xFF000000u);
    // The middle of the second box shows that it was drawn at all; without this a missing box
    // would pass the clear corner check.
    EXPECT_EQ(At(px, Column(0.2f), Row(0.45f)), 0xFFC8C8C8u);
}

// A press darkens each channel by 24, from 200 to 176 (0xB0). The press stays pending at the
// button's middle in both pressed cases, and only the pointer moves, to 0.8, beyond the right edge
// at 0.5.
TEST_F(InterfaceBoxes, PressedButtonIsDarkerOnlyWhileThePointerIsInside)
{
    ButtonAlphaWord = 0xFF000000u;  // opaque, so the shade is exact
    Screen owner;
    AddButton(&owner, -0.5f, -0.5f, 0.5f, 0.0f, 0, 0, 0, 0, BT_PUSH, nullptr, nullptr);
    struct Case {
        const char* what;
        int pressCode;
        float pointerX;
        uint32_t expected;
    } cases[] = {
        {"no press", 0, 0.0f, 0xFFC8C8C8u},
        {"pressed, pointer inside", 1, 0.0f, 0xFFB0B0B0u},
        {"pressed, pointer moved out", 1, 0.8f, 0xFFC8C8C8u},
    };
    for (const Case& c : cases) {
        // Every case draws a frame of its own. The flag is cleared before BeginFrame, and mapping
        // and blending are set again because Finish has switched blending off.
        SceneBegunThisFrame = 0;
        BeginFrame();
        SetScreenMapping(0, 0, 1, 1);
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
        ButtonPress = PendingPress{c.pressCode, 0.0f, -0.25f};
        MouseX = c.pointerX;
        MouseY = -0.25f;
        DrawButtons(0);
        std::vector<uint32_t> px = Finish();
        ASSERT_FALSE(px.empty());
        EXPECT_EQ(At(px, Column(0.0f), Row(-0.25f)), c.expected) << c.what;
    }
}

TEST_F(InterfaceBoxes, FlagIconTakesItsCellOfTheFlagsPicture)
{
    ASSERT_TRUE(MakeFlagsPicture());
    struct Case {
        // Icons count along rows of five: 7 is column 2 of row 1, 14 is column 4 of row 2 and 31
        // is column 1 of row 6.
        int icon;
        float x;
    } cases[] = {{0, -0.9f}, {7, -0.5f}, {14, -0.1f}, {31, 0.3f}};
    for (const Case& c : cases)
        AddButton(nullptr, c.x, 0.0f, c.x + 0.3f, 0.3f, 0, 0, c.icon, 0, BT_FLAG_ICON, nullptr,
                  nullptr);
    DrawButtons(0);
    std::vector<uint32_t> px = Finish();
    ASSERT_FALSE(px.empty());
    for (const Case& c : cases) {
        const uint32_t p = At(px, Column(c.x + 0.15f), Row(0.15f));
        // White at alpha 0xC0 over black: three quarters of the cell's colour.
        const int column = c.icon % 5, row = c.icon / 5;
        // Icon 7 expects red 100 * 192 / 255 = 75 and green 45 * 192 / 255 = 33; the tolerance of
        // 2 leaves room for rounding.
        EXPECT_NEAR(int(p >> 16 & 0xFF), (column * 40 + 20) * 0xC0 / 255, 2) << "icon " << c.icon;
        EXPECT_NEAR(int(p >> 8 & 0xFF), (row * 30 + 15) * 0xC0 / 255, 2) << "icon " << c.icon;
    }
}

// Codes -6 and -5 share one pair of colours and -4 and -3 another; within a pair the second code
// swaps which colour comes first. Cell 19 is odd, so it must match cell 1.
TEST_F(InterfaceBoxes, FlagRowCellsAlternateThePairsColours)
{
    struct Case {
        int code;
        uint32_t first, second;
    } cases[] = {
        {-6, 0xFF705050u, 0xFF504040u},
        {-5, 0xFF504040u, 0xFF705050u},
        {-4, 0xFF505070u, 0xFF404050u},
        {-3, 0xFF404050u, 0xFF505070u},
    };
    float y = -0.9f;
    for (const Case& c : cases) {
        AddButton(nullptr, -1.0f, y, 1.0f, y + 0.2f, 0, 0, c.code, 0, BT_FLAG_ROW, nullptr,
                  nullptr);
        y += 0.4f;
    }
    DrawButtons(0);
    std::vector<uint32_t> px = Finish();
    ASSERT_FALSE(px.empty());
    y = -0.9f;
    for (const Case& c : cases) {
        // Cells are 0.1 wide: cell 0 at -0.95, cell 1 at -0.85, cell 19 at 0.95.
        EXPECT_EQ(At(px, Column(-0.95f), Row(y + 0.1f)), c.first) << "code " << c.code;
        EXPECT_EQ(At(px, Column(-0.85f), Row(y + 0.1f)), c.second) << "code " << c.code;
        EXPECT_EQ(At(px, Column(0.95f), Row(y + 0.1f)), c.second) << "code " << c.code;
        y += 0.4f;
    }
}

// Pressing takes 24 from each channel and stops at 0: 200, 100, 50 becomes B0, 4C, 1A, while 20,
// 24, 25 becomes 0, 0, 1. Translucent words carry the button alpha 0x66, the others are opaque.
TEST_F(InterfaceBoxes, ColourWordTable)
{
    ButtonAlphaWord = 0x66000000u;
    DrawButtonBox(nullptr, 0, 0.0f, 0.0f, 0.1f, 0.1f, 0, 0);  // makes the button alpha current
    struct Case {
        int pressed, r, g, b, translucent;
        uint32_t expected;
    } cases[] = {
        {0, 200, 100, 50, 1, 0x66C86432u},
        {1, 200, 100, 50, 1, 0x66B04C1Au},
        {1, 20, 24, 25, 0, 0xFF000001u},
        {0, 1, 2, 3, 0, 0xFF010203u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColourWord(c.pressed, c.r, c.g, c.b, c.translucent), c.expected)
            << std::hex << c.expected;
    // Closes the frame that SetUp began; the pixels are not needed here.
    Finish();
}

}  // namespace
