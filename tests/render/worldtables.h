// Empties every table through which the track world reaches the renderer, so the next scene
// starts with no drawing hooks left from this one.
#pragma once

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
