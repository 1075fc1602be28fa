// Key, button and axis bindings, the controls files and the response curves.
#pragma once

void SetDefaultKeys();
void LoadControls();
void SaveControls();
// Builds the four tyre slip curves once at start-up.
void BuildResponseCurves();
