// Curve surfaces (entity type 9): the drivable road between two cross sections, probed by
// wheels and contact points, meshed by level of detail, and marking the timing checkpoints.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fixed.h"
#include "physics/physobj.h"
#include "track/meshentity.h"

class SectionEntity;
struct WorldMaterial;

struct SurfaceCurve {
    uint8_t CurveKind = 0;   // 0 smooth; 2 crease; others: straight sideways
    uint8_t CurveFlags = 0;  // bit 0 smooth normals across; bit 1 degenerate (set by the build)
    uint8_t PointA = 0, PointB = 0;          // point indexes read through DirA and DirB
    int32_t LateralCurve[4] = {0, 0, 0, 0};  // s(t), fraction of the width, 16.16
    int32_t HeightCurve[4] = {0, 0, 0, 0};   // z(t), 16.16 metres
    float SlopeOffsetA = 0, AngleOffsetA = 0, SlopeOffsetB = 0, AngleOffsetB = 0;
};

// 8 bytes in file and memory.
struct SurfaceStrip {
    uint16_t StripMaterial = 0;  // world material index
    uint8_t StripSolid = 0;      // non-zero: takes part in collisions
    uint8_t StripTextureFit = 0;
    uint16_t StripWord = 0;
    uint8_t StripCurveA = 0, StripCurveB = 0;
};

inline constexpr int MAX_SURFACE_CURVES = 64;

class CurveSurface : public MeshEntity {
public:
    uint16_t SurfaceFlags = 0;  // bit 0 ground; bit 1 B copies A's shape; bit 5 front bucket
    uint8_t EndSpareA = 0, EndSpareB = 0;
    uint16_t DirA = 1, DirB = 1;  // 1 = stored point order, else reversed
    uint16_t SectionIndexA = 0, SectionIndexB = 0;
    uint8_t Checkpoint = 0;  // 0 none, 1 finish, k >= 2 checkpoint k - 1
    uint8_t SurfaceSpare = 0;
    uint8_t CurveCount = 0, StripCount = 0;
    int32_t CheckpointMask = -1;
    SurfaceCurve* Curves = nullptr;  // owned
    SurfaceStrip* Strips = nullptr;  // owned
    float SegmentLength = 1.0f;      // metres
    float TextureLength = 1.0f;
    SectionEntity* SectionA = nullptr;
    SectionEntity* SectionB = nullptr;
    // Resolved by LinkSurfaces: the world material of each strip and its bump word.
    WorldMaterial** StripMaterials = nullptr;  // owned array of StripCount pointers
    uint32_t* StripBumpWords = nullptr;        // owned

    FxVector EdgeStart = {0, 0, 0}, EdgeEnd = {0, 0, 0};
    FxVector AxisA = {0, 0, 0}, AxisB = {0, 0, 0};
    FxVector WidthA = {0, 0, 0}, WidthB = {0, 0, 0};
    int32_t SurfaceLength = 0;
    uint16_t OwnIndex = 0;
    int32_t MinZ = 0, MaxZ = 0;  // height range of the finest mesh rows

    // Where a solid strip's two curves can lie while the crossing parameter t stays within
    // one of PROBE_BANDS equal bands of 0..1 (both ends included): the range of its first
    // curve's lateral value, of the lateral step to its second curve, and of both curves'
    // heights, exactly as the probe's fixed-point cubics give them. Not Valid where a cubic's
    // sum could wrap.
    struct StripBand {
        int64_t DsLo = 0, DsHi = 0;
        int32_t SaLo = 0, SaHi = 0, ZLo = 0, ZHi = 0;
        bool Valid = false;
    };
    static constexpr int PROBE_BANDS = 16;
    // What every probe would work out from the surface alone: the edge and width steps (in
    // metres and in 16.16), the crossing equation's leading term, which of the width's axes
    // the across position is read on, the solid strips in order and the curves they name, and
    // the solid strips' bands (SolidCount x PROBE_BANDS, band by band, owned). Made by the
    // first probe after ComputeBounds, Read or FreeModel.
    struct ProbeConstants {
        bool Ready = false;
        bool AlongX = false;  // |WidthA.y| < |WidthA.x|
        float DEx = 0, DEy = 0, dWx = 0, dWy = 0, WAx = 0, WAy = 0, Qa = 0;
        FxVector dE = {0, 0, 0}, dW = {0, 0, 0};
        int SolidCount = 0, UsedCount = 0;
        uint8_t Solid[256] = {};  // strip indexes
        uint8_t Used[256] = {};   // curve indexes, ascending
        StripBand* Bands = nullptr;
        // The same bands again, four strips to a row, for a first pass of the band test
        // over four strips at a time: per band, BandRow ints each of ZHi, ZLo, the highest
        // lateral value either curve of the strip reaches (SaHi + max(0, DsHi)) and the
        // lowest (SaLo + min(0, DsLo)), the last two clamped to ints (the padding past
        // SolidCount is loaded but never counted); whether every strip of the band is Valid;
        // and the greatest magnitude of SaLo, SaHi, DsLo and DsHi over the band's strips.
        int BandRow = 0;
        int32_t* BandRows = nullptr;
        bool BandValid[PROBE_BANDS] = {};
        int64_t BandSpan[PROBE_BANDS] = {};
    };
    ProbeConstants Probe;

    ~CurveSurface() override { FreeModel(); }
    void FreeModel() override;
    int SurfaceInReach(int32_t x, int32_t y, int32_t margin) override;
    // The segment from worldPos - probe to worldPos (worldPos is the deep end).
    int ProbeSurface(const FxVector& worldPos, const FxVector& probe, ContactProbe& record,
                     int32_t* bumpKey, int32_t* bumpBlend, int32_t* bumpValue) override;
    void Read(DataFile& file, int version) override;
    void GetPosition(FxVector& position, uint32_t& heading) override;
    void SetPosition(const FxVector& xy, uint32_t heading) override;
    int TypeId() override { return ENT_SURFACE; }
    int HasMesh() override { return 1; }
    void ComputeBounds() override;
    int IsGround() override { return SurfaceFlags & 1; }
    // Level lod's mesh rows: mode 0-2 hand them to the renderer's mesh builder (mode 0 with
    // the fitted texture widths), mode 3 sets the box and height range, mode 4 the radius.
    // Levels come from ComputeBounds (Lods[i].Subdivisions rows, Lods[i].FarDistance).
    void CreateLodInstance(int level, int mode) override;
};

// What the renderer's mesh builder gets for one level of a surface.
struct SurfaceMeshInput {
    const CurveSurface* Surface = nullptr;
    int Level = 0;
    int Subdivisions = 0;            // rows - 1
    const FxVector* Rows = nullptr;  // (Subdivisions + 1) x CurveCount points, row by row
    // (Subdivisions + 1) x 2 StripCount unit normals: per row, each strip's two sides.
    const Vec3* Normals = nullptr;
    const float* FitWidths =
        nullptr;  // per strip, metres (0: the texture keeps its scale), or null
    const MeshLightLevel* Light = nullptr;  // this level's lighting in the current scheme
    float SegmentLength = 1.0f;             // metres per row
    float TextureLength = 1.0f;
    int32_t NearDistance = 0, FarDistance = 0;  // band the instance serves, 16.16 m
    int Mode = 0;
};

// The record of the ground queries: a contact probe followed by the checkpoint a curve
// surface reports while CheckpointProbeMask is set. Curve surfaces write HitCheckpoint only
// while that mask is non-zero, and only ground queries set it, so a plain ContactProbe never
// sees the write.
struct GroundProbe {
    ContactProbe Contact;
    int32_t HitCheckpoint;
};
static_assert(offsetof(GroundProbe, Contact) == 0);

extern int32_t CheckpointProbeMask;

// Resolves every surface's section indexes (each must name a section) and checks its curve
// point indexes against those sections and its strip material indexes against the table
// (materials may be null with materialCount giving the valid range). False and *error
// otherwise.
bool LinkSurfaces(WorldEntity** entities, int count, WorldMaterial* materials,
                  const uint32_t* bumpWords, int materialCount, const char** error);

// Reads one strip (8 bytes; equal curve bytes are followed by two i32 whose low bytes
// replace them).
void ReadSurfaceStrip(SurfaceStrip& strip, DataFile& file, int version);
void WriteSurfaceStrip(const SurfaceStrip& strip, DataFile& file);
// The writer twin of Read (version 251): the body after the entity header.
void SurfaceWriteBody(const CurveSurface& s, DataFile& file);

// Fills rows[(n + 1) x CurveCount] with the mesh rows of n subdivisions (row 0 the A ends,
// row n the B ends).
void SurfaceMeshRows(const CurveSurface& s, int n, FxVector* rows);

// The normals of every strip's two sides at parameter t (16.16): out[2 k] at the strip's
// curve A, out[2 k + 1] at its curve B (unit floats). A degenerate curve gives (0, 0, 1); at a
// curve with CurveFlags bit 0 every strip side meeting there takes the normalised sum.
void SurfaceNormals(const CurveSurface& s, int32_t t, Vec3* out);

// Bump tables of the road surfaces.
inline constexpr int32_t BUMP_SEED = 30168, BUMP_COUNT = 32, BUMP_RADIUS = 48;
extern int8_t BumpHeights[256 * 256];
extern uint8_t BumpRamp[256];
void BuildBumpTables(int32_t seed = BUMP_SEED, int32_t count = BUMP_COUNT,
                     int32_t radius = BUMP_RADIUS);
// The bump height (16.16 metres x amplitude) of a material bump word at parameter t (16.16)
// and point p; 0 for a word the tables cannot serve (shift outside 16..31, mode-2 index above
// 255).
int32_t SurfaceBump(const CurveSurface& s, uint32_t word, int32_t t, const FxVector& p);
