/*
 * Pulls keys, lines and numbers out of an open settings file, each call going on from where the
 * last one stopped. The caller's loop shifts characters into the key window and, on a match, calls
 * a value reader on the same file. The integer readers share one parser and differ only in how
 * they limit its result.
 */
#include "ui/textfile.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "core/strings.h"

void ShiftKeyWindow(char window[KEY_WINDOW_SIZE], int c)
{
    // The two ranges overlap, so memmove is needed.
    std::memmove(window + 1, window, KEY_WINDOW_SIZE - 1);
    window[0] = char(c);
}

int SpotConfigKey(const char window[KEY_WINDOW_SIZE], const char* const* keys, int count)
{
    if (window[0] != ' ')
        return count;
    for (int k = 0; k < count; k++) {
        const char* key = keys[k];
        size_t n = std::strlen(key);
        if (n > size_t(KEY_WINDOW_SIZE))
            continue;
        size_t i = 0;
        // The window runs backwards against the key: for a key of 3 characters, key[0] is compared
        // with window[2] and key[2] with window[0].
        while (i < n && key[i] == window[n - 1 - i])
            i++;
        if (i == n)
            return k;
    }
    return count;
}

int ReadTextLine(FILE* f, char* buffer, int size)
{
    std::memset(buffer, 0, size_t(size));
    int stored = 0;
    for (;;) {
        int c = std::fgetc(f);
        if (c == EOF)
            return LINE_END_EOF;
        if (c == 0 || c == '\r' || c == '\n')
            return c;
        // A full buffer does not end the loop, so the next read starts on the following line. The
        // last byte stays 0 from the memset.
        if (c >= 32 && stored < size - 1)
            buffer[stored++] = char(c);
    }
}

void ReadTextLineFiltered(FILE* f, char* buffer, int size)
{
    std::memset(buffer, 0, size_t(size));
    int stored = 0;
    while (stored < size - 1) {
        int c = std::fgetc(f);
        if (c == EOF || c == 0 || c == '\r' || c == '\n')
            return;
        if (c < 32 || EscapeLetterOf(char(c)) != 0)
            continue;
        buffer[stored++] = char(c);
    }
}

namespace {

bool IsScanBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// "%d" without its undefined overflow: the value saturates at the int range.
bool ReadDecimal(FILE* f, int* out)
{
    int c = std::fgetc(f);
    while (IsScanBlank(c))
        c = std::fgetc(f);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::fgetc(f);
    }
    if (c < '0' || c > '9') {
        // Put back so that the caller's key window still sees it; a sign read before it stays
        // consumed.
        if (c != EOF)
            std::ungetc(c, f);
        return false;
    }
    long long v = 0;
    while (c >= '0' && c <= '9') {
        // Stops growing once past the int range, while the digits are still consumed. 99999999999
        // stays at 9999999999 after ten digits and is then cut to 2147483647.
        if (v <= (long long)INT_MAX + 1)
            v = v * 10 + (c - '0');
        c = std::fgetc(f);
    }
    if (c != EOF)
        std::ungetc(c, f);
    if (negative)
        v = -v;
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    *out = int(v);
    return true;
}

int Bounded(int v, int min, int max)
{
    if (v < min)
        return min;
    if (v > max)
        return max;
    return v;
}

}  // namespace

bool ScanIntClamped(FILE* f, int* value, int min, int max)
{
    int v = *value;
    bool read = ReadDecimal(f, &v);
    *value = Bounded(v, min, max);
    return read;
}

bool ScanIntMasked(FILE* f, int* value, int mask)
{
    int v = *value;
    bool read = ReadDecimal(f, &v);
    *value = v & mask;
    return read;
}

bool ScanInt(FILE* f, int* value)
{
    return ReadDecimal(f, value);
}

bool ScanFloatClamped(FILE* f, float* value, float min, float max)
{
    float v = *value;
    bool read = std::fscanf(f, "%f", &v) == 1;
    // NaN fails both comparisons, so without its own test it would be stored.
    if (std::isnan(v) || v < min)
        v = min;
    else if (v > max)
        v = max;
    *value = v;
    return read;
}
