/*
 * Builds small worlds from section and surface entities, checks that their ground has no holes,
 * and writes them to and reads them from KDWORL files. Building and reading both end in
 * LinkWorldPieces, which connects the entities and computes their bounds; probing and writing work
 * on a world that has been through it. Surfaces name their sections by number, so the order of the
 * entity list carries meaning and is kept in the file. The TestWorld owns its entities and holds
 * the materials that the linked strips point to.
 */
#include "zyndata/world_file.h"

#include <cmath>

#include "core/datafile.h"
#include "core/detmath.h"
#include "core/fixed.h"
#include "track/entity.h"
#include "track/section.h"
#include "track/surface.h"
#include "track/worldload.h"

// The list holds owning raw pointers, so an entity may be in one TestWorld only. The model is
// freed while the entity still exists.
TestWorld::~TestWorld()
{
    for (WorldEntity* e : Entities) {
        e->FreeModel();
        delete e;
    }
}

// The caller owns the result. PointCount is one byte, so pts may hold at most 255 points.
SectionEntity* NewTestSection(float x, float y, float heading, const std::vector<SectionPt>& pts)
{
    auto* s = static_cast<SectionEntity*>(NewSectionEntity(FxFromFloat(x), FxFromFloat(y), 0));
    s->Heading = heading;
    s->PointCount = static_cast<uint8_t>(pts.size());
    s->Points = new SectionPoint[pts.size()];
    for (size_t i = 0; i < pts.size(); ++i) {
        s->Points[i].Lateral = FxFromFloat(pts[i].lateral);
        s->Points[i].PointHeight = FxFromFloat(pts[i].height);
    }
    return s;
}

// Here a and b are section numbers. The builders below add all sections before the first surface,
// so a section's number equals its place in the list. Each strip is a pair of curve numbers below
// points. The caller owns the result.
CurveSurface* NewTestSurface(int a, int b, int points,
                             const std::vector<std::pair<int, int>>& strips, int material,
                             const std::vector<int>& stripMaterials)
{
    auto* s = static_cast<CurveSurface*>(NewCurveSurface());
    s->SurfaceFlags = 1;
    s->DirA = 1;
    s->DirB = 2;
    s->SectionIndexA = static_cast<uint16_t>(a);
    s->SectionIndexB = static_cast<uint16_t>(b);
    s->CurveCount = static_cast<uint8_t>(points);
    s->Curves = new SurfaceCurve[points];
    // The B side is numbered backwards. With three points, curve 0 joins point 0 of section A to
    // point 2 of section B, curve 1 joins 1 to 1, and curve 2 joins 2 to 0.
    for (int c = 0; c < points; ++c) {
        s->Curves[c].PointA = static_cast<uint8_t>(c);
        s->Curves[c].PointB = static_cast<uint8_t>(points - 1 - c);
    }
    s->StripCount = static_cast<uint8_t>(strips.size());
    s->Strips = new SurfaceStrip[strips.size()];
    for (size_t i = 0; i < strips.size(); ++i) {
        // Strips beyond the end of stripMaterials fall back to material, so an empty list gives
        // every strip the same one.
        s->Strips[i].StripMaterial =
            static_cast<uint16_t>(i < stripMaterials.size() ? stripMaterials[i] : material);
        s->Strips[i].StripSolid = 1;
        s->Strips[i].StripCurveA = static_cast<uint8_t>(strips[i].first);
        s->Strips[i].StripCurveB = static_cast<uint8_t>(strips[i].second);
    }
    s->SegmentLength = 2.0f;
    s->TextureLength = 4.0f;
    return s;
}

namespace {

using Pt = SectionPt;

void Fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
}

// The list takes ownership at once, so the destructor of w frees the section even when linking
// fails later.
SectionEntity* AddSection(TestWorld& w, float x, float y, float heading, const std::vector<Pt>& pts)
{
    SectionEntity* s = NewTestSection(x, y, heading, pts);
    w.Entities.push_back(s);
    return s;
}

CurveSurface* AddSurface(TestWorld& w, int a, int b, int points,
                         const std::vector<std::pair<int, int>>& strips, int material,
                         const std::vector<int>& stripMaterials = {})
{
    CurveSurface* s = NewTestSurface(a, b, points, strips, material, stripMaterials);
    w.Entities.push_back(s);
    return s;
}

// Runs before linking on both the building and the reading path. It sets Kind for three entries
// and leaves the rest of the table as it was.
void SetMaterials(WorldMaterial* materials)
{
    materials[TEST_ROAD].Kind = 0;
    materials[1].Kind = 1;
    materials[TEST_GRASS].Kind = 2;
}

// Links the entities of w to each other and their strips to materials, which must outlive
// the entities.
bool Finish(TestWorld& w, WorldMaterial* materials, std::string* error)
{
    return LinkWorldPieces(w.Entities, materials, TEST_WORLD_MATERIALS, error);
}

// Eight sections stand 45 degrees apart on a circle of 30 m, each with its heading equal to its
// angle: section 2 is at about (0, 30), turned 90 degrees. Surface i joins section i to the next.
void Ring(TestWorld& w, bool gap)
{
    const int n = 8;
    const float radius = 30.0f;
    for (int i = 0; i < n; ++i) {
        float a = 6.2831853f * static_cast<float>(i) / n;
        float s, c;
        DetSinCos(a, s, c);
        // Lateral axis outward, to the right of the anticlockwise travel; banked 1 m up outside.
        AddSection(w, radius * c, radius * s, a, {{-5, 0}, {5, 1}});
    }
    for (int i = 0; i < n; ++i) {
        // Leaves out the span from 225 to 270 degrees. The checkpoint surfaces 0, 3 and 6 are not
        // affected.
        if (gap && i == 5)
            continue;
        // The remainder closes the ring: surface 7 runs from section 7 back to section 0.
        CurveSurface* s = AddSurface(w, i, (i + 1) % n, 2, {{0, 1}}, TEST_ROAD);
        if (i == 0 || i == 3 || i == 6) {
            s->Checkpoint = static_cast<uint8_t>(i == 0 ? 1 : (i == 3 ? 2 : 3));
            s->CheckpointMask = 0x00010002;
        }
    }
    for (int k = 0; k < 64; ++k) {
        // The half step keeps probes off the section lines: the first lies at 2.8125 degrees, and
        // each surface span gets eight. Probes 40 to 47 fall in the span that the gap leaves out.
        float a = 6.2831853f * (static_cast<float>(k) + 0.5f) / 64.0f;
        float s, c;
        DetSinCos(a, s, c);
        w.ProbeX.push_back(radius * c);
        w.ProbeY.push_back(radius * s);
    }
}

}  // namespace

// Serves built and read worlds alike. On failure the entities stay with the caller; nothing is
// freed here.
bool LinkWorldPieces(std::vector<WorldEntity*>& entities, WorldMaterial* materials,
                     int materialCount, std::string* error)
{
    const char* why = nullptr;
    int count = static_cast<int>(entities.size());
    // Sections are linked first, and a failure there skips the surfaces, so why tells of the first
    // step that failed.
    if (!LinkSections(entities.data(), count, &why) ||
        !LinkSurfaces(entities.data(), count, materials, nullptr, materialCount, &why)) {
        Fail(error, why ? why : "link failed");
        return false;
    }
    // Surfaces are built between sections that are built already.
    for (WorldEntity* e : entities)
        if (e->TypeId() == ENT_SECTION)
            e->ComputeBounds();
    // A second pass, because the list may hold a surface ahead of the sections it spans.
    for (WorldEntity* e : entities)
        if (e->TypeId() != ENT_SECTION)
            e->ComputeBounds();
    return true;
}

// Expects an empty w: entities are appended, while the surfaces name sections from 0 up, so
// leftovers from an earlier build would be picked up in place of the new sections.
bool BuildTestWorld(TestWorld& w, TestWorldKind kind, std::string* error)
{
    SetMaterials(w.Materials);
    switch (kind) {
    case TW_FLAT_SQUARE:
        AddSection(w, 0, 0, 0.0f, {{-5, 0}, {5, 0}});
        AddSection(w, 0, 10, 0.0f, {{-5, 0}, {5, 0}});
        AddSurface(w, 0, 1, 2, {{0, 1}}, TEST_ROAD);
        break;
    case TW_WALL_STRAIGHT:
        // The third point stands 2 m straight above the second, so strip {1, 2} is an upright wall
        // along the right edge.
        AddSection(w, 0, 0, 0.0f, {{-5, 0}, {5, 0}, {5, 2}});
        AddSection(w, 0, 10, 0.0f, {{-5, 0}, {5, 0}, {5, 2}});
        AddSurface(w, 0, 1, 3, {{0, 1}, {1, 2}}, TEST_ROAD);
        break;
    case TW_GRASS_STRAIGHT:
        AddSection(w, 0, 0, 0.0f, {{-5, 0}, {0, 0}, {5, 0}});
        AddSection(w, 0, 100, 0.0f, {{-5, 0}, {0, 0}, {5, 0}});
        // The left strip, lateral -5 to 0, is road and the right one, 0 to 5, is grass.
        AddSurface(w, 0, 1, 3, {{0, 1}, {1, 2}}, TEST_ROAD, {TEST_ROAD, TEST_GRASS});
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 100; ++j) {
                // Probes sit at the centres of 1 m squares, from (-4.5, 0.5) to (4.5, 99.5). The
                // nearest to the road and grass border are at -0.5 and 0.5, so none lies on an
                // edge.
                w.ProbeX.push_back(-4.5f + static_cast<float>(i));
                w.ProbeY.push_back(0.5f + static_cast<float>(j));
            }
        break;
    case TW_BANKED_RING:
    case TW_GAP_RING: Ring(w, kind == TW_GAP_RING); break;
    }
    if (kind == TW_FLAT_SQUARE || kind == TW_WALL_STRAIGHT)
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j) {
                w.ProbeX.push_back(-4.5f + static_cast<float>(i));
                w.ProbeY.push_back(0.5f + static_cast<float>(j));
            }
    return Finish(w, w.Materials, error);
}

// Succeeds when every probe point meets at least one ground entity, and stops at the first that
// meets none. A world without probe points passes, since the loop does not run.
bool ProbeTestWorld(const TestWorld& w, std::string* error)
{
    for (size_t k = 0; k < w.ProbeX.size(); ++k) {
        ContactProbe probe{};
        FxVector P = {FxFromFloat(w.ProbeX[k]), FxFromFloat(w.ProbeY[k]), FxFromFloat(-2.0f)};
        FxVector D = {0, 0, FxFromFloat(-4.0f)};
        bool hit = false;
        // SurfaceInReach screens out entities before the full probe. Only the fact of a hit
        // counts; the contents of probe are dropped.
        for (WorldEntity* e : w.Entities)
            if (e->IsGround() && e->SurfaceInReach(P.x, P.y, 0))
                hit |= e->ProbeSurface(P, D, probe, nullptr, nullptr, nullptr) != 0;
        if (!hit) {
            Fail(error, "Hole in the world at (" + std::to_string(w.ProbeX[k]) + ", " +
                            std::to_string(w.ProbeY[k]) + ")");
            return false;
        }
    }
    return true;
}

void WriteWorldEntity(WorldEntity& e, DataFile& f)
{
    int type = e.TypeId();
    // A mask of -1 has every bit set and is not stored. Otherwise bit 0x80 of the second byte
    // announces it: ConfigMask 3 with bit 4 of Flags set writes 0x84, and the mask follows the
    // four header bytes.
    bool mask = e.ConfigMask != -1;
    WriteByte(f, type);
    WriteByte(f, (mask ? 0x80 : 0) | (e.Flags & 4));
    WriteByte(f, e.PostSize);
    WriteByte(f, 0);
    if (mask)
        WriteInt(f, e.ConfigMask);
    // A surface has no position of its own in the file, as it lies between the sections it names.
    if (type != ENT_SURFACE) {
        WriteInt(f, e.X);
        WriteInt(f, e.Y);
    }
    if (type == ENT_SECTION) {
        SectionWriteBody(static_cast<SectionEntity&>(e), f);
    } else if (type == ENT_SURFACE) {
        SurfaceWriteBody(static_cast<CurveSurface&>(e), f);
    } else if (type == ENT_CAMERA) {
        auto& c = static_cast<CameraEntity&>(e);
        WriteInt(f, c.CameraFlags);
        WriteFloat(f, c.Height);
        WriteFloat(f, c.Heading);
        WriteFloat(f, c.Pitch);
        WriteFloat(f, c.Zoom);
        // The far values are present only when this bit is set, so CameraFlags has to come before
        // them for a reader to know the record's length.
        if (c.CameraFlags & 4) {
            WriteFloat(f, c.FarDistance);
            WriteFloat(f, c.NearZoom);
            WriteFloat(f, c.NearDistance);
        }
    }
}

bool WriteTestWorldFile(const char* path, TestWorld& w, std::string* error)
{
    // Probing comes before the file is created, so a world with a hole leaves the path untouched.
    if (!ProbeTestWorld(w, error))
        return false;
    DataFile f;
    if (!CreateDataFile(f, nullptr, path, "KDWORL", 251)) {
        Fail(error, f.error ? f.error : "Could not create file");
        return false;
    }
    WriteInt(f, static_cast<int32_t>(w.Entities.size()));
    for (WorldEntity* e : w.Entities)
        WriteWorldEntity(*e, f);
    if (!CloseDataFile(f)) {
        Fail(error, "Write failed");
        return false;
    }
    return true;
}

bool ReadTestWorldFile(const char* path, TestWorld& w, std::string* error)
{
    DataFile f;
    int version = 0;
    if (!OpenDataFileBounded(f, nullptr, path, "KDWORL", &version, 251, WORLD_FILE_MAX_BYTES)) {
        Fail(error, f.error ? f.error : "Could not open file");
        return false;
    }
    int32_t count = ReadInt(f);
    // Every record takes at least its 4-byte header.
    if (!DataFileOk(f) || count < 0 || count > MAX_WORLD_ENTITIES ||
        static_cast<size_t>(count) > DataFileRemaining(f) / 4) {
        Fail(error, "Entity count out of range");
        CloseDataFile(f);
        return false;
    }
    // Entities gather here rather than in w, so each early return frees those read so far and
    // leaves the list in w as it was.
    TestWorld loaded;
    for (int i = 0; i < count; ++i) {
        const char* why = nullptr;
        WorldEntity* e = ReadWorldEntity(f, version, &why);
        if (!e) {
            Fail(error, why ? why : "Entity refused");
            CloseDataFile(f);
            return false;
        }
        loaded.Entities.push_back(e);
    }
    CloseDataFile(f);
    // The strips point at w's materials: the read world outlives this function's copy.
    SetMaterials(w.Materials);
    if (!Finish(loaded, w.Materials, error))
        return false;
    // The swap hands the new entities to w, and the old ones are freed with loaded on return.
    // Probe points are not in the file, so w keeps the ones it had.
    w.Entities.swap(loaded.Entities);
    return true;
}
