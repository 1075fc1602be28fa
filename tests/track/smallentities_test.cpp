/*
 * Checks the geometry, reading and building of small track entities: start grids, zones, person
 * figures and crowd lines. Record tests write a body from a filled source object into an in-memory
 * world, read it back through ReadWorldEntity and compare fields, or spoil or cut the record and
 * expect null. Geometry tests set fields directly and call ComputeBounds before asking for
 * positions or containment. Figure tests point the global DriverFigures at a local model set and
 * clear it before that set goes out of scope; RaceRandom, also global, is watched for unwanted
 * draws.
 */
#include "track/smallentities.h"

#include <gtest/gtest.h>

#include "track/entityptr.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "common/fixedunits.h"
#include "core/datafile.h"
#include "core/random.h"
#include "core/session.h"
#include "track/material.h"
#include "track/trackbytes.h"
#include "track/worldobj_helper.h"

namespace {

constexpr float kPi = 3.14159265f;

// One entity record of version 251 (no configuration mask) with its body.
std::vector<uint8_t> EntityRecord(int type, int32_t x, int32_t y,
                                  const std::function<void(DataFile&)>& body)
{
    return WorldBytes([&](DataFile& f) {
        // The common part is four bytes, type first, then X and Y as 16.16 integers, so 65536 is
        // one metre. The body callback has to write its bytes straight after them, in the order
        // the reader expects for version 251.
        WriteByte(f, type);
        WriteByte(f, 0);
        WriteByte(f, 0);
        WriteByte(f, 0);
        WriteInt(f, x);
        WriteInt(f, y);
        body(f);
    });
}

EntityPtr ReadRecord(const std::vector<uint8_t>& bytes, size_t length, std::string* why = nullptr)
{
    DataFile f;
    // A length below the real size makes the file end early, which is how the tests cut a record
    // without changing the bytes themselves.
    int version = OpenWorldBytes(f, bytes, length);
    const char* error = nullptr;
    EntityPtr e(ReadWorldEntity(f, version, &error));
    // A null error becomes an empty string, so a caller can print or search the reason without
    // handling a null pointer.
    if (why)
        *why = error ? error : "";
    return e;
}

template <class T>
T* As(const EntityPtr& e)
{
    // The cast gives null both for a null entity and for one of another type, so one ASSERT_NE at
    // the caller catches a failed read and a wrong type before anything is dereferenced.
    return dynamic_cast<T*>(e.get());
}

void MakeGrid(StartGridEntity& g, int columns, int rows, int flags = 0)
{
    g.Columns = static_cast<uint8_t>(columns);
    g.Rows = static_cast<uint8_t>(rows);
    g.GridFlags = flags;
    // ComputeBounds comes last because it derives values from the fields set above. Spacing,
    // stagger and heading keep their defaults, which the tests see as 16 m per row, 8 m of stagger
    // and heading 0.
    g.ComputeBounds();
}

}  // namespace

// --- Start grids ---

TEST(StartGrid, PositionCountIsColumnsTimesRowsUpToThirtyTwo)
{
    // The product is capped at 32: 3 x 16 would be 48 and still gives 32, while 2 x 16 lands
    // exactly on the limit.
    struct Case {
        int columns, rows, count;
    } cases[] = {{2, 16, 32}, {3, 16, 32}, {1, 5, 5}, {4, 3, 12}, {2, 0, 0}};
    for (const Case& c : cases) {
        StartGridEntity g;
        MakeGrid(g, c.columns, c.rows);
        EXPECT_EQ(GridPositionCount(g), c.count) << c.columns << " x " << c.rows;
    }
}

TEST(StartGrid, TwoColumnsStandLeftAndRightAndStaggered)
{
    // Mirroring swaps the two sides and leaves the stagger alone: position 0 moves from x = -5 m
    // to +5 m, while position 1 stays 8 m back in both cases.
    for (int mirrored = 0; mirrored < 2; ++mirrored) {
        StartGridEntity g;
        MakeGrid(g, 2, 16, mirrored ? GRID_MIRRORED : 0);
        FxVector p0, p1;
        float h0, h1;
        GridPosition(g, 0, p0, h0);
        GridPosition(g, 1, p1, h1);
        // Heading 0 faces +y; right of it is +x.
        float side = mirrored ? -1.0f : 1.0f;
        EXPECT_NEAR(M(p0.x), -5.0f * side, 1e-4);
        EXPECT_NEAR(M(p0.y), 0.0f, 1e-4);
        EXPECT_NEAR(M(p1.x), 5.0f * side, 1e-4);
        EXPECT_NEAR(M(p1.y), -8.0f, 1e-4);
        EXPECT_EQ(h0, 0.0f);
        EXPECT_EQ(h1, 0.0f);
    }
}

TEST(StartGrid, OneColumnStaysOnTheCentreLine)
{
    StartGridEntity g;
    g.Columns = 1;
    g.Rows = 4;
    g.Heading = 0.5f;
    g.ComputeBounds();
    float s = std::sin(0.5f), c = std::cos(0.5f);
    for (int i = 0; i < 4; ++i) {
        FxVector p;
        float h;
        GridPosition(g, i, p, h);
        // Behind the front position along the facing (-sin, cos), nothing across it.
        float across = M(p.x) * c + M(p.y) * s;
        float along = -M(p.x) * s + M(p.y) * c;
        EXPECT_NEAR(across, 0.0f, 1e-3) << i;
        // With one column no stagger is added, so each position is one full 16 m row further back:
        // position 3 stands at -48 m.
        EXPECT_NEAR(along, -16.0f * static_cast<float>(i), 1e-3) << i;
    }
}

TEST(StartGrid, CurvedTailInLineWithTheGridMatchesTheStraightGrid)
{
    StartGridEntity straight;
    MakeGrid(straight, 2, 8);
    StartGridEntity curved;
    curved.Columns = 2;
    curved.Rows = 8;
    curved.BendRow = 3;
    curved.GridFlags = GRID_CURVED;
    curved.EndX = 0;
    // The far end lies 8 x 16 = 128 m straight behind the front and EndHeading keeps its default,
    // so the tail has nothing to bend round and must place its rows where the straight grid does.
    curved.EndY = -8 * 16 * 65536;
    curved.ComputeBounds();
    for (int i = 0; i < 16; ++i) {
        FxVector a, b;
        float ha, hb;
        GridPosition(straight, i, a, ha);
        GridPosition(curved, i, b, hb);
        EXPECT_NEAR(M(a.x), M(b.x), 2e-3) << i;
        EXPECT_NEAR(M(a.y), M(b.y), 2e-3) << i;
        EXPECT_NEAR(ha, hb, 1e-4) << i;
    }
}

TEST(StartGrid, TurnedTailGivesTheTailHeading)
{
    // A tail bending a quarter turn: the far end lies 40 m back and 40 m to the left, facing
    // +x; the last row stands at the far end, facing it.
    StartGridEntity g;
    g.Columns = 1;
    g.Rows = 8;
    g.BendRow = 2;
    g.RowSpacing = 10.0f;
    g.Stagger = 0.0f;
    g.GridFlags = GRID_CURVED;
    g.EndX = -40 * 65536;
    g.EndY = -60 * 65536;
    g.EndHeading = -kPi / 2;
    g.ComputeBounds();
    FxVector p;
    float h;
    // Row 1 stands ahead of the bend at row 2, so it keeps the plain 10 m spacing and the grid's
    // own heading exactly.
    GridPosition(g, 1, p, h);
    EXPECT_NEAR(M(p.y), -10.0f, 1e-3);
    EXPECT_EQ(h, 0.0f);
    float lm = M(g.TailLength);
    // One column makes the position index equal the row. The whole rows that fit on the tail are
    // added to the bend row: a straight line to the far end would be 56.6 m, giving 2 + 5 = 7, and
    // a curve is somewhat longer.
    int last = 2 + static_cast<int>(lm / 10.0f);
    GridPosition(g, last, p, h);
    EXPECT_GT(std::fabs(h), 0.1f);
    EXPECT_LT(M(p.x), -1.0f);
}

TEST(StartGrid, ReadsBackWhatTheWriterWrote)
{
    StartGridEntity src;
    // The curved flag has to be set, since it is what puts the far end into the record. The six
    // floats all differ, so two of them read in swapped order would show up.
    src.GridFlags = GRID_CURVED | GRID_MIRRORED;
    src.Columns = 3;
    src.Rows = 7;
    src.BendRow = 4;
    src.GridByte = 9;
    src.Heading = 1.25f;
    src.GridHeight = 2.5f;
    src.GridWidth = 12.0f;
    src.RowSpacing = 15.0f;
    src.Stagger = 6.0f;
    src.EndX = 123456;
    src.EndY = -654321;
    src.EndHeading = 0.75f;
    auto bytes =
        EntityRecord(ENT_GRID, 65536, 2 * 65536, [&](DataFile& f) { WriteStartGridBody(f, src); });
    EntityPtr e = ReadRecord(bytes, bytes.size());
    auto* g = As<StartGridEntity>(e);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->X, 65536);
    EXPECT_EQ(g->Y, 2 * 65536);
    EXPECT_EQ(g->GridFlags, src.GridFlags);
    EXPECT_EQ(g->Columns, 3);
    EXPECT_EQ(g->Rows, 7);
    EXPECT_EQ(g->BendRow, 4);
    EXPECT_EQ(g->GridByte, 9);
    EXPECT_EQ(g->Heading, 1.25f);
    EXPECT_EQ(g->GridHeight, 2.5f);
    EXPECT_EQ(g->GridWidth, 12.0f);
    EXPECT_EQ(g->RowSpacing, 15.0f);
    EXPECT_EQ(g->Stagger, 6.0f);
    EXPECT_EQ(g->EndX, 123456);
    EXPECT_EQ(g->EndY, -654321);
    EXPECT_EQ(g->EndHeading, 0.75f);
}

TEST(StartGrid, RefusesNoColumnsAndShortBodies)
{
    StartGridEntity src;
    src.Columns = 0;
    auto bytes = EntityRecord(ENT_GRID, 0, 0, [&](DataFile& f) { WriteStartGridBody(f, src); });
    std::string why;
    EXPECT_EQ(ReadRecord(bytes, bytes.size(), &why), nullptr);
    EXPECT_NE(why.find("columns"), std::string::npos) << why;

    src.Columns = 2;
    src.GridFlags = GRID_CURVED;
    bytes = EntityRecord(ENT_GRID, 0, 0, [&](DataFile& f) { WriteStartGridBody(f, src); });
    // The whole record must read first, so that the refusal below can come only from the four
    // missing bytes and not from another field.
    ASSERT_NE(ReadRecord(bytes, bytes.size()), nullptr);
    // Cut inside the far end that the curved flag announces.
    EXPECT_EQ(ReadRecord(bytes, bytes.size() - 4, &why), nullptr);
    EXPECT_FALSE(why.empty());
}

TEST(StartGrid, OldWorldOfVenueTgHasSixteenRows)
{
    char saved[4];
    // AdVenueCode is shared by the whole program, so its four bytes are saved before the loop
    // overwrites them and copied back at the end.
    std::memcpy(saved, AdVenueCode, 4);
    for (int version : {250, 251}) {
        Bytes b;
        b.Header("KDWORL", version);
        b.U8(ENT_GRID).U8(0);
        // Both versions spend two bytes here, so with zeros in them the two records differ in
        // nothing but the version in the header.
        if (version >= 251)
            b.U8(0).U8(0);
        else
            b.U16(0);
        b.I32(0).I32(0);
        // The rows byte is 5, which differs from the forced 16, so the check can tell a count
        // taken from the record from one set by the venue rule.
        b.I32(0).U8(2).U8(5).U8(0).U8(0);
        for (float v : {0.0f, 0.0f, 10.0f, 16.0f, 8.0f})
            b.F32(v);
        for (const char* venue : {"TG", "tg", "TD"}) {
            std::memset(AdVenueCode, 0, 4);
            std::memcpy(AdVenueCode, venue, 2);
            DataFile f;
            int v = OpenBytes(f, b);
            EntityPtr e(ReadWorldEntity(f, v));
            auto* g = As<StartGridEntity>(e);
            ASSERT_NE(g, nullptr);
            // Both conditions are needed: version 250 with TG gives 16 rows in either letter case,
            // while version 251 with TG, or version 250 with TD, keeps the 5 from the record.
            bool forced = version == 250 && venue[1] != 'D';
            EXPECT_EQ(g->Rows, forced ? 16 : 5) << version << " " << venue;
        }
    }
    std::memcpy(AdVenueCode, saved, 4);
}

// --- Zones ---

TEST(Zone, RectangleRunsAlongItsTurnedXAxis)
{
    struct Case {
        float heading;
        float px, py;  // metres from the zone's position
        int inside;
    } cases[] = {
        // Heading 0: |dx| < HalfLength (12), |dy| < HalfWidth (3).
        {0.0f, 11.9f, 0.0f, 1},
        {0.0f, 12.1f, 0.0f, 0},
        {0.0f, 0.0f, 2.9f, 1},
        {0.0f, 0.0f, 3.1f, 0},
        // A quarter turn: the length now runs along y.
        {kPi / 2, 0.0f, 11.9f, 1},
        {kPi / 2, 0.0f, -11.9f, 1},
        {kPi / 2, 11.9f, 0.0f, 0},
        {kPi / 2, 2.9f, 0.0f, 1},
        // Turned 30 degrees: 10 m along (cos, sin) is inside, 10 m along (cos, -sin) is not
        // (it lies 10 sin 60 = 8.7 m across).
        {kPi / 6, 10.0f * 0.8660254f, 10.0f * 0.5f, 1},
        {kPi / 6, 10.0f * 0.8660254f, -10.0f * 0.5f, 0},
    };
    for (const Case& c : cases) {
        ZoneEntity z;
        // An offset position shows that the point is judged relative to the zone; a test against
        // absolute coordinates would fail at 100 m and -50 m.
        z.X = 100 * 65536;
        z.Y = -50 * 65536;
        z.Heading = c.heading;
        z.HalfLength = 12.0f;
        z.HalfWidth = 3.0f;
        z.ComputeBounds();
        EXPECT_EQ(ZoneContains(z, z.X + FxFromFloat(c.px), z.Y + FxFromFloat(c.py)), c.inside)
            << "heading " << c.heading << " at " << c.px << ", " << c.py;
    }
}

TEST(Zone, DefaultsAndReadBack)
{
    EntityPtr fresh(NewZoneEntity(0, 0, 0));
    auto* z0 = As<ZoneEntity>(fresh);
    ASSERT_NE(z0, nullptr);
    EXPECT_EQ(z0->PitSpeed, 80);
    EXPECT_EQ(z0->HalfLength, 5.0f);
    EXPECT_EQ(z0->HalfWidth, 30.0f);
    z0->ComputeBounds();
    // ReachSq is the squared distance to a corner: 5 x 5 + 30 x 30 = 925. It comes from
    // ComputeBounds, which must therefore run after a half size is set.
    EXPECT_EQ(z0->ReachSq, 925.0f);

    ZoneEntity src;
    src.ZoneFlags = ZONE_CAMERA | ZONE_PLACED;
    src.PitSpeed = 60;
    src.ZoneByte1 = 1;
    src.ZoneByte2 = 2;
    src.ZoneByte3 = 3;
    src.Heading = 0.3f;
    src.ZoneFloat = 7.0f;
    src.HalfLength = 4.0f;
    src.HalfWidth = 9.0f;
    src.CameraPoint = {65536, -65536, 3 * 65536};
    src.CameraFov = 45.0f;
    auto bytes = EntityRecord(ENT_ZONE, 5, 6, [&](DataFile& f) { WriteZoneBody(f, src); });
    EntityPtr e = ReadRecord(bytes, bytes.size());
    auto* z = As<ZoneEntity>(e);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->ZoneFlags, ZONE_CAMERA);  // the placed flag is the world's, not the file's
    EXPECT_EQ(z->PitSpeed, 60);
    EXPECT_EQ(z->ZoneByte3, 3);
    EXPECT_EQ(z->HalfWidth, 9.0f);
    EXPECT_EQ(z->CameraPoint.z, 3 * 65536);
    EXPECT_EQ(z->CameraFov, 45.0f);
    // A camera zone cut before its camera point is refused.
    EXPECT_EQ(ReadRecord(bytes, bytes.size() - 8), nullptr);
}

// --- Person figures ---

TEST(PersonFigure, ReadBackAndBounds)
{
    PersonFigure src;
    src.FigureWord = 77;
    src.Heading = -1.5f;
    src.FigureHeight = 1.25f;
    auto bytes = EntityRecord(ENT_PERSON, 3 * 65536, 4 * 65536,
                              [&](DataFile& f) { WritePersonFigureBody(f, src); });
    EntityPtr e = ReadRecord(bytes, bytes.size());
    auto* p = As<PersonFigure>(e);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->FigureWord, 77);
    EXPECT_EQ(p->Heading, -1.5f);
    p->ComputeBounds();
    // In 16.16 units 0x20000 is 2 m. The centre is raised by FigureHeight: 1.25 x 65536 = 81920.
    EXPECT_EQ(p->Radius, 0x20000);
    EXPECT_EQ(p->Centre.z, 81920);
    EXPECT_EQ(ReadRecord(bytes, bytes.size() - 1), nullptr);
}

TEST(PersonFigure, BuildPicksAStandingVariantWithoutTouchingTheRaceGenerator)
{
    FigureModels models;
    models.HasStandingBody = 1;
    models.StandingVariants.resize(5);
    // This is the one variant with bit 0, so a random search must end at 3 whatever numbers it
    // draws.
    models.StandingVariants[3].Flags = 1;
    DriverFigures = &models;
    PersonFigure f;
    f.X = 65536;
    f.Heading = 0.5f;
    // A known value set before the build reveals any draw from the race generator, which would
    // shift the sequence for its other users.
    RaceRandom = 1234;
    BuildFigure(f);
    ASSERT_NE(f.Pose, nullptr);
    EXPECT_EQ(f.Pose->Variant, 3);
    EXPECT_EQ(RaceRandom, 1234);
    // FreeFigure also nulls Pose, so the second BuildFigure below starts from an empty figure.
    FreeFigure(f);
    EXPECT_EQ(f.Pose, nullptr);

    // No variant carries bit 0: the search ends after one generator period with none.
    models.StandingVariants[3].Flags = 0;
    BuildFigure(f);
    ASSERT_NE(f.Pose, nullptr);
    EXPECT_EQ(f.Pose->Variant, -1);
    DriverFigures = nullptr;
}

TEST(PersonFigure, CheckpointFigureVariants)
{
    std::vector<FigureVariant> v(5);
    v[1].Flags = 1;
    v[2].Flags = 1 | (1u << 8);
    v[3].Flags = 1u << 9;
    v[4].Flags = 1;
    // Number 0 looks at bit 0 alone. Number 1 needs bit 8 together with bit 0, which variant 2
    // has, and number 2 takes variant 3 on bit 9 without bit 0.
    EXPECT_EQ(CheckpointFigureVariant(v, 0), 4);  // the last with bit 0
    EXPECT_EQ(CheckpointFigureVariant(v, 1), 2);
    EXPECT_EQ(CheckpointFigureVariant(v, 2), 3);
    std::vector<FigureVariant> none(2);
    // Bit 8 without bit 0 is not enough for number 1, so the answer is -1 and a caller must check
    // it before indexing.
    none[1].Flags = 1u << 8;
    EXPECT_EQ(CheckpointFigureVariant(none, 1), -1);
}

// --- Crowd lines ---

TEST(CrowdLine, OnePlacePerPointEightMetres)
{
    // The length over 0.8 is cut to a whole number, yet 4.0 gives 4 and 80.0 gives 99. The float
    // nearest to 0.8 lies just above it, so the unrounded quotient stays below 5 and 100. A change
    // in rounding would move these counts.
    struct Case {
        float length;
        int places;
    } cases[] = {{4.0f, 4}, {4.1f, 5},   {0.0f, 0},  {0.79f, 0},
                 {0.8f, 1}, {80.0f, 99}, {0.81f, 1}, {8.0f, 9}};
    for (const Case& c : cases)
        EXPECT_EQ(CrowdPlaceCount(c.length), c.places) << c.length;
}

namespace {

// Body 0 lacks flag 2 and must not be chosen. Body 1 has two variants whose kind bit 4 matches a
// line of CrowdKind 4; body 2 may be chosen but has no variants, so its figures get Variant -1.
FigureModels CrowdModels()
{
    FigureModels m;
    m.CrowdBodies.resize(3);
    m.CrowdBodies[1].Flags = 2;
    m.CrowdBodies[1].BaseScale = 1.0f;
    m.CrowdBodies[1].Variants.resize(2);
    m.CrowdBodies[1].Variants[0].KindBits = 1u << 4;
    m.CrowdBodies[1].Variants[1].KindBits = 1u << 4;
    m.CrowdBodies[1].Variants[1].Flags = 4;
    m.CrowdBodies[1].Variants[1].HasRange = 1;
    m.CrowdBodies[1].Variants[1].Lo = 0.0f;
    m.CrowdBodies[1].Variants[1].Hi = 1.0f;
    m.CrowdBodies[2].Flags = 2;
    m.CrowdBodies[2].BaseScale = 1.1f;
    return m;
}

}  // namespace

TEST(CrowdLine, FillIsRepeatableAndLeavesTheRaceGenerator)
{
    FigureModels models = CrowdModels();
    DriverFigures = &models;
    CrowdLine line;
    // 80.4 / 0.8 is 100.5, which cuts to 100; an even 80 m would give 99.
    line.LineLength = 80.4f;  // 100 places
    line.CrowdKind = 4;
    line.Heading = kPi / 2;
    line.X = 10 * 65536;
    // Height runs from 1 m to 3 m along the line, so the z of a figure must fall between the two.
    line.StartHeight = 1.0f;
    line.EndHeight = 3.0f;

    RaceRandom = 4321;
    FillCrowd(line, 0.5f);
    EXPECT_EQ(RaceRandom, 4321);
    // A fill of 0.5 leaves about half of the 100 places taken, by chance, so 31 to 69 figures are
    // accepted.
    EXPECT_GT(line.FigureCount, 30);
    EXPECT_LT(line.FigureCount, 70);
    // The origins are copied because the next FillCrowd may replace the Figures array they live
    // in.
    std::vector<FxVector> first;
    for (int i = 0; i < line.FigureCount; ++i) {
        const FigurePose& f = line.Figures[i];
        first.push_back(f.Origin);
        EXPECT_TRUE(f.Body == 1 || f.Body == 2) << i;
        // Heading a quarter turn: the line runs along +y from y = -40.2 m to 40.2 m, at x = 10 m.
        EXPECT_NEAR(M(f.Origin.x), 10.0f, 1e-2);
        EXPECT_GT(M(f.Origin.y), -40.2f);
        EXPECT_LT(M(f.Origin.y), 40.2f);
        EXPECT_GT(M(f.Origin.z), 1.0f);
        EXPECT_LT(M(f.Origin.z), 3.0f);
        if (f.Body == 2)
            EXPECT_EQ(f.Variant, -1);
        else
            EXPECT_GE(f.Variant, 0);
    }
    // The same line and fill must give the same crowd again, so the result may not depend on draws
    // made earlier.
    FillCrowd(line, 0.5f);
    ASSERT_EQ(line.FigureCount, static_cast<int>(first.size()));
    for (int i = 0; i < line.FigureCount; ++i)
        EXPECT_EQ(line.Figures[i].Origin.y, first[i].y) << i;

    // The ends of the range are exact: 0 takes no place and 1 takes each of the 100.
    FillCrowd(line, 0.0f);
    EXPECT_EQ(line.FigureCount, 0);
    FillCrowd(line, 1.0f);
    EXPECT_EQ(line.FigureCount, 100);
    FreeCrowd(line);
    EXPECT_EQ(line.Figures, nullptr);
    DriverFigures = nullptr;
}

TEST(CrowdLine, NoCrowdBodyLeavesThePlacesEmptyInsteadOfSearchingForever)
{
    FigureModels models;
    models.CrowdBodies.resize(2);  // neither has the crowd flag
    DriverFigures = &models;
    CrowdLine line;
    line.LineLength = 4.0f;
    FillCrowd(line, 1.0f);
    // The four places of a 4.0 m line still count as figures although no body could be chosen.
    // Body is -1 in them, so code that uses it as an index must check it first.
    ASSERT_EQ(line.FigureCount, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(line.Figures[i].Body, -1);
    DriverFigures = nullptr;
}

TEST(CrowdLine, ReadRefusesBadKindAndLength)
{
    // The kind must lie in 0 to 31, the bit numbers of a 32-bit KindBits. NaN needs its own care
    // in the reader, because it compares false with any limit and would pass a plain "less than
    // zero" test.
    struct Case {
        int32_t kind;
        float length;
        bool ok;
    } cases[] = {{0, 5.0f, true},   {31, 5.0f, true},         {32, 5.0f, false},
                 {-1, 5.0f, false}, {3, -1.0f, false},        {3, 1000.0f, true},
                 {3, 1e9f, false},  {3, std::nanf(""), false}};
    for (const Case& c : cases) {
        CrowdLine src;
        src.CrowdKind = c.kind;
        src.LineLength = c.length;
        src.StartPose = 0.25f;
        auto bytes =
            EntityRecord(ENT_CROWD, 0, 0, [&](DataFile& f) { WriteCrowdLineBody(f, src); });
        std::string why;
        EntityPtr e = ReadRecord(bytes, bytes.size(), &why);
        EXPECT_EQ(e != nullptr, c.ok) << c.kind << " " << c.length << " " << why;
        if (e) {
            auto* line = As<CrowdLine>(e);
            EXPECT_EQ(line->StartPose, 0.25f);
            EXPECT_EQ(line->CrowdKind, c.kind);
        }
    }
}
