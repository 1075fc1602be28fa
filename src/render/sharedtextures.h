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

// The fixed pictures every screen and the scene share, loaded by LoadSharedTextures from
// data\pic (raw pictures with their alpha companions, see tools/zyndata/TEXTURES.md).
enum SharedPicture : int {
    SHARED_LEAF0,  // .. SHARED_LEAF3: the trees' leaf sprites, alpha-tested
    SHARED_LEAF1,
    SHARED_LEAF2,
    SHARED_LEAF3,
    SHARED_RACELINE,
    SHARED_DISC_SOLID,  // brake discs, at most 256 x 256
    SHARED_DISC_DRILLED,
    SHARED_TYRE,  // at most 512 x 512
    SHARED_LOGO,
    SHARED_DUST,
    SHARED_NEEDLE_CENTRE,  // a soft round spot: needle centres and the text lists' rectangles
    SHARED_LIGHT,
    SHARED_START_LIGHT,
    SHARED_FLAGS,   // national flags, 48 x 32 cells in 5 columns
    SHARED_BUTTON,  // the interface's nine-patch boxes, white
    SHARED_SMALL_BUTTON,
    SHARED_PICTURE_COUNT
};
// The texture name of a shared picture ("" for an unknown one).
const char* SharedPictureName(int picture);
// The material of a shared picture (prelit, not doubled); none without a device or while its
// picture is not loaded.
Material* SharedPictureMaterial(int picture);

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
constexpr int PLATES_PER_PAGE = 4;
constexpr int PLATE_SLOTS = PLATE_PAGES * PLATES_PER_PAGE;
constexpr int PLATE_TEXT_SIZE = 8;  // bytes, not zero-terminated when full
Material* PlatePageMaterial(int page, int alphaTest);
// The slot of a plate text (8 bytes): the slot already holding it, else the first free one
// (its page is drawn again by the next NumberPlatesBuild); with every slot taken, "Could not
// get number plate" and slot 0. Each call holds one reference.
int NumberPlateGet(const char* plate);
// One reference less (never below 0); a slot left without references may be given out again.
void NumberPlateRelease(int slot);
int NumberPlateReferences(int slot);
// Every slot free and no page waiting (a new session; tests).
void ClearNumberPlates();
// Draws again the pages whose plates changed. Each frame of the scene and of the car screens.
void NumberPlatesBuild();
// Pages waiting for NumberPlatesBuild (bit p for page p).
int NumberPlatePagesPending();
// The plate page picture: 512 x 512, rows of 128 pixels, 16-bit 5-6-5 colours, white ground.
constexpr int PLATE_PAGE_SIDE = 512;
constexpr float PLATE_TEXT_MAX_WIDTH = 1.9f;  // surface units (the page is -1..1 across)

// What the renderer needs of the vector font, which belongs to the interface toolkit above it:
// filled at start-up, empty without graphics (plates then stay white, no font textures are
// made again after a reset and no labels are drawn over cars).
struct SharedFontServices {
    // Rasterises the font textures again (the device was reset).
    void (*buildFontTextures)() = nullptr;
    // The glyph slot of a byte of the default code page with its accent slot (0 none); -1 for
    // the lead byte of a double-byte character.
    int (*glyphOf)(uint8_t byte, int* accent) = nullptr;
    // A glyph's advance in design units (a cell is 7 wide).
    float (*glyphAdvance)(int slot) = nullptr;
    // The width of a text without its in-text codes at the cell width scale.
    float (*textWidth)(const char* text, float scale) = nullptr;
    // Fills a glyph into the current soft surface: top left and cell size in surface units.
    void (*fillGlyph)(int slot, float x, float y, float cellWidth, float cellHeight,
                      uint16_t value) = nullptr;
    // The width of a text with in-text codes drawn with cells w wide, in the code page given.
    float (*codedTextWidth)(const char* text, float w, int codePage) = nullptr;
    // Draws a text with in-text codes at once in the view space of the current transforms: x, y
    // the top left of its line (the top right when mirrored, the pen running left), z its
    // depth, cells w wide and lines h high; colour 0xAARRGGBB.
    void (*drawText3D)(const char* text, float x, float y, float z, float w, float h,
                       uint32_t colour, int mirrored, int codePage) = nullptr;
};
extern SharedFontServices SharedFont;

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

// LoadSharedTextures (textures.h) makes everything shared at start-up and after a device
// reset: the font textures again, the plain textures and their materials, the fixed pictures,
// the title logo and background picture, the mirror and clocks targets, and the pages of the
// plates still held, drawn again by the next NumberPlatesBuild.

// A material that owns its texture: deletes the texture record and every material of it and
// clears the pointer. The default texture and material are never deleted.
void FreeTexture(Material** material);
// The environment material and the sky-reflecting materials take the current sky texture.
void RefreshSkyTextures();
// NamedTexture with plates; then "s_sky" and "s_env" the world's sky or environment
// material (the default material without one); any other name loads as a picture at full
// quality, reported when it fails. Never none while a default material exists.
Material* SpecialTexture(const char* name);
// A material is being deleted: it leaves the sky list and the title logo.
void ForgetSharedMaterial(const Material* material);

// A menu background's name: its texture "bkg_<name>.jpg" must fit a texture record's key
// (34 characters).
constexpr int BACKGROUND_NAME_MAX = 26;
// Whether a quit request asked for the closing screens (which show the "entry" background);
// filled by the application.
extern int (*ClosingScreensWantedHook)();

// Fills the model material lookup's services and the model reader's named-texture test.
// Called once at start-up with graphics.
void InstallSharedTextureServices();
