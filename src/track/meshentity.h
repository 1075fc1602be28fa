// Mesh entities: world entities with level-of-detail meshes of their own.
//
// Declared so far: the two marks that the physics world step keeps. The track-world issue
// completes the record (levels of detail, lighting records, draw modes).
#pragma once

#include <cstdint>

#include "track/entity.h"

class MeshEntity : public WorldEntity {
public:
    uint8_t Disturbed = 0;  // its physics object has been woken; drawn from the physics pose
    uint8_t Settled = 0;    // disturbed, come to rest, waiting to be put back
};
