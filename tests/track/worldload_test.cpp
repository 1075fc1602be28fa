// The staged world loader over worlds written by the whole-world writer: header checks,
// configuration and light-scheme selection, damaged files at every stage, the start lights and
// the wind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "common/testfiles.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "core/random.h"
#include "core/session.h"
#include "core/tracktable.h"
#include "track/entity.h"
#include "track/material.h"
#include "track/objectdef.h"
#include "track/section.h"
#include "track/world.h"
#include "track/worldload.h"
#include "zyndata/world_file.h"
#include "zyndata/world_stream.h"

namespace {

// The name serves both as the argument of WorldLoadStart and as the base name of the world file,
// while kCode matches the TA in the lighting and path file names used below.
const char* const kTrack = TrackTable[0].name;
const char* const kCode = "TA";

// A folder with data\wld and data\pth that is the current folder, and the banked ring's
// bodies with its materials.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir.Path() + "/data/wld");
        std::filesystem::create_directories(dir.Path() + "/data/pth");
        ASSERT_TRUE(BuildTestWorld(ring, TW_BANKED_RING));
        for (const WorldMaterial& m : ring.Materials)
            table.Materials.push_back(m);
        // Count is a field of its own beside the vector, so filling Materials alone does not set
        // it.
        table.Count = TEST_WORLD_MATERIALS;
        content.Configs.resize(1);
        content.Configs[0].Name = "Ring";
        content.Materials = &table;
        // Scheme 0 keeps its defaults. The two words given to scheme 1 are what LightSchemeName
        // must later turn into "Cloudy Night".
        content.Schemes.resize(2);
        content.Schemes[1].TimeWord = 7;
        content.Schemes[1].WeatherWord = 1;
        content.Entities = ring.Entities;
        ClearMessages();
        WorldLoadBudgetMs = 50;
    }
    // The budget and the hook table are globals, so a test that changes them would otherwise
    // affect the next one. Some tests have already freed the world themselves by this point, so
    // WorldFree has to accept the same world twice.
    void TearDown() override
    {
        WorldFree(world);
        WorldLoadBudgetMs = 50;
        WorldRaceHooks = WorldRaceHookTable();
    }

    std::string WorldPath() const { return dir.Path() + "/data/wld/" + kTrack + ".wld"; }
    void Write()
    {
        std::string error;
        std::string light = dir.Path() + "/data/wld/TA.lgh";
        ASSERT_TRUE(WriteWorldStream(WorldPath().c_str(), content, &error, light.c_str())) << error;
    }
    // Starts and steps the load to its end; the step count, or -1 when it did not start.
    int Load(int config = 1, int reversed = 0, int scheme = 0)
    {
        WorldInit(world);
        if (!WorldLoadStart(world, kTrack, kCode, 0, 0, config, reversed, scheme))
            return -1;
        // A nonzero step result means the loader is finished, not that it succeeded: a damaged
        // file also ends with a positive count. Callers therefore check Loaded() or LoadFailed as
        // well.
        for (int n = 1; n < 100000; ++n)
            if (WorldLoadStep(world))
                return n;
        // Reached only when 99999 steps were not enough, so 0 stands for a load that never ended.
        return 0;
    }
    // A clear failure flag is not enough, since the loader must also have published this world
    // through the global TrackWorld.
    bool Loaded() const { return !world.LoadFailed && TrackWorld == &world; }

    ScopedWorkDir dir;
    TestWorld ring;
    MaterialTable table;
    WorldContent content;
    World world;
};

bool LastMessageIs(const char* text)
{
    // With an empty message list the result is false, and the index n - 1 is never formed from
    // zero.
    int n = MessageLineCount();
    return n > 0 && std::strcmp(MessageLineText(n - 1), text) == 0;
}

TEST_F(LoaderTest, LoadsTheRingWithEveryStage)
{
    Write();
    // There are fifteen stages and each takes at least one step. The number above that depends on
    // how much fits into the 50 ms budget, so only the lower bound is fixed; it also rules out the
    // -1 and 0 results.
    ASSERT_GE(Load(), 15);
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(world.LoaderState, 0);
    EXPECT_STREQ(world.ProgressText, "FINISHED");
    EXPECT_EQ(world.EntityCount, static_cast<int>(ring.Entities.size()));
    EXPECT_EQ(world.Materials.Count, TEST_WORLD_MATERIALS);
    EXPECT_EQ(world.LightSchemeCount, 2);
    EXPECT_EQ(WorldMaterials, &world.Materials);
    EXPECT_STREQ(ConfigDisplayName(world), "Ring");
    // State 4 is the last of the start sequence, so a freshly loaded world has no start pending
    // until WorldRaceStart sets the state back to 0.
    EXPECT_EQ(world.StartLightState, 4);
    EXPECT_TRUE(world.WorldFlags & 8);
    // The selected path points into the configuration and is no copy, so it is valid only as long
    // as Configs is.
    EXPECT_EQ(world.SelectedPath, &world.Configs[0].Route);
    char name[32];
    LightSchemeName(world, 1, name);
    EXPECT_STREQ(name, "Cloudy Night");
}

TEST_F(LoaderTest, SplitLightingFileAndOneEntityPerStepAtZeroBudget)
{
    content.SplitLighting = true;
    content.LongNames = true;
    // Exactly 31 characters, so the name and its terminator take 32 bytes.
    content.Configs[0].Name = "A configuration name of 31 char";
    Write();
    // With no time to spend, a step handles a single entity or material, which makes the step
    // count exact and independent of the machine's speed. With 8 entities and 4 materials, for
    // example, it would be 15 + 7 + 3 = 25.
    WorldLoadBudgetMs = 0;
    int steps = Load();
    ASSERT_TRUE(Loaded());
    // Fifteen stages, the entity stage once per entity and the material stage per material.
    EXPECT_EQ(steps, 15 + static_cast<int>(ring.Entities.size()) - 1 + TEST_WORLD_MATERIALS - 1);
    EXPECT_STREQ(ConfigDisplayName(world), "A configuration name of 31 char");
}

TEST_F(LoaderTest, ConfigurationCountByte)
{
    struct Case {
        int count;
        bool loads;
    } cases[] = {{15, true}, {16, false}, {0, false}, {1, true}};
    for (const Case& c : cases) {
        // For 16 and 0 a file with one configuration is written and only its count byte is
        // falsified afterwards. For 15 and 1 the file really holds that many, so the patch below
        // changes nothing.
        content.Configs.assign(c.count >= 1 && c.count <= 15 ? c.count : 1, WorldConfigContent());
        Write();
        std::vector<uint8_t> bytes = ReadFileBytes(WorldPath());
        // Byte 56 of the file holds the number of configurations; the accepted range is 1 to 15.
        bytes[56] = static_cast<uint8_t>(c.count);
        WriteFileBytes(WorldPath(), bytes);
        ClearMessages();
        Load();
        EXPECT_EQ(Loaded(), c.loads) << c.count;
        if (!c.loads) {
            // This refusal is silent: the list was cleared before the load and must still be
            // empty.
            EXPECT_EQ(MessageLineCount(), 0) << c.count;
            EXPECT_EQ(TrackWorld, nullptr);
            EXPECT_EQ(world.ConfigCount, 0);
        } else {
            EXPECT_EQ(world.ConfigCount, c.count);
        }
        WorldFree(world);
    }
}

TEST_F(LoaderTest, ConfigurationAndSchemeSelectionLimits)
{
    content.Configs.resize(3);
    Write();
    // Configurations are numbered from 1 and a request is clamped to the existing range: with
    // three of them, -1 becomes 1 and 5 becomes 3.
    struct Case {
        int asked, config;
    } configs[] = {{0, 1}, {-1, 1}, {2, 2}, {3, 3}, {5, 3}};
    for (const Case& c : configs) {
        Load(c.asked);
        EXPECT_EQ(world.Config, c.config) << c.asked;
        WorldFree(world);
    }
    // Light schemes are numbered from 0 and clamped the same way, so with two schemes both 2 and
    // 99 select scheme 1.
    struct Scheme {
        int asked, scheme;
    } schemes[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 1}, {99, 1}};
    for (const Scheme& s : schemes) {
        Load(1, 0, s.asked);
        EXPECT_EQ(world.LightScheme, s.scheme) << s.asked;
        WorldFree(world);
    }
    // With no schemes at all there is no last one to clamp to; the load must still succeed and
    // settle on index 0.
    content.Schemes.clear();
    Write();
    Load(1, 0, 3);
    EXPECT_TRUE(Loaded());
    EXPECT_EQ(world.LightScheme, 0);
    char name[32];
    // The filler shows that all 32 bytes are cleared, not just the first one.
    std::memset(name, 'x', sizeof name);
    LightSchemeName(world, 0, name);
    EXPECT_TRUE(std::all_of(name, name + 32, [](char ch) { return ch == 0; }));
}

TEST_F(LoaderTest, LightSchemeNameOutOfRangeIsEmpty)
{
    Write();
    Load();
    // The world has two schemes, so 2 is the first index past the end. Unlike the selection at
    // load time, a name lookup is not clamped.
    for (int i : {-1, 2, 1000}) {
        char name[32];
        std::memset(name, 'x', sizeof name);
        LightSchemeName(world, i, name);
        EXPECT_TRUE(std::all_of(name, name + 32, [](char ch) { return ch == 0; })) << i;
    }
}

TEST_F(LoaderTest, ReversedOnlyWithTheReversibleFlag)
{
    Path plain, reversible;
    reversible.Flags = PATH_REVERSIBLE;
    content.Configs.resize(2);
    // The configurations refer to these paths by pointer, so both must be alive whenever Write
    // runs.
    content.Configs[0].Route = &plain;
    content.Configs[1].Route = &reversible;
    Write();
    // A request for the reversed direction on a route without the flag does not fail the load; it
    // is simply dropped.
    Load(1, 1);
    EXPECT_TRUE(Loaded());
    EXPECT_EQ(world.Reversed, 0);
    WorldFree(world);
    Load(2, 1);
    EXPECT_EQ(world.Reversed, 1);
    // SelectConfig switches the world that is already loaded, and the direction must follow the
    // new request instead of staying reversed.
    SelectConfig(world, 1, 0);
    EXPECT_EQ(world.Config, 1);
    EXPECT_EQ(world.Reversed, 0);
}

TEST_F(LoaderTest, StageFourteenWithoutMaterialsPassesToFifteen)
{
    MaterialTable none;
    content.Materials = &none;
    content.Entities.clear();
    Write();
    WorldInit(world);
    ASSERT_TRUE(WorldLoadStart(world, kTrack, kCode, 0, 0, 1, 0, 0));
    // The failure check keeps the loop from running forever if the loader stops before it gets to
    // stage 14.
    while (world.LoaderState != 14 && !world.LoadFailed)
        WorldLoadStep(world);
    ASSERT_EQ(world.LoaderState, 14);
    // Even with nothing to do, stage 14 uses up one step and reports unfinished; only the step at
    // stage 15 returns 1.
    EXPECT_EQ(WorldLoadStep(world), 0);
    EXPECT_EQ(world.LoaderState, 15);
    EXPECT_EQ(WorldLoadStep(world), 1);
    EXPECT_TRUE(Loaded());
}

TEST_F(LoaderTest, DamagedFileAtEveryStageLeavesNoWorld)
{
    content.CameraPoints = {{0, 0}, {65536, 0}, {0, 65536}};
    content.CameraTriangles = {{0, 1, 2, 0, 3.0f}};
    Write();
    const std::vector<uint8_t> whole = ReadFileBytes(WorldPath());
    // The fixed cut points below go up to 80, so the file must be longer than that for each of
    // them to remove something.
    ASSERT_GT(whole.size(), 200u);
    // Cut points through the header, the configurations, materials, schemes, entities, camera
    // data and lighting records.
    std::vector<size_t> cuts = {8, 40, 57, 59, 60, 80, whole.size() - 1};
    // The cuts fall at fortieths of the file: for 4000 bytes they are 100, 200 and so on up to
    // 3900. Since k stops at 39, the full length is never among them.
    for (size_t k = 1; k < 40; ++k)
        cuts.push_back(whole.size() * k / 40);
    for (size_t cut : cuts) {
        // A loaded world is there before each damaged load: it must go too.
        WriteFileBytes(WorldPath(), whole);
        Load();
        ASSERT_TRUE(Loaded());
        WriteFileBytes(WorldPath(), std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
        int result = Load();
        // A positive count means the start accepted the file and a later step failed. This holds
        // even for the cut at 8 bytes, which keeps just the signature and the version.
        EXPECT_GT(result, 0) << cut;
        EXPECT_TRUE(world.LoadFailed) << cut;
        EXPECT_EQ(TrackWorld, nullptr) << cut;
        EXPECT_EQ(world.EntityCount, 0) << cut;
        EXPECT_EQ(world.Configs, nullptr) << cut;
        EXPECT_EQ(world.ObjectDefs, nullptr) << cut;
        EXPECT_EQ(WorldMaterials, nullptr) << cut;
        EXPECT_EQ(WorldObjectDefs, nullptr) << cut;
        EXPECT_EQ(world.WorldFile.image.size(), 0u) << cut;
    }
    // A camera triangle naming a point past the count is refused.
    content.CameraTriangles = {{0, 1, 3, 0, 3.0f}};
    Write();
    Load();
    EXPECT_TRUE(world.LoadFailed);
    EXPECT_EQ(TrackWorld, nullptr);
}

// Positions and cross-section points at the far ends of 16.16 would overflow the curve
// surfaces' bounds: the load refuses them, naming the file and the field, and leaves no world.
TEST_F(LoaderTest, CoordinatesBeyondTheWorldLimitAreRefused)
{
    SectionEntity* section = nullptr;
    for (WorldEntity* e : ring.Entities)
        if (!section && e->TypeId() == ENT_SECTION)
            section = static_cast<SectionEntity*>(e);
    ASSERT_NE(section, nullptr);
    // The cases below take the address of Points[0], so the section needs at least one point.
    ASSERT_GT(section->PointCount, 0);
    struct Case {
        const char* field;
        // Points into the entity of the ring itself, which the writer reads through content.
        int32_t* value;
        int32_t bad;
    } cases[] = {
        {"Entity x position out of range", &section->X, INT32_MAX - 3},
        {"Entity y position out of range", &section->Y, INT32_MIN + 1},
        {"Section point lateral out of range", &section->Points[0].Lateral, INT32_MIN},
        {"Section point height out of range", &section->Points[0].PointHeight, INT32_MAX},
        {"Section point lateral out of range", &section->Points[0].Lateral, WORLD_COORD_LIMIT},
    };
    // The loader reports the path with backslashes and relative to the current folder, so the
    // expected text is built that way and not from WorldPath().
    const std::string file = std::string("data\\wld\\") + kTrack + ".wld";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // The bad value is in place only while the file is written. Restoring it straight away
        // leaves each later case with a single fault of its own.
        const int32_t good = *c.value;
        *c.value = c.bad;
        Write();
        *c.value = good;
        Load();
        EXPECT_TRUE(world.LoadFailed);
        EXPECT_EQ(TrackWorld, nullptr);
        EXPECT_EQ(world.EntityCount, 0);
        EXPECT_EQ(std::string(world.LoadError), file + " : " + c.field);
    }
    // Just inside the limit loads.
    const int32_t good = section->Points[0].Lateral;
    // The limit itself is already refused in the last case above, so the largest magnitude that
    // loads is one less.
    section->Points[0].Lateral = -(WORLD_COORD_LIMIT - 1);
    Write();
    section->Points[0].Lateral = good;
    Load();
    EXPECT_FALSE(world.LoadFailed) << world.LoadError;
}

// The world and lighting files are read whole: a fifo in either's place is refused at once
// instead of blocking the start, and so is a good world file grown past the bound.
TEST_F(LoaderTest, OnlyRegularWorldFilesWithinTheBound)
{
    content.SplitLighting = true;
    const std::string light = dir.Path() + "/data/wld/TA.lgh";
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they convert to a plain function pointer and get both
        // paths as arguments.
        void (*spoil)(const std::string& world, const std::string& light);
        bool starts;  // the world file itself passes the open
        const char* message;
    } cases[] = {
        {"world fifo",
         [](const std::string& world, const std::string&) {
             std::filesystem::remove(world);
             ASSERT_EQ(mkfifo(world.c_str(), 0600), 0);
         },
         false, "Track not found"},
        {"world too large",
         [](const std::string& world, const std::string&) {
             // Extending the file with truncate makes it one byte too long without having to write
             // that much data.
             ASSERT_EQ(truncate(world.c_str(), off_t(WORLD_FILE_MAX_BYTES) + 1), 0);
         },
         false, "Track not found"},
        {"lighting fifo",
         [](const std::string&, const std::string& light) {
             std::filesystem::remove(light);
             ASSERT_EQ(mkfifo(light.c_str(), 0600), 0);
         },
         true, "WLD : MISSING FILE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left a fifo under either name, and opening one for writing
        // blocks until a reader appears. Removing both lets Write create regular files.
        std::filesystem::remove(WorldPath());
        std::filesystem::remove(light);
        Write();
        c.spoil(WorldPath(), light);
        ClearMessages();
        WorldInit(world);
        const int started = WorldLoadStart(world, kTrack, kCode, 0, 0, 1, 0, 0);
        EXPECT_EQ(started, c.starts ? 1 : 0);
        // When the start was refused no step is taken. The limit of 100 keeps a loader that never
        // finishes from hanging the test.
        for (int n = 0; started && n < 100 && !WorldLoadStep(world); ++n) {
        }
        EXPECT_TRUE(LastMessageIs(c.message));
        EXPECT_EQ(TrackWorld, nullptr);
        EXPECT_EQ(world.EntityCount, 0);
    }
    std::filesystem::remove(WorldPath());
    std::filesystem::remove(light);
}

TEST_F(LoaderTest, FailuresWithMessages)
{
    Write();
    WorldInit(world);
    // A name that is not in the track table gives a different message from a listed track whose
    // file is absent, which is the next case.
    EXPECT_EQ(WorldLoadStart(world, "NO SUCH VENUE", "XX", 0, 0, 1, 0, 0), 0);
    EXPECT_TRUE(LastMessageIs("Unknown track"));
    const std::string second = TrackTable[1].name;
    EXPECT_EQ(WorldLoadStart(world, second.c_str(), "TB", 0, 0, 1, 0, 0), 0);
    EXPECT_TRUE(LastMessageIs("Track not found"));

    // The previous world stays while the new one is refused at the start.
    ASSERT_GT(Load(), 0);
    DataFile old;
    std::string oldPath = dir / ("data/wld/" + second + ".wld");
    // Version 249 is refused as obsolete, while 250 is still loaded by the old path file test
    // below.
    ASSERT_TRUE(CreateDataFile(old, nullptr, oldPath.c_str(), "KDWORL", 249));
    WriteInt(old, 0);
    ASSERT_TRUE(CloseDataFile(old));
    EXPECT_EQ(WorldLoadStart(world, second.c_str(), "TB", 0, 0, 1, 0, 0), 0);
    EXPECT_TRUE(LastMessageIs("Obsolete track"));
    EXPECT_EQ(TrackWorld, &world);
    EXPECT_GT(world.EntityCount, 0);

    content.SplitLighting = true;
    Write();
    // The lighting file is missed only after the start has accepted the world file, so here,
    // unlike in the refusals above, the previous world is gone as well.
    std::filesystem::remove(dir / "data/wld/TA.lgh");
    ClearMessages();
    Load();
    EXPECT_TRUE(world.LoadFailed);
    EXPECT_TRUE(LastMessageIs("WLD : MISSING FILE"));
    EXPECT_EQ(TrackWorld, nullptr);
}

TEST_F(LoaderTest, OldWorldTakesSecondNodesFromTheOldPathFile)
{
    Path old;
    old.Flags = PATH_LIGHT;
    old.NodeCount = 3;
    old.Nodes = new PathNode[3];
    // Positions are 16.16 fixed point, so the nodes lie at x = 0, 1 and 2.
    for (int i = 0; i < 3; ++i)
        old.Nodes[i].Pos = {i << 16, 0, 0};
    content.Entities.clear();
    struct Case {
        const char* what;
        size_t cut;  // bytes of the old path file kept, 0 all
        int second;
    } cases[] = {{"whole file", 0, 3}, {"damaged file", 30, 0}, {"no file", 1, 0}};
    for (const Case& c : cases) {
        Write();
        std::vector<uint8_t> bytes = ReadFileBytes(WorldPath());
        // Bytes 6 and 7 hold the version with the high byte first: 0 * 256 + 250 = 250. The file
        // is otherwise left as the current writer made it.
        bytes[6] = 0;
        bytes[7] = 250;
        WriteFileBytes(WorldPath(), bytes);
        std::string pth = dir.Path() + "/data/pth/TA1.pth";
        ASSERT_TRUE(WriteOldPathFile(pth.c_str(), old));
        // The value 1 is a marker for deleting the file, not a length to keep.
        if (c.cut == 1) {
            std::filesystem::remove(pth);
        } else if (c.cut) {
            std::vector<uint8_t> p = ReadFileBytes(pth);
            WriteFileBytes(pth, std::vector<uint8_t>(p.begin(), p.begin() + c.cut));
        }
        Load();
        // The old path file is optional: when it is missing or cut short the world still loads,
        // only without second nodes.
        ASSERT_TRUE(Loaded()) << c.what;
        EXPECT_EQ(world.FileVersion, 250);
        EXPECT_EQ(world.Configs[0].Route.SecondNodeCount, c.second) << c.what;
        if (c.second) {
            EXPECT_EQ(world.Configs[0].Route.SecondNodes[2].Pos.x, 2 << 16);
        }
        WorldFree(world);
    }
}

// Race record hooks of the start-light tests.
RaceStartValues hookRecord;
// Hands the loader's race code whatever hookRecord holds at the time of the call, so a test must
// fill the record before WorldRaceStart or RandomWind.
int HookRecord(RaceStartValues& out)
{
    out = hookRecord;
    return 1;
}

// Steps the start sequence and notes the elapsed time at which each light state began.
std::vector<uint32_t> StateTimes(World& w)
{
    // The filler marks a state that was never entered, so a skipped light fails the comparison
    // instead of passing as time 0.
    std::vector<uint32_t> times(5, 0xFFFFFFFFu);
    for (int i = 0; i < 2000 && w.StartLightState < 4; ++i) {
        // The time is read before the update because the update may move the clock on. A light
        // that changes in the very first call is thus noted at 0.
        uint32_t at = w.StartElapsedMs;
        int before = w.StartLightState;
        // Besides the wind, this call also advances the start lights and their clock.
        UpdateWindGusts(w);
        if (w.StartLightState != before)
            times[w.StartLightState] = at;
    }
    return times;
}

TEST_F(LoaderTest, StartLightsRedEachSecondThenGreen)
{
    Write();
    Load();
    WorldRaceHooks.RaceRecord = HookRecord;
    hookRecord = RaceStartValues();
    hookRecord.StartDelaySeconds = 3;
    WorldRaceStart(world, 1);
    EXPECT_EQ(world.StartLightState, 0);
    std::vector<uint32_t> t = StateTimes(world);
    EXPECT_EQ(t[1], 0u);
    EXPECT_EQ(t[2], 1000u);
    EXPECT_EQ(t[3], 2000u);
    EXPECT_EQ(t[4], 3000u);
}

TEST_F(LoaderTest, RandomStartDelayNeverExceedsTheTimeLeft)
{
    Write();
    Load();
    Path ring;
    world.KnowledgePath = &ring;
    WorldRaceHooks.RaceRecord = HookRecord;
    hookRecord = RaceStartValues();
    // The race length must not be zero, because practice gets no random delay.
    hookRecord.RaceLength = 5;
    bool someDelay = false;
    for (int delay = 3; delay <= 6; ++delay)
        for (int seed = 0; seed < 65536; seed += 997) {
            hookRecord.StartDelaySeconds = delay;
            // The seed has to be set before WorldRaceStart, which draws the delay; the stride of
            // 997 gives 66 seeds for each delay.
            RaceRandom = seed;
            WorldRaceStart(world, 1);
            // Three seconds are kept for the red lights: a delay of 3 leaves 0 ms for the random
            // part and a delay of 6 leaves 3000 ms.
            int left = delay * 1000 - 3000;
            EXPECT_LE(world.StartRandomDelayMs, left);
            EXPECT_GE(world.StartCountdownMs, 0);
            someDelay |= world.StartRandomDelayMs > 0;
            std::vector<uint32_t> t = StateTimes(world);
            // The random part is taken out of the configured delay and not added to it, so green
            // comes at the same time for every seed.
            EXPECT_EQ(t[4], static_cast<uint32_t>(delay * 1000)) << delay << " " << seed;
        }
    // Without this the limits above would also hold if the random delay were always zero.
    EXPECT_TRUE(someDelay);
    // Practice takes no delay.
    hookRecord.RaceLength = 0;
    hookRecord.StartDelaySeconds = 6;
    WorldRaceStart(world, 1);
    EXPECT_EQ(world.StartRandomDelayMs, 0);
}

TEST_F(LoaderTest, WindStaysNearItsBase)
{
    World w;
    WorldInit(w);
    for (int setting : {1, 2}) {
        hookRecord = RaceStartValues();
        hookRecord.WindSetting = setting;
        WorldRaceHooks.RaceRecord = HookRecord;
        RaceRandom = 12345 + setting;
        RandomWind(w);
        // The base values are the fixed reference for the gusts, so they are read once before the
        // updates begin.
        float base = w.WindBaseStrength, dir = w.WindBaseDir;
        EXPECT_GE(base, setting == 2 ? 6.6665f : 1.0f);
        EXPECT_LE(base, 13.333f);
        for (int i = 0; i < 100000; ++i) {
            UpdateWindGusts(w);
            // Gusts stay within about a third of the base: a base of 9 allows roughly 6 to 12. An
            // ASSERT ends the test at the first bad value instead of reporting up to 100000 of
            // them.
            ASSERT_GE(w.WindStrength, 0.667f * base - 1e-4f);
            ASSERT_LE(w.WindStrength, 1.333f * base + 1e-4f);
            // The direction may swing by pi / 6, which is 30 degrees, to either side of its base.
            ASSERT_LE(std::fabs(w.WindDir - dir), 0.5235988f + 1e-5f);
        }
        // The two components must describe the same wind as the strength, so their length is
        // compared with it.
        float speed = std::sqrt(w.WindX * w.WindX + w.WindY * w.WindY);
        EXPECT_NEAR(speed, w.WindStrength, 1e-3f);
    }
    WorldFree(w);
}

}  // namespace
