// An entity made by a test, freed the way the world frees its entities.
#pragma once

#include <memory>

#include "track/entity.h"

struct EntityDeleter {
    void operator()(WorldEntity* e) const
    {
        e->FreeModel();
        delete e;
    }
};
using EntityPtr = std::unique_ptr<WorldEntity, EntityDeleter>;
