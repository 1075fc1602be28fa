// The null graphics back end: the same system and device interface, drawing nothing. Runs
// without graphics use it, and tests use it to see which calls reach the device.
//
// Resources are real system-memory objects (locks return memory, surfaces keep their
// contents, Clear fills colour targets), so code that writes textures or reads back a
// cleared target behaves as on a real device. Adapters, modes and capabilities come from a
// configuration, so enumeration can be tested against chosen mode lists.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"

struct NullAdapterConfig {
    std::string description;
    GfxDisplayMode desktop;
    std::vector<GfxDisplayMode> modes;
    GfxCaps caps;
    std::vector<uint32_t> depthFormats;    // formats CheckDeviceFormat accepts for depth
    std::vector<uint32_t> textureFormats;  // formats accepted for textures (DXT among them)
    uint32_t maxMultiSample;               // highest multisample type accepted
};

struct NullSystemConfig {
    std::vector<NullAdapterConfig> adapters;
};

// One adapter "Null device" with 640x480, 800x600 and 1024x768 X8R8G8B8 at 60 Hz, D16 and
// D24X8 depth, every texture format, and the caps of the GL back end.
NullSystemConfig DefaultNullConfig();
std::unique_ptr<GfxSystem> CreateNullSystem(const NullSystemConfig& config);

// Recorded calls.
enum : uint8_t {
    NULLCALL_SETRENDERSTATE,   // a = state, b = value
    NULLCALL_SETSTAGESTATE,    // a = stage, b = type, c = value
    NULLCALL_SETTEXTURE,       // a = stage, b = 1 when a texture
    NULLCALL_SETVERTEXSHADER,  // a = handle
    NULLCALL_SETCONSTANT,      // a = register, b = count
    NULLCALL_SETTRANSFORM,     // a = state
    NULLCALL_SETVIEWPORT,      // a = x, b = y, c = width, d = height
    NULLCALL_CLEAR,            // a = flags, b = colour
    NULLCALL_DRAWINDEXED,      // a = type, b = start index, c = primitives, d = vertices
    NULLCALL_DRAW,             // a = type, b = start vertex, c = primitives
    NULLCALL_SETSTREAM,        // a = stride
    NULLCALL_SETINDICES,       // a = base vertex
    NULLCALL_SETRENDERTARGET,  // a = 1 with a depth surface
    NULLCALL_BEGINSCENE,
    NULLCALL_ENDSCENE,
    NULLCALL_PRESENT,
    NULLCALL_RESET,
    NULLCALL_CREATETEXTURE,       // a = width, b = height, c = format, d = usage
    NULLCALL_CREATEBUFFER,        // a = length, b = usage, c = 1 for index buffers
    NULLCALL_CREATESURFACE,       // a = width, b = height, c = format
    NULLCALL_CREATEVERTEXSHADER,  // a = handle
    NULLCALL_DELETEVERTEXSHADER,  // a = handle
    NULLCALL_COPYRECTS,           // a = count
};

struct NullCallRecord {
    uint8_t call;
    uint32_t a, b, c, d;
};

class NullGfxDevice : public GfxDevice {
public:
    ~NullGfxDevice() override = default;
    // Recording is on from creation; at most `limit` records are kept (the oldest stay).
    virtual void SetRecording(bool on, size_t limit = 1u << 20) = 0;
    virtual const std::vector<NullCallRecord>& Calls() const = 0;
    virtual void ClearCalls() = 0;
    virtual size_t CountCalls(uint8_t call) const = 0;
    // Lost-device answers: while lost TestCooperativeLevel and Present give DEVICELOST; after
    // the loss ends they give DEVICENOTRESET until a Reset succeeds.
    virtual void SetLost(bool lost) = 0;
    // Resources of the default pool alive now (Reset fails while any is).
    virtual int DefaultPoolObjects() const = 0;
};

// The device of a null system as its recording type (null for other devices).
NullGfxDevice* AsNullDevice(GfxDevice* device);
