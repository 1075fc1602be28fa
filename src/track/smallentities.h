// Small entities: standing person figures (type 6), zones (type 7), crowd lines (type 13) and
// start grids (type 15).
//
// Their records, world-file bodies, bounds, the zone rectangle test, the start grid's
// positions and the choice of crowd places and figure variants are here. The figures' bones
// and drawing belong to the renderer: this layer reaches them through FigureRender, a table
// the renderer fills at start-up (empty without graphics: nothing is posed or drawn).
#pragma once

#include <cstdint>
#include <vector>

#include "core/fixed.h"
#include "track/curves.h"
#include "track/entity.h"

inline constexpr int ZONE_PLANE_BYTES = 16384;
inline constexpr int MAX_GRID_POSITIONS = 32;
// Longest crowd line a world may hold, metres (1250 places).
inline constexpr float MAX_CROWD_LINE = 1000.0f;

// A crowd figure's or person figure's pose: what the renderer needs to draw the body.
struct FigurePose {
    FxMatrix Rotation = {};       // heading rotation times the figure's scale (16.16)
    FxVector Origin = {0, 0, 0};  // 16.16 metres
    int32_t Body = -1;            // index into the driver model's crowd bodies; -1 standing
    int32_t Variant = -1;         // pose or clothing variant, -1 none
    float Blend = 0.0f;           // between the variant's two poses (variant flag bit 2)
    void* Bones = nullptr;        // the renderer's captured bone states, owned by it
};

class PersonFigure : public WorldEntity {
public:
    int32_t FigureWord = 0;
    float Heading = 0.0f;        // radians
    float FigureHeight = 0.0f;   // metres, z of the feet
    FigurePose* Pose = nullptr;  // owned, while person models are built

    ~PersonFigure() override;
    void FreeModel() override;
    void Draw() override;
    void Read(DataFile& file, int version) override;
    void GetPosition(FxVector& position, uint32_t& heading) override;
    void SetPosition(const FxVector& xy, uint32_t heading) override;
    int TypeId() override { return ENT_PERSON; }
    void ComputeBounds() override;
};

// ZoneFlags bits.
inline constexpr int32_t ZONE_CAMERA = 1;  // camera fields follow in the file
inline constexpr int32_t ZONE_PLACED = 2;  // the camera zone was placed on the path

class ZoneEntity : public WorldEntity {
public:
    int32_t ZoneFlags = 0;
    uint8_t PitSpeed = 80;  // 0: no pit-lane zone
    uint8_t ZoneByte1 = 0, ZoneByte2 = 0, ZoneByte3 = 0;
    float Heading = 0.0f;  // radians
    float ZoneFloat = 0.0f;
    float HalfLength = 5.0f;  // metres along the zone's x axis turned by Heading
    float HalfWidth = 30.0f;  // metres across it
    float HeadingSin = 0.0f, HeadingCos = 1.0f;
    float ReachSq = 0.0f;  // m^2, HalfLength^2 + HalfWidth^2
    FxVector CameraPoint = {0, 0, 0};
    float CameraFov = 0.0f;                     // degrees
    int32_t LaneIndex = 0;                      // 0..7 across the road at the camera point
    uint8_t Visibility[ZONE_PLANE_BYTES] = {};  // follower's first plane at the camera point

    void Read(DataFile& file, int version) override;
    void GetPosition(FxVector& position, uint32_t& heading) override;
    void SetPosition(const FxVector& xy, uint32_t heading) override;
    int TypeId() override { return ENT_ZONE; }
    void ComputeBounds() override;
};

// 1 when the 16.16 point lies strictly inside the zone's rectangle (bounds computed).
int ZoneContains(const ZoneEntity& zone, int32_t px, int32_t py);

class CrowdLine : public WorldEntity {
public:
    int32_t CrowdWord = 0;
    int32_t CrowdKind = 0;  // 0..31: the kind bit a pose variant must carry
    float Heading = 0.0f;   // radians; the line runs along local x turned by it
    float LineLength = 5.0f;
    float StartHeight = 0.0f, EndHeight = 0.0f;  // metres
    float StartPose = 0.5f, EndPose = 0.5f;
    int32_t FigureCount = 0;
    FigurePose* Figures = nullptr;  // owned, while person models are built

    ~CrowdLine() override;
    void FreeModel() override;
    void Draw() override;
    void Read(DataFile& file, int version) override;
    void GetPosition(FxVector& position, uint32_t& heading) override;
    void SetPosition(const FxVector& xy, uint32_t heading) override;
    int TypeId() override { return ENT_CROWD; }
    void ComputeBounds() override;
};

// GridFlags bits.
inline constexpr int32_t GRID_MIRRORED = 1;  // columns numbered from the other side
inline constexpr int32_t GRID_CURVED = 2;    // the grid has a curved tail

class StartGridEntity : public WorldEntity {
public:
    int32_t GridFlags = 0;
    uint8_t Columns = 2, Rows = 16, BendRow = 0, GridByte = 0;
    float Heading = 0.0f;  // radians; the grid faces (-sin, cos)
    float GridHeight = 0.0f;
    float GridWidth = 10.0f;     // metres between the outermost columns
    float RowSpacing = 16.0f;    // metres
    float Stagger = 8.0f;        // metres each column stands further back
    int32_t EndX = 0, EndY = 0;  // 16.16, far end of the grid
    float EndHeading = 0.0f;
    Cubic TailCurveX, TailCurveY;  // from the far end (0) to the bend (1)
    FxVector Forward = {0, 65536, 0};
    int32_t BendX = 0, BendY = 0;  // 16.16, where the straight part ends
    int32_t TailLength = 0;        // 16.16, bend to far end

    void Read(DataFile& file, int version) override;
    void GetPosition(FxVector& position, uint32_t& heading) override;
    void SetPosition(const FxVector& xy, uint32_t heading) override;
    int TypeId() override { return ENT_GRID; }
    void ComputeBounds() override;
};

// min(32, Columns x Rows).
int GridPositionCount(const StartGridEntity& grid);
// Position (16.16, z the grid height) and heading (radians) of start position index.
void GridPosition(const StartGridEntity& grid, int index, FxVector& position, float& heading);

// The driver model's bodies as the figures choose them; filled by the renderer when the
// driver model is loaded.
struct FigureVariant {
    uint32_t Flags = 0;     // bit 0 standing clothing; bit 2 blend two poses
    uint32_t KindBits = 0;  // crowd kinds it suits
    int HasRange = 0;
    float Lo = 0.0f, Hi = 0.0f;  // pose parameter range
};
struct FigureBody {
    uint32_t Flags = 0;  // bit 1 crowd body
    float BaseScale = 1.0f;
    std::vector<FigureVariant> Variants;
};
struct FigureModels {
    std::vector<FigureBody> CrowdBodies;          // the crowd part table
    std::vector<FigureVariant> StandingVariants;  // clothing of the standing body
    int HasStandingBody = 0;
};
// Null while no driver model is loaded: no figure is built.
extern const FigureModels* DriverFigures;

struct FigureRenderTable {
    // Captures the bones of a built pose (crowd body, variant and blend, or standing body).
    void* (*CapturePose)(const FigurePose& pose) = nullptr;
    void (*FreePose)(void* bones) = nullptr;
    void (*DrawFigure)(const FigurePose& pose) = nullptr;
    // Culls a sphere against the view; 256 when wholly outside.
    int (*ClipTest)(const FxVector& centre, int32_t radius) = nullptr;
};
extern FigureRenderTable FigureRender;

// Gives the figure its pose and clothing variant (RaceRandom is left as it was).
void BuildFigure(PersonFigure& figure);
void FreeFigure(PersonFigure& figure);
// Fills the line's places by the fraction crowdFill (0..1) from the race generator's present
// state; RaceRandom is left as it was, so building figures never changes a race.
void FillCrowd(CrowdLine& line, float crowdFill);
void FreeCrowd(CrowdLine& line);
// Places along the line: one per 0.8 m.
int CrowdPlaceCount(float lineLength);
// The clothing variant of checkpoint figure k (0..2) from the standing body's variants: the
// first with bit 0, replaced by the last with bit 0, 8 or 9; -1 when none has bit 0.
int CheckpointFigureVariant(const std::vector<FigureVariant>& variants, int k);
