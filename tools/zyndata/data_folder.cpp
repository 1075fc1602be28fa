#include "zyndata/data_folder.h"
#include "zyndata/car_models.h"
#include "zyndata/car_pictures.h"
#include "zyndata/default_cars.h"
#include "zyndata/font_file.h"
#include "zyndata/helmet_file.h"
#include "zyndata/help_file.h"
#include "zyndata/hmn_file.h"
#include "zyndata/interface_pictures.h"
#include "zyndata/music_file.h"
#include "zyndata/radio_file.h"
#include "zyndata/sound_samples.h"
#include "zyndata/textures.h"
#include "zyndata/venue.h"
#include "zyndata/venue_files.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/cartable.h"
#include "platform/image/jpeg.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"

const char* const DataSubFolders[] = {
    "spr",   "mpr",   "knw",  "raf",    "layout",   "skins_dds", "skins_x", "skins_y", "views",
    "shots", "grids", "misc", "setups", "language", "skins",     "engine",  "colours",
};
const int DataSubFolderCount = int(sizeof DataSubFolders / sizeof DataSubFolders[0]);

namespace {

bool MakeFolderIn(const std::string& path, std::string* error)
{
    return MakeFolder(path.c_str(), error);
}

}  // namespace

void MakeDefaultSkin(const char* code, int size, std::vector<uint8_t>* rgba)
{
    // A colour from the code's letters, with a lighter stripe every 32 rows whose slope also
    // comes from the code: enough to tell the default skins apart on the cars.
    uint32_t h = 2166136261u;
    for (const char* c = code; *c; c++)
        h = (h ^ uint8_t(*c)) * 16777619u;
    uint8_t base[3] = {uint8_t(64 + (h & 0x7F)), uint8_t(64 + ((h >> 8) & 0x7F)),
                       uint8_t(64 + ((h >> 16) & 0x7F))};
    int slope = int((h >> 24) % 5) - 2;
    rgba->assign(size_t(size) * size_t(size) * 4, 255);
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            int band = ((y + slope * x / 4) % 32 + 32) % 32;
            bool stripe = band < 6;
            uint8_t* p = &(*rgba)[(size_t(y) * size_t(size) + size_t(x)) * 4];
            for (int k = 0; k < 3; k++)
                p[k] = stripe ? uint8_t(255 - (255 - base[k]) / 3) : base[k];
        }
    }
}

bool WriteJpegFile(const char* path, const uint8_t* rgba, int width, int height, int quality,
                   std::string* error)
{
    std::vector<uint8_t> jpeg;
    if (!EncodeJpeg(rgba, width, height, quality, &jpeg)) {
        if (error)
            *error = std::string("could not encode ") + path;
        return false;
    }
    return WriteFileAtomic(path, jpeg.data(), jpeg.size(), error);
}

bool WriteDefaultDataFolder(const char* folder, std::string* error)
{
    std::string root = folder;
    if (!MakeFolderIn(root, error))
        return false;
    for (int i = 0; i < DataSubFolderCount; i++)
        if (!MakeFolderIn(root + "/" + DataSubFolders[i], error))
            return false;

    std::vector<uint8_t> rgb;
    for (int i = -1; i < CAR_MODEL_COUNT; i++) {
        const char* code = i < 0 ? "HEL" : CarModelTable[i].code;
        // A car's skin is laid out for its body (car_models.h); the helmet's is a pattern.
        if (i < 0)
            MakeDefaultSkin(code, DEFAULT_SKIN_SIZE, &rgb);
        else
            MakeCarSkin(i, DEFAULT_SKIN_SIZE, &rgb);
        std::string path = root + "/skins/" + code + "_DEFAULT.jpg";
        if (!WriteJpegFile(path.c_str(), rgb.data(), DEFAULT_SKIN_SIZE, DEFAULT_SKIN_SIZE, 90,
                           error))
            return false;
    }
    // The driver's helmet model and the helmet designs beside the default skin.
    if (!WriteHelmetFiles(folder, error))
        return false;
    // Car definitions, vehicle objects, and each car's own engine and setup files.
    if (!WriteDefaultCars(folder, error))
        return false;
    // The venues' ground and wall textures, and a sky picture for each light scheme.
    std::vector<VenueDesc> venues;
    if (!WriteGroundTextures(folder, error) || !ReadDefaultVenues(venues, error) ||
        !WriteSkyPictures(folder, venues, error))
        return false;
    // The driver model and the drivers' poses.
    if (!WriteDefaultHumans(folder, error))
        return false;
    // The interface font, rendered from DejaVu Sans.
    if (!WriteDefaultFont(folder, error))
        return false;
    // The music folder's tracks.
    if (!WriteMusicFiles(folder, error))
        return false;
    // The jukebox's channels over them, so that music plays out of the box.
    if (!WriteDefaultRadioFile(folder, error))
        return false;
    // The English help pages.
    if (!WriteDefaultHelpFile(folder, error))
        return false;
    // The pictures every screen and the scene share, and the menu backgrounds.
    if (!WriteInterfacePictures(folder, error))
        return false;
    // The car selection screen's picture of every car, in colour and grey.
    if (!WriteCarSelectPictures(folder, error))
        return false;
    // The interface sounds and the car sound's loops.
    if (!WriteDefaultSounds(folder, error))
        return false;
    // The seven venues: worlds, lighting files and map path files.
    return WriteDefaultVenues(folder, error);
}

bool EnterDataFolder()
{
    if (PathKindOf("data/wld") == PATH_FOLDER)
        return true;
    std::string up = ProgramFolder() + "/..";
    if (PathKindOf((up + "/data/wld").c_str()) != PATH_FOLDER)
        return false;
    return ChangeFolder(up.c_str());
}
