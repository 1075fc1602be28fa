// Render options of materials that the device's capabilities can switch off.
#pragma once

// Materials draw with double-brightness texture blending (needs MODULATE2X).
extern int OverBright;
// Materials may use a second texture in the same pass.
extern int MultiTextureOn;

// ---- Used by the device layer and the batch pools; stand-ins until materials are built ----
struct Material;
struct TextureRecord;
// The material a batch begun with none draws with; made by CreateDefaultMaterial.
Material* DefaultMaterial();
void CreateDefaultMaterial();
// Frees every material; with recreate the default material is made again.
void ClearMaterials(int recreate);
TextureRecord* MaterialTexture(const Material* material);
// The material doubles its texture colour (MODULATE2X).
int MaterialDoubled(const Material* material);
// The vertex format the material's own drawing uses (1, 4 or 10).
int MaterialOwnFormat(const Material* material);
// 1 for reflection shaders, else 10 for prelit vertices, else 4.
int MaterialVertexFormat(int prelit, int reflection);
// Turns linear vertex fog on or off.
void SetFogMode(int on);
