// The dashboard texture of the default cars drawn on the software GL renderer, one car of each
// dash kind: its texts, dials, lamps and lights reach the texture and follow the car. With
// ZYN_DUMP_DIR set, each texture is also written there as a PPM picture (idle, 6000 rpm at
// speed in third, and near the shift light).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/config.h"
#include "core/fixed.h"
#include "core/settings.h"
#include "hud/dashboard.h"
#include "hud/gauges.h"
#include "physics/car.h"
#include "physics/carread.h"
#include "platform/gfx/format.h"
#include "platform/os/folders.h"
#include "render/materials.h"
#include "render/sharedtextures.h"
#include "render/textures.h"
#include "ui/defaultfont.h"
#include "zyndata/default_cars.h"

namespace {

class DashTexture : public TextPixelScene {
protected:
    void SetUp() override
    {
        TextPixelScene::SetUp();
        if (HasFatalFailure())
            return;
        BuildTrigTables();
        // The dash colours of cfg.txt (text, needle, the bar design's background) as a new
        // installation has them.
        ConfigDefaults();
        ASSERT_TRUE(MakeFolder("data"));
        std::string error;
        ASSERT_TRUE(WriteDefaultCars("data", &error)) << error;
    }
    void TearDown() override
    {
        cars.clear();
        TextPixelScene::TearDown();
    }

    Car* LoadDashCar(const char* code)
    {
        cars.emplace_back(CreateCarByName(code));
        return cars.back().get();
    }

    // The clocks target read back as 0xAARRGGBB rows, top first; empty when it cannot be read.
    static std::vector<uint32_t> TargetPixels(int& width, int& height)
    {
        std::vector<uint32_t> out;
        Material* m = ClocksTargetMaterial();
        if (!m || !m->texture || !m->texture->texture)
            return out;
        GfxSurface* s = nullptr;
        if (m->texture->texture->GetSurfaceLevel(0, &s) != D3D_OK)
            return out;
        GfxSurfaceDesc desc{};
        GfxLockedRect lr{};
        if (s->GetDesc(&desc) == D3D_OK && s->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            width = int(desc.Width);
            height = int(desc.Height);
            std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
            if (ConvertToRgba(desc.Format, static_cast<const uint8_t*>(lr.pBits), size_t(lr.Pitch),
                              width, height, rgba.data())) {
                out.resize(size_t(width) * size_t(height));
                for (size_t i = 0; i < out.size(); i++) {
                    const uint8_t* p = &rgba[i * 4];
                    out[i] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                }
            }
            s->UnlockRect();
        }
        s->Release();
        return out;
    }

    static void Dump(const std::vector<uint32_t>& px, int w, int h, const std::string& name)
    {
        const char* dir = std::getenv("ZYN_DUMP_DIR");
        if (!dir)
            return;
        const std::string path = std::string(dir) + "/" + name + ".ppm";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return;
        std::fprintf(f, "P6 %d %d 255\n", w, h);
        for (uint32_t p : px) {
            const uint8_t rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
            std::fwrite(rgb, 1, 3, f);
        }
        std::fclose(f);
    }

    std::vector<std::unique_ptr<Car>> cars;
};

int PixelsUnlike(const std::vector<uint32_t>& px, int w, int x0, int y0, int x1, int y1,
                 uint32_t background)
{
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            n += px[size_t(y) * size_t(w) + size_t(x)] != background ? 1 : 0;
    return n;
}

int PixelsChanged(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        n += a[i] != b[i] ? 1 : 0;
    return n;
}

// A box of the texture's -1..1 space.
struct Box {
    float x0, y0, x1, y1;
};

int PixelsChangedIn(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int w, int h,
                    const Box& box)
{
    const auto px = [](float v, int n) {
        const int i = int((v + 1.0f) * 0.5f * float(n));
        return i < 0 ? 0 : (i > n ? n : i);
    };
    int n = 0;
    for (int y = px(box.y0, h); y < px(box.y1, h); y++)
        for (int x = px(box.x0, w); x < px(box.x1, w); x++) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            n += a[i] != b[i] ? 1 : 0;
        }
    return n;
}

// Each dash kind draws into the texture: a share of its pixels differ from the cleared
// background; the gear glyph changes in its window from neutral to third (the texts reach the
// texture), the speed shows a new figure or needle at speed, and the revs move their needle,
// arc or lamps. The analogue designs also draw their lower half (lights, fuel and small dial).
TEST_F(DashTexture, EveryDashKindDrawsItsTextsAndFollowsTheRevsAndSpeed)
{
    struct Case {
        const char* code;
        int kind;
        Box gear;   // where the gear glyph stands
        Box speed;  // the speed's digits, or its dial
        Box revs;   // the revs' needle, arc or lamps; empty where the screen shows only stages
        Box lower;  // something drawn there at idle; empty for none
    };
    const Box none{0, 0, 0, 0};
    const Case cases[] = {
        {"VAA",
         1,
         {-0.15f, -0.4f, 0.15f, -0.2f},
         {0.1f, -0.6f, 0.9f, 0.2f},
         {-0.9f, -0.6f, -0.1f, 0.2f},
         {-0.9f, 0.3f, 0.9f, 0.95f}},
        {"VCA",
         2,
         {-0.15f, -0.4f, 0.15f, -0.2f},
         {0.1f, -0.6f, 0.9f, 0.2f},
         {-0.9f, -0.6f, -0.1f, 0.2f},
         {-0.9f, 0.3f, 0.9f, 0.6f}},
        {"VJA",
         3,
         {-0.25f, -0.55f, 0.25f, -0.15f},
         {0.3f, -0.5f, 0.99f, -0.3f},
         {-0.85f, -0.82f, 0.85f, -0.68f},
         {-0.9f, 0.5f, 0.9f, 0.7f}},
        {"VBB",
         3,
         {-0.55f, -0.36f, -0.1f, -0.06f},
         {-0.05f, -0.28f, 0.34f, -0.11f},
         {-1.0f, -0.8f, 1.0f, 0.2f},
         {-0.9f, 0.5f, 0.9f, 0.7f}},
        {"VKA",
         4,
         {-0.1f, -0.7f, 0.1f, -0.53f},
         {0.1f, -0.72f, 0.8f, -0.5f},
         {-0.7f, -0.9f, 0.7f, -0.7f},
         none},
        {"VLA",
         5,
         {-0.1f, -0.7f, 0.1f, -0.53f},
         {0.1f, -0.72f, 0.8f, -0.5f},
         {-0.7f, -0.9f, 0.7f, -0.7f},
         none},
        {"VHA",
         6,
         {-0.99f, -0.92f, -0.55f, -0.32f},
         {-0.45f, -0.7f, 0.0f, -0.55f},
         {-0.6f, -0.99f, 0.6f, -0.82f},
         none},
    };
    for (const Case& c : cases) {
        Car* car = LoadDashCar(c.code);
        ASSERT_NE(car, nullptr) << c.code;
        ASSERT_EQ(car->DashKind, c.kind) << c.code;
        const std::string name = std::string("dash") + std::to_string(c.kind) + "_" + c.code;
        car->Fuel = 0.5f * car->FuelCapacity;
        int w = 0, h = 0;
        const auto draw = [&](float rpm, float speed, uint8_t gear, const char* state) {
            car->Engine.EngineSpeed = rpm / 9.5492966f;
            car->Speed = speed;
            car->Gear = gear;
            DrawDashboard(*car, 60.0f);
            std::vector<uint32_t> px = TargetPixels(w, h);
            Dump(px, w, h, name + "_" + state);
            return px;
        };
        const std::vector<uint32_t> idle = draw(900.0f, 0.0f, GEAR_NEUTRAL, "idle");
        ASSERT_GT(w, 0) << c.code;
        ASSERT_EQ(idle.size(), size_t(w) * size_t(h)) << c.code;
        // Third gear at speed; then higher revs: just under the shift-light speed, where the
        // lamp rows and stages light up (well above 6000 rpm on a racing engine), and at least
        // 8600 rpm, where the simple screen has lit five of its lamps.
        const uint8_t third = uint8_t(GEAR_NEUTRAL + 3);
        const std::vector<uint32_t> fast = draw(6000.0f, 30.0f, third, "6000");
        const float shiftRpm = ShiftLightSpeed(*car) * 9.5492966f - 50.0f;
        const std::vector<uint32_t> shift =
            draw(shiftRpm > 8600.0f ? shiftRpm : 8600.0f, 30.0f, third, "shift");

        const uint32_t background = idle[0];
        const int drawn = PixelsUnlike(idle, w, 0, 0, w, h, background);
        EXPECT_GT(drawn, w * h / 100) << c.code << " (kind " << c.kind << "): drawn " << drawn;
        EXPECT_GT(PixelsChanged(idle, fast), 200) << c.code << ": unchanged at 6000 rpm";
        const int area = w * h / 4;  // pixels of a unit square
        EXPECT_GT(PixelsChangedIn(idle, fast, w, h, c.gear), area / 400)
            << c.code << ": the gear glyph did not change in its window";
        EXPECT_GT(PixelsChangedIn(idle, fast, w, h, c.speed), area / 400)
            << c.code << ": the speed did not change";
        EXPECT_GT(PixelsChangedIn(idle, shift, w, h, c.revs), area / 800)
            << c.code << ": the revs did not change";
        if (c.lower.x1 > c.lower.x0) {
            EXPECT_GT(PixelsChangedIn(idle, std::vector<uint32_t>(idle.size(), background), w, h,
                                      c.lower),
                      area / 200)
                << c.code << ": nothing drawn in the lower part";
        }
    }
}

}  // namespace
