// Local header of the GL back end: its resource and device classes. Only gl_*.cpp include it.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/device_common.h"
#include "platform/gfx/gl_funcs.h"
#include "platform/gfx/vsasm.h"

struct SDL_Window;
class GlDevice;

// Shared between the device and its resources, so that a resource released after its device
// does not touch a dead context.
struct GlShared : GfxSharedCounts {
    GlDevice* device = nullptr;
    bool s3tc = false;  // compressed upload; without it block textures are decoded on upload
};

// How a format is held by GL.
struct GlFormat {
    GLint internal;
    GLenum format;
    GLenum type;
    bool compressed;
    bool swizzleGrey;  // L8: red to red, green and blue
    bool alphaOne;     // formats without alpha read alpha 1
};
// False for formats the GL back end cannot hold as a texture.
bool GlFormatOf(uint32_t d3dFormat, bool s3tc, GlFormat* out);

class GlTexture;

// A colour or depth surface: a texture level, a render buffer (stand-alone render target,
// depth surface, back buffer).
class GlSurface : public GfxSurface {
public:
    GlSurface(std::shared_ptr<GlShared> shared, GlTexture* owner, uint32_t level);
    GlSurface(std::shared_ptr<GlShared> shared, uint32_t width, uint32_t height, uint32_t format,
              uint32_t usage, bool depth);
    ~GlSurface() override;

    int32_t GetDesc(GfxSurfaceDesc* desc) override;
    int32_t LockRect(GfxLockedRect* locked, const GfxRect* rect, uint32_t flags) override;
    int32_t UnlockRect() override;

    // Attaches this surface to the bound draw or read framebuffer.
    void Attach(GLenum framebuffer, GLenum attachment);
    bool IsDepth() const { return depth_; }
    bool IsRenderTarget() const;
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t Format() const { return format_; }
    GlTexture* Owner() const { return owner_; }
    uint32_t Level() const { return level_; }
    bool Resize(uint32_t width, uint32_t height);  // back buffer and auto depth only
    // Reads a rectangle as RGBA bytes, row 0 the top row.
    bool ReadRgba(const GfxRect& r, uint8_t* rgba);

private:
    void Allocate();
    std::shared_ptr<GlShared> shared_;
    GlTexture* owner_ = nullptr;  // holds a reference while set
    uint32_t level_ = 0;
    GLuint renderbuffer_ = 0;
    uint32_t width_ = 0, height_ = 0, format_ = 0, usage_ = 0;
    bool depth_ = false;
    bool countsDefault_ = false;
    std::vector<uint8_t> lockCopy_;  // read-back of a render target while locked
    bool locked_ = false;
};

class GlTexture : public GfxTexture {
public:
    GlTexture(std::shared_ptr<GlShared> shared, uint32_t width, uint32_t height, uint32_t levels,
              uint32_t usage, uint32_t format, uint32_t pool);
    ~GlTexture() override;
    bool Created() const { return texture_ != 0; }

    uint32_t GetLevelCount() override { return uint32_t(levels_.size()); }
    int32_t GetLevelDesc(uint32_t level, GfxSurfaceDesc* desc) override;
    int32_t GetSurfaceLevel(uint32_t level, GfxSurface** surface) override;
    int32_t LockRect(uint32_t level, GfxLockedRect* locked, const GfxRect* rect,
                     uint32_t flags) override;
    int32_t UnlockRect(uint32_t level) override;

    GLuint Name() const { return texture_; }
    bool IsRenderTarget() const { return (usage_ & D3DUSAGE_RENDERTARGET) != 0; }
    uint32_t Format() const { return format_; }
    uint32_t Usage() const { return usage_; }
    uint32_t Pool() const { return pool_; }
    uint32_t LevelWidth(uint32_t level) const { return uint32_t(MipSize(int(width_), int(level))); }
    uint32_t LevelHeight(uint32_t level) const
    {
        return uint32_t(MipSize(int(height_), int(level)));
    }
    // System copy of a level (empty for render targets).
    std::vector<uint8_t>& LevelData(uint32_t level) { return levels_[level].data; }
    void UploadLevel(uint32_t level);

private:
    struct Level {
        std::vector<uint8_t> data;  // the level in its own format; empty for render targets
        bool locked = false;
        bool readOnly = false;
    };
    std::shared_ptr<GlShared> shared_;
    GLuint texture_ = 0;
    uint32_t width_, height_, usage_, format_, pool_;
    std::vector<Level> levels_;
    bool countsDefault_ = false;
    friend class GlSurface;
};

// A buffer object and its system copy; every lock is served from the copy and sent on unlock.
class GlBuffer : public BufferStore {
public:
    GlBuffer(std::shared_ptr<GlShared> shared, uint32_t length, uint32_t usage, uint32_t pool);
    ~GlBuffer();
    int32_t Unlock();
    GLuint Name() const { return buffer_; }

private:
    std::shared_ptr<GlShared> shared_;
    GLuint buffer_ = 0;
    bool countsDefault_ = false;
};

using GlVertexBuffer = VertexBufferOver<GlBuffer>;
using GlIndexBuffer = IndexBufferOver<GlBuffer>;

// Reads a rectangle of a render-target surface as RGBA bytes (row 0 the top row).
bool GlReadSurface(GlDevice* device, GlSurface* surface, const GfxRect& r, uint8_t* rgba);

// Clears a new render buffer to black (colour) or 1.0 (depth).
void GlClearNewSurface(GlDevice* device, GlSurface* surface);

// Capabilities of the current context.
GfxCaps GlCapsFromContext();
// The device over a window and its current context (which it owns from then on); null with a
// message when set-up fails.
std::unique_ptr<GfxDevice> CreateGlDeviceObject(SDL_Window* window, void* context,
                                                const GfxPresentParams& params, bool s3tc,
                                                std::string* message);

// Compiles and links GLSL; 0 and a message on failure.
GLuint CompileGlShader(GLenum kind, const std::string& text, std::string* message);
GLuint LinkGlProgram(GLuint vertex, GLuint fragment, std::string* message);
