// A car's look on the software GL renderer: the side of the body turned away from the sun is
// lit by the ambient light, not black (also on a venue as the race draws it), and the painted
// flank shows the car's skin picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "carframe.h"
#include "common/testfiles.h"
#include "core/fixed.h"
#include "core/tracktable.h"
#include "glscene.h"
#include "model/objectmodel.h"
#include "physics/car.h"
#include "physics/carfile.h"
#include "render/cardraw.h"
#include "render/carlook.h"
#include "render/carpieces.h"
#include "render/frame.h"
#include "render/materials.h"
#include "render/rendermodel.h"
#include "render/textures.h"
#include "render/view.h"
#include "render/worlddraw.h"
#include "venuescene.h"
#include "zyndata/data_folder.h"
#include "zyndata/vob_bodies.h"

namespace {

constexpr uint32_t kLookClear = 0xFF3060A0u;  // a blue no car part has

// The mean red, green and blue (0..255 each) of the pixels that differ from the clear colour,
// and their number.
struct LookMean {
    double r = 0, g = 0, b = 0;
    long pixels = 0;
    double Brightness() const { return (r + g + b) / 3.0; }
};

LookMean MeanOfCarPixels(const std::vector<uint32_t>& px)
{
    LookMean m;
    for (uint32_t p : px) {
        if ((p & 0xFFFFFF) == (kLookClear & 0xFFFFFF))
            continue;
        m.r += (p >> 16) & 0xFF;
        m.g += (p >> 8) & 0xFF;
        m.b += p & 0xFF;
        ++m.pixels;
    }
    if (m.pixels > 0) {
        m.r /= double(m.pixels);
        m.g /= double(m.pixels);
        m.b /= double(m.pixels);
    }
    return m;
}

// A car of code `code` (its colour record's skin empty: the default skin) on the body, with
// the extents the shadow probe reads.
std::unique_ptr<Car> LookCarOnBody(const ObjectModel& body, const char* code)
{
    auto car = std::make_unique<Car>();
    std::snprintf(car->ShortName, sizeof car->ShortName, "%s", code);
    CarDrawDataOf(*car).colour = CarColourRecord{};
    CarDrawBodyAttached(*car, &body, true);
    car->Radius = 3.0f;
    car->MaxZ = 1.4f;
    car->LowestPoint = 0.1f;
    car->MaxY = 2.2f;
    car->MinY = -2.2f;
    return car;
}

class CarLookPixels : public GlScene {
protected:
    void SetUp() override
    {
        GlScene::SetUp();
        BuildTrigTables();
        BuildVehicleObject(*VehicleBodyByCode("BR"), body);
    }
    void TearDown() override
    {
        ObjectModelFree(&body);
        ResetViewTransform();
        ResetWorldTransform();
        GlScene::TearDown();
    }

    // The eye 7 m from the car's middle in the direction `from` (x, y; a little raised),
    // looking at it; the sun in the direction `sun`.
    static void LookView(const float from[2], const float sun[3])
    {
        const float d = 7.0f;
        const int32_t eye[3] = {FxFromFloat(from[0] * d), FxFromFloat(from[1] * d),
                                FxFromFloat(0.1f * d)};
        const int32_t back[3] = {FxFromFloat(0.995f * from[0]), FxFromFloat(0.995f * from[1]),
                                 FxFromFloat(0.0998f)};
        InitViewRecord(eye, back, 2.0f, sun);
        SetViewColours(0x606060, 0xA0A0A0);
        BuildViewMatrix();
        SetViewProjection(0, 0, DeviceSurfaceWidth, DeviceSurfaceHeight, 0.0f, 0.0f, 2.0f, 1.0f);
    }

    std::vector<uint32_t> DrawLookCar(Car& car)
    {
        DrawCarFrame(car, kLookClear);
        return BackBufferPixels();
    }

    ObjectModel body;
};

// A one-colour skin picture for car code "TST": red paint.
void WriteRedSkin()
{
    std::filesystem::create_directories("data/skins");
    std::vector<uint8_t> rgba(size_t(64) * 64 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 210;
        rgba[i + 1] = 30;
        rgba[i + 2] = 30;
        rgba[i + 3] = 255;
    }
    std::string error;
    ASSERT_TRUE(WriteJpegFile("data/skins/TST_DEFAULT.jpg", rgba.data(), 64, 64, 95, &error))
        << error;
}

TEST_F(CarLookPixels, TheShadedSideIsLitByTheAmbientAndTheFlankShowsTheSkin)
{
    ScopedWorkDir work;
    WriteRedSkin();
    auto car = LookCarOnBody(body, "TST");

    struct Case {
        const char* what;
        float from[2];  // where the eye is, seen from the car
        float sun[3];   // towards the sun
        bool sunlit;    // the side seen faces the sun
    } cases[] = {
        {"left flank in the sun", {-1.0f, 0.0f}, {-0.8f, 0.0f, 0.6f}, true},
        {"left flank in the shade", {-1.0f, 0.0f}, {0.8f, 0.0f, 0.6f}, false},
        {"rear in the sun", {0.0f, -1.0f}, {0.0f, -0.8f, 0.6f}, true},
        {"rear in the shade", {0.0f, -1.0f}, {0.0f, 0.8f, 0.6f}, false},
        {"low sun ahead, rear in the shade", {0.0f, -1.0f}, {0.2f, 0.95f, 0.25f}, false},
    };
    double sunlitBrightness = 0;
    for (const Case& c : cases) {
        LookView(c.from, c.sun);
        const LookMean m = MeanOfCarPixels(DrawLookCar(*car));
        ASSERT_GT(m.pixels, 5000) << c.what;
        std::printf("%-34s mean %5.1f %5.1f %5.1f (%ld pixels)\n", c.what, m.r, m.g, m.b, m.pixels);
        if (c.sunlit) {
            // The painted body shows the skin's red, not the default white.
            EXPECT_GT(m.r, 1.6 * m.g) << c.what;
            EXPECT_GT(m.r, 1.6 * m.b) << c.what;
            sunlitBrightness = m.Brightness();
        } else {
            // The shaded side at the ambient level: well above black, below the sunlit side.
            EXPECT_GT(m.Brightness(), 25.0) << c.what;
            EXPECT_GT(m.Brightness(), 0.3 * sunlitBrightness) << c.what;
            EXPECT_LT(m.Brightness(), sunlitBrightness) << c.what;
            EXPECT_GT(m.r, 1.3 * m.g) << c.what << ": the skin shows in the shade too";
        }
    }
    FreeCarRenderModels(*car);
    FreeCarDraw(*car);
}

// While a car's list draws, the helmet's parts drawn with the default helmet texture take the
// texture in the helmet slot (a material like their own otherwise); other parts keep theirs,
// and after the draw every part has its own material back.
TEST_F(CarLookPixels, TheHelmetSlotsTextureStandsInForTheDefaultHelmetsForOneDraw)
{
    TextureRecord *standard = nullptr, *own = nullptr, *other = nullptr;
    ASSERT_EQ(NewTexture("HEL_DEFAULT", 0, 0, 0, &standard, 0, 1, 1, 0), 0);
    ASSERT_EQ(NewTexture("HEL_STRIPES", 0, 0, 0, &own, 0, 1, 1, 0), 0);
    ASSERT_EQ(NewTexture("visor", 0, 0, 0, &other, 0, 1, 1, 0), 0);
    Material* shiny = CreateMaterial(standard, 0, 1, 0, 1, other);
    Material* matt = CreateMaterial(standard, 0, 1, 0, 0, nullptr);
    Material* visor = CreateMaterial(other, 0, 1, 0, 0, nullptr);
    RenderModel* helmet = GetRenderModel("HELLOOK");
    AllocModelParts(helmet, 3, 1);
    Material* const materials[3] = {shiny, matt, visor};
    for (int i = 0; i < 3; i++)
        SetModelPartMaterial(helmet, i, materials[i], MODEL_FORMAT_FROM_MATERIAL);

    struct Case {
        const char* what;
        TextureRecord* slot;
        int swapped;
    } cases[] = {
        {"the car's own helmet", own, 2},
        {"an empty slot", nullptr, 0},
        {"the default helmet itself", standard, 0},
    };
    for (const Case& c : cases) {
        HelmetSwap swap;
        BeginHelmetSwap(swap, helmet, c.slot);
        EXPECT_EQ(swap.count, c.swapped) << c.what;
        for (int i = 0; i < 3; i++) {
            const Material* drawn = helmet->parts[size_t(i)].material;
            const Material* kept = materials[i];
            ASSERT_NE(drawn, nullptr) << c.what;
            const bool swapped = c.swapped > 0 && kept->texture == standard;
            EXPECT_EQ(drawn->texture, swapped ? c.slot : kept->texture) << c.what << " part " << i;
            EXPECT_EQ(drawn->skinned, kept->skinned) << c.what << " part " << i;
            EXPECT_EQ(drawn->reflective, kept->reflective) << c.what << " part " << i;
            EXPECT_EQ(drawn->secondTexture, kept->secondTexture) << c.what << " part " << i;
        }
        EndHelmetSwap(swap);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(helmet->parts[size_t(i)].material, materials[i]) << c.what << " part " << i;
    }
    DeleteRenderModel(&helmet);
}

// On a generated venue, as the race draws it: the view each frame starts from carries the
// scheme's light, so the tail of a car facing the sun, seen from behind, is lit by the ambient
// light like the venue around it.
class CarLookVenuePixels : public VenueScene {
protected:
    void TearDown() override
    {
        ObjectModelFree(&body);
        VenueScene::TearDown();
    }

    std::vector<uint32_t> LookFrame(const VenueCamera& camera, Car* car)
    {
        SceneBegunThisFrame = 0;
        EXPECT_EQ(BeginVenueView(camera), 1);
        if (car) {
            CarDraw(*car, CAR_DRAW_FULL, nullptr, nullptr, 0);
            CarDrawAlpha(*car, 1);
        }
        FinishVenueView(camera);
        return BackBufferPixels();
    }

    ObjectModel body;
};

TEST_F(CarLookVenuePixels, TheTailOfACarFacingTheSunIsLitByTheVenuesAmbientLight)
{
    ASSERT_TRUE(WorldLoadAll(world, TrackTable[0].name, TrackTable[0].code, 1, 1, 1, 0, 0))
        << world.LoadError;
    VenueCamera start;
    ASSERT_TRUE(StartPositionCamera(0, start));
    LookFrame(start, nullptr);
    // The scheme's sun, level: the car faces it.
    float fx = float(CurrentView->sunDir[0]) / 65536.0f,
          fy = float(CurrentView->sunDir[1]) / 65536.0f;
    const float len = std::sqrt(fx * fx + fy * fy);
    ASSERT_GT(len, 0.05f);
    fx /= len;
    fy /= len;

    BuildVehicleObject(*VehicleBodyByCode("BR"), body);
    auto car = LookCarOnBody(body, "");
    car->Pos = {start.eye.x, start.eye.y, FxWrapSub(start.eye.z, FxFromFloat(1.5f))};
    car->Orient.m[0][0] = fy, car->Orient.m[1][0] = -fx, car->Orient.m[2][0] = 0;
    car->Orient.m[0][1] = fx, car->Orient.m[1][1] = fy, car->Orient.m[2][1] = 0;
    car->Orient.m[0][2] = 0, car->Orient.m[1][2] = 0, car->Orient.m[2][2] = 1;
    // Seen from 7 m behind, a little above.
    VenueCamera camera;
    camera.eye = {FxWrapAdd(car->Pos.x, FxFromFloat(-7.0f * fx)),
                  FxWrapAdd(car->Pos.y, FxFromFloat(-7.0f * fy)),
                  FxWrapAdd(car->Pos.z, FxFromFloat(1.2f))};
    camera.back = {FxFromFloat(-0.98f * fx), FxFromFloat(-0.98f * fy), FxFromFloat(0.17f)};

    const std::vector<uint32_t> empty = LookFrame(camera, nullptr);
    LookFrame(camera, car.get());
    const std::vector<uint32_t> shown = LookFrame(camera, car.get());
    ASSERT_EQ(empty.size(), shown.size());
    double sum = 0;
    long pixels = 0;
    for (size_t i = 0; i < shown.size(); i++) {
        if (shown[i] == empty[i])
            continue;
        const uint32_t p = shown[i];
        sum += (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3.0;
        ++pixels;
    }
    ASSERT_GT(pixels, 3000);
    std::printf("tail in the shade: mean brightness %.1f over %ld pixels\n", sum / double(pixels),
                pixels);
    EXPECT_GT(sum / double(pixels), 40.0);
    FreeCarRenderModels(*car);
    FreeCarDraw(*car);
}

}  // namespace
