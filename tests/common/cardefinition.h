// A car definition of two built-in setups (brake torques 1000 and 2000 N m, the rest zero) and
// three built-in colours ("paint0".."paint2"): the car that the look tests choose from.
#pragma once

#include <cstdio>
#include <cstring>

#include "physics/carfile.h"
#include "physics/setup.h"

inline CarDefinition TwoSetupsThreeColours()
{
    CarDefinition def;
    def.setups.resize(2);
    def.colours.resize(3);
    for (int i = 0; i < 2; ++i) {
        std::memset(&def.setups[size_t(i)], 0, sizeof(NamedSetup));
        def.setups[size_t(i)].setup.brakeTorque = 1000.0f * float(i + 1);
    }
    for (int i = 0; i < 3; ++i) {
        std::memset(&def.colours[size_t(i)], 0, sizeof(CarColourRecord));
        std::snprintf(def.colours[size_t(i)].skin, 16, "paint%d", i);
    }
    return def;
}
