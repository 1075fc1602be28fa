/*
 * Turns car and helmet skin names into texture stems of the form code_name, picks the file each
 * one loads from, and converts JPEG skins to DDS. Helmets and car bodies both look in the local
 * folders first, then in a download folder, and fall back to the default skin; the helmet path
 * alone may also queue a download. The chosen source is put into a global loader setting around
 * the load and then restored. A second group tells which cached textures are still shown by
 * players, cars or previews. The conversion works on two file lists taken when it starts, so it
 * has to be started and then stepped until it returns 0.
 */
#include "render/skins.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cartable.h"
#include "core/datafile.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/session.h"
#include "core/strings.h"
#include "model/objectmodel.h"
#include "physics/car.h"
#include "platform/gfx/d3dx.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "race/racerecord.h"
#include "render/carpieces.h"
#include "render/device.h"
#include "render/helmets.h"
#include "render/materials.h"
#include "render/textures.h"

SkinSettings SkinConfig;
SkinServiceTable SkinServices;

namespace {

// Helmets use the same code_name scheme as cars with this as their code, so helmet "red" has the
// stem "HEL_red".
constexpr const char* HELMET_CODE = "HEL";
constexpr const char* DEFAULT_SKIN = "DEFAULT";
constexpr uint32_t ALL_LAYERS = 0xFFFFFFFFu;
// File times are in 100 ns units; skins compare in whole minutes.
constexpr uint64_t FILE_TIME_PER_MINUTE = 600000000ull;

void CopyName(char out[16], const char* name)
{
    CopyTextField(out, name, 16);
}

// The local file of a stem: the JPEG unless only DDS skins are wanted, else the DDS copy.
// Empty when neither exists.
std::string LocalSkinPath(const char* stem)
{
    // With localDds clear the JPEG wins even when a newer DDS exists; with it set the JPEG is not
    // looked at.
    char path[64];
    if (!SkinConfig.localDds) {
        std::snprintf(path, sizeof path, "data\\skins\\%s.jpg", stem);
        if (FileExists(path))
            return path;
    }
    std::snprintf(path, sizeof path, "data\\skins_dds\\%s.dds", stem);
    return FileExists(path) ? path : std::string();
}

bool StemPlain(const char* stem)
{
    // The bounded length test comes first, so a name without a terminator inside SKIN_STEM_SIZE
    // bytes is refused before the file-name check reads it. Null is refused too.
    return stem && strnlen(stem, SKIN_STEM_SIZE) < size_t(SKIN_STEM_SIZE) &&
           IsPlainFileName(stem,
                           FILE_NAME_NO_RESERVED | FILE_NAME_NO_PERCENT | FILE_NAME_NO_LEADING_DOT);
}

// A downloaded skin's file in the folder the download setting picks; source receives its kind.
std::string DownloadedSkinPath(const char* code, const char* name, int& source)
{
    // Only the value 2 picks the high folder; every other setting reads the standard one. The path
    // is built without testing that the file exists, which is left to the callers.
    const bool high = SkinConfig.autoGet == 2;
    source = high ? TEXSRC_SKINS_HIGH : TEXSRC_SKINS_STANDARD;
    char path[64];
    std::snprintf(path, sizeof path, "data\\%s\\%s_%s.dds", high ? "skins_y" : "skins_x", code,
                  name);
    return path;
}

// Whether a stale downloaded helmet skin can be fetched again.
bool HelmetDownloadPossible()
{
    return SkinServices.queueAdd && SkinConfig.helmetDownloads != 0 && !SkinConfig.downloadsOff &&
           DedicatedLevel == 0;
}

bool SameStem(const char* stem, const char* code, const char* name)
{
    // A pair that JoinNames refuses matches no stem, not even an empty one.
    char joined[SKIN_STEM_SIZE];
    return JoinNames(joined, sizeof joined, code, name) && EqualNoCase(joined, stem);
}

// Whether a car shows the skin: its body skin, or for a helmet stem its driver's helmet.
bool CarUsesSkin(const Car* car, const char* stem, bool helmet)
{
    const CarDrawData* draw = car ? FindCarDrawData(*car) : nullptr;
    if (!draw)
        return false;
    // The helmet's stem is kept whole in the draw data, while the body's has to be joined from the
    // car's code and skin name first.
    if (helmet)
        return EqualNoCase(draw->helmet.stem, stem);
    return SameStem(stem, car->ShortName, draw->skinName);
}

// --- Conversion state: exists only between SkinConvertStart and the end of the conversion.

struct ListedSkin {
    std::string stem;  // the file name without its ending
    uint64_t minutes;
};

// A snapshot of both folders, newest first. current indexes jpegs and equals its size when nothing
// is left; remaining counts the files still to do; total counts successes and runs on across
// conversions.
struct ConvertState {
    std::vector<ListedSkin> jpegs, dds;
    size_t current = 0;
    int remaining = 0;
    int total = 0;
};
ConvertState convert;

// The folder's files of the pattern that make skin names, newest first.
std::vector<ListedSkin> ListSkinFolder(const char* pattern, const char* ending)
{
    std::vector<ListedSkin> out;
    std::vector<FoundFile> found;
    if (!FindFiles(pattern, &found))
        return out;
    const size_t endLength = std::strlen(ending);
    for (const FoundFile& f : found) {
        // A name no longer than the ending has no stem left, so it is skipped.
        if (f.isFolder || f.name.size() <= endLength)
            continue;
        std::string stem = f.name.substr(0, f.name.size() - endLength);
        if (stem.size() > size_t(SKIN_CONVERT_NAME_MAX) || !StemPlain(stem.c_str()))
            continue;
        // Whole minutes drop the seconds: files written at 10:05:10 and 10:05:50 count as equally
        // old.
        out.push_back({stem, f.writeTime / FILE_TIME_PER_MINUTE});
    }
    std::stable_sort(out.begin(), out.end(), [](const ListedSkin& a, const ListedSkin& b) {
        return a.minutes > b.minutes;
    });
    return out;
}

// A JPEG is up to date when a DDS of the same stem, ignoring case, is from the same minute or
// later.
bool NeedsConverting(const ListedSkin& jpeg)
{
    for (const ListedSkin& d : convert.dds)
        if (EqualNoCase(d.stem.c_str(), jpeg.stem.c_str()) && d.minutes >= jpeg.minutes)
            return false;
    return true;
}

// Moves to the first JPEG from index that needs converting, printing its name when asked;
// false at the end of the list.
bool SeekConvert(size_t from, int print)
{
    for (size_t i = from; i < convert.jpegs.size(); i++)
        if (NeedsConverting(convert.jpegs[i])) {
            convert.current = i;
            if (print)
                AddMessage(convert.jpegs[i].stem.c_str(), MSG_COLOUR_NORMAL);
            return true;
        }
    // One past the end marks the conversion as finished: SkinConvertNext then frees the lists and
    // SkinConvertCurrentName gives an empty string.
    convert.current = convert.jpegs.size();
    return false;
}

// Gives the memory back as well as the entries. total is left alone on purpose, because
// SkinsConverted and SkinConvertAll read it after the lists are gone.
void FreeConvertLists()
{
    convert.jpegs.clear();
    convert.jpegs.shrink_to_fit();
    convert.dds.clear();
    convert.dds.shrink_to_fit();
    convert.current = 0;
    convert.remaining = 0;
}

void ReportFile(const char* text, const char* path)
{
    char line[128];
    std::snprintf(line, sizeof line, "%s : %s", text, path);
    AddMessage(line, MSG_COLOUR_ERROR);
}

}  // namespace

bool SkinNamePlain(const char* name)
{
    return SkinNameIsSafe(name);
}

bool JoinNames(char* buffer, size_t size, const char* code, const char* name)
{
    if (!buffer || size == 0)
        return false;
    // Emptied before the checks, so every failure with a usable buffer leaves an empty string
    // rather than old text.
    buffer[0] = 0;
    if (!SkinNamePlain(code) || !SkinNamePlain(name))
        return false;
    const int n = std::snprintf(buffer, size, "%s_%s", code, name);
    // snprintf returns the length the full text needs. "HEL_red" needs 7 characters plus the
    // terminator, so a buffer of 7 is refused and one of 8 is enough; a cut stem could name a
    // different skin.
    if (n < 0 || size_t(n) >= size) {
        buffer[0] = 0;
        return false;
    }
    return true;
}

// Looks at the local folders only; a downloaded skin does not count here.
int SkinFileExists(const char* stem)
{
    return StemPlain(stem) && !LocalSkinPath(stem).empty() ? 1 : 0;
}

int CarSkinExists(const char* code, const char* name)
{
    char stem[SKIN_STEM_SIZE];
    return JoinNames(stem, sizeof stem, code, name) ? SkinFileExists(stem) : 0;
}

// The file's time in minutes, with 0 standing for a refused name or a missing file.
uint32_t FindCarSkinFile(const char* code, const char* name)
{
    char stem[SKIN_STEM_SIZE];
    if (!JoinNames(stem, sizeof stem, code, name))
        return 0;
    const std::string path = LocalSkinPath(stem);
    return path.empty() ? 0 : FileTimeMinutes(path.c_str());
}

// Despite the name this gives the local file's time in minutes, not a plain yes. The default
// helmet and null give 0 without a file lookup.
uint32_t SkinIsPresent(const char* helmet)
{
    if (!helmet || EqualNoCase(helmet, DEFAULT_SKIN))
        return 0;
    return FindCarSkinFile(HELMET_CODE, helmet);
}

int SkinQueueAdd(const char* code, const char* name, int kind, int high)
{
    if (!SkinServices.queueAdd) {
        LogPrintf("Skin download not available : %s_%s", code, name);
        return 0;
    }
    return SkinServices.queueAdd(code, name, kind, high);
}

// chosen starts as the default and changes only once a usable file is found, so name and returned
// source always belong together. The order is local file, downloaded file, then a download
// request, during which the default is worn.
int HelmetSkinFile(const char* name, uint32_t stamp, char chosen[16])
{
    CopyName(chosen, DEFAULT_SKIN);
    if (!name || EqualNoCase(name, DEFAULT_SKIN) || !SkinNamePlain(name))
        return TEXSRC_LOCAL_SKINS;
    if (CarSkinExists(HELMET_CODE, name)) {
        CopyName(chosen, name);
        return TEXSRC_LOCAL_SKINS;
    }
    int source = TEXSRC_SKINS_STANDARD;
    const std::string path = DownloadedSkinPath(HELMET_CODE, name, source);
    if (FileExists(path.c_str())) {
        // A download is fresh enough when it reaches the earlier of the two times. With stamp 1000
        // and startMinutes 900, a file from 950 is used and one from 850 is stale; with stamp 0
        // any file passes. A stale file is still used when no new one could be fetched.
        const uint32_t limit = std::min(stamp, SkinConfig.startMinutes);
        if (FileTimeMinutes(path.c_str()) >= limit || !HelmetDownloadPossible()) {
            CopyName(chosen, name);
            return source;
        }
    }
    // Reached with the file absent or stale. The message appears only when the request was not
    // accepted; the default is returned either way.
    if (!SkinQueueAdd(HELMET_CODE, name, 1, source == TEXSRC_SKINS_HIGH ? 1 : 0)) {
        char line[64];
        std::snprintf(line, sizeof line, "%s %s_%s", "Can't load skin :", HELMET_CODE, name);
        AddMessage(line, MSG_COLOUR_NORMAL);
    }
    return TEXSRC_LOCAL_SKINS;
}

Material* SkinTextureOpen(CarSkin& skin, const char* name, uint32_t stamp)
{
    // Cleared before the early return, so without a helmet model the caller sees no materials
    // instead of earlier ones.
    skin.alpha = skin.plain = nullptr;
    if (DedicatedLevel != 0 || !HelmetModel())
        return nullptr;
    char chosen[16];
    const int source = HelmetSkinFile(name, stamp, chosen);
    JoinNames(skin.stem, sizeof skin.stem, HELMET_CODE, chosen);
    // The source mode is global and must cover both material requests; leaving it changed would
    // send later texture loads to the skin folders.
    const int saved = TextureSourceMode;
    TextureSourceMode = source;
    skin.alpha = GetModelMaterial(skin.stem, MODEL_BIND_CAR_LIKE, 1, 0, nullptr);
    skin.plain = GetModelMaterial(skin.stem, MODEL_BIND_PLAIN, 0, 0, nullptr);
    TextureSourceMode = saved;
    return skin.plain;
}

void RefreshSkyMaterial(CarSkin& skin)
{
    if (Device && skin.alpha)
        SetMaterialSecondTexture(skin.alpha, SkyTexture());
}

// Like HelmetSkinFile, but a downloaded file is taken whatever its age and nothing is queued, so a
// missing skin just gives the default.
int CarSkinChoice(const char* code, const char* skin, char chosen[16])
{
    CopyName(chosen, DEFAULT_SKIN);
    if (!skin || !SkinNamePlain(code) || !SkinNamePlain(skin) || EqualNoCase(skin, DEFAULT_SKIN))
        return TEXSRC_LOCAL_SKINS;
    if (CarSkinExists(code, skin)) {
        CopyName(chosen, skin);
        return TEXSRC_LOCAL_SKINS;
    }
    int source = TEXSRC_SKINS_STANDARD;
    // The call also sets source, which is returned only if the file exists.
    if (FileExists(DownloadedSkinPath(code, skin, source).c_str())) {
        CopyName(chosen, skin);
        return source;
    }
    return TEXSRC_LOCAL_SKINS;
}

void NameCarSkinTextures(ObjectModel& body, const char* code, const char* skin)
{
    char stem[SKIN_STEM_SIZE];
    if (!JoinNames(stem, sizeof stem, code, skin))
        return;
    // Only textures with bit 0 of their first flag byte take the skin's stem; the others keep
    // their own names. Sub-objects are treated the same way by the recursion below.
    for (ModelTexture& t : body.textures)
        if (t.flags[0] & 1)
            std::snprintf(t.name, sizeof t.name, "%s", stem);
    for (ObjectModel& sub : body.subObjects)
        NameCarSkinTextures(sub, code, skin);
}

int OpenCarSkinTextures(ObjectModel& body, const char* code, const char* skin, int plateSlot,
                        CarSkin& helmet, const char* helmetName, uint32_t stamp)
{
    char chosen[16];
    const int source = CarSkinChoice(code, skin, chosen);
    // The textures are renamed before the model is prepared, with skinSource set just for that
    // call. The helmet follows with its own source; the value returned is the body's.
    NameCarSkinTextures(body, code, chosen);
    const int saved = ModelBinding.skinSource;
    ModelBinding.skinSource = source;
    // The slot becomes a page of four plates: slot 13 gives 13 / 4 = page 3. A negative slot,
    // meaning no plate, uses page 0.
    ObjectModelPrepare(body, 0, 1, plateSlot < 0 ? 0 : plateSlot / 4, ALL_LAYERS);
    ModelBinding.skinSource = saved;
    SkinTextureOpen(helmet, helmetName, stamp);
    return source;
}

int SkinStemInUse(const char* stem)
{
    if (!stem || !stem[0])
        return 0;
    const bool helmet = PrefixMatchNoCase(stem, HELMET_CODE) != 0;
    // The default helmet counts as used at all times, since any helmet may fall back to it.
    if (helmet && SameStem(stem, HELMET_CODE, DEFAULT_SKIN))
        return 1;
    if (const RaceRecord* race = CurrentRace)
        for (int i = 0; i < race->PlayerCount && i < MAX_PLAYERS; i++) {
            const PlayerSlot& slot = race->Slots[i];
            // A slot with a car is judged by what that car shows. Without one, the helmet name
            // from the join data or the car and skin from the look data decide, so a skin chosen
            // but not yet driven is still held.
            if (slot.Car) {
                if (CarUsesSkin(slot.Car, stem, helmet))
                    return 1;
            } else if (helmet) {
                if (SameStem(stem, HELMET_CODE, slot.Join.HelmetName))
                    return 1;
            } else if (slot.Look.CarName[0]) {
                const char* code = CarCodeByName(slot.Look.CarName);
                if (code && SameStem(stem, code, slot.Look.Colour.skin))
                    return 1;
            }
        }
    // Each preview service may be unset, and may return no car, which CarUsesSkin answers with
    // false.
    for (auto preview :
         {SkinServices.garagePreview, SkinServices.selectionPreview, SkinServices.setupPreview})
        if (preview && CarUsesSkin(preview(), stem, helmet))
            return 1;
    if (helmet && SkinServices.optionsHelmet)
        if (const char* shown = SkinServices.optionsHelmet())
            if (SameStem(stem, HELMET_CODE, shown))
                return 1;
    return 0;
}

std::vector<SkinListEntry> ListSkinTextures()
{
    std::vector<SkinListEntry> out;
    for (TextureRecord* t : CachedTextures()) {
        if (!t->id || !t->texture)
            continue;
        // Tested before inserting, so the list never exceeds SKIN_LIMIT_MAX, and leaving the loop
        // keeps the message to one per call.
        if (out.size() >= size_t(SKIN_LIMIT_MAX)) {
            AddMessage("Too many skins in use", MSG_COLOUR_ERROR);
            break;
        }
        // All skins in use share one key and so end up side by side; the rest sort by their id.
        // Ids 7 and 3, both unused, come out as 3, 7.
        const uint16_t key = SkinStemInUse(t->name) ? SKIN_IN_USE : t->id;
        // Equal keys keep their order of arrival.
        auto at = std::upper_bound(out.begin(), out.end(), key,
                                   [](uint16_t k, const SkinListEntry& e) { return k < e.key; });
        out.insert(at, SkinListEntry{t->name, key});
    }
    return out;
}

int SkinConvertOne(const char* name)
{
    LogPrintf("convert : %s", name ? name : "");
    // StemPlain refuses null, so it has to come before strlen.
    if (!StemPlain(name) || std::strlen(name) > size_t(SKIN_CONVERT_NAME_MAX))
        return 0;
    char jpeg[64], dds[64];
    std::snprintf(jpeg, sizeof jpeg, "data\\skins\\%s.jpg", name);
    std::snprintf(dds, sizeof dds, "data\\skins_dds\\%s.dds", name);
    GfxTexture* texture = nullptr;
    std::string why;
    // The scratch pool suffices because the texture is only handed to the saving call and never
    // drawn.
    if (!Device ||
        D3DXCreateTextureFromFileExA(Device, ResolvePath(jpeg).c_str(), D3DX_DEFAULT, D3DX_DEFAULT,
                                     D3DX_DEFAULT, 0, D3DFMT_DXT1, D3DPOOL_SCRATCH, D3DX_DEFAULT,
                                     D3DX_DEFAULT, 0, nullptr, &texture, &why) != D3D_OK ||
        !texture) {
        LogPrintf("%s", why.c_str());
        ReportFile("Could not load file", jpeg);
        return 0;
    }
    const bool saved =
        D3DXSaveTextureToFileA(ResolvePath(dds).c_str(), D3DXIFF_DDS, texture, &why) == D3D_OK;
    // Released before the result is looked at, so a failed save does not leak it.
    texture->Release();
    if (!saved) {
        LogPrintf("%s", why.c_str());
        ReportFile("Could not save file", dds);
        return 0;
    }
    return 1;
}

// Returns how many JPEGs need converting. With none the lists are freed at once; otherwise the
// first one is selected but not yet converted, which lets a caller show its name before calling
// SkinConvertNext.
int SkinConvertStart(int print)
{
    FreeConvertLists();
    convert.jpegs = ListSkinFolder("data\\skins\\*.jpg", ".jpg");
    convert.dds = ListSkinFolder("data\\skins_dds\\*.dds", ".dds");
    int count = 0;
    for (const ListedSkin& j : convert.jpegs)
        if (NeedsConverting(j))
            count++;
    convert.remaining = count;
    if (count == 0) {
        FreeConvertLists();
        return 0;
    }
    SeekConvert(0, print);
    return count;
}

// Converts the selected file and selects the next, returning 1 while one is waiting: three
// outdated files give 1, 1, 0. A file that fails is passed over, so it cannot hold up the run.
int SkinConvertNext(int print)
{
    if (convert.current >= convert.jpegs.size()) {
        FreeConvertLists();
        return 0;
    }
    convert.total += SkinConvertOne(convert.jpegs[convert.current].stem.c_str());
    if (convert.remaining > 0)
        convert.remaining--;
    // The search must go on from the next index. The DDS list is not updated after a save, so
    // starting again at 0 would find the same file again.
    if (!SeekConvert(convert.current + 1, print)) {
        FreeConvertLists();
        return 0;
    }
    return 1;
}

// The pointer belongs to the JPEG list and is valid only until the lists are freed, so it should
// not be kept across a call to SkinConvertNext.
const char* SkinConvertCurrentName()
{
    return convert.current < convert.jpegs.size() ? convert.jpegs[convert.current].stem.c_str()
                                                  : "";
}

int SkinsConverted()
{
    return convert.total;
}

int SkinConvertAll()
{
    // total is never reset, so the difference gives the successes of this run alone: 5 before and
    // 8 after means 3.
    const int before = convert.total;
    if (SkinConvertStart(0))
        while (SkinConvertNext(0)) {
        }
    return convert.total - before;
}
