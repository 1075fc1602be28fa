#include "core/cartable.h"

#include <cstring>

#include "core/strings.h"

// Body families, one object model each; a car's code shares its second letter with its family
// (VBA, VBB and VBC are all built on the BR body).
VehicleObject VehicleObjectTable[VEHICLE_OBJECT_COUNT] = {
    {"AR", nullptr},  // 0  Arlo city car
    {"BR", nullptr},  // 1  Brenta hatchback
    {"CA", nullptr},  // 2  Caldera roadster
    {"DU", nullptr},  // 3  Dunmore sports coupe
    {"ES", nullptr},  // 4  Esker hatchback
    {"FI", nullptr},  // 5  Finch lightweight
    {"GA", nullptr},  // 6  Garran rear-drive coupe
    {"HO", nullptr},  // 7  Hopper micro racer
    {"IV", nullptr},  // 8  Ivern grand tourer
    {"JA", nullptr},  // 9  Jaska single-seater
    {"KE", nullptr},  // 10 Kestrel GT racer
    {"LY", nullptr},  // 11 Lyra winged single-seater
    {"MA", nullptr},  // 12 Marek touring car
};

const CarModelRow CarModelTable[CAR_MODEL_COUNT] = {
    {"ARLO CITY", "VAA", GEARBOX_H_PATTERN, 1, 0},            // small road car
    {"BRENTA GTI", "VBA", GEARBOX_H_PATTERN, 1, 1},           // hot hatch
    {"BRENTA RX", "VBB", GEARBOX_H_PATTERN, 1, 1},            // rallycross hatch
    {"CALDERA ROADSTER", "VCA", GEARBOX_H_PATTERN, 1, 2},     // light road roadster
    {"DUNMORE SPORT", "VDA", GEARBOX_H_PATTERN, 1, 3},        // road sports coupe
    {"ESKER HATCH", "VEA", GEARBOX_H_PATTERN, 1, 4},          // hot hatch
    {"ESKER TURBO", "VEB", GEARBOX_H_PATTERN, 0, 4},          // turbo hot hatch
    {"FINCH SUPERLITE", "VFA", GEARBOX_MOTORBIKE, 0, 5},      // bike-engined lightweight
    {"GARRAN COUPE", "VGA", GEARBOX_H_PATTERN, 1, 6},         // rear-drive road coupe
    {"HOPPER MICRO", "VHA", GEARBOX_H_PATTERN, 0, 7},         // kart-like open racer
    {"IVERN GT", "VIA", GEARBOX_H_PATTERN, 0, 8},             // road grand tourer
    {"JASKA FORMULA", "VJA", GEARBOX_SEQUENTIAL_CUT, 0, 9},   // single-seater with wings
    {"ARLO CUP", "VAB", GEARBOX_SEQUENTIAL_CUT, 0, 0},        // one-make touring racer
    {"GARRAN V8", "VGB", GEARBOX_H_PATTERN, 0, 6},            // muscle coupe
    {"KESTREL GTR", "VKA", GEARBOX_SEQUENTIAL_CUT, 0, 10},    // GT racer
    {"DUNMORE GTR", "VDB", GEARBOX_SEQUENTIAL_CUT, 0, 3},     // GT racer
    {"BRENTA TOURING", "VBC", GEARBOX_SEQUENTIAL_CUT, 0, 1},  // touring car
    {"IVERN GT TURBO", "VIB", GEARBOX_H_PATTERN, 0, 8},       // road grand tourer, turbo
    {"LYRA FORMULA", "VLA", GEARBOX_PADDLE, 0, 11},           // winged single-seater
    {"MAREK TOURING", "VMA", GEARBOX_SEQUENTIAL, 0, 12},      // touring car
};

int CarIndexByName(const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < CAR_MODEL_COUNT; ++i) {
        if (EqualNoCase(CarModelTable[i].name, name))
            return i;
    }
    return -1;
}

int CarIndexByCode(const char* code)
{
    if (!code)
        return -1;
    for (int i = 0; i < CAR_MODEL_COUNT; ++i) {
        if (EqualNoCase(CarModelTable[i].code, code))
            return i;
    }
    return -1;
}

const char* CarCodeByName(const char* name)
{
    const int i = CarIndexByName(name);
    return i < 0 ? nullptr : CarModelTable[i].code;
}

int CarGearboxKind(const char* name)
{
    const int i = CarIndexByName(name);
    return i < 0 ? 0 : static_cast<int>(CarModelTable[i].gearboxKind);
}

int CarAiRallycross(const char* name)
{
    const int i = CarIndexByName(name);
    return i < 0 ? 0 : CarModelTable[i].aiRallycross;
}

const char* GearboxKindLabel(int kind)
{
    switch (kind) {
    case GEARBOX_H_PATTERN: return "H-pattern gearbox";
    case GEARBOX_MOTORBIKE: return "motorbike gearbox";
    case GEARBOX_SEQUENTIAL: return "sequential gearbox";
    case GEARBOX_SEQUENTIAL_CUT: return "sequential gearbox with ignition cut";
    case GEARBOX_PADDLE: return "paddle shift gearbox";
    default: return "";
    }
}

ObjectModel* VehicleObjectByCode(const char* code)
{
    if (!code)
        return nullptr;
    for (const VehicleObject& entry : VehicleObjectTable) {
        if (std::strcmp(entry.code, code) == 0)
            return entry.model;
    }
    return nullptr;
}

bool SetVehicleObject(int index, ObjectModel* model)
{
    if (index < 0 || index >= VEHICLE_OBJECT_COUNT)
        return false;
    VehicleObjectTable[index].model = model;
    return true;
}
