// The OpenGL 3.3 core back end of the graphics device, over SDL2.
//
// The window is made by its owner with the attributes and flags below (a GL 3.3 core
// context with no depth or multisampling of its own: the device draws into its own back
// buffer and copies it to the window on Present). CreateDevice takes that SDL_Window as the
// device window.
#pragma once

#include <memory>
#include <string>

#include "platform/gfx/device.h"

// Sets SDL's GL attributes for the next window; call before creating it.
void GlSetWindowAttributes();
// Flags a window needs to carry the device (SDL_WINDOW_OPENGL).
uint32_t GlWindowFlags();

// The system over SDL's video displays; initialises SDL video for its lifetime.
std::unique_ptr<GfxSystem> CreateGlSystem(std::string* message);

// A device on a hidden window of its own (tests, benchmarks, tools): windowed, back buffer
// width x height X8R8G8B8 with a D24X8 depth buffer.
struct GlOffscreenDevice {
    std::unique_ptr<GfxSystem> system;
    std::unique_ptr<GfxDevice> device;
    void* window = nullptr;  // SDL_Window
    ~GlOffscreenDevice();
};
std::unique_ptr<GlOffscreenDevice> CreateGlDevice(int width, int height, std::string* message);
