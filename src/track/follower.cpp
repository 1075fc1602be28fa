/*
 * Finds the segment of the world's selected path that a position lies in, and answers questions
 * about that segment: lateral offset, leaving its bounds, scenery visibility and wall echoes.
 * FollowerFind does the search and leaves the path and node that later queries read. With toggles
 * on, it also builds three visibility planes, one byte per entity id, from the path's lists and
 * the toggles of the nodes passed. The echo tables depend only on a segment's left and right
 * limits.
 */
#include <cmath>
#include <cstring>

#include "core/messages.h"
#include "track/path.h"
#include "track/pathfollow.h"
#include "track/world.h"

namespace {

// Float metres from b to a along one axis; the 16.16 difference is taken in 64 bits.
float Metres(int32_t a, int32_t b)
{
    return static_cast<float>(static_cast<int64_t>(a) - b) / 65536.0f;
}

void WriteList(uint8_t* plane, const IdList& list)
{
    for (int i = 0; i < list.Count; ++i) {
        int id = list.Entries[i].Id;
        if (id >= 0 && id < FOLLOWER_PLANE_BYTES)
            plane[id] = list.Entries[i].Bits;
    }
}

// XOR is its own inverse, so applying the same list twice restores the plane. Ids outside the
// plane are skipped.
void XorList(uint8_t* plane, const IdList& list)
{
    for (int i = 0; i < list.Count; ++i) {
        int id = list.Entries[i].Id;
        if (id >= 0 && id < FOLLOWER_PLANE_BYTES)
            plane[id] ^= list.Entries[i].Bits;
    }
}

// The planes and FollowPath keep what the search left in them, so readers must check Lost or Node
// first.
int Lose(PathFollower* f)
{
    f->Node = -1;
    f->Lost = 1;
    return -1;
}

}  // namespace

PathFollower* NewPathFollower()
{
    PathFollower* f = new PathFollower;
    FollowerReset(f);
    return f;
}

void DeletePathFollower(PathFollower* follower)
{
    delete follower;
}

void FollowerReset(PathFollower* f)
{
    if (!f)
        return;
    f->FollowPath = nullptr;
    f->Lost = 0;
    std::memset(f->Planes, 0, sizeof f->Planes);
    if (TrackWorld) {
        // The last AddedObjectCount entities start with all bits set: with 100 entities of which 3
        // were added, bytes 97 to the plane's end become 0xFF.
        int first = TrackWorld->EntityCount - TrackWorld->AddedObjectCount;
        if (first < 0)
            first = 0;
        if (first < FOLLOWER_PLANE_BYTES)
            for (auto& plane : f->Planes)
                std::memset(plane + first, 0xFF, FOLLOWER_PLANE_BYTES - first);
    }
    f->Node = -1;
}

int FollowerFind(PathFollower* f, const FxVector& pos, int toggles)
{
    if (!f)
        return -1;
    FollowerReset(f);
    World* world = TrackWorld;
    if (!world)
        return Lose(f);
    Path* path = world->SelectedPath;
    if (!path) {
        if (world->Config != 0)
            ErrorMessage("BUG : No path to follow");
        return Lose(f);
    }
    if (path->LightMapCount != world->LightSchemeCount) {
        ErrorMessage("BUG : Path has wrong number of light schemes");
        return Lose(f);
    }
    if (path->NodeCount <= 0 || !path->Nodes)
        return Lose(f);
    f->FollowPath = path;
    if (toggles)
        for (int k = 0; k < 3; ++k)
            WriteList(f->Planes[k], path->VisLists[k]);
    const int count = path->NodeCount;
    // A closed path has a segment from its last node back to node 0, an open one does not. With 10
    // nodes the search covers 0..9 or 0..8.
    const int last = (path->Flags & PATH_CLOSED) ? count - 1 : count - 2;
    for (int i = 0; i <= last; ++i) {
        // Toggles go in before the test, so on a match the planes include those of nodes 0 to i.
        if (toggles)
            FollowerApplyToggles(f, i);
        const PathNode& n = path->Nodes[i];
        const PathNode& m = path->Nodes[(i + 1) % count];
        float dx = Metres(pos.x, n.Pos.x);
        float dy = Metres(pos.y, n.Pos.y);
        if (dy * n.DirY + dx * n.DirX < 0.0f)
            continue;
        // The start plane counts as inside and the end plane as outside, so a position exactly on
        // a node's plane falls to the segment that begins there.
        if (Metres(pos.y, m.Pos.y) * m.DirY + Metres(pos.x, m.Pos.x) * m.DirX >= 0.0f)
            continue;
        float lateral = dx * n.DirY - dy * n.DirX;
        // Lateral is positive to the right of the node's direction. With limits -5 and 5, offsets
        // strictly between -7 and 7 match.
        if (n.Left - 2.0f < lateral && lateral < n.Right + 2.0f) {
            f->Node = i;
            return i;
        }
    }
    if (toggles)
        AddMessage("Follower could not find position", MSG_COLOUR_ERROR);
    return Lose(f);
}

// A failed search latches Lost, so later calls return 1 without searching again until
// FollowerReset or FollowerFind clears it.
int FollowerIsLost(PathFollower* f, const FxVector& pos)
{
    if (!f)
        return 1;
    if (f->Lost)
        return 1;
    if (f->Node == -1)
        FollowerFind(f, pos, 1);
    return f->Lost;
}

int PathCarriesVisibility(const Path* path)
{
    if (!path)
        return 0;
    for (const IdList& list : path->VisLists)
        if (list.Count > 0)
            return 1;
    for (int i = 0; i < path->NodeCount && path->Nodes; ++i)
        for (const IdList& list : path->Nodes[i].Toggles)
            if (list.Count > 0)
                return 1;
    return 0;
}

// Null also when the path switches nothing; finding that out walks all nodes of such a path on
// each call.
const uint8_t* FollowerViewPlane(const PathFollower* f, int plane)
{
    if (!f || f->Lost || f->Node < 0 || plane < 0 || plane > 2 ||
        !PathCarriesVisibility(f->FollowPath))
        return nullptr;
    return f->Planes[plane];
}

int FollowerNode(const PathFollower* f)
{
    return f ? f->Node : -1;
}

int FollowerNextIndex(const PathFollower* f, int i)
{
    if (!f || !f->FollowPath || f->FollowPath->NodeCount <= 0)
        return 0;
    return (i + 1) % f->FollowPath->NodeCount;
}

int FollowerNextNode(const PathFollower* f)
{
    return f ? FollowerNextIndex(f, f->Node) : 0;
}

void FollowerApplyToggles(PathFollower* f, int i)
{
    if (!f || !f->FollowPath || i < 0 || i >= f->FollowPath->NodeCount)
        return;
    const PathNode& node = f->FollowPath->Nodes[i];
    for (int k = 0; k < 3; ++k)
        XorList(f->Planes[k], node.Toggles[k]);
}

float FollowerLateral(const PathFollower* f, int i, const FxVector& pos)
{
    if (!f || !f->FollowPath || i < 0 || i >= f->FollowPath->NodeCount)
        return 0.0f;
    const PathNode& n = f->FollowPath->Nodes[i];
    return Metres(pos.x, n.Pos.x) * n.DirY - Metres(pos.y, n.Pos.y) * n.DirX;
}

// The margin widens the segment on all four sides: with 2, a position 2.5 m before the start plane
// is off, one 1.5 m before it is not. Without a current node the result is 0, not 1.
int FollowerOffPath(const PathFollower* f, const FxVector& pos, float margin)
{
    if (!f || f->Node < 0 || !f->FollowPath || f->Node >= f->FollowPath->NodeCount)
        return 0;
    const Path& path = *f->FollowPath;
    const PathNode& n = path.Nodes[f->Node];
    const PathNode& m = path.Nodes[(f->Node + 1) % path.NodeCount];
    float before = Metres(pos.y, n.Pos.y) * n.DirY + Metres(pos.x, n.Pos.x) * n.DirX;
    float past = Metres(pos.y, m.Pos.y) * m.DirY + Metres(pos.x, m.Pos.x) * m.DirX;
    float lateral = FollowerLateral(f, f->Node, pos);
    return before < -margin || past > margin || lateral < n.Left - margin ||
           lateral > n.Right + margin;
}

// --- What the car sound hears of the road ---

namespace {

// Strength of a wall d metres away, spread over the two echo distances either side of it on
// a log scale (the distances grow by 120^(1/8) each). A near wall answers loudest; the fall
// is gentle because the echo lines' own delays already carry the distance.
void AddWall(uint8_t* row, float d)
{
    if (!(d > 0.0f) || d > 120.0f)
        return;
    const float strength = 72.0f * std::sqrt(4.0f / (4.0f + d));
    // u = 8 log_120(d): 1 at the first distance, 8 at the last.
    float u = 8.0f * std::log(d) / std::log(120.0f);
    if (u < 1.0f)
        u = 1.0f;
    const int k = int(u);
    const float t = u - float(k);
    auto add = [&](int line, float v) {
        if (line < 1 || line > ECHO_DISTANCES)
            return;
        const int sum = row[line - 1] + int(v + 0.5f);
        row[line - 1] = uint8_t(sum > 255 ? 255 : sum);
    };
    add(k, strength * (1.0f - t));
    add(k + 1, strength * t);
}

}  // namespace

void EchoRowSpan(float left, float right, float& lo, float& hi)
{
    lo = left + 0.4f;
    hi = right - 0.4f;
    // A narrow or inverted span is widened about its midpoint to 0.6 m: limits -0.5 and 0.5 give
    // -0.1..0.1, then -0.3..0.3.
    if (hi - lo < 0.6f) {
        const float widen = (0.6f - (hi - lo)) * 0.5f;
        lo -= widen;
        hi += widen;
    }
}

void EchoTableForLimits(float left, float right, uint8_t table[ECHO_ROWS][2 * ECHO_DISTANCES])
{
    std::memset(table, 0, size_t(ECHO_ROWS) * 2 * ECHO_DISTANCES);
    float lo = 0.0f, hi = 0.0f;
    EchoRowSpan(left, right, lo, hi);
    const float wallL = left - ECHO_EDGE_MARGIN, wallR = right + ECHO_EDGE_MARGIN;
    // Each row stands for one lateral position, evenly spaced from lo to hi. Its first half holds
    // the left wall, its second half the right.
    for (int r = 0; r < ECHO_ROWS; r++) {
        const float lateral = lo + (hi - lo) * float(r) / float(ECHO_ROWS - 1);
        AddWall(table[r], lateral - wallL);
        AddWall(table[r] + ECHO_DISTANCES, wallR - lateral);
    }
}

bool FollowerEchoAt(const PathFollower* f, const FxVector& pos, FollowerEcho& out)
{
    if (!f || !f->FollowPath || f->Node < 0 || f->Node >= f->FollowPath->NodeCount)
        return false;
    const PathNode& n = f->FollowPath->Nodes[f->Node];
    out.DirX = n.DirX;
    out.DirY = n.DirY;
    out.Left = n.Left;
    out.Right = n.Right;
    // "Right" is (DirY, -DirX).
    out.Lateral = Metres(pos.x, n.Pos.x) * n.DirY - Metres(pos.y, n.Pos.y) * n.DirX;
    EchoTableForLimits(n.Left, n.Right, out.Table);
    return true;
}
