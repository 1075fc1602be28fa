// The garage on the GL device: colours made in the garage (new colours from a skin, then the
// body colours set as the "Colours" page's spinners set them) show on the turning car, where
// the built-in scheme shows none of that red; the suspension view draws the car from the front
// and from the side, one above the other at the left of the screen. The turning car keeps to
// the middle whatever the main view's width, and the built-in scheme's cell shows its colour.
#include "screens/garage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/cartable.h"
#include "core/fixed.h"
#include "core/gametime.h"
#include "core/session.h"
#include "core/settings.h"
#include "physics/car.h"
#include "physics/cargraphics.h"
#include "physics/carread.h"
#include "platform/os/folders.h"
#include "render/carbodies.h"
#include "render/carpieces.h"
#include "render/frame.h"
#include "render/glscene.h"
#include "render/view.h"
#include "render/wheeldraw.h"
#include "render/wireshapes.h"
#include "screens/menusettings.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/screen.h"
#include "ui/uisettings.h"
#include "zyndata/car_models.h"
#include "zyndata/data_folder.h"
#include "zyndata/default_cars.h"

namespace {

constexpr uint32_t kGgClear = 0xFF204060u;
constexpr int kGgCar = 19;
// Red within the spinners' 10..160 range.
constexpr uint8_t kGgRed[3] = {160, 10, 10};

bool GgBackground(uint32_t p)
{
    return (p & 0xFFFFFFu) == (kGgClear & 0xFFFFFFu);
}

// Strongly red pixels: red well above both other channels.
long GgRedPixels(const std::vector<uint32_t>& px)
{
    long n = 0;
    for (uint32_t p : px) {
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        n += r > 40 && r > 3 * g && r > 3 * b;
    }
    return n;
}

}  // namespace

class GarageGfx : public GlScene {
protected:
    void SetUp() override
    {
        GlScene::SetUp();
        if (HasFatalFailure())
            return;
        std::string error;
        ASSERT_TRUE(MakeFolder("data", &error) && WriteDefaultCars("data", &error) &&
                    MakeFolder("data/setups", &error) && MakeFolder("data/colours", &error) &&
                    MakeFolder("data/skins", &error))
            << error;
        std::vector<uint8_t> skin;
        MakeCarSkin(kGgCar, DEFAULT_SKIN_SIZE, &skin);
        const std::string skinPath =
            std::string("data/skins/") + CarModelTable[kGgCar].code + "_DEFAULT.jpg";
        ASSERT_TRUE(WriteJpegFile(skinPath.c_str(), skin.data(), DEFAULT_SKIN_SIZE,
                                  DEFAULT_SKIN_SIZE, 90, &error))
            << error;
        ASSERT_EQ(bodies_.Load(), -1);
        // The main view as the program's start-up leaves it (1 m across at 1 m).
        savedGraphics_ = StartCarDrawing(1.0f);
        NoDrawFrame = 0;
        ScreenRatio = float(kWidth) / float(kHeight);

        savedMenu_ = MenuSettings;
        MenuSettings = MenuSettingsTable{};
        MenuSettings.SelectedCar = Cfg.selectedCar;
        MenuSettings.SelectedCarSize = int(sizeof Cfg.selectedCar);
        Cfg.setupIndex = 0;
        Cfg.setupName[0] = 0;
        Cfg.coloursIndex = 0;
        Cfg.coloursName[0] = 0;
        std::snprintf(Cfg.selectedCar, sizeof Cfg.selectedCar, "%s", CarModelTable[kGgCar].name);
        SetupChoice = {&Cfg.setupIndex, Cfg.setupName, int(sizeof Cfg.setupName)};
        ColoursChoice = {&Cfg.coloursIndex, Cfg.coloursName, int(sizeof Cfg.coloursName)};
        FrameGameMs = 0;
        ASSERT_NE(GarageNew(&parent_, 0), nullptr);
        g_ = GarageScreenPtr;
        ASSERT_NE(g_, nullptr);
        ASSERT_NE(GarageCar, nullptr);
        // Opened from the race setup outside a session, the garage's first frame only starts.
        DrawFrame();
    }
    void TearDown() override
    {
        if (g_ && GarageScreenPtr) {
            ScreenClose(g_);
            g_->update(g_);
        }
        DialogsReset();
        SetActiveScreen(nullptr);
        MenuSettings = savedMenu_;
        SetupChoice = CarFileChoice{};
        ColoursChoice = CarFileChoice{};
        CarGraphics = savedGraphics_;
        GraphicsWanted = 0;
        bodies_.Free();
        GlScene::TearDown();
    }

    std::vector<uint32_t> DrawFrame()
    {
        SceneBegunThisFrame = 0;
        BeginFrame();
        ClearTarget(kGgClear, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
        ButtonsReset();
        g_->update(g_);
        return BackBufferPixels();
    }

    ScopedWorkDir dir_;
    CarBodies bodies_;
    CarGraphicsTable savedGraphics_;
    MenuSettingsTable savedMenu_;
    Screen parent_;
    GarageScreen* g_ = nullptr;
};

TEST_F(GarageGfx, PersonalRedBodyColoursShowOnTheTurningCar)
{
    const std::vector<uint32_t> builtin = DrawFrame();
    long carPixels = 0;
    int minX = kWidth, maxX = -1, minY = kHeight, maxY = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (GgBackground(builtin[size_t(y) * kWidth + size_t(x)]))
                continue;
            ++carPixels;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    ASSERT_GT(carPixels, 5000) << "the turning car is drawn";
    // Between the colour list (left of -0.5) and the setups list (right of 0.45), above the
    // setup pages (below 0.3), whatever the main view's width.
    EXPECT_GT(minX, kWidth / 4);
    EXPECT_LT(maxX, kWidth * 29 / 40);
    EXPECT_LT(maxY, kHeight * 13 / 20);
    const long builtinRed = GgRedPixels(builtin);
    // The built-in scheme's cell in the list shows the scheme's first colour.
    const Button* cell = nullptr;
    for (int i = 0; i < ButtonCount; ++i)
        if (Buttons[i].callback == PickBuiltinColours && Buttons[i].type == BT_COLOUR_BOX)
            cell = &Buttons[i];
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->colour, nullptr);
    CarDefinition def;
    ASSERT_TRUE(DefaultCarDefinition(kGgCar, def));
    const uint8_t* first = def.colours[0].colours[0];
    EXPECT_EQ(cell->colour->r, first[0]);
    EXPECT_EQ(cell->colour->g, first[1]);
    EXPECT_EQ(cell->colour->b, first[2]);

    // New colours from the car's default skin: a personal file, grey until changed.
    const std::string skinFile = std::string(CarModelTable[kGgCar].code) + "_DEFAULT";
    NewColoursFromSkin(g_, skinFile.c_str(), 0);
    ASSERT_EQ(Cfg.coloursIndex, -1);
    ASSERT_STREQ(Cfg.coloursName, "DEFAULT");
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            g_->colourRecord.colours[i][k] = kGgRed[k];
    BodyColourChanged(g_, 0, 0);
    // The skin is rebuilt a few frames after the last change.
    std::vector<uint32_t> personal;
    for (int frame = 0; frame < 12; ++frame)
        personal = DrawFrame();
    const long personalRed = GgRedPixels(personal);
    EXPECT_LT(builtinRed, 50) << "the built-in scheme has no red";
    EXPECT_GT(personalRed, builtinRed + 500) << "built-in " << builtinRed;

    // Closed from outside (as when the program quits), the garage keeps the red in the
    // personal file.
    ScreenClose(g_);
    g_->update(g_);
    ASSERT_EQ(GarageScreenPtr, nullptr);
    CarColourRecord saved = {};
    Cfg.coloursIndex = -1;
    ASSERT_EQ(LoadCarColours(saved, CarModelTable[kGgCar].code), 0);
    EXPECT_EQ(saved.colours[0][0], kGgRed[0]);
    EXPECT_EQ(saved.colours[0][1], kGgRed[1]);
}

// Two car views, one above the other with background between them, both at the left: the
// right is left to the axle diagrams.
TEST_F(GarageGfx, SuspensionViewDrawsTheCarTwice)
{
    GarageViewToggle(g_, 0, 3);
    ASSERT_EQ(g_->suspensionView, 1);
    const std::vector<uint32_t> px = DrawFrame();
    std::vector<int> bandRows;
    int run = 0;
    long right = 0;
    for (int y = 0; y < kHeight; ++y) {
        bool drawn = false;
        for (int x = 0; x < kWidth; ++x) {
            if (GgBackground(px[size_t(y) * kWidth + size_t(x)]))
                continue;
            drawn = true;
            right += x >= kWidth / 2;
        }
        if (drawn) {
            ++run;
        } else if (run > 0) {
            bandRows.push_back(run);
            run = 0;
        }
    }
    if (run > 0)
        bandRows.push_back(run);
    ASSERT_EQ(bandRows.size(), 2u) << "front view above, side view below";
    // A car is at least 1.2 m high: 80 pixels of a view 12 m wide.
    EXPECT_GT(bandRows[0], 80);
    EXPECT_GT(bandRows[1], 80);
    EXPECT_EQ(right, 0);

    // Off again: the turning car alone, in the middle.
    GarageViewToggle(g_, 0, 2);
    const std::vector<uint32_t> turning = DrawFrame();
    EXPECT_FALSE(GgBackground(turning[size_t(kHeight / 2) * kWidth + kWidth / 2]));
}
