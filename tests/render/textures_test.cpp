// The texture cache and picture loading on the null device: raw size rules, alpha companions,
// halving, the DDS cache, JPEG and grey pictures, names without regard to case, binding, and
// the records' life over a reset.
#include "render/textures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "../common/testfiles.h"
#include "nulldevice.h"
#include "platform/gfx/device.h"
#include "platform/gfx/format.h"
#include "platform/image/jpeg.h"
#include "render/pictures.h"
#include "render/statecache.h"

namespace {

class Textures : public NullScene {
protected:
    void SetUp() override
    {
        // The device has to exist before any texture is made, so the base set-up runs first.
        NullScene::SetUp();
        mkdir("data", 0755);
        mkdir("data/pic", 0755);
        mkdir("data/dds", 0755);
    }
    // A raw picture of side d filled with one colour.
    static std::vector<uint8_t> Raw(int d, uint8_t r, uint8_t g, uint8_t b)
    {
        // A raw picture has no header, just three bytes for each pixel. The cast comes first so
        // that the whole product is computed as size_t.
        std::vector<uint8_t> v(size_t(d) * d * 3);
        for (size_t i = 0; i < v.size(); i += 3) {
            v[i] = r;
            v[i + 1] = g;
            v[i + 2] = b;
        }
        return v;
    }
    // Reads the first texel of a level as the device stores it. Read as a little-endian number, a
    // texel with alpha is 0xAARRGGBB.
    static uint32_t Texel32(TextureRecord* t, int level = 0)
    {
        GfxLockedRect l{};
        // EXPECT is used because ASSERT returns without a value and so cannot stand in a function
        // that returns one.
        EXPECT_EQ(t->texture->LockRect(uint32_t(level), &l, nullptr, 0), D3D_OK);
        uint32_t v = 0;
        std::memcpy(&v, l.pBits, 4);
        t->texture->UnlockRect(uint32_t(level));
        return v;
    }
    static uint16_t Texel16(TextureRecord* t, int level = 0)
    {
        GfxLockedRect l{};
        // Locks the level asked for, not the top one, and unlocks the same level after copying two
        // bytes, the size of a texel in the 16-bit formats.
        EXPECT_EQ(t->texture->LockRect(uint32_t(level), &l, nullptr, 0), D3D_OK);
        uint16_t v = 0;
        std::memcpy(&v, l.pBits, 2);
        t->texture->UnlockRect(uint32_t(level));
        return v;
    }
    // Built together with the fixture, before SetUp runs, so the relative data folders are made
    // inside it.
    ScopedWorkDir dir;
};

TEST_F(Textures, RawSizeRules)
{
    WriteFileBytes("data/pic/road.raw", Raw(256, 200, 100, 50));
    // One byte more than 256 x 256 x 3, so the size is no longer a whole number of pixels.
    std::vector<uint8_t> odd = Raw(256, 1, 2, 3);
    odd.push_back(0);
    WriteFileBytes("data/pic/odd.raw", odd);
    WriteFileBytes("data/pic/empty.raw", {});
    // These 2048 pixels are a whole number but not a square one. A raw file states no width, so
    // its side has to follow from its size.
    WriteFileBytes("data/pic/rect.raw", std::vector<uint8_t>(64 * 32 * 3));

    TextureRecord* t = GetTexture("road", 1);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->texture, nullptr);
    EXPECT_EQ(t->width, 256);
    EXPECT_EQ(t->height, 256);
    EXPECT_EQ(t->format, uint32_t(D3DFMT_R5G6B5));
    EXPECT_EQ(t->averageColour[0], 200);
    EXPECT_EQ(t->averageColour[1], 100);
    EXPECT_EQ(t->averageColour[2], 50);
    // The sides run 256, 128 and so on down to 1, which is eight halvings and so nine levels.
    EXPECT_EQ(t->levels, 9) << "the full chain down to 1 x 1";
    // The recorded path uses backslashes, although the file was written and found with forward
    // slashes.
    EXPECT_STREQ(t->sourcePath, "data\\pic\\road.raw");
    // The channels keep their upper 5, 6 and 5 bits: 200, 100 and 50 become 25, 25 and 6, which
    // pack to 0xCB26.
    EXPECT_EQ(Texel16(t), uint16_t((200 >> 3) << 11 | (100 >> 2) << 5 | 50 >> 3));

    for (const char* bad : {"odd", "empty", "rect"}) {
        TextureRecord* out = nullptr;
        EXPECT_EQ(LoadNamedTexture(bad, &out, 0), -1) << bad;
        // A failed load still hands back a usable record, the default texture, so the caller has
        // to look at the return value to notice the failure.
        EXPECT_EQ(out, DefaultTexture) << bad;
        EXPECT_EQ(TextureLoadError, PICERR_INVALID) << bad;
        EXPECT_NE(TextureLoadMessage().find(bad), std::string::npos)
            << "the message names the file: " << TextureLoadMessage();
    }
    TextureRecord* out = nullptr;
    EXPECT_EQ(LoadNamedTexture("missing", &out, 0), -1);
    EXPECT_EQ(out, DefaultTexture);

    // The limit is on the side of the source picture: 256 is over 128 and is refused with its own
    // error code, not scaled down.
    PictureLoad.maxPictureSize = 128;
    EXPECT_EQ(LoadNamedTexture("road2", &out, 0), -1) << "missing file";
    WriteFileBytes("data/pic/big.raw", Raw(256, 0, 0, 0));
    EXPECT_EQ(LoadNamedTexture("big", &out, 0), -1);
    EXPECT_EQ(TextureLoadError, PICERR_TOO_BIG);
}

TEST_F(Textures, AlphaCompanions)
{
    // A companion alone: white of the companion's size with its alpha.
    std::vector<uint8_t> alpha(64 * 64, 0x90);
    WriteFileBytes("data/pic/signALPHA.raw", alpha);
    TextureRecord* t = GetTexture("signALPHA.raw", 0);
    ASSERT_NE(t->texture, nullptr);
    EXPECT_EQ(t->width, 64);
    EXPECT_EQ(t->format, uint32_t(D3DFMT_A4R4G4B4));
    // Alpha 0x90 keeps its upper four bits, 9, and the white colour fills the other three digits
    // with F.
    EXPECT_EQ(Texel16(t), 0x9FFF);
    EXPECT_EQ(t->alphaRef, 0);

    // Colour file and on/off companion: alpha test at 128.
    WriteFileBytes("data/pic/fence.raw", Raw(32, 255, 0, 0));
    // The request names the companion; the colours come from the file whose name lacks the suffix,
    // here fence.raw.
    WriteFileBytes("data/pic/fenceATEST.raw", std::vector<uint8_t>(32 * 32, 255));
    t = GetTexture("fenceATEST.raw", 0);
    ASSERT_NE(t->texture, nullptr);
    EXPECT_EQ(t->format, uint32_t(D3DFMT_A1R5G5B5));
    EXPECT_EQ(t->alphaRef, 128);
    // The alpha bit is 0x8000 and full red in five bits is 0x7C00, together 0xFC00.
    EXPECT_EQ(Texel16(t), 0xFC00);

    // Full alpha: one level, 32-bit.
    WriteFileBytes("data/pic/glass.raw", Raw(16, 10, 20, 30));
    WriteFileBytes("data/pic/glassalp24.raw", std::vector<uint8_t>(16 * 16, 77));
    t = GetTexture("glassalp24.raw", 0);
    ASSERT_NE(t->texture, nullptr);
    EXPECT_EQ(t->format, uint32_t(D3DFMT_A8R8G8B8));
    EXPECT_EQ(t->levels, 1);
    // The bytes are alpha 77 = 0x4D, then red 10, green 20 and blue 30 as 0A, 14 and 1E. Nothing
    // is rounded in this format.
    EXPECT_EQ(Texel32(t), 0x4D0A141Eu);

    // A companion that does not match the colour file's size is refused.
    WriteFileBytes("data/pic/bad.raw", Raw(16, 1, 1, 1));
    // The companion has a side of 8 against the colour file's 16, and it is refused rather than
    // stretched.
    WriteFileBytes("data/pic/badALPHA.raw", std::vector<uint8_t>(8 * 8, 1));
    TextureRecord* out = nullptr;
    EXPECT_EQ(LoadNamedTexture("badALPHA.raw", &out, 0), -1);
    EXPECT_EQ(TextureLoadError, PICERR_INVALID);
}

TEST(PictureHalving, TwoByTwoBlocks)
{
    // Alphas 255, 0, 0, 0 over red, blue, blue, blue.
    struct Case {
        int kind;
        uint8_t expect[4];
    } cases[] = {
        {ALPHA_ONOFF, {255, 0, 0, 63}}, {ALPHA_FOUR, {255, 0, 0, 63}},
        {ALPHA_FULL, {255, 0, 0, 63}},  {ALPHA_NONE, {63, 0, 191, 0}},
        {ALPHA_ONLY, {255, 0, 0, 63}},
    };
    // With alpha, each colour counts by its alpha: the three clear blue pixels weigh nothing, so
    // the result stays pure red, and the alpha is 255 / 4 = 63. Without alpha all four count
    // alike: red 255 / 4 = 63 and blue 765 / 4 = 191, both rounded down.
    for (const Case& c : cases) {
        // The halving writes over its input, so each kind needs a fresh picture.
        uint8_t image[16] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0};
        HalveImage(image, 2, c.kind);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(image[i], c.expect[i]) << "kind " << c.kind << " byte " << i;
        EXPECT_EQ(image[4], 0) << "bytes after the output are left alone";
    }
    // The weights add up to 0 here, so a weighted average would divide by zero. The plain one is
    // taken instead: (10 + 30 + 10 + 30) / 4 = 20.
    uint8_t zero[16] = {10, 20, 30, 0, 30, 40, 50, 0, 10, 20, 30, 0, 30, 40, 50, 0};
    HalveImage(zero, 2, ALPHA_FULL);
    EXPECT_EQ(zero[0], 20) << "no alpha at all averages as kind 0";
    EXPECT_EQ(zero[3], 0);
}

TEST_F(Textures, HalfSizeAndLargest)
{
    WriteFileBytes("data/pic/s16.raw", Raw(16, 1, 1, 1));
    WriteFileBytes("data/pic/s32.raw", Raw(32, 1, 1, 1));
    WriteFileBytes("data/pic/s64.raw", Raw(64, 1, 1, 1));
    // A side of 16 is kept and 32 becomes 16, so the setting does not shrink pictures that are
    // already this small.
    PictureLoad.halfTextureSize = 1;
    EXPECT_EQ(GetTexture("s16", 0)->width, 16);
    EXPECT_EQ(GetTexture("s32", 0)->width, 16);
    // Switched off again so that the next size comes from the limit alone: 64 is halved twice, to
    // 32 and then to 16.
    PictureLoad.halfTextureSize = 0;
    PictureLoad.maxTextureSize = 16;
    EXPECT_EQ(GetTexture("s64", 0)->width, 16);
}

// A fresh data folder has no cache folder: the first cached picture makes it, so the cache
// (and the environment lookup that needs the cached file) works from the first start.
TEST_F(Textures, DdsCacheMakesItsFolder)
{
    // Undoes part of the fixture's set-up. The folder is still empty at this point, which rmdir
    // needs.
    rmdir("data/dds");
    WriteFileBytes("data/pic/sand.raw", Raw(16, 200, 180, 120));
    PictureLoad.compressedLoad = 1;
    TextureRecord* t = GetTexture("sand", 2);
    ASSERT_NE(t->texture, nullptr);
    EXPECT_TRUE(::PathExists("data/dds/sand.dds"));
}

TEST_F(Textures, DdsCacheWrittenOnceAndReused)
{
    WriteFileBytes("data/pic/grass.raw", Raw(64, 40, 160, 40));
    PictureLoad.compressedLoad = 1;
    TextureRecord* t = GetTexture("grass", 2);
    ASSERT_NE(t->texture, nullptr);
    EXPECT_EQ(t->format, uint32_t(D3DFMT_DXT1));
    std::vector<uint8_t> cache = ReadFileBytes("data/dds/grass.dds");
    // A DDS file starts with 128 bytes, the four-byte mark and a header of 124, so a longer file
    // also holds picture data.
    ASSERT_GT(cache.size(), 128u);
    EXPECT_EQ(std::memcmp(cache.data(), "DDS ", 4), 0);

    // The raw file is gone: the next load can only come from the cache.
    FreeAllTextures(1);
    std::remove("data/pic/grass.raw");
    t = GetTexture("grass", 2);
    ASSERT_NE(t->texture, nullptr) << TextureLoadMessage();
    EXPECT_EQ(t->width, 64);
    EXPECT_EQ(t->format, uint32_t(D3DFMT_DXT1));
    EXPECT_EQ(ReadFileBytes("data/dds/grass.dds"), cache) << "not written again";

    // Four-bit alpha goes to DXT3 and keeps its alpha test setting from the companion's name.
    WriteFileBytes("data/pic/leaf.raw", Raw(16, 0, 200, 0));
    WriteFileBytes("data/pic/leafALPHA.raw", std::vector<uint8_t>(16 * 16, 200));
    // There is no colour file for this one, so it is a companion alone and its colour is white.
    WriteFileBytes("data/pic/netATEST.raw", std::vector<uint8_t>(16 * 16, 255));
    TextureRecord* leaf = GetTexture("leafALPHA.raw", 2);
    ASSERT_NE(leaf->texture, nullptr);
    EXPECT_EQ(leaf->format, uint32_t(D3DFMT_DXT3));
    TextureRecord* net = GetTexture("netATEST.raw", 2);
    ASSERT_NE(net->texture, nullptr);
    // An on/off alpha fits the single alpha bit of DXT1, so the larger DXT3 is kept for the
    // four-bit alpha above.
    EXPECT_EQ(net->format, uint32_t(D3DFMT_DXT1));
    EXPECT_EQ(net->alphaRef, 128);
    // The cache name is the requested name with .dds added, so an extension in the request stays
    // in it; "grass" had none and gave grass.dds.
    EXPECT_TRUE(::PathExists("data/dds/netATEST.raw.dds"));
    FreeAllTextures(1);
    net = GetTexture("netATEST.raw", 2);
    EXPECT_EQ(net->alphaRef, 128) << "from the cache too";

    // Half size reads the cache at half its side.
    FreeAllTextures(1);
    PictureLoad.halfTextureSize = 1;
    // The cache file holds the picture at 64, and the setting brings the loaded texture to 32.
    t = GetTexture("grass", 2);
    ASSERT_NE(t->texture, nullptr);
    EXPECT_EQ(t->width, 32);

    // A name that would leave the cache folder does not go through it.
    FreeAllTextures(1);
    PictureLoad.halfTextureSize = 0;
    mkdir("data/pic/sub", 0755);
    WriteFileBytes("data/pic/sub/x.raw", Raw(16, 1, 2, 3));
    t = GetTexture("sub/x.raw", 0);
    ASSERT_NE(t->texture, nullptr);
    // Compressed loading is still on, so the plain 16-bit format shows that this picture went past
    // the cache.
    EXPECT_EQ(t->format, uint32_t(D3DFMT_R5G6B5));
    EXPECT_FALSE(::PathExists("data/dds/sub"));
}

TEST_F(Textures, JpegGreyAndBadPictures)
{
    // The picture is 32 x 16. A JPEG states both its sides, so it need not be square as a raw file
    // must.
    std::vector<uint8_t> rgba(32 * 16 * 4, 0);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 200;
        rgba[i + 1] = 200;
        rgba[i + 2] = 200;
    }
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(EncodeJpeg(rgba.data(), 32, 16, 90, &jpeg));
    WriteFileBytes("data/pic/Logo.JPG", jpeg);

    TextureRecord* t = GetTexture("logo.jpg", 0);
    ASSERT_NE(t->texture, nullptr) << "found without regard to case: " << TextureLoadMessage();
    EXPECT_EQ(t->width, 32);
    EXPECT_EQ(t->height, 16);
    EXPECT_EQ(t->format, uint32_t(D3DFMT_R5G6B5));

    // No file has this ending: the name leads to the same JPEG on disk, loaded with one grey
    // channel.
    TextureRecord* g = GetTexture("logo.jbw", 0);
    ASSERT_NE(g->texture, nullptr) << TextureLoadMessage();
    EXPECT_EQ(g->format, uint32_t(D3DFMT_L8));

    // A JPEG header claiming a huge picture is refused before decoding.
    std::vector<uint8_t> huge = jpeg;
    // The bytes FF C0 begin the frame header. Two bytes of length and one of precision follow,
    // then height and width with the high byte first, at offsets 5 and 7. Changing those two turns
    // 16 into 0x7F10 = 32528 and 32 into 0x7F20 = 32544.
    for (size_t i = 0; i + 8 < huge.size(); i++)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 0x7F;  // height high byte
            huge[i + 7] = 0x7F;  // width high byte
            break;
        }
    WriteFileBytes("data/pic/huge.jpg", huge);
    // The first two bytes are the right start of a JPEG, so this file gets past a check of the
    // mark and fails on what comes after it.
    WriteFileBytes("data/pic/junk.jpg", {0xFF, 0xD8, 1, 2, 3});
    for (const char* bad : {"huge.jpg", "junk.jpg"}) {
        TextureRecord* out = nullptr;
        // A JPEG that cannot be used answers -3, where the bad raw files above answer -1.
        EXPECT_EQ(LoadNamedTexture(bad, &out, 0), -3) << bad;
        EXPECT_EQ(out, DefaultTexture);
        EXPECT_NE(TextureLoadMessage().find(bad), std::string::npos) << TextureLoadMessage();
    }
}

TEST_F(Textures, NamesAndClasses)
{
    WriteFileBytes("data/pic/TYRE.raw", Raw(8, 1, 1, 1));
    TextureRecord* a = GetTexture("TYRE", 3);
    // The second request differs in case and asks for a lower class; it finds the first record and
    // leaves its class at 3.
    TextureRecord* b = GetTexture("tyre", 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->lodClass, 3) << "keeps the highest class";
    FreeAllTextures(1);
    // The records were freed, so the class starts afresh at 0, and the following request raises it
    // to 1.
    EXPECT_EQ(GetTexture("tyre", 0)->lodClass, 0);
    EXPECT_EQ(GetTexture("Tyre", 1)->lodClass, 1);

    // Too long for a record: refused, not cut into another name.
    std::string longName(TEXTURE_NAME_MAX + 1, 'a');
    TextureRecord* out = nullptr;
    EXPECT_EQ(NewTexture(longName.c_str(), 4, 4, D3DFMT_R5G6B5, &out, 0, 0, 1, 0), -1);
    // Looks for the name cut to the longest allowed length, which is what a silent cut would have
    // left in the table.
    EXPECT_EQ(FindTexture(longName.substr(0, TEXTURE_NAME_MAX).c_str()), nullptr);
    EXPECT_EQ(GetTexture(longName.c_str(), 0), DefaultTexture);
    EXPECT_EQ(PictureSelect(longName.c_str()), -1);
    EXPECT_EQ(PictureSelect("entry"), 0);
    EXPECT_STREQ(CurrentPictureName(), "entry");

    // Freeing the textures also starts the ids over, which is why the count below begins at 1.
    FreeAllTextures(1);
    // The ids run from 1 to 0xFFFE and then start at 1 again, so 0 and 0xFFFF are not handed out.
    // ASSERT stops at the first wrong id instead of reporting thousands.
    for (int i = 1; i <= 0xFFFE; i++)
        ASSERT_EQ(NextTextureId(), i);
    EXPECT_EQ(NextTextureId(), 1);
}

TEST_F(Textures, BindingAndBias)
{
    TextureRecord *a = nullptr, *b = nullptr, *c = nullptr;
    // Textures a and b share class 2 and c has class 1; the bias checks below rest on this
    // difference.
    ASSERT_EQ(NewTexture("a", 4, 4, D3DFMT_R5G6B5, &a, 0, 2, 1, 0), 0);
    ASSERT_EQ(NewTexture("b", 4, 4, D3DFMT_R5G6B5, &b, 0, 2, 1, 0), 0);
    ASSERT_EQ(NewTexture("c", 4, 4, D3DFMT_R5G6B5, &c, 0, 1, 1, 0), 0);
    // This matches none of the classes used here, so the first binding has to write its bias.
    LodBiasClass = 255;
    Null()->ClearCalls();
    SetStageTexture(1, a);
    SetStageTexture(1, a);
    FlushStateCache();
    EXPECT_EQ(Null()->CountCalls(NULLCALL_SETTEXTURE), 1u) << "the same texture twice";
    EXPECT_EQ(Null()->CountCalls(NULLCALL_SETSTAGESTATE), 1u);
    // The last class applied is remembered once for all stages, not for each stage, so binding
    // another texture of class 2 writes no bias.
    SetStageTexture(0, b);
    FlushStateCache();
    EXPECT_EQ(Null()->CountCalls(NULLCALL_SETSTAGESTATE), 1u)
        << "class 2 was applied last (on stage 1), so stage 0 keeps its bias";
    SetStageTexture(0, c);
    FlushStateCache();
    ASSERT_EQ(Null()->CountCalls(NULLCALL_SETSTAGESTATE), 2u);
    const NullCallRecord& last = Null()->Calls().back();
    EXPECT_EQ(last.b, uint32_t(D3DTSS_MIPMAPLODBIAS));
    // The device takes a stage state as a 32-bit integer, so the float bias is passed as its bit
    // pattern and not converted to a whole number.
    EXPECT_EQ(last.c, FloatBits(TextureLodBias[1]));

    c->alphaRef = 128;
    // A texture with a reference above 0 turns the alpha test on with that value. Texture a has 0,
    // so binding it afterwards must turn the test off again.
    BindMaterialTexture(c, 0);
    FlushStateCache();
    uint32_t v = 0;
    Device->GetRenderState(D3DRS_ALPHATESTENABLE, &v);
    EXPECT_EQ(v, 1u);
    Device->GetRenderState(D3DRS_ALPHAREF, &v);
    EXPECT_EQ(v, 128u);
    BindMaterialTexture(a, 0);
    FlushStateCache();
    Device->GetRenderState(D3DRS_ALPHATESTENABLE, &v);
    EXPECT_EQ(v, 0u);

    // Deleting a bound texture unbinds it; deleting a record without a device texture leaves
    // no entry behind.
    DeleteTexture(a);
    // Texture a was bound to stage 1 at the start and has stayed there; without the unbinding the
    // stage would point at a deleted record.
    EXPECT_EQ(StageTexture(1), nullptr);
    EXPECT_EQ(FindTexture("a"), nullptr);
    TextureRecord* empty = nullptr;
    // A size of 0 x 0 makes a record with no device texture and still counts as success.
    ASSERT_EQ(NewTexture("empty", 0, 0, 0, &empty, 0, 0, 1, 0), 0);
    DeleteTexture(empty);
    EXPECT_EQ(FindTexture("empty"), nullptr);
    EXPECT_GT(TextureMemory(b), 0u);
    // Just b and c remain, so the total must have given back the memory of a.
    EXPECT_EQ(TextureMemoryTotal(), TextureMemory(b) + TextureMemory(c));
}

TEST_F(Textures, ResetRecreatesRenderTargetsInTheSameRecords)
{
    TextureRecord *target = nullptr, *plain = nullptr;
    // The device's own default-pool objects (dynamic buffers, swap chain) stay; the two
    // surfaces of the processor sync go with the textures.
    const int devicePool = Null()->DefaultPoolObjects() - 2;
    // The 1 after the record pointer makes this a render target. It lives in the default pool,
    // which a device must have empty before it can be reset.
    ASSERT_EQ(NewTexture("mirror", 64, 64, D3DFMT_X8R8G8B8, &target, 1, 0, 1, 0), 0);
    ASSERT_EQ(NewTexture("plain", 8, 8, D3DFMT_R5G6B5, &plain, 0, 0, 1, 0), 0);
    Material* m = GetMaterial("mirror", 0, 0, 1, 0, 0, nullptr);
    ASSERT_EQ(m->texture, target);
    // Kept to show that the plain texture goes through the release with the same device object;
    // managed textures need not be freed for a reset.
    GfxTexture* managed = plain->texture;
    ReleaseTexturesForReset();
    EXPECT_EQ(target->texture, nullptr);
    // The flag marks the record as one to be made again, and it is cleared once that is done.
    EXPECT_NE(target->flags & TEXF_RELEASED, 0);
    EXPECT_EQ(plain->texture, managed);
    EXPECT_EQ(Null()->DefaultPoolObjects(), devicePool);
    ASSERT_EQ(RecreateTextures(), 0);
    // The new device texture goes into the old record. A new record would leave the material with
    // a dangling pointer.
    EXPECT_EQ(FindTexture("mirror"), target) << "the record materials point at survives";
    ASSERT_NE(target->texture, nullptr);
    EXPECT_EQ(target->flags & TEXF_RELEASED, 0);
    EXPECT_EQ(target->width, 64);
    EXPECT_EQ(m->texture, target);

    // A device texture that cannot be made: a new record is not kept, an old one stays.
    TextureRecord* failed = nullptr;
    // The format value is one the device cannot make, which forces the creation to fail.
    EXPECT_EQ(NewTexture("bad", 8, 8, 0x12345678u, &failed, 0, 0, 1, 0), -1);
    EXPECT_EQ(FindTexture("bad"), nullptr);
    EXPECT_EQ(NewTexture("plain", 8, 8, 0x12345678u, &failed, 0, 0, 1, 0), -1);
    EXPECT_EQ(FindTexture("plain"), plain);
    // The old device texture is already gone when the new one fails, so the record stays with a
    // null texture that its users must expect.
    EXPECT_EQ(plain->texture, nullptr);

    // Making the same name again keeps the record and replaces only its device texture.
    TextureRecord* again = nullptr;
    ASSERT_EQ(NewTexture("plain", 16, 16, D3DFMT_R5G6B5, &again, 0, 0, 1, 0), 0);
    EXPECT_EQ(again, plain);
    EXPECT_EQ(plain->width, 16);
}

TEST_F(Textures, MemoryPicturesSkinsAndGlyphCells)
{
    // A downloaded skin in memory is made DXT1 and kept as a DDS file at the load's path.
    std::vector<uint8_t> rgba(16 * 16 * 4, 128), jpeg;
    ASSERT_TRUE(EncodeJpeg(rgba.data(), 16, 16, 90, &jpeg));
    mkdir("data/skins_x", 0755);
    // While this pointer is set, the picture comes from the buffer and not from a file. The buffer
    // belongs to the test, so the pointer is cleared again below.
    PictureLoad.memoryFile = jpeg.data();
    PictureLoad.memoryFileSize = jpeg.size();
    TextureSourceMode = TEXSRC_SKINS_STANDARD;
    TextureRecord* skin = GetTexture("XRT_blue", 0);
    ASSERT_NE(skin->texture, nullptr) << TextureLoadMessage();
    EXPECT_EQ(skin->format, uint32_t(D3DFMT_DXT1));
    // This is the first id handed out in the test.
    EXPECT_EQ(skin->id, 1);
    std::vector<uint8_t> saved = ReadFileBytes("data/skins_x/XRT_blue.dds");
    ASSERT_GT(saved.size(), 4u);
    EXPECT_EQ(std::memcmp(saved.data(), "DDS ", 4), 0);
    PictureLoad.memoryFile = nullptr;
    TextureSourceMode = TEXSRC_PICTURES;

    // A generated picture: the caller's image is used as it is and left unchanged.
    std::vector<uint8_t> plate(8 * 8 * 4, 0);
    for (size_t i = 0; i < plate.size(); i += 4)
        plate[i] = 255;
    std::vector<uint8_t> before = plate;
    PictureLoad.memoryPicture = plate.data();
    PictureLoad.memoryPictureSide = 8;
    // Asks for 32 bits for each texel, so the colour can be compared without the rounding of the
    // 16-bit format.
    PictureLoad.trueColour = 1;
    TextureRecord* t = GetTexture("plate.raw", 0);
    ASSERT_NE(t->texture, nullptr);
    EXPECT_EQ(t->format, uint32_t(D3DFMT_X8R8G8B8));
    EXPECT_EQ(Texel32(t), 0x00FF0000u);
    // The chain is 8, 4, 2, 1, so level 3 is a single texel, and averaging one colour leaves it
    // unchanged.
    EXPECT_EQ(Texel32(t, 3), 0x00FF0000u) << "the last level of the chain";
    // Halving works in place, so the smaller levels must be made from a copy and not in the
    // caller's buffer.
    EXPECT_EQ(plate, before);
    PictureLoad.memoryPictureSide = 6;
    TextureRecord* out = nullptr;
    EXPECT_EQ(LoadNamedTexture("plate6.raw", &out, 0), -1) << "not a power of two";
    // Resets all the settings at once, including the pointer to the local picture.
    PictureLoad = PictureLoadSettings{};

    // Glyph cells: cell (1, 0) of an 8 x 8 alpha-only texture with 4 x 4 glyphs.
    TextureRecord* font = nullptr;
    ASSERT_EQ(NewTexture("font", 8, 8, D3DFMT_A4R4G4B4, &font, 0, 0, 2, 0), 0);
    // The glyph's colour bytes stay 0 and just its alpha is set. The expected 0xFFFF below shows
    // that the texture gets white with that alpha, whose upper four bits are F.
    std::vector<uint8_t> glyph(4 * 4 * 4, 0);
    for (size_t i = 3; i < glyph.size(); i += 4)
        glyph[i] = 0xF0;
    WriteTextureLevels(font, glyph.data(), 4, 1, 0, 2);
    GfxLockedRect l{};
    ASSERT_EQ(font->texture->LockRect(0, &l, nullptr, 0), D3D_OK);
    const auto* row = static_cast<const uint16_t*>(l.pBits);
    // Texel 3 is the last of cell 0 and texel 4 the first of cell 1, since a cell is 4 wide. The
    // neighbouring cell must stay untouched.
    EXPECT_EQ(row[3], 0);
    EXPECT_EQ(row[4], 0xFFFF);
    font->texture->UnlockRect(0);
    ASSERT_EQ(font->texture->LockRect(1, &l, nullptr, 0), D3D_OK);
    row = static_cast<const uint16_t*>(l.pBits);
    // At level 1 the glyph is 2 wide, so cell 1 begins at texel 2.
    EXPECT_EQ(row[1], 0);
    EXPECT_EQ(row[2], 0xFFFF) << "the halved glyph in cell (1, 0) of level 1";
    font->texture->UnlockRect(1);
    // Cell 2 would begin at texel 8, just past the texture's width, so the call must return
    // without writing.
    WriteTextureLevels(font, glyph.data(), 4, 2, 0, 1);  // outside the texture: nothing
}

}  // namespace
