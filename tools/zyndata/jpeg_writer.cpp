/*
 * Compresses RGB rows to a JPEG in memory with libjpeg; the file form passes the finished bytes to
 * WriteFileAtomic. A libjpeg error jumps back into the encoder, which releases the compressor and
 * returns the message, so the output vector is filled only after the compression has finished.
 */
#include "zyndata/jpeg_writer.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "platform/os/folders.h"

namespace {

// libjpeg reports errors through a callback that must not return: it jumps back here.
struct ErrorTrap {
    // Must stay the first member: libjpeg keeps only its address, and OnError casts that back to
    // the whole trap.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info)
{
    ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(info->err);
    info->err->format_message(info, trap->message);
    std::longjmp(trap->jump, 1);
}

} // namespace

bool EncodeJpeg(const uint8_t* rgb, int width, int height, int quality, std::vector<uint8_t>* out,
                std::string* error)
{
    if (!rgb || width <= 0 || height <= 0)
    {
        if (error)
            *error = "JPEG : no pixels";
        return false;
    }
    jpeg_compress_struct c;
    ErrorTrap trap;
    c.err = jpeg_std_error(&trap.base);
    trap.base.error_exit = OnError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Set before jpeg_create_compress, because that call can already raise an error and needs
    // somewhere to land.
    if (setjmp(trap.jump))
    {
        jpeg_destroy_compress(&c);
        std::free(buffer);
        if (error)
            *error = std::string("JPEG : ") + trap.message;
        return false;
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(c.next_scanline) * size_t(width) * 3);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    out->assign(buffer, buffer + size);
    // jpeg_mem_dest allocates the buffer with malloc and leaves freeing it to the caller.
    std::free(buffer);
    return true;
}

bool WriteJpegFile(const char* path, const uint8_t* rgb, int width, int height, int quality,
                   std::string* error)
{
    std::vector<uint8_t> data;
    if (!EncodeJpeg(rgb, width, height, quality, &data, error))
        return false;
    return WriteFileAtomic(path, data.data(), data.size(), error);
}
