/*
 * Starts, changes and stops the graphics device, and reads and writes the card settings file.
 * GraphicsState.stage orders the work: InitGraphicsOn moves it from 0 to 1 once EnumAdapters finds
 * an adapter with valid modes, CreateGraphicsDevice to 2, and ShutdownGraphics back to 0.
 * DeviceCreated and the adapter's current mode say what is wanted; FillPresentParams turns them
 * into the parameters that creation and resets use. A running device is reset between
 * ReleaseDeviceResources and RestoreDeviceResources, whether for a new mode or after a loss.
 */
#include "render/device.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "core/log.h"
#include "platform/gfx/gl_device.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "platform/window/window.h"
#include "render/batch.h"
#include "render/buffers.h"
#include "render/materials.h"
#include "render/rendermodel.h"
#include "render/shaders.h"
#include "render/sky.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "render/view.h"

GraphicsStateRecord GraphicsState;
std::vector<AdapterRecord> Adapters;
int AdapterIndex = 0;
// Copied to DeviceCreated when the device is created. Later changes of size or mode are kept in
// DeviceCreated alone.
DeviceRequest DeviceWanted;
DeviceRequest DeviceCreated;
GfxSystem* GraphicsSystem = nullptr;
// Points into deviceOwner and does not own the device. It is null before creation and after
// shutdown, which the functions below test for.
GfxDevice* Device = nullptr;
int DeviceSurfaceWidth = 0, DeviceSurfaceHeight = 0;
uint32_t BackBufferFormat = 0;
// Set to 1 when a creation or reset brings a back-buffer format other than the last one.
int NewBackBufferFormat = 0;
int OptionalCapKept = 0;
int DepthChoiceSettled = 0;
int CardAdapterSelect = 0;
int CardZbdSelect = -1;
int CardSimpleTrack = 0;

namespace {

// Declared before deviceOwner, so at program exit the device is destroyed before the system that
// made it. The explicit resets below keep the same order.
std::unique_ptr<GfxSystem> systemOwner;
std::unique_ptr<GfxDevice> deviceOwner;
// Square depth surfaces by width. The map holds one reference to each, given back in
// FreeDepthSurfaces.
std::map<int, GfxSurface*> depthSurfaces;

// depthClass is the index into GraphicsState.depthClassAvailable; the three 24-bit formats share
// class 2.
struct DepthCandidate {
    uint32_t format;
    int depthClass;
};

// One row for each wanted class: its own formats come first, then the substitutes in order of
// preference. With class 1 wanted and D3DFMT_D16 refused, D3DFMT_D24X8 is tried next and the class
// becomes 2.
constexpr DepthCandidate kDepthOrder[DEPTH_CLASSES][6] = {
    {{D3DFMT_D15S1, 0},
     {D3DFMT_D16, 1},
     {D3DFMT_D24X8, 2},
     {D3DFMT_D24S8, 2},
     {D3DFMT_D24X4S4, 2},
     {D3DFMT_D32, 3}},
    {{D3DFMT_D16, 1},
     {D3DFMT_D24X8, 2},
     {D3DFMT_D24S8, 2},
     {D3DFMT_D24X4S4, 2},
     {D3DFMT_D32, 3},
     {D3DFMT_D15S1, 0}},
    {{D3DFMT_D24X8, 2},
     {D3DFMT_D24S8, 2},
     {D3DFMT_D24X4S4, 2},
     {D3DFMT_D32, 3},
     {D3DFMT_D16, 1},
     {D3DFMT_D15S1, 0}},
    {{D3DFMT_D32, 3},
     {D3DFMT_D24X8, 2},
     {D3DFMT_D24S8, 2},
     {D3DFMT_D24X4S4, 2},
     {D3DFMT_D16, 1},
     {D3DFMT_D15S1, 0}},
};

bool Is16BitFormat(uint32_t f)
{
    return f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5;
}

AdapterRecord* AdapterInUse()
{
    if (AdapterIndex < 0 || AdapterIndex >= int(Adapters.size()))
        return nullptr;
    return &Adapters[size_t(AdapterIndex)];
}

// Null when no adapter is selected or its modes have been cleared, as after shutdown; callers then
// use fixed defaults. The index is clamped, so a stale currentMode cannot reach past the list.
const DisplayModeRecord* ModeInUse()
{
    AdapterRecord* a = AdapterInUse();
    if (!a || a->modes.empty())
        return nullptr;
    int i = std::clamp(a->currentMode, 0, int(a->modes.size()) - 1);
    return &a->modes[size_t(i)];
}

void SetConstant(uint32_t reg, float x, float y, float z, float w)
{
    const float v[4] = {x, y, z, w};
    if (Device)
        Device->SetVertexShaderConstant(reg, v, 1);
}

// Set at creation and again by RestoreDeviceResources after a reset. The fourth component of the
// halves is 1, not 0.5.
void SetFixedConstants()
{
    SetConstant(VSC_HALVES, 0.5f, 0.5f, 0.5f, 1.0f);
    SetConstant(VSC_ZEROS, 0.0f, 0.0f, 0.0f, 0.0f);
    SetConstant(VSC_ONES, 1.0f, 1.0f, 1.0f, 1.0f);
}

// Clearing the pointers makes a second call harmless; both a reset and shutdown come through here.
void ReleaseSwapChainSurfaces()
{
    if (GraphicsState.backBufferSurface)
        GraphicsState.backBufferSurface->Release();
    if (GraphicsState.depthSurface)
        GraphicsState.depthSurface->Release();
    GraphicsState.backBufferSurface = nullptr;
    GraphicsState.depthSurface = nullptr;
}

void TakeSwapChainSurfaces()
{
    if (!Device)
        return;
    // The two getters below hand out new references, so the old ones must go first or they would
    // leak.
    ReleaseSwapChainSurfaces();
    // Takes whatever target is bound at the moment, so this must run while the back buffer is the
    // render target.
    Device->GetRenderTarget(&GraphicsState.backBufferSurface);
    Device->GetDepthStencilSurface(&GraphicsState.depthSurface);
    GraphicsState.offscreenTarget = nullptr;
}

// The back buffer's size and format become the current target's.
void TakeSizeOfPresentParams()
{
    const GfxPresentParams& p = GraphicsState.presentParams;
    DeviceSurfaceWidth = int(p.BackBufferWidth);
    DeviceSurfaceHeight = int(p.BackBufferHeight);
    // The flag is raised only on a real change of format; a reset that changes nothing but the
    // size leaves it alone.
    if (p.BackBufferFormat != BackBufferFormat) {
        BackBufferFormat = p.BackBufferFormat;
        NewBackBufferFormat = 1;
    }
}

// A window whose client area differs from the wanted size gets a device of its client size.
bool TakeClientSize()
{
    if (!GraphicsState.window)
        return false;
    int w = 0, h = 0;
    if (!GetClientSize(&w, &h) || (w == DeviceCreated.width && h == DeviceCreated.height))
        return false;
    // Only the request changes here. A true result obliges the caller to fill the present
    // parameters again and reset: a request of 800 x 600 in a window with a 784 x 561 client area
    // becomes 784 x 561.
    DeviceCreated.width = w;
    DeviceCreated.height = h;
    return true;
}

// Uses the parameters as FillPresentParams last left them. The surface size and format are taken
// over only on success, so after a failure they still describe the last buffer that worked.
int ResetWithPresentParams()
{
    if (!Device)
        return D3DERR_INVALIDCALL;
    int32_t r = Device->Reset(&GraphicsState.presentParams);
    if (r == D3D_OK)
        TakeSizeOfPresentParams();
    return r;
}

void SetDefaultStates()
{
    ReadStateCache();
    // Stage states are 32-bit integers, so the float bias is passed as its bit pattern.
    const uint32_t bias = FloatBits(TextureLodBias[0]);
    SetStageStateCached(0, D3DTSS_MIPMAPLODBIAS, bias);
    SetStageStateCached(1, D3DTSS_MIPMAPLODBIAS, bias);
    static constexpr uint32_t kRenderDefaults[][2] = {
        {D3DRS_SPECULARENABLE, 0},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_LIGHTING, 0},
        {D3DRS_ALPHABLENDENABLE, 0},
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_ALPHATESTENABLE, 0},
        {D3DRS_ALPHAREF, 128},
        {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
        {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_ZENABLE, 1},
        {D3DRS_STENCILENABLE, 0},
        {D3DRS_CLIPPING, 1},
        {D3DRS_EDGEANTIALIAS, 0},
        {D3DRS_CLIPPLANEENABLE, 0},
        {D3DRS_VERTEXBLEND, 0},
        {D3DRS_INDEXEDVERTEXBLENDENABLE, 0},
        {D3DRS_FOGENABLE, 0},
        {D3DRS_DITHERENABLE, 1},
        {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
    };
    for (const auto& s : kRenderDefaults)
        SetRenderStateCached(s[0], s[1]);
    // The table above has just switched fog off, so fog that was in use must be turned on again
    // after it.
    if (GraphicsState.fogOn)
        SetFogMode(1);
    SetStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SetStageStateCached(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    SetStageStateCached(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    SetStageStateCached(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    SetStageStateCached(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    SetStageStateCached(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Each stage reads the texture coordinate set of its own number. Only stage 0 stays active;
    // the others get their filters but are disabled until something turns them on.
    for (uint32_t s = 0; s < 4; s++) {
        SetStageStateCached(s, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        SetStageStateCached(s, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        SetStageStateCached(s, D3DTSS_MIPFILTER, D3DTEXF_POINT);
        SetStageStateCached(s, D3DTSS_TEXCOORDINDEX, s);
        if (s > 0) {
            SetStageStateCached(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
            SetStageStateCached(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        }
    }
    FlushStateCache();
}

// A decimal integer as "%d" reads it (leading blanks, a sign, digits), saturated to the int
// range; false when no digit follows.
bool ReadInt(const char*& p, const char* end, int* value)
{
    // Line breaks count as blanks, so the search for a number can run into the next line. In "ZBD
    // Select " followed by the line "Simple Track 1", it stops at the S and fails, and that key is
    // still found from there.
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
        p++;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    if (p >= end || *p < '0' || *p > '9')
        return false;
    int64_t v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        // Digits stop counting once the value reaches 2^40 but are still consumed, so no length of
        // number can overflow. Fourteen nines end as thirteen and are then cut to 2147483647.
        if (v < int64_t(1) << 40)
            v = v * 10 + (*p - '0');
        p++;
    }
    if (negative)
        v = -v;
    *value = int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    return true;
}

}  // namespace

// ---- card_cfg.txt ----

void ReadCardConfigFrom(const char* path)
{
    FILE* f = OpenFile(path, "rt");
    if (!f) {
        // An empty text still sets the defaults, so a missing file does not leave values from an
        // earlier read.
        ReadCardConfigText("", 0);
        return;
    }
    // The file holds four short lines; anything past 64 KB is not looked at.
    std::string text(65536, '\0');
    size_t n = std::fread(text.data(), 1, text.size(), f);
    std::fclose(f);
    ReadCardConfigText(text.data(), n);
}

void ReadCardConfigText(const char* data, size_t size)
{
    // Defaults go in first; a key that is absent or has no number after it keeps them.
    CardAdapterSelect = 0;
    CardZbdSelect = -1;
    CardSimpleTrack = 0;
    struct IntKey {
        const char* key;
        int* value;
        int low, high;
    };
    // The trailing blank is part of each key. Values outside the range are pulled to its nearer
    // end: "Simple Track 7" gives 2.
    const IntKey ints[] = {
        {"Adapter Select ", &CardAdapterSelect, 0, MAX_ADAPTERS - 1},
        {"ZBD Select ", &CardZbdSelect, -1, DEPTH_CLASSES - 1},
        {"Simple Track ", &CardSimpleTrack, 0, 2},
    };
    const char* p = data;
    const char* end = data + size;
    while (p < end) {
        bool matched = false;
        static constexpr char kName[] = "Adapter Name ";
        // The length is tested before the compare so that it never reads past the end of the data.
        // Skipping the line matters because an adapter name that contained one of the other keys
        // would otherwise change a setting.
        if (size_t(end - p) >= sizeof kName - 1 && std::memcmp(p, kName, sizeof kName - 1) == 0) {
            // The adapter's name is written for the reader's sake; its line is skipped.
            p += sizeof kName - 1;
            while (p < end && *p != '\n')
                p++;
            continue;
        }
        for (const IntKey& k : ints) {
            size_t len = std::strlen(k.key);
            if (size_t(end - p) >= len && std::memcmp(p, k.key, len) == 0) {
                p += len;
                int v = 0;
                if (ReadInt(p, end, &v))
                    *k.value = std::clamp(v, k.low, k.high);
                matched = true;
                break;
            }
        }
        // A match has already moved p past its value. Stepping on once more could lose the first
        // letter of the next key.
        if (!matched)
            p++;
    }
}

bool WriteCardConfigTo(const char* path)
{
    const AdapterRecord* a = AdapterInUse();
    char text[1024];
    // The name ends at its line: a name with a line break would start a key of its own.
    char name[512];
    std::snprintf(name, sizeof name, "%s", a ? a->description : "");
    name[std::strcspn(name, "\r\n")] = 0;
    // While graphics run, the depth class really in use is written, which may differ from the one
    // asked for. At stage 0 the value read from the file is written back.
    int zbd = GraphicsState.stage > 0 ? GraphicsState.depthClass : CardZbdSelect;
    int len = std::snprintf(text, sizeof text,
                            "Adapter Select %d\nAdapter Name %s\nZBD Select %d\nSimple Track %d\n",
                            CardAdapterSelect, name, zbd, CardSimpleTrack);
    if (len < 0)
        return false;
    // snprintf returns the length the full text would need, so the size is limited to what the
    // buffer can hold.
    return WriteFileAtomic(ResolvePath(path).c_str(), text, std::min(size_t(len), sizeof text - 1));
}

void ReadCardConfig()
{
    ReadCardConfigFrom(CARD_CONFIG_FILE);
}

void WriteCardConfig()
{
    WriteCardConfigTo(CARD_CONFIG_FILE);
}

// ---- adapters, modes, depth ----

bool CompareModes(const GfxDisplayMode& a, const GfxDisplayMode& b)
{
    if (a.Width != b.Width)
        return a.Width < b.Width;
    if (a.Height != b.Height)
        return a.Height < b.Height;
    // Formats sort downwards while size and refresh rate sort upwards. Within one size and format,
    // the entry with rate 0, the default rate, therefore comes first.
    if (a.Format != b.Format)
        return a.Format > b.Format;
    return a.RefreshRate < b.RefreshRate;
}

// Class 0 is 4:3 or 5:4, class 1 is three such screens side by side, class 2 the rest.
// Cross-multiplying avoids rounding, and 64 bits avoid overflow. For 2400 x 600, 12 x 600 = 3 x
// 2400 = 7200 gives class 1; 1920 x 1080 meets no test and gives 2.
int AspectClass(uint32_t w, uint32_t h)
{
    uint64_t W = w, H = h;
    if (4 * H == 3 * W || 5 * H == 4 * W)
        return 0;
    if (12 * H == 3 * W || 15 * H == 4 * W)
        return 1;
    return 2;
}

// Only a pure device is turned down; Direct3D does not support reading most states back from one.
bool ConfirmDeviceMode(const GfxCaps&, uint32_t behaviour, uint32_t)
{
    return (behaviour & D3DCREATE_PUREDEVICE) == 0;
}

// Finds the depth format for one display format, starting from the wanted class. It goes through
// all the candidates even after a match, because the loop also records which classes are
// available.
bool PickDepthFormat(uint32_t ordinal, uint32_t format, uint32_t* depthFormat)
{
    if (!GraphicsSystem)
        return false;
    int cls = std::clamp(GraphicsState.depthClass, 0, DEPTH_CLASSES - 1);
    bool found = false;
    for (const DepthCandidate& c : kDepthOrder[cls]) {
        // Two conditions must hold: the format can be a depth surface under this display format,
        // and it can be used together with a render target of that format.
        if (GraphicsSystem->CheckDeviceFormat(ordinal, D3DDEVTYPE_HAL, format,
                                              D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                              c.format) != D3D_OK ||
            GraphicsSystem->CheckDepthStencilMatch(ordinal, D3DDEVTYPE_HAL, format, format,
                                                   c.format) != D3D_OK)
            continue;
        GraphicsState.depthClassAvailable[c.depthClass] = 1;
        if (!found) {
            found = true;
            *depthFormat = c.format;
            // The wanted class becomes the one found, and later searches start from it. If class 3
            // is wanted but only a 24-bit format passes, the next format or adapter is searched
            // from row 2.
            GraphicsState.depthClass = c.depthClass;
        }
    }
    return found;
}

// Rebuilds the adapter list and returns 1 when at least one adapter has a usable mode, else 0.
// Along the way it may settle GraphicsState.depthClass and clear hardwareVertexWanted, so callers
// read those two afterwards.
int EnumAdapters(int adapterIndex)
{
    Adapters.clear();
    uint32_t count = GraphicsSystem ? GraphicsSystem->GetAdapterCount() : 0;
    LogPrintf("number of adapters : %d", int(count));
    for (uint32_t ordinal = 0; ordinal < count && Adapters.size() < size_t(MAX_ADAPTERS);
         ordinal++) {
        AdapterRecord a;
        a.ordinal = int(ordinal);
        a.isPrimary = ordinal == 0;
        GfxAdapterIdentifier id = {};
        if (GraphicsSystem->GetAdapterIdentifier(ordinal, 2, &id) == D3D_OK)
            std::snprintf(a.description, sizeof a.description, "%s", id.Description);
        GfxDisplayMode desktop = {};
        std::vector<uint32_t> formats;
        if (GraphicsSystem->GetAdapterDisplayMode(ordinal, &desktop) == D3D_OK) {
            a.desktopKnown = 1;
            a.desktop.width = int(desktop.Width);
            a.desktop.height = int(desktop.Height);
            a.desktop.format = desktop.Format;
            a.desktop.is16Bit = Is16BitFormat(desktop.Format) ? 1 : 0;
            a.desktop.refresh = int(std::min(desktop.RefreshRate, 255u));
            a.desktop.aspectClass = AspectClass(desktop.Width, desktop.Height);
            // The desktop format goes in first, so it is tested even when the mode list does not
            // contain it.
            formats.push_back(desktop.Format);
        }
        std::vector<GfxDisplayMode> kept;
        uint32_t modeCount = GraphicsSystem->GetAdapterModeCount(ordinal);
        for (uint32_t m = 0; m < modeCount; m++) {
            GfxDisplayMode mode = {};
            if (GraphicsSystem->EnumAdapterModes(ordinal, m, &mode) != D3D_OK)
                continue;
            if (mode.Width < uint32_t(MIN_MODE_WIDTH) || mode.Height < uint32_t(MIN_MODE_HEIGHT))
                continue;
            // The refresh byte of a mode record holds up to 255 Hz.
            mode.RefreshRate = std::min(mode.RefreshRate, 255u);
            // The rates were limited to 255 before this comparison, so modes of 300 and 360 Hz at
            // one size and format become a single entry.
            bool duplicate = false, defaultKept = false;
            for (const GfxDisplayMode& k : kept) {
                if (k.Width != mode.Width || k.Height != mode.Height || k.Format != mode.Format)
                    continue;
                if (k.RefreshRate == mode.RefreshRate)
                    duplicate = true;
                if (k.RefreshRate == 0)
                    defaultKept = true;
            }
            if (duplicate)
                continue;
            kept.push_back(mode);
            // A size and format also gets one entry with rate 0, which leaves the rate to the
            // display. Modes of 60 and 75 Hz give the entries 60, 0 and 75, sorted below to 0, 60,
            // 75.
            if (mode.RefreshRate != 0 && !defaultKept)
                kept.push_back(GfxDisplayMode{mode.Width, mode.Height, 0, mode.Format});
            if (std::find(formats.begin(), formats.end(), mode.Format) == formats.end())
                formats.push_back(mode.Format);
        }
        std::stable_sort(kept.begin(), kept.end(), CompareModes);
        GraphicsSystem->GetDeviceCaps(ordinal, D3DDEVTYPE_HAL, &a.caps);

        struct FormatChoice {
            uint32_t format, behaviour, depthFormat;
            bool valid;
        };
        // The device checks depend on the format and not on the size, so they are made once per
        // format and shared by its modes.
        std::vector<FormatChoice> choices;
        for (uint32_t format : formats) {
            FormatChoice c{format, 0, 0, false};
            if (GraphicsSystem->CheckDeviceType(ordinal, D3DDEVTYPE_HAL, format, format, 0) ==
                D3D_OK) {
                a.canWindow = (a.caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED) ? 1 : 0;
                uint32_t vs = a.caps.VertexShaderVersion;
                // Hardware vertex processing needs vertex shader version 1.1 or later as well as
                // hardware transform and lighting.
                if (VersionCode((vs >> 8) & 0xFF, vs & 0xFF) >= VersionCode(1, 1) &&
                    (a.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)) {
                    // Records what the adapter can do even when hardware processing is not wanted;
                    // the choice of depth class and the check at the end rely on it.
                    a.hardwareVertexShading = 1;
                    if (GraphicsState.hardwareVertexWanted) {
                        c.behaviour = D3DCREATE_MIXED_VERTEXPROCESSING;
                        c.valid = ConfirmDeviceMode(a.caps, c.behaviour, format);
                    }
                }
                // A class of -1 means no preference. The first format that passes the device check
                // settles it for the whole enumeration: 2 with hardware vertex shading, otherwise
                // 1.
                if (GraphicsState.depthClass == -1)
                    GraphicsState.depthClass = a.hardwareVertexShading ? 2 : 1;
                // Software vertex processing is the fallback when hardware is lacking, unwanted or
                // turned down.
                if (!c.valid) {
                    c.behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
                    c.valid = ConfirmDeviceMode(a.caps, c.behaviour, format);
                }
                if (c.valid && !PickDepthFormat(ordinal, format, &c.depthFormat))
                    c.valid = false;
            }
            choices.push_back(c);
        }
        for (const GfxDisplayMode& m : kept) {
            // The formats in the list are distinct, so a mode matches at most one choice and the
            // sorted order carries over to the records.
            for (const FormatChoice& c : choices) {
                if (!c.valid || c.format != m.Format)
                    continue;
                DisplayModeRecord r;
                r.width = int(m.Width);
                r.height = int(m.Height);
                r.format = m.Format;
                r.behaviour = c.behaviour;
                r.depthFormat = c.depthFormat;
                r.aspectClass = AspectClass(m.Width, m.Height);
                r.is16Bit = Is16BitFormat(m.Format) ? 1 : 0;
                r.refresh = int(m.RefreshRate);
                a.modes.push_back(r);
            }
        }
        if (a.modes.empty()) {
            // Adapters left out here make the index into Adapters differ from the ordinal: if
            // ordinal 0 has no valid modes, ordinal 1 becomes Adapters[0]. Calls to the graphics
            // system must therefore use the record's ordinal.
            LogPrintf("adapter %d : no valid modes", int(ordinal));
            continue;
        }
        a.currentMode = 0;
        LogPrintf("adapter %d - valid modes : %d", int(ordinal), int(a.modes.size()));
        Adapters.push_back(std::move(a));
    }
    if (Adapters.empty())
        return 0;
    AdapterIndex = adapterIndex >= 0 && adapterIndex < int(Adapters.size()) ? adapterIndex : 0;
    if (Adapters.size() > 1)
        LogPrintf("using adapter : %d", AdapterIndex);
    // The wish is dropped when the selected adapter cannot meet it, even if another adapter could.
    if (GraphicsState.hardwareVertexWanted && !Adapters[size_t(AdapterIndex)].hardwareVertexShading)
        GraphicsState.hardwareVertexWanted = 0;
    return 1;
}

// Returns 0 when started or already running, -1 when no graphics system can be made and -2 when no
// adapter has a valid mode.
int InitGraphics(int hardwareVertexWanted, int depthClass, int adapterIndex)
{
    if (GraphicsState.stage != 0)
        return 0;
    std::string message;
    std::unique_ptr<GfxSystem> system = CreateGlSystem(&message);
    if (!system) {
        LogText(("Could not start graphics : " + message).c_str());
        return -1;
    }
    return InitGraphicsOn(std::move(system), depthClass, adapterIndex, hardwareVertexWanted);
}

int InitGraphicsOn(std::unique_ptr<GfxSystem> system, int depthClass, int adapterIndex,
                   int hardwareVertexWanted)
{
    if (GraphicsState.stage != 0)
        return 0;
    if (!system)
        return -1;
    systemOwner = std::move(system);
    GraphicsSystem = systemOwner.get();
    // PickDepthFormat only ever sets these flags, so they must be cleared before a new
    // enumeration.
    std::fill(std::begin(GraphicsState.depthClassAvailable),
              std::end(GraphicsState.depthClassAvailable), 0);
    GraphicsState.hardwareVertexWanted = hardwareVertexWanted;
    GraphicsState.depthClass = std::clamp(depthClass, -1, DEPTH_CLASSES - 1);
    // A windowed 800 x 600 request stands here until CreateGraphicsDevice replaces it with
    // DeviceWanted.
    DeviceCreated = DeviceRequest{800, 600, 1, 0};
    if (!EnumAdapters(adapterIndex)) {
        systemOwner.reset();
        GraphicsSystem = nullptr;
        return -2;
    }
    // Taken after the enumeration, which may have changed both values.
    DepthChoiceSettled = GraphicsState.depthClass;
    OptionalCapKept = GraphicsState.hardwareVertexWanted;
    GraphicsState.stage = 1;
    return 0;
}

// ---- the device ----

void FillPresentParams(int lockable)
{
    GfxPresentParams p = {};
    const AdapterRecord* a = AdapterInUse();
    const DisplayModeRecord* mode = ModeInUse();
    // A minimised window can report a client size of 0, so each side is kept to at least 8 pixels.
    p.BackBufferWidth = uint32_t(std::max(DeviceCreated.width, 8));
    p.BackBufferHeight = uint32_t(std::max(DeviceCreated.height, 8));
    const bool windowed = DeviceCreated.windowed != 0;
    // A window shares the screen with the desktop and so uses its format; full screen uses that of
    // the selected mode.
    if (windowed)
        p.BackBufferFormat = a && a->desktopKnown ? a->desktop.format : uint32_t(D3DFMT_X8R8G8B8);
    else
        p.BackBufferFormat = mode ? mode->format : uint32_t(D3DFMT_X8R8G8B8);
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = GraphicsState.window;
    p.Windowed = windowed ? 1 : 0;
    p.EnableAutoDepthStencil = 1;
    // The depth format was checked for the selected mode's format and is taken from that mode in a
    // window too.
    p.AutoDepthStencilFormat = mode ? mode->depthFormat : uint32_t(D3DFMT_D16);
    p.Flags = lockable ? uint32_t(D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) : 0u;
    const int ms = DeviceCreated.antialiasing;
    p.MultiSampleType = 0;
    // Requests of 0 and 1 both mean no multisampling. A sample count the adapter refuses also
    // falls back to none, without an error.
    if (ms != 1 && ms > 0 && GraphicsSystem &&
        GraphicsSystem->CheckDeviceMultiSampleType(uint32_t(a ? a->ordinal : 0), D3DDEVTYPE_HAL,
                                                   p.BackBufferFormat, p.Windowed,
                                                   uint32_t(ms)) == D3D_OK)
        p.MultiSampleType = uint32_t(ms);
    if (!windowed) {
        // Full screen with vertical sync uses two back buffers; the other cases use one. In a
        // window the refresh rate and interval keep their zero defaults.
        p.BackBufferCount = GraphicsState.verticalSync ? 2 : 1;
        p.FullScreen_RefreshRateInHz = mode ? uint32_t(mode->refresh) : 0;
        p.FullScreen_PresentationInterval =
            GraphicsState.verticalSync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    }
    // Remembered so that later resets can ask for the same kind of back buffer.
    GraphicsState.lockableBackBuffer = lockable;
    GraphicsState.presentParams = p;
}

// Returns 0 when the device is made or already exists, otherwise -1. A failed creation also drops
// the graphics system and returns to stage 0, so InitGraphics must run again before another try.
int CreateGraphicsDevice(void* window, int lockable, int modeIndex)
{
    if (GraphicsState.stage == 0 || !GraphicsSystem)
        return -1;
    if (GraphicsState.stage == 2)
        return 0;
    GraphicsState.window = window;
    DeviceCreated = DeviceWanted;
    AdapterRecord* a = AdapterInUse();
    // -1 keeps the adapter's present mode. The upper bound is valid because EnumAdapters keeps
    // only adapters that have at least one mode.
    if (a && modeIndex != -1)
        a->currentMode = std::clamp(modeIndex, 0, int(a->modes.size()) - 1);
    FillPresentParams(lockable);
    const DisplayModeRecord* mode = ModeInUse();
    int32_t r = GraphicsSystem->CreateDevice(uint32_t(a ? a->ordinal : 0), D3DDEVTYPE_HAL, window,
                                             mode ? mode->behaviour
                                                  : uint32_t(D3DCREATE_SOFTWARE_VERTEXPROCESSING),
                                             &GraphicsState.presentParams, &deviceOwner);
    if (r != D3D_OK || !deviceOwner) {
        LogText("Can't Create Device");
        deviceOwner.reset();
        systemOwner.reset();
        GraphicsSystem = nullptr;
        GraphicsState.stage = 0;
        return -1;
    }
    Device = deviceOwner.get();
    TakeSizeOfPresentParams();
    // This reset comes before any swap-chain surface or other resource is taken, so nothing has to
    // be released around it.
    if (TakeClientSize()) {
        FillPresentParams(lockable);
        ResetWithPresentParams();
    }
    TakeSwapChainSurfaces();
    if (a)
        GraphicsState.deviceCaps = a->caps;
    SetDefaultStates();
    SetFixedConstants();
    InitRenderDefaults();
    SetProjection(1.0f, 0.0f, 1.0f, 0, 0);
    ResetWorldTransform();
    SetViewportRect(0, 0, 0, 0);
    CreateDynamicBuffers();
    GraphicsState.stage = 2;
    return 0;
}

void InitRenderDefaults()
{
    InitTextures();
    CreateDefaultMaterial();
}

// Models go before the materials, textures and vertex buffers. The index buffers and the dynamic
// buffers are left in place; FreeRenderTables frees those as well.
void FreeRenderResources()
{
    EndFrameScene();
    SkyReset();
    FreeAllModels();
    RestoreBackBuffer();
    ClearMaterials(0);
    FreeAllTextures(0);
    FreeAllVertexBuffers();
    FreeDepthSurfaces();
}

// A non-zero recreate empties the tables for further use and makes the dynamic buffers again;
// shutdown passes 0.
void FreeRenderTables(int recreate)
{
    EndFrameScene();
    SkyReset();
    FreeAllModels();
    FreeDynamicBuffers();
    ClearMaterials(recreate);
    FreeAllTextures(recreate);
    FreeAllVertexBuffers();
    FreeAllIndexBuffers();
    FreeDepthSurfaces();
    if (recreate)
        CreateDynamicBuffers();
}

// Direct3D refuses a reset while back-buffer references or resources in its default pool are still
// held, so this must run before one on a running device. RestoreDeviceResources is its
// counterpart.
void ReleaseDeviceResources()
{
    EndFrameScene();
    RestoreBackBuffer();
    ReleaseSwapChainSurfaces();
    FreeDepthSurfaces();
    ReleaseDynamicIndexBuffers();
    ReleaseDynamicVertexBuffers();
    ReleaseTexturesForReset();
    DeleteAllVertexShaders();
}

void RestoreDeviceResources()
{
    // A reset puts the device's states back to their defaults, so the cached values have to be
    // sent again.
    ReapplyStateCache();
    RecreateDynamicIndexBuffers();
    RecreateDynamicVertexBuffers();
    RecreateTextures();
    // The shaders were deleted before the reset. Without this, the remembered one could be taken
    // as still set.
    ForgetVertexShader();
    SetFixedConstants();
    ResetWorldTransform();
    // Clearing and presenting once replaces whatever the new back buffer contained before the
    // first real frame.
    ClearTarget(0, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    if (Device)
        Device->Present();
    TakeSwapChainSurfaces();
}

// Applies settings that FillPresentParams reads, such as verticalSync, while the requested size
// and mode stay the same.
void ResetDevice()
{
    if (!Device)
        return;
    ReleaseDeviceResources();
    FillPresentParams(GraphicsState.lockableBackBuffer);
    ResetWithPresentParams();
    RestoreDeviceResources();
    SetViewportRect(0, 0, 0, 0);
}

// Returns 0 when the mode is taken or nothing needs changing and -1 when the display refuses it. A
// modeIndex of -1 keeps the adapter's current mode and compares only size, windowing and
// antialiasing.
int ChangeDisplayMode(int width, int height, int modeIndex, int windowed, int antialiasing)
{
    const bool same = width == DeviceCreated.width && height == DeviceCreated.height &&
                      windowed == DeviceCreated.windowed &&
                      antialiasing == DeviceCreated.antialiasing;
    AdapterRecord* a = AdapterInUse();
    const int previousMode = a ? a->currentMode : 0;
    if (modeIndex == -1) {
        if (same)
            return 0;
    } else if (a && !a->modes.empty()) {
        int index = std::clamp(modeIndex, 0, int(a->modes.size()) - 1);
        // A different mode index forces a reset even when the size is equal, since the modes may
        // differ in format or refresh rate.
        if (index != a->currentMode)
            a->currentMode = index;
        else if (same)
            return 0;
    }
    // Saved together with previousMode: both must go back if the display refuses, because
    // FillPresentParams reads both.
    const DeviceRequest previous = DeviceCreated;
    DeviceCreated = DeviceRequest{width, height, windowed, antialiasing};
    if (!Device)
        return 0;
    ReleaseDeviceResources();
    FillPresentParams(GraphicsState.lockableBackBuffer);
    int32_t r = ResetWithPresentParams();
    // A lost device takes the mode when the lost-device check resets it again.
    if (r == D3DERR_DEVICELOST)
        r = D3D_OK;
    if (r != D3D_OK) {
        // The display refused the mode: back to the one that worked. Should that fail too,
        // the lost-device check keeps retrying it.
        LogPrintf("Display mode %d x %d refused (%d)", width, height, int(r));
        DeviceCreated = previous;
        if (a)
            a->currentMode = previousMode;
        FillPresentParams(GraphicsState.lockableBackBuffer);
        // The result is not stored in r, so the function reports -1 even when the old mode comes
        // back successfully.
        ResetWithPresentParams();
    } else if (TakeClientSize()) {
        FillPresentParams(GraphicsState.lockableBackBuffer);
        ResetWithPresentParams();
    }
    RestoreDeviceResources();
    SetViewportRect(0, 0, 0, 0);
    return r == D3D_OK ? 0 : -1;
}

// Returns 1 only when the device is ready for drawing. After a reset it still returns 0, and the
// next call finds out whether the reset worked.
int CheckDeviceLost()
{
    if (!Device)
        return 0;
    int32_t r = Device->TestCooperativeLevel();
    if (r == D3D_OK)
        return 1;
    if (r == D3DERR_DEVICELOST) {
        // The pause keeps a loop that polls a lost device from running at full speed; it allows at
        // most about 20 checks a second.
        SleepMs(50);
        return 0;
    }
    if (r == D3DERR_DEVICENOTRESET) {
        ReleaseDeviceResources();
        // The parameters of the last FillPresentParams are reused, so a mode requested while the
        // device was lost takes effect here.
        ResetWithPresentParams();
        RestoreDeviceResources();
    }
    return 0;
}

// Width 0 gives the device's own depth surface, and a positive width a square 16-bit one, made
// once and then shared. The caller does not own the result, which is valid only until
// FreeDepthSurfaces, and that runs before a reset.
GfxSurface* GetDepthSurface(int width)
{
    if (width == 0)
        return GraphicsState.depthSurface;
    if (width < 0 || !Device)
        return nullptr;
    auto it = depthSurfaces.find(width);
    if (it != depthSurfaces.end())
        return it->second;
    GfxSurface* s = nullptr;
    if (Device->CreateDepthStencilSurface(uint32_t(width), uint32_t(width), D3DFMT_D16, 0, &s) !=
            D3D_OK ||
        !s)
        return nullptr;
    // Only successes are stored, so a width that failed is tried again at the next request.
    depthSurfaces[width] = s;
    return s;
}

void FreeDepthSurfaces()
{
    for (auto& e : depthSurfaces)
        e.second->Release();
    depthSurfaces.clear();
}

int DepthSurfaceCount()
{
    return int(depthSurfaces.size());
}

void ShutdownGraphics()
{
    // The adapter records stay (without their modes): the card file written at exit names
    // the adapter that was in use.
    for (AdapterRecord& a : Adapters)
        a.modes.clear();
    if (GraphicsState.stage == 0 && !GraphicsSystem)
        return;
    // All of this needs a live device, so it comes before deviceOwner is reset.
    if (Device) {
        FreeRenderTables(0);
        FreeRenderResources();
        CloseStateCache();
        ForgetVertexShader();
        ReleaseSwapChainSurfaces();
        DeleteAllVertexShaders();
    }
    deviceOwner.reset();
    Device = nullptr;
    systemOwner.reset();
    GraphicsSystem = nullptr;
    // Returns the stage to 0, from which InitGraphics can start again. Settings kept in the
    // record, such as verticalSync, go back to their defaults too.
    GraphicsState = GraphicsStateRecord{};
}
