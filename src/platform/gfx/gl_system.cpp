// The GL system: SDL's displays as adapters, their modes, the capabilities read from a GL
// context, device creation on an SDL window, and the hidden-window device of the tests.
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>

#include "platform/gfx/gl_device.h"
#include "platform/gfx/gl_internal.h"
#include "platform/window/window.h"

namespace {

// Maps an SDL pixel format to one of three display formats. SDL formats other than the two 16-bit
// ones listed, 32-bit or not, are reported as X8R8G8B8, so a mode taken from SDL always carries a
// format that CheckDeviceType accepts.
uint32_t DisplayFormatOf(uint32_t sdlFormat)
{
    switch (sdlFormat) {
    case SDL_PIXELFORMAT_RGB565: return D3DFMT_R5G6B5;
    case SDL_PIXELFORMAT_RGB555: return D3DFMT_X1R5G5B5;
    default: return D3DFMT_X8R8G8B8;
    }
}

// The one list of depth formats this system accepts. CheckDeviceFormat and CheckDepthStencilMatch
// both ask here, so the two queries cannot disagree about a format.
bool DepthFormatSupported(uint32_t f)
{
    return f == D3DFMT_D16 || f == D3DFMT_D24X8 || f == D3DFMT_D24S8 || f == D3DFMT_D32;
}

// Keeps the GL driver libraries loaded once they are in. Quitting SDL video unloads them,
// and loading them again for every device (tests, device recreation) costs far more than the
// memory they keep; it also keeps their frames named in leak reports of the sanitizer runs,
// which suppress leaks inside the driver by library name.
void PinGlDriverLibraries()
{
    static bool pinned = false;
    if (pinned)
        return;
    // Set before the scan, so the scan runs once per process even if it matches nothing. The
    // callers therefore wait until a GL context exists; a call made before the driver is loaded
    // would use up the only scan.
    pinned = true;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) -> int {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium") ||
                         std::strstr(name, "libLLVM") || std::strstr(name, "_mesa.so") ||
                         std::strstr(name, "libglapi"))) {
                // RTLD_NOLOAD only raises the flags of a library already loaded.
                void* h = dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
                (void)h;  // the handle is kept for the life of the process on purpose
            }
            // Zero tells dl_iterate_phdr to go on to the next library. Several of the names can be
            // loaded together, so the walk must not stop at the first match.
            return 0;
        },
        nullptr);
}

}  // namespace

namespace {

// Answers adapter queries from lists filled once by Init, and capability queries from a probe that
// is put off until GetAdapterIdentifier or GetDeviceCaps first needs it. The object owns a hold on
// SDL video, so windows and devices made through it must be gone before it is destroyed.
class GlSystem : public GfxSystem {
public:
    ~GlSystem() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    // Must succeed before the other methods are of use, because the adapter count is zero until it
    // has run. On failure the reason goes into message, which must not be null.
    bool Init(std::string* message)
    {
        if (!StartVideo(message))
            return false;
        int displays = SDL_GetNumVideoDisplays();
        // One adapter is pushed for each display visited, even if its desktop mode cannot be read,
        // so an adapter number equals the SDL display index. At most eight displays are listed:
        // with ten, numbers 0 to 7 exist.
        for (int d = 0; d < displays && d < 8; d++) {
            Adapter a;
            SDL_DisplayMode desk{};
            // If the query fails, desktop stays all zero. The Width test further down then keeps
            // that empty mode out of the mode list.
            if (SDL_GetDesktopDisplayMode(d, &desk) == 0)
                a.desktop =
                    GfxDisplayMode{uint32_t(desk.w), uint32_t(desk.h), uint32_t(desk.refresh_rate),
                                   DisplayFormatOf(desk.format)};
            int n = SDL_GetNumDisplayModes(d);
            for (int i = 0; i < n; i++) {
                SDL_DisplayMode m{};
                // A mode that cannot be read or has no area is skipped, so mode numbers given to
                // callers are positions in a.modes and can be lower than SDL's own index. If SDL's
                // mode 1 is skipped, its mode 2 becomes mode 1 here.
                if (SDL_GetDisplayMode(d, i, &m) != 0 || m.w <= 0 || m.h <= 0)
                    continue;
                a.modes.push_back(GfxDisplayMode{uint32_t(m.w), uint32_t(m.h),
                                                 uint32_t(m.refresh_rate),
                                                 DisplayFormatOf(m.format)});
            }
            // A display that lists no mode (the offscreen driver) offers its desktop mode.
            if (a.modes.empty() && a.desktop.Width > 0)
                a.modes.push_back(a.desktop);
            // SDL may return null for the name, and passing that to %s would be undefined, hence
            // the fallback. snprintf cuts a long name to 63 characters and a terminator.
            const char* name = SDL_GetDisplayName(d);
            std::snprintf(a.name, sizeof a.name, "%s", name ? name : "display");
            adapters_.push_back(a);
        }
        if (adapters_.empty()) {
            *message = "no video display";
            return false;
        }
        return true;
    }

    uint32_t GetAdapterCount() override { return uint32_t(adapters_.size()); }

    int32_t GetAdapterIdentifier(uint32_t adapter, uint32_t, GfxAdapterIdentifier* id) override
    {
        if (adapter >= adapters_.size() || !id)
            return D3DERR_INVALIDCALL;
        // The result is ignored on purpose of the fallback: if the probe fails, renderer_ still
        // holds its initial "OpenGL" and the call succeeds with that as the description.
        Probe();
        std::memset(id, 0, sizeof *id);
        const char* driver = SDL_GetCurrentVideoDriver();
        std::snprintf(id->Driver, sizeof id->Driver, "SDL %s", driver ? driver : "");
        std::snprintf(id->Description, sizeof id->Description, "%s", renderer_.c_str());
        return D3D_OK;
    }

    uint32_t GetAdapterModeCount(uint32_t adapter) override
    {
        return adapter < adapters_.size() ? uint32_t(adapters_[adapter].modes.size()) : 0;
    }

    int32_t EnumAdapterModes(uint32_t adapter, uint32_t mode, GfxDisplayMode* out) override
    {
        if (adapter >= adapters_.size() || mode >= adapters_[adapter].modes.size() || !out)
            return D3DERR_INVALIDCALL;
        *out = adapters_[adapter].modes[mode];
        return D3D_OK;
    }

    int32_t GetAdapterDisplayMode(uint32_t adapter, GfxDisplayMode* out) override
    {
        if (adapter >= adapters_.size() || !out)
            return D3DERR_INVALIDCALL;
        *out = adapters_[adapter].desktop;
        return D3D_OK;
    }

    int32_t CheckDeviceType(uint32_t adapter, uint32_t type, uint32_t display, uint32_t,
                            int32_t) override
    {
        if (adapter >= adapters_.size() || type != D3DDEVTYPE_HAL)
            return D3DERR_INVALIDCALL;
        // Only the display format is judged. An unknown adapter or a type other than HAL is an
        // invalid call, while a known adapter with an unlisted format is merely not available.
        bool ok = display == D3DFMT_X8R8G8B8 || display == D3DFMT_R5G6B5 ||
                  display == D3DFMT_X1R5G5B5 || display == D3DFMT_A8R8G8B8;
        return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    int32_t CheckDeviceFormat(uint32_t adapter, uint32_t type, uint32_t, uint32_t usage, uint32_t,
                              uint32_t format) override
    {
        if (adapter >= adapters_.size() || type != D3DDEVTYPE_HAL)
            return D3DERR_INVALIDCALL;
        bool ok;
        // The depth bit is tested first, so it decides when both usage bits are set. Render
        // targets have a list of three formats; plain textures take each colour format except the
        // 24-bit R8G8B8.
        if (usage & D3DUSAGE_DEPTHSTENCIL)
            ok = DepthFormatSupported(format);
        else if (usage & D3DUSAGE_RENDERTARGET)
            ok = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5;
        else
            ok = IsColourFormat(format) && format != D3DFMT_R8G8B8;
        return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    int32_t CheckDepthStencilMatch(uint32_t adapter, uint32_t type, uint32_t, uint32_t,
                                   uint32_t depth) override
    {
        if (adapter >= adapters_.size() || type != D3DDEVTYPE_HAL)
            return D3DERR_INVALIDCALL;
        return DepthFormatSupported(depth) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    int32_t CheckDeviceMultiSampleType(uint32_t adapter, uint32_t, uint32_t, int32_t,
                                       uint32_t multiSample) override
    {
        if (adapter >= adapters_.size())
            return D3DERR_INVALIDCALL;
        // The back buffer is single-sampled.
        return multiSample <= 1 ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    int32_t GetDeviceCaps(uint32_t adapter, uint32_t type, GfxCaps* caps) override
    {
        if (adapter >= adapters_.size() || type != D3DDEVTYPE_HAL || !caps)
            return D3DERR_INVALIDCALL;
        // Limits can only come from a live context, so a failed probe makes the capabilities
        // unavailable, unlike the identifier, which has a fallback text.
        if (!Probe())
            return D3DERR_NOTAVAILABLE;
        *caps = probeCaps_;
        // The probe runs once for the whole system and its result is shared by the adapters, so
        // the adapter number has to be filled in for each call on the caller's copy.
        caps->AdapterOrdinal = adapter;
        return D3D_OK;
    }

    int32_t CreateDevice(uint32_t adapter, uint32_t type, void* window, uint32_t,
                         GfxPresentParams* params, std::unique_ptr<GfxDevice>* device) override
    {
        if (adapter >= adapters_.size() || type != D3DDEVTYPE_HAL || !params || !device)
            return D3DERR_INVALIDCALL;
        // A window named in the parameters wins over the window argument. Either one must really
        // be an SDL_Window pointer, since the cast from void* cannot check it.
        auto* w = static_cast<SDL_Window*>(params->hDeviceWindow ? params->hDeviceWindow : window);
        // SDL can only create a GL context on a window made with the OpenGL flag, so such a window
        // is required up front; GlWindowFlags supplies that flag.
        if (!w || !(SDL_GetWindowFlags(w) & SDL_WINDOW_OPENGL))
            return D3DERR_INVALIDCALL;
        // SDL also makes the new context current, which the function loading and the extension
        // query below depend on.
        SDL_GLContext ctx = SDL_GL_CreateContext(w);
        if (!ctx)
            return D3DERR_NOTAVAILABLE;
        PinGlDriverLibraries();
        std::string missing;
        if (!LoadGlFunctions(&missing)) {
            SDL_GL_DeleteContext(ctx);
            return D3DERR_NOTAVAILABLE;
        }
        // The resolved window is written into a copy, so the caller's parameters stay unchanged
        // whichever window was chosen.
        GfxPresentParams p = *params;
        p.hDeviceWindow = w;
        std::string message;
        auto dev = CreateGlDeviceObject(
            w, ctx, p, HasGlExtension("GL_EXT_texture_compression_s3tc"), &message);
        if (!dev)
            return D3DERR_NOTAVAILABLE;
        *device = std::move(dev);
        return D3D_OK;
    }

private:
    struct Adapter {
        GfxDisplayMode desktop{};
        std::vector<GfxDisplayMode> modes;
        char name[64] = {};
    };

    // Reads the renderer's name and limits from a short-lived hidden context.
    bool Probe()
    {
        // The outcome of the first attempt is kept, failure included, so repeated queries do not
        // open a window each time.
        if (probed_)
            return probeOk_;
        probed_ = true;
        // Creating the probe context replaces the current one. A device may already be drawing
        // when caps are asked for, so its window and context are remembered here and put back at
        // the end.
        SDL_Window* prevWindow = SDL_GL_GetCurrentWindow();
        SDL_GLContext prevContext = SDL_GL_GetCurrentContext();
        // SDL reads these attributes when the window and context are created, so they must be set
        // before both calls.
        GlSetWindowAttributes();
        SDL_Window* w =
            SDL_CreateWindow("probe", 0, 0, 16, 16, GlWindowFlags() | SDL_WINDOW_HIDDEN);
        if (!w)
            return false;
        SDL_GLContext ctx = SDL_GL_CreateContext(w);
        if (ctx)
            PinGlDriverLibraries();
        if (ctx && LoadGlFunctions(nullptr)) {
            probeCaps_ = GlCapsFromContext();
            const char* r = reinterpret_cast<const char*>(zglGetString(GL_RENDERER));
            renderer_ = std::string("OpenGL ") + (r ? r : "renderer");
            probeOk_ = true;
        }
        // The context goes before its window. A context whose functions failed to load is deleted
        // as well, as this test does not depend on probeOk_.
        if (ctx)
            SDL_GL_DeleteContext(ctx);
        SDL_DestroyWindow(w);
        if (prevContext) {
            SDL_GL_MakeCurrent(prevWindow, prevContext);
            // The function pointers were loaded with the probe context current, so they are loaded
            // again for the restored one. With no earlier context there is nothing to restore, and
            // CreateDevice loads them for its own.
            LoadGlFunctions(nullptr);
        }
        return probeOk_;
    }

    std::vector<Adapter> adapters_;
    bool probed_ = false, probeOk_ = false;
    // Holds real limits only once probeOk_ is true; GetDeviceCaps checks that through Probe before
    // copying.
    GfxCaps probeCaps_{};
    std::string renderer_ = "OpenGL";
};

}  // namespace

// Sets global SDL state that applies to windows and contexts created later, so call it before
// SDL_CreateWindow. It asks for a double-buffered 3.3 core context whose window framebuffer needs
// no depth, stencil or multisample buffer.
void GlSetWindowAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
}

uint32_t GlWindowFlags()
{
    return SDL_WINDOW_OPENGL;
}

// Returns null if Init fails and copies the reason out when message is given. Init always receives
// a real string, so it need not test for null.
std::unique_ptr<GfxSystem> CreateGlSystem(std::string* message)
{
    auto s = std::make_unique<GlSystem>();
    std::string m;
    if (!s->Init(&m)) {
        if (message)
            *message = m;
        return nullptr;
    }
    return s;
}

// The order matters: the device uses the window's context, and the system's destructor shuts down
// SDL video, which the window needs. The members may still be null when creation stopped halfway.
GlOffscreenDevice::~GlOffscreenDevice()
{
    device.reset();
    if (window)
        SDL_DestroyWindow(static_cast<SDL_Window*>(window));
    system.reset();
}

// Builds system, hidden window and device in that order, storing each in the result at once. An
// early return then lets the destructor of GlOffscreenDevice release whatever was already made.
std::unique_ptr<GlOffscreenDevice> CreateGlDevice(int width, int height, std::string* message)
{
    auto out = std::make_unique<GlOffscreenDevice>();
    std::string m;
    out->system = CreateGlSystem(&m);
    if (!out->system) {
        if (message)
            *message = m;
        return nullptr;
    }
    GlSetWindowAttributes();
    SDL_Window* w = SDL_CreateWindow("zynorace", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                     width, height, GlWindowFlags() | SDL_WINDOW_HIDDEN);
    if (!w) {
        if (message)
            *message = std::string("SDL window: ") + SDL_GetError();
        return nullptr;
    }
    out->window = w;
    GfxPresentParams p{};
    p.BackBufferWidth = uint32_t(width);
    p.BackBufferHeight = uint32_t(height);
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = w;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D24X8;
    int32_t hr = out->system->CreateDevice(0, D3DDEVTYPE_HAL, w,
                                           D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &out->device);
    if (hr != D3D_OK) {
        // The SDL error is read before the return, because destroying the half-built result makes
        // further SDL calls that could change it.
        if (message)
            *message = std::string("GL device creation failed: ") + SDL_GetError();
        return nullptr;
    }
    return out;
}
