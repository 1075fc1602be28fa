// The car models' own textures: every texture a body, its part model or a car's rim names is
// written into the picture folder under the name the texture loader looks for (the skins
// aside, which the skin pictures cover), with the sizes and alpha kind its name promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "common/testfiles.h"
#include "core/cartable.h"
#include "model/objectmodel.h"
#include "physics/carfile.h"
#include "render/sharedtextures.h"
#include "zyndata/default_cars.h"
#include "zyndata/interface_pictures.h"
#include "zyndata/vob_bodies.h"

namespace {

// The picture textures a model and its sub-objects name (car-own skin textures and the
// renderer's own targets, such as the dashboard's "s_clock", left out).
void CarPictureTextureNames(const ObjectModel& m, std::set<std::string>& out)
{
    for (const ModelTexture& t : m.textures)
        if (!(t.flags[0] & 1) && t.name[0] && !NamedTextureKnown(t.name))
            out.insert(t.name);
    for (const ObjectModel& s : m.subObjects)
        CarPictureTextureNames(s, out);
}

std::set<std::string> NamedByTheCars()
{
    std::set<std::string> names;
    for (const VehicleBody& b : VehicleBodies) {
        ObjectModel m;
        BuildVehicleObject(b, m);
        CarPictureTextureNames(m, names);
    }
    for (int i = 0; i < CAR_MODEL_COUNT; i++) {
        CarDefinition def;
        if (DefaultCarDefinition(i, def))
            CarPictureTextureNames(def.rimModel, names);
    }
    return names;
}

TEST(CarPictures, EveryTextureTheCarModelsNameIsWritten)
{
    const std::set<std::string> names = NamedByTheCars();
    // What the bodies and rims are known to name; a new name must be added to the writer.
    for (const char* expected : {"s_lamps", "trim", "glassALPHA", "interior", "WHEEL"})
        EXPECT_TRUE(names.count(expected)) << expected << " no longer named by the car models";
    TempDir dir("carpics");
    std::string error;
    ASSERT_TRUE(WriteInterfacePictures(dir.Path().c_str(), &error)) << error;
    for (const std::string& name : names) {
        PicImage image;
        ASSERT_TRUE(MakeCarPicture(name.c_str(), &image)) << name << " is not made";
        const size_t pixels = size_t(image.width) * size_t(image.height);
        EXPECT_EQ(image.width, image.height) << name;
        EXPECT_TRUE(image.width >= 16 && (image.width & (image.width - 1)) == 0) << name;
        // "ALPHA" names a colour file without the suffix and a 4-bit alpha companion.
        const bool alpha = name.size() > 5 && name.compare(name.size() - 5, 5, "ALPHA") == 0;
        const std::string colour = alpha ? name.substr(0, name.size() - 5) : name;
        EXPECT_EQ(ReadFileBytes(dir / ("pic/" + colour + ".raw")).size(), pixels * 3) << name;
        if (alpha)
            EXPECT_EQ(ReadFileBytes(dir / ("pic/" + name + ".raw")).size(), pixels) << name;
    }
}

// The parts' colours multiply into these textures: they must be light enough for a red lamp
// or a silver rim to keep its colour, glass partly clear, and the rim's face show spokes.
TEST(CarPictures, LightNeutralPicturesGlassPartlyClearRimSpoked)
{
    struct Case {
        const char* name;
        int minMean;  // mean of red, green and blue, 0..255
        int minAlpha, maxAlpha;
    } cases[] = {
        {"s_lamps", 190, 255, 255},  {"trim", 190, 255, 255},  {"glassALPHA", 170, 120, 230},
        {"interior", 170, 255, 255}, {"WHEEL", 110, 255, 255},
    };
    for (const Case& c : cases) {
        PicImage p;
        ASSERT_TRUE(MakeCarPicture(c.name, &p)) << c.name;
        double sum = 0;
        int lowAlpha = 255, highAlpha = 0;
        for (size_t i = 0; i < p.rgba.size(); i += 4) {
            sum += (p.rgba[i] + p.rgba[i + 1] + p.rgba[i + 2]) / 3.0;
            lowAlpha = std::min<int>(lowAlpha, p.rgba[i + 3]);
            highAlpha = std::max<int>(highAlpha, p.rgba[i + 3]);
        }
        EXPECT_GE(sum / double(p.rgba.size() / 4), c.minMean) << c.name;
        EXPECT_GE(lowAlpha, c.minAlpha) << c.name;
        EXPECT_LE(highAlpha, c.maxAlpha) << c.name;
    }
    // Around the rim's face (a tenth of the side out from the middle) bright spokes alternate
    // with dark gaps: five of each.
    PicImage rim;
    ASSERT_TRUE(MakeCarPicture("WHEEL", &rim));
    const int side = rim.width;
    int changes = 0;
    bool last = false;
    for (int step = 0; step <= 360; step++) {
        const float a = float(step) * 3.14159265f / 180.0f;
        const int x = int(side * (0.5f + 0.1f * std::cos(a)));
        const int y = int(side * (0.5f + 0.1f * std::sin(a)));
        const bool bright = rim.rgba[(size_t(y) * size_t(side) + size_t(x)) * 4] > 160;
        if (step > 0 && bright != last)
            changes++;
        last = bright;
    }
    EXPECT_EQ(changes, 10);
    PicImage none;
    EXPECT_FALSE(MakeCarPicture("body", &none));
}

}  // namespace
