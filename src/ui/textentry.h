// Text entry with input-method support.
#pragma once

#include <cstdint>

// Resets the input-method state (after the keyboard layout changed).
void ImeInit();
void ImeEndComposition();
// Takes the changed composition string (UTF-8) and its cursor position.
void UpdateComposition(const char* text, int cursor);

// The composition of the input method as text drawing shows it at the entry's cursor: the
// string in the typing code page, one attribute byte per string byte, and its cursor.
constexpr int IME_COMPOSITION_BYTES = 96;
bool ImeComposing();
const char* ImeCompositionText();
const uint8_t* ImeCompositionAttributes();  // IME_COMPOSITION_BYTES bytes
int ImeCompositionCursor();
// Adds the plain interface box behind the shown composition string.
void AddCompositionBackground(float x0, float y0, float x1, float y1);
