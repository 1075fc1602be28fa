// Texture upload of a 1024 x 1024 DXT1 picture on the GL back end (under
// SDL_VIDEODRIVER=offscreen this is Mesa's software renderer): the level-0 upload alone
// (lock, copy 512 KB of blocks, unlock), and the whole load of a .dds picture with its mip
// chain through the texture cache (file read, header check, decode of the container, upload).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/gfx/device.h"
#include "platform/gfx/format.h"
#include "platform/gfx/gl_device.h"
#include "platform/image/dds.h"
#include "platform/image/dxt.h"
#include "render/device.h"
#include "render/pictures.h"
#include "render/textures.h"

namespace {

constexpr int SIDE = 1024;

// A picture with some structure so the blocks are not all alike.
std::vector<uint8_t> Pattern(int side)
{
    // For side 1024 this is 4 MB. The cast comes first so that the product is worked out in size_t
    // and not in int.
    std::vector<uint8_t> rgba(size_t(side) * side * 4);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            // Four bytes a pixel, rows stored one after another without padding. The casts keep
            // the low eight bits, so the colours wrap and the picture repeats every 256 pixels.
            uint8_t* p = &rgba[(size_t(y) * side + x) * 4];
            p[0] = uint8_t(x ^ y);
            p[1] = uint8_t(x * 3);
            p[2] = uint8_t(y * 5);
            p[3] = 255;
        }
    return rgba;
}

// Returns null after marking the benchmark as skipped with the device's message, so a caller has
// to return at once on null.
std::unique_ptr<GlOffscreenDevice> OpenGl(benchmark::State& state)
{
    // The last argument 0 leaves a driver already chosen in the environment in force.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string message;
    auto gl = CreateGlDevice(64, 64, &message);
    if (!gl)
        state.SkipWithError(message.c_str());
    return gl;
}

void BM_UploadDxt1Level0(benchmark::State& state)
{
    auto gl = OpenGl(state);
    if (!gl)
        return;
    GfxDevice* dev = gl->device.get();
    std::vector<uint8_t> rgba = Pattern(SIDE);
    // DXT1 packs 4 x 4 pixels into 8 bytes: 256 x 256 blocks x 8 = 524288 bytes.
    std::vector<uint8_t> blocks(DxtBytes(false, SIDE, SIDE));
    EncodeDxt(false, rgba.data(), SIDE, SIDE, blocks.data());
    GfxTexture* t = nullptr;
    if (dev->CreateTexture(SIDE, SIDE, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &t) != D3D_OK) {
        state.SkipWithError("no DXT1 texture");
        return;
    }
    for (auto _ : state) {
        GfxLockedRect l{};
        t->LockRect(0, &l, nullptr, 0);
        // One row here is a row of blocks, four pixel lines high: 256 blocks x 8 = 2048 bytes. It
        // is copied row by row because the texture's Pitch need not equal 2048.
        for (int row = 0; row < SIDE / 4; row++)
            std::memcpy(static_cast<uint8_t*>(l.pBits) + size_t(row) * size_t(l.Pitch),
                        blocks.data() + size_t(row) * (SIDE / 4) * 8, (SIDE / 4) * 8);
        t->UnlockRect(0);
    }
    // The texture goes before gl, which owns the device, is destroyed on return.
    t->Release();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blocks.size()));
}
BENCHMARK(BM_UploadDxt1Level0)->Unit(benchmark::kMillisecond);

void BM_LoadDdsPictureThroughCache(benchmark::State& state)
{
    auto gl = OpenGl(state);
    if (!gl)
        return;
    char folder[] = "/tmp/texbenchXXXXXX";
    char cwd[4096];
    if (!mkdtemp(folder) || !getcwd(cwd, sizeof cwd) || chdir(folder) != 0) {
        state.SkipWithError("no temporary folder");
        return;
    }
    mkdir("data", 0755);
    mkdir("data/pic", 0755);
    DdsImage image;
    image.format = D3DFMT_DXT1;
    image.width = image.height = SIDE;
    std::vector<uint8_t> rgba = Pattern(SIDE);
    // Builds eleven levels, sides 1024 down to 1.
    for (int side = SIDE; side >= 1; side /= 2) {
        std::vector<uint8_t> level(DxtBytes(false, side, side));
        EncodeDxt(false, rgba.data(), side, side, level.data());
        image.levels.push_back(std::move(level));
        std::vector<uint8_t> next;
        // The next level keeps the top left pixel of every 2 x 2 square, with no averaging. At
        // side 1 it comes out empty and the loop ends.
        for (int y = 0; y < side / 2; y++)
            for (int x = 0; x < side / 2; x++)
                for (int c = 0; c < 4; c++)
                    next.push_back(rgba[(size_t(2 * y) * side + 2 * x) * 4 + c]);
        rgba.swap(next);
    }
    std::vector<uint8_t> file;
    std::string message;
    WriteDds(image, &file, &message);
    FILE* f = std::fopen("data/pic/big.dds", "wb");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);

    Device = gl->device.get();
    InitTextures();
    for (auto _ : state) {
        TextureRecord* t = GetTexture("big.dds", 1);
        if (!t->texture)
            state.SkipWithError(TextureLoadMessage().c_str());
        // Freeing is left out of the time but has to happen, so that the next GetTexture loads the
        // file again.
        state.PauseTiming();
        FreeAllTextures(1);
        state.ResumeTiming();
    }
    // Textures are freed while Device is still set, and Device is cleared before gl goes away. The
    // folders are then removed from the inside out, since rmdir takes only empty ones, and the
    // working folder is left before it is deleted.
    FreeAllTextures(0);
    Device = nullptr;
    std::remove("data/pic/big.dds");
    rmdir("data/pic");
    rmdir("data");
    if (chdir(cwd) == 0)
        rmdir(folder);
}
BENCHMARK(BM_LoadDdsPictureThroughCache)->Unit(benchmark::kMillisecond);

}  // namespace
