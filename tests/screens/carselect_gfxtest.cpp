// The car selection's pictures on the GL device: the middle band of each picture fills its
// place, in colour for an allowed car and grey for the others; a car without picture files
// keeps its place empty; after the program reloads all graphics the pictures are drawn again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/window.h"
#include "common/testfiles.h"
#include "core/cartable.h"
#include "core/session.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/glscene.h"
#include "screens/carselect.h"
#include "screens/menusettings.h"
#include "ui/buttons.h"
#include "ui/screen.h"
#include "zyndata/car_pictures.h"
#include "zyndata/data_folder.h"

namespace {

constexpr uint32_t kCsgClear = 0xFF000000u;
constexpr int kCsgMissingCar = 19;

Screen* CsgOwnerFrame(Screen* self)
{
    ScreenRunChild(self);
    return self;
}

// Every car but one gets a 64 x 64 picture: red in the band the screen shows, blue above and
// below it, so that a wrong band shows blue.
void CsgWritePictures()
{
    std::filesystem::create_directories("data/pic");
    std::vector<uint8_t> rgba(size_t(64) * 64 * 4, 255);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            const float v = (float(y) + 0.5f) / 64.0f;
            const bool band = v > CAR_PICTURE_BAND_TOP && v < CAR_PICTURE_BAND_BOTTOM;
            uint8_t* p = &rgba[size_t(y * 64 + x) * 4];
            p[0] = band ? 230 : 0;
            p[1] = 20;
            p[2] = band ? 20 : 230;
        }
    std::string error;
    for (int i = 0; i < CAR_MODEL_COUNT; i++) {
        if (i == kCsgMissingCar)
            continue;
        const std::string base = std::string("data/pic/");
        ASSERT_TRUE(WriteJpegFile((base + CarColourPictureName(CarModelTable[i].code)).c_str(),
                                  rgba.data(), 64, 64, 95, &error))
            << error;
        ASSERT_TRUE(WriteJpegFile((base + CarGreyPictureName(CarModelTable[i].code)).c_str(),
                                  rgba.data(), 64, 64, 95, &error))
            << error;
    }
}

struct CsgPixel {
    int r, g, b;
};

}  // namespace

class CarSelectGfx : public GlScene {
protected:
    void SetUp() override
    {
        GlScene::SetUp();
        GraphicsWanted = 1;
        NoDrawFrame = 0;
        ScreenRatio = float(kWidth) / float(kHeight);
        saved_ = MenuSettings;
        MenuSettings.SelectedCar = selected_;
        MenuSettings.SelectedCarSize = int(sizeof selected_);
        MenuSettings.AllowedCars = &allowed_;
        ScreenInit(&owner_, nullptr, CsgOwnerFrame, nullptr, nullptr, nullptr, 1);
        SetActiveScreen(&owner_);
    }
    void TearDown() override
    {
        if (owner_.child) {
            ScreenClose(owner_.child);
            owner_.update(&owner_);
        }
        SetActiveScreen(nullptr);
        MenuSettings = saved_;
        GraphicsWanted = 0;
        GlScene::TearDown();
    }

    std::vector<uint32_t> DrawFrame()
    {
        NoDrawFrame = 0;
        BeginFrame();
        ClearTarget(kCsgClear, D3DCLEAR_TARGET);
        ButtonsReset();
        owner_.update(&owner_);
        return BackBufferPixels();
    }
    // The pixel at the middle of a place's picture, moved dy pixels down.
    static CsgPixel PictureMiddle(const std::vector<uint32_t>& px, int place, int dy = 0)
    {
        float x = 0, y = 0;
        CarSelectPlace(place, &x, &y);
        const int sx = int((x + 1.0f) * 0.5f * float(kWidth));
        const int sy = int((y - 0.17f + 1.0f) * 0.5f * float(kHeight)) + dy;
        const uint32_t p = px[size_t(sy) * kWidth + size_t(sx)];
        return {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
    }
    // With car 0 allowed alone: its picture red over the whole band, the others grey, the
    // car without files nothing.
    void ExpectPictures(const std::vector<uint32_t>& px)
    {
        ASSERT_EQ(px.size(), size_t(kWidth) * kHeight);
        int colour = 0, grey = 0;
        for (int place = 0; place < CAR_MODEL_COUNT; place++) {
            const int car = CarSelectOrder[place];
            // The quad is 2 x 0.08 x 4/3 high: 64 pixels; 26 up and down stay inside it.
            for (int dy : {-26, 0, 26}) {
                const CsgPixel p = PictureMiddle(px, place, dy);
                if (car == kCsgMissingCar) {
                    EXPECT_EQ(p.r + p.g + p.b, 0) << "no picture, place " << place;
                } else if (car == 0) {
                    EXPECT_GT(p.r, 150) << "dy " << dy;
                    EXPECT_LT(p.b, 80) << "dy " << dy << ": the band only";
                    colour += dy == 0;
                } else {
                    EXPECT_NEAR(p.r, p.g, 4) << "car " << car << " dy " << dy;
                    EXPECT_NEAR(p.g, p.b, 4) << "car " << car << " dy " << dy;
                    EXPECT_GT(p.r, 15) << "car " << car << " drawn";
                    grey += dy == 0;
                }
            }
        }
        EXPECT_EQ(colour, 1);
        EXPECT_EQ(grey, CAR_MODEL_COUNT - 2);
    }

    Screen owner_;
    MenuSettingsTable saved_;
    char selected_[32] = "";
    uint32_t allowed_ = 1;
};

TEST_F(CarSelectGfx, OneColourPictureNineteenGreyAndTheMissingOneEmpty)
{
    ScopedWorkDir dir;
    CsgWritePictures();
    ScreenSetChild(&owner_, OpenCarSelect(&owner_));
    ExpectPictures(DrawFrame());
    // The car without pictures keeps its name and its click area.
    int found = 0;
    for (int i = 0; i < ButtonCount; i++)
        found += int(Buttons[i].value) == kCsgMissingCar &&
                 (Buttons[i].type == BT_CLICK_AREA || Buttons[i].type == BT_LABEL);
    EXPECT_EQ(found, 2) << "click area and name";
}

// The program's reload of all graphics frees every texture and material, then loads the open
// screen's pictures again.
TEST_F(CarSelectGfx, ReloadingTheGraphicsLoadsThePicturesAgain)
{
    ScopedWorkDir dir;
    CsgWritePictures();
    ScreenSetChild(&owner_, OpenCarSelect(&owner_));
    ExpectPictures(DrawFrame());
    FreeRenderTables(1);
    ReloadGraphicsForWorld();
    ASSERT_NE(CarSelectPointer, nullptr);
    ExpectPictures(DrawFrame());
}
