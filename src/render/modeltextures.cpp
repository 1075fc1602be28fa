/*
 * Decides which device material each material of an object model is drawn with. ObjectModelPrepare
 * walks from triangles to parts, surfaces and materials, and looks up only the materials it
 * reached. GetModelMaterial resolves special names through the ModelBinding hooks before it
 * searches or loads by name. Settings reach the loader through the globals TextureSourceMode and
 * PictureLoad.compressedLoad, which are changed around a lookup and set again after it, so any new
 * exit between those points must do the same.
 */
#include "render/modeltextures.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "core/messages.h"
#include "core/strings.h"
#include "model/objectmodel.h"
#include "race/racerecord.h"
#include "render/colour.h"
#include "render/device.h"
#include "render/lodbuild.h"
#include "render/materials.h"
#include "render/pictures.h"
#include "render/sharedtextures.h"
#include "render/textures.h"

ModelBindingServices ModelBinding;
int ModelFindOnly = 0;
int ModelMaterialMissing = 0;

namespace {

// An address with all bits set, distinct from null, so callers can tell running without graphics
// from a failed lookup. It points at no object and must not be dereferenced.
Material* const NO_GRAPHICS_MATERIAL = reinterpret_cast<Material*>(~uintptr_t(0));

bool Same(const char* a, const char* b)
{
    return EqualNoCase(a, b);
}

// The last five characters of a name longer than five, without regard to case.
bool EndsWith5(const char* name, const char* suffix)
{
    const size_t n = std::strlen(name);
    return n > 5 && EqualNoCase(name + n - 5, suffix);
}

Material* OrDefault(Material* (*get)())
{
    Material* m = get ? get() : nullptr;
    return m ? m : DefaultMaterial;
}

void EnterSky(Material* m)
{
    if (m && ModelBinding.addSkyMaterial)
        ModelBinding.addSkyMaterial(m);
}

void ReportError(const char* name)
{
    if (ModelBinding.textureError)
        ModelBinding.textureError(name);
    else
        LogPrintf("Texture error: %s", name);
}

// A material whose texture is the default one stands for a picture that did not load.
bool LoadFailed(const Material* m, const char* name)
{
    // An empty name asks for no picture, so it does not count as a failure.
    return name[0] && (!m || !m->texture || m->texture == ::DefaultTexture);
}

}  // namespace

int SkinLimit(int players)
{
    // No players, or a negative count, give 8; 10 give 28; from 30 on the cap of 68 holds.
    return std::min(8 + 2 * std::max(0, players), SKIN_LIMIT_MAX);
}

int PurgeSkins(int players)
{
    if (!ModelBinding.listSkins)
        return 0;
    const std::vector<SkinListEntry> skins = ModelBinding.listSkins();
    const int limit = SkinLimit(players);
    const int listed = int(skins.size());
    if (listed <= limit - 1)
        return 0;
    // Leaves room for the skin about to load: with 4 players the limit is 16, so 20 listed skins
    // give 5 to purge and 15 remain.
    const int n = listed - limit + 1;
    LogPrintf("Must purge %d skin%s", n, n == 1 ? "" : "s");
    int removed = 0;
    for (int i = 0; i < n; i++) {
        const SkinListEntry& e = skins[size_t(i)];
        // A skipped entry still uses up one of the n turns, so fewer than n skins may go and the
        // limit can be exceeded.
        if (e.key == SKIN_IN_USE) {
            AddMessage(("Texture is still in use : " + e.name).c_str(), TC_ERROR);
            continue;
        }
        TextureRecord* texture = FindTexture(e.name.c_str());
        if (!texture) {
            AddMessage(("Could not find listed texture : " + e.name).c_str(), TC_ERROR);
            continue;
        }
        int materials = 0;
        // Materials point at their texture, so they are deleted until none is left before the
        // texture itself goes.
        while (DeleteMaterialsOfTexture(texture))
            materials++;
        DeleteTexture(texture);
        LogPrintf("Deleted %d material%s for %s", materials, materials == 1 ? "" : "s",
                  e.name.c_str());
        removed++;
    }
    return removed;
}

TextureRecord* SkyTexture()
{
    if (!Device)
        return nullptr;
    Material* sky = ModelBinding.worldSky ? ModelBinding.worldSky() : nullptr;
    // A world sky material decides the result even if its texture is null; the black one serves
    // only when there is no sky material.
    if (sky)
        return sky->texture;
    Material* black = SharedPlainMaterial(PLAIN_BLACK);
    return black ? black->texture : nullptr;
}

Material* DefaultModelMaterial(int mode, int reflective)
{
    if (mode != MODEL_BIND_CAR_LIKE)
        return OrDefault(ModelBinding.whitePlain);
    if (reflective) {
        Material* m = OrDefault(ModelBinding.environment);
        EnterSky(m);
        return m;
    }
    return OrDefault(ModelBinding.whiteAlpha);
}

Material* GetModelMaterial(const char* name, int mode, int reflective, int plateIndex,
                           uint8_t* environment)
{
    if (!Device)
        return NO_GRAPHICS_MATERIAL;
    if (!name)
        name = "";
    // World mode is settled before the plate and named hooks, so those names get no special
    // treatment here, and reflective has no effect.
    if (mode == MODEL_BIND_WORLD) {
        if (!name[0])
            return OrDefault(ModelBinding.whitePlain);
        // The flag is only ever raised, never cleared, and only in world mode.
        if (Same(name, "s_sky") || Same(name, "s_env")) {
            if (environment)
                *environment = 1;
            return OrDefault(Same(name, "s_sky") ? ModelBinding.worldSky
                                                 : ModelBinding.worldEnvironment);
        }
        Material* m = GetMaterial(name, OverBright, 0, 1, 0, 1, nullptr);
        if (LoadFailed(m, name))
            ReportError(name);
        return m;
    }
    if (!name[0])
        return DefaultModelMaterial(mode, reflective);
    if (Same(name, "s_plate") || Same(name, "s_plate_atest")) {
        // There is no fallback to the default material here: a missing hook or page gives the
        // caller null.
        Material* m = ModelBinding.plate
                          ? ModelBinding.plate(plateIndex, Same(name, "s_plate_atest") ? 1 : 0)
                          : nullptr;
        if (reflective)
            EnterSky(m);
        return m;
    }
    // Asked before the sky and environment names below, so the hook can take those over. Its
    // materials are not entered in the sky list, even for a reflective request.
    if (ModelBinding.named)
        if (Material* m = ModelBinding.named(name))
            return m;
    if (Same(name, "s_sky"))
        return OrDefault(ModelBinding.worldSky);
    if (Same(name, "s_env"))
        return OrDefault(ModelBinding.worldEnvironment);
    // The same second texture goes to the search and to the load below, so both ask for the same
    // combination.
    TextureRecord* second = reflective ? SkyTexture() : nullptr;
    const int skinned = mode == MODEL_BIND_CAR_LIKE ? 1 : 0;
    // Returns before the purge and the load. The missing flag stays raised until someone else
    // clears it, so one check after several lookups is enough.
    if (ModelFindOnly) {
        Material* m = FindMaterialByName(name, OverBright, skinned, 0, 0, second);
        if (!m) {
            ModelMaterialMissing = 1;
            return DefaultModelMaterial(mode, reflective);
        }
        if (reflective)
            EnterSky(m);
        return m;
    }
    const int source = TextureSourceMode;
    const int skin = source >= TEXSRC_LOCAL_SKINS && source <= TEXSRC_SKINS_HIGH;
    const int compressed = PictureLoad.compressedLoad;
    // The purge must come before the load, and only for a skin not in memory, since it makes room
    // for exactly one more.
    if (skin) {
        if (source == TEXSRC_LOCAL_SKINS)
            PictureLoad.compressedLoad = ModelBinding.compressedSkins;
        // A skin looked up again counts as the most recently used.
        if (TextureRecord* cached = FindTexture(name))
            cached->id = NextTextureId();
        else
            PurgeSkins(CurrentRace ? CurrentRace->PlayerCount : ModelBinding.players);
    }
    Material* m = GetMaterial(name, OverBright, skinned, 0, 0, 1, second);
    if (reflective && m)
        EnterSky(m);
    // Puts back the setting replaced above for local skins. Their failures are not reported; those
    // of pictures and other skins are.
    if (skin && source == TEXSRC_LOCAL_SKINS)
        PictureLoad.compressedLoad = compressed;
    else if (LoadFailed(m, name))
        ReportError(name);
    return m;
}

int ObjectModelPrepare(ObjectModel& model, int worldObject, int carLike, int plateIndex,
                       uint32_t layerMask)
{
    // worldObject wins when both switches are set.
    const int mode =
        worldObject ? MODEL_BIND_WORLD : (carLike ? MODEL_BIND_CAR_LIKE : MODEL_BIND_PLAIN);
    const size_t columns = model.partColumns;
    std::vector<uint8_t> partUsed(std::min(columns, model.parts.size()), 0);
    // The layer test must come before the shift, which is undefined for 32 and above. A mask of 5
    // selects layers 0 and 2.
    for (const ModelTriangle& t : model.triangles)
        if (t.lod >= 0 && t.layer < 32 && (layerMask & (uint32_t(1) << t.layer)) &&
            t.part < partUsed.size())
            partUsed[t.part] = 1;
    std::vector<uint8_t> used(model.materials.size(), 0);
    for (size_t p = 0; p < partUsed.size(); p++) {
        if (!partUsed[p])
            continue;
        // Only the low byte is the surface index.
        const size_t s = model.parts[p].surface & 0xFF;
        if (s >= model.surfaces.size())
            continue;
        // A surface can name two materials, and both must be bound; a negative index is skipped.
        for (int32_t m : {model.surfaces[s].material, model.surfaces[s].twinMaterial})
            if (m >= 0 && size_t(m) < used.size())
                used[size_t(m)] = 1;
    }
    int bound = 0;
    for (size_t i = 0; i < model.materials.size(); i++) {
        ModelMaterial& m = model.materials[i];
        if (!used[i]) {
            // Drops what an earlier call with other layers may have left here.
            m.bound = nullptr;
            continue;
        }
        // The matt flag is input and survives; the others are worked out again on each call.
        m.flags &= MODEL_MATERIAL_MATT;
        const ModelTexture* texture =
            m.texture < model.textures.size() ? &model.textures[m.texture] : nullptr;
        const char* name = texture ? texture->name : "";
        int reflective = carLike && !(m.flags & MODEL_MATERIAL_MATT);
        // Such a material becomes matt, which also keeps the shiny flag from being set below. The
        // name must be longer than the suffix.
        if (reflective && EndsWith5(name, "ATEST")) {
            reflective = 0;
            m.flags |= MODEL_MATERIAL_MATT;
        }
        const bool carOwn = texture && (texture->flags[0] & 1);
        const int compressed = PictureLoad.compressedLoad;
        if (carOwn) {
            TextureSourceMode = ModelBinding.skinSource;
            m.flags |= MODEL_MATERIAL_CAR_OWN;
        }
        if (mode != MODEL_BIND_WORLD && !(m.flags & MODEL_MATERIAL_MATT))
            m.flags |= MODEL_MATERIAL_SHINY;
        m.bound = GetModelMaterial(name, mode, reflective, plateIndex, &m.environment);
        if (carOwn) {
            // The source returns to pictures whatever it was before, while the compression setting
            // gets its saved value back.
            TextureSourceMode = TEXSRC_PICTURES;
            PictureLoad.compressedLoad = compressed;
        }
        // Counts lookups made, including those that gave null.
        bound++;
    }
    return bound;
}

void InstallModelBinding()
{
    ObjectModelBinder = ObjectModelPrepare;
}
