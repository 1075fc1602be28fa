/*
 * Keeps two lookup tables, one for each bit order, which InitCrcTable fills together; the first
 * CrcByte or Crc32String fills them if that has not happened yet. The word, text and byte-run
 * forms go through CrcByte and hand the running value on, so the order of calls is part of the
 * result. The TEA pair uses no table.
 */
#include "core/checksum.h"

#include "core/byteorder.h"

uint32_t CrcTable[256];

namespace {

bool crcReady = false;
uint32_t reflectedTable[256];

void EnsureTables()
{
    if (!crcReady)
        InitCrcTable();
}

}  // namespace

void InitCrcTable()
{
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i << 24;
        for (int k = 0; k < 8; k++)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        CrcTable[i] = c;

        uint32_t r = i;
        for (int k = 0; k < 8; k++)
            r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
        reflectedTable[i] = r;
    }
    crcReady = true;
}

uint32_t CrcByte(uint32_t crc, int b)
{
    EnsureTables();
    // The new byte enters at the low end and reaches the table index only four bytes later.
    // CrcByte(0, 0x41) is therefore just 0x41.
    return CrcTable[crc >> 24] ^ ((crc << 8) | uint32_t(b & 0xFF));
}

uint32_t CrcWord(uint32_t crc, int v)
{
    crc = CrcByte(crc, v & 0xFF);
    return CrcByte(crc, (v >> 8) & 0xFF);
}

uint32_t CrcDword(uint32_t crc, uint32_t v)
{
    // The lowest byte goes first: 0x01020304 is fed as 04, 03, 02, 01.
    for (int i = 0; i < 4; i++)
        crc = CrcByte(crc, int((v >> (8 * i)) & 0xFF));
    return crc;
}

uint32_t CrcString(uint32_t crc, const char* text)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; p++)
        crc = CrcByte(crc, *p);
    return crc;
}

uint32_t CrcBytes(uint32_t crc, const void* data, int n)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (int i = 0; i < n; i++)
        crc = CrcByte(crc, p[i]);
    return crc;
}

uint32_t CrcBuffer(const void* data, int n)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    if (n < 0)
        n = 0;
    unsigned char head[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < n; i++)
        head[i] = p[i];
    // The first four bytes fill the register directly. With four bytes or fewer the two
    // complements cancel: the bytes 01 02 give 0x01020000, and no bytes give 0.
    uint32_t crc =
        ~(uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3]);
    if (n > 4)
        crc = CrcBytes(crc, p + 4, n - 4);
    return ~crc;
}

uint32_t Crc32String(const char* text)
{
    EnsureTables();
    if (!text || !*text)
        return 0;
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++)
        crc = reflectedTable[(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void TeaEncipher(const void* in, void* out, const uint32_t key[4])
{
    const unsigned char* src = static_cast<const unsigned char*>(in);
    uint32_t y = GetLe32(src), z = GetLe32(src + 4), sum = 0;
    for (int i = 0; i < 32; i++) {
        sum += 0x9E3779B9u;
        y += ((z << 4) + key[0]) ^ (z + sum) ^ ((z >> 5) + key[1]);
        z += ((y << 4) + key[2]) ^ (y + sum) ^ ((y >> 5) + key[3]);
    }
    unsigned char* dst = static_cast<unsigned char*>(out);
    PutLe32(dst, y);
    PutLe32(dst + 4, z);
}

void TeaDecipher(const void* in, void* out, const uint32_t key[4])
{
    const unsigned char* src = static_cast<const unsigned char*>(in);
    // Deciphering starts from the sum that 32 additions of the delta leave, modulo 2^32, and
    // undoes the half-rounds in reverse order.
    uint32_t y = GetLe32(src), z = GetLe32(src + 4), sum = 0xC6EF3720u;
    for (int i = 0; i < 32; i++) {
        z -= ((y << 4) + key[2]) ^ (y + sum) ^ ((y >> 5) + key[3]);
        y -= ((z << 4) + key[0]) ^ (z + sum) ^ ((z >> 5) + key[1]);
        sum -= 0x9E3779B9u;
    }
    unsigned char* dst = static_cast<unsigned char*>(out);
    PutLe32(dst, y);
    PutLe32(dst + 4, z);
}
