/*
 * Starts a frame, fills its background and saves the back buffer as a screenshot. BeginFrame and
 * ClearScreen both give up once SceneBegunThisFrame is set, and GpuSync sets it, so the first of
 * them to start the frame decides how it is cleared. Recovery results are only added to
 * DrawingSuspended here, so a suspension holds until the caller clears it. SaveScreenshot takes
 * its request from ScreenshotClient and ScreenshotClientName and answers through the hooks.
 */
#include "render/frame.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "core/strings.h"
#include "platform/gfx/d3dx.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "render/device.h"
#include "render/materials.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "render/view.h"

int SceneBegunThisFrame = 0;
int DrawingSuspended = 0;
int RenderTextureClearCount = 0;
int LagPreventOn = 0;
float ScreenMarginX = 0.0f, ScreenMarginY = 0.0f;
float PictureAspect = 1.0f;
int (*LostDeviceRecoveryHook)() = nullptr;
int ScreenshotClient = SCREENSHOT_USER;
char ScreenshotClientName[SCREENSHOT_NAME_SIZE] = {};
void (*ScreenshotReplyHook)(int client, const char* name, int result) = nullptr;
void (*ScreenshotShownHook)(const char* path) = nullptr;

namespace {

int clearStack[CLEAR_STACK_SIZE] = {};
int clearCount = 0;
int syncIndex = 0;

constexpr int kScreenshotFailed = 3;
constexpr int kHighestShot = 99999999;

int RecoverDevice()
{
    // A hook replaces the whole default path, so it has to open the scene itself before returning
    // 0.
    if (LostDeviceRecoveryHook)
        return LostDeviceRecoveryHook();
    if (!CheckDeviceLost())
        return 1;
    BeginFrameScene();
    return 0;
}

void DrawBackgroundPicture()
{
    Material* picture = BackgroundPictureMaterial();
    if (!picture || BackgroundPictureSuppressed)
        return;
    const float edge = 1.0f / 2048.0f, far = 2047.0f / 2048.0f;
    // With PictureAspect 0.75 the rows 0.125 to 0.875 show. At 1.0 the range would be 0 to 1, so
    // both ends are pulled in by 1/2048, half a texel of a 1024-texel texture.
    float vTop = 0.5f - PictureAspect / 2.0f, vBottom = 0.5f + PictureAspect / 2.0f;
    if (vTop < edge)
        vTop = edge;
    if (vBottom > far)
        vBottom = far;
    const float x = 1.0f + ScreenMarginX, y = 1.0f + ScreenMarginY;
    BeginBatch2D(picture);
    // The picture must not write depth, or it could hide what is drawn later. The flush comes
    // before the state goes back, so the quad is drawn under it.
    SetRenderStateCached(D3DRS_ZWRITEENABLE, 0);
    int a = AddVertex2D(-x, -y, edge, vTop, 0xFFFFFFFFu);
    int b = AddVertex2D(-x, y, edge, vBottom, 0xFFFFFFFFu);
    int c = AddVertex2D(x, -y, far, vTop, 0xFFFFFFFFu);
    int d = AddVertex2D(x, y, far, vBottom, 0xFFFFFFFFu);
    AddQuad2D(a, c, d, b);
    FlushBatch2D();
    SetRenderStateCached(D3DRS_ZWRITEENABLE, 1);
}

void Reply(int client, const char* name, int result)
{
    if (client < SCREENSHOT_USER && ScreenshotReplyHook)
        ScreenshotReplyHook(client, name, result);
}

}  // namespace

void PushClearMode(int mode)
{
    // A push at clearCount 15 is ignored, which keeps the index inside the array.
    if (clearCount < CLEAR_STACK_SIZE - 1)
        clearStack[++clearCount] = mode;
}

void PopClearMode()
{
    if (clearCount > 0)
        clearCount--;
}

void PushClearModeKeepTop(int mode)
{
    // With 0, 1 on the stack, pushing 3 gives 0, 3, 1: the 1 is lifted off and put back above the
    // new entry.
    if (ClearModeTop() == 1) {
        PopClearMode();
        PushClearMode(mode);
        PushClearMode(1);
    } else {
        PushClearMode(mode);
    }
}

void PopClearModeKeepTop()
{
    // The reverse of PushClearModeKeepTop: 0, 3, 1 becomes 0, 1, as the entry beneath the top
    // goes.
    if (ClearModeTop() == 1) {
        PopClearMode();
        PopClearMode();
        PushClearMode(1);
    } else {
        PopClearMode();
    }
}

int ClearModeTop()
{
    return clearStack[clearCount];
}

int ClearModeCount()
{
    return clearCount;
}

int ClearModeAt(int index)
{
    return index >= 0 && index <= clearCount ? clearStack[index] : 0;
}

void ResetClearModes()
{
    clearCount = 0;
    clearStack[0] = 0;
}

void GpuSync()
{
    // Set even with LagPreventOn at 0, since BeginFrame and ClearScreen test it to run once a
    // frame.
    SceneBegunThisFrame = 1;
    if (!LagPreventOn)
        return;
    if (GfxSurface* s = BlockSurfaces[syncIndex & 1]) {
        BindRenderTarget(s, 0);
        ClearTarget(0xFFFF0000u, D3DCLEAR_TARGET);
        RestoreBackBuffer();
    }
    // With syncIndex 0, surface 0 has just been cleared and surface 1, cleared on the call before,
    // is locked below; the next call swaps them.
    syncIndex ^= 1;
    // The surface cleared a frame ago: its lock waits until the processor is done with it.
    if (GfxSurface* s = BlockSurfaces[syncIndex & 1]) {
        GfxLockedRect locked = {};
        // The lock is wanted for its wait alone; nothing is read, so a failure is ignored.
        if (s->LockRect(&locked, nullptr, D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK) == D3D_OK)
            s->UnlockRect();
    }
}

void BeginFrame()
{
    if (SceneBegunThisFrame)
        return;
    GpuSync();
    DrawingSuspended |= RecoverDevice();
    if (!DrawingSuspended)
        ClearTarget(0xFF000000u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
}

void ClearScreen()
{
    if (SceneBegunThisFrame)
        return;
    switch (ClearModeTop()) {
    case 0:
    case 1:
        BeginFrame();
        if (!DrawingSuspended)
            DrawBackgroundPicture();
        break;
    case 3: {
        uint32_t colour = ViewGroundClearColour();
        GpuSync();
        DrawingSuspended |= RecoverDevice();
        if (!DrawingSuspended)
            ClearTarget(colour, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
        break;
    }
    // Other modes leave SceneBegunThisFrame at 0, so a later BeginFrame can still start the frame
    // with a black clear.
    default: break;
    }
}

int32_t SaveBackBuffer(const char* path)
{
    GfxSurface* surface = nullptr;
    int32_t r =
        Device ? Device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface) : D3DERR_INVALIDCALL;
    if (r != D3D_OK || !surface) {
        AddMessage("Could not get back buffer", MSG_COLOUR_ERROR);
        return r != D3D_OK ? r : D3DERR_INVALIDCALL;
    }
    std::string message;
    r = D3DXSaveSurfaceToFileA(ResolvePath(path).c_str(), D3DXIFF_BMP, surface, nullptr, &message);
    if (r != D3D_OK)
        AddMessage("Could not save surface to file", MSG_COLOUR_ERROR);
    // GetBackBuffer added a reference, which is given back whether or not the save worked.
    surface->Release();
    return r;
}

bool IsPlainFileStem(const char* name)
{
    return IsPlainFileName(name, FILE_NAME_NO_LEADING_DOT) &&
           std::strlen(name) < size_t(SCREENSHOT_NAME_SIZE);
}

int SaveScreenshot(int* shotCounter)
{
    const int client = ScreenshotClient;
    // The request is used up before anything can fail, so the next screenshot is the user's unless
    // a client asks again.
    ScreenshotClient = SCREENSHOT_USER;
    char name[SCREENSHOT_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s", ScreenshotClientName);
    ScreenshotClientName[0] = 0;
    char path[64];
    // A client that gave no name gets a numbered file too, but still hears back through Reply.
    if (client < SCREENSHOT_USER && name[0]) {
        // The name comes from an outside program and becomes part of a path.
        if (!IsPlainFileStem(name)) {
            AddMessage("Screenshot name refused", MSG_COLOUR_ERROR);
            Reply(client, name, kScreenshotFailed);
            return D3DERR_INVALIDCALL;
        }
    } else {
        int counter = shotCounter ? *shotCounter : 1;
        if (counter < 1 || counter > kHighestShot)
            counter = 1;
        // A counter that was set back (a lost settings file) would overwrite earlier shots.
        for (int tries = 0; tries < 10000 && counter < kHighestShot; tries++) {
            std::snprintf(name, sizeof name, "zyn_%.8d", counter);
            std::snprintf(path, sizeof path, "data\\shots\\%s.bmp", name);
            if (!PathExists(path))
                break;
            counter++;
        }
        // Printed again because the loop may not run at all, or may end just after counter moved
        // on. With 5 and 6 taken, the name is zyn_00000007 and the stored counter 8.
        std::snprintf(name, sizeof name, "zyn_%.8d", counter);
        if (shotCounter)
            *shotCounter = counter < kHighestShot ? counter + 1 : 1;
    }
    std::snprintf(path, sizeof path, "data\\shots\\%s.bmp", name);
    for (const char* folder : {"data", "data\\shots"})
        if (!PathExists(folder))
            MakeFolder(ResolvePath(folder).c_str());
    int32_t r = SaveBackBuffer(path);
    if (r == D3D_OK) {
        if (client >= SCREENSHOT_USER) {
            if (ScreenshotShownHook)
                ScreenshotShownHook(path);
        } else {
            Reply(client, name, 0);
        }
    } else {
        Reply(client, name, kScreenshotFailed);
    }
    return r;
}
