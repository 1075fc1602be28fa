// Synthetic mouse events for tests that click this frame's buttons through the button table
// on an 800 x 600 window with graphics on.
#pragma once

#include <cmath>

#include "core/session.h"
#include "ui/buttons.h"
#include "ui/screen.h"

// Graphics on, no quit pending, an 800 x 600 window, no drag or press, an empty table.
inline void ResetClickState()
{
    GraphicsWanted = 1;
    QuitRequested = 0;
    ScreenWidth = 800;
    ScreenHeight = 600;
    ValueDrag = ValueDragState{};
    ButtonPress = PendingPress{};
    ButtonsReset();
}

// One mouse event at (x, y) for screen, the pointer moved there first.
inline int SyntheticMouseEvent(Screen* screen, float x, float y, int down, int up, int held,
                               int wheel = 0)
{
    MouseState m{};
    const int px = int(std::lrint((x + 1.0f) * 400.0f));
    const int py = int(std::lrint((y + 1.0f) * 300.0f));
    m.dx = px - MousePixelX;
    m.dy = py - MousePixelY;
    MouseX = x;
    MouseY = y;
    MousePixelX = px;
    MousePixelY = py;
    m.buttonDown = down;
    m.buttonUp = up;
    m.leftHeld = held & 1;
    m.rightHeld = held >> 1 & 1;
    m.wheel = wheel;
    return ButtonsUpdate(screen, m);
}

// A left click (press and release) in the middle of button i of this frame's table, then a
// fresh table for the next frame.
inline void ClickTableButton(Screen* screen, int i)
{
    const Button b = Buttons[i];
    const float x = (b.x1 + b.x2) * 0.5f, y = (b.y1 + b.y2) * 0.5f;
    SyntheticMouseEvent(screen, x, y, 1, 0, 1);
    SyntheticMouseEvent(screen, x, y, 0, 1, 0);
    ButtonsReset();
}

// The update of an owner screen that only runs its child, for screens opened over it.
inline Screen* RunChildFrame(Screen* self)
{
    ScreenRunChild(self);
    return self;
}
