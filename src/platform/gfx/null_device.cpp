/*
 * Implements the graphics interfaces in plain memory, with no GPU: resources hold real bytes that
 * can be locked, cleared and copied, while draws are only checked and counted. A NullSystem
 * answers queries from its configuration and creates NullDevice objects, which log calls as
 * NullCallRecord entries for callers to inspect. Most device methods record first and then either
 * do the work or pass it to the shared base class. Textures, surfaces and buffers share one counts
 * object with their device, through which default-pool objects are tallied. SetLost and Reset
 * together simulate a lost device.
 */
#include "platform/gfx/null_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gfx/device_common.h"

namespace {

using NullShared = GfxSharedCounts;

// Level storage shared by textures and stand-alone surfaces.
struct Plane {
    uint32_t width = 0, height = 0, format = 0;
    std::vector<uint8_t> data;
    bool locked = false;
};

// Gives out a pointer straight into the plane's bytes, so writes take effect at once and unlocking
// only clears the flag. A plane takes one lock at a time, even for separate rectangles. LockArea
// checks the optional rectangle and yields the area in r, of which only the corner is used.
int32_t LockPlane(Plane& p, GfxLockedRect* locked, const GfxRect* rect)
{
    GfxRect r;
    if (!locked || p.locked || p.data.empty() || !LockArea(rect, p.width, p.height, p.format, &r))
        return D3DERR_INVALIDCALL;
    // The pitch is that of the whole level, not of the locked rectangle, so stepping by Pitch from
    // pBits moves down one row inside the full image.
    size_t pitch = FormatPitch(p.format, int(p.width));
    locked->Pitch = int32_t(pitch);
    locked->pBits = p.data.data() + LevelOffset(p.format, pitch, r.left, r.top);
    p.locked = true;
    return D3D_OK;
}

// Expects r to lie inside the plane, as nothing is clipped here. The colour is converted once to
// the plane's format and then copied into each pixel.
void FillPlane(Plane& p, const GfxRect& r, uint32_t colour)
{
    // Formats that report zero bytes per pixel cannot be written pixel by pixel, and depth planes
    // take no colour, so both are left as they were.
    int bpp = FormatBytesPerPixel(p.format);
    if (bpp == 0 || IsDepthFormat(p.format))
        return;
    // Reorders a colour with alpha in the top byte into red, green, blue, alpha. For 0xFF336699
    // the bytes become 0x33, 0x66, 0x99, 0xFF.
    uint8_t rgba[4] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour),
                       uint8_t(colour >> 24)};
    uint8_t packed[4];
    ConvertFromRgba(p.format, rgba, 1, 1, packed, 4);
    size_t pitch = FormatPitch(p.format, int(p.width));
    for (int32_t y = r.top; y < r.bottom; y++)
        for (int32_t x = r.left; x < r.right; x++)
            std::memcpy(p.data.data() + size_t(y) * pitch + size_t(x) * size_t(bpp), packed,
                        size_t(bpp));
}

class NullTexture;

// Has two forms: a view of one texture level, which holds a reference to its owner and no pixels
// of its own, or a stand-alone surface that keeps them in own_. Code must reach the pixels through
// PlaneRef, which picks the right one.
class NullSurface : public GfxSurface {
public:
    NullSurface(std::shared_ptr<NullShared> shared, NullTexture* owner, uint32_t level);
    NullSurface(std::shared_ptr<NullShared> shared, uint32_t w, uint32_t h, uint32_t format,
                uint32_t usage, bool counts)
        : shared_(std::move(shared)), usage_(usage), counts_(counts)
    {
        own_.width = w;
        own_.height = h;
        own_.format = format;
        own_.data.assign(FormatLevelBytes(format, int(w), int(h)), 0);
        // The device passes counts as false for its own back buffer and depth surface, so a new
        // device reports no default-pool objects. Surfaces created by a caller pass true and are
        // taken off again in the destructor.
        if (counts_)
            shared_->defaultPoolObjects++;
    }
    ~NullSurface() override;
    int32_t GetDesc(GfxSurfaceDesc* desc) override;
    int32_t LockRect(GfxLockedRect* locked, const GfxRect* rect, uint32_t) override
    {
        return LockPlane(PlaneRef(), locked, rect);
    }
    // The flag lives in the plane, so for a texture level this also ends a lock taken through the
    // texture itself or through another surface of that level.
    int32_t UnlockRect() override
    {
        Plane& p = PlaneRef();
        if (!p.locked)
            return D3DERR_INVALIDCALL;
        p.locked = false;
        return D3D_OK;
    }
    Plane& PlaneRef();
    bool IsDepth() { return IsDepthFormat(PlaneRef().format); }
    bool IsRenderTarget();
    uint32_t Width() { return PlaneRef().width; }
    uint32_t Height() { return PlaneRef().height; }
    // Changes only own_, so it is meant for stand-alone surfaces such as the two the device
    // resizes in Reset. The format is kept and the contents return to zero, which invalidates
    // pointers from an earlier lock.
    void Resize(uint32_t w, uint32_t h)
    {
        own_.width = w;
        own_.height = h;
        own_.data.assign(FormatLevelBytes(own_.format, int(w), int(h)), 0);
    }

private:
    std::shared_ptr<NullShared> shared_;
    NullTexture* owner_ = nullptr;
    uint32_t level_ = 0;
    Plane own_;
    uint32_t usage_ = 0;
    // Remembers whether the constructor raised the count, so that the destructor lowers it exactly
    // when it was raised.
    bool counts_ = false;
};

// Keeps one plane for each mip level, all allocated in the constructor. The vector is not resized
// afterwards, so the references that Level hands out hold for the life of the texture.
class NullTexture : public GfxTexture {
public:
    NullTexture(std::shared_ptr<NullShared> shared, uint32_t w, uint32_t h, uint32_t levels,
                uint32_t usage, uint32_t format, uint32_t pool)
        : shared_(std::move(shared)), usage_(usage), pool_(pool)
    {
        // Turns the requested level count into the real one before anything is allocated; the
        // planes, GetLevelCount and the range checks below all follow the adjusted number.
        levels = TextureLevels(w, h, levels, usage);
        planes_.resize(levels);
        for (uint32_t l = 0; l < levels; l++) {
            Plane& p = planes_[l];
            // Each level's size is derived from the top level through MipSize, and its storage is
            // sized separately and starts as zeros.
            p.width = uint32_t(MipSize(int(w), int(l)));
            p.height = uint32_t(MipSize(int(h), int(l)));
            p.format = format;
            p.data.assign(FormatLevelBytes(format, int(p.width), int(p.height)), 0);
        }
        // Counts the texture once, whatever its number of levels. Surfaces taken from it add
        // nothing, as the view constructor leaves counts_ false.
        if (pool == D3DPOOL_DEFAULT)
            shared_->defaultPoolObjects++;
    }
    ~NullTexture() override
    {
        if (pool_ == D3DPOOL_DEFAULT)
            shared_->defaultPoolObjects--;
    }
    uint32_t GetLevelCount() override { return uint32_t(planes_.size()); }
    int32_t GetLevelDesc(uint32_t level, GfxSurfaceDesc* desc) override
    {
        if (level >= planes_.size() || !desc)
            return D3DERR_INVALIDCALL;
        const Plane& p = planes_[level];
        *desc = LevelDesc(p.format, usage_, pool_, p.width, p.height);
        return D3D_OK;
    }
    // Makes a new surface object at each call. Two surfaces of the same level are different
    // objects but share its pixels and its lock flag.
    int32_t GetSurfaceLevel(uint32_t level, GfxSurface** surface) override
    {
        if (level >= planes_.size() || !surface)
            return D3DERR_INVALIDCALL;
        *surface = new NullSurface(shared_, this, level);
        return D3D_OK;
    }
    int32_t LockRect(uint32_t level, GfxLockedRect* locked, const GfxRect* rect, uint32_t) override
    {
        if (level >= planes_.size())
            return D3DERR_INVALIDCALL;
        return LockPlane(planes_[level], locked, rect);
    }
    int32_t UnlockRect(uint32_t level) override
    {
        if (level >= planes_.size() || !planes_[level].locked)
            return D3DERR_INVALIDCALL;
        planes_[level].locked = false;
        return D3D_OK;
    }
    // Does no range check. Callers go through GetSurfaceLevel, which has already refused levels
    // that do not exist.
    Plane& Level(uint32_t level) { return planes_[level]; }
    uint32_t Usage() const { return usage_; }
    uint32_t Pool() const { return pool_; }

private:
    // Shared ownership keeps the counts alive while a resource exists, so the destructor can still
    // lower them after the device is gone.
    std::shared_ptr<NullShared> shared_;
    std::vector<Plane> planes_;
    uint32_t usage_, pool_;
};

NullSurface::NullSurface(std::shared_ptr<NullShared> shared, NullTexture* owner, uint32_t level)
    : shared_(std::move(shared)), owner_(owner), level_(level)
{
    // The reference keeps the texture, and with it the plane this surface points into, alive after
    // the caller has released the texture. The destructor gives it back.
    owner_->AddRef();
    usage_ = owner_->Usage();
}

NullSurface::~NullSurface()
{
    if (owner_)
        owner_->Release();
    if (counts_)
        shared_->defaultPoolObjects--;
}

Plane& NullSurface::PlaneRef()
{
    return owner_ ? owner_->Level(level_) : own_;
}

// A texture level must come from a texture made with render-target usage. A stand-alone surface is
// judged by format instead, because the back buffer is created with usage 0 and still has to
// qualify.
bool NullSurface::IsRenderTarget()
{
    if (owner_)
        return (owner_->Usage() & D3DUSAGE_RENDERTARGET) != 0;
    return !IsDepthFormat(own_.format);
}

int32_t NullSurface::GetDesc(GfxSurfaceDesc* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    // Size and format come from the plane in use. The pool is the owner's for a texture level; a
    // stand-alone surface is always reported as default pool.
    Plane& p = PlaneRef();
    *desc = LevelDesc(p.format, usage_, owner_ ? owner_->Pool() : uint32_t(D3DPOOL_DEFAULT),
                      p.width, p.height);
    return D3D_OK;
}

// Adds default-pool counting to BufferStore, which holds the length, usage, pool and lock state.
// The vertex and index buffer classes named in NullTypes are both built over it.
class NullBuffer : public BufferStore {
public:
    NullBuffer(std::shared_ptr<NullShared> shared, uint32_t length, uint32_t usage, uint32_t pool)
        : BufferStore(length, usage, pool), shared_(std::move(shared))
    {
        if (pool == D3DPOOL_DEFAULT)
            shared_->defaultPoolObjects++;
    }
    ~NullBuffer()
    {
        if (pool_ == D3DPOOL_DEFAULT)
            shared_->defaultPoolObjects--;
    }
    // EndLock reports whether there was a lock to end, so unlocking a buffer that is not locked is
    // an invalid call.
    int32_t Unlock() { return EndLock() ? D3D_OK : D3DERR_INVALIDCALL; }

private:
    std::shared_ptr<NullShared> shared_;
};

// A vertex program slot: the null device keeps no program, only whether the slot is taken.
struct NullProgram {
    bool live = false;
    bool Live() const { return live; }
};

// Names the concrete types that GfxDeviceCommon works with, so the shared base can create and bind
// null resources without knowing this file's classes.
struct NullTypes {
    using Shared = NullShared;
    using Surface = NullSurface;
    using Texture = NullTexture;
    using VertexBuffer = VertexBufferOver<NullBuffer>;
    using IndexBuffer = IndexBufferOver<NullBuffer>;
    using Program = NullProgram;
    // Refused calls leave LastMessage as it was; only a refused Reset says why.
    static constexpr bool failureMessages = false;
};

// Overrides the calls whose effect is particular to memory or to the log. For the rest it relies
// on GfxDeviceCommon, which also holds the state, the bound objects and the default surfaces used
// here.
class NullDevice : public GfxDeviceCommon<NullGfxDevice, NullTypes> {
    using Base = GfxDeviceCommon<NullGfxDevice, NullTypes>;

public:
    NullDevice(const NullAdapterConfig& adapter, const GfxPresentParams& params)
        : Base(params), adapter_(adapter)
    {
        caps_ = adapter.caps;
        // A zero back buffer size is raised to one pixel so the surfaces always have storage: 0 by
        // 0 becomes 1 by 1, and 0 by 480 becomes 1 by 480. A zero format falls back to X8R8G8B8.
        uint32_t w = std::max(params.BackBufferWidth, 1u),
                 h = std::max(params.BackBufferHeight, 1u);
        uint32_t fmt = params.BackBufferFormat ? params.BackBufferFormat : D3DFMT_X8R8G8B8;
        backBuffer_ = new NullSurface(shared_, w, h, fmt, 0, false);
        autoDepth_ = new NullSurface(shared_, w, h, D3DFMT_D16, 0, false);
        ResetState();
    }

    // ---- recording ----
    void SetRecording(bool on, size_t limit) override
    {
        recording_ = on;
        limit_ = limit;
    }
    const std::vector<NullCallRecord>& Calls() const override { return calls_; }
    void ClearCalls() override { calls_.clear(); }
    // Sees only what was recorded, so calls made while recording was off or after the limit was
    // reached are missing from the result.
    size_t CountCalls(uint8_t call) const override
    {
        return size_t(std::count_if(calls_.begin(), calls_.end(),
                                    [call](const NullCallRecord& r) { return r.call == call; }));
    }
    void SetLost(bool lost) override
    {
        // Losing the device also sets needsReset_, and ending the loss leaves it set.
        // TestCooperativeLevel thus goes from DEVICELOST after SetLost(true), to DEVICENOTRESET
        // after SetLost(false), to OK after a successful Reset.
        if (lost)
            lost_ = needsReset_ = true;
        else
            lost_ = false;
    }
    int DefaultPoolObjects() const override { return shared_->defaultPoolObjects; }

    // ---- lifetime ----
    int32_t TestCooperativeLevel() override
    {
        return lost_ ? D3DERR_DEVICELOST : needsReset_ ? D3DERR_DEVICENOTRESET : D3D_OK;
    }

    int32_t Reset(GfxPresentParams* params) override
    {
        // Logged before the checks, so a refused Reset appears in the record too.
        Record(NULLCALL_RESET);
        // Loss is reported ahead of missing parameters, so a lost device answers DEVICELOST even
        // when params is null.
        if (!params || lost_)
            return lost_ ? D3DERR_DEVICELOST : D3DERR_INVALIDCALL;
        // Runs before anything is changed, so a refusal leaves the parameters, surfaces, states
        // and needsReset_ as they were.
        if (CheckResetAllowed() != D3D_OK)
            return D3DERR_INVALIDCALL;
        params_ = *params;
        // The bound targets are dropped before the default surfaces are resized. Both surfaces
        // keep their objects and only get new storage, with the same minimum of one pixel as in
        // the constructor.
        SetTargets(nullptr, nullptr);
        backBuffer_->Resize(std::max(params_.BackBufferWidth, 1u),
                            std::max(params_.BackBufferHeight, 1u));
        autoDepth_->Resize(std::max(params_.BackBufferWidth, 1u),
                           std::max(params_.BackBufferHeight, 1u));
        needsReset_ = false;
        ResetState();
        return D3D_OK;
    }

    int32_t Present() override
    {
        Record(NULLCALL_PRESENT);
        // Only a current loss fails here. The state in which a reset is still due is told by
        // TestCooperativeLevel alone.
        return lost_ ? D3DERR_DEVICELOST : D3D_OK;
    }

    int32_t BeginScene() override
    {
        Record(NULLCALL_BEGINSCENE);
        return Base::BeginScene();
    }

    int32_t EndScene() override
    {
        Record(NULLCALL_ENDSCENE);
        return Base::EndScene();
    }

    // Depth and stencil values are ignored and only the flags and colour are logged. Without the
    // target flag or a bound target the call succeeds and changes no pixels.
    int32_t Clear(uint32_t count, const GfxRect* rects, uint32_t flags, uint32_t colour, float,
                  uint32_t) override
    {
        Record(NULLCALL_CLEAR, flags, colour);
        if (!(flags & D3DCLEAR_TARGET) || !target_)
            return D3D_OK;
        ForEachClearRect(count, rects,
                         [&](const GfxRect& r) { FillPlane(target_->PlaneRef(), r, colour); });
        return D3D_OK;
    }

    int32_t SetViewport(const GfxViewport* v) override
    {
        // The record needs the viewport's fields, so a null pointer is not logged; the base class
        // still receives it and decides the result.
        if (v)
            Record(NULLCALL_SETVIEWPORT, v->X, v->Y, v->Width, v->Height);
        return Base::SetViewport(v);
    }

    int32_t SetTransform(uint32_t state, const GfxMatrix* m) override
    {
        Record(NULLCALL_SETTRANSFORM, state);
        return Base::SetTransform(state, m);
    }

    // Every call counts as a state set, refused ones too.
    int32_t SetRenderState(uint32_t state, uint32_t value) override
    {
        Record(NULLCALL_SETRENDERSTATE, state, value);
        // Both render states and texture stage states raise this one counter, and they do so
        // before their range checks.
        shared_->stats.renderStateSets++;
        if (state >= GFX_RENDER_STATE_COUNT)
            return D3DERR_INVALIDCALL;
        states_.render[state] = value;
        return D3D_OK;
    }

    int32_t SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override
    {
        Record(NULLCALL_SETSTAGESTATE, stage, type, value);
        shared_->stats.renderStateSets++;
        if (stage >= GFX_STAGE_COUNT || type >= GFX_STAGE_STATE_COUNT)
            return D3DERR_INVALIDCALL;
        states_.stage[stage][type] = value;
        return D3D_OK;
    }

    int32_t SetTexture(uint32_t stage, GfxTexture* texture) override
    {
        // The log keeps whether a texture was bound or cleared, not which one, so no record holds
        // a pointer to a resource.
        Record(NULLCALL_SETTEXTURE, stage, texture ? 1 : 0);
        return Base::SetTexture(stage, texture);
    }

    // ---- resources ----
    int32_t CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format,
                          uint32_t pool, GfxTexture** texture) override
    {
        Record(NULLCALL_CREATETEXTURE, w, h, format, usage);
        // The limits are inclusive: with a maximum of 4096 a width of 4096 passes and 4097 is
        // refused. On any refusal the output pointer is left unwritten.
        if (!texture || w == 0 || h == 0 || w > caps_.MaxTextureWidth || h > caps_.MaxTextureHeight)
            return D3DERR_INVALIDCALL;
        // Both tests must pass, so a depth format placed in the adapter's texture list still
        // cannot become a texture.
        if (!IsColourFormat(format) || !Accepts(adapter_.textureFormats, format))
            return D3DERR_INVALIDCALL;
        if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT)
            return D3DERR_INVALIDCALL;
        *texture = new NullTexture(shared_, w, h, levels, usage, format, pool);
        return D3D_OK;
    }

    int32_t CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                               GfxVertexBuffer** buffer) override
    {
        // The third value tells the two buffer kinds apart in the log, as they share one call
        // code: 0 for a vertex buffer, 1 for an index buffer.
        Record(NULLCALL_CREATEBUFFER, length, usage, 0);
        return Base::CreateVertexBuffer(length, usage, fvf, pool, buffer);
    }

    int32_t CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                              GfxIndexBuffer** buffer) override
    {
        Record(NULLCALL_CREATEBUFFER, length, usage, 1);
        return Base::CreateIndexBuffer(length, usage, format, pool, buffer);
    }

    // Takes any colour format with a whole pixel size and does not consult the adapter's texture
    // list. The surface counts as a default-pool object until it is destroyed.
    int32_t CreateRenderTarget(uint32_t w, uint32_t h, uint32_t format, uint32_t, int32_t,
                               GfxSurface** surface) override
    {
        Record(NULLCALL_CREATESURFACE, w, h, format);
        if (!surface || w == 0 || h == 0 || FormatBytesPerPixel(format) == 0 ||
            IsDepthFormat(format))
            return D3DERR_INVALIDCALL;
        *surface = new NullSurface(shared_, w, h, format, D3DUSAGE_RENDERTARGET, true);
        return D3D_OK;
    }

    int32_t CreateDepthStencilSurface(uint32_t w, uint32_t h, uint32_t format, uint32_t,
                                      GfxSurface** surface) override
    {
        Record(NULLCALL_CREATESURFACE, w, h, format);
        // The format must be a depth format and also be on the adapter's list. With the default
        // configuration D24X8 passes and D24S8 is refused.
        if (!surface || w == 0 || h == 0 || !IsDepthFormat(format) ||
            !Accepts(adapter_.depthFormats, format))
            return D3DERR_INVALIDCALL;
        *surface = new NullSurface(shared_, w, h, format, D3DUSAGE_DEPTHSTENCIL, true);
        return D3D_OK;
    }

    int32_t SetRenderTarget(GfxSurface* target, GfxSurface* depth) override
    {
        Record(NULLCALL_SETRENDERTARGET, depth ? 1 : 0);
        return Base::SetRenderTarget(target, depth);
    }

    int32_t CopyRects(GfxSurface* source, const GfxRect* rects, uint32_t count, GfxSurface* dest,
                      const GfxPoint* points) override
    {
        Record(NULLCALL_COPYRECTS, count);
        // The casts are unchecked, so both surfaces must have been created by this kind of device.
        auto* s = static_cast<NullSurface*>(source);
        auto* d = static_cast<NullSurface*>(dest);
        if (!s || !d)
            return D3DERR_INVALIDCALL;
        Plane& sp = s->PlaneRef();
        Plane& dp = d->PlaneRef();
        int bpp = FormatBytesPerPixel(sp.format);
        // Pixels are copied as raw bytes with no conversion, which is why both formats must be
        // equal and have a whole pixel size.
        if (sp.format != dp.format || bpp == 0 || IsDepthFormat(sp.format))
            return D3DERR_INVALIDCALL;
        size_t sPitch = FormatPitch(sp.format, int(sp.width));
        size_t dPitch = FormatPitch(dp.format, int(dp.width));
        return ForEachCopyRect(s, rects, count, d, points, [&](const GfxRect& r, GfxPoint p) {
            // Copies row by row because the two pitches can differ. With 2-byte pixels, a
            // rectangle from (2,1) to (6,3) sent to (0,4) moves 8 bytes from row 1 to row 4 and 8
            // from row 2 to row 5. memmove is used since source and destination can be the same
            // surface and a row may overlap itself.
            for (int32_t y = 0; y < r.bottom - r.top; y++)
                std::memmove(dp.data.data() + size_t(p.y + y) * dPitch + size_t(p.x) * size_t(bpp),
                             sp.data.data() + size_t(r.top + y) * sPitch +
                                 size_t(r.left) * size_t(bpp),
                             size_t(r.right - r.left) * size_t(bpp));
            return true;
        });
    }

    int32_t SetStreamSource(uint32_t stream, GfxVertexBuffer* buffer, uint32_t stride) override
    {
        Record(NULLCALL_SETSTREAM, stride);
        return Base::SetStreamSource(stream, buffer, stride);
    }

    int32_t SetIndices(GfxIndexBuffer* buffer, uint32_t baseVertex) override
    {
        Record(NULLCALL_SETINDICES, baseVertex);
        return Base::SetIndices(buffer, baseVertex);
    }

    // Draws of no primitives count as draws.
    int32_t DrawPrimitive(uint32_t type, uint32_t start, uint32_t count) override
    {
        Record(NULLCALL_DRAW, type, start, count);
        uint64_t vertices;
        // The vertex count that CheckDraw works out is not needed, as nothing is drawn. The call
        // is made for its validation, and only a valid draw goes on to CountDraw.
        if (CheckDraw(type, start, count, &vertices) != D3D_OK)
            return D3DERR_INVALIDCALL;
        return CountDraw(count);
    }

    int32_t DrawIndexedPrimitive(uint32_t type, uint32_t minIndex, uint32_t numVertices,
                                 uint32_t startIndex, uint32_t count) override
    {
        // The record holds four values, so minIndex is left out, and numVertices comes last rather
        // than in argument order.
        Record(NULLCALL_DRAWINDEXED, type, startIndex, count, numVertices);
        uint64_t indices;
        if (CheckIndexedDraw(type, minIndex, numVertices, startIndex, count, &indices) != D3D_OK)
            return D3DERR_INVALIDCALL;
        return CountDraw(count);
    }

    int32_t CreateVertexShader(const VsDeclaration* decl, const VsProgram* program,
                               uint32_t* handle, uint32_t) override
    {
        if (!decl || !program || !handle)
            return D3DERR_INVALIDCALL;
        size_t slot = FreeProgramSlot();
        vertexPrograms_[slot].live = true;
        *handle = ProgramHandle(slot);
        // Logged at the end because the handle is known only now. A refused creation therefore
        // leaves no record, unlike most other calls here.
        Record(NULLCALL_CREATEVERTEXSHADER, *handle);
        return D3D_OK;
    }

    int32_t DeleteVertexShader(uint32_t handle) override
    {
        Record(NULLCALL_DELETEVERTEXSHADER, handle);
        // Deleting a handle that names no live program is refused but has already been logged.
        if (!LiveProgram(handle))
            return D3DERR_INVALIDCALL;
        DropProgram(handle);
        return D3D_OK;
    }

    int32_t SetVertexShader(uint32_t handle) override
    {
        Record(NULLCALL_SETVERTEXSHADER, handle);
        return Base::SetVertexShader(handle);
    }

    int32_t SetVertexShaderConstant(uint32_t reg, const void* data, uint32_t count) override
    {
        Record(NULLCALL_SETCONSTANT, reg, count);
        return Base::SetVertexShaderConstant(reg, data, count);
    }

private:
    static bool Accepts(const std::vector<uint32_t>& list, uint32_t f)
    {
        return std::find(list.begin(), list.end(), f) != list.end();
    }

    void Record(uint8_t call, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0)
    {
        // Once the limit is reached new calls are dropped and the oldest are kept, so memory stays
        // bounded. The default limit is 1048576 records.
        if (recording_ && calls_.size() < limit_)
            calls_.push_back(NullCallRecord{call, a, b, c, d});
    }

    void ResetState()
    {
        ResetCommonState();
        inScene_ = false;
    }

    // A copy of the adapter's settings, so the device does not depend on the system that created
    // it staying alive.
    NullAdapterConfig adapter_;
    std::vector<NullCallRecord> calls_;
    bool recording_ = true;
    size_t limit_ = 1u << 20;
    bool lost_ = false, needsReset_ = false;
};

// Answers each query from its own copy of the configuration, which never changes after
// construction. Methods look the adapter up through Adapter and treat a null result as an invalid
// call.
class NullSystem : public GfxSystem {
public:
    explicit NullSystem(const NullSystemConfig& config) : config_(config) {}

    uint32_t GetAdapterCount() override { return uint32_t(config_.adapters.size()); }

    int32_t GetAdapterIdentifier(uint32_t adapter, uint32_t, GfxAdapterIdentifier* id) override
    {
        const NullAdapterConfig* a = Adapter(adapter);
        if (!a || !id)
            return D3DERR_INVALIDCALL;
        std::memset(id, 0, sizeof *id);
        std::snprintf(id->Driver, sizeof id->Driver, "null");
        std::snprintf(id->Description, sizeof id->Description, "%s", a->description.c_str());
        return D3D_OK;
    }

    uint32_t GetAdapterModeCount(uint32_t adapter) override
    {
        const NullAdapterConfig* a = Adapter(adapter);
        return a ? uint32_t(a->modes.size()) : 0;
    }

    int32_t EnumAdapterModes(uint32_t adapter, uint32_t mode, GfxDisplayMode* out) override
    {
        const NullAdapterConfig* a = Adapter(adapter);
        if (!a || mode >= a->modes.size() || !out)
            return D3DERR_INVALIDCALL;
        *out = a->modes[mode];
        return D3D_OK;
    }

    int32_t GetAdapterDisplayMode(uint32_t adapter, GfxDisplayMode* out) override
    {
        const NullAdapterConfig* a = Adapter(adapter);
        if (!a || !out)
            return D3DERR_INVALIDCALL;
        *out = a->desktop;
        return D3D_OK;
    }

    int32_t CheckDeviceType(uint32_t adapter, uint32_t type, uint32_t display, uint32_t,
                            int32_t) override
    {
        if (!Adapter(adapter) || type != D3DDEVTYPE_HAL)
            return D3DERR_INVALIDCALL;
        // Accepts colour formats of at least two bytes per pixel. This is a general rule, not a
        // list taken from the adapter's configuration.
        return FormatBytesPerPixel(display) >= 2 && !IsDepthFormat(display) ? D3D_OK
                                                                            : D3DERR_NOTAVAILABLE;
    }

    int32_t CheckDeviceFormat(uint32_t adapter, uint32_t type, uint32_t, uint32_t usage, uint32_t,
                              uint32_t format) override
    {
        const NullAdapterConfig* a = Adapter(adapter);
        if (!a || type != D3DDEVTYPE_HAL)
            return D3DERR_INVALIDCALL;
        // Only the depth bit changes the list consulted; render-target usage is answered from the
        // texture list like plain textures.
        const std::vector<uint32_t>& list =
            (usage & D3DUSAGE_DEPTHSTENCIL) ? a->depthFormats : a->textureFormats;
        return std::find(list.begin(), list.end(), format) != list.end() ? D3D_OK
                                                                         : D3DERR_NOTAVAILABLE;
    }

    int32_t CheckDepthStencilMatch(uint32_t adapter, uint32_t type, uint32_t, uint32_t,
                                   uint32_t depth) override
    {
        // Reuses the depth branch of CheckDeviceFormat, so the answer depends on the depth format
        // alone and not on the display or target format.
        return CheckDeviceFormat(adapter, type, 0, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, depth);
    }

    int32_t CheckDeviceMultiSampleType(uint32_t adapter, uint32_t, uint32_t, int32_t,
                                       uint32_t multiSample) override
    {
        const NullAdapterConfig* a = Adapter(adapter);
        if (!a)
            return D3DERR_INVALIDCALL;
        // A configured maximum of 0 is treated as 1, so sample types 0 and 1 always pass. With a
        // maximum of 4, type 4 passes and 5 is not available.
        return multiSample <= std::max(a->maxMultiSample, 1u) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    int32_t GetDeviceCaps(uint32_t adapter, uint32_t type, GfxCaps* caps) override
    {
        const NullAdapterConfig* a = Adapter(adapter);
        if (!a || type != D3DDEVTYPE_HAL || !caps)
            return D3DERR_INVALIDCALL;
        *caps = a->caps;
        // The configured caps may carry any ordinal, so the number asked for is written over it in
        // the caller's copy.
        caps->AdapterOrdinal = adapter;
        return D3D_OK;
    }

    int32_t CreateDevice(uint32_t adapter, uint32_t type, void*, uint32_t behaviour,
                         GfxPresentParams* params, std::unique_ptr<GfxDevice>* device) override
    {
        const NullAdapterConfig* a = Adapter(adapter);
        // A pure device is refused outright. The window argument is ignored, and the parameters
        // are read but not changed.
        if (!a || type != D3DDEVTYPE_HAL || !params || !device ||
            (behaviour & D3DCREATE_PUREDEVICE))
            return D3DERR_INVALIDCALL;
        *device = std::make_unique<NullDevice>(*a, *params);
        return D3D_OK;
    }

private:
    // Serves as the range check for the whole class, giving null for a number past the end. The
    // pointer leads into config_ and must not outlive the system.
    const NullAdapterConfig* Adapter(uint32_t i) const
    {
        return i < config_.adapters.size() ? &config_.adapters[i] : nullptr;
    }
    NullSystemConfig config_;
};

}  // namespace

// Returns the configuration by value, so a caller can change modes, formats or limits and pass the
// result to CreateNullSystem without affecting others.
NullSystemConfig DefaultNullConfig()
{
    NullAdapterConfig a;
    a.description = "Null device";
    a.desktop = GfxDisplayMode{1024, 768, 60, D3DFMT_X8R8G8B8};
    a.modes = {{640, 480, 60, D3DFMT_X8R8G8B8},
               {800, 600, 60, D3DFMT_X8R8G8B8},
               {1024, 768, 60, D3DFMT_X8R8G8B8}};
    GfxCaps& c = a.caps;
    c = GfxCaps{};
    c.DeviceType = D3DDEVTYPE_HAL;
    c.Caps2 = D3DCAPS2_CANRENDERWINDOWED | D3DCAPS2_DYNAMICTEXTURES;
    c.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    c.RasterCaps =
        D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_ANISOTROPY;
    c.SrcBlendCaps = c.DestBlendCaps = 0x3FF;
    c.TextureFilterCaps = D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC |
                          D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                          D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    c.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR |
                           D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER;
    c.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                      D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_ADD;
    // The size limits are enforced by CreateTexture and not just reported, so changing them here
    // changes which textures can be created.
    c.MaxTextureWidth = c.MaxTextureHeight = 4096;
    c.MaxAnisotropy = 16;
    c.MaxTextureBlendStages = c.MaxSimultaneousTextures = GFX_TEXTURE_STAGES;
    c.VertexShaderVersion = GFX_VS_VERSION_1_1;
    c.MaxVertexShaderConst = GFX_VS_CONSTANTS;
    // Both lists serve twice: the system's format queries read them, and the device checks them
    // again when it creates textures and depth surfaces, so query and creation agree.
    a.depthFormats = {D3DFMT_D16, D3DFMT_D24X8};
    a.textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                        D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4,
                        D3DFMT_L8,       D3DFMT_DXT1,     D3DFMT_DXT3};
    a.maxMultiSample = 1;
    NullSystemConfig config;
    config.adapters.push_back(a);
    return config;
}

std::unique_ptr<GfxSystem> CreateNullSystem(const NullSystemConfig& config)
{
    return std::make_unique<NullSystem>(config);
}

// Gives null when the device is of another kind, such as one from the GL system, or when the
// pointer itself is null. The result points to the same object and passes on no ownership.
NullGfxDevice* AsNullDevice(GfxDevice* device)
{
    return dynamic_cast<NullGfxDevice*>(device);
}
