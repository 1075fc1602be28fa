// The car selection screen without a device: the twenty places in display order with their
// click areas and name lines, the host's mask turning places grey and refusing them with a
// message, a click on another car telling the garage (which saves) and on the selected one
// only closing, and OK closing without a choice.
#include "screens/carselect.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cartable.h"
#include "render/textures.h"
#include "screens/garage.h"
#include "screens/menusettings.h"
#include "ui/buttons.h"
#include "ui/clickfixture.h"
#include "ui/dialog.h"
#include "ui/uisettings.h"

namespace {

int csSaves = 0;
char csSelected[32] = {};
uint32_t csAllowed = CAR_SELECT_ALL;

// The button of the type whose value is the car, or null.
const Button* CsButton(int car, int type, const char* text = nullptr)
{
    for (int i = 0; i < ButtonCount; i++) {
        const Button& b = Buttons[i];
        if (b.type != type || int(b.value) != car)
            continue;
        if (text && (!b.text || std::strcmp(reinterpret_cast<const char*>(b.text), text) != 0))
            continue;
        return &b;
    }
    return nullptr;
}

const Button* CsTextButton(const Screen* owner, const char* text)
{
    for (int i = 0; i < ButtonCount; i++)
        if (Buttons[i].owner == owner && Buttons[i].text &&
            std::strcmp(reinterpret_cast<const char*>(Buttons[i].text), text) == 0)
            return &Buttons[i];
    return nullptr;
}

int CsLabelCount(int car)
{
    int n = 0;
    for (int i = 0; i < ButtonCount; i++)
        n += Buttons[i].type == BT_LABEL && int(Buttons[i].value) == car;
    return n;
}

}  // namespace

class CarSelectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetClickState();
        NoDrawFrame = 0;
        ScreenRatio = 4.0f / 3.0f;
        csSaves = 0;
        csAllowed = CAR_SELECT_ALL;
        std::snprintf(csSelected, sizeof csSelected, "%s", CarModelTable[3].name);
        saved_ = MenuSettings;
        MenuSettings.SelectedCar = csSelected;
        MenuSettings.SelectedCarSize = int(sizeof csSelected);
        MenuSettings.SaveConfig = [] { csSaves++; };
        MenuSettings.AllowedCars = &csAllowed;
        BackgroundPictureSuppressed = 0;
        ScreenInit(&owner_, nullptr, RunChildFrame, ScreenDefaultKeys, ScreenDefaultMouse, nullptr,
                   1);
        SetActiveScreen(&owner_);
    }
    void TearDown() override
    {
        for (int i = 0; i < 3 && owner_.child; i++) {
            if (owner_.child->open)
                ScreenClose(owner_.child);
            Frame();
        }
        ButtonsReset();
        SetActiveScreen(nullptr);
        MenuSettings = saved_;
        GraphicsWanted = 0;
    }

    void Open()
    {
        ScreenSetChild(&owner_, OpenCarSelect(&owner_));
        ASSERT_EQ(CarSelectPointer, owner_.child);
        Frame();
    }
    void Frame()
    {
        ButtonsReset();
        owner_.update(&owner_);
    }
    // A click on the car's click area, then the next frame.
    void ClickCar(int car)
    {
        const Button* area = CsButton(car, BT_CLICK_AREA);
        ASSERT_NE(area, nullptr) << car;
        ClickTableButton(CarSelectPointer, int(area - Buttons));
        Frame();
    }

    Screen owner_;
    MenuSettingsTable saved_;
};

// The places row by row with the car each shows: its click area over picture and name line,
// its name and code on the line above the reference line.
TEST_F(CarSelectTest, TwentyPlacesInDisplayOrder)
{
    struct Place {
        int car;
        float x, y;  // column centre and reference line
    } const places[CAR_MODEL_COUNT] = {
        {8, -0.78f, -0.57f}, {0, -0.39f, -0.57f}, {1, 0.0f, -0.57f},   {5, 0.39f, -0.57f},
        {6, 0.78f, -0.57f},  {3, -0.78f, -0.15f}, {4, -0.39f, -0.15f}, {2, 0.0f, -0.15f},
        {9, 0.39f, -0.15f},  {10, 0.78f, -0.15f}, {13, -0.78f, 0.27f}, {12, -0.39f, 0.27f},
        {15, 0.0f, 0.27f},   {16, 0.39f, 0.27f},  {17, 0.78f, 0.27f},  {7, -0.78f, 0.69f},
        {19, -0.39f, 0.69f}, {11, 0.0f, 0.69f},   {14, 0.39f, 0.69f},  {18, 0.78f, 0.69f},
    };
    Open();
    const float h = 0.08f * 4.0f / 3.0f;
    for (int p = 0; p < CAR_MODEL_COUNT; p++) {
        const Place& e = places[p];
        EXPECT_EQ(CarSelectOrder[p], e.car) << "place " << p;
        float x = 0, y = 0;
        CarSelectPlace(p, &x, &y);
        EXPECT_NEAR(x, e.x, 1e-5f) << "place " << p;
        EXPECT_NEAR(y, e.y, 1e-5f) << "place " << p;
        const Button* area = CsButton(e.car, BT_CLICK_AREA);
        ASSERT_NE(area, nullptr) << "car " << e.car;
        EXPECT_NEAR(area->x1, e.x - 0.2f, 1e-5f);
        EXPECT_NEAR(area->x2, e.x + 0.2f, 1e-5f);
        EXPECT_NEAR(area->y1, e.y - 0.17f - h, 1e-5f);
        EXPECT_NEAR(area->y2, e.y, 1e-5f);
        const Button* name = CsButton(e.car, BT_LABEL, CarModelTable[e.car].name);
        const Button* code = CsButton(e.car, BT_LABEL, CarModelTable[e.car].code);
        ASSERT_NE(name, nullptr) << "car " << e.car;
        ASSERT_NE(code, nullptr) << "car " << e.car;
        EXPECT_NEAR(name->x1, e.x - 0.17f, 1e-5f);
        EXPECT_NEAR(name->x2, e.x + 0.1f, 1e-5f);
        EXPECT_NEAR(name->y1, e.y - 0.06f, 1e-5f);
        EXPECT_NEAR(code->x2, e.x + 0.17f, 1e-5f);
        // The selected car's line stands out.
        const UiColour* want = e.car == 3 ? &UiTextSelected : &UiTextUnselected;
        EXPECT_EQ(name->colour, want) << "car " << e.car;
        EXPECT_EQ(code->colour, want) << "car " << e.car;
    }
    EXPECT_EQ(CarSelectOpen, 1);
    EXPECT_EQ(BackgroundPictureSuppressed, 1) << "no background picture while open";
}

// With the host allowing car 0 alone every other place shows only its name, in the big-text
// colour, and a click on it explains in a dialog and keeps the screen.
TEST_F(CarSelectTest, HostMaskGreysOutAndRefuses)
{
    csAllowed = 1;
    Open();
    EXPECT_EQ(CsLabelCount(0), 2);
    for (int car = 1; car < CAR_MODEL_COUNT; car++) {
        EXPECT_EQ(CsLabelCount(car), 1) << car;
        const Button* name = CsButton(car, BT_LABEL, CarModelTable[car].name);
        ASSERT_NE(name, nullptr) << car;
        EXPECT_EQ(name->colour, &UiBigText) << car;
        EXPECT_NE(CsButton(car, BT_CLICK_AREA), nullptr) << car;
    }
    ClickCar(7);
    ASSERT_EQ(owner_.child, CarSelectPointer) << "the screen stays";
    ASSERT_NE(CarSelectPointer, nullptr);
    EXPECT_TRUE(CarSelectPointer->open);
    ASSERT_EQ(CarSelectPointer->child, &TheMessageDialog);
    const std::string want =
        std::string("This host does not allow you to drive the ") + CarModelTable[7].name;
    EXPECT_EQ(std::string(TheMessageDialog.text), want);
    EXPECT_EQ(csSaves, 0);
    EXPECT_STREQ(csSelected, CarModelTable[3].name);
}

// A click on another allowed car hands its name to the garage, which saves; on the selected
// car (letters in any case) or on OK the screen only closes. Either way the screen frees itself
// and gives the background back.
TEST_F(CarSelectTest, ChoosingClosesAndTellsTheGarageOnlyOfAChange)
{
    struct Case {
        const char* selected;
        int click;  // a car, or -1 for OK
        int saves;
        const char* after;
    } const cases[] = {
        {CarModelTable[3].name, 12, 1, CarModelTable[12].name},
        {CarModelTable[3].name, 3, 0, CarModelTable[3].name},
        {"", 0, 1, CarModelTable[0].name},
        {CarModelTable[3].name, -1, 0, CarModelTable[3].name},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        std::snprintf(csSelected, sizeof csSelected, "%s", c.selected);
        Open();
        if (c.click >= 0) {
            ClickCar(c.click);
        } else {
            const Button* ok = CsTextButton(CarSelectPointer, "OK");
            ASSERT_NE(ok, nullptr);
            ClickTableButton(CarSelectPointer, int(ok - Buttons));
            Frame();
        }
        EXPECT_EQ(csSaves, c.saves) << "click " << c.click;
        EXPECT_STREQ(csSelected, c.after) << "click " << c.click;
        EXPECT_EQ(CarSelectOpen, 0);
        EXPECT_EQ(CarSelectPointer, nullptr) << "freed on its next update";
        EXPECT_EQ(owner_.child, nullptr);
        EXPECT_EQ(ActiveScreen, &owner_);
        EXPECT_EQ(BackgroundPictureSuppressed, 0);
    }
}

// The selected car is found whatever the letter case of the setting.
TEST_F(CarSelectTest, SelectedCarComparedWithoutCase)
{
    std::string lower = CarModelTable[3].name;
    for (char& ch : lower)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    std::snprintf(csSelected, sizeof csSelected, "%s", lower.c_str());
    Open();
    const Button* name = CsButton(3, BT_LABEL, CarModelTable[3].name);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->colour, &UiTextSelected);
    ClickCar(3);
    EXPECT_EQ(csSaves, 0);
    EXPECT_EQ(CarSelectPointer, nullptr);
}

// Until the garage exists its page offers the selected car's name as a button that opens the
// car selection over it; the car picked there becomes the selected car, is saved, and names
// the button from the next frame.
TEST_F(CarSelectTest, GaragePageChoosesTheCarThroughTheSelection)
{
    // No car file here: the garage opens the selection over itself at once.
    ScreenSetChild(&owner_, GarageNew(&owner_, 0));
    Screen* garage = owner_.child;
    ASSERT_NE(garage, nullptr);
    ASSERT_NE(CarSelectPointer, nullptr);
    EXPECT_EQ(garage->child, CarSelectPointer);
    EXPECT_EQ(ActiveScreen, CarSelectPointer);
    Frame();
    Frame();
    ClickCar(15);
    EXPECT_STREQ(csSelected, CarModelTable[15].name);
    EXPECT_EQ(csSaves, 1);
    EXPECT_EQ(garage->child, nullptr);
    EXPECT_EQ(ActiveScreen, garage);
    Frame();
    EXPECT_NE(CsTextButton(garage, CarModelTable[15].name), nullptr);
}
