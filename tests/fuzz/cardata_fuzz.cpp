// Feeds arbitrary bytes, as a memory image of a data file, to the readers of engine and setup
// bodies and of the car definition's sub-records (wheel definitions, part lists, item table).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "physics/cardef.h"
#include "physics/engine.h"
#include "physics/setup.h"
#include "physics/wheel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DataFile f;
    int version = 0;
    std::string error;

    SetMemoryImage(f, data, size, &version);
    EngineRecord e;
    EngineReadBody(e, f, version, &e.Sound, false, &error);
    EngineRecordFree(e);

    SetMemoryImage(f, data, size, &version);
    EngineRecord d;
    EngineSoundParams sound;
    EngineReadBody(d, f, version, &sound, true, &error);

    SetMemoryImage(f, data, size, &version);
    CarSetup s{};
    SetupReadBody(s, f, version);

    SetMemoryImage(f, data, size, &version);
    WheelDef w;
    WheelDefConstruct(w);
    if (ReadWheelDef(w, f, version))
        BuildTyreGeometry(w, w.HubWidth, nullptr, version & 1, version & 2);

    SetMemoryImage(f, data, size, &version);
    std::vector<CarPartPoint> points;
    std::vector<CarPartLink> links;
    uint32_t flags = 0;
    if (CarPartsRead(points, links, f, &error))
        EvaluateCarParts(points, links, flags);

    SetMemoryImage(f, data, size, &version);
    CarItemTable t;
    CarItemTableInit(t);
    CarItemTableRead(t, f, version, &error);
    CarItemTableFree(t);
    return 0;
}
