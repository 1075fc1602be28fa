/*
 * Tests reading world entities from bytes: the common header in two file versions, and the camera
 * record built on top of it. Records are assembled in memory, opened as a DataFile and passed to
 * ReadEntityHeader or ReadWorldEntity. The checks cover the decoded values, how many bytes were
 * consumed, and that a bad record gives no entity but does set an error text.
 */
#include "track/entity.h"

#include <gtest/gtest.h>

#include "track/entityptr.h"

#include <memory>

#include "track/trackbytes.h"

namespace {

TEST(EntityHeader, MasksAndPostSizeTable)
{
    struct Case {
        const char* name;
        int version;
        Bytes body;
        uint32_t mask;
        int postSize;
        int bytesUsed;
    };
    // Bits 0 and 16 are set in every expected mask. Version 251 stores a whole mask when flag 0x80
    // is set, so 4 becomes 0x00010005, and otherwise all bits are on. Version 250 stores a 16-bit
    // word that flag bit 0 puts in the low half and bit 1 in the high half: word 6 with flags 3
    // gives 7 in both halves, with flags 1 only in the low one.
    Case cases[] = {
        {"v251 no mask flag", 251, Bytes().U8(10).U8(0).U8(7).U8(0), 0xFFFFFFFFu, 7, 4},
        {"v251 mask 4", 251, Bytes().U8(10).U8(0x80).U8(0).U8(0).I32(4), 0x00010005u, 0, 8},
        {"v250 flags 3 word 6", 250, Bytes().U8(10).U8(3).U16(6), 0x00070007u, 0, 4},
        {"v250 flags 1 word 6", 250, Bytes().U8(10).U8(1).U16(6), 0x00010007u, 0, 4},
        {"v250 word 0x8000 reversed", 250, Bytes().U8(10).U8(2).U16(0x8000), 0x80010001u, 0, 4},
        {"v250 size bytes", 250, Bytes().U8(10).U8(0x80).U16(0).U8(9).U8(1).U8(2).U8(3),
         0x00010001u, 9, 8},
    };
    for (auto& c : cases) {
        Bytes b;
        b.Header("KDWORL", c.version);
        b.v.insert(b.v.end(), c.body.v.begin(), c.body.v.end());
        DataFile f;
        OpenBytes(f, b);
        EntityHeader h;
        ASSERT_TRUE(ReadEntityHeader(f, c.version, h)) << c.name;
        EXPECT_EQ(static_cast<uint32_t>(h.ConfigMask), c.mask) << c.name;
        EXPECT_EQ(h.PostSize, c.postSize) << c.name;
        // The 8 bytes of the file header are taken off, leaving what the entity header itself
        // consumed. A wrong count would shift whatever is read next.
        EXPECT_EQ(b.v.size() - 8 - DataFileRemaining(f), static_cast<size_t>(c.bytesUsed))
            << c.name;
    }
}

// Header flag 0x80 adds a configuration mask of 4. farSet merely appends the far distance, near
// zoom and near distance, so the caller must pass flags that match.
Bytes CameraRecord(int version, int headerFlags, int32_t flags, float zoom, bool farSet = false)
{
    Bytes b;
    b.Header("KDWORL", version).U8(ENT_CAMERA).U8(headerFlags).U8(0).U8(0);
    if (headerFlags & 0x80)
        b.I32(4);
    b.I32(5 << 16).I32(-3 << 16);
    b.I32(flags).F32(2.5f).F32(1.0f).F32(0.25f).F32(zoom);
    if (farSet)
        b.F32(50.0f).F32(0.0f).F32(5.0f);
    return b;
}

TEST(EntityFactory, CameraZoomLimitsAndDefaults)
{
    // Zoom is held between 0.05 and 4, which also covers zero and negative input.
    const struct {
        float zoom;
        float stored;
    } cases[] = {{0.0f, 0.05f}, {10.0f, 4.0f}, {1.5f, 1.5f}, {-1.0f, 0.05f}};
    for (const auto& c : cases) {
        Bytes b = CameraRecord(251, 0, 0, c.zoom);
        DataFile f;
        OpenBytes(f, b);
        const char* error = nullptr;
        EntityPtr e(ReadWorldEntity(f, 251, &error));
        ASSERT_TRUE(e) << error;
        auto* cam = static_cast<CameraEntity*>(e.get());
        EXPECT_EQ(cam->TypeId(), ENT_CAMERA);
        EXPECT_FLOAT_EQ(cam->Zoom, c.stored) << "zoom " << c.zoom;
        EXPECT_FLOAT_EQ(cam->FarDistance, 100.0f);
        EXPECT_FLOAT_EQ(cam->NearZoom, 1.0f);
        EXPECT_FLOAT_EQ(cam->NearDistance, 10.0f);
        EXPECT_EQ(cam->X, 5 << 16);
        EXPECT_EQ(cam->Y, -3 << 16);
        EXPECT_EQ(DataFileRemaining(f), 0u);
    }
}

TEST(EntityFactory, CameraFarSetAndFlags)
{
    Bytes b = CameraRecord(251, 0x84 | 0x03, 7, 2.0f, true);
    DataFile f;
    OpenBytes(f, b);
    EntityPtr e(ReadWorldEntity(f, 251));
    ASSERT_TRUE(e);
    auto* cam = static_cast<CameraEntity*>(e.get());
    EXPECT_EQ(cam->Flags, 4);
    EXPECT_EQ(static_cast<uint32_t>(cam->ConfigMask), 0x00010005u);
    EXPECT_FLOAT_EQ(cam->FarDistance, 50.0f);
    EXPECT_FLOAT_EQ(cam->NearZoom, 0.05f);
    EXPECT_FLOAT_EQ(cam->NearDistance, 5.0f);
    // All three bits read 1 although Flags has kept just 4 of the 7 in the record, so they do not
    // come from Flags.
    EXPECT_EQ(ObjFlagBit0(*cam), 1);
    EXPECT_EQ(ObjFlagBit1(*cam), 1);
    EXPECT_EQ(ObjFlagBit2(*cam), 1);

    FxVector pos;
    uint32_t heading = 0;
    cam->GetPosition(pos, heading);
    float h;
    // The heading travels as the bit pattern of a float, hence a byte copy instead of a numeric
    // conversion.
    std::memcpy(&h, &heading, 4);
    EXPECT_FLOAT_EQ(h, 1.0f);
    cam->ComputeBounds();
    EXPECT_EQ(cam->MinX, cam->X);
    EXPECT_EQ(cam->MaxY, cam->Y);
    EXPECT_EQ(cam->Radius, 0);
}

TEST(EntityFactory, RefusesBadRecords)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Types 12, 3 and 16 are refused as such. The cut records end at different stages: inside the
    // mask that flag 0x80 announces, between the two coordinates, and in the camera's own fields.
    Case cases[] = {
        {"type 12", Bytes().Header("KDWORL", 251).U8(12).U8(0).U8(0).U8(0).I32(0).I32(0)},
        {"type 3", Bytes().Header("KDWORL", 251).U8(3).U8(0).U8(0).U8(0).I32(0).I32(0)},
        {"type 16", Bytes().Header("KDWORL", 251).U8(16).U8(0).U8(0).U8(0).I32(0).I32(0)},
        {"header cut", Bytes().Header("KDWORL", 251).U8(10).U8(0x80).U8(0).U8(0).U16(4)},
        {"position cut", Bytes().Header("KDWORL", 251).U8(10).U8(0).U8(0).U8(0).I32(0)},
        {"camera body cut",
         Bytes().Header("KDWORL", 251).U8(10).U8(0).U8(0).U8(0).I32(0).I32(0).I32(4).F32(1)},
    };
    for (auto& c : cases) {
        DataFile f;
        OpenBytes(f, c.bytes);
        const char* error = nullptr;
        EntityPtr e(ReadWorldEntity(f, 251, &error));
        EXPECT_FALSE(e) << c.name;
        EXPECT_NE(error, nullptr) << c.name;
    }
}

}  // namespace
