// The car selection screen.
#include "screens/carselect.h"

#include <cstdio>

#include "core/session.h"
#include "core/strings.h"
#include "render/batch.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/materials.h"
#include "render/sharedtextures.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "screens/garage.h"
#include "screens/intro.h"
#include "screens/menusettings.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/language.h"
#include "ui/rows.h"
#include "ui/uisettings.h"

const uint8_t CarSelectOrder[CAR_MODEL_COUNT] = {8,  0,  1,  5,  6,  3, 4,  2,  9,  10,
                                                 13, 12, 15, 16, 17, 7, 19, 11, 14, 18};
CarSelectScreen* CarSelectPointer = nullptr;
int CarSelectOpen = 0;

namespace {

CarSelectScreen carSelectScreen;
// The background suppression as it was before the screen opened, given back when it closes.
int savedBackgroundSuppressed = 0;

// The grid in interface units: the first row's reference line and the pitch of rows and
// columns; a picture is 0.4 wide with its middle 0.17 above the line.
constexpr float kFirstLine = -0.57f;
constexpr float kRowPitch = 0.42f;
constexpr float kFirstColumn = -0.78f;
constexpr float kColumnPitch = 0.39f;
constexpr float kHalfWidth = 0.2f;
constexpr float kPictureRise = 0.17f;
constexpr float kNameHeight = 0.06f;
// Half the picture's height before the aspect factor: with it the quad keeps the shown band
// (the middle 40 % of a square picture) at 2.5 : 1 on every window shape.
constexpr float kHalfHeight = 0.08f;
constexpr float kBandTop = 0.3f, kBandBottom = 0.7f;
constexpr uint32_t kColourTint = 0xFFFFFFFFu;
constexpr uint32_t kGreyTint = 0xB0B0B0B0u;
// The name line of an allowed car lies on a strip of the pictures' own light ground: its dark
// text would vanish on the black below the pictures; the chosen car's white text lies on a dark
// strip.
constexpr uint32_t kNameGround = 0xFFD6D6DCu;
constexpr uint32_t kChosenGround = 0xFF40404Au;

CarSelectScreen& Record(Screen* self)
{
    return *static_cast<CarSelectScreen*>(self);
}

uint32_t AllowedMask()
{
    return MenuSettings.AllowedCars ? *MenuSettings.AllowedCars : CAR_SELECT_ALL;
}

const char* SelectedCarName()
{
    return MenuSettings.SelectedCar ? MenuSettings.SelectedCar : "";
}

void SetOpenFlag(int open)
{
    if (open && !CarSelectOpen)
        savedBackgroundSuppressed = BackgroundPictureSuppressed;
    if (open)
        BackgroundPictureSuppressed = 1;
    else if (CarSelectOpen)
        BackgroundPictureSuppressed = savedBackgroundSuppressed;
    CarSelectOpen = open;
}

void FreePictures(CarSelectScreen& s)
{
    for (int i = 0; i < CAR_MODEL_COUNT; i++) {
        FreeTexture(&s.Colour[i]);
        FreeTexture(&s.Grey[i]);
    }
}

// A failed load gives the default material: the place then shows no picture.
bool PictureLoaded(const Material* m)
{
    return m && m != DefaultMaterial && m->texture && m->texture != DefaultTexture &&
           m->texture->texture;
}

bool Drawable()
{
    return GraphicsWanted && Device && !NoDrawFrame && !DrawingSuspended && SceneBegunThisFrame;
}

int CarClick(Screen* owner, intptr_t, intptr_t value)
{
    if (value < 0 || value >= CAR_MODEL_COUNT)
        return 0;
    const int car = int(value);
    const char* name = CarModelTable[car].name;
    if (!(AllowedMask() >> car & 1u)) {
        ShowDialogPrintf(owner, Msg(M_3g_host_dis), name);
        return 0;
    }
    if (!EqualNoCase(name, SelectedCarName()))
        GarageCarChosen(name);
    CarSelectClose(&Record(owner));
    return 0;
}

int OkClick(Screen* owner, intptr_t, intptr_t)
{
    CarSelectClose(&Record(owner));
    return 0;
}

void DrawPicture(Material* m, float x, float y, uint32_t tint)
{
    const float h = kHalfHeight * ScreenRatio;
    const float top = y - kPictureRise - h, bottom = y - kPictureRise + h;
    BeginBatch2D(m);
    const int a = AddVertex2D(x - kHalfWidth, top, 0.0f, kBandTop, tint);
    const int b = AddVertex2D(x + kHalfWidth, top, 1.0f, kBandTop, tint);
    const int c = AddVertex2D(x + kHalfWidth, bottom, 1.0f, kBandBottom, tint);
    const int d = AddVertex2D(x - kHalfWidth, bottom, 0.0f, kBandBottom, tint);
    AddQuad2D(a, b, c, d);
    FlushBatch2D();
}

void DrawGrid(CarSelectScreen& s)
{
    const uint32_t allowed = AllowedMask();
    const bool drawable = Drawable();
    if (drawable) {
        SetScreenMapping(0.0f, 0.0f, 1.0f, 1.0f);
        SetRenderStateCached(D3DRS_ZWRITEENABLE, 0);
        // The grey tint's alpha lets the dark ground through.
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    }
    const float h = kHalfHeight * ScreenRatio;
    for (int place = 0; place < CAR_MODEL_COUNT; place++) {
        const int car = CarSelectOrder[place];
        const CarModelRow& row = CarModelTable[car];
        float x = 0, y = 0;
        CarSelectPlace(place, &x, &y);
        const bool open = (allowed >> car & 1u) != 0;
        Material* picture = open ? s.Colour[car] : s.Grey[car];
        if (drawable && PictureLoaded(picture))
            DrawPicture(picture, x, y, open ? kColourTint : kGreyTint);
        AddButton(&s, x - kHalfWidth, y - kPictureRise - h, x + kHalfWidth, y, car, 0, 0, 0,
                  BT_CLICK_AREA, nullptr, CarClick);
        const float top = y - kNameHeight;
        if (open) {
            const bool chosen = EqualNoCase(row.name, SelectedCarName());
            AddButton(&s, x - kHalfWidth, top, x + kHalfWidth, y,
                      chosen ? kChosenGround : kNameGround, 0, 0, 0, BT_RECT, nullptr, nullptr);
            const UiColour* colour = chosen ? &UiTextSelected : &UiTextUnselected;
            AddButton(&s, x - 0.17f, top, x + 0.1f, y, car, PtrWord(row.name), 0, 0, BT_LABEL,
                      colour, CarClick);
            AddButton(&s, x + 0.1f, top, x + 0.17f, y, car, PtrWord(row.code), 0, 0, BT_LABEL,
                      colour, CarClick);
        } else {
            AddButton(&s, x - 0.17f, top, x + 0.17f, y, car, PtrWord(row.name), 0, 0, BT_LABEL,
                      &UiBigText, CarClick);
        }
    }
    if (drawable) {
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
        SetRenderStateCached(D3DRS_ZWRITEENABLE, 1);
    }
}

Screen* CarSelectUpdate(Screen* self)
{
    CarSelectScreen& s = Record(self);
    if (!s.open) {
        if (CarSelectPointer == &s)
            CarSelectPointer = nullptr;
        SetOpenFlag(0);
        FreePictures(s);
        return nullptr;
    }
    ScreenRunChild(self);
    if (ScreenIsBusy(self))
        return self;
    OkButton(self, 0, OkClick);
    DrawGrid(s);
    VersionLine(PackUiColour(UiTitleGrey));
    return self;
}

}  // namespace

void CarSelectPlace(int place, float* x, float* y)
{
    const int row = place / CAR_SELECT_COLUMNS, column = place % CAR_SELECT_COLUMNS;
    *x = kFirstColumn + kColumnPitch * float(column);
    *y = kFirstLine + kRowPitch * float(row);
}

Screen* OpenCarSelect(Screen* parent)
{
    CarSelectScreen& s = carSelectScreen;
    // Opened again before the last one freed itself: its pictures go first.
    if (CarSelectPointer == &s)
        FreePictures(s);
    s = CarSelectScreen();
    CarSelectPointer = &s;
    ScreenInit(&s, parent, CarSelectUpdate, ScreenDefaultKeys, ScreenDefaultMouse, nullptr, 1);
    CarSelectLoadPictures(&s);
    SetOpenFlag(1);
    SetActiveScreen(&s);
    return &s;
}

void CarSelectLoadPictures(CarSelectScreen* screen)
{
    // Without a device there is nothing to load into (and every load would report a failure).
    if (!screen || !Device)
        return;
    char name[16];
    for (int i = 0; i < CAR_MODEL_COUNT; i++) {
        std::snprintf(name, sizeof name, "x_%s.jpg", CarModelTable[i].code);
        screen->Colour[i] = SpecialTexture(name);
        std::snprintf(name, sizeof name, "x_%s.jbw", CarModelTable[i].code);
        screen->Grey[i] = SpecialTexture(name);
    }
}

void CarSelectReloadThumbs()
{
    if (CarSelectPointer)
        CarSelectLoadPictures(CarSelectPointer);
}

void CarSelectClose(CarSelectScreen* screen)
{
    SetOpenFlag(0);
    if (screen)
        ScreenClose(screen);
}
