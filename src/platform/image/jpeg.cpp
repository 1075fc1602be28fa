#include "platform/image/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// Progressive files are refused past this many scans: each scan costs a pass over the whole
// coefficient buffer, so a hostile file of tiny scans would otherwise decode for minutes.
constexpr int MAX_SCANS = 256;
// Decoded pictures above this many pixels are refused (64 M pixels, 256 MB as RGBA).
constexpr uint64_t MAX_PIXELS = uint64_t(1) << 26;

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->text);
    std::longjmp(err->jump, 1);
}

// Warnings that say the data is damaged or ends early: the library goes on and fills the
// rest of the picture with grey, which would pass for a good picture.
bool IsCorruptDataWarning(int code)
{
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION: return true;
    default: return false;
    }
}

void OnMessage(j_common_ptr cinfo, int level)
{
    if (level != -1 || !IsCorruptDataWarning(cinfo->err->msg_code))
        return;  // trace messages and harmless warnings
    OnError(cinfo);
}

// The library's error record with our handlers: errors and warnings of damaged data jump
// back to the caller's setjmp, other warnings are dropped.
jpeg_error_mgr* AttachErrors(ErrorManager& err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    err.pub.emit_message = OnMessage;
    return &err.pub;
}

void OnProgress(j_common_ptr cinfo)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->is_decompressor && d->progressive_mode && d->input_scan_number > MAX_SCANS) {
        auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
        std::snprintf(err->text, sizeof err->text, "too many progressive scans");
        std::longjmp(err->jump, 1);
    }
}

// Runs the decode. No object with a destructor lives in this frame, so the jump back from
// libjpeg's error handler skips nothing that needs cleaning up; the pixel buffer belongs to
// the caller and is only written through `pixels`.
bool DecodeInto(const uint8_t* data, size_t size, bool grey, std::vector<uint8_t>* pixels,
                int* width, int* height, char* message, size_t messageSize)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = AttachErrors(err);
    err.text[0] = 0;
    if (setjmp(err.jump)) {
        std::snprintf(message, messageSize, "JPEG: %s", err.text);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = OnProgress;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.image_width == 0 || cinfo.image_height == 0 || cinfo.image_width > JPEG_MAX_SIDE ||
        cinfo.image_height > JPEG_MAX_SIDE ||
        uint64_t(cinfo.image_width) * cinfo.image_height > MAX_PIXELS) {
        std::snprintf(message, messageSize, "JPEG: picture size %ux%u out of range",
                      cinfo.image_width, cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    int w = int(cinfo.output_width), h = int(cinfo.output_height);
    int comps = cinfo.output_components;
    if (w != int(cinfo.image_width) || h != int(cinfo.image_height) || comps != (grey ? 1 : 3)) {
        std::snprintf(message, messageSize, "JPEG: unexpected output layout");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    pixels->resize(size_t(w) * size_t(h) * 4);
    uint8_t* base = pixels->data();
    // Each row is decoded into the right end of its own RGBA row, then spread leftwards
    // into RGBA, so no second buffer is needed.
    while (cinfo.output_scanline < cinfo.output_height) {
        size_t y = cinfo.output_scanline;
        uint8_t* row = base + y * size_t(w) * 4;
        uint8_t* in = row + size_t(w) * 4 - size_t(w) * size_t(comps);
        JSAMPROW rows[1] = {in};
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1)
            break;
        for (int x = 0; x < w; x++) {
            const uint8_t* s = in + size_t(x) * size_t(comps);
            uint8_t r = s[0], g = comps == 3 ? s[1] : s[0], b = comps == 3 ? s[2] : s[0];
            uint8_t* d = row + size_t(x) * 4;
            d[0] = r;
            d[1] = g;
            d[2] = b;
            d[3] = 255;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    *width = w;
    *height = h;
    return true;
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, bool grey, RgbaImage* out, std::string* message)
{
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) {
        if (message)
            *message = "JPEG: not a JPEG file";
        return false;
    }
    char text[JMSG_LENGTH_MAX + 32] = {};
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;
    if (!DecodeInto(data, size, grey, &pixels, &w, &h, text, sizeof text)) {
        if (message)
            *message = text;
        return false;
    }
    out->width = w;
    out->height = h;
    out->rgba.swap(pixels);
    return true;
}

bool JpegSize(const uint8_t* data, size_t size, int* width, int* height)
{
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = AttachErrors(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    *width = int(cinfo.image_width);
    *height = int(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

namespace {

bool EncodeInto(const uint8_t* rgba, int width, int height, int quality, unsigned char** buffer,
                unsigned long* length)
{
    jpeg_compress_struct cinfo;
    ErrorManager err;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = AttachErrors(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, buffer, length);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_RGBX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row[1] = {const_cast<uint8_t*>(rgba) +
                           size_t(cinfo.next_scanline) * size_t(width) * 4};
        jpeg_write_scanlines(&cinfo, row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

bool EncodeJpeg(const uint8_t* rgba, int width, int height, int quality, std::vector<uint8_t>* out)
{
    if (!rgba || width <= 0 || height <= 0 || width > JPEG_MAX_SIDE || height > JPEG_MAX_SIDE)
        return false;
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    bool ok = EncodeInto(rgba, width, height,
                         quality < 1     ? 1
                         : quality > 100 ? 100
                                         : quality,
                         &buffer, &length);
    if (ok)
        out->assign(buffer, buffer + length);
    std::free(buffer);
    return ok;
}
