/*
 * Implements placed model objects: reading their body, deriving bounds and levels from the object
 * definition, building the mesh of one level, and building a physics object at the placed pose.
 * DefIndex leads to the definition through ObjectDefAt, and -1 means there is none.
 * CreateLodInstance relies on the LodCount and Lods entries that ComputeBounds fills, and both use
 * ModelObjectTransform. The object owns its LodInstance and Physics, while the definition with its
 * model or shape is shared between objects.
 */
#include "track/modelobject.h"
#include "track/entity.h"

#include <cmath>
#include <cstring>

#include "core/datafile.h"
#include "model/objectmodel.h"
#include "physics/physhull.h"
#include "physics/physobj.h"
#include "physics/physworld.h"
#include "physics/vec3.h"
#include "track/material.h"
#include "track/objectdef.h"
#include "track/roundshape.h"

void (*ObjectMessageHook)(const char* name, const char* text) = nullptr;

namespace {

// The factor that turns radians into 16-bit angles (65536 = one turn), truncated.
constexpr float ANGLE_FACTOR = 10430.0f;
// Largest angle (radians) and height (metres) taken from a file: both stay inside 16.16.
constexpr float MAX_FILE_ANGLE = 200000.0f;
constexpr float MAX_FILE_HEIGHT = 32000.0f;

// Truncates toward zero, so a quarter turn (1.5708) gives 16383 and not 16384. The input must stay
// within MAX_FILE_ANGLE: 200000 x 10430 is 2,086,000,000, which still fits int32_t.
int32_t AngleWord(float radians)
{
    return int32_t(radians * ANGLE_FACTOR);
}

// Metres to 16.16, rounded to nearest: 1.5 gives 98304. At MAX_FILE_HEIGHT the result is
// 2,097,152,000, still inside int32_t.
int32_t HeightFx(float metres)
{
    return int32_t(std::lround(double(metres) * 65536.0));
}

// The cap also protects the level distances, which multiply the radius by up to 256: 0x400000 x
// 256 is 1,073,741,824 and fits int32_t.
int32_t CapRadius(double r)
{
    return r > MODEL_MAX_RADIUS ? MODEL_MAX_RADIUS : int32_t(std::lround(r));
}

void Message(const char* name, const char* text)
{
    if (ObjectMessageHook)
        ObjectMessageHook(name, text);
}

}  // namespace

// Only the physics object is freed here; the base destructor runs next and releases the mesh and
// lighting records.
ModelObject::~ModelObject()
{
    FreeObjectPhysics(this);
}

ObjectDef* ModelObject::Def() const
{
    return ObjectDefAt(DefIndex);
}

ModelObject* ModelObjectNew(int32_t x, int32_t y, int lightSchemes)
{
    auto* obj = new ModelObject;
    obj->X = x;
    obj->Y = y;
    // The argument is a number of records, so 0 leaves LightRecords null.
    MeshEntityGiveLightRecords(*obj, lightSchemes);
    return obj;
}

// The entity factory's constructor for type 4: the world loader hands out the lighting
// records once the light schemes are known.
WorldEntity* NewModelObject(int32_t x, int32_t y, int32_t)
{
    return ModelObjectNew(x, y, 0);
}

bool ReadModelObjectBody(ModelObject& obj, DataFile& f, std::string* error)
{
    const float heading = ReadFloat(f);
    const float pitch = ReadFloat(f);
    const float roll = ReadFloat(f);
    const float height = ReadFloat(f);
    const int32_t flags = ReadInt(f);
    const int16_t def = int16_t(ReadWord(f));
    const int position = ReadByte(f);
    const int byte2 = ReadByte(f);
    auto fail = [&](const char* message) {
        if (error)
            *error = message;
        return false;
    };
    if (!DataFileOk(f))
        return fail("Placed object past the end of the file");
    for (float a : {heading, pitch, roll}) {
        // The finite test is needed as well, because a NaN compares false and would pass the range
        // test alone.
        if (!std::isfinite(a) || std::fabs(a) > MAX_FILE_ANGLE)
            return fail("Placed object angle out of range");
    }
    if (!std::isfinite(height) || std::fabs(height) > MAX_FILE_HEIGHT)
        return fail("Placed object height out of range");
    // The world's definition table must be loaded before this runs, or any index other than -1 is
    // refused.
    if (def != -1 && !ObjectDefAt(def))
        return fail("Placed object names a missing object definition");
    // Nothing is stored before every check has passed, which is what keeps the object unchanged on
    // failure.
    obj.Heading = heading;
    obj.Pitch = pitch;
    obj.Roll = roll;
    obj.Height = height;
    obj.ModelFlags = flags;
    obj.DefIndex = def;
    obj.PositionNumber = uint8_t(position);
    obj.ModelByte2 = uint8_t(byte2);
    if (!(flags & MODEL_FLAG_NEW) && def != -1)
        FreeLodInstance(obj);
    return true;
}

void ModelObject::Read(DataFile& file, int /*version*/)
{
    // A body that fails to read leaves an object without a definition, so it gets no mesh.
    if (!ReadModelObjectBody(*this, file))
        DefIndex = -1;
}

void ModelObject::GetPosition(FxVector& position, uint32_t& heading)
{
    position = {X, Y, 0};
    // The heading travels as the raw bits of the float, not as an angle word; SetPosition reverses
    // the copy.
    std::memcpy(&heading, &Heading, sizeof heading);
}

void ModelObject::SetPosition(const FxVector& xy, uint32_t heading)
{
    X = xy.x;
    Y = xy.y;
    float h;
    std::memcpy(&h, &heading, sizeof h);
    // Bits that form a NaN, an infinity or too large an angle leave the old heading in place,
    // though X and Y have already moved.
    if (std::isfinite(h) && std::fabs(h) <= MAX_FILE_ANGLE)
        Heading = h;
    // The mesh was built from the old transform, so it is dropped and a later draw builds a new
    // one.
    ModelObjectRelease(this);
}

void ModelObjectTransform(const ModelObject& obj, FxMatrix& rotation, FxVector& origin)
{
    FxHeadingPitchRoll(rotation, AngleWord(obj.Heading), AngleWord(obj.Pitch), AngleWord(obj.Roll));
    const ObjectDef* def = obj.Def();
    const double scale = def ? def->Scale : 1.0;
    // Putting the scale into the matrix makes one multiplication both rotate and scale: an element
    // of 65536 with scale 1.5 becomes 98304.
    for (auto& row : rotation.m)
        for (int32_t& e : row)
            e = int32_t(std::lround(e * scale));
    origin = {obj.X, obj.Y, HeightFx(obj.Height)};
}

void ModelObject::ComputeBounds()
{
    // The box is only the placing point; the object's extent is carried by Centre and Radius.
    MinX = MaxX = X;
    MinY = MaxY = Y;
    const ObjectDef* def = Def();
    // Without usable shape data the object shrinks to a point. ModelObjectDetach reaches this
    // branch through ReleaseMeshes after clearing DefIndex.
    if (!def || (def->ObjKind == OBJ_KIND_MODEL && !def->Model) ||
        (def->ObjKind == OBJ_KIND_ROUND && !def->Shape) || def->ObjKind > OBJ_KIND_ROUND) {
        Radius = 0;
        Centre = {X, Y, 0};
        return;
    }
    FxVector local = {0, 0, 0};
    int32_t r = 0;
    if (def->ObjKind == OBJ_KIND_MODEL) {
        int32_t radius = 0;
        HullBounds(*def->Model, local, radius);
        r = CapRadius(double(radius) * def->Scale);
        const int count = def->Model->lodCount < 1               ? 1
                          : def->Model->lodCount > MESH_MAX_LODS ? MESH_MAX_LODS
                                                                 : def->Model->lodCount;
        LodCount = uint8_t(count);
        for (int i = 0; i < count; ++i) {
            const int32_t far = def->Model->lodFar[i];
            // No level reaches beyond 256 radii, and the last one ends exactly there: a 2 m radius
            // (131072) gives 33554432, or 512 m.
            Lods[i].FarDistance = far < r * 256 ? far : r * 256;
        }
        Lods[count - 1].FarDistance = r * 256;
        DistanceLevels = 1;
    } else {
        RoundShape& shape = *def->Shape;
        // This changes the shared shape, so the raised segment count holds for every object using
        // the definition.
        if (shape.Segments < ROUND_MIN_SEGMENTS)
            shape.Segments = ROUND_MIN_SEGMENTS;
        if (shape.Profile.count > 0) {
            float h0 = shape.Profile.items[0].b, h1 = h0;
            for (const FloatPair& p : shape.Profile.items) {
                h0 = std::min(h0, p.b);
                h1 = std::max(h1, p.b);
            }
            // The sphere is centred at mid-height and reaches the farthest profile point. Points
            // (1, 0) and (1, 2) give m = 1 and a radius of 1.414, which is 92682 in 16.16 at scale
            // 1. An empty profile leaves r at 0.
            const double m = (double(h0) + h1) / 2;
            double radius = 0.0;
            for (const FloatPair& p : shape.Profile.items)
                radius = std::max(radius, std::sqrt(double(p.a) * p.a + (p.b - m) * (p.b - m)));
            local = {0, 0, HeightFx(float(m))};
            r = CapRadius(radius * def->Scale * 65536.0);
        }
        const int n = shape.Segments;
        Lods[0].Subdivisions = int16_t(n);
        Lods[0].FullDetail = 1;
        Lods[0].FarDistance = r * 32;
        int count = 1;
        // A shape with 16 segments gets levels of 16, 8 and 4, ending at 32, 128 and 256 radii;
        // one with 9 skips the middle level and gets 9 and 3.
        if (n > 9) {
            Lods[count].Subdivisions = int16_t(n >> 1);
            Lods[count].FullDetail = 0;
            Lods[count].FarDistance = r * 128;
            ++count;
        }
        Lods[count].Subdivisions = int16_t(n > 11 ? n >> 2 : 3);
        Lods[count].FullDetail = 0;
        ++count;
        Lods[count - 1].FarDistance = r * 256;
        LodCount = uint8_t(count);
        // With 0 here ScaledLodDistance returns 0, so ChooseLod stays at level 0 whatever the
        // distances above.
        DistanceLevels = 0;
    }
    Radius = r;
    FxMatrix rotation;
    FxVector origin;
    ModelObjectTransform(*this, rotation, origin);
    FxVector c;
    // local is still unscaled, because the matrix carries the scale; r was scaled separately
    // above.
    FxMatrixApply(rotation, local, c);
    Centre = {int32_t(uint32_t(c.x) + uint32_t(origin.x)),
              int32_t(uint32_t(c.y) + uint32_t(origin.y)),
              int32_t(uint32_t(c.z) + uint32_t(origin.z))};
}

void ModelObject::CreateLodInstance(int level, int mode)
{
    ObjectDef* def = Def();
    if (!def || level < 0 || level >= LodCount || !ObjectRender.BuildLevel)
        return;
    const MeshLightLevel* light = LightLevelFor(*this, level);
    const float lightValue = CurrentLightScheme >= 0 && CurrentLightScheme < LightSchemeCount
                                 ? LightRecords[CurrentLightScheme].LightValue
                                 : 0.0f;
    FxMatrix rotation;
    FxVector origin;
    ModelObjectTransform(*this, rotation, origin);
    int transparent = 0, alphaTested = 0;
    if (def->ObjKind == OBJ_KIND_ROUND && def->Shape) {
        MeshInstance* built =
            ObjectRender.BuildLevel(*def, rotation, origin, level, Lods[level].Subdivisions, mode,
                                    light, lightValue, &transparent, &alphaTested);
        // A round shape takes its draw mode from its band materials, not from the two values
        // BuildLevel returns. Bands whose material index lies outside the table are skipped.
        for (const RoundBand& band : def->Shape->Bands) {
            if (!WorldMaterials || band.Material >= WorldMaterials->Materials.size())
                continue;
            const uint8_t flags = WorldMaterials->Materials[band.Material].DrawFlags;
            if (flags & MAT_DRAW_BLEND)
                DrawMode = DRAW_ALPHA_SORTED;
            if (flags & MAT_DRAW_ALPHA_TEST)
                DrawFlag2 = 1;
        }
        // In other modes the new mesh is discarded and the current LodInstance stays; only the
        // draw flags set above remain.
        if (mode != 0) {
            if (built && MeshRender.FreeInstance)
                MeshRender.FreeInstance(built);
            return;
        }
        FreeLodInstance(*this);
        LodInstance = built;
    } else if (def->ObjKind == OBJ_KIND_MODEL && def->Model) {
        if (mode != 0)
            return;
        FreeLodInstance(*this);
        LodInstance = ObjectRender.BuildLevel(*def, rotation, origin, level, 0, mode, light,
                                              lightValue, &transparent, &alphaTested);
        DrawMode = !transparent                        ? DRAW_AT_ONCE
                   : (def->ObjFlags & OBJ_ALPHA_FRONT) ? DRAW_ALPHA_FRONT
                                                       : DRAW_ALPHA_SORTED;
        DrawFlag2 = uint8_t(alphaTested ? 1 : 0);
    } else {
        return;
    }
    if (LodInstance && ObjectRender.SetInstanceBand) {
        // Neighbouring bands overlap, so a camera hovering at a boundary does not cause a rebuild
        // each frame. If level 0 ends at 1000, its mesh stays valid to 1050 while that of level 1
        // is valid from 950.
        const int32_t far = int32_t(std::lround(Lods[level].FarDistance * 1.05));
        const int32_t near =
            level == 0 ? 0 : int32_t(std::lround(Lods[level - 1].FarDistance * 0.95));
        ObjectRender.SetInstanceBand(LodInstance, near, far);
    }
}

void DrawMovedObject(ModelObject* obj)
{
    ObjectDef* def = obj->Def();
    if (!def || !obj->Physics || !ObjectRender.DrawMoved)
        return;
    // Makes the definition's shared instance if there is none yet; the pose is passed with each
    // draw, so several objects can use it.
    ReadObjectModel(*def);
    if (def->ObjInstance)
        ObjectRender.DrawMoved(def->ObjInstance, obj->Physics->Orient, obj->Physics->Pos);
}

void ModelObjectRelease(ModelObject* obj)
{
    if (obj->DefIndex != -1)
        FreeLodInstance(*obj);
}

void ModelObjectDetach(ModelObject* obj)
{
    if (obj->DefIndex == -1)
        return;
    // Cleared before ReleaseMeshes, whose ComputeBounds call must already see no definition.
    obj->DefIndex = -1;
    ReleaseMeshes(*obj, 1);
    FreeObjectPhysics(obj);
}

void ModelObject::FreeModel()
{
    ModelObjectDetach(this);
    // Still needed after the detach, which returns early without a definition and never frees the
    // lighting records array.
    MeshEntityRelease(*this);
}

void FreeObjectPhysics(ModelObject* obj)
{
    // A knocked object may still be stepped: the list in use must not keep it once freed.
    if (obj->Physics && CurrentPhysList)
        PhysListRemove(*CurrentPhysList, obj->Physics);
    delete obj->Physics;
    obj->Physics = nullptr;
}

void BuildObjectPhysics(ModelObject* obj)
{
    FreeObjectPhysics(obj);
    const ObjectDef* def = obj->Def();
    if (!def || def->PhysicsKind == OBJ_NO_PHYSICS)
        return;
    auto* p = new PhysObj;
    PhysObjClearPoints(*p);
    const char* text = ": No physics - No triangles";
    if (def->ObjKind == OBJ_KIND_MODEL && def->Model)
        text = BuildPhysicsHull(*def->Model, *p, int32_t(std::lround(def->Scale * 65536.0)), ~0u);
    else if (def->ObjKind == OBJ_KIND_ROUND && def->Shape)
        text = ShapeFromProfile(*def->Shape, *p, def->Scale);
    // A shell without area or density has no mass to divide the forces by.
    if (p->TriangleCount > 0 && !(def->ObjDensity > 0.0f))
        text = ": No physics - No mass";
    // Success is judged by the triangle count, not by text, which only supplies the reason to
    // show. The negated comparison also refuses a NaN density.
    if (p->TriangleCount == 0 || !(def->ObjDensity > 0.0f)) {
        Message(ObjectDefName(*def), text);
        delete p;
        return;
    }
    PhysObjInitCommon(*p, def->PhysicsKind == OBJ_PHYSICS_COLLIDE, 0, obj);
    p->Stiffness = def->ObjStiffness;
    p->FrictionScale = def->ObjFriction;
    p->Damping = def->ObjDamping;
    PhysObjBounds(*p);
    PhysObjFromShape(*p, def->ObjDensity);
    if (!(p->Mass > 0.0f)) {
        Message(ObjectDefName(*def), ": No physics - No mass");
        delete p;
        return;
    }
    // Built from the float angles without a scale, because the hull builders above were already
    // given it.
    Matrix3 z, xy;
    MatrixRotationZ(z, obj->Heading);
    MatrixRotationXY(xy, obj->Pitch, obj->Roll);
    MatrixMultiply(z, xy, p->Orient);
    p->PredOrient = p->Orient;
    p->Pos = {obj->X, obj->Y, HeightFx(obj->Height)};
    p->PredPos = p->Pos;
    PhysObjReset(*p);
    const FxVector cm = FxFromVec3(MatrixApply(p->Orient, p->CentreOfMass));
    for (int i = 0; i < p->PointCount; ++i) {
        ContactPoint& c = p->Points[i];
        const FxVector at = FxFromVec3(MatrixApply(p->Orient, c.BodyPos));
        c.Contact = ContactProbe{};
        c.Contact.WorldPos = FxAdd(p->PredPos, at);
        // The probe is the point's offset from the centre of mass, while WorldPos is measured from
        // the object's position: with the point at 3 and the centre of mass at 1 along an axis,
        // the probe is 2.
        c.Contact.Probe = FxSub(at, cm);
    }
    for (int i = 0; i < p->TriangleCount; ++i)
        p->Triangles[i].WorldNormal = MatrixApply(p->Orient, p->Triangles[i].BodyNormal);
    // Stored last, so each early return leaves Physics null, as FreeObjectPhysics set it.
    obj->Physics = p;
}
