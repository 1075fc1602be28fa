// A written venue loaded as the program loads it and drawn on the software GL renderer from
// its first start position: the sky fills the top of the screen, the road surface the bottom,
// and the same view drawn twice gives the same image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/tracktable.h"
#include "render/device.h"
#include "render/lightmaps.h"
#include "render/litmesh.h"
#include "render/sky.h"
#include "render/view.h"
#include "render/worlddraw.h"
#include "render/worldmerge.h"
#include "track/meshentity.h"
#include "track/path.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldload.h"
#include "track/worldmesh.h"
#include "venuescene.h"

namespace {

class WorldPixels : public VenueScene {
protected:
    std::vector<uint32_t> DrawFromStart()
    {
        VenueCamera camera;
        EXPECT_TRUE(StartPositionCamera(0, camera));
        return Draw(camera);
    }
};

TEST_F(WorldPixels, FirstStartPositionShowsSkyAboveRoadAndTheSameImageTwice)
{
    ASSERT_TRUE(Load(0)) << world.LoadError;
    const std::vector<uint32_t> first = DrawFromStart();
    ASSERT_EQ(first.size(), size_t(kWidth) * kHeight);

    // The untextured dome is white under the default sky lighting.
    const uint32_t sky = At(first, kWidth / 2, 10);
    for (int shift : {16, 8, 0})
        EXPECT_GE((sky >> shift) & 0xFF, 0xF0u) << std::hex << sky;
    // The car stands on the road: straight ahead and below the horizon is asphalt.
    const uint32_t road = At(first, kWidth / 2, kHeight - 20);
    EXPECT_NE(road, sky);
    EXPECT_TRUE(RoadLike(road)) << std::hex << road;

    // Road, kerbs and verges: the ground is not one colour.
    std::set<uint32_t> lower;
    for (int y = kHeight / 2 + 8; y < kHeight; y += 8)
        for (int x = 0; x < kWidth; x += 8)
            lower.insert(At(first, x, y));
    EXPECT_GT(lower.size(), 2u) << "the lower half is one colour";

    const std::vector<uint32_t> second = DrawFromStart();
    EXPECT_TRUE(first == second);
}

bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift : {16, 8, 0})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

bool KerbRed(uint32_t p)
{
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r > g + 40 && r > b + 40;
}

bool VergeGreen(uint32_t p)
{
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return g > r + 20 && g > b + 20;
}

// The rebuild puts the surfaces into shared "World%d" models that draw by marking their
// sections with the lit meshes' baked colours: the view looks as it does when every surface
// draws its own lit mesh (grey road, red kerbs, green verge), not one flat colour.
// The world rebuild bakes the merged models' colours at load, before any view has drawn:
// a world merged first in the run was baked with the view's unset (black) light.
TEST_F(WorldPixels, AWorldMergedBeforeAnyViewDrewIsLitByItsScheme)
{
    ViewRecord& view = *CurrentView;
    for (int i = 0; i < 3; i++)
        view.sunDir[i] = 0;
    SetViewColours(0, 0);
    SetViewLightColours(0);
    ASSERT_TRUE(WorldLoadAll(world, TrackTable[0].name, TrackTable[0].code, 1, 1, 1, 0, 0))
        << world.LoadError;
    ASSERT_GT(world.MeshCount, 0);
    const std::vector<uint32_t> px = DrawFromStart();
    const uint32_t road = At(px, kWidth / 2, kHeight - 20);
    EXPECT_TRUE(RoadLike(road)) << std::hex << road;
    EXPECT_GT((road >> 16) & 0xFF, 0x18u) << std::hex << road;
}

TEST_F(WorldPixels, MergedWorldModelsLookLikeTheEntitiesOwnMeshes)
{
    ASSERT_TRUE(Load(0)) << world.LoadError;
    ASSERT_EQ(world.MeshCount, 0);
    Device->ResetStats();
    const std::vector<uint32_t> own = DrawFromStart();
    const uint64_t ownDraws = Device->GetStats().drawCalls;
    WorldFree(world);
    WorldInit(world);

    ASSERT_TRUE(Load(0, 1)) << world.LoadError;
    ASSERT_GT(world.MeshCount, 0);
    int merged = 0;
    for (int i = 0; i < world.EntityCount; i++) {
        WorldEntity* e = world.Entities[i];
        if (e && e->TypeId() == ENT_SURFACE &&
            static_cast<MeshEntity*>(e)->Lods[0].WorldModel != -1)
            ++merged;
    }
    EXPECT_GT(merged, 0);
    Device->ResetStats();
    const std::vector<uint32_t> shared = DrawFromStart();
    const uint64_t sharedDraws = Device->GetStats().drawCalls;
    ASSERT_EQ(shared.size(), own.size());
    // One call a run of marked sections per material instead of one a strip.
    EXPECT_LT(sharedDraws * 2, ownDraws)
        << "draw calls merged " << sharedDraws << ", own " << ownDraws;
    RecordProperty("DrawsOwn", int(ownDraws));
    RecordProperty("DrawsMerged", int(sharedDraws));

    // The whole screen: the verge shows near the horizon.
    int samples = 0, alike = 0, red = 0, green = 0;
    for (int y = 0; y < kHeight; y += 2)
        for (int x = 0; x < kWidth; x += 2) {
            const uint32_t a = At(own, x, y), b = At(shared, x, y);
            ++samples;
            alike += Near(a, b, 12) ? 1 : 0;
            red += KerbRed(b) ? 1 : 0;
            green += VergeGreen(b) ? 1 : 0;
        }
    EXPECT_GE(alike * 100, samples * 95) << alike << " of " << samples << " samples alike";
    EXPECT_TRUE(RoadLike(At(shared, kWidth / 2, kHeight - 20)))
        << std::hex << At(shared, kWidth / 2, kHeight - 20);
    EXPECT_GT(red, 0) << "no kerb red in the merged view";
    EXPECT_GT(green, 0) << "no verge green in the merged view";
    EXPECT_TRUE(shared == DrawFromStart());
}

TEST_F(WorldPixels, SurfacesInViewAreBuiltAsLitMeshesWithinTheBatchLimit)
{
    ASSERT_TRUE(Load(0)) << world.LoadError;
    DrawFromStart();
    int built = 0, triangles = 0;
    for (int i = 0; i < world.EntityCount; i++) {
        WorldEntity* e = world.Entities[i];
        if (!e || e->TypeId() != ENT_SURFACE)
            continue;
        auto* m = static_cast<MeshEntity*>(e);
        if (m->LodInstance && m->LodInstance->TypeId() == MESH_INSTANCE_LIT) {
            ++built;
            const auto* lit = static_cast<const LitMesh*>(m->LodInstance);
            triangles += int(lit->triangles.size());
            for (const LitGroup& g : lit->groups)
                EXPECT_LE(g.vertexCount, LIT_GROUP_MAX_VERTICES);
        }
    }
    EXPECT_GT(built, 0);
    EXPECT_GT(triangles, 0);
}

// Regression: the merge's material numbers were kept from load to load, so the list grew with
// every track loaded and held materials freed long ago. Every finished model uses its numbers up.
TEST_F(WorldPixels, MergeMaterialListIsEmptyAfterEveryLoad)
{
    for (int load = 0; load < 2; load++) {
        ASSERT_TRUE(Load(0, 1)) << world.LoadError;
        ASSERT_GT(world.MeshCount, 0);
        EXPECT_EQ(MergeMaterialCount(), 0) << "after load " << load;
        WorldFree(world);
        WorldInit(world);
        EXPECT_EQ(MergeMaterialCount(), 0) << "after freeing load " << load;
    }
}

// "Simple Track " reaches the rebuild: 1 merges the ground only, 2 merges nothing, so every
// entity draws its own mesh and the frame takes more draw calls. Entities left unmerged are
// built by the rebuild, before the first frame.
TEST_F(WorldPixels, SimpleTrackSettingChangesTheMergeAndTheDrawCount)
{
    struct Case {
        int simple;
        bool merged;
    };
    const Case cases[] = {{0, true}, {1, true}, {2, false}};
    const int saved = CardSimpleTrack;
    uint64_t draws[3] = {};
    for (const Case& c : cases) {
        CardSimpleTrack = c.simple;
        ASSERT_TRUE(Load(0, 1)) << world.LoadError;
        EXPECT_EQ(world.MeshCount > 0, c.merged) << "Simple Track " << c.simple;
        int ownBuilt = 0, unmerged = 0;
        for (int i = 0; i < world.EntityCount; i++) {
            WorldEntity* e = world.Entities[i];
            if (!e || !e->HasMesh() || !(e->ConfigMask & WorldConfigBit(world)))
                continue;
            auto* m = static_cast<MeshEntity*>(e);
            if (m->LodCount <= 0 || m->Lods[0].WorldModel != -1)
                continue;
            ++unmerged;
            ownBuilt += m->LodInstance ? 1 : 0;
        }
        if (!c.merged) {
            EXPECT_GT(unmerged, 0);
            EXPECT_EQ(ownBuilt, unmerged) << "entities left for their first draw";
        }
        Device->ResetStats();
        DrawFromStart();
        draws[c.simple] = Device->GetStats().drawCalls;
        WorldFree(world);
        WorldInit(world);
    }
    CardSimpleTrack = saved;
    EXPECT_GT(draws[2], draws[0]) << "simple track 2 " << draws[2] << ", 0 " << draws[0];
    RecordProperty("DrawsSimple0", int(draws[0]));
    RecordProperty("DrawsSimple2", int(draws[2]));
}

namespace lightmap {
std::vector<uint32_t> cells;
int w = 0, h = 0;
WorldLightMap* Capture(const uint32_t* colours, int width, int height, int size, int overlap)
{
    w = width;
    h = height;
    cells.assign(colours, colours + size_t(width) * size_t(height));
    return CreateWorldLightMap(colours, width, height, size, overlap);
}
}  // namespace lightmap

// A world without a light image of its own gets the flat map: the scheme's sun channels
// halved (they are colour bytes times the sun level, not 16.16 values).
TEST_F(WorldPixels, FlatLightMapTakesHalfTheSchemeSun)
{
    lightmap::cells.clear();
    WorldMeshRender.CreateLightMap = lightmap::Capture;
    ASSERT_TRUE(WorldLoadAll(world, TrackTable[0].name, TrackTable[0].code, 1, 1, 1, 0, 0))
        << world.LoadError;
    // The generated venues bake a light image: take the scheme's away.
    ASSERT_NE(world.LitPath, nullptr);
    ASSERT_LT(world.LightScheme, world.LitPath->LightMapCount);
    PathLightMap& own = world.LitPath->LightMaps[world.LightScheme];
    delete[] own.Colours;
    delete[] own.Cells;
    own = PathLightMap{};
    BuildWorldLightMaps(world);
    ASSERT_EQ(lightmap::w, 8);
    ASSERT_EQ(lightmap::h, 8);
    WorldLighting lighting;
    ComputeLighting(lighting);
    for (int c = 0; c < 3; c++) {
        const int sun = lighting.Sun[c];
        const uint32_t expected = sun < 510 ? uint32_t(std::max(sun, 0)) >> 1 : 255u;
        EXPECT_EQ((lightmap::cells[0] >> (8 * c)) & 0xFF, expected) << "channel " << c;
    }
    EXPECT_GT(lightmap::cells[0] & 0xFFFFFF, 0u);
}

}  // namespace
