// A placed-object model for the pixel tests: a self-lit panel 2 m wide and 2 m high standing
// on the ground across the y axis, its triangles both ways round in two smoothing groups so
// that either side faces the camera; one part of the given colour and name.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/fixed.h"
#include "model/objectmodel.h"

inline void MakeSelfLitPanel(ObjectModel& model, const uint8_t colour[3], const char* partName)
{
    ObjectModelInit(&model);
    model.lodCount = 1;
    model.groupCount = 2;
    model.partRows = 1;
    model.partColumns = 1;
    model.parts.resize(1);
    model.parts[0] = ModelPart{};
    std::memcpy(model.parts[0].colour, colour, 3);
    model.parts[0].flags = 1;
    std::strncpy(model.parts[0].name, partName, sizeof model.parts[0].name - 1);
    const float corners[4][3] = {{-1, 0, 0}, {1, 0, 0}, {1, 0, 2}, {-1, 0, 2}};
    for (const auto& c : corners) {
        ModelPoint p{};
        p.pos = {FxFromFloat(c[0]), FxFromFloat(c[1]), FxFromFloat(c[2])};
        model.points.push_back(p);
    }
    model.textures.resize(1);
    model.textures[0] = ModelTexture{};
    model.materials.resize(1);
    model.materials[0] = ModelMaterial{};
    model.materials[0].uScale = model.materials[0].vScale = 64;
    ModelSurface surface{};
    surface.projection = 5;
    surface.uEnd = surface.vEnd = 65536;
    model.surfaces.push_back(surface);
    const uint16_t tris[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}};
    for (int t = 0; t < 4; t++) {
        ModelTriangle tri{};
        tri.weight = 1;
        tri.group = uint8_t(t / 2);
        for (int k = 0; k < 3; k++)
            tri.ref[k] = tris[t][k];
        model.triangles.push_back(tri);
    }
}
