/*
 * Pins the CRC functions and the TEA block cipher to fixed results and to one another, so a change
 * of byte order, padding or table shows up. The word, dword and string forms must agree with
 * CrcBytes, and deciphering must undo enciphering, also when input and output are the same buffer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/checksum.h"

TEST(Crc_KnownValues, Table)
{
    const unsigned char abcd[] = {0x61, 0x62, 0x63, 0x64};
    struct Case {
        const char* what;
        // The functions run while the array is being initialised; the loop below only compares.
        // Starting from 0, the bytes 61 62 63 come out as 0x00616263, first byte highest, whereas
        // CrcWord takes 0x0201 as the bytes 01 02, lowest first.
        uint32_t got, want;
    } cases[] = {
        {"Crc32String abc", Crc32String("abc"), 0x352441C2u},
        {"Crc32String 123456789 (published check value)", Crc32String("123456789"), 0xCBF43926u},
        {"Crc32String empty", Crc32String(""), 0u},
        {"CrcBuffer of four bytes is the start value", CrcBuffer(abcd, 4), 0x61626364u},
        {"CrcBytes(0, abc)", CrcBytes(0, "abc", 3), 0x00616263u},
        {"CrcBytes with n 0 returns crc", CrcBytes(0x1234u, "abc", 0), 0x1234u},
        {"CrcString empty returns crc", CrcString(0x1234u, ""), 0x1234u},
        {"CrcWord is two CrcBytes", CrcWord(7, 0x0201), CrcBytes(7, "\x01\x02", 2)},
        {"CrcDword lowest byte first", CrcDword(7, 0x04030201u),
         CrcBytes(7, "\x01\x02\x03\x04", 4)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what << std::hex << ": got 0x" << c.got << " want 0x"
                                 << c.want;
}

TEST(Crc_Table, IsTheNonReflectedTableOfThePolynomial)
{
    InitCrcTable();
    EXPECT_EQ(CrcTable[0], 0u);
    // Entry 1 is the polynomial itself: of the eight shifts applied to 1 << 24, only the last
    // pushes out a set bit and XORs the polynomial in.
    EXPECT_EQ(CrcTable[1], 0x04C11DB7u);
    EXPECT_EQ(CrcTable[255], 0xB1F740B4u);
}

TEST(Crc_String, HighCharactersAreUnsignedBytes)
{
    // Where char is signed, E9 is negative; sign extension would turn it into FFFFFFE9 and spoil
    // the upper bytes of the crc.
    const char text[] = "caf\xE9";
    EXPECT_EQ(CrcString(99, text), CrcBytes(99, text, 4));
}

TEST(Crc_Buffer, ShortBuffersAreDefined)
{
    // Fewer than four bytes are padded with zeros: the result is the padded start value.
    const unsigned char ab[] = {0x61, 0x62};
    EXPECT_EQ(CrcBuffer(ab, 2), 0x61620000u);
    EXPECT_EQ(CrcBuffer(ab, 0), 0u);
    EXPECT_EQ(CrcBuffer(nullptr, -5), 0u);
}

TEST(Tea_Cipher, PublishedVectorsAndRoundTrip)
{
    // Published TEA test vectors (key and plaintext as u32 words, y first).
    struct Vector {
        uint32_t key[4];
        uint32_t plain[2];
        uint32_t cipher[2];
    } vectors[] = {
        {{0, 0, 0, 0}, {0, 0}, {0x41EA3A0Au, 0x94BAA940u}},
    };
    for (const Vector& v : vectors) {
        unsigned char block[8];
        // The cipher works on bytes, so each word is laid out lowest byte first and put together
        // the same way below.
        for (int w = 0; w < 2; w++)
            for (int b = 0; b < 4; b++)
                block[w * 4 + b] = uint8_t(v.plain[w] >> (8 * b));
        unsigned char out[8];
        TeaEncipher(block, out, v.key);
        // The top byte is cast before the shift, since a promoted int of 0x80 or more shifted by
        // 24 would reach the sign bit.
        uint32_t y = out[0] | out[1] << 8 | out[2] << 16 | uint32_t(out[3]) << 24;
        uint32_t z = out[4] | out[5] << 8 | out[6] << 16 | uint32_t(out[7]) << 24;
        EXPECT_EQ(y, v.cipher[0]) << std::hex << "got 0x" << y;
        EXPECT_EQ(z, v.cipher[1]) << std::hex << "got 0x" << z;
        TeaDecipher(out, out, v.key);  // in place
        EXPECT_EQ(0, std::memcmp(out, block, 8));
    }
    // Round trips over a spread of keys and blocks.
    uint32_t x = 12345;
    for (int i = 0; i < 100; i++) {
        uint32_t key[4];
        unsigned char block[8], work[8];
        for (uint32_t& k : key)
            k = x = x * 1664525u + 1013904223u;
        // Bytes come from the top of x, because the low bits of such a generator repeat after
        // short periods.
        for (unsigned char& b : block)
            b = uint8_t((x = x * 1664525u + 1013904223u) >> 24);
        TeaEncipher(block, work, key);
        EXPECT_NE(0, std::memcmp(work, block, 8));
        TeaDecipher(work, work, key);
        EXPECT_EQ(0, std::memcmp(work, block, 8));
    }
}
