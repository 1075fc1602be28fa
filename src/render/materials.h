// Materials: a texture, an optional second texture and the state bytes that choose the vertex
// layout, the vertex shader and the colour operation. Materials are unique, so they compare by
// identity. Beside them the scene's fog switches.
#pragma once

#include <cstdint>

struct TextureRecord;

// Materials draw with double-brightness texture blending (needs MODULATE2X).
extern int OverBright;
// Materials may use a second texture in the same pass.
extern int MultiTextureOn;

struct Material {
    TextureRecord* texture = nullptr;        // none draws untextured
    TextureRecord* secondTexture = nullptr;  // part of the identity
    uint8_t detached = 0;  // not a member of the set, so deleting it removes no entry
    uint8_t skinned = 0;   // drawn over the model owner's skin (this texture on stage 1)
    uint8_t prelit = 0;    // vertex colours given, not lit from normals
    uint8_t doubled = 0;   // MODULATE2X
    uint8_t reflective = 0;
};

// The material the batches last bound (owned by the batch pools).
extern Material* BoundMaterial;
extern Material* DefaultMaterial;

Material* CreateMaterial(TextureRecord* texture, int doubled, int skinned, int prelit,
                         int reflective, TextureRecord* secondTexture);
Material* FindMaterial(TextureRecord* texture, int doubled, int skinned, int prelit, int reflective,
                       TextureRecord* secondTexture);
// None for a texture name not in the texture cache; "" means no texture.
Material* FindMaterialByName(const char* textureName, int doubled, int skinned, int prelit,
                             int reflective, TextureRecord* secondTexture);
// Loads the texture when needed; a failed load gives the default texture, so a material is
// always made.
Material* GetMaterial(const char* textureName, int doubled, int skinned, int prelit, int reflective,
                      int lodClass, TextureRecord* secondTexture);
// 1 plain (normals and colour), 10 prelit, else 4.
int MaterialVertexFormat(int prelit, int plain);
// The format a material's own drawing uses (plain = not skinned and reflective); 10 for none.
int MaterialOwnFormat(const Material* material);
void RemoveMaterial(Material* material);
// Points a material at another second texture, keeping the object (models hold it).
void SetMaterialSecondTexture(Material* material, TextureRecord* secondTexture);
// Deletes a material, leaving the set when it is a member.
void ReleaseMaterial(Material* material);
// Deletes the first material using this texture: 1, or 0 when none does.
int DeleteMaterialsOfTexture(TextureRecord* texture);
void ClearMaterials(int recreate);
void CreateDefaultMaterial();
int MaterialCount();

// Fog.
extern int FogEnabled;
extern uint32_t FogColour;  // 0x00RRGGBB
extern int FogMode;         // 0 off, 1 fog colour, 2 half, 3 black, 4 white, 5 grey
void SetFogEnabled(int on);
void SetFogMode(int mode);
// Linear vertex fog from start to end (view-space depth); also vertex shader constant c90.
void SetFogRange(uint32_t colour, float start, float end);
constexpr int FOG_CONSTANT_REGISTER = 90;
// The scene's haze around the world draw: with the haze option on (GraphicsState.fogOn), fog
// in colour (0x00RRGGBB) from 4 m to end metres, the light scheme's distance; nothing when
// the option is off or end is not beyond 4 m (a range with no length has no fog slope).
// SceneFogOff switches it off again for what is drawn after the world.
void SceneFogOn(uint32_t colour, float end);
void SceneFogOff();
// A change of the haze option: the device is reset so that the vertex programs are made
// again with or without fog, and fog mode 1 (the scheme's colour) is set as at the device's
// creation when it is on.
void SetHazeOption(int on);
constexpr float SCENE_FOG_START = 4.0f;
