// The graphics device interface: a Direct3D-8-shaped system (adapters, modes, capabilities,
// device creation) and device (states, textures, surfaces, buffers, vs.1.1 vertex programs,
// transforms, drawing, present, read-back), with exactly the surface the renderer uses.
// Two back ends implement it: OpenGL 3.3 core through SDL2 (gl_device.h) and the null device
// that draws nothing and records calls (null_device.h).
//
// Codes and numbers follow the Direct3D 8 interface, so that the renderer's state tables,
// logged result codes and stored format codes keep their meaning. Conventions are
// Direct3D's: screen and texture y run downward, clip-space depth runs 0..1, matrices are
// row-vector (translation in the fourth row), pre-transformed vertices have pixel centres at
// whole coordinates, colours are 0xAARRGGBB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/gfx/format.h"

struct VsProgram;  // platform/gfx/vsasm.h

// ---- Result codes (values of the Direct3D 8 interface, as signed 32-bit) ----
constexpr int32_t D3D_OK = 0;
constexpr int32_t D3DERR_WRONGTEXTUREFORMAT = int32_t(0x88760818u);
constexpr int32_t D3DERR_DEVICELOST = int32_t(0x88760868u);
constexpr int32_t D3DERR_DEVICENOTRESET = int32_t(0x88760869u);
constexpr int32_t D3DERR_NOTAVAILABLE = int32_t(0x8876086Au);
constexpr int32_t D3DERR_INVALIDCALL = int32_t(0x8876086Cu);
constexpr int32_t D3DERR_OUTOFVIDEOMEMORY = int32_t(0x8876017Cu);
constexpr int32_t D3DXERR_INVALIDDATA = int32_t(0x88760B59u);
constexpr int32_t E_OUTOFMEMORY_CODE = int32_t(0x8007000Eu);
constexpr int32_t E_FAIL_CODE = int32_t(0x80004005u);

// ---- Render states (ids 0..171 as the state cache indexes them) ----
enum : uint32_t {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_LINEPATTERN = 10,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LASTPIXEL = 16,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_ZVISIBLE = 30,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    D3DRS_FOGSTART = 36,  // float bits
    D3DRS_FOGEND = 37,    // float bits
    D3DRS_FOGDENSITY = 38,
    D3DRS_EDGEANTIALIAS = 40,
    D3DRS_ZBIAS = 47,
    D3DRS_RANGEFOGENABLE = 48,
    D3DRS_STENCILENABLE = 52,
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_WRAP0 = 128,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_VERTEXBLEND = 151,
    D3DRS_CLIPPLANEENABLE = 152,
    D3DRS_SOFTWAREVERTEXPROCESSING = 153,
    D3DRS_POINTSIZE = 154,
    D3DRS_MULTISAMPLEANTIALIAS = 161,
    D3DRS_INDEXEDVERTEXBLENDENABLE = 167,
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_BLENDOP = 171,
};
constexpr uint32_t GFX_RENDER_STATE_COUNT = 172;

// ---- Texture-stage states (ids 0..28 per stage) ----
enum : uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_ADDRESSU = 13,
    D3DTSS_ADDRESSV = 14,
    D3DTSS_BORDERCOLOR = 15,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
    D3DTSS_MIPFILTER = 18,
    D3DTSS_MIPMAPLODBIAS = 19,  // float bits
    D3DTSS_MAXMIPLEVEL = 20,
    D3DTSS_MAXANISOTROPY = 21,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_ADDRESSW = 25,
    D3DTSS_RESULTARG = 28,
};
constexpr uint32_t GFX_STAGE_STATE_COUNT = 29;
constexpr uint32_t GFX_STAGE_COUNT = 8;     // stages whose states are kept
constexpr uint32_t GFX_TEXTURE_STAGES = 2;  // stages that sample and blend

// Texture operations.
enum : uint32_t {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
};
// Texture arguments.
enum : uint32_t {
    D3DTA_DIFFUSE = 0,
    D3DTA_CURRENT = 1,
    D3DTA_TEXTURE = 2,
    D3DTA_TFACTOR = 3,
    D3DTA_SPECULAR = 4,
    D3DTA_SELECTMASK = 0x0F,
};
// Addressing, filters.
enum : uint32_t {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
};
enum : uint32_t {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
};
// Blend factors.
enum : uint32_t {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
};
// Comparison functions (Z and alpha test).
enum : uint32_t {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};
// Cull modes: which screen winding is dropped (screen y down).
enum : uint32_t {
    D3DCULL_NONE = 1,
    D3DCULL_CW = 2,
    D3DCULL_CCW = 3,
};
enum : uint32_t {
    D3DFOG_NONE = 0,
    D3DFOG_LINEAR = 3,
};
enum : uint32_t {
    D3DFILL_SOLID = 3,
    D3DSHADE_GOURAUD = 2,
    D3DBLENDOP_ADD = 1,
};

// ---- Resources: pools, usage, locks, clear flags, primitives, transforms ----
enum : uint32_t {
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
};
enum : uint32_t {
    D3DUSAGE_RENDERTARGET = 0x1,
    D3DUSAGE_DEPTHSTENCIL = 0x2,
    D3DUSAGE_WRITEONLY = 0x8,
    D3DUSAGE_SOFTWAREPROCESSING = 0x10,
    D3DUSAGE_DYNAMIC = 0x200,
};
enum : uint32_t {
    D3DLOCK_READONLY = 0x10,
    D3DLOCK_NOSYSLOCK = 0x800,
    D3DLOCK_NOOVERWRITE = 0x1000,
    D3DLOCK_DISCARD = 0x2000,
};
enum : uint32_t {
    D3DCLEAR_TARGET = 1,
    D3DCLEAR_ZBUFFER = 2,
    D3DCLEAR_STENCIL = 4,
};
enum : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_TRIANGLELIST = 4,
};
enum : uint32_t {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    D3DTS_WORLD = 256,
};
enum : uint32_t {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_TEXTURE = 3,
};
enum : uint32_t {
    D3DDEVTYPE_HAL = 1,
};
enum : uint32_t {
    D3DSWAPEFFECT_DISCARD = 1,
    D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 1,
    D3DPRESENT_INTERVAL_DEFAULT = 0,
    D3DPRESENT_INTERVAL_ONE = 1,
    D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u,
    D3DBACKBUFFER_TYPE_MONO = 0,
};
enum : uint32_t {
    D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
    D3DCREATE_MIXED_VERTEXPROCESSING = 0x80,
    D3DCREATE_PUREDEVICE = 0x10,
};

// ---- Flexible vertex format bits ----
enum : uint32_t {
    D3DFVF_XYZ = 0x002,
    D3DFVF_XYZRHW = 0x004,
    D3DFVF_POSITION_MASK = 0x00E,
    D3DFVF_NORMAL = 0x010,
    D3DFVF_DIFFUSE = 0x040,
    D3DFVF_SPECULAR = 0x080,
    D3DFVF_TEXCOUNT_MASK = 0xF00,
    D3DFVF_TEXCOUNT_SHIFT = 8,
    D3DFVF_TEX1 = 0x100,
    D3DFVF_TEX2 = 0x200,
};
// Bytes of one vertex of an FVF code (position, normal, colours, coordinate pairs);
// 0 for codes this layer does not draw.
uint32_t FvfSize(uint32_t fvf);
// True when SetVertexShader's argument is a program handle rather than an FVF code.
inline bool IsShaderHandle(uint32_t handle)
{
    return (handle & 1u) != 0;
}

// ---- Capability bits ----
enum : uint32_t {
    D3DCAPS2_CANRENDERWINDOWED = 0x00080000,
    D3DCAPS2_DYNAMICTEXTURES = 0x20000000,
    D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000,
    D3DPTADDRESSCAPS_WRAP = 0x1,
    D3DPTADDRESSCAPS_MIRROR = 0x2,
    D3DPTADDRESSCAPS_CLAMP = 0x4,
    D3DPTADDRESSCAPS_BORDER = 0x8,
    D3DPBLENDCAPS_ZERO = 0x1,
    D3DPBLENDCAPS_ONE = 0x2,
    D3DPBLENDCAPS_SRCCOLOR = 0x4,
    D3DPBLENDCAPS_INVSRCCOLOR = 0x8,
    D3DPBLENDCAPS_SRCALPHA = 0x10,
    D3DPBLENDCAPS_INVSRCALPHA = 0x20,
    D3DPBLENDCAPS_DESTALPHA = 0x40,
    D3DPBLENDCAPS_INVDESTALPHA = 0x80,
    D3DPBLENDCAPS_DESTCOLOR = 0x100,
    D3DPBLENDCAPS_INVDESTCOLOR = 0x200,
    D3DTEXOPCAPS_DISABLE = 0x1,
    D3DTEXOPCAPS_SELECTARG1 = 0x2,
    D3DTEXOPCAPS_SELECTARG2 = 0x4,
    D3DTEXOPCAPS_MODULATE = 0x8,
    D3DTEXOPCAPS_MODULATE2X = 0x10,
    D3DTEXOPCAPS_ADD = 0x40,
    D3DPRASTERCAPS_FOGVERTEX = 0x80,
    D3DPRASTERCAPS_MIPMAPLODBIAS = 0x2000,
    D3DPRASTERCAPS_ANISOTROPY = 0x20000,
    D3DPTFILTERCAPS_MINFLINEAR = 0x200,
    D3DPTFILTERCAPS_MINFANISOTROPIC = 0x400,
    D3DPTFILTERCAPS_MIPFPOINT = 0x10000,
    D3DPTFILTERCAPS_MIPFLINEAR = 0x20000,
    D3DPTFILTERCAPS_MAGFLINEAR = 0x2000000,
    D3DPTFILTERCAPS_MAGFANISOTROPIC = 0x4000000,
};
constexpr uint32_t GFX_VS_VERSION_1_1 = 0xFFFE0101u;
constexpr uint32_t GFX_VS_CONSTANTS = 96;

// ---- Records ----
struct GfxMatrix {
    float m[4][4];  // m[row][column]; row-vector convention, translation in m[3]
};

struct GfxRect {
    int32_t left, top, right, bottom;
};

struct GfxPoint {
    int32_t x, y;
};

struct GfxViewport {
    uint32_t X, Y, Width, Height;
    float MinZ, MaxZ;
};

struct GfxDisplayMode {
    uint32_t Width, Height, RefreshRate, Format;
};

struct GfxAdapterIdentifier {
    char Driver[512];
    char Description[512];
    uint32_t VendorId, DeviceId;
};

// The capability fields the renderer reads.
struct GfxCaps {
    uint32_t DeviceType;
    uint32_t AdapterOrdinal;
    uint32_t Caps2;
    uint32_t DevCaps;
    uint32_t RasterCaps;
    uint32_t SrcBlendCaps;
    uint32_t DestBlendCaps;
    uint32_t TextureFilterCaps;
    uint32_t TextureAddressCaps;
    uint32_t TextureOpCaps;
    uint32_t MaxTextureWidth, MaxTextureHeight;
    uint32_t MaxAnisotropy;
    uint32_t MaxTextureBlendStages;
    uint32_t MaxSimultaneousTextures;
    uint32_t VertexShaderVersion;
    uint32_t MaxVertexShaderConst;
};

struct GfxPresentParams {
    uint32_t BackBufferWidth;
    uint32_t BackBufferHeight;
    uint32_t BackBufferFormat;
    uint32_t BackBufferCount;
    uint32_t MultiSampleType;
    uint32_t SwapEffect;
    void* hDeviceWindow;  // the back end's window (an SDL_Window for the GL device)
    int32_t Windowed;
    int32_t EnableAutoDepthStencil;
    uint32_t AutoDepthStencilFormat;
    uint32_t Flags;
    uint32_t FullScreen_RefreshRateInHz;
    uint32_t FullScreen_PresentationInterval;
};

struct GfxSurfaceDesc {
    uint32_t Format;
    uint32_t Type;  // D3DRTYPE_SURFACE or D3DRTYPE_TEXTURE
    uint32_t Usage;
    uint32_t Pool;
    uint32_t Size;  // bytes of the level
    uint32_t Width, Height;
};

struct GfxBufferDesc {
    uint32_t Format;  // D3DFMT_INDEX16/32 for index buffers, 0 for vertex buffers
    uint32_t Usage;
    uint32_t Pool;
    uint32_t Size;  // bytes
    uint32_t FVF;   // vertex buffers only
};

struct GfxLockedRect {
    int32_t Pitch;
    void* pBits;
};

// Vertex program input declaration: stream 0 elements in memory order, each feeding one
// input register v0..v15.
enum : uint8_t {
    VSDT_FLOAT1 = 0,
    VSDT_FLOAT2 = 1,
    VSDT_FLOAT3 = 2,
    VSDT_FLOAT4 = 3,
    VSDT_D3DCOLOR = 4,
};
struct VsDeclElement {
    uint8_t reg;   // input register number
    uint8_t type;  // VSDT_
};
struct VsDeclaration {
    int count;
    VsDeclElement elements[16];
};
// The declaration the FVF code implies: position v0 (FLOAT3, or FLOAT4 when pre-transformed),
// normal v3, diffuse v5, specular v6, coordinate set i v(8 + i).
VsDeclaration DeclarationFromFvf(uint32_t fvf);
// Bytes of one vertex under a declaration.
uint32_t DeclarationSize(const VsDeclaration& decl);

// ---- Statistics of a device, for the benchmarks and tests ----
struct GfxStats {
    uint64_t drawCalls;
    uint64_t primitives;
    uint64_t renderStateSets;    // SetRenderState and SetTextureStageState calls
    uint64_t backendChanges;     // state changes passed on to the back end
    uint64_t backendSkipped;     // state applications the back end's own cache skipped
    uint64_t programBinds;       // program switches at draw time
    uint64_t programsBuilt;      // vertex/fragment programs compiled and linked
    uint64_t programCacheHits;   // draws whose program came from the cache
    uint64_t textureUploads;     // texture levels sent to the back end
    uint64_t bufferUploadBytes;  // vertex and index bytes sent to the back end
};

// ---- Resources ----
// Reference counted like the interface they imitate: creation gives one reference,
// Release drops one and frees the object at zero.
class GfxResource {
public:
    GfxResource(const GfxResource&) = delete;
    GfxResource& operator=(const GfxResource&) = delete;
    uint32_t AddRef() { return ++refs_; }
    uint32_t Release()
    {
        uint32_t left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    uint32_t RefCount() const { return refs_; }

protected:
    GfxResource() = default;
    virtual ~GfxResource() = default;

private:
    uint32_t refs_ = 1;
};

class GfxSurface : public GfxResource {
public:
    virtual int32_t GetDesc(GfxSurfaceDesc* desc) = 0;
    // Locks the whole surface or a rectangle of it. Render targets and the back buffer are
    // read back; writing into a locked render target is not supported and is dropped.
    virtual int32_t LockRect(GfxLockedRect* locked, const GfxRect* rect, uint32_t flags) = 0;
    virtual int32_t UnlockRect() = 0;
};

class GfxTexture : public GfxResource {
public:
    virtual uint32_t GetLevelCount() = 0;
    virtual int32_t GetLevelDesc(uint32_t level, GfxSurfaceDesc* desc) = 0;
    // The surface of a level; the caller owns one reference.
    virtual int32_t GetSurfaceLevel(uint32_t level, GfxSurface** surface) = 0;
    virtual int32_t LockRect(uint32_t level, GfxLockedRect* locked, const GfxRect* rect,
                             uint32_t flags) = 0;
    virtual int32_t UnlockRect(uint32_t level) = 0;
};

class GfxVertexBuffer : public GfxResource {
public:
    // offset and size in bytes; size 0 locks to the end.
    virtual int32_t Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) = 0;
    virtual int32_t Unlock() = 0;
    virtual int32_t GetDesc(GfxBufferDesc* desc) = 0;
};

class GfxIndexBuffer : public GfxResource {
public:
    virtual int32_t Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) = 0;
    virtual int32_t Unlock() = 0;
    virtual int32_t GetDesc(GfxBufferDesc* desc) = 0;
};

// ---- The device ----
class GfxDevice {
public:
    virtual ~GfxDevice() = default;

    // D3D_OK, D3DERR_DEVICELOST (frames must be skipped) or D3DERR_DEVICENOTRESET (Reset).
    virtual int32_t TestCooperativeLevel() = 0;
    virtual int32_t Reset(GfxPresentParams* params) = 0;
    virtual int32_t Present() = 0;
    virtual int32_t GetDeviceCaps(GfxCaps* caps) = 0;

    virtual int32_t BeginScene() = 0;
    virtual int32_t EndScene() = 0;
    // Clears the viewport rectangle (or the given rectangles inside it).
    virtual int32_t Clear(uint32_t count, const GfxRect* rects, uint32_t flags, uint32_t colour,
                          float z, uint32_t stencil) = 0;
    virtual int32_t SetViewport(const GfxViewport* viewport) = 0;
    virtual int32_t GetViewport(GfxViewport* viewport) = 0;
    virtual int32_t SetTransform(uint32_t state, const GfxMatrix* matrix) = 0;
    virtual int32_t GetTransform(uint32_t state, GfxMatrix* matrix) = 0;

    virtual int32_t SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual int32_t GetRenderState(uint32_t state, uint32_t* value) = 0;
    virtual int32_t SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) = 0;
    virtual int32_t GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) = 0;
    virtual int32_t SetTexture(uint32_t stage, GfxTexture* texture) = 0;

    virtual int32_t CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                  uint32_t format, uint32_t pool, GfxTexture** texture) = 0;
    virtual int32_t CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                       GfxVertexBuffer** buffer) = 0;
    virtual int32_t CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format,
                                      uint32_t pool, GfxIndexBuffer** buffer) = 0;
    virtual int32_t CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format,
                                       uint32_t multiSample, int32_t lockable,
                                       GfxSurface** surface) = 0;
    virtual int32_t CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                              uint32_t multiSample, GfxSurface** surface) = 0;

    virtual int32_t GetBackBuffer(uint32_t index, uint32_t type, GfxSurface** surface) = 0;
    virtual int32_t GetRenderTarget(GfxSurface** surface) = 0;
    virtual int32_t GetDepthStencilSurface(GfxSurface** surface) = 0;
    // depth may be null: the target is drawn without a depth buffer.
    virtual int32_t SetRenderTarget(GfxSurface* target, GfxSurface* depth) = 0;
    // Copies rectangles of one colour surface into another of the same format.
    virtual int32_t CopyRects(GfxSurface* source, const GfxRect* rects, uint32_t count,
                              GfxSurface* dest, const GfxPoint* points) = 0;

    virtual int32_t SetStreamSource(uint32_t stream, GfxVertexBuffer* buffer, uint32_t stride) = 0;
    virtual int32_t SetIndices(GfxIndexBuffer* buffer, uint32_t baseVertexIndex) = 0;
    virtual int32_t DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t count) = 0;
    virtual int32_t DrawIndexedPrimitive(uint32_t type, uint32_t minIndex, uint32_t numVertices,
                                         uint32_t startIndex, uint32_t primitiveCount) = 0;

    virtual int32_t CreateVertexShader(const VsDeclaration* declaration, const VsProgram* program,
                                       uint32_t* handle, uint32_t usage) = 0;
    virtual int32_t DeleteVertexShader(uint32_t handle) = 0;
    // A program handle, or an FVF code for the fixed pipeline.
    virtual int32_t SetVertexShader(uint32_t handle) = 0;
    virtual int32_t GetVertexShader(uint32_t* handle) = 0;
    // count four-float registers from `reg`; the file of 96 registers outlives program changes.
    virtual int32_t SetVertexShaderConstant(uint32_t reg, const void* data, uint32_t count) = 0;
    virtual int32_t GetVertexShaderConstant(uint32_t reg, void* data, uint32_t count) = 0;

    // The message of the last failure, "" when none.
    virtual const char* LastMessage() = 0;
    virtual GfxStats GetStats() = 0;
    virtual void ResetStats() = 0;
};

// ---- The system: adapters, modes and device creation ----
class GfxSystem {
public:
    virtual ~GfxSystem() = default;
    virtual uint32_t GetAdapterCount() = 0;
    virtual int32_t GetAdapterIdentifier(uint32_t adapter, uint32_t flags,
                                         GfxAdapterIdentifier* id) = 0;
    virtual uint32_t GetAdapterModeCount(uint32_t adapter) = 0;
    virtual int32_t EnumAdapterModes(uint32_t adapter, uint32_t mode, GfxDisplayMode* out) = 0;
    virtual int32_t GetAdapterDisplayMode(uint32_t adapter, GfxDisplayMode* out) = 0;
    virtual int32_t CheckDeviceType(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat,
                                    uint32_t backBufferFormat, int32_t windowed) = 0;
    virtual int32_t CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                      uint32_t usage, uint32_t resourceType,
                                      uint32_t checkFormat) = 0;
    virtual int32_t CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType,
                                           uint32_t adapterFormat, uint32_t targetFormat,
                                           uint32_t depthFormat) = 0;
    virtual int32_t CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType,
                                               uint32_t format, int32_t windowed,
                                               uint32_t multiSample) = 0;
    virtual int32_t GetDeviceCaps(uint32_t adapter, uint32_t deviceType, GfxCaps* caps) = 0;
    virtual int32_t CreateDevice(uint32_t adapter, uint32_t deviceType, void* window,
                                 uint32_t behaviour, GfxPresentParams* params,
                                 std::unique_ptr<GfxDevice>* device) = 0;
};

// ---- Shared state block of both back ends ----
// The values the interface reports for every render state and stage state, starting at the
// interface's documented defaults.
struct GfxStateBlock {
    uint32_t render[GFX_RENDER_STATE_COUNT];
    uint32_t stage[GFX_STAGE_COUNT][GFX_STAGE_STATE_COUNT];
};
// Fills the defaults of a new device; `depth` says whether ZENABLE starts on.
void ResetStateBlock(GfxStateBlock* block, bool depth);

inline uint32_t FloatBits(float f)
{
    uint32_t u;
    static_assert(sizeof u == sizeof f);
    __builtin_memcpy(&u, &f, sizeof u);
    return u;
}
inline float BitsFloat(uint32_t u)
{
    float f;
    __builtin_memcpy(&f, &u, sizeof f);
    return f;
}
