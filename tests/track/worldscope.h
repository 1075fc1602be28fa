// A loaded world for the world services' tests: a World record that TrackWorld points at
// while the scope lives, with a path of nodes laid in code.
#pragma once

#include <cmath>
#include <memory>

#include "track/entity.h"
#include "track/path.h"
#include "track/world.h"

struct WorldScope {
    std::unique_ptr<World> world = std::make_unique<World>();
    std::unique_ptr<WorldEntity*[]> slots = std::make_unique<WorldEntity*[]>(MAX_WORLD_ENTITIES);
    // One configuration, selected, whose route is path: binding the configuration (as the
    // start objects do) finds it there.
    std::unique_ptr<ConfigRecord[]> configs = std::make_unique<ConfigRecord[]>(1);
    Path& path = configs[0].Route;
    World* saved = TrackWorld;

    WorldScope()
    {
        world->Configs = configs.get();
        world->ConfigCount = 1;
        world->Config = 1;
        world->Entities = slots.get();
        world->SelectedPath = &path;
        world->LitPath = &path;
        TrackWorld = world.get();
    }
    ~WorldScope()
    {
        for (int i = 0; i < MAX_WORLD_ENTITIES; ++i)
            if (slots[i]) {
                slots[i]->FreeModel();
                delete slots[i];
            }
        TrackWorld = saved;
        world->Configs = nullptr;
    }
    WorldScope(const WorldScope&) = delete;
    WorldScope& operator=(const WorldScope&) = delete;

    void Add(WorldEntity* e)
    {
        e->ComputeBounds();
        slots[world->EntityCount++] = e;
    }
};

// Nodes along +y from y = 0, spacing metres apart, drivable from left to right metres
// (right is +x).
inline void LayStraightPath(Path& path, int count, float spacing, float left = -5.0f,
                            float right = 5.0f, int flags = 0)
{
    PathInit(path);
    path.Flags = flags;
    path.NodeCount = count;
    path.Nodes = new PathNode[count];
    for (int i = 0; i < count; ++i) {
        PathNode& n = path.Nodes[i];
        n.Pos = {0, FxFromFloat(spacing * static_cast<float>(i)), 0};
        n.DirX = 0.0f;
        n.DirY = 1.0f;
        n.Left = n.SmoothLeft = left;
        n.Right = n.SmoothRight = right;
        n.Lanes[0].Offset = -1.0f;
        n.Lanes[2].Offset = 1.0f;
    }
}

// Nodes round a circle of the radius about the origin, anticlockwise, directions along it.
inline void LayRingPath(Path& path, int count, float radius, int flags = PATH_CLOSED)
{
    PathInit(path);
    path.Flags = flags;
    path.NodeCount = count;
    path.Nodes = new PathNode[count];
    for (int i = 0; i < count; ++i) {
        PathNode& n = path.Nodes[i];
        double a = 2.0 * 3.14159265358979 * i / count;
        n.Pos = {FxFromFloat(static_cast<float>(radius * std::cos(a))),
                 FxFromFloat(static_cast<float>(radius * std::sin(a))), 0};
        n.DirX = static_cast<float>(-std::sin(a));
        n.DirY = static_cast<float>(std::cos(a));
        n.Left = n.SmoothLeft = -4.0f;
        n.Right = n.SmoothRight = 4.0f;
    }
}

inline void SetList(IdList& list, std::initializer_list<std::pair<int, int>> entries)
{
    IdListFree(list);
    list.Count = static_cast<int32_t>(entries.size());
    list.Entries = new IdEntry[entries.size()];
    int i = 0;
    for (auto [id, bits] : entries) {
        list.Entries[i].Id = static_cast<int16_t>(id);
        list.Entries[i].Bits = static_cast<uint8_t>(bits);
        list.Entries[i].Zero = 0;
        ++i;
    }
}
