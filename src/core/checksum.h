// CRC-32 in two forms, and the TEA block cipher.
//
// The most-significant-bit-first CRC (polynomial 0x04C11DB7, no final flush) is what peers,
// replays and downloads compare; every peer computes it with exactly these operations. The
// reflected form is the standard CRC-32 of one text digest.
#pragma once

#include <cstdint>

extern uint32_t CrcTable[256];

// Builds CrcTable; called once at start-up (the CRC operations build it on first use too).
void InitCrcTable();

uint32_t CrcByte(uint32_t crc, int b);
uint32_t CrcWord(uint32_t crc, int v);
uint32_t CrcDword(uint32_t crc, uint32_t v);
uint32_t CrcString(uint32_t crc, const char* text);
uint32_t CrcBytes(uint32_t crc, const void* data, int n);
// Starts from the complement of the first four bytes (big-endian) and returns the complement.
// Fewer than 4 bytes (short downloads) are padded with zero bytes on the right.
uint32_t CrcBuffer(const void* data, int n);

// Standard reflected CRC-32 of a zero-ended text; 0 for an empty text.
uint32_t Crc32String(const char* text);

// TEA: 32 cycles, delta 0x9E3779B9. A block is two u32 read little-endian from memory;
// in and out may be the same block.
void TeaEncipher(const void* in, void* out, const uint32_t key[4]);
void TeaDecipher(const void* in, void* out, const uint32_t key[4]);
