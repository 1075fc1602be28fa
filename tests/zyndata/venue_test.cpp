// The venues of the default data folder: descriptions, geometry checks and map path files.
#include "zyndata/venue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "common/testfiles.h"
#include "core/fixed.h"
#include "core/tracktable.h"
#include "screens/trackmap.h"
#include "track/entity.h"
#include "track/modelobject.h"
#include "zyndata/venue_files.h"
#include "zyndata/venue_geometry.h"

namespace {

const char* const SmallVenue = R"(
venue TB Little Loop
light 3 0 120 45  100 100 100  255 255 255  3000 200
point a 0 0
point b 300 0
point c 300 200
point d 0 200
config Ring
reversible
route a b c d
width 10
runoff 6 6 grass
finish 100
pit left 0 0 0 0
)";

std::string Without(std::string text, const std::string& line)
{
    size_t at = text.find(line);
    if (at != std::string::npos)
        text.erase(at, line.size());
    return text;
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

std::string Small()
{
    return Without(SmallVenue, "pit left 0 0 0 0\n");
}

}  // namespace

TEST(VenueText, ParsesAndRefusesBadLines)
{
    VenueDesc v;
    std::string error;
    ASSERT_TRUE(ParseVenueText(Small(), v, &error)) << error;
    EXPECT_EQ(v.Code, "TB");
    EXPECT_EQ(v.Name, "Little Loop");
    ASSERT_EQ(v.Configs.size(), 1u);
    EXPECT_TRUE(v.Configs[0].Reversible);
    EXPECT_EQ(v.Configs[0].Route, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FLOAT_EQ(v.Configs[0].RunoffLeft, 6.0f);

    struct Case {
        std::string text;
        const char* says;
    } cases[] = {
        {Replace(Small(), "route a b c d", "route a b c x"), "unknown point x"},
        {Replace(Small(), "route a b c d", "route a b c"), "at least 4 points"},
        {Replace(Small(), "width 10", "width 2"), "width"},
        {Replace(Small(), "runoff 6 6 grass", "runoff 6 6 lava"), "runoff"},
        {Replace(Small(), "point b 300 0", "point a 300 0"), "given twice"},
        {Replace(Small(), "finish 100", "finish 100\nbogus 1"), "unknown key"},
        {Replace(Small(), "finish 100", "finish 100\npit left 0 100 10 80"), "pit"},
        {Replace(Small(), "finish 100", "finish 100\ncheckpoints 4"), "checkpoints"},
        {Without(Small(), "venue TB Little Loop"), "no venue line"},
        {Replace(Small(), "venue TB Little Loop", "light 3 0 1 1 1 1 1 1 1 1 100 1\nwidth 9"),
         "before the first config"},
        {Without(Small(), "light 3 0 120 45  100 100 100  255 255 255  3000 200"),
         "no light scheme"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ParseVenueText(c.text, v, &error)) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
    }
}

TEST(VenueGeometry, ProbeFindsHoleAndLimitCheckFindsWideNode)
{
    VenueDesc v;
    std::string error;
    ASSERT_TRUE(ParseVenueText(Small(), v, &error)) << error;
    VenueWorld w;
    ASSERT_TRUE(BuildVenueWorld(v, w, &error)) << error;
    ASSERT_TRUE(ProbeVenueConfig(w, 0, &error)) << error;
    ASSERT_TRUE(CheckVenuePathLimits(w, 0, 2.0f, &error)) << error;

    // A surface left out of the configuration is a hole.
    std::vector<int> all = w.Configs[0].Surfaces;
    w.Configs[0].Surfaces.erase(w.Configs[0].Surfaces.begin() + 7);
    EXPECT_FALSE(ProbeVenueConfig(w, 0, &error));
    EXPECT_NE(error.find("hole"), std::string::npos) << error;
    w.Configs[0].Surfaces = all;

    // A node whose limits reach past the kerb lets a car onto the grass.
    PathNode& n = w.Configs[0].Route->Nodes[3];
    n.SmoothRight += 3.0f;
    EXPECT_FALSE(CheckVenuePathLimits(w, 0, 2.0f, &error));
    EXPECT_NE(error.find("node 3"), std::string::npos) << error;
    n.SmoothRight -= 3.0f;
    // A car wider than the road and kerbs allow is let off as well.
    EXPECT_FALSE(CheckVenuePathLimits(w, 0, 7.0f, &error));

    // A start position moved onto the run-off is refused.
    ASSERT_TRUE(CheckVenueStartObjects(w, 0, &error)) << error;
    for (WorldEntity* e : w.Entities)
        if (e->TypeId() == ENT_MODEL) {
            e->X += 9 << 16;
            e->Y += 9 << 16;
            break;
        }
    EXPECT_FALSE(CheckVenueStartObjects(w, 0, &error));
    EXPECT_NE(error.find("start position 1 is off the road"), std::string::npos) << error;
}

TEST(VenueGeometry, RefusesRouteTooTightForItsWidth)
{
    {
        VenueDesc v;
        std::string error;
        ASSERT_TRUE(
            ParseVenueText(Replace(Small(), "route a b c d", "route a b b c d"), v, &error));
        VenueWorld w;
        EXPECT_FALSE(BuildVenueWorld(v, w, &error));
        EXPECT_NE(error.find("less than 5 m apart"), std::string::npos) << error;
    }
    {
        // A figure of eight: the two diagonals cross.
        VenueDesc v;
        std::string error;
        ASSERT_TRUE(ParseVenueText(Replace(Small(), "route a b c d", "route a c b d"), v, &error));
        VenueWorld w;
        EXPECT_FALSE(BuildVenueWorld(v, w, &error));
        EXPECT_NE(error.find("share ground"), std::string::npos) << error;
    }
    std::string text = Replace(Small(), "point c 300 200", "point c 300 20");
    text = Replace(text, "point d 0 200", "point d 0 20");
    VenueDesc v;
    std::string error;
    ASSERT_TRUE(ParseVenueText(text, v, &error)) << error;
    VenueWorld w;
    EXPECT_FALSE(BuildVenueWorld(v, w, &error));
    EXPECT_NE(error.find("too tight"), std::string::npos) << error;
}

// Every default venue: builds, no hole in any configuration's drivable area and run-off,
// path limits that keep a 2 m wide car on the road, laps of 1 to 6 km measured along the path
// as along the centre line, 32 start positions, map path files that read back.
TEST(DefaultVenues, BuildProbeAndWriteMaps)
{
    std::vector<VenueDesc> venues;
    std::string error;
    ASSERT_TRUE(ReadDefaultVenues(venues, &error)) << error;
    ASSERT_EQ(venues.size(), size_t(TRACK_VENUE_COUNT));
    TempDir dir("venues");
    std::printf("%-4s %-16s %-16s %9s %9s %6s %6s %5s %5s %8s\n", "code", "venue", "configuration",
                "centre m", "path m", "starts", "slots", "pits", "cams", "build ms");
    for (const VenueDesc& v : venues) {
        auto t0 = std::chrono::steady_clock::now();
        VenueWorld w;
        ASSERT_TRUE(BuildVenueWorld(v, w, &error)) << v.Code << ": " << error;
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count();
        EXPECT_LE(w.Entities.size(), size_t(MAX_WORLD_ENTITIES));
        EXPECT_LE(w.CameraPointX.size(), size_t(VENUE_MAX_CAMERA_POINTS));
        EXPECT_LE(w.CameraTriangles.size(), size_t(VENUE_MAX_CAMERA_POINTS));
        ASSERT_TRUE(WriteVenueMapFiles(dir.Path().c_str(), w, &error)) << error;
        int t = TrackIndex(v.Name.c_str());
        ASSERT_GE(t, 0);
        for (size_t c = 0; c < w.Configs.size(); ++c) {
            const VenueConfigBuild& b = w.Configs[c];
            std::string name = v.Code + std::to_string(c + 1);
            EXPECT_TRUE(ProbeVenueConfig(w, int(c), &error)) << error;
            EXPECT_TRUE(CheckVenuePathLimits(w, int(c), 2.0f, &error)) << error;
            EXPECT_TRUE(CheckVenueStartObjects(w, int(c), &error)) << error;
            EXPECT_FALSE(b.ProbeX.empty()) << name;
            EXPECT_EQ(b.StartPositions, VENUE_START_POSITIONS) << name;
            float lap = b.Route ? VenuePathLapLength(*b.Route) : 0.0f;
            std::printf("%-4s %-16s %-16s %9.0f %9.0f %6d %6d %5d %5d %8.0f\n", name.c_str(),
                        v.Name.c_str(), v.Configs[c].Name.c_str(), b.CentreLength, lap,
                        b.StartPositions, b.Slots, b.PitZones, b.Cameras, c ? 0.0 : ms);
            std::string map = dir.Path() + "/smx/" + name + ".pth";
            if (!b.Route) {
                EXPECT_FALSE(TrackTable[t].hasMap[c]) << name;
                EXPECT_FALSE(PathExists(map)) << name;
                continue;
            }
            EXPECT_TRUE(TrackTable[t].hasMap[c]) << name;
            EXPECT_GE(b.CentreLength, 1000.0f) << name;
            EXPECT_LE(b.CentreLength, 6000.0f) << name;
            EXPECT_NEAR(lap, b.CentreLength, b.CentreLength * 0.005f) << name;
            EXPECT_EQ(b.Route->NodeCount, int(b.MapNodes.size()));
            // Start position 1 faces along the path at the node nearest to it, and stands
            // behind the finish.
            for (WorldEntity* e : w.Entities) {
                if (e->TypeId() != ENT_MODEL)
                    continue;
                auto* m = static_cast<ModelObject*>(e);
                if (m->PositionNumber != 1 || (m->ModelFlags & MODEL_FLAG_SLOT) ||
                    !(e->ConfigMask & (1 << (c + 1))))
                    continue;
                int nearest = 0;
                float best = 1e30f;
                for (int i = 0; i < b.Route->NodeCount; ++i) {
                    float d = FxDistance2D(b.Route->Nodes[i].Pos, FxVector{e->X, e->Y, 0});
                    if (d < best) {
                        best = d;
                        nearest = i;
                    }
                }
                const PathNode& n = b.Route->Nodes[nearest];
                EXPECT_GT(-std::sin(m->Heading) * n.DirX + std::cos(m->Heading) * n.DirY, 0.9f)
                    << name;
                int behind = (b.FinishNode - nearest + b.Route->NodeCount) % b.Route->NodeCount;
                EXPECT_GT(behind, 0) << name;
                EXPECT_LT(behind, b.Route->NodeCount / 2) << name;
            }
            EXPECT_GT(b.Cameras, 1) << name;
            EXPECT_EQ(b.Route->LightMapCount, int(v.Lights.size())) << name;
            TrackMapPath path;
            ASSERT_TRUE(ReadTrackMapPath(map.c_str(), path)) << map;
            EXPECT_EQ(path.StartNode, b.FinishNode) << name;
            EXPECT_NEAR(path.LapLength, lap, 0.5f) << name;
            // Every node lies in a camera triangle whose camera stands near it,
            // and the rallycross configurations run more than 30 % of their nodes on dirt
            // (the world then counts as rallycross: on-road share below 0.7).
            int onDirt = 0;
            for (int i = 0; i < b.Route->NodeCount; ++i) {
                const PathNode& n = b.Route->Nodes[i];
                float x = n.Pos.x / 65536.0f, y = n.Pos.y / 65536.0f;
                int cam = VenueCameraAt(w, x, y);
                ASSERT_GE(cam, 0) << name << " node " << i;
                EXPECT_EQ(w.Entities[size_t(cam)]->TypeId(), ENT_CAMERA);
                WorldEntity* camera = w.Entities[size_t(cam)];
                EXPECT_EQ(camera->ConfigMask, -1);
                EXPECT_LT(FxDistance2D(n.Pos, FxVector{camera->X, camera->Y, 0}), 400.0f)
                    << name << " node " << i;
                const WorldMaterial* m = VenueGroundAt(w, int(c), x, y, n.Pos.z / 65536.0f);
                ASSERT_NE(m, nullptr) << name << " node " << i;
                onDirt += m == &w.Materials.Materials[VM_DIRT];
            }
            float dirt = float(onDirt) / float(b.Route->NodeCount);
            if (v.Configs[c].Stretches.empty())
                EXPECT_EQ(dirt, 0.0f) << name;
            else
                EXPECT_GT(dirt, 0.3f) << name;
            if (v.Configs[c].PitSide != 0) {
                EXPECT_EQ(b.Slots, VENUE_START_POSITIONS) << name;
                EXPECT_GT(b.PitZones, 0) << name;
                EXPECT_GT(b.Route->SecondNodeCount, 1) << name;
            }
        }
    }
}

// Every cut-off of a real description either parses or is refused with a line number; one
// that parses either builds or is refused with a message.
TEST(VenueText, EveryPrefixOfADescriptionIsParsedOrRefused)
{
    std::string text = ReadWholeFile(std::string(VenueSourceFolder()) + "/TE.txt");
    ASSERT_FALSE(text.empty());
    int parsed = 0;
    for (size_t n = 0; n <= text.size(); n += 7) {
        VenueDesc v;
        std::string error;
        if (ParseVenueText(text.substr(0, n), v, &error)) {
            ++parsed;
            VenueWorld w;
            if (!BuildVenueWorld(v, w, &error)) {
                EXPECT_FALSE(error.empty());
            }
        } else {
            EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
        }
    }
    EXPECT_GT(parsed, 0);
}

// Nothing in this program builds the angle tables or the reference axes: they are ready
// before main in every program, not only after the game's start-up. The data tool and the
// headless race once ran with zero sines, and their venues had holes along the section joins.
TEST(AngleTables, ReadyBeforeMainWithoutAStartUp)
{
    EXPECT_EQ(SinTable[16384], 65536);
    EXPECT_EQ(CosTable[0], 65536);
    EXPECT_EQ(CosTable[32768], -65536);
    EXPECT_EQ(DegreeCosSin[0][0], 65536);
    EXPECT_EQ(IdentityFxMatrix.m[0][0], 65536);
    EXPECT_EQ(IdentityFxMatrix.m[1][1], 65536);
    EXPECT_EQ(IdentityFxMatrix.m[2][2], 65536);
}
