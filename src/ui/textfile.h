// Readers of the small text settings files (cfg.txt and its siblings).
//
// A settings file is read one character at a time. The last KEY_WINDOW_SIZE characters read
// are kept newest first; whenever the newest is a blank, the window is compared with the
// reader's key table (texts that end in one blank). On a match the reader takes the value
// that follows with one of the bounded readers below and goes on. So a key is found wherever
// it stands in the stream, and unknown text between keys is skipped.
//
//   char window[KEY_WINDOW_SIZE] = {};
//   for (int c; (c = std::fgetc(f)) != EOF;) {
//       ShiftKeyWindow(window, c);
//       int k = SpotConfigKey(window, keys, count);
//       if (k < count) ReadValueOf(k, f);   // characters read here never enter the window
//   }
#pragma once

#include <cstdio>

inline constexpr int KEY_WINDOW_SIZE = 64;

// Values that ReadTextLine returns for the character that ended the line.
inline constexpr int LINE_END_NUL = 0;
inline constexpr int LINE_END_CR = 13;
inline constexpr int LINE_END_LF = 10;
inline constexpr int LINE_END_EOF = -1;

// Moves every character one place older (element 62 to 63, ..., 0 to 1) and stores c as
// element 0.
void ShiftKeyWindow(char window[KEY_WINDOW_SIZE], int c);

// The index of the first key in table order whose characters are the last ones read (the
// key's final blank against element 0), or count when none is. Nothing matches unless
// element 0 is a blank; an empty key matches whenever it is. Case matters. A key longer than
// the window never matches.
int SpotConfigKey(const char window[KEY_WINDOW_SIZE], const char* const* keys, int count);

// Reads to the end of the line (a 0 byte, CR, LF or the end of the file) and returns the
// character that ended it (LINE_END_*). The buffer's size bytes are zeroed first; characters
// 32 to 255 are stored while fewer than size - 1 are, the rest of a longer line is read and
// dropped, characters below 32 are skipped. size is at least 1.
int ReadTextLine(FILE* f, char* buffer, int size);

// Like ReadTextLine for file-name fields: also skips the nine characters that file names
// cannot hold (\ / : * ? " < > |), and stops reading as soon as size - 1 characters are
// stored, leaving the rest of the line in the file. size is at least 2.
void ReadTextLineFiltered(FILE* f, char* buffer, int size);

// Reads one decimal integer the way "%d" does (blanks and line ends skipped, an optional
// sign, digits; a value beyond the int range saturates) and stores it bounded to
// min..max: below min gives min, otherwise above max gives max. When nothing could be
// read, the value held before is bounded the same way. True when a number was read.
bool ScanIntClamped(FILE* f, int* value, int min, int max);
// Reads one decimal integer and keeps only the bits of the mask; when nothing could be read
// the value held before is masked. True when a number was read.
bool ScanIntMasked(FILE* f, int* value, int mask);
// Reads one integer with no bounds; the value stays when nothing could be read.
bool ScanInt(FILE* f, int* value);
// Reads one float the way "%f" does and stores it bounded to min..max; a value that is not
// a number gives min. When nothing could be read, the value held before is bounded.
bool ScanFloatClamped(FILE* f, float* value, float min, float max);
