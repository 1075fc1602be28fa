// Object instances (entity type 5): an object definition's model at a ground position and
// height, turned to face the world's base wind, with its first sub-object spinning at a rate
// set by the wind strength (wind socks, vanes, turbines). No physics and no levels of detail:
// one instance of the model's level 0 at scale 1.0, built on first draw. Only definitions of
// kind 0 (object models) are drawn.
//
// The type-5 body in the world file, after the entity header: float height (metres), i32 kept
// word, i32 definition index (-1 none).
#pragma once

#include <cstdint>
#include <string>

#include "track/entity.h"

struct DataFile;
struct MeshInstance;
struct ObjectDef;
struct ObjectModel;

// Spin rate in 16-bit angle units per 0.01 s step for each m/s^0.5 of the root of the base
// wind strength.
inline constexpr float INSTANCE_SPIN_PER_ROOT = 0.01f * 6956.81f;

// What the renderer offers for object instances. Null entries: nothing is built or drawn.
struct InstanceRenderTable {
    // A drawable instance of level 0 of the model at scale 1.0 whose sub-objects can be turned.
    MeshInstance* (*Instantiate)(ObjectModel* model) = nullptr;
    // Draws the instance at the transform (model space to world); subRotation, when not null,
    // turns the first sub-object.
    void (*Draw)(MeshInstance* instance, const FxTransform& transform,
                 const FxMatrix* subRotation) = nullptr;
};
extern InstanceRenderTable InstanceRender;

class ObjectInstance : public WorldEntity {
public:
    int32_t InstDefIndex = -1;
    MeshInstance* InstModel = nullptr;  // owned
    float InstHeight = 0.0f;            // metres, z of the model's origin
    int32_t InstWord = 0;
    uint16_t SpinAngle = 0;  // of the first sub-object, 65536 = one turn
    uint8_t LastStep = 0;    // low byte of the step counter at the last draw
    uint8_t InstSpare = 0;
    FxTransform InstTransform = {};  // rotation about z and the origin

    ~ObjectInstance() override { FreeModel(); }
    void FreeModel() override;
    void Draw() override;
    void Read(DataFile& file, int version) override;
    void GetPosition(FxVector& position, uint32_t& heading) override;
    void SetPosition(const FxVector& xy, uint32_t heading) override;
    int TypeId() override { return ENT_INSTANCE; }
    void ComputeBounds() override;

    // The definition when it is an object model (kind 0) with its model, else null.
    ObjectDef* ModelDef() const;
};

ObjectInstance* ObjectInstanceNew(int32_t x, int32_t y);
// Reads a type-5 body. False, with *error, on a truncated body, a height that is not finite
// or above 32000 m in size, or an index that is neither -1 nor a definition of the world; the
// instance is then left as it was.
bool ReadObjectInstanceBody(ObjectInstance& inst, DataFile& file, std::string* error = nullptr);

// Advances the spin to the step counter's low byte: (stepLow - LastStep) mod 256 steps, at
// most four, at the root of the base wind strength. Returns the steps taken.
int ObjectInstanceSpin(ObjectInstance& inst, uint8_t stepLow, float strengthRoot);
// The rotation about z that faces the base wind direction (radians).
void ObjectInstanceFaceWind(ObjectInstance& inst, float windBaseDir);
