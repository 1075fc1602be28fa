// The bitmap font and the character renderer of the main window.
#pragma once

// The four Asian font weights back to their defaults (before the configuration is read).
void ResetFontFaces();
// Loads the font file and creates the character renderer; non-zero on success.
int LoadFontFile(const char* path);
// Releases the character renderer.
void ReleaseFontDC();
