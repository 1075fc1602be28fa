// The interface pass of a frame.
#pragma once

// Draws the frame's buttons, panels, message lines and text entry.
void DrawInterface();
// Chooses the first (1) or second (0) colour set of the blinking interface colour.
void SetBlinkPhase(int first);
// The interface drawing area: rows from top, count rows high.
void SetInterfaceArea(int top, int rows);
