// One frame of one car as the race scene draws it (the car, then its transparent pass) over a
// cleared target; for the tests of the car drawing on the GL device, which read it back.
#pragma once

#include <cstdint>

#include "physics/car.h"
#include "render/cardraw.h"
#include "render/device.h"
#include "render/frame.h"

inline void DrawCarFrame(Car& car, uint32_t clear)
{
    SceneBegunThisFrame = 0;
    BeginFrameScene();
    ClearTarget(clear, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    CarDraw(car, CAR_DRAW_FULL, nullptr, nullptr, 0);
    CarDrawAlpha(car, 1);
    EndFrameScene();
}
