// Little-endian byte access: the exact bytes of known values, written at odd offsets between
// sentinel bytes, and read back bit for bit.
#include "core/byteorder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The filler is not zero, so a stray zero byte written beside a field shows up.
constexpr uint8_t kSentinel = 0xA5;
constexpr int kBuffer = 16;

std::string Hex(const uint8_t* p, int n)
{
    std::string s;
    // Two hex digits, a space and the terminating zero fill the four bytes exactly.
    char b[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X ", p[i]);
        s += b;
    }
    return s;
}

enum Kind { U8, U16, I16, U32, I32, F32 };

int SizeOf(Kind k)
{
    return k == U8 ? 1 : k == U16 || k == I16 ? 2 : 4;
}

// Writes the value through the kind's writer (a float given by its bits).
void Put(Kind k, uint8_t* p, uint32_t value)
{
    // Signed and unsigned kinds share a writer because the stored bits are the same; only the
    // reader decides how the top bit counts.
    switch (k) {
    case U8: PutLe8(p, int(value)); break;
    case U16:
    case I16: PutLe16(p, value); break;
    case U32:
    case I32: PutLe32(p, value); break;
    case F32: PutLeF32(p, std::bit_cast<float>(value)); break;
    }
}

// Reads through the kind's reader; a float comes back as its bits, so that NaN payloads and
// the sign of zero count.
int64_t Get(Kind k, const uint8_t* p)
{
    // The 64-bit result holds both the unsigned and the signed 32-bit range. Bytes 00 00 00 80
    // thus come back as 2147483648 for U32 and -2147483648 for I32, which a 32-bit result could
    // not tell apart.
    switch (k) {
    case U8: return p[0];
    case U16: return GetLe16(p);
    case I16: return GetLeI16(p);
    case U32: return GetLe32(p);
    case I32: return GetLeI32(p);
    case F32: return std::bit_cast<uint32_t>(GetLeF32(p));
    }
    return -1;
}

struct Case {
    const char* what;
    Kind kind;
    uint32_t value;   // what is written
    // A shorter list is filled up with zeros, and the test compares only the first SizeOf(kind) of
    // them.
    uint8_t want[4];  // the bytes in file and wire order
    int64_t back;     // what the reader gives
};

// The 16-bit rows also show truncation: 0xDEADBEEF is stored as EF BE and reads back as 0xBEEF.
// The pair for -2 stores FE FF both times, which reads as 65534 unsigned and -2 signed.
const Case kCases[] = {
    {"PutLe8 keeps the low byte", U8, 0x1AB, {0xAB}, 0xAB},
    {"PutLe16 0x1234", U16, 0x1234, {0x34, 0x12}, 0x1234},
    {"PutLe16 keeps the low 16 bits", U16, 0xDEADBEEF, {0xEF, 0xBE}, 0xBEEF},
    {"GetLe16 is unsigned", U16, uint32_t(-2), {0xFE, 0xFF}, 0xFFFE},
    {"GetLeI16 of -2", I16, uint32_t(-2), {0xFE, 0xFF}, -2},
    {"GetLeI16 of 0x8000", I16, 0x8000, {0x00, 0x80}, INT16_MIN},
    {"GetLeI16 of 0x7FFF", I16, 0x7FFF, {0xFF, 0x7F}, INT16_MAX},
    {"PutLe32 0x12345678", U32, 0x12345678, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
    {"GetLe32 is unsigned", U32, 0x80000000u, {0x00, 0x00, 0x00, 0x80}, 0x80000000u},
    {"GetLeI32 of -123456789", I32, uint32_t(-123456789), {0xEB, 0x32, 0xA4, 0xF8}, -123456789},
    {"GetLeI32 of 0x80000000", I32, 0x80000000u, {0x00, 0x00, 0x00, 0x80}, INT32_MIN},
    {"PutLeF32 1.0", F32, std::bit_cast<uint32_t>(1.0f), {0x00, 0x00, 0x80, 0x3F}, 0x3F800000},
    {"PutLeF32 -2.5", F32, std::bit_cast<uint32_t>(-2.5f), {0x00, 0x00, 0x20, 0xC0}, 0xC0200000},
    {"PutLeF32 -0.0", F32, std::bit_cast<uint32_t>(-0.0f), {0x00, 0x00, 0x00, 0x80}, 0x80000000},
    {"PutLeF32 smallest denormal", F32, 0x00000001, {0x01, 0x00, 0x00, 0x00}, 0x00000001},
    {"PutLeF32 -infinity", F32, 0xFF800000, {0x00, 0x00, 0x80, 0xFF}, 0xFF800000},
    {"PutLeF32 quiet NaN with a payload", F32, 0x7FC01234, {0x34, 0x12, 0xC0, 0x7F}, 0x7FC01234},
    {"PutLeF32 signalling NaN", F32, 0x7F800001, {0x01, 0x00, 0x80, 0x7F}, 0x7F800001},
    {"PutLeF32 negative NaN", F32, 0xFFC00001, {0x01, 0x00, 0xC0, 0xFF}, 0xFFC00001},
};

}  // namespace

TEST(ByteOrder_KnownValues, ExactBytesAtOddOffsetsAndBack)
{
    for (const Case& c : kCases) {
        const int size = SizeOf(c.kind);
        // The last offset leaves exactly one sentinel after the field: a 4-byte value at 16 - 1 -
        // 4 = 11 covers bytes 11 to 14, and byte 15 must stay as it was.
        for (int at : {1, 3, 7, kBuffer - 1 - size}) {
            uint8_t buffer[kBuffer];
            for (uint8_t& b : buffer)
                b = kSentinel;
            // The whole buffer is compared, not just the field, so a write that is too long or
            // starts at the wrong place fails as well.
            Put(c.kind, buffer + at, c.value);
            uint8_t want[kBuffer];
            for (int i = 0; i < kBuffer; ++i)
                want[i] = i >= at && i < at + size ? c.want[i - at] : kSentinel;
            for (int i = 0; i < kBuffer; ++i)
                EXPECT_EQ(buffer[i], want[i])
                    << c.what << " at offset " << at << ": got " << Hex(buffer, kBuffer) << " want "
                    << Hex(want, kBuffer);
            const int64_t got = Get(c.kind, buffer + at);
            EXPECT_EQ(got, c.back) << c.what << " at offset " << at << ": read back 0x" << std::hex
                                   << got << " want 0x" << c.back;
        }
    }
}

TEST(ByteOrder_RoundTrip, EveryBitPatternOfASpreadKeptExactly)
{
    // A spread of 32-bit patterns, NaNs and denormals among them, through each width at an
    // odd offset: what is read is what was written, and the bytes around stay untouched.
    const uint32_t edges[] = {0u, 0x7F800000u, 0x80000001u, 0xFF800001u, 0xFFFFFFFFu};
    const int edgeCount = int(sizeof edges / sizeof edges[0]);
    uint32_t x = 0x9E3779B9u;
    for (int n = 0; n < 4096; ++n) {
        // Unsigned arithmetic wraps at 32 bits, and the start value is fixed, so each run tries
        // the same patterns and a failure can be repeated. The generator also steps during the
        // first five rounds, where the listed edge values are used instead.
        x = x * 1664525u + 1013904223u;
        const uint32_t v = n < edgeCount ? edges[n] : x;
        uint8_t buffer[8];
        for (uint8_t& b : buffer)
            b = kSentinel;
        // The 4-byte field covers bytes 3 to 6, which leaves sentinels at 0, 1, 2 and 7.
        uint8_t* p = buffer + 3;

        PutLe32(p, v);
        EXPECT_EQ(GetLe32(p), v) << "GetLe32: got 0x" << std::hex << GetLe32(p) << " want 0x" << v;
        EXPECT_EQ(GetLeI32(p), int32_t(v)) << "GetLeI32 of 0x" << std::hex << v;
        // The value travels as a float but is compared as bits, since a NaN never equals itself
        // and -0.0 equals 0.0. Reading the same bytes as an integer afterwards shows that the
        // float is stored in the same byte order.
        PutLeF32(p, std::bit_cast<float>(v));
        const uint32_t bits = std::bit_cast<uint32_t>(GetLeF32(p));
        EXPECT_EQ(bits, v) << "float: got bits 0x" << std::hex << bits << " want 0x" << v;
        EXPECT_EQ(GetLe32(p), v) << "PutLeF32 writes the float's bits, 0x" << std::hex << v;

        // Writes over bytes 3 and 4 only. The expected values are the low 16 bits of the pattern,
        // so 0x80000001 gives 1 and 0xFFFFFFFF gives 65535 unsigned and -1 signed.
        PutLe16(p, v);
        EXPECT_EQ(GetLe16(p), uint16_t(v)) << "GetLe16 of 0x" << std::hex << v;
        EXPECT_EQ(GetLeI16(p), int16_t(v)) << "GetLeI16 of 0x" << std::hex << v;

        // Checked once after all three writers, so a failure here does not say which of them
        // strayed.
        const uint8_t around[] = {buffer[0], buffer[1], buffer[2], buffer[7]};
        for (uint8_t b : around)
            ASSERT_EQ(b, kSentinel) << "a byte outside the field changed: " << Hex(buffer, 8);
    }
}
