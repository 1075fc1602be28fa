// Cloth flags (entity type 14): a rectangular banner on a vertical pole that flutters in the
// world's wind, simulated as a small mass-and-spring cloth.
//
// A grid of 4 rows by 5 columns of mass points (row 0 at the top, column 0 fixed to the pole)
// plus one point in the middle of each of the 12 cells; springs join neighbours along rows and
// columns and each cell's centre to its four corners. Gravity pulls, the wind pushes each
// point along its local cloth normal, damping calms the motion. The cloth steps in 0.01 s
// steps inside the draw, for the steps that passed since its last draw (at most four).
//
// The type-14 body in the world file, after the entity header: i32 flags; float top height
// (metres); float length along x from the pole (kept to 1..4 m); float drop (0.5..3 m; a length
// above 4 m scales the drop by 4 / length first); u16 material; u16 ignored.
#pragma once

#include <cstdint>
#include <string>

#include "track/entity.h"

struct DataFile;

inline constexpr int CLOTH_ROWS = 4;
inline constexpr int CLOTH_COLUMNS = 5;
inline constexpr int CLOTH_GRID_POINTS = CLOTH_ROWS * CLOTH_COLUMNS;
inline constexpr int CLOTH_CELLS = (CLOTH_ROWS - 1) * (CLOTH_COLUMNS - 1);

// ClothFlags bits.
inline constexpr int32_t CLOTH_BACK_SAME_U = 0x01;  // the back is not mirrored

struct ClothPoint {
    uint8_t Free = 1;  // 0: fixed to the pole
    uint8_t PointSpare[3] = {0, 0, 0};
    FxVector PointPos = {0, 0, 0};               // 16.16 metres
    float PointNormal[3] = {0.0f, -1.0f, 0.0f};  // local cloth normal; its sign is not used
    float PointVel[3] = {0.0f, 0.0f, 0.0f};      // m/s
    float PointForce[3] = {0.0f, 0.0f, 0.0f};    // N; the point's weight at each step's start
};

// One vertex of the drawn cloth: world position, the normal it is lit by, texture co-ordinates.
struct ClothVertex {
    FxVector Pos;     // 16.16 metres, world
    float Normal[3];  // negated for the back face
    float U, V;
};

// The drawn cloth: the front vertices (grid order), then the back vertices; 12 quads per side
// as two triangles each, the back wound the other way. Built in a buffer of the module, so
// drawing allocates nothing.
struct ClothMesh {
    ClothVertex Vertices[2 * CLOTH_GRID_POINTS];
    uint16_t Triangles[4 * CLOTH_CELLS][3];
};

// What the renderer offers for cloth flags. Null: nothing is drawn.
struct FlagRenderTable {
    // Draws the mesh with the world material's texture and colour (the vertices lit by their
    // normals with the material colour); material -1 when the flag's index names no material
    // of the loaded world.
    void (*DrawCloth)(int material, const ClothMesh& mesh) = nullptr;
};
extern FlagRenderTable FlagRender;

class ClothFlag : public WorldEntity {
public:
    int32_t ClothFlags = 0;
    float TopHeight = 2.0f;    // metres, z of the top edge
    float ClothLength = 2.0f;  // metres along x from the pole, 1..4
    float ClothDrop = 1.5f;    // metres, 0.5..3
    uint16_t MaterialIndex = 0;
    uint8_t LastStep = 0;  // low byte of the step counter at the last draw
    uint8_t ClothSpare = 0;
    ClothPoint GridPoints[CLOTH_GRID_POINTS];  // index 5 r + c
    ClothPoint CentrePoints[CLOTH_CELLS];      // cell of grid point (r, c) to its lower right:
                                               // index 4 (r - 1) + c - 1

    void Draw() override;
    void Read(DataFile& file, int version) override;
    void GetPosition(FxVector& position, uint32_t& heading) override;
    void SetPosition(const FxVector& xy, uint32_t heading) override;
    int TypeId() override { return ENT_FLAG; }
    // Also the rest pose: every point back in the flat cloth, at rest.
    void ComputeBounds() override;
};

ClothFlag* ClothFlagNew(int32_t x, int32_t y);
// Reads a type-14 body with the size limits applied. False, with *error, on a truncated body,
// a height that is not finite or above 32000 m in size, or a length or drop that is not finite
// or a length above 1000 m (which would leave almost no drop); the flag is then left as it was.
bool ReadClothFlagBody(ClothFlag& flag, DataFile& file, std::string* error = nullptr);

// The derived constants of a flag: point mass (kg), spring stiffness (N/m), damping (N s/m),
// weight (N along z, with the world's gravity), column and row spacing and half cell diagonal
// (metres).
struct ClothConstants {
    float Mass, Stiffness, Damping, Weight, Dx, Dz, HalfDiagonal;
};
ClothConstants ClothFlagConstants(const ClothFlag& flag);

// Adds the spring force between a and b: stretch or compression (rest metres) kept to half the
// rest length, a compressed spring pushing with an eighth of the force. Points that coincide
// have no direction and get no force.
void ClothSpring(ClothPoint& a, ClothPoint& b, float rest, float k);
// One 0.01 s step: normals, springs, then the free points move. Wind in m/s.
void ClothFlagStep(ClothFlag& flag, float windX, float windY);
// The steps since the last draw ((stepLow - LastStep) mod 256, at most four) with the loaded
// world's wind; LastStep = stepLow. Returns the steps taken.
int ClothFlagAdvance(ClothFlag& flag, uint8_t stepLow);
// The drawn cloth from the current pose, with the material's texture mapping.
void ClothFlagMesh(const ClothFlag& flag, ClothMesh& mesh);
