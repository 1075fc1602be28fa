// Three small pieces of the race view: the rear-view mirror pasted at the top of the 3D view as
// a left-right mirrored quad in a black frame, the dashboard texture pasted as an inset in a
// grey frame, and the name label over each other car, which fades out with distance.
//
// Screen positions are the 2D batch's units: x and y from -1 to 1 across the 3D view, y = -1
// at the top. Label positions are view-space metres (x right, y up, z forward).
#pragma once

#include <cstdint>

struct Material;
struct PlayerSlot;

// The 3D view rectangle of vw x vh pixels as the frame loop keeps it each frame (1, 1, 0, 0
// while nothing is drawn).
struct ViewMeasureValues {
    float heightOverWidth = 1.0f;  // vh / vw
    float widthOverHeight = 1.0f;  // vw / vh
    float pixelX = 0.0f;           // one pixel in x units: 2 / vw
    float pixelY = 0.0f;           // one pixel in y units: 2 / vh
};
extern ViewMeasureValues ViewMeasures;

// The insets' frame: a border of 0.006 units (x scaled by vh / vw, so it is as many pixels
// wide as it is high) rounded up to whole pixels, at least one; a border of an exact whole
// number of pixels also gains one. tx and ty in x and y units; both 0 while nothing is drawn.
void InsetFrameThickness(float& tx, float& ty);

// The rear-view mirror. The scene drawing calls it after the main view's world and cars, with
// the 2D batch mapped onto the 3D view: material holds the mirror's render target (square,
// its 512 x 256 picture in the middle rows), pitch is the main camera's pitch in radians
// (looking down lowers the mirror), mirrorView the race screen's mirror-view mode flag (the
// mirror alone, larger and lower). Draws and flushes the 2D batch twice.
void DrawMirrorQuad(Material* material, float pitch, int mirrorView);

// The dashboard inset, in the views that render the dashboard into a texture (material), after
// the mirror. Draws and flushes the 2D batch twice.
void DrawDashInset(Material* material);

// What the label over one car reads of the race and the input; the scene drawing fills it per
// car.
struct NameLabelInputs {
    // The race view's zoom factor: half its width factor, at most 1 (1 but in a zoomed view).
    float zoom = 1.0f;
    // Ctrl and Shift both held: the label names the connection's user instead of the player.
    int ctrlShift = 0;
    // The user name of the slot's connection; null when the slot's connection number is not
    // valid.
    const char* connUserName = nullptr;
    // The car is marked as lagging, and its lag in seconds.
    int lagging = 0;
    float lag = 0.0f;
    // The car's extra label text (null or empty: none) and the code page it is written in
    // (0 none of its own).
    const char* extraText = nullptr;
    int extraCodePage = 0;
    // Multiplayer, with the option to show each player's lag after the name.
    int lagAfterName = 0;
    // The current code page, which the lag text is drawn in.
    int codePage = 0;
};

// Computes this frame's label of the slot's car into its draw state, for the car's transparent
// pass (CarDrawAlpha) to draw; the scene drawing calls it for every other car of a view pass
// after CarDraw and before the transparent pass, with the pass's view current. nearMode 1 (the
// mirror pass) labels cars up to 30 m and draws the text mirrored, 0 (the main view) up to 60
// m. A car too near, too far or without draw data is left alone; a label wholly outside the
// view is emptied.
void DrawNameOverCar(const PlayerSlot& slot, int nearMode, const NameLabelInputs& in);
