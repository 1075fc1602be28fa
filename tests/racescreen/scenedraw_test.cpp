// The race scene's drawing without graphics: its choice of shadow casters (the nearest cars
// first, at most 32 shadows in all, every sun shadow before every ground shadow, the detailed
// fit only for the sun shadows of the four nearest cars) and the scenery's wind of each frame.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/gametime.h"
#include "core/session.h"
#include "race/racerecord.h"
#include "racescreen/racescreen.h"
#include "racescreen/replaycontrol.h"
#include "racescreen/scenedraw.h"
#include "render/shadows.h"
#include "track/trees.h"
#include "track/world.h"
#include "track/worldload.h"

namespace {

// Car pointers stand for slots: car i is &cars[i] (never dereferenced).
char cars[64];

Car* CarAt(int i)
{
    return reinterpret_cast<Car*>(&cars[i]);
}

int IndexOf(const Car* car)
{
    return int(reinterpret_cast<const char*>(car) - cars);
}

struct Case {
    const char* name;
    int cars;            // cars 0..cars-1, car i at distance (cars - i) m: the last is nearest
    int both;            // the first `both` cars (farthest) ask for both shadows, the rest sun
    int detailed;        // the view draws detailed shadows
    int wantEntries;     // casters filled
    int wantCarShadows;  // sun shadows among them
    int wantListedCars;  // distinct cars with a caster
};

TEST(SceneShadowCasters, NearestCarsFirstAndAtMost32Shadows)
{
    const Case cases[] = {
        // 40 cars with one shadow each: the 32 nearest.
        {"forty sun shadows", 40, 0, 0, 32, 32, 32},
        // 32 cars with both shadows: 16 cars drawn with two shadows.
        {"thirty-two with both", 32, 32, 0, 32, 16, 16},
        // 40 with both: still the 16 nearest.
        {"forty with both", 40, 40, 1, 32, 16, 16},
        // The 8 farthest of 30 ask for both: the 22 nearest give one shadow each, the next
        // five two each, the fifth one's ground shadow being the 32nd.
        {"mixed", 30, 8, 0, 32, 27, 27},
        {"three cars with both", 3, 3, 1, 6, 3, 3},
        {"none", 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ShadowCandidate> in(size_t(c.cars));
        for (int i = 0; i < c.cars; i++) {
            in[size_t(i)].car = CarAt(i);
            in[size_t(i)].distanceSq = float((c.cars - i) * (c.cars - i));
            in[size_t(i)].sun = 1;
            in[size_t(i)].ground = i < c.both ? 1 : 0;
        }
        ShadowEntry out[SHADOW_CASTERS + 1];
        int carShadows = -1;
        const int n = ChooseShadowCasters(in.data(), c.cars, c.detailed, out, carShadows);
        EXPECT_EQ(n, c.wantEntries);
        EXPECT_EQ(carShadows, c.wantCarShadows);
        std::vector<int> listed;
        for (int i = 0; i < n; i++) {
            // Sun shadows first, nearest car first; then ground shadows.
            EXPECT_EQ(out[i].ground, i < carShadows ? 0 : 1) << "entry " << i;
            if (i < carShadows) {
                listed.push_back(IndexOf(out[i].car));
                if (i > 0) {
                    EXPECT_LT(IndexOf(out[i].car), IndexOf(out[i - 1].car)) << "entry " << i;
                }
                EXPECT_EQ(out[i].tag, c.detailed && i < 4 ? 1 : 0) << "entry " << i;
            } else {
                EXPECT_EQ(out[i].tag, 0) << "entry " << i;
            }
        }
        EXPECT_EQ(int(listed.size()), c.wantListedCars);
        if (!listed.empty()) {
            // The nearest cars are listed: the farthest listed is the cut.
            EXPECT_EQ(listed.front(), c.cars - 1);
            EXPECT_EQ(listed.back(), c.cars - c.wantListedCars);
        }
    }
}

TEST(SceneShadowCasters, TheThirtySecondShadowBeingASunShadowDropsThatCarsGroundShadow)
{
    // Car 0 (nearest) asks only for the sun; cars 1..16 for both: car 16's sun shadow is the
    // 32nd entry, so its ground shadow is dropped and nobody farther is listed.
    std::vector<ShadowCandidate> in(20);
    for (int i = 0; i < 20; i++) {
        in[size_t(i)].car = CarAt(i);
        in[size_t(i)].distanceSq = float(i + 1);
        in[size_t(i)].sun = 1;
        in[size_t(i)].ground = i == 0 ? 0 : 1;
    }
    // A car without a request is never listed, however near.
    in[19].distanceSq = 0.0f;
    in[19].sun = in[19].ground = 0;
    ShadowEntry out[SHADOW_CASTERS];
    int carShadows = 0;
    const int n = ChooseShadowCasters(in.data(), 20, 1, out, carShadows);
    ASSERT_EQ(n, 32);
    EXPECT_EQ(carShadows, 17);
    EXPECT_EQ(IndexOf(out[0].car), 0);
    EXPECT_EQ(IndexOf(out[16].car), 16);
    for (int i = 17; i < 32; i++) {
        EXPECT_EQ(out[i].ground, 1);
        EXPECT_EQ(IndexOf(out[i].car), i - 16) << "entry " << i;
    }
}

}  // namespace

namespace {

struct WindCase {
    const char* name;
    int noTrees, noFlags, windLevel, paused, graphics;
    bool wantSway;
    int wantHideTrees, wantHideFlags;
};

// Each drawn race frame moves the trees' sway sphere by the frame's game time with the
// world's wind and hands the race's step byte and the world's base wind to the scenery:
// except while the replay is paused, the trees are switched off or the program runs without
// graphics.
TEST(SceneWind, EachFrameSwaysTheTreesAndHandsTheRaceWindToTheScenery)
{
    const WindCase cases[] = {
        {"a live frame", 1, 1, 1, 0, 1, true, 0, 0},
        {"a paused replay", 1, 1, 1, 1, 1, false, 0, 0},
        {"trees off", 2, 1, 1, 0, 1, false, 1, 0},
        {"flags off", 1, 2, 1, 0, 1, true, 0, 1},
        {"no wind in the session", 1, 1, 0, 0, 1, true, 0, 1},
        {"a headless race", 1, 1, 1, 0, 0, false, 0, 0},
    };
    auto world = std::make_unique<World>();
    WorldInit(*world);
    SetWind(*world, 9.0f, 0.5f);
    world->WindX = 5.0f;
    world->WindY = -7.0f;
    auto race = std::make_unique<RaceRecord>();
    RaceRecordInit(*race, 0);
    race->StepCount = 0x1234;
    RaceScreenRec screen;
    World* const oldWorld = TrackWorld;
    RaceRecord* const oldRace = CurrentRace;
    const SceneDrawSettings oldSettings = SceneSettings;
    const int32_t oldFrameMs = FrameGameMs;
    TrackWorld = world.get();
    CurrentRace = race.get();
    FrameGameMs = 40;
    for (const WindCase& c : cases) {
        SCOPED_TRACE(c.name);
        SceneSettings.NoTrees = c.noTrees;
        SceneSettings.NoFlags = c.noFlags;
        race->WindLevel = uint8_t(c.windLevel);
        ReplayPaused = c.paused;
        GraphicsWanted = c.graphics;
        BuildSwaySphere();
        WindFrame = WindDrawFrame();
        DrawRaceScene(screen, c.paused);
        const SwayPoint& p = SwaySphere[8][3];
        const bool swayed =
            p.CurDir.x != p.RestDir.x || p.CurDir.y != p.RestDir.y || p.CurDir.z != p.RestDir.z;
        EXPECT_EQ(swayed, c.wantSway);
        EXPECT_EQ(WindFrame.StepLow, 0x34);
        EXPECT_FLOAT_EQ(WindFrame.WindBaseDir, 0.5f);
        EXPECT_FLOAT_EQ(WindFrame.WindBaseStrengthRoot, 3.0f);
        EXPECT_EQ(WindFrame.HideTrees, c.wantHideTrees);
        EXPECT_EQ(WindFrame.HideFlags, c.wantHideFlags);
    }
    ReplayPaused = 0;
    GraphicsWanted = 1;
    FrameGameMs = oldFrameMs;
    SceneSettings = oldSettings;
    CurrentRace = oldRace;
    TrackWorld = oldWorld;
    BuildSwaySphere();
    WindFrame = WindDrawFrame();
    WorldFree(*world);
}

}  // namespace
