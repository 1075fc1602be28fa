// Keyboard layout and typing code page.
#pragma once

// Reads the keyboard layout and reports a change of layout or input method.
void CheckKeyboardLayout();
