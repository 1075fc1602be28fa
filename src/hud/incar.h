// In-car adjustment panels (pit instructions and live settings).
#pragma once

// Resets the chosen item of both panels to 0.
void ResetInCarPanelChoice();
