// Fuzz target: JPEG decoding of untrusted data (downloaded skins), in colour and grey.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/image/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RgbaImage image;
    std::string message;
    bool grey = size > 0 && (data[size - 1] & 1);
    if (DecodeJpeg(data, size, grey, &image, &message)) {
        // The decoded picture must fill exactly its announced size.
        if (image.rgba.size() != size_t(image.width) * size_t(image.height) * 4)
            __builtin_trap();
    }
    return 0;
}
