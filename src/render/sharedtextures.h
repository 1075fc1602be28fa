// Textures and materials the whole program shares, made once the device exists: the plain
// black, grey and white textures with their materials, the environment material (whose second
// texture is later pointed at the sky), the white material drawn over a skin, the mirror and
// dashboard-clock render targets, the number-plate pages, the list of materials that reflect
// the sky, and the special texture names object models use to reach them. Texture load
// failures are reported here in one form.
#pragma once

#include <cstdint>

struct Material;
struct TextureRecord;

enum { PLAIN_BLACK = 0, PLAIN_GREY = 1, PLAIN_WHITE = 2 };
// The plain material of that kind; none without a device. Made on first use after a free of
// the texture cache.
Material* SharedPlainMaterial(int kind);
// Untextured, reflective, with the black plain texture as its second texture.
Material* SharedEnvironmentMaterial();
// White, drawn over the model owner's skin.
Material* SharedWhiteAlphaMaterial();
// The mirror ("s_mirr") and dashboard clocks ("s_clock" family) render targets' materials.
Material* MirrorTargetMaterial();
Material* ClocksTargetMaterial();

// Number-plate pages: 8 pages of 4 plates. The page's plate material (alphaTest: its
// alpha-tested one); none while the page does not exist.
constexpr int PLATE_PAGES = 8;
Material* PlatePageMaterial(int page, int alphaTest);

// The materials that reflect the sky (at most 24): the index of the material, appended when
// absent; a full list adds nothing and gives 0.
constexpr int SHARED_SKY_MATERIALS = 24;
int SharedTextureAdd(Material* material);
int SharedSkyMaterialCount();
Material* SharedSkyMaterial(int index);
// Forgets the list, or one material of it (a material being deleted).
void ForgetSharedSkyMaterials();
void ForgetSharedSkyMaterial(const Material* material);

// "s_mirr" gives the mirror target, the "s_clock" family the clocks target; with plates
// "s_plate" and "s_plate_atest" give page 0's materials; else none.
Material* NamedTexture(const char* name, int withPlates);
// Whether NamedTexture (with plates) answers for the name.
bool NamedTextureKnown(const char* name);

// Nothing when the material has a device texture; otherwise "<reason> : <name>" (reason
// "Invalid", "Too big" or "Can't open" from the loader's last result) in the message list in
// the error colour.
void ReportTextureError(const Material* material, const char* name);

// Fills the model material lookup's services and the model reader's named-texture test.
// Called once at start-up with graphics.
void InstallSharedTextureServices();
