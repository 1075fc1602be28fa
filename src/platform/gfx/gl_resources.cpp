// Textures, surfaces and buffers of the GL back end.
#include <cstring>

#include "platform/gfx/gl_device.h"
#include "platform/gfx/gl_internal.h"
#include "platform/image/dxt.h"

namespace {

// Texture unit used for uploads, so that uploads never disturb the units the stages use.
constexpr GLenum UPLOAD_UNIT = GL_TEXTURE0 + 7;

}  // namespace

// Picks the GL layout whose memory order matches the Direct3D one, so that uncompressed pixels go
// up without conversion: A8R8G8B8 lies in memory as blue, green, red, alpha, which is GL_BGRA read
// as bytes. On an unknown format the result is false and *out is left untouched.
bool GlFormatOf(uint32_t f, bool s3tc, GlFormat* out)
{
    GlFormat g{};
    switch (f) {
    case D3DFMT_A8R8G8B8: g = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false, false, false}; break;
    case D3DFMT_X8R8G8B8: g = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false, false, true}; break;
    // Red sits in the top five bits in both APIs, so 0xF800 is pure red and no reversed type is
    // needed.
    case D3DFMT_R5G6B5: g = {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false, false, true}; break;
    case D3DFMT_X1R5G5B5:
        // The _REV type puts the first component, blue, in the lowest bits and alpha in bit 15.
        // 0x7C00 is therefore red with the top bit clear: alpha 0 as A1R5G5B5, but alpha 1 here,
        // where the bit carries no meaning.
        g = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, false, true};
        break;
    case D3DFMT_A1R5G5B5:
        g = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false, false, false};
        break;
    case D3DFMT_A4R4G4B4:
        // Four bits each with blue lowest and alpha highest: 0xF00F is opaque blue.
        g = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, false, false};
        break;
    case D3DFMT_L8: g = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, false, true, true}; break;
    case D3DFMT_DXT1:
    case D3DFMT_DXT3:
        if (s3tc) {
            // The RGBA form of DXT1 keeps its transparent texels; the RGB form would show them as
            // opaque black.
            GLint internal = f == D3DFMT_DXT1 ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                                              : GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
            g = {internal, GL_RGBA, GL_UNSIGNED_BYTE, true, false, false};
        } else {
            // Decoded on upload.
            g = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false, false, false};
        }
        break;
    default: return false;
    }
    *out = g;
    return true;
}

// ---------------------------------------------------------------------------------------
// Textures

GlTexture::GlTexture(std::shared_ptr<GlShared> shared, uint32_t width, uint32_t height,
                     uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool)
    : shared_(std::move(shared)), width_(width), height_(height), usage_(usage), format_(format),
      pool_(pool)
{
    // The resolved count replaces the requested one from here on, and it sizes the level array,
    // the GL mip range and the allocation loop alike.
    levels = TextureLevels(width, height, levels, usage);
    levels_.resize(levels);
    GlFormat gf;
    bool rt = IsRenderTarget();
    if (rt) {
        // Render targets are RGBA8 in GL whatever format was asked for; LockRect converts to the
        // nominal format on read-back. Those other than A8R8G8B8 sample with alpha 1.
        gf = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false, false, format != D3DFMT_A8R8G8B8};
    } else if (!GlFormatOf(format, shared_->s3tc, &gf)) {
        // Leaves texture_ at 0, which Created() reports. The default pool count has not been
        // raised yet, and countsDefault_ stays false, so the destructor does not lower it.
        return;
    }
    zglGenTextures(1, &texture_);
    // The upload unit stays active and keeps this texture bound afterwards, so code that binds
    // textures for drawing has to select its own unit first.
    zglActiveTexture(UPLOAD_UNIT);
    zglBindTexture(GL_TEXTURE_2D, texture_);
    zglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // A texture with fewer levels than a full chain must not be incomplete, or GL samples
    // black from it under a mip filter.
    zglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    // Core GL has no luminance format, so the grey value is stored in red alone and copied to
    // green and blue when sampled.
    if (gf.swizzleGrey) {
        zglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_RED);
        zglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
    }
    if (gf.alphaOne)
        zglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    for (uint32_t l = 0; l < levels; l++) {
        GLsizei w = GLsizei(LevelWidth(l)), h = GLsizei(LevelHeight(l));
        // The system copy starts as zeros and is what locks hand out. Render targets get none, as
        // their contents live in GL.
        if (!rt)
            levels_[l].data.assign(FormatLevelBytes(format, w, h), 0);
        // Compressed storage is filled from the zeroed copy at once, and the byte count has to fit
        // the block layout of w x h. The other branch only reserves storage, which UploadLevel
        // fills later; it also serves block formats that are decoded on upload.
        if (gf.compressed)
            zglCompressedTexImage2D(GL_TEXTURE_2D, GLint(l), GLenum(gf.internal), w, h, 0,
                                    GLsizei(levels_[l].data.size()), levels_[l].data.data());
        else
            zglTexImage2D(GL_TEXTURE_2D, GLint(l), gf.internal, w, h, 0, gf.format, gf.type,
                          nullptr);
    }
    if (pool == D3DPOOL_DEFAULT) {
        countsDefault_ = true;
        shared_->defaultPoolObjects++;
    }
}

GlTexture::~GlTexture()
{
    // With the device gone, the name went with its context and must not be deleted. The count
    // below is still reachable, because the shared block lives as long as any resource holds it.
    if (shared_->device && texture_)
        zglDeleteTextures(1, &texture_);
    if (countsDefault_)
        shared_->defaultPoolObjects--;
}

int32_t GlTexture::GetLevelDesc(uint32_t level, GfxSurfaceDesc* desc)
{
    if (level >= levels_.size() || !desc)
        return D3DERR_INVALIDCALL;
    *desc = LevelDesc(format_, usage_, pool_, LevelWidth(level), LevelHeight(level));
    return D3D_OK;
}

// Each call makes a new surface, so two calls for one level give different pointers. They still
// agree on whether the level is locked, because a texture-backed surface passes its locks on to
// the texture. The surface also holds a reference that keeps the texture alive.
int32_t GlTexture::GetSurfaceLevel(uint32_t level, GfxSurface** surface)
{
    if (level >= levels_.size() || !surface)
        return D3DERR_INVALIDCALL;
    *surface = new GlSurface(shared_, this, level);
    return D3D_OK;
}

// Hands out a pointer into the level's system copy. The pitch is that of the whole level even for
// a small rectangle, and a level can be locked only once at a time, though different levels may be
// locked together.
int32_t GlTexture::LockRect(uint32_t level, GfxLockedRect* locked, const GfxRect* rect,
                            uint32_t flags)
{
    if (level >= levels_.size() || !locked || levels_[level].locked)
        return D3DERR_INVALIDCALL;
    uint32_t w = LevelWidth(level), h = LevelHeight(level);
    GfxRect r;
    if (!LockArea(rect, w, h, format_, &r))
        return D3DERR_INVALIDCALL;
    Level& lv = levels_[level];
    if (IsRenderTarget()) {
        // Read back; writes into a render target through a lock are not kept.
        std::vector<uint8_t> rgba(size_t(w) * h * 4);
        // A temporary surface on the stack gives access to ReadRgba. It takes a reference on this
        // texture and drops it at the end of the block, so the count ends where it began. The
        // whole level is read even for a small rectangle, so that the offset and pitch below work
        // as for other textures.
        GlSurface s(shared_, this, level);
        GfxRect all{0, 0, int32_t(w), int32_t(h)};
        if (!s.ReadRgba(all, rgba.data()))
            return D3DERR_INVALIDCALL;
        lv.data.assign(FormatLevelBytes(format_, int(w), int(h)), 0);
        ConvertFromRgba(format_, rgba.data(), int(w), int(h), lv.data.data(),
                        FormatPitch(format_, int(w)));
        flags |= D3DLOCK_READONLY;
    }
    size_t pitch = FormatPitch(format_, int(w));
    locked->Pitch = int32_t(pitch);
    locked->pBits = lv.data.data() + LevelOffset(format_, pitch, r.left, r.top);
    lv.locked = true;
    lv.readOnly = (flags & D3DLOCK_READONLY) != 0;
    return D3D_OK;
}

int32_t GlTexture::UnlockRect(uint32_t level)
{
    if (level >= levels_.size() || !levels_[level].locked)
        return D3DERR_INVALIDCALL;
    Level& lv = levels_[level];
    lv.locked = false;
    // The copy of a render target exists only between lock and unlock; the next lock reads it back
    // afresh.
    if (IsRenderTarget()) {
        lv.data.clear();
        lv.data.shrink_to_fit();
        return D3D_OK;
    }
    // A read-only lock skips the upload. Anything written through it stays in the system copy and
    // reaches GL with the next upload of this level.
    if (!lv.readOnly)
        UploadLevel(level);
    return D3D_OK;
}

// Sends the whole level from its system copy, however small the locked rectangle was. It does
// nothing once the device is gone, for a texture that was never created, or for a render target,
// which has no copy to send.
void GlTexture::UploadLevel(uint32_t level)
{
    if (!shared_->device || !texture_ || IsRenderTarget())
        return;
    GlFormat gf;
    if (!GlFormatOf(format_, shared_->s3tc, &gf))
        return;
    GLsizei w = GLsizei(LevelWidth(level)), h = GLsizei(LevelHeight(level));
    zglActiveTexture(UPLOAD_UNIT);
    zglBindTexture(GL_TEXTURE_2D, texture_);
    const std::vector<uint8_t>& data = levels_[level].data;
    if (gf.compressed) {
        zglCompressedTexImage2D(GL_TEXTURE_2D, GLint(level), GLenum(gf.internal), w, h, 0,
                                GLsizei(data.size()), data.data());
    } else if (IsBlockFormat(format_)) {
        // Without compressed texture support the blocks are expanded to four bytes a pixel: a 64 x
        // 64 DXT1 level of 2048 bytes becomes 16384. The system copy stays in blocks, so locks
        // still see the original format.
        std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
        DecodeDxt(format_ == D3DFMT_DXT3, data.data(), w, h, rgba.data());
        zglTexSubImage2D(GL_TEXTURE_2D, GLint(level), 0, 0, w, h, gf.format, gf.type, rgba.data());
    } else {
        // No row length is set here, so GL steps between rows by its unpack alignment, and the
        // rows of the system copy must be spaced to match.
        zglTexSubImage2D(GL_TEXTURE_2D, GLint(level), 0, 0, w, h, gf.format, gf.type, data.data());
    }
    shared_->stats.textureUploads++;
}

// ---------------------------------------------------------------------------------------
// Surfaces

GlSurface::GlSurface(std::shared_ptr<GlShared> shared, GlTexture* owner, uint32_t level)
    : shared_(std::move(shared)), owner_(owner), level_(level)
{
    // Released in the destructor, so the texture outlives its level surfaces. These do not raise
    // the default pool count themselves, since the texture is counted already.
    owner_->AddRef();
    width_ = owner_->LevelWidth(level);
    height_ = owner_->LevelHeight(level);
    format_ = owner_->Format();
    usage_ = owner_->Usage();
}

GlSurface::GlSurface(std::shared_ptr<GlShared> shared, uint32_t width, uint32_t height,
                     uint32_t format, uint32_t usage, bool depth)
    : shared_(std::move(shared)), width_(width), height_(height), format_(format), usage_(usage),
      depth_(depth)
{
    zglGenRenderbuffers(1, &renderbuffer_);
    Allocate();
    // The back buffer and the automatic depth buffer (usage 0) belong to the device.
    if (usage != 0) {
        countsDefault_ = true;
        shared_->defaultPoolObjects++;
    }
}

// Gives the render buffer fresh storage at the current size, both at creation and on Resize, so
// earlier contents are lost. Colour is RGBA8 whatever format_ says; reads convert.
void GlSurface::Allocate()
{
    GLenum internal = GL_RGBA8;
    if (depth_) {
        switch (format_) {
        case D3DFMT_D16: internal = GL_DEPTH_COMPONENT16; break;
        case D3DFMT_D32: internal = GL_DEPTH_COMPONENT32; break;
        // Other depth formats, D24X8 among them, get 24 bits of depth and no stencil.
        default: internal = GL_DEPTH_COMPONENT24; break;
        }
    }
    zglBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    zglRenderbufferStorage(GL_RENDERBUFFER, internal, GLsizei(width_), GLsizei(height_));
    // GL leaves new storage undefined; start from black and the far depth, so that nothing
    // drawn depends on what the memory held before.
    GlClearNewSurface(shared_->device, this);
}

GlSurface::~GlSurface()
{
    if (owner_)
        owner_->Release();
    if (renderbuffer_ && shared_->device)
        zglDeleteRenderbuffers(1, &renderbuffer_);
    if (countsDefault_)
        shared_->defaultPoolObjects--;
}

bool GlSurface::IsRenderTarget() const
{
    if (owner_)
        return owner_->IsRenderTarget();
    // A stand-alone surface is either a depth buffer or a colour target; there is no third kind.
    return !depth_;
}

bool GlSurface::Resize(uint32_t width, uint32_t height)
{
    // A texture level takes its size from its texture and cannot be resized alone. For the rest
    // the render buffer keeps its GL name, so framebuffers it is attached to still refer to it.
    if (owner_ || !renderbuffer_)
        return false;
    width_ = width;
    height_ = height;
    Allocate();
    return true;
}

void GlSurface::Attach(GLenum framebuffer, GLenum attachment)
{
    if (owner_)
        zglFramebufferTexture2D(framebuffer, attachment, GL_TEXTURE_2D, owner_->Name(),
                                GLint(level_));
    else
        zglFramebufferRenderbuffer(framebuffer, attachment, GL_RENDERBUFFER, renderbuffer_);
}

int32_t GlSurface::GetDesc(GfxSurfaceDesc* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = LevelDesc(format_, usage_, owner_ ? owner_->Pool() : uint32_t(D3DPOOL_DEFAULT), width_,
                      height_);
    return D3D_OK;
}

// Writes tightly packed rows of w * 4 bytes, so rgba must hold w * h * 4. The rectangle must lie
// inside the surface; only an empty or inverted one is refused here. Plain textures are read from
// their system copy, render targets from GL.
bool GlSurface::ReadRgba(const GfxRect& r, uint8_t* rgba)
{
    if (depth_ || !shared_->device)
        return false;
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return false;
    // The whole level is converted before the rectangle is cut out, which lets it start in the
    // middle of a compressed block. In a level 64 wide, a rectangle at left 2, top 3 starts (3 *
    // 64 + 2) * 4 = 776 bytes in.
    if (owner_ && !owner_->IsRenderTarget()) {
        std::vector<uint8_t> all(size_t(width_) * height_ * 4);
        std::vector<uint8_t>& data = owner_->LevelData(level_);
        if (!ConvertToRgba(format_, data.data(), FormatPitch(format_, int(width_)), int(width_),
                           int(height_), all.data()))
            return false;
        for (int y = 0; y < h; y++)
            std::memcpy(rgba + size_t(y) * size_t(w) * 4,
                        all.data() + (size_t(r.top + y) * width_ + size_t(r.left)) * 4,
                        size_t(w) * 4);
        return true;
    }
    return GlReadSurface(shared_->device, this, r, rgba);
}

int32_t GlSurface::LockRect(GfxLockedRect* locked, const GfxRect* rect, uint32_t flags)
{
    if (!locked)
        return D3DERR_INVALIDCALL;
    if (owner_)
        return owner_->LockRect(level_, locked, rect, flags);
    GfxRect r;
    if (depth_ || locked_ || !LockArea(rect, width_, height_, format_, &r))
        return D3DERR_INVALIDCALL;
    // Only the rectangle is read back, so unlike a texture lock the pitch follows its width: 100
    // pixels of a 32-bit format give rows 400 bytes apart, whatever the surface width.
    int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    if (!ReadRgba(r, rgba.data()))
        return D3DERR_INVALIDCALL;
    size_t pitch = FormatPitch(format_, w);
    lockCopy_.assign(pitch * size_t(h), 0);
    ConvertFromRgba(format_, rgba.data(), w, h, lockCopy_.data(), pitch);
    locked->Pitch = int32_t(pitch);
    locked->pBits = lockCopy_.data();
    locked_ = true;
    return D3D_OK;
}

int32_t GlSurface::UnlockRect()
{
    if (owner_)
        return owner_->UnlockRect(level_);
    if (!locked_)
        return D3DERR_INVALIDCALL;
    // The copy is dropped without being sent, so writes made through the lock do not reach the
    // render buffer.
    locked_ = false;
    lockCopy_.clear();
    lockCopy_.shrink_to_fit();
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------
// Buffers

GlBuffer::GlBuffer(std::shared_ptr<GlShared> shared, uint32_t length, uint32_t usage, uint32_t pool)
    : BufferStore(length, usage, pool), shared_(std::move(shared))
{
    zglGenBuffers(1, &buffer_);
    // Uploads go through the copy target, so that they never change the vertex array's
    // element buffer.
    zglBindBuffer(GL_COPY_WRITE_BUFFER, buffer_);
    // Reserves the full length with undefined contents; data arrives with the first unlock that is
    // not read-only.
    zglBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(length), nullptr,
                  (usage & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    if (pool == D3DPOOL_DEFAULT) {
        countsDefault_ = true;
        shared_->defaultPoolObjects++;
    }
}

GlBuffer::~GlBuffer()
{
    if (buffer_ && shared_->device)
        zglDeleteBuffers(1, &buffer_);
    if (countsDefault_)
        shared_->defaultPoolObjects--;
}

int32_t GlBuffer::Unlock()
{
    if (!EndLock())
        return D3DERR_INVALIDCALL;
    // The unlock still succeeds in both cases; there is just nothing to send, or no context to
    // send it to.
    if ((lockFlags_ & D3DLOCK_READONLY) || !shared_->device)
        return D3D_OK;
    zglBindBuffer(GL_COPY_WRITE_BUFFER, buffer_);
    if (lockFlags_ & D3DLOCK_DISCARD) {
        // Orphan the old storage so that a draw still reading it does not stall the upload.
        zglBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(data_.size()), nullptr, GL_STREAM_DRAW);
    }
    // Only the locked range goes up: offset 256 and size 64 send bytes 256 to 319. After a discard
    // the rest of the new storage is undefined in GL, so draws may use only what has been written
    // since.
    zglBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(lockOffset_), GLsizeiptr(lockSize_),
                     data_.data() + lockOffset_);
    shared_->stats.bufferUploadBytes += lockSize_;
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------
// Shader compilation

GLuint CompileGlShader(GLenum kind, const std::string& text, std::string* message)
{
    GLuint s = zglCreateShader(kind);
    const char* src = text.c_str();
    zglShaderSource(s, 1, &src, nullptr);
    zglCompileShader(s);
    GLint ok = 0;
    zglGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // The buffer starts zeroed and one byte is held back, so the text is terminated even when
        // a long log is cut at 1023 characters.
        char log[1024] = {};
        zglGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
        if (message)
            *message = std::string("shader compile failed: ") + log;
        // On failure the shader is deleted here, so the caller has nothing to clean up when it
        // gets 0.
        zglDeleteShader(s);
        return 0;
    }
    return s;
}

// The two shaders stay the caller's to delete, whether linking succeeds or not. They are not
// detached, so GL keeps a deleted shader until the program itself goes.
GLuint LinkGlProgram(GLuint vertex, GLuint fragment, std::string* message)
{
    GLuint p = zglCreateProgram();
    zglAttachShader(p, vertex);
    zglAttachShader(p, fragment);
    zglLinkProgram(p);
    GLint ok = 0;
    zglGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        zglGetProgramInfoLog(p, sizeof log - 1, nullptr, log);
        if (message)
            *message = std::string("program link failed: ") + log;
        zglDeleteProgram(p);
        return 0;
    }
    return p;
}
