// Light schemes and environment materials, start lights, visibility lists, person models and
// the world's drawing order.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/datafile.h"
#include "core/detmath.h"
#include "core/messages.h"
#include "core/session.h"
#include "core/strings.h"
#include "track/idlist.h"
#include "track/material.h"
#include "track/services.h"
#include "track/smallentities.h"
#include "track/trees.h"
#include "track/world.h"
#include "track/worldload.h"

// Derives sun, ambient and ground colours from the light scheme selected in TrackWorld, hands them
// to the renderer, and looks after the start lamps, visibility lists, person models and the
// drawing of each view. The steps share the global TrackWorld and tables of optional hooks, so a
// missing world or hook makes a step do nothing. Binding the sky can rewrite the scheme's ambient
// colour, so it has to precede any lighting computed from that scheme. DrawWorld computes the
// lighting afresh on each call, so later scheme changes reach it without a cached copy to refresh.
int CheckpointFigureVariants[3] = {-1, -1, -1};

namespace {

::LightScheme* SelectedScheme()
{
    World* w = TrackWorld;
    // The const is cast away because BindEnvMaterials writes a new ambient colour into the world's
    // own scheme through this pointer.
    return w ? const_cast<::LightScheme*>(SelectedLightScheme(*w)) : nullptr;
}

// Scales a colour byte by a 16.16 level, widening to 64 bits so the product cannot overflow before
// the shift. Byte 200 at level 1.5 gives 300: the result is not limited to 255.
int32_t LightValue(uint8_t byte, float level)
{
    return static_cast<int32_t>((static_cast<int64_t>(byte) * FxFromFloat(level)) >> 16);
}

// The name may fill its field without a terminator, so its length is bounded by the field and then
// cut to fit. The size must be at least 1, since size - 1 would wrap at zero.
void SchemeName(const ::LightScheme& scheme, char* out, size_t size)
{
    size_t n = strnlen(scheme.Name, sizeof scheme.Name);
    n = std::min(n, size - 1);
    std::memcpy(out, scheme.Name, n);
    out[n] = 0;
}

// Visits the route of every configuration, not just the active one, so an id stays consistent when
// the configuration changes. The toggle lists of the path nodes are included only on request.
void ForEachVisList(void (*apply)(IdList& list, int id), int id, bool nodesToo)
{
    World* w = TrackWorld;
    if (!w || !w->Configs)
        return;
    for (int c = 0; c < w->ConfigCount; ++c) {
        Path& path = w->Configs[c].Route;
        for (IdList& list : path.VisLists)
            apply(list, id);
        if (nodesToo)
            for (int i = 0; i < path.NodeCount; ++i)
                for (IdList& list : path.Nodes[i].Toggles)
                    apply(list, id);
    }
}

// "MAX ALPHA OBS" is shown once while the draw order keeps overflowing.
bool alphaOverflowShown = false;

}  // namespace

const LightScheme* SelectedLightScheme(const World& w)
{
    if (!w.LightSchemes || w.LightScheme < 0 || w.LightScheme >= w.LightSchemeCount)
        return nullptr;
    return &w.LightSchemes[w.LightScheme];
}

void ComputeLighting(WorldLighting& out)
{
    // Resetting first means that a world without a valid scheme yields the default lighting and no
    // values left from an earlier call.
    out = WorldLighting();
    const ::LightScheme* scheme = SelectedScheme();
    if (!scheme)
        return;
    for (int c = 0; c < 3; ++c) {
        out.Sun[c] = LightValue(scheme->SunColour[c], scheme->SunLevel);
        out.Ambient[c] = LightValue(scheme->AmbientColour[c], scheme->AmbientLevel);
    }
    DetSinCos(scheme->SunHeading, out.HeadingSin, out.HeadingCos);
    out.InverseScale = scheme->LightScale != 0.0f ? 1.0f / scheme->LightScale : 1.0f;
    float se, ce;
    DetSinCos(scheme->SunElevation, se, ce);
    // The elevation's cosine shortens the horizontal part and its sine gives the height. Heading 0
    // with elevation 0 gives (0, 1, 0), and a sun straight overhead gives (0, 0, 1), both in fixed
    // point.
    out.Direction = {FxFromFloat(-ce * out.HeadingSin), FxFromFloat(ce * out.HeadingCos),
                     FxFromFloat(se)};
    if (WorldMaterials && !WorldMaterials->Materials.empty() &&
        !WorldMaterials->Materials[0].Palette.empty()) {
        // The first palette colour of material 0 stands for the ground. With channel 100, ambient
        // 100, sun 200 and the sun overhead, the sum is 12750 + 20000 = 32750, and the shift by 8
        // gives 127. The clamp catches a sun below the horizon as well as overbright sums.
        uint32_t colour = WorldMaterials->Materials[0].Palette[0];
        for (int c = 0; c < 3; ++c) {
            int64_t ch = (colour >> (8 * c)) & 0xFF;
            int64_t v =
                (ch * out.Ambient[c] * 255 / 200 + ((ch * out.Sun[c] * out.Direction.z) >> 16)) >>
                8;
            out.Ground[c] = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
        }
    }
}

void ApplyLightScheme(int buildLightMap)
{
    // This must come before ComputeLighting, which would otherwise read the ambient colour from
    // before the sky was bound.
    BindEnvMaterials();
    WorldLighting lighting;
    ComputeLighting(lighting);
    if (WorldRender.SetLighting)
        WorldRender.SetLighting(lighting);
    World* w = TrackWorld;
    if (!buildLightMap || !GraphicsWanted || !w)
        return;
    const Path* lit = w->LitPath;
    // A map of nonzero size for this scheme means there is nothing to build. No lit path, an index
    // beyond its maps or an empty map all lead on to the build.
    if (lit && w->LightScheme >= 0 && w->LightScheme < lit->LightMapCount) {
        const PathLightMap& map = lit->LightMaps[w->LightScheme];
        if (static_cast<int64_t>(map.W) * map.H != 0)
            return;
    }
    if (WorldRender.BuildWorldLightMaps)
        WorldRender.BuildWorldLightMaps();
}

// Scheme "DAY" gives "DAY_E", looked up as data\dds\DAY_E.dds or data\pic\DAY_E.raw. Callers must
// go by the return value: out still holds the name when the file is missing or the name is
// refused.
int EnvTextureName(char* out, int size)
{
    if (!out || size <= 0)
        return 0;
    out[0] = 0;
    const ::LightScheme* scheme = SelectedScheme();
    if (!scheme || !scheme->Name[0])
        return 0;
    char name[17];
    SchemeName(*scheme, name, sizeof name);
    std::snprintf(out, static_cast<size_t>(size), "%s_E", name);
    // The scheme name becomes part of a file name: only a plain name is looked up.
    if (!IsPlainFileName(out))
        return 0;
    const bool dds = WorldRender.UseDds && WorldRender.UseDds();
    std::string path =
        dds ? std::string("data\\dds\\") + out + ".dds" : std::string("data\\pic\\") + out + ".raw";
    if (!FileExists(path.c_str())) {
        AddMessage((std::string("Can't open :") + out).c_str(), MSG_COLOUR_ERROR);
        return 0;
    }
    return 1;
}

void BindEnvMaterials()
{
    ::LightScheme* scheme = SelectedScheme();
    if (!GraphicsWanted || !scheme)
        return;
    if (WorldRender.BindSkyMaterials) {
        char name[17];
        SchemeName(*scheme, name, sizeof name);
        uint8_t average[4] = {0, 0, 0, 0};
        // The average replaces the scheme's ambient colour only when the hook reports success, and
        // it stays in the scheme afterwards.
        if (WorldRender.BindSkyMaterials(name, average))
            std::memcpy(scheme->AmbientColour, average, 4);
    }
    char env[32];
    if (WorldRender.BindEnvironmentMaterial && EnvTextureName(env, sizeof env))
        WorldRender.BindEnvironmentMaterial(env);
    BindReflectionMaterial();
}

// Builds the name itself instead of calling EnvTextureName, so a missing file neither stops the
// binding here nor adds a second error message.
void BindReflectionMaterial()
{
    const ::LightScheme* scheme = SelectedScheme();
    if (!GraphicsWanted || !scheme || !scheme->Name[0] || !WorldRender.BindReflectionMaterial)
        return;
    char name[17];
    SchemeName(*scheme, name, sizeof name);
    char env[32];
    std::snprintf(env, sizeof env, "%s_E", name);
    if (IsPlainFileName(env))
        WorldRender.BindReflectionMaterial(env);
}

void RebindEnvMaterials()
{
    BindEnvMaterials();
    if (GraphicsWanted && WorldRender.PrepareAllMaterials)
        WorldRender.PrepareAllMaterials();
}

void ReloadEnvTexture()
{
    if (GraphicsWanted && WorldRender.ReloadSkyTexture)
        WorldRender.ReloadSkyTexture();
}

// Targets point at colour slots held elsewhere, so the lamp changes by overwriting four bytes in
// each. Null targets are skipped, and an index outside 0 to 3 is ignored.
void SetStartLight(int index, int on)
{
    World* w = TrackWorld;
    if (!w || index < 0 || index > 3)
        return;
    StartLight& light = w->StartLights[index];
    const uint8_t* colour = on ? light.OnColour : light.OffColour;
    for (uint8_t* slot : light.Targets)
        if (slot)
            std::memcpy(slot, colour, 4);
}

void StartLightsGreen(Car* car)
{
    World* w = TrackWorld;
    if (!w)
        return;
    w->StartLightState = 4;
    w->StartCountdownMs = 0;
    // Clearing all four lamps first leaves only lamp 3 lit, whichever were on during the
    // countdown.
    for (int i = 0; i < 4; ++i)
        SetStartLight(i, 0);
    SetStartLight(3, 1);
    // The lamps show their colour words only in levels built after the change, as for each
    // red light.
    WorldUpdateLights(*w);
    if (WorldServiceHooks.RaceStartsGreen)
        WorldServiceHooks.RaceStartsGreen(car);
}

void AddIdToVisLists(int id, int notify)
{
    // The hook runs before the lists change, so it still sees the old visibility.
    if (notify && WorldRaceHooks.SaveCarKnowledge)
        WorldRaceHooks.SaveCarKnowledge();
    ForEachVisList(AddListId, id, false);
}

// Unlike adding, removal also clears the id from the node toggles, so no toggle keeps naming an id
// that has gone.
void RemoveIdFromVisLists(int id, int notify)
{
    if (notify && WorldRaceHooks.SaveCarKnowledge)
        WorldRaceHooks.SaveCarKnowledge();
    ForEachVisList(RemoveListId, id, true);
}

void BuildPersonModels()
{
    World* w = TrackWorld;
    if (!w || !GraphicsWanted || !DriverFigures)
        return;
    for (int i = 0; i < w->EntityCount; ++i) {
        WorldEntity* e = w->Entities[i];
        if (!e)
            continue;
        if (e->TypeId() == ENT_CROWD)
            FillCrowd(static_cast<CrowdLine&>(*e), w->CrowdFill);
        else if (e->TypeId() == ENT_PERSON)
            BuildFigure(static_cast<PersonFigure&>(*e));
    }
    // Without a standing body each variant is set to -1, the same value FreePersonModels restores.
    for (int k = 0; k < 3; ++k)
        CheckpointFigureVariants[k] =
            DriverFigures->HasStandingBody
                ? CheckpointFigureVariant(DriverFigures->StandingVariants, k)
                : -1;
}

// Resets the variants even without a world, and does not look at GraphicsWanted or DriverFigures,
// so models built earlier are released whatever those say now.
void FreePersonModels()
{
    World* w = TrackWorld;
    for (int& v : CheckpointFigureVariants)
        v = -1;
    if (!w)
        return;
    for (int i = 0; i < w->EntityCount; ++i) {
        WorldEntity* e = w->Entities[i];
        if (!e)
            continue;
        if (e->TypeId() == ENT_CROWD)
            FreeCrowd(static_cast<CrowdLine&>(*e));
        else if (e->TypeId() == ENT_PERSON)
            FreeFigure(static_cast<PersonFigure&>(*e));
    }
}

// The plane holds one byte per entity and bit picks the view's bit in it. A null plane draws every
// entity of the current configuration, while a plane with a bit outside 0 to 7 gives an empty mask
// and draws no entity.
void DrawWorld(const uint8_t* plane, int bit)
{
    World* w = TrackWorld;
    if (!w)
        return;
    WorldLighting lighting;
    ComputeLighting(lighting);
    uint8_t ambient[3], sun[3];
    for (int c = 0; c < 3; ++c) {
        // A level of 200 maps to full brightness, and sun is sent as the excess over ambient.
        // Ambient 100 becomes 127 and sun 150 becomes 191 - 127 = 64, so the two add up to 191
        // again. A sun weaker than the ambient gives 0.
        int a = std::min(lighting.Ambient[c] * 255 / 200, 255);
        int s = std::min(lighting.Sun[c] * 255 / 200, 255) - a;
        ambient[c] = static_cast<uint8_t>(std::max(a, 0));
        sun[c] = static_cast<uint8_t>(std::clamp(s, 0, 255));
    }
    if (WorldRender.BeginWorld)
        WorldRender.BeginWorld(ambient, sun);
    // Each view turns the sway sphere's directions anew.
    SwaySphereViewReady = 0;
    const int32_t configBit = WorldConfigBit();
    const int mask = bit >= 0 && bit < 8 ? 1 << bit : 0;
    const int count = std::min(w->EntityCount, MAX_WORLD_ENTITIES);
    for (int i = 0; i < count; ++i) {
        WorldEntity* e = w->Entities[i];
        if (!e || !(e->ConfigMask & configBit))
            continue;
        if (plane && !(plane[i] & mask))
            continue;
        e->Draw();
    }
    if (WorldRender.DrawWorldMeshes)
        WorldRender.DrawWorldMeshes();
    if (WorldRender.DrawAlphaObjects) {
        // A draw without overflow rearms the message: overflow, overflow, none, overflow reports
        // twice.
        if (WorldRender.DrawAlphaObjects()) {
            if (!alphaOverflowShown)
                AddMessage("MAX ALPHA OBS", MSG_COLOUR_ERROR);
            alphaOverflowShown = true;
        } else {
            alphaOverflowShown = false;
        }
    }
    if (WorldRender.EndWorld)
        WorldRender.EndWorld();
}
