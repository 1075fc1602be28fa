// The frame's scene on the device: opened once per frame with a clear, closed before a
// present or a device reset.
#include "render/frame.h"

#include "platform/gfx/device.h"
#include "render/device.h"

int SceneBegunThisFrame = 0;
int RenderTextureClearCount = 0;

namespace {
bool sceneOpen = false;
}  // namespace

void BeginFrame()
{
    if (SceneBegunThisFrame)
        return;
    SceneBegunThisFrame = 1;
    if (!Device || !CheckDeviceLost())
        return;
    if (!sceneOpen && Device->BeginScene() == D3D_OK)
        sceneOpen = true;
    Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}

void BeginFrameScene()
{
    SceneBegunThisFrame = 1;
    if (Device && !sceneOpen && Device->BeginScene() == D3D_OK)
        sceneOpen = true;
}

void EndFrameScene()
{
    if (Device && sceneOpen)
        Device->EndScene();
    sceneOpen = false;
}

void PresentFrame()
{
    EndFrameScene();
    if (Device)
        Device->Present();
}

// The frame is cleared to black: the scene opens with the clear.
void ClearScreen()
{
    BeginFrame();
}
