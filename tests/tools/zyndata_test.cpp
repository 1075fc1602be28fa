// The default data folder: the folders start-up makes, a decodable skin for the helmet and
// every car, and an engine file per car that reads back field by field.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "common/testfiles.h"
#include "core/cartable.h"
#include "core/datafile.h"
#include "physics/engine.h"
#include "platform/image/jpeg.h"
#include "zyndata/car_models.h"
#include "zyndata/data_folder.h"

namespace {

TEST(DefaultData, FoldersSkinsAndEnginesAreWritten)
{
    TempDir dir("zyndata");
    std::string root = dir / "data";
    std::string error;
    ASSERT_TRUE(WriteDefaultDataFolder(root.c_str(), &error)) << error;

    struct stat st;
    for (const char* sub : {"misc", "setups", "language", "spr", "grids", "skins", "engine"})
        EXPECT_EQ(stat((root + "/" + sub).c_str(), &st), 0) << sub;

    for (int i = -1; i < CAR_MODEL_COUNT; i++) {
        const char* code = i < 0 ? "HEL" : CarModelTable[i].code;
        std::vector<uint8_t> jpeg = ReadFileBytes(root + "/skins/" + code + "_DEFAULT.jpg");
        RgbaImage got;
        std::string message;
        std::vector<uint8_t> expected;
        ASSERT_TRUE(DecodeJpeg(jpeg.data(), jpeg.size(), false, &got, &message)) << code << message;
        EXPECT_EQ(got.width, DEFAULT_SKIN_SIZE);
        EXPECT_EQ(got.height, DEFAULT_SKIN_SIZE);
        // Lossy, but every pixel stays near the generated one: the helmet's pattern, or the
        // car's skin laid out for its body.
        if (i < 0)
            MakeDefaultSkin(code, DEFAULT_SKIN_SIZE, &expected);
        else
            MakeCarSkin(i, DEFAULT_SKIN_SIZE, &expected);
        ASSERT_EQ(got.rgba.size(), expected.size());
        double sum = 0;
        for (size_t k = 0; k < got.rgba.size(); k++)
            sum += std::abs(int(got.rgba[k]) - int(expected[k]));
        EXPECT_LT(sum / double(got.rgba.size()), 4.0) << code;
        if (i >= 0) {
            // Each default engine reads back through the program's own reader.
            EngineRecord e;
            EngineRecordInit(e);
            std::string path = root + "/engine/" + code + "_default.eng";
            EXPECT_TRUE(EngineRead(e, path.c_str(), nullptr, &message)) << code << message;
            EngineRecordFree(e);
        }
    }
}

TEST(DefaultData, DefaultSkins_DifferByCode)
{
    std::vector<uint8_t> a, b;
    MakeDefaultSkin("VAA", 64, &a);
    MakeDefaultSkin("VAB", 64, &b);
    EXPECT_NE(a, b);
}

TEST(JpegWriter, RefusesEmptyPicture)
{
    std::string error;
    TempDir dir("zynjpg");
    EXPECT_FALSE(WriteJpegFile((dir / "x.jpg").c_str(), nullptr, 4, 4, 90, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
