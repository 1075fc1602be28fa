// The dashboard texture of the default cars drawn on the software GL renderer, one car of each
// dash kind: the texture holds a drawing in its dial areas, and an analogue needle follows the
// engine speed. With ZYN_DUMP_DIR set, each texture is also written there as a PPM picture.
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

// Each dash kind draws into the texture: a share of its pixels differ from the cleared
// background; the analogue kinds move their needles between an idle engine and one at
// 6000 rpm.
TEST_F(DashTexture, EveryDashKindDrawsItsDialsAndFollowsTheRevs)
{
    struct Case {
        const char* code;
        int kind;
        bool analogue;
    };
    const Case cases[] = {{"VAA", 1, true},  {"VCA", 2, true},  {"VJA", 3, false},
                          {"VBB", 3, false}, {"VKA", 4, false}, {"VLA", 5, false},
                          {"VHA", 6, false}};
    for (const Case& c : cases) {
        Car* car = LoadDashCar(c.code);
        ASSERT_NE(car, nullptr) << c.code;
        ASSERT_EQ(car->DashKind, c.kind) << c.code;
        car->Engine.EngineSpeed = 900.0f / 9.5492966f;
        car->Speed = 0.0f;
        DrawDashboard(*car, 60.0f);
        int w = 0, h = 0;
        const std::vector<uint32_t> idle = TargetPixels(w, h);
        ASSERT_EQ(idle.size(), size_t(w) * size_t(h)) << c.code;
        ASSERT_GT(w, 0) << c.code;
        const uint32_t background = idle[0];
        const int upper = PixelsUnlike(idle, w, 0, 0, w, h / 2, background);
        const int lower = PixelsUnlike(idle, w, 0, h / 2, w, h, background);
        EXPECT_GT(upper + lower, w * h / 100)
            << c.code << " (kind " << c.kind << "): drawn pixels " << upper + lower;
        car->Engine.EngineSpeed = 6000.0f / 9.5492966f;
        car->Speed = 30.0f;
        DrawDashboard(*car, 60.0f);
        const std::vector<uint32_t> fast = TargetPixels(w, h);
        Dump(idle, w, h, std::string("dash") + std::to_string(c.kind) + "_" + c.code + "_idle");
        Dump(fast, w, h, std::string("dash") + std::to_string(c.kind) + "_" + c.code + "_6000");
        const int moved = PixelsChanged(idle, fast);
        if (c.analogue) {
            EXPECT_GT(moved, 200) << c.code << ": pixels changed by the revs " << moved;
        }
    }
}

}  // namespace
