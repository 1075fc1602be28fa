// In-car adjustment panels (pit instructions and live settings).
#pragma once

// Resets the chosen item of both panels to 0.
void ResetInCarPanelChoice();
// The display panel over the race: 3 live settings, 4 pit instructions, else neither.
extern int InCarPanel;
// The panels' keys (Enter and the arrow edit codes) for the car.
struct Car;
void PitInstructionsKey(Car* car, int key);
void LiveSettingKey(Car* car, int key);
// The live settings (information display 3) and pit instructions (4) panels of the car.
void DrawLiveSettingsPanel(Car* car);
void DrawPitInstructionsPanel(Car* car);
