// Option rows and the standard buttons that menus, setup screens and dialogs are built from:
// a title line, the bottom buttons (back, OK, GO) and rows that put a label, a value control
// and a help button into the three columns of the current row layout.
#pragma once

#include <cstdint>

struct Screen;
struct UiColour;

// Columns of one kind of option screen, in interface units.
struct RowLayout {
    float labelX1, labelX2, valueX1, valueX2, helpX1, helpX2, rowHeight;
};
constexpr int ROW_LAYOUTS = 14;
extern const RowLayout RowLayouts[ROW_LAYOUTS];
// The layout ScreenTitle selected last (layout 0 at start).
extern const RowLayout* CurrentRowLayout;

// Selects layout n, moves the message list below the title and adds the title line.
void ScreenTitle(const char* title, int layout, int latin);

// Bottom and corner buttons. A null text takes the translatable default ("back", "GO").
using RowCallback = int (*)(Screen* owner, intptr_t a, intptr_t b);
void BackButton(Screen* owner, intptr_t value, RowCallback callback, const char* text);
void OkButton(Screen* owner, intptr_t value, RowCallback callback);
void BackButtonStyled(Screen* owner, intptr_t value, RowCallback callback, const char* text,
                      const UiColour* colour);
void RightButton(Screen* owner, intptr_t value, RowCallback callback, const char* text,
                 float extraWidth);

// A scroll bar over a list from listX1 (the mouse wheel scrolls anywhere over it) with its
// arrows and thumb area in x1..x2; position is the first visible row.
void ScrollBar(Screen* owner, float listX1, float x1, float y1, float x2, float y2,
               int32_t* position, int visible, int total);
