// Keyboard layout and typing code page.
#pragma once

// Reads the keyboard layout and reports a change of layout or input method.
void CheckKeyboardLayout();

// The font code page (0..9) that typed text is stored in; 0 when the layout's has no table.
extern int KeyboardCodePage;
