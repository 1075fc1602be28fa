// The loaded world's materials as the renderer binds them: the light scheme's environment
// material and its reflection material (both from the scheme's "%s_E" picture), the world
// material table's render materials, and the colour words of the start lights' lamps.
#pragma once

#include <cstdint>

struct Material;
struct ModelPart;

// Binds the environment material of the texture (prelit, doubled with the over-bright
// option), loading the picture when needed.
void BindEnvironmentMaterial(const char* textureName);
// Binds the reflection material of the texture: drawn with the reflection shader.
void BindReflectionMaterial(const char* textureName);
// The bound materials; none before a bind, after UnbindEnvironmentMaterials, or once the
// texture is gone from the cache (the materials are found again by name, so a freed material
// set never leaves a stale one here).
Material* WorldEnvironmentMaterial();
Material* WorldReflectionMaterial();
void UnbindEnvironmentMaterials();
// Every world material of the loaded world bound to its render material again.
void PrepareAllWorldMaterials();
// The colour word a part's level is lit with (the part's colour and flags).
uint8_t* ModelPartColourWord(ModelPart& part);

// Fills the world's material entries of WorldRender. Called at start-up with graphics.
void InstallWorldMaterialServices();
