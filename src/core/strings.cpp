/*
 * Works on zero-terminated byte strings: display copies of names with their "^" codes, file-name
 * checks, comparison without regard to case, number parsing and the texts of times and clocks. The
 * display functions return one of two shared buffers in turn, while the others write into the
 * caller's memory or return a value. EscapeLetterOf is the one test for characters unfit for file
 * names, used by both the stripping and the name check. FoldAscii likewise serves all the caseless
 * functions, so they agree on which letters are equal.
 */
#include "core/strings.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool DisplayCodePageOption = false;

namespace {

// Used alternately, so two results can stand in one expression; a third call overwrites the first.
char DisplayBuffers[2][DISPLAY_BUFFER_SIZE];
int NextDisplayBuffer = 0;

bool HasCodePageChars(const char* text, int maxChars)
{
    for (int i = 0; i < maxChars && text[i]; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\' || c >= 128)
            return true;
    }
    return false;
}

// Parallel tables: the letter for a character stands at the same index, so both must keep the same
// length and order.
constexpr char UNSAFE_CHARS[] = "\\/:*?\"<>|";
constexpr char ESCAPE_LETTERS[] = "dscaqtlrv";

}  // namespace

const char* DisplayText(const char* name)
{
    char* out = DisplayBuffers[NextDisplayBuffer];
    NextDisplayBuffer ^= 1;
    if (!name)
        name = "";

    int len = 0;
    while (len < DISPLAY_NAME_MAX && name[len])
        ++len;

    int o = 0;
    if (DisplayCodePageOption && HasCodePageChars(name, len)) {
        out[o++] = '^';
        out[o++] = 'L';
    }
    // 2 + 23 characters at most: the buffer always has room for DisplayTextReset's "^8".
    for (int i = 0; i < len;) {
        if (name[i] != '^') {
            out[o++] = name[i++];
            continue;
        }
        if (i + 1 >= len)
            break;  // a lone "^" at the end (the cut may make one) would swallow what follows
        out[o++] = '^';
        // A "^8" code becomes "^:", so "Al^8x" gives "Al^:x". Pairs are taken together, which
        // leaves the 8 in "^^8" plain text.
        out[o++] = name[i + 1] == '8' ? ':' : name[i + 1];
        i += 2;
    }
    out[o] = 0;
    return out;
}

const char* DisplayTextReset(const char* name)
{
    // The cast is sound because DisplayText returns a buffer of this module, not the caller's
    // name.
    char* out = const_cast<char*>(DisplayText(name));
    std::strcat(out, "^8");
    return out;
}

int NeedsCodePagePrefix(const char* text, int page)
{
    if (page == 0 || !text)
        return 0;
    return HasCodePageChars(text, INT_MAX) ? 1 : 0;
}

void AddCodePagePrefix(char* text, int n, int page)
{
    if (NeedsCodePagePrefix(text, page))
        SetCodePagePrefix(text, n, page);
}

void SetCodePagePrefix(char* text, int n, int page)
{
    if (!text || n < 3 || page < 0 || page >= CODE_PAGE_COUNT)
        return;
    // The areas overlap, hence memmove. With n = 16, 13 bytes move to 2..14 and byte 15 is left
    // for the terminator, so a longer text loses its end. The count ignores the text's length: all
    // n bytes must belong to the buffer.
    std::memmove(text + 2, text, static_cast<size_t>(n - 3));
    text[0] = '^';
    text[1] = CODE_PAGE_LETTERS[page];
    text[n - 1] = 0;
}

// Returns where the input index position lands in the output: for "^1ab" and 3 the result is 1,
// the place of "b". An index inside a removed code maps to the character after it, one past the
// end to the end of the output. The rest of out is zeroed, but a result of exactly n bytes has no
// terminator.
int StripColourCodes(char* out, const char* text, int n, int position)
{
    if (n <= 0)
        return 0;
    if (!text)
        text = "";
    int i = 0;
    int o = 0;
    int reached = -1;
    while (text[i] && o < n) {
        if (reached < 0 && i >= position)
            reached = o;
        if (text[i] != '^') {
            out[o++] = text[i++];
            continue;
        }
        const char code = text[i + 1];  // the terminator when "^" is the last character
        if ((code >= '0' && code <= '7') || code == '9') {
            i += 2;
        } else if (code == '8' || code == ':' || code == '^') {
            if (o + 2 > n)
                break;  // half a code would change the meaning of what reads it
            out[o++] = '^';
            // "^8" and "^:" both come out as "^L"; "^^" stays as it is.
            out[o++] = code == '^' ? '^' : 'L';
            i += 2;
        } else {
            // Only the "^" is copied; the next round takes the character after it, or ends if
            // there is none.
            out[o++] = '^';
            ++i;
        }
    }
    if (reached < 0)
        reached = o;
    for (int z = o; z < n; ++z)
        out[z] = 0;
    return reached;
}

char EscapeLetterOf(char c)
{
    if (c == 0)
        return 0;
    // "?" is at index 4 and gives "q".
    const char* at = std::strchr(UNSAFE_CHARS, c);
    return at ? ESCAPE_LETTERS[at - UNSAFE_CHARS] : 0;
}

void StripUnsafeChars(char* text)
{
    if (!text)
        return;
    // Works in place: the write position never gets ahead of the read position.
    char* to = text;
    for (const char* from = text; *from; ++from) {
        if (!EscapeLetterOf(*from))
            *to++ = *from;
    }
    *to = 0;
}

bool IsPlainFileName(const char* name, uint32_t options)
{
    if (!name || !name[0] || std::strcmp(name, ".") == 0 || std::strstr(name, ".."))
        return false;
    if ((options & FILE_NAME_NO_LEADING_DOT) && name[0] == '.')
        return false;
    for (const char* p = name; *p; ++p) {
        // As a signed char, bytes from 128 up would be negative and fail the test for control
        // characters.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || c == 127 || c == '/' || c == '\\' || c == ':')
            return false;
        if ((options & FILE_NAME_NO_RESERVED) && EscapeLetterOf(*p) != 0)
            return false;
        if ((options & FILE_NAME_NO_PERCENT) && c == '%')
            return false;
        if ((options & FILE_NAME_NO_DOT) && c == '.')
            return false;
    }
    return true;
}

// Here n counts characters without the terminator, so out needs n + 1 bytes; in CopyTextField n is
// the whole field.
int CopyWithoutQuotes(char* out, const char* text, int n)
{
    int count = 0;
    if (text) {
        for (; *text && count < n; ++text) {
            if (*text != '"')
                out[count++] = *text;
        }
    }
    out[count] = 0;
    return count;
}

void CopyTextField(char* out, const char* text, int n)
{
    if (n <= 0)
        return;
    int i = 0;
    if (text) {
        for (; i < n - 1 && text[i]; ++i)
            out[i] = text[i];
    }
    // Pads to the end, so the field always ends in a 0 and holds no old bytes.
    for (; i < n; ++i)
        out[i] = 0;
}

namespace {

unsigned char FoldAscii(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    // Folds A to Z only, whatever the locale; bytes from 128 up compare as they are.
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

}  // namespace

int CompareNoCase(const char* a, const char* b)
{
    if (!a)
        a = "";
    if (!b)
        b = "";
    for (;; ++a, ++b) {
        const unsigned char ca = FoldAscii(*a);
        const unsigned char cb = FoldAscii(*b);
        if (ca != cb || ca == 0)
            return int(ca) - int(cb);
    }
}

const char* FindNoCase(const char* text, const char* part)
{
    if (!text || !part)
        return nullptr;
    for (; *text; ++text)
        if (PrefixMatchNoCase(text, part))
            return text;
    // Reached with an empty text or no match: an empty part is found even in an empty text.
    return *part ? nullptr : text;
}

int PrefixMatchNoCase(const char* text, const char* prefix)
{
    if (!prefix)
        return 1;
    if (!text)
        text = "";
    for (; *prefix; ++prefix, ++text) {
        if (FoldAscii(*text) != FoldAscii(*prefix))
            return 0;  // also where the text ends before the prefix
    }
    return 1;
}

const char* PluralS(int count)
{
    return count == 1 ? "" : "s";
}

int ParseInt(const char* text)
{
    if (!text)
        return 0;
    // strtol rather than "%d": the same accepted forms, but an out-of-range value is defined.
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text)
        return 0;
    // Matters where long is wider than int; elsewhere strtol has already stopped at the limits.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

float ParseFloat(const char* text)
{
    if (!text)
        return 0.0f;
    char copy[16];
    int i = 0;
    // Only the first 15 characters count, and a decimal comma is accepted: "0,5" gives 0.5.
    for (; i < 15 && text[i]; ++i)
        copy[i] = text[i] == ',' ? '.' : text[i];
    copy[i] = 0;
    float value = 0.0f;
    // "%f" also accepts "inf" and "nan", which must not get through as values.
    if (std::sscanf(copy, "%f", &value) != 1 || !std::isfinite(value))
        return 0.0f;
    return value;
}

int PlateDiffers(const char* a, const char* b)
{
    // A plate of 8 characters has no terminator, so the comparison must stop at 8.
    return std::strncmp(a ? a : "", b ? b : "", 8) != 0 ? 1 : 0;
}

void FormatLapTime(char* out, int outSize, const char* prefix, int spaced, int hundredths,
                   int shift)
{
    if (!out || outSize <= 0)
        return;
    // 754321 hundredths give 2 h, 5 min, 43 s and 21, written "2:05:43.21"; 8321 has no hours and
    // gives "1:23.21".
    const int t = hundredths < 0 ? 0 : hundredths;
    const int h = t / 360000;
    const int m = t % 360000 / 6000;
    const int s = t % 6000 / 100;
    const int c = t % 100;
    const char* pre = prefix ? prefix : "";
    const char* sep = spaced ? " " : "";
    if (h != 0)
        std::snprintf(out, static_cast<size_t>(outSize), "%s%s%d:%02d:%02d.%02d", pre, sep, h, m, s,
                      c);
    else
        std::snprintf(out, static_cast<size_t>(outSize), "%s%s%d:%02d.%02d", pre, sep, m, s, c);
    if (shift != 0) {
        // The length is taken first: a raised character may wrap to 0.
        const size_t len = std::strlen(out);
        // Shift 1 adds 96, turning "0" (48) into 144; shift 2 adds 112, as RaiseClockField does.
        // Prefix and separators are raised too.
        const int raise = 16 * shift + 80;
        for (size_t i = 0; i < len; ++i)
            out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) + raise);
    }
}

namespace {

void RaiseClockField(char* field)
{
    for (int i = 0; i < 8 && field[i]; ++i)
        field[i] = static_cast<char>(static_cast<unsigned char>(field[i]) + 112);
}

}  // namespace

void FormatClock(char* out, int localHour, int localMinute, int utcHour, int utcMinute,
                 bool twelveHourDial)
{
    std::memset(out, 0, CLOCK_TEXTS_SIZE);
    if (twelveHourDial) {
        // Hours 0 and 12 both show as 12, and 15 as 3.
        const int dial = localHour % 12;
        std::snprintf(out, 8, "%d:%.2d", dial == 0 ? 12 : dial, localMinute);
    } else {
        std::snprintf(out, 8, "%.2d:%.2d", localHour, localMinute);
    }
    std::snprintf(out + 8, 8, "%.2d:%.2d", utcHour, utcMinute);
    // Raised only after both texts are complete; the local time fills the first 8 bytes of out,
    // UTC the next 8.
    RaiseClockField(out);
    RaiseClockField(out + 8);
}
