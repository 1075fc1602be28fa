// Key, button and axis bindings and the controls files.
#pragma once

void SetDefaultKeys();
void LoadControls();
void SaveControls();
