/*
 * Checks mesh light records in the file and the choice, drawing and release of detail levels. The
 * light cases write a record to bytes and read it back, then look at flags, sizes and the level
 * arrays, which are owned through a raw pointer. The detail cases use a stub mesh that notes which
 * level was built. They steer the code through global settings for scale, baked models and light
 * scheme.
 */
#include "track/meshentity.h"

#include <gtest/gtest.h>

#include "track/worldobj_helper.h"

namespace {

bool ReadLight(MeshLightRecord& r, const std::vector<uint8_t>& bytes, size_t length = SIZE_MAX)
{
    DataFile f;
    OpenWorldBytes(f, bytes, std::min(length, bytes.size()));
    // Leftover bytes count as a failure too, so a true result means that the record was read to
    // its exact end.
    return ReadMeshLight(r, f) && DataFileRemaining(f) == 0;
}

// The array comes from new[] and belongs to the caller, who must delete[] it or hand it to a
// record that ReleaseMeshes will clear. Level 1 has second and third arrays so that their loss in
// a round trip can be seen.
MeshLightLevel* Levels()
{
    auto* l = new MeshLightLevel[LIGHT_LEVELS];
    l[0].First = {1, 2};
    l[0].Second = {3};
    l[0].ThirdValue = 9;
    l[0].Third = {4, 5, 6};
    l[1].First = {7};
    l[1].Second = {8, 8};
    l[1].ThirdValue = 10;
    l[1].Third = {11};
    return l;
}

TEST(MeshLight, LevelZeroKeepsAllArraysOthersOnlyTheFirst)
{
    MeshLightRecord w;
    w.LightFlags = LIGHT_FILE_HAD_LEVELS;
    w.LightValue = 0.75f;
    w.LightLevels = Levels();
    const auto bytes = WorldBytes([&](DataFile& f) { WriteMeshLight(f, w); });
    delete[] w.LightLevels;
    MeshLightRecord r;
    ASSERT_TRUE(ReadLight(r, bytes));
    // Reading adds the HELD flag to the one from the file, because the record now owns a level
    // array.
    EXPECT_EQ(r.LightFlags, LIGHT_FILE_HAD_LEVELS | LIGHT_LEVELS_HELD);
    EXPECT_EQ(r.LightValue, 0.75f);
    ASSERT_NE(r.LightLevels, nullptr);
    EXPECT_EQ(r.LightLevels[0].First, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(r.LightLevels[0].Second, (std::vector<int32_t>{3}));
    EXPECT_EQ(r.LightLevels[0].ThirdValue, 9);
    EXPECT_EQ(r.LightLevels[0].Third, (std::vector<int32_t>{4, 5, 6}));
    EXPECT_EQ(r.LightLevels[1].First, (std::vector<int32_t>{7}));
    EXPECT_TRUE(r.LightLevels[1].Second.empty());
    EXPECT_TRUE(r.LightLevels[1].Third.empty());
    delete[] r.LightLevels;
}

TEST(MeshLight, EmptyLevelsEndWithFlagsZero)
{
    struct Case {
        const char* what;
        int32_t flags;
        bool thirdOnly;
        int32_t wantFlags;
        size_t wantBytes;
    };
    // wantBytes leaves out the 8 leading bytes added in the size check: four empty levels make 8 +
    // 8 + 48 = 64 bytes in total. In the last two cases the reader must also clear the flag that
    // the file carried.
    const Case cases[] = {
        {"no level data", 0, false, 0, 8},
        {"four empty levels", LIGHT_FILE_HAD_LEVELS, false, 0, 8 + 4 * 12},
        // Third arrays do not count as level data.
        {"only a third array", LIGHT_FILE_HAD_LEVELS, true, 0, 8 + 4 * 12 + 8},
    };
    for (const Case& c : cases) {
        MeshLightRecord w;
        w.LightFlags = c.flags;
        w.LightValue = 2.0f;
        if (c.thirdOnly) {
            w.LightLevels = new MeshLightLevel[LIGHT_LEVELS];
            w.LightLevels[0].Third = {5};
        }
        const auto bytes = WorldBytes([&](DataFile& f) { WriteMeshLight(f, w); });
        delete[] w.LightLevels;
        EXPECT_EQ(bytes.size(), 8 + c.wantBytes) << c.what;
        MeshLightRecord r;
        ASSERT_TRUE(ReadLight(r, bytes)) << c.what;
        EXPECT_EQ(r.LightFlags, c.wantFlags) << c.what;
        EXPECT_EQ(r.LightLevels, nullptr) << c.what;
        EXPECT_EQ(r.LightValue, 2.0f) << c.what;
    }
}

TEST(MeshLight, TruncatedOrHugeCountsFail)
{
    MeshLightRecord w;
    w.LightFlags = LIGHT_FILE_HAD_LEVELS;
    w.LightLevels = Levels();
    auto bytes = WorldBytes([&](DataFile& f) { WriteMeshLight(f, w); });
    delete[] w.LightLevels;
    for (size_t n = 8; n < bytes.size(); ++n) {
        MeshLightRecord r;
        EXPECT_FALSE(ReadLight(r, bytes, n)) << n;
        // A failed read must leave no array behind, as nothing here would free it.
        EXPECT_EQ(r.LightLevels, nullptr);
    }
    // Setting the top byte turns the count of 2 into 0x7F000002, over two billion entries, which
    // has to be refused against the few bytes present.
    bytes[12 + 3] = 0x7F;  // the first count of level 0
    MeshLightRecord r;
    EXPECT_FALSE(ReadLight(r, bytes));
}

class TestMesh : public MeshEntity {
public:
    // -1 means that no level has been built yet.
    int created = -1;
    void Read(DataFile&, int) override {}
    void GetPosition(FxVector&, uint32_t&) override {}
    void SetPosition(const FxVector&, uint32_t) override {}
    int TypeId() override { return 99; }
    void ComputeBounds() override {}
    void CreateLodInstance(int level, int) override { created = level; }
};

TEST(MeshLod, LevelChosenByScaledDistance)
{
    TestMesh e;
    e.LodCount = 3;
    e.DistanceLevels = 1;
    e.Lods[0].FarDistance = 100 << 16;
    e.Lods[1].FarDistance = 200 << 16;
    e.Lods[2].FarDistance = 400 << 16;
    // Distances are multiplied by this factor, 0.5333, before the comparison: 187.5 m becomes 100
    // m and still counts as level 0, while 751 m becomes 400.5 m. That is past the last level, so
    // the result is 3, equal to LodCount.
    DrawDistanceScale = 1024.0f / 1920.0f;
    struct Case {
        double metres;
        int level;
    };
    // With the unscaled factor a level of 100 m lasts to 187.5 m.
    const Case cases[] = {{0, 0}, {187.5, 0}, {187.6, 1}, {374, 1}, {749, 2}, {751, 3}};
    for (const Case& c : cases) {
        const int32_t d = int32_t(c.metres * 65536);
        EXPECT_EQ(ChooseLod(e, ScaledLodDistance(e, d)), c.level) << c.metres;
    }
    e.DistanceLevels = 0;
    EXPECT_EQ(ChooseLod(e, ScaledLodDistance(e, 10000 << 16)), 0);
}

TEST(MeshLod, DrawBuildsTheChosenLevelOrMarksTheBakedSection)
{
    TestMesh e;
    e.LodCount = 2;
    e.DistanceLevels = 1;
    e.Lods[0].FarDistance = 10 << 16;
    e.Lods[1].FarDistance = 20 << 16;
    DrawDistanceScale = 1.0f;
    MeshEntityDrawLod(e, 15 << 16, 0, 0, 0);
    EXPECT_EQ(e.created, 1);

    // A baked level 0 without distance levels draws level 0 at any distance.
    static int markedModel = -1;
    MeshRender.MarkModelSection = [](int32_t model, int32_t, int32_t, int, int) {
        markedModel = model;
    };
    e.DistanceLevels = 0;
    e.Lods[0].WorldModel = 7;
    WorldModelsBuilt = 1;
    MeshEntityDrawLod(e, 1000 << 16, 0, 0, 0);
    EXPECT_EQ(markedModel, 7);
    WorldModelsBuilt = 0;
    MeshRender = MeshRenderTable();
}

TEST(MeshLod, ReleaseFreesLightLevels)
{
    TestMesh e;
    MeshEntityGiveLightRecords(e, 2);
    e.LightRecords[1].LightLevels = Levels();
    e.LightRecords[1].LightFlags = LIGHT_FILE_HAD_LEVELS | LIGHT_LEVELS_HELD;
    // Record 1 is the one with levels, so the lookup has to go through scheme 1 to find them.
    CurrentLightScheme = 1;
    EXPECT_NE(LightLevelFor(e, 0), nullptr);
    EXPECT_EQ(LightLevelFor(e, 4), nullptr);
    // This frees the array from Levels, so the case has no delete[] of its own. The record itself
    // stays and can still be read afterwards.
    ReleaseMeshes(e, 0);
    EXPECT_EQ(LightLevelFor(e, 0), nullptr);
    EXPECT_EQ(e.LightRecords[1].LightFlags, 0);
    CurrentLightScheme = 0;
}

}  // namespace
