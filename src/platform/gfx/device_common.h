// What the GL device and the null device have in common: the device state both keep (bound
// targets, back buffer, render-state and stage values, transforms, viewport, streams, vertex
// program slots and constants), the checks of arguments and ranges of draws, locks and copies,
// and the reference bookkeeping of bound resources. Each back end keeps only its own part: GL
// calls for the GL device, recording and system-memory drawing for the null device.
// Local to src/platform/gfx: only the back ends include it.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"

GfxMatrix IdentityMatrix();

// Bookkeeping shared between a device and its resources; a resource keeps it alive, so that
// one released after its device touches nothing dead.
struct GfxSharedCounts {
    int defaultPoolObjects = 0;  // live resources a Reset requires to be gone
    GfxStats stats{};
};

// ---- Range and argument checks ----
// Resolves a buffer lock of `length` bytes: size 0 reaches to the end. False when the range
// is empty or leaves the buffer.
bool LockRange(uint32_t length, uint32_t offset, uint32_t* size);
// The rectangle a lock of a width x height level covers (the whole level when `rect` is
// null); false when it leaves the level, is empty, or (block formats) starts inside a block.
bool LockArea(const GfxRect* rect, uint32_t width, uint32_t height, uint32_t format, GfxRect* out);
// Byte offset of pixel (x, y) in a level of `format` whose rows are `pitch` bytes apart; for
// block formats x and y are multiples of 4.
size_t LevelOffset(uint32_t format, size_t pitch, int32_t x, int32_t y);
// Levels a new texture gets: 0 or more than the full chain means the full chain; render
// targets are drawn into level 0 only.
uint32_t TextureLevels(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage);
// The description of one level (Size in bytes of the level).
GfxSurfaceDesc LevelDesc(uint32_t format, uint32_t usage, uint32_t pool, uint32_t width,
                         uint32_t height);
// Vertices (or indices) `count` primitives of `type` read; false for types not drawn.
bool PrimitiveVertices(uint32_t type, uint32_t count, uint64_t* vertices);
// Rectangle i of a CopyRects call (the whole source when `rects` is null) and the point it
// lands on (its own corner when `points` is null); false when either leaves its surface.
bool CopyRectAt(const GfxRect* rects, const GfxPoint* points, uint32_t i, uint32_t srcWidth,
                uint32_t srcHeight, uint32_t dstWidth, uint32_t dstHeight, GfxRect* r, GfxPoint* p);
// Largest vertex or index buffer either back end creates, in bytes.
constexpr uint32_t GFX_MAX_BUFFER_BYTES = 1u << 28;

// Vertex program handles are odd (slot * 2 + 1), so that SetVertexShader tells them from FVF
// codes.
inline uint32_t ProgramHandle(size_t slot)
{
    return uint32_t(slot) * 2 + 1;
}
inline size_t ProgramSlot(uint32_t handle)
{
    return handle / 2;
}

// ---- Buffers ----
// The system-memory copy of a vertex or index buffer, which serves every lock.
class BufferStore {
public:
    BufferStore(uint32_t length, uint32_t usage, uint32_t pool)
        : data_(length, 0), usage_(usage), pool_(pool)
    {
    }
    int32_t Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags)
    {
        if (!data || locked_ || !LockRange(Length(), offset, &size))
            return D3DERR_INVALIDCALL;
        *data = data_.data() + offset;
        locked_ = true;
        lockOffset_ = offset;
        lockSize_ = size;
        lockFlags_ = flags;
        return D3D_OK;
    }
    // False when nothing was locked.
    bool EndLock()
    {
        if (!locked_)
            return false;
        locked_ = false;
        return true;
    }
    uint32_t Length() const { return uint32_t(data_.size()); }
    uint32_t Usage() const { return usage_; }
    uint32_t Pool() const { return pool_; }

protected:
    std::vector<uint8_t> data_;
    uint32_t usage_, pool_;
    bool locked_ = false;
    uint32_t lockOffset_ = 0, lockSize_ = 0, lockFlags_ = 0;  // of the last lock, bytes
};

// The interface objects over a back end's buffer type (BufferStore and an Unlock of its own).
template <class Interface, class Buffer>
class BufferOver : public Interface {
public:
    template <class Shared>
    BufferOver(Shared shared, uint32_t length, uint32_t usage, uint32_t pool)
        : buffer(std::move(shared), length, usage, pool)
    {
    }
    int32_t Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) override
    {
        return buffer.Lock(offset, size, data, flags);
    }
    int32_t Unlock() override { return buffer.Unlock(); }
    // format: an index format for index buffers, else 0; fvf: vertex buffers only.
    int32_t Describe(GfxBufferDesc* desc, uint32_t format, uint32_t fvf)
    {
        if (!desc)
            return D3DERR_INVALIDCALL;
        *desc = GfxBufferDesc{format, buffer.Usage(), buffer.Pool(), buffer.Length(), fvf};
        return D3D_OK;
    }
    Buffer buffer;
};

template <class Buffer>
class VertexBufferOver : public BufferOver<GfxVertexBuffer, Buffer> {
public:
    template <class Shared>
    VertexBufferOver(Shared shared, uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool)
        : BufferOver<GfxVertexBuffer, Buffer>(std::move(shared), length, usage, pool), fvf_(fvf)
    {
    }
    int32_t GetDesc(GfxBufferDesc* desc) override { return this->Describe(desc, 0, fvf_); }

private:
    uint32_t fvf_;
};

template <class Buffer>
class IndexBufferOver : public BufferOver<GfxIndexBuffer, Buffer> {
public:
    template <class Shared>
    IndexBufferOver(Shared shared, uint32_t length, uint32_t usage, uint32_t format, uint32_t pool)
        : BufferOver<GfxIndexBuffer, Buffer>(std::move(shared), length, usage, pool),
          format_(format)
    {
    }
    int32_t GetDesc(GfxBufferDesc* desc) override { return this->Describe(desc, format_, 0); }
    uint32_t Format() const { return format_; }
    uint32_t IndexSize() const { return format_ == D3DFMT_INDEX32 ? 4 : 2; }

private:
    uint32_t format_;
};

// ---- The device state and the calls both back ends answer alike ----
// `Interface` is GfxDevice or an extension of it; `Types` names the back end's classes:
//   Shared (derived from GfxSharedCounts), Surface (IsDepth, IsRenderTarget, Width, Height),
//   Texture, VertexBuffer and IndexBuffer (VertexBufferOver / IndexBufferOver), Program (one
//   vertex program slot, Live() when in use); and failureMessages, false for a back end that
//   leaves LastMessage empty on refused calls.
// A back end overrides a call to add its own part and calls the one here for the rest.
template <class Interface, class Types>
class GfxDeviceCommon : public Interface {
public:
    using Shared = typename Types::Shared;
    using Surface = typename Types::Surface;
    using Texture = typename Types::Texture;
    using VertexBuffer = typename Types::VertexBuffer;
    using IndexBuffer = typename Types::IndexBuffer;
    using Program = typename Types::Program;

    explicit GfxDeviceCommon(const GfxPresentParams& params)
        : shared_(std::make_shared<Shared>()), params_(params)
    {
    }
    ~GfxDeviceCommon() override { ReleaseBindings(); }

    int32_t GetDeviceCaps(GfxCaps* caps) override
    {
        if (!caps)
            return D3DERR_INVALIDCALL;
        *caps = caps_;
        return D3D_OK;
    }

    int32_t BeginScene() override
    {
        if (inScene_)
            return D3DERR_INVALIDCALL;
        inScene_ = true;
        return D3D_OK;
    }

    int32_t EndScene() override
    {
        if (!inScene_)
            return D3DERR_INVALIDCALL;
        inScene_ = false;
        return D3D_OK;
    }

    int32_t SetViewport(const GfxViewport* v) override
    {
        if (!v)
            return D3DERR_INVALIDCALL;
        uint32_t tw = target_ ? target_->Width() : 0, th = target_ ? target_->Height() : 0;
        if (v->Width == 0 || v->Height == 0 || uint64_t(v->X) + v->Width > tw ||
            uint64_t(v->Y) + v->Height > th)
            return Fail(D3DERR_INVALIDCALL, "viewport outside the render target");
        viewport_ = *v;
        return D3D_OK;
    }

    int32_t GetViewport(GfxViewport* v) override
    {
        if (!v)
            return D3DERR_INVALIDCALL;
        *v = viewport_;
        return D3D_OK;
    }

    int32_t SetTransform(uint32_t state, const GfxMatrix* m) override
    {
        GfxMatrix* slot = Transform(state);
        if (!slot || !m)
            return D3DERR_INVALIDCALL;
        *slot = *m;
        return D3D_OK;
    }

    int32_t GetTransform(uint32_t state, GfxMatrix* m) override
    {
        GfxMatrix* slot = Transform(state);
        if (!slot || !m)
            return D3DERR_INVALIDCALL;
        *m = *slot;
        return D3D_OK;
    }

    int32_t GetRenderState(uint32_t state, uint32_t* value) override
    {
        if (state >= GFX_RENDER_STATE_COUNT || !value)
            return D3DERR_INVALIDCALL;
        *value = states_.render[state];
        return D3D_OK;
    }

    int32_t GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) override
    {
        if (stage >= GFX_STAGE_COUNT || type >= GFX_STAGE_STATE_COUNT || !value)
            return D3DERR_INVALIDCALL;
        *value = states_.stage[stage][type];
        return D3D_OK;
    }

    int32_t SetTexture(uint32_t stage, GfxTexture* texture) override
    {
        if (stage >= GFX_STAGE_COUNT)
            return D3DERR_INVALIDCALL;
        Assign(textures_[stage], static_cast<Texture*>(texture));
        return D3D_OK;
    }

    int32_t CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                               GfxVertexBuffer** buffer) override
    {
        if (!buffer || length == 0 || length > GFX_MAX_BUFFER_BYTES)
            return Fail(D3DERR_INVALIDCALL, "vertex buffer size out of range");
        *buffer = new VertexBuffer(shared_, length, usage, fvf, pool);
        return D3D_OK;
    }

    int32_t CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                              GfxIndexBuffer** buffer) override
    {
        if (!buffer || length == 0 || length > GFX_MAX_BUFFER_BYTES ||
            (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
            return Fail(D3DERR_INVALIDCALL, "index buffer size or format");
        *buffer = new IndexBuffer(shared_, length, usage, format, pool);
        return D3D_OK;
    }

    int32_t GetBackBuffer(uint32_t index, uint32_t, GfxSurface** surface) override
    {
        if (!surface || index != 0)
            return D3DERR_INVALIDCALL;
        backBuffer_->AddRef();
        *surface = backBuffer_;
        return D3D_OK;
    }

    int32_t GetRenderTarget(GfxSurface** surface) override
    {
        if (!surface || !target_)
            return D3DERR_INVALIDCALL;
        target_->AddRef();
        *surface = target_;
        return D3D_OK;
    }

    int32_t GetDepthStencilSurface(GfxSurface** surface) override
    {
        if (!surface)
            return D3DERR_INVALIDCALL;
        *surface = depth_;
        if (!depth_)
            return D3DERR_NOTAVAILABLE;
        depth_->AddRef();
        return D3D_OK;
    }

    int32_t SetRenderTarget(GfxSurface* target, GfxSurface* depth) override
    {
        auto* t = target ? static_cast<Surface*>(target) : target_;  // null keeps the target
        auto* d = static_cast<Surface*>(depth);
        if (!t || t->IsDepth() || !t->IsRenderTarget())
            return Fail(D3DERR_INVALIDCALL, "not a render target");
        if (d && (!d->IsDepth() || d->Width() < t->Width() || d->Height() < t->Height()))
            return Fail(D3DERR_INVALIDCALL, "depth surface smaller than the target");
        SetTargets(t, d);
        // A new target gets a viewport covering it.
        viewport_ = GfxViewport{0, 0, t->Width(), t->Height(), 0.0f, 1.0f};
        return D3D_OK;
    }

    int32_t SetStreamSource(uint32_t stream, GfxVertexBuffer* buffer, uint32_t stride) override
    {
        if (stream != 0)
            return D3DERR_INVALIDCALL;
        Assign(stream_, static_cast<VertexBuffer*>(buffer));
        stride_ = buffer ? stride : 0;
        return D3D_OK;
    }

    int32_t SetIndices(GfxIndexBuffer* buffer, uint32_t baseVertex) override
    {
        Assign(indices_, static_cast<IndexBuffer*>(buffer));
        baseVertex_ = baseVertex;
        return D3D_OK;
    }

    int32_t SetVertexShader(uint32_t handle) override
    {
        if (IsShaderHandle(handle)) {
            if (!LiveProgram(handle))
                return Fail(D3DERR_INVALIDCALL, "unknown vertex shader handle");
        } else if (FvfSize(handle) == 0) {
            return Fail(D3DERR_INVALIDCALL, "vertex format not supported");
        }
        shader_ = handle;
        return D3D_OK;
    }

    int32_t GetVertexShader(uint32_t* handle) override
    {
        if (!handle)
            return D3DERR_INVALIDCALL;
        *handle = shader_;
        return D3D_OK;
    }

    int32_t SetVertexShaderConstant(uint32_t reg, const void* data, uint32_t count) override
    {
        if (!data || reg >= GFX_VS_CONSTANTS || count > GFX_VS_CONSTANTS - reg)
            return D3DERR_INVALIDCALL;
        std::memcpy(consts_[reg], data, size_t(count) * 16);
        return D3D_OK;
    }

    int32_t GetVertexShaderConstant(uint32_t reg, void* data, uint32_t count) override
    {
        if (!data || reg >= GFX_VS_CONSTANTS || count > GFX_VS_CONSTANTS - reg)
            return D3DERR_INVALIDCALL;
        std::memcpy(data, consts_[reg], size_t(count) * 16);
        return D3D_OK;
    }

    const char* LastMessage() override { return message_.c_str(); }
    GfxStats GetStats() override { return shared_->stats; }
    void ResetStats() override { shared_->stats = GfxStats{}; }

protected:
    int32_t Fail(int32_t code, const char* message)
    {
        if constexpr (Types::failureMessages)
            message_ = message;
        return code;
    }

    // Moves a counted reference: the new object gains one, the old loses one.
    template <class T, class U>
    static void Assign(T*& slot, U* value)
    {
        if (slot == value)
            return;
        if (value)
            value->AddRef();
        if (slot)
            slot->Release();
        slot = value;
    }

    void SetTargets(Surface* target, Surface* depth)
    {
        Assign(target_, target);
        Assign(depth_, depth);
    }

    GfxMatrix* Transform(uint32_t state)
    {
        switch (state) {
        case D3DTS_WORLD: return &world_;
        case D3DTS_VIEW: return &view_;
        case D3DTS_PROJECTION: return &projection_;
        default: return nullptr;
        }
    }

    // A Reset needs every default-pool resource and every outside reference to the swap
    // chain's surfaces gone; the device's own references do not count.
    int32_t CheckResetAllowed()
    {
        uint32_t ownBack = 1 + (target_ == backBuffer_ ? 1 : 0);
        uint32_t ownDepth = 1 + (depth_ == autoDepth_ ? 1 : 0);
        if (shared_->defaultPoolObjects > 0 || backBuffer_->RefCount() > ownBack ||
            autoDepth_->RefCount() > ownDepth) {
            message_ = "Reset with default-pool resources or surface references alive";
            return D3DERR_INVALIDCALL;
        }
        return D3D_OK;
    }

    // The state a new or reset device starts with (scene bracket and back-end caches apart).
    void ResetCommonState()
    {
        ResetStateBlock(&states_, params_.EnableAutoDepthStencil != 0);
        for (auto& t : textures_)
            Assign(t, static_cast<Texture*>(nullptr));
        Assign(stream_, static_cast<VertexBuffer*>(nullptr));
        Assign(indices_, static_cast<IndexBuffer*>(nullptr));
        stride_ = 0;
        baseVertex_ = 0;
        shader_ = 0;
        world_ = view_ = projection_ = IdentityMatrix();
        SetTargets(backBuffer_, params_.EnableAutoDepthStencil ? autoDepth_ : nullptr);
        viewport_ = GfxViewport{0, 0, backBuffer_->Width(), backBuffer_->Height(), 0.0f, 1.0f};
    }

    // Drops every reference the device holds; the destructor's work, which a back end may
    // need done while its own objects still exist.
    void ReleaseBindings()
    {
        SetTargets(nullptr, nullptr);
        for (auto& t : textures_)
            Assign(t, static_cast<Texture*>(nullptr));
        Assign(stream_, static_cast<VertexBuffer*>(nullptr));
        Assign(indices_, static_cast<IndexBuffer*>(nullptr));
        if (backBuffer_)
            backBuffer_->Release();
        if (autoDepth_)
            autoDepth_->Release();
        backBuffer_ = autoDepth_ = nullptr;
    }

    // Calls `clear` with each rectangle a Clear covers: the viewport, or the given rectangles
    // cut to it (empty ones left out).
    template <class F>
    void ForEachClearRect(uint32_t count, const GfxRect* rects, F clear) const
    {
        const GfxViewport& v = viewport_;
        GfxRect view{int32_t(v.X), int32_t(v.Y), int32_t(v.X + v.Width), int32_t(v.Y + v.Height)};
        if (count == 0 || !rects) {
            clear(view);
            return;
        }
        for (uint32_t i = 0; i < count; i++) {
            GfxRect r{std::max(rects[i].left, view.left), std::max(rects[i].top, view.top),
                      std::min(rects[i].right, view.right), std::min(rects[i].bottom, view.bottom)};
            if (r.left < r.right && r.top < r.bottom)
                clear(r);
        }
    }

    // Checks every rectangle of a CopyRects call and hands each to `copy` (false: failed).
    template <class F>
    int32_t ForEachCopyRect(Surface* s, const GfxRect* rects, uint32_t count, Surface* d,
                            const GfxPoint* points, F copy)
    {
        if (!rects)
            count = 1;
        for (uint32_t i = 0; i < count; i++) {
            GfxRect r;
            GfxPoint p;
            if (!CopyRectAt(rects, points, i, s->Width(), s->Height(), d->Width(), d->Height(), &r,
                            &p))
                return Fail(D3DERR_INVALIDCALL, "CopyRects rectangle outside a surface");
            if (!copy(r, p))
                return Fail(D3DERR_INVALIDCALL, "CopyRects failed");
        }
        return D3D_OK;
    }

    // D3D_OK when a DrawPrimitive reads inside its vertex buffer; `vertices` the vertices it
    // reads.
    int32_t CheckDraw(uint32_t type, uint32_t start, uint32_t count, uint64_t* vertices)
    {
        if (!PrimitiveVertices(type, count, vertices))
            return Fail(D3DERR_INVALIDCALL, "primitive type not supported");
        if (!stream_ || stride_ == 0 || (start + *vertices) * stride_ > stream_->buffer.Length())
            return Fail(D3DERR_INVALIDCALL, "draw reads past the vertex buffer");
        return D3D_OK;
    }

    // The same for DrawIndexedPrimitive; `indices` the indices it reads.
    int32_t CheckIndexedDraw(uint32_t type, uint32_t minIndex, uint32_t numVertices,
                             uint32_t startIndex, uint32_t count, uint64_t* indices)
    {
        if (!PrimitiveVertices(type, count, indices))
            return Fail(D3DERR_INVALIDCALL, "primitive type not supported");
        if (!stream_ || !indices_ || stride_ == 0)
            return Fail(D3DERR_INVALIDCALL, "no vertex or index buffer");
        if ((startIndex + *indices) * indices_->IndexSize() > indices_->buffer.Length())
            return Fail(D3DERR_INVALIDCALL, "draw reads past the index buffer");
        if ((uint64_t(baseVertex_) + minIndex + numVertices) * stride_ > stream_->buffer.Length())
            return Fail(D3DERR_INVALIDCALL, "vertex range past the vertex buffer");
        return D3D_OK;
    }

    int32_t CountDraw(uint32_t primitives)
    {
        shared_->stats.drawCalls++;
        shared_->stats.primitives += primitives;
        return D3D_OK;
    }

    // A free program slot, made when none is.
    size_t FreeProgramSlot()
    {
        size_t slot = 0;
        while (slot < vertexPrograms_.size() && vertexPrograms_[slot].Live())
            slot++;
        if (slot == vertexPrograms_.size())
            vertexPrograms_.push_back(Program{});
        return slot;
    }

    bool LiveProgram(uint32_t handle) const
    {
        size_t slot = ProgramSlot(handle);
        return IsShaderHandle(handle) && slot < vertexPrograms_.size() &&
               vertexPrograms_[slot].Live();
    }

    // Empties the slot of a live handle; the fixed pipeline takes over if it was selected.
    void DropProgram(uint32_t handle)
    {
        vertexPrograms_[ProgramSlot(handle)] = Program{};
        if (shader_ == handle)
            shader_ = 0;
    }

    std::shared_ptr<Shared> shared_;
    GfxPresentParams params_;
    GfxCaps caps_{};
    GfxStateBlock states_{};
    std::string message_;
    bool inScene_ = false;

    Texture* textures_[GFX_STAGE_COUNT] = {};
    VertexBuffer* stream_ = nullptr;
    uint32_t stride_ = 0;  // bytes of one vertex of stream 0
    IndexBuffer* indices_ = nullptr;
    uint32_t baseVertex_ = 0;
    uint32_t shader_ = 0;  // program handle or FVF code
    std::vector<Program> vertexPrograms_;
    float consts_[GFX_VS_CONSTANTS][4] = {};
    GfxMatrix world_ = IdentityMatrix(), view_ = IdentityMatrix(), projection_ = IdentityMatrix();
    GfxViewport viewport_{};

    // Each holds one reference while set; the back buffer and automatic depth buffer one more,
    // the device's own.
    Surface* backBuffer_ = nullptr;
    Surface* autoDepth_ = nullptr;
    Surface* target_ = nullptr;
    Surface* depth_ = nullptr;
};
