// Loading picture files into texture records.
#include "render/pictures.h"

#include <cstdio>
#include <cstring>

#include "core/byteorder.h"
#include "core/log.h"
#include "core/strings.h"
#include "platform/gfx/d3dx.h"
#include "platform/gfx/device.h"
#include "platform/gfx/format.h"
#include "platform/image/dds.h"
#include "platform/image/jpeg.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "render/device.h"
#include "render/textures.h"

// Turns picture files into device textures held by texture records, and reports failures through a
// result code, TextureLoadError and a logged message. LoadTextureImage takes a record for the name
// and then splits: a .raw path goes to LoadRawTexture, while other pictures pass a header check
// and go to the D3DX loader. The raw path may try the DDS cache first; without a hit, ReadRawImage
// builds an RGBA working image, HalveImage shrinks it level by level and WritePixels packs it into
// the texture. PictureLoad is shared state that callers fill before a load.
PictureLoadSettings PictureLoad;
// Reset by LoadTextureImage at the start of a load, not by LoadRawTexture or ReadRawImage, so a
// direct call to those can leave an earlier value standing.
int TextureLoadError = PICERR_NONE;

namespace {

std::string loadMessage;

// Hands result straight back, so a failing path can store the message, log it and return its code
// in one statement.
int Fail(int result, const char* path, const std::string& why)
{
    loadMessage = std::string(path ? path : "") + " : " + why;
    LogPrintf("Picture %s", loadMessage.c_str());
    return result;
}

// The length test comes first because text + length - n would point before the string for a text
// shorter than the suffix.
bool EndsWithNoCase(const char* text, size_t length, const char* suffix)
{
    size_t n = std::strlen(suffix);
    return length >= n && CompareNoCase(text + length - n, suffix) == 0;
}

// d with d x d x bytesPerPixel == size for d a power of two 1..RAW_MAX_SIDE, else 0.
int RawSide(uint64_t size, int bytesPerPixel)
{
    // The products are taken in 64 bits and compared exactly. For example 49152 bytes at 3 per
    // pixel gives 128, since 128 x 128 x 3 = 49152; one byte more or less gives 0.
    for (int d = 1; d <= RAW_MAX_SIDE; d *= 2)
        if (uint64_t(d) * uint64_t(d) * uint64_t(bytesPerPixel) == size)
            return d;
    return 0;
}

// The size is compared again after reading because the pixel loop in ReadRawImage indexes by the
// expected count, and a short file would make it run past the end of the string.
bool ReadExact(const char* path, uint64_t size, std::string* data)
{
    return ReadFileBounded(path, size, data) && data->size() == size;
}

// The picture's side from its header, before any pixel memory is taken.
bool PictureHeaderOk(const std::string& data, std::string* why)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    int w = 0, h = 0;
    // The type is told by the leading bytes, not by the file name: the DDS magic word, or FF D8,
    // which starts a JPEG stream.
    if (data.size() >= 4 && std::memcmp(bytes, "DDS ", 4) == 0) {
        uint32_t format;
        int levels;
        if (!ReadDdsHeader(bytes, data.size(), &format, &w, &h, &levels, why))
            return false;
    } else if (data.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        if (!JpegSize(bytes, data.size(), &w, &h)) {
            *why = "bad JPEG header";
            return false;
        }
    } else {
        *why = "picture is neither JPEG nor DDS";
        return false;
    }
    if (w < 1 || h < 1 || w > PICTURE_MAX_SIDE || h > PICTURE_MAX_SIDE) {
        *why = "picture larger than " + std::to_string(PICTURE_MAX_SIDE) + " pixels";
        return false;
    }
    return true;
}

// On success the caller owns the returned texture, and passes it on to a record with TakeTexture
// or releases it.
int32_t LoadPictureData(const std::string& data, uint32_t mipLevels, uint32_t format,
                        D3DXImageInfo* info, GfxTexture** texture, std::string* why)
{
    if (!PictureHeaderOk(data, why))
        return D3DXERR_INVALIDDATA;
    return D3DXCreateTextureFromFileInMemoryEx(Device, data.data(), data.size(), 0, 0, mipLevels, 0,
                                               format, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT,
                                               0, info, texture, why);
}

// Loads a cache file at the given side (0 for its own), after its header passed the checks.
int32_t LoadCacheFile(const char* path, uint32_t side, uint32_t levels, uint32_t format,
                      GfxTexture** texture)
{
    std::string data, why;
    if (!ReadFileBounded(path, D3DX_MAX_FILE_BYTES, &data))
        return D3DERR_NOTAVAILABLE;
    if (!PictureHeaderOk(data, &why))
        return D3DXERR_INVALIDDATA;
    return D3DXCreateTextureFromFileInMemoryEx(Device, data.data(), data.size(), side, side, levels,
                                               0, format, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                               D3DX_DEFAULT, 0, nullptr, texture, &why);
}

// The record's old surface is let go before the new pointer is stored, and from then on the record
// holds the texture. Width, height and format come from level 0; if that cannot be described they
// keep their former values.
void TakeTexture(TextureRecord* record, GfxTexture* texture)
{
    ReleaseTextureSurface(record);
    record->texture = texture;
    GfxSurfaceDesc d{};
    if (texture->GetLevelDesc(0, &d) == D3D_OK) {
        record->width = int32_t(d.Width);
        record->height = int32_t(d.Height);
        record->format = d.Format;
    }
    record->levels = uint8_t(texture->GetLevelCount());
}

// Packs count RGBA pixels of four bytes into one texture row. With wide set a pixel takes 4 bytes,
// otherwise 2 in the layout PlainTextureFormat names for kind. ALPHA_FULL has no 16-bit case here,
// so LoadRawTexture sets wide for it.
void WritePixels(uint8_t* row, const uint8_t* px, int count, int kind, bool wide)
{
    for (int i = 0; i < count; i++, px += 4) {
        uint32_t r = px[0], g = px[1], b = px[2], a = px[3];
        if (wide) {
            uint32_t v = a << 24 | r << 16 | g << 8 | b;
            std::memcpy(row + 4 * i, &v, 4);
            continue;
        }
        uint16_t v;
        switch (kind) {
        // The OR with 0x0FFF makes the colour white and swallows the low four alpha bits: alpha
        // 0xAB gives 0xAFFF.
        case ALPHA_ONLY: v = uint16_t(a << 8 | 0x0FFF); break;
        case ALPHA_ONOFF:
            // One alpha bit is kept, set from alpha 128 upwards, above five bits for each colour.
            v = uint16_t((a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
            break;
        // Green needs no shift, as its top four bits already sit in bits 4 to 7 of the pixel.
        case ALPHA_FOUR: v = uint16_t((a >> 4) << 12 | (r >> 4) << 8 | (g & 0xF0) | b >> 4); break;
        default: v = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3); break;
        }
        std::memcpy(row + 2 * i, &v, 2);
    }
}

}  // namespace

// Returns a reference to the shared string, so a caller that needs the text after another load
// must copy it.
const std::string& TextureLoadMessage()
{
    return loadMessage;
}

// TextureLoadError wins over result; result matters only when neither size rule was broken.
const char* TextureLoadErrorText(int result)
{
    if (TextureLoadError == PICERR_INVALID)
        return "Invalid";
    if (TextureLoadError == PICERR_TOO_BIG)
        return "Too big";
    return result == 0 ? "" : "Can't open";
}

bool PictureFileExists(const char* path)
{
    return IsRegularFile(path);
}

uint32_t PlainTextureFormat(int kind)
{
    switch (kind) {
    case ALPHA_ONOFF: return D3DFMT_A1R5G5B5;
    case ALPHA_FOUR:
    case ALPHA_ONLY: return D3DFMT_A4R4G4B4;
    case ALPHA_FULL: return D3DFMT_A8R8G8B8;
    default: return D3DFMT_R5G6B5;
    }
}

uint32_t CompressedTextureFormat(int kind)
{
    // DXT3 stores four alpha bits per pixel, which the graded kinds need. ALPHA_ONLY falls to DXT1
    // together with the opaque and on/off kinds.
    return kind == ALPHA_FOUR || kind == ALPHA_FULL ? D3DFMT_DXT3 : D3DFMT_DXT1;
}

// An empty path is refused before a record is taken. Later failures return with the record already
// in *out, holding its name and source path. The .raw test comes before the memoryFile test, so a
// .raw path never uses memoryFile.
int LoadTextureImage(const char* name, const char* path, TextureRecord** out, int lodClass, int id)
{
    TextureLoadError = PICERR_NONE;
    loadMessage.clear();
    if (!path || !path[0])
        return -1;
    if (NewTexture(name, 0, 0, 0, out, 0, lodClass, -1, id) != 0)
        return Fail(-1, path, "texture name too long or no record");
    TextureRecord* record = *out;
    std::snprintf(record->sourcePath, sizeof record->sourcePath, "%s", path);
    std::memset(record->averageColour, 0, sizeof record->averageColour);

    if (std::strstr(path, ".raw"))
        return LoadRawTexture(name, path, record);
    if (!Device)
        return Fail(-3, path, "no graphics device");

    GfxTexture* texture = nullptr;
    D3DXImageInfo info{};
    std::string why;
    // Here path is the destination: the picture is decoded from memory to DXT1 and saved there as
    // DDS, and nothing is read from disk. The texture belongs to no record yet, so a failed save
    // has to release it.
    if (PictureLoad.memoryFile) {
        std::string data(reinterpret_cast<const char*>(PictureLoad.memoryFile),
                         PictureLoad.memoryFileSize);
        if (LoadPictureData(data, D3DX_DEFAULT, D3DFMT_DXT1, &info, &texture, &why) != D3D_OK)
            return Fail(-3, path, why);
        if (D3DXSaveTextureToFileA(ResolvePath(path).c_str(), D3DXIFF_DDS, texture, &why) !=
            D3D_OK) {
            texture->Release();
            return Fail(-3, path, why);
        }
    } else {
        std::string file = path;
        uint32_t format = PictureLoad.compressedLoad ? D3DFMT_DXT1 : D3DFMT_R5G6B5;
        uint32_t levels = uint32_t(PictureLoad.mipLevels);
        if (std::strstr(path, ".dds")) {
            format = D3DFMT_DXT1;
            levels = 0;
        } else if (const char* jbw = std::strstr(path, ".jbw")) {
            // The .jbw name stands for a JPEG: the four characters are swapped, so "a.jbw" opens
            // "a.jpg", and the picture is loaded as 8-bit grey. Messages then name the .jpg file.
            file.replace(size_t(jbw - path), 4, ".jpg");
            format = D3DFMT_L8;
        }
        std::string data;
        if (!ReadFileBounded(file.c_str(), D3DX_MAX_FILE_BYTES, &data, &why))
            return Fail(-2, file.c_str(), why);
        if (LoadPictureData(data, levels, format, &info, &texture, &why) != D3D_OK)
            return Fail(-3, file.c_str(), why);
    }
    TakeTexture(record, texture);
    // The size reported in info replaces the level 0 size that TakeTexture has just stored, so the
    // two may differ if the loader scaled the picture.
    record->width = int32_t(info.Width);
    record->height = int32_t(info.Height);
    return 0;
}

// Works in up to three stages: a cache read that returns at once on a hit, a build from the raw
// pixels, and a cache write followed by a reload in compressed form. Once the built texture is in
// the record, trouble with the cache no longer fails the load.
int LoadRawTexture(const char* name, const char* path, TextureRecord* record)
{
    int kind = 0, alphaTest = 0, oneLevel = 0;
    RawAlphaKind(path, &kind, &alphaTest, &oneLevel);
    // The name becomes part of the cache path, hence the plain file name test. A picture supplied
    // in memory bypasses the cache both for reading and writing.
    const bool viaCache =
        PictureLoad.compressedLoad && !PictureLoad.memoryPicture && IsPlainFileName(name) && Device;
    char cachePath[128] = "";
    bool cacheTried = false;
    if (viaCache) {
        std::snprintf(cachePath, sizeof cachePath, "data\\dds\\%s.dds", name);
        uint32_t levels = oneLevel ? 1 : uint32_t(PictureLoad.mipLevels);
        uint32_t side = 0;
        bool tryCache = true;
        // Halving a cached picture means asking the loader for half the stored side, so the header
        // is read first to learn that side. A missing file or an unsuitable header skips the cache
        // read.
        if (PictureLoad.halfTextureSize) {
            tryCache = false;
            FILE* f = OpenFile(cachePath, "rb");
            if (f) {
                uint8_t h[24];
                if (std::fread(h, 1, sizeof h, f) == sizeof h && std::memcmp(h, "DDS ", 4) == 0) {
                    uint32_t size = GetLe32(h + 4), height = GetLe32(h + 12),
                             width = GetLe32(h + 16);
                    // 124 is the size field of a standard DDS header. A stored width of 512 gives
                    // side 256, while 16 stays 16, the same floor that ReadRawImage uses.
                    if (size == 124 && width >= 16 && width <= 4096 && width == height) {
                        side = width == 16 ? 16 : width / 2;
                        tryCache = true;
                    }
                }
                std::fclose(f);
            }
        }
        if (tryCache) {
            cacheTried = true;
            uint32_t format = PictureLoad.compressionSupported ? CompressedTextureFormat(kind)
                                                               : PlainTextureFormat(kind);
            GfxTexture* texture = nullptr;
            if (LoadCacheFile(cachePath, side, levels, format, &texture) == D3D_OK) {
                TakeTexture(record, texture);
                if (alphaTest)
                    record->alphaRef = 128;
                return 0;
            }
        }
    }

    // After a cache read that failed, level 0 alone is built and saved.
    int levels = cacheTried ? 1 : PictureLoad.mipLevels;
    // Zero for file pictures under compressedLoad: their cache file keeps the full side, and the
    // halving is done when it is read back. Halving here as well would shrink the picture twice.
    int halve =
        PictureLoad.halfTextureSize && !(PictureLoad.compressedLoad && !PictureLoad.memoryPicture);
    std::vector<uint8_t> image;
    int side = 0;
    if (ReadRawImage(&image, path, &side, &kind, &alphaTest, &levels, PictureLoad.maxTextureSize,
                     halve, record->averageColour) != 0)
        return -1;
    if (alphaTest)
        record->alphaRef = 128;
    // Checked after reading, so a bad file is reported as such even without a device, and the
    // average colour is already filled in.
    if (!Device)
        return Fail(-4, path, "no graphics device");

    bool wide = PictureLoad.trueColour != 0;
    uint32_t format = wide ? D3DFMT_X8R8G8B8 : PlainTextureFormat(kind);
    GfxTexture* texture = nullptr;
    int32_t hr = D3DXCreateTexture(Device, uint32_t(side), uint32_t(side), uint32_t(levels), 0,
                                   format, D3DPOOL_MANAGED, &texture);
    // A device that refuses the 32-bit alpha format gets a second try with four alpha bits.
    // Changing kind as well as format keeps WritePixels in step with the new 16-bit layout.
    if (hr != D3D_OK && kind == ALPHA_FULL && !wide) {
        kind = ALPHA_FOUR;
        format = D3DFMT_A4R4G4B4;
        hr = D3DXCreateTexture(Device, uint32_t(side), uint32_t(side), uint32_t(levels), 0, format,
                               D3DPOOL_MANAGED, &texture);
    }
    if (hr != D3D_OK)
        return Fail(-4, path, "could not create the texture");
    wide = wide || kind == ALPHA_FULL;

    uint32_t count = texture->GetLevelCount();
    int d = side;
    // The halving stands ahead of the skips, so the working image stays matched to the level
    // number even when a level cannot be written. A level whose size differs from d is skipped,
    // because rows of d pixels would not fit it.
    for (uint32_t level = 0; level < count; level++) {
        if (level > 0) {
            HalveImage(image.data(), d, kind);
            d = d > 1 ? d / 2 : 1;
        }
        GfxSurfaceDesc desc{};
        if (texture->GetLevelDesc(level, &desc) != D3D_OK || int(desc.Width) != d ||
            int(desc.Height) != d)
            continue;
        GfxLockedRect locked{};
        if (texture->LockRect(level, &locked, nullptr, 0) != D3D_OK)
            continue;
        // Rows are placed by Pitch, not by d times the pixel size, since a locked surface may pad
        // its rows.
        for (int y = 0; y < d; y++)
            WritePixels(static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch),
                        image.data() + size_t(y) * size_t(d) * 4, d, kind, wide);
        texture->UnlockRect(level);
    }
    TakeTexture(record, texture);

    if (PictureLoad.memoryPicture || !viaCache)
        return 0;
    image.clear();
    image.shrink_to_fit();

    // A data folder fresh from the build has no cache folder yet: the first cached picture
    // makes it.
    std::string folder = ResolvePath("data\\dds");
    if (!IsFolder(folder.c_str()))
        MakeFolder(folder.c_str());
    std::string real = ResolvePath(cachePath);
    std::string why;
    // A failed save is logged but still returns 0: the uncompressed texture is already in the
    // record and stays usable.
    if (D3DXSaveTextureToFileA(real.c_str(), D3DXIFF_DDS, texture, &why) != D3D_OK) {
        LogPrintf("Picture cache %s : %s", cachePath, why.c_str());
        return 0;
    }
    GfxTexture* compressed = nullptr;
    // Reads the file just written back in block-compressed form, and on success that texture
    // replaces the uncompressed one and is saved over the same file. kind may have become
    // ALPHA_FOUR above, which maps to DXT3 just as ALPHA_FULL does.
    if (LoadCacheFile(cachePath, 0, count, CompressedTextureFormat(kind), &compressed) != D3D_OK)
        return 0;
    uint8_t alphaRef = record->alphaRef;
    TakeTexture(record, compressed);
    record->alphaRef = alphaRef;
    D3DXSaveTextureToFileA(real.c_str(), D3DXIFF_DDS, compressed, &why);
    return 0;
}

int RawAlphaKind(const char* path, int* kind, int* alphaTest, int* oneLevel)
{
    static const struct {
        const char* suffix;
        int kind, alphaTest, oneLevel;
    } table[] = {
        {"ATEST.raw", ALPHA_ONOFF, 1, 0}, {"ALP15.raw", ALPHA_ONOFF, 0, 0},
        {"ALP24.raw", ALPHA_FULL, 0, 1},  {"ALPHA.raw", ALPHA_FOUR, 0, 0},
        {"AONLY.raw", ALPHA_ONLY, 0, 0},
    };
    size_t length = path ? std::strlen(path) : 0;
    *kind = ALPHA_NONE;
    *alphaTest = 0;
    *oneLevel = 0;
    // Suffixes match in any letter case. Each is nine characters long, and ReadRawImage relies on
    // that when it cuts the suffix off; an entry of another length would break the colour file's
    // name.
    for (const auto& e : table)
        if (EndsWithNoCase(path, length, e.suffix)) {
            *kind = e.kind;
            *alphaTest = e.alphaTest;
            *oneLevel = e.oneLevel;
            break;
        }
    return int(length);
}

// The side is settled from file sizes before pixel memory is taken. The average colour is summed
// at full size, before any halving, and is zero for a memory picture. Returns with image cut to
// exactly side x side x 4 bytes.
int ReadRawImage(std::vector<uint8_t>* image, const char* path, int* side, int* kind,
                 int* alphaTest, int* mipLevels, int maxTextureSize, int halve,
                 uint8_t averageColour[4])
{
    int oneLevel = 0;
    int length = RawAlphaKind(path, kind, alphaTest, &oneLevel);
    if (oneLevel)
        *mipLevels = 1;
    int d = 0;
    uint64_t sum[3] = {0, 0, 0};
    if (PictureLoad.memoryPicture) {
        d = PictureLoad.memoryPictureSide;
        // d & (d - 1) is zero just for powers of two: 64 & 63 is 0, but 96 & 95 is 64.
        if (d < 1 || d > RAW_MAX_SIDE || (d & (d - 1)) != 0) {
            TextureLoadError = PICERR_INVALID;
            return Fail(-1, path, "memory picture side is not a power of two up to 4096");
        }
        image->assign(PictureLoad.memoryPicture, PictureLoad.memoryPicture + size_t(d) * d * 4);
        std::memset(averageColour, 0, 4);
    } else {
        std::string companion, colour;
        std::string colourPath = path;
        bool haveColour = true;
        uint64_t colourSize = 0, alphaSize = 0;
        if (*kind != ALPHA_NONE) {
            // For "treeATEST.raw" the colour file is "tree.raw". If it does not exist the alpha
            // file alone sets the side and the colour is white; the alpha file itself must exist.
            colourPath = std::string(path, size_t(length) - 9) + ".raw";
            if (!FileSize(path, &alphaSize))
                return Fail(-1, path, "cannot open the alpha file");
            haveColour = FileSize(colourPath.c_str(), &colourSize);
            d = haveColour ? RawSide(colourSize, 3) : RawSide(alphaSize, 1);
            // A side of 0 passes this test and is reported by the common size check below.
            if (d && alphaSize != uint64_t(d) * uint64_t(d)) {
                TextureLoadError = PICERR_INVALID;
                return Fail(-1, path, "alpha file does not match the picture's size");
            }
        } else {
            if (!FileSize(path, &colourSize))
                return Fail(-1, path, "cannot open");
            d = RawSide(colourSize, 3);
        }
        if (d == 0) {
            TextureLoadError = PICERR_INVALID;
            return Fail(-1, path, "size is not a square power of two (d x d x 3 bytes)");
        }
        if (PictureLoad.maxPictureSize > 0 && d > PictureLoad.maxPictureSize) {
            TextureLoadError = PICERR_TOO_BIG;
            return Fail(-1, path, "picture too big");
        }
        const uint64_t pixels = uint64_t(d) * uint64_t(d);
        if (haveColour && !ReadExact(colourPath.c_str(), pixels * 3, &colour))
            return Fail(-1, colourPath.c_str(), "cannot read");
        if (*kind != ALPHA_NONE && !ReadExact(path, pixels, &companion))
            return Fail(-1, path, "cannot read");
        image->resize(size_t(pixels) * 4);
        uint8_t* px = image->data();
        for (uint64_t i = 0; i < pixels; i++, px += 4) {
            for (int c = 0; c < 3; c++) {
                px[c] = haveColour ? uint8_t(colour[size_t(i * 3) + size_t(c)]) : 255;
                sum[c] += px[c];
            }
            px[3] = companion.empty() ? 0 : uint8_t(companion[size_t(i)]);
        }
        for (int c = 0; c < 3; c++)
            averageColour[c] = uint8_t(sum[c] / pixels);
        averageColour[3] = 0;
    }
    // The optional halving comes first, then the limit: a side of 1024 becomes 512, and with
    // maxTextureSize 256 one more pass gives 256.
    if (halve && d > 16) {
        HalveImage(image->data(), d, *kind);
        d /= 2;
    }
    while (d > 1 && d > maxTextureSize) {
        HalveImage(image->data(), d, *kind);
        d /= 2;
    }
    image->resize(size_t(d) * size_t(d) * 4);
    *side = d;
    return 0;
}

// Averages 2 x 2 blocks in place. The output position never passes the block being read, so unread
// pixels survive; out holds the result because the first target pixel is also a source. The caller
// must halve its own d afterwards.
void HalveImage(uint8_t* image, int d, int kind)
{
    if (d < 2)
        return;
    const int h = d / 2;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < h; x++) {
            const uint8_t* p[4] = {image + (size_t(2 * y) * d + 2 * x) * 4,
                                   image + (size_t(2 * y) * d + 2 * x + 1) * 4,
                                   image + (size_t(2 * y + 1) * d + 2 * x) * 4,
                                   image + (size_t(2 * y + 1) * d + 2 * x + 1) * 4};
            uint8_t out[4];
            unsigned m = unsigned(p[0][3]) + p[1][3] + p[2][3] + p[3][3];
            // Colour is not averaged here but taken from the block's top left pixel; WritePixels
            // ignores it for this kind.
            if (kind == ALPHA_ONLY) {
                out[0] = p[0][0];
                out[1] = p[0][1];
                out[2] = p[0][2];
                out[3] = uint8_t(m / 4);
            } else if (kind != ALPHA_NONE && m != 0) {
                // Colour is weighted by alpha, so transparent pixels do not bleed into edges. One
                // pixel of red 200 and alpha 255 beside three clear ones gives red 200 and alpha
                // 63, where a plain mean would darken the red to 50 or so. A fully clear block has
                // m = 0 and takes the plain mean below, which avoids a division by zero.
                for (int c = 0; c < 3; c++)
                    out[c] = uint8_t((unsigned(p[0][c]) * p[0][3] + unsigned(p[1][c]) * p[1][3] +
                                      unsigned(p[2][c]) * p[2][3] + unsigned(p[3][c]) * p[3][3]) /
                                     m);
                out[3] = uint8_t(m / 4);
            } else {
                for (int c = 0; c < 3; c++)
                    out[c] = uint8_t((unsigned(p[0][c]) + p[1][c] + p[2][c] + p[3][c]) / 4);
                out[3] = 0;
            }
            std::memcpy(image + (size_t(y) * h + x) * 4, out, 4);
        }
}

// A cell is side pixels square at level 0 and shrinks with the level. With side 32, cell (2, 1)
// starts at pixel (64, 32) on level 0 and at (32, 16) on level 1.
void WriteTextureLevels(TextureRecord* record, const uint8_t* image, int side, int cellX, int cellY,
                        int levels)
{
    if (!record || !record->texture || side < 1 || cellX < 0 || cellY < 0)
        return;
    // HalveImage overwrites its input, so the levels are made in a copy and the caller's image
    // stays unchanged.
    std::vector<uint8_t> work(image, image + size_t(side) * size_t(side) * 4);
    int d = side;
    for (int level = 0; level < levels; level++) {
        if (level > 0) {
            HalveImage(work.data(), d, ALPHA_ONLY);
            d = d > 1 ? d / 2 : 1;
        }
        // Levels beyond the texture's chain fail GetLevelDesc and are passed over. The pixel
        // writer emits two bytes per pixel, so block-compressed and other pixel sizes are left
        // alone.
        GfxSurfaceDesc desc{};
        if (record->texture->GetLevelDesc(uint32_t(level), &desc) != D3D_OK ||
            IsBlockFormat(desc.Format) || FormatBytesPerPixel(desc.Format) != 2)
            continue;
        // The cell must lie inside the level.
        if (uint64_t(cellX + 1) * uint64_t(d) > desc.Width ||
            uint64_t(cellY + 1) * uint64_t(d) > desc.Height)
            continue;
        GfxLockedRect locked{};
        if (record->texture->LockRect(uint32_t(level), &locked, nullptr, 0) != D3D_OK)
            continue;
        for (int y = 0; y < d; y++) {
            uint8_t* row = static_cast<uint8_t*>(locked.pBits) +
                           size_t(cellY * d + y) * size_t(locked.Pitch) + size_t(cellX * d) * 2;
            WritePixels(row, work.data() + size_t(y) * size_t(d) * 4, d, ALPHA_ONLY, false);
        }
        record->texture->UnlockRect(uint32_t(level));
    }
}
