// Keyboard layout and typing code page, and the one conversion between Unicode and the font's
// code pages (typed characters, the input method's composition, the clipboard).
#pragma once

#include <cstdint>
#include <string>

// Font code page (0..9) that typed text is stored in: the current keyboard layout's.
extern int KeyboardCodePage;
// 1 when the layout of a Chinese code page types through an input method.
extern int KeyboardImeLayout;
// The input method's name shown by the entry dialog (empty when unknown), and the
// milliseconds for which it is still shown (3000 when a name was read; the dialog counts down).
constexpr int KEYBOARD_LAYOUT_NAME_SIZE = 81;
extern char KeyboardLayoutName[KEYBOARD_LAYOUT_NAME_SIZE];
extern int KeyboardLayoutNameTime;

// Font code pages with an input method of their own.
enum : int {
    CODEPAGE_JAPANESE = 4,
    CODEPAGE_TRADITIONAL_CHINESE = 7,
    CODEPAGE_SIMPLIFIED_CHINESE = 8,
    CODEPAGE_KOREAN = 9,
};

// Reads the keyboard layout (the characters of its letter keys and the input method) and
// keeps the font code page whose script it types. A change is told as "Keyboard : <code page>"
// in the message list with report 1, in the debug log with report 0 (start-up).
void CheckKeyboardLayout(int report = 1);

// ---- Unicode and the font code pages ----

// The character of a Unicode code point in font code page page: a single byte (trail 0) or a
// lead and a trail byte. 0 when the page has no such character.
int CodePageCharacter(int codePoint, int page, uint8_t* ch, uint8_t* trail);
// 1 when the byte is a lead byte of a double-byte character in font code page page.
int CodePageLeadByte(int page, uint8_t byte);
// The Unicode code point of a character of font code page page (trail 0 for a single byte);
// -1 when it is none.
int CodePageUnicode(int page, uint8_t ch, uint8_t trail);
// The font code page that holds the code point: preferred when it does, else the first
// single-byte page, else the user's language's double-byte page, else any. -1 when none does.
int CodePageHolding(int codePoint, int preferred);
// A typed character in the typing code page. A character only another page holds means that
// the layout types another script: KeyboardCodePage becomes that page, told as a layout
// change. 0 when no page holds it.
int TypedCharacter(int codePoint, uint8_t* ch, uint8_t* trail);

// UTF-8: the code point at s (0xFFFD for a malformed byte) and the bytes it takes (0 at the
// end of the text); appending one code point.
int DecodeUtf8At(const char* s, int* codePoint);
void AppendUtf8(std::string& out, int codePoint);
