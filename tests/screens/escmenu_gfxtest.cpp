// The escape menu drawn on the GL device over a cleared race view: one box a row in the label
// column from y -0.75 down with the view showing between the rows, the red "end race" button
// at the bottom left, and while a choice waits for a connecting guest only that button, in the
// unavailable colour.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/session.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "render/frame.h"
#include "render/glscene.h"
#include "render/statecache.h"
#include "screens/escmenu.h"
#include "ui/buttons.h"
#include "ui/interface.h"
#include "ui/screen.h"
#include "ui/uisettings.h"

namespace {

constexpr uint32_t kRaceView = 0xFF204060u;
int escGfxGuestConnecting = 0;

Screen* EscGfxOwnerFrame(Screen* self)
{
    ScreenRunChild(self);
    return self;
}

}  // namespace

class EscMenuGfx : public GlScene {
protected:
    void SetUp() override
    {
        GlScene::SetUp();
        if (HasFatalFailure())
            return;
        ScreenWidth = kWidth;
        ScreenHeight = kHeight;
        PixelSizeX = 2.0f / float(kWidth);
        PixelSizeY = 2.0f / float(kHeight);
        ScreenRatio = float(kWidth) / float(kHeight);
        ScreenRatioInverse = float(kHeight) / float(kWidth);
        GraphicsWanted = 1;
        NoDrawFrame = 0;
        // Opaque boxes, so that a box's pixels are its colour whatever lies beneath.
        savedAlpha_ = ButtonAlphaWord;
        savedBigAlpha_ = BigAlphaWord;
        ButtonAlphaWord = BigAlphaWord = 0xFF000000u;
        BoxMaterialBound = BOX_MATERIAL_NONE;
        RaceRecordInit(race_, 0);
        CurrentRace = &race_;
        GameMode = GAME_MODE_LIVE;
        EscMenuHooks.guestConnecting = [] { return escGfxGuestConnecting; };
        ScreenInit(&owner_, nullptr, EscGfxOwnerFrame, nullptr, nullptr, nullptr, 1);
        SetActiveScreen(&owner_);
    }
    void TearDown() override
    {
        ButtonAlphaWord = savedAlpha_;
        BigAlphaWord = savedBigAlpha_;
        BoxMaterialBound = BOX_MATERIAL_NONE;
        ButtonsReset();
        EscMenuHooks = EscMenuHookTable{};
        escGfxGuestConnecting = 0;
        CurrentRace = nullptr;
        GameMode = GAME_MODE_NONE;
        SetActiveScreen(nullptr);
        GraphicsWanted = 0;
        DialogOpen = 0;
        GlScene::TearDown();
    }

    // One frame of the owner over the race view, its buttons' boxes drawn; the pixels.
    std::vector<uint32_t> DrawFrame()
    {
        ButtonsReset();
        BeginFrame();
        ClearTarget(kRaceView, D3DCLEAR_TARGET);
        SetScreenMapping(0, 0, 1, 1);
        owner_.update(&owner_);
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
        DrawButtons(0);
        EndQuads();
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
        EndFrameScene();
        return BackBufferPixels();
    }
    static uint32_t At(const std::vector<uint32_t>& px, float x, float y)
    {
        const int col = int((x + 1.0f) * 0.5f * float(kWidth));
        const int row = int((y + 1.0f) * 0.5f * float(kHeight));
        return px.empty() ? 0 : px[size_t(row) * kWidth + size_t(col)];
    }

    RaceRecord race_;
    Screen owner_;
    uint32_t savedAlpha_ = 0, savedBigAlpha_ = 0;
};

TEST_F(EscMenuGfx, RowsOverTheRaceAndTheWaitingButton)
{
    // Offline with a local driver: Options, Pits, Spectate, Replay, Start race, Resume.
    PlayerSlot& slot = race_.Slots[race_.PlayerCount++];
    slot.Join.Type = PLAYER_LOCAL_HUMAN;
    std::memcpy(slot.Join.Plate, LocalPlayer.plate, sizeof slot.Join.Plate);
    EscMenuNew(&owner_, ESC_MODE_LIVE);
    const std::vector<uint32_t> px = DrawFrame();
    ASSERT_FALSE(px.empty());
    constexpr int kRows = 6;
    const float x = -0.6f;  // inside the label column, left of the notes
    const uint32_t rowColour = At(px, x, -0.75f + 0.05f);
    EXPECT_NE(rowColour, kRaceView);
    for (int k = 0; k < kRows; k++) {
        const float top = -0.75f + 0.125f * float(k);
        EXPECT_EQ(At(px, x, top + 0.05f), rowColour) << "row " << k;
        EXPECT_EQ(At(px, x, top + 0.1125f), kRaceView) << "the race between rows " << k;
    }
    EXPECT_EQ(At(px, x, -0.75f + 0.125f * kRows + 0.05f), kRaceView) << "no seventh row";
    const uint32_t endRace = At(px, -0.9f, 0.925f);
    EXPECT_NE(endRace, kRaceView);
    EXPECT_NE(endRace, rowColour);

    // Guest voting to end the race while another guest connects.
    MpModeOn = 1;
    escGfxGuestConnecting = 1;
    EscMenuChoose(&EscMenu, 1, ESC_END);
    const std::vector<uint32_t> waiting = DrawFrame();
    ASSERT_FALSE(waiting.empty());
    EXPECT_EQ(At(waiting, x, -0.75f + 0.05f), kRaceView) << "no rows while a choice waits";
    const uint32_t waitingButton = At(waiting, -0.9f, 0.925f);
    EXPECT_NE(waitingButton, kRaceView);
    EXPECT_NE(waitingButton, endRace) << "inactive, not the red button";
    MpModeOn = 0;
    escGfxGuestConnecting = 0;
    DrawFrame();  // closes
    DrawFrame();  // carries the choice out and is gone
    EXPECT_EQ(owner_.child, nullptr);
}
