/*
 * Reads four small track entities, derives their bounds and geometry, and builds the figures that
 * stand on the track. For each entity, Read fills the record from the world file and ComputeBounds
 * then works out what the queries use, so it has to run again after a change of position or
 * heading and before ZoneContains or GridPosition. Figures are built apart from that: BuildFigure
 * and FillCrowd choose from DriverFigures, give finished poses to the FigureRender hooks, and Draw
 * submits whatever they left. Both builders roll on a private copy of RaceRandom.
 */
#include "track/smallentities.h"

#include <cmath>
#include <cstring>

#include "core/datafile.h"
#include "core/detmath.h"
#include "core/random.h"
#include "core/session.h"
#include "track/material.h"

const FigureModels* DriverFigures = nullptr;
// Each hook starts null and is tested before it is called here, so a new call needs its own test.
FigureRenderTable FigureRender;

namespace {

// The race generator's rule, x = (5x + 1) mod 65536; its period is the whole 65536 states, so
// a search that has not found what it wants after that many steps never will.
constexpr int kGeneratorPeriod = 65536;

// The mask keeps a state within 0..65535, so s * 5 + 1 cannot overflow an int. State 13107 gives
// 65536, which wraps to 0.
int NextState(int s)
{
    return (s * 5 + 1) & 0xFFFF;
}

// Entity headings become 16-bit angles by x 10430, truncated toward zero.
int32_t HeadingAngle(float heading)
{
    // 10430 is close to 65536 / (2 pi): a quarter turn, 1.5708, gives 16383, one short of 16384
    // because the cast truncates.
    float a = heading * 10430.0f;
    // Written as a negated "less than" so that NaN also gives 0. The limit lies below INT32_MAX,
    // which keeps the cast defined.
    if (!(std::fabs(a) < 2.0e9f))
        return 0;
    return static_cast<int32_t>(a);
}

// Copies the float's bits without converting the value, so a heading passes through the integer
// argument of GetPosition and back through SetPosition exactly. A heading of 1.0 travels as
// 0x3F800000.
void HeadingToBits(float heading, uint32_t& bits)
{
    std::memcpy(&bits, &heading, 4);
}

float HeadingFromBits(uint32_t bits)
{
    float h;
    std::memcpy(&h, &bits, 4);
    return h;
}

// The x and y box shrinks to the entity's own point; the extent is carried by Centre and Radius
// alone, which are what the Draw methods hand to ClipTest.
void PointBounds(WorldEntity& e, int32_t z, int32_t radius)
{
    e.Flags |= 4;
    e.MinX = e.MaxX = e.X;
    e.MinY = e.MaxY = e.Y;
    e.Centre = {e.X, e.Y, z};
    e.Radius = radius;
}

// The product is formed in 64 bits, and the shift rounds toward minus infinity: -1 times 32768
// (one half) gives -1, not 0.
int32_t FxMulInt(int32_t a, int32_t b)
{
    return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
}

// The bones go back to the renderer first, since the only pointer to them here is lost with the
// pose. Clearing the caller's pointer makes a second call do nothing.
void FreePose(FigurePose*& pose)
{
    if (pose && pose->Bones && FigureRender.FreePose)
        FigureRender.FreePose(pose->Bones);
    delete pose;
    pose = nullptr;
}

}  // namespace

// --- Person figures ---

WorldEntity* NewPersonFigure(int32_t x, int32_t y, int32_t)
{
    return NewEntityAt<PersonFigure>(x, y);
}

PersonFigure::~PersonFigure()
{
    // FreeFigure clears Pose, so destroying a figure after FreeModel releases nothing twice.
    FreeFigure(*this);
}

void PersonFigure::FreeModel()
{
    FreeFigure(*this);
}

void PersonFigure::Draw()
{
    if (!Pose || !FigureRender.DrawFigure)
        return;
    if (FigureRender.ClipTest && FigureRender.ClipTest(Centre, Radius) == 256)
        return;
    FigureRender.DrawFigure(*Pose);
}

void PersonFigure::Read(DataFile& file, int)
{
    FigureWord = ReadInt(file);
    Heading = ReadFloat(file);
    FigureHeight = ReadFloat(file);
}

void PersonFigure::GetPosition(FxVector& position, uint32_t& heading)
{
    // The height is not part of the position: z is reported as 0 and FigureHeight stays as it is
    // when the figure is moved.
    position = {X, Y, 0};
    HeadingToBits(Heading, heading);
}

// Changes the record only. A pose already built keeps its old Origin and Rotation, and Centre
// stays behind, until ComputeBounds and BuildFigure run again.
void PersonFigure::SetPosition(const FxVector& xy, uint32_t heading)
{
    X = xy.x;
    Y = xy.y;
    Heading = HeadingFromBits(heading);
}

void PersonFigure::ComputeBounds()
{
    // The sphere has a radius of 2 m (0x20000) about the point at the feet.
    PointBounds(*this, FxFromFloat(FigureHeight), 0x20000);
}

// Replaces any earlier pose, so it can be called again after a move or a model change. Without a
// standing body the old pose is still freed and the figure is left with none.
void BuildFigure(PersonFigure& figure)
{
    FreeFigure(figure);
    if (!DriverFigures || !DriverFigures->HasStandingBody)
        return;
    FigurePose* pose = new FigurePose;
    pose->Origin = {figure.X, figure.Y, FxFromFloat(figure.FigureHeight)};
    FxRotationZ(pose->Rotation, HeadingAngle(figure.Heading));
    const std::vector<FigureVariant>& variants = DriverFigures->StandingVariants;
    if (!variants.empty()) {
        // Drawn from a copy of the race generator: a run without graphics never builds
        // figures, and both must see the same race numbers.
        int g = RaceRandom & 0xFFFF;
        // Steps the generator until it lands on a variant with flag bit 0. From state 0 with four
        // variants the states 1 and 6 give variants 1 and 2, so if just variant 2 has the bit, the
        // second step takes it. If no variant has it, Variant stays -1.
        for (int step = 0; step < kGeneratorPeriod; ++step) {
            g = NextState(g);
            int v = g % static_cast<int>(variants.size());
            if (variants[v].Flags & 1) {
                pose->Variant = v;
                break;
            }
        }
    }
    // Comes after Origin, Rotation and Variant are set, because the capture works from the
    // finished pose.
    if (FigureRender.CapturePose)
        pose->Bones = FigureRender.CapturePose(*pose);
    figure.Pose = pose;
}

void FreeFigure(PersonFigure& figure)
{
    FreePose(figure.Pose);
}

int CheckpointFigureVariant(const std::vector<FigureVariant>& variants, int k)
{
    static const uint32_t kBits[3] = {1u, 1u << 8, 1u << 9};
    if (k < 0 || k > 2)
        return -1;
    // This first pass decides whether there is an answer at all; the second pass can then replace
    // its choice but cannot turn it into -1.
    int chosen = -1;
    for (size_t i = 0; i < variants.size(); ++i)
        if (variants[i].Flags & 1) {
            chosen = static_cast<int>(i);
            break;
        }
    if (chosen < 0)
        return -1;
    // The last match wins, and a variant counts here by bit 8 or 9 even without bit 0. With flags
    // {0x101, 0x001, 0x200}, k = 0 gives 1, k = 1 gives 0 and k = 2 gives 2.
    for (size_t i = 0; i < variants.size(); ++i)
        if (variants[i].Flags & kBits[k])
            chosen = static_cast<int>(i);
    return chosen;
}

// --- Zones ---

WorldEntity* NewZoneEntity(int32_t x, int32_t y, int32_t)
{
    ZoneEntity* zone = NewEntityAt<ZoneEntity>(x, y);
    // Stands as the camera point until Read meets a body whose flags carry ZONE_CAMERA.
    zone->CameraPoint = ReferenceOrigin;
    return zone;
}

void ZoneEntity::Read(DataFile& file, int)
{
    ZoneFlags = ReadInt(file);
    PitSpeed = static_cast<uint8_t>(ReadByte(file));
    ZoneByte1 = static_cast<uint8_t>(ReadByte(file));
    ZoneByte2 = static_cast<uint8_t>(ReadByte(file));
    ZoneByte3 = static_cast<uint8_t>(ReadByte(file));
    Heading = ReadFloat(file);
    ZoneFloat = ReadFloat(file);
    HalfLength = ReadFloat(file);
    HalfWidth = ReadFloat(file);
    // The camera fields exist in the file only when this bit is set, so the flags must be read
    // first; reading them regardless would shift all that follows.
    if (ZoneFlags & ZONE_CAMERA) {
        ReadFxVector(file, CameraPoint);
        CameraFov = ReadFloat(file);
    }
    // The placed flag belongs to the world's start-objects pass, not to the file.
    ZoneFlags &= ~ZONE_PLACED;
}

void ZoneEntity::GetPosition(FxVector& position, uint32_t& heading)
{
    position = {X, Y, 0};
    HeadingToBits(Heading, heading);
}

void ZoneEntity::SetPosition(const FxVector& xy, uint32_t heading)
{
    X = xy.x;
    Y = xy.y;
    Heading = HeadingFromBits(heading);
}

void ZoneEntity::ComputeBounds()
{
    PointBounds(*this, 0, 0);
    // The sine and cosine are kept so that ZoneContains needs no trigonometry per point; after a
    // change of Heading they are stale until this runs again.
    DetSinCos(Heading, HeadingSin, HeadingCos);
    // The square of the half diagonal: the default 5 m by 30 m zone gives 25 + 900 = 925.
    ReachSq = HalfLength * HalfLength + HalfWidth * HalfWidth;
}

// HalfLength is measured along the zone's own x axis turned by Heading, (cos, sin), and
// HalfWidth across it, (-sin, cos): the sense in which a zone's length runs "along the
// heading", as a crowd line runs along its turned x axis. A zone of heading 0 thus covers
// |dx| < HalfLength and |dy| < HalfWidth.
int ZoneContains(const ZoneEntity& zone, int32_t px, int32_t py)
{
    // The difference is taken in 64 bits, as two far apart 16.16 coordinates can overflow 32, and
    // is turned to float only afterwards, which keeps the precision of small offsets. With a sine
    // of 1 and cosine of 0, a point 4 m away in y and 20 m in x has along 4 and across -20, inside
    // a 5 by 30 zone.
    float dx = static_cast<float>(static_cast<int64_t>(px) - zone.X) / 65536.0f;
    float dy = static_cast<float>(static_cast<int64_t>(py) - zone.Y) / 65536.0f;
    float along = dy * zone.HeadingSin + dx * zone.HeadingCos;
    float across = dy * zone.HeadingCos - dx * zone.HeadingSin;
    return std::fabs(along) < zone.HalfLength && std::fabs(across) < zone.HalfWidth;
}

// --- Crowd lines ---

WorldEntity* NewCrowdLine(int32_t x, int32_t y, int32_t)
{
    return NewEntityAt<CrowdLine>(x, y);
}

CrowdLine::~CrowdLine()
{
    FreeCrowd(*this);
}

void CrowdLine::FreeModel()
{
    FreeCrowd(*this);
}

void CrowdLine::Draw()
{
    if (!Figures || !FigureRender.DrawFigure)
        return;
    // The whole line is culled first, so a line out of view costs one test instead of one per
    // figure.
    if (FigureRender.ClipTest && FigureRender.ClipTest(Centre, Radius) == 256)
        return;
    for (int i = 0; i < FigureCount; ++i) {
        if (FigureRender.ClipTest && FigureRender.ClipTest(Figures[i].Origin, 0x20000) == 256)
            continue;
        // A place for which no body was found stays in the array with Body -1 and has nothing to
        // draw.
        if (Figures[i].Body >= 0)
            FigureRender.DrawFigure(Figures[i]);
    }
}

void CrowdLine::Read(DataFile& file, int)
{
    CrowdWord = ReadInt(file);
    CrowdKind = ReadInt(file);
    Heading = ReadFloat(file);
    LineLength = ReadFloat(file);
    StartHeight = ReadFloat(file);
    EndHeight = ReadFloat(file);
    StartPose = ReadFloat(file);
    EndPose = ReadFloat(file);
    // After a failed read the values mean nothing, and a range message would hide the real cause.
    if (!DataFileOk(file))
        return;
    // The kind is a bit number, and the length sets how many places are walked.
    if (CrowdKind < 0 || CrowdKind > 31)
        EntityReadFail("Crowd line kind is out of range");
    else if (!(LineLength >= 0.0f && LineLength <= MAX_CROWD_LINE))
        EntityReadFail("Crowd line length is out of range");
}

void CrowdLine::GetPosition(FxVector& position, uint32_t& heading)
{
    position = {X, Y, 0};
    HeadingToBits(Heading, heading);
}

void CrowdLine::SetPosition(const FxVector& xy, uint32_t heading)
{
    X = xy.x;
    Y = xy.y;
    Heading = HeadingFromBits(heading);
}

void CrowdLine::ComputeBounds()
{
    // The sphere sits at mid height, with half the length and the full rise as its sides plus 1 m
    // for the figures: a level 5 m line gives 3.5 m.
    float half = LineLength / 2.0f;
    float rise = EndHeight - StartHeight;
    PointBounds(*this, FxFromFloat((StartHeight + EndHeight) / 2.0f),
                FxFromFloat(std::sqrt(half * half + rise * rise) + 1.0f));
}

int CrowdPlaceCount(float lineLength)
{
    // The quotient is taken in double by the single-precision 0.8, so 4.0 m gives
    // 4.99999992549 and 4 places.
    double n = static_cast<double>(lineLength) / static_cast<double>(0.8f);
    // Negated so that NaN, like a negative length, gives no places.
    if (!(n >= 0.0))
        return 0;
    // Limited before the cast, since converting a double too large for an int is undefined.
    if (n > MAX_CROWD_LINE / 0.8)
        n = MAX_CROWD_LINE / 0.8;
    return static_cast<int>(n);
}

namespace {

// The first state from g on (stepping before each test) at which pick(state) answers, or -1
// after a whole period; g is left at the state that answered.
template <class Pick>
int StepUntil(int& g, Pick pick)
{
    for (int step = 0; step < kGeneratorPeriod; ++step) {
        g = NextState(g);
        int found = pick(g);
        if (found >= 0)
            return found;
    }
    // A full period has brought g back to the state it started from.
    return -1;
}

// Puts figure i in the middle of the i-th of n equal slices, then draws body, scale and variant
// from g in that order; each draw starts where the last one stopped, so reordering them changes
// the crowd. The caller ensures that n is above 0 and DriverFigures is set.
void PlaceFigure(const CrowdLine& line, const FxMatrix& rotation, int i, int n, int& g,
                 FigurePose& fig)
{
    const FigureModels& models = *DriverFigures;
    float t = (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
    float len = line.LineLength;
    // Measured from the middle of the line: 4 m with 4 places gives -1.5, -0.5, 0.5 and 1.5, while
    // t gives 0.125, 0.375, 0.625 and 0.875.
    float lx = static_cast<float>(i) * len / static_cast<float>(n) - len / 2.0f +
               len / (2.0f * static_cast<float>(n));
    float lz = line.StartHeight + t * (line.EndHeight - line.StartHeight);
    FxVector local = {FxFromFloat(lx), 0, FxFromFloat(lz)};
    FxMatrixApply(rotation, local, fig.Origin);
    fig.Origin.x += line.X;
    fig.Origin.y += line.Y;

    int bodies = static_cast<int>(models.CrowdBodies.size());
    fig.Body = bodies == 0 ? -1 : StepUntil(g, [&](int s) {
        int b = s % bodies;
        return (models.CrowdBodies[b].Flags & 2) ? b : -1;
    });
    // Body stays -1, which makes FillCrowd skip the capture and Draw skip the figure.
    if (fig.Body < 0)
        return;
    const FigureBody& body = models.CrowdBodies[fig.Body];

    g = NextState(g);
    // Varies the body's base scale by -0.1 to +0.1 in steps of 0.001: state 301 leaves 100 after
    // the modulo and so adds nothing.
    float scale = body.BaseScale + static_cast<float>((g % 201) - 100) * 0.001f;
    int32_t fxScale = FxFromFloat(scale);
    // The scale goes into the figure's own matrix only. The line's rotation must stay unscaled, as
    // it also places the figures that follow.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            fig.Rotation.m[r][c] = FxMulInt(rotation.m[r][c], fxScale);

    // The pose parameter runs from StartPose to EndPose along the line and is divided by the
    // scale, so 0.5 becomes about 0.455 for a figure of scale 1.1.
    float p = (line.StartPose + t * (line.EndPose - line.StartPose)) / scale;
    int variants = static_cast<int>(body.Variants.size());
    if (variants == 0)
        return;
    uint32_t kindBit = 1u << line.CrowdKind;
    fig.Variant = StepUntil(g, [&](int s) {
        int v = s % variants;
        const FigureVariant& var = body.Variants[v];
        if (!(var.KindBits & kindBit))
            return -1;
        // Both limits are exclusive, and a variant without HasRange accepts any p.
        if (var.HasRange && !(var.Lo < p && p < var.Hi))
            return -1;
        return v;
    });
    if (fig.Variant >= 0) {
        const FigureVariant& var = body.Variants[fig.Variant];
        // The position of p within the range, so 0.5 between 0.4 and 0.6 gives 0.5; the test on Hi
        // and Lo prevents a division by zero.
        if ((var.Flags & 4) && var.Hi > var.Lo)
            fig.Blend = (p - var.Lo) / (var.Hi - var.Lo);
    }
}

}  // namespace

// Runs over the places twice with the same rolls: once to count the filled ones for the
// allocation, once to place them. From state 0 at 50 percent the first four rolls are 1, 6, 31 and
// 56, so three of four places are filled.
void FillCrowd(CrowdLine& line, float crowdFill)
{
    FreeCrowd(line);
    if (!DriverFigures)
        return;
    int n = CrowdPlaceCount(line.LineLength);
    int p = RoundToInt(crowdFill * 100.0f);
    if (n <= 0)
        return;
    // Every roll comes from a copy of the race generator: without graphics no crowd is built,
    // and such a run must draw the same race numbers as one that builds it.
    const int start = RaceRandom & 0xFFFF;
    int g = start;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        g = NextState(g);
        if (g % 100 < p)
            ++count;
    }
    if (count == 0)
        return;
    line.Figures = new FigurePose[count];
    line.FigureCount = count;
    FxMatrix rotation;
    FxRotationZ(rotation, HeadingAngle(line.Heading));
    g = start;
    int k = 0;
    for (int i = 0; i < n; ++i) {
        g = NextState(g);
        if (g % 100 >= p)
            continue;
        // PlaceFigure moves g by a varying number of steps. Going back to this state keeps the
        // second pass on the rolls that were counted; otherwise k could run past the array.
        int afterRoll = g;
        FigurePose& fig = line.Figures[k++];
        PlaceFigure(line, rotation, i, n, g, fig);
        if (fig.Body >= 0 && FigureRender.CapturePose)
            fig.Bones = FigureRender.CapturePose(fig);
        g = afterRoll;
    }
}

void FreeCrowd(CrowdLine& line)
{
    // Bones are handed back while the array that points to them still exists. The cleared fields
    // make a repeated call harmless and leave Draw nothing to show.
    if (line.Figures && FigureRender.FreePose)
        for (int i = 0; i < line.FigureCount; ++i)
            if (line.Figures[i].Bones)
                FigureRender.FreePose(line.Figures[i].Bones);
    delete[] line.Figures;
    line.Figures = nullptr;
    line.FigureCount = 0;
}

// --- Start grids ---

WorldEntity* NewStartGrid(int32_t x, int32_t y, int32_t)
{
    return NewEntityAt<StartGridEntity>(x, y);
}

void StartGridEntity::Read(DataFile& file, int version)
{
    GridFlags = ReadInt(file);
    Columns = static_cast<uint8_t>(ReadByte(file));
    Rows = static_cast<uint8_t>(ReadByte(file));
    BendRow = static_cast<uint8_t>(ReadByte(file));
    GridByte = static_cast<uint8_t>(ReadByte(file));
    Heading = ReadFloat(file);
    GridHeight = ReadFloat(file);
    GridWidth = ReadFloat(file);
    RowSpacing = ReadFloat(file);
    Stagger = ReadFloat(file);
    if (GridFlags & GRID_CURVED) {
        EndX = ReadInt(file);
        EndY = ReadInt(file);
        EndHeading = ReadFloat(file);
    } else {
        // Placeholders: for a straight grid ComputeBounds works out the end point and heading
        // itself.
        EndX = EndY = 0;
        EndHeading = 0.0f;
    }
    // For this two-letter venue code, in either case and in worlds up to version 250, the row
    // count from the file is replaced by 16.
    if (version <= 250 && (AdVenueCode[0] == 'T' || AdVenueCode[0] == 't') &&
        (AdVenueCode[1] == 'G' || AdVenueCode[1] == 'g') && AdVenueCode[2] == 0)
        Rows = 16;
    // Positions divide by the column count.
    if (DataFileOk(file) && Columns == 0)
        EntityReadFail("Start grid has no columns");
}

void StartGridEntity::GetPosition(FxVector& position, uint32_t& heading)
{
    position = {X, Y, 0};
    HeadingToBits(Heading, heading);
}

void StartGridEntity::SetPosition(const FxVector& xy, uint32_t heading)
{
    X = xy.x;
    Y = xy.y;
    Heading = HeadingFromBits(heading);
}

void StartGridEntity::ComputeBounds()
{
    PointBounds(*this, 0, 0);
    float s, c;
    DetSinCos(Heading, s, c);
    // The facing direction as a 16.16 unit vector: heading 0 gives (0, 65536).
    Forward = {-RoundToInt(s * 65536.0f), RoundToInt(c * 65536.0f), 0};
    int32_t ex, ey;
    float es, ec;
    // Positions wrap as the rest of the 16.16 world does: a grid reaching past the world's
    // range gives strange places, never undefined arithmetic.
    auto back = [](int32_t from, float metres, int32_t dir) {
        return FxWrapSub(from, RoundToInt(metres * static_cast<float>(dir)));
    };
    // A curved grid is straight for BendRow rows and then follows the tail to the end point from
    // the file. A straight one ends Rows x RowSpacing behind the start, 256 m by default, and has
    // its bend at the start.
    if (GridFlags & GRID_CURVED) {
        float metres = static_cast<float>(BendRow) * RowSpacing;
        BendX = back(X, metres, Forward.x);
        BendY = back(Y, metres, Forward.y);
        ex = EndX;
        ey = EndY;
        DetSinCos(EndHeading, es, ec);
    } else {
        EndHeading = Heading;
        float metres = static_cast<float>(Rows) * RowSpacing;
        EndX = ex = back(X, metres, Forward.x);
        EndY = ey = back(Y, metres, Forward.y);
        BendX = X;
        BendY = Y;
        es = s;
        ec = c;
    }
    int64_t length = IntLength2(FxWrapSub(BendX, ex), FxWrapSub(BendY, ey));
    TailLength = length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
    // The end directions are scaled by the tail's chord length, since the cubics take slopes per
    // whole tail and not per metre.
    int32_t endDirX = -RoundToInt(es * 65536.0f);
    int32_t endDirY = RoundToInt(ec * 65536.0f);
    CurveCoeffs(TailCurveX, ex, BendX, FxMulInt(TailLength, endDirX),
                FxMulInt(TailLength, Forward.x));
    CurveCoeffs(TailCurveY, ey, BendY, FxMulInt(TailLength, endDirY),
                FxMulInt(TailLength, Forward.y));
}

int GridPositionCount(const StartGridEntity& grid)
{
    int n = grid.Columns * grid.Rows;
    return n < MAX_GRID_POSITIONS ? n : MAX_GRID_POSITIONS;
}

// Fills row by row, front row first, and needs the values that ComputeBounds derives. With the
// defaults and heading 0, index 3 is row 1, column 1: 16 + 8 = 24 m back and 5 m to the positive x
// side.
void GridPosition(const StartGridEntity& grid, int index, FxVector& position, float& heading)
{
    int c = grid.Columns > 0 ? grid.Columns : 1;
    int row = index / c;
    int col = index % c;
    float d = 0.0f;
    // A single column stands on the centre line; the test also avoids dividing by c - 1 = 0.
    if (c > 1) {
        float e = static_cast<float>(col) / static_cast<float>(c - 1);
        d = grid.GridWidth * ((grid.GridFlags & GRID_MIRRORED) ? 0.5f - e : e - 0.5f);
    }
    position.z = FxFromFloat(grid.GridHeight);
    if (!(grid.GridFlags & GRID_CURVED) || row < grid.BendRow) {
        float along =
            -(static_cast<float>(row) * grid.RowSpacing) - static_cast<float>(col) * grid.Stagger;
        float s, co;
        DetSinCos(grid.Heading, s, co);
        position.x =
            FxWrapAdd(FxWrapAdd(grid.X, RoundToInt(along * static_cast<float>(grid.Forward.x))),
                      FxFromFloat(d * co));
        position.y =
            FxWrapAdd(FxWrapAdd(grid.Y, RoundToInt(along * static_cast<float>(grid.Forward.y))),
                      FxFromFloat(d * s));
        heading = grid.Heading;
        return;
    }
    float lm = static_cast<float>(grid.TailLength) / 65536.0f;
    int32_t v = 65536;  // a tail of no length puts every position at the bend
    if (lm > 0.0f) {
        // The distance still left to the far end, turned into the cubic's parameter: on a 64 m
        // tail, column 0 two 16 m rows past the bend has 32 m left, so v is 32768.
        float left = lm - static_cast<float>(row - grid.BendRow) * grid.RowSpacing -
                     static_cast<float>(col) * grid.Stagger;
        v = RoundToInt(left * 65536.0f / lm);
    }
    int32_t px = CubicEval(grid.TailCurveX, v);
    int32_t py = CubicEval(grid.TailCurveY, v);
    // The cubics run from the far end toward the bend, so their slope points forward, and
    // atan2(-x, y) inverts the (-sin, cos) of a heading.
    float h = DetAtan2(-static_cast<float>(CubicSlope(grid.TailCurveX, v)),
                       static_cast<float>(CubicSlope(grid.TailCurveY, v)));
    float s, co;
    DetSinCos(h, s, co);
    position.x = FxWrapAdd(px, FxFromFloat(d * co));
    position.y = FxWrapAdd(py, FxFromFloat(d * s));
    heading = h;
}
