#include "zyndata/data_folder.h"
#include "zyndata/default_cars.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/cartable.h"
#include "platform/os/folders.h"
#include "zyndata/jpeg_writer.h"

const char* const DataSubFolders[] = {
    "spr",   "mpr",   "knw",  "raf",   "layout", "skins_dds", "skins_x", "skins_y",
    "views", "shots", "grids", "misc", "setups", "language",  "skins",   "engine",
};
const int DataSubFolderCount = int(sizeof DataSubFolders / sizeof DataSubFolders[0]);

namespace {

// Per car: displacement (cc), cylinders, layout (0 inline, 1 flat, 2 V), turbocharged, boost
// (bar), rev limit (rpm). Small road cars first, racing cars with bigger engines later, as the
// car table orders them.
struct EngineRow {
    float cc;
    uint8_t cylinders, layout, turbo;
    float boost;
    float revLimitRpm;
};

const EngineRow kEngines[CAR_MODEL_COUNT] = {
    {1100, 4, 0, 0, 0.0f, 6500},  // VAA
    {1600, 4, 0, 0, 0.0f, 7000},  // VBA
    {1800, 4, 0, 1, 0.8f, 7200},  // VBB
    {1800, 4, 0, 0, 0.0f, 7200},  // VCA
    {2000, 4, 0, 1, 0.7f, 7000},  // VDA
    {1600, 4, 0, 0, 0.0f, 7200},  // VEA
    {2000, 4, 0, 1, 1.0f, 7000},  // VEB
    {1000, 4, 0, 0, 0.0f, 12500}, // VFA
    {2500, 6, 0, 0, 0.0f, 7000},  // VGA
    {600, 1, 0, 0, 0.0f, 10000},  // VHA
    {3500, 6, 2, 0, 0.0f, 7200},  // VIA
    {2000, 4, 0, 0, 0.0f, 9000},  // VJA
    {1400, 4, 0, 1, 1.0f, 7500},  // VAB
    {5700, 8, 2, 0, 0.0f, 6500},  // VGB
    {3600, 6, 1, 1, 1.2f, 8000},  // VKA
    {4000, 8, 2, 0, 0.0f, 8500},  // VDB
    {2000, 4, 0, 0, 0.0f, 8500},  // VBC
    {3500, 6, 2, 1, 0.9f, 7200},  // VIB
    {3000, 10, 2, 0, 0.0f, 18000}, // VLA
    {2000, 4, 0, 1, 1.5f, 8000},  // VMA
};

bool MakeFolderIn(const std::string& path, std::string* error)
{
    return MakeFolder(path.c_str(), error);
}

} // namespace

void MakeDefaultSkin(const char* code, int size, std::vector<uint8_t>* rgb)
{
    // A colour from the code's letters, with a lighter stripe every 32 rows whose slope also
    // comes from the code: enough to tell the default skins apart on the cars.
    uint32_t h = 2166136261u;
    for (const char* c = code; *c; c++)
        h = (h ^ uint8_t(*c)) * 16777619u;
    uint8_t base[3] = {uint8_t(64 + (h & 0x7F)), uint8_t(64 + ((h >> 8) & 0x7F)),
                       uint8_t(64 + ((h >> 16) & 0x7F))};
    int slope = int((h >> 24) % 5) - 2;
    rgb->assign(size_t(size) * size_t(size) * 3, 0);
    for (int y = 0; y < size; y++)
    {
        for (int x = 0; x < size; x++)
        {
            int band = ((y + slope * x / 4) % 32 + 32) % 32;
            bool stripe = band < 6;
            uint8_t* p = &(*rgb)[(size_t(y) * size_t(size) + size_t(x)) * 3];
            for (int k = 0; k < 3; k++)
                p[k] = stripe ? uint8_t(255 - (255 - base[k]) / 3) : base[k];
        }
    }
}

EngineFileRecord DefaultCarEngine(int carIndex)
{
    EngineFileRecord e = DefaultEngineRecord();
    if (carIndex < 0 || carIndex >= CAR_MODEL_COUNT)
        return e;
    const EngineRow& r = kEngines[carIndex];
    e.flags = r.turbo ? uint32_t(ENGINE_TURBO) : 0u;
    e.displacement = r.cc;
    e.cylinders = r.cylinders;
    e.layout = r.layout;
    e.maxBoost = r.turbo ? r.boost : 0.0f;
    e.revLimit = r.revLimitRpm * 2.0f * 3.14159265f / 60.0f;
    return e;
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
    for (int i = -1; i < CAR_MODEL_COUNT; i++)
    {
        const char* code = i < 0 ? "HEL" : CarModelTable[i].code;
        MakeDefaultSkin(code, DEFAULT_SKIN_SIZE, &rgb);
        std::string path = root + "/skins/" + code + "_DEFAULT.jpg";
        if (!WriteJpegFile(path.c_str(), rgb.data(), DEFAULT_SKIN_SIZE, DEFAULT_SKIN_SIZE, 90, error))
            return false;
    }
    for (int i = 0; i < CAR_MODEL_COUNT; i++)
    {
        std::string path = root + "/engine/" + CarModelTable[i].code + "_default.eng";
        if (!WriteEngineFile(path.c_str(), DefaultCarEngine(i), error))
            return false;
    }
    // Car definitions, vehicle objects, and each car's own engine and setup (the engine
    // files above are rewritten with the engine the definition carries).
    return WriteDefaultCars(folder, error);
}
