// Model objects (entity type 4): placed objects drawn from an object definition, optionally
// with a physics hull.
//
// The type-4 body in the world file, after the entity header: heading, pitch, roll (float
// radians), height (float metres), i32 flags, i16 definition index, u8 position number,
// u8 kept byte.
#pragma once

#include <cstdint>
#include <string>

#include "core/matrix3.h"
#include "track/meshentity.h"

struct PhysObj;
struct ObjectDef;

// The entity type code ENT_MODEL (4) is in track/entity.h.

// ModelFlags bits.
inline constexpr int32_t MODEL_FLAG_NEW = 0x008;          // set by the constructor
inline constexpr int32_t MODEL_FLAG_START_LIGHT = 0x020;  // never baked into a world model
inline constexpr int32_t MODEL_FLAG_START_MARK = 0x040;
inline constexpr int32_t MODEL_FLAG_SLOT = 0x080;
inline constexpr int32_t MODEL_FLAG_LAYOUT = 0x100;
inline constexpr int32_t MODEL_FLAG_OWN_HEADING = 0x200;

inline constexpr int32_t MODEL_MAX_RADIUS = 0x400000;  // 64 m

class ModelObject : public MeshEntity {
public:
    int16_t DefIndex = -1;  // object definition, -1 none
    uint8_t PositionNumber = 0;
    uint8_t ModelByte2 = 0;
    float Heading = 0.0f;  // radians
    float Pitch = 0.0f;
    float Roll = 0.0f;
    float Height = 0.0f;  // metres, z of the origin
    int32_t ModelFlags = MODEL_FLAG_NEW;
    PhysObj* Physics = nullptr;  // owned

    ~ModelObject() override;
    void FreeModel() override;
    void Read(DataFile& file, int version) override;
    void GetPosition(FxVector& position, uint32_t& heading) override;
    void SetPosition(const FxVector& xy, uint32_t heading) override;
    int TypeId() override { return ENT_MODEL; }
    void ComputeBounds() override;
    void CreateLodInstance(int level, int mode) override;

    // The definition, or null when DefIndex names none.
    ObjectDef* Def() const;
};

// A model object at (x, y) (16.16); withLights gives it the world's lighting records (the
// loader's entity stage gives them later, so it passes 0).
ModelObject* ModelObjectNew(int32_t x, int32_t y, int withLights);
// Reads a type-4 body. False, with *error, on a truncated body or a definition index that is
// neither -1 nor a definition of the world; the object is then left as it was.
bool ReadModelObjectBody(ModelObject& obj, DataFile& file, std::string* error = nullptr);

// The object transform: rotation from the three angles (x 10430, truncated) with every
// element scaled by the definition's scale, and the origin (X, Y, Height).
void ModelObjectTransform(const ModelObject& obj, FxMatrix& rotation, FxVector& origin);

// Builds Physics at the placed pose (nothing without a definition that asks for physics).
// A hull that cannot be built gives no physics object and a message line naming the model.
void BuildObjectPhysics(ModelObject* obj);
// Frees Physics.
void FreeObjectPhysics(ModelObject* obj);
// Draws a disturbed object from its physics pose with the definition's shared instance
// (built when missing).
void DrawMovedObject(ModelObject* obj);
void ModelObjectRelease(ModelObject* obj);
void ModelObjectDetach(ModelObject* obj);

// Where hull refusals are shown (the interface's message list); null: not shown.
extern void (*ObjectMessageHook)(const char* name, const char* text);
