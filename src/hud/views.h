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
