// Fuzz target: picture files of every kind loaded through the texture cache on the null
// device. The first byte chooses the file's kind and the load settings; the rest is the file.
// Raw pictures with a companion take a split point from the second byte so that colour and
// alpha files of different sizes meet.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gfx/null_device.h"
#include "render/device.h"
#include "render/materials.h"
#include "render/pictures.h"
#include "render/textures.h"

namespace {

void WriteBytes(const char* path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// The loader names its files relative to the program folder, so each run works in a folder of
// its own and goes back afterwards: libFuzzer writes its corpus relative to where it started.
// In memory where the machine has it: every run writes and removes a few small files.
char folder[64] = "/dev/shm/picturefuzzXXXXXX";
char home[4096];

void Enter()
{
    if (chdir(folder) != 0)
        std::abort();
}

void Leave()
{
    if (chdir(home) != 0)
        std::abort();
}

void RemoveFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

bool Setup()
{
    if (!getcwd(home, sizeof home))
        std::abort();
    if (!mkdtemp(folder)) {
        std::snprintf(folder, sizeof folder, "/tmp/picturefuzzXXXXXX");
        if (!mkdtemp(folder))
            std::abort();
    }
    std::atexit(RemoveFolder);
    Enter();
    for (const char* d : {"data", "data/pic", "data/dds", "data/skins", "data/skins_x"})
        mkdir(d, 0755);
    if (InitGraphicsOn(CreateNullSystem(DefaultNullConfig()), 0, 0) != 0)
        std::abort();
    DeviceWanted = DeviceRequest{64, 64, 1, 0};
    if (CreateGraphicsDevice(nullptr, 0, 0) != 0)
        std::abort();
    InitTextures();
    CreateDefaultMaterial();
    Leave();
    return true;
}

void RunOne(const uint8_t* data, size_t size)
{
    const uint8_t mode = data[0];
    const uint8_t split = data[1];
    data += 2;
    size -= 2;
    for (const char* f :
         {"data/pic/p.raw", "data/pic/pALPHA.raw", "data/pic/pALP24.raw", "data/pic/p.jpg",
          "data/pic/p.dds", "data/dds/p.dds", "data/dds/pALPHA.raw.dds"})
        std::remove(f);

    PictureLoad = PictureLoadSettings{};
    PictureLoad.compressedLoad = (mode >> 4) & 1;
    PictureLoad.halfTextureSize = (mode >> 5) & 1;
    PictureLoad.maxTextureSize = (mode & 0x40) ? 64 : 4096;
    TextureSourceMode = TEXSRC_PICTURES;
    const char* name = "p";
    switch (mode & 7) {
    case 0: WriteBytes("data/pic/p.raw", data, size); break;
    case 1: {
        size_t cut = size * split / 255;
        WriteBytes("data/pic/p.raw", data, cut);
        WriteBytes("data/pic/pALPHA.raw", data + cut, size - cut);
        name = (split & 1) ? "pALPHA.raw" : "pALP24.raw";
        if (!(split & 1))
            std::rename("data/pic/pALPHA.raw", "data/pic/pALP24.raw");
        break;
    }
    case 2: WriteBytes("data/pic/p.jpg", data, size), name = "p.jpg"; break;
    case 3: WriteBytes("data/pic/p.jpg", data, size), name = "p.jbw"; break;
    case 4: WriteBytes("data/pic/p.dds", data, size), name = "p.dds"; break;
    case 5:
        // A cache file beside a small valid raw picture.
        WriteBytes("data/dds/p.dds", data, size);
        {
            uint8_t raw[16 * 16 * 3] = {};
            WriteBytes("data/pic/p.raw", raw, sizeof raw);
        }
        PictureLoad.compressedLoad = 1;
        break;
    case 6:
        PictureLoad.memoryFile = data;
        PictureLoad.memoryFileSize = size;
        TextureSourceMode = TEXSRC_SKINS_STANDARD;
        break;
    default:
        PictureLoad.memoryPicture = data;
        PictureLoad.memoryPictureSide = split;
        if (size < size_t(split) * split * 4)
            return;
        name = "p.raw";
        break;
    }
    TextureRecord* t = GetTexture(name, mode & 3);
    if (!t)
        __builtin_trap();
    GetMaterial(name, 0, 0, 1, 0, 0, nullptr);
    PictureLoad = PictureLoadSettings{};
    ClearMaterials(1);
    FreeAllTextures(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = Setup();
    (void)ready;
    if (size < 2)
        return 0;
    Enter();
    RunOne(data, size);
    Leave();
    return 0;
}
