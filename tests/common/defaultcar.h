// A default car of the car table as the program reads it: its definition written to a data
// file by the data tools and read back into a car.
#pragma once

#include <memory>
#include <string>

#include "common/testfiles.h"
#include "core/datafile.h"
#include "physics/car.h"
#include "physics/carfile.h"
#include "physics/carread.h"
#include "zyndata/car_file.h"
#include "zyndata/default_cars.h"

// Null when the index has no default car or the file is refused.
inline std::unique_ptr<Car> ReadDefaultCar(int index)
{
    CarDefinition def;
    if (index < 0 || !DefaultCarDefinition(index, def))
        return nullptr;
    TempDir dir;
    const std::string file = dir / "car.veh";
    if (!WriteCarDefinitionFile(file.c_str(), def))
        return nullptr;
    std::unique_ptr<Car> car(new Car);
    DataFile f;
    int version = 0;
    const bool ok =
        OpenDataFile(f, nullptr, file.c_str(), CAR_FILE_MAGIC, &version, CAR_FILE_VERSION, false) &&
        ReadCarDefinition(*car, f, version, 0, -1, 0, nullptr, 0, nullptr, 0, "", false);
    CloseDataFile(f);
    return ok ? std::move(car) : nullptr;
}
