// Case-insensitive comparison for the platform layer, independent of the C locale: only the
// ASCII letters fold (A-Z equals a-z); every other byte, 128 and above included, compares as
// it is. The layers above use core/strings.h, which keeps the same rule.
#pragma once

inline int AsciiCompareNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb || ca == 0)
            return int(ca) - int(cb);
    }
}

inline bool AsciiEqualNoCase(const char* a, const char* b)
{
    return AsciiCompareNoCase(a, b) == 0;
}
