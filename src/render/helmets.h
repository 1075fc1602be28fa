// Helmet objects of the drivers: the helmet model loaded once, built into a render model and
// up to four drawables; the helmet skins.
#pragma once

struct ObjectHead;
struct RenderModel;
struct TextureRecord;

void HelmetsLoad();
void HelmetsFree();
// The shared helmet render model (null without a helmet model) and the drawable of a level.
RenderModel* HelmetRenderModel();
ObjectHead* HelmetDrawable(int lod);
// The texture slot the helmet drawables and model share: the car drawing puts the car's
// helmet texture there while it draws a driver.
extern TextureRecord* HelmetTextureSlot;

struct ObjectModel;
struct Material;

// The helmet model read from "data\hmn\helmet.kde" (null when it is missing or bad).
const ObjectModel* HelmetModel();
// Builds the helmet from the loaded model: its skinned textures named "HEL_DEFAULT", the
// render model "HEL<n>" (a new n each build) with one part per material and one section per
// level of detail, the sky-reflecting materials, and one drawable per level (at most four).
// Frees the previous build first.
void HelmetsBuild();
// After a device reset released every render model and material: forgets the render model,
// the drawables' merged models and the sky-material list without freeing them.
void HelmetListReset();
// Builds again from the model kept in memory.
void HelmetsRebuild();
// The helmet's sky-reflecting materials take the current sky texture.
void HelmetSkyRefresh();
int HelmetSkyMaterialCount();
Material* HelmetSkyMaterial(int index);
