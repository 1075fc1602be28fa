/*
 * Turns the bytes of a code page into Unicode by feeding iconv one byte at a time, and keeps the
 * resulting table, a failed one included, so later calls for that page only copy it.
 */
#include "platform/os/codepage.h"

#include <iconv.h>

#include <array>
#include <cstdio>
#include <map>

namespace {

struct ByteTable {
    bool ok = false;
    std::array<int32_t, 256> unicode{};
};

// The code point of one byte through an open converter to UTF-32, -1 when it is none.
int32_t ConvertByte(iconv_t cd, unsigned char byte)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    char in[1] = {char(byte)};
    uint32_t out[2] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = sizeof out;
    // Only exactly one code point counts: a lone lead byte fails as incomplete input, and a byte
    // giving nothing or two code points fails the size test.
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || inLeft != 0 ||
        outLeft != sizeof out - 4)
        return -1;
    // Reading the UTF-32LE bytes as a uint32_t relies on a little-endian host.
    return int32_t(out[0]);
}

ByteTable ReadTable(int codePage)
{
    ByteTable t;
    for (int b = 0; b < 256; b++)
        t.unicode[size_t(b)] = b < 128 ? b : -1;
    char name[16];
    std::snprintf(name, sizeof name, "CP%d", codePage);
    iconv_t cd = iconv_open("UTF-32LE", name);
    if (cd == iconv_t(-1))
        return t;
    for (int b = 128; b < 256; b++)
        t.unicode[size_t(b)] = ConvertByte(cd, uint8_t(b));
    iconv_close(cd);
    t.ok = true;
    return t;
}

}  // namespace

bool CodePageByteUnicode(int codePage, int32_t out[256])
{
    static std::map<int, ByteTable> tables;  // main thread only
    auto it = tables.find(codePage);
    if (it == tables.end())
        it = tables.emplace(codePage, ReadTable(codePage)).first;
    for (int b = 0; b < 256; b++)
        out[b] = it->second.unicode[size_t(b)];
    return it->second.ok;
}
