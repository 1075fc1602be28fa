// The car selection's pictures: both files of every car are written and decode at full size,
// the grey one is the colour one's luminance, and each car is framed inside the band the
// screen shows, on a plain studio ground outside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/cartable.h"
#include "platform/image/jpeg.h"
#include "zyndata/car_pictures.h"

namespace {

RgbaImage DecodedPicture(const std::string& path, bool grey)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    RgbaImage image;
    std::string message;
    EXPECT_TRUE(DecodeJpeg(bytes.data(), bytes.size(), grey, &image, &message))
        << path << ": " << message;
    return image;
}

int Saturation(const uint8_t* p)
{
    return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
}

}  // namespace

TEST(CarSelectPictures, FortyFilesDecodeAndGreyIsTheColoursLuminance)
{
    TempDir dir("carselpics");
    std::string error;
    ASSERT_TRUE(WriteCarSelectPictures(dir.Path().c_str(), &error)) << error;
    for (int i = 0; i < CAR_MODEL_COUNT; i++) {
        const char* code = CarModelTable[i].code;
        const RgbaImage colour = DecodedPicture(dir / ("pic/" + CarColourPictureName(code)), false);
        const RgbaImage grey = DecodedPicture(dir / ("pic/" + CarGreyPictureName(code)), false);
        ASSERT_EQ(colour.width, CAR_PICTURE_SIDE) << code;
        ASSERT_EQ(colour.height, CAR_PICTURE_SIDE) << code;
        ASSERT_EQ(grey.width, CAR_PICTURE_SIDE) << code;
        ASSERT_EQ(grey.height, CAR_PICTURE_SIDE) << code;
        // The loader reads a grey name's picture as the colour file's luminance: the grey file
        // holds the same picture.
        const RgbaImage luma = DecodedPicture(dir / ("pic/" + CarColourPictureName(code)), true);
        int maxSaturation = 0, greyMost = 0;
        double diff = 0;
        for (size_t k = 0; k < grey.rgba.size(); k += 4) {
            maxSaturation = std::max(maxSaturation, Saturation(&colour.rgba[k]));
            greyMost = std::max(greyMost, Saturation(&grey.rgba[k]));
            diff += std::abs(int(grey.rgba[k]) - int(luma.rgba[k]));
        }
        EXPECT_GT(maxSaturation, 60) << code << " shows its paint";
        EXPECT_LE(greyMost, 3) << code;
        EXPECT_LT(diff / double(grey.rgba.size() / 4), 3.0) << code;
    }
}

// Car pixels (paint, or the near black of tyres and openings) lie only inside the rows the
// screen shows, and fill a good share of them; outside, the ground is plain and light.
TEST(CarSelectPictures, EachCarIsFramedInTheShownBand)
{
    for (int i = 0; i < CAR_MODEL_COUNT; i++) {
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(MakeCarSelectPicture(i, &rgba)) << i;
        ASSERT_EQ(rgba.size(), size_t(CAR_PICTURE_SIDE) * CAR_PICTURE_SIDE * 4);
        int top = CAR_PICTURE_SIDE, bottom = -1, left = CAR_PICTURE_SIDE, right = -1;
        int darkOutside = 0;
        for (int y = 0; y < CAR_PICTURE_SIDE; y++)
            for (int x = 0; x < CAR_PICTURE_SIDE; x++) {
                const uint8_t* p = &rgba[(size_t(y) * CAR_PICTURE_SIDE + size_t(x)) * 4];
                const int value = std::max({p[0], p[1], p[2]});
                if (Saturation(p) > 30 || value < 45) {
                    top = std::min(top, y), bottom = std::max(bottom, y);
                    left = std::min(left, x), right = std::max(right, x);
                }
                const float v = (float(y) + 0.5f) / CAR_PICTURE_SIDE;
                if ((v < CAR_PICTURE_BAND_TOP || v > CAR_PICTURE_BAND_BOTTOM) && value < 120)
                    darkOutside++;
            }
        const char* code = CarModelTable[i].code;
        const float band = (CAR_PICTURE_BAND_BOTTOM - CAR_PICTURE_BAND_TOP) * CAR_PICTURE_SIDE;
        EXPECT_GE(top, int(CAR_PICTURE_BAND_TOP * CAR_PICTURE_SIDE)) << code;
        EXPECT_LE(bottom, int(CAR_PICTURE_BAND_BOTTOM * CAR_PICTURE_SIDE)) << code;
        EXPECT_GT(float(bottom - top), 0.45f * band) << code;
        EXPECT_GT(right - left, CAR_PICTURE_SIDE / 3) << code;
        EXPECT_EQ(darkOutside, 0) << code;
    }
}
