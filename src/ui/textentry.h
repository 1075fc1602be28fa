// Text entry with input-method support.
#pragma once

// Resets the input-method state (after the keyboard layout changed).
void ImeInit();
void ImeEndComposition();
// Takes the changed composition string (UTF-8) and its cursor position.
void UpdateComposition(const char* text, int cursor);
