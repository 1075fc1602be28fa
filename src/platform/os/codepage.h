// The Unicode values of the single bytes of a Windows code page (1250..1258, 874, 932, 936,
// 949, 950), read once per code page from the C library's converters.
#pragma once

#include <cstdint>

// Fills out[256] with the Unicode code point of each byte, -1 where the byte alone is no
// character (an unassigned byte, or the lead byte of a double-byte character). False (every
// entry -1 but the ASCII range, which is itself) when the system has no converter for it.
bool CodePageByteUnicode(int codePage, int32_t out[256]);
