// The material set and the fog switches.
#include "render/materials.h"

#include <cstring>
#include <functional>
#include <set>

#include "platform/gfx/device.h"
#include "render/device.h"
#include "render/pictures.h"
#include "render/rendermodel.h"
#include "render/sharedtextures.h"
#include "render/statecache.h"
#include "render/textures.h"

int OverBright = 1;
int MultiTextureOn = 1;
Material* DefaultMaterial = nullptr;
int FogEnabled = 0;
uint32_t FogColour = 0;
int FogMode = 0;

namespace {

// Orders materials by what they draw with, leaving out detached, which may therefore change while
// the material is in the set. The fields compared here may not: a member whose key changes in
// place breaks the order that find and insert rely on. Pointers go through std::less because a
// plain < on unrelated pointers has no specified order.
struct MaterialLess {
    bool operator()(const Material* a, const Material* b) const
    {
        std::less<const TextureRecord*> before;
        if (a->texture != b->texture)
            return before(a->texture, b->texture);
        if (a->secondTexture != b->secondTexture)
            return before(a->secondTexture, b->secondTexture);
        if (a->doubled != b->doubled)
            return a->doubled < b->doubled;
        if (a->skinned != b->skinned)
            return a->skinned < b->skinned;
        if (a->prelit != b->prelit)
            return a->prelit < b->prelit;
        return a->reflective < b->reflective;
    }
};

std::set<Material*, MaterialLess> materials;

// Each state is cut to a byte and compared by value, so 1 and 2 make different materials and 256
// counts as 0.
Material Key(TextureRecord* texture, int doubled, int skinned, int prelit, int reflective,
             TextureRecord* secondTexture)
{
    Material m;
    m.texture = texture;
    m.secondTexture = secondTexture;
    m.doubled = uint8_t(doubled);
    m.skinned = uint8_t(skinned);
    m.prelit = uint8_t(prelit);
    m.reflective = uint8_t(reflective);
    return m;
}

}  // namespace

Material* CreateMaterial(TextureRecord* texture, int doubled, int skinned, int prelit,
                         int reflective, TextureRecord* secondTexture)
{
    Material* m = new Material(Key(texture, doubled, skinned, prelit, reflective, secondTexture));
    auto [it, inserted] = materials.insert(m);
    if (!inserted) {
        // The key is taken, so the caller gets the member and the new object goes. Marked
        // detached, it is deleted without a search of the set.
        m->detached = 1;
        ReleaseMaterial(m);
        return *it;
    }
    return m;
}

Material* FindMaterial(TextureRecord* texture, int doubled, int skinned, int prelit, int reflective,
                       TextureRecord* secondTexture)
{
    // A key on the stack is enough for the search, as the order looks at the fields and not at the
    // address.
    Material key = Key(texture, doubled, skinned, prelit, reflective, secondTexture);
    auto it = materials.find(&key);
    return it == materials.end() ? nullptr : *it;
}

Material* FindMaterialByName(const char* textureName, int doubled, int skinned, int prelit,
                             int reflective, TextureRecord* secondTexture)
{
    TextureRecord* texture = nullptr;
    if (textureName && textureName[0]) {
        texture = FindTexture(textureName);
        // An unknown name must not go on as a null texture, which would find the untextured
        // material.
        if (!texture)
            return nullptr;
    }
    return FindMaterial(texture, doubled, skinned, prelit, reflective, secondTexture);
}

Material* GetMaterial(const char* textureName, int doubled, int skinned, int prelit, int reflective,
                      int lodClass, TextureRecord* secondTexture)
{
    // Cleared even when no texture is asked for, so an error from an earlier load is not taken for
    // this call's.
    TextureLoadError = PICERR_NONE;
    TextureRecord* texture =
        textureName && textureName[0] ? GetTexture(textureName, lodClass) : nullptr;
    if (Material* m = FindMaterial(texture, doubled, skinned, prelit, reflective, secondTexture))
        return m;
    return CreateMaterial(texture, doubled, skinned, prelit, reflective, secondTexture);
}

int MaterialVertexFormat(int prelit, int plain)
{
    // Plain wins over prelit: prelit 1 with plain 1 gives 1, not 10.
    return plain ? 1 : (prelit ? 10 : 4);
}

int MaterialOwnFormat(const Material* material)
{
    if (!material)
        return 10;
    return MaterialVertexFormat(material->prelit, !material->skinned && material->reflective);
}

void RemoveMaterial(Material* material)
{
    auto it = materials.find(material);
    // The search goes by key and may find another material with equal fields; that one has to
    // stay.
    if (it != materials.end() && *it == material)
        materials.erase(it);
}

void ReleaseMaterial(Material* material)
{
    if (!material)
        return;
    // Leaving the set comes before the delete because the search reads the material's fields. The
    // pointers cleared below would otherwise dangle; copies held by callers are theirs to drop.
    if (!material->detached)
        RemoveMaterial(material);
    if (BoundMaterial == material)
        BoundMaterial = nullptr;
    if (DefaultMaterial == material)
        DefaultMaterial = nullptr;
    ForgetSharedMaterial(material);
    delete material;
}

void SetMaterialSecondTexture(Material* material, TextureRecord* secondTexture)
{
    if (!material || material->secondTexture == secondTexture)
        return;
    // The second texture is part of the set's order: the material leaves and comes back in
    // its new place. When its new key is taken it stays out of the set (its holders keep
    // drawing with it) and is deleted only by whoever deletes it by hand.
    auto it = materials.find(material);
    const bool member = it != materials.end() && *it == material;
    if (member)
        materials.erase(it);
    // Written between erase and insert, so the set is not holding the material while its key
    // changes.
    material->secondTexture = secondTexture;
    if (member && !materials.insert(material).second)
        material->detached = 1;
}

// Deletes one material a call, so a caller that wants all of them gone repeats until it gets 0.
// Materials that have the texture as their second one are not matched.
int DeleteMaterialsOfTexture(TextureRecord* texture)
{
    for (auto it = materials.begin(); it != materials.end(); ++it)
        if ((*it)->texture == texture) {
            Material* m = *it;
            // Erased before the material is freed; the iterator is then invalid, which does no
            // harm because the loop is left here.
            materials.erase(it);
            m->detached = 1;
            ReleaseMaterial(m);
            return 1;
        }
    return 0;
}

void ClearMaterials(int recreate)
{
    BoundMaterial = nullptr;
    UnbindAllTextures();
    // Empties the set from the front, each entry leaving before its object is deleted. Detached
    // materials are outside the set and survive.
    while (!materials.empty()) {
        Material* m = *materials.begin();
        materials.erase(materials.begin());
        m->detached = 1;
        ReleaseMaterial(m);
    }
    // Also drops a default that was detached and so was not met by the loop.
    DefaultMaterial = nullptr;
    if (recreate)
        DefaultMaterial = CreateMaterial(nullptr, 0, 0, 1, 0, nullptr);
}

void CreateDefaultMaterial()
{
    // Untextured and prelit, so its own format is 10. If the set already has such a material, that
    // one becomes the default.
    DefaultMaterial = CreateMaterial(nullptr, 0, 0, 1, 0, nullptr);
    DefaultModelLighting.ApplyModelConstants();
}

int MaterialCount()
{
    return int(materials.size());
}

void SetFogEnabled(int on)
{
    FogEnabled = on;
    // Applies the remembered mode again, so switching on brings back the last fog colour choice.
    SetFogMode(FogMode);
}

void SetFogMode(int mode)
{
    // Remembered even while fog is off, for the next SetFogEnabled.
    FogMode = mode;
    if (!FogEnabled || mode == 0) {
        SetRenderStateCached(D3DRS_FOGENABLE, 0);
        return;
    }
    SetRenderStateCached(D3DRS_FOGENABLE, 1);
    switch (mode) {
    case 1: SetRenderStateCached(D3DRS_FOGCOLOR, FogColour & 0xFFFFFF); break;
    // The mask removes the bit each channel shifts into its neighbour: 0xFF8040 becomes 0x7FC020,
    // then 0x7F4020.
    case 2: SetRenderStateCached(D3DRS_FOGCOLOR, (FogColour >> 1) & 0x7F7F7F); break;
    case 3: SetRenderStateCached(D3DRS_FOGCOLOR, 0); break;
    case 4: SetRenderStateCached(D3DRS_FOGCOLOR, 0xFFFFFF); break;
    case 5: SetRenderStateCached(D3DRS_FOGCOLOR, 0x808080); break;
    default: break;
    }
}

void SetFogRange(uint32_t colour, float start, float end)
{
    FogColour = colour;
    // fog = z * c90.x + c90.y = (end - z) / (end - start) in the generated shaders.
    float span = end - start;
    // From 4 to 104 the constants are -0.01 and 1.04, which gives 1 at z = 4 and 0 at z = 104.
    // With no span they are 0 and 1, a factor of 1 at every depth.
    float c90[4] = {span != 0.0f ? -1.0f / span : 0.0f, span != 0.0f ? end / span : 1.0f, 0.5f,
                    0.0f};
    if (Device)
        Device->SetVertexShaderConstant(FOG_CONSTANT_REGISTER, c90, 1);
    SetRenderStateCached(D3DRS_FOGVERTEXMODE, 3);
    // Render states take 32-bit integers, so the floats are passed as their bit patterns.
    SetRenderStateCached(D3DRS_FOGSTART, FloatBits(start));
    SetRenderStateCached(D3DRS_FOGEND, FloatBits(end));
    // Modes 1 and 2 derive their colour from FogColour, which has just changed.
    SetFogMode(FogMode);
}

void SceneFogOn(uint32_t colour, float end)
{
    // A NaN end fails the comparison too.
    if (!GraphicsState.fogOn || !(end > SCENE_FOG_START))
        return;
    // FogMode is used as it stands: at mode 0 the fog stays off despite this switch.
    SetFogEnabled(1);
    SetFogRange(colour & 0xFFFFFFu, SCENE_FOG_START, end);
}

void SceneFogOff()
{
    SetFogEnabled(0);
}

void SetHazeOption(int on)
{
    on = on ? 1 : 0;
    if (on == GraphicsState.fogOn)
        return;
    // Stored before the reset, which makes the vertex programs again according to it.
    GraphicsState.fogOn = on;
    ResetDevice();
    SetFogMode(on);
}
