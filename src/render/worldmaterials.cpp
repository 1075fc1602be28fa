#include "render/worldmaterials.h"

#include <cstddef>
#include <cstdio>

#include "core/strings.h"
#include "model/objectmodel.h"
#include "render/materials.h"
#include "render/textures.h"
#include "track/material.h"
#include "track/services.h"
#include "track/world.h"

namespace {

// Texture names of the bound materials ("" none). The materials themselves live in the
// material set, which a track change empties; they are looked up by name when asked for.
char environmentTexture[TEXTURE_NAME_MAX + 1];
char reflectionTexture[TEXTURE_NAME_MAX + 1];

// A name too long for a texture record binds nothing rather than the record of a shorter
// name.
bool StoreName(char* out, const char* name)
{
    out[0] = 0;
    if (!name || !name[0] ||
        std::snprintf(out, TEXTURE_NAME_MAX + 1, "%s", name) > TEXTURE_NAME_MAX) {
        out[0] = 0;
        return false;
    }
    return true;
}

Material* EnvironmentFor(const char* name)
{
    return GetMaterial(name, OverBright, 0, 1, 0, 0, nullptr);
}

Material* ReflectionFor(const char* name)
{
    return GetMaterial(name, 0, 0, 0, 1, 0, nullptr);
}

// The bound material: none without a name or once its texture left the cache.
Material* Bound(const char* name, int doubled, int prelit, int reflective)
{
    if (!name[0] || !FindTexture(name))
        return nullptr;
    return FindMaterialByName(name, doubled, 0, prelit, reflective, nullptr);
}

void TrackPrepareAllMaterials()
{
    PrepareAllWorldMaterials();
}

}  // namespace

void BindEnvironmentMaterial(const char* textureName)
{
    if (StoreName(environmentTexture, textureName))
        EnvironmentFor(environmentTexture);
}

void BindReflectionMaterial(const char* textureName)
{
    if (StoreName(reflectionTexture, textureName))
        ReflectionFor(reflectionTexture);
}

Material* WorldEnvironmentMaterial()
{
    return Bound(environmentTexture, OverBright, 1, 0);
}

Material* WorldReflectionMaterial()
{
    return Bound(reflectionTexture, 0, 0, 1);
}

void UnbindEnvironmentMaterials()
{
    environmentTexture[0] = 0;
    reflectionTexture[0] = 0;
}

void PrepareAllWorldMaterials()
{
    if (TrackWorld)
        PrepareAllMaterials(TrackWorld->Materials);
}

uint8_t* ModelPartColourWord(ModelPart& part)
{
    static_assert(offsetof(ModelPart, flags) == offsetof(ModelPart, colour) + 3,
                  "a part's colour word is its three colour bytes and its flags");
    return part.colour;
}

void InstallWorldMaterialServices()
{
    WorldRender.MaterialColour = ModelPartColourWord;
    WorldRender.BindEnvironmentMaterial = BindEnvironmentMaterial;
    WorldRender.BindReflectionMaterial = BindReflectionMaterial;
    WorldRender.PrepareAllMaterials = TrackPrepareAllMaterials;
}
