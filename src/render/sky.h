// The sky around the eye: a textured dome and a thin blended band at the horizon, built once
// per track lighting and drawn first in every race view, centred on the eye with depth writes
// off so that the world draws over them.
#pragma once

#include <cstdint>
#include <vector>

struct LightScheme;
struct Material;
struct RenderModel;

// A vertex of the sky meshes: metres about the eye (z up), texture coordinates, 0xAARRGGBB.
struct SkyVertex {
    float x, y, z;
    float u, v;
    uint32_t colour;
};

// One sky mesh as handed to the render models: one part, one section, a triangle list.
struct SkyMesh {
    char name[16] = {};
    Material* material = nullptr;
    std::vector<SkyVertex> vertices;
    std::vector<uint16_t> indices;
};

constexpr int SKY_RINGS = 16;
constexpr int SKY_RING_VERTICES = 64;
constexpr int SKY_BAND_RINGS = 3;

// The "Sky Res " setting (0..2): 0 draws no dome and clears to the view's sky colour. The
// application copies it from the configuration.
extern int SkyResolution;
extern SkyMesh SkyDome, SkyBand;
// The render models made from them; none until built.
extern RenderModel* SkyDomeModel;
extern RenderModel* SkyBandModel;

// Forgets both meshes; the next DrawSkyBackground builds a pair with new names. Called when the
// lighting changes.
void SkyReset();
// Numbers the next pair ("SKY%d", "HOR%d").
int SkyBuildCount();
// Clears the frame for a race view and builds the sky on first use: 1 when the sky is to be
// drawn, 0 when not (the frame already started, drawing suspended, or "Sky Res " 0). heading
// in radians; radius and height in metres; colours 0xAARRGGBB. frameStart: this call starts
// the frame (waits for the card, recovers a lost device, clears depth too).
int DrawSkyBackground(Material* material, float heading, float radius, float height,
                      uint32_t clearColour, uint32_t horizonColour, int frameStart);
// The race view's sky of a track light scheme: the dome turned to the sun's heading, SKY_RADIUS
// across and SKY_HEIGHT x the scheme's sky height factor high, the band in the scheme's
// horizon colour (its fog colour), the frame cleared to clearColour (0xAARRGGBB, the view's
// ground colour). A null scheme gives the plain sky: heading 0, factor 1, a grey band.
int DrawSchemeSkyBackground(Material* material, const LightScheme* scheme, uint32_t clearColour,
                            int frameStart);
constexpr float SKY_RADIUS = 4096.0f;  // m
constexpr float SKY_HEIGHT = 4096.0f;  // m, times the scheme's sky height factor
constexpr uint32_t SKY_PLAIN_HORIZON = 0xFF8090A0u;
// The scheme's sky height factor (its light scale); 1 for a factor that is not a positive
// finite number, so the dome never collapses onto the horizon.
float SkyHeightFactor(const LightScheme& scheme);
// The band's colour for the scheme: its fog colour, opaque.
uint32_t SkyHorizonColour(const LightScheme& scheme);
// heading as a 16-bit angle; radius R and height H in metres.
void BuildSkyModels(Material* material, int32_t heading, float radius, float height,
                    uint32_t horizonColour);
// Dome then band about the current view's eye, no depth test or writes, the band blended.
void DrawSkyModels();

// The light scheme's sky picture: the texture named after the scheme (data\pic\<name>.raw).
// Binds it when the picture exists: 1, with the picture's average colour (R, G, B, 0) in
// average; 0 and no sky texture when it does not (the dome then stays plain white). A change
// of sky texture forgets the built sky, so the next frame builds it with the new one.
int BindSkyMaterials(const char* schemeName, uint8_t average[4]);
// The bound sky's materials: variant 0 for the dome (prelit, not doubled), 1 the second
// material (doubled with the over-bright option). None while no sky texture is bound.
Material* SkyMaterialVariant(int variant);
// Brings the sky picture back into the texture cache after a device reset.
void ReloadSkyTexture();
// Forgets the bound sky texture (a world is unloaded).
void UnbindSkyMaterials();
