// Frame start, clearing, the end of the scene, present and screenshots.
#pragma once

extern int SceneBegunThisFrame;      // the frame's scene has been opened
extern int RenderTextureClearCount;  // frames left in which render textures are cleared

// Unless the frame has begun: waits for the previous frame, checks for a lost device, opens
// the scene and clears target and depth.
void BeginFrame();
void BeginFrameScene();
// Flushes pending drawing and closes the scene when one is open.
void EndFrameScene();
// Closes the scene if open and presents the back buffer.
void PresentFrame();
// Clears the frame by the current clear mode.
void ClearScreen();
// Clears the mirror and dashboard render textures to black.
void ClearRenderTextures();
// Saves the back buffer to the next free numbered file in "data\shots".
void SaveScreenshot();
