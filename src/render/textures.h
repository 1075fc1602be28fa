// Shared textures and the background picture of the menus.
#pragma once

// Creates the plain textures and loads the fixed ones every screen shares; 0 on failure.
int LoadSharedTextures();
// Selects the background picture by name, null releases it; returns the loader's result.
int PictureSelect(const char* name);
// Name of the selected background picture, "" when none.
const char* CurrentPictureName();

// ---- Used by the device layer, the batch pools and the frame start; stand-ins until the
// texture cache is built ----
struct TextureRecord;
struct Material;
class GfxTexture;
class GfxSurface;
// Makes the built-in textures of a new device.
void InitTextures();
// Frees every texture; with recreate the default texture is made again.
void ClearTextures(int recreate);
// Around a device reset: the textures outside the managed pool are dropped and made again.
void ReleaseUnmanagedTextures();
void RecreateReleasedTextures();
// Binds the texture on the stage with its addressing and bias; none unbinds the stage.
void BindMaterialTexture(TextureRecord* texture, int stage);
GfxTexture* TextureDeviceTexture(TextureRecord* texture);
// The mip-map bias of a bias class, as the float the device takes.
float LodBiasOfClass(int biasClass);
// The two 2 x 2 render-target surfaces the frame start draws into to wait for the graphics
// processor; none when not made.
GfxSurface* GpuSyncSurface(int index);
// The material of the menus' background picture, none when there is none; screens that
// show their own scene set the suppress flag.
Material* BackgroundPictureMaterial();
extern int BackgroundPictureSuppressed;
