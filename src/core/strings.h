// String helpers: in-text codes, file-name escapes, fixed-width fields, number parsing and
// the lap-time and clock texts of the digital font.
//
// In-text codes: "^0".."^7" colours, "^8" default colour and the text's own code page,
// "^9" default colour, "^:" default colour and code page L, "^^" a literal "^", "^" and a
// code-page letter (CODE_PAGE_LETTERS) or an escape letter (EscapeLetterOf).
#pragma once

#include <cstddef>
#include <cstdint>

struct DataFile;

inline constexpr char CODE_PAGE_LETTERS[] = "LETBJCGHSK";  // by code-page index 0..9
inline constexpr int CODE_PAGE_COUNT = 10;

inline constexpr int DISPLAY_NAME_MAX = 23;     // characters of a player name taken
inline constexpr int DISPLAY_BUFFER_SIZE = 32;  // each of the two display buffers

// The code-page option: names with a backslash or a byte of 128 or more are shown in page L.
extern bool DisplayCodePageOption;

// Copies a player name (at most DISPLAY_NAME_MAX characters) into the next of two display
// buffers used in turn: "^8" becomes "^:", a lone "^" at the end is dropped, other codes stay.
const char* DisplayText(const char* name);
// DisplayText, then "^8" appended.
const char* DisplayTextReset(const char* name);

// 1 when page is not 0 and the text holds a backslash or a byte of 128 or more.
int NeedsCodePagePrefix(const char* text, int page);
// SetCodePagePrefix when NeedsCodePagePrefix.
void AddCodePagePrefix(char* text, int n, int page);
// In an n-byte field: shifts the first n - 3 characters two places right, puts "^" and the
// page's letter in front and a 0 in the last byte. A field of fewer than 3 bytes, which cannot
// hold the prefix, and a page outside 0..9 leave the text unchanged.
void SetCodePagePrefix(char* text, int n, int page);

// Writes at most n characters of the text with colour codes removed: "^0".."^7" and "^9"
// dropped, "^8" and "^:" written "^L", "^^" kept, "^" before anything else (or at the end)
// written alone. A two-character code that does not fit whole is dropped. The rest of the n
// bytes is zero-filled; no terminator is written when the output fills all n. Returns the
// output index reached when the input reached index position (the output length when the
// input ended or the output filled first).
int StripColourCodes(char* out, const char* text, int n, int position);

// The escape letter of a character that file names cannot hold ("\\" d, "/" s, ":" c, "*" a,
// "?" q, "\"" t, "<" l, ">" r, "|" v), 0 for any other.
char EscapeLetterOf(char c);
// Removes every such character in place.
void StripUnsafeChars(char* text);

// Options of IsPlainFileName, for names that must also keep a stricter rule.
inline constexpr uint32_t FILE_NAME_NO_RESERVED = 1u << 0;     // none of * ? " < > | either
inline constexpr uint32_t FILE_NAME_NO_PERCENT = 1u << 1;      // no '%': put into a format
inline constexpr uint32_t FILE_NAME_NO_DOT = 1u << 2;          // no '.': the caller adds one
inline constexpr uint32_t FILE_NAME_NO_LEADING_DOT = 1u << 3;  // not starting with '.'

// The one rule for a name from outside the program (a peer, a client program, a host
// command, the command line, the master server, a downloaded list, a file a user names)
// that becomes part of a path: not null, not empty, not ".", no ".." anywhere in it, no
// separator ('/' or '\\'), no ':' (a drive or stream on Windows), no control character
// (0..31 and 127). Bytes of 128 and more pass (names in any code page). Options add the
// rules above; a length limit stays with the caller, whose buffer sets it.
bool IsPlainFileName(const char* name, uint32_t options = 0);

// Copies at most n characters, leaving out double quotes, then a 0 (out holds n + 1 bytes).
// Returns the count copied.
int CopyWithoutQuotes(char* out, const char* text, int n);
// Copies at most n - 1 characters into an n-byte field and zeroes the rest of the field.
void CopyTextField(char* out, const char* text, int n);

// Writes at most n - 1 characters of the text to a data file, then zeros up to n bytes.
void WriteTextField(DataFile& file, const char* text, int n);
// Writes the text converted as by StripColourCodes as exactly n bytes: at most n - 1
// characters, then zeros, so the field always ends in 0 like every other text field.
void WriteDisplayText(DataFile& file, const char* text, int n);

// Case-insensitive comparison, the same on every machine whatever the C locale: only the ASCII
// letters fold (A-Z equals a-z); bytes of 128 and more compare as they are, in any code page.
// Negative, 0 or positive as strcmp on the folded bytes (unsigned); a null text counts as "".
int CompareNoCase(const char* a, const char* b);
inline bool EqualNoCase(const char* a, const char* b)
{
    return CompareNoCase(a, b) == 0;
}
// The first place where part occurs in the text by the same rule; null when it does not.
const char* FindNoCase(const char* text, const char* part);

// 1 when the text starts with the prefix, compared by the rule of CompareNoCase; an empty
// prefix matches.
int PrefixMatchNoCase(const char* text, const char* prefix);
// "" for 1, "s" otherwise.
const char* PluralS(int count);

// The decimal value at the start of the text (leading blanks and a sign allowed), clamped to
// the int range; 0 when nothing parses.
int ParseInt(const char* text);
// At most 15 characters with "," read as "."; 0 when nothing parses or the value is not finite.
float ParseFloat(const char* text);

// 1 when two 8-character number-plate texts differ, comparing up to the first 0 or 8 bytes.
int PlateDiffers(const char* a, const char* b);

// Lap time from hundredths: "[prefix][ ]m:ss.cc", or "h:mm:ss.cc" from one hour; a negative
// time counts as 0. With shift k != 0 every character, prefix included, is raised by
// 16 k + 80 (the digital-font glyph rows). The text is cut to fit outSize bytes.
void FormatLapTime(char* out, int outSize, const char* prefix, int spaced, int hundredths,
                   int shift);

inline constexpr int CLOCK_TEXTS_SIZE = 16;  // two 8-byte fields
// Local time ("h:mm" on a 12-hour dial, else "hh:mm") in bytes 0..7 and UTC ("hh:mm") in
// bytes 8..15, every character raised by 112 (digital glyphs), each field zero-padded.
void FormatClock(char* out, int localHour, int localMinute, int utcHour, int utcMinute,
                 bool twelveHourDial);
