// Kestle Park's first configuration loaded and the demo car on its grid, with a racing line for
// it written where the AI looks for one (the test's own data folder), for the AI tests that
// drive a whole venue.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/tracktable.h"
#include "physics/car.h"
#include "physics/tyre.h"
#include "race/racingline.h"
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
    AiPath made;
    std::string error, track, file;
    ASSERT_TRUE(MakeRacingLine(*world.SelectedPath, car, made, &error)) << error;
    ASSERT_TRUE(AiTrackCode(track, TrackTable[venue].code, 1, 0));
    ASSERT_TRUE(AiPathFileName(file, track.c_str(), car.ShortName));
    std::filesystem::create_directories("data/knw");
    const bool written = WriteRacingLineFile(file.c_str(), made.Header,
                                             world.SelectedPath->NodeCount, made.Curves, &error);
    AiPathFree(made);
    ASSERT_TRUE(written) << error;
}
