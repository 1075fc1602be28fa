// Fuzz target: DDS reading of untrusted data, then decoding every level the reader accepts
// and loading the file as a texture on the null device.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/d3dx.h"
#include "platform/gfx/format.h"
#include "platform/gfx/null_device.h"
#include "platform/image/dds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DdsImage image;
    std::string message;
    if (!ReadDds(data, size, &image, &message))
        return 0;
    // Keep each run short: the decode below is linear in the pixels accepted.
    if (uint64_t(image.width) * uint64_t(image.height) > (1u << 20))
        return 0;
    for (size_t l = 0; l < image.levels.size(); l++) {
        int w = MipSize(image.width, int(l)), h = MipSize(image.height, int(l));
        if (image.levels[l].size() != FormatLevelBytes(image.format, w, h))
            __builtin_trap();
        std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
        ConvertToRgba(image.format, image.levels[l].data(), FormatPitch(image.format, w), w, h,
                      rgba.data());
    }
    static std::unique_ptr<GfxSystem> system = CreateNullSystem(DefaultNullConfig());
    static std::unique_ptr<GfxDevice> device;
    if (!device) {
        GfxPresentParams p{};
        p.BackBufferWidth = p.BackBufferHeight = 8;
        p.Windowed = 1;
        system->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &p, &device);
    }
    GfxTexture* t = nullptr;
    if (D3DXCreateTextureFromFileInMemoryEx(device.get(), data, size, 0, 0, 0, 0, 0,
                                            D3DPOOL_MANAGED, 0, 0, 0, nullptr, &t) == D3D_OK)
        t->Release();
    return 0;
}
