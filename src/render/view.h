// The 3D view record.
#pragma once

#include <cstdint>

// Initialises the main view from an eye position and a unit view direction (metres and
// 16.16), a scale and a further vector, and makes it current.
void InitViewRecord(const int32_t eye[3], const int32_t direction[3], float scale,
                    const float extra[3]);
// Ground and sky colours of the main view, 0x00RRGGBB.
void SetViewColours(uint32_t ground, uint32_t sky);
// Fills the eight-step 16.16 sine and cosine tables of the drawing code.
void InitSinCos8();
// The level-of-detail factor of the drawing code.
extern float DrawLodFactor;

// ---- Used by the device layer and the frame start; stand-ins until the 3D view is built ----
void SetProjection(float zoom, float nearZ, float aspect, int flipX, int flipY);
void ResetWorldTransform();
// The current view's ground colour as a vertex colour (0xAARRGGBB), what mode 3 clears to.
uint32_t ViewGroundClearColour();
