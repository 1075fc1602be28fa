/*
 * Turns the driver model file into figures that can be posed and drawn. Reading fills the parts
 * and body definitions with checked counts and indices; building then expands each definition into
 * a skeleton, captures the skeleton's rest states and binds every part row to them as drawables.
 * Reading and building work on a model passed in, while loading, lookups and the track figure
 * hooks use the global Humans. Skeletons have to exist before parts are built, and the part table
 * before the figure hooks are installed. Each build or free moves the generation number on, which
 * is how a pose holding a pointer into the old table is recognised.
 */
#include "render/humans.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/datafile.h"
#include "core/messages.h"
#include "physics/physobj.h"
#include "render/entitydraw.h"
#include "render/lodbuild.h"
#include "render/modeltextures.h"
#include "render/submesh.h"
#include "track/smallentities.h"

HumanModel Humans;
uint32_t HumanModelGeneration = 0;

namespace {

constexpr const char* HUMAN_PATH = "data\\hmn\\hmn.hmn";
constexpr uint32_t ALL_LAYERS = 0xFFFFFFFFu;
constexpr float PI = 3.14159265358979f;

bool Bad(std::string* error, const char* why)
{
    if (error)
        *error = why;
    return false;
}

// Run before a list is resized, so a corrupt count cannot cause a huge allocation. The sign and
// limit tests come first because the cast to size_t would turn a negative count into an enormous
// one. bytesEach is the smallest size a record can have, so passing does not prove that the
// records are complete.
bool CountFits(DataFile& f, int32_t count, int32_t limit, size_t bytesEach)
{
    return count >= 0 && count <= limit && size_t(count) * bytesEach <= DataFileRemaining(f);
}

// The result is built in a local copy, so m and out may be the same matrix.
void Transpose(const Matrix3& m, Matrix3& out)
{
    Matrix3 t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t.m[r][c] = m.m[c][r];
    out = t;
}

// Turns column vectors: a positive angle moves y towards z. RotY moves z towards x and RotZ moves
// x towards y in the same way.
void RotX(Matrix3& m, float a)
{
    const float c = std::cos(a), s = std::sin(a);
    m = Matrix3{{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}

void RotY(Matrix3& m, float a)
{
    const float c = std::cos(a), s = std::sin(a);
    m = Matrix3{{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}

void RotZ(Matrix3& m, float a)
{
    const float c = std::cos(a), s = std::sin(a);
    m = Matrix3{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

// The product is gathered in r before the copy, so out may be the same array as v.
void Apply(const Matrix3& m, const float v[3], float out[3])
{
    float r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = m.m[i][0] * v[0] + m.m[i][1] * v[1] + m.m[i][2] * v[2];
    std::memcpy(out, r, sizeof r);
}

// The read order is the file layout: 4 + 12 + 12 + 12 + 4 bytes make the 44 of BODY_POINT_BYTES.
// The runtime index first is not stored; SkeletonExpand sets it.
bool ReadPoint(DataFile& f, BodyPoint& p)
{
    p.flags = ReadInt(f);
    for (float& h : p.half)
        h = ReadFloat(f);
    ReadFxVector(f, p.pos);
    p.yaw = ReadFloat(f);
    p.pitch = ReadFloat(f);
    p.roll = ReadFloat(f);
    ReadBytes(f, p.colour, 4);
    return DataFileOk(f);
}

// Reads 48 bytes, as BODY_LINK_BYTES says. The angles come before the limits in the file, unlike
// their order in the struct.
bool ReadLink(DataFile& f, BodyLink& l)
{
    l.type = ReadInt(f);
    l.flags = ReadInt(f);
    ReadFxVector(f, l.anchor);
    for (float& a : l.angle)
        a = ReadFloat(f);
    l.limit1 = ReadFloat(f);
    l.limit2 = ReadFloat(f);
    l.a = ReadInt(f);
    l.b = ReadInt(f);
    return DataFileOk(f);
}

// Smallest stored channel and animation record: their heads with no frames.
constexpr size_t MIN_CHANNEL_BYTES = 12;
// 24 + 12 = 36 bytes, a lower bound that CountFits uses to refuse impossible animation counts.
constexpr size_t MIN_ANIM_BYTES = 24 + MIN_CHANNEL_BYTES;

// One physics box of the skeleton: point p at x sign sx (-1 for the mirror copy).
void MakeBox(MovableObject& obj, const BodyPoint& p, float density, float sx)
{
    // These are half-extents, so the full volume is 2x * 2y * 2z, which gives the factor 8 in the
    // mass.
    const float x = p.half[0], y = p.half[1], z = p.half[2];
    const float mass = 8.0f * x * y * z * density;
    if (obj.PointCount < MOVABLE_POINTS)
        PhysObjAllocPoints(obj, MOVABLE_POINTS, 0);
    // Bits 0, 1 and 2 of k choose the signs of x, y and z, so corner 5 is (-x, y, -z).
    for (int k = 0; k < MOVABLE_POINTS && k < obj.PointCount; ++k)
        obj.Points[k].BodyPos = Vec3{(k & 1) ? -x : x, (k & 2) ? -y : y, (k & 4) ? -z : z};
    obj.Radius = std::sqrt(x * x + y * y + z * z);
    PhysObjBounds(obj);
    obj.Mass = mass;
    // Stiffness and damping grow with the mass, so heavy and light boxes have the same stiffness
    // and damping per kilogram.
    obj.Stiffness = mass * 1000.0f;
    obj.Damping = mass * 50.0f;
    obj.Inertia = Matrix3{};
    obj.InvInertia = Matrix3{};
    // The inertia of a solid box is mass / 12 times the sum of two squared full sides; with
    // half-extents that becomes mass / 3.
    const float third = mass / 3.0f;
    const float diag[3] = {third * (y * y + z * z), third * (x * x + z * z),
                           third * (x * x + y * y)};
    for (int i = 0; i < 3; ++i) {
        obj.Inertia.m[i][i] = diag[i];
        // A box with no extent across an axis has zero inertia there; its inverse is set to zero
        // instead of dividing by zero.
        obj.InvInertia.m[i][i] = diag[i] > 0.0f ? 1.0f / diag[i] : 0.0f;
    }
    std::memcpy(&obj.OwnerWords[0], p.colour, 4);
    obj.Pos = {sx < 0 ? -p.pos.x : p.pos.x, p.pos.y, p.pos.z};
    // Mirroring across the x = 0 plane reverses turns about z and y but keeps turns about x, so
    // yaw and roll change sign and pitch does not.
    BodyRotation(obj.Orient, sx * p.yaw, p.pitch, sx * p.roll);
    PhysObjReset(obj);
}

void MakeJoint(BodyJoint& j, const BodyLink& l, MovableObject* a, MovableObject* b,
               const FxVector& posA, const FxVector& posB, float sx)
{
    j = BodyJoint{};
    j.type = l.type;
    j.a = a;
    j.b = b;
    const FxVector* pos[2] = {&posA, &posB};
    MovableObject* objs[2] = {a, b};
    float* out[2] = {j.anchorA, j.anchorB};
    for (int i = 0; i < 2; ++i) {
        const float d[3] = {sx * float(l.anchor.x - pos[i]->x) / 65536.0f,
                            float(l.anchor.y - pos[i]->y) / 65536.0f,
                            float(l.anchor.z - pos[i]->z) / 65536.0f};
        Matrix3 t;
        Transpose(objs[i]->Orient, t);
        Apply(t, d, out[i]);
    }
    Matrix3 joint, inv;
    if (l.type == LINK_HINGE) {
        Matrix3 turn;
        RotX(turn, l.angle[1]);
        // The hinge turn is made relative to a, so multiplying by the inverse below leaves just
        // that turn in rest. Other types give their angles in body space and need the inverse to
        // become relative to a.
        MatrixMultiply(a->Orient, turn, joint);
    } else {
        BodyRotation(joint, sx * l.angle[0], l.angle[1], sx * l.angle[2]);
    }
    Transpose(a->Orient, inv);  // rotations: the inverse is the transpose
    MatrixMultiply(inv, joint, j.rest);
    // Multiplying by PI / 360 converts degrees to radians and halves them in one step. A limit of
    // 60 degrees becomes 2 sin(30 degrees) = 1, the chord of that angle on a unit circle.
    j.limit1 = 2.0f * std::sin(l.limit1 * PI / 360.0f);
    j.limit2 = 2.0f * std::sin(l.limit2 * PI / 360.0f);
}

// The entries and transforms the part builder binds a body's model points to: a point's bone
// byte is its body point, whose mirror copy follows it.
struct BoneBinding {
    std::vector<SkeletonEntry> entries;
    std::vector<FxTransform> transforms;
};

// Needs a definition already expanded, since SkeletonExpand sets first. There is one entry per
// stored point but one transform per counted point: single, mirrored, single gives entries (0,0),
// (1,1), (3,0) and four transforms. The cast to a byte fits because the reader allows at most 256
// counted points. Without a usable skeleton both lists stay empty.
void BindBones(const BodyDefinition* def, const BodySkeleton* skeleton, BoneBinding& out)
{
    out.entries.clear();
    out.transforms.clear();
    if (!def || !skeleton || skeleton->set.Count <= 0)
        return;
    for (const BodyPoint& p : def->points)
        out.entries.push_back(
            SkeletonEntry{uint8_t(p.first), uint8_t((p.flags & BODY_MIRRORED) ? 1 : 0)});
    out.transforms.resize(size_t(skeleton->set.Count));
    SkeletonCapture(*skeleton, out.transforms.data());
}

}  // namespace

// --- Reading ---

void BodyDefinitionFree(BodyDefinition& def)
{
    for (AnimChannel& c : def.channels)
        AnimChannelFree(c);
    def = BodyDefinition{};
}

// On failure def may keep what was read so far; HumanModelRead then empties the whole model.
bool BodyDefinitionRead(BodyDefinition& def, DataFile& f, int version, std::string* error)
{
    BodyDefinitionFree(def);
    def.density = ReadFloat(f);
    const int32_t n = ReadInt(f);
    if (!DataFileOk(f) || !CountFits(f, n, BODY_MAX_POINTS, BODY_POINT_BYTES))
        return Bad(error, "point count");
    def.points.resize(size_t(n));
    int counted = 0;
    for (BodyPoint& p : def.points) {
        ReadPoint(f, p);
        // A mirrored point becomes two boxes, so 20 stored points of which 12 are mirrored count
        // as 32 and reach the minimum of 31.
        counted += (p.flags & BODY_MIRRORED) ? 2 : 1;
    }
    if (!DataFileOk(f))
        return Bad(error, "truncated points");
    if (counted > BODY_MAX_POINTS)
        return Bad(error, "counted points");
    const bool usable = counted >= BODY_MIN_POINTS;
    if (usable) {
        def.pointCount = counted;
        // The link list is read just for a usable body; after a rejected one the next integer is
        // taken as the channel count.
        const int32_t links = ReadInt(f);
        if (!DataFileOk(f) || !CountFits(f, links, 2 * BODY_MAX_POINTS, BODY_LINK_BYTES))
            return Bad(error, "link count");
        def.links.resize(size_t(links));
        for (BodyLink& l : def.links) {
            ReadLink(f, l);
            // Links name stored points, so the bound is n and not the counted total.
            // SkeletonExpand indexes the point list with these values unchecked.
            if (l.a < 0 || l.a >= n || l.b < 0 || l.b >= n)
                return Bad(error, "link point index");
        }
        def.linkCount = links;
    } else {
        // Rejected: empty, its channels and animations read past below.
        def.points.clear();
    }
    const int32_t channels = ReadInt(f);
    if (!DataFileOk(f) || !CountFits(f, channels, BODY_CHANNELS, MIN_CHANNEL_BYTES))
        return Bad(error, "channel count");
    AnimChannel spare;
    // The channels of a rejected body are parsed into spare to move the file on to the next
    // record. They are read with the body's own counted total, although def.pointCount stays 0.
    for (int i = 0; i < channels; ++i)
        if (!AnimChannelRead(usable ? def.channels[i] : spare, f, counted, version))
            return Bad(error, "channel");
    AnimChannelFree(spare);
    const int32_t anims = ReadInt(f);
    if (!DataFileOk(f) || !CountFits(f, anims, HUMAN_MAX_ANIMS, MIN_ANIM_BYTES))
        return Bad(error, "animation count");
    std::vector<AnimRecord> records(static_cast<size_t>(anims));
    for (AnimRecord& r : records)
        if (!AnimRead(r, f, counted, version))
            return Bad(error, "animation");
    if (usable) {
        def.anims = std::move(records);
        def.animCount = anims;
    }
    // Bad returns false, so this yields true for good data and otherwise sets the reason and
    // yields false.
    return DataFileOk(f) || Bad(error, "truncated body");
}

bool HumanModelRead(HumanModel& model, DataFile& f, int version, std::string* error)
{
    // Done before the model is emptied, because the built entries point into its parts and old
    // poses have to lapse.
    HumanModelFreeBuilt(model);
    model = HumanModel{};
    auto fail = [&](const std::string& why) {
        model = HumanModel{};
        if (error)
            *error = why;
        return false;
    };
    const int32_t parts = ReadInt(f);
    if (!DataFileOk(f) || !CountFits(f, parts, HUMAN_MAX_PARTS, 12))
        return fail("part count");
    model.parts.resize(size_t(parts));
    for (HumanPart& part : model.parts) {
        part.flags = ReadInt(f);
        part.body = ReadInt(f);
        part.value = ReadFloat(f);
        ObjectModelInit(&part.model);
        std::string why;
        if (!DataFileOk(f) || !ObjectModelRead(&part.model, f, version, 1, 0, 1, nullptr, &why))
            return fail("part model " + why);
    }
    model.partCount = parts;
    const int32_t bodies = ReadInt(f);
    if (!DataFileOk(f) || !CountFits(f, bodies, HUMAN_MAX_BODIES, 8))
        return fail("body definition count");
    model.bodies.resize(size_t(bodies));
    for (BodyDefinition& def : model.bodies) {
        std::string why;
        if (!BodyDefinitionRead(def, f, version, &why))
            return fail("body definition " + why);
    }
    model.bodyCount = bodies;
    // Parts come before the bodies in the file, so their body indices can be checked only now.
    for (const HumanPart& part : model.parts)
        if (part.body < 0 || part.body >= bodies)
            return fail("part body index");
    return true;
}

// --- Skeletons ---

BodySkeleton::BodySkeleton()
{
    // Puts the set in a defined state first, since SkeletonExpand and the destructor both start by
    // freeing it.
    MovableSetInit(set);
}

BodySkeleton::~BodySkeleton()
{
    SkeletonFree(*this);
}

// Applied to a column vector, roll acts first, then pitch, then yaw. A yaw of 90 degrees alone
// turns forward (0, 1, 0) into (-1, 0, 0).
void BodyRotation(Matrix3& out, float yaw, float pitch, float roll)
{
    Matrix3 z, x, y, zx;
    RotZ(z, yaw);
    RotX(x, pitch);
    RotY(y, roll);
    MatrixMultiply(z, x, zx);
    MatrixMultiply(zx, y, out);
}

void SkeletonFree(BodySkeleton& skeleton)
{
    MovableSetFree(skeleton.set);
    skeleton.joints.clear();
    skeleton.pointCount = skeleton.linkCount = 0;
    skeleton.cleared[0] = skeleton.cleared[1] = 0;
}

// Writes first into the definition's points and links, which is why def is not const. The joints
// hold raw pointers into the set's objects and so live only as long as the set. A definition
// without points, or a failed allocation, leaves the skeleton empty.
void SkeletonExpand(BodySkeleton& skeleton, BodyDefinition& def)
{
    SkeletonFree(skeleton);
    if (def.pointCount <= 0 || !MovableSetCreate(skeleton.set, def.pointCount))
        return;
    skeleton.pointCount = def.pointCount;
    int k = 0;
    for (BodyPoint& p : def.points) {
        // A mirrored point takes two consecutive slots, the stored side and then its copy. The
        // links and BindBones find the copy at first + 1.
        p.first = k;
        MakeBox(skeleton.set.Objects[k++], p, def.density, 1.0f);
        if (p.flags & BODY_MIRRORED)
            MakeBox(skeleton.set.Objects[k++], p, def.density, -1.0f);
    }
    int joints = 0;
    for (const BodyLink& l : def.links)
        joints += (l.flags & BODY_MIRRORED) ? 2 : 1;
    skeleton.joints.resize(size_t(joints));
    skeleton.linkCount = joints;
    MovableObject* objs = skeleton.set.Objects;
    int j = 0;
    // Joints come after every box, because MakeJoint reads the orientation of both ends.
    for (BodyLink& l : def.links) {
        const BodyPoint& pa = def.points[size_t(l.a)];
        const BodyPoint& pb = def.points[size_t(l.b)];
        l.first = j;
        MakeJoint(skeleton.joints[size_t(j++)], l, &objs[pa.first], &objs[pb.first], pa.pos, pb.pos,
                  1.0f);
        if (l.flags & BODY_MIRRORED) {
            // An end without a mirror copy serves both joints: a single box at 0 linked to a
            // mirrored pair at 3 and 4 gives joints 0-3 and 0-4.
            const int ia = pa.first + ((pa.flags & BODY_MIRRORED) ? 1 : 0);
            const int ib = pb.first + ((pb.flags & BODY_MIRRORED) ? 1 : 0);
            // The mirror copy: the anchor's x difference from the stored points negated.
            MakeJoint(skeleton.joints[size_t(j++)], l, &objs[ia], &objs[ib], pa.pos, pb.pos, -1.0f);
        }
    }
    skeleton.cleared[0] = skeleton.cleared[1] = 0;
}

// The caller provides room for set.Count transforms; an empty set writes nothing.
void SkeletonCapture(const BodySkeleton& skeleton, FxTransform* out)
{
    const int n = skeleton.set.Count;
    if (n <= 0)
        return;
    std::vector<MovableState> states(static_cast<size_t>(n));
    MovableStatesCapture(skeleton.set, states.data());
    for (int i = 0; i < n; ++i) {
        out[i].m = states[i].Orient;
        out[i].origin = states[i].Pos;
    }
}

// --- Building ---

void HumanModelFreeBuilt(HumanModel& model)
{
    ++HumanModelGeneration;
    model.entries.clear();
    model.entryCount = 0;
    for (std::unique_ptr<SubMeshObject>& o : model.objects)
        if (o)
            FreeObjectTree(*o);
    model.objects.clear();
    model.skeletons.clear();
}

void HumanModelBuild(HumanModel& model)
{
    HumanModelFreeBuilt(model);  // a new generation: poses of the old entries lapse
    // Even a rejected body gets a skeleton, an empty one, so skeletons and bodies share the same
    // index.
    for (BodyDefinition& def : model.bodies) {
        model.skeletons.push_back(std::make_unique<BodySkeleton>());
        SkeletonExpand(*model.skeletons.back(), def);
    }
    int rows = 0;
    for (const HumanPart& part : model.parts)
        rows += part.model.partRows;
    // Parts with 3 and 2 rows make 5 entries and 20 drawables. The rows of a part stay next to
    // each other in the table, which StandingEntry and InstallFigureModels rely on.
    model.entries.reserve(size_t(rows));
    model.objects.reserve(size_t(rows) * HUMAN_LODS);
    BoneBinding binding;
    for (HumanPart& part : model.parts) {
        const bool bodyOk = part.body >= 0 && part.body < int(model.bodies.size());
        BindBones(bodyOk ? &model.bodies[size_t(part.body)] : nullptr,
                  bodyOk ? model.skeletons[size_t(part.body)].get() : nullptr, binding);
        // Points into binding, whose contents change with the next part, so it is valid for this
        // part alone.
        const ModelSkeleton skeleton{binding.entries.data(), int(binding.entries.size()),
                                     binding.transforms.data(), int(binding.transforms.size())};
        if (part.model.partRows > 0)
            ObjectModelPrepare(part.model, 0, 0, 0, ALL_LAYERS);
        for (int row = 0; row < part.model.partRows; ++row) {
            HumanPartEntry entry;
            entry.flags = part.flags;
            entry.body = part.body;
            entry.value = part.value;
            // Points into model.parts, so that vector must not be resized while entries exist.
            entry.model = &part.model;
            entry.row = row;
            for (int lod = 0; lod < HUMAN_LODS; ++lod) {
                auto object = std::make_unique<SubMeshObject>();
                object->Init();
                ObjectModelInstantiate(part.model, *object, nullptr, lod, 1, row, 65536, 65536,
                                       ALL_LAYERS, &skeleton);
                entry.lods[lod] = object.get();
                model.objects.push_back(std::move(object));
            }
            model.entries.push_back(entry);
        }
    }
    model.entryCount = int32_t(model.entries.size());
}

// A failed read leaves loaded at 0, so a later call tries again. The file is closed before the
// result is examined, which covers both outcomes.
int HumanModelLoad(Screen* screen)
{
    if (Humans.loaded)
        return 0;
    DataFile f;
    int version = 0;
    if (!OpenDataFile(f, screen, HUMAN_PATH, "KDHSYS", &version, HUMAN_FILE_VERSION, false))
        return 0;
    std::string why;
    const bool ok = HumanModelRead(Humans, f, version, &why);
    CloseDataFile(f);
    if (!ok) {
        const std::string text = std::string("Bad driver model file : ") + HUMAN_PATH;
        ShowFileMessage(screen, text.c_str(), why.c_str());
        return 0;
    }
    HumanModelBuild(Humans);
    Humans.loaded = 1;
    InstallFigureModels();
    return 1;
}

// The figure list is withdrawn first, then the drawables built from the parts go, and the parts'
// own models after them. Resetting Humans last also clears loaded.
void HumanModelFree()
{
    if (!Humans.loaded)
        return;
    RemoveFigureModels();
    HumanModelFreeBuilt(Humans);
    for (BodyDefinition& def : Humans.bodies)
        BodyDefinitionFree(def);
    for (HumanPart& part : Humans.parts)
        ObjectModelFree(&part.model);
    Humans = HumanModel{};
}

// Needs no file access, since the parts and definitions are still in memory. The figure list stays
// valid because the same parts give the same rows in the same order.
void HumanModelRebuild()
{
    if (!Humans.loaded)
        return;
    HumanModelBuild(Humans);
}

// --- Lookups ---

int FindHumanPart(int body)
{
    if (!Humans.loaded)
        return 0;
    for (int i = 0; i < Humans.entryCount; ++i) {
        const HumanPartEntry& e = Humans.entries[size_t(i)];
        if ((e.flags & HUMAN_SELECTABLE) && e.body == body)
            return i;
    }
    return Humans.entryCount;
}

// Together with FindHumanPart this gives an inclusive range: matches at 3, 4 and 5 return 3 and 5.
// Entry 0 needs no test because 0 is also the fallback.
int FindHumanPartLast(int body)
{
    if (!Humans.loaded)
        return 0;
    for (int i = Humans.entryCount - 1; i >= 1; --i) {
        const HumanPartEntry& e = Humans.entries[size_t(i)];
        if ((e.flags & HUMAN_SELECTABLE) && e.body == body)
            return i;
    }
    return 0;
}

// The fallback 2 can also be a real body index, so the result alone does not show that the entry
// was valid.
int HumanPartKind(int entry)
{
    if (!Humans.loaded || entry < 0 || entry >= Humans.entryCount)
        return 2;
    return Humans.entries[size_t(entry)].body;
}

int FindHumanPartFlagged()
{
    for (int i = 0; i < Humans.entryCount; ++i)
        if (Humans.entries[size_t(i)].flags & HUMAN_FIGURE)
            return i;
    return -1;
}

// --- Poses ---

bool PoseCurrent(const Pose& pose)
{
    // The null test is needed as well: a reset pose has generation 0, which equals the counter
    // before the first build.
    return pose.entry && pose.generation == HumanModelGeneration;
}

void PoseInit(Pose& pose)
{
    PoseReset(pose);
}

void PoseReset(Pose& pose)
{
    pose.transform = IdentityKey();
    pose.boneCount = 0;
    pose.bones.clear();
    pose.entry = nullptr;
    pose.generation = 0;
}

void FreePose(Pose& pose)
{
    pose.bones.shrink_to_fit();
    PoseReset(pose);
    // Clearing a vector keeps its capacity, so the memory can be given back only after the reset.
    pose.bones.shrink_to_fit();
}

void PoseFreeBones(Pose& pose)
{
    FreePose(pose);
}

void PoseSetBones(Pose& pose, const AnimRecord* anim, const BodySkeleton& skeleton)
{
    const int n = pose.boneCount > 0 ? pose.boneCount : 0;
    // Starting from identity covers bones without a source: with 40 bones and 38 keys the last two
    // stay identity. Surplus keys are ignored.
    pose.bones.assign(size_t(n), IdentityKey());
    if (anim) {
        if (!anim->a.frames.empty()) {
            const std::vector<FxTransform>& keys = anim->a.frames[0].keys;
            for (size_t i = 0; i < keys.size() && i < size_t(n); ++i)
                pose.bones[i] = keys[i];
        }
        return;
    }
    std::vector<FxTransform> snapshot(size_t(skeleton.set.Count > 0 ? skeleton.set.Count : 0));
    SkeletonCapture(skeleton, snapshot.data());
    for (size_t i = 0; i < snapshot.size() && i < size_t(n); ++i)
        pose.bones[i] = snapshot[i];
}

// --- Track figures ---

namespace {

// DriverFigures points at this object while the model is loaded.
FigureModels figureModels;

// The entry a standing figure of a clothing variant shows: the variant rows of the flagged
// part follow its first entry.
const HumanPartEntry* StandingEntry(int variant)
{
    const int first = FindHumanPartFlagged();
    if (first < 0)
        return nullptr;
    // Negative variants count as 0. If the first entry is 4 and its part has three rows, variant 2
    // gives entry 6, while variant 3 leaves the part and falls back to entry 4.
    const int i = first + (variant > 0 ? variant : 0);
    if (i >= Humans.entryCount ||
        Humans.entries[size_t(i)].model != Humans.entries[size_t(first)].model)
        return &Humans.entries[size_t(first)];
    return &Humans.entries[size_t(i)];
}

// Returns a new Pose that the caller owns and hands back through FreeFigurePose, or null when
// there is nothing to show.
void* CaptureFigurePose(const FigurePose& figure)
{
    if (!Humans.loaded || figure.Body >= 0)
        return nullptr;  // no crowd bodies in this model
    const HumanPartEntry* entry = StandingEntry(figure.Variant);
    if (!entry || entry->body < 0 || entry->body >= int(Humans.skeletons.size()))
        return nullptr;
    const BodySkeleton& skeleton = *Humans.skeletons[size_t(entry->body)];
    auto* pose = new Pose;
    PoseInit(*pose);
    pose->entry = entry;
    pose->generation = HumanModelGeneration;
    pose->transform = FxTransform{figure.Rotation, figure.Origin};
    // Has to be set before PoseSetBones, which sizes the bone list from it.
    pose->boneCount = skeleton.set.Count;
    PoseSetBones(*pose, nullptr, skeleton);
    return pose;
}

void FreeFigurePose(void* bones)
{
    // The cast back to Pose is required for the destructor to run and release the bones; null is
    // accepted.
    delete static_cast<Pose*>(bones);
}

// The generation is compared before the entry is followed, since a lapsed pose points at a freed
// table. Placement comes from the figure as it is now, not from the transform stored at capture,
// and the first level of detail is used at any distance.
void DrawFigurePose(const FigurePose& figure)
{
    const Pose* pose = static_cast<const Pose*>(figure.Bones);
    if (!pose || !PoseCurrent(*pose) || !pose->entry->lods[0] || pose->bones.empty())
        return;
    pose->entry->lods[0]->DrawBones(ViewPlacement(figure.Rotation, figure.Origin),
                                    pose->bones.data(), pose->boneCount);
}

}  // namespace

void InstallFigureModels()
{
    // Starting from an empty list keeps a repeated install from adding the variants twice.
    figureModels = FigureModels{};
    const int first = FindHumanPartFlagged();
    if (first >= 0) {
        figureModels.HasStandingBody = 1;
        for (int i = first; i < Humans.entryCount &&
                            Humans.entries[size_t(i)].model == Humans.entries[size_t(first)].model;
             ++i) {
            FigureVariant v;
            v.Flags = 1;  // every row is standing clothing
            figureModels.StandingVariants.push_back(v);
        }
    }
    DriverFigures = &figureModels;
    FigureRender.CapturePose = CaptureFigurePose;
    FigureRender.FreePose = FreeFigurePose;
    FigureRender.DrawFigure = DrawFigurePose;
}

// The FigureRender hooks stay in place: capturing returns null once the model is unloaded, drawing
// skips lapsed poses, and poses still held can be freed.
void RemoveFigureModels()
{
    DriverFigures = nullptr;
    figureModels = FigureModels{};
}
