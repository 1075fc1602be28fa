// Object definitions: the models that placed objects, object instances and layout objects
// refer to by index, with their scale and contact parameters.
//
// The world file record: u8 kind, u8 layout-allowed, u8 flags, u8 pit-object; five floats
// (scale, stiffness N/m, friction factor, damping N s/m, shell density kg/m^2); two more
// floats when flags bit 1 is set; u8 rebuild, u8 physics kind, two bytes; then the model
// (an object-model record for kind 0, a round shape for kind 1, nothing for other kinds).
#pragma once

#include <cstdint>
#include <string>

struct DataFile;
struct ObjectModel;
struct MeshInstance;
struct RoundShape;
struct MaterialTable;
struct FxMatrix;
struct FxVector;
struct Matrix3;
struct MeshLightLevel;

inline constexpr uint8_t OBJ_KIND_MODEL = 0;
inline constexpr uint8_t OBJ_KIND_ROUND = 1;

// ObjFlags bits.
inline constexpr uint8_t OBJ_ALPHA_FRONT = 0x01;  // transparent parts drawn in the front bucket
inline constexpr uint8_t OBJ_TWO_FLOATS = 0x02;   // the record carries two extra floats

// PhysicsKind values.
inline constexpr uint8_t OBJ_NO_PHYSICS = 0;
inline constexpr uint8_t OBJ_PHYSICS_HIT = 1;      // others can hit it
inline constexpr uint8_t OBJ_PHYSICS_COLLIDE = 2;  // also runs its own collision pass

struct ObjectDef {
    uint8_t ObjKind = 0;
    uint8_t ObjByte1 = 0;  // layout-allowed: the layout editor may place it
    uint8_t ObjFlags = 0;
    uint8_t ObjByte3 = 0;  // pit-object: listed among the pit objects in pit zones
    float Scale = 1.0f;
    float ObjStiffness = 0.0f;
    float ObjFriction = 0.0f;
    float ObjDamping = 0.0f;
    float ObjDensity = 0.0f;
    uint8_t ObjByte24 = 0;  // rebuild: adding it to a layout rebuilds the world meshes
    uint8_t PhysicsKind = 0;
    uint8_t ObjByte26 = 0, ObjByte27 = 0;
    ObjectModel* Model = nullptr;         // kind 0, owned
    RoundShape* Shape = nullptr;          // kind 1, owned
    MeshInstance* ObjInstance = nullptr;  // shared level-0 instance, owned, built on first use
};

// What the renderer offers for building object-definition instances. Null: nothing is built.
struct ObjectRenderTable {
    // A drawable mesh of level 0 of the model at the scale (16.16 factor).
    MeshInstance* (*InstantiateModel)(ObjectModel* model, int32_t scale) = nullptr;
    // A drawable mesh revolved from a round shape with the given segment count.
    MeshInstance* (*InstantiateRound)(RoundShape* shape, int segments, int32_t scale) = nullptr;
    // A lit level instance of a placed object: the definition's model or round shape at the
    // transform (rotation already scaled), with the level's subdivisions for round shapes.
    // *transparent and *alphaTested tell whether a built part blends or is alpha-tested.
    MeshInstance* (*BuildLevel)(const ObjectDef& def, const FxMatrix& rotation,
                                const FxVector& origin, int level, int subdivisions, int mode,
                                const MeshLightLevel* light, float lightValue, int* transparent,
                                int* alphaTested) = nullptr;
    // The distance band in which an instance stays valid (16.16 m; far -1 no limit).
    void (*SetInstanceBand)(MeshInstance* instance, int32_t nearDistance,
                            int32_t farDistance) = nullptr;
    // Draws the shared instance with a rotation and an origin relative to the camera.
    void (*DrawMoved)(MeshInstance* instance, const Matrix3& orient,
                      const FxVector& origin) = nullptr;
};
extern ObjectRenderTable ObjectRender;

// Reads one definition and its model into def (which must be empty). Material indices of
// round-shape bands are checked against materialCount. On failure nothing is kept and
// *error says why.
bool ReadWorldModel(ObjectDef& def, DataFile& file, int version, int materialCount,
                    std::string* error = nullptr);
// The definition's name (the model's or the round shape's), "" without a model.
const char* ObjectDefName(const ObjectDef& def);
const ObjectModel* ObjectModelRef(const ObjectDef& def);
void ReadObjectModel(ObjectDef& def);
void FreeModelInstanceBody(ObjectDef& def);
void FreeModelInstance(ObjectDef& def);

// Marks the materials of every round-shape band of the definitions as used.
void MarkRoundShapeMaterials(MaterialTable& table, const ObjectDef* defs, int count);

// The world's definitions; the loader fills them, ModelObject reads them.
extern ObjectDef* WorldObjectDefs;
extern int32_t WorldObjectDefCount;
// The definition at index, or null for an index outside the table.
ObjectDef* ObjectDefAt(int index);
