// The data-file record that every binary format reads and writes through.
//
// Frame of every file: six magic letters, the version as two bytes high byte first, then the
// format's own fields little-endian (bytes, 16-bit and 32-bit integers, 32-bit floats,
// zero-padded text fields). Readers accept versions up to their own.
//
// Sources: an open file (mode 0), a caller's memory image (1), a stream of TEA-enciphered
// 8-byte blocks in memory (2) or the rest of a file loaded into memory (3).
//
// A read past the end of the data yields 0xFF bytes (so ReadByte, ReadWord and ReadInt give
// -1) and sets the sticky `overrun` flag; a reader checks DataFileOk before it reports
// success, so a truncated file is never taken for a whole one. Reads never touch memory
// outside the image.
//
// Writers (mode 0) write to a temporary file that CloseDataFile renames over the target only
// when every write succeeded: a failed write leaves the old file as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class AtomicFileWriter;

struct Screen;

enum DataFileMode { DF_FILE = 0, DF_MEMORY = 1, DF_CIPHER = 2, DF_LOADED = 3 };

struct DataFile {
    int mode = DF_FILE;
    FILE* file = nullptr;             // mode 0 only; null once closed
    const uint8_t* pos = nullptr;     // next byte to read in modes 1 to 3
    const uint8_t* end = nullptr;     // end of the image (modes 1, 3) or of the block (mode 2)
    std::vector<uint8_t> image;       // mode 3: the loaded rest of the file
    const uint32_t* key = nullptr;    // mode 2: the caller's 128-bit key
    const uint8_t* source = nullptr;  // mode 2: next enciphered block
    const uint8_t* sourceEnd = nullptr;
    uint8_t block[8] = {};        // mode 2: the deciphered current block
    bool overrun = false;         // a read went past the end of the data
    bool writeFailed = false;     // a write or the create failed
    const char* error = nullptr;  // what the open or create refused, null when it worked
    std::shared_ptr<AtomicFileWriter> writer;  // writers: the temporary that replaces the file
};

// Opens the path, checks the magic (all six bytes are read even after a mismatch) and reads
// the version (0..65535). Null on success with the file open at offset 8; otherwise
// "Could not open file :", "File failed header check :" or
// "File was created by a later version :", with the file closed.
const char* CheckDataFileHeader(DataFile& f, const char* path, const char* magic, int* version,
                                int maxVersion);

// Where OpenDataFile and CreateDataFile show a failure for a screen: the interface toolkit's
// message dialog, installed by start-up (this layer draws nothing itself). Without it, or
// without a screen, the failure is only kept in DataFile::error.
using DataFileReporter = void (*)(Screen* screen, const char* message, const char* path);
void SetDataFileReporter(DataFileReporter reporter);

// CheckDataFileHeader; a failure goes to the screen's message dialog with the path (see
// SetDataFileReporter) and stays in f.error. With stream the record stays in mode 0 after the
// header, otherwise the rest of the file is loaded (mode 3) and the file closed. True on success.
bool OpenDataFile(DataFile& f, Screen* screen, const char* path, const char* magic, int* version,
                  int maxVersion, bool stream);

// OpenDataFile (loaded whole) for a file that need not exist: false and quiet when there is
// none, false with the refusal and the path in the message list when it cannot be taken.
bool OpenOptionalDataFile(DataFile& f, const char* path, const char* magic, int* version,
                          int maxVersion);

// OpenDataFile for a file that is read whole, bounded: only a regular file of at most maxBytes
// is taken (a fifo or a device in its place could block or never end, and a huge file would be
// held whole in memory); otherwise "Not a regular file :" or "File is too large :", or the
// errors of OpenDataFile. The file is loaded (mode 3) and closed. True on success.
bool OpenDataFileBounded(DataFile& f, Screen* screen, const char* path, const char* magic,
                         int* version, int maxVersion, uint64_t maxBytes);

// Mode 1 over a whole file image of length bytes in the caller's memory: the version is
// bytes 6 (high) and 7 (low), reading starts at byte 8; the magic is not checked. An image
// shorter than 8 bytes gives version 0xFFFF (its missing bytes read as 0xFF) and reads
// nothing.
void SetMemoryImage(DataFile& f, const void* image, size_t length, int* version);

// Mode 2 over enciphered blocks (the part of a file after its header) of length bytes; only
// whole 8-byte blocks are deciphered.
void OpenCipherStream(DataFile& f, const void* source, size_t length, const uint32_t key[4]);

// Closes the file or frees the image. For a writer: renames the temporary over the target
// when every write succeeded, else removes it. False when a write failed.
bool CloseDataFile(DataFile& f);

// Creates a writer: the magic must be six characters ("Id length not 6"); a create failure
// reports "Could not create file :" with the path. Writes the magic and the version.
bool CreateDataFile(DataFile& f, Screen* screen, const char* path, const char* magic, int version);

// True while no read has passed the end of the data.
inline bool DataFileOk(const DataFile& f)
{
    return !f.overrun;
}

// Bytes left to read (for checking counts against the data before allocating).
size_t DataFileRemaining(const DataFile& f);

int ReadByte(DataFile& f);  // 0..255, -1 past the end
int ReadWord(DataFile& f);  // signed 16-bit
int32_t ReadInt(DataFile& f);
float ReadFloat(DataFile& f);
float ReadFloatClamped(DataFile& f, float min, float max);  // NaN gives min
float ReadFloatFinite(DataFile& f, float fallback);         // NaN or infinity gives fallback
void ReadBytes(DataFile& f, void* buffer, int n);
void ReadBlock(DataFile& f, void* buffer, int n);

void WriteByte(DataFile& f, int v);
void WriteWord(DataFile& f, int v);
void WriteInt(DataFile& f, int32_t v);
void WriteFloat(DataFile& f, float v);  // WriteInt of the float's bits
void WriteBlock(DataFile& f, const void* buffer, int n);
// An n-byte text field: the text's first n - 1 characters, zeros after its end, a final 0.
void WriteString(DataFile& f, const char* text, int n);
void WriteZeros(DataFile& f, int n);  // n / 4 zero words

// Whole-file helpers. FileTimeMinutes gives the last write of the first match of a wildcard
// pattern in whole minutes since 1601 (0 when nothing matches).
int FileExists(const char* path);
long FileSize(const char* path);
int FileWritable(const char* path);
int CopyFile(const char* from, const char* to);
int CompareFiles(const char* a, const char* b);  // 1 same, 2 differ, 0 cannot open
uint32_t FileTimeMinutes(const char* pattern);

// A list of float pairs read from a data file; the owner frees it.
struct ItemList {
    virtual ~ItemList() = default;
    virtual void FreeItems() {}
    int32_t count = 0;
};

struct FloatPair {
    float a, b;
};

struct PairList : ItemList {
    std::vector<FloatPair> items;
    void FreeItems() override;
};

void ItemListInit(ItemList& list);
void PairListInit(PairList& list);
void PairListFree(PairList& list);
// Count, then count pairs of floats. A count that is negative or larger than the data left
// is refused: the list stays empty and the file's overrun flag is set.
bool PairListRead(PairList& list, DataFile& f);
