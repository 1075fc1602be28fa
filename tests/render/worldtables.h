// Empties every table through which the track world reaches the renderer, so the next scene
// starts with no drawing hooks left from this one; and one entity drawn on its own.
#pragma once

#include <cstdint>

#include "core/fixed.h"
#include "render/batch.h"
#include "render/frame.h"
#include "render/view.h"
#include "track/instance.h"
#include "track/material.h"
#include "track/meshentity.h"
#include "track/objectdef.h"
#include "track/section.h"
#include "track/services.h"
#include "track/worldmesh.h"

inline void ClearWorldRenderTables()
{
    WorldRender = WorldRenderTable{};
    MaterialRender = MaterialRenderTable{};
    SectionRender = SectionRenderTable{};
    ObjectRender = ObjectRenderTable{};
    InstanceRender = InstanceRenderTable{};
    MeshRender = MeshRenderTable{};
    WorldMeshRender = WorldMeshRenderTable{};
}

// One entity drawn from a camera 1 m up at the origin looking along +y, over black (the scene
// reads the back buffer after).
inline void DrawEntityFromOrigin(WorldEntity& entity)
{
    const int32_t eye[3] = {0, 0, FxFromFloat(1.0f)};
    const int32_t back[3] = {0, -65536, 0};
    const float sun[3] = {0.3f, 0.2f, 1.0f};
    InitViewRecord(eye, back, 2.0f, sun);
    BuildViewMatrix();
    SetViewProjection(0, 0, DeviceSurfaceWidth, DeviceSurfaceHeight, 0.0f, 0.0f, 2.0f, 1.0f);
    SceneBegunThisFrame = 0;
    BeginFrameScene();
    ClearTarget(0xFF000000u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    ResetWorldTransform();
    entity.Draw();
    EndFrameScene();
}
