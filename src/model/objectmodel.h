// Object models: the one stored form of every static 3D shape (vehicle bodies "data\veh\*.vob",
// the wheel rim inside a car definition, the helmet, driver parts, world object definitions)
// and the in-memory ObjectModel record read from it.
//
// This module is the processor side only: reading, the fixes for older files, list sorting,
// and the edits other code makes on a loaded model (clock dial, mirroring, driver side,
// revolving a rim segment). It draws nothing and needs no graphics, so the physics and the
// track world read models in runs without them; turning a model into drawable objects is
// the renderer's. The physics hull is in physics/physhull.h.
//
// Units: positions are model-space metres in 16.16 (z up); angles are 16-bit (65536 = one
// turn). Stored fields are little-endian. A KDEOBJ file is the data-file frame (magic "KDEOBJ",
// version at most 251) followed by one model record; the record's field map is written out
// next to its writer in tools/zyndata/vob_file.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/fixed.h"

struct DataFile;
struct Material;

inline constexpr int OBJECT_MODEL_VERSION = 251;  // newest KDEOBJ version read
inline constexpr int MODEL_MAX_LODS = 4;
inline constexpr int MODEL_MAX_POINTS = 16384;  // point references keep 14 bits
inline constexpr int MODEL_PART_NAMES = 32;
inline constexpr int MODEL_PART_NAME_SIZE = 8;
inline constexpr int MODEL_MAX_DEPTH = 8;  // nesting of sub-objects taken from a file

// Model flags.
inline constexpr uint16_t MODEL_TWIN = 0x01;       // as a sub-object: built as stored and mirrored
inline constexpr uint16_t MODEL_NO_GROUPS = 0x40;  // no group block after the triangles
inline constexpr uint16_t MODEL_LIGHTS_NAMED = 0x80;  // light part names in the current form
inline constexpr uint16_t MODEL_FRESH_FLAGS = 0x22;

// Point flags.
inline constexpr uint8_t POINT_HAS_TWIN = 0x01;     // a mirror twin at (-x, y, z)
inline constexpr uint8_t POINT_TWIN_SHARED = 0x02;  // on the x = 0 plane: one vertex with its twin

// Triangle flags and point-reference bits.
inline constexpr uint8_t TRI_TWIN = 0x01;         // also build the mirror twin
inline constexpr uint8_t TRI_DRIVER_SIDE = 0x10;  // switched by the driver-side switch
inline constexpr uint16_t REF_INDEX_MASK = 0x3FFF;
inline constexpr uint16_t REF_AXIS = 0x4000;  // only inside a revolved model
inline constexpr uint16_t REF_TWIN = 0x8000;

struct ModelPart {      // 16 bytes stored
    uint8_t colour[3];  // red, green, blue multiplied into the lit colour
    uint8_t flags;      // bit 0 self-lit; bit 2 lit-mesh normals straight up
    char name[11];      // 10 stored bytes and a terminator
    uint16_t surface;   // low byte: index into the surfaces
};

struct ModelPoint {    // 16 bytes stored
    uint8_t flags;     // POINT_ bits; bits 6-7 darkening class
    uint8_t bone;      // skeleton bone when built against one
    FxVector pos;      // 16.16 m
    uint32_t scratch;  // builders: two 16-bit vertex numbers, or a used mark
    void* vertex;      // builders: the vertex last made from this point
};

struct ModelTriangle {  // 12 bytes stored
    uint8_t flags;      // TRI_ bits
    uint8_t layer;      // option layer 0..31
    uint8_t part;       // index into the chosen row of the part table
    uint8_t weight;     // normal weight
    int8_t lod;         // negative: never built
    uint8_t group;      // smoothing group
    uint16_t ref[3];    // point references: index in 14 bits, REF_ bits above
};

struct ModelTexture {  // 20 bytes stored
    uint8_t flags[4];  // byte 0 bit 0: the car's own texture
    char name[21];     // car-own: prefix, "_" and the stored 16 bytes
};

struct ModelMaterial {  // 24 bytes stored
    char name[17];
    uint8_t flags;                             // bit 0 matt; bits 5-7 set when bound
    uint8_t orientation;                       // texture orientation 0..7
    uint8_t texture;                           // index into the textures
    uint8_t environment;                       // non-zero for sky and environment materials
    uint8_t uScale, vScale, uOffset, vOffset;  // 1/64 units
    Material* bound;                           // device material once bound, else null
};

struct ModelSurface {  // 44 bytes stored
    char name[17];
    uint8_t projection;  // 0 none; 1 (-x,z) 2 (x,z) 3 (y,z) 4 (-y,z) 5 (x,y) 6 (-x,y)
    uint8_t reserved;
    uint8_t mark;                        // builders' mark, stored 0
    int8_t rotation;                     // whole degrees, -90..90
    int32_t uStart, uEnd, vStart, vEnd;  // 16.16 m
    int32_t material;                    // for points as stored
    int32_t twinMaterial;                // for mirror-twin points
};

struct ObjectModel {
    char name[17] = {};
    uint8_t kind = 0;
    uint8_t side = 1;  // driver-side code: 1 stays, 2 mirrors, 3 moves
    uint16_t lodCount = 1;
    uint16_t flags = MODEL_FRESH_FLAGS;
    uint16_t groupCount = 0;              // smoothing groups
    int32_t lodFar[MODEL_MAX_LODS] = {};  // 16.16 m, whole metres
    uint16_t angleX = 0, angleY = 0, heading = 0, angle4 = 0;
    FxVector position = {0, 0, 0};
    uint16_t partRows = 0, partColumns = 0;
    std::vector<ModelPart> parts;  // row after row
    std::vector<ModelPoint> points;
    std::vector<ModelTriangle> triangles;
    std::vector<ModelTexture> textures;
    std::vector<ModelMaterial> materials;
    std::vector<ModelSurface> surfaces;
    std::vector<ObjectModel> subObjects;
    void* builtObject = nullptr;  // mesh object last built from the model, not owned
    char partNames[MODEL_PART_NAMES][MODEL_PART_NAME_SIZE + 1] = {};
};

// The three characters put in front of car-own texture names; the car-definition reader sets
// it to the car's code before reading the car's models.
extern char ModelTexturePrefix[4];

// Renames a texture of a model older than version 252 that the track world's scenery rules
// replace (advertising boards and the like). The track world installs it; without it names stay.
using ModelTextureRename = void (*)(char* name);
extern ModelTextureRename ModelTextureSubstitute;

void ObjectModelInit(ObjectModel* model);
void ObjectModelFree(ObjectModel* model);

// Reads a KDEOBJ file as a whole image. 0 for a missing file, a wrong magic, a version above
// 251 (the data-file messages) or a model that fails the checks of ObjectModelRead
// ("Bad object model :"), with the message and the path in *error when asked for; the caller
// shows it. With clearPlacement the three rotation angles and the twin flag are cleared.
// baseCode is the vehicle-object code or null.
int ObjectModelLoad(ObjectModel* model, const char* path, int clearPlacement, const char* baseCode,
                    std::string* error = nullptr);

// Reads one model record and its sub-objects from an open data file into a freshly
// initialised model. origin 2 marks the wheel rim embedded in a car definition.
// Counts are checked against the data left and the record's limits, and every index (point
// references, parts, textures, materials, surfaces, orientation, rotation, option layer)
// against its list: a model that breaks one is refused (false, the model emptied, the reason
// in *error when asked for). A truncated record is refused likewise.
bool ObjectModelRead(ObjectModel* model, DataFile& f, int version, int clearPlacement, int origin,
                     int readPartNames, const char* baseCode, std::string* error = nullptr);

// 0 opaque, 1 alpha-tested, 2 blended, 3 special blended (names starting "s_").
int TextureAlphaMode(const ModelTexture& texture);
// Texture index x 2, plus 1 for materials that are not matt.
int MaterialSortKey(const ModelMaterial& material);
inline bool PointHasTwin(const ModelPoint& p)
{
    return (p.flags & POINT_HAS_TWIN) != 0;
}
inline bool PointTwinShared(const ModelPoint& p)
{
    return (p.flags & POINT_TWIN_SHARED) != 0;
}

// Merges textures that differ only in case, then sorts textures by alpha mode and materials by
// sort key (both stable), keeping every index that refers to them in step.
void ObjectModelSortLists(ObjectModel* model);

// Selects the dashboard dial 1..6 in the model and all its sub-objects; others do nothing.
void ClockTexture(ObjectModel* model, int dialType);
// Mirrors the model and its sub-objects across x = 0. Twice restores it.
void ObjectModelMirror(ObjectModel* model);
void MirrorSurface(ModelSurface& surface, const ObjectModel& model);
// Switches the driver's side; twice restores the model.
void ObjectModelFinish(ObjectModel* model);
// Turns one wheel segment into n about the x axis, and back. The stored arrays are kept in
// one slot for the whole program, so each Revolve is paired with an Unrevolve of the same
// model before another is revolved. False (nothing changed) for n < 1, a slot in use or
// counts that would not fit.
bool ObjectModelRevolve(ObjectModel* model, int n);
void ObjectModelUnrevolve(ObjectModel* model, int n);

// Hook of the shared textures: whether a texture name is one the renderer knows by name
// (mirrored surfaces keep those readable). Null until the renderer sets it.
extern bool (*ModelNamedTextureKnown)(const char* name);
