// Custom view layouts: the screen split and field of view.
#pragma once

// Width and height fractions of the main screen in the current layout (1 and 1 for one
// screen).
extern float MainViewWidthShare;
extern float MainViewHeightShare;

void LoadViewLayouts();
void SaveViewLayouts();
// Recomputes the screen split and field of view for the window.
void ApplyViewLayout();
// The field of view being edited (degrees): the custom view's in view mode 4, else the
// layout's; clamped to its limits, which minimum and maximum (when given) receive.
float& ClampFieldOfView(int viewMode, float* minimum, float* maximum);

struct Screen;
// Adds the layout rows of the View options tab from y on (withFov 1: with the field-of-view
// rows) and leaves y below the last of them.
void BuildViewLayoutPanel(Screen* owner, float& y, int withFov);
