// Keyboard layout and typing code page.
#pragma once

// Font code page (0..9) that typed text is stored in: the current keyboard layout's.
extern int KeyboardCodePage;

// Reads the keyboard layout and reports a change of layout or input method.
void CheckKeyboardLayout();
