// The driver model: every human figure the program draws — the drivers in the cars and the
// people standing beside the track. Loaded once from "data\hmn\hmn.hmn" (magic KDHSYS,
// versions up to 251; field map beside the writer in tools/zyndata/HMNFILE.md):
//   - model parts: object models of body pieces, each tied to one body definition and built
//     into drawable objects at four levels of detail per variant row (the part table);
//   - body definitions: articulated bodies of rigid boxes (points) joined by links, with
//     animation channels and named animations (render/animfile.h), each expanded into a
//     runtime skeleton of movable physics objects whose states pose the drawn model.
//
// Units: positions 16.16 metres (body space, z up, y forward); half-extents metres; angles
// radians unless a name says otherwise; limits degrees in the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/fixed.h"
#include "core/matrix3.h"
#include "model/objectmodel.h"
#include "physics/movable.h"
#include "render/animfile.h"
#include "render/submesh.h"

struct DataFile;
struct Screen;

inline constexpr int HUMAN_FILE_VERSION = 251;
inline constexpr int BODY_CHANNELS = 18;
inline constexpr int BODY_MIN_POINTS = 31;   // counted points a usable body needs
inline constexpr int BODY_MAX_POINTS = 256;  // counted; bone numbers are bytes
inline constexpr int HUMAN_MAX_PARTS = 256;
inline constexpr int HUMAN_MAX_BODIES = 64;
inline constexpr int HUMAN_MAX_ANIMS = 256;
inline constexpr int HUMAN_LODS = 4;
inline constexpr int BODY_POINT_BYTES = 44;
inline constexpr int BODY_LINK_BYTES = 48;

// Flag bits.
inline constexpr int32_t BODY_MIRRORED = 1;     // point or link: a left/right pair
inline constexpr int32_t HUMAN_SELECTABLE = 1;  // part: found by body index
inline constexpr int32_t HUMAN_FIGURE = 4;      // part: the standing figure of the track
inline constexpr int32_t HUMAN_HELMET = 1;      // part: the figure wears a helmet
inline constexpr int32_t LINK_HINGE = 1;        // link type; other types are ball joints

// A rigid box of a body definition.
struct BodyPoint {
    int32_t flags = 0;
    int32_t first = 0;                   // first runtime index, set when expanded
    float half[3] = {0, 0, 0};           // half-extents, m
    FxVector pos = {0, 0, 0};            // 16.16 m
    float yaw = 0, pitch = 0, roll = 0;  // rad
    uint8_t colour[4] = {0, 0, 0, 0};
};

struct BodyLink {
    int32_t type = 0;
    int32_t flags = 0;
    int32_t first = 0;  // first runtime joint, set when expanded
    FxVector anchor = {0, 0, 0};
    float limit1 = 0, limit2 = 0;  // degrees
    int32_t a = 0, b = 0;          // point indices
    float angle[3] = {0, 0, 0};    // rad
};

struct BodyDefinition {
    float density = 1000.0f;  // kg/m^3
    int32_t pointCount = 0;   // counted: a mirrored pair counts twice
    int32_t linkCount = 0;    // as stored
    int32_t animCount = 0;
    std::vector<BodyPoint> points;  // as stored
    std::vector<BodyLink> links;
    AnimChannel channels[BODY_CHANNELS];
    std::vector<AnimRecord> anims;
};

// A joint of the runtime skeleton.
struct BodyJoint {
    int32_t type = 0;
    MovableObject* a = nullptr;
    MovableObject* b = nullptr;
    float anchorA[3] = {0, 0, 0};  // in A's frame, m
    float anchorB[3] = {0, 0, 0};
    Matrix3 rest = {};
    float limit1 = 0, limit2 = 0;  // chords 2 sin(limit / 2)
    int32_t state[3] = {0, 0, 0};
};

struct BodySkeleton {
    MovableSet set;  // one object per counted point
    int32_t pointCount = 0;
    int32_t linkCount = 0;  // runtime joints
    std::vector<BodyJoint> joints;
    int32_t cleared[2] = {0, 0};

    BodySkeleton();
    ~BodySkeleton();
    BodySkeleton(const BodySkeleton&) = delete;
    BodySkeleton& operator=(const BodySkeleton&) = delete;
};

struct HumanPart {
    int32_t flags = 0;
    int32_t body = 0;  // body definition; also the key parts are found by
    float value = 0.0f;
    ObjectModel model;
};

struct HumanPartEntry {
    int32_t flags = 0;
    int32_t body = 0;
    float value = 0.0f;
    ObjectModel* model = nullptr;
    int32_t row = 0;  // variant row of the model's part table
    SubMeshObject* lods[HUMAN_LODS] = {};
};

struct HumanModel {
    int loaded = 0;
    int32_t bodyCount = 0;
    std::vector<BodyDefinition> bodies;
    int32_t partCount = 0;
    std::vector<HumanPart> parts;
    std::vector<std::unique_ptr<BodySkeleton>> skeletons;  // one per body definition
    int32_t entryCount = 0;
    std::vector<HumanPartEntry> entries;
    std::vector<std::unique_ptr<SubMeshObject>> objects;  // owns the entries' drawables
};

extern HumanModel Humans;
// Counts every build and free of the model: a pose made under another number points at
// entries that are gone and is not drawn (its owner makes it again).
extern uint32_t HumanModelGeneration;

// A drawing pose of one figure.
struct Pose {
    FxTransform transform{};  // identity when reset
    int32_t boneCount = 0;
    std::vector<FxTransform> bones;  // one per counted body point
    const HumanPartEntry* entry = nullptr;
    uint32_t generation = 0;  // HumanModelGeneration when entry was taken
};

// True when the pose shows an entry of the model as it is now built.
bool PoseCurrent(const Pose& pose);

// Reads the file's records after its header into model (emptied first). False with the
// reason in *error for a count beyond its limit or the data left, an index outside its
// list, a refused object model or channel, or truncated data; the model is then empty.
bool HumanModelRead(HumanModel& model, DataFile& f, int version, std::string* error = nullptr);
// Reads one body definition. A definition with fewer than BODY_MIN_POINTS counted points is
// rejected and left empty, its channels and animations read past; false only for bad data.
bool BodyDefinitionRead(BodyDefinition& def, DataFile& f, int version, std::string* error);
void BodyDefinitionFree(BodyDefinition& def);

// Loads and builds the driver model once; 1 on success, 0 when already loaded or the file
// failed (open and header failures in the screen's dialog by the data-file reader, a bad
// file in the message list).
int HumanModelLoad(Screen* screen = nullptr);
void HumanModelFree();
// Frees the built skeletons and drawables and builds them again (after a device reset).
void HumanModelRebuild();
// Expands every body and builds the part table (HumanModelLoad does; tests call it).
void HumanModelBuild(HumanModel& model);
void HumanModelFreeBuilt(HumanModel& model);

// Part table lookups (Humans).
int FindHumanPart(int body);      // entry count when none; 0 when not loaded
int FindHumanPartLast(int body);  // scans down to entry 1; 0 when none or not loaded
int HumanPartKind(int entry);     // the body index; 2 when not loaded or out of range
int FindHumanPartFlagged();       // first entry with HUMAN_FIGURE; -1 none

// Expands the definition into its runtime skeleton (freed first).
void SkeletonExpand(BodySkeleton& skeleton, BodyDefinition& def);
void SkeletonFree(BodySkeleton& skeleton);
// Snapshot of the skeleton's current states as bone transforms (count = its objects).
void SkeletonCapture(const BodySkeleton& skeleton, FxTransform* out);
// Row-major float rotations: R = Rz(yaw) x Rx(pitch) x Ry(roll).
void BodyRotation(Matrix3& out, float yaw, float pitch, float roll);

void PoseInit(Pose& pose);
void PoseReset(Pose& pose);
void FreePose(Pose& pose);
void PoseFreeBones(Pose& pose);
// The caller sets boneCount first. With an animation the bones copy the keys of the first
// frame of its first channel (identity where it has none); without one they are a snapshot
// of the skeleton's current states.
void PoseSetBones(Pose& pose, const AnimRecord* anim, const BodySkeleton& skeleton);

// Fills DriverFigures and the figure hooks (FigureRender) while the model is loaded; clears
// them when it is freed. HumanModelLoad and HumanModelFree call them.
void InstallFigureModels();
void RemoveFigureModels();
