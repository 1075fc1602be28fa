// The utility-library surface over the null device: texture loads from JPEG and DDS, saves,
// matrices.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/gfx/d3dx.h"
#include "platform/gfx/null_device.h"
#include "platform/image/dds.h"
#include "platform/image/jpeg.h"

namespace {

// Gives each test its own null device with a windowed back buffer of 8 x 4 pixels, a size the
// bitmap test counts on.
struct D3dxFixture : ::testing::Test {
    void SetUp() override
    {
        system = CreateNullSystem(DefaultNullConfig());
        GfxPresentParams p{};
        p.BackBufferWidth = 8;
        p.BackBufferHeight = 4;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.Windowed = 1;
        ASSERT_EQ(system->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &p, &device), D3D_OK);
    }
    // The process id keeps test programs running at the same time from using each other's files.
    // Within one process the name alone has to be unique, and the caller removes the file.
    std::string Temp(const char* name)
    {
        return std::string(::testing::TempDir()) + "zyn_" + std::to_string(getpid()) + "_" + name;
    }
    // Declared before the device, because members are destroyed in reverse order: the device goes
    // first, while the system that created it still exists.
    std::unique_ptr<GfxSystem> system;
    std::unique_ptr<GfxDevice> device;
};

// Copies one level's stored bytes, compressed blocks included. If the lock fails the result is
// empty, so a comparison with real level data fails too.
std::vector<uint8_t> LevelBytes(GfxTexture* t, uint32_t level)
{
    GfxSurfaceDesc d{};
    t->GetLevelDesc(level, &d);
    GfxLockedRect lr{};
    if (t->LockRect(level, &lr, nullptr, D3DLOCK_READONLY) != D3D_OK)
        return {};
    // The copy has to be made before UnlockRect, since the locked pointer is valid only until
    // then.
    std::vector<uint8_t> v(static_cast<uint8_t*>(lr.pBits),
                           static_cast<uint8_t*>(lr.pBits) + d.Size);
    t->UnlockRect(level);
    return v;
}

// One flat colour, red 200, green 100, blue 50, so that resizing and compression hardly change it
// and a test may check a pixel anywhere.
std::vector<uint8_t> TestJpeg(int w, int h)
{
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4, 0);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 200;
        rgba[i + 1] = 100;
        rgba[i + 2] = 50;
    }
    std::vector<uint8_t> jpeg;
    EncodeJpeg(rgba.data(), w, h, 95, &jpeg);
    return jpeg;
}

// Builds a full chain whose bytes tell the levels apart. For side 16 the levels take 128, 32, 8, 8
// and 8 bytes; the last three are equally long, but start at 80, 120 and 160, so a mixed-up level
// shows. The bytes are a pattern, not a compressed picture.
DdsImage Dxt1Chain(int side)
{
    DdsImage image;
    image.format = D3DFMT_DXT1;
    image.width = image.height = side;
    for (int l = 0; l < FullMipCount(side, side); l++) {
        std::vector<uint8_t> level(
            FormatLevelBytes(D3DFMT_DXT1, MipSize(side, l), MipSize(side, l)));
        for (size_t i = 0; i < level.size(); i++)
            level[i] = uint8_t(l * 40 + int(i));
        image.levels.push_back(level);
    }
    return image;
}

TEST_F(D3dxFixture, JpegLoad_RoundsToPowersOfTwoAndBuildsTheChain)
{
    std::vector<uint8_t> jpeg = TestJpeg(20, 12);
    GfxTexture* t = nullptr;
    D3DXImageInfo info{};
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device.get(), jpeg.data(), jpeg.size(), 0, 0, 0,
                                                  0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 0, &info, &t),
              D3D_OK);
    // The info describes the picture in the file, not the texture, which is rounded up to 32 x 16
    // below.
    EXPECT_EQ(info.Width, 20u);
    EXPECT_EQ(info.Height, 12u);
    EXPECT_EQ(info.ImageFileFormat, uint32_t(D3DXIFF_JPG));
    GfxSurfaceDesc d{};
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, 32u);
    EXPECT_EQ(d.Height, 16u);
    EXPECT_EQ(d.Format, uint32_t(D3DFMT_R5G6B5));
    // The chain runs until both sides are 1: 32, 16, 8, 4, 2 and 1 on the longer side make six
    // levels.
    EXPECT_EQ(t->GetLevelCount(), 6u);
    // The flat colour survives every level.
    std::vector<uint8_t> last = LevelBytes(t, 5);
    uint8_t rgba[4];
    // Level 5 is a single pixel of two bytes, hence the pitch of 2. Five bits per channel are
    // about 8 steps of 255 apart, so the tolerance has to cover that rounding as well as the JPEG
    // loss.
    ConvertToRgba(D3DFMT_R5G6B5, last.data(), 2, 1, 1, rgba);
    EXPECT_NEAR(rgba[0], 200, 6);
    EXPECT_NEAR(rgba[1], 100, 6);
    t->Release();
}

TEST_F(D3dxFixture, JpegLoad_AsGreyAndAsDxt1)
{
    std::vector<uint8_t> jpeg = TestJpeg(16, 16);
    GfxTexture* t = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device.get(), jpeg.data(), jpeg.size(), 0, 0, 1,
                                                  0, D3DFMT_L8, D3DPOOL_MANAGED, 0, 0, 0, nullptr,
                                                  &t),
              D3D_OK);
    std::vector<uint8_t> grey = LevelBytes(t, 0);
    // One byte for each of 16 x 16 pixels, with no padding between rows.
    ASSERT_EQ(grey.size(), 256u);
    // The weighted sum is (59800 + 58700 + 5700) / 1000 = 124, with a small tolerance for the JPEG
    // loss.
    EXPECT_NEAR(grey[100], (200 * 299 + 100 * 587 + 50 * 114) / 1000, 4);
    // Released before the next load stores another texture in the same pointer.
    t->Release();
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device.get(), jpeg.data(), jpeg.size(), 0, 0, 0,
                                                  0, D3DFMT_DXT1, D3DPOOL_MANAGED, 0, 0, 0, nullptr,
                                                  &t),
              D3D_OK);
    GfxSurfaceDesc d{};
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Format, uint32_t(D3DFMT_DXT1));
    // This load asked for 0 levels, which means the full chain: 16, 8, 4, 2, 1. The grey load
    // above asked for exactly one.
    EXPECT_EQ(t->GetLevelCount(), 5u);
    t->Release();
}

TEST_F(D3dxFixture, DdsLoad_KeepsItsBlocksAndServesHalfSizeFromLevelOne)
{
    DdsImage image = Dxt1Chain(16);
    std::vector<uint8_t> file;
    ASSERT_TRUE(WriteDds(image, &file, nullptr));
    GfxTexture* t = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device.get(), file.data(), file.size(), 0, 0, 0,
                                                  0, D3DFMT_DXT1, D3DPOOL_MANAGED, 0, 0, 0, nullptr,
                                                  &t),
              D3D_OK);
    ASSERT_EQ(t->GetLevelCount(), 5u);
    // Identical bytes show that the blocks are copied as stored. Decoding and compressing them
    // again would hardly reproduce this made-up pattern.
    for (uint32_t l = 0; l < 5; l++)
        EXPECT_EQ(LevelBytes(t, l), image.levels[l]) << "level " << l;
    t->Release();
    // Asks for 8 x 8 from a 16 x 16 file. The file's level 1 already has that size, so it becomes
    // level 0 and the chain is one level shorter: 8, 4, 2, 1.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device.get(), file.data(), file.size(), 8, 8, 0,
                                                  0, D3DFMT_DXT1, D3DPOOL_MANAGED, 0, 0, 0, nullptr,
                                                  &t),
              D3D_OK);
    ASSERT_EQ(t->GetLevelCount(), 4u);
    EXPECT_EQ(LevelBytes(t, 0), image.levels[1]);
    t->Release();
}

TEST_F(D3dxFixture, SavedDds_LoadsBackIdentical)
{
    DdsImage image = Dxt1Chain(8);
    // Turns the chain into DXT3, which takes 16 bytes for a block where DXT1 takes 8. The resize
    // below keeps the existing bytes and fills the added half with 7: level 0 grows from 32 to 64
    // bytes.
    image.format = D3DFMT_DXT3;
    for (size_t l = 0; l < image.levels.size(); l++)
        image.levels[l].resize(
            FormatLevelBytes(D3DFMT_DXT3, MipSize(8, int(l)), MipSize(8, int(l))), 7);
    std::vector<uint8_t> file;
    ASSERT_TRUE(WriteDds(image, &file, nullptr));
    GfxTexture* t = nullptr;
    // A format of 0 keeps the one in the file, so the blocks stay DXT3 without being named here.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device.get(), file.data(), file.size(), 0, 0, 0,
                                                  0, 0, D3DPOOL_MANAGED, 0, 0, 0, nullptr, &t),
              D3D_OK);
    std::string path = Temp("saved.dds");
    std::string message;
    ASSERT_EQ(D3DXSaveTextureToFileA(path.c_str(), D3DXIFF_DDS, t, &message), D3D_OK) << message;
    t->Release();
    GfxTexture* back = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileExA(device.get(), path.c_str(), 0, 0, 0, 0, 0,
                                           D3DPOOL_MANAGED, 0, 0, 0, nullptr, &back),
              D3D_OK);
    for (uint32_t l = 0; l < back->GetLevelCount(); l++)
        EXPECT_EQ(LevelBytes(back, l), image.levels[l]);
    back->Release();
    std::remove(path.c_str());
}

TEST_F(D3dxFixture, BadPictures_AreInvalidData)
{
    DdsImage image = Dxt1Chain(16);
    std::vector<uint8_t> file;
    ASSERT_TRUE(WriteDds(image, &file, nullptr));
    // One byte short, so only the end of the smallest level is missing. The load must still refuse
    // the whole file rather than return a partial chain.
    file.resize(file.size() - 1);
    GfxTexture* t = nullptr;
    std::string message;
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device.get(), file.data(), file.size(), 0, 0, 0,
                                                  0, 0, D3DPOOL_MANAGED, 0, 0, 0, nullptr, &t,
                                                  &message),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(t, nullptr);
    EXPECT_FALSE(message.empty());
    const char text[] = "GIF89a not a picture we read";
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device.get(), text, sizeof text, 0, 0, 0, 0, 0,
                                                  D3DPOOL_MANAGED, 0, 0, 0, nullptr, &t),
              D3DXERR_INVALIDDATA);
    // A file that cannot be opened has its own code, distinct from the one for data that was read
    // but not understood.
    EXPECT_EQ(D3DXCreateTextureFromFileExA(device.get(), "/nonexistent/x.dds", 0, 0, 0, 0, 0,
                                           D3DPOOL_MANAGED, 0, 0, 0, nullptr, &t),
              D3DERR_NOTAVAILABLE);
}

TEST_F(D3dxFixture, SurfaceSave_WritesABottomUpBitmap)
{
    // Fills the buffer with a dark colour and then makes just the top row white, so the order of
    // the rows can be told from the saved file.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
    GfxRect top{0, 0, 8, 1};
    device->Clear(1, &top, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    GfxSurface* bb = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, &bb), D3D_OK);
    std::string path = Temp("shot.bmp");
    ASSERT_EQ(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_BMP, bb, nullptr), D3D_OK);
    bb->Release();
    std::string data, message;
    ASSERT_TRUE(ReadWholeFile(path.c_str(), 1 << 20, &data, &message));
    // 54 bytes of headers, then 4 rows of 8 pixels at 3 bytes each. A row of 24 bytes is already a
    // multiple of 4, so the format adds no padding.
    ASSERT_EQ(data.size(), 54u + 24u * 4u);
    EXPECT_EQ(data.substr(0, 2), "BM");
    const auto* px = reinterpret_cast<const uint8_t*>(data.data()) + 54;
    EXPECT_EQ(px[0], 0x30);  // bottom row first: blue, green, red of 0x102030
    EXPECT_EQ(px[2], 0x10);
    // The index works out from left to right: 3 * 24 = 72, / 3 = 24, * 3 = 72, the first byte of
    // the fourth stored row.
    EXPECT_EQ(px[3 * 24 / 3 * 3 + 0], 0xFF);  // last row stored = top row, white
    std::remove(path.c_str());
}

TEST(D3dxMatrix, ProjectionsMapDepthToZeroOne)
{
    GfxMatrix p;
    D3DXMatrixPerspectiveFovLH(&p, 1.0f, 1.5f, 0.25f, 100.0f);
    // Multiplies the row vector (0, 0, z, 1) by the matrix and divides its third component by the
    // fourth, as the device does. The near plane must come out as 0 and the far plane as 1.
    auto depth = [&](float z) { return (z * p.m[2][2] + p.m[3][2]) / (z * p.m[2][3] + p.m[3][3]); };
    EXPECT_NEAR(depth(0.25f), 0.0f, 1e-6f);
    EXPECT_NEAR(depth(100.0f), 1.0f, 1e-6f);
    // The field of view is the full vertical angle in radians, so 1.0 gives the tangent of half of
    // it, 0.5. The horizontal scale is the same value divided by the aspect ratio.
    EXPECT_NEAR(p.m[1][1], 1.0f / std::tan(0.5f), 1e-6f);
    EXPECT_NEAR(p.m[0][0], p.m[1][1] / 1.5f, 1e-6f);
    GfxMatrix o;
    D3DXMatrixOrthoLH(&o, 4.0f, 2.0f, 0.0f, 1024.0f);
    // The scale is 2 divided by the extent: 2 / 4 = 0.5 across and 2 / 2 = 1 upwards.
    EXPECT_FLOAT_EQ(o.m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(o.m[1][1], 1.0f);
    // No division here, because an orthographic projection leaves the fourth component at 1.
    EXPECT_FLOAT_EQ(1024.0f * o.m[2][2] + o.m[3][2], 1.0f);
}

TEST(D3dxMatrix, InverseUndoesAndRefusesSingular)
{
    GfxMatrix p, t, m, inv, prod;
    D3DXMatrixPerspectiveFovLH(&p, 0.9f, 1.25f, 0.5f, 50.0f);
    D3DXMatrixIdentity(&t);
    // An offset and a shear on top of the projection fill entries on both sides of the diagonal,
    // so an inverse that handles only simple scales or swaps rows and columns is caught.
    t.m[3][0] = 3.0f;
    t.m[3][1] = -2.0f;
    t.m[0][1] = 0.5f;
    D3DXMatrixMultiply(&m, &t, &p);
    float det = 0.0f;
    ASSERT_NE(D3DXMatrixInverse(&inv, &det, &m), nullptr);
    EXPECT_NE(det, 0.0f);
    D3DXMatrixMultiply(&prod, &m, &inv);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_NEAR(prod.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f) << i << "," << j;
    // Three of its rows are zero, so the determinant is 0 and no inverse exists.
    GfxMatrix singular{};
    singular.m[0][0] = 1.0f;
    // Starts as a copy of t, whose offset of 3 must still be there afterwards: a refused inversion
    // returns null and leaves its output alone.
    GfxMatrix untouched = t;
    EXPECT_EQ(D3DXMatrixInverse(&untouched, &det, &singular), nullptr);
    EXPECT_EQ(untouched.m[3][0], 3.0f);
}

}  // namespace
