// Model objects (entity type 4): placed objects drawn from an object definition, optionally
// with a physics hull.
//
// Declared so far: what the physics world step reads and calls. The track-world issue
// completes the class and builds the services below.
#pragma once

#include <cstdint>

#include "track/meshentity.h"

struct PhysObj;

class ModelObject : public MeshEntity {
public:
    int16_t DefIndex = -1;   // object definition, -1 none
    float Heading = 0.0f;    // radians
    float Pitch = 0.0f;
    float Roll = 0.0f;
    float Height = 0.0f;     // metres, z of the origin
    PhysObj* Physics = nullptr;  // owned
};

// Builds Physics at the placed pose (nothing without a definition that asks for physics).
void BuildObjectPhysics(ModelObject* obj);
// Frees Physics.
void FreeObjectPhysics(ModelObject* obj);
