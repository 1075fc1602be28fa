// The interface pass of a frame and the box drawing that buttons, panels and displays share.
// Boxes are textured nine-patch quads in the 2D batch, coloured with the interface colours and
// opacities; texts are queued into the interface's text list and drawn when it is flushed.
#pragma once

#include <cstddef>
#include <cstdint>

struct Button;
struct UiColour;

// The bound box material: none, the large box texture, the small one, untextured, the flags.
enum : int {
    BOX_MATERIAL_NONE = -1,
    BOX_MATERIAL_LARGE = 0,
    BOX_MATERIAL_SMALL = 1,
    BOX_MATERIAL_PLAIN = 2,
    BOX_MATERIAL_FLAGS = 3,
};
extern int BoxMaterialBound;

// Boxes narrower or lower than this use the small box texture.
constexpr float BOX_SMALL_BELOW = 0.099f;

// Draws the frame's buttons, panels, message lines and their texts: with a shared dialog open
// the message lines lie under the dialog's buttons, else above the buttons.
void DrawInterface();
// The box pass and the text pass over the whole button table; threeD: the 3D scene shows
// through (no menu picture), so labels get a backing box.
void DrawButtons(int threeD);
void DrawButtonTexts(int threeD);
// A nine-patch box; kind 0 translucent (the box alpha), 2 and 3 opaque; big takes the big
// boxes' alpha.
void DrawButtonBox(const UiColour* colour, int pressed, float x1, float y1, float x2, float y2,
                   int kind, int big);
// DrawButtonBox with alpha blending around it, flushed at once: panels outside the pass.
void DrawPanel(const UiColour* colour, int pressed, float x1, float y1, float x2, float y2,
               int kind, int big);
// An untextured rectangle (0xAARRGGBB); a side on a screen edge moves out one pixel.
void DrawScreenQuad(float x1, float y1, float x2, float y2, uint32_t colour);
// Flushes the pending boxes and forgets the bound box material.
void EndQuads();
// 0xAARRGGBB: AA the current box alpha when translucent, else 0xFF; pressed darkens each
// colour channel by 24.
uint32_t ColourWord(int pressed, int r, int g, int b, int translucent);
// 1 when the button has an owner, the pending press lies inside it and the pointer too.
int IsPressed(const Button& button);

// Where the text pass puts a button's one-line text (push buttons, values, labels, readouts,
// the title): the DrawString arguments.
struct ButtonTextPlacement {
    const char* text = nullptr;
    float x = 0, y = 0, w = 0, h = 0;  // top left, cell width, line height
    uint32_t colour = 0;
    int style = 0, cursor = -1, codePage = 0;
};
// 1 with the placement, 0 when the button draws no such text; buffer holds formatted texts.
int LayoutButtonText(const Button& button, int threeD, ButtonTextPlacement* out, char* buffer,
                     size_t bufferSize);

// Chooses the first (1) or second (0) colour set of the blinking interface colour.
void SetBlinkPhase(int first);
// The interface drawing area: rows from top, count rows high.
void SetInterfaceArea(int top, int rows);
