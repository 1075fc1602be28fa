// Kestle Park's first configuration loaded and the demo car on its grid, with a racing line for
// it written where the AI looks for one (the test's own data folder), for the AI tests that
// drive a whole venue.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/tracktable.h"
#include "physics/car.h"
#include "physics/tyre.h"
#include "track/world.h"
#include "track/worldload.h"
#include "zyndata/democar.h"
#include "zyndata/racingline_file.h"

inline void LoadKestleParkWithLine(World& world, Car& car)
{
    const int venue = TrackIndex("Kestle Park");
    ASSERT_GE(venue, 0);
    BuildResponseCurves();
    WorldInit(world);
    ASSERT_TRUE(WorldLoadAll(world, TrackTable[venue].name, TrackTable[venue].code, 0, 0, 1, 0, 0));
    ASSERT_TRUE(BuildDemoCarAtStart(car));
    ASSERT_NE(world.SelectedPath, nullptr);
    std::string error;
    ASSERT_TRUE(WriteWorldLine(world, car, nullptr, &error)) << error;
}
