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
