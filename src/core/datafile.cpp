/*
 * Reads and writes binary data files whose header is a six-byte magic and a two-byte version. One
 * record serves four sources: an open file, a loaded copy, the caller's memory and an enciphered
 * stream; the typed readers work alike on all of them. Errors are latched instead of returned: a
 * read past the end yields 0xFF bytes and sets the overrun flag, and a failed write sets a flag
 * that CloseDataFile turns into its result. A reader can thus run to its end and check once. Below
 * these stand whole-file helpers and the list of float pairs.
 */
#include "core/datafile.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "core/byteorder.h"
#include "core/checksum.h"
#include "core/messages.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"

namespace {

const char* const MSG_OPEN = "Could not open file :";
const char* const MSG_HEADER = "File failed header check :";
const char* const MSG_LATER = "File was created by a later version :";
const char* const MSG_CREATE = "Could not create file :";
const char* const MSG_ID_LENGTH = "Id length not 6";
const char* const MSG_NOT_REGULAR = "Not a regular file :";
const char* const MSG_TOO_LARGE = "File is too large :";

// Mode 2: deciphers the next block when the current one is used up. False at the end of the
// enciphered data.
bool RefillBlock(DataFile& f)
{
    // Only whole blocks of 8 bytes are deciphered, so a source of 20 bytes gives 16 and the last 4
    // are never delivered.
    if (f.source == nullptr || f.sourceEnd - f.source < 8)
        return false;
    TeaDecipher(f.source, f.block, f.key);
    f.source += 8;
    f.pos = f.block;
    f.end = f.block + 8;
    return true;
}

// One byte from any source; past the end -1 (an 0xFF byte to the wider readers) with the
// overrun flag set.
int NextByte(DataFile& f)
{
    switch (f.mode) {
    case DF_FILE: {
        int c = f.file ? std::fgetc(f.file) : EOF;
        if (c == EOF) {
            f.overrun = true;
            return -1;
        }
        return c;
    }
    case DF_CIPHER:
        // The block is refilled only when another byte is asked for, so reading exactly to the end
        // does not set the overrun flag.
        if (f.pos == f.end && !RefillBlock(f)) {
            f.overrun = true;
            return -1;
        }
        return *f.pos++;
    default:
        if (f.pos == nullptr || f.pos >= f.end) {
            f.overrun = true;
            return -1;
        }
        return *f.pos++;
    }
}

uint32_t NextU32(DataFile& f)
{
    // The direct read needs all four bytes in the buffer. Otherwise the bytes come one at a time,
    // and missing ones become 0xFF: with only 01 02 left the result is 0xFFFF0201.
    if ((f.mode == DF_MEMORY || f.mode == DF_LOADED) && f.pos && f.end - f.pos >= 4) {
        uint32_t v = GetLe32(f.pos);
        f.pos += 4;
        return v;
    }
    uint8_t b[4];
    for (uint8_t& c : b)
        c = uint8_t(NextByte(f));
    return GetLe32(b);
}

// A failure is remembered and later writes do not clear it, so callers may write a whole file and
// look only at the result of CloseDataFile. Writing nothing is no failure, even without a file.
void Put(DataFile& f, const void* data, size_t n)
{
    if (f.file == nullptr || n == 0) {
        if (n)
            f.writeFailed = true;
        return;
    }
    if (std::fwrite(data, 1, n, f.file) != n)
        f.writeFailed = true;
}

DataFileReporter reporterHook = nullptr;

// The message is kept in the record even when there is no screen to show it on;
// OpenOptionalDataFile relies on this to word its own message.
void Report(DataFile& f, Screen* screen, const char* message, const char* path)
{
    f.error = message;
    if (screen && reporterHook)
        reporterHook(screen, message, path);
}

}  // namespace

void SetDataFileReporter(DataFileReporter reporter)
{
    reporterHook = reporter;
}

namespace {

// Reads and checks the magic (all six bytes even after a mismatch) and the version of a file
// whose source is set up; null when they pass. Bytes past the end read as 0xFF and set the
// overrun flag.
const char* ReadHeader(DataFile& f, const char* magic, int* version, int maxVersion)
{
    bool same = true;
    for (int i = 0; i < 6; i++) {
        int c = NextByte(f);
        if (c != static_cast<unsigned char>(magic[i]))
            same = false;
    }
    // The version is stored high byte first, unlike the little-endian fields after it: the bytes
    // 01 02 mean 258. If both bytes are missing it reads as 65535, which a lower maxVersion
    // refuses.
    int hi = NextByte(f) & 0xFF;
    int lo = NextByte(f) & 0xFF;
    int v = hi << 8 | lo;
    if (version)
        *version = v;
    // The magic is judged before the version, so a file of another kind is not reported as one
    // from a later version.
    if (!same)
        return MSG_HEADER;
    if (v > maxVersion)
        return MSG_LATER;
    return nullptr;
}

}  // namespace

// On success the file stays open, placed just after the 8 header bytes, and the caller must close
// it. On failure it is already closed.
const char* CheckDataFileHeader(DataFile& f, const char* path, const char* magic, int* version,
                                int maxVersion)
{
    f = DataFile{};
    f.file = OpenFile(path, "rb");
    if (!f.file)
        return MSG_OPEN;
    f.mode = DF_FILE;
    const char* error = ReadHeader(f, magic, version, maxVersion);
    if (error) {
        std::fclose(f.file);
        f.file = nullptr;
        return error;
    }
    // A file that ends inside the header but passed the checks (a reader of version 65535)
    // keeps its overrun flag, so the reader still sees it is short.
    return nullptr;
}

bool OpenDataFileBounded(DataFile& f, Screen* screen, const char* path, const char* magic,
                         int* version, int maxVersion, uint64_t maxBytes)
{
    f = DataFile{};
    std::string bytes;
    std::string why;
    if (!ReadFileBounded(path, maxBytes, &bytes, &why)) {
        // The bounded read gives one failure for several causes, so the path is looked at again to
        // choose the message. Anything that is neither irregular nor over the limit is reported as
        // a failure to open.
        const char* error = MSG_OPEN;
        if (PathExists(path) && !IsRegularFile(path))
            error = MSG_NOT_REGULAR;
        else if (uint64_t size = 0; FileSize(path, &size) && size > maxBytes)
            error = MSG_TOO_LARGE;
        Report(f, screen, error, path);
        return false;
    }
    f.mode = DF_LOADED;
    f.image.assign(bytes.begin(), bytes.end());
    // The read position points into the image, so it can be set only once the image has its final
    // contents.
    f.pos = f.image.data();
    f.end = f.image.data() + f.image.size();
    const char* error = ReadHeader(f, magic, version, maxVersion);
    if (error) {
        Report(f, screen, error, path);
        // Resetting the record drops the image and the read state but would also drop the message,
        // which the caller may still want.
        const char* kept = f.error;
        f = DataFile{};
        f.error = kept;
        return false;
    }
    return true;
}

bool OpenDataFile(DataFile& f, Screen* screen, const char* path, const char* magic, int* version,
                  int maxVersion, bool stream)
{
    const char* error = CheckDataFileHeader(f, path, magic, version, maxVersion);
    if (error) {
        Report(f, screen, error, path);
        return false;
    }
    // A streamed file stays open and each read takes its bytes from it; otherwise the rest is
    // loaded below and the file closed at once.
    if (stream)
        return true;

    // Load the rest of the file; the size comes from the file itself, so a file shorter than
    // its header gives an empty image rather than a negative size.
    bool shortHeader = f.overrun;
    std::vector<uint8_t> rest;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f.file)) > 0)
        rest.insert(rest.end(), chunk, chunk + got);
    bool readError = std::ferror(f.file) != 0;
    std::fclose(f.file);
    f.file = nullptr;
    if (readError) {
        Report(f, screen, MSG_OPEN, path);
        f = DataFile{};
        return false;
    }
    f.mode = DF_LOADED;
    f.image = std::move(rest);
    f.pos = f.image.data();
    f.end = f.image.data() + f.image.size();
    f.overrun = shortHeader;
    return true;
}

// The image is not copied, so the caller must keep it alive while f is read. The magic is skipped
// without a comparison, and no version limit is applied; both are left to the caller.
void SetMemoryImage(DataFile& f, const void* image, size_t length, int* version)
{
    f = DataFile{};
    f.mode = DF_MEMORY;
    const uint8_t* p = static_cast<const uint8_t*>(image);
    if (p == nullptr)
        length = 0;
    if (length < 8) {
        // An image too short for a header reports the highest version, 65535, and leaves nothing
        // to read.
        if (version)
            *version = 0xFFFF;
        f.overrun = true;
        f.pos = f.end = p;
        return;
    }
    if (version)
        *version = p[6] << 8 | p[7];
    f.pos = p + 8;
    f.end = p + length;
}

// Neither the source nor the key is copied: both must outlive the reading. The read position
// points into the record's own block, so the record must not be copied or moved while in use.
void OpenCipherStream(DataFile& f, const void* source, size_t length, const uint32_t key[4])
{
    f = DataFile{};
    f.mode = DF_CIPHER;
    f.key = key;
    f.source = static_cast<const uint8_t*>(source);
    f.sourceEnd = f.source ? f.source + length : nullptr;
    f.pos = f.end = f.block + 8;  // the first read deciphers a block
}

bool CloseDataFile(DataFile& f)
{
    // For a file made by CreateDataFile, this call puts the finished file in place. After any
    // failed write the new contents are discarded and the target is not replaced, so the result
    // must be checked before the save counts as done.
    bool ok = !f.writeFailed;
    if (f.writer) {
        // The writer owns the file: commit renames it over the target, discard removes it.
        if (ok)
            ok = f.writer->Commit();
        else
            f.writer->Discard();
        f.writer.reset();
    } else if (f.file && std::fclose(f.file) != 0) {
        ok = false;
    }
    f.file = nullptr;
    f.pos = f.end = nullptr;
    f.image.clear();
    f.image.shrink_to_fit();
    return ok;
}

bool CreateDataFile(DataFile& f, Screen* screen, const char* path, const char* magic, int version)
{
    f = DataFile{};
    f.mode = DF_FILE;
    // ReadHeader takes exactly six bytes as the magic, so another length would shift the version
    // and every field behind it.
    if (magic == nullptr || std::strlen(magic) != 6) {
        Report(f, screen, MSG_ID_LENGTH, "");
        f.writeFailed = true;
        return false;
    }
    auto writer = std::make_shared<AtomicFileWriter>();
    if (!writer->Open(path)) {
        Report(f, screen, MSG_CREATE, path);
        f.writeFailed = true;
        return false;
    }
    f.writer = std::move(writer);
    f.file = f.writer->File();
    Put(f, magic, 6);
    // High byte first, as ReadHeader expects; WriteWord would store the two bytes the other way
    // round.
    WriteByte(f, version >> 8);
    WriteByte(f, version);
    return true;
}

size_t DataFileRemaining(const DataFile& f)
{
    switch (f.mode) {
    case DF_FILE: {
        if (!f.file)
            return 0;
        // The size is found by seeking to the end, so the old position must be restored for the
        // next read.
        long here = std::ftell(f.file);
        if (here < 0 || std::fseek(f.file, 0, SEEK_END) != 0)
            return 0;
        long size = std::ftell(f.file);
        std::fseek(f.file, here, SEEK_SET);
        return size > here ? size_t(size - here) : 0;
    }
    case DF_CIPHER: {
        // Counts what can still be delivered: with 3 bytes left in the current block and 20
        // enciphered bytes behind it, 3 + 16 = 19.
        size_t blocks = f.source && f.sourceEnd ? size_t(f.sourceEnd - f.source) / 8 * 8 : 0;
        return size_t(f.end - f.pos) + blocks;
    }
    default: return f.pos && f.end > f.pos ? size_t(f.end - f.pos) : 0;
    }
}

int ReadByte(DataFile& f)
{
    return NextByte(f);
}

// The value is sign-extended, so FF FF gives -1. Two missing bytes also give -1; only the overrun
// flag tells the cases apart.
int ReadWord(DataFile& f)
{
    uint8_t b[2];
    for (uint8_t& c : b)
        c = uint8_t(NextByte(f));
    return GetLeI16(b);
}

int32_t ReadInt(DataFile& f)
{
    return int32_t(NextU32(f));
}

float ReadFloat(DataFile& f)
{
    return std::bit_cast<float>(NextU32(f));
}

bool OpenOptionalDataFile(DataFile& f, const char* path, const char* magic, int* version,
                          int maxVersion)
{
    // A missing file is normal here and passes silently, while one that is present but refused
    // adds a message. The caller gets false for both.
    if (!FileExists(path))
        return false;
    if (OpenDataFile(f, nullptr, path, magic, version, maxVersion, false))
        return true;
    AddMessagePair(f.error, path, MSG_COLOUR_ERROR);
    return false;
}

// Four missing bytes form a NaN, so a read past the end also gives the fallback.
float ReadFloatFinite(DataFile& f, float fallback)
{
    const float v = ReadFloat(f);
    return std::isfinite(v) ? v : fallback;
}

float ReadFloatClamped(DataFile& f, float min, float max)
{
    float v = ReadFloat(f);
    // NaN compares false with everything and would slip through both limits, so it is tested by
    // name. With limits 0 and 1, NaN gives 0 and 1.5 gives 1.
    if (std::isnan(v) || v < min)
        return min;
    return v > max ? max : v;
}

void ReadBytes(DataFile& f, void* buffer, int n)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    for (int i = 0; i < n; i++)
        out[i] = uint8_t(NextByte(f));
}

// Gives the same bytes as ReadBytes but moves them in larger pieces. The buffer is always filled
// to n bytes, with 0xFF for those missing.
void ReadBlock(DataFile& f, void* buffer, int n)
{
    if (n <= 0)
        return;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    switch (f.mode) {
    case DF_FILE: {
        size_t got = f.file ? std::fread(out, 1, size_t(n), f.file) : 0;
        if (got < size_t(n)) {
            std::memset(out + got, 0xFF, size_t(n) - got);
            f.overrun = true;
        }
        return;
    }
    case DF_CIPHER:
        // Whole words, deciphered block by block; a trailing part of a word byte by byte.
        for (int i = 0; i + 4 <= n; i += 4)
            PutLe32(out + i, NextU32(f));
        // Goes on where the whole words ended: for n = 10 the words cover bytes 0 to 7, and 10 &
        // ~3 = 8 starts the rest.
        for (int i = n & ~3; i < n; i++)
            out[i] = uint8_t(NextByte(f));
        return;
    default: {
        size_t left = DataFileRemaining(f);
        size_t take = left < size_t(n) ? left : size_t(n);
        // An empty image may have a null position, which must not be passed to memcpy even for
        // zero bytes.
        if (take)
            std::memcpy(out, f.pos, take);
        f.pos += take;
        if (take < size_t(n)) {
            std::memset(out + take, 0xFF, size_t(n) - take);
            f.overrun = true;
        }
        return;
    }
    }
}

void WriteByte(DataFile& f, int v)
{
    uint8_t b = uint8_t(v);
    Put(f, &b, 1);
}

// Only the low 16 bits are stored; -1 becomes FF FF, which ReadWord turns back into -1.
void WriteWord(DataFile& f, int v)
{
    uint8_t b[2];
    PutLe16(b, uint32_t(v));
    Put(f, b, 2);
}

void WriteInt(DataFile& f, int32_t v)
{
    uint8_t b[4];
    PutLe32(b, uint32_t(v));
    Put(f, b, 4);
}

void WriteFloat(DataFile& f, float v)
{
    WriteInt(f, std::bit_cast<int32_t>(v));
}

void WriteBlock(DataFile& f, const void* buffer, int n)
{
    if (n > 0)
        Put(f, buffer, size_t(n));
}

// The field always takes n bytes and ends in a zero, with longer text cut: "ABCDE" in a field of 4
// is stored as ABC and a zero. A null text gives all zeros.
void WriteString(DataFile& f, const char* text, int n)
{
    if (n < 1)
        return;
    std::vector<char> field(size_t(n), 0);
    if (text)
        for (int i = 0; i < n - 1 && text[i]; i++)
            field[size_t(i)] = text[i];
    Put(f, field.data(), field.size());
}

// n is a size in bytes and is written as four-byte zeros, so 16 makes four writes.
void WriteZeros(DataFile& f, int n)
{
    for (int i = 0; i < n / 4; i++)
        WriteInt(f, 0);
}

// Existing means that the file can be opened for reading; one that cannot be opened counts as
// absent.
int FileExists(const char* path)
{
    FILE* fp = OpenFile(path, "rb");
    if (!fp)
        return 0;
    std::fclose(fp);
    return 1;
}

// 0 stands for an empty file as well as for one that cannot be opened or measured.
long FileSize(const char* path)
{
    FILE* fp = OpenFile(path, "rb");
    if (!fp)
        return 0;
    long size = 0;
    if (std::fseek(fp, 0, SEEK_END) == 0)
        size = std::ftell(fp);
    std::fclose(fp);
    return size < 0 ? 0 : size;
}

int FileWritable(const char* path)
{
    // Append mode asks for write access without emptying a file that is already there.
    FILE* fp = OpenFile(path, "ab");
    if (!fp)
        return 0;
    std::fclose(fp);
    return 1;
}

namespace {

// Bytes are appended to out, so callers pass an empty vector. After a read error out may hold part
// of the file.
bool ReadWhole(const char* path, std::vector<uint8_t>& out)
{
    FILE* fp = OpenFile(path, "rb");
    if (!fp)
        return false;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, fp)) > 0)
        out.insert(out.end(), chunk, chunk + got);
    bool ok = std::ferror(fp) == 0;
    std::fclose(fp);
    return ok;
}

}  // namespace

int CopyFile(const char* from, const char* to)
{
    std::vector<uint8_t> data;
    // The source is read completely before the target is opened for writing, so an unreadable
    // source leaves the target as it was.
    if (!ReadWhole(from, data))
        return 0;
    FILE* fp = OpenFile(to, "wb");
    if (!fp)
        return 0;
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), fp) == data.size();
    // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed
    // copy.
    if (std::fclose(fp) != 0)
        ok = false;
    return ok ? 1 : 0;
}

uint32_t FileTimeMinutes(const char* pattern)
{
    std::vector<FoundFile> found;
    if (!FindFiles(pattern, &found))
        return 0;
    // Takes the first match that is not a folder, in the order found, not the newest. Dividing by
    // 600000000 turns steps of 100 ns into minutes.
    for (const FoundFile& e : found)
        if (!e.isFolder)
            return uint32_t(e.writeTime / 600000000u);
    return 0;
}

// 0 when either file cannot be read, 1 when they are equal, 2 when they differ; the result must
// not be used as a plain yes or no.
int CompareFiles(const char* a, const char* b)
{
    std::vector<uint8_t> da, db;
    if (!ReadWhole(a, da) || !ReadWhole(b, db))
        return 0;
    return da == db ? 1 : 2;
}

void PairList::FreeItems()
{
    items.clear();
    items.shrink_to_fit();
    count = 0;
}

void ItemListInit(ItemList& list)
{
    list.count = 0;
}

void PairListInit(PairList& list)
{
    list.items.clear();
    list.count = 0;
}

void PairListFree(PairList& list)
{
    list.FreeItems();
}

bool PairListRead(PairList& list, DataFile& f)
{
    PairListInit(list);
    int32_t count = ReadInt(f);
    // The count comes from the file, so it is checked against the bytes left before memory is
    // reserved. A pair takes 8 bytes: 20 bytes left allow at most 2 pairs. A refused count leaves
    // the list empty.
    if (!DataFileOk(f) || count < 0 || size_t(count) > DataFileRemaining(f) / 8) {
        f.overrun = true;
        return false;
    }
    list.items.resize(size_t(count));
    for (FloatPair& p : list.items) {
        p.a = ReadFloat(f);
        p.b = ReadFloat(f);
    }
    list.count = count;
    return DataFileOk(f);
}
