// Racing line files and speed planning: the reader's refusals (old versions silently, another
// node count with its message, bad curve counts, indices and floats), the build over a path,
// corner speeds on a straight and in a hairpin, the braking pass, the session fuel load and
// the ribbon's colours.
#include "race/racingline.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "physics/car.h"
#include "race/speedplan.h"
#include "track/path.h"
#include "track/worldscope.h"
#include "zyndata/democar.h"
#include "zyndata/racingline_file.h"

namespace {

constexpr int NODES = 40;

std::vector<PathCurve> TwoCurves()
{
    std::vector<PathCurve> curves(2);
    curves[0].StartNode = 0;
    curves[0].EndNode = 20;
    curves[0].ValueB = 1.0f;
    curves[1].StartNode = 20;
    curves[1].EndNode = 0;
    curves[1].ValueB = -1.0f;
    return curves;
}

AiLineHeader SomeHeader()
{
    AiLineHeader h;
    h.RearWing = 7;
    h.FrontWing = 3;
    h.FinalDrive = 40000;
    h.FuelPerLap = 2.0f;
    h.TopSpeed = 60.0f;
    h.LapTime = 90.0f;
    h.Tank = 50.0f;
    return h;
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The image of a good file with two curves, written by the tool's writer.
std::vector<uint8_t> GoodImage(const TempDir& dir)
{
    const std::string file = dir / "line.knw";
    std::string error;
    EXPECT_TRUE(WriteRacingLineFile(file.c_str(), SomeHeader(), NODES, TwoCurves(), &error))
        << error;
    return FileBytes(file);
}

void PutWord(std::vector<uint8_t>& b, size_t at, int v)
{
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

void PutInt(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF);
}

void PutFloat(std::vector<uint8_t>& b, size_t at, float v)
{
    int32_t bits;
    std::memcpy(&bits, &v, 4);
    PutInt(b, at, bits);
}

// Offsets in the image: the frame is 8 bytes, the header fields 24, the counts 4.
constexpr size_t NODE_COUNT_AT = 32;
constexpr size_t CURVE_COUNT_AT = 34;
constexpr size_t FIRST_CURVE_AT = 36;

AiLineRead ReadImage(const std::vector<uint8_t>& image, AiPath& path, const char** why)
{
    DataFile f;
    int version = 0;
    SetMemoryImage(f, image.data(), image.size(), &version);
    return AiPathReadBody(path, f, NODES, why);
}

}  // namespace

TEST(RacingLineFile, NamesAreCodesOnly)
{
    std::string name, track;
    ASSERT_TRUE(AiTrackCode(track, "ta", 2, 1));
    EXPECT_EQ(track, "TA2R");
    ASSERT_TRUE(AiPathFileName(name, track.c_str(), "VMA"));
    EXPECT_EQ(name, "data/knw/TA2R_VMA.knw");
    EXPECT_FALSE(AiPathFileName(name, "TA1", "../x"));
    EXPECT_FALSE(AiPathFileName(name, "TA1", ""));
    EXPECT_FALSE(AiTrackCode(track, "T/", 1, 0));
    EXPECT_FALSE(AiTrackCode(track, "TA", 0, 0));

    // A car name the table does not know is named in the error colour; no file is chosen.
    ClearMessages();
    std::string code;
    EXPECT_FALSE(AiPathCarName(name, code, "NO SUCH CAR"));
    EXPECT_TRUE(name.empty());
    ASSERT_EQ(MessageLineCount(), 1);
    EXPECT_STREQ(MessageLineText(0), "Could not open file : NO SUCH CAR");
    ClearMessages();
}

TEST(RacingLineFile, GoodFileRoundTrips)
{
    TempDir dir;
    AiPath path;
    const char* why = nullptr;
    ASSERT_EQ(ReadImage(GoodImage(dir), path, &why), AI_LINE_LOADED) << why;
    EXPECT_EQ(path.Header.RearWing, 7);
    EXPECT_EQ(path.Header.FrontWing, 3);
    EXPECT_EQ(path.Header.FinalDrive, 40000);
    EXPECT_EQ(path.Header.LapTime, 90.0f);
    ASSERT_EQ(path.Curves.size(), 2u);
    EXPECT_EQ(path.Curves[1].StartNode, 20);
    EXPECT_EQ(path.Curves[1].ValueB, -1.0f);
}

// Each case spoils one field of a good image; nothing is kept and the reason is named.
TEST(RacingLineFile, BadBodiesAreRefused)
{
    TempDir dir;
    const std::vector<uint8_t> good = GoodImage(dir);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        void (*spoil)(std::vector<uint8_t>&, float, float);
        AiLineRead expect;
        const char* message;
    };
    const Case cases[] = {
        {"one node fewer", [](auto& b, float, float) { PutWord(b, NODE_COUNT_AT, NODES - 1); },
         AI_LINE_WRONG_NODES, "Wrong number of nodes"},
        {"negative curve count", [](auto& b, float, float) { PutWord(b, CURVE_COUNT_AT, -1); },
         AI_LINE_BAD, "curve count"},
        {"more curves than the index holds",
         [](auto& b, float, float) { PutWord(b, CURVE_COUNT_AT, AI_LINE_MAX_CURVES + 1); },
         AI_LINE_BAD, "curve count"},
        {"more curves than the data", [](auto& b, float, float) { PutWord(b, CURVE_COUNT_AT, 3); },
         AI_LINE_BAD, "curve count"},
        {"start node negative", [](auto& b, float, float) { PutInt(b, FIRST_CURVE_AT + 8, -1); },
         AI_LINE_BAD, "outside the path"},
        {"end node past the path",
         [](auto& b, float, float) { PutInt(b, FIRST_CURVE_AT + 24 + 12, NODES); }, AI_LINE_BAD,
         "outside the path"},
        {"lap time not a number", [](auto& b, float n, float) { PutFloat(b, 8 + 16, n); },
         AI_LINE_BAD, "not a number"},
        {"tank infinite", [](auto& b, float, float i) { PutFloat(b, 8 + 20, i); }, AI_LINE_BAD,
         "not a number"},
        {"curve offset not a number",
         [](auto& b, float n, float) { PutFloat(b, FIRST_CURVE_AT + 20, n); }, AI_LINE_BAD,
         "not a number"},
        {"cut short", [](auto& b, float, float) { b.resize(b.size() - 5); }, AI_LINE_BAD,
         "curve count"},
        {"header cut short", [](auto& b, float, float) { b.resize(20); }, AI_LINE_BAD, "too short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = good;
        c.spoil(image, nan, inf);
        AiPath path;
        path.Curves.resize(5);  // a previous line is dropped, not half replaced
        const char* why = nullptr;
        EXPECT_EQ(ReadImage(image, path, &why), c.expect);
        ASSERT_NE(why, nullptr);
        EXPECT_NE(std::string(why).find(c.message), std::string::npos) << why;
        EXPECT_TRUE(path.Curves.empty());
    }
}

// The file is read whole: a good line grown past the bound, and a fifo in its place, are
// refused at once with the reason and the name, and nothing is loaded.
TEST(RacingLineFile, OnlyRegularFilesWithinTheBound)
{
    ScopedWorkDir work;
    std::string error;
    ASSERT_TRUE(WriteRacingLineFile("big.knw", SomeHeader(), NODES, TwoCurves(), &error));
    ASSERT_EQ(truncate("big.knw", off_t(AI_LINE_FILE_MAX_BYTES) + 1), 0);
    ASSERT_EQ(mkfifo("pipe.knw", 0600), 0);
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"big.knw", "File is too large : big.knw"},
        {"pipe.knw", "Not a regular file : pipe.knw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ClearMessages();
        AiPath path;
        AiLineRead r;
        EXPECT_FALSE(AiPathLoad(path, c.file, NODES, &r));
        EXPECT_EQ(r, AI_LINE_NO_FILE);
        EXPECT_TRUE(path.Curves.empty());
        ASSERT_EQ(MessageLineCount(), 1);
        EXPECT_STREQ(MessageLineText(0), c.message);
    }
    ClearMessages();
}

TEST(RacingLineFile, OldVersionLoadsNothingSilentlyAndWrongCountSaysSo)
{
    ScopedWorkDir work;
    std::string error;
    ASSERT_TRUE(WriteRacingLineFile("old.knw", SomeHeader(), NODES, TwoCurves(), &error, 4));
    ASSERT_TRUE(WriteRacingLineFile("new.knw", SomeHeader(), NODES, TwoCurves(), &error));
    ClearMessages();
    AiPath path;
    AiLineRead r;
    EXPECT_FALSE(AiPathLoad(path, "old.knw", NODES, &r));
    EXPECT_EQ(r, AI_LINE_OLD);
    EXPECT_EQ(MessageLineCount(), 0);
    EXPECT_TRUE(path.Curves.empty());

    EXPECT_FALSE(AiPathLoad(path, "new.knw", NODES + 1, &r));
    EXPECT_EQ(r, AI_LINE_WRONG_NODES);
    ASSERT_EQ(MessageLineCount(), 1);
    EXPECT_STREQ(MessageLineText(0), "Wrong number of nodes");

    ClearMessages();
    EXPECT_TRUE(AiPathLoad(path, "new.knw", NODES, &r));
    EXPECT_EQ(path.Curves.size(), 2u);
    EXPECT_EQ(MessageLineCount(), 0);
    ClearMessages();
}

namespace {

// The demo car on a ring path of the radius laid in code (no world: the probes find no
// ground and the road is flat at the nodes' height).
struct RingLine {
    Car car;
    Path path;
    AiPath line;
    explicit RingLine(float radius, int count, float limit = 4.0f)
    {
        EXPECT_TRUE(BuildDemoCar(car));
        LayRingPath(path, count, radius);
        for (int i = 0; i < count; ++i) {
            path.Nodes[i].Left = path.Nodes[i].SmoothLeft = -limit;
            path.Nodes[i].Right = path.Nodes[i].SmoothRight = limit;
        }
        line.LineCar = &car;
    }
    bool Build(std::vector<PathCurve> curves)
    {
        line.Curves = std::move(curves);
        if (!AiPathBuild(line, path, AiCarHalfWidth(car)))
            return false;
        line.LineCar = &car;
        AiPathPrepare(line);
        return true;
    }
};

std::vector<PathCurve> RingCurves(int count, int stride, float offset)
{
    std::vector<PathCurve> curves;
    for (int s = 0; s < count; s += stride) {
        PathCurve c;
        c.StartNode = s;
        c.EndNode = (s + stride) % count;
        c.ValueB = offset;
        curves.push_back(c);
    }
    return curves;
}

}  // namespace

TEST(RacingLineBuild, RingGeometryAndClamping)
{
    RingLine ring(100.0f, 120);
    // An offset far outside the road is clamped to the limit less half width and a metre.
    ASSERT_TRUE(ring.Build(RingCurves(120, 10, 50.0f)));
    const float h = AiCarHalfWidth(ring.car);
    EXPECT_NEAR(ring.line.Curves[0].ValueB, 4.0f - h - 1.0f, 1e-5f);
    for (int i = 0; i < 120; ++i) {
        const AiLineNode& n = ring.line.Nodes[static_cast<size_t>(i)];
        SCOPED_TRACE(i);
        // Between the curves' ends the cubics stray a little from the ring.
        EXPECT_NEAR(n.Offset, 4.0f - h - 1.0f, 0.1f);
        // A left-hand ring of radius 100 less the offset to the right.
        EXPECT_NEAR(n.Curvature, 1.0f / (100.0f + n.Offset), 1e-3f);
        EXPECT_NEAR(n.Normal[2], 1.0f, 1e-5f);
        EXPECT_NEAR(n.Bank, 0.0f, 1e-5f);
        EXPECT_EQ(n.BankFactor, 1.0f);
        EXPECT_NEAR(n.Spacing, 2.0f * 3.14159265f * (100.0f + n.Offset) / 120.0f, 0.01f);
    }
}

TEST(RacingLineBuild, LineTooCloseToTheEdgeFailsTheBuild)
{
    // Limits of 1.5 m leave no room for the car's half width and the 0.9 m margin.
    RingLine ring(100.0f, 60, 1.5f);
    EXPECT_FALSE(ring.Build(RingCurves(60, 10, 0.0f)));
}

// The corner step: a straight and a gentle bend keep the top speed without a single round; a
// hairpin settles within 8 rounds on the speed whose lateral demand its grip holds.
TEST(RacingLinePlan, CornerSpeedStraightAndHairpin)
{
    RingLine ring(12.0f, 24);
    ASSERT_TRUE(ring.Build(RingCurves(24, 6, 0.0f)));
    AiPathPlanSpeeds(ring.line, true, 1.0f, -1, true, nullptr);
    const float top = ring.car.TopSpeed;
    ASSERT_GT(top, 20.0f);
    AiLineNode node = ring.line.Nodes[0];
    struct Case {
        const char* name;
        float curvature;
        bool keepsTop;
    };
    const Case cases[] = {
        {"straight", 0.0f, true},
        {"gentle bend", 0.0005f, true},
        {"hairpin", 1.0f / 12.0f, false},
        {"tight hairpin", 1.0f / 6.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        node.Curvature = c.curvature;
        int rounds = -1;
        const float v = AiNodeCornerSpeed(ring.line, node, 1.0f, top, &rounds);
        if (c.keepsTop) {
            EXPECT_EQ(v, top);
            EXPECT_EQ(rounds, 0);
        } else {
            EXPECT_LT(v, top);
            EXPECT_GE(rounds, 1);
            EXPECT_LE(rounds, 8);
            const float v2 = v * v;
            const float held = AiMaxCornerSpeed(ring.line, node, 1.0f, v2, ring.line.RearLift,
                                                ring.line.FrontLift);
            EXPECT_NEAR(v2 * c.curvature, held, held * 1e-4f);
        }
    }
    // No node of the hairpin ring is planned above its corner speed, nor far below it: the
    // passes only smooth the small bends of the cubics.
    for (const AiLineNode& n : ring.line.Nodes) {
        const float corner = AiNodeCornerSpeed(ring.line, n, 1.0f, top, nullptr);
        EXPECT_LE(n.Speed, corner + 1e-3f);
        EXPECT_GE(n.Speed, corner * 0.8f);
    }
}

// A winged car: downforce gives back a share of each round's lateral grip, so at a share
// near one the rounds creep towards the limit long after eight of them. The corner speed is
// still that limit, v^2 = 9.81 g / (c - g lift), and only downforce that outgrows the demand
// (a share of one or more) holds the top speed.
TEST(RacingLinePlan, CornerSpeedOfDownforceCar)
{
    RingLine ring(12.0f, 24);
    ASSERT_TRUE(ring.Build(RingCurves(24, 6, 0.0f)));
    const float top = 60.0f;
    AiLineNode node = ring.line.Nodes[0];
    node.Curvature = 1.0f / 12.0f;
    node.VertCurvature = 0.0f;
    node.BankFactor = 1.0f;
    node.OuterGripA = node.OuterGripB = 1.5f;
    struct Case {
        float share;  // grip x lift / curvature
        bool keepsTop;
    };
    const Case cases[] = {{0.0f, false}, {0.3f, false}, {0.6f, false},
                          {0.9f, false}, {1.0f, true},  {1.2f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.share);
        ring.line.RearLift = ring.line.FrontLift = c.share * node.Curvature / 1.5f;
        const float v = AiNodeCornerSpeed(ring.line, node, 1.0f, top, nullptr);
        if (c.keepsTop) {
            EXPECT_EQ(v, top);
            continue;
        }
        const float expected = 9.81f * 1.5f / (node.Curvature * (1.0f - c.share));
        ASSERT_LT(expected, top * top);
        EXPECT_NEAR(v * v, expected, expected * 0.002f);
    }
}

TEST(RacingLinePlan, WideRingKeepsTopSpeedEverywhere)
{
    RingLine ring(3000.0f, 400);
    ASSERT_TRUE(ring.Build(RingCurves(400, 20, 0.0f)));
    AiPathPlanSpeeds(ring.line, false, 1.0f, -1, true, nullptr);
    for (const AiLineNode& n : ring.line.Nodes) {
        EXPECT_EQ(n.Speed, ring.car.TopSpeed);
        EXPECT_EQ(n.BrakeLevel, 0);
    }
    // The acceleration pass settles where the engine holds the speed against air and rolling
    // resistance: just under the estimate, which counts air alone.
    AiPathPlanSpeeds(ring.line, true, 1.0f, -1, true, nullptr);
    for (const AiLineNode& n : ring.line.Nodes) {
        EXPECT_LE(n.Speed, ring.car.TopSpeed);
        EXPECT_GT(n.Speed, ring.car.TopSpeed * 0.97f);
        EXPECT_EQ(n.BrakeLevel, 0);
    }
}

// An open straight ends at 1 m/s: the braking pass lowers the nodes before the end no faster
// than the brakes allow and marks them as braking; a lower skill brakes earlier.
TEST(RacingLinePlan, OpenLineBrakesToItsEnd)
{
    auto plan = [](float skill, std::vector<float>& speeds) {
        Car car;
        EXPECT_TRUE(BuildDemoCar(car));
        Path path;
        LayStraightPath(path, 200, 5.0f);
        AiPath line;
        line.Curves = {};
        ASSERT_TRUE(AiPathBuild(line, path, AiCarHalfWidth(car)));
        line.LineCar = &car;
        AiPathPrepare(line);
        AiPathPlanSpeeds(line, true, skill, -1, false, nullptr);
        ASSERT_GT(line.MaxDecel, 5.0f);
        EXPECT_EQ(line.Nodes.back().Speed, 1.0f);
        EXPECT_GT(line.Nodes[198].BrakeLevel, 0);
        // v^2 falls by at most 2 x (full braking plus resistance) x spacing per node, away
        // from the last steps, whose step time the end's 1 m/s stretches.
        for (size_t i = 1; i + 10 < line.Nodes.size(); ++i) {
            const float a = line.Nodes[i - 1].Speed, b = line.Nodes[i].Speed;
            EXPECT_LE(a * a - b * b, 2.0f * (line.MaxDecel * skill + 3.0f) * 5.0f + 1.0f) << i;
        }
        speeds.clear();
        for (const AiLineNode& n : line.Nodes)
            speeds.push_back(n.Speed);
    };
    std::vector<float> full, slow;
    plan(1.0f, full);
    plan(0.6f, slow);
    ASSERT_EQ(full.size(), slow.size());
    for (size_t i = 0; i + 1 < full.size(); ++i)
        EXPECT_LE(slow[i], full[i]) << i;
    EXPECT_LT(slow[185], full[185]);
}

TEST(RacingLinePlan, FuelLoadTable)
{
    AiPath line;
    line.Header.FuelPerLap = 2.0f;
    line.Header.Tank = 50.0f;
    line.Header.LapTime = 100.0f;
    struct Case {
        const char* name;
        FuelPlanInput in;
        float lapTime, tank;
        int percent, stints;
    };
    auto race = [](int laps, bool boxes, bool required = false) {
        FuelPlanInput in;
        in.TimingPath = true;
        in.LapCode = laps;
        in.Laps = laps;
        in.PitBoxes = boxes;
        in.PitStopRequired = required;
        return in;
    };
    FuelPlanInput practice = race(0, true);
    FuelPlanInput noTiming = race(10, true);
    noTiming.TimingPath = false;
    FuelPlanInput qualifying = race(10, true);
    qualifying.Qualifying = true;
    FuelPlanInput hour = race(0, true);
    hour.LapCode = 191;
    hour.Hours = 1;
    const Case cases[] = {
        {"practice", practice, 100.0f, 50.0f, 50, 1},
        {"no timing path", noTiming, 100.0f, 50.0f, 0, 1},
        {"10 laps, 2 l a lap, 50 l tank", race(10, true), 100.0f, 50.0f, 47, 1},
        {"qualifying: 3 laps", qualifying, 100.0f, 50.0f, 17, 1},
        {"30 laps with pit boxes: two stints", race(30, true), 100.0f, 50.0f, 68, 2},
        {"30 laps without pit boxes: full tank", race(30, false), 100.0f, 50.0f, 100, 1},
        {"required stop splits 10 laps", race(10, true, true), 100.0f, 50.0f, 26, 2},
        {"an hour of 100 s laps", hour, 100.0f, 50.0f, 80, 2},
        {"zero lap time never divides", hour, 0.0f, 50.0f, 100, 1},
        {"zero tank never divides", race(10, true), 100.0f, 0.0f, 100, 1},
        {"broken tank never divides", race(10, true), 100.0f,
         std::numeric_limits<float>::quiet_NaN(), 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line.Header.LapTime = c.lapTime;
        line.Header.Tank = c.tank;
        int stints = -1;
        EXPECT_EQ(FuelLoadPercentFor(line, c.in, &stints), c.percent);
        EXPECT_EQ(stints, c.stints);
    }
}

TEST(RacingLineRibbon, ColoursByBrakeAndThrottle)
{
    struct Case {
        const char* name;
        uint8_t brake, throttle;
        uint32_t colour;
    };
    const Case cases[] = {
        {"full braking is pure red", 255, 0, 0x60FF0000u},
        {"full throttle is pure green", 0, 255, 0x6000FF00u},
        {"neither is yellow", 0, 0, 0x60FFFF00u},
        {"half braking is orange", 128, 0, 0x60FF7F00u},
        {"light throttle is nearly yellow", 0, 15, 0x60F0FF00u},
        {"braking wins over throttle", 255, 255, 0x60FF0000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AiLineNode n;
        n.BrakeLevel = c.brake;
        n.ThrottleLevel = c.throttle;
        EXPECT_EQ(RacingLineColour(n), c.colour);
    }
}

TEST(RacingLineRibbon, SectionsOnlyWhereTheLineBends)
{
    RingLine ring(100.0f, 120);
    ASSERT_TRUE(ring.Build(RingCurves(120, 10, 0.0f)));
    std::vector<RibbonVertex> strip;
    RacingLineRibbon(ring.line, 0, 10, true, strip);
    // 10 node pairs of about 5.2 m at curvature 0.01: round(0.01 x 5.2 x 33.3) = 2 extra
    // sections each, and the last node.
    EXPECT_EQ(strip.size(), 2u * (10u * 3u + 1u));
    for (size_t i = 0; i + 1 < strip.size(); i += 2) {
        const float dx = strip[i].X - strip[i + 1].X, dy = strip[i].Y - strip[i + 1].Y;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 0.5f, 1e-3f);
    }
    // Every extra section lies on the ring of the line.
    for (const RibbonVertex& v : strip) {
        const float r = std::sqrt(v.X * v.X + v.Y * v.Y);
        EXPECT_NEAR(r, 100.0f, 0.3f);
    }
    Path straight;
    LayStraightPath(straight, 20, 5.0f);
    AiPath line;
    ASSERT_TRUE(AiPathBuild(line, straight, 0.9f));
    RacingLineRibbon(line, 0, 19, false, strip);
    EXPECT_EQ(strip.size(), 40u);
}
