// The GL device: states, programs, targets and drawing.
//
// Conventions fixed here once for everything drawn through the layer:
// - every target (back buffer, render textures) stores its top row as GL row 0, so the
//   Direct3D clip space is mapped with y negated (vsasm.cpp, fshader.cpp), uploaded textures
//   keep their row order, viewports and read-back use Direct3D's row numbers as they are, and
//   Present flips the back buffer onto the window;
// - clip depth 0..w becomes GL's -w..w, the viewport depth range stays 0..1;
// - with y negated, a triangle that Direct3D sees clockwise has positive area in GL window
//   space: D3DCULL_CCW keeps GL's counter-clockwise faces and culls the others;
// - pre-transformed vertices are moved half a pixel, as Direct3D puts pixel centres on whole
//   coordinates;
// - stages without a texture sample a white texel.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gfx/fshader.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/gl_internal.h"

namespace {

// Plain row-by-column product. With row vectors the left matrix acts first, so Multiply(world_,
// view_) is world followed by view.
GfxMatrix Multiply(const GfxMatrix& a, const GfxMatrix& b)
{
    GfxMatrix r{};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            float s = 0.0f;
            for (int k = 0; k < 4; k++)
                s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

GLenum CompareFunc(uint32_t f)
{
    switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    // Covers D3DCMP_ALWAYS as well as values outside the enumeration.
    default: return GL_ALWAYS;
    }
}

GLenum BlendFactor(uint32_t b)
{
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    // D3DBLEND_ONE lands here together with factors that have no case above.
    default: return GL_ONE;
    }
}

GLint AddressMode(uint32_t a)
{
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

// Splits a packed ARGB colour into R, G, B, A floats in 0..1, the order GL takes: 0x80FF4000 gives
// 1.0, 0.251, 0.0, 0.502. out must have room for four floats.
void ColourFloats(uint32_t argb, float* out)
{
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

bool DepthFormatSupported(uint32_t f)
{
    // Narrower than IsDepthFormat: D15S1 and D24X4S4 have a known layout but cannot be created as
    // surfaces here.
    return f == D3DFMT_D16 || f == D3DFMT_D24X8 || f == D3DFMT_D24S8 || f == D3DFMT_D32;
}

// Render states whose change may select another fragment program.
bool ShapesFragment(uint32_t state)
{
    // Must list each render state FragmentKeyFromStates reads. One left out would change without
    // setting fragmentDirty_, and draws would go on with the old program.
    return state == D3DRS_ALPHATESTENABLE || state == D3DRS_ALPHAFUNC || state == D3DRS_FOGENABLE ||
           state == D3DRS_SPECULARENABLE;
}

// Render states read into the shared uniform block.
bool InFixedBlock(uint32_t state)
{
    // The counterpart for ApplyFixedBlock: a render state read there has to be named here, or its
    // new value does not reach the shaders. The matrices and the viewport in the same block are
    // flagged by their own setters.
    return state == D3DRS_FOGSTART || state == D3DRS_FOGEND || state == D3DRS_FOGVERTEXMODE ||
           state == D3DRS_FOGCOLOR || state == D3DRS_ALPHAREF || state == D3DRS_TEXTUREFACTOR;
}

// Names one linked program: the vertex half comes from ShaderVertexKey or FixedVertexKey, the
// fragment half from FragmentKeyFromStates.
struct ProgramKey {
    uint64_t vertex, fragment;
    bool operator==(const ProgramKey& o) const
    {
        return vertex == o.vertex && fragment == o.fragment;
    }
};
struct ProgramKeyHash {
    size_t operator()(const ProgramKey& k) const
    {
        // The odd multiplier spreads the small vertex keys over the whole word before the fragment
        // key is mixed in. Equal hashes cost only time, since the map still compares both halves.
        return size_t(k.vertex * 0x9E3779B97F4A7C15ull ^ k.fragment);
    }
};

GLenum PrimitiveMode(uint32_t type)
{
    switch (type) {
    case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case D3DPT_LINELIST: return GL_LINES;
    default: return GL_POINTS;
    }
}

// A vertex program slot: its compiled shader (0 when the slot is free) and input declaration.
struct GlProgram {
    GLuint shader = 0;
    VsDeclaration decl{};
    bool Live() const { return shader != 0; }
};

// Hands the concrete GL classes to the shared base, so the code below can call GL-side methods
// such as Attach and Name on the bound resources without casts.
struct GlTypes {
    using Shared = GlShared;
    using Surface = GlSurface;
    using Texture = GlTexture;
    using VertexBuffer = GlVertexBuffer;
    using IndexBuffer = GlIndexBuffer;
    using Program = GlProgram;
    static constexpr bool failureMessages = true;
};

}  // namespace

// ---------------------------------------------------------------------------------------

class GlDevice : public GfxDeviceCommon<GfxDevice, GlTypes> {
    using Base = GfxDeviceCommon<GfxDevice, GlTypes>;

public:
    // The context must be current already, because GlCapsFromContext queries it. The device takes
    // the context over and deletes it in the destructor; the window stays with the caller.
    GlDevice(SDL_Window* window, SDL_GLContext context, const GfxPresentParams& params, bool s3tc)
        : Base(params), window_(window), context_(context)
    {
        shared_->device = this;
        shared_->s3tc = s3tc;
        caps_ = GlCapsFromContext();
    }

    ~GlDevice() override
    {
        // Bound resources go first, while the context can still delete their names.
        ReleaseBindings();
        // Runs for a device whose Init failed as well. Names not yet generated are 0, and so are
        // the entries of shaders that failed to compile; GL ignores 0 in these delete calls.
        for (auto& kv : programs_)
            zglDeleteProgram(kv.second);
        for (auto& kv : fixedShaders_)
            zglDeleteShader(kv.second);
        for (auto& kv : fragmentShaders_)
            zglDeleteShader(kv.second);
        for (auto& v : vertexPrograms_)
            if (v.Live())
                zglDeleteShader(v.shader);
        GLuint buffers[2] = {constUbo_, fixedUbo_};
        zglDeleteBuffers(2, buffers);
        zglDeleteSamplers(2, samplers_);
        zglDeleteTextures(1, &white_);
        zglDeleteFramebuffers(1, &drawFbo_);
        zglDeleteFramebuffers(1, &readFbo_);
        zglDeleteVertexArrays(1, &vao_);
        // Resources may outlive the device. With the pointer cleared, GlClearNewSurface and
        // GlReadSurface do nothing for them instead of reaching a destroyed object. The context
        // goes last, as the deletes above need it.
        shared_->device = nullptr;
        SDL_GL_DeleteContext(context_);
    }

    bool Init(std::string* message)
    {
        // Rows in this layer are tight. Under GL's default alignment of 4, an L8 row 3 pixels wide
        // would be read as 4 bytes and the following rows would shift.
        zglPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        zglPixelStorei(GL_PACK_ALIGNMENT, 1);
        // A core profile cannot draw without a vertex array object. This single one stays bound
        // for the life of the device and holds the attribute and index buffer bindings that
        // ApplyLayout changes.
        zglGenVertexArrays(1, &vao_);
        zglBindVertexArray(vao_);
        zglGenFramebuffers(1, &drawFbo_);
        zglGenFramebuffers(1, &readFbo_);
        zglGenSamplers(2, samplers_);
        zglGenBuffers(1, &constUbo_);
        zglBindBuffer(GL_UNIFORM_BUFFER, constUbo_);
        zglBufferData(GL_UNIFORM_BUFFER, sizeof consts_, consts_, GL_DYNAMIC_DRAW);
        // Binding point 0 is for the vertex program constants and point 1, below, for the fixed
        // state; SetUpProgram connects the blocks of each program to the same numbers.
        zglBindBufferBase(GL_UNIFORM_BUFFER, 0, constUbo_);
        zglGenBuffers(1, &fixedUbo_);
        zglBindBuffer(GL_UNIFORM_BUFFER, fixedUbo_);
        zglBufferData(GL_UNIFORM_BUFFER, FIXED_STATE_BYTES, nullptr, GL_DYNAMIC_DRAW);
        zglBindBufferBase(GL_UNIFORM_BUFFER, 1, fixedUbo_);
        zglGenTextures(1, &white_);
        // Unit 7 is used so that the bindings of units 0 and 1, which boundTexture_ tracks, are
        // left alone.
        zglActiveTexture(GL_TEXTURE0 + 7);
        zglBindTexture(GL_TEXTURE_2D, white_);
        const uint8_t texel[4] = {255, 255, 255, 255};
        zglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        zglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        zglDepthRange(0.0, 1.0);
        if (!CreateBackBuffer()) {
            *message = "could not create the back buffer";
            return false;
        }
        ResetDeviceState();
        // GL holds an error until it is read, so this one check covers the calls made since the
        // last read.
        GLenum err = zglGetError();
        if (err != GL_NO_ERROR) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "GL error 0x%x while creating the device", err);
            *message = buf;
            return false;
        }
        return true;
    }

    // ---- lifetime ----
    int32_t TestCooperativeLevel() override { return D3D_OK; }

    int32_t Reset(GfxPresentParams* params) override
    {
        // Parameters are checked before anything changes, so a refused reset leaves the device as
        // it was.
        if (!params)
            return D3DERR_INVALIDCALL;
        if (CheckResetAllowed() != D3D_OK)
            return D3DERR_INVALIDCALL;
        params_ = *params;
        // The window mode comes first because the drawable size, which may change with it, stands
        // in for a back buffer side given as 0.
        ApplyWindowMode();
        uint32_t w, h;
        BackBufferSize(&w, &h);
        // The current targets are let go before the back buffer and its depth surface are resized.
        SetTargets(nullptr, nullptr);
        backBuffer_->Resize(w, h);
        autoDepth_->Resize(w, h);
        ResetDeviceState();
        return D3D_OK;
    }

    int32_t Present() override
    {
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(window_, &dw, &dh);
        // The back buffer is an ordinary surface, so it is attached to the read framebuffer and
        // blitted to framebuffer 0, the window.
        zglBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
        backBuffer_->Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
        zglFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        zglReadBuffer(GL_COLOR_ATTACHMENT0);
        zglBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // A blit is cut by the scissor rectangle of the destination, so the test has to be off.
        zglDisable(GL_SCISSOR_TEST);
        // Row 0 of the back buffer is the top row; GL's window row 0 is the bottom one.
        zglBlitFramebuffer(0, 0, GLint(backBuffer_->Width()), GLint(backBuffer_->Height()), 0, dh,
                           dw, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        SDL_GL_SwapWindow(window_);
        // The blit left framebuffer 0 bound for drawing; the flag makes the next draw or clear
        // bind drawFbo_ again.
        targetDirty_ = true;
        return D3D_OK;
    }

    int32_t Clear(uint32_t count, const GfxRect* rects, uint32_t flags, uint32_t colour, float z,
                  uint32_t) override
    {
        // glClear works on the bound framebuffer, so a pending target change has to be applied
        // first.
        ApplyTargets();
        ApplyViewport();
        GLbitfield bits = 0;
        if (flags & D3DCLEAR_TARGET) {
            float c[4];
            ColourFloats(colour, c);
            zglClearColor(c[0], c[1], c[2], c[3]);
            // glClear obeys the colour mask, so all channels are opened for it. Recording 0xF in
            // applied_ makes the next ApplyRaster see the difference and put the mask of the
            // render states back.
            zglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            applied_.colourMask = 0xF;
            bits |= GL_COLOR_BUFFER_BIT;
        }
        // A depth clear without a depth surface is skipped silently. As with colour, the depth
        // mask is opened and recorded so that the next draw restores it.
        if ((flags & D3DCLEAR_ZBUFFER) && depth_) {
            zglClearDepth(z < 0.0f ? 0.0 : z > 1.0f ? 1.0 : double(z));
            zglDepthMask(GL_TRUE);
            applied_.depthWrite = 1;
            bits |= GL_DEPTH_BUFFER_BIT;
        }
        if (bits == 0)
            return D3D_OK;
        // glClear ignores the viewport but keeps to the scissor box, so each rectangle is cleared
        // through it. The test is switched off afterwards because draws run without it.
        zglEnable(GL_SCISSOR_TEST);
        ForEachClearRect(count, rects, [bits](const GfxRect& r) {
            zglScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
            zglClear(bits);
        });
        zglDisable(GL_SCISSOR_TEST);
        return D3D_OK;
    }

    int32_t SetViewport(const GfxViewport* v) override
    {
        int32_t rc = Base::SetViewport(v);
        // The fixed block carries a copy of the viewport for pre-transformed vertices, so both are
        // marked.
        if (rc == D3D_OK)
            viewportDirty_ = fixedDirty_ = true;
        return rc;
    }

    int32_t SetTransform(uint32_t state, const GfxMatrix* m) override
    {
        int32_t rc = Base::SetTransform(state, m);
        if (rc == D3D_OK)
            fixedDirty_ = true;
        return rc;
    }

    // ---- states ----
    int32_t SetRenderState(uint32_t state, uint32_t value) override
    {
        if (state >= GFX_RENDER_STATE_COUNT)
            return D3DERR_INVALIDCALL;
        // Counts each accepted call, also those that bring no change.
        shared_->stats.renderStateSets++;
        if (states_.render[state] == value)
            return D3D_OK;
        states_.render[state] = value;
        // States that belong to neither group, such as culling or blending, need no flag:
        // ApplyRaster compares them with applied_ on each draw.
        if (ShapesFragment(state))
            fragmentDirty_ = true;
        if (InFixedBlock(state))
            fixedDirty_ = true;
        return D3D_OK;
    }

    int32_t SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override
    {
        if (stage >= GFX_STAGE_COUNT || type >= GFX_STAGE_STATE_COUNT)
            return D3DERR_INVALIDCALL;
        shared_->stats.renderStateSets++;
        if (states_.stage[stage][type] == value)
            return D3D_OK;
        states_.stage[stage][type] = value;
        // Values for stages beyond the ones that can be drawn are stored but have nothing to mark.
        if (stage >= GFX_TEXTURE_STAGES)
            return D3D_OK;
        // A stage state feeds one of three things: operations and arguments shape the fragment
        // program, the coordinate index shapes the fixed vertex shader, and the rest is taken as
        // sampler state.
        switch (type) {
        case D3DTSS_COLOROP:
        case D3DTSS_COLORARG1:
        case D3DTSS_COLORARG2:
        case D3DTSS_ALPHAOP:
        case D3DTSS_ALPHAARG1:
        case D3DTSS_ALPHAARG2: fragmentDirty_ = true; break;
        case D3DTSS_TEXCOORDINDEX: vertexKeyDirty_ = true; break;
        default: samplerDirty_[stage] = true; break;
        }
        return D3D_OK;
    }

    // ---- resources ----
    int32_t CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                          uint32_t format, uint32_t pool, GfxTexture** texture) override
    {
        if (!texture || width == 0 || height == 0 || width > caps_.MaxTextureWidth ||
            height > caps_.MaxTextureHeight)
            return Fail(D3DERR_INVALIDCALL, "texture size out of range");
        // R8G8B8 counts as a colour format for conversion, yet textures cannot be made of it here.
        if (!IsColourFormat(format) || format == D3DFMT_R8G8B8)
            return Fail(D3DERR_INVALIDCALL, "texture format not supported");
        bool rt = usage & D3DUSAGE_RENDERTARGET;
        if (rt &&
            (pool != D3DPOOL_DEFAULT ||
             !(format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5)))
            return Fail(D3DERR_INVALIDCALL, "render target texture format or pool");
        // Sides must be multiples of 4 unless one of them is below 4: 8 x 6 is refused, while 4 x
        // 2 passes.
        if (IsBlockFormat(format) && ((width | height) & 3) && !(width < 4 || height < 4))
            return Fail(D3DERR_INVALIDCALL, "block texture side not a multiple of 4");
        auto* t = new GlTexture(shared_, width, height, levels, usage, format, pool);
        // The constructor cannot return an error, so Created is asked. The failed object is given
        // up through Release, as it is reference counted, and *texture stays unwritten.
        if (!t->Created()) {
            t->Release();
            return Fail(D3DERR_OUTOFVIDEOMEMORY, "texture creation failed");
        }
        *texture = t;
        return D3D_OK;
    }

    // The two unnamed parameters are accepted and ignored. The caller receives the new surface
    // with the reference it was created with.
    int32_t CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t, int32_t,
                               GfxSurface** surface) override
    {
        if (!surface || width == 0 || height == 0 || width > caps_.MaxTextureWidth ||
            height > caps_.MaxTextureHeight)
            return Fail(D3DERR_INVALIDCALL, "render target size out of range");
        if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8 && format != D3DFMT_R5G6B5)
            return Fail(D3DERR_INVALIDCALL, "render target format not supported");
        *surface = new GlSurface(shared_, width, height, format, D3DUSAGE_RENDERTARGET, false);
        return D3D_OK;
    }

    int32_t CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t,
                                      GfxSurface** surface) override
    {
        if (!surface || width == 0 || height == 0 || width > caps_.MaxTextureWidth ||
            height > caps_.MaxTextureHeight)
            return Fail(D3DERR_INVALIDCALL, "depth surface size out of range");
        if (!DepthFormatSupported(format))
            return Fail(D3DERR_INVALIDCALL, "depth format not supported");
        *surface = new GlSurface(shared_, width, height, format, D3DUSAGE_DEPTHSTENCIL, true);
        return D3D_OK;
    }

    int32_t SetRenderTarget(GfxSurface* target, GfxSurface* depth) override
    {
        int32_t rc = Base::SetRenderTarget(target, depth);
        // The fixed block is marked together with the viewport because it repeats the viewport's
        // values.
        if (rc == D3D_OK)
            targetDirty_ = viewportDirty_ = fixedDirty_ = true;
        return rc;
    }

    int32_t CopyRects(GfxSurface* source, const GfxRect* rects, uint32_t count, GfxSurface* dest,
                      const GfxPoint* points) override
    {
        auto* s = static_cast<GlSurface*>(source);
        auto* d = static_cast<GlSurface*>(dest);
        // The formats must be equal because a rectangle is copied without a format change as seen
        // by the caller.
        if (!s || !d || s->IsDepth() || d->IsDepth() || s->Format() != d->Format())
            return Fail(D3DERR_INVALIDCALL, "CopyRects needs two colour surfaces of one format");
        return ForEachCopyRect(s, rects, count, d, points,
                               [&](const GfxRect& r, GfxPoint p) { return CopyOne(s, r, d, p); });
    }

    // ---- streams and drawing ----
    int32_t SetStreamSource(uint32_t stream, GfxVertexBuffer* buffer, uint32_t stride) override
    {
        int32_t rc = Base::SetStreamSource(stream, buffer, stride);
        // GL stores the buffer and the stride in the attribute pointers, so a new stream or stride
        // means setting them again.
        if (rc == D3D_OK)
            layoutDirty_ = true;
        return rc;
    }

    int32_t SetIndices(GfxIndexBuffer* buffer, uint32_t baseVertex) override
    {
        // Marked before the base decides, so a refused call costs at most one needless rebind. The
        // base vertex needs no flag, as each indexed draw passes it along.
        indicesDirty_ = true;
        return Base::SetIndices(buffer, baseVertex);
    }

    int32_t DrawPrimitive(uint32_t type, uint32_t start, uint32_t count) override
    {
        uint64_t vertices;
        // Validation also works out the number of vertices from the primitive type and count. It
        // runs before the zero-count exit, so a bad call is reported even when it would draw
        // nothing.
        if (CheckDraw(type, start, count, &vertices) != D3D_OK)
            return D3DERR_INVALIDCALL;
        if (count == 0)
            return D3D_OK;
        if (!PrepareDraw())
            return D3DERR_INVALIDCALL;
        zglDrawArrays(PrimitiveMode(type), GLint(start), GLsizei(vertices));
        return CountDraw(count);
    }

    int32_t DrawIndexedPrimitive(uint32_t type, uint32_t minIndex, uint32_t numVertices,
                                 uint32_t startIndex, uint32_t count) override
    {
        uint64_t indexCount;
        if (CheckIndexedDraw(type, minIndex, numVertices, startIndex, count, &indexCount) != D3D_OK)
            return D3DERR_INVALIDCALL;
        if (count == 0)
            return D3D_OK;
        if (!PrepareDraw())
            return D3DERR_INVALIDCALL;
        uint32_t indexSize = indices_->IndexSize();
        // With an index buffer bound, GL takes the pointer as a byte offset: start index 6 of
        // 16-bit indices is 12.
        const void* offset = reinterpret_cast<const void*>(uintptr_t(startIndex) * indexSize);
        // GL adds the base vertex to each index after fetching it, so the index data stays
        // unchanged.
        zglDrawElementsBaseVertex(PrimitiveMode(type), GLsizei(indexCount),
                                  indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, offset,
                                  GLint(baseVertex_));
        return CountDraw(count);
    }

    // ---- vertex programs ----
    int32_t CreateVertexShader(const VsDeclaration* decl, const VsProgram* program,
                               uint32_t* handle, uint32_t) override
    {
        if (!decl || !program || !handle)
            return D3DERR_INVALIDCALL;
        std::string text = TranslateVertexShader(*program, *decl);
        std::string message;
        // Compiled before a slot is taken, so a shader that fails to compile leaves the table
        // alone.
        GLuint shader = CompileGlShader(GL_VERTEX_SHADER, text, &message);
        if (!shader)
            return Fail(D3DERR_INVALIDCALL, message.c_str());
        size_t slot = FreeProgramSlot();
        vertexPrograms_[slot] = GlProgram{shader, *decl};
        // Link with the current fragment program now, so that a program that cannot link is
        // refused here rather than dropped at draw time.
        GLuint fs = FragmentShader(FragmentKeyFromStates(states_));
        GLuint linked = fs ? LinkGlProgram(shader, fs, &message) : 0;
        if (!linked) {
            // Undoes the slot, so a refused program leaves it free. The fragment shader stays
            // cached, as other programs can use it.
            zglDeleteShader(shader);
            vertexPrograms_[slot] = GlProgram{};
            return Fail(D3DERR_INVALIDCALL, message.c_str());
        }
        SetUpProgram(linked);
        // Stored under the key ApplyProgram will look up, so the first draw with these states
        // finds the program ready.
        programs_[ProgramKey{ShaderVertexKey(uint32_t(slot)), FragmentKeyFromStates(states_)}] =
            linked;
        shared_->stats.programsBuilt++;
        *handle = ProgramHandle(slot);
        return D3D_OK;
    }

    int32_t DeleteVertexShader(uint32_t handle) override
    {
        if (!LiveProgram(handle))
            return D3DERR_INVALIDCALL;
        size_t slot = ProgramSlot(handle);
        uint64_t key = ShaderVertexKey(uint32_t(slot));
        // Each program linked with this vertex shader has to go. The key holds only the slot
        // number, so a new shader placed in the same slot would otherwise be drawn with the old
        // programs.
        for (auto it = programs_.begin(); it != programs_.end();) {
            if (it->first.vertex == key) {
                // Forgetting the current program makes the next ApplyProgram look one up instead
                // of trusting a deleted name. ~0 in both halves matches no real key.
                if (currentProgram_ == it->second) {
                    currentProgram_ = 0;
                    programKey_ = ProgramKey{~0ull, ~0ull};
                }
                zglDeleteProgram(it->second);
                it = programs_.erase(it);
            } else {
                ++it;
            }
        }
        zglDeleteShader(vertexPrograms_[slot].shader);
        DropProgram(handle);
        // Marked here because SetVertexShader compares handles only: a new program that gets the
        // same handle would look unchanged to it.
        vertexKeyDirty_ = layoutDirty_ = true;
        return D3D_OK;
    }

    int32_t SetVertexShader(uint32_t handle) override
    {
        uint32_t old = shader_;
        int32_t rc = Base::SetVertexShader(handle);
        if (rc == D3D_OK && shader_ != old)
            vertexKeyDirty_ = layoutDirty_ = true;
        return rc;
    }

    int32_t SetVertexShaderConstant(uint32_t reg, const void* data, uint32_t count) override
    {
        int32_t rc = Base::SetVertexShaderConstant(reg, data, count);
        if (rc == D3D_OK) {
            // One range covers all changes since the last upload. Setting registers 4..7 and then
            // 20 gives 4..21 with the end excluded; the registers between are sent again from
            // consts_ with the values they already have.
            constLow_ = std::min(constLow_, reg);
            constHigh_ = std::max(constHigh_, reg + count);
        }
        return rc;
    }

    // ---- used by the resources ----
    void ClearNew(GlSurface* s)
    {
        // GL leaves new storage undefined, so a fresh surface is set to opaque black or to depth
        // 1. A temporary framebuffer is used, which keeps the attachments of drawFbo_ as they are.
        GLuint tmp = 0;
        zglGenFramebuffers(1, &tmp);
        zglBindFramebuffer(GL_DRAW_FRAMEBUFFER, tmp);
        s->Attach(GL_DRAW_FRAMEBUFFER, s->IsDepth() ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0);
        // A depth surface has no colour attachment, and a draw buffer pointing at a missing one
        // would make the framebuffer incomplete.
        zglDrawBuffer(s->IsDepth() ? GL_NONE : GL_COLOR_ATTACHMENT0);
        zglDisable(GL_SCISSOR_TEST);
        if (s->IsDepth()) {
            // The same rule as in Clear: open the mask for the clear and record it, so that
            // ApplyRaster restores the wanted one.
            zglDepthMask(GL_TRUE);
            applied_.depthWrite = 1;
            zglClearDepth(1.0);
            zglClear(GL_DEPTH_BUFFER_BIT);
        } else {
            zglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            applied_.colourMask = 0xF;
            zglClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            zglClear(GL_COLOR_BUFFER_BIT);
        }
        zglBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        zglDeleteFramebuffers(1, &tmp);
        // The draw framebuffer binding has changed, so the next draw must bind drawFbo_ again.
        targetDirty_ = true;
    }

    bool ReadSurface(GlSurface* s, const GfxRect& r, uint8_t* rgba)
    {
        // Only the read framebuffer is rebound, so targetDirty_ can stay as it is. rgba must hold
        // width * height * 4 bytes of the rectangle; rows arrive tight because the pack alignment
        // is 1.
        zglBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
        s->Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
        zglReadBuffer(GL_COLOR_ATTACHMENT0);
        if (zglCheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return false;
        zglReadPixels(r.left, r.top, r.right - r.left, r.bottom - r.top, GL_RGBA, GL_UNSIGNED_BYTE,
                      rgba);
        return zglGetError() == GL_NO_ERROR;
    }

private:
    // GL state last applied, to send only differences.
    struct Applied {
        // The starting values lie outside the 0/1 flags and the enumerations they are compared
        // with, so the first draw after a reset sends each setting whatever GL held before.
        int depthTest = -1, depthWrite = -1, blend = -1, cull = -1;
        uint32_t depthFunc = ~0u, src = ~0u, dst = ~0u, front = ~0u, colourMask = ~0u;
        uint32_t depthBias = ~0u;
    };

    // Bit 40 keeps shader keys apart from fixed-function keys, which end at bit 21.
    static uint64_t ShaderVertexKey(uint32_t slot) { return (uint64_t(1) << 40) | slot; }

    uint64_t FixedVertexKey() const
    {
        // Packs what FixedVertexShaderText needs: 12 bits of the FVF code, then two coordinate
        // indices of three bits at 16 and 19. FVF 0x142 with indices 0 and 1 gives 0x80142.
        // FixedVertexShader takes the key apart the same way, so both must change together.
        return uint64_t(shader_ & 0xFFF) |
               uint64_t(states_.stage[0][D3DTSS_TEXCOORDINDEX] & 7) << 16 |
               uint64_t(states_.stage[1][D3DTSS_TEXCOORDINDEX] & 7) << 19;
    }

    void BackBufferSize(uint32_t* w, uint32_t* h)
    {
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(window_, &dw, &dh);
        *w = params_.BackBufferWidth ? params_.BackBufferWidth : uint32_t(dw > 0 ? dw : 1);
        *h = params_.BackBufferHeight ? params_.BackBufferHeight : uint32_t(dh > 0 ? dh : 1);
        if (*w > caps_.MaxTextureWidth)
            *w = caps_.MaxTextureWidth;
        if (*h > caps_.MaxTextureHeight)
            *h = caps_.MaxTextureHeight;
    }

    bool CreateBackBuffer()
    {
        uint32_t w, h;
        BackBufferSize(&w, &h);
        // A format of 0 selects X8R8G8B8.
        uint32_t fmt = params_.BackBufferFormat ? params_.BackBufferFormat : D3DFMT_X8R8G8B8;
        backBuffer_ = new GlSurface(shared_, w, h, fmt, 0, false);
        // A depth surface is made even when none was asked for, or when the requested format is
        // not supported; D24X8 is used then.
        uint32_t depthFmt =
            params_.EnableAutoDepthStencil && DepthFormatSupported(params_.AutoDepthStencilFormat)
                ? params_.AutoDepthStencilFormat
                : D3DFMT_D24X8;
        autoDepth_ = new GlSurface(shared_, w, h, depthFmt, 0, true);
        ApplyWindowMode();
        return true;
    }

    void ApplyWindowMode()
    {
        if (!params_.Windowed) {
            SDL_DisplayMode mode{};
            int display = SDL_GetWindowDisplayIndex(window_);
            SDL_DisplayMode want{0, int(params_.BackBufferWidth), int(params_.BackBufferHeight),
                                 int(params_.FullScreen_RefreshRateInHz), nullptr};
            // When SDL knows no fitting mode it returns null, and the window keeps the display
            // mode it had.
            if (display >= 0 && SDL_GetClosestDisplayMode(display, &want, &mode))
                SDL_SetWindowDisplayMode(window_, &mode);
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN);
            // Full screen waits for one vertical blank unless immediate presentation was asked
            // for; windowed mode does not wait at all.
            SDL_GL_SetSwapInterval(
                params_.FullScreen_PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
        } else {
            // Full screen is left only if the window is in it, so a windowed reset causes no
            // needless mode change.
            if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN)
                SDL_SetWindowFullscreen(window_, 0);
            SDL_GL_SetSwapInterval(0);
        }
    }

    // The states a new or reset device starts with.
    void ResetDeviceState()
    {
        ResetCommonState();
        // All knowledge of what GL holds is thrown away and every part is marked, so the next draw
        // sends the complete state. Compiled shaders and linked programs stay cached over a reset,
        // since they depend on their keys alone. enabledAttribs_ is kept too, because the vertex
        // array object still has those attributes enabled.
        applied_ = Applied{};
        targetDirty_ = viewportDirty_ = fixedDirty_ = fragmentDirty_ = vertexKeyDirty_ = true;
        layoutDirty_ = true;
        indicesDirty_ = true;
        samplerDirty_[0] = samplerDirty_[1] = true;
        boundTexture_[0] = boundTexture_[1] = ~0u;
        // The full register range is marked, so the constants are uploaded whole.
        constLow_ = 0;
        constHigh_ = GFX_VS_CONSTANTS;
        programKey_ = ProgramKey{~0ull, ~0ull};
        currentProgram_ = 0;
        zglUseProgram(0);
    }

    void ApplyTargets()
    {
        if (!targetDirty_)
            return;
        targetDirty_ = false;
        zglBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
        if (target_)
            target_->Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
        // Without a depth surface the attachment is cleared explicitly; otherwise the depth buffer
        // of the previous target would stay attached.
        if (depth_)
            depth_->Attach(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT);
        else
            zglFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                       0);
        zglDrawBuffer(GL_COLOR_ATTACHMENT0);
        shared_->stats.backendChanges++;
    }

    void ApplyViewport()
    {
        if (!viewportDirty_)
            return;
        viewportDirty_ = false;
        zglViewport(GLint(viewport_.X), GLint(viewport_.Y), GLsizei(viewport_.Width),
                    GLsizei(viewport_.Height));
        // The range of the Direct3D viewport is used directly, as the vertex shaders already map
        // clip depth to GL's -w..w.
        zglDepthRange(double(viewport_.MinZ), double(viewport_.MaxZ));
        shared_->stats.backendChanges++;
    }

    // Sends a setting only when it differs from the last one sent, and counts both outcomes. Code
    // that changes such a GL setting elsewhere must store the value in applied_, as Clear and
    // ClearNew do, or the comparison here would skip a call that is needed.
    template <class T, class F>
    void Change(T& applied, T wanted, F apply)
    {
        if (applied == wanted) {
            shared_->stats.backendSkipped++;
            return;
        }
        applied = wanted;
        apply();
        shared_->stats.backendChanges++;
    }

    void ApplyRaster()
    {
        const uint32_t* r = states_.render;
        Change(applied_.depthTest, r[D3DRS_ZENABLE] ? 1 : 0, [&] {
            if (r[D3DRS_ZENABLE])
                zglEnable(GL_DEPTH_TEST);
            else
                zglDisable(GL_DEPTH_TEST);
        });
        Change(applied_.depthWrite, r[D3DRS_ZWRITEENABLE] ? 1 : 0,
               [&] { zglDepthMask(r[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE); });
        Change(applied_.depthFunc, r[D3DRS_ZFUNC],
               [&] { zglDepthFunc(CompareFunc(r[D3DRS_ZFUNC])); });
        // ZBIAS 0..16 pulls a pass drawn over the same surface towards the eye, so that it
        // wins the depth test against the surface drawn through another transform path.
        Change(applied_.depthBias, std::min<uint32_t>(r[D3DRS_ZBIAS], 16u), [&] {
            // Bias 2 gives -8 units; negative values move the depth towards the viewer. Values
            // over 16 are cut to 16 both here and in the cached value, so 20 and 30 count as the
            // same setting.
            const uint32_t bias = std::min<uint32_t>(r[D3DRS_ZBIAS], 16u);
            if (bias) {
                zglEnable(GL_POLYGON_OFFSET_FILL);
                zglPolygonOffset(-1.0f, -4.0f * float(bias));
            } else {
                zglDisable(GL_POLYGON_OFFSET_FILL);
            }
        });
        Change(applied_.blend, r[D3DRS_ALPHABLENDENABLE] ? 1 : 0, [&] {
            if (r[D3DRS_ALPHABLENDENABLE])
                zglEnable(GL_BLEND);
            else
                zglDisable(GL_BLEND);
        });
        // The factors matter only while blending is on. When it is off they are left alone, and
        // applied_ still tells what GL holds, so switching it on again compares correctly. Both
        // are set by one GL call, so the pair is compared together.
        if (r[D3DRS_ALPHABLENDENABLE]) {
            uint32_t src = r[D3DRS_SRCBLEND], dst = r[D3DRS_DESTBLEND];
            if (applied_.src != src || applied_.dst != dst) {
                applied_.src = src;
                applied_.dst = dst;
                zglBlendFunc(BlendFactor(src), BlendFactor(dst));
                shared_->stats.backendChanges++;
            } else {
                shared_->stats.backendSkipped++;
            }
        }
        // Culling is split in two: whether it is on, and which winding counts as the front. GL is
        // told to drop back faces throughout, and the front face setting picks the side. With
        // D3DCULL_NONE the winding is not sent, as it has no effect.
        uint32_t cull = r[D3DRS_CULLMODE];
        Change(applied_.cull, cull == D3DCULL_NONE ? 0 : 1, [&] {
            if (cull == D3DCULL_NONE) {
                zglDisable(GL_CULL_FACE);
            } else {
                zglEnable(GL_CULL_FACE);
                zglCullFace(GL_BACK);
            }
        });
        if (cull != D3DCULL_NONE)
            Change(applied_.front, cull,
                   [&] { zglFrontFace(cull == D3DCULL_CW ? GL_CW : GL_CCW); });
        uint32_t mask = r[D3DRS_COLORWRITEENABLE] & 0xF;
        Change(applied_.colourMask, mask, [&] {
            // Bits 0 to 3 stand for red, green, blue and alpha, the same order as GL's arguments.
            zglColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE,
                         mask & 4 ? GL_TRUE : GL_FALSE, mask & 8 ? GL_TRUE : GL_FALSE);
        });
    }

    void ApplySampler(uint32_t stage)
    {
        if (!samplerDirty_[stage])
            return;
        samplerDirty_[stage] = false;
        const uint32_t* t = states_.stage[stage];
        GLuint s = samplers_[stage];
        // Either filter set to anisotropic turns anisotropy on, since GL has one setting for the
        // whole sampler and not one for each filter.
        bool aniso = t[D3DTSS_MINFILTER] == D3DTEXF_ANISOTROPIC ||
                     t[D3DTSS_MAGFILTER] == D3DTEXF_ANISOTROPIC;
        // D3DTEXF_ANISOTROPIC is numbered above LINEAR, so the comparison takes both as linear.
        bool minLinear = t[D3DTSS_MINFILTER] >= D3DTEXF_LINEAR;
        GLint minFilter;
        // GL joins the filter inside a level and the one between levels into a single value, so
        // each pair is mapped. Without a mip filter the plain GL_LINEAR or GL_NEAREST is used,
        // which samples the base level only.
        switch (t[D3DTSS_MIPFILTER]) {
        case D3DTEXF_POINT:
            minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            break;
        case D3DTEXF_LINEAR:
        case D3DTEXF_ANISOTROPIC:
            minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            break;
        default: minFilter = minLinear ? GL_LINEAR : GL_NEAREST; break;
        }
        zglSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, minFilter);
        zglSamplerParameteri(s, GL_TEXTURE_MAG_FILTER,
                             t[D3DTSS_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        zglSamplerParameteri(s, GL_TEXTURE_WRAP_S, AddressMode(t[D3DTSS_ADDRESSU]));
        zglSamplerParameteri(s, GL_TEXTURE_WRAP_T, AddressMode(t[D3DTSS_ADDRESSV]));
        float border[4];
        ColourFloats(t[D3DTSS_BORDERCOLOR], border);
        zglSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
        // The state is a 32-bit integer that carries the bits of a float, so it is reinterpreted
        // and not converted.
        zglSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, BitsFloat(t[D3DTSS_MIPMAPLODBIAS]));
        // D3DTSS_MAXMIPLEVEL names the largest level that may be used, by index; as a lower limit
        // on the level of detail, 2 keeps levels 0 and 1 out.
        zglSamplerParameterf(s, GL_TEXTURE_MIN_LOD, float(t[D3DTSS_MAXMIPLEVEL]));
        if (caps_.MaxAnisotropy > 1) {
            // Written back as 1 when the filters are not anisotropic, because the sampler object
            // would otherwise keep its earlier value. A request of 0 becomes 1, and one above the
            // limit of the driver is lowered to it.
            uint32_t a = aniso ? t[D3DTSS_MAXANISOTROPY] : 1;
            if (a < 1)
                a = 1;
            if (a > caps_.MaxAnisotropy)
                a = caps_.MaxAnisotropy;
            zglSamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY, float(a));
        }
        // A bound sampler object takes precedence over the parameters stored in the texture, so
        // the stage states hold for whichever texture is bound.
        zglBindSampler(stage, s);
        shared_->stats.backendChanges++;
    }

    void ApplyTextures()
    {
        for (uint32_t stage = 0; stage < GFX_TEXTURE_STAGES; stage++) {
            ApplySampler(stage);
            // The comparison is made on GL names, so a stage that goes from one empty state to
            // another keeps the white texel without a call.
            GLuint name = textures_[stage] ? textures_[stage]->Name() : white_;
            if (boundTexture_[stage] == name) {
                shared_->stats.backendSkipped++;
                continue;
            }
            boundTexture_[stage] = name;
            zglActiveTexture(GL_TEXTURE0 + stage);
            zglBindTexture(GL_TEXTURE_2D, name);
            shared_->stats.backendChanges++;
        }
    }

    void ApplyFixedBlock()
    {
        if (!fixedDirty_)
            return;
        fixedDirty_ = false;
        float block[FIXED_STATE_BYTES / 4] = {};
        // Row-vector matrices go up as they are: GL reads them column by column, which is the
        // transpose, so zWvp * p in GLSL equals p x world x view x projection.
        GfxMatrix wv = Multiply(world_, view_);
        GfxMatrix wvp = Multiply(wv, projection_);
        // Offsets count floats and follow the block in FixedStateBlockGlsl: 0 zWvp, 16 zWv, 32
        // zFogParams, 36 zViewport, 40 zFogColour, 44 zAlphaRef, 48 zTFactor. The last ends at 52
        // floats, which is FIXED_STATE_BYTES / 4.
        std::memcpy(block, wvp.m, 64);
        std::memcpy(block + 16, wv.m, 64);
        const uint32_t* r = states_.render;
        // Fog start and end are stored as float bits in integer states, so BitsFloat reads them
        // back.
        block[32] = BitsFloat(r[D3DRS_FOGSTART]);
        block[33] = BitsFloat(r[D3DRS_FOGEND]);
        block[34] = r[D3DRS_FOGVERTEXMODE] == D3DFOG_LINEAR ? 1.0f : 0.0f;
        block[36] = float(viewport_.X);
        block[37] = float(viewport_.Y);
        block[38] = float(viewport_.Width);
        block[39] = float(viewport_.Height);
        ColourFloats(r[D3DRS_FOGCOLOR], block + 40);
        // Kept in 0..255, because the fragment shader scales alpha to the same steps before it
        // compares.
        block[44] = float(r[D3DRS_ALPHAREF] & 0xFF);
        ColourFloats(r[D3DRS_TEXTUREFACTOR], block + 48);
        zglBindBuffer(GL_UNIFORM_BUFFER, fixedUbo_);
        zglBufferSubData(GL_UNIFORM_BUFFER, 0, FIXED_STATE_BYTES, block);
        shared_->stats.backendChanges++;
    }

    void ApplyConstants()
    {
        if (constLow_ >= constHigh_)
            return;
        zglBindBuffer(GL_UNIFORM_BUFFER, constUbo_);
        // One register is four floats, 16 bytes: the range 4..21 starts at byte 64 and is 272
        // bytes long.
        zglBufferSubData(GL_UNIFORM_BUFFER, GLintptr(constLow_) * 16,
                         GLsizeiptr(constHigh_ - constLow_) * 16, consts_[constLow_]);
        // An empty range with its ends swapped over: the min and max in SetVertexShaderConstant
        // then shrink it onto the next registers written.
        constLow_ = GFX_VS_CONSTANTS;
        constHigh_ = 0;
        shared_->stats.backendChanges++;
    }

    GLuint FragmentShader(uint64_t key)
    {
        auto it = fragmentShaders_.find(key);
        if (it != fragmentShaders_.end())
            return it->second;
        std::string message;
        GLuint s = CompileGlShader(GL_FRAGMENT_SHADER, FragmentShaderText(key), &message);
        if (!s)
            message_ = message;
        // A failure is stored as 0 as well, so a broken shader is not compiled again on each draw.
        // Its log stays in message_.
        fragmentShaders_[key] = s;
        return s;
    }

    GLuint FixedVertexShader(uint64_t key)
    {
        auto it = fixedShaders_.find(key);
        if (it != fixedShaders_.end())
            return it->second;
        std::string message;
        // Undoes the packing of FixedVertexKey: the FVF code in the low 12 bits, the two
        // coordinate indices at bits 16 and 19.
        GLuint s =
            CompileGlShader(GL_VERTEX_SHADER,
                            FixedVertexShaderText(uint32_t(key & 0xFFF), uint32_t((key >> 16) & 7),
                                                  uint32_t((key >> 19) & 7)),
                            &message);
        if (!s)
            message_ = message;
        fixedShaders_[key] = s;
        return s;
    }

    void SetUpProgram(GLuint p)
    {
        // The compiler may drop a block or a sampler that the program does not use. The lookups
        // then give GL_INVALID_INDEX or -1, and the setting is skipped.
        GLuint vsIndex = zglGetUniformBlockIndex(p, "VsConstants");
        if (vsIndex != GL_INVALID_INDEX)
            zglUniformBlockBinding(p, vsIndex, 0);
        GLuint fixedIndex = zglGetUniformBlockIndex(p, "FixedState");
        if (fixedIndex != GL_INVALID_INDEX)
            zglUniformBlockBinding(p, fixedIndex, 1);
        // Sampler uniforms can be set only on the program in use, hence the switch here and the
        // return to currentProgram_ at the end. CreateVertexShader relies on that, since it links
        // while another program is current.
        zglUseProgram(p);
        GLint t0 = zglGetUniformLocation(p, "zTex0"), t1 = zglGetUniformLocation(p, "zTex1");
        if (t0 >= 0)
            zglUniform1i(t0, 0);
        if (t1 >= 0)
            zglUniform1i(t1, 1);
        zglUseProgram(currentProgram_);
    }

    bool ApplyProgram()
    {
        // Keys are rebuilt only after a state that feeds them has changed; most draws compare two
        // stored numbers and return.
        if (vertexKeyDirty_) {
            vertexKeyDirty_ = false;
            // Halving a shader handle gives its slot, the number CreateVertexShader used in the
            // key. A value that is not a shader handle is an FVF code.
            vertexKey_ = IsShaderHandle(shader_) ? ShaderVertexKey(shader_ / 2) : FixedVertexKey();
        }
        if (fragmentDirty_) {
            fragmentDirty_ = false;
            fragmentKey_ = FragmentKeyFromStates(states_);
        }
        ProgramKey key{vertexKey_, fragmentKey_};
        // The test of currentProgram_ catches the case where the program was deleted or the device
        // reset.
        if (key == programKey_ && currentProgram_) {
            shared_->stats.programCacheHits++;
            return true;
        }
        GLuint program = 0;
        auto it = programs_.find(key);
        if (it != programs_.end()) {
            program = it->second;
            shared_->stats.programCacheHits++;
        } else {
            GLuint vs = IsShaderHandle(shader_) ? vertexPrograms_[shader_ / 2].shader
                                                : FixedVertexShader(vertexKey_);
            GLuint fs = FragmentShader(fragmentKey_);
            std::string message;
            program = vs && fs ? LinkGlProgram(vs, fs, &message) : 0;
            if (!program) {
                // An empty text means a shader was missing and FragmentShader or FixedVertexShader
                // has already stored the reason, so it is not overwritten. programKey_ stays as it
                // was, and the next draw tries again.
                if (!message.empty())
                    message_ = message;
                return false;
            }
            SetUpProgram(program);
            programs_[key] = program;
            shared_->stats.programsBuilt++;
        }
        programKey_ = key;
        currentProgram_ = program;
        zglUseProgram(program);
        shared_->stats.programBinds++;
        return true;
    }

    void ApplyLayout()
    {
        // The index buffer has a flag of its own, so changing it does not set up the vertex
        // attributes again.
        if (indicesDirty_) {
            indicesDirty_ = false;
            zglBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_ ? indices_->buffer.Name() : 0);
        }
        if (!layoutDirty_)
            return;
        layoutDirty_ = false;
        const VsDeclaration decl = IsShaderHandle(shader_) ? vertexPrograms_[shader_ / 2].decl
                                                           : DeclarationFromFvf(shader_);
        // glVertexAttribPointer records the buffer bound at the time of the call, so the stream
        // must be bound before the loop.
        zglBindBuffer(GL_ARRAY_BUFFER, stream_ ? stream_->buffer.Name() : 0);
        uint32_t enabled = 0;
        uintptr_t offset = 0;
        // Elements lie one after another without gaps, so each offset is the sum of the sizes
        // before it: FLOAT3, D3DCOLOR, FLOAT2 start at 0, 12 and 16.
        for (int i = 0; i < decl.count; i++) {
            const VsDeclElement& e = decl.elements[i];
            const void* ptr = reinterpret_cast<const void*>(offset);
            GLsizei stride = GLsizei(stride_);
            switch (e.type) {
            case VSDT_D3DCOLOR:
                // A D3DCOLOR lies in memory as B, G, R, A. GL_BGRA puts the channels in order, and
                // normalising turns bytes into 0..1.
                zglVertexAttribPointer(e.reg, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, ptr);
                offset += 4;
                break;
            default: {
                int n = e.type == VSDT_FLOAT1   ? 1
                        : e.type == VSDT_FLOAT2 ? 2
                        : e.type == VSDT_FLOAT3 ? 3
                                                : 4;
                zglVertexAttribPointer(e.reg, n, GL_FLOAT, GL_FALSE, stride, ptr);
                offset += uintptr_t(n) * 4;
                break;
            }
            }
            // Registers 0, 5 and 8 give the mask 0x121, which the loop below compares with the
            // previous one.
            enabled |= 1u << e.reg;
        }
        // Only differences are sent. An attribute left on from an earlier layout would go on
        // reading through its old pointer, so it has to be disabled.
        for (uint32_t reg = 0; reg < 16; reg++) {
            bool want = enabled & (1u << reg), had = enabledAttribs_ & (1u << reg);
            if (want && !had)
                zglEnableVertexAttribArray(reg);
            else if (!want && had)
                zglDisableVertexAttribArray(reg);
        }
        enabledAttribs_ = enabled;
        shared_->stats.backendChanges++;
    }

    // Brings GL in line with the recorded states before a draw. The layout comes last, after the
    // step that can fail; on failure its flags stay set and the draw is refused, while the parts
    // already applied remain correctly recorded.
    bool PrepareDraw()
    {
        ApplyTargets();
        ApplyViewport();
        ApplyRaster();
        ApplyTextures();
        ApplyFixedBlock();
        ApplyConstants();
        if (!ApplyProgram())
            return false;
        ApplyLayout();
        return true;
    }

    bool CopyOne(GlSurface* s, const GfxRect& r, GlSurface* d, const GfxPoint& p)
    {
        int32_t w = r.right - r.left, h = r.bottom - r.top;
        // Two render targets are copied inside GL. Source and destination have the same size, so
        // GL_NEAREST moves pixels exactly: columns 10..30 placed at x = 5 fill 5..25.
        if (s->IsRenderTarget() && d->IsRenderTarget()) {
            zglBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
            s->Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
            zglReadBuffer(GL_COLOR_ATTACHMENT0);
            GLuint tmp = 0;
            zglGenFramebuffers(1, &tmp);
            zglBindFramebuffer(GL_DRAW_FRAMEBUFFER, tmp);
            d->Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
            zglDrawBuffer(GL_COLOR_ATTACHMENT0);
            zglDisable(GL_SCISSOR_TEST);
            zglBlitFramebuffer(r.left, r.top, r.right, r.bottom, p.x, p.y, p.x + w, p.y + h,
                               GL_COLOR_BUFFER_BIT, GL_NEAREST);
            zglDeleteFramebuffers(1, &tmp);
            // Deleting the temporary framebuffer while it was bound leaves framebuffer 0 bound for
            // drawing, so the targets must be applied again.
            targetDirty_ = true;
            return zglGetError() == GL_NO_ERROR;
        }
        if (d->IsRenderTarget() || !d->Owner())
            return false;  // copies into render targets come from render targets only
        // The other route goes through memory: the source is read as RGBA, packed into the stored
        // bytes of the destination level, and the level is uploaded.
        std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
        if (!s->ReadRgba(r, rgba.data()))
            return false;
        GlTexture* t = d->Owner();
        std::vector<uint8_t>& data = t->LevelData(d->Level());
        uint32_t format = d->Format();
        // Block data can be replaced only in whole 4x4 blocks, so position and size must be
        // multiples of 4; a width of 6 is refused.
        if (IsBlockFormat(format) && ((p.x | p.y | w | h) & 3))
            return false;
        // The pitch is that of the whole level, so rows of a smaller rectangle land below each
        // other and the pixels beside it stay.
        size_t pitch = FormatPitch(format, int(d->Width()));
        uint8_t* at = data.data() + LevelOffset(format, pitch, p.x, p.y);
        ConvertFromRgba(format, rgba.data(), w, h, at, pitch);
        t->UploadLevel(d->Level());
        return true;
    }

    SDL_Window* window_;
    SDL_GLContext context_;
    uint32_t constLow_ = 0, constHigh_ = GFX_VS_CONSTANTS;  // registers changed since the upload

    // drawFbo_ holds the current targets between draws; readFbo_ is shared by Present, read-back
    // and copies, each of which attaches its own source first.
    GLuint vao_ = 0, drawFbo_ = 0, readFbo_ = 0, constUbo_ = 0, fixedUbo_ = 0, white_ = 0;
    GLuint samplers_[2] = {};
    Applied applied_;
    GLuint boundTexture_[2] = {~0u, ~0u};
    // Mirrors the attributes enabled in vao_, one bit for each register.
    uint32_t enabledAttribs_ = 0;
    bool targetDirty_ = true, viewportDirty_ = true, fixedDirty_ = true, fragmentDirty_ = true;
    bool vertexKeyDirty_ = true, layoutDirty_ = true, indicesDirty_ = true;
    bool samplerDirty_[2] = {true, true};
    uint64_t vertexKey_ = 0, fragmentKey_ = 0;
    ProgramKey programKey_{~0ull, ~0ull};
    GLuint currentProgram_ = 0;
    std::unordered_map<uint64_t, GLuint> fixedShaders_;
    // Fragment shaders are shared by all vertex programs with the same key, so they are kept apart
    // from the linked programs and live until the device is destroyed.
    std::unordered_map<uint64_t, GLuint> fragmentShaders_;
    std::unordered_map<ProgramKey, GLuint, ProgramKeyHash> programs_;
};

void GlClearNewSurface(GlDevice* device, GlSurface* surface)
{
    // The device pointer is null once the device is gone; the surface is then left uncleared.
    if (device)
        device->ClearNew(surface);
}

bool GlReadSurface(GlDevice* device, GlSurface* surface, const GfxRect& r, uint8_t* rgba)
{
    return device && device->ReadSurface(surface, r, rgba);
}

GfxCaps GlCapsFromContext()
{
    GfxCaps c{};
    c.DeviceType = D3DDEVTYPE_HAL;
    c.Caps2 = D3DCAPS2_CANRENDERWINDOWED | D3DCAPS2_DYNAMICTEXTURES;
    c.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    c.RasterCaps = D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_MIPMAPLODBIAS;
    c.SrcBlendCaps = c.DestBlendCaps = 0x3FF;  // ZERO .. INVDESTCOLOR
    c.TextureFilterCaps = D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                          D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR;
    c.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR |
                           D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER;
    c.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                      D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_ADD;
    // The starting value serves if the query writes nothing.
    GLint size = 1024;
    zglGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    // Texture sides are kept within 16384 whatever the driver offers.
    if (size > 16384)
        size = 16384;
    c.MaxTextureWidth = c.MaxTextureHeight = uint32_t(size);
    c.MaxAnisotropy = 1;
    if (HasGlExtension("GL_EXT_texture_filter_anisotropic") ||
        HasGlExtension("GL_ARB_texture_filter_anisotropic")) {
        float a = 1.0f;
        zglGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &a);
        // The limit is a float and is cut to a whole number. It stays 1 without the extension, and
        // ApplySampler then does not send the parameter, which GL would reject.
        c.MaxAnisotropy = a < 1.0f ? 1 : uint32_t(a);
        if (c.MaxAnisotropy > 1) {
            c.RasterCaps |= D3DPRASTERCAPS_ANISOTROPY;
            c.TextureFilterCaps |=
                D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC;
        }
    }
    c.MaxTextureBlendStages = GFX_TEXTURE_STAGES;
    c.MaxSimultaneousTextures = GFX_TEXTURE_STAGES;
    c.VertexShaderVersion = GFX_VS_VERSION_1_1;
    c.MaxVertexShaderConst = GFX_VS_CONSTANTS;
    return c;
}

std::unique_ptr<GfxDevice> CreateGlDeviceObject(SDL_Window* window, void* context,
                                                const GfxPresentParams& params, bool s3tc,
                                                std::string* message)
{
    auto dev = std::make_unique<GlDevice>(window, context, params, s3tc);
    // When Init fails, the device is destroyed on return and deletes the context with it. The
    // caller therefore gives the context up in both cases and gets the reason in *message.
    if (!dev->Init(message))
        return nullptr;
    return dev;
}
