/*
 * Reads object definitions from the world file and manages what they own: an object model or a
 * round shape, depending on ObjKind, and one renderer instance shared by the objects that use the
 * definition. ReadWorldModel builds a complete definition aside before storing it, ReadObjectModel
 * makes the instance on first need, and FreeModelInstance releases it all. Placed objects find
 * their definition by index through ObjectDefAt.
 */
#include "track/objectdef.h"

#include <cmath>

#include "core/datafile.h"
#include "model/objectmodel.h"
#include "track/material.h"
#include "track/meshentity.h"
#include "track/roundshape.h"

ObjectRenderTable ObjectRender;
ObjectDef* WorldObjectDefs = nullptr;
int32_t WorldObjectDefCount = 0;

namespace {

// Largest size factor taken from a file: keeps every scaled 16.16 position in range.
constexpr float OBJ_MAX_SCALE = 256.0f;

bool Fail(std::string* error, const std::string& message)
{
    if (error)
        *error = message;
    return false;
}

}  // namespace

bool ReadWorldModel(ObjectDef& def, DataFile& f, int version, int materialCount, std::string* error)
{
    // The old model, shape and instance go first, since the assignment at the end overwrites their
    // pointers. After a failed read the definition therefore has none of them.
    FreeModelInstance(def);
    ObjectDef read;
    read.ObjKind = uint8_t(ReadByte(f));
    read.ObjByte1 = uint8_t(ReadByte(f));
    read.ObjFlags = uint8_t(ReadByte(f));
    read.ObjByte3 = uint8_t(ReadByte(f));
    read.Scale = ReadFloat(f);
    read.ObjStiffness = ReadFloat(f);
    read.ObjFriction = ReadFloat(f);
    read.ObjDamping = ReadFloat(f);
    read.ObjDensity = ReadFloat(f);
    // These two values are not kept, but must be read so that the following bytes line up.
    if (read.ObjFlags & OBJ_TWO_FLOATS) {
        ReadFloat(f);
        ReadFloat(f);
    }
    read.ObjByte24 = uint8_t(ReadByte(f));
    read.PhysicsKind = uint8_t(ReadByte(f));
    read.ObjByte26 = uint8_t(ReadByte(f));
    read.ObjByte27 = uint8_t(ReadByte(f));
    if (!DataFileOk(f))
        return Fail(error, "Object definition past the end of the file");
    // Zero is refused as well as negatives; at the upper limit the 16.16 scale is 256 x 65536 =
    // 16,777,216.
    if (!std::isfinite(read.Scale) || read.Scale <= 0.0f || read.Scale > OBJ_MAX_SCALE)
        return Fail(error, "Object definition scale out of range");
    for (float v : {read.ObjStiffness, read.ObjFriction, read.ObjDamping, read.ObjDensity}) {
        if (!std::isfinite(v) || v < 0.0f)
            return Fail(error, "Object definition contact parameter out of range");
    }
    if (read.PhysicsKind > OBJ_PHYSICS_COLLIDE)
        return Fail(error, "Object definition physics kind out of range");
    if (read.ObjKind == OBJ_KIND_MODEL) {
        auto* model = new ObjectModel;
        ObjectModelInit(model);
        std::string why;
        if (!ObjectModelRead(model, f, version, 1, 1, 1, nullptr, &why)) {
            // Until the final assignment the model belongs to this function alone, so a failure
            // must free it here.
            ObjectModelFree(model);
            delete model;
            return Fail(error, "Bad object model in object definition: " + why);
        }
        read.Model = model;
    } else if (read.ObjKind == OBJ_KIND_ROUND) {
        auto* shape = new RoundShape;
        std::string why;
        if (!RoundShapeRead(*shape, f, materialCount, &why)) {
            delete shape;
            return Fail(error, why);
        }
        read.Shape = shape;
    }
    // Copies the pointers, which hands the model or shape to def.
    def = read;
    return true;
}

const char* ObjectDefName(const ObjectDef& def)
{
    if (def.ObjKind == OBJ_KIND_MODEL && def.Model)
        return def.Model->name;
    if (def.ObjKind == OBJ_KIND_ROUND && def.Shape)
        return def.Shape->ShapeName;
    return "";
}

const ObjectModel* ObjectModelRef(const ObjectDef& def)
{
    return def.ObjKind == OBJ_KIND_MODEL ? def.Model : nullptr;
}

void ReadObjectModel(ObjectDef& def)
{
    // An existing instance is reused. If the renderer entry is null none is made, and the next
    // call tries again.
    if (def.ObjInstance)
        return;
    const int32_t scale = int32_t(std::lround(double(def.Scale) * 65536.0));
    if (def.ObjKind == OBJ_KIND_MODEL && def.Model && ObjectRender.InstantiateModel)
        def.ObjInstance = ObjectRender.InstantiateModel(def.Model, scale);
    else if (def.ObjKind == OBJ_KIND_ROUND && def.Shape && ObjectRender.InstantiateRound)
        def.ObjInstance = ObjectRender.InstantiateRound(def.Shape, def.Shape->Segments, scale);
}

void FreeModelInstanceBody(ObjectDef& def)
{
    if (def.ObjInstance && MeshRender.FreeInstance)
        MeshRender.FreeInstance(def.ObjInstance);
    def.ObjInstance = nullptr;
}

void FreeModelInstance(ObjectDef& def)
{
    // The instance was made from the model or shape, so it is released before them.
    FreeModelInstanceBody(def);
    if (def.Model) {
        ObjectModelFree(def.Model);
        delete def.Model;
        def.Model = nullptr;
    }
    if (def.Shape) {
        RoundShapeFree(*def.Shape);
        delete def.Shape;
        def.Shape = nullptr;
    }
}

void MarkRoundShapeMaterials(MaterialTable& table, const ObjectDef* defs, int count)
{
    for (int i = 0; i < count; ++i) {
        // Definitions of another kind are passed over, so materials of object models are not
        // marked here.
        if (defs[i].ObjKind != OBJ_KIND_ROUND || !defs[i].Shape)
            continue;
        for (const RoundBand& band : defs[i].Shape->Bands)
            MarkMaterialUsed(table, band.Material);
    }
}

ObjectDef* ObjectDefAt(int index)
{
    // A DefIndex of -1 ends here as null, which is how callers recognise an object without a
    // definition.
    if (index < 0 || index >= WorldObjectDefCount || !WorldObjectDefs)
        return nullptr;
    return &WorldObjectDefs[index];
}
