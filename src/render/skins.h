// Skins: the pictures that replace the default texture of a car ("<code>_<name>") or of a
// driver's helmet ("HEL_<name>"). The lookup of skin files in the four skin folders, the choice
// of a driver's helmet skin (with a download request when it is missing or stale), the helmet
// skin record a car keeps, the conversion of JPEG skins into DDS copies, and the list of skin
// textures in memory in the order in which unused skins are purged.
//
// Skin folders (paths in the data folder's Windows form):
//   data\skins\<stem>.jpg      local skins as JPEG pictures
//   data\skins_dds\<stem>.dds  local skins as DDS (also the converted copies)
//   data\skins_x\<stem>.dds    downloaded skins, standard resolution
//   data\skins_y\<stem>.dds    downloaded skins, high resolution
//
// Skin names come from peers and files: a name is only put into a path when it is a plain
// file name of at most 15 characters (SkinNameIsSafe); anything else is refused, so a stem
// ("<code>_<name>") always fits 19 characters.
//
// Times are file times in whole minutes (FileTimeMinutes). While a skin loads, the texture
// loader's TextureSourceMode tells where it comes from (TEXSRC_LOCAL_SKINS for a local file or
// the default, TEXSRC_SKINS_STANDARD or TEXSRC_SKINS_HIGH for a downloaded one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/modeltextures.h"

struct Car;
struct Material;
struct ObjectModel;

inline constexpr int SKIN_NAME_MAX = 15;
inline constexpr int SKIN_STEM_SIZE = 20;  // a stem and its terminator
inline constexpr int SKIN_CONVERT_NAME_MAX = 19;

// The helmet skin of a car's driver; cleared when the car is made.
struct CarSkin {
    Material* alpha = nullptr;       // the skinned parts drawn with alpha (reflecting the sky)
    Material* plain = nullptr;       // the plain skinned parts
    char stem[SKIN_STEM_SIZE] = {};  // "HEL_" and the chosen skin name
};

// The settings the skin code reads; the application fills them from its configuration.
struct SkinSettings {
    int localDds = 0;           // "Local Skins DDS ": local skins only as DDS
    int autoGet = 0;            // "Auto Get Skins ": 2 the high-resolution folder
    int helmetDownloads = 0;    // "Helmet Skins ": 0 never download helmet skins
    int downloadsOff = 0;       // downloads switched off for this session
    uint32_t startMinutes = 0;  // the program's start time
};
extern SkinSettings SkinConfig;

// What the upper layers provide; an empty entry means the service is not there.
struct SkinServiceTable {
    // Queues a skin download (code, name, kind, high resolution): non-zero when queued. Empty:
    // no download service.
    int (*queueAdd)(const char* code, const char* name, int kind, int high) = nullptr;
    // The garage preview car and the car-selection preview car, null when none.
    const Car* (*garagePreview)() = nullptr;
    const Car* (*selectionPreview)() = nullptr;
    // The race setup screen's preview car, null when none.
    const Car* (*setupPreview)() = nullptr;
    // The helmet the player options screen shows, null when it is not open.
    const char* (*optionsHelmet)() = nullptr;
};
extern SkinServiceTable SkinServices;

// SkinNameIsSafe for a car code or a skin name.
bool SkinNamePlain(const char* name);
// "<code>_<name>" into buffer; false (buffer emptied) for an unsafe part or one that does not
// fit.
bool JoinNames(char* buffer, size_t size, const char* code, const char* name);
// 1 when the stem's local JPEG (unless DDS-only) or DDS file exists; 0 for an unsafe stem.
int SkinFileExists(const char* stem);
int CarSkinExists(const char* code, const char* name);
// The last-write time of the local skin file (JPEG unless DDS-only, else DDS); 0 for none.
uint32_t FindCarSkinFile(const char* code, const char* name);
// 0 for "DEFAULT"; else FindCarSkinFile("HEL", name).
uint32_t SkinIsPresent(const char* helmet);

// Queues a download through the service; without one it is refused ("not available" in the
// log). Non-zero when queued.
int SkinQueueAdd(const char* code, const char* name, int kind, int high);

// The helmet skin a driver wears: the name to load into chosen (16 bytes) and its source
// (TEXSRC_). A missing or unsafe name, or one whose file must first be downloaded, gives
// "DEFAULT"; a refused download prints "Can't load skin : HEL_<name>".
int HelmetSkinFile(const char* name, uint32_t stamp, char chosen[16]);

// Opens the helmet skin's two materials for a car's driver (not on a dedicated host, and only
// with a helmet model); gives the plain material. Otherwise both are cleared.
Material* SkinTextureOpen(CarSkin& skin, const char* name, uint32_t stamp);
// The skin's alpha material takes the world's sky as its second texture.
void RefreshSkyMaterial(CarSkin& skin);

// The skin a car's body shows: its own skin when it is here (locally or downloaded), else
// "DEFAULT". chosen receives the name (16 bytes); gives the source (TEXSRC_).
int CarSkinChoice(const char* code, const char* skin, char chosen[16]);
// Names the body's skinned textures (texture flag bit 0, in every sub-object) "<code>_<skin>".
void NameCarSkinTextures(ObjectModel& body, const char* code, const char* skin);
// The car's skin textures: names the body's skinned textures after the chosen skin and binds
// the body's materials car-like (from its skin folder), plate page plateSlot / 4; then opens
// the driver's helmet skin. Gives the source of the body skin.
int OpenCarSkinTextures(ObjectModel& body, const char* code, const char* skin, int plateSlot,
                        CarSkin& helmet, const char* helmetName, uint32_t stamp);

// 1 when a player, a preview car or the player options screen uses the skin of this stem;
// the default helmet is always in use.
int SkinStemInUse(const char* stem);
// Skin textures in purge order: those not in use oldest first, then those in use (key
// SKIN_IN_USE). The list stops at SKIN_LIMIT_MAX with "Too many skins in use".
std::vector<SkinListEntry> ListSkinTextures();

// Converting JPEG skins into DDS copies, in steps. Start lists both folders and gives the
// number of JPEG skins without a DDS copy at least as new; Next converts the current one and
// moves on (1), or ends the conversion (0). print: the name of each goes to the message list.
int SkinConvertStart(int print);
int SkinConvertNext(int print);
int SkinsConverted();  // the running total
// The skin the next SkinConvertNext converts; "" when the conversion is not running.
const char* SkinConvertCurrentName();
// Converts "data\skins\<name>.jpg" into "data\skins_dds\<name>.dds"; 1 when saved.
int SkinConvertOne(const char* name);
// Start-up: converts every JPEG skin that lacks a DDS copy, quietly; gives the count.
int SkinConvertAll();
