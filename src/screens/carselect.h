// The car selection screen: the twenty car models as pictures with their names, four rows of
// five, opened by the garage to choose a car. Cars the host does not allow are shown in grey
// and say why when clicked; a chosen car's display name goes back to the garage.
#pragma once

#include <cstdint>

#include "core/cartable.h"
#include "ui/screen.h"

struct Material;

inline constexpr int CAR_SELECT_ROWS = 4;
inline constexpr int CAR_SELECT_COLUMNS = 5;
// All twenty cars allowed: the mask outside a restricting host.
inline constexpr uint32_t CAR_SELECT_ALL = (1u << CAR_MODEL_COUNT) - 1u;

struct CarSelectScreen : Screen {
    // By car-table index: the colour picture "x_<code>.jpg" and the grey one "x_<code>.jbw".
    Material* Colour[CAR_MODEL_COUNT] = {};
    Material* Grey[CAR_MODEL_COUNT] = {};
};

// The car-table index shown at each place, row by row from the top left.
extern const uint8_t CarSelectOrder[CAR_MODEL_COUNT];
// A place's column centre x and the reference line y under its name (interface units).
void CarSelectPlace(int place, float* x, float* y);

// The open screen (null when none) and the flag that is 1 while it is open: the menus'
// background picture is not drawn then, nor the race screen's centre text.
extern CarSelectScreen* CarSelectPointer;
extern int CarSelectOpen;

// Opens the screen over the parent, loads its pictures and makes it active; the caller
// attaches the returned screen as its child.
Screen* OpenCarSelect(Screen* parent);
// Loads the colour and grey picture of every car, in car-table order.
void CarSelectLoadPictures(CarSelectScreen* screen);
// After every texture was freed and the shared graphics were made again: the open screen's
// pictures load again (the old materials went with the tables).
void CarSelectReloadThumbs();
// Closes the screen without a choice.
void CarSelectClose(CarSelectScreen* screen);
