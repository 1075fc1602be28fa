// The default data folder: the folders start-up makes, a decodable skin for the helmet and
// every car, and an engine file per car that reads back field by field.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/cartable.h"
#include "app/datafile.h"
#include "zyndata/data_folder.h"
#include "zyndata/engine_writer.h"
#include "zyndata/jpeg_writer.h"

namespace {

std::string TempFolder()
{
    std::string pattern = ::testing::TempDir() + "zyndataXXXXXX";
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    return pattern;
}

bool DecodeJpeg(const std::vector<uint8_t>& data, int* w, int* h, std::vector<uint8_t>* rgb)
{
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, data.data(), data.size());
    if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK)
        return false;
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    *w = int(d.output_width);
    *h = int(d.output_height);
    rgb->resize(size_t(*w) * size_t(*h) * 3);
    while (d.output_scanline < d.output_height)
    {
        JSAMPROW row = rgb->data() + size_t(d.output_scanline) * size_t(*w) * 3;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        out.push_back(uint8_t(c));
    std::fclose(f);
    return out;
}

TEST(DefaultData, FoldersSkinsAndEnginesAreWritten)
{
    std::string root = TempFolder() + "/data";
    std::string error;
    ASSERT_TRUE(WriteDefaultDataFolder(root.c_str(), &error)) << error;

    struct stat st;
    for (const char* sub : {"misc", "setups", "language", "spr", "grids", "skins", "engine"})
        EXPECT_EQ(stat((root + "/" + sub).c_str(), &st), 0) << sub;

    for (int i = -1; i < CAR_MODEL_COUNT; i++)
    {
        const char* code = i < 0 ? "HEL" : CarModelTable[i].code;
        std::vector<uint8_t> jpeg = ReadAll(root + "/skins/" + code + "_DEFAULT.jpg");
        int w = 0, h = 0;
        std::vector<uint8_t> rgb, expected;
        ASSERT_TRUE(DecodeJpeg(jpeg, &w, &h, &rgb)) << code;
        EXPECT_EQ(w, DEFAULT_SKIN_SIZE);
        EXPECT_EQ(h, DEFAULT_SKIN_SIZE);
        // Lossy, but every pixel stays near the generated one.
        MakeDefaultSkin(code, DEFAULT_SKIN_SIZE, &expected);
        double sum = 0;
        for (size_t k = 0; k < rgb.size(); k++)
            sum += std::abs(int(rgb[k]) - int(expected[k]));
        EXPECT_LT(sum / double(rgb.size()), 4.0) << code;
        if (i >= 0)
        {
            EXPECT_EQ(stat((root + "/engine/" + code + "_default.eng").c_str(), &st), 0) << code;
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

// Reads an engine file the way the engine reader lays it out.
struct ReadEngine {
    int version = 0;
    uint32_t flags = 0;
    int inner = 0;
    float cc = 0, boost = 0, lag = 0, torque = 0, width = 0, limit = 0, rev = 0, peak = 0;
    int cylinders = 0, layout = 0;
    std::vector<int> waveCounts;
    std::vector<float> sound;
    bool ok = false;
};

ReadEngine Read(const std::string& path)
{
    ReadEngine r;
    DataFile f;
    if (!OpenDataFile(f, nullptr, path.c_str(), "ZYNENG", &r.version, ENGINE_FILE_VERSION, false))
        return r;
    r.flags = uint32_t(ReadInt(f));
    r.inner = ReadByte(f);
    for (int i = 0; i < 3; i++)
        ReadByte(f);
    r.cc = ReadFloat(f);
    r.cylinders = ReadByte(f);
    r.layout = ReadByte(f);
    ReadWord(f);
    r.boost = ReadFloat(f);
    r.lag = ReadFloat(f);
    r.torque = ReadFloat(f);
    r.width = ReadFloat(f);
    r.limit = ReadFloat(f);
    r.rev = ReadFloat(f);
    r.peak = ReadFloat(f);
    for (int w = 0; w < ENGINE_WAVE_COUNT; w++)
    {
        ReadByte(f);
        ReadByte(f);
        int kind = ReadByte(f);
        ReadByte(f);
        int count = kind == 3 ? ReadInt(f) : -1;
        for (int s = 0; s < count; s++)
            ReadInt(f);
        r.waveCounts.push_back(count);
    }
    for (int i = 0; i < ENGINE_SOUND_PARAM_COUNT; i++)
        r.sound.push_back(ReadFloat(f));
    r.ok = DataFileOk(f) && DataFileRemaining(f) == 0;
    CloseDataFile(f);
    return r;
}

TEST(EngineWriter, FieldsReadBackInFileOrder)
{
    std::string folder = TempFolder();
    EngineFileRecord e = DefaultEngineRecord();
    e.flags = ENGINE_TURBO | ENGINE_V8_VARIANT | 0x100; // bits above 3 are not stored
    e.displacement = 3600;
    e.cylinders = 8;
    e.layout = 2;
    e.maxBoost = 1.25f;
    e.turboLag = 0.5f;
    e.revLimit = 900;
    e.waves[1].samples = {1, 2, 3};
    e.waves[7].samples = {-5};
    std::string path = folder + "/t.eng";
    std::string error;
    ASSERT_TRUE(WriteEngineFile(path.c_str(), e, &error)) << error;
    ReadEngine r = Read(path);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.version, 251);
    EXPECT_EQ(r.flags, uint32_t(ENGINE_TURBO | ENGINE_V8_VARIANT | ENGINE_HAS_INNER));
    EXPECT_EQ(r.inner, 14);
    EXPECT_EQ(r.cc, 3600.0f);
    EXPECT_EQ(r.cylinders, 8);
    EXPECT_EQ(r.layout, 2);
    EXPECT_EQ(r.boost, 1.25f);
    EXPECT_EQ(r.lag, 0.5f);
    EXPECT_EQ(r.rev, 900.0f);
    EXPECT_EQ(r.waveCounts, (std::vector<int>{0, 3, 0, 0, 0, 0, 0, 1}));
    ASSERT_EQ(r.sound.size(), size_t(ENGINE_SOUND_PARAM_COUNT));
    EXPECT_EQ(r.sound[0], 40.0f);
    EXPECT_EQ(r.sound[8], 150000.0f);
    EXPECT_EQ(r.sound[28], 1.0f);

    // Without a turbo the turbo waves (1 and 5) are not written.
    e.flags = 0;
    e.waves[5].samples = {9};
    ASSERT_TRUE(WriteEngineFile(path.c_str(), e, &error)) << error;
    r = Read(path);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.waveCounts, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1}));
}

TEST(JpegWriter, RefusesEmptyPicture)
{
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(EncodeJpeg(nullptr, 4, 4, 90, &out, &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
